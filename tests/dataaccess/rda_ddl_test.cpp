// Table DDL of the data access on the three engines: the catalogues created and listed, keys,
// widths and the statements each back end writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "catalog/repos_catalog.h"
#include "catalog/standard_field_metrics.h"
#include "dataaccess/rda_sqlite.h"
#include "tests/dataaccess/rda_ddl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The catalogue's columns of a table, the metric row standing for MET_0 to MET_23.
std::vector<std::string> catalogueColumns(std::span<const ReposColumnDef> rows,
                                          std::string_view table) {
  std::vector<std::string> columns;
  for (const ReposColumnDef& row : rows) {
    if (row.table == nullptr || table != row.table) continue;
    if ((row.flags & RCF_METRIC_COLUMNS) != 0) {
      for (int metric = 0; metric < kStandardFieldMetricCount; ++metric) {
        columns.push_back("MET_" + std::to_string(metric));
      }
    } else {
      columns.emplace_back(row.column);
    }
  }
  return columns;
}

std::vector<std::string> tableKeys(std::span<const ReposColumnDef> rows) {
  std::vector<std::string> keys;
  for (const ReposColumnDef& row : rows) {
    if (row.table != nullptr && (keys.empty() || keys.back() != row.table)) {
      keys.emplace_back(row.table);
    }
  }
  return keys;
}

class RdaTableDdlTest : public RdaDdlTest {};

TEST_P(RdaTableDdlTest, BothCataloguesAreCreatedWithTheirColumns) {
  ASSERT_TRUE(createCatalogues()) << lastError();
  size_t tables = 0;
  for (bool ncoa : {false, true}) {
    const std::span<const ReposColumnDef> rows = ncoa ? ncoaTableDefRows() : reposTableDefRows();
    for (const std::string& key : tableKeys(rows)) {
      SCOPED_TRACE(key);
      ++tables;
      std::vector<ReposColumnInfo> columns;
      const int count = dataAccess_->getColumns(ZrbString(key), columns);
      std::vector<std::string> names;
      for (const ReposColumnInfo& column : columns) names.push_back(column.name.uppercase().str());
      EXPECT_EQ(names, catalogueColumns(rows, key));
      EXPECT_EQ(count, static_cast<int>(columns.size()));
    }
  }
  EXPECT_EQ(tables, 136u);
  // Types read back as the catalogue gives them.
  std::vector<ReposColumnInfo> columns;
  ASSERT_GT(dataAccess_->getColumns(ZrbString("PKFK"), columns), 0) << lastError();
  std::map<std::string, int> types;
  for (const ReposColumnInfo& column : columns) types[column.name.uppercase().str()] = column.type;
  for (const ReposColumnDef& row : reposTableDefRows()) {
    if (row.table != nullptr && std::string_view(row.table) == "PKFK") {
      EXPECT_EQ(types[row.column], row.type) << row.column;
    }
  }
}

TEST_P(RdaTableDdlTest, GetColumnsTellsAMissingTableFromAFailure) {
  std::vector<ReposColumnInfo> columns{{ZrbString("KEPT"), ZRB_TYPE_INTEGER, 0, false}};
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("NOSUCH"), columns), isDac() ? 0 : 1);
  EXPECT_EQ(columns.size(), 1u) << "the list is left as it was";
  if (isDac()) {
    EXPECT_THAT(lastError(), StartsWith("RL1161:")) << "a missing table";
  } else {
    EXPECT_EQ(lastError(), "") << "a missing table is no failure on a file";
  }
  // Entries already in the list count.
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("UCURID"), columns), 3);
  EXPECT_EQ(columns[1].name.uppercase(), ZrbString("NI_KEY"));
  EXPECT_FALSE(columns[1].isKey);
}

TEST_P(RdaTableDdlTest, DropFirstAloneOnlyDrops) {
  ASSERT_TRUE(createCatalogues()) << lastError();
  TableCreateOptions options;
  options.dropFirst = true;
  ASSERT_TRUE(dataAccess_->createTables(options)) << lastError();
  for (const char* key : {"JOB", "TRIG", "KEYVAL", "UCURID"}) {
    std::vector<ReposColumnInfo> columns;
    EXPECT_EQ(dataAccess_->getColumns(ZrbString(key), columns), 0) << key;
  }
  // Dropping what is gone already is no failure either.
  EXPECT_TRUE(dataAccess_->createTables(options)) << lastError();
}

TEST_P(RdaTableDdlTest, TheTextLimitIsStoredOnlyWhenTablesAreCreated) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + table("KEYVAL")), nullptr));
  TableCreateOptions options = setOf({"KEYVAL"});
  options.dropFirst = true;
  options.create = false;
  ASSERT_TRUE(dataAccess_->createTables(options)) << lastError();
  options.dropFirst = false;
  options.create = true;
  ASSERT_TRUE(dataAccess_->createTables(options)) << lastError();
  const std::vector<std::string> stored =
      rows(*dataAccess_, "SELECT V_KEY, V_VALUE FROM " + table("KEYVAL"));
  if (!isDac()) {
    EXPECT_TRUE(stored.empty()) << "a file keeps its limit without a row";
  } else {
    const int limit = GetParam() == RdaEngine::kDacPostgres ? 255 : 65536;
    EXPECT_EQ(stored, std::vector<std::string>{"MAX_TEXT_LEN|" + std::to_string(limit)});
  }
}

TEST_P(RdaTableDdlTest, IntegerColumnsHoldSixtyFourBitValues) {
  ASSERT_TRUE(dataAccess_->createTable(
      ZrbString("BIGNUM"),
      {{ZrbString("N"), ZRB_TYPE_INTEGER, 0, false}, {ZrbString("S"), ZRB_TYPE_STRING, 0, false}}))
      << lastError();
  const std::string bignum = table("BIGNUM");
  for (int64_t value : {int64_t{5000000000}, int64_t{-5000000001}}) {
    const ZrbDatavar number(value);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + bignum + " (N) VALUES (?)"),
                                       nullptr, {number}))
        << lastError();
  }
  EXPECT_EQ(rows(*dataAccess_, "SELECT N FROM " + bignum + " ORDER BY N"),
            (std::vector<std::string>{"-5000000001", "5000000000"}));
}

TEST_P(RdaTableDdlTest, OneCounterRowPerKey) {
  const std::string insert = "INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?, ?)";
  const ZrbDatavar key("JOB"), one(1), two(2);
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(insert), nullptr, {key, one})) << lastError();
  LogCapture quiet;
  EXPECT_FALSE(dataAccess_->paramExec(ZrbString(insert), nullptr, {key, two}))
      << "a second row of one key";
}

TEST_P(RdaTableDdlTest, NamesThatAreNoIdentifiersAreRefused) {
  LogCapture log;
  const char* bad[] = {"A\"B", "T;DROP", "A B", "", "O'N"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    const ZrbString text(name);
    std::vector<ReposColumnInfo> columns;
    EXPECT_EQ(dataAccess_->getColumns(text, columns), 0);
    EXPECT_NE(lastError(), "");
    EXPECT_FALSE(dataAccess_->createTable(text, {{ZrbString("A"), ZRB_TYPE_INTEGER, 0, false}}));
    EXPECT_NE(lastError(), "");
    EXPECT_FALSE(dataAccess_->createTable(ZrbString("GOOD"), {{text, ZRB_TYPE_INTEGER, 0, false}}));
    EXPECT_NE(lastError(), "");
    EXPECT_EQ(dataAccess_->getIndexes(text), nullptr);
    EXPECT_FALSE(dataAccess_->createIndex(ZrbString("UCURID"), text, ZrbString("IX1")));
    EXPECT_FALSE(dataAccess_->createIndex(text, ZrbString("NI_KEY"), ZrbString("IX1")));
    if (*name != '\0') {
      EXPECT_FALSE(dataAccess_->dropTable(text));
    }

    // A table-set row with such a name stops the set before anything runs.
    const ReposColumnDef rowsOfSet[] = {
        {"FIRSTT", "A", ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""},
        {},
        {"SECONDT", name, ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""},
        {},
        {},
    };
    TableCreateOptions options;
    options.create = true;
    options.explicitColumns = rowsOfSet;
    EXPECT_FALSE(dataAccess_->createTables(options));
    EXPECT_NE(lastError(), "");
    columns.clear();
    EXPECT_EQ(dataAccess_->getColumns(ZrbString("SECONDT"), columns), 0);
    if (!isDac()) {
      EXPECT_EQ(dataAccess_->getColumns(ZrbString("FIRSTT"), columns), 0) << "nothing ran";
    }
  }
  std::vector<ReposColumnInfo> columns;
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("GOOD"), columns), 0) << "no table was made";
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaTableDdlTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);

TEST(RdaSqliteDdl, DeclaredTypesReadAsTheirZrbType) {
  const struct {
    const char* declared;
    int type;
  } cases[] = {
      {"INTEGER", ZRB_TYPE_INTEGER},
      {"integer", ZRB_TYPE_INTEGER},
      {"BIGINT", ZRB_TYPE_INTEGER},
      {"FLOAT", ZRB_TYPE_REAL},
      {"REAL", ZRB_TYPE_REAL},
      {"DOUBLE", ZRB_TYPE_REAL},
      {"VARCHAR", ZRB_TYPE_STRING},
      {"VARCHAR(255)", ZRB_TYPE_STRING},
      {"varchar(20)", ZRB_TYPE_STRING},
      {"STRING", ZRB_TYPE_STRING},
      {"TEXT", ZRB_TYPE_STRING},
      {"CLOB", ZRB_TYPE_STRING},
      {"", ZRB_TYPE_STRING},
      {"NUMERIC(10)", ZRB_TYPE_REAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RDA_Sqlite::sqlTypeToDatavarType(c.declared), c.type) << c.declared;
  }
}

}  // namespace
