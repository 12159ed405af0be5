# Warnings on every target of ours; errors too when PELMORA_WERROR is on.
function(pelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# pelmora_library(name [SOURCES...] [DEPS libs...]): a static library, or without sources one of
# headers alone.
function(pelmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  pelmora_warnings(${name})
endfunction()

# pelmora_program(name SOURCES... [DEPS libs...])
function(pelmora_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
  pelmora_warnings(${name})
endfunction()

# pelmora_test(name SOURCES... [DEPS libs...] [LABELS...] [PORTABLE | WINDOWS]): one GoogleTest
# executable, registered with ctest. A PORTABLE test runs in both builds (under Wine in the Windows
# one), a WINDOWS test in the Windows build alone, any other in the Linux build alone.
function(pelmora_test name)
  cmake_parse_arguments(ARG "PORTABLE;WINDOWS" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(PELMORA_WINDOWS AND NOT ARG_PORTABLE AND NOT ARG_WINDOWS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
  pelmora_warnings(${name})
  # Test discovery cannot carry a list-valued ENVIRONMENT property, so the variables are set by
  # the command that starts the test. The port locks go to a directory of the build's own: the
  # machine's /var/lock is shared with every other program.
  set(launcher "${CMAKE_COMMAND};-E;env;PELMORA_BIN=${CMAKE_BINARY_DIR}/bin;PELMORA_SOURCE=${PROJECT_SOURCE_DIR};PELMORA_LOCK_DIR=${PELMORA_TEST_LOCK_DIR}")
  # A cross-built test runs in the toolchain's emulator (Wine for Windows), which the property
  # above would otherwise replace.
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  # Row names, not the bytes of a row's parameters: a test keeps its ctest name between builds.
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()

# Where the tests' port locks go.
set(PELMORA_TEST_LOCK_DIR ${CMAKE_BINARY_DIR}/test-locks)
file(MAKE_DIRECTORY ${PELMORA_TEST_LOCK_DIR})


# pelmora_module(name SOURCES... [DEPS libs...] EXPORTS symbols...): a shared module that a program
# carries inside itself (pelmora_embed_module) and loads only when it needs it. Only the EXPORTS
# are visible; everything it links statically stays its own, so the program's copy of the same
# code and the module's never mix.
function(pelmora_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;EXPORTS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  list(JOIN ARG_EXPORTS "; " exports)
  file(WRITE ${script} "{ global: ${exports}; local: *; };\n")
  target_link_options(${name} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  pelmora_warnings(${name})
endfunction()

# pelmora_embed_module(target module symbol): links into target the bytes of the shared module
# `module`, stripped, as `extern "C" const unsigned char symbol[]` up to `symbol##End[]`.
function(pelmora_embed_module target module symbol)
  set(stripped ${CMAKE_CURRENT_BINARY_DIR}/${module}.embedded)
  add_custom_command(OUTPUT ${stripped}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stripped} $<TARGET_FILE:${module}>
    DEPENDS ${module}
    COMMENT "Stripping ${module} to carry it inside ${target}"
    VERBATIM)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  file(WRITE ${source} "// Made by the build: the bytes of ${module}, carried inside the program.\n"
    "__asm__(\".section .rodata\\n.global ${symbol}\\n.balign 64\\n${symbol}:\\n\"\n"
    "        \".incbin \\\"${stripped}\\\"\\n.global ${symbol}End\\n${symbol}End:\\n.previous\\n\");\n")
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${stripped})
  target_sources(${target} PRIVATE ${source})
endfunction()
