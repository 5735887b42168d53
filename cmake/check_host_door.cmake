# Fails when a source file of src/ calls a function member of the host record other than through
# the door (src/settings/host_door.h), or holds the record as non-const outside the entry points
# that make a door of it. The rest of the study holds a HostDoor, whose record() is const, so the
# compiler refuses a call through it; this keeps a record from reaching it another way.
#   cmake -DSOURCE_DIR=... -P check_host_door.cmake
set(members defineInput defineOutput getInput setInputInt getOutputStyle outputValues
    persistentInt setPersistentInt persistentPointer setPersistentPointer addMessageLogLine
    raiseAlert getTradeAccountData getChartPosition convertToTimeZone addOrUpdateDrawing
    deleteDrawing dataFolderPath fillRectangle selectPen drawEllipse restorePenAndBrush selectFont
    setTextColour setBackgroundMode setTextAlignment drawTextAt measureTextExtent endPaintA
    endPaintB endPaintC endPaintD)
list(JOIN members "|" alternatives)
# The door, and the functions the host calls, which make a door of the record it hands over.
set(door settings/host_door.h)
set(entries host/exports.cpp host/call_cycle.h host/call_cycle.cpp host/drawing_callback.h
    host/drawing_callback.cpp)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(failures "")
foreach(file IN LISTS files)
  if(file MATCHES "^interface/" OR file STREQUAL door)
    continue()
  endif()
  # A member called as the seam calls them: the record first, as &record or record->.
  file(STRINGS ${SOURCE_DIR}/src/${file} calls REGEX "(\\.(${alternatives})\\(&)|(->(${alternatives})\\()")
  foreach(line IN LISTS calls)
    string(APPEND failures "  src/${file}: ${line} (a host member called past the door)\n")
  endforeach()
  list(FIND entries "${file}" entry)
  if(entry EQUAL -1)
    file(STRINGS ${SOURCE_DIR}/src/${file} records REGEX "StudyInterface *[&*]")
    foreach(line IN LISTS records)
      if(NOT line MATCHES "const StudyInterface *[&*]")
        string(APPEND failures "  src/${file}: ${line} (the record is held as a HostDoor here)\n")
      endif()
    endforeach()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "host calls past the door:\n${failures}")
endif()
