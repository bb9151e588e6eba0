# GoogleTest, built from the sources Debian ships, with the same compiler as the code under test.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR}: apt-get install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# brenlo_native_test(NAME SOURCES... LIBRARIES ... [INCLUDES dir...] [DEFINITIONS def...]
#                    [TIMEOUT seconds] [ENVIRONMENT VAR=value...]): a GoogleTest program of the
# native build, one ctest entry per test case, labelled "native". Each case takes well under a
# second; TIMEOUT (10 s unless given) lets a case that loops fail in seconds. The other kinds of
# build declare nothing: the Windows builds test under Wine, the fuzz build runs its fuzz programs.
function(brenlo_native_test name)
  if(NOT BRENLO_KIND STREQUAL native)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;INCLUDES;DEFINITIONS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 10)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} brenlo_sanitizers GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS native TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# brenlo_test_timeouts_check(): the test brenlo_test_timeouts, which fails when any test of this
# tree has no TIMEOUT: without one CTest waits 1500 s for a test that loops.
function(brenlo_test_timeouts_check)
  find_program(BRENLO_HOST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_test(NAME brenlo_test_timeouts
    COMMAND ${BRENLO_HOST_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_test_timeouts.py
            ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(brenlo_test_timeouts PROPERTIES LABELS package TIMEOUT 30)
endfunction()
