// The rows a created repository starts with: seed data, INFO rows, id counters and the default
// dashboard objects, and how each of their writers fails.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "tests/platform/dac/dac_record_driver.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

// Collects the status and trace messages a repository sends, and can refuse one of them. A message
// is stored before it is compared, so the refused one is in statuses too.
class RecordingCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString& message) override {
    statuses.push_back(message.str());
    return message.str() != stopAt;
  }
  void trace(const ZrbString& message) override { traces.push_back(message.str()); }
  // Compares whole lines, so a statement embedded in a longer trace line is not counted. Tests use
  // it to demand that a statement or an error is traced exactly once.
  int traced(const std::string& text) const {
    int times = 0;
    for (const std::string& line : traces) times += line == text ? 1 : 0;
    return times;
  }

  std::string stopAt;
  std::vector<std::string> statuses;
  std::vector<std::string> traces;
};

class RecordingScript final : public ReposDDLCallback {
 public:
  void writeDDL(const ZrbString& statement) override { statements.push_back(statement.str()); }
  std::vector<std::string> statements;
};

// Works with up to two repositories over the same data: the one fresh_ holds, reached through
// impl(), and for SQLite files a second one in recorded_, opened through the connection library.
// reopenWith decides which of the two a test uses.
class SeedDataTest : public FreshRepositoryTest {
 protected:
  // Empties tables of the created repository.
  void empty(std::initializer_list<const char*> keys) {
    for (const char* key : keys) ASSERT_TRUE(fresh_->exec("DELETE FROM " + table(key)));
  }
  // Opens the repository again with the callback, through the connection library when extraKeys
  // are given (a SQLite file only: the RECORD driver's file).
  void reopenWith(RecordingCallback& callback, const std::string& recordKeys = {}) {
    // The callback is not owned. It is usually a local of the test body, so it must outlive the
    // calls made on the repository, and TearDown takes the pointer back.
    fresh_->admin().setStatusCallback(&callback);
    if (recordKeys.empty()) {
      ASSERT_TRUE(fresh_->reopen(false)) << fresh_->admin().getErrorMessage().str();
      return;
    }
    // The direct repository lets go of the file before the connection opens it. Until a test
    // releases recorded_ and calls fresh_->reopen, it has to work through recorded().
    fresh_->close();
    recorded_.reset(fresh_->admin().openRepository(
        ZrbString("ZRXTYPE=RECORD;FILE=" + fresh_->file() + ";" + recordKeys), ZrbString(""),
        false));
    ASSERT_NE(recorded_, nullptr) << fresh_->admin().getErrorMessage().str();
  }
  // Requires a preceding reopenWith with keys that succeeded; without it recorded_ is null and the
  // reference is invalid.
  RepositoryImpl& recorded() { return *static_cast<RepositoryImpl*>(recorded_.get()); }
  // Gives one string per dimension with the columns joined by a bar, such as "1|Accuracy". The
  // order is by name, so expected lists are alphabetical and not in the order the ids were given.
  std::vector<std::string> dimensions() {
    return rows("SELECT DIM_ID, DIM_NAME FROM " + table("DIMENS") + " ORDER BY DIM_NAME");
  }
  // The connection is closed first, while the admin object still exists. The callback is then
  // removed because the test body has ended and its local callback no longer exists. The null
  // check covers a set-up that made no repository.
  void TearDown() override {
    recorded_.reset();
    if (fresh_ != nullptr) fresh_->admin().setStatusCallback(nullptr);
  }

  // Declared before recorded_, so it is destroyed after it and the driver outlasts the repository
  // that uses it.
  ScopedDacRecordDriver recorder_;
  ZrReleasePtr<Repository> recorded_;
};

// Runs the whole seeding twice, refused once at the start of each half. INFO must stay empty in
// both rounds, even when the refusal comes at the second message.
TEST_P(SeedDataTest, StatusRefusalStopsBeforeAnyRowWithTheErrorUnchanged) {
  empty({"NOTCAT", "FOLDER", "INFO"});
  for (const char* stopAt :
       {"Installing initial Profile data", "Installing initial Monitor data"}) {
    RecordingCallback callback;
    callback.stopAt = stopAt;
    reopenWith(callback);
    // The text is taken after reopening, so the comparison shows that a refusal puts no error of
    // its own in place of what was there.
    const std::string before = impl().getErrorMessage().str();
    EXPECT_FALSE(impl().insertInitialData()) << stopAt;
    EXPECT_EQ(impl().getErrorMessage().str(), before);
    EXPECT_EQ(fresh_->count("INFO"), 0);
    // Clears what the profile half may have written before the refusal, so the next round starts
    // from empty tables again.
    empty({"NOTCAT", "FOLDER"});
  }
}

TEST_P(SeedDataTest, FailedFolderRowFailsTheProfileHalfAfterTheNoteCategory) {
  empty({"NOTCAT"});
  // With its table gone, the folder insert must fail. The single NOTCAT row expected below shows
  // that the note category is written earlier and stays in place after the failure.
  ASSERT_TRUE(fresh_->exec("DROP TABLE " + table("FOLDER")));
  RecordingCallback callback;
  reopenWith(callback);
  EXPECT_FALSE(impl().installInitialProfileData());
  EXPECT_EQ(fresh_->count("NOTCAT"), 1);
  EXPECT_FALSE(impl().getErrorMessage().isEmpty());
  EXPECT_EQ(callback.traced(impl().getErrorMessage().str()), 1);
}

TEST_P(SeedDataTest, MonitorHalfReplacesItsRowsTracingEachStatementOnce) {
  // Marks all existing events as default, so old and new rows can be told apart. Rows that were
  // kept would still carry 'Y', and rows merely added would raise the count above 11. LOGREPOS as
  // the sole default therefore proves a replacement.
  ASSERT_TRUE(fresh_->exec("UPDATE " + table("EVENT") + " SET EV_ISDEF='Y'"));
  RecordingCallback callback;
  reopenWith(callback);
  ASSERT_TRUE(impl().installInitialMonitorData()) << impl().getErrorMessage().str();
  EXPECT_EQ(fresh_->count("EVENT"), 11);
  EXPECT_EQ(fresh_->count("EXPRTP"), 10);
  EXPECT_EQ(rows("SELECT EV_CODE FROM " + table("EVENT") + " WHERE EV_ISDEF='Y'"),
            std::vector<std::string>{"LOGREPOS"});
  EXPECT_EQ(callback.traced("DELETE FROM " + table("EVENT")), 1);
  // The trace holds the statement with its placeholders, not the values, and appears once although
  // 11 event rows are written with it.
  EXPECT_EQ(callback.traced("INSERT INTO " + table("EVENT") +
                            " (EV_CODE, EV_DESC, EV_ISDEF) VALUES (?,?,?)"),
            1);
  EXPECT_EQ(callback.traced("INSERT INTO " + table("EXPRTP") + " (PR_NAME, PR_VALUE) VALUES (?,?)"),
            1);
}

TEST_P(SeedDataTest, DashboardLinksDefaultDimensionsToEveryGroupOnce) {
  empty({"DIMENS", "DIMGRP"});
  // A second group beside group 1, which the create made. Six dimensions linked to two groups give
  // the 12 DIMGRP rows expected below. The row is inserted directly, so the RPTGRP counter stays
  // at 1.
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("RPTGRP") +
                           " (GRP_ID, GRP_NAME, GRP_DESC) VALUES (4, 'Four', 'x')"));
  // A dimension named 'Default' with id 1 is taken over: the expected list has Accuracy at id 1
  // and no 'Default' any more.
  ASSERT_TRUE(
      fresh_->exec("INSERT INTO " + table("DIMENS") + " (DIM_ID, DIM_NAME) VALUES (1, 'Default')"));
  // Changes both descriptions. The call restores that of group 1 and leaves group 4 as it is, so
  // only the default group's text is rewritten.
  ASSERT_TRUE(fresh_->exec("UPDATE " + table("RPTGRP") + " SET GRP_DESC='changed'"));
  // The second run must find everything in place: the same ids, still 12 links, and a DIMENS
  // counter that stays at 11 instead of moving on by another five.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(impl().ensureDefaultDashboard()) << impl().getErrorMessage().str();
    // Accuracy keeps id 1; the others continue the counter the create left at 6.
    EXPECT_EQ(dimensions(),
              (std::vector<std::string>{"1|Accuracy", "11|Completeness", "7|Consistency",
                                        "9|Integrity", "8|Structure", "10|Validity"}));
    EXPECT_EQ(fresh_->count("DIMGRP"), 12);
    EXPECT_EQ(rows("SELECT COUNT(DISTINCT GRP_ID) FROM " + table("DIMGRP") +
                   " WHERE THR_ID=1 AND WGHT=1"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(rows("SELECT GRP_ID, GRP_DESC FROM " + table("RPTGRP") + " ORDER BY GRP_ID"),
              (std::vector<std::string>{"1|Default dashboard", "4|changed"}));
    EXPECT_EQ(rows("SELECT NI_KEY, NI_VAL FROM " + table("UCURID") +
                   " WHERE NI_KEY IN ('RPTGRP', 'THRHLD', 'DIMENS') ORDER BY NI_KEY"),
              (std::vector<std::string>{"DIMENS|11", "RPTGRP|1", "THRHLD|1"}));
  }
}

// One dimension that exists before the dashboard is ensured, and what becomes of Accuracy next to
// it.
struct DimensionCase {
  const char* name;
  int existingId;
  const char* existingName;
  // The id Accuracy ends with; 0: a new one, neither 1 nor any other dimension's.
  int accuracyId;
};

TEST_P(SeedDataTest, AccuracyKeepsItsIdOrTakesANewOneWhenOneIsTaken) {
  for (const DimensionCase& c : {DimensionCase{"AccuracyAtNine", 9, "Accuracy", 9},
                                 DimensionCase{"OneTaken", 1, "Quality", 0}}) {
    SCOPED_TRACE(c.name);
    empty({"DIMENS", "DIMGRP"});
    // In the first case Accuracy already exists as 9, so five dimensions are added and six rows
    // result. In the second, id 1 belongs to Quality, which is kept, so all six defaults are added
    // and seven rows result.
    ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("DIMENS") + " (DIM_ID, DIM_NAME) VALUES (?, ?)",
                             {c.existingId, c.existingName}));
    // As the stores leave it: the counter at or above every id taken.
    ASSERT_TRUE(fresh_->exec(
        "UPDATE " + table("UCURID") + " SET NI_VAL=? WHERE NI_KEY='DIMENS' AND NI_VAL<?",
        {c.existingId, c.existingId}));
    ASSERT_TRUE(impl().ensureDefaultDashboard()) << impl().getErrorMessage().str();
    const std::vector<std::string> accuracy =
        rows("SELECT DIM_ID FROM " + table("DIMENS") + " WHERE DIM_NAME='Accuracy'");
    ASSERT_EQ(accuracy.size(), 1u);
    if (c.accuracyId != 0) {
      EXPECT_EQ(accuracy[0], std::to_string(c.accuracyId));
    } else {
      EXPECT_NE(accuracy[0], "1");
    }
    // Distinct ids and total rows are read together; equal numbers mean that no two dimensions
    // share an id.
    EXPECT_EQ(rows("SELECT COUNT(DISTINCT DIM_ID), COUNT(*) FROM " + table("DIMENS")),
              std::vector<std::string>{c.accuracyId != 0 ? "6|6" : "7|7"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table("DIMGRP") + " WHERE DIM_ID=" + accuracy[0]),
              std::vector<std::string>{"1"});
    // Later dimensions take ids the default ones do not hold.
    ZrbDatavar next;
    // Draws a real id from the counter. A dimension at or above it would mean that a default one
    // was written without moving the counter past it, and a later insert could collide.
    ASSERT_TRUE(dataAccess().getNextId(ZrbString("DIMENS"), &next));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table("DIMENS") +
                   " WHERE DIM_ID >= " + std::to_string(next.asInt())),
              std::vector<std::string>{"0"});
  }
}

// The repository already holds its dashboard objects, yet the script must contain inserts for all
// of them. This shows that in script mode the existing rows are neither read nor taken into
// account.
TEST_P(SeedDataTest, DashboardInAScriptReadsNothingAndWritesAnEmptyRepositorysObjects) {
  RecordingCallback callback;
  RecordingScript script;
  const std::string dimens = table("DIMENS");
  const std::string dimgrp = table("DIMGRP");
  if (GetParam() == RepositoryEngine::kSqliteFile) {
    // Scripts are written by database connections: the file through the connection library.
    reopenWith(callback, "DBMSCODE=16");
  } else {
    reopenWith(callback);
  }
  RepositoryImpl& repository = GetParam() == RepositoryEngine::kSqliteFile ? recorded() : impl();
  // Forgets the calls made while opening, which may well read, so that the check at the end covers
  // just the dashboard call.
  recorder_.driver().clear();
  repository.captureCreateScript(&script);
  ASSERT_TRUE(repository.ensureDefaultDashboard()) << repository.getErrorMessage().str();
  int dimensionRows = 0;
  int links = 0;
  for (const std::string& statement : script.statements) {
    EXPECT_EQ(statement.find("SELECT"), std::string::npos) << statement;
    dimensionRows += statement.find("INTO " + dimens) != std::string::npos ? 1 : 0;
    links += statement.find("INTO " + dimgrp) != std::string::npos ? 1 : 0;
  }
  // One row per default dimension and one link each to the single default group: 6 times 1.
  EXPECT_EQ(dimensionRows, 6);
  EXPECT_EQ(links, 6);
  if (GetParam() == RepositoryEngine::kSqliteFile) {
    // Looks past the script at what reached the driver. A SELECT counts against the test only if
    // the call is marked as run.
    for (const DacRecordedCall& call : recorder_.driver().calls())
      EXPECT_TRUE(!call.ran || call.sql.find("SELECT") == std::string::npos) << call.sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SeedDataTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

// Faults injected by the RECORD driver, which works on a SQLite file.
class SeedDataFaultTest : public SeedDataTest {};

TEST_P(SeedDataFaultTest, FailedDimensionLinkRollsBackTheWholeDashboard) {
  // Starting from empty tables makes a zero count afterwards meaningful: neither the group nor the
  // dimensions that precede the failing link may remain.
  empty({"RPTGRP", "DIMENS", "DIMGRP", "THRHLD"});
  RecordingCallback callback;
  reopenWith(callback, "FAILON={INTO \"DIMGRP\"}");
  EXPECT_FALSE(recorded().ensureDefaultDashboard());
  EXPECT_FALSE(recorded().getErrorMessage().isEmpty());
  EXPECT_EQ(callback.traced(recorded().getErrorMessage().str()), 1);
  // Releases the failed connection and opens the file anew, so the counts show what was really
  // committed and not what that connection might still see.
  recorded_.reset();
  ASSERT_TRUE(fresh_->reopen(false));
  EXPECT_EQ(fresh_->count("RPTGRP"), 0);
  EXPECT_EQ(fresh_->count("DIMENS"), 0);
}

TEST_P(SeedDataFaultTest, FailedInfoRowLeavesTheOthersWrittenAndFails) {
  empty({"NOTCAT", "FOLDER", "INFO"});
  RecordingCallback callback;
  // Fails the INFO insert that names these two columns. The other INFO row, NCOA, has to survive,
  // so here a failure does not undo the rest, unlike in the dashboard test.
  reopenWith(callback, "FAILON={I_DESC, I_UUID}");
  EXPECT_FALSE(recorded().insertInitialData());
  EXPECT_FALSE(recorded().getErrorMessage().isEmpty());
  recorded_.reset();
  ASSERT_TRUE(fresh_->reopen(false));
  EXPECT_EQ(rows("SELECT I_TYPE, I_VERS FROM " + table("INFO")),
            std::vector<std::string>{"NCOA|1"});
  EXPECT_EQ(fresh_->count("EVENT"), 11);
}

TEST_P(SeedDataFaultTest, RepairsWhoseBeginFailedEndNoTransaction) {
  RecordingCallback callback;
  // Capability 3: the connection's counters are rebuilt.
  reopenWith(callback, "FAILON=BEGIN;CAPABILITY=3");
  // Capture starts after the opening, so the log checks concern the two repairs alone.
  LogCapture log;
  EXPECT_FALSE(recorded().rebuildIdCounters());
  EXPECT_FALSE(recorded().ensureDefaultDashboard());
  EXPECT_FALSE(recorded().getErrorMessage().isEmpty());
  // An end without its begin would be refused and logged.
  EXPECT_FALSE(log.hasPrefix("RL1065:"));
  EXPECT_FALSE(log.hasPrefix("RL1068:"));
  EXPECT_FALSE(recorded().dataAccess()->inTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, SeedDataFaultTest,
                         ::testing::Values(RepositoryEngine::kSqliteFile), freshRepositoryName);

// The id counters: rebuilt on a SQLite repository (the file as it is, or through the connection
// library), left alone on a database of another kind.
struct RebuildCase {
  const char* name;
  bool jobRow;             // JOB holds id 70
  int jobCounter;          // what UCURID then holds for JOB
  bool throughConnection;  // the file through the connection library rather than directly
};

class IdCounterRebuildTest : public FreshRepositoryTest {};

// A counter ends at the larger of the highest id in its table and the highest value stored under
// its key. For JOB the keys hold 40 and 55: with row 70 the result is 70, with an empty table it
// is 55.
TEST_P(IdCounterRebuildTest, CountersTakeTheHighestOfRowsAndKeysAndKeepTheRest) {
  // An older UCURID without the unique key, holding two rows for JOB.
  ASSERT_TRUE(fresh_->exec("DROP TABLE " + table("UCURID")));
  ASSERT_TRUE(
      fresh_->exec("CREATE TABLE " + table("UCURID") + " (NI_KEY VARCHAR(32), NI_VAL INTEGER)"));
  // Takes away a table so that the rebuild meets a missing one. It must still succeed and just log
  // the fact, which the end of each round checks.
  ASSERT_TRUE(fresh_->exec("DROP TABLE " + table("HGMETA")));
  for (const RebuildCase& c :
       {RebuildCase{"JobRows", true, 70, false}, RebuildCase{"JobEmpty", false, 55, false},
        RebuildCase{"JobRowsThroughConnection", true, 70, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fresh_->exec("DELETE FROM " + table("UCURID")));
    ASSERT_TRUE(fresh_->exec("DELETE FROM " + table("JOB")));
    // JOB appears twice, which the recreated table permits. DIMENS and FOLDER are left out on
    // purpose of the check below: the rebuild has to add them, DIMENS with 6 from its rows and
    // FOLDER with 0. The other keys keep their values.
    for (auto [key, value] :
         {std::pair{"JOB", 40}, {"JOB", 55}, {"BIGSTR", 12}, {"FLD", 100}, {"job text", 3}}) {
      ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?, ?)",
                               {key, value}));
    }
    if (c.jobRow) {
      ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("JOB") + " (JOB_ID) VALUES (70)"));
    }
    ScopedConfig detail({{"LOG/LEVEL/ZR.Repos.ReposAdmin.RepositoryImpl", "1"}});
    LogCapture log;
    if (c.throughConnection) {
      // The connection lives only in this block, so it is closed before the counters are read back
      // through fresh_.
      ZrReleasePtr<Repository> connected(fresh_->admin().openRepository(
          ZrbString("ZRXTYPE=SQLITE;FILE=" + fresh_->file()), ZrbString(""), false));
      ASSERT_NE(connected, nullptr) << fresh_->admin().getErrorMessage().str();
      ASSERT_TRUE(static_cast<RepositoryImpl*>(connected.get())->rebuildIdCounters());
    } else {
      ASSERT_TRUE(impl().rebuildIdCounters());
    }
    EXPECT_EQ(rows("SELECT NI_KEY, NI_VAL FROM " + table("UCURID") +
                   " WHERE NI_KEY IN ('JOB', 'BIGSTR', 'FLD', 'job text', 'DIMENS', 'FOLDER') "
                   "ORDER BY NI_KEY"),
              (std::vector<std::string>{"BIGSTR|12", "DIMENS|6", "FLD|100", "FOLDER|0",
                                        "JOB|" + std::to_string(c.jobCounter), "job text|3"}));
    // The two JOB rows must have been merged into one, and no other key may be doubled.
    EXPECT_TRUE(
        rows("SELECT NI_KEY FROM " + table("UCURID") + " GROUP BY NI_KEY HAVING COUNT(*) > 1")
            .empty());
    bool missingTableLogged = false;
    for (const LogRecord& record : log.atLevel(2))
      missingTableLogged |= record.file == "versiondata";
    EXPECT_TRUE(missingTableLogged);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, IdCounterRebuildTest,
                         ::testing::Values(RepositoryEngine::kSqliteFile), freshRepositoryName);

// PostgreSQL connections are not of type 3: their counters are not rebuilt.
class IdCounterLeftAloneTest : public FreshRepositoryTest {};

TEST_P(IdCounterLeftAloneTest, DatabaseOfAnotherConnectionKindIsLeftAlone) {
  // Gives a rebuild something to do: it would have to leave JOB at 70 or more. An unchanged
  // counter list together with a true result shows that skipping the work counts as success.
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + table("JOB") + " (JOB_ID) VALUES (70)"));
  const std::vector<std::string> before =
      rows("SELECT NI_KEY, NI_VAL FROM " + table("UCURID") + " ORDER BY NI_KEY");
  ASSERT_TRUE(impl().rebuildIdCounters());
  EXPECT_EQ(rows("SELECT NI_KEY, NI_VAL FROM " + table("UCURID") + " ORDER BY NI_KEY"), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, IdCounterLeftAloneTest,
                         ::testing::Values(RepositoryEngine::kPostgres), freshRepositoryName);

}  // namespace
