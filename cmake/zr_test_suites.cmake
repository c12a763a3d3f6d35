# Run at build time after a test program is linked: lists its tests and writes CTEST_FILE, which
# registers one ctest entry per test suite ("<program>:<suite>", run with --gtest_filter=<suite>.*).
# Entries of suites named DefaultServer... share one resource lock (see below).
# A parameter that prints as raw bytes fails the build: give its type a PrintTo.
#   cmake -DTEST_TARGET=<name> -DTEST_EXECUTABLE=<path> -DCTEST_FILE=<path> -DTEST_TIMEOUT=<s>
#         -P zr_test_suites.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_TARGET}: listing its tests failed (${result}):\n${errors}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/zr_test_costs.cmake)

string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "# Generated from ${TEST_TARGET} --gtest_list_tests; written again whenever it is linked.\n")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${TEST_TARGET}:${suite}")
    string(APPEND content
           "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TEST_TIMEOUT} LABELS [==[${TEST_TARGET}]==])\n")
    # The suites named DefaultServer... each take the sessions of the PostgreSQL server with
    # default settings (ZR_TEST_PG_DEFAULT): no two of their entries run at once.
    if(suite MATCHES "DefaultServer")
      string(APPEND content
             "set_tests_properties([==[${name}]==] PROPERTIES RESOURCE_LOCK zr_pg_default_server)\n")
    endif()
    zr_test_cost_of("${name}" cost)
    if(cost)
      string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES COST ${cost})\n")
    endif()
  elseif(line MATCHES "^  ([^ ]+).*GetParam\\(\\) = [0-9]+-byte object")
    message(FATAL_ERROR "${TEST_TARGET}: ${suite}.${CMAKE_MATCH_1} has a parameter that prints "
                        "as raw bytes; give its type a PrintTo(const T&, std::ostream*)")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
