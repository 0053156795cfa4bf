# How our test programs are built and registered, natively and in the Windows build under Wine.
# Included by tests/; other folders with test programs (such as the reference host's) may include
# it too.
include_guard(GLOBAL)

# GoogleTest: Debian's package natively, built from Debian's sources for Windows. Its targets
# (GTest::gtest_main, GTest::gmock, ...) are global, so any folder can link them.
if(CMAKE_CROSSCOMPILING)
  set(TRELVO_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${TRELVO_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED GLOBAL)
endif()

if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  # A prefix of our own keeps test runs independent of the user's ~/.wine. Creating it takes a few
  # seconds; this setup fixture does that once, before the test programs start in parallel.
  # Disabling mscoree and mshtml keeps prefix creation from offering to fetch Mono and Gecko.
  set(TRELVO_WINE_ENVIRONMENT
      "WINEDEBUG=-all"
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      "WINEDLLOVERRIDES=mscoree,mshtml=")
  add_test(NAME trelvo1_wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(trelvo1_wine_prefix PROPERTIES
                       ENVIRONMENT "${TRELVO_WINE_ENVIRONMENT}" FIXTURES_SETUP trelvo1_wine)
  set_property(GLOBAL PROPERTY TRELVO_WINE_ENVIRONMENT "${TRELVO_WINE_ENVIRONMENT}")
endif()

# Environment of a test that runs one of our programs.
function(trelvo_program_test_environment out)
  get_property(wine GLOBAL PROPERTY TRELVO_WINE_ENVIRONMENT)
  if(wine)
    set(${out} "${wine}" PARENT_SCOPE)
  elseif(TRELVO_SANITIZE)
    set(${out} "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Properties of a test that runs one of our programs (under Wine in the Windows build).
function(trelvo_program_test_properties test)
  trelvo_program_test_environment(environment)
  if(environment)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  get_property(wine GLOBAL PROPERTY TRELVO_WINE_ENVIRONMENT)
  if(wine)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED trelvo1_wine)
  endif()
endfunction()

# Links a test program so that it runs on its own: on Windows statically (no runtime DLLs next to
# it under Wine) and beside trelvo1.dll, which the loader looks for in the program's folder.
function(trelvo_test_program_setup target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:trelvo1>)
  endif()
endfunction()

# trelvo_add_gtest_executable(<name> PREFIX <test prefix> SOURCES ... LIBRARIES ... [INCLUDES ...]
#                             [TIMEOUT <seconds per case>] [FIXTURE <fixture its cases require>])
# A GoogleTest program and its registration: natively one ctest test per case; when cross-built
# one ctest test for the whole program, so that the emulator starts once.
function(trelvo_add_gtest_executable name)
  cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT;FIXTURE" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  # Our warnings, less -Wshadow: GoogleTest's own idiom for naming parameterised cases (a lambda
  # taking `info`) shadows a parameter inside its macros.
  set(warnings ${TRELVO_WARNINGS})
  list(REMOVE_ITEM warnings -Wshadow)
  target_compile_options(${name} PRIVATE ${warnings})
  trelvo_test_program_setup(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    trelvo_program_test_properties(${name})
    if(ARG_FIXTURE)
      set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${ARG_FIXTURE})
    endif()
  else()
    include(GoogleTest)
    trelvo_program_test_environment(environment)
    set(discovery_properties "")
    if(environment)
      list(APPEND discovery_properties ENVIRONMENT "${environment}")
    endif()
    if(ARG_TIMEOUT)
      list(APPEND discovery_properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_FIXTURE)
      list(APPEND discovery_properties FIXTURES_REQUIRED ${ARG_FIXTURE})
    endif()
    if(discovery_properties)
      set(discovery_properties PROPERTIES ${discovery_properties})
    endif()
    set(prefix "")
    if(ARG_PREFIX)
      set(prefix "${ARG_PREFIX}.")
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 30 ${discovery_properties})
  endif()
endfunction()
