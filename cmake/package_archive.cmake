# CPack's External generator runs this on the staged package: it checks what is in it and packs
# it into one archive with the files in name order, fixed owners and modes and the time of the
# commit (SOURCE_DATE_EPOCH), so that two builds of one commit give the same archive.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(name ${CPACK_PACKAGE_FILE_NAME})
get_filename_component(parent ${stage} DIRECTORY)
get_filename_component(staged_name ${stage} NAME)
if(NOT staged_name STREQUAL name)
  message(FATAL_ERROR "staged as ${staged_name}, expected ${name}")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH (the commit time in seconds) is not set; "
                      "scripts/package sets it from git")
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})

# Exactly the listed files and folders at the top.
file(GLOB top RELATIVE ${stage} ${stage}/*)
list(SORT top)
set(expected ${CPACK_VESKAR_TOP_LEVEL})
list(SORT expected)
if(NOT top STREQUAL expected)
  message(FATAL_ERROR "the package holds '${top}', expected '${expected}'")
endif()

# The stripped Windows files import system libraries only; the study exports its three
# functions.
if(CPACK_VESKAR_OBJDUMP)
  foreach(file IN LISTS top)
    if(file MATCHES "\\.(dll|exe)$")
      set(script check_system_imports.cmake)
      if(file MATCHES "\\.dll$")
        set(script check_dll_exports.cmake)
      endif()
      execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CPACK_VESKAR_OBJDUMP}
                              -DFILE=${stage}/${file} -DDLL=${stage}/${file}
                              -P ${CPACK_VESKAR_CMAKE_DIR}/${script}
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${file}: ${out}${err}")
      endif()
    endif()
  endforeach()
endif()

# Modes as a fresh checkout has them whatever the umask, one time for every entry.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${parent} ${stage}/*)
set(programs ${name}/veskar-sim ${name}/veskar-sim.exe)
foreach(file IN LISTS files)
  if(file IN_LIST programs)
    file(CHMOD ${parent}/${file} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${parent}/${file} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
execute_process(COMMAND find ${name} -type d -exec chmod 755 {} +
                COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${parent})
execute_process(COMMAND find ${name} -exec touch -h -d @${epoch} {} +
                COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${parent})

# Names in byte order, not the order the file system lists them in.
list(SORT files COMPARE STRING)
string(REPLACE ";" "\n" list "${files}")
file(WRITE ${parent}/files.txt "${list}\n")

set(archive ${parent}/${name}.${CPACK_VESKAR_FORMAT})
file(REMOVE ${archive})
if(CPACK_VESKAR_FORMAT STREQUAL "zip")
  # -X: no extra fields (owners, access and change times); TZ: the DOS times read as UTC.
  execute_process(COMMAND env TZ=UTC zip -X -D -q -9 ${archive} -@
                  INPUT_FILE ${parent}/files.txt WORKING_DIRECTORY ${parent}
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND tar --format=gnu --no-recursion --owner=0 --group=0 --numeric-owner
                          --mtime=@${epoch} -cf ${parent}/${name}.tar -T files.txt
                  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
  # -n: no file name and time in the gzip header.
  execute_process(COMMAND gzip -n -9 -f ${parent}/${name}.tar WORKING_DIRECTORY ${parent}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive})
