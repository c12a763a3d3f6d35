# Run at build time after a test program is linked: lists its tests and writes CTEST_FILE, which
# registers one ctest entry per test suite ("<program>:<suite>", run with --gtest_filter=<suite>.*).
# Entries of suites named DefaultServer... share one resource lock (see below). A suite listed in
# ZR_TEST_SHARDS (zr_test_costs.cmake) becomes that many entries ("<program>:<suite>:<k>of<n>"),
# each running its share of the cases (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), which ctest runs
# side by side. A case listed in ZR_TEST_LONG gets one more entry, "<program>:<case>:long", which
# runs it at full scale (ZR_TEST_LONG=1, tests/support/long_run.h) and is registered only for
# `ctest -C long` (scripts/test-long.sh), with the label long. A suite that THREADED_SUITES names
# (written by zr_threaded_tests()) is labelled threaded: scripts/tsan.sh runs those.
# A parameter that prints as raw bytes fails the build: give its type a PrintTo.
#   cmake -DTEST_TARGET=<name> -DTEST_EXECUTABLE=<path> -DCTEST_FILE=<path> -DTEST_TIMEOUT=<s>
#         [-DTHREADED_SUITES=<path>] -P zr_test_suites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_TARGET}: listing its tests failed (${result}):\n${errors}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/zr_test_costs.cmake)

set(threaded "")
if(THREADED_SUITES AND EXISTS "${THREADED_SUITES}")
  file(STRINGS "${THREADED_SUITES}" threaded)
endif()

string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "# Generated from ${TEST_TARGET} --gtest_list_tests; written again whenever it is linked.\n")

# zr_entry(<name> <filter> <labels> <cost> [<environment>]): one ctest entry of the program.
macro(zr_entry entry filter labels cost)
  string(APPEND content
         "add_test([==[${entry}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${entry}]==] PROPERTIES TIMEOUT ${TEST_TIMEOUT} "
         "LABELS [==[${labels}]==])\n")
  if(NOT "${ARGN}" STREQUAL "")
    string(APPEND content
           "set_tests_properties([==[${entry}]==] PROPERTIES ENVIRONMENT [==[${ARGN}]==])\n")
  endif()
  # The suites named DefaultServer... each take the sessions of the PostgreSQL server with
  # default settings (ZR_TEST_PG_DEFAULT): no two of their entries run at once.
  if(suite MATCHES "DefaultServer")
    string(APPEND content
           "set_tests_properties([==[${entry}]==] PROPERTIES RESOURCE_LOCK zr_pg_default_server)\n")
  endif()
  if(NOT "${cost}" STREQUAL "" AND NOT "${cost}" STREQUAL "0")
    string(APPEND content "set_tests_properties([==[${entry}]==] PROPERTIES COST ${cost})\n")
  endif()
endmacro()

set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${TEST_TARGET}:${suite}")
    set(labels "${TEST_TARGET}")
    # "Prefix/Suite" of a parameterised suite, "Suite/0" of a typed one: the name in the source.
    string(REGEX REPLACE "/[0-9]+$" "" bare "${suite}")
    string(REGEX REPLACE "^.*/" "" bare "${bare}")
    if(bare IN_LIST threaded)
      list(APPEND labels threaded)
    endif()
    zr_test_cost_of("${name}" cost)
    zr_test_shards_of("${name}" shards)
    if(shards GREATER 1)
      math(EXPR last "${shards} - 1")
      set(share "")
      if(cost)
        math(EXPR share "(${cost} + ${shards} - 1) / ${shards}")
      endif()
      foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        zr_entry("${name}:${number}of${shards}" "${suite}.*" "${labels}" "${share}"
                 "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
      endforeach()
    else()
      zr_entry("${name}" "${suite}.*" "${labels}" "${cost}")
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    set(case "${CMAKE_MATCH_1}")
    if(line MATCHES "GetParam\\(\\) = [0-9]+-byte object")
      message(FATAL_ERROR "${TEST_TARGET}: ${suite}.${case} has a parameter that prints "
                          "as raw bytes; give its type a PrintTo(const T&, std::ostream*)")
    endif()
    # A case run at full scale by the long target: its own entry, registered for -C long only.
    zr_test_is_long("${TEST_TARGET}:${suite}.${case}" long)
    if(long)
      set(entry "${TEST_TARGET}:${suite}.${case}:long")
      string(APPEND content "if(CTEST_CONFIGURATION_TYPE STREQUAL \"long\")\n")
      zr_entry("${entry}" "${suite}.${case}" "${TEST_TARGET};long" "" "ZR_TEST_LONG=1")
      string(APPEND content "endif()\n")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
