#ifndef ZORVANEX_TESTS_STORES_MONITOR_MONITOR_FRESH_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_MONITOR_MONITOR_FRESH_FIXTURE_H_

// A monitoring store over a repository made by the library's own create, on each engine: the
// default report group, dimension and threshold (id 1) and the allowed execution property values
// are there as in a host's repository. The store goes through a forwarding data access so a test
// can make one call fail or count the statements; triggers refuse rows or commits.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stores/monitor/monitor_rdaimpl.h"
#include "tests/support/scoped_test_clock.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_fixture.h"

class MonitorFreshTest : public FreshStoreTest<MonitorRDAImpl> {
 protected:
  static constexpr double kNow = 46100.75;

  // The rows of columns of a table key (values joined by '|', NULL as "NULL"), after where.
  std::vector<std::string> rowsOf(std::string_view key, const std::string& columns,
                                  const std::string& where = "", ReposValueList values = {}) {
    return rows(
        "SELECT " + columns + " FROM " + table(key) + (where.empty() ? "" : " WHERE ") + where,
        values);
  }
  void refuse(std::string_view key, StoreStatementKind kind) {
    std::string error;
    ASSERT_TRUE(refuseStatements(dataAccess(), key, kind, &error)) << error;
  }
  void allow(std::string_view key, StoreStatementKind kind) {
    std::string error;
    ASSERT_TRUE(allowStatements(dataAccess(), key, kind, &error)) << error;
  }
  void refuseCommits(std::string_view key) {
    std::string error;
    ASSERT_TRUE(refuseCommitsAfterInsert(dataAccess(), key, &error)) << error;
  }
  // A task of the store's own, with no rules.
  int newTask(const char* code) {
    int id = -1;
    EXPECT_TRUE(store().insertTask(code, code, "alice", 0, "", "", &id)) << code;
    return id;
  }

  ScopedTestClock clock_{kNow};
};

#define ZR_MONITOR_FRESH_ENGINES(suite) ZR_FRESH_STORE_TEST_ENGINES(suite)

#endif  // ZORVANEX_TESTS_STORES_MONITOR_MONITOR_FRESH_FIXTURE_H_
