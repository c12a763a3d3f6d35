// Invariants of the compiled-in catalogues, so that a wrong row cannot slip in silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "catalog/repos_catalog.h"
#include "catalog/standard_field_metrics.h"

namespace {

// Checks the compiled-in table catalogues against fixed expectations, so a change to a catalogue
// row often needs a matching change here. Most tests first cut the flat row lists into
// CatalogTable values, whose entries point into the catalogue rows instead of copying them. A null
// table pointer ends a table, and a second one in a row ends the list. Tests over both catalogues
// see the main tables first, then the NCOA ones. The tests keep no changing state in common and
// can run in any order.
struct CatalogTable {
  std::string name;
  std::vector<const ReposColumnDef*> rows;
};

// Splits a list into its tables; fails the test when the end rows are not where they belong.
std::vector<CatalogTable> tablesOf(std::span<const ReposColumnDef> rows) {
  std::vector<CatalogTable> tables;
  // True while inside a table. An end row met while it is false closes the list, so rows A, A,
  // end, B, end, end give table A with two rows and table B with one.
  bool open = false;
  size_t i = 0;
  for (; i < rows.size(); ++i) {
    const ReposColumnDef& row = rows[i];
    if (row.table == nullptr) {
      if (!open) break;  // the second end row in a row closes the list
      open = false;
      continue;
    }
    if (!open) {
      tables.push_back({row.table, {}});
      open = true;
    }
    // The name must stay the same up to the next end row. If an end row is lost, the following
    // table's rows land in the table before it, and each of them is reported here with its index.
    EXPECT_STREQ(tables.back().name.c_str(), row.table) << "table without end row at row " << i;
    tables.back().rows.push_back(&row);
  }
  // The index rests on the closing end row: 147 in a list of 148 rows. Without that row the loop
  // runs out at 148, and 149 fails the comparison too.
  EXPECT_EQ(i + 1, rows.size()) << "rows after the closing end row";
  return tables;
}

std::vector<CatalogTable> allTables() {
  std::vector<CatalogTable> tables = tablesOf(reposTableDefRows());
  for (CatalogTable& table : tablesOf(ncoaTableDefRows())) tables.push_back(std::move(table));
  return tables;
}

const CatalogTable& findTable(const std::vector<CatalogTable>& tables, const std::string& name) {
  // Static, so the reference returned on a miss stays valid. A hit refers into the caller's
  // vector, which must outlive it. ADD_FAILURE does not end the test, so the caller goes on with a
  // table that has no rows.
  static const CatalogTable kNone;
  for (const CatalogTable& table : tables)
    if (table.name == name) return table;
  ADD_FAILURE() << "no table " << name;
  return kNone;
}

// Rows without a column name are passed over, as strcmp needs a real string. The result is null
// when nothing matches, so callers assert it before use.
const ReposColumnDef* findColumn(const CatalogTable& table, const char* column) {
  for (const ReposColumnDef* row : table.rows)
    if (row->column != nullptr && std::strcmp(row->column, column) == 0) return row;
  return nullptr;
}

// The counts hang together: rowCount is columnRows + placeholderRows + tables + 1, since each
// table has an end row and the list one more. The main list gives 854 + 1 + 127 + 1 = 983, the
// NCOA list 138 + 0 + 9 + 1 = 148. A new column raises rowCount and columnRows together.
struct ListShape {
  const char* name;
  std::span<const ReposColumnDef> rows;
  int rowCount;
  size_t tables;
  int columnRows;
  int placeholderRows;
};

TEST(CatalogData, ListsHaveTheirTablesRowsAndEndRows) {
  const ListShape shapes[] = {
      {"main", reposTableDefRows(), 983, 127, 854, 1},
      {"ncoa", ncoaTableDefRows(), 148, 9, 138, 0},
  };
  for (const ListShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Ends the test on a wrong size, so the reads counted back from the end below stay in range.
    ASSERT_EQ(static_cast<int>(shape.rows.size()), shape.rowCount);
    const std::vector<CatalogTable> tables = tablesOf(shape.rows);
    EXPECT_EQ(tables.size(), shape.tables);
    int columns = 0, placeholders = 0, ends = 0;
    for (const ReposColumnDef& row : shape.rows) {
      if (row.table == nullptr) {
        ++ends;
        EXPECT_EQ(row.column, nullptr);
      } else if (row.column == nullptr) {
        ++placeholders;
      } else {
        ++columns;
      }
    }
    EXPECT_EQ(columns, shape.columnRows);
    EXPECT_EQ(placeholders, shape.placeholderRows);
    EXPECT_EQ(ends, static_cast<int>(shape.tables) + 1);
    EXPECT_EQ(shape.rows[shape.rows.size() - 1].table, nullptr);
    EXPECT_EQ(shape.rows[shape.rows.size() - 2].table, nullptr);
  }
}

TEST(CatalogData, ExportFieldListHas241FieldsOfNcoaex) {
  const std::span<const ReposColumnDef> rows = ncoaExportFieldDefRows();
  // 241 fields plus two end rows; asserting the size keeps the fixed indexes below in range.
  ASSERT_EQ(rows.size(), 243u);
  std::set<std::string> names;
  for (size_t i = 0; i < 241; ++i) {
    const ReposColumnDef& row = rows[i];
    SCOPED_TRACE(i);
    // Has to stop on null, because the set insert below builds a std::string from this pointer.
    ASSERT_NE(row.column, nullptr);
    EXPECT_STREQ(row.table, "NCOAEX");
    EXPECT_EQ(row.part, PART_NCOA);
    EXPECT_EQ(row.flags, 0);
    EXPECT_EQ(row.indexNumber, 0);
    EXPECT_EQ(row.introducedIn, -1);
    EXPECT_TRUE(row.type == 2 || row.type == 3 || row.type == 4);
    if (row.type == 4) {
      EXPECT_GT(row.length, 0);
    }
    names.insert(row.column);
  }
  // A set drops repeats, so 241 entries out of 241 rows mean that no name occurs twice.
  EXPECT_EQ(names.size(), 241u);
  EXPECT_EQ(rows[241].table, nullptr);
  EXPECT_EQ(rows[242].table, nullptr);

  struct Spot {
    size_t index;
    const char* name;
    int type;
    int length;
  };
  // Pins fields by position, the first (0) and the last (240) among them, so that a shifted row
  // shows even when the count still fits.
  const Spot spots[] = {
      {0, "PAFNCOA", 4, 18},    {11, "DATERECV", 3, 0},  {27, "Z4POBOX", 4, 11},
      {125, "MASMON48", 4, 11}, {126, "MASOPID", 4, 12}, {227, "MPESER", 4, 13},
      {240, "PROCS", 2, 0},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.name);
    EXPECT_STREQ(rows[spot.index].column, spot.name);
    EXPECT_EQ(rows[spot.index].type, spot.type);
    EXPECT_EQ(rows[spot.index].length, spot.length);
  }
}

TEST(CatalogData, IndexNumbersAreUniqueAcrossBothCatalogues) {
  std::map<int, std::string> numbers;
  std::set<int> ncoaNumbers;
  for (const CatalogTable& table : allTables()) {
    for (const ReposColumnDef* row : table.rows) {
      if (row->indexNumber == 0) continue;
      const std::string label = table.name + "." + (row->column ? row->column : "");
      // On a clash emplace answers false and keeps the entry it has, so the message can name the
      // first user of the number beside the second.
      EXPECT_TRUE(numbers.emplace(row->indexNumber, label).second)
          << row->indexNumber << " used by " << label << " and " << numbers[row->indexNumber];
      EXPECT_NE(row->flags & RCF_INDEXED, 0) << label;
      if (row->part == PART_NCOA) ncoaNumbers.insert(row->indexNumber);
    }
  }
  // 100 to 400 spans 301 numbers, of which 282 are taken, leaving 19 gaps. A new index changes the
  // count even when it fills a gap.
  EXPECT_EQ(numbers.size(), 282u);
  EXPECT_EQ(numbers.begin()->first, 100);
  EXPECT_EQ(numbers.rbegin()->first, 400);
  // Six single numbers and the ten from 375 to 384 make 16. Rows are picked by their part, not by
  // the list that holds them.
  std::set<int> expectedNcoa = {364, 365, 366, 367, 368, 397};
  for (int n = 375; n <= 384; ++n) expectedNcoa.insert(n);
  EXPECT_EQ(ncoaNumbers, expectedNcoa);
}

TEST(CatalogData, FlagsTakeOnlyTheKnownValues) {
  std::set<int> seen;
  std::set<std::string> reserved;
  for (const CatalogTable& table : allTables()) {
    for (const ReposColumnDef* row : table.rows) {
      const std::string label = table.name + "." + (row->column ? row->column : "");
      seen.insert(row->flags);
      if (row->flags & RCF_PRIMARY_KEY) {
        EXPECT_NE(row->flags & RCF_INDEXED, 0) << label;
      }
      // The counterpart of the check in the index number test: between them, a row has the index
      // flag exactly when its number is not zero.
      if (row->flags & RCF_INDEXED) {
        EXPECT_NE(row->indexNumber, 0) << label;
      }
      if (row->flags & RCF_RESERVED_08) reserved.insert(label);
    }
  }
  // Compares whole flag values, not single bits, and in both directions: a new combination fails,
  // and so does a listed one that no row uses any more.
  EXPECT_EQ(seen, (std::set<int>{0x00, 0x01, 0x02, 0x04, 0x05, 0x08, 0x09, 0x0C, 0x14, 0x1C}));
  EXPECT_EQ(reserved, (std::set<std::string>{"INFO.I_TYPE", "INFO.I_VERS", "INFO.I_DESC",
                                             "INFO.I_MVER", "UCURID.NI_KEY", "UCURID.NI_VAL",
                                             "NOTCAT.NCAT_ID", "NOTCAT.NCAT_DSC"}));
}

TEST(CatalogData, EveryTableIsWellFormed) {
  std::set<std::string> names;
  for (const CatalogTable& table : allTables()) {
    SCOPED_TRACE(table.name);
    EXPECT_TRUE(names.insert(table.name).second) << "table listed twice";
    EXPECT_LE(table.name.size(), 6u);
    std::set<std::string> columns;
    int keys = 0;
    for (size_t i = 0; i < table.rows.size(); ++i) {
      const ReposColumnDef& row = *table.rows[i];
      const std::string column = row.column ? row.column : "";
      SCOPED_TRACE(column);
      // One part for the whole table is what lets TablesFallIntoTheirParts judge a table by its
      // first row alone.
      EXPECT_EQ(row.part, table.rows.front()->part);
      if (row.column != nullptr) {
        EXPECT_TRUE(columns.insert(column).second) << "duplicate column";
        EXPECT_TRUE(row.type == 2 || row.type == 3 || row.type == 4);
        // AL_SRC_UID has ten characters, the one exception to the limit of nine. The validator
        // test expects a warning for the same column.
        if (table.name != "ALERT" || column != "AL_SRC_UID") {
          EXPECT_LE(column.size(), 9u);
        }
      }
      if (row.type == 4 && row.length == 0) {
        EXPECT_NE(row.flags & RCF_UNLIMITED_TEXT, 0);
      }
      if (row.type != 4) {
        EXPECT_EQ(row.length, 0);
      }
      if (row.flags & RCF_PRIMARY_KEY) ++keys;
      EXPECT_GE(row.introducedIn, -7);
      EXPECT_LE(row.introducedIn, 2);
      ASSERT_NE(row.description, nullptr);
      const std::string description = row.description;
      const size_t tab = description.find('\t');
      // The first row's text is two non-empty pieces around a single tab. For "A\tB" the tab is at
      // 1 and the size is 3, so 1 > 0 and 2 < 3 hold; "A\t" has size 2, and 2 < 2 fails. Later
      // rows must have no tab.
      if (i == 0) {
        ASSERT_NE(tab, std::string::npos) << "first row without a table description";
        EXPECT_GT(tab, 0u);
        EXPECT_LT(tab + 1, description.size());
        EXPECT_EQ(description.find('\t', tab + 1), std::string::npos);
      } else {
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(tab, std::string::npos);
      }
    }
    EXPECT_LE(keys, 1) << "two key columns";
  }
}

TEST(CatalogData, TablesFallIntoTheirParts) {
  std::map<int, int> mainParts;
  for (const CatalogTable& table : tablesOf(reposTableDefRows()))
    ++mainParts[table.rows.front()->part];
  // The five counts add up to 127, the table count expected of the main list, so a new table has
  // to be entered in both places.
  EXPECT_EQ(mainParts, (std::map<int, int>{{PART_PROFILE, 53},
                                           {PART_MONITOR, 29},
                                           {PART_CORE, 4},
                                           {PART_EXPLORER, 28},
                                           {PART_SHARED, 13}}));
  std::vector<std::string> ncoaNames;
  for (const CatalogTable& table : tablesOf(ncoaTableDefRows())) {
    ncoaNames.push_back(table.name);
    for (const ReposColumnDef* row : table.rows) {
      EXPECT_EQ(row->part, PART_NCOA);
      EXPECT_EQ(row->introducedIn, -1);
    }
  }
  // A vector comparison, so the order of the tables counts as well as their names.
  EXPECT_EQ(ncoaNames, (std::vector<std::string>{"NCOALO", "NCOAPO", "NCOALI", "NCOAPL", "NCOABR",
                                                 "NCOAPB", "NCOAPA", "NCOAEX", "NCOAED"}));
}

TEST(CatalogData, FieldTableHasOneMetricPlaceholderForItsMetricColumns) {
  const std::vector<CatalogTable> tables = allTables();
  int placeholders = 0;
  for (const CatalogTable& table : tables)
    for (const ReposColumnDef* row : table.rows)
      if (row->flags & RCF_METRIC_COLUMNS) ++placeholders;
  EXPECT_EQ(placeholders, 1);

  const CatalogTable& fld = findTable(tables, "FLD");
  ASSERT_EQ(fld.rows.size(), 8u);
  EXPECT_STREQ(fld.rows[4]->column, "FLD_NAME");
  EXPECT_EQ(fld.rows[5]->column, nullptr);
  EXPECT_EQ(fld.rows[5]->flags, RCF_METRIC_COLUMNS);
  EXPECT_EQ(fld.rows[5]->type, 0);
  EXPECT_STREQ(fld.rows[6]->column, "DOM_ID");
  // The placeholder row is no column itself but stands for the 24 standard metrics: 8 - 1 + 24 =
  // 31.
  const int createdColumns = static_cast<int>(fld.rows.size()) - 1 + kStandardFieldMetricCount;
  EXPECT_EQ(createdColumns, 31);
}

TEST(CatalogData, ThresholdTableRepeatsSevenRangeBands) {
  const std::vector<CatalogTable> tables = allTables();
  const CatalogTable& thrhld = findTable(tables, "THRHLD");
  ASSERT_EQ(thrhld.rows.size(), 9u + 7 * 4);
  const ReposColumnDef& id = *thrhld.rows[0];
  EXPECT_STREQ(id.column, "THR_ID");
  EXPECT_EQ(id.flags, RCF_INDEXED);
  EXPECT_EQ(id.indexNumber, 395);
  EXPECT_STREQ(thrhld.rows[8]->column, "FLDR_ID");
  for (int n = 0; n < 7; ++n) {
    SCOPED_TRACE(n);
    // Each band takes four rows after the nine leading ones: band 0 starts at row 9 and band 6 at
    // 33, ending at 36, the last of the 37 rows asserted above.
    const ReposColumnDef* const* band = &thrhld.rows[9 + 4 * n];
    const std::string suffix = "_" + std::to_string(n);
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(band[0]->column, "NAME" + suffix);
    EXPECT_EQ(band[0]->type, 4);
    EXPECT_EQ(band[0]->length, 255);
    EXPECT_EQ(band[1]->column, "START" + suffix);
    EXPECT_EQ(band[1]->type, 3);
    EXPECT_EQ(band[2]->column, "END" + suffix);
    EXPECT_EQ(band[2]->type, 3);
    EXPECT_EQ(band[3]->column, "COLOR" + suffix);
    EXPECT_EQ(band[3]->type, 2);
  }
  for (const char* keyed : {"DIMENS", "RPTGRP"}) {
    const CatalogTable& table = findTable(tables, keyed);
    EXPECT_EQ(table.rows[0]->flags, RCF_PRIMARY_KEY | RCF_INDEXED) << keyed;
  }
}

TEST(CatalogData, SpotChecksOfSingleColumns) {
  const std::vector<CatalogTable> tables = allTables();
  std::set<std::string> stringKeys;
  std::set<std::string> keyed0x1c;
  for (const CatalogTable& table : tables) {
    for (const ReposColumnDef* row : table.rows) {
      const std::string label = table.name + "." + (row->column ? row->column : "");
      // The length is part of the entry, as in "EVENT.EV_CODE/10", so widening a text key fails
      // the comparison below just as adding one does.
      if ((row->flags & RCF_PRIMARY_KEY) && row->type == 4)
        stringKeys.insert(label + "/" + std::to_string(row->length));
      if (row->flags == 0x1C) keyed0x1c.insert(label);
      if (row->column != nullptr && std::strcmp(row->column, "PRJ_ID") == 0 &&
          table.name != "MMATC5") {
        EXPECT_EQ(row->type, 2) << label;
      }
    }
  }
  EXPECT_EQ(stringKeys, (std::set<std::string>{"EVENT.EV_CODE/10", "MFLD.FI_NAME/32"}));
  EXPECT_EQ(keyed0x1c, (std::set<std::string>{"NOTCAT.NCAT_ID"}));

  const ReposColumnDef* prj = findColumn(findTable(tables, "MMATC5"), "PRJ_ID");
  ASSERT_NE(prj, nullptr);
  EXPECT_EQ(prj->type, 4);
  EXPECT_EQ(prj->flags, RCF_UNLIMITED_TEXT);

  const ReposColumnDef* counter = findColumn(findTable(tables, "UCURID"), "NI_KEY");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->indexNumber, 100);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(std::string(counter->description).rfind("Id counters: one row per table key", 0), 0u);

  const ReposColumnDef* uuid = findColumn(findTable(tables, "INFO"), "I_UUID");
  ASSERT_NE(uuid, nullptr);
  EXPECT_EQ(uuid->introducedIn, -1);
  EXPECT_EQ(uuid->indexNumber, 310);
}

TEST(CatalogData, CompoundIndexesCoverTriggerAndPropertyRows) {
  struct Expected {
    int number;
    const char* table;
  };
  const Expected expected[] = {{1, "TRIG"}, {2, "EXPROP"}};
  for (int i = 0; i < kCompoundIndexDefCount; ++i) {
    const ReposCompoundIndexDef* def = getCompoundIndexDef(i);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->number, expected[i].number);
    EXPECT_STREQ(def->table, expected[i].table);
    EXPECT_STREQ(def->columns[0], "EX_ID");
    EXPECT_STREQ(def->columns[1], "RU_ID");
    // The column list ends with a null entry, here after two names.
    EXPECT_EQ(def->columns[2], nullptr);
  }
  // Valid indexes are 0 and 1; one past the end and a negative index both answer null.
  EXPECT_EQ(getCompoundIndexDef(2), nullptr);
  EXPECT_EQ(getCompoundIndexDef(-1), nullptr);
}

TEST(CatalogData, StandardFieldMetricWidths) {
  // Widths are matched by position, so reordering the metrics means reordering this list. Index
  // 12, for example, is MODE with width 0.
  const int widths[kStandardFieldMetricCount] = {20, 20, 20, 20, 20, 20, 0, 0, 20, 20, 32, 32,
                                                 0,  32, 32, 30, 20, 20, 7, 7, 20, 30, 32, 32};
  std::set<std::string> codes;
  for (int n = 0; n < kStandardFieldMetricCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(standardFieldMetrics[n].width, widths[n]);
    EXPECT_TRUE(codes.insert(standardFieldMetrics[n].code).second);
    EXPECT_GT(std::strlen(standardFieldMetrics[n].displayName), 0u);
    EXPECT_GT(std::strlen(standardFieldMetrics[n].description), 0u);
  }
  EXPECT_STREQ(standardFieldMetrics[0].code, "COUNT");
  EXPECT_STREQ(standardFieldMetrics[12].code, "MODE");
  EXPECT_STREQ(standardFieldMetrics[23].code, "NULLPCT");
}

}  // namespace
