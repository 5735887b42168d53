# Fails when a source file of src/ includes a header of a folder above its own, when a folder of
# sim/ includes one of a folder above its own, or when the simulator reaches into the study.
# Every form of an include counts: "#include", "#  include", "# include", with quotes or with
# angle brackets (a header of the project's own folders in <> is checked like one in quotes).
#   cmake -DSOURCE_DIR=... -P check_layers.cmake

# An include line: its bracket (" or <) and the header it names.
set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
set(failures "")

# --- src/ ---------------------------------------------------------------------------------------
# Folders from the bottom up; a folder may include its own headers and those of folders before it.
set(layers interface platform format settings store account rules panel host)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  list(FIND layers "${folder}" own)
  if(own EQUAL -1)
    string(APPEND failures "  src/${file}: folder ${folder} has no place in the layers\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "${include_line}.*" "\\1" bracket "${line}")
    string(REGEX REPLACE "${include_line}.*" "\\2" header "${line}")
    if(NOT header MATCHES "/")
      continue()  # next to the including file, or a system header
    endif()
    if(bracket STREQUAL "<" AND NOT EXISTS ${SOURCE_DIR}/src/${header})
      continue()  # a system header
    endif()
    string(REGEX MATCH "^[^/]+" target "${header}")
    list(FIND layers "${target}" used)
    if(used GREATER own OR used EQUAL -1)
      string(APPEND failures "  src/${file}: ${line} (${folder} may not include ${target})\n")
    endif()
  endforeach()
endforeach()

# --- sim/ ---------------------------------------------------------------------------------------
# The simulator's folders from the bottom up: the host, then the rooms of veskar-sim. A folder may
# include its own headers, those of folders before it and the seam (the headers of src/interface/,
# by their bare names: that folder is the simulator's only include path into src/), nothing else
# of the study; the top of sim/ (veskar_sim.cpp, "." here) may include every folder.
set(sim_layers host text output trades scenario play review)
# Each folder's include roots: a folder prefix of an include and the folder the header must then
# be in.
set(roots "")
foreach(layer IN LISTS sim_layers)
  list(APPEND roots "${layer}=sim/${layer}")
  set(sim_roots_${layer} ${roots})
endforeach()
set(sim_roots_. ${roots})

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/sim ${SOURCE_DIR}/sim/*.h ${SOURCE_DIR}/sim/*.cpp)
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder STREQUAL "")
    set(folder ".")
  endif()
  if(NOT DEFINED sim_roots_${folder})
    string(APPEND failures "  sim/${file}: folder ${folder} has no place in the layers\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/sim/${file} includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "${include_line}.*" "\\1" bracket "${line}")
    string(REGEX REPLACE "${include_line}.*" "\\2" header "${line}")
    if(bracket STREQUAL "<" AND NOT EXISTS ${SOURCE_DIR}/sim/${header} AND
       NOT EXISTS ${SOURCE_DIR}/src/${header} AND NOT EXISTS ${SOURCE_DIR}/${header} AND
       NOT EXISTS ${SOURCE_DIR}/src/interface/${header})
      continue()  # a system header
    endif()
    set(found "")
    if(header MATCHES "^[^/]+$")
      # Next to the including file, or a header of the seam.
      if(EXISTS ${SOURCE_DIR}/sim/${folder}/${header} OR EXISTS ${SOURCE_DIR}/src/interface/${header})
        set(found yes)
      endif()
    else()
      string(REGEX MATCH "^[^/]+" prefix "${header}")
      string(REGEX REPLACE "^[^/]+/" "" rest "${header}")
      foreach(root IN LISTS sim_roots_${folder})
        string(REPLACE "=" ";" pair "${root}")
        list(GET pair 0 allowed)
        list(GET pair 1 place)
        if(prefix STREQUAL allowed AND EXISTS ${SOURCE_DIR}/${place}/${rest})
          set(found yes)
        endif()
      endforeach()
    endif()
    if(NOT found)
      string(REGEX REPLACE "[^;=]+=" "" reachable "src/interface;${sim_roots_${folder}}")
      string(REPLACE ";" ", " reachable "${reachable}")
      string(APPEND failures
             "  sim/${file}: ${line} (sim/${folder} may include only ${reachable})\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "includes across the layers:\n${failures}")
endif()
