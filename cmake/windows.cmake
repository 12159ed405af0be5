# What a Windows program of ours carries besides its code: the icon, the version resource and the
# application manifest (packaging/windows), and which subsystem it starts in. Included by the
# top-level CMakeLists.txt (at its top level, since it enables the RC language) when building
# for Windows, e.g. with cmake/mingw-w64-x86_64.cmake.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "cmake/windows.cmake is for Windows builds (CMAKE_SYSTEM_NAME is ${CMAKE_SYSTEM_NAME})")
endif()
enable_language(RC)

get_filename_component(PELMORA_WINDOWS_PACKAGING "${CMAKE_CURRENT_LIST_DIR}/../packaging/windows" ABSOLUTE)

# The version resource has four numbers; the project's version has three (or four).
set(PELMORA_RC_VERSION_PARTS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PROJECT_VERSION_PATCH PROJECT_VERSION_TWEAK)
  if("${${part}}" STREQUAL "")
    list(APPEND PELMORA_RC_VERSION_PARTS 0)
  else()
    list(APPEND PELMORA_RC_VERSION_PARTS ${${part}})
  endif()
endforeach()
list(JOIN PELMORA_RC_VERSION_PARTS "," PELMORA_RC_VERSION_COMMAS)
list(JOIN PELMORA_RC_VERSION_PARTS "." PELMORA_RC_VERSION_DOTS)

# The copyright line is the Debian copyright file's, so the two cannot say different things.
file(STRINGS ${PELMORA_WINDOWS_PACKAGING}/../copyright PELMORA_RC_COPYRIGHT REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright " PELMORA_RC_COPYRIGHT "${PELMORA_RC_COPYRIGHT}")

# pelmora_windows_resources(target SUBSYSTEM windows|console DESCRIPTION text)
# Gives a program its icon, version resource (FileDescription = text, OriginalFilename = its
# output name) and manifest, and its subsystem: "windows" (2) for a program that opens a window
# and no console, "console" (3) for one a prompt waits for. The entry point stays the program's
# own business (main or wmain, WinMain or wWinMain with -municode).
function(pelmora_windows_resources target)
  cmake_parse_arguments(ARG "" "SUBSYSTEM;DESCRIPTION" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pelmora_windows_resources(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SUBSYSTEM MATCHES "^(windows|console)$")
    message(FATAL_ERROR "pelmora_windows_resources(${target}): SUBSYSTEM is windows or console, not \"${ARG_SUBSYSTEM}\"")
  endif()
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "pelmora_windows_resources(${target}): DESCRIPTION is missing")
  endif()
  # A quote would end the resource string and the manifest attribute early.
  if(ARG_DESCRIPTION MATCHES "[\"<>&]")
    message(FATAL_ERROR "pelmora_windows_resources(${target}): DESCRIPTION may not hold \" < > &")
  endif()

  # The program's file name is only settled when the build is generated (OUTPUT_NAME may be set
  # after this call): the version is filled in now, the name then.
  set(PELMORA_RC_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  set(PELMORA_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target})
  set(PELMORA_RC_ICON ${PELMORA_WINDOWS_PACKAGING}/pelmora-flash.ico)
  set(PELMORA_RC_MANIFEST ${dir}/program.manifest)
  set(rc ${dir}/program.rc)
  configure_file(${PELMORA_WINDOWS_PACKAGING}/pelmora-flash.manifest.in ${dir}/program.manifest.in @ONLY)
  configure_file(${PELMORA_WINDOWS_PACKAGING}/pelmora-flash.rc.in ${dir}/program.rc.in @ONLY)
  file(GENERATE OUTPUT ${PELMORA_RC_MANIFEST} INPUT ${dir}/program.manifest.in)
  file(GENERATE OUTPUT ${rc} INPUT ${dir}/program.rc.in)

  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon and the manifest itself; nothing else tells the build they matter.
  set_source_files_properties(${rc} PROPERTIES GENERATED ON
    OBJECT_DEPENDS "${PELMORA_RC_ICON};${PELMORA_RC_MANIFEST}")
  if(ARG_SUBSYSTEM STREQUAL "windows")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  else()
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE OFF)
  endif()
endfunction()
