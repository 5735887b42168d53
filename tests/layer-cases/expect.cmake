# Runs the layer check on the cases beside this file and fails unless it finds every include
# that reaches up, in each form, and none of the allowed ones.
#   cmake -DCHECK=.../check_layers.cmake -P expect.cmake
get_filename_component(cases ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${cases} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed includes that reach up")
endif()
set(caught
    "src/rules/reaches_up.cpp: #  include \"panel/panel.h\""
    "src/rules/reaches_up.cpp: # include <panel/panel.h>"
    "sim/trades/reaches_up.cpp: #include \"review/review.h\""
    "sim/trades/reaches_up.cpp: #  include <review/review.h>"
    "sim/trades/reaches_up.cpp: #include <rules/rule.h>"
    "sim/trades/reaches_up.cpp: #include \"interface/seam.h\"")
foreach(line IN LISTS caught)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not caught: ${line}\n${text}")
  endif()
endforeach()
set(allowed "rules/rule.h\"" "<sys/stat.h>" "<vector>" "#include \"seam.h\"" "#include \"trades.h\""
            "nlohmann" "host/host.h")
foreach(line IN LISTS allowed)
  string(FIND "${text}" "${line}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "refused although allowed: ${line}\n${text}")
  endif()
endforeach()
