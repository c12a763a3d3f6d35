// Field maps of the common store and their mapped columns, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/stores/common/common_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_test_clock.h"

namespace {

using Rows = std::vector<std::string>;

// Exercises the field map calls of the store by writing maps and columns through it and comparing
// what comes back, either from the store's own cursors or from plain SQL on MAPCON. The SQL route
// shows the stored rows themselves, independent of the store's reads. Each test begins with
// addMap, whose returned id ties columns to their map and selects that map later. Rows from both
// routes become bar-separated text, so a whole result compares in one step. Several tests count
// all maps or all columns, so they rely on starting with none.
class CommonFieldMapsTest : public CommonStoreTest {
 protected:
  StoreTables tables() const override { return {"FLDMAP", "MAPCON"}; }
  // The UUID is derived from the name ("first" gives "uuid-first"), so names must differ where
  // UUIDs should. A failed insert is recorded without stopping the test, and -1 comes back if no
  // id was written.
  int addMap(const char* name) {
    int id = -1;
    EXPECT_TRUE(store().insertFieldMap(name, "desc", std::string("uuid-") + name, ZrbDate(45000.5),
                                       ZrbDate(45001.25), "creator", "editor", 3, &id));
    return id;
  }
  // The columns of one map, as MAP_DSN|MAP_CAT|MAP_SCH|MAP_TBL|MAP_FLD|MAP_TYPE|MAP_PK, in the
  // order read.
  Rows columns(ReposDataAccessCursor* cursor) {
    Rows out;
    // Cuts the leading map id, which varies between runs, so that expected rows can be literals. A
    // row without a bar would stay whole, because npos + 1 wraps to 0.
    for (const std::string& row : cursorRows(cursor)) out.push_back(row.substr(row.find('|') + 1));
    return out;
  }
  // Covers the columns of all maps, so one comparison shows both what a delete removed and what it
  // left alone.
  Rows storedColumns() { return sorted("SELECT MAP_ID, MAP_FLD FROM " + table("MAPCON")); }
};

TEST_P(CommonFieldMapsTest, MapsAreWrittenAndReadWithTheirDatesAndFlags) {
  const int first = addMap("first");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(store().insertFieldMap("second", "d2", "uuid-2", ZrbDate(1.0), ZrbDate(2.0), "c", "e",
                                     0, nullptr))
      << "the id pointer may be null";
  ASSERT_TRUE(store().insertFieldMapColumn(first, "dsn", "", "", "t", "k", 1, true));
  ASSERT_TRUE(store().insertFieldMapColumn(first, "dsn", "", "", "t", "v", 1, false));

  // An id of -1 selects every map.
  EXPECT_EQ(cursorRows(store().getFieldMaps(-1)).size(), 2u);
  // Cursor columns count from 0 and follow the insert's arguments after the id: 1 is the name, 3
  // the UUID, 4 and 5 the two dates, 6 and 7 creator and editor, 8 the flags.
  ReposCursorPtr map(store().getFieldMaps(first));
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->next(), kReposCursorRow);
  EXPECT_EQ(map->getString(1).str(), "first");
  EXPECT_EQ(map->getString(3).str(), "uuid-first");
  EXPECT_DOUBLE_EQ(map->getDouble(4), 45000.5);
  EXPECT_DOUBLE_EQ(map->getDouble(5), 45001.25);
  EXPECT_EQ(map->getString(6).str(), "creator");
  EXPECT_EQ(map->getInt(8), 3);
  EXPECT_EQ(map->next(), kReposCursorEnd);
  map.reset();
  EXPECT_TRUE(cursorRows(store().getFieldMaps(first + 7)).empty());
  EXPECT_EQ(query("SELECT MAP_FLD, MAP_PK, MAP_TYPE FROM " + table("MAPCON") + " ORDER BY MAP_FLD"),
            (Rows{"k|1|1", "v|0|1"}));
  // Both k and v lie in the same table with the same type, so they collapse into one row. The
  // empty catalog and schema leave three bars in a row.
  EXPECT_EQ(cursorRows(store().getFieldMapTables(first)),
            Rows{std::to_string(first) + "|dsn|||t|1"});

  // Must be in place before the update, which takes its edit date from the clock.
  const ScopedTestClock clock(46000.75);
  ASSERT_TRUE(store().updateFieldMap(first, "renamed", "d", "someone", 9));
  map.reset(store().getFieldMaps(first));
  ASSERT_EQ(map->next(), kReposCursorRow);
  EXPECT_EQ(map->getString(1).str(), "renamed");
  EXPECT_EQ(map->getString(3).str(), "uuid-first") << "the UUID is kept";
  EXPECT_DOUBLE_EQ(map->getDouble(4), 45000.5) << "the creation date is kept";
  EXPECT_DOUBLE_EQ(map->getDouble(5), 46000.75) << "the edit date is now";
  EXPECT_EQ(map->getString(6).str(), "creator");
  EXPECT_EQ(map->getString(7).str(), "someone");
  EXPECT_EQ(map->getInt(8), 9);
}

// getFieldMapColumns: the filters given -> the columns read, in order.
struct ColumnFilterCase {
  const char* name;
  const char* dsn;
  const char* catalog;
  const char* schema;
  const char* table;
  // -1 leaves the type unfiltered.
  int type;
  // False gives key and other columns alike, not just the non-keys.
  bool keysOnly;
  Rows columns;
};

TEST_P(CommonFieldMapsTest, ColumnsAreFilteredByWhatIsGivenAndOrdered) {
  const int map = addMap("m");
  const int other = addMap("other");
  // Inserted out of order: the read orders by type, dsn, catalog, schema and table.
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d2", "", "s", "t", "a", 2, false));
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d1", "c", "s", "t", "b", 1, true));
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d1", "", "", "u", "c", 1, false));
  // Matches column b in everything but map and field name, so a read that ignored the map id would
  // return x as well.
  ASSERT_TRUE(store().insertFieldMapColumn(other, "d1", "c", "s", "t", "x", 1, true));
  const ColumnFilterCase cases[] = {
      {"no filter gives every column of the map, ordered",
       "",
       "",
       "",
       "",
       -1,
       false,
       {"d1|||u|c|1|0", "d1|c|s|t|b|1|1", "d2||s|t|a|2|0"}},
      {"keys only", "", "", "", "", -1, true, {"d1|c|s|t|b|1|1"}},
      {"an empty text is no filter, not an empty value",
       "d1",
       "",
       "",
       "",
       -1,
       false,
       {"d1|||u|c|1|0", "d1|c|s|t|b|1|1"}},
      {"schema and table", "", "", "s", "t", -1, false, {"d1|c|s|t|b|1|1", "d2||s|t|a|2|0"}},
      {"the type", "", "", "", "", 2, false, {"d2||s|t|a|2|0"}},
      {"catalog with type", "", "c", "", "", 1, false, {"d1|c|s|t|b|1|1"}},
  };
  for (const ColumnFilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columns(store().getFieldMapColumns(map, c.dsn, c.catalog, c.schema, c.table, c.type,
                                                 c.keysOnly)),
              c.columns);
  }
}

// Field and type always take part in the match, which is why g and the type 2 copy of f survive
// all three deletes.
TEST_P(CommonFieldMapsTest, AColumnDeleteComparesCatalogAndSchemaOnlyWhenGiven) {
  const int map = addMap("m");
  for (const char* schema : {"s1", "s2"}) {
    ASSERT_TRUE(store().insertFieldMapColumn(map, "d", "c", schema, "t", "f", 1, false));
  }
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d", "c", "s1", "t", "g", 1, false));
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d", "c", "s1", "t", "f", 2, false));

  ASSERT_TRUE(store().deleteFieldMapColumn(map, "d", "", "s2", "t", "f", 1));
  EXPECT_EQ(sorted("SELECT MAP_SCH, MAP_FLD, MAP_TYPE FROM " + table("MAPCON")),
            (Rows{"s1|f|1", "s1|f|2", "s1|g|1"}));
  // Matching no row still counts as success, so the row count has to show that nothing went.
  ASSERT_TRUE(store().deleteFieldMapColumn(map, "d", "other", "", "t", "f", 1));
  EXPECT_EQ(sorted("SELECT MAP_SCH, MAP_FLD, MAP_TYPE FROM " + table("MAPCON")).size(), 3u)
      << "a catalog given must match";
  // With both left empty, f of type 1 would go from any schema; only the s1 row is left by now.
  ASSERT_TRUE(store().deleteFieldMapColumn(map, "d", "", "", "t", "f", 1));
  EXPECT_EQ(sorted("SELECT MAP_SCH, MAP_FLD, MAP_TYPE FROM " + table("MAPCON")),
            (Rows{"s1|f|2", "s1|g|1"}));
}

TEST_P(CommonFieldMapsTest, AMapIsDeletedWithItsColumnsOrNotAtAll) {
  const int bare = addMap("bare");
  EXPECT_TRUE(store().deleteFieldMap(bare)) << "a map without columns deletes";
  EXPECT_TRUE(cursorRows(store().getFieldMaps(bare)).empty());

  const int map = addMap("m");
  const int other = addMap("other");
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d", "", "", "t", "f", 1, false));
  ASSERT_TRUE(store().insertFieldMapColumn(other, "d", "", "", "t", "g", 1, false));
  const Rows before = storedColumns();

  // From here the map's own row cannot be deleted, so the call has to fail and leave its columns
  // in place too.
  refuse("FLDMAP", StoreStatementKind::kDelete);
  LogCapture log;
  EXPECT_FALSE(store().deleteFieldMap(map));
  EXPECT_FALSE(log.atLevel(5).empty());
  EXPECT_EQ(storedColumns(), before) << "the columns stay with their map";
  EXPECT_EQ(cursorRows(store().getFieldMaps(map)).size(), 1u);
}

TEST_P(CommonFieldMapsTest, AMapDeleteRemovesOnlyItsOwnColumns) {
  const int map = addMap("m");
  const int other = addMap("other");
  ASSERT_TRUE(store().insertFieldMapColumn(map, "d", "", "", "t", "f", 1, false));
  ASSERT_TRUE(store().insertFieldMapColumn(other, "d", "", "", "t", "g", 1, false));
  EXPECT_TRUE(store().deleteFieldMap(map));
  // The surviving row carries the other map's id, which proves the delete was limited by map.
  EXPECT_EQ(storedColumns(), Rows{std::to_string(other) + "|g"});
  EXPECT_EQ(cursorRows(store().getFieldMaps(-1)).size(), 1u);
}

// A parameterized suite runs only once it is instantiated, so the tests above depend on this line.
ZR_STORE_TEST_ENGINES(CommonFieldMapsTest);

}  // namespace
