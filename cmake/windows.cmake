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

find_program(PELMORA_MAKENSIS makensis)
find_program(PELMORA_ZIP zip)

# The shipped forms of the four programs, once the whole project has been read: a folder of
# their stripped copies with README-windows.txt and LICENSE.txt, the zip of that folder
# (pelmora-flash-<version>-win64.zip) and the installer (pelmora-flash-<version>-win64-setup.exe),
# all in the build tree's top folder, and the installer test (ctest windows_installer).
function(pelmora_windows_packaging)
  set(programs pelmora-flash pelmora-flash-cli pelmora-pack pelmora-lz)
  foreach(program ${programs})
    if(NOT TARGET ${program})
      message(STATUS "Windows zip and installer: not made, there is no ${program} program")
      return()
    endif()
  endforeach()
  if(NOT PELMORA_MAKENSIS OR NOT PELMORA_ZIP)
    message(WARNING "Windows zip and installer: not made, makensis or zip is missing (Debian packages nsis, zip)")
    return()
  endif()

  set(base pelmora-flash-${PROJECT_VERSION}-win64)
  set(stage ${CMAKE_BINARY_DIR}/windows-package/${base})
  set(zip ${CMAKE_BINARY_DIR}/${base}.zip)
  set(setup ${CMAKE_BINARY_DIR}/${base}-setup.exe)

  # The programs' own licence, and the notices of the compiler's runtime linked into them.
  # Windows' Notepad before 2018 shows a text with bare LF line ends as one line.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  file(READ ${PELMORA_WINDOWS_PACKAGING}/runtime-notices.txt notices)
  string(APPEND license "\n\n${notices}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
    ${PELMORA_WINDOWS_PACKAGING}/runtime-notices.txt)
  string(REPLACE "\r\n" "\n" license "${license}")
  string(REPLACE "\n" "\r\n" license "${license}")
  file(WRITE ${CMAKE_BINARY_DIR}/windows-package/LICENSE.txt "${license}")

  # README-windows.txt too; configure_file also reruns the configuration when it changes.
  configure_file(${PELMORA_WINDOWS_PACKAGING}/README-windows.txt ${CMAKE_BINARY_DIR}/windows-package/README-windows.txt
    @ONLY NEWLINE_STYLE CRLF)

  set(staged)
  foreach(program ${programs})
    # The debug symbols and the symbol table stay in the build tree, where a crash is read.
    add_custom_command(OUTPUT ${stage}/${program}.exe
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
      COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/${program}.exe $<TARGET_FILE:${program}>
      DEPENDS ${program}
      COMMENT "Staging ${program}.exe for the Windows zip and installer"
      VERBATIM)
    list(APPEND staged ${stage}/${program}.exe)
  endforeach()
  foreach(text README-windows.txt LICENSE.txt)
    set(from ${CMAKE_BINARY_DIR}/windows-package/${text})
    add_custom_command(OUTPUT ${stage}/${text}
      COMMAND ${CMAKE_COMMAND} -E copy ${from} ${stage}/${text}
      DEPENDS ${from}
      VERBATIM)
    list(APPEND staged ${stage}/${text})
  endforeach()

  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${PELMORA_ZIP} -q -X -r ${zip} ${base}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/windows-package
    DEPENDS ${staged}
    COMMENT "Zipping ${base}.zip"
    VERBATIM)
  add_custom_command(OUTPUT ${setup}
    COMMAND ${PELMORA_MAKENSIS} -V2 -NOCD
      -DPELMORA_VERSION=${PROJECT_VERSION}
      -DPELMORA_FLASH_EXE=${stage}/pelmora-flash.exe
      -DPELMORA_CLI_EXE=${stage}/pelmora-flash-cli.exe
      -DPELMORA_PACK_EXE=${stage}/pelmora-pack.exe
      -DPELMORA_LZ_EXE=${stage}/pelmora-lz.exe
      -DPELMORA_README=${stage}/README-windows.txt
      -DPELMORA_LICENSE=${stage}/LICENSE.txt
      -DPELMORA_OUTFILE=${setup}
      ${PELMORA_WINDOWS_PACKAGING}/installer.nsi
    DEPENDS ${staged} ${PELMORA_WINDOWS_PACKAGING}/installer.nsi ${PELMORA_WINDOWS_PACKAGING}/pelmora-flash.ico
    COMMENT "Building the installer ${base}-setup.exe"
    VERBATIM)
  add_custom_target(pelmora-windows-package ALL DEPENDS ${zip} ${setup})

  if(PELMORA_TESTS OR BUILD_TESTING)
    # Installs, checks and uninstalls in a Wine prefix of its own, made for the test (about 30 s).
    add_test(NAME windows_installer
      COMMAND ${PELMORA_WINDOWS_PACKAGING}/../../scripts/windows-package-test
        --version ${PROJECT_VERSION} --programs ${stage} ${setup})
    set_tests_properties(windows_installer PROPERTIES LABELS windows TIMEOUT 300)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pelmora_windows_packaging)
