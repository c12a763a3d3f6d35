#ifndef ZORVANEX_TESTS_STORES_MONITOR_MONITOR_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_MONITOR_MONITOR_STORE_FIXTURE_H_

// A monitoring store over a real repository on each engine, reached through a forwarding data
// access so a test can make one call fail, with the task tables, the repository's INFO row (under
// which changes are announced) and a test clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stores/monitor/monitor_rdaimpl.h"
#include "tests/support/scoped_test_clock.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

// The date the test clock gives.
inline constexpr double kMonitorToday = 46100.75;

class MonitorStoreTest : public ForwardedStoreTest<MonitorRDAImpl> {
 protected:
  StoreTables tables() const override {
    return {"INFO", "FOLDER", "MJOB", "EXSRC", "EXEC", "JBRUME", "RULEVT"};
  }
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
  }

  int newTask(const char* name, const char* code, int folder = 0) {
    int id = -1;
    EXPECT_TRUE(store().insertTask(name, code, "alice", folder, "comment", "display", &id)) << code;
    return id;
  }
  int newSource(const char* name, const char* uuid, int folder = 0) {
    int id = -1;
    EXPECT_TRUE(store().insertSource(name, uuid, "alice", folder, &id)) << uuid;
    return id;
  }
  std::vector<std::string> rowsOf(const char* key, const char* columns) {
    return query(std::string("SELECT ") + columns + " FROM " + table(key));
  }

  ScopedTestClock clock_{kMonitorToday};
};

#endif  // ZORVANEX_TESTS_STORES_MONITOR_MONITOR_STORE_FIXTURE_H_
