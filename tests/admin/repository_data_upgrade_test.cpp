// The data-upgrade steps on real repositories: old stores built by SQL and upgraded through the
// connection library (a SQLite file through its driver, PostgreSQL in a schema of its own), and
// single steps on a repository the library created.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_forwarding_data_access.h"

namespace {

// Swallows every message and answers true to each status call, so the upgrades run with it never
// get a negative answer from their callback.
class QuietCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString&) override {}
};

// The tests reach the store in two ways: single steps are called on impl(), the repository the
// base fixture created, while upgrade() opens a second RepositoryImpl on the same store. Rows are
// prepared and checked with plain SQL, so an expectation does not depend on the code under test to
// read its own result.
class DataUpgradeTest : public FreshRepositoryTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so the level is already in place when the repository is created.
    // The folder test later looks for a level 1 message.
    config_.set("LOG/LEVEL/ZR.Repos.ReposAdmin.RepositoryImpl", "1");
    FreshRepositoryTest::SetUp();
  }

  // A fatal assertion in a helper leaves only the helper: a failing statement marks the test as
  // failed, but the test body carries on with its next line.
  void exec(const std::string& sql, ReposValueList values = {}) {
    ASSERT_TRUE(fresh_->exec(sql, values)) << sql;
  }
  // Each row comes back as one string with its columns joined by '|' and a null shown as NULL, for
  // example "0|General". The order is a required argument because the results are compared as
  // whole lists.
  std::vector<std::string> all(std::string_view key, const std::string& columns,
                               const std::string& order) {
    return rows("SELECT " + columns + " FROM " + table(key) + " ORDER BY " + order);
  }
  // Makes the store itself reject statements of this kind, so a step fails in the middle of its
  // work. The condition picks the row, by its OLD values for an update and its NEW values for an
  // insert; the tests pass an empty one to refuse the updates whatever the row. Lift it with
  // allow() before expecting the step to succeed.
  void refuse(std::string_view key, StoreStatementKind kind, const std::string& condition) {
    std::string error;
    ASSERT_TRUE(refuseStatements(dataAccess(), key, kind, &error, condition)) << error;
  }
  void allow(std::string_view key, StoreStatementKind kind) {
    std::string error;
    ASSERT_TRUE(allowStatements(dataAccess(), key, kind, &error)) << error;
  }
  // tmpZa is the copy that the relink step works with. A table without columns cannot be told from
  // a missing one here, and both count as absent.
  bool tmpZaExists() {
    std::vector<ReposColumnInfo> columns;
    return dataAccess().getColumns(ZrbString("tmpZa"), columns) > 0;
  }
  // The whole upgrade, through the connection library on both engines.
  bool upgrade(std::string* error) {
    // A separate object from impl(), so the store is opened and upgraded through init() as it
    // would be by a new connection.
    ZrReleasePtr<RepositoryImpl> repository(new RepositoryImpl());
    ZrbString reason;
    const bool file = fresh_->engine() == RepositoryEngine::kSqliteFile;
    // A file store is named by its path and has no owner; the other engine takes the fixture's
    // connection string together with the owner, which is its schema.
    const ZrbString connection(file ? "ZRXTYPE=SQLITE;FILE=" + fresh_->file()
                                    : fresh_->connection());
    if (!repository->init(0, nullptr, kRepositoryOpenDatabase, connection,
                          ZrbString(file ? "" : fresh_->owner()), &callback_, &reason)) {
      *error = "open: " + reason.str();
      return false;
    }
    // The message is copied out before the repository goes out of scope. It is written on success
    // too, so only the return value tells whether the upgrade worked.
    const bool upgraded = repository->upgrade();
    *error = repository->getErrorMessage().str();
    return upgraded;
  }
  // Makes the repository an old profile-and-monitor store with its counter tables.
  void makeOldStore(int profileVersion) {
    // This removes the ZRREPOSITORY row as well, leaving the store with nothing but the two old
    // version rows inserted next.
    exec("DELETE FROM " + table("INFO"));
    exec("INSERT INTO " + table("INFO") + " (I_TYPE, I_VERS) VALUES (?, ?)",
         {"PROFILE_RESULTSET", profileVersion});
    exec("INSERT INTO " + table("INFO") + " (I_TYPE, I_VERS) VALUES (?, ?)", {"MONITOR", 5});
    // The old counters have integer keys, unlike UCURID, whose keys are names such as JOB.
    for (const char* key : {"CURID", "MCURID"})
      exec("CREATE TABLE " + table(key) + " (NI_KEY INTEGER, NI_VAL INTEGER)");
    // The library filled these tables when it created the repository. Emptied, they hold after the
    // upgrade only what the upgrade put there.
    for (const char* key : {"NOTCAT", "FOLDER", "EVENT", "UCURID"})
      exec("DELETE FROM " + table(key));
  }
  void setOldCounter(const char* key, int oldKey, int value) {
    // The table is created without a unique key, so the old row must go first; otherwise a second
    // call for the same key would leave two values.
    exec("DELETE FROM " + table(key) + " WHERE NI_KEY=?", {oldKey});
    exec("INSERT INTO " + table(key) + " (NI_KEY, NI_VAL) VALUES (?, ?)", {oldKey, value});
  }

  ScopedConfig config_;
  QuietCallback callback_;
};

TEST_P(DataUpgradeTest, OldProfileAndMonitorStoreBecomesCurrent) {
  makeOldStore(3);
  // Key 1 stands for a different counter in each table: the 40 from CURID must arrive under JOB,
  // the 25 from MCURID under RULE.
  setOldCounter("CURID", 1, 40);
  setOldCounter("MCURID", 1, 25);
  // Charts exist but the old counters have no key for them.
  exec("INSERT INTO " + table("CHT") + " (CH_ID, CH_NAME) VALUES (?, ?)", {30, "it's a chart"});
  exec("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (?, ?)", {7, "old rule"});
  std::string error;
  ASSERT_TRUE(upgrade(&error)) << error;

  EXPECT_EQ(std::vector<std::string>{"40"},
            rows("SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY='JOB'"));
  EXPECT_EQ(std::vector<std::string>{"25"},
            rows("SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY='RULE'"));
  ZrbDatavar chart;
  // The next id must lie above the existing chart 30 although no old counter covered charts; a
  // counter starting from nothing would hand out ids already in use.
  ASSERT_TRUE(dataAccess().getNextId(ZrbString("CHT"), &chart));
  EXPECT_GT(chart.asInt(), 30);
  EXPECT_EQ(std::vector<std::string>{"0|General"}, all("NOTCAT", "NCAT_ID, NCAT_DSC", "NCAT_ID"));
  EXPECT_EQ(1u, rows("SELECT FLDR_ID FROM " + table("FOLDER") + " WHERE FLDR_ID=0").size());
  EXPECT_EQ(0, fresh_->count("EVENT"));
  // The rule got a UUID, a creator and the shared-data folder.
  for (const char* column : {"RU_UUID", "RU_CRUSR"}) {
    const std::vector<std::string> value =
        rows(std::string("SELECT ") + column + " FROM " + table("RULE") + " WHERE RU_ID=7");
    ASSERT_EQ(1u, value.size());
    EXPECT_NE("NULL", value[0]) << column;
  }
  // The folder id is looked up rather than assumed. The rule row exists, so a missing folder would
  // give an empty list against one value and fail the comparison.
  EXPECT_EQ(rows("SELECT FLDR_ID FROM " + table("FOLDER") + " WHERE FLDR_NAM='Shared Data'"),
            rows("SELECT FLDR_ID FROM " + table("RULE") + " WHERE RU_ID=7"));
  // The upgrade went through another object, so the fixture's repository is reopened before it is
  // asked for the version.
  ASSERT_TRUE(fresh_->reopen(true));
  EXPECT_TRUE(fresh_->repository()->isCurrentVersion());
}

// The merge has to be repeatable. JOB gets 40 and is then offered 10, so it stays at 40; FOLDER,
// old key 12, gets 9 and is then offered 15, so it rises to 15. Lowering a counter would give out
// ids a second time.
TEST_P(DataUpgradeTest, CounterMergeKeepsTheHigherValueOfEachKey) {
  makeOldStore(3);
  setOldCounter("CURID", 1, 40);
  setOldCounter("CURID", 12, 9);
  ASSERT_TRUE(impl().mergeIdCounters(true)) << impl().getErrorMessage().str();
  // A rerun after a failed upgrade, one old value now lower, one higher.
  setOldCounter("CURID", 1, 10);
  setOldCounter("CURID", 12, 15);
  ASSERT_TRUE(impl().mergeIdCounters(true)) << impl().getErrorMessage().str();
  // The list is the whole of UCURID: keys without an old value get no row from the merge.
  EXPECT_EQ((std::vector<std::string>{"FOLDER|15", "JOB|40"}),
            all("UCURID", "NI_KEY, NI_VAL", "NI_KEY"));
  // Without its old counter table a store cannot be merged.
  exec("DROP TABLE " + table("MCURID"));
  EXPECT_FALSE(impl().mergeIdCounters(false));
  EXPECT_FALSE(impl().getErrorMessage().isEmpty());
}

// One fill step and the column it fills. The key column identifies the test rows and orders them
// when they are read back.
struct FillCase {
  const char* label;
  const char* table;
  const char* key;
  const char* column;
  bool (RepositoryImpl::*step)();
  bool sameForAll;  // the user's name rather than a UUID per row
};
const FillCase kFillCases[] = {
    {"task codes", "MJOB", "JB_ID", "JB_CODE", &RepositoryImpl::ensureTaskCodes, false},
    {"external sources", "EXSRC", "ES_ID", "ES_UUID", &RepositoryImpl::ensureExternalSourceUUIDs,
     false},
    {"explorations", "MPRJ", "PRJ_ID", "PRJ_UUID", &RepositoryImpl::ensureExplorationUUIDs, false},
    {"rules", "RULE", "RU_ID", "RU_UUID", &RepositoryImpl::ensureRuleUUIDs, false},
    {"rule creators", "RULE", "RU_ID", "RU_CRUSR", &RepositoryImpl::ensureRuleCreators, true},
    {"custom metrics", "CUSTM", "CM_ID", "CM_UUID", &RepositoryImpl::ensureCustomMetricUUIDs,
     false},
};

// Rows 1 and 3 are null, row 2 is an empty string and row 4 has a value. Both kinds of empty must
// be filled, and the existing value must survive.
TEST_P(DataUpgradeTest, FillStepsFillOnlyEmptyColumns) {
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.label);
    const std::string t = table(c.table);
    exec("DELETE FROM " + t);
    const std::string insert =
        "INSERT INTO " + t + " (" + c.key + ", " + c.column + ") VALUES (?, ?)";
    exec(insert, {1, ZrbDatavar()});
    exec(insert, {2, ""});
    exec(insert, {3, ZrbDatavar()});
    exec(insert, {4, "it's kept"});
    const std::string select =
        std::string("SELECT ") + c.column + " FROM " + t + " ORDER BY " + c.key;

    // The third update refused: the step's rows stay as they were.
    refuse(c.table, StoreStatementKind::kUpdate, std::string("OLD.") + c.key + " = 3");
    const std::vector<std::string> before = rows(select);
    EXPECT_FALSE((impl().*c.step)());
    EXPECT_FALSE(impl().getErrorMessage().isEmpty());
    // Rows 1 and 2 can have been updated before row 3 was refused, so equality here means the step
    // undoes its earlier updates and does not merely stop.
    EXPECT_EQ(before, rows(select));
    allow(c.table, StoreStatementKind::kUpdate);

    ASSERT_TRUE((impl().*c.step)()) << impl().getErrorMessage().str();
    const std::vector<std::string> after = rows(select);
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ("it's kept", after[3]);
    // The set covers the first three rows and drops duplicates: three distinct UUIDs leave three
    // entries, while one user name written to every row leaves one.
    const std::set<std::string> filled(after.begin(), after.begin() + 3);
    EXPECT_EQ(filled.count("NULL") + filled.count(""), 0u);
    EXPECT_EQ(c.sameForAll ? 1u : 3u, filled.size());
    exec("DELETE FROM " + t);
  }
}

TEST_P(DataUpgradeTest, InfoRowWithoutDescriptionKeepsItsEmptyUuid) {
  exec("INSERT INTO " + table("INFO") + " (I_TYPE, I_VERS) VALUES (?, ?)", {"OTHER", 1});
  // Clears the UUID so that the step has a row to fill. The OTHER row is without one too, and must
  // stay that way.
  exec("UPDATE " + table("INFO") + " SET I_UUID=NULL WHERE I_TYPE='ZRREPOSITORY'");
  ASSERT_TRUE(impl().ensureRepositoryUUID()) << impl().getErrorMessage().str();
  EXPECT_EQ(std::vector<std::string>{"NULL"},
            rows("SELECT I_UUID FROM " + table("INFO") + " WHERE I_TYPE='OTHER'"));
  const std::vector<std::string> own =
      rows("SELECT I_UUID FROM " + table("INFO") + " WHERE I_TYPE='ZRREPOSITORY'");
  ASSERT_EQ(1u, own.size());
  EXPECT_NE("NULL", own[0]);
}

TEST_P(DataUpgradeTest, TaskDatesOneDateAndUserForAll) {
  const std::string insert = "INSERT INTO " + table("MJOB") + " (JB_ID, JB_CRDAT) VALUES (?, ?)";
  // A null date and a date of 0 both count as missing, while 45000.5 is a real one. Two rows share
  // JB_ID 2, and both must be dated.
  exec(insert, {1, ZrbDatavar()});
  exec(insert, {2, 0.0});
  exec(insert, {2, 0.0});
  exec(insert, {3, 45000.5});
  ASSERT_TRUE(impl().ensureTaskDates()) << impl().getErrorMessage().str();
  const std::vector<std::string> dated = rows(
      "SELECT JB_CRDAT, JB_CRUSR, JB_EDDAT, JB_EDUSR FROM " + table("MJOB") + " WHERE JB_ID < 3");
  ASSERT_EQ(3u, dated.size());
  // Rows are compared as joined strings, so a single entry means that creation date, creator, edit
  // date and editor agree across all three rows.
  EXPECT_EQ(1u, std::set<std::string>(dated.begin(), dated.end()).size());
  // A task that already has a date is left alone entirely: its missing creator is not filled in
  // either.
  EXPECT_EQ(std::vector<std::string>{"45000.5|NULL"},
            rows("SELECT JB_CRDAT, JB_CRUSR FROM " + table("MJOB") + " WHERE JB_ID=3"));
}

// Starts each test with three definitions in MIDDEF that have no ID_UID and three values in MDEFVL
// that point to definitions by IDENT_ID. The relink gives each definition an ID_UID and rewrites
// the IDENT_ID of each matching value to it.
class RelinkTest : public DataUpgradeTest {
 protected:
  void SetUp() override {
    DataUpgradeTest::SetUp();
    // A return from the base SetUp does not end this one, so without a repository it has to stop
    // here itself before using the store.
    if (fresh_ == nullptr) return;
    const std::string def = "INSERT INTO " + table("MIDDEF") +
                            " (IDENT_ID, IDENT_NM, PRJ_ID, SMPTYP, GC_ID, LOCALE) VALUES "
                            "(?, ?, ?, ?, ?, ?)";
    // The apostrophe must survive the copying of the row. GC_ID 4 and LOCALE DEU are set so that
    // their replacement by NULL and ENUSA can be seen.
    exec(def, {1, "it's one", 1, 1, 4, "DEU"});
    exec(def, {2, "two", 1, 0, ZrbDatavar(), ZrbDatavar()});
    // Shares IDENT_ID 2 and the project with "two". Its SMPTYP 3 is matched as 0, so both
    // definitions fit value 11.
    exec(def, {2, "two again", 1, 3, ZrbDatavar(), ZrbDatavar()});
    const std::string value =
        "INSERT INTO " + table("MDEFVL") + " (IDVALRID, IDENT_ID, PRJ_ID, SMPTYP) VALUES (?,?,?,?)";
    exec(value, {10, 1, 1, 1});
    exec(value, {11, 2, 1, 0});
    // Has no partner: the only definition with IDENT_ID 1 has SMPTYP 1, and this value has 0. It
    // must keep its old IDENT_ID.
    exec(value, {12, 1, 1, 0});
  }
  // Ordered by name because IDENT_ID is not unique here.
  std::vector<std::string> definitions() {
    return all("MIDDEF", "IDENT_ID, IDENT_NM, PRJ_ID, SMPTYP, GC_ID, LOCALE, ID_UID", "IDENT_NM");
  }
  std::vector<std::string> values() { return all("MDEFVL", "IDVALRID, IDENT_ID", "IDVALRID"); }
  // Gives "?" when the name is missing or occurs more than once, which expectRelinked() counts as
  // a failure, so a lost or doubled definition cannot pass unnoticed.
  std::string uidOf(const char* name) {
    const std::vector<std::string> uid =
        rows("SELECT ID_UID FROM " + table("MIDDEF") + " WHERE IDENT_NM=?", {name});
    return uid.size() == 1 ? uid[0] : std::string("?");
  }
  // The state after any successful relink, whatever ids were handed out. Tests that make a step
  // fail first also call it after their retry, to show that the failure left the store usable.
  void expectRelinked() {
    const std::vector<std::string> linked =
        all("MIDDEF", "IDENT_ID, IDENT_NM, GC_ID, LOCALE", "IDENT_NM");
    EXPECT_EQ((std::vector<std::string>{"1|it's one|NULL|ENUSA", "2|two|NULL|ENUSA",
                                        "2|two again|NULL|ENUSA"}),
              linked);
    std::set<std::string> uids;
    for (const char* name : {"it's one", "two", "two again"}) uids.insert(uidOf(name));
    EXPECT_EQ(3u, uids.size());
    EXPECT_EQ(0u, uids.count("NULL") + uids.count("?") + uids.count("0"));
    // SMPTYP 1 matches 1, anything else 0; the first definition read wins.
    EXPECT_EQ((std::vector<std::string>{"10|" + uidOf("it's one"), "11|" + uidOf("two"), "12|1"}),
              values());
    EXPECT_FALSE(tmpZaExists());
  }
};

TEST_P(RelinkTest, UnlinkedDefinitionsGetIdsAndTheirValues) {
  // A counter without a row counts as 0, so the sums below also hold if MIDDEF has never been
  // given an id.
  const auto counter = [&] {
    const std::vector<std::string> value =
        rows("SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY='MIDDEF'");
    return value.empty() ? 0 : std::stoi(value[0]);
  };
  const int last = counter();
  ASSERT_TRUE(impl().relinkIdentityDefinitions()) << impl().getErrorMessage().str();
  expectRelinked();
  // The ids are the counter's next ones, and the counter has moved past all of them.
  std::set<std::string> uids;
  for (const char* name : {"it's one", "two", "two again"}) uids.insert(uidOf(name));
  // Compared as a set, so it does not matter which definition gets which id. With a counter at 0
  // the ids must be 1, 2 and 3, and the counter must end at 3.
  EXPECT_EQ((std::set<std::string>{std::to_string(last + 1), std::to_string(last + 2),
                                   std::to_string(last + 3)}),
            uids);
  EXPECT_EQ(last + 3, counter());
  // Linked now: a second run changes nothing.
  const std::vector<std::string> once = definitions();
  ASSERT_TRUE(impl().relinkIdentityDefinitions());
  EXPECT_EQ(once, definitions());
}

TEST_P(RelinkTest, OneLinkedDefinitionLeavesAllAsTheyAre) {
  // One ID_UID is enough for the step to treat the table as linked: it succeeds, but the other two
  // definitions keep their null ids and no value is rewritten.
  exec("UPDATE " + table("MIDDEF") + " SET ID_UID=5 WHERE IDENT_NM='two'");
  const std::vector<std::string> before = definitions();
  ASSERT_TRUE(impl().relinkIdentityDefinitions());
  EXPECT_EQ(before, definitions());
  EXPECT_EQ((std::vector<std::string>{"10|1", "11|2", "12|1"}), values());
}

TEST_P(RelinkTest, AFaultAfterTheDeleteLosesNothing) {
  struct Fault {
    const char* label;
    const char* table;
    StoreStatementKind kind;
    const char* condition;
  };
  // Each fault strikes at a different stage: the first while definitions are written back into the
  // emptied MIDDEF, the second when those are in place and the values are being rewritten.
  const Fault faults[] = {
      {"a refused definition", "MIDDEF", StoreStatementKind::kInsert, "NEW.IDENT_NM = 'two'"},
      {"a refused value", "MDEFVL", StoreStatementKind::kUpdate, "OLD.IDVALRID = 11"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.label);
    const std::vector<std::string> before = definitions();
    const std::vector<std::string> valuesBefore = values();
    refuse(fault.table, fault.kind, fault.condition);
    LogCapture capture;
    EXPECT_FALSE(impl().relinkIdentityDefinitions());
    EXPECT_FALSE(impl().getErrorMessage().isEmpty());
    // MIDDEF had been emptied by then, so equal rows mean that the delete was undone along with
    // the inserts, old GC_ID and LOCALE included.
    EXPECT_EQ(before, definitions());
    EXPECT_EQ(valuesBefore, values());
    EXPECT_FALSE(tmpZaExists());
    allow(fault.table, fault.kind);
  }
  ASSERT_TRUE(impl().relinkIdentityDefinitions()) << impl().getErrorMessage().str();
  expectRelinked();
}

// Builds the state of a relink that was cut short: MIDDEF is empty and its rows exist only in
// tmpZa. The step must not take the empty table for one with nothing to link.
TEST_P(RelinkTest, CopyLeftBesideAnEmptyTableIsRestoredAndLinked) {
  std::vector<ReposColumnInfo> columns;
  ASSERT_GT(dataAccess().getColumns(ZrbString("MIDDEF"), columns), 0);
  // Created from MIDDEF's own column list, so the SELECT * below matches it column by column.
  ASSERT_TRUE(dataAccess().createTable(ZrbString("tmpZa"), columns));
  exec("INSERT INTO " + table("tmpZa") + " SELECT * FROM " + table("MIDDEF"));
  exec("DELETE FROM " + table("MIDDEF"));
  ASSERT_TRUE(impl().relinkIdentityDefinitions()) << impl().getErrorMessage().str();
  expectRelinked();
}

TEST_P(RelinkTest, CountThatFailsChangesNothing) {
  // With the table gone, the step's first look at it fails. This must be reported as an error and
  // not be read as zero definitions.
  exec("DROP TABLE " + table("MIDDEF"));
  EXPECT_FALSE(impl().relinkIdentityDefinitions());
  EXPECT_FALSE(impl().getErrorMessage().isEmpty());
  EXPECT_FALSE(tmpZaExists());
}

TEST_P(RelinkTest, CopyThatCannotBeCreatedChangesNothingAndSaysWhy) {
  // Another object holds the copy's name: it can be neither dropped as a table nor created.
  exec("CREATE VIEW " + table("tmpZa") + " AS SELECT * FROM " + table("MIDDEF"));
  const std::vector<std::string> before = definitions();
  const std::vector<std::string> valuesBefore = values();
  // Planted so that the test can tell a message set by this run from one left over from an earlier
  // call.
  impl().setErrorMessage(ZrbString("stale"));
  {
    LogCapture capture;
    EXPECT_FALSE(impl().relinkIdentityDefinitions());
    const std::string reason = impl().getErrorMessage().str();
    EXPECT_NE("stale", reason);
    EXPECT_FALSE(reason.empty());
    // The reason kept in the repository must also be what is logged as an error, so that the log
    // alone explains the failure.
    EXPECT_TRUE(capture.contains(reason, ZR_LOG_ERROR)) << reason;
  }
  EXPECT_EQ(before, definitions());
  EXPECT_EQ(valuesBefore, values());
  exec("DROP VIEW " + table("tmpZa"));
  ASSERT_TRUE(impl().relinkIdentityDefinitions()) << impl().getErrorMessage().str();
  expectRelinked();
}

// Puts a forwarding data access in front of the repository's own for the life of the scope.
class InterposedDataAccess {
 public:
  // The forwarding object wraps the repository's current data access, so it has to be built before
  // the exchange; the initializer list sees to that.
  explicit InterposedDataAccess(RepositoryImpl& repository)
      : repository_(repository), forwarding_(repository.dataAccess()) {
    own_ = repository_.exchangeDataAccess(&forwarding_);
  }
  // Runs before the members are destroyed, so the repository has its own data access back before
  // forwarding_ is gone. The repository must outlive this object.
  ~InterposedDataAccess() { repository_.exchangeDataAccess(own_); }
  // A copy would put the old data access back a second time when it is destroyed.
  InterposedDataAccess(const InterposedDataAccess&) = delete;
  InterposedDataAccess& operator=(const InterposedDataAccess&) = delete;
  ForwardingDataAccess& operator*() { return forwarding_; }
  ForwardingDataAccess* operator->() { return &forwarding_; }

 private:
  RepositoryImpl& repository_;
  ForwardingDataAccess forwarding_;
  ReposDataAccess* own_ = nullptr;
};

TEST_P(RelinkTest, ResultThatCannotBeLoadedFailsTheStepAndChangesNothing) {
  // The rule has no UUID and the task no date, so the first two steps have rows they would change
  // if they went on after the failed read.
  exec("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (?, ?)", {7, "rule"});
  exec("INSERT INTO " + table("MJOB") + " (JB_ID, JB_DESC) VALUES (?, ?)", {8, "task"});
  struct Case {
    const char* label;
    bool (RepositoryImpl::*step)();
    const char* reason;  // the prefix of the last error; null: the data access's reason
  };
  const Case cases[] = {
      {"fill step", &RepositoryImpl::ensureRuleUUIDs, "RL1316:"},
      {"task dates", &RepositoryImpl::ensureTaskDates, "RL1316:"},
      // The copy's rows are read once MIDDEF is emptied: the whole relink is undone.
      {"relink", &RepositoryImpl::relinkIdentityDefinitions, nullptr},
  };
  const std::string rule = "SELECT RU_UUID FROM " + table("RULE");
  const std::string task = "SELECT JB_CRDAT, JB_CRUSR FROM " + table("MJOB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> before = definitions();
    const std::vector<std::string> valuesBefore = values();
    const std::vector<std::string> rules = rows(rule);
    const std::vector<std::string> tasks = rows(task);
    {
      // Limited to the step itself, so that the checks after this block run with the repository's
      // own data access.
      InterposedDataAccess interposed(impl());
      interposed->failCall("cursor");
      impl().setErrorMessage(ZrbString(""));
      EXPECT_FALSE((impl().*c.step)());
      // Exactly one call shows that the step did reach the failing read, and that it neither
      // retried nor went on to another.
      EXPECT_EQ(1, interposed->calls("cursor"));
    }
    const ZrbString reason = impl().getErrorMessage();
    EXPECT_FALSE(reason.isEmpty());
    if (c.reason != nullptr) {
      EXPECT_TRUE(reason.startsWith(c.reason)) << reason.str();
    }
    // All tables are checked in every case, so a step that changed a table it has no business with
    // would be noticed too.
    EXPECT_EQ(before, definitions());
    EXPECT_EQ(valuesBefore, values());
    EXPECT_EQ(rules, rows(rule));
    EXPECT_EQ(tasks, rows(task));
    EXPECT_FALSE(tmpZaExists());
  }
}

// Rules and tasks without a folder go to Shared Data, and the same step fills NAM_NORM with the
// folder's name in lower case, here "mixed case".
TEST_P(DataUpgradeTest, UnfiledObjectsMoveIntoSharedData) {
  exec("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (?, ?)", {7, "loose rule"});
  exec("INSERT INTO " + table("MJOB") + " (JB_ID, JB_DESC) VALUES (?, ?)", {8, "loose task"});
  exec("INSERT INTO " + table("FOLDER") + " (FLDR_ID, FLDR_NAM, FLDR_PAR) VALUES (?, ?, ?)",
       {5, "Mixed Case", 0});
  {
    // A refused move names the object and the folder.
    refuse("RULE", StoreStatementKind::kUpdate, "");
    EXPECT_FALSE(impl().moveObjectsToFolders());
    EXPECT_TRUE(impl().getErrorMessage().startsWith("Error moving "))
        << impl().getErrorMessage().str();
    allow("RULE", StoreStatementKind::kUpdate);
  }
  ASSERT_TRUE(impl().moveObjectsToFolders()) << impl().getErrorMessage().str();
  const std::vector<std::string> shared =
      rows("SELECT FLDR_ID FROM " + table("FOLDER") + " WHERE FLDR_NAM='Shared Data'");
  ASSERT_EQ(1u, shared.size());
  EXPECT_EQ(shared, rows("SELECT FLDR_ID FROM " + table("RULE") + " WHERE RU_ID=7"));
  EXPECT_EQ(shared, rows("SELECT FLDR_ID FROM " + table("MJOB") + " WHERE JB_ID=8"));
  EXPECT_EQ(std::vector<std::string>{"mixed case"},
            rows("SELECT NAM_NORM FROM " + table("FOLDER") + " WHERE FLDR_ID=5"));

  {
    LogCapture capture;
    // With everything filed, a second run still succeeds and only logs that there is nothing to
    // move.
    ASSERT_TRUE(impl().moveObjectsToFolders());
    EXPECT_TRUE(capture.contains("There are no objects to migrate to folders.", 1));
  }
  // The query of unfiled objects failing is a failure, not "nothing to file".
  exec("DROP TABLE " + table("MJOB"));
  EXPECT_FALSE(impl().moveObjectsToFolders());
  EXPECT_TRUE(impl().getErrorMessage().startsWith("RL1368:")) << impl().getErrorMessage().str();
}

TEST_P(DataUpgradeTest, FailingStepEndsTheList) {
  // Sets the recorded version back so that the upgrade has data steps to run; the refused rule
  // update then makes one of them fail.
  exec("UPDATE " + table("INFO") + " SET I_MVER=-1 WHERE I_TYPE='ZRREPOSITORY'");
  exec("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (?, ?)", {7, "rule"});
  exec("INSERT INTO " + table("MPRJ") + " (PRJ_ID) VALUES (?)", {3});
  refuse("RULE", StoreStatementKind::kUpdate, "");
  std::string error;
  EXPECT_FALSE(upgrade(&error));
  EXPECT_FALSE(error.empty());
  // Explorations come after rules: not reached.
  EXPECT_EQ(std::vector<std::string>{"NULL"},
            rows("SELECT PRJ_UUID FROM " + table("MPRJ") + " WHERE PRJ_ID=3"));
  allow("RULE", StoreStatementKind::kUpdate);
  // The failed run must not have recorded the store as upgraded: with the fault lifted, the same
  // call runs the steps again and now gets as far as the explorations.
  ASSERT_TRUE(upgrade(&error)) << error;
  const std::vector<std::string> uuid =
      rows("SELECT PRJ_UUID FROM " + table("MPRJ") + " WHERE PRJ_ID=3");
  ASSERT_EQ(1u, uuid.size());
  EXPECT_NE("NULL", uuid[0]);
}

INSTANTIATE_TEST_SUITE_P(Engines, DataUpgradeTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);
// Parameters are bound to each suite by name, so the derived fixture needs its own line; its tests
// do not run through the one for DataUpgradeTest.
INSTANTIATE_TEST_SUITE_P(Engines, RelinkTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
