# Precompiled headers. Nearly every source includes the JSON library and the standard library, and
# every test GoogleTest; parsing them again for each file was most of the build. One header is
# compiled per kind of target and reused by every target of that kind, since a precompiled header
# only serves files compiled with the same code-generation flags: libraries are compiled as
# position-independent code (-fPIC), programs and tests as position-independent executables
# (-fPIE). Each kind's header belongs to a one-file anchor target, so that a target reusing it waits
# for that small target only. Every one of them is compiled with -pthread, which the GTK and
# WebKit flags bring to the shell and its tests: a header made without it is refused where it is
# given, and the reverse. -Winvalid-pch reports a header that goes unused, which would silently
# bring the slow build back.
set(BRENLO_COMMON_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <system_error> <utility> <vector>
  <nlohmann/json.hpp>)
set(BRENLO_TEST_HEADERS ${BRENLO_COMMON_HEADERS} <fstream> <thread> <gtest/gtest.h>)
# g++ 12 warns of out-of-bounds accesses and copies inside std::string's own inlined code (false
# positives). It hides them as system-header code, but not when the header comes precompiled.
# Test code is compiled without optimisation: its own code runs for moments, and optimising the
# expanded GoogleTest bodies was most of its compile time. The code under test lives in the
# libraries and keeps the build type's optimisation and line tables. The default build gives test
# code no debug information, a fifth of its compile time: a failing check names its file and line
# by itself, and a debugging session configures a Debug build, which has it all.
set(BRENLO_TEST_OPTIONS -O0 $<$<CONFIG:RelWithDebInfo>:-g0>)
set(BRENLO_PCH_OPTIONS -pthread -Winvalid-pch
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds -Wno-stringop-overflow>)

# brenlo_precompiled_headers(<target> LIBRARY|CHECKED_LIBRARY|PROGRAM|TEST)
# Gives <target> the precompiled header of its kind: the common headers for a library (LIBRARY),
# for a library that keeps the standard library's precondition checks (CHECKED_LIBRARY: the
# checks are a define, and a header compiled without it goes unused) or an executable (PROGRAM),
# and GoogleTest with them for a test binary (TEST).
function(brenlo_precompiled_headers target kind)
  string(TOLOWER "brenlo_pch_${kind}" anchor)
  if(NOT TARGET ${anchor})
    _brenlo_pch_anchor(${anchor} ${kind})
  endif()
  target_compile_options(${target} PRIVATE ${BRENLO_PCH_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM ${anchor})
endfunction()

function(_brenlo_pch_anchor anchor kind)
  set(source "${PROJECT_BINARY_DIR}/pch/${anchor}.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// Compiles the precompiled header that the targets of one kind share.\n")
  endif()
  add_library(${anchor} OBJECT "${source}")
  target_compile_options(${anchor} PRIVATE ${BRENLO_PCH_OPTIONS})
  target_link_libraries(${anchor} PRIVATE nlohmann_json::nlohmann_json)
  if(kind STREQUAL "CHECKED_LIBRARY")
    target_compile_definitions(${anchor} PRIVATE ${BRENLO_CHECKED_DEFINITIONS})
  endif()
  if(kind MATCHES "LIBRARY$")
    target_precompile_headers(${anchor} PRIVATE ${BRENLO_COMMON_HEADERS})
    return()
  endif()
  # An object library is compiled as a library would be; these anchors are compiled as executables.
  set_target_properties(${anchor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${anchor} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  if(kind STREQUAL "PROGRAM")
    target_precompile_headers(${anchor} PRIVATE ${BRENLO_COMMON_HEADERS})
  elseif(kind STREQUAL "TEST")
    target_compile_options(${anchor} PRIVATE ${BRENLO_TEST_OPTIONS})
    target_link_libraries(${anchor} PRIVATE GTest::gtest)
    target_precompile_headers(${anchor} PRIVATE ${BRENLO_TEST_HEADERS})
  else()
    message(FATAL_ERROR "brenlo_precompiled_headers: unknown kind ${kind}")
  endif()
endfunction()

# The standard library's precondition checks: a broken precondition stops at once instead of
# reading or writing past the end of a buffer.
set(BRENLO_CHECKED_DEFINITIONS _GLIBCXX_ASSERTIONS)

# brenlo_even_unity_batches(<target> <sources>...)
# Splits <target>'s sources into as few unity batches as CMAKE_UNITY_BUILD_BATCH_SIZE allows, all of
# one size: 40 sources give two batches of 20 rather than one of 32 and one of 8. Each batch costs
# the same fixed work (the precompiled header, the templates its sources share) however few sources
# it holds.
function(brenlo_even_unity_batches target)
  list(LENGTH ARGN count)
  set(limit ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  if(limit LESS_EQUAL 0 OR count LESS_EQUAL limit)
    return()
  endif()
  math(EXPR batches "(${count} + ${limit} - 1) / ${limit}")
  math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
endfunction()

# brenlo_module(<target> [CHECKED] FOLDERS <folders>... [DEPS <targets>...])
# One static library per back-end folder (or per group of folders that need each other):
# every .cpp in the folders belongs to it. Folders without sources yet give an interface
# library, so that targets may name it before its first file lands. CHECKED keeps the standard
# library's precondition checks in the module's code.
function(brenlo_module target)
  cmake_parse_arguments(ARG "CHECKED" "" "FOLDERS;DEPS" ${ARGN})
  set(sources "")
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    brenlo_even_unity_batches(${target} ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_CHECKED)
      target_compile_definitions(${target} PRIVATE ${BRENLO_CHECKED_DEFINITIONS})
      brenlo_precompiled_headers(${target} CHECKED_LIBRARY)
    else()
      brenlo_precompiled_headers(${target} LIBRARY)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brenlo_test_suite(<name> <folder> LIBS <targets>...)
# One GoogleTest binary per subsystem, from every .cpp in tests/<folder>, registered with ctest as
# one test per GoogleTest test suite (GTestSuites.cmake). BRENLO_SOURCE_DIR names the source tree,
# where the fixtures lie.
function(brenlo_test_suite name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT TARGET brenlo_test_main)
    _brenlo_test_main()
  endif()
  add_executable(${name} ${sources})
  brenlo_even_unity_batches(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} brenlo_test_main GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${BRENLO_TEST_OPTIONS})
  target_compile_definitions(${name} PRIVATE BRENLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  brenlo_precompiled_headers(${name} TEST)
  brenlo_add_test_suites(${name} ENVIRONMENT "BRENLO_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

function(_brenlo_test_main)
  add_library(brenlo_test_main OBJECT "${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp")
  target_compile_definitions(brenlo_test_main PRIVATE BRENLO_ALL_SKIPPED_LINE="${BRENLO_ALL_SKIPPED_LINE}")
  target_compile_options(brenlo_test_main PRIVATE ${BRENLO_TEST_OPTIONS})
  target_link_libraries(brenlo_test_main PRIVATE GTest::gtest)
endfunction()
