#ifndef ZORVANEX_TESTS_DATAACCESS_RDA_SQLITE_FIXTURE_H_
#define ZORVANEX_TESTS_DATAACCESS_RDA_SQLITE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "dataaccess/repos_data_access.h"
#include "platform/sqlite/zr_sqlite.h"
#include "tests/support/temp_dir.h"

// A data access on a new SQLite file holding the table T (I INTEGER, R FLOAT, S VARCHAR).
class RdaSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("repo.db");
    ZrbString error;
    dataAccess_.reset(createSqliteRepositoryDataAccess(path_, nullptr, &error));
    ASSERT_NE(dataAccess_, nullptr) << error.str();
    ASSERT_TRUE(dataAccess_->paramExec("CREATE TABLE T (I INTEGER, R FLOAT, S VARCHAR)", nullptr))
        << dataAccess_->getLastError().str();
  }

  // Rows of a table as another connection sees them: what has been committed.
  int committedRows(const std::string& table = "T") const {
    SqlitePtr<SqliteDatabase> other(openSqliteDatabase(path_));
    EXPECT_NE(other, nullptr);
    if (other == nullptr) return -1;
    ZrbDatavar count;
    EXPECT_TRUE(other->querySingleValue("SELECT COUNT(*) FROM " + table, &count))
        << other->getErrorMessage().str();
    return count.asInt();
  }

  bool insertRow(int i) {
    const ZrbDatavar value(i);
    return dataAccess_->paramExec("INSERT INTO T (I) VALUES (?)", nullptr, {value});
  }

  std::string lastError() { return dataAccess_->getLastError().str(); }

  TempDir dir_;
  std::string path_;
  ReposDataAccessPtr dataAccess_;
};

#endif  // ZORVANEX_TESTS_DATAACCESS_RDA_SQLITE_FIXTURE_H_
