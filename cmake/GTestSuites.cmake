# One ctest test per GoogleTest test suite.
#
# brenlo_add_test_suites(<target> ENVIRONMENT <name=value>...)
#   When ctest starts, lists the test cases of the test binary <target> (again only after the binary
#   changed) and registers one test per test suite, named after the suite, that runs the binary with
#   the filter "<suite>.*" in this folder's build folder with the given environment. A test binary
#   starts in tens of milliseconds (hundreds for one that loads the web engine) and most cases run
#   in a few, so starting it once per case was most of ctest's work. The cases of a suite share
#   the process, as they do when the binary is run by hand; the suites stay apart. A failing case
#   is named in the suite's output, which `ctest --output-on-failure` prints. A suite counts as
#   skipped only when every case in it was skipped (the test main says so on its last line): a
#   skipped case beside a failing one never hides the failure.
#   Run a single case with the binary itself: `<binary> --gtest_filter=<suite>.<case>`.

set(_BRENLO_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# What the test main (tests/support/test_main.cpp) prints when every case it ran was skipped (no
# character in it is special in a regular expression).
set(BRENLO_ALL_SKIPPED_LINE "Every test that ran was skipped")

function(brenlo_add_test_suites target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(binary "$<TARGET_FILE:${target}>")
  string(CONCAT content
    "if(NOT EXISTS [==[${binary}]==])\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "  return()\n"
    "endif()\n"
    "if(NOT EXISTS [==[${base}_tests.cmake]==] OR\n"
    "   NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${binary}]==] OR\n"
    "   NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${_BRENLO_GTEST_SUITES_SCRIPT}]==])\n"
    "  include([==[${_BRENLO_GTEST_SUITES_SCRIPT}]==])\n"
    "  brenlo_write_suite_tests(\n"
    "    BINARY [==[${binary}]==]\n"
    "    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "    ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]\n"
    "    OUTPUT [==[${base}_tests.cmake]==])\n"
    "endif()\n"
    "include([==[${base}_tests.cmake]==])\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Runs at ctest time: writes OUTPUT, the add_test calls for the suites that BINARY lists.
function(brenlo_write_suite_tests)
  cmake_parse_arguments(ARG "" "BINARY;WORKING_DIRECTORY;ENVIRONMENT;OUTPUT" "" ${ARGN})
  # Loading a binary that links the web engine can take long on a loaded machine.
  execute_process(COMMAND "${ARG_BINARY}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
    TIMEOUT 300
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not list the tests of ${ARG_BINARY} (${result}):\n${listing}${errors}")
  endif()
  # A suite is a line "Suite." (with "  # TypeParam = ..." for a typed suite); its cases are
  # indented below it.
  string(REGEX MATCHALL "(^|\n)[^ \n][^\n]*" suite_lines "${listing}")
  set(script "")
  foreach(line IN LISTS suite_lines)
    string(REGEX REPLACE "^\n" "" line "${line}")
    if(NOT line MATCHES "^([^ ]+)\\.( |$)")
      message(FATAL_ERROR "Unexpected line in the test listing of ${ARG_BINARY}: ${line}")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${ARG_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]\n"
      "  ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]\n"
      "  SKIP_REGULAR_EXPRESSION [==[${BRENLO_ALL_SKIPPED_LINE}]==])\n")
  endforeach()
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
