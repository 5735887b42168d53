# Reads the version resource of a Windows file from the file itself (windres decodes it) and
# checks what the file's properties in Windows show: product, maker, versions, description.
#   cmake -DWINDRES=... -DFILE=... -DVERSION=1.0.0 -P check_version_resource.cmake
execute_process(COMMAND ${WINDRES} -i ${FILE} -O rc OUTPUT_VARIABLE rc ERROR_VARIABLE err
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${FILE}: no readable resources (${err})")
endif()

string(REPLACE "." ", " numeric "${VERSION}")
get_filename_component(name "${FILE}" NAME)
set(expected
    "FILEVERSION ${numeric}, 0\n"
    "PRODUCTVERSION ${numeric}, 0\n"
    "VALUE \"CompanyName\", \"Korvel\"\n"
    "VALUE \"ProductName\", \"Veskar\"\n"
    "VALUE \"FileVersion\", \"${VERSION}\"\n"
    "VALUE \"ProductVersion\", \"${VERSION}\"\n"
    "VALUE \"OriginalFilename\", \"${name}\"\n")
set(missing "")
foreach(line IN LISTS expected)
  string(FIND "${rc}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND missing "  ${line}")
  endif()
endforeach()
if(NOT rc MATCHES "VALUE \"FileDescription\", \"Veskar [^\"]+\"")
  string(APPEND missing "  a FileDescription that begins with Veskar\n")
endif()
if(missing)
  message(FATAL_ERROR "${FILE}: the version resource lacks\n${missing}resource read:\n${rc}")
endif()
message(STATUS "${name}: version ${VERSION}, Veskar by Korvel")
