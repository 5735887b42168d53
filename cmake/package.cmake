# The release package: the study, the simulator and the documents in one archive per system,
# staged by CPack (stripped) and packed by package_archive.cmake, so that the same sources give
# the same bytes in any folder at any time.
#   cpack --preset package-windows   (scripts/package builds and packs both systems)
install(TARGETS KorvelVeskar_64 RUNTIME DESTINATION . LIBRARY DESTINATION .
        ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL COMPONENT development)
set(VESKAR_PACKAGE_FILES KorvelVeskar_64${CMAKE_SHARED_LIBRARY_SUFFIX})
if(TARGET veskar-sim)
  install(TARGETS veskar-sim RUNTIME DESTINATION .)
  list(APPEND VESKAR_PACKAGE_FILES veskar-sim${CMAKE_EXECUTABLE_SUFFIX})
endif()
install(FILES README.md CHANGELOG.md DESTINATION .)
install(DIRECTORY docs examples DESTINATION .)
list(APPEND VESKAR_PACKAGE_FILES README.md CHANGELOG.md docs examples)

if(WIN32)
  set(CPACK_VESKAR_SYSTEM windows-x64)
  set(CPACK_VESKAR_FORMAT zip)
  set(CPACK_VESKAR_OBJDUMP ${CMAKE_OBJDUMP})
else()
  set(CPACK_VESKAR_SYSTEM linux-x64)
  set(CPACK_VESKAR_FORMAT tar.gz)
endif()
set(CPACK_VESKAR_TOP_LEVEL ${VESKAR_PACKAGE_FILES})
set(CPACK_VESKAR_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PACKAGE_NAME Veskar)
set(CPACK_PACKAGE_VENDOR Korvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Veskar-${PROJECT_VERSION}-${CPACK_VESKAR_SYSTEM})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
# One tree of the full installation: the import library (EXCLUDE_FROM_ALL) stays out.
set(CPACK_MONOLITHIC_INSTALL ON)
# CPack's own ZIP and TGZ writers store the files' change times and the folder order, so the
# archive is made by a script of the External generator from the staged files.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package_archive.cmake)
include(CPack)
