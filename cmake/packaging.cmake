# Installation and the Debian package: the four programs and flash-rack, their man pages, the
# desktop entry, the icon, the copyright file, the changelog and the documents the pages name; `cpack` builds a .deb that
# lintian accepts.
# The rules are laid down once the whole project has been read, so this file can be included
# anywhere, and a program that is not built is left out.
include(GNUInstallDirs)

set(PELMORA_PACKAGE_MAINTAINER "pelmora-flash developers <pelmora-flash@example.org>"
  CACHE STRING "Maintainer named in the Debian package")

# The package's version is the changelog's newest entry; the two must not drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog PELMORA_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT PELMORA_CHANGELOG_HEAD MATCHES "^pelmora-flash \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${PELMORA_CHANGELOG_HEAD}\": "
    "its newest entry must be for version ${PROJECT_VERSION}")
endif()

find_program(PELMORA_GZIP gzip REQUIRED)

# pelmora_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian wants it: best compression,
# no name or time stamp inside, so the package comes out the same from the same sources.
function(pelmora_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND ${PELMORA_GZIP} -n -9 -f ${dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()

function(pelmora_packaging)
  foreach(program pelmora-flash pelmora-pack pelmora-lz pelmora-modem-sim)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      set(page ${CMAKE_BINARY_DIR}/packaging/man1/${program}.1.gz)
      pelmora_gzip(${PROJECT_SOURCE_DIR}/doc/man/${program}.1 ${page})
      list(APPEND compressed ${page})
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  # The rack runs the utility beside it; it goes wherever the utility goes.
  if(TARGET pelmora-flash)
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/flash-rack DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(page ${CMAKE_BINARY_DIR}/packaging/man1/flash-rack.1.gz)
    pelmora_gzip(${PROJECT_SOURCE_DIR}/doc/man/flash-rack.1 ${page})
    list(APPEND compressed ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  set(changelog ${CMAKE_BINARY_DIR}/packaging/doc/changelog.gz)
  pelmora_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog})
  # What --help and the man pages point to: the README ("When a flash fails"), the --json schema
  # and the --record trace format.
  set(docs)
  foreach(doc README.md doc/json.md doc/trace.md)
    get_filename_component(name ${doc} NAME)
    set(compressed_doc ${CMAKE_BINARY_DIR}/packaging/doc/${name}.gz)
    pelmora_gzip(${PROJECT_SOURCE_DIR}/${doc} ${compressed_doc})
    list(APPEND docs ${compressed_doc})
  endforeach()
  add_custom_target(pelmora-compressed-docs ALL DEPENDS ${compressed} ${changelog} ${docs})
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/pelmora-flash)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} ${docs} DESTINATION ${docdir})
  if(TARGET pelmora-flash)
    install(FILES ${PROJECT_SOURCE_DIR}/data/pelmora-flash.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/data/pelmora-flash.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME pelmora-flash)
  set(CPACK_PACKAGE_VENDOR "pelmora-flash developers")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade utility for Pelmora 56K Strata modems")
  # Debian reads at most 80 columns a line here.
  set(CPACK_PACKAGE_DESCRIPTION
    "Upgrades the firmware of a Pelmora 56K Strata modem over a serial port, in a
window or headless. Includes pelmora-pack to build flash utilities, pelmora-lz
for the firmware archives and pelmora-modem-sim, a virtual modem on a
pseudo-terminal for trying it all without hardware.")
  set(CPACK_PACKAGE_CONTACT "${PELMORA_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELMORA_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The programs go in without their debug symbols; the build tree keeps them.
  set(CPACK_STRIP_FILES TRUE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
  # dpkg-shlibdeps reads the libraries off the programs when it is there; otherwise they are
  # written out here. flash-rack reads the utilities' outcomes with python3, which no library list
  # can tell.
  find_program(PELMORA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(PELMORA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, libstdc++6, libc6")
  endif()
  # The window is a module inside pelmora-flash that no library list can see, loaded only when a
  # window opens: a station without Qt flashes headless. The xcb platform plugin comes with
  # libqt6gui6, the sound backends with libqt6multimedia6. The narrow fallback font keeps every
  # caption where the form put it. libsystemd (the sleep inhibitor, during a flash) and libxcb (the
  # display check before a window) are opened only when needed, so no library list sees them
  # either; without them a flash runs with no inhibitor and a display is not asked.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6multimedia6 (>= 6.4), fonts-dejavu-core, fonts-dejavu-extra")
  if(PELMORA_LOGIND)
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", libsystemd0")
  endif()
  if(PELMORA_QT)
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", libxcb1")
  endif()
  include(CPack)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pelmora_packaging)
