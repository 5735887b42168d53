# Runs veskar-function-lengths on the cases beside this file and fails unless it lists exactly
# the long ones, with their lengths, and the line of the allowed list that is no longer needed.
#   cmake -DTOOL=.../veskar-function-lengths -P expect.cmake
get_filename_component(cases ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
execute_process(COMMAND ${TOOL} --root ${cases} --max 5 --allowed ${cases}/allowed.txt .
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed functions of more than 5 lines:\n${text}")
endif()
set(listed
    "cases.cpp:8: bracesInLiteralsLong has 6 lines, too many"
    "cases.cpp:27: Holder::Holder has 6 lines, too many"
    "cases.cpp:38: Holder::inClassLong has 6 lines, too many"
    "cases.cpp:48: lambdaKeptLong has 6 lines, too many"
    "cases.cpp:55: operator== has 6 lines (on the allowed list)"
    "allowed.txt: cases.cpp commentsShort is no longer over 5 lines: take it off the list"
    "5 functions or files to look at")
foreach(line IN LISTS listed)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not listed: ${line}\n${text}")
  endif()
endforeach()
foreach(name inClassShort Holder::inClassShort kTable)
  string(FIND "${text}" " ${name} " at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "listed although short or no function: ${name}\n${text}")
  endif()
endforeach()
