// Migrating old profile stores into new file repositories: the readers of each old table at each
// version, and the copy of a whole store (catalogue tables, then per-field frequency tables).
// Every old store is built here by SQL at the version a case needs.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define ZR_LEAK_CHECK 1
#else
#define ZR_LEAK_CHECK 0
#endif

#include "admin/profile_store_readers.h"
#include "admin/repository_impl.h"
#include "platform/sqlite/zr_sqlite.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/long_run.h"
#include "tests/support/scoped_config.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace {

// Answers every status question with true, except the one it is told to refuse.
class RecordingCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString& message) override {
    return message.str() != refuse || ++refused != refuseAt;
  }
  void trace(const ZrbString& message) override { traces.push_back(message.str()); }
  bool traced(const std::string& part) const {
    return std::any_of(traces.begin(), traces.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
  }
  std::vector<std::string> traces;
  std::string refuse;
  int refuseAt = 1;  // the how-manieth question refuse names is answered false
  int refused = 0;
};

// An old profile store file: INFO with its version as a real, then the statements given.
void makeOldStore(const std::string& path, double version, const std::vector<std::string>& sql) {
  SqlitePtr<SqliteDatabase> store(createSqliteDatabase(path));
  ASSERT_NE(store, nullptr) << getSqliteErrorMessage(path).str();
  ASSERT_TRUE(store->execute("CREATE TABLE info (i_type TEXT, i_version REAL)"));
  SqlitePtr<SqliteStatement> info(
      store->prepare("INSERT INTO info VALUES ('PROFILE_RESULTSET', ?)"));
  ASSERT_TRUE(info->bindDouble(0, version));
  ASSERT_TRUE(info->execute());
  for (const std::string& statement : sql)
    ASSERT_TRUE(store->execute(statement)) << statement << ": " << store->getErrorMessage().str();
}

// Fills an old table made last with `rows` rows of a 300-character text, so that it spans several
// pages of the file and owns its last one: each row's number goes into idColumn, its text into
// textColumn.
std::string filledTable(const std::string& table, const std::string& idColumn,
                        const std::string& textColumn, int rows = 120) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(rows) + ") INSERT INTO " + table + " (" + idColumn + ", " + textColumn +
         ") SELECT i, printf('%0300d', i) FROM n";
}

// Overwrites the page-type byte of the file's last page: the engine reads the pages before it,
// then reports the file damaged.
void damageLastPage(const std::string& path) {
  int64_t pageSize = 0;
  int64_t pages = 0;
  {
    SqlitePtr<SqliteDatabase> store(openSqliteDatabase(path));
    ASSERT_NE(store, nullptr) << getSqliteErrorMessage(path).str();
    ZrbDatavar value;
    ASSERT_TRUE(store->querySingleValue("PRAGMA page_size", &value));
    pageSize = value.asInt64();
    ASSERT_TRUE(store->querySingleValue("PRAGMA page_count", &value));
    pages = value.asInt64();
  }
  ASSERT_GT(pages, 2);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((pages - 1) * pageSize);
  file.put('\0');
  ASSERT_TRUE(file.good());
}

// How many rows of table the engine gives before it fails; -1 when every row reads.
int rowsBeforeFailure(const std::string& path, const std::string& table) {
  SqlitePtr<SqliteDatabase> store(openSqliteDatabase(path));
  EXPECT_NE(store, nullptr) << getSqliteErrorMessage(path).str();
  if (store == nullptr) return -1;
  SqlitePtr<SqliteCursor> cursor(store->query("SELECT * FROM " + table));
  EXPECT_NE(cursor, nullptr) << store->getErrorMessage().str();
  if (cursor == nullptr) return -1;
  int rows = 0;
  for (int step = cursor->next(); step != kSqliteCursorEnd; step = cursor->next()) {
    if (step == kSqliteCursorError) return rows;
    ++rows;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The readers alone.

TEST(TableReadTest, EachTableIsReadByTheSelectOfItsVersion) {
  struct Case {
    const char* key;
    double version;
    const char* tableName;    // given to prepare; the key when null
    const char* select;       // null: no reader; "": the reader makes its row up
    const char* source = "";  // the old table the SELECT reads
  };
  const double justBelow14 = std::nextafter(1.4, 0.0);
  const Case cases[] = {
      {"INFO", 2.0, nullptr, nullptr},
      {"UCURID", 2.0, nullptr, nullptr},
      {"folder", 2.0, nullptr, nullptr},
      {"REPORT", 2.0, nullptr, ""},
      {"JOB", 1.3, nullptr, ""},
      {"JOB", 1.4, nullptr, "select job_id, 1 as rpt_id, job_date, job_desc from job", "job"},
      {"JOB", justBelow14, nullptr, "select job_id, 1 as rpt_id, job_date, job_desc from job",
       "job"},
      {"DSN", 1.3, nullptr,
       "select dsn_id, 1 as job_id, dsn_name, dsn_conn, 'N' as dsn_tf from dsn", "dsn"},
      {"DSN", 1.5, nullptr, "select dsn_id, job_id, dsn_name, dsn_conn, 'N' as dsn_tf from dsn",
       "dsn"},
      {"DSN", 1.6, nullptr,
       "select dsn_id, job_id, dsn_name, dsn_conn, dsn_textfile as dsn_tf from dsn", "dsn"},
      {"JOBCFG", 1.3, nullptr, "select 1 as job_id, v_key, v_value from key_values", "key_values"},
      {"JOBCFG", 1.4, nullptr, "SELECT JOB_ID,JC_KEY,JC_VALUE FROM JOBCFG", "JOBCFG"},
      {"PKFK", 1.0, nullptr, nullptr},
      {"PKFK", 1.1, nullptr, "select fld_id, pf_fld_id, pf_percent from pkfk", "pkfk"},
      {"EXELOG", 1.1, nullptr, nullptr},
      {"TBLNOT", 1.3, nullptr, nullptr},
      {"TBLNOT", 1.7, nullptr,
       "select tn_id, tbl_id, tn_type, tn_note, tn_user, tn_date, 0 as ncat_id from tbl_notes",
       "tbl_notes"},
      {"fldnot", 1.8, nullptr,
       "select fn_id, fld_id, fn_note, fn_user, fn_date, ncat_id from fld_notes", "fld_notes"},
      {"ALPROP", 1.4, nullptr, nullptr},
      {"ALPROP", 1.5, nullptr, "SELECT AL_ID,AP_NAME,AP_VALUE FROM ALPROP", "ALPROP"},
      {"NOTCAT", 1.7, nullptr, nullptr},
      {"NOTCAT", 1.8, nullptr, "select ncat_id, ncat_desc from note_cat", "note_cat"},
      {"REDUN2", 1.9, nullptr,
       "select fld_id, r_fld_id, r_left, r_common as r_cmnlft, r_right, 0 as r_cmnrgt from redun",
       "redun"},
      {"REDUN2", 2.0, nullptr,
       "select fld_id, r_fld_id, r_left, r_cmn_left, r_right, r_cmn_right from redun2", "redun2"},
      {"FRQDST12", 1.8, "frqdist12", "select fr_value, fr_count from frqdist where fld_id = 12",
       "frqdist"},
      {"frqdst12", 1.9, "frqdist12", "select fr_value, fr_count from frqdist12", "frqdist12"},
      {"XTABLE", 1.0, nullptr, "SELECT A,B FROM XTABLE", "XTABLE"},
  };
  TempDir dir;
  const std::string path = dir.file("empty.db");
  SqlitePtr<SqliteDatabase> source(createSqliteDatabase(path));
  ASSERT_NE(source, nullptr);
  SqlitePtr<SqliteDatabase> target(createSqliteDatabase(":memory:"));
  ASSERT_TRUE(target->execute("CREATE TABLE T (A, B, C)"));
  SqlitePtr<SqliteStatement> insert(target->prepare("INSERT INTO T VALUES (?, ?, ?)"));
  DummyCallback callback;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.version));
    TableRead* reader = createTableReader(ZrbString(c.key), c.version);
    if (c.select == nullptr) {
      EXPECT_EQ(reader, nullptr);
      continue;
    }
    ASSERT_NE(reader, nullptr);
    // Only the made-up rows prepare on a store without tables; every text is built either way.
    const std::vector<ZrbString> columns =
        std::string(c.key) == "JOBCFG"   ? std::vector<ZrbString>{"JOB_ID", "JC_KEY", "JC_VALUE"}
        : std::string(c.key) == "ALPROP" ? std::vector<ZrbString>{"AL_ID", "AP_NAME", "AP_VALUE"}
                                         : std::vector<ZrbString>{"A", "B"};
    const bool prepared = reader->prepare(c.version, source.get(), insert.get(), &columns,
                                          ZrbString(c.tableName ? c.tableName : c.key), &callback);
    EXPECT_EQ(prepared, *c.select == '\0');
    EXPECT_EQ(reader->selectText().str(), c.select);
    EXPECT_EQ(reader->sourceTable().str(), c.source);
    reader->finish();
  }
}

// Values keep their storage class; parameters the SELECT does not fill stay NULL; a refused
// INSERT stops the rows with the engine's reason.
TEST(TableReadTest, RowsKeepTheirTypesAndARefusedInsertGivesItsReason) {
  TempDir dir;
  const std::string path = dir.file("old.db");
  makeOldStore(path, 2.0,
               {"CREATE TABLE XTABLE (A, B, C)", "INSERT INTO XTABLE VALUES (7, 2.5, 'seven')",
                "INSERT INTO XTABLE VALUES (NULL, x'41', '007')"});
  SqlitePtr<SqliteDatabase> source(openSqliteDatabase(path));
  SqlitePtr<SqliteDatabase> target(createSqliteDatabase(":memory:"));
  ASSERT_TRUE(target->execute("CREATE TABLE XTABLE (A, B, C, D)"));
  SqlitePtr<SqliteStatement> insert(target->prepare("INSERT INTO XTABLE VALUES (?, ?, ?, ?)"));
  const std::vector<ZrbString> columns{"A", "B", "C", "D"};
  RecordingCallback callback;

  // D is not in the old table: the plain SELECT names it and fails; a reader with its own
  // SELECT of three columns leaves D NULL.
  TableRead* plain = createTableReader(ZrbString("XTABLE"), 2.0);
  EXPECT_FALSE(
      plain->prepare(2.0, source.get(), insert.get(), &columns, ZrbString("XTABLE"), &callback));
  EXPECT_TRUE(callback.traced("SELECT A,B,C,D FROM XTABLE"));
  EXPECT_TRUE(callback.traced("no such column"));
  plain->finish();

  const std::vector<ZrbString> three{"A", "B", "C"};
  TableRead* reader = createTableReader(ZrbString("XTABLE"), 2.0);
  ASSERT_TRUE(
      reader->prepare(2.0, source.get(), insert.get(), &three, ZrbString("XTABLE"), &callback));
  bool readError = true;
  int rows = 0;
  while (reader->nextRow(readError)) ++rows;
  EXPECT_EQ(rows, 2);
  EXPECT_FALSE(readError);
  EXPECT_TRUE(reader->insertError().isEmpty());
  reader->finish();
  SqlitePtr<SqliteCursor> copied(target->queryAll(
      "SELECT typeof(A) || ':' || ifnull(A, '') || '|' || typeof(B) || '|' || typeof(C) || ':' || "
      "C || '|' || typeof(D) FROM XTABLE ORDER BY rowid"));
  std::vector<std::string> got;
  while (copied->next() == kSqliteCursorRow) got.push_back(copied->getText(0).str());
  EXPECT_EQ(got, (std::vector<std::string>{"integer:7|real|text:seven|null",
                                           "null:|text|text:007|null"}));

  ASSERT_TRUE(target->execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON XTABLE BEGIN SELECT RAISE(ABORT, 'row refused'); "
      "END"));
  reader = createTableReader(ZrbString("XTABLE"), 2.0);
  ASSERT_TRUE(
      reader->prepare(2.0, source.get(), insert.get(), &three, ZrbString("XTABLE"), &callback));
  EXPECT_FALSE(reader->nextRow(readError));
  EXPECT_FALSE(readError);
  EXPECT_NE(reader->insertError().str().find("row refused"), std::string::npos)
      << reader->insertError().str();
  reader->finish();
}

// ---------------------------------------------------------------------------------------------
// Whole stores copied into a new file repository by moveSqliteData.

class ProfileMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(RepositoryEngine::kSqliteFile, &skipReason);
    ASSERT_NE(fresh_, nullptr) << skipReason;
    fresh_->admin().setStatusCallback(&callback_);
    ASSERT_TRUE(fresh_->reopen(false));
    oldPath_ = dir_.file("old" + std::to_string(++stores_) + ".db");
  }

  bool migrate() {
    callback_.traces.clear();
    return fresh_->impl().moveSqliteData(ZrbString(oldPath_), ZrbString(fresh_->file()));
  }
  std::string lastError() { return fresh_->impl().getErrorMessage().str(); }
  std::vector<std::string> rows(const std::string& sql) { return fresh_->rows(sql); }
  std::vector<std::string> tablesLike(const std::string& pattern) {
    return rows("SELECT name FROM sqlite_master WHERE type='" + std::string("table") +
                "' AND name LIKE '" + pattern + "' ORDER BY name");
  }

  TempDir dir_;
  TempDir noTableSets_;
  ScopedConfig config_{{"REPOS/TABLE_LIST_PATH", noTableSets_.path().string()}};
  int stores_ = 0;
  std::string oldPath_;
  std::unique_ptr<FreshRepository> fresh_;
  RecordingCallback callback_;
};

std::string fldColumns(bool withMet23) {
  std::string columns = "dsn_id, tbl_id, fld_id, fld_type, fld_name";
  for (int i = 0; i < (withMet23 ? 24 : 23); ++i) columns += ", met_" + std::to_string(i);
  return columns;
}

TEST_F(ProfileMigrationTest, Version13MakesUpWhatTheStoreLacks) {
  makeOldStore(
      oldPath_, 1.3,
      {"CREATE TABLE key_values (v_key, v_value)", "INSERT INTO key_values VALUES ('k1', 'v1')",
       "CREATE TABLE dsn (dsn_id, dsn_name, dsn_conn)",
       "INSERT INTO dsn VALUES (4, 'source', 'DSN=x')",
       "CREATE TABLE tbl (dsn_id, tbl_id, tbl_schema, tbl_name, tbl_filter, tbl_filter_expr, "
       "tbl_tot_rows, tbl_tot_filtered, tbl_sample_int)",
       "INSERT INTO tbl VALUES (4, 5, 's', 't', '', '', 10, 10, 3)",
       "CREATE TABLE fld (" + fldColumns(false) + ")",
       "INSERT INTO fld (dsn_id, tbl_id, fld_id, fld_type, fld_name, met_22) VALUES (4, 5, 6, "
       "'S', 'f', 'm22')",
       "CREATE TABLE pkfk (fld_id, pf_fld_id, pf_percent)", "INSERT INTO pkfk VALUES (6, 6, 50)",
       "CREATE TABLE fld_prop (dsn_id, tbl_id, fld_id, pr_name, pr_value)",
       "INSERT INTO fld_prop VALUES (4, 5, 6, 'p', 'q')",
       "CREATE TABLE redun (fld_id, r_fld_id, r_left, r_common, r_right)",
       "INSERT INTO redun VALUES (6, 6, 1, 2, 3)",
       "CREATE TABLE exec_log (el_id, dsn_id, tbl_id, el_task, el_status, el_seconds, "
       "el_message)",
       "INSERT INTO exec_log VALUES (1, 4, 5, 'task', 0, 1.5, 'done')",
       // Tables of later versions, which a 1.3 store does not read even when they are there.
       "CREATE TABLE tbl_notes (tn_id, tbl_id, tn_type, tn_note, tn_user, tn_date)",
       "INSERT INTO tbl_notes VALUES (1, 5, 0, 'n', 'u', 1.0)",
       "CREATE TABLE note_cat (ncat_id, ncat_desc)", "INSERT INTO note_cat VALUES (0, 'old')"});
  const double before = ZrbDate::currentDate().asDouble();
  ASSERT_TRUE(migrate()) << lastError();

  const std::vector<std::string> report =
      rows("SELECT RPT_ID, FLDR_ID, RPT_NAME, RPT_USER, RPT_CRDT = RPT_MODT, RPT_CRDT >= " +
           std::to_string(before - 1e-6) + " FROM REPORT");
  EXPECT_EQ(report, (std::vector<std::string>{"1|0|Default|UPGRADE|1|1"}));
  EXPECT_EQ(rows("SELECT JOB_ID, RPT_ID, JOB_DESC, JOB_DATE >= " + std::to_string(before - 1e-6) +
                 " FROM JOB"),
            (std::vector<std::string>{"1|1|Default|1"}));
  EXPECT_EQ(rows("SELECT * FROM JOBCFG"), (std::vector<std::string>{"1|k1|v1"}));
  EXPECT_EQ(rows("SELECT DSN_ID, JOB_ID, DSN_NAME, DSN_TF FROM DSN"),
            (std::vector<std::string>{"4|1|source|N"}));
  EXPECT_EQ(rows("SELECT TBL_ID, TBL_SINT FROM TBL"), (std::vector<std::string>{"5|3"}));
  EXPECT_EQ(rows("SELECT FLD_ID, MET_22, MET_23 FROM FLD"), (std::vector<std::string>{"6|m22|0"}));
  EXPECT_EQ(rows("SELECT * FROM PKFK"), (std::vector<std::string>{"6|6|50"}));
  EXPECT_EQ(rows("SELECT FLD_ID, PR_NAME, PR_VALUE FROM FLDPRP"),
            (std::vector<std::string>{"6|p|q"}));
  EXPECT_EQ(rows("SELECT * FROM REDUN2"), (std::vector<std::string>{"6|6|1|2|3|0"}));
  EXPECT_EQ(rows("SELECT EL_ID, EL_TASK, EL_MSG FROM EXELOG"),
            (std::vector<std::string>{"1|task|done"}));
  // (The catalogue has no CHART table today, so there is nothing of it to check.)
  for (const char* key : {"TBLNOT", "FLDNOT", "ALERT", "TFINF", "TFFINF"})
    EXPECT_EQ(fresh_->count(key), 0) << key;
  // The new repository's own note category stays alone.
  EXPECT_EQ(rows("SELECT NCAT_ID, NCAT_DSC FROM NOTCAT"), (std::vector<std::string>{"0|General"}));
  // Monitor tables are never asked for.
  EXPECT_TRUE(callback_.traced("INSERT INTO \"JOB\""));
  EXPECT_FALSE(callback_.traced("INSERT INTO \"RULE\""));
}

TEST_F(ProfileMigrationTest, QuerySourceFilterBecomesItsSqlBelow18) {
  struct Case {
    double version;
    std::vector<std::string> expected;  // TBL_NM|TBL_FEXP|TBL_FSQL by TBL_ID
  };
  const Case cases[] = {
      {1.7, {"||select 1", "t|a > 1|"}},
      {1.8, {"|select 1|sql1", "t|a > 1|sql2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SetUp();
    const bool hasSql = c.version >= 1.8;
    makeOldStore(
        oldPath_, c.version,
        {std::string("CREATE TABLE tbl (dsn_id, tbl_id, tbl_schema, tbl_name, tbl_filter, "
                     "tbl_filter_expr, ") +
             (hasSql ? "tbl_filter_sql, " : "") + "tbl_tot_rows, tbl_tot_filtered, tbl_sample_int)",
         hasSql ? "INSERT INTO tbl VALUES (1, 1, '', '', '', 'select 1', 'sql1', 0, 0, 1)"
                : "INSERT INTO tbl VALUES (1, 1, '', '', '', 'select 1', 0, 0, 1)",
         hasSql ? "INSERT INTO tbl VALUES (1, 2, '', 't', '', 'a > 1', 'sql2', 0, 0, 1)"
                : "INSERT INTO tbl VALUES (1, 2, '', 't', '', 'a > 1', 0, 0, 1)"});
    ASSERT_TRUE(migrate()) << lastError();
    EXPECT_EQ(rows("SELECT TBL_NM, TBL_FEXP, TBL_FSQL FROM TBL ORDER BY TBL_ID"), c.expected);
  }
}

TEST_F(ProfileMigrationTest, SharedFrequencyTableBecomesOneTablePerField) {
  makeOldStore(
      oldPath_, 1.8,
      {"CREATE TABLE frqdist (fld_id INTEGER, fr_value, fr_count)",
       "INSERT INTO frqdist VALUES (3, '007', 2)", "INSERT INTO frqdist VALUES (3, 'b', 1)",
       "INSERT INTO frqdist VALUES (12, 42, 5)"});
  ASSERT_TRUE(migrate()) << lastError();
  EXPECT_EQ(tablesLike("FRQDST_%"), (std::vector<std::string>{"FRQDST12", "FRQDST3"}));
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='FRQDST3' ORDER "
                 "BY name"),
            (std::vector<std::string>{"FRQDST3_fr_count", "FRQDST3_fr_value"}));
  EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='FRQDST12'"),
            (std::vector<std::string>{"2"}));

  // Read back through the data access: values are texts, counts integers, fr_mcval empty.
  ReposCursorPtr cursor(
      fresh_->dataAccess().paramSelect("SELECT fr_value, fr_count, fr_mcval FROM FRQDST3 ORDER BY "
                                       "fr_count DESC"));
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getValue(0).getType(), ZRB_TYPE_STRING);
  EXPECT_EQ(cursor->getString(0).str(), "007");
  EXPECT_EQ(cursor->getInt(1), 2);
  EXPECT_TRUE(cursor->isNull(2));
  EXPECT_EQ(rows("SELECT fr_value, typeof(fr_value) FROM FRQDST12"),
            (std::vector<std::string>{"42|text"}));
}

TEST_F(ProfileMigrationTest, PerFieldFrequencyTablesAreFoundByName) {
  struct Case {
    double version;
    const char* redundancy;  // the old table and its columns
    const char* redundancyRow;
  };
  const Case cases[] = {
      {1.9, "CREATE TABLE redun (fld_id, r_fld_id, r_left, r_common, r_right)",
       "INSERT INTO redun VALUES (1, 2, 3, 4, 5)"},
      {2.0, "CREATE TABLE redun2 (fld_id, r_fld_id, r_left, r_cmn_left, r_right, r_cmn_right)",
       "INSERT INTO redun2 VALUES (1, 2, 3, 4, 5, 6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SetUp();
    makeOldStore(
        oldPath_, c.version,
        {c.redundancy, c.redundancyRow, "CREATE TABLE frqdist (fr_value, fr_count)",
         "INSERT INTO frqdist VALUES ('shared', 1)", "CREATE TABLE frqdist5 (fr_value, fr_count)",
         "INSERT INTO frqdist5 VALUES ('five', 5)", "CREATE TABLE FRQDIST9 (fr_value, fr_count)",
         "INSERT INTO FRQDIST9 VALUES ('nine', 9)", "CREATE TABLE frqdist7x (fr_value, fr_count)",
         "CREATE TABLE \"frqdist8'x\" (fr_value, fr_count)",
         "CREATE TABLE frqdist99999999999 (fr_value, fr_count)"});
    ASSERT_TRUE(migrate()) << lastError();
    EXPECT_EQ(tablesLike("FRQDST_%"), (std::vector<std::string>{"FRQDST5", "FRQDST9"}));
    EXPECT_EQ(rows("SELECT * FROM FRQDST5"), (std::vector<std::string>{"five|5|NULL"}));
    EXPECT_EQ(rows("SELECT * FROM FRQDST9"), (std::vector<std::string>{"nine|9|NULL"}));
    for (const char* skipped : {"frqdist7x", "frqdist8'x", "frqdist99999999999"})
      EXPECT_TRUE(callback_.traced(std::string("Frequency table ") + skipped + " skipped"))
          << skipped;
    EXPECT_EQ(rows("SELECT * FROM REDUN2"),
              (std::vector<std::string>{c.version < 2.0 ? "1|2|3|4|5|0" : "1|2|3|4|5|6"}));
  }
}

TEST_F(ProfileMigrationTest, MissingOldTablesAreNotedAndPassedOver) {
  makeOldStore(oldPath_, 2.0,
               {"CREATE TABLE job (job_id, job_date, job_desc)",
                "INSERT INTO job VALUES (8, 1.0, 'eight')"});
  ASSERT_TRUE(migrate()) << lastError();
  EXPECT_TRUE(callback_.traced("RL1290:"));
  const auto keyval =
      std::find_if(callback_.traces.begin(), callback_.traces.end(), [](const std::string& line) {
        return line.starts_with("RL1290:") && line.find("KEYVAL") != std::string::npos;
      });
  EXPECT_NE(keyval, callback_.traces.end());
  EXPECT_EQ(rows("SELECT JOB_ID, RPT_ID, JOB_DESC FROM JOB"),
            (std::vector<std::string>{"8|1|eight"}));
  EXPECT_TRUE(lastError().starts_with("RL1290:")) << lastError();
  // Without a frequency table nothing is listed, and the copy still ends well.
  EXPECT_TRUE(tablesLike("FRQDST_%").empty());
}

TEST_F(ProfileMigrationTest, OldNoteCategoryZeroReplacesTheSeedRow) {
  struct Case {
    const char* label;
    std::vector<std::string> oldRows;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"with row 0",
       {"(0, 'Old zero')", "(1, 'one')", "(2, 'two')"},
       {"0|Old zero", "1|one", "2|two"}},
      {"without row 0", {"(1, 'one')", "(2, 'two')"}, {"0|General", "1|one", "2|two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    std::vector<std::string> sql{"CREATE TABLE note_cat (ncat_id, ncat_desc)"};
    for (const std::string& row : c.oldRows) sql.push_back("INSERT INTO note_cat VALUES " + row);
    makeOldStore(oldPath_, 1.8, sql);
    ASSERT_TRUE(migrate()) << lastError();
    EXPECT_EQ(rows("SELECT NCAT_ID, NCAT_DSC FROM NOTCAT ORDER BY NCAT_ID"), c.expected);
  }
}

TEST_F(ProfileMigrationTest, RefusedRowFailsWithTheEnginesReason) {
  makeOldStore(oldPath_, 2.0,
               {"CREATE TABLE dsn (dsn_id, job_id, dsn_name, dsn_conn, dsn_textfile)",
                "INSERT INTO dsn VALUES (1, 1, 'a', 'b', 'N')",
                "INSERT INTO dsn VALUES (2, 1, 'c', 'd', 'N')"});
  ASSERT_TRUE(fresh_->exec(
      "CREATE TRIGGER refuse_dsn BEFORE INSERT ON DSN WHEN NEW.DSN_ID = 2 BEGIN SELECT "
      "RAISE(ABORT, 'disk is full, say'); END"));
  EXPECT_FALSE(migrate());
  EXPECT_TRUE(lastError().starts_with("RL1317:")) << lastError();
  EXPECT_NE(lastError().find("disk is full, say"), std::string::npos) << lastError();
  EXPECT_TRUE(callback_.traced(lastError()));
  // The table's transaction is rolled back whole.
  EXPECT_EQ(fresh_->count("DSN"), 0);
}

// A table the old store has but cannot read as its version lays it out, or whose rows cannot all
// be read, fails the copy with the engine's reason: the rows read before the damaged page are
// rolled back, never kept as the whole table, and no such table is passed over as missing.
TEST_F(ProfileMigrationTest, UnreadableOldTableFailsWithTheEnginesReason) {
  struct Case {
    const char* label;
    double version;
    std::vector<std::string> sql;  // a damaged table is made last
    const char* damaged;           // the old table whose last page is damaged; null: none
    const char* error;             // prefix of the last error
    const char* reason;            // part of the engine's reason in it
    const char* newTable;          // the new table left without rows; null: none is made
  };
  const std::vector<std::string> twoFields{"CREATE TABLE job (job_id, job_date, job_desc)",
                                           "INSERT INTO job VALUES (8, 1.0, 'e')",
                                           "CREATE TABLE fld (" + fldColumns(true) + ")",
                                           "INSERT INTO fld (fld_id, fld_name) VALUES (1, 'a')",
                                           "INSERT INTO fld (fld_id, fld_name) VALUES (2, 'b')"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), twoFields.begin(), twoFields.end());
    return more;
  };
  const Case cases[] = {
      {"catalogue table",
       2.0,
       {"CREATE TABLE job (job_id, job_date, job_desc)", "INSERT INTO job VALUES (8, 1.0, 'e')",
        "CREATE TABLE fld (" + fldColumns(true) + ")", filledTable("fld", "fld_id", "fld_name")},
       "fld",
       "RL1291:",
       "malformed",
       "FLD"},
      {"per-field frequency table",
       2.0,
       {"CREATE TABLE frqdist9 (fr_value, fr_count)",
        filledTable("frqdist9", "fr_count", "fr_value")},
       "frqdist9",
       "RL1293:",
       "malformed",
       "FRQDST9"},
      {"shared frequency table",
       1.8,
       {"CREATE TABLE frqdist (fld_id INTEGER, fr_value, fr_count)",
        filledTable("frqdist", "fld_id", "fr_value")},
       "frqdist",
       "RL1320:",
       "malformed",
       nullptr},
      {"a column renamed", 2.0, with({"ALTER TABLE fld RENAME COLUMN met_7 TO met_x"}), nullptr,
       "RL1291:", "no such column: met_7", "FLD"},
      {"a column dropped", 2.0, with({"ALTER TABLE fld DROP COLUMN met_3"}), nullptr,
       "RL1291:", "no such column: met_3", "FLD"},
      {"a view of another layout in the table's place", 2.0,
       with({"ALTER TABLE fld RENAME TO fld_rows",
             "CREATE VIEW fld AS SELECT fld_id FROM fld_rows"}),
       nullptr, "RL1291:", "no such column", "FLD"},
      {"a column renamed, the table's name in capitals",
       1.3,
       {"CREATE TABLE DSN (dsn_id, dsn_name, dsn_connection)",
        "INSERT INTO DSN VALUES (4, 'a', 'b')"},
       nullptr,
       "RL1291:",
       "no such column: dsn_conn",
       "DSN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(makeOldStore(oldPath_, c.version, c.sql));
    if (c.damaged != nullptr) {
      ASSERT_NO_FATAL_FAILURE(damageLastPage(oldPath_));
      ASSERT_GT(rowsBeforeFailure(oldPath_, c.damaged), 0) << "the damage lies part way";
    }

    EXPECT_FALSE(migrate());
    EXPECT_TRUE(lastError().starts_with(c.error)) << lastError();
    EXPECT_NE(lastError().find(c.reason), std::string::npos) << lastError();
    EXPECT_TRUE(callback_.traced(lastError()));
    if (c.newTable != nullptr) {
      EXPECT_EQ(fresh_->count(c.newTable), 0);
      const std::string named = std::string(" ") + c.newTable + " ";
      EXPECT_TRUE(std::none_of(callback_.traces.begin(), callback_.traces.end(),
                               [&](const std::string& line) {
                                 return line.starts_with("RL1290:") &&
                                        line.find(named) != std::string::npos;
                               }))
          << "passed over as missing";
    }
  }
}

TEST_F(ProfileMigrationTest, StoresThatCannotBeReadFailClearly) {
  struct Case {
    const char* label;
    std::vector<std::string> sql;  // run on a store whose INFO says 2.0
    bool noFile;
    const char* error;  // prefix of the last error
  };
  const Case cases[] = {
      {"no file", {}, true, ""},
      {"NULL version", {"UPDATE info SET i_version = NULL"}, false, "RL1289:"},
      {"no INFO row", {"DELETE FROM info"}, false, "RL1289:"},
      {"version not a number", {"UPDATE info SET i_version = 'new'"}, false, "RL1289:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    if (!c.noFile) makeOldStore(oldPath_, 2.0, c.sql);
    const std::vector<std::string> before = fresh_->rows("SELECT count(*) FROM sqlite_master");
    EXPECT_FALSE(migrate());
    EXPECT_TRUE(lastError().starts_with(c.error)) << lastError();
    EXPECT_FALSE(lastError().empty());
    EXPECT_EQ(fresh_->rows("SELECT count(*) FROM sqlite_master"), before);
  }
}

// ---------------------------------------------------------------------------------------------
// upgrade() of an old profile store opened from its file.

class ProfileStoreUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    admin_.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    ASSERT_NE(admin_, nullptr);
    admin_->setStatusCallback(&callback_);
    path_ = dir_.file("store.db");
  }

  // A 2.0 store with two jobs, a field and its frequency table.
  void makeStore(double version = 2.0, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> sql{"CREATE TABLE job (job_id, job_date, job_desc)",
                                 "INSERT INTO job VALUES (41, 1.0, 'a')",
                                 "INSERT INTO job VALUES (57, 2.0, 'b')",
                                 "CREATE TABLE fld (" + fldColumns(true) + ")",
                                 "INSERT INTO fld (fld_id, fld_name) VALUES (9, 'f')",
                                 "CREATE TABLE frqdist9 (fr_value, fr_count)",
                                 "INSERT INTO frqdist9 VALUES ('x', 3)"};
    sql.insert(sql.end(), extra.begin(), extra.end());
    makeOldStore(path_, version, sql);
  }
  ZrReleasePtr<Repository> open(bool requireCurrent = false) {
    ZrReleasePtr<Repository> repository(
        admin_->openFileRepository(ZrbString(path_), requireCurrent));
    EXPECT_NE(repository, nullptr) << admin_->getErrorMessage().str();
    return repository;
  }
  static int kindOf(Repository& repository) {
    int kind = -1;
    repository.getRepositoryType(nullptr, &kind, nullptr, nullptr);
    return kind;
  }
  static std::vector<std::string> column(Repository& repository, const std::string& sql) {
    ZrbString error;
    ReposCursorPtr cursor(repository.selectWithParameters(ZrbString(sql), &error, {}));
    EXPECT_NE(cursor, nullptr) << sql << ": " << error.str();
    std::vector<std::string> values;
    while (cursor != nullptr && cursor->next() == kReposCursorRow)
      values.push_back(cursor->getString(0).str());
    return values;
  }
  std::string backup() const { return path_ + ".backup"; }

  // In memory where the machine has it: every migration commits each table it copies.
  TempDir dir_{true};
  TempDir noTableSets_;
  ScopedConfig config_{{"REPOS/TABLE_LIST_PATH", noTableSets_.path().string()}};
  RecordingCallback callback_;
  ZrReleasePtr<RepositoryAdmin> admin_;
  std::string path_;
};

TEST_F(ProfileStoreUpgradeTest, StoreBecomesACurrentRepositoryWithItsOriginalBeside) {
  struct Case {
    const char* label;
    bool withAdmin;  // opened by the administration object, or by a repository object alone
    std::function<void()> earlier;  // what stands at the backup names before
    const char* keptAt;             // where the old store is kept
  };
  const Case cases[] = {
      {"opened by the administration object", true, [] {}, ".backup"},
      // An earlier backup may be the only copy of an older store: it stays as it is.
      {"opened without one, an earlier backup beside", false,
       [&] { dir_.write("store.db.backup", "an earlier backup"); }, ".backup.1"},
      {"earlier backup names taken by a folder and a file", true,
       [&] {
         std::filesystem::create_directories(backup() + "/inside");
         dir_.write("store.db.backup.1", "an earlier backup");
       },
       ".backup.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(path_);
    std::filesystem::remove_all(backup());
    std::filesystem::remove(backup() + ".1");
    std::filesystem::remove(backup() + ".2");
    makeStore();
    c.earlier();
    std::map<std::string, std::string> earlierFiles;
    for (const std::string& name : dir_.names()) {
      if (name.starts_with("store.db.backup") && std::filesystem::is_regular_file(dir_.file(name)))
        earlierFiles[name] = TempDir::read(dir_.file(name));
    }
    const bool earlierFolder = std::filesystem::is_directory(backup());
    const std::string oldBytes = TempDir::read(path_);
    ZrReleasePtr<Repository> repository;
    if (c.withAdmin) {
      repository = open();
    } else {
      auto* impl = new RepositoryImpl();
      repository.reset(impl);
      ZrbString error;
      ASSERT_TRUE(impl->init(0, nullptr, kRepositoryOpenFile, ZrbString(path_), ZrbString(""),
                             &callback_, &error))
          << error.str();
    }
    ASSERT_NE(repository, nullptr);
    ASSERT_EQ(kindOf(*repository), kRepositoryKindProfile);

    ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
    EXPECT_EQ(TempDir::read(path_ + c.keptAt), oldBytes);
    for (const auto& [name, bytes] : earlierFiles)
      EXPECT_EQ(TempDir::read(dir_.file(name)), bytes) << name;
    EXPECT_EQ(std::filesystem::is_directory(backup() + "/inside"), earlierFolder);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".migrating"));
    EXPECT_TRUE(repository->isCurrentVersion());
    EXPECT_EQ(column(*repository, "SELECT JOB_ID FROM JOB ORDER BY JOB_ID"),
              (std::vector<std::string>{"41", "57"}));
    EXPECT_EQ(column(*repository, "SELECT fr_value FROM FRQDST9"), (std::vector<std::string>{"x"}));
    // The counters continue after the migrated ids.
    int id = 0;
    ZrbString error;
    ASSERT_TRUE(repository->getNextId(ZrbString("JOB"), &id, &error)) << error.str();
    EXPECT_GT(id, 57);
    ASSERT_TRUE(repository->getNextId(ZrbString("FLD"), &id, &error)) << error.str();
    EXPECT_GT(id, 9);
    repository.reset();
    EXPECT_NE(open(true), nullptr) << "the path opens as a current repository";
  }
}

TEST_F(ProfileStoreUpgradeTest, FailedMigrationLeavesTheOldStoreWhereItWas) {
  SqlitePtr<SqliteDatabase> holder;  // another connection's open transaction
  struct Case {
    const char* label;
    std::function<void()> prepare;
    const char* error;  // prefix of the reason
  };
  const Case cases[] = {
      {"NULL version", [&] { makeStore(2.0, {"UPDATE info SET i_version = NULL"}); }, "RL1289:"},
      // The create asks about each table first, the migration next.
      {"creation stopped",
       [&] {
         makeStore();
         callback_.refuse = "Table JOB";
       },
       ""},
      {"migration stopped at a table",
       [&] {
         makeStore();
         callback_.refuse = "Table JOB";
         callback_.refuseAt = 2;
       },
       "RL1318:"},
      // Below 1.9 the field ids 5 and '5' both name FRQDST5.
      {"one frequency table made twice",
       [&] {
         makeStore(1.8, {"CREATE TABLE frqdist (fld_id, fr_value, fr_count)",
                         "INSERT INTO frqdist VALUES (5, 'a', 1)",
                         "INSERT INTO frqdist VALUES ('5', 'b', 2)"});
       },
       ""},
      // A folder cannot be cleared from the work file's name.
      {"work file's name taken by a folder",
       [&] {
         makeStore();
         std::filesystem::create_directories(path_ + ".migrating/inside");
       },
       "RL1321:"},
      // A writer that holds the old store's write lock for longer than the migration waits.
      {"a writer at work on the store",
       [&] {
         makeStore();
         config_.set("REPOS/SQLITE_BUSYTIMEOUT", "200");
         holder.reset(openSqliteDatabase(path_));
         ASSERT_NE(holder, nullptr);
         ASSERT_TRUE(holder->execute("BEGIN IMMEDIATE"));
         ASSERT_TRUE(holder->execute("INSERT INTO job VALUES (99, 3.0, 'c')"));
       },
       "RL1322:"},
      // A reader whose open transaction outlasts the wait of the replacement, which writes the
      // old file once the new repository is whole.
      {"a reader in an open transaction on the store",
       [&] {
         makeStore();
         config_.set("REPOS/SQLITE_BUSYTIMEOUT", "200");
         holder.reset(openSqliteDatabase(path_));
         ASSERT_NE(holder, nullptr);
         ZrbDatavar jobs;
         ASSERT_TRUE(holder->execute("BEGIN"));
         ASSERT_TRUE(holder->querySingleValue("SELECT count(*) FROM job", &jobs));
       },
       "RL1322:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + "-journal");
    std::filesystem::remove_all(path_ + ".migrating");
    callback_.refuse.clear();
    callback_.refused = 0;
    callback_.refuseAt = 1;
    c.prepare();
    const std::string oldBytes = TempDir::read(path_);
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);

    EXPECT_FALSE(repository->upgrade());
    const std::string reason = repository->getErrorMessage().str();
    EXPECT_TRUE(reason.starts_with(c.error)) << reason;
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(TempDir::read(path_) == oldBytes) << "the old store is as it was";
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_FALSE(std::filesystem::is_regular_file(path_ + ".migrating"));
    if (holder != nullptr) {
      EXPECT_TRUE(holder->execute("ROLLBACK"));
      holder.reset();
      config_.unset("REPOS/SQLITE_BUSYTIMEOUT");
    }
    // The caller's object still works on the old store.
    EXPECT_EQ(kindOf(*repository), kRepositoryKindProfile);
    EXPECT_EQ(column(*repository, "SELECT count(*) FROM job"), (std::vector<std::string>{"2"}));
  }
}

// A table the old store has that cannot be read as its version lays it out, or one damaged page
// of it: the upgrade fails with the engine's reason and the old file is back at its path byte for
// byte, no backup left beside it.
TEST_F(ProfileStoreUpgradeTest, UnreadableOldTableFailsAndTheOldFileReturns) {
  struct Case {
    const char* label;
    std::vector<std::string> sql;  // run after the job and field tables are made
    bool damage;                   // the file's last page (one of FLD's) is damaged
    const char* reason;            // part of the engine's reason
  };
  const Case cases[] = {
      {"a damaged page", {filledTable("fld", "fld_id", "fld_name")}, true, "malformed"},
      {"a column renamed",
       {"INSERT INTO fld (fld_id, fld_name) VALUES (9, 'f'), (10, 'g')",
        "ALTER TABLE fld RENAME COLUMN met_7 TO met_x"},
       false,
       "no such column: met_7"},
      {"a column dropped",
       {"INSERT INTO fld (fld_id, fld_name) VALUES (9, 'f')", "ALTER TABLE fld DROP COLUMN met_23"},
       false,
       "no such column: met_23"},
      {"a view of another layout",
       {"INSERT INTO fld (fld_id, fld_name) VALUES (9, 'f')", "ALTER TABLE fld RENAME TO fld_rows",
        "CREATE VIEW fld AS SELECT fld_id, fld_name FROM fld_rows"},
       false,
       "no such column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(path_);
    std::vector<std::string> sql{
        "CREATE TABLE job (job_id, job_date, job_desc)", "INSERT INTO job VALUES (41, 1.0, 'a')",
        "INSERT INTO job VALUES (57, 2.0, 'b')", "CREATE TABLE fld (" + fldColumns(true) + ")"};
    sql.insert(sql.end(), c.sql.begin(), c.sql.end());
    ASSERT_NO_FATAL_FAILURE(makeOldStore(path_, 2.0, sql));
    if (c.damage) {
      ASSERT_NO_FATAL_FAILURE(damageLastPage(path_));
    }
    const std::string oldBytes = TempDir::read(path_);
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);

    EXPECT_FALSE(repository->upgrade());
    const std::string reason = repository->getErrorMessage().str();
    EXPECT_TRUE(reason.starts_with("RL1291:")) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(TempDir::read(path_), oldBytes);
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_EQ(kindOf(*repository), kRepositoryKindProfile);
    EXPECT_EQ(column(*repository, "SELECT count(*) FROM job"), (std::vector<std::string>{"2"}));
  }
}

TEST_F(ProfileStoreUpgradeTest, StoreReachedThroughTheConnectionLibraryIsNotMigrated) {
  makeStore();
  ScopedConfig throughDriver{{"REPOS/TABLE_LIST_PATH", noTableSets_.path().string()},
                             {"REPOS/FORCE_FILE_BASED", "false"}};
  ZrReleasePtr<Repository> repository = open();
  ASSERT_NE(repository, nullptr);
  int isDatabase = 0;
  repository->getRepositoryType(&isDatabase, nullptr, nullptr, nullptr);
  ASSERT_EQ(isDatabase, 1);
  repository->upgrade();
  EXPECT_FALSE(std::filesystem::exists(backup()));
  EXPECT_EQ(column(*repository, "SELECT job_desc FROM job ORDER BY job_id"),
            (std::vector<std::string>{"a", "b"}));
}

// What a killed migration leaves at the work file's names, or what someone planted there, is
// removed without being followed or opened: the migration then succeeds and nothing outside the
// store's names is touched.
TEST_F(ProfileStoreUpgradeTest, WorkFileLeftBesideTheStoreIsClearedNotFollowed) {
  const std::string work = path_ + ".migrating";
  const std::string victim = dir_.write("victim", "not to be touched");
  struct Case {
    const char* label;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a half-made work file and its journal",
       [&] {
         dir_.write("store.db.migrating", "half a repository");
         dir_.write("store.db.migrating-journal", "its journal");
       }},
      {"a link at the work file", [&] { std::filesystem::create_symlink(victim, work); }},
      {"a link at the work file's journal",
       [&] { std::filesystem::create_symlink(victim, work + "-journal"); }},
      {"a pipe at the work file", [&] { ASSERT_EQ(::mkfifo(work.c_str(), 0600), 0); }},
      {"a link at the backup's copy",
       [&] { std::filesystem::create_symlink(victim, work + ".backup"); }},
      {"a pipe at the backup's copy",
       [&] { ASSERT_EQ(::mkfifo((work + ".backup").c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(path_);
    std::filesystem::remove(backup());
    makeStore();
    c.plant();
    const std::string oldBytes = TempDir::read(path_);
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);
    ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
    EXPECT_TRUE(repository->isCurrentVersion());
    EXPECT_EQ(column(*repository, "SELECT JOB_ID FROM JOB ORDER BY JOB_ID"),
              (std::vector<std::string>{"41", "57"}));
    EXPECT_EQ(TempDir::read(backup()), oldBytes);
    EXPECT_EQ(TempDir::read(victim), "not to be touched");
    for (const char* suffix : {"", "-journal", "-wal", "-shm", ".backup"})
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work + suffix)))
          << suffix;
  }
}

// A store kept with a write-ahead log migrates with the rows its log holds, its backup opening as
// the old store with them; while another connection has it open it cannot leave that mode and
// fails as in use, the store's rows still there and the store still in that mode. A migration
// that fails after the switch leaves the store with its rows, kept with a rollback journal.
TEST_F(ProfileStoreUpgradeTest, StoreKeptWithAWriteAheadLogMigratesWithTheRowsItsLogHolds) {
  enum class Outcome { kMigrated, kInUse, kStoppedAfterTheSwitch };
  const struct {
    const char* label;
    Outcome outcome;
  } cases[] = {{"no other connection", Outcome::kMigrated},
               {"another connection open", Outcome::kInUse},
               {"stopped at a table, after the switch", Outcome::kStoppedAfterTheSwitch}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : dir_.names()) {
      if (name.starts_with("store.db")) std::filesystem::remove(dir_.file(name));
    }
    makeStore();
    SqlitePtr<SqliteDatabase> other(openSqliteDatabase(path_));
    ASSERT_NE(other, nullptr);
    ZrbDatavar mode;
    ASSERT_TRUE(other->querySingleValue("PRAGMA journal_mode=WAL", &mode));
    ASSERT_EQ(mode.asString().str(), "wal");
    ASSERT_TRUE(other->execute("PRAGMA wal_autocheckpoint=0"));
    ASSERT_TRUE(other->execute("INSERT INTO job VALUES (60, 3.0, 'in the log')"));
    ASSERT_TRUE(std::filesystem::exists(path_ + "-wal"));
    if (c.outcome != Outcome::kInUse) other.reset();
    callback_.refuse = c.outcome == Outcome::kStoppedAfterTheSwitch ? "Table JOB" : "";
    callback_.refused = 0;
    callback_.refuseAt = 2;
    config_.set("REPOS/SQLITE_BUSYTIMEOUT", "200");
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);
    const bool upgraded = repository->upgrade();
    config_.unset("REPOS/SQLITE_BUSYTIMEOUT");
    callback_.refuse.clear();
    if (c.outcome != Outcome::kMigrated) {
      EXPECT_FALSE(upgraded);
      const std::string reason = repository->getErrorMessage().str();
      EXPECT_TRUE(reason.starts_with(c.outcome == Outcome::kInUse ? "RL1322:" : "RL1318:"))
          << reason;
      EXPECT_FALSE(std::filesystem::exists(backup()));
      EXPECT_EQ(column(*repository, "SELECT job_id FROM job ORDER BY job_id"),
                (std::vector<std::string>{"41", "57", "60"}));
      EXPECT_EQ(column(*repository, "PRAGMA journal_mode"),
                (std::vector<std::string>{c.outcome == Outcome::kInUse ? "wal" : "delete"}));
      continue;
    }
    ASSERT_TRUE(upgraded) << repository->getErrorMessage().str();
    EXPECT_EQ(column(*repository, "SELECT JOB_ID FROM JOB ORDER BY JOB_ID"),
              (std::vector<std::string>{"41", "57", "60"}));
    repository.reset();
    SqlitePtr<SqliteDatabase> kept(openSqliteDatabase(backup()));
    ASSERT_NE(kept, nullptr);
    SqlitePtr<SqliteCursor> jobs(kept->query("SELECT job_desc FROM job ORDER BY job_id"));
    ASSERT_NE(jobs, nullptr) << kept->getErrorMessage().str();
    std::vector<std::string> descriptions;
    while (jobs->next() == kSqliteCursorRow) descriptions.push_back(jobs->getText(0).str());
    EXPECT_EQ(descriptions, (std::vector<std::string>{"a", "b", "in the log"}));
  }
}

// Migrations killed at random moments: the path always opens as the old store with every row
// (which then migrates) or as the whole new repository with every row, the old store's bytes
// kept at a backup. Each child process migrates the fixture store and is killed with SIGKILL after
// a random delay of up to 1.2 times an unkilled migration's time. ZR_MIGRATION_KILL_SEED replays
// a run.
class ProfileStoreKillTest : public ProfileStoreUpgradeTest {
 protected:
  // An old 2.0 store with rows in every table the check below reads.
  void makeFixture() {
    makeStore(2.0, {"CREATE TABLE dsn (dsn_id, job_id, dsn_name, dsn_conn, dsn_textfile)",
                    "INSERT INTO dsn VALUES (4, 41, 'source', 'DSN=x', 'N')",
                    "CREATE TABLE tbl (dsn_id, tbl_id, tbl_schema, tbl_name, tbl_filter, "
                    "tbl_filter_expr, tbl_filter_sql, tbl_tot_rows, tbl_tot_filtered, "
                    "tbl_sample_int)",
                    "INSERT INTO tbl VALUES (4, 5, 's', 't', '', '', '', 10, 10, 3)",
                    "CREATE TABLE alert (al_id, job_id, al_dsn, al_schema, al_tbl, al_fld, "
                    "al_filt, al_desc, al_rule, al_error, al_textfile)",
                    "INSERT INTO alert VALUES (7, 41, 'd', 's', 't', 'f', '', 'x', 'r', 'e', "
                    "'N')"});
  }

  // A child that opens the path and, while it holds an old store, migrates it. Its exit code is
  // 0 when the migration succeeded (or there was nothing to migrate).
  pid_t startMigration() {
    const pid_t child = ::fork();
    if (child == 0) {
      ZrReleasePtr<RepositoryAdmin> admin(
          createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
      ZrReleasePtr<Repository> repository(admin->openFileRepository(ZrbString(path_), false));
      bool ok = repository != nullptr;
      if (ok && kindOf(*repository) == kRepositoryKindProfile) ok = repository->upgrade();
      ::_exit(ok ? 0 : 1);
    }
    return child;
  }
  static int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  // Which of the two states the path is in; a failure of the test when it is neither.
  enum class State { kOldStore, kNewRepository, kNeither };
  State check(const std::string& pristine) {
    // The old store's very bytes at the path: it opened as the old store before the kill.
    if (TempDir::read(path_) == pristine) return State::kOldStore;
    ZrReleasePtr<Repository> repository = open();
    if (repository == nullptr) return State::kNeither;
    const int kind = kindOf(*repository);
    if (kind == kRepositoryKindProfile) {
      EXPECT_TRUE(TempDir::read(path_) == pristine) << "the old store is as it was";
      return ::testing::Test::HasFailure() ? State::kNeither : State::kOldStore;
    }
    EXPECT_TRUE(repository->isCurrentVersion()) << "kind " << kind;
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"SELECT JOB_ID FROM JOB ORDER BY JOB_ID", {"41", "57"}},
        {"SELECT DSN_NAME FROM DSN", {"source"}},
        {"SELECT TBL_NM FROM TBL", {"t"}},
        {"SELECT FLD_NAME FROM FLD", {"f"}},
        {"SELECT AL_DESC FROM ALERT", {"x"}},
        {"SELECT fr_value FROM FRQDST9", {"x"}},
    };
    for (const auto& [sql, rows] : expected) EXPECT_EQ(column(*repository, sql), rows) << sql;
    repository.reset();
    EXPECT_NE(open(true), nullptr) << "the path opens as a current repository";
    bool backupFound = false;
    for (const std::string& name : dir_.names()) {
      if (name.starts_with("store.db.backup") && TempDir::read(dir_.file(name)) == pristine)
        backupFound = true;
    }
    EXPECT_TRUE(backupFound) << "the old store's bytes are kept at a backup";
    return ::testing::Test::HasFailure() ? State::kNeither : State::kNewRepository;
  }
  // The old store back at the path, its backups gone; what a killed migration left at the work
  // file's names stays for the next one to clear.
  void restore(const std::string& pristine) {
    for (const std::string& name : dir_.names()) {
      if (name.starts_with("store.db.backup")) std::filesystem::remove(dir_.file(name));
    }
    std::filesystem::remove(path_);
    dir_.write("store.db", pristine);
  }
};

TEST_F(ProfileStoreKillTest, KilledMigrationLeavesTheOldStoreOrTheWholeNewRepository) {
  uint64_t seed = std::random_device{}();
  if (const char* given = std::getenv("ZR_MIGRATION_KILL_SEED")) seed = std::stoull(given);
  std::cout << "ZR_MIGRATION_KILL_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("ZR_MIGRATION_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);

  makeFixture();
  const std::string pristine = TempDir::read(path_);
  // One unkilled migration gives the time the kills spread over.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitFor(startMigration()), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  ASSERT_EQ(check(pristine), State::kNewRepository);
  restore(pristine);

  std::uniform_int_distribution<int64_t> delay(0, whole.count() * 6 / 5);
  int oldStores = 0;
  int newRepositories = 0;
  // A few kills in the default run; the long target's hundred find the rare instant.
  const int kills = longRun() ? 100 : 10;
  for (int kill = 0; kill < kills; ++kill) {
    const pid_t child = startMigration();
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    const int status = waitFor(child);
    // A child that finished before the kill must have succeeded.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "kill " << kill;
    }
    const State state = check(pristine);
    ASSERT_NE(state, State::kNeither) << "kill " << kill;
    if (state == State::kOldStore) {
      ++oldStores;
    } else {
      ++newRepositories;
      restore(pristine);
    }
  }
  std::cout << "An unkilled migration took " << whole.count() << " us; " << oldStores
            << " kills left the old store, " << newRepositories << " the new repository"
            << std::endl;

  // Whatever the last kill left, an unkilled migration ends with the whole new repository.
  ASSERT_EQ(waitFor(startMigration()), 0);
  EXPECT_EQ(check(pristine), State::kNewRepository);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".migrating"));
}

// ---------------------------------------------------------------------------------------------
// Other connections to the old store while it is migrated, and a migration on a full disk.

class ProfileStoreWriterTest : public ProfileStoreUpgradeTest {
 protected:
  // An old 2.0 store of 3,000 jobs and 40,000 frequency rows (40 fields of 1,000 values).
  void makeLargeStore() {
    const auto numbers = [](int last) {
      return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(last) + ") ";
    };
    std::vector<std::string> sql{
        "CREATE TABLE job (job_id, job_date, job_desc)",
        numbers(3000) + "INSERT INTO job SELECT i, 1.0, printf('job %d', i) FROM n",
        "CREATE TABLE fld (" + fldColumns(true) + ")",
        numbers(40) + "INSERT INTO fld (fld_id, fld_name) SELECT i, 'f' || i FROM n"};
    for (int field = 1; field <= 40; ++field) {
      const std::string table = "frqdist" + std::to_string(field);
      sql.push_back("CREATE TABLE " + table + " (fr_value, fr_count)");
      sql.push_back(numbers(1000) + "INSERT INTO " + table + " SELECT printf('v%d', i), i FROM n");
    }
    makeOldStore(path_, 2.0, sql);
  }

  // A child process that inserts a job into the store every 20 ms, from id firstId on, each
  // through a connection of its own that waits busyTimeoutMs for locks, and writes the id of
  // every insert that committed to its results pipe. It stops when its stop pipe is closed.
  struct Writer {
    pid_t pid = -1;
    int results = -1;  // read end
    int stop = -1;     // write end
  };
  Writer startWriter(int firstId, int busyTimeoutMs) {
    int results[2];
    int stop[2];
    EXPECT_EQ(::pipe(results), 0);
    EXPECT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(results[0]);
      ::close(stop[1]);
      for (int id = firstId;; ++id) {
        pollfd stopped{stop[0], POLLIN, 0};
        if (::poll(&stopped, 1, 0) != 0) break;
        SqlitePtr<SqliteDatabase> store(openSqliteDatabase(path_));
        if (store != nullptr) {
          store->setBusyTimeout(busyTimeoutMs);
          if (store->execute("INSERT INTO job (job_id, job_date, job_desc) VALUES (" +
                             std::to_string(id) + ", 1.0, 'legacy')") &&
              ::write(results[1], &id, sizeof id) != sizeof id)
            ::_exit(2);
        }
        store.reset();
        ::usleep(20000);
      }
      ::_exit(0);
    }
    ::close(results[1]);
    ::close(stop[0]);
    return {child, results[0], stop[1]};
  }
  // Stops the writer and gives the ids it committed.
  static std::vector<int> stopWriter(const Writer& writer) {
    ::close(writer.stop);
    int status = 0;
    while (::waitpid(writer.pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    std::vector<int> ids;
    int id = 0;
    while (::read(writer.results, &id, sizeof id) == sizeof id) ids.push_back(id);
    ::close(writer.results);
    return ids;
  }

  // The JOB ids at the path, read through a connection of its own.
  std::vector<int> jobIdsAtPath() {
    SqlitePtr<SqliteDatabase> store(openSqliteDatabase(path_));
    EXPECT_NE(store, nullptr) << getSqliteErrorMessage(path_).str();
    std::vector<int> ids;
    if (store == nullptr) return ids;
    SqlitePtr<SqliteCursor> cursor(store->query("SELECT JOB_ID FROM JOB ORDER BY JOB_ID"));
    EXPECT_NE(cursor, nullptr) << store->getErrorMessage().str();
    while (cursor != nullptr && cursor->next() == kSqliteCursorRow)
      ids.push_back(static_cast<int>(cursor->getInt(0)));
    return ids;
  }
};

// Another process inserts a job every 20 ms while the store is migrated, before, during and after
// it: every insert that committed is in JOB at the path once upgrade() answers true, and no insert
// that failed is. Rounds alternate between a writer that fails at once when the store is locked
// and one that waits for the lock (two rounds in the default run, six in the long target's).
TEST_F(ProfileStoreWriterTest, EveryRowAWriterCommitsIsAtThePath) {
  makeLargeStore();
  const std::string pristine = TempDir::read(path_);
  const int rounds = longRun() ? 6 : 2;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const std::string& name : dir_.names()) {
      if (name.starts_with("store.db")) std::filesystem::remove(dir_.file(name));
    }
    dir_.write("store.db", pristine);
    const int busyTimeoutMs = round % 2 == 0 ? 0 : 60000;
    const Writer writer = startWriter(100000, busyTimeoutMs);
    ASSERT_GT(writer.pid, 0);
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);
    const bool upgraded = repository->upgrade();
    repository.reset();
    // A few more inserts into the new repository.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<int> committed = stopWriter(writer);
    ASSERT_TRUE(upgraded);

    std::vector<int> expected;
    for (int id = 1; id <= 3000; ++id) expected.push_back(id);
    expected.insert(expected.end(), committed.begin(), committed.end());
    const std::vector<int> atPath = jobIdsAtPath();
    std::vector<int> missing;
    std::set_difference(expected.begin(), expected.end(), atPath.begin(), atPath.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << committed.size()
                                 << " committed rows missing, the first " << missing.front();
    EXPECT_EQ(atPath, expected) << "no row of a failed insert";
    EXPECT_FALSE(std::filesystem::exists(path_ + ".migrating"));
  }
}

// A connection opened before the migration and still open after it reads and writes the new
// repository: nothing it commits goes into the backup, which stays the old store as it was.
TEST_F(ProfileStoreWriterTest, ConnectionOpenedBeforeTheMigrationWritesTheNewRepository) {
  makeStore();
  SqlitePtr<SqliteDatabase> early(openSqliteDatabase(path_));
  ASSERT_NE(early, nullptr);
  ASSERT_TRUE(early->execute("INSERT INTO job VALUES (60, 3.0, 'before')"));
  const std::string before = TempDir::read(path_);
  ZrReleasePtr<Repository> repository = open();
  ASSERT_NE(repository, nullptr);
  ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
  EXPECT_EQ(TempDir::read(backup()), before);

  ZrbDatavar count;
  ASSERT_TRUE(early->querySingleValue(
      "SELECT count(*) FROM sqlite_master WHERE name = 'GCDEF' COLLATE NOCASE", &count))
      << early->getErrorMessage().str();
  EXPECT_EQ(count.asInt64(), 1) << "the early connection reads the new repository";
  const bool wrote =
      early->execute("INSERT INTO job (job_id, job_date, job_desc) VALUES (61, 4.0, 'after')");
  early.reset();
  EXPECT_EQ(TempDir::read(backup()), before) << "nothing is written into the backup";
  EXPECT_EQ(jobIdsAtPath(),
            wrote ? std::vector<int>({41, 57, 60, 61}) : std::vector<int>({41, 57, 60}));
  EXPECT_EQ(column(*repository, "SELECT count(*) FROM JOB"),
            std::vector<std::string>{wrote ? "4" : "3"});
}

// A migration that finds too little room on a tmpfs: with 256 KiB to 1.5 MiB free, and with room
// that runs out while the rows are copied, while the old store's copy is written and while the
// old file takes the new content (the room each step needs measured on a migration of the same
// store that had room). The reason says the disk is full, the old store stays at the path byte
// for byte, no backup and no work file stay, and nothing the migration allocated is lost (with
// leak detection on).
TEST_F(ProfileStoreWriterTest, MigrationOnAFullDiskSaysSoAndLeavesTheOldStore) {
  struct Case {
    const char* label;
    std::function<int64_t(int64_t store, int64_t migrated)> freeKiB;  // sizes in KiB
  };
  const Case cases[] = {
      {"256 KiB free", [](int64_t, int64_t) { return 256; }},
      {"512 KiB free", [](int64_t, int64_t) { return 512; }},
      {"1 MiB free", [](int64_t, int64_t) { return 1024; }},
      {"1.5 MiB free", [](int64_t, int64_t) { return 1536; }},
      {"full while the rows are copied",
       [](int64_t store, int64_t migrated) { return migrated - store / 2; }},
      {"full while the old store's copy is written",
       [](int64_t store, int64_t migrated) { return migrated + store / 2; }},
      {"full while the old file takes the new content",
       [](int64_t store, int64_t migrated) { return migrated + store + store / 2; }},
  };
  const auto makeOnDisk = [&](SmallDisk& disk) {
    path_ = disk.file("store.db");
    // About 1 MiB of jobs.
    makeStore(2.0, {"WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "4000) INSERT INTO job SELECT i, 1.0, printf('%0300d', i) FROM n"});
  };
  constexpr int64_t kDiskKiB = 16 * 1024;
  int64_t storeKiB = 0;
  int64_t migratedKiB = 0;
  {
    SmallDisk disk(kDiskKiB);
    if (!disk.available()) GTEST_SKIP() << disk.skipReason();
    makeOnDisk(disk);
    storeKiB = static_cast<int64_t>(std::filesystem::file_size(path_)) / 1024;
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);
    ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
    EXPECT_EQ(column(*repository, "SELECT count(*) FROM JOB"), std::vector<std::string>{"3002"});
    migratedKiB = static_cast<int64_t>(std::filesystem::file_size(path_)) / 1024;
  }
  for (const Case& c : cases) {
    const int64_t freeKiB = c.freeKiB(storeKiB, migratedKiB);
    SCOPED_TRACE(std::string(c.label) + ": " + std::to_string(freeKiB) + " KiB free");
    SmallDisk disk(kDiskKiB);
    makeOnDisk(disk);
    ASSERT_TRUE(disk.leaveFree(freeKiB));
    const std::string oldBytes = TempDir::read(path_);
    ZrReleasePtr<Repository> repository = open();
    ASSERT_NE(repository, nullptr);

    EXPECT_FALSE(repository->upgrade());
    const std::string reason = repository->getErrorMessage().str();
    EXPECT_TRUE(reason.find("database or disk is full") != std::string::npos ||
                reason.find("no space left on the device") != std::string::npos)
        << reason;
    EXPECT_TRUE(TempDir::read(path_) == oldBytes) << "the old store is as it was";
    for (const std::string& name : disk.names())
      EXPECT_TRUE(name == "store.db" || name == "store.db.migrating.lock" || name == "filler")
          << name << " stays";
    EXPECT_EQ(kindOf(*repository), kRepositoryKindProfile);
    EXPECT_EQ(column(*repository, "SELECT count(*) FROM job"), std::vector<std::string>{"3002"});
    repository.reset();
#if ZR_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the failed migration leaked";
#endif
  }
}

}  // namespace
