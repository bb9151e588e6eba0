# GoogleTest, built from the sources Debian ships, with the same compiler as the code under test.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR}: apt-get install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# brenlo_native_test(NAME SOURCES... LIBRARIES ...): a GoogleTest program of the native build, one
# ctest entry per test case, labelled "native". The fuzz build defines the program but neither
# builds nor runs it: that build is for its fuzz programs.
function(brenlo_native_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(in_all "")
  if(BRENLO_FUZZ)
    set(in_all EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${in_all} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} brenlo_sanitizers GTest::gmock GTest::gtest_main)
  if(NOT BRENLO_FUZZ)
    gtest_discover_tests(${name} PROPERTIES LABELS native)
  endif()
endfunction()
