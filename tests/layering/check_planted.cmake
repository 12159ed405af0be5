# Proves that the layering check fails where it should: on a copy of the source tree, one
# forbidden include at a time is planted in a new file, and the check must refuse it by name. The
# untouched copy must pass first, so a refusal is the plant's doing.
# cmake -DSOURCE=<project root> -DWORK=<scratch directory> -P check_planted.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<project root> -DWORK=<scratch directory> -P check_planted.cmake")
endif()
set(check ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(folder cli platform messages lz state session modem payload ui app virtual_modem tools frontends tests bench
    fuzz)
  if(EXISTS ${SOURCE}/${folder})
    file(COPY ${SOURCE}/${folder} DESTINATION ${WORK} FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
  endif()
endforeach()

# run_check(<out status> <out output>)
function(run_check status output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK} -P ${check}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${status} ${result} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the copy fails before anything was planted:\n${output}")
endif()

# file|include: a system header in payload/ first, then the other walls.
set(plants
  "payload/planted.cpp|<unistd.h>"
  "messages/planted.cpp|<iconv.h>"
  "payload/planted.h|<sys/stat.h>"
  "frontends/main_planted.cpp|<signal.h>"
  "frontends/console/planted.cpp|<QString>"
  "lz/planted.cpp|<windows.h>"
  "modem/planted.cpp|<windows.h>"
  "payload/planted.cpp|\"platform/posix/uucp_lock.h\""
  "frontends/console/planted.cpp|\"platform/posix/poll_event_loop.h\""
  "platform/loop/planted.cpp|\"platform/serial/com_port.h\""
  "platform/planted.h|\"platform/posix/termios_line.h\""
  "platform/qt/planted.cpp|<termios.h>")
set(missed 0)
foreach(plant ${plants})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  file(WRITE ${WORK}/${file} "#include ${include}\n")
  run_check(status output)
  file(REMOVE ${WORK}/${file})
  string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" target "${include}")
  string(FIND "${output}" "${file}: #include ${target}:" named)
  if(status EQUAL 0 OR named EQUAL -1)
    message("not refused: #include ${include} in ${file}\n${output}")
    math(EXPR missed "${missed} + 1")
  else()
    message("refused: #include ${include} in ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(missed GREATER 0)
  message(FATAL_ERROR "${missed} planted include(s) got through")
endif()
