# Reads every #include of every source file under the project's folders and fails on one that
# breaks the layering written down in doc/architecture.md: a project header of a folder that may
# not be used, or a system or toolkit header outside the rooms that may know the system.
# cmake -DSOURCE=<project root> -P check_layering.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<project root> -P check_layering.cmake")
endif()

# platform/ is one layer per room: the shared headers in platform/ itself, and each sub-folder.
set(platform_rooms loop serial posix qt win32)
# The rooms everybody may use; the OS rooms (posix, qt, win32) are picked by a few alone (below).
set(plain_platform platform platform_loop platform_serial)

# The layers each layer may include, itself always among them.
set(allowed_platform platform)
set(allowed_platform_loop platform platform_loop)
set(allowed_platform_serial platform platform_loop platform_serial)
set(allowed_platform_posix platform platform_loop platform_serial platform_posix)
set(allowed_platform_qt platform platform_loop platform_qt)
set(allowed_platform_win32 platform platform_loop platform_serial platform_win32)
set(allowed_cli cli)
set(allowed_messages ${plain_platform} messages)
set(allowed_lz ${plain_platform} lz)
set(allowed_trace ${plain_platform} trace)
set(allowed_state ${plain_platform} messages state)
set(allowed_session ${plain_platform} messages state session)
set(allowed_modem ${plain_platform} messages state session modem)
set(allowed_payload ${plain_platform} messages lz trace state session payload)
set(allowed_ui ${plain_platform} messages state session ui)
set(allowed_app ${plain_platform} messages lz state session modem payload ui app)
set(allowed_virtual_modem ${plain_platform} trace virtual_modem)
set(allowed_tools cli ${plain_platform} messages lz state payload virtual_modem tools trace)
set(allowed_frontends cli ${plain_platform} messages lz state session modem payload ui app frontends trace)
set(allowed_bench ${plain_platform} messages lz state session modem payload virtual_modem tools tests bench trace)
set(allowed_fuzz cli ${plain_platform} messages lz state session modem payload virtual_modem tools frontends tests fuzz trace)
# The whole-run fuzz target drives the application itself, as the front ends do.
set(allowed_fuzz_app cli ${plain_platform} messages lz state session modem payload ui app virtual_modem tools frontends tests
    fuzz trace)
set(allowed_tests cli ${plain_platform} messages lz state session modem payload ui app virtual_modem tools frontends tests trace)
set(project_folders cli platform messages lz trace state session modem payload ui app virtual_modem tools frontends tests bench
    fuzz)

# Who may pick an OS room's own classes (the loops, the tty devices, the signal pipe): the front
# ends, the Linux modem simulator and the tests, besides the rooms themselves. The console front
# end is not among them: it runs on whatever the program gives it.
set(os_room_users "^frontends/" "^tools/modem_sim/" "^tests/")
set(os_room_refusers "^frontends/console/")

# The system and toolkit headers the check knows, by family, and where each family may be used.
# The C library's own .h headers count as the system's: the standard part of them is <cstdio>,
# <csignal>, ..., so the .h form is there for what the system adds.
set(posix_headers
  "^(aio|cpio|dirent|dlfcn|fcntl|fmtmsg|fnmatch|ftw|glob|grp|iconv|langinfo|libgen|monetary|mqueue|ndbm|netdb)\\.h$"
  "^(nl_types|poll|pthread|pwd|regex|sched|search|semaphore|spawn|strings|stropts|syslog|tar|termios|trace)\\.h$"
  "^(ulimit|unistd|utime|utmpx|wordexp|pty|utmp|mntent|malloc|execinfo|error|getopt|paths|shadow|endian)\\.h$"
  "^(sys|arpa|net|netinet|linux|asm|asm-generic|scsi|bits|gnu)/"
  "^(assert|complex|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdalign)\\.h$"
  "^(stdarg|stdatomic|stdbool|stddef|stdint|stdio|stdlib|stdnoreturn|string|tgmath|threads|time|uchar)\\.h$"
  "^(wchar|wctype)\\.h$"
  "^(systemd|dbus|dbus-1\\.0|glib-2\\.0|gio|X11|xcb|alsa|pulse|libudev|wayland)[-./]"
  "^(glib|libudev|wayland-client)\\.h$")
set(windows_headers
  "^(windows|winbase|windef|winnt|winuser|wincon|winsock|winsock2|ws2tcpip|winreg|winerror|winioctl)\\.h$"
  "^(setupapi|shlobj|shellapi|shlwapi|commctrl|commdlg|objbase|ole2|io|direct|conio|process|tchar|dbt)\\.h$"
  "^(devguid|cfgmgr32|ntddser|mmsystem|versionhelpers|tlhelp32|psapi|userenv|knownfolders|fileapi)\\.h$")
set(qt_headers "^Qt[A-Za-z]*(/|$)" "^Q[A-Z][A-Za-z]*$")
# The test harnesses run on Linux: they make ptys, children and scratch directories themselves.
set(harnesses "^tests/" "^fuzz/" "^bench/")
set(posix_places "^platform/posix/" "^tools/modem_sim/" ${harnesses})
# The Win32 room's own tests reach the system to check it, as the pty tests do on Linux.
set(windows_places "^platform/win32/" "^frontends/win32/" "^tests/platform/win32/" "^tests/frontends/win32/")
# Qt: the window, the Qt loop, and the tests of those two.
set(qt_places "^frontends/qt/" "^platform/qt/" "^tests/frontends/" "^tests/platform/qt/"
    "^tests/platform/loop/event_loop_contract_qt")

# matches_any(<out> <text> <patterns...>): whether text matches one of the patterns.
function(matches_any out text)
  set(${out} FALSE PARENT_SCOPE)
  foreach(pattern ${ARGN})
    if(text MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# shown(<out> <layer>): a layer as a folder, for the message ("platform_posix" is platform/posix).
function(shown out layer)
  string(REGEX REPLACE "^platform_" "platform/" folder "${layer}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# layer_of(<out> <path>): the layer a file or an included path belongs to; empty outside the project.
function(layer_of out path)
  set(${out} "" PARENT_SCOPE)
  if(NOT path MATCHES "^([a-z_]+)/")
    return()
  endif()
  set(folder ${CMAKE_MATCH_1})
  if(NOT folder IN_LIST project_folders)
    return()
  endif()
  if(folder STREQUAL "platform" AND path MATCHES "^platform/([a-z0-9_]+)/")
    if(CMAKE_MATCH_1 IN_LIST platform_rooms)
      set(${out} platform_${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# system_family(<out> <target>): POSIX, Windows or Qt for a header of the system or a toolkit.
function(system_family out target)
  set(${out} "" PARENT_SCOPE)
  string(TOLOWER "${target}" lower)
  matches_any(is_qt "${target}" ${qt_headers})
  matches_any(is_posix "${target}" ${posix_headers})
  matches_any(is_windows "${lower}" ${windows_headers})
  if(is_qt)
    set(${out} Qt PARENT_SCOPE)
  elseif(is_windows)
    set(${out} Windows PARENT_SCOPE)
  elseif(is_posix)
    set(${out} POSIX PARENT_SCOPE)
  endif()
endfunction()

set(failures 0)
foreach(folder ${project_folders})
  file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(file ${files})
    layer_of(layer "${file}")
    set(rules allowed_${layer})
    if(file MATCHES "^fuzz/app/")
      set(rules allowed_fuzz_app)
    endif()
    file(STRINGS ${SOURCE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" target "${line}")
      set(reason "")
      system_family(family "${target}")
      layer_of(to "${target}")
      if(family STREQUAL "Qt")
        matches_any(ok "${file}" ${qt_places})
        if(NOT ok)
          set(reason "Qt outside the window, the Qt loop and their tests")
        endif()
      elseif(family STREQUAL "Windows")
        matches_any(ok "${file}" ${windows_places})
        if(NOT ok)
          set(reason "a Windows header outside platform/win32 and frontends/win32")
        endif()
      elseif(family STREQUAL "POSIX")
        matches_any(ok "${file}" ${posix_places})
        if(NOT ok)
          set(reason "a system header outside platform/posix: reach the system through a platform/ header")
        endif()
      elseif(to)
        if(NOT to IN_LIST ${rules})
          shown(to_shown "${to}")
          if(to MATCHES "^platform_(posix|qt|win32)$" AND NOT layer MATCHES "^platform")
            matches_any(user "${file}" ${os_room_users})
            matches_any(refused "${file}" ${os_room_refusers})
            if(NOT user OR refused)
              set(reason "only the front ends, the modem simulator and the tests pick ${to_shown}")
            endif()
          else()
            shown(layer_shown "${layer}")
            set(reason "${layer_shown}/ may not use ${to_shown}/")
          endif()
        endif()
      endif()
      if(reason)
        message("${file}: #include ${target}: ${reason}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} forbidden include(s)")
endif()
message("layering kept")
