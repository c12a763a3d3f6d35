#ifndef ZORVANEX_TESTS_STORES_NCOA_NCOA_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_NCOA_NCOA_STORE_FIXTURE_H_

// An NCOA store with its export column map built, over a forwarding data access on a repository
// made by the library's own create (SQLite file, PostgreSQL). The current date is the test
// clock's (kNow unless a case sets another).

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stores/ncoa/ncoa_rdaimpl.h"
#include "tests/support/scoped_test_clock.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_fixture.h"

// Dates the suites stamp: a signing date long before the fixture's clock (kNow), and a time after
// it to set the clock to.
inline constexpr double kSigned = 45000.25;
inline constexpr double kLater = 46100.5;

// A row as column name -> value.
using NcoaRow = std::map<std::string, std::string>;

class NcoaStoreFixture : public FreshStoreTest<NCOARDAImpl> {
 protected:
  static constexpr double kNow = 46000.5;

  void storeMade() override { ASSERT_TRUE(store_->buildExportColumnMap()); }

  // Every row of a cursor as text (values joined by '|', a NULL as "NULL"); the cursor is
  // released. A null cursor gives no row and fails the test. With columns, only those.
  static std::vector<std::string> cursorRows(ReposDataAccessCursor* cursor,
                                             std::vector<int> columns = {}) {
    std::vector<std::string> out;
    ReposCursorPtr rows(cursor);
    EXPECT_NE(rows, nullptr);
    if (rows == nullptr) return out;
    if (columns.empty())
      for (int column = 0; column < rows->getNumCols(); ++column) columns.push_back(column);
    while (rows->next() == kReposCursorRow) {
      std::string row;
      for (size_t i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        if (i > 0) row += '|';
        row += rows->isNull(column) ? std::string("NULL") : rows->getString(column).str();
      }
      out.push_back(row);
    }
    return out;
  }
  static std::vector<std::string> columnNames(ReposDataAccessCursor& cursor) {
    std::vector<std::string> names;
    for (int column = 0; column < cursor.getNumCols(); ++column)
      names.push_back(cursor.getColName(column).str());
    return names;
  }
  // One row of a table by its key column, column by column (names upper-cased, as PostgreSQL
  // hands them back in lower case; a NULL as "NULL"); empty when there is no such row.
  NcoaRow tableRow(std::string_view key, std::string_view keyColumn, int id) {
    NcoaRow out;
    ReposCursorPtr cursor(dataAccess().paramSelect(
        ZrbString("SELECT * FROM " + table(key) + " WHERE " + std::string(keyColumn) + "=?"),
        {id}));
    EXPECT_NE(cursor, nullptr);
    if (cursor == nullptr || cursor->next() != kReposCursorRow) return out;
    for (int column = 0; column < cursor->getNumCols(); ++column) {
      std::string name = cursor->getColName(column).str();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out[name] = cursor->isNull(column) ? std::string("NULL") : cursor->getString(column).str();
    }
    return out;
  }
  void refuse(std::string_view key, StoreStatementKind kind, std::string_view when = {}) {
    std::string error;
    ASSERT_TRUE(refuseStatements(dataAccess(), key, kind, &error, when)) << error;
  }
  void refuseCommits(std::string_view key) {
    std::string error;
    ASSERT_TRUE(refuseCommitsAfterInsert(dataAccess(), key, &error)) << error;
  }

  ScopedTestClock clock_{kNow};
};

#define ZR_NCOA_TEST_ENGINES(suite) ZR_FRESH_STORE_TEST_ENGINES(suite)

#endif  // ZORVANEX_TESTS_STORES_NCOA_NCOA_STORE_FIXTURE_H_
