# Fails when a header of src/ or sim/ includes itself again through the headers it includes:
# a.h includes b.h, which includes a.h, or a longer way round. Include guards hide such a loop
# from the compiler until one of the headers needs a type of the other, and then the error shows
# in whichever file happened to be read first. Each loop is named with its path.
# Every form of an include counts: "#include", "#  include", "# include", with quotes or with
# angle brackets. An include is found where the compiler finds it: a quoted one next to the
# including file first, then in the include folders of the part the file belongs to (as in
# CMakeLists.txt); one found in none of them is a system header and left out.
#   cmake -DSOURCE_DIR=... -P check_header_loops.cmake

# An include line: its bracket (" or <) and the header it names.
set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")

# The include folders of each part, in the compiler's order (CMakeLists.txt): veskar_core has src,
# veskar_host (and so the simulator) sim and src/interface, whose headers it names bare
# ("vocabulary.h").
set(roots_src src)
set(roots_sim sim src/interface)

# The header an include of `file` names, as a path below SOURCE_DIR, or "" for none of the
# project's headers.
function(resolve file bracket header out)
  string(REGEX MATCH "^[^/]+" part "${file}")
  set(places ${roots_${part}})
  if(bracket STREQUAL "\"")
    get_filename_component(own "${file}" DIRECTORY)
    list(PREPEND places "${own}")
  endif()
  foreach(place IN LISTS places)
    get_filename_component(path "${SOURCE_DIR}/${place}/${header}" ABSOLUTE)
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      file(RELATIVE_PATH found "${SOURCE_DIR}" "${path}")
      set(${out} "${found}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# --- the graph: each header and the headers it includes -----------------------------------------
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/sim/*.h)
list(SORT headers)
foreach(file IN LISTS headers)
  set(edges_${file} "")
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "${include_line}.*" "\\1" bracket "${line}")
    string(REGEX REPLACE "${include_line}.*" "\\2" header "${line}")
    resolve("${file}" "${bracket}" "${header}" target)
    if(target MATCHES "^(src|sim)/.*\\.h$")
      list(APPEND edges_${file} "${target}")
    endif()
  endforeach()
  # One header included twice in two forms is still one way round.
  list(REMOVE_DUPLICATES edges_${file})
endforeach()

# --- the loops ----------------------------------------------------------------------------------
# A depth-first walk without recursion: `stack` is the path from where the walk started, next_X
# the next include of X to follow. An include of a header still on the path closes a loop; a
# header walked to the end is done and not walked again, so every include is followed once. Each
# include that closes a loop names one; a loop that shares its way with one named shows once that
# one is undone.
set(loops "")
foreach(start IN LISTS headers)
  if(DEFINED state_${start})
    continue()
  endif()
  set(stack "${start}")
  set(state_${start} open)
  set(next_${start} 0)
  while(stack)
    list(GET stack -1 file)
    list(LENGTH edges_${file} count)
    if("${next_${file}}" EQUAL count)
      set(state_${file} done)
      list(POP_BACK stack)
      continue()
    endif()
    list(GET edges_${file} ${next_${file}} target)
    math(EXPR next_${file} "${next_${file}} + 1")
    if(NOT DEFINED state_${target})
      list(APPEND stack "${target}")
      set(state_${target} open)
      set(next_${target} 0)
    elseif("${state_${target}}" STREQUAL "open")
      list(FIND stack "${target}" from)
      list(SUBLIST stack ${from} -1 path)
      list(APPEND path "${target}")
      list(JOIN path " -> " text)
      string(APPEND loops "  ${text}\n")
    endif()
  endwhile()
endforeach()

if(loops)
  message(FATAL_ERROR "headers that include themselves again:\n${loops}")
endif()
