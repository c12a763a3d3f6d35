// Upgrading repositories in place: on a file opened directly (upgraded through a second object
// over the SQLite driver), on the same file through the driver, and on PostgreSQL. A stand-in
// behind the data-upgrade seam shows the rest of the flow; the steps themselves are tested in
// repository_data_upgrade_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "tests/platform/dac/dac_record_driver.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds the table-set XML the tests drop into the sets directory. The version attribute is what
// an upgrade compares with the set's UPGSET row in INFO, so tableSet(2, true) against a row at 1
// makes the set due and brings the EXTRA column, while tableSet(1, false) leaves UPGT with ID and
// NAME.
std::string tableSet(int version, bool withExtraColumn) {
  return std::string(R"(<?xml version="1.0"?>
<zorvanexdocument class="ReposTableCreateSpec" version="1.0">
  <tableset name="upgset" version=")") +
         std::to_string(version) + R"(">
    <tabledef name="UPGT">
      <column name="ID" type="integer" primarykey="true"/>
      <column name="NAME" type="string" length="40"/>)" +
         (withExtraColumn ? R"(
      <column name="EXTRA" type="integer"/>)"
                          : "") +
         R"(
    </tabledef>
  </tableset>
</zorvanexdocument>
)";
}

// Answers every status question with true, except the one it is told to refuse.
class RecordingCallback final : public RepositoryStatusCallback {
 public:
  // The question is recorded before it is answered, so a refused question still shows up in
  // statuses. Only an exact match with refuse gets false.
  bool status(const ZrbString& message) override {
    statuses.push_back(message.str());
    return message.str() != refuse;
  }
  void trace(const ZrbString& message) override { traces.push_back(message.str()); }
  std::vector<std::string> statuses;
  std::vector<std::string> traces;
  // Compared with the whole message. The fixture shares one callback between repositories, so a
  // test that sets this must clear it before it opens one that should get past that question.
  std::string refuse;
};

// What the stand-in behind the data-upgrade seam saw and answers.
struct StandInScript {
  // What the steps report back: false makes the upgrade fail at the data-upgrade step.
  bool answer = true;
  int calls = 0;
  // INFO rows, the connection and the trace length at the moment the steps ran.
  std::vector<std::string> infoAtCall;
  // Text of the object that ran the steps, which on the direct route is the second object and not
  // the one the test called upgrade() on.
  std::string connectionAtCall;
};

// A repository whose data-upgrade steps are the stand-in's. The upgrade of a directly opened
// file reopens it as a stand-in too.
class StandInRepository final : public RepositoryImpl {
 public:
  // The script is borrowed and must outlive this repository and the ones made from it. The info
  // function is kept by value and handed on to the second object.
  StandInRepository(StandInScript* script, std::function<std::vector<std::string>()> info)
      : script_(script), info_(std::move(info)) {}

 protected:
  // Records the state and then answers from the script, changing nothing in the repository. In the
  // fixture, info_ reads through the test's own FreshRepository rather than this object, so it
  // shows what the earlier steps have already written to the database.
  bool runDataUpgradeSteps() override {
    ++script_->calls;
    script_->infoAtCall = info_();
    ZrbString connection, owner;
    getConnectionInfo(connection, owner);
    script_->connectionAtCall = connection.str();
    return script_->answer;
  }
  // The second object gets the same script pointer, so its calls are counted where the test looks.
  // A plain RepositoryImpl here would run the library's own steps on the direct route and leave
  // calls at 0.
  RepositoryImpl* newRepositoryForUpgrade() override {
    return new StandInRepository(script_, info_);
  }

 private:
  StandInScript* script_;
  std::function<std::vector<std::string>()> info_;
};

// The two file routes use the same engine and differ only in how open() calls init.
enum class Route { kFileDirect, kFileThroughDriver, kPostgres };
struct RouteInfo {
  Route route;
  const char* name;
  RepositoryEngine engine;
};
// DirectUpgradeTest is instantiated with kRoutes[0], so the direct file must stay first.
const RouteInfo kRoutes[] = {
    {Route::kFileDirect, "FileDirect", RepositoryEngine::kSqliteFile},
    {Route::kFileThroughDriver, "FileThroughDriver", RepositoryEngine::kSqliteFile},
    {Route::kPostgres, "Postgres", RepositoryEngine::kPostgres},
};
// GoogleTest finds this by argument-dependent lookup and prints the route's name instead of the
// struct's bytes.
void PrintTo(const RouteInfo& info, std::ostream* out) { *out << info.name; }
// Becomes the suffix of the test name, so each name must be unique and hold only letters, digits
// and underscores.
std::string routeName(const ::testing::TestParamInfo<RouteInfo>& info) { return info.param.name; }

using RepositoryHolder = ZrReleasePtr<RepositoryImpl>;

// Each test gets a fresh repository in fresh_, through which it prepares and inspects the
// database, and opens the objects under test separately with open(). Preparation has to come
// before open(), because a repository object keeps the versions it read when it was initialised.
class UpgradeTest : public ::testing::TestWithParam<RouteInfo> {
 protected:
  void SetUp() override {
    // Written before the repository is created, so that creation records the set as UPGSET version
    // 1. A test makes the set due later by writing a higher version or deleting the row.
    sets_.write("upgset.xml", tableSet(1, false));
    config_.set("REPOS/TABLE_LIST_PATH", sets_.path().string());
    // Level 1 lets the upgrade's progress lines through; the tests that compare them with
    // LogCapture depend on it.
    config_.set("LOG/LEVEL/ZR.Repos.ReposAdmin.RepositoryImpl", "1");
    std::string skipReason;
    fresh_ = FreshRepository::create(GetParam().engine, &skipReason, sets_.path().string());
    // An engine that gives a reason for not being available skips the test; a null without a
    // reason is a failure. In both cases GoogleTest does not run the test body.
    if (fresh_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no repository for the test";
    }
  }

  bool direct() const { return GetParam().route == Route::kFileDirect; }

  // A repository object on the route, initialised with the test's callback: the library's own,
  // or one with the stand-in behind the seam.
  RepositoryHolder open(bool standIn) {
    RepositoryImpl* repository =
        standIn ? new StandInRepository(&script_, [this] { return info(); }) : new RepositoryImpl();
    // The holder takes the new object before init runs, so a failed init still releases it.
    RepositoryHolder holder(repository);
    ZrbString error;
    bool ok = false;
    // The direct route passes a bare path, the other two a connection text. Only PostgreSQL needs
    // an owner; both SQLite routes pass an empty one.
    switch (GetParam().route) {
      case Route::kFileDirect:
        ok = repository->init(0, nullptr, kRepositoryOpenFile, ZrbString(fresh_->file()),
                              ZrbString(""), &callback_, &error);
        break;
      case Route::kFileThroughDriver:
        ok = repository->init(0, nullptr, kRepositoryOpenDatabase,
                              ZrbString("ZRXTYPE=SQLITE;FILE=" + fresh_->file()), ZrbString(""),
                              &callback_, &error);
        break;
      case Route::kPostgres:
        ok = repository->init(0, nullptr, kRepositoryOpenDatabase, ZrbString(fresh_->connection()),
                              ZrbString(fresh_->owner()), &callback_, &error);
        break;
    }
    // An EXPECT, since ASSERT macros can only be used in functions returning void. Callers
    // therefore get an empty holder after a failure and must check it before using it.
    EXPECT_TRUE(ok) << error.str();
    return ok ? std::move(holder) : RepositoryHolder();
  }

  // INFO as one string per row, the columns joined by a bar and a database null spelled NULL: type
  // ZRREPOSITORY at version 6 with minor version 0 reads "ZRREPOSITORY|6|0". The ordering lets
  // tests compare whole lists.
  std::vector<std::string> info() {
    return fresh_->rows("SELECT I_TYPE, I_VERS, I_MVER FROM " + fresh_->table("INFO") +
                        " ORDER BY I_TYPE");
  }
  void exec(const std::string& sql, ReposValueList values = {}) {
    // A failure here ends only this helper: the calling test is marked as failed but runs on.
    ASSERT_TRUE(fresh_->exec(sql, values));
  }
  void setInfo(const char* type, const char* column, const StatementParam& value) {
    // The column name goes into the text because a name cannot be bound as a parameter. The values
    // follow the order of the question marks, the new value first and then the row's type.
    exec("UPDATE " + fresh_->table("INFO") + " SET " + column + "=? WHERE I_TYPE=?", {value, type});
  }
  // Makes the repository an old monitor store.
  void makeMonitorStore() {
    // The UPGSET row is left in place, so the table set does not become due as well and the
    // upgrade is caused by the store's kind alone.
    exec("DELETE FROM " + fresh_->table("INFO") + " WHERE I_TYPE IN ('ZRREPOSITORY', 'NCOA')");
    exec("INSERT INTO " + fresh_->table("INFO") + " (I_TYPE, I_VERS) VALUES ('MONITOR', 5)");
  }
  bool tableExists(std::string_view key) {
    std::vector<ReposColumnInfo> columns;
    // A table without columns and a lookup that fails both count as absent.
    return fresh_->dataAccess().getColumns(ZrbString(key), columns) > 0;
  }
  std::vector<std::string> columnsOf(std::string_view key) {
    std::vector<ReposColumnInfo> columns;
    fresh_->dataAccess().getColumns(ZrbString(key), columns);
    std::vector<std::string> names;
    // Uppercased because the engines report names differently: PostgreSQL folds unquoted names to
    // lower case.
    for (const ReposColumnInfo& column : columns) names.push_back(column.name.uppercase().str());
    return names;
  }
  void dropTable(std::string_view key) { exec("DROP TABLE " + fresh_->table(key)); }

  // Declared first and so destroyed last: the set files stay in place until the configuration
  // pointing at them and the repository made from them are gone.
  TempDir sets_;
  ScopedConfig config_;
  std::unique_ptr<FreshRepository> fresh_;
  RecordingCallback callback_;
  StandInScript script_;
};

// upgrade() answers false when there is no work, just as it does on failure; the RL1314 text is
// what tells the two apart. The other tests use the same answer to show that a finished upgrade
// left nothing due.
TEST_P(UpgradeTest, NothingToDoAnswers1314WithoutAStatement) {
  RepositoryHolder repository = open(false);
  ASSERT_NE(repository, nullptr);
  LogCapture capture;
  // Drops whatever opening the repository traced, so that the check below covers upgrade() alone.
  callback_.traces.clear();
  EXPECT_FALSE(repository->upgrade());
  EXPECT_TRUE(repository->getErrorMessage().startsWith("RL1314:"))
      << repository->getErrorMessage().str();
  EXPECT_TRUE(capture.contains(
      "Repository upgrade not necessary. Major, Minor, and XML versions are up to date.", 1));
  EXPECT_TRUE(callback_.traces.empty());
}

// With the library's own data-upgrade steps every upgrade with work to do completes: the
// structure, the table sets and the version rows, and the repository then opens as current.
TEST_P(UpgradeTest, CompletesWithTheLibrarysOwnSteps) {
  struct Case {
    const char* label;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"minor version -1", [&] { setInfo("ZRREPOSITORY", "I_MVER", -1); }},
      {"a table set due", [&] { sets_.write("upgset.xml", tableSet(2, true)); }},
      {"an old monitor store",
       [&] {
         makeMonitorStore();
         exec("CREATE TABLE " + fresh_->table("MCURID") + " (NI_KEY INTEGER, NI_VAL INTEGER)");
         exec("DELETE FROM " + fresh_->table("FOLDER"));
       }},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!first) {
      // A repository of its own for each case.
      sets_.write("upgset.xml", tableSet(1, false));
      // The set file is put back to version 1 first; otherwise the version 2 written by an earlier
      // case would be recorded at creation. No skip reason is asked for, as SetUp has already
      // shown that the engine is available, so a null here is a real failure.
      fresh_ = FreshRepository::create(GetParam().engine, nullptr, sets_.path().string());
      ASSERT_NE(fresh_, nullptr);
    }
    first = false;
    c.prepare();
    // NOTCAT is missing in each case, so its return shows that the structure step ran whatever
    // made the upgrade due.
    dropTable("NOTCAT");
    RepositoryHolder repository = open(false);
    ASSERT_NE(repository, nullptr);
    ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
    EXPECT_TRUE(tableExists("NOTCAT"));
    // The upgraded repository has nothing left to do.
    RepositoryHolder again = open(false);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->upgrade());
    EXPECT_TRUE(again->getErrorMessage().startsWith("RL1314:")) << again->getErrorMessage().str();
  }
}

TEST_P(UpgradeTest, MinorVersionUpgradeRunsEveryStepOnce) {
  // A minor version of -1 is below the current 0, which is enough to make the upgrade due.
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  dropTable("NOTCAT");
  sets_.write("upgset.xml", tableSet(2, true));
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  LogCapture capture;
  ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
  EXPECT_TRUE(capture.contains("Starting repository upgrade.", 1));
  EXPECT_TRUE(capture.contains("Minor version upgrade started.", 1));

  // Structure, then table sets, then the steps (once), then the version rows.
  EXPECT_TRUE(tableExists("NOTCAT"));
  EXPECT_EQ((std::vector<std::string>{"ID", "NAME", "EXTRA"}), columnsOf("UPGT"));
  EXPECT_EQ(1, script_.calls);
  // At the time of the steps the table set is already recorded at 2 but the repository row still
  // has -1. The version is written last, so an upgrade that stops in the steps is still due the
  // next time.
  EXPECT_EQ((std::vector<std::string>{"NCOA|1|NULL", "UPGSET|2|NULL", "ZRREPOSITORY|6|-1"}),
            script_.infoAtCall);
  EXPECT_EQ((std::vector<std::string>{"NCOA|1|NULL", "UPGSET|2|NULL", "ZRREPOSITORY|6|0"}), info());
  EXPECT_NE(
      callback_.statuses.end(),
      std::find(callback_.statuses.begin(), callback_.statuses.end(), "Applying data upgrades"));

  // A directly opened file keeps what it read; a reopen shows the upgrade.
  EXPECT_EQ(direct() ? -1 : 0, repository->getMinorVersion());
  EXPECT_TRUE(repository->isCurrentVersion());
  RepositoryHolder again = open(false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(0, again->getMinorVersion());
  EXPECT_FALSE(again->upgrade());
  EXPECT_TRUE(again->getErrorMessage().startsWith("RL1314:"));
}

TEST_P(UpgradeTest, TableSetsDueAreAppliedAndRecorded) {
  struct Case {
    const char* label;
    std::function<void()> prepare;
    int expectedVersion;
  };
  // The cases run in order on one repository. The second still has the version 3 file left by the
  // first and only loses its row, so a missing row counts as due and is written back with the
  // file's version, 3.
  const Case cases[] = {
      {"a set newer than its row", [&] { sets_.write("upgset.xml", tableSet(3, true)); }, 3},
      {"a set without a row",
       [&] { exec("DELETE FROM " + fresh_->table("INFO") + " WHERE I_TYPE='UPGSET'"); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.prepare();
    RepositoryHolder repository = open(true);
    ASSERT_NE(repository, nullptr);
    LogCapture capture;
    ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
    EXPECT_TRUE(capture.contains("XML defined tables upgrade started.", 1));
    EXPECT_EQ((std::vector<std::string>{"NCOA|1|NULL",
                                        "UPGSET|" + std::to_string(c.expectedVersion) + "|NULL",
                                        "ZRREPOSITORY|6|0"}),
              info());
    // The next upgrade has nothing to do.
    RepositoryHolder again = open(false);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->upgrade());
    EXPECT_TRUE(again->getErrorMessage().startsWith("RL1314:")) << again->getErrorMessage().str();
  }
}

TEST_P(UpgradeTest, OldMonitorStoreBecomesUnified) {
  makeMonitorStore();
  dropTable("NCOAEX");
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
  EXPECT_EQ(1, script_.calls);
  // The MONITOR row is gone. The repository row is newly inserted and has a null minor version,
  // unlike a row that had its minor version raised, which reads 0.
  EXPECT_EQ((std::vector<std::string>{"NCOA|1|NULL", "UPGSET|1|NULL", "ZRREPOSITORY|6|NULL"}),
            info());
  // The NCOA row it gets comes with the NCOA tables.
  EXPECT_TRUE(tableExists("NCOAEX"));
  const std::vector<std::string> uuid = fresh_->rows(
      "SELECT I_UUID, I_DESC FROM " + fresh_->table("INFO") + " WHERE I_TYPE='ZRREPOSITORY'");
  ASSERT_EQ(1u, uuid.size());
  // The UUID's text has 36 characters and the bar with the description 20, so the row is 56 long.
  // The first 36 are compared below with what the reopened repository reports.
  EXPECT_EQ(36u + std::string("|Zorvanex Repository").size(), uuid[0].size()) << uuid[0];
  RepositoryHolder again = open(false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(3, again->kind());
  EXPECT_TRUE(again->isCurrentVersion());
  EXPECT_EQ(uuid[0].substr(0, 36), again->getRepositoryUUID().str());
}

TEST_P(UpgradeTest, VersionAboveTheCurrentOneIsNeverLowered) {
  // The version, 7, is above the 6 this library writes, while the minor version of -1 still makes
  // the upgrade due. Only the minor version may change: writing both without a comparison would
  // give 6|0 instead of 7|0.
  setInfo("ZRREPOSITORY", "I_VERS", 7);
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
  EXPECT_EQ((std::vector<std::string>{"NCOA|1|NULL", "UPGSET|1|NULL", "ZRREPOSITORY|7|0"}), info());
}

TEST_P(UpgradeTest, FailuresLeaveTheVersionsAsTheyWere) {
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  const std::vector<std::string> before = info();
  {
    SCOPED_TRACE("the status callback stops at the data upgrades");
    callback_.refuse = "Applying data upgrades";
    RepositoryHolder repository = open(true);
    ASSERT_NE(repository, nullptr);
    EXPECT_FALSE(repository->upgrade());
    EXPECT_EQ(0, script_.calls);
    EXPECT_EQ(before, info());
    // Without this the next block would stop at the same question and never reach the failing
    // steps.
    callback_.refuse.clear();
  }
  {
    SCOPED_TRACE("the steps fail");
    script_.answer = false;
    RepositoryHolder repository = open(true);
    ASSERT_NE(repository, nullptr);
    EXPECT_FALSE(repository->upgrade());
    // The script is shared by both blocks and the first left the count at 0, so this is the one
    // call made here.
    EXPECT_EQ(1, script_.calls);
    EXPECT_EQ(before, info());
  }
}

// The upgrade's own level-1 lines, in the order they were written.
std::vector<std::string> upgradeLines(const LogCapture& capture) {
  std::vector<std::string> lines;
  for (const LogRecord& record : capture.atLevel(1)) {
    // Both the source file and the logger must match, so level-1 lines from other code cannot
    // disturb the exact lists the tests compare.
    if (record.file == "repositoryimpl" && record.logger == "ZR.Repos.ReposAdmin.RepositoryImpl")
      lines.push_back(record.text);
  }
  return lines;
}

// Each step says what it does, in the order it runs; the version rows go to the trace before
// they are written, the delete of the old rows once for both of them.
TEST_P(UpgradeTest, StepsAreLoggedAndVersionRowsTracedInOrder) {
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  callback_.traces.clear();
  callback_.statuses.clear();
  {
    LogCapture capture;
    ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
    EXPECT_EQ((std::vector<std::string>{
                  "Starting repository upgrade.",
                  "Minor version upgrade started.",
                  "Validating table metadata descriptions",
                  "Adding missing database table structure.",
                  "Applying data structure changes.",
                  "Updating unified database version information.",
                  "Successful finish of repository upgrade.",
              }),
              upgradeLines(capture));
  }
  // Index of the first trace line that matches, or -1 when there is none.
  const auto position = [&](const std::function<bool(const std::string&)>& match) {
    const auto found = std::find_if(callback_.traces.begin(), callback_.traces.end(), match);
    return found == callback_.traces.end() ? -1
                                           : static_cast<int>(found - callback_.traces.begin());
  };
  const int version = position([](const std::string& line) {
    return line.starts_with("UPDATE ") && line.find("I_VERS = 6") != std::string::npos;
  });
  const int minor = position([](const std::string& line) {
    return line.starts_with("UPDATE ") && line.find("I_MVER = 0") != std::string::npos;
  });
  const auto isRemoval = [](const std::string& line) {
    return line.starts_with("DELETE FROM ") && line.ends_with("I_TYPE=?");
  };
  const int removal = position(isRemoval);
  // Together with the two comparisons that follow, this also proves that all three lines exist: a
  // missing one has position -1 and breaks the rising order.
  ASSERT_GE(version, 0);
  EXPECT_LT(version, minor);
  EXPECT_LT(minor, removal);
  EXPECT_EQ(1, std::count_if(callback_.traces.begin(), callback_.traces.end(), isRemoval));
  // A question that was never asked gets the position after the last one, that is, the size of the
  // list.
  const auto asked = [&](const char* question) {
    return std::find(callback_.statuses.begin(), callback_.statuses.end(), question) -
           callback_.statuses.begin();
  };
  EXPECT_LT(asked("Applying data upgrades"), asked("Updating version info"));
  // Needed besides the order check: had the version question not been asked, its position would be
  // the list's size and the line above would still pass.
  EXPECT_LT(asked("Updating version info"), static_cast<long>(callback_.statuses.size()));

  // The NCOA upgrade: the whole flow, then "not necessary".
  setInfo("NCOA", "I_VERS", 0);
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::vector<std::string> questions;  // the upgrade's own status questions, in order
  };
  const Case cases[] = {
      {"NCOA at version 0",
       {"Starting NCOA repository upgrade.", "Validating NCOA table metadata descriptions",
        "Adding missing database table structure.", "Applying NCOA data structure changes.",
        "Updating NCOA version information.", "Successful finish of NCOA repository upgrade."},
       {"Applying data upgrades", "Updating version info"}},
      {"NCOA current",
       {"Starting NCOA repository upgrade.", "NCOA repository upgrade not necessary."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Opened before the capture starts and the statuses are cleared, so that messages from init do
    // not mix with those of the upgrade.
    RepositoryHolder again = open(false);
    ASSERT_NE(again, nullptr);
    LogCapture capture;
    callback_.statuses.clear();
    // Unlike upgrade(), upgradeNCOA() answers true when there is nothing to do, so both cases
    // succeed and the log lines tell them apart.
    ASSERT_TRUE(again->upgradeNCOA()) << again->getErrorMessage().str();
    EXPECT_EQ(c.lines, upgradeLines(capture));
    std::vector<std::string> questions;
    // Other status questions asked on the way are left out; only the two that mark the upgrade's
    // own stages are compared.
    for (const std::string& status : callback_.statuses) {
      if (status == "Applying data upgrades" || status == "Updating version info")
        questions.push_back(status);
    }
    EXPECT_EQ(c.questions, questions);
  }
}

// An INFO that cannot be read is not an empty repository: the upgrade would write a new
// repository's rows over it.
TEST_P(UpgradeTest, UnreadableInfoIsNotUpgraded) {
  dropTable("INFO");
  // The replacement has the right name but lacks the version columns, so the table exists while
  // reading the versions from it fails. Opening still succeeds, and the error appears only at the
  // upgrade.
  exec("CREATE TABLE " + fresh_->table("INFO") + " (I_TYPE VARCHAR(32), I_OTHER INTEGER)");
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  EXPECT_FALSE(repository->upgrade());
  EXPECT_TRUE(repository->getErrorMessage().startsWith("RL1363:"))
      << repository->getErrorMessage().str();
  EXPECT_EQ(0, script_.calls);
  EXPECT_EQ(0, fresh_->count("INFO"));
  // The unchanged columns show that the structure step did not add the missing ones to this table
  // either.
  EXPECT_EQ((std::vector<std::string>{"I_TYPE", "I_OTHER"}), columnsOf("INFO"));
}

// The second object of a directly opened file: its connection text names the file however odd
// the path, and its failure reaches the caller.
class DirectUpgradeTest : public UpgradeTest {};

TEST_P(DirectUpgradeTest, UpgradedThroughASecondObject) {
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
  EXPECT_EQ("FILE=" + fresh_->file() + ";CREATE=TRUE;ZRXTYPE=SQLITE", script_.connectionAtCall);
  EXPECT_EQ(-1, repository->getMinorVersion());

  // The library's own steps through the second object.
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  RepositoryHolder plain = open(false);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->upgrade()) << plain->getErrorMessage().str();
  const std::vector<std::string> rows = info();
  EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), "ZRREPOSITORY|6|0"));
}

// The second object cannot be opened: the caller gets its reason, logged at level 5, and the
// file is left as it was.
TEST_P(DirectUpgradeTest, SecondObjectThatDoesNotOpenGivesItsReason) {
  setInfo("ZRREPOSITORY", "I_MVER", -1);
  const std::vector<std::string> before = info();
  RepositoryHolder repository = open(true);
  ASSERT_NE(repository, nullptr);
  {
    ScopedConfig noOptions;
    // The first object is already open by now, so only the opening of the second one meets the
    // missing options.
    noOptions.unavailable();
    LogCapture capture;
    EXPECT_FALSE(repository->upgrade());
    const ZrbString error = repository->getErrorMessage();
    EXPECT_NE(std::string::npos, error.find("RL292:")) << error.str();
    const std::vector<LogRecord> logged = capture.containing("RL292:", 5);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const LogRecord& record) {
      return record.file == "repositoryimpl";
    }));
    // No progress line was written: the second object has to open before the upgrade reports its
    // start.
    EXPECT_TRUE(upgradeLines(capture).empty());
  }
  EXPECT_EQ(0, script_.calls);
  EXPECT_EQ(before, info());
  EXPECT_EQ(-1, repository->getMinorVersion());
}

TEST(DirectFileUpgrade, PathWithSeparatorsReachesTheSecondObjectWhole) {
  TempDir sets;
  ScopedConfig config{{"REPOS/TABLE_LIST_PATH", sets.path().string()}};
  TempDir dir;
  // The name holds the characters that separate and quote parts of a connection text. Joined in
  // unquoted, its CREATE=FALSE would be read as a setting of its own and the path would be cut at
  // the first semicolon.
  const std::string file = dir.file("odd;CREATE=FALSE;{x}=y.db");
  ZrReleasePtr<RepositoryImpl> created(new RepositoryImpl());
  ZrbString error;
  ASSERT_TRUE(created->init(kRepositoryCreateFile, nullptr, kRepositoryOpenFile, ZrbString(file),
                            ZrbString(""), nullptr, &error))
      << error.str();
  // Lets go of the creating object before the file is opened again.
  created.reset();
  StandInScript script;
  ZrReleasePtr<RepositoryImpl> repository(
      new StandInRepository(&script, [] { return std::vector<std::string>(); }));
  DummyCallback quiet;
  ASSERT_TRUE(repository->init(0, nullptr, kRepositoryOpenFile, ZrbString(file), ZrbString(""),
                               &quiet, &error))
      << error.str();
  // An empty file is no repository: the upgrade makes one of it.
  ASSERT_TRUE(repository->upgrade()) << repository->getErrorMessage().str();
  EXPECT_EQ(1, script.calls);
  DacConnectionText text;
  std::string parseError;
  // Parsing the text back checks the path whatever quoting was used, where comparing the raw text
  // would tie the test to one spelling.
  ASSERT_TRUE(DacConnectionText::parse(script.connectionAtCall, &text, &parseError)) << parseError;
  EXPECT_EQ(file, text.get("FILE").value_or("<none>")) << script.connectionAtCall;
  EXPECT_EQ("TRUE", text.get("CREATE").value_or("<none>"));
  EXPECT_EQ("SQLITE", text.get("ZRXTYPE").value_or("<none>"));
  ZrReleasePtr<RepositoryImpl> reopened(new RepositoryImpl());
  ASSERT_TRUE(reopened->init(0, nullptr, kRepositoryOpenFile, ZrbString(file), ZrbString(""),
                             nullptr, &error));
  EXPECT_TRUE(reopened->isCurrentVersion());
  EXPECT_TRUE(reopened->hasNCOA());
  // Two tables of the repository itself and one of the NCOA set, as an upgrade of an empty file
  // has to create both groups.
  for (const char* key : {"NOTCAT", "KEYVAL", "NCOAEX"}) {
    std::vector<ReposColumnInfo> columns;
    EXPECT_GT(reopened->dataAccess()->getColumns(key, columns), 0) << key;
  }
  EXPECT_FALSE(reopened->getRepositoryUUID().isEmpty());
}

TEST_P(UpgradeTest, NcoaUpgrade) {
  {
    SCOPED_TRACE("already current");
    RepositoryHolder repository = open(false);
    ASSERT_NE(repository, nullptr);
    callback_.traces.clear();
    EXPECT_TRUE(repository->upgradeNCOA());
    EXPECT_TRUE(callback_.traces.empty());
  }
  struct Case {
    const char* label;
    std::function<void()> prepare;
  };
  // The second case starts from what the first one restored, so at that point only the version is
  // wrong and the table is present.
  const Case cases[] = {
      {"NCOA row missing, a table missing",
       [&] {
         exec("DELETE FROM " + fresh_->table("INFO") + " WHERE I_TYPE='NCOA'");
         dropTable("NCOAEX");
       }},
      {"NCOA row at version 0", [&] { setInfo("NCOA", "I_VERS", 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.prepare();
    RepositoryHolder repository = open(false);
    ASSERT_NE(repository, nullptr);
    // A missing row and a row at version 0 both count as having no NCOA.
    EXPECT_FALSE(repository->hasNCOA());
    ASSERT_TRUE(repository->upgradeNCOA()) << repository->getErrorMessage().str();
    // The same object reports the change without being reopened, on the direct route too, whereas
    // after upgrade() the direct object keeps its old minor version.
    EXPECT_TRUE(repository->hasNCOA());
    EXPECT_TRUE(tableExists("NCOAEX"));
    EXPECT_EQ((std::vector<std::string>{"NCOA|1|NULL", "UPGSET|1|NULL", "ZRREPOSITORY|6|0"}),
              info());
  }
}

// The blocks build on each other and are not undone: the INFO replaced in the second is still
// unreadable in the third. RL1050 there, instead of RL1363, shows that the missing KEYVAL table is
// noticed first.
TEST_P(UpgradeTest, NcoaUpgradeRefusals) {
  {
    SCOPED_TRACE("an old monitor store");
    makeMonitorStore();
    const std::vector<std::string> before = info();
    RepositoryHolder repository = open(false);
    ASSERT_NE(repository, nullptr);
    callback_.traces.clear();
    EXPECT_FALSE(repository->upgradeNCOA());
    EXPECT_TRUE(repository->getErrorMessage().startsWith("RL1365:"))
        << repository->getErrorMessage().str();
    EXPECT_EQ(before, info());
    EXPECT_TRUE(callback_.traces.empty());
  }
  {
    SCOPED_TRACE("an INFO that cannot be read");
    dropTable("INFO");
    exec("CREATE TABLE " + fresh_->table("INFO") + " (I_TYPE VARCHAR(32), I_OTHER INTEGER)");
    RepositoryHolder repository = open(false);
    ASSERT_NE(repository, nullptr);
    callback_.traces.clear();
    EXPECT_FALSE(repository->upgradeNCOA());
    EXPECT_TRUE(repository->getErrorMessage().startsWith("RL1363:"))
        << repository->getErrorMessage().str();
    EXPECT_EQ(0, fresh_->count("INFO"));
    EXPECT_TRUE(callback_.traces.empty());
  }
  {
    SCOPED_TRACE("no KEYVAL table");
    dropTable("KEYVAL");
    RepositoryHolder repository = open(false);
    ASSERT_NE(repository, nullptr);
    LogCapture capture;
    callback_.traces.clear();
    EXPECT_FALSE(repository->upgradeNCOA());
    EXPECT_TRUE(repository->getErrorMessage().startsWith("RL1050:"));
    // The trace holds the error itself and nothing else, so no statement was traced before the
    // refusal. The two refusals above trace nothing at all.
    EXPECT_EQ(std::vector<std::string>{repository->getErrorMessage().str()}, callback_.traces);
    EXPECT_TRUE(capture.contains("Repository needs to be created before upgrading.", 5));
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, UpgradeTest, ::testing::ValuesIn(kRoutes), routeName);
INSTANTIATE_TEST_SUITE_P(File, DirectUpgradeTest, ::testing::Values(kRoutes[0]), routeName);

// The structure step failing: its reason is the repository's, and nothing further runs.
TEST(UpgradeFailure, CheckTablesFailureGivesItsReason) {
  ScopedDacRecordDriver record;
  TempDir sets;
  ScopedConfig config{{"REPOS/TABLE_LIST_PATH", sets.path().string()}};
  StandInScript script;
  ZrReleasePtr<RepositoryImpl> repository(
      new StandInRepository(&script, [] { return std::vector<std::string>(); }));
  RecordingCallback callback;
  ZrbString error;
  // The connection text tells the recording driver to fail on CREATE TABLE, so the upgrade of this
  // empty database breaks at its first new table.
  ASSERT_TRUE(repository->init(0, nullptr, kRepositoryOpenDatabase,
                               ZrbString("ZRXTYPE=RECORD;FAILON=CREATE TABLE"), ZrbString(""),
                               &callback, &error))
      << error.str();
  ASSERT_EQ(0, repository->kind());
  EXPECT_FALSE(repository->upgrade());
  EXPECT_FALSE(repository->getErrorMessage().isEmpty());
  EXPECT_FALSE(repository->getErrorMessage().startsWith("RL1584:"))
      << repository->getErrorMessage().str();
  // The driver's reason names the statement that failed, so finding it here shows that the text
  // came through to the caller.
  EXPECT_NE(std::string::npos, repository->getErrorMessage().find("CREATE TABLE"))
      << repository->getErrorMessage().str();
  EXPECT_EQ(0, script.calls);
  // Checks what was sent to the driver rather than the result: no version row may follow a
  // structure step that failed.
  for (const std::string& statement : record.driver().statements())
    EXPECT_EQ(std::string::npos, statement.find("INSERT INTO INFO")) << statement;
}

// A file kept locked by another connection past the busy wait: the NCOA upgrade cannot look its
// tables up, says so with the lookup's reason (not "no repository here") and writes nothing.
TEST(NcoaUpgradeFailure, LockedFileGivesTheLookupsReason) {
  TempDir sets;
  // The direct route's busy wait is the option's, read when the file is opened.
  ScopedConfig config{{"REPOS/TABLE_LIST_PATH", sets.path().string()},
                      {"REPOS/SQLITE_BUSYTIMEOUT", "50"}};
  std::string skipReason;
  std::unique_ptr<FreshRepository> fresh =
      FreshRepository::create(RepositoryEngine::kSqliteFile, &skipReason, sets.path().string());
  ASSERT_NE(fresh, nullptr) << skipReason;
  // Version 0 makes the NCOA upgrade due; otherwise it could end early with nothing to do.
  ASSERT_TRUE(fresh->exec("UPDATE " + fresh->table("INFO") + " SET I_VERS=0 WHERE I_TYPE='NCOA'"));
  const std::vector<std::string> before =
      fresh->rows("SELECT I_TYPE, I_VERS FROM " + fresh->table("INFO") + " ORDER BY I_TYPE");
  // Closes the test's own connection, which would otherwise stay on the file while the lock is
  // taken. The path can still be asked for afterwards.
  fresh->close();

  struct Route {
    const char* label;
    int mode;
    std::string connection;
  };
  const Route routes[] = {
      {"direct", kRepositoryOpenFile, fresh->file()},
      {"through the driver", kRepositoryOpenDatabase,
       "ZRXTYPE=SQLITE;BUSYTIMEOUT=50;FILE=" + fresh->file()},
  };
  RecordingCallback callback;
  // Both repositories are opened before the lock is taken, so that the failure falls in
  // upgradeNCOA() and not in init.
  std::vector<RepositoryHolder> repositories;
  for (const Route& route : routes) {
    RepositoryHolder repository(new RepositoryImpl());
    ZrbString error;
    ASSERT_TRUE(repository->init(0, nullptr, route.mode, ZrbString(route.connection), ZrbString(""),
                                 &callback, &error))
        << error.str();
    ASSERT_TRUE(repository->isCurrentVersion());
    ASSERT_FALSE(repository->hasNCOA());
    repositories.push_back(std::move(repository));
  }

  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  ASSERT_TRUE(source->connect("ZRXTYPE=SQLITE;FILE=" + fresh->file(), &name))
      << source->getErrorMessage().str();
  DacPtr<DacConnection> locker(source->getConnection(name.view()));
  ASSERT_NE(locker, nullptr);
  // Takes the lock at once, without a write of its own, and holds it until the ROLLBACK. Each
  // repository gives up after its short busy wait.
  ASSERT_TRUE(locker->executeDirect("BEGIN EXCLUSIVE")) << locker->getErrorMessage().str();
  for (size_t i = 0; i < repositories.size(); ++i) {
    SCOPED_TRACE(routes[i].label);
    callback.traces.clear();
    EXPECT_FALSE(repositories[i]->upgradeNCOA());
    const ZrbString error = repositories[i]->getErrorMessage();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.startsWith("RL1050:")) << error.str();
    EXPECT_FALSE(error.startsWith("RL1584:")) << error.str();
    EXPECT_EQ(std::vector<std::string>{error.str()}, callback.traces);
    EXPECT_FALSE(repositories[i]->hasNCOA());
  }
  // The lock must go before the file is reopened, or the comparison of the rows would be blocked
  // as well.
  ASSERT_TRUE(locker->executeDirect("ROLLBACK"));
  ASSERT_TRUE(fresh->reopen(false));
  EXPECT_EQ(before,
            fresh->rows("SELECT I_TYPE, I_VERS FROM " + fresh->table("INFO") + " ORDER BY I_TYPE"));
  // Once the lock is gone the same objects upgrade.
  for (RepositoryHolder& repository : repositories) {
    // The second object still believes NCOA is missing, although the first has just upgraded the
    // same file. Its upgrade must succeed all the same and correct what it reports.
    EXPECT_TRUE(repository->upgradeNCOA()) << repository->getErrorMessage().str();
    EXPECT_TRUE(repository->hasNCOA());
  }
}

}  // namespace
