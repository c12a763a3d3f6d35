// Index DDL of the data access (histogram, frequency and single indexes, listing and dropping),
// the DBMS code 14 paths on the RECORD driver, and the table-creation specification's commands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dataaccess/rda_dac.h"
#include "tests/dataaccess/rda_ddl_fixture.h"
#include "tests/platform/dac/dac_record_driver.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The rows of an index listing as "name field", names upper-cased.
std::vector<std::string> indexRows(ReposDataAccess& on, const std::string& table) {
  // A failed listing fails the test here and yields an empty list. The check is an EXPECT because
  // ASSERT macros work only in functions returning void, so the null test after it has to leave by
  // hand before the cursor is used.
  std::vector<std::string> out;
  ReposDataAccessCursor* cursor = on.getIndexes(ZrbString(table));
  EXPECT_NE(cursor, nullptr) << on.getLastError().str();
  if (cursor == nullptr) return out;
  while (cursor->next() == kReposCursorRow) {
    // Upper-casing lets one expected text serve each engine: the frequency columns are created as
    // fr_value and fr_count but compared as FR_VALUE and FR_COUNT. The rows keep the cursor's
    // order, and ElementsAre in the tests checks that order too.
    out.push_back(cursor->getString(0).uppercase().str() + " " +
                  cursor->getString(1).uppercase().str());
  }
  cursor->release();
  return out;
}

// A data access on the place with the table prefix PX (on PostgreSQL "SCHEMA.PX").
class RdaIndexDdlTest : public RdaDdlTest {
 protected:
  void SetUp() override {
    RdaDdlTest::SetUp();
    // A skip or a fatal failure in the base SetUp leaves only that function, so without this check
    // the code would go on to connect on a place that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    ZrbString error;
    px_ = place_->connect(extraKeys_, "PX", &error);
    ASSERT_NE(px_, nullptr) << error.str();
    // Column positions matter here: FIELDIDX comes first, then the group fields, then CNT. HCM12
    // below takes the same list without FIELDIDX, so its fourth column is CNT, which
    // MissingTablesAndColumns relies on.
    const std::vector<ReposColumnInfo> hsm{{ZrbString("FIELDIDX"), ZRB_TYPE_INTEGER, 0, false},
                                           {ZrbString("GRPFLD1"), ZRB_TYPE_STRING, 0, false},
                                           {ZrbString("GRPFLD2"), ZRB_TYPE_STRING, 0, false},
                                           {ZrbString("GRPFLD3"), ZRB_TYPE_STRING, 0, false},
                                           {ZrbString("CNT"), ZRB_TYPE_INTEGER, 0, false}};
    ASSERT_TRUE(px_->createTable(ZrbString("HSM12"), hsm)) << px_->getLastError().str();
    const std::vector<ReposColumnInfo> hcm(hsm.begin() + 1, hsm.end());
    ASSERT_TRUE(px_->createTable(ZrbString("HCM12"), hcm)) << px_->getLastError().str();
    ASSERT_TRUE(px_->createTable(ZrbString("FRQDST12"),
                                 {{ZrbString("fr_value"), ZRB_TYPE_STRING, 0, false},
                                  {ZrbString("fr_count"), ZRB_TYPE_INTEGER, 0, false}}))
        << px_->getLastError().str();
  }

  // Turns a table key into the name the database knows. The schema is not part of it, so a raw
  // statement has to put it in front itself. The tests use it on the connection library, while the
  // file back end is listed by the bare key.
  std::string physical(const char* key) { return px_->getTableName(key, false).str(); }

  ReposDataAccessPtr px_;
};

// Creation takes only the number in the table name and the count of group fields; listing and
// dropping take the table's name. HSM12 gets an index on FIELDIDX besides its group fields, so a
// count of 3 gives four indexes, while HCM12 with 2 gets two and leaves GRPFLD3 without one. On a
// database the group suffix counts from 0 but the columns from 1, so G0 stands for GRPFLD1 and G2
// for GRPFLD3.
TEST_P(RdaIndexDdlTest, HistogramAndFrequencyIndexesAreNamedPerBackEndAndDropped) {
  ASSERT_TRUE(px_->createHSMIndexes(12, 3)) << px_->getLastError().str();
  ASSERT_TRUE(px_->createHCMIndexes(12, 2)) << px_->getLastError().str();
  ASSERT_TRUE(px_->createFrequencyIndexes(12)) << px_->getLastError().str();
  if (!isDac()) {
    EXPECT_THAT(indexRows(*px_, "HSM12"),
                ElementsAre("HSM12_FIELDIDX_IDX FIELDIDX", "HSM12_GRPFLD1_IDX GRPFLD1",
                            "HSM12_GRPFLD2_IDX GRPFLD2", "HSM12_GRPFLD3_IDX GRPFLD3"));
    EXPECT_THAT(indexRows(*px_, "HCM12"),
                ElementsAre("HCM12_GRPFLD1_IDX GRPFLD1", "HCM12_GRPFLD2_IDX GRPFLD2"));
    EXPECT_THAT(indexRows(*px_, "FRQDST12"),
                ElementsAre("FK_FRQDIST_FR_COUNT12 FR_COUNT", "FK_FRQDIST_FR_VAL12 FR_VALUE"));
    // A file drops its indexes with its tables.
    EXPECT_TRUE(px_->dropHSMIndexes(ZrbString("HSM12"), 12));
    // The drop reports success yet all four indexes are still listed.
    EXPECT_EQ(indexRows(*px_, "HSM12").size(), 4u);
    return;
  }
  // The whole prefix, schema included, leads the names: the index lives in the table's schema.
  EXPECT_THAT(
      indexRows(*px_, physical("HSM12")),
      ElementsAre("PXHS12F FIELDIDX", "PXHS12G0 GRPFLD1", "PXHS12G1 GRPFLD2", "PXHS12G2 GRPFLD3"));
  EXPECT_THAT(indexRows(*px_, physical("HCM12")),
              ElementsAre("PXHC12G0 GRPFLD1", "PXHC12G1 GRPFLD2"));
  // The rows come in order of index name, not of creation: PXF12C is listed first although it is
  // created after PXF12V, as the script test below shows.
  EXPECT_THAT(indexRows(*px_, physical("FRQDST12")),
              ElementsAre("PXF12C FR_COUNT", "PXF12V FR_VALUE"));
  EXPECT_TRUE(px_->dropHSMIndexes(ZrbString(physical("HSM12")), 12)) << px_->getLastError().str();
  EXPECT_TRUE(px_->dropHCMIndexes(ZrbString(physical("HCM12")), 12)) << px_->getLastError().str();
  EXPECT_TRUE(px_->dropFrequencyIndexes(ZrbString(physical("FRQDST12")), 12));
  // Listing each table again proves the drops worked, as their return value alone would not: the
  // tests also expect true where there is nothing to drop.
  for (const char* key : {"HSM12", "HCM12", "FRQDST12"}) {
    EXPECT_THAT(indexRows(*px_, physical(key)), IsEmpty()) << key;
  }
}

// Creating an index on a missing table or column fails with a code that depends on the back end,
// whereas dropping the indexes of a missing table succeeds on each engine, with the prefixed and
// the bare name alike. Number 77 belongs to no table made in SetUp.
TEST_P(RdaIndexDdlTest, MissingTablesAndColumns) {
  LogCapture log;
  EXPECT_FALSE(px_->createHSMIndexes(77, 1));
  EXPECT_THAT(px_->getLastError().str(), StartsWith(isDac() ? "RL1054:" : "RL1063:"));
  EXPECT_FALSE(px_->createFrequencyIndexes(77));
  EXPECT_THAT(px_->getLastError().str(), StartsWith(isDac() ? "RL1054:" : "RL1063:"));
  for (const char* table : {"PXHSM77", "HSM77"}) {
    EXPECT_TRUE(px_->dropHSMIndexes(ZrbString(table), 77));
    EXPECT_TRUE(px_->dropHCMIndexes(ZrbString(table), 77));
    EXPECT_TRUE(px_->dropFrequencyIndexes(ZrbString(table), 77));
    EXPECT_TRUE(px_->dropIndexes(ZrbString(table)));
  }
  // Here the table exists and only the column is missing. On the file back end the code is the
  // same as for a missing table; on a database it is a different one.
  EXPECT_FALSE(px_->createIndex(ZrbString("HSM12"), ZrbString("NOSUCH"), ZrbString("PXI1")));
  EXPECT_THAT(px_->getLastError().str(), StartsWith(isDac() ? "RL244:" : "RL1063:"));
  if (isDac()) {
    // The column at a histogram position must carry its name.
    EXPECT_FALSE(px_->createHCMIndexes(12, 4));
    // HCM12 holds GRPFLD1, GRPFLD2, GRPFLD3 and CNT, so a count of 4 meets CNT at the position of
    // the fourth group field.
    EXPECT_THAT(px_->getLastError().str(), StartsWith("RL1056:"));
    // checkIndexColumn is called on RDA_DAC itself, hence the cast. A null first argument has to
    // come back as false with an error text.
    auto* dac = dynamic_cast<RDA_DAC*>(px_.get());
    ASSERT_NE(dac, nullptr);
    EXPECT_FALSE(dac->checkIndexColumn(nullptr, 0, ZrbString("A")));
    EXPECT_THAT(px_->getLastError().str(), StartsWith("RL1161:"));
  }
}

TEST_P(RdaIndexDdlTest, NamedIndexesAreListedPerColumnAndDroppedTogether) {
  // The file's KEYVAL stands already; a database's prefixed one not.
  ASSERT_TRUE(px_->createTables(isDac() ? setOf({"TRIG", "KEYVAL"}) : setOf({"TRIG"})))
      << px_->getLastError().str();
  // The index name is taken as given: both back ends list it as PXCNT. The names createTables
  // makes differ instead, IDX140 on a file and PX140 on a database.
  ASSERT_TRUE(px_->createIndex(ZrbString("HSM12"), ZrbString("CNT"), ZrbString("PXCNT")))
      << px_->getLastError().str();
  if (!isDac()) {
    // A file lists an index over two columns as one row with the fields joined by a comma, unlike
    // the two PXCPD1 rows of a database below.
    EXPECT_THAT(indexRows(*px_, "TRIG"),
                ElementsAre("IDX140 EX_ID", "IDX141 RU_ID", "IDX_CPD1 EX_ID, RU_ID"));
    EXPECT_THAT(indexRows(*px_, "HSM12"), ElementsAre("PXCNT CNT"));
    EXPECT_TRUE(px_->dropIndexes(ZrbString("TRIG")));
    return;
  }
  // One row per column of an index; the statistics row is left out.
  EXPECT_THAT(indexRows(*px_, physical("TRIG")),
              ElementsAre("PX140 EX_ID", "PX141 RU_ID", "PXCPD1 EX_ID", "PXCPD1 RU_ID"));
  EXPECT_THAT(indexRows(*px_, physical("HSM12")), ElementsAre("PXCNT CNT"));
  EXPECT_TRUE(px_->dropIndexes(ZrbString(physical("HSM12")))) << px_->getLastError().str();
  EXPECT_THAT(indexRows(*px_, physical("HSM12")), IsEmpty());
  EXPECT_TRUE(px_->dropIndexes(ZrbString(physical("HSM12")))) << "nothing left to drop";
  // An index over an expression names no column of the table.
  const std::string schema = px_->getSchema().str();
  // The statement goes to the database as written, so the table needs its schema in front where
  // there is one; with an empty schema the name stands alone, without a dot.
  const std::string hcm = (schema.empty() ? "" : schema + ".") + physical("HCM12");
  // The inner parentheses are needed: PostgreSQL takes an expression as an index column only when
  // it is enclosed in its own pair.
  ASSERT_TRUE(px_->paramExec(ZrbString("CREATE INDEX PXEXPR ON " + hcm + " ((CNT + 1))"), nullptr))
      << px_->getLastError().str();
  LogCapture log;
  // The failure carries the same code as createIndex gives on a database for a column that does
  // not exist.
  EXPECT_FALSE(px_->dropIndexes(ZrbString(physical("HCM12"))));
  EXPECT_THAT(px_->getLastError().str(), StartsWith("RL244:"));
}

// An empty subclass gives these tests a suite name of their own, so they can be instantiated for
// fewer engines without running the base suite's tests again.
class RdaDatabaseIndexDdlTest : public RdaIndexDdlTest {};

// While a DDL callback is set, the index statements go to it and the create calls still return
// true, but nothing is run: HSM12 has no index afterwards.
TEST_P(RdaDatabaseIndexDdlTest, IndexStatementsOfAScriptLeaveTheTablesAlone) {
  ScriptRecorder script;
  px_->setDDLCallback(&script);
  ASSERT_TRUE(px_->createHSMIndexes(12, 1)) << px_->getLastError().str();
  ASSERT_TRUE(px_->createFrequencyIndexes(12)) << px_->getLastError().str();
  // The recorder is a local and px_ outlives it, so the callback is taken off before the test body
  // ends.
  px_->setDDLCallback(nullptr);
  // Two statements come from the histogram table (FIELDIDX and one group field) and two from the
  // frequency table, value before count. The ASSERT also guards the subscripts 0 and 3 below.
  ASSERT_EQ(script.statements.size(), 4u) << ::testing::PrintToString(script.statements);
  EXPECT_THAT(script.statements[0], StartsWith("CREATE INDEX PXHS12F ON "));
  EXPECT_THAT(script.statements[3], StartsWith("CREATE INDEX PXF12C ON "));
  EXPECT_THAT(indexRows(*px_, physical("HSM12")), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaIndexDdlTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);
// Scripts are written for databases.
INSTANTIATE_TEST_SUITE_P(Databases, RdaDatabaseIndexDdlTest,
                         ::testing::Values(RdaEngine::kDacSqlite, RdaEngine::kDacPostgres),
                         rdaEngineName);

// DBMS code 14 on the RECORD driver over a file that holds the tables: DDL is recorded, not run.
class RdaCode14Test : public ::testing::Test {
 protected:
  // Works in two steps, since the RECORD connection does not run DDL: a plain SQLite connection
  // first creates the real tables, then is destroyed before the recording one opens the same file.
  void SetUp() override {
    ZrbString error;
    file_ = dir_.file("code14.db");
    ReposDataAccessPtr maker(createRepositoryDataAccess(
        kReposDataAccessDac, ZrbString("ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" + file_), ZrbString(""),
        nullptr, &error));
    ASSERT_NE(maker, nullptr) << error.str();
    ASSERT_TRUE(maker->createTable(ZrbString("FRQDST3"),
                                   {{ZrbString("fr_value"), ZRB_TYPE_STRING, 0, true},
                                    {ZrbString("fr_count"), ZRB_TYPE_INTEGER, 0, false}}));
    ASSERT_TRUE(maker->createTable(ZrbString("KEYVAL"),
                                   {{ZrbString("V_KEY"), ZRB_TYPE_STRING, 0, false},
                                    {ZrbString("V_VALUE"), ZRB_TYPE_STRING, 0, false}}));
    maker.reset();
    dataAccess_.reset(createRepositoryDataAccess(
        kReposDataAccessDac,
        ZrbString("ZRXTYPE=RECORD;DBMSCODE=14;MAXTEXTLEN=200;SKIPDDL=TRUE;FILE=" + file_),
        ZrbString(""), nullptr, &error));
    ASSERT_NE(dataAccess_, nullptr) << error.str();
    // Forgets what connecting sent, so that each test starts with an empty record.
    recorder_.driver().clear();
  }

  // What reached the driver, queries left out (and transactions unless asked for).
  std::vector<std::string> statements(bool withTransactions) {
    std::vector<std::string> out;
    for (const std::string& sql : recorder_.driver().statements()) {
      // Searching from position 0 only makes this a prefix test. A ROLLBACK passes both filters,
      // so an unexpected one would show up in the compared list.
      if (sql.rfind("SELECT", 0) == 0) continue;
      if (!withTransactions && (sql == "BEGIN" || sql == "COMMIT")) continue;
      out.push_back(sql);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the data access goes first, while the driver and
  // the directory with its file still exist. Keep dataAccess_ last.
  ScopedDacRecordDriver recorder_;
  TempDir dir_;
  std::string file_;
  ReposDataAccessPtr dataAccess_;
};

TEST_F(RdaCode14Test, TablesAreKeyedByAPrimaryIndex) {
  // The options hold only a pointer into this vector, so it must live until createTables has
  // returned.
  const std::vector<ReposColumnDef> rows = reposTableDefRowsOf({"FLDSET", "TRIG"});
  TableCreateOptions options;
  options.create = true;
  options.declarePrimaryKeys = true;
  options.explicitColumns = rows.data();
  ASSERT_TRUE(dataAccess_->createTables(options)) << dataAccess_->getLastError().str();
  const std::vector<std::string> s = statements(false);
  // Guards the subscripts below. A table's indexes directly follow its CREATE TABLE, so the second
  // table is at position 2.
  ASSERT_GE(s.size(), 5u) << ::testing::PrintToString(s);
  // The indexed key FS_ID gets no index of its own and is no declared key: it is the table's
  // primary index.
  EXPECT_EQ(s[0], "CREATE TABLE \"FLDSET\" (FS_ID INTEGER, FS_DESC VARCHAR) PRIMARY INDEX (FS_ID)");
  EXPECT_EQ(s[1], "CREATE INDEX ZR146 ON FLDSET(FS_DESC)");
  // A table without key column is keyed by an identity column.
  EXPECT_EQ(s[2],
            "CREATE TABLE \"TRIG\" (EX_ID INTEGER, RU_ID INTEGER, TR_CNT INTEGER, TDPIFLD INTEGER "
            "GENERATED BY DEFAULT AS IDENTITY (START WITH 1 INCREMENT BY 1 MAXVALUE 2147483647 NO "
            "CYCLE)) PRIMARY INDEX (TDPIFLD)");
}

// Each DDL statement is followed by a COMMIT and a new BEGIN, so a caller's transaction is split
// at that point and an earlier table or index can no longer be rolled back with it. The last
// COMMIT comes from endTransaction.
TEST_F(RdaCode14Test, SingleTablesAndIndexesCommitInsideATransaction) {
  ASSERT_TRUE(dataAccess_->beginTransaction());
  // Removes the opening BEGIN, which is why the expected list starts with the CREATE TABLE.
  recorder_.driver().clear();
  // The key column is given length 0 and comes out as VARCHAR(200), the MAXTEXTLEN of the
  // connection.
  ASSERT_TRUE(dataAccess_->createTable(ZrbString("FRQDST4"),
                                       {{ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 0, true},
                                        {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false}}))
      << dataAccess_->getLastError().str();
  ASSERT_TRUE(dataAccess_->createFrequencyIndexes(3)) << dataAccess_->getLastError().str();
  ASSERT_TRUE(dataAccess_->endTransaction(true));
  EXPECT_THAT(statements(true),
              ElementsAre("CREATE TABLE \"FRQDST4\" (FR_VALUE VARCHAR(200) CASESPECIFIC, FR_COUNT "
                          "INTEGER) PRIMARY INDEX (FR_VALUE)",
                          "COMMIT", "BEGIN", "CREATE INDEX F3C ON FRQDST3(fr_count)", "COMMIT",
                          "BEGIN", "COMMIT"))
      << "the key column is the primary index: no fr_value index";
}

// The specification's commands replace the generated DDL; a failing one falls back to it.
class RdaCreateSpecTest : public RdaDdlTest {
 protected:
  // The file is written and its path configured before the base SetUp runs, so the setting is in
  // place for whatever that opens. The stream is a temporary: it is closed, and the text flushed,
  // at the end of its statement. In the commands %t becomes the table, %f the field list and %i
  // the index name, while %c leaves nothing in the statements expected below. The command for
  // FAILT is cut off after the parenthesis, so SQLite rejects it.
  void SetUp() override {
    spec_ = dir_.file("spec.xml");
    std::ofstream(spec_) << R"(<zorvanexdocument class="ZrCreateSpec" version="1.0">
  <dbtype name="*">
    <schemaspec name="*">
      <tablespec name="*SPECT">
        <value idx="0">CREATE TABLE %t%c (%f)</value>
        <indexspec><value>CREATE INDEX %i ON %t(%f)</value></indexspec>
      </tablespec>
      <tablespec name="*FAILT">
        <value idx="0">CREATE TABLE %t (</value>
      </tablespec>
    </schemaspec>
  </dbtype>
</zorvanexdocument>
)";
    config_.set("REPOS/CREATE_SPEC_PATH", spec_);
    RdaDdlTest::SetUp();
  }

  TempDir dir_;
  std::string spec_;
  ScopedConfig config_;
};

TEST_P(RdaCreateSpecTest, CommandsReplaceTheTableAndIndexDdl) {
  // Declared before the connection that reports to it, and so destroyed after it.
  TraceRecorder trace;
  ReposDataAccessPtr traced = connectTraced(&trace);
  // The empty row stands between the rows of the two tables. The 903 of column B returns in its
  // index name, ZR903.
  const std::vector<ReposColumnDef> rows{
      {"SPECT", "A", ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""},
      {"SPECT", "B", ZRB_TYPE_STRING, 0, RCF_INDEXED, 0, 0, 903, ""},
      {},
      {"FAILT", "A", ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""},
  };
  LogCapture log;
  ASSERT_TRUE(traced->createTables(setOfRows(rows))) << traced->getLastError().str();
  // The missing quotes show that the specification's command was used: the generated statement, as
  // for FAILT below, quotes the table name.
  EXPECT_THAT(trace.lines, ::testing::Contains("CREATE TABLE SPECT (A INTEGER, B VARCHAR)"));
  EXPECT_THAT(trace.lines, ::testing::Contains("CREATE INDEX ZR903 ON SPECT(B)"));
  EXPECT_THAT(trace.lines, ::testing::Contains("CREATE TABLE FAILT ("));
  EXPECT_THAT(trace.lines, ::testing::Contains("CREATE TABLE \"FAILT\" (A INTEGER)"))
      << "a failing command falls back to the generated statement";
  // A check hands the field list with quoted names.
  std::vector<ReposColumnDef> more(rows.begin(), rows.begin() + 2);
  more.push_back({"SPECT", "C", ZRB_TYPE_INTEGER, 0, 0, 0, 0, 0, ""});
  // With the table gone, the check has to create SPECT anew, now with column C, and goes through
  // the specification's command again. Clearing the trace leaves only the lines of that check to
  // search.
  ASSERT_TRUE(traced->paramExec(ZrbString("DROP TABLE SPECT"), nullptr));
  trace.lines.clear();
  ASSERT_TRUE(traced->checkTables(setOfRows(more))) << traced->getLastError().str();
  EXPECT_THAT(trace.lines, ::testing::Contains(
                               "CREATE TABLE SPECT (\"A\" INTEGER, \"B\" VARCHAR, \"C\" INTEGER)"));
}

INSTANTIATE_TEST_SUITE_P(DriverFile, RdaCreateSpecTest, ::testing::Values(RdaEngine::kDacSqlite),
                         rdaEngineName);

}  // namespace
