#ifndef ZORVANEX_TESTS_STORES_REFDATA_REFDATA_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_REFDATA_REFDATA_STORE_FIXTURE_H_

// A reference data store over a repository created with the table sets of etc/reposcreate (the
// REFDATA set among them, applied as a host's create applies it), on a SQLite file and on
// PostgreSQL. The store works through a forwarding data access, so a test can make one call fail;
// the current date is a fixed test clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "stores/refdata/refdata_rdaimpl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_test_clock.h"
#include "tests/support/store_forwarding_data_access.h"
#include "tests/support/store_probe.h"

// The date every insert stamps while a test runs, and its text in a row.
inline constexpr double kTestClock = 46000.25;
inline constexpr std::string_view kTestClockText = "46000.25";

class RefDataStoreTest : public ::testing::TestWithParam<RepositoryEngine> {
 public:
  void SetUp() override;
  void TearDown() override;

  RefDataRDAImpl& store() { return *store_; }
  ForwardingDataAccess& forwarding() { return *forwarding_; }
  ReposDataAccess& dataAccess() { return fresh_->dataAccess(); }
  Repository& repository() { return *fresh_->repository(); }
  bool onPostgres() const { return GetParam() == RepositoryEngine::kPostgres; }

  // All rows of a query as text ('|' between values, NULL for a null).
  std::vector<std::string> rows(const std::string& sql, ReposValueList values = {}) {
    return fresh_->rows(sql, values);
  }
  // The qualified physical name of a table key.
  std::string table(std::string_view key) { return fresh_->table(key); }
  int count(std::string_view key) { return fresh_->count(key); }
  // The row of a table with the given id, its columns listed.
  std::vector<std::string> rowById(std::string_view key, const std::string& columns,
                                   const std::string& idColumn, int id);
  // Runs a statement of the test (seeding rows); fails the test when it fails.
  void run(const std::string& sql, ReposValueList values = {}) {
    ASSERT_TRUE(fresh_->exec(sql, values)) << sql;
  }

  // The value at index of every row of cursorRows (a null reads as ""), and rows in order.
  static std::vector<std::string> column(const std::vector<std::string>& rows, size_t index);
  static std::vector<std::string> sorted(std::vector<std::string> rows);

  // The store's current transaction depth is 0: no transaction is left open.
  bool noTransactionOpen() { return !dataAccess().inTransaction(); }

 protected:
  std::unique_ptr<FreshRepository> fresh_;
  std::unique_ptr<ForwardingDataAccess> forwarding_;
  std::unique_ptr<RefDataRDAImpl, ZrRelease> store_;
  ScopedTestClock clock_{kTestClock};
};

// One insert written and read back: the row it stores (columns read by id for a table with an id
// column, the whole table for a link table), as text with kTestClockText for the creation date.
struct RefDataInsertCase {
  const char* what;
  std::string_view table;
  std::string idColumn;  // empty: a link table
  std::string columns;
  std::function<bool(RefDataRDAImpl&, int*)> insert;
  std::string row;
};
void PrintTo(const RefDataInsertCase& c, std::ostream* out);

// Each case on a table emptied first: the insert succeeds, gives an id where the table has one,
// and the row reads back as expected.
void expectInsertsReadBack(RefDataStoreTest& test, const std::vector<RefDataInsertCase>& cases);

#define ZR_REFDATA_TEST_ENGINES(suite)                                                   \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(kFreshRepositoryEngines), \
                           freshRepositoryName)

#endif  // ZORVANEX_TESTS_STORES_REFDATA_REFDATA_STORE_FIXTURE_H_
