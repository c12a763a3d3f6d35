#ifndef ZORVANEX_TESTS_STORES_COMMON_COMMON_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_COMMON_COMMON_STORE_FIXTURE_H_

// A common store over a real repository on each engine, reached through a forwarding data access
// so a test can make one call fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stores/common/common_rdaimpl.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

class CommonStoreTest : public ForwardedStoreTest<CommonRDAImpl> {
 protected:
  // The physical name of a table key.
  std::string table(const char* key) { return dataAccess().getTableName(key, true, -1).str(); }
  // The rows of a query, sorted, as text.
  std::vector<std::string> sorted(const std::string& sql) {
    std::vector<std::string> out = query(sql);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> sortedRows(ReposDataAccessCursor* cursor) {
    std::vector<std::string> out = cursorRows(cursor);
    std::sort(out.begin(), out.end());
    return out;
  }
};

#endif  // ZORVANEX_TESTS_STORES_COMMON_COMMON_STORE_FIXTURE_H_
