# Checks that the study DLL exports exactly its three functions and imports only system DLLs.
# Usage: cmake -DOBJDUMP=... -DDLL=... -P check_dll_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

string(REGEX MATCH "file format pei-x86-64" is64 "${dump}")
if(NOT is64)
  message(FATAL_ERROR "${DLL} is not a 64-bit Windows library")
endif()

# Export names: lines of the "[Ordinal/Name Pointer] Table" section.
string(REGEX MATCHALL "\\[[ ]*[0-9]+\\] [A-Za-z_@?$0-9]+" rows "${dump}")
set(exports "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\\[[ ]*[0-9]+\\] " "" name "${row}")
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
set(expected scdll_DLLName scdll_DLLVersion scsf_Veskar)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports are '${exports}', expected '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed KERNEL32.dll kernel32.dll msvcrt.dll USER32.dll user32.dll ADVAPI32.dll advapi32.dll
    ntdll.dll api-ms-win-crt-runtime-l1-1-0.dll)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower MATCHES "^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|api-ms-win-.*)\\.dll$")
    message(FATAL_ERROR "${DLL} imports a non-system library: ${dll}")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
message(STATUS "exports ${exports}")
