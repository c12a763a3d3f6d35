// Table DDL of the data access on the three engines: the catalogues created and listed, keys,
// widths and the statements each back end writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
    // Blank rows between tables have a null table name; the test for null must come first, because
    // the comparison builds a string_view from the pointer.
    if (row.table == nullptr || table != row.table) continue;
    // One metric row stands for a whole run of columns, expanded at the row's own place so that
    // the result can be compared in order with what getColumns lists.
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

// Lists each run of rows of one table once. Only the last key is compared, so the rows of a table
// must stand together; blank rows are skipped and do not start a new run.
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
      // The list is made anew for each table because getColumns appends to it and returns the size
      // of the whole list, not just the number added.
      const int count = dataAccess_->getColumns(ZrbString(key), columns);
      std::vector<std::string> names;
      // Engines may report names in another case than the catalogue (PostgreSQL folds unquoted
      // names to lower case), so the comparison is made in upper case.
      for (const ReposColumnInfo& column : columns) names.push_back(column.name.uppercase().str());
      EXPECT_EQ(names, catalogueColumns(rows, key));
      EXPECT_EQ(count, static_cast<int>(columns.size()));
    }
  }
  // The sum over both catalogues. It also shows that the loops above really ran, and it has to
  // change whenever a table is added to or taken from either catalogue.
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
  // The list starts with one entry, so that an untouched list can be told from a cleared one.
  std::vector<ReposColumnInfo> columns{{ZrbString("KEPT"), ZRB_TYPE_INTEGER, 0, false}};
  // On a database the missing table is a failure and gives 0; on a file the call succeeds and
  // returns the size of the list, which is still 1.
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("NOSUCH"), columns), isDac() ? 0 : 1);
  EXPECT_EQ(columns.size(), 1u) << "the list is left as it was";
  if (isDac()) {
    EXPECT_THAT(lastError(), StartsWith("RL1161:")) << "a missing table";
  } else {
    EXPECT_EQ(lastError(), "") << "a missing table is no failure on a file";
  }
  // Entries already in the list count.
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("UCURID"), columns), 3);
  // KEPT holds index 0 and the two columns of UCURID follow it, hence the count of 3 and NI_KEY at
  // index 1.
  EXPECT_EQ(columns[1].name.uppercase(), ZrbString("NI_KEY"));
  EXPECT_FALSE(columns[1].isKey);
}

// findColumns answers "is the table there" from the engine's catalogue: a missing table is an
// answer on every engine, with no error kept and nothing logged; a name that is no identifier is
// a failed lookup.
TEST_P(RdaTableDdlTest, FindColumnsAnswersAMissingTableWithoutAFailure) {
  // Must exist before the lookup, so that whatever the lookup logs is caught.
  LogCapture log;
  std::vector<ReposColumnInfo> columns{{ZrbString("KEPT"), ZRB_TYPE_INTEGER, 0, false}};
  EXPECT_TRUE(dataAccess_->findColumns(ZrbString("NOSUCH"), columns));
  EXPECT_EQ(columns.size(), 1u);
  EXPECT_EQ(lastError(), "");
  // The streamed part is evaluated only when the expectation fails, that is when there is a
  // record, so front() is not called on an empty list.
  EXPECT_TRUE(log.records().empty()) << log.records().front().text;

  EXPECT_TRUE(dataAccess_->findColumns(ZrbString("UCURID"), columns));
  // KEPT and the two columns of UCURID: findColumns appends just as getColumns does.
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[1].name.uppercase(), ZrbString("NI_KEY"));

  // Unlike the missing table above, a refused name gives false and keeps an error; the list still
  // holds its three entries.
  EXPECT_FALSE(dataAccess_->findColumns(ZrbString("T;DROP"), columns));
  EXPECT_NE(lastError(), "");
  EXPECT_EQ(columns.size(), 3u);
}

TEST_P(RdaTableDdlTest, DropFirstAloneOnlyDrops) {
  ASSERT_TRUE(createCatalogues()) << lastError();
  TableCreateOptions options;
  // No explicit columns and no create flag are given, so this one call has to clear the tables of
  // both catalogues.
  options.dropFirst = true;
  ASSERT_TRUE(dataAccess_->createTables(options)) << lastError();
  for (const char* key : {"JOB", "TRIG", "KEYVAL", "UCURID"}) {
    std::vector<ReposColumnInfo> columns;
    // The list is empty for each key, so 0 is right on all engines: a database reports a failure,
    // a file the size of an empty list.
    EXPECT_EQ(dataAccess_->getColumns(ZrbString(key), columns), 0) << key;
  }
  // Dropping what is gone already is no failure either.
  EXPECT_TRUE(dataAccess_->createTables(options)) << lastError();
}

TEST_P(RdaTableDdlTest, TheTextLimitIsStoredOnlyWhenTablesAreCreated) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + table("KEYVAL")), nullptr));
  // setOf turns create on, so it is switched off for the first call. Dropping and creating in two
  // calls leaves a fresh KEYVAL whose content can only come from the second one.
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
    // The row is read back with its columns joined by a bar, so PostgreSQL is expected to give
    // MAX_TEXT_LEN|255 and SQLite through the driver MAX_TEXT_LEN|65536.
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
  // Both values lie outside the 32-bit range. Cut to 32 bits, 5000000000 would come back as
  // 705032704, so a column or a binding that is too narrow shows up.
  for (int64_t value : {int64_t{5000000000}, int64_t{-5000000001}}) {
    const ZrbDatavar number(value);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + bignum + " (N) VALUES (?)"),
                                       nullptr, {number}))
        << lastError();
  }
  // Without ORDER BY the order of the two rows would be up to the engine.
  EXPECT_EQ(rows(*dataAccess_, "SELECT N FROM " + bignum + " ORDER BY N"),
            (std::vector<std::string>{"-5000000001", "5000000000"}));
}

TEST_P(RdaTableDdlTest, OneCounterRowPerKey) {
  const std::string insert = "INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?, ?)";
  // The two inserts share the key and differ only in the value, so a refusal of the second must
  // come from the uniqueness of NI_KEY.
  const ZrbDatavar key("JOB"), one(1), two(2);
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(insert), nullptr, {key, one})) << lastError();
  // Placed after the good insert, so that only the log output of the insert meant to fail is
  // captured.
  LogCapture quiet;
  EXPECT_FALSE(dataAccess_->paramExec(ZrbString(insert), nullptr, {key, two}))
      << "a second row of one key";
}

TEST_P(RdaTableDdlTest, NamesThatAreNoIdentifiersAreRefused) {
  LogCapture log;
  // A double quote, a semicolon, a blank, an empty name and an apostrophe. Each is tried below as
  // table, column and index column name.
  const char* bad[] = {"A\"B", "T;DROP", "A B", "", "O'N"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    const ZrbString text(name);
    std::vector<ReposColumnInfo> columns;
    EXPECT_EQ(dataAccess_->getColumns(text, columns), 0);
    EXPECT_NE(lastError(), "");
    EXPECT_FALSE(dataAccess_->createTable(text, {{ZrbString("A"), ZRB_TYPE_INTEGER, 0, false}}));
    EXPECT_NE(lastError(), "");
    // Here the table name is good and only the column name is bad. Every round uses the same table
    // GOOD, so the single lookup after the loop covers all five names.
    EXPECT_FALSE(dataAccess_->createTable(ZrbString("GOOD"), {{text, ZRB_TYPE_INTEGER, 0, false}}));
    EXPECT_NE(lastError(), "");
    EXPECT_EQ(dataAccess_->getIndexes(text), nullptr);
    EXPECT_FALSE(dataAccess_->createIndex(ZrbString("UCURID"), text, ZrbString("IX1")));
    EXPECT_FALSE(dataAccess_->createIndex(text, ZrbString("NI_KEY"), ZrbString("IX1")));
    // The empty name is left out of the drop check; the other four must be refused.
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
    // The options hold only a pointer. The array lives in the loop body and so outlasts the call,
    // which is why the fixture need not keep this set.
    options.explicitColumns = rowsOfSet;
    // The bad name stands in the second table, so a check made table by table would already have
    // created FIRSTT before reaching it.
    EXPECT_FALSE(dataAccess_->createTables(options));
    EXPECT_NE(lastError(), "");
    // Emptied first, because on a file the count returned includes entries left from an earlier
    // lookup.
    columns.clear();
    EXPECT_EQ(dataAccess_->getColumns(ZrbString("SECONDT"), columns), 0);
    if (!isDac()) {
      EXPECT_EQ(dataAccess_->getColumns(ZrbString("FIRSTT"), columns), 0) << "nothing ran";
    }
  }
  std::vector<ReposColumnInfo> columns;
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("GOOD"), columns), 0) << "no table was made";
}

// Each test of the suite runs once per engine, and GetParam() tells which. GoogleTest joins tests
// and values at start-up, so tests of this suite that are defined further down are run with these
// engines too.
INSTANTIATE_TEST_SUITE_P(Engines, RdaTableDdlTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);

// The DDL statements among the trace lines (the lines also carry failure texts and lookups).
std::vector<std::string> ddlLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const char* word : {"CREATE ", "ALTER ", "DROP ", "DELETE ", "INSERT "}) {
      // rfind with position 0 looks only at the start of the line, so a failure text that quotes a
      // statement further in is not taken. The blank after each word keeps longer words from
      // matching.
      if (line.rfind(word, 0) == 0) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

TEST_P(RdaTableDdlTest, CheckCompletesTablesAndColumnsAndLeavesTheRestAlone) {
  // A table made in lower case by hand, holding a row, and missing two columns.
  const std::string physical = dataAccess_->getTableName("CHKCASE", false).str();
  const std::string schema = dataAccess_->getSchema().str();
  ASSERT_TRUE(
      dataAccess_->paramExec(ZrbString("CREATE TABLE " + (schema.empty() ? "" : schema + ".") +
                                       ZrbString(physical).lowercase().str() + " (a INTEGER)"),
                             nullptr));
  // The row is there before the check runs, so the new NOT NULL columns are added to a table with
  // data and need a default for it.
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("INSERT INTO " + table("CHKCASE") + " (A) VALUES (7)"), nullptr));
  // Only A exists so far, so B, C and D have to be added to CHKCASE. The blank row separates it
  // from CHKNEW, which does not exist at all.
  const TableCreateOptions options = setOfRows({
      {"CHKCASE", "A", ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""},
      {"CHKCASE", "B", ZRB_TYPE_STRING, 20, RCF_NOT_NULL, 0, 0, 0, ""},
      {"CHKCASE", "C", ZRB_TYPE_INTEGER, 0, RCF_INDEXED | RCF_NOT_NULL, 0, 0, 901, ""},
      {"CHKCASE", "D", ZRB_TYPE_REAL, 0, 0, 0, 0, 0, ""},
      {},
      {"CHKNEW", "X", ZRB_TYPE_INTEGER, 0, RCF_INDEXED, 0, 0, 902, ""},
      {"CHKNEW", "Y", ZRB_TYPE_STRING, 40, 0, 0, 0, 0, ""},
  });
  // Declared before the connection that holds a pointer to it, so it is destroyed after that
  // connection.
  TraceRecorder trace;
  ReposDataAccessPtr traced = connectTraced(&trace);
  ASSERT_TRUE(traced->checkTables(options)) << traced->getLastError().str();
  std::vector<std::string> names;
  for (const std::string& column : columnsOf(*traced, "CHKCASE")) {
    // An entry reads name, type, length, as in "B 4 20"; cutting at the first blank leaves the
    // name.
    names.push_back(column.substr(0, column.find(' ')));
  }
  EXPECT_THAT(names, ElementsAre("A", "B", "C", "D"));
  // A keeps its 7, B is filled with an empty text and C with 0, which joined by bars gives 7||0.
  EXPECT_EQ(rows(*traced, "SELECT A, B, C FROM " + table("CHKCASE")),
            std::vector<std::string>{"7||0"})
      << "the row already there takes the defaults of the new NOT NULL columns";
  EXPECT_EQ(columnsOf(*traced, "CHKNEW").size(), 2u);
  std::vector<std::string> created;
  for (const std::string& line : ddlLines(trace.lines)) {
    // Counts table statements alone, since indexes are created as well. If the check missed the
    // lower-case table because of its case, CHKCASE would be created again and the count would be
    // 2.
    if (line.rfind("CREATE TABLE", 0) == 0) created.push_back(line);
  }
  EXPECT_EQ(created.size(), 1u) << "only the missing table is created";
  // The indexes of the added column and of the new table were made.
  for (const char* key : {"CHKCASE", "CHKNEW"}) {
    ReposDataAccessCursor* indexes =
        traced->getIndexes(ZrbString(traced->getTableName(key, false).str()));
    ASSERT_NE(indexes, nullptr) << traced->getLastError().str();
    // One row is enough to show that an index exists; the cursor comes as a plain pointer and is
    // released by hand.
    EXPECT_EQ(indexes->next(), kReposCursorRow) << key;
    indexes->release();
  }

  // Checked again, nothing is created or altered; only the compound indexes are issued, and the
  // text limit is stored again on a database.
  TraceRecorder again;
  ReposDataAccessPtr second = connectTraced(&again);
  ASSERT_TRUE(second->checkTables(setOf({"TRIG", "KEYVAL"}))) << second->getLastError().str();
  trace.lines.clear();
  // A new recorder and connection, so that the statements counted below are those of the repeated
  // check only and not of the one before it.
  TraceRecorder third;
  ReposDataAccessPtr checker = connectTraced(&third);
  ASSERT_TRUE(checker->checkTables(setOf({"TRIG", "KEYVAL"}))) << checker->getLastError().str();
  std::vector<std::string> statements = ddlLines(third.lines);
  const std::string compound =
      isDac() ? "CREATE INDEX " : "CREATE INDEX idx_cpd1 ON TRIG(EX_ID, RU_ID)";
  ASSERT_FALSE(statements.empty());
  // On a file the whole statement is known; on a database just its beginning is compared, because
  // the index name is written differently there.
  EXPECT_THAT(statements[0], StartsWith(compound));
  // A file issues the compound index alone. A database adds two statements for storing the text
  // limit, which makes three.
  EXPECT_EQ(statements.size(), isDac() ? 3u : 1u) << ::testing::PrintToString(statements);
}

TEST_P(RdaTableDdlTest, TheCounterOfANewKeyIsMadeOnceByConcurrentAllocators) {
  ReposDataAccessPtr first = connectAgain();
  ReposDataAccessPtr second = connectAgain();
  // The first allocator keeps its transaction open across the start of the thread, so its new
  // counter row is still uncommitted when the second one asks for the same key.
  ASSERT_TRUE(first->beginTransaction());
  ZrbDatavar firstId, secondId;
  ASSERT_TRUE(first->getNextId(ZrbString("FRESH"), &firstId)) << first->getLastError().str();
  // The second allocator creates the same counter while the first has not committed yet; on a
  // file it waits for the file, on a server for the first one's row.
  bool secondOk = false;
  // Only the PostgreSQL run wraps the second allocation in a transaction of its own; on the SQLite
  // engines getNextId is called by itself.
  std::thread other([&] {
    if (GetParam() == RdaEngine::kDacPostgres) secondOk = second->beginTransaction();
    secondOk = second->getNextId(ZrbString("FRESH"), &secondId);
    // endTransaction stands to the left of the && so that it runs even when the allocation failed;
    // otherwise the transaction would stay open.
    if (GetParam() == RdaEngine::kDacPostgres) secondOk = second->endTransaction(true) && secondOk;
  });
  // Gives the thread time to run into the uncommitted counter. The commit that follows is what
  // lets a waiting allocator go on, so it has to come before the join.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(first->endTransaction(true)) << first->getLastError().str();
  // The thread writes secondOk and secondId, which may be read only after the join.
  other.join();
  ASSERT_TRUE(secondOk) << second->getLastError().str();
  // Equal ids would mean that both allocators had started the counter on their own.
  EXPECT_NE(firstId.asInt(), secondId.asInt());
  const ZrbDatavar key("FRESH");
  // Two allocations leave the counter at 2. A lost update would show as 1, and a second counter
  // row as a second element in the list.
  EXPECT_EQ(
      rows(*dataAccess_, "SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY = ?", {key}),
      std::vector<std::string>{"2"});
}

// A fixture class of its own makes a suite of its own, which lets these tests be instantiated for
// the file engine alone.
class RdaFileDdlTest : public RdaDdlTest {};

TEST_P(RdaFileDdlTest, StatementsAreWrittenAsTheFileKeepsThem) {
  TraceRecorder trace;
  ReposDataAccessPtr traced = connectTraced(&trace);
  ASSERT_TRUE(traced->createTables(setOf({"FLDSET", "TRIG"}))) << traced->getLastError().str();
  // The texts are compared exactly, including the two blanks before PRIMARY KEY. FS_ID is the
  // primary key and gets no index of its own, and on a file the compound index of TRIG comes
  // before the single ones.
  EXPECT_EQ(ddlLines(trace.lines),
            (std::vector<std::string>{
                "CREATE TABLE \"FLDSET\" (FS_ID INTEGER, FS_DESC VARCHAR,  PRIMARY KEY (FS_ID))",
                "CREATE INDEX idx146 ON FLDSET(FS_DESC)",
                "CREATE TABLE \"TRIG\" (EX_ID INTEGER, RU_ID INTEGER, TR_CNT INTEGER)",
                "CREATE INDEX idx_cpd1 ON TRIG(EX_ID, RU_ID)",
                "CREATE INDEX idx140 ON TRIG(EX_ID)",
                "CREATE INDEX idx141 ON TRIG(RU_ID)",
            }));
  // One status line per table, in the order of the set; indexes announce nothing.
  EXPECT_THAT(trace.statusLines, ElementsAre("Table FLDSET", "Table TRIG"));
}

TEST_P(RdaFileDdlTest, ALongTextKeepsAllItsChunks) {
  // The text has 3 * 65536 - 10 + 3 = 196601 characters. In chunks of 65536 that is two full ones
  // and a third of 65529, and the different ending shows whether the last chunk came back in its
  // place.
  const ZrbString text(std::string(3 * 65536 - 10, 'q') + "end");
  ZrbString stored, readBack, error;
  ASSERT_TRUE(dataAccess_->writeBigString(text, &stored, &error)) << error.str();
  // A lower bound, so that smaller chunks pass as well.
  EXPECT_GE(chunksOf(stored).size(), 3u);
  ASSERT_TRUE(dataAccess_->readBigString(stored, &readBack, &error)) << error.str();
  EXPECT_EQ(readBack, text);
}

INSTANTIATE_TEST_SUITE_P(File, RdaFileDdlTest, ::testing::Values(RdaEngine::kSqliteFile),
                         rdaEngineName);

class RdaDatabaseDdlTest : public RdaDdlTest {};

TEST_P(RdaDatabaseDdlTest, OneTableIsDroppedThenCreatedInOrder) {
  TraceRecorder trace;
  ReposDataAccessPtr traced = connectTraced(&trace);
  TableCreateOptions options = setOf({"TRIG"});
  // One call now does both steps: the drops come first, then the table and its indexes.
  options.dropFirst = true;
  ASSERT_TRUE(traced->createTables(options)) << traced->getLastError().str();
  // The prefix carries its own dot and is empty without a schema, so it can be put before any
  // name.
  const std::string s =
      dataAccess_->getSchema().isEmpty() ? "" : dataAccess_->getSchema().str() + ".";
  const bool pg = GetParam() == RdaEngine::kDacPostgres;
  const std::string trig = pg ? s + "TRIG" : "\"TRIG\"";
  // The schema moves between engines: PostgreSQL takes it on the table and not on the index name,
  // SQLite on the index and not on the table. With a schema S that gives ZR140 ON S.TRIG(EX_ID) in
  // the one and S.ZR140 ON TRIG(EX_ID) in the other.
  std::vector<std::string> expected{
      "DROP INDEX IF EXISTS " + s + "ZR140",
      "DROP INDEX IF EXISTS " + s + "ZR141",
      "DROP INDEX IF EXISTS " + s + "ZRCPD1",
      "DROP TABLE IF EXISTS " + trig,
      "CREATE TABLE " + trig +
          (pg ? " (EX_ID BIGINT, RU_ID BIGINT, TR_CNT BIGINT)"
              : " (EX_ID INTEGER, RU_ID INTEGER, TR_CNT INTEGER)"),
      "CREATE INDEX " + (pg ? std::string() : s) + "ZR140 ON " + (pg ? s : "") + "TRIG(EX_ID)",
      "CREATE INDEX " + (pg ? std::string() : s) + "ZR141 ON " + (pg ? s : "") + "TRIG(RU_ID)",
      "CREATE INDEX " + (pg ? std::string() : s) + "ZRCPD1 ON " + (pg ? s : "") +
          "TRIG(EX_ID, RU_ID)",
  };
  std::vector<std::string> statements = ddlLines(trace.lines);
  // Further statements may follow the expected ones and are cut off below. The length is checked
  // first, because resize would fill a list that is too short with empty strings.
  ASSERT_GE(statements.size(), expected.size());
  statements.resize(expected.size());
  EXPECT_EQ(statements, expected);
}

class RdaServerDdlTest : public RdaDdlTest {};

TEST_P(RdaServerDdlTest, WidthsFollowTheTextLimit) {
  ASSERT_TRUE(dataAccess_->createTables(setOfRows({
      {"WIDTHS", "U", ZRB_TYPE_STRING, 0, RCF_UNLIMITED_TEXT, 0, 0, 0, ""},
      {"WIDTHS", "OVER", ZRB_TYPE_STRING, 4000, 0, 0, 0, 0, ""},
      {"WIDTHS", "W", ZRB_TYPE_STRING, 100, 0, 0, 0, 0, ""},
      {"WIDTHS", "N", ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""},
  }))) << lastError();
  // With a limit of 255, the unlimited text and the one of 4000 both come out as 255, while 100
  // fits and stays. The integer column has no width and reads as 0.
  EXPECT_THAT(columnsOf(*dataAccess_, "WIDTHS"),
              ElementsAre("U 4 255", "OVER 4 255", "W 4 100", "N 2 0"));
  ASSERT_TRUE(dataAccess_->createTables(setOf({"FLD"}))) << lastError();
  std::map<std::string, std::string> metrics;
  for (const std::string& column : columnsOf(*dataAccess_, "FLD")) {
    // The name is the key and the whole entry the value. A metric that is missing would read as an
    // empty string below and fail its expectation.
    metrics[column.substr(0, column.find(' '))] = column;
  }
  EXPECT_EQ(metrics["MET_0"], "MET_0 4 20");
  EXPECT_EQ(metrics["MET_6"], "MET_6 4 255") << "a metric without width takes the limit";
  EXPECT_EQ(metrics["MET_10"], "MET_10 4 32");
  EXPECT_EQ(metrics["MET_15"], "MET_15 4 30");
  EXPECT_EQ(metrics["MET_18"], "MET_18 4 7");
}

class RdaDriverFileDdlTest : public RdaDdlTest {};

TEST_P(RdaDriverFileDdlTest, AFileMadeThroughTheDriverReadsTheSameDirectly) {
  ASSERT_TRUE(dataAccess_->createTables(setOf({"PKFK", "FLDSET"}))) << lastError();
  // Closes the driver's connection before the same file is opened directly. dataAccess_ is null
  // from here on, so the rest of the test has to go through direct.
  dataAccess_.reset();
  ZrbString error;
  ReposDataAccessPtr direct(
      openSqliteRepositoryDataAccess(ZrbString(place_->file()), nullptr, &error));
  ASSERT_NE(direct, nullptr) << error.str();
  // Read directly, each of these columns reports a length of 255, the integer ones too, whereas
  // the server gives 0 for an integer.
  EXPECT_THAT(columnsOf(*direct, "PKFK"),
              ElementsAre("FLD_ID 2 255", "PF_FLDID 2 255", "PF_PCT 3 255"));
  EXPECT_THAT(columnsOf(*direct, "FLDSET"), ElementsAre("FS_ID 2 255", "FS_DESC 4 255"));
}

TEST_P(RdaDatabaseDdlTest, ScriptModeWritesTheStatementsAndLeavesTheDatabase) {
  ScriptRecorder script;
  // From here on createTables hands its statements to the recorder instead of running them.
  dataAccess_->setDDLCallback(&script);
  TableCreateOptions options = setOf({"FLDSET"});
  options.dropFirst = true;
  ASSERT_TRUE(dataAccess_->createTables(options)) << lastError();
  EXPECT_FALSE(dataAccess_->checkTables(options)) << "a check needs the database";
  // A single drop is refused as well in this mode; the last lookup of the test confirms that
  // UCURID is still there.
  EXPECT_FALSE(dataAccess_->dropTable(dataAccess_->getTableName("UCURID", false)));
  // createTable runs on the database whatever the mode.
  EXPECT_TRUE(
      dataAccess_->createTable(ZrbString("MADE"), {{ZrbString("A"), ZRB_TYPE_INTEGER, 0, false}}))
      << lastError();
  // The recorder is local to the test while dataAccess_ belongs to the fixture and lives longer,
  // so the pointer is taken back before the recorder goes away.
  dataAccess_->setDDLCallback(nullptr);
  const std::vector<std::string>& s = script.statements;
  // FS_ID and FS_DESC are both indexed: two index drops, the table's drop and create, two
  // indexes, then the text limit.
  ASSERT_GE(s.size(), 7u) << ::testing::PrintToString(s);
  // Only the beginnings are compared, since names and types differ between the two databases; the
  // order is what counts here.
  EXPECT_THAT(s[0], StartsWith("DROP INDEX IF EXISTS "));
  EXPECT_THAT(s[1], StartsWith("DROP INDEX IF EXISTS "));
  EXPECT_THAT(s[2], StartsWith("DROP TABLE IF EXISTS "));
  EXPECT_THAT(s[3], StartsWith("CREATE TABLE "));
  EXPECT_THAT(s[4], StartsWith("CREATE INDEX "));
  EXPECT_THAT(s[5], StartsWith("CREATE INDEX "));
  EXPECT_THAT(s[6], StartsWith("DELETE FROM "));
  std::vector<ReposColumnInfo> columns;
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("FLDSET"), columns), 0) << "nothing was created";
  // The list is not cleared between the lookups, so the counts add up: 0 for FLDSET, 1 with the
  // column of MADE, 3 with the two of UCURID.
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("MADE"), columns), 1);
  EXPECT_EQ(dataAccess_->getColumns(ZrbString("UCURID"), columns), 3) << "nothing was dropped";
}

INSTANTIATE_TEST_SUITE_P(Databases, RdaDatabaseDdlTest,
                         ::testing::Values(RdaEngine::kDacSqlite, RdaEngine::kDacPostgres),
                         rdaEngineName);
// Only a server keeps text widths.
INSTANTIATE_TEST_SUITE_P(Server, RdaServerDdlTest, ::testing::Values(RdaEngine::kDacPostgres),
                         rdaEngineName);
// Of the engines that go through a driver, only SQLite leaves a file that can be opened directly
// afterwards.
INSTANTIATE_TEST_SUITE_P(DriverFile, RdaDriverFileDdlTest, ::testing::Values(RdaEngine::kDacSqlite),
                         rdaEngineName);

TEST(RdaSqliteDdl, DeclaredTypesReadAsTheirZrbType) {
  // The cases cover three rules: letter case does not matter, a width in brackets does not change
  // the type, and a column declared without a type counts as text. NUMERIC(10) reads as a real
  // number, not as an integer.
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
