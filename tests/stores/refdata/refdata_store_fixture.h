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
#include "tests/support/scoped_test_clock.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

// The date every insert stamps while a test runs, and its text in a row.
inline constexpr double kTestClock = 46000.25;
inline constexpr std::string_view kTestClockText = "46000.25";

// The store's "no value" arguments: an empty text and an unset date; and the test clock as text.
inline const ZrbString kNone;
inline const ZrbDate kNoDate;
inline const std::string kClock{kTestClockText};

struct RefDataInsertCase;

class RefDataStoreTest : public FreshStoreTest<RefDataRDAImpl> {
 public:
  bool onPostgres() const { return GetParam() == RepositoryEngine::kPostgres; }
  // The row of a table with the given id, its columns listed.
  std::vector<std::string> rowById(std::string_view key, const std::string& columns,
                                   const std::string& idColumn, int id);

  // The value at index of every row of cursorRows (a null reads as ""), and rows in order.
  static std::vector<std::string> column(const std::vector<std::string>& rows, size_t index);
  static std::vector<std::string> sorted(std::vector<std::string> rows);

  // The store's current transaction depth is 0: no transaction is left open.
  bool noTransactionOpen() { return !dataAccess().inTransaction(); }

 protected:
  std::string tableSetFolder() const override { return ZR_TABLE_SET_FOLDER; }

  ScopedTestClock clock_{kTestClock};

  friend void expectInsertsReadBack(RefDataStoreTest& test,
                                    const std::vector<RefDataInsertCase>& cases);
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

#define ZR_REFDATA_TEST_ENGINES(suite) ZR_FRESH_STORE_TEST_ENGINES(suite)

#endif  // ZORVANEX_TESTS_STORES_REFDATA_REFDATA_STORE_FIXTURE_H_
