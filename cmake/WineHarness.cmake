# Tests that run Windows programs under Wine against the virtual card's kernel driver. Each
# fixture is a Wine prefix of its own with the driver started in it (scripts/wine-card.sh), so
# build trees and fixtures run side by side. Windows builds only.
#
# brenlo_wine_fixture(NAME [PREFIX dir] [DRIVER file])
#   Adds the tests NAME_start (fixture setup) and NAME_stop (fixture cleanup) of the fixture NAME.
#   PREFIX defaults to ${CMAKE_BINARY_DIR}/wine/NAME; DRIVER to BRENLO_DRIVER_SYS.
#
# brenlo_wine_test(NAME FIXTURE fixture COMMAND program [args...]
#                  [ENVIRONMENT var=value...] [LABELS label...] [DEPENDS test...] [TIMEOUT seconds])
#   Runs program in the fixture's prefix with WINEDEBUG=-all (ENVIRONMENT may override it). A
#   program that is a target runs under Wine. Tests of one fixture share one card and run one at a
#   time; they are labelled "wine" besides LABELS.
#
# brenlo_wine_test_properties(fixture test... [ENVIRONMENT var=value...] [LABELS label...]
#                             [TIMEOUT seconds])
#   The same for tests added otherwise, for instance by gtest_add_tests. TIMEOUT is 60 s unless
#   given, in both: a few times what a test of one Wine process takes on a loaded machine.
include_guard(GLOBAL)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_brenlo_driver_default "")
else()
  # The 32-bit build has no driver of its own: Wine runs the 64-bit one for every client, from the
  # 64-bit tree that the win32 preset names.
  if(NOT BRENLO_WIN64_TREE)
    message(FATAL_ERROR "the 32-bit build needs BRENLO_WIN64_TREE, the 64-bit build tree (the win32 preset sets it)")
  endif()
  set(_brenlo_driver_default ${BRENLO_WIN64_TREE}/virtualcard/driver/tlvcard.sys)
endif()
set(BRENLO_DRIVER_SYS "${_brenlo_driver_default}" CACHE FILEPATH
    "tlvcard.sys that the Wine tests start (empty: the driver of this build)")

function(brenlo_wine_fixture name)
  cmake_parse_arguments(ARG "" "PREFIX;DRIVER" "" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX ${CMAKE_BINARY_DIR}/wine/${name})
  endif()
  if(NOT ARG_DRIVER)
    set(ARG_DRIVER ${BRENLO_DRIVER_SYS})
  endif()
  if(NOT ARG_DRIVER)
    set(ARG_DRIVER $<TARGET_FILE:tlvcard_driver>)
  endif()
  set_property(GLOBAL PROPERTY BRENLO_WINE_PREFIX_${name} ${ARG_PREFIX})

  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/wine-card.sh)
  add_test(NAME ${name}_start COMMAND ${script} start ${ARG_PREFIX} ${ARG_DRIVER})
  add_test(NAME ${name}_stop COMMAND ${script} stop ${ARG_PREFIX})
  set_tests_properties(${name}_start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 180)
  set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 60)
  set_tests_properties(${name}_start ${name}_stop PROPERTIES LABELS wine RESOURCE_LOCK ${ARG_PREFIX})
endfunction()

function(brenlo_wine_test_properties fixture)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  get_property(prefix GLOBAL PROPERTY BRENLO_WINE_PREFIX_${fixture})
  if(NOT prefix)
    message(FATAL_ERROR "no brenlo_wine_fixture named '${fixture}'")
  endif()
  if(NOT ARG_UNPARSED_ARGUMENTS)
    return()
  endif()
  set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;${ARG_ENVIRONMENT}"
    FIXTURES_REQUIRED ${fixture}
    RESOURCE_LOCK ${prefix}
    LABELS "wine;${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT})
endfunction()

function(brenlo_wine_test name)
  cmake_parse_arguments(ARG "" "FIXTURE;TIMEOUT" "COMMAND;ENVIRONMENT;LABELS;DEPENDS" ${ARGN})
  if(NOT ARG_COMMAND)
    message(FATAL_ERROR "brenlo_wine_test(${name}): COMMAND is missing")
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  brenlo_wine_test_properties(${ARG_FIXTURE} ${name} ENVIRONMENT ${ARG_ENVIRONMENT} LABELS ${ARG_LABELS}
                              TIMEOUT ${ARG_TIMEOUT})
  if(ARG_DEPENDS)
    set_tests_properties(${name} PROPERTIES DEPENDS "${ARG_DEPENDS}")
  endif()
endfunction()
