#ifndef ZORVANEX_TESTS_STORES_NCOA_NCOA_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_NCOA_NCOA_STORE_FIXTURE_H_

// An NCOA store with its export column map built, over a forwarding data access on a repository
// made by the library's own create (SQLite file, PostgreSQL). The current date is the test
// clock's (kNow unless a case sets another).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stores/ncoa/ncoa_rdaimpl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_test_clock.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_forwarding_data_access.h"

class NcoaStoreFixture : public FreshRepositoryTest {
 protected:
  static constexpr double kNow = 46000.5;

  void SetUp() override {
    FreshRepositoryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    forwarding_ = std::make_unique<ForwardingDataAccess>(&dataAccess());
    store_.reset(new NCOARDAImpl(forwarding_.get()));
    ASSERT_TRUE(store_->buildExportColumnMap());
  }
  void TearDown() override {
    store_.reset();
    forwarding_.reset();
  }

  // Every row of a cursor as text (values joined by '|', a NULL as "NULL"); the cursor is
  // released. A null cursor gives no row and fails the test.
  static std::vector<std::string> cursorRows(ReposDataAccessCursor* cursor) {
    std::vector<std::string> out;
    ReposCursorPtr rows(cursor);
    EXPECT_NE(rows, nullptr);
    if (rows == nullptr) return out;
    while (rows->next() == kReposCursorRow) {
      std::string row;
      for (int column = 0; column < rows->getNumCols(); ++column) {
        if (column > 0) row += '|';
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
  int count(std::string_view key) { return fresh_->count(key); }
  void refuse(std::string_view key, StoreStatementKind kind, std::string_view when = {}) {
    std::string error;
    ASSERT_TRUE(refuseStatements(dataAccess(), key, kind, &error, when)) << error;
  }
  void refuseCommits(std::string_view key) {
    std::string error;
    ASSERT_TRUE(refuseCommitsAfterInsert(dataAccess(), key, &error)) << error;
  }

  ScopedTestClock clock_{kNow};
  std::unique_ptr<ForwardingDataAccess> forwarding_;
  ZrReleasePtr<NCOARDAImpl> store_;
};

#define ZR_NCOA_TEST_ENGINES(suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(kFreshRepositoryEngines), \
                           freshRepositoryName)

#endif  // ZORVANEX_TESTS_STORES_NCOA_NCOA_STORE_FIXTURE_H_
