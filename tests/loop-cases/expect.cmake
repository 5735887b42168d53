# Runs the header loop check on each tree beside this file and fails unless it names every loop
# of the tree, each once, and no other: with-loops has one in each form an include can take and
# in each way the compiler finds a header; without-loops has includes that come close to a loop
# (a header reached twice, a .cpp with its headers, one name in both src/ and sim/, a bare name
# found next to the file before the seam, a system header in <> named like one next to the file)
# and must pass.
#   cmake -DCHECK=.../check_header_loops.cmake -P expect.cmake
get_filename_component(cases ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)

# Each tree and the loops the check must name in it, as it names them.
set(trees with-loops without-loops)
set(loops_with-loops
    "src/store/a.h -> src/store/b.h -> src/store/a.h"
    "src/account/account.h -> src/rules/limits.h -> src/rules/engine.h -> src/account/account.h"
    "src/panel/panel_style.h -> src/panel/style_sheet.h -> src/panel/panel_style.h"
    "src/format/format.h -> src/format/format.h"
    "sim/trades/trades.h -> src/interface/study_interface.h -> sim/trades/trades.h"
    "sim/play/player.h -> sim/scenario/scenario.h -> sim/play/player.h")
set(loops_without-loops "")

foreach(tree IN LISTS trees)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${cases}/${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  set(expected ${loops_${tree}})
  if(expected AND result EQUAL 0)
    message(FATAL_ERROR "${tree}: the check passed a tree with loops\n${text}")
  endif()
  if(NOT expected AND NOT result EQUAL 0)
    message(FATAL_ERROR "${tree}: the check failed a tree without loops\n${text}")
  endif()
  foreach(loop IN LISTS expected)
    string(FIND "${text}" "  ${loop}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${tree}: not named: ${loop}\n${text}")
    endif()
  endforeach()
  # Nothing named twice, and no loop that is not there.
  string(REGEX MATCHALL "[^\n]* -> [^\n]*" named "${text}")
  list(LENGTH named count)
  list(LENGTH expected wanted)
  if(NOT count EQUAL wanted)
    message(FATAL_ERROR "${tree}: ${count} loops named, ${wanted} there\n${text}")
  endif()
endforeach()
