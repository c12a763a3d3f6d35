/*
 * Reads stored rows back as text and runs the insert cases of the reference data suites.
 * expectInsertsReadBack takes the cases in order: it empties the case's table, inserts through the
 * store, checks that no transaction stays open and compares the stored row. column and sorted cut
 * joined rows down to what a comparison needs.
 */
#include "tests/stores/refdata/refdata_store_fixture.h"

#include <algorithm>

std::vector<std::string> RefDataStoreTest::rowById(std::string_view key, const std::string& columns,
                                                   const std::string& idColumn, int id) {
  return rows("SELECT " + columns + " FROM " + table(key) + " WHERE " + idColumn + "=?", {id});
}

void PrintTo(const RefDataInsertCase& c, std::ostream* out) { *out << c.what; }

void expectInsertsReadBack(RefDataStoreTest& test, const std::vector<RefDataInsertCase>& cases) {
  for (const RefDataInsertCase& c : cases) {
    SCOPED_TRACE(c.what);
    test.run("DELETE FROM " + test.table(c.table));
    int id = -1;
    // The ASSERT leaves the function, so a failed insert also ends the cases after it.
    ASSERT_TRUE(c.insert(test.store(), &id)) << test.dataAccess().getLastError().str();
    EXPECT_TRUE(test.noTransactionOpen());
    if (c.idColumn.empty()) {
      EXPECT_EQ(test.rows("SELECT " + c.columns + " FROM " + test.table(c.table)),
                std::vector<std::string>{c.row});
    } else {
      EXPECT_GT(id, 0);
      EXPECT_EQ(test.rowById(c.table, c.columns, c.idColumn, id), std::vector<std::string>{c.row});
    }
  }
}

std::vector<std::string> RefDataStoreTest::column(const std::vector<std::string>& rows,
                                                  size_t index) {
  std::vector<std::string> out;
  for (const std::string& row : rows) {
    size_t start = 0;
    // Each step moves start past one more '|': in "7|P|red" index 1 gives start 2. The last column
    // has no '|' after it, so find gives npos and substr takes the rest. index must be below the
    // number of columns.
    for (size_t i = 0; i < index; ++i) start = row.find('|', start) + 1;
    out.push_back(row.substr(start, row.find('|', start) - start));
  }
  return out;
}

std::vector<std::string> RefDataStoreTest::sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}
