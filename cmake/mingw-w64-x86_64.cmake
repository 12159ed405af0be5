# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers:
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix-thread flavour, because the win32-thread one has no std::thread, std::mutex or
# std::condition_variable. The C and C++ runtimes are linked in, so a program needs no DLL
# beyond those Windows itself has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELMORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(PELMORA_MINGW_SYSROOT /usr/${PELMORA_MINGW_TRIPLET})

find_program(CMAKE_C_COMPILER ${PELMORA_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${PELMORA_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${PELMORA_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Headers and libraries come from the mingw sysroot only, never from the build machine's
# /usr/include; programs (the code generators, makensis, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${PELMORA_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The static runtimes: libgcc, libstdc++ and winpthread go into every program, so nobody has to
# ship libstdc++-6.dll and friends beside it (and a stale copy on PATH cannot be picked up).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and code generators built for Windows run under Wine, in a prefix of the build tree's
# own (or the one PELMORA_WINEPREFIX names when the build is configured, so that several build
# trees can share one prefix and make it once).
get_filename_component(PELMORA_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
if(DEFINED ENV{PELMORA_WINEPREFIX} AND NOT "$ENV{PELMORA_WINEPREFIX}" STREQUAL "")
  set(PELMORA_WINEPREFIX "$ENV{PELMORA_WINEPREFIX}")
else()
  set(PELMORA_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${PELMORA_WINE_RUN};--prefix;${PELMORA_WINEPREFIX}")
