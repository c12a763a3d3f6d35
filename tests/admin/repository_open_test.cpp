// Opening repositories on every route a host can take: a SQLite file straight through the SQLite
// back end, the same file through the connection library, and PostgreSQL (ZR_TEST_PG).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "platform/dac/dac.h"
#include "platform/log/zr_log.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository_registry.h"

namespace {

using RepositoryPtr = ZrReleasePtr<Repository>;
using AdminPtr = ZrReleasePtr<RepositoryAdmin>;

// How a test reaches its repository.
enum class Route {
  kFileDirect,      // openFileRepository, REPOS/FORCE_FILE_BASED unset
  kFileForcedTrue,  // openFileRepository, REPOS/FORCE_FILE_BASED=true
  kFileNoBoolean,   // openFileRepository, REPOS/FORCE_FILE_BASED=garbage
  kFileThroughDac,  // openFileRepository, REPOS/FORCE_FILE_BASED=false
  kDacSqliteText,   // openRepository with a FILE= connection text
  kPostgres,        // openRepository with ZR_TEST_PG and the owner "SCHEMA."
};

// One parameter set per route. engine decides which database RdaTestPlace prepares, route decides
// which open call is made, and isDatabase is what getRepositoryType is expected to report.
struct RouteInfo {
  Route route;
  const char* name;
  RdaEngine engine;
  const char* forceFileBased;  // null: unset
  bool isDatabase;
};

// isDatabase does not follow from the open call. FileThroughDac is opened by path like the first
// three rows, yet reports itself as a database because the connection library is underneath.
const RouteInfo kRoutes[] = {
    {Route::kFileDirect, "FileDirect", RdaEngine::kSqliteFile, nullptr, false},
    {Route::kFileForcedTrue, "FileForcedTrue", RdaEngine::kSqliteFile, "true", false},
    {Route::kFileNoBoolean, "FileNoBoolean", RdaEngine::kSqliteFile, "garbage", false},
    {Route::kFileThroughDac, "FileThroughDac", RdaEngine::kDacSqlite, "false", true},
    {Route::kDacSqliteText, "DacSqliteText", RdaEngine::kDacSqlite, nullptr, true},
    {Route::kPostgres, "Postgres", RdaEngine::kDacPostgres, nullptr, true},
};

// Found by GoogleTest through argument-dependent lookup, so a failing test shows the route's name
// and not the raw bytes of the struct.
void PrintTo(const RouteInfo& info, std::ostream* out) { *out << info.name; }
// Becomes the suffix of the test name. GoogleTest wants these unique and free of spaces and
// punctuation, which a new row in kRoutes has to respect.
std::string routeName(const ::testing::TestParamInfo<RouteInfo>& info) { return info.param.name; }

// I_VERS is declared INTEGER, but SQLite still keeps a fraction such as 0.4 in it as a real, which
// the profile version tests rely on. PostgreSQL holds integers there.
constexpr const char* kInfoColumns =
    "I_TYPE VARCHAR(32), I_VERS INTEGER, I_DESC VARCHAR(255), I_UUID VARCHAR(255), I_MVER INTEGER";

struct InfoRow {
  const char* type;
  // A variant and not an int, because a profile version may have to be written as a real such as
  // 1.8.
  ZrbDatavar version;
  // Without a value, setInfo writes NULL but makeInfoFile writes 0.
  std::optional<int> minor;
  const char* uuid = nullptr;
};

// Runs each test once per route. The repository under test is opened through admin_, while seeder_
// is a second connection to the same database that creates tables, writes rows and checks what the
// repository left behind. A test prepares INFO through the seeder first and opens afterwards,
// unless it means to call readVersions again itself.
class RepositoryOpenTest : public ::testing::TestWithParam<RouteInfo> {
 protected:
  void SetUp() override {
    place_ = RdaTestPlace::openForTest(GetParam().engine);
    // Everything below needs a place, so set-up stops here and admin_ and seeder_ stay null.
    if (place_ == nullptr) return;
    // The option decides whether openFileRepository goes direct or through the connection library.
    // A route that wants it unset masks it, so that a value configured on the host cannot change
    // the route.
    if (GetParam().forceFileBased != nullptr)
      config_.set("REPOS/FORCE_FILE_BASED", GetParam().forceFileBased);
    else
      config_.mask("REPOS/FORCE_FILE_BASED");
    // An empty folder that exists: opens find no table sets and have no missing folder to warn
    // about. The lock test points this option elsewhere to get that very warning.
    config_.set("REPOS/TABLE_LIST_PATH", tableSets_.path().string());
    admin_.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    ASSERT_NE(admin_, nullptr);
    ZrbString error;
    seeder_ = place_->connect("", "", &error);
    ASSERT_NE(seeder_, nullptr) << error.str();
  }

  // Table names in test SQL go through the seeder's own naming, so the same statement text fits a
  // SQLite file and a PostgreSQL schema.
  std::string table(std::string_view key) { return seeder_->getTableName(key, true).str(); }

  // A failed ASSERT leaves this helper but not the test that called it. Where going on would
  // mislead, wrap the call in ASSERT_NO_FATAL_FAILURE, as IdBeyondAnIntIsRefused does.
  void exec(const std::string& sql, ReposValueList values = {}) {
    ASSERT_TRUE(seeder_->paramExec(ZrbString(sql), nullptr, values))
        << sql << ": " << seeder_->getLastError().str();
  }

  // Tests of other layouts pass their own column list. setInfo works only with the default one,
  // since it names I_VERS, I_MVER and I_UUID.
  void createInfo(const char* columns = kInfoColumns) {
    exec("CREATE TABLE " + table("INFO") + " (" + columns + ")");
  }

  // INFO holds exactly these rows afterwards. A profile version is given as the version it reads
  // as: a file opened directly keeps it as a real with one decimal (4 is stored as 0.4).
  void setInfo(const std::vector<InfoRow>& rows) {
    exec("DELETE FROM " + table("INFO"));
    // Taken by value because the version may be rescaled below. The caller's rows must keep the
    // version as it reads, as they are compared with the result later.
    for (InfoRow row : rows) {
      if (!GetParam().isDatabase && std::string_view(row.type) == "PROFILE_RESULTSET")
        row.version = ZrbDatavar(row.version.asInt() / 10.0);
      const ZrbDatavar type(row.type);
      // A missing value is bound as a NULL that carries the column's type, so the same
      // four-parameter INSERT serves rows with and without it.
      const ZrbDatavar minor =
          row.minor ? ZrbDatavar(*row.minor) : ZrbDatavar::nullOf(ZRB_TYPE_INTEGER);
      const ZrbDatavar uuid =
          row.uuid != nullptr ? ZrbDatavar(row.uuid) : ZrbDatavar::nullOf(ZRB_TYPE_STRING);
      exec("INSERT INTO " + table("INFO") + " (I_TYPE, I_VERS, I_MVER, I_UUID) VALUES (?,?,?,?)",
           {type, row.version, minor, uuid});
    }
  }

  // Creates the tables behind ids and long texts. INFO is not among them, so a test that needs a
  // recognised repository calls createInfo as well.
  void createStoreTables() {
    std::string failure;
    ASSERT_TRUE(createCatalogTables(*seeder_, {"UCURID", "BIGSTR", "KEYVAL"}, &failure)) << failure;
  }

  std::string connection() const {
    switch (GetParam().route) {
      case Route::kDacSqliteText:
      case Route::kPostgres:
        return place_->connectionText();
      default:
        return place_->file();
    }
  }
  // Used where a connection text is opened. openFileRepository takes no owner, so the file routes
  // never pass this on.
  std::string owner() const { return place_->isDac() ? place_->prefix() : std::string(); }

  // Takes the route's open call and wraps the result, so a test that stops early still releases
  // it. A refused open gives a null pointer, and the reason is then in admin_->getErrorMessage().
  RepositoryPtr open(bool requireCurrent = false) {
    Repository* repository =
        GetParam().route == Route::kDacSqliteText || GetParam().route == Route::kPostgres
            ? admin_->openRepository(connection(), owner(), requireCurrent)
            : admin_->openFileRepository(place_->file(), requireCurrent);
    return RepositoryPtr(repository);
  }

  // Opens and expects success.
  RepositoryImpl* openImpl(RepositoryPtr& holder) {
    holder = open();
    EXPECT_NE(holder, nullptr) << admin_->getErrorMessage().str();
    return static_cast<RepositoryImpl*>(holder.get());
  }

  // Members are destroyed from the last to the first: the seeder's connection and admin_ go before
  // the place they work on, then the configuration overrides end, and the folder goes last. Keep
  // this order when adding members.
  TempDir tableSets_;
  ScopedConfig config_;
  std::unique_ptr<RdaTestPlace> place_;
  AdminPtr admin_;
  ReposDataAccessPtr seeder_;
};

// What a repository reports about itself.
struct Reading {
  // As the cases below show, kind is 0 for none, 1 for a profile store, 2 for a monitor store, 3
  // for unified and 4 for profile plus monitor. monitorVersion is filled for kind 4 only: a
  // monitor store alone reports its version in version.
  int isDatabase, kind, version, monitorVersion, minor;
  // The flags are independent. A unified version 6 with minor version -1 is current and still not
  // minorValid.
  bool current, ncoa, minorValid, unreadable;
};

Reading read(RepositoryImpl& repository) {
  // Starts from zeros, so a value that a getter leaves unwritten shows as 0 and not as whatever
  // was on the stack.
  Reading reading{};
  repository.getRepositoryType(&reading.isDatabase, &reading.kind, &reading.version,
                               &reading.monitorVersion);
  reading.minor = repository.getMinorVersion();
  reading.current = repository.isCurrentVersion();
  reading.ncoa = repository.hasNCOA();
  reading.minorValid = repository.isMinorVersionValid();
  reading.unreadable = repository.isInfoUnreadable();
  return reading;
}

int tableSetVersion(Repository& repository, const char* name) {
  // A value no case stores, so a call that succeeds without writing the version is noticed. An
  // unknown set has to write 0.
  int version = -99;
  EXPECT_TRUE(repository.getTableSetVersion(name, &version, nullptr));
  return version;
}

// A database without INFO opens as no repository, with nothing to report: it is known to be
// empty, not merely unreadable.
TEST_P(RepositoryOpenTest, MissingInfoIsNoRepository) {
  RepositoryPtr holder;
  RepositoryImpl* repository = openImpl(holder);
  ASSERT_NE(repository, nullptr);
  const Reading r = read(*repository);
  // The route is known even when there is no repository to describe, so this flag is the one value
  // here that may differ from zero.
  EXPECT_EQ(GetParam().isDatabase ? 1 : 0, r.isDatabase);
  EXPECT_EQ(0, r.kind);
  EXPECT_EQ(0, r.version);
  EXPECT_EQ(0, r.monitorVersion);
  EXPECT_EQ(0, r.minor);
  EXPECT_FALSE(r.current);
  EXPECT_FALSE(r.unreadable) << repository->getErrorMessage().str();
  EXPECT_TRUE(repository->getErrorMessage().isEmpty()) << repository->getErrorMessage().str();
}

// Pins down how INFO rows turn into a kind. A ZRREPOSITORY row, or an NCOA row of version 1, makes
// the repository unified. PROFILE_RESULTSET and MONITOR count separately or together, and rows of
// other names leave the kind at 0. Each case rewrites INFO and opens a new repository, since the
// versions are read during the open.
TEST_P(RepositoryOpenTest, KindsAndVersionsFollowTheInfoRows) {
  createInfo();

  struct Case {
    const char* label;
    std::vector<InfoRow> rows;
    Reading expected;  // isDatabase is taken from the route
  };
  // The numbers follow the order of Reading's fields. For the profile and monitor case, {0, 4, 4,
  // 5, 0, ...} means kind 4, profile version 4, monitor version 5 and minor version 0; the leading
  // 0 is not compared.
  const Case cases[] = {
      {"current unified with NCOA",
       {{"ZRREPOSITORY", 6, 0}, {"NCOA", 1, 0}},
       {0, 3, 6, 0, 0, true, true, true, false}},
      {"current unified at a later minor version",
       {{"ZRREPOSITORY", 6, 4}},
       {0, 3, 6, 0, 4, true, false, true, false}},
      {"profile and monitor stores",
       {{"PROFILE_RESULTSET", 4, {}}, {"MONITOR", 5, {}}},
       {0, 4, 4, 5, 0, false, false, true, false}},
      {"monitor store only", {{"MONITOR", 5, {}}}, {0, 2, 5, 0, 0, false, false, true, false}},
      {"profile store only",
       {{"PROFILE_RESULTSET", 4, {}}},
       {0, 1, 4, 0, 0, false, false, true, false}},
      // Up to version 3 no minor version is read: the stored -7 stays unread.
      {"unified version 3", {{"ZRREPOSITORY", 3, -7}}, {0, 3, 3, 0, 0, false, false, true, false}},
      {"minor version -1", {{"ZRREPOSITORY", 6, -1}}, {0, 3, 6, 0, -1, true, false, false, false}},
      {"NCOA alone makes a unified repository",
       {{"NCOA", 1, {}}},
       {0, 3, 0, 0, 0, false, true, true, false}},
      {"NCOA of another version",
       {{"ZRREPOSITORY", 6, 0}, {"NCOA", 2, {}}},
       {0, 3, 6, 0, 0, true, false, true, false}},
      {"table sets only", {{"MYSET", 2, {}}}, {0, 0, 0, 0, 0, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setInfo(c.rows);
    RepositoryPtr holder;
    RepositoryImpl* repository = openImpl(holder);
    ASSERT_NE(repository, nullptr);
    Reading r = read(*repository);
    EXPECT_EQ(GetParam().isDatabase ? 1 : 0, r.isDatabase);
    EXPECT_EQ(c.expected.kind, r.kind);
    EXPECT_EQ(c.expected.version, r.version);
    EXPECT_EQ(c.expected.monitorVersion, r.monitorVersion);
    EXPECT_EQ(c.expected.minor, r.minor);
    EXPECT_EQ(c.expected.current, r.current);
    EXPECT_EQ(c.expected.ncoa, r.ncoa);
    EXPECT_EQ(c.expected.minorValid, r.minorValid);
    EXPECT_FALSE(r.unreadable);

    // The map: one entry per row, and the two old stores always.
    std::map<std::string, int> expected{{"PROFILE_RESULTSET", 0}, {"MONITOR", 0}};
    // A row replaces the default 0 of its type. With MONITOR 5 alone the expected map is
    // PROFILE_RESULTSET 0 and MONITOR 5. The versions come from c.rows, which still say 4 where
    // setInfo stored 0.4.
    for (const InfoRow& row : c.rows) expected[row.type] = row.version.asInt();
    std::map<std::string, int> actual;
    for (const auto& [type, version] : repository->versionMap()) actual[type.str()] = version;
    EXPECT_EQ(expected, actual);
    // The old stores and ZRREPOSITORY can be asked for by the same call as a table set, because
    // each INFO row answers to its own I_TYPE.
    for (const InfoRow& row : c.rows)
      EXPECT_EQ(row.version.asInt(), tableSetVersion(*repository, row.type));
    // A set without a row is no error: the call succeeds and the version is 0.
    EXPECT_EQ(0, tableSetVersion(*repository, "NOSUCHSET"));
    EXPECT_EQ(0, tableSetVersion(*repository, "zrrepository"));  // names are exact
    // The version pointer may be null, and the call succeeds whether or not the case has a MYSET
    // row.
    EXPECT_TRUE(repository->getTableSetVersion("MYSET", nullptr, nullptr));
  }
}

// This layout has neither I_VERS nor I_MVER, so the first query fails and the one on I_VERSION has
// to supply the rows. The row is inserted by hand because setInfo writes the newer columns.
TEST_P(RepositoryOpenTest, OldLayoutWithIVersionIsReadThroughTheSecondQuery) {
  createInfo("I_TYPE VARCHAR(32), I_VERSION INTEGER");
  const ZrbDatavar type("MONITOR");
  const ZrbDatavar version(5);
  exec("INSERT INTO " + table("INFO") + " (I_TYPE, I_VERSION) VALUES (?,?)", {type, version});
  RepositoryPtr holder;
  RepositoryImpl* repository = openImpl(holder);
  ASSERT_NE(repository, nullptr);
  const Reading r = read(*repository);
  EXPECT_EQ(2, r.kind);
  EXPECT_EQ(5, r.version);
  // The first query's failure must not remain as a mark on the repository once the second has
  // succeeded.
  EXPECT_FALSE(r.unreadable);
}

// The profile version of an old file store is a real with one decimal: read from the stored
// double, every value from 0.0 to 39.9 comes back exactly ten times larger. Through the
// connection library the column is read as an integer.
TEST_P(RepositoryOpenTest, OldProfileVersionOfAFile) {
  createInfo();
  // Opened once while INFO is still empty. Each round changes the stored value and calls
  // readVersions on this same object, which spares four hundred opens.
  RepositoryPtr holder = open();
  ASSERT_NE(holder, nullptr);
  auto* repository = static_cast<RepositoryImpl*>(holder.get());
  if (place_->engine() != RdaEngine::kDacPostgres) {
    // Hundreds of single-row commits: nothing here needs them on disk.
    exec("PRAGMA synchronous=OFF");
  }
  const std::string update = "UPDATE " + table("INFO") + " SET I_VERS=? WHERE I_TYPE=?";
  const ZrbDatavar type("PROFILE_RESULTSET");
  exec("INSERT INTO " + table("INFO") + " (I_TYPE, I_VERS) VALUES (?, 0)", {type});
  for (int tenths = 0; tenths < 400; ++tenths) {
    // The nearest double to the one-decimal text, as a host writing "1.8" stores it. A database
    // column holds integers only; there the version is stored as it reads.
    const ZrbDatavar stored = place_->engine() == RdaEngine::kDacPostgres
                                  ? ZrbDatavar(tenths)
                                  : ZrbDatavar(std::stod(std::to_string(tenths / 10) + "." +
                                                         std::to_string(tenths % 10)));
    exec(update, {stored, type});
    ASSERT_TRUE(repository->readVersions());
    int kind = 0, version = 0;
    repository->getRepositoryType(nullptr, &kind, &version, nullptr);
    // Holds in the first round too: a PROFILE_RESULTSET row of version 0 is still a profile store,
    // as the row counts and not its value.
    ASSERT_EQ(1, kind);
    if (!GetParam().isDatabase) {
      ASSERT_EQ(tenths, version) << stored.asDouble();
      continue;
    }
    // Asks the same library for the same column as an integer and takes that as the expected
    // version, so the test does not lay down how a fraction becomes an integer.
    ReposDataAccessCursor* cursor =
        seeder_->paramSelect(ZrbString("SELECT I_VERS FROM " + table("INFO")));
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(kReposCursorRow, cursor->next());
    const int asInteger = cursor->getInt(0);
    // Released within the round, so no SELECT is still open when the next UPDATE runs.
    cursor->release();
    ASSERT_EQ(asInteger, version) << stored.asString().str();
    // Shows that the library routes do not scale by ten: 1.8 read as an integer cannot be 18.
    // Whole values are left out because 0.0 gives 0 either way.
    if (tenths % 10 != 0 && place_->engine() != RdaEngine::kDacPostgres) {
      ASSERT_NE(tenths, version);
    }
  }
}

// INFO exists, but neither I_VERS nor I_VERSION does, so both queries fail. The open itself still
// succeeds; kind 0 together with the unreadable flag is what tells this apart from a database
// without INFO.
TEST_P(RepositoryOpenTest, InfoWithoutVersionColumnIsUnreadableNotEmpty) {
  createInfo("I_TYPE VARCHAR(32), I_OTHER INTEGER");
  // Must exist before the open, which is when the warning checked at the end is written.
  LogCapture capture;
  RepositoryPtr holder;
  RepositoryImpl* repository = openImpl(holder);
  ASSERT_NE(repository, nullptr);
  const Reading r = read(*repository);
  EXPECT_EQ(0, r.kind);
  EXPECT_TRUE(r.unreadable);
  const ZrbString error = repository->getErrorMessage();
  EXPECT_TRUE(error.startsWith("RL1363:")) << error.str();
  // The message has to name the column of the second query, the last one tried.
  EXPECT_NE(std::string::npos, error.find("I_VERSION")) << error.str();
  EXPECT_TRUE(capture.hasPrefix("RL1363:", 4));
}

// With requireCurrent the open wants version 6 and a valid minor version as well. The row with
// minor version -1 is refused here although isCurrentVersion alone is true for it.
TEST_P(RepositoryOpenTest, RequireCurrentRefusesAndReleasesOldRepositories) {
  createInfo();
  struct Case {
    const char* label;
    std::vector<InfoRow> rows;
    bool opens;
  };
  const Case cases[] = {
      {"empty INFO", {}, false},
      {"profile store", {{"PROFILE_RESULTSET", 4, {}}}, false},
      {"unified version 5", {{"ZRREPOSITORY", 5, 0}}, false},
      {"minor version -1", {{"ZRREPOSITORY", 6, -1}}, false},
      {"current", {{"ZRREPOSITORY", 6, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setInfo(c.rows);
    // The same call without the flag opens such rows, as the kinds test shows, so a null here
    // comes from the version demand.
    RepositoryPtr repository = open(true);
    EXPECT_EQ(c.opens, repository != nullptr);
    if (!c.opens) {
      EXPECT_TRUE(admin_->getErrorMessage().startsWith("RL1052:"));
    }
  }
}

// Runs action once, on the thread that writes it, at the first log record whose text holds
// fragment: a point inside an open that no other hook reaches.
class OnLogRecord {
 public:
  OnLogRecord(std::string fragment, std::function<void()> action)
      : fragment_(std::move(fragment)), action_(std::move(action)) {
    // Done in the constructor's body, when fragment_, action_ and ran_ are already set, so a
    // record arriving at once finds a complete object.
    sinkId_ = zrlogAddSink(&OnLogRecord::receive, this);
  }
  // The sink holds a bare pointer to this object, so it must be gone before the object is. The end
  // of the scope is therefore also the end of the listening.
  ~OnLogRecord() { zrlogRemoveSink(sinkId_); }
  // A copy would remove the same sink a second time, while the registered pointer would still
  // refer to the first object.
  OnLogRecord(const OnLogRecord&) = delete;
  OnLogRecord& operator=(const OnLogRecord&) = delete;
  bool ran() const { return ran_; }

 private:
  // Static because the sink is a plain function. The object comes back through the context pointer
  // given to zrlogAddSink.
  static void receive(void* context, const char*, int, const char*, int, const char* text) {
    auto* self = static_cast<OnLogRecord*>(context);
    if (self->ran_ || std::string_view(text).find(self->fragment_) == std::string_view::npos)
      return;
    self->ran_ = true;  // the action's own records come back here
    self->action_();
  }

  std::string fragment_;
  std::function<void()> action_;
  bool ran_ = false;
  int sinkId_ = 0;
};

// Another connection takes the lock INFO is read under after the open has reached the database
// and before it reads INFO (at the warning that the table-set folder is missing, which the open
// logs in between), and keeps it past the open's wait: the file's exclusive lock, or on the
// server INFO locked against readers with the opening session's lock_timeout short. An open
// requiring the current version then refuses with the lock's reason (RL1585 within the unreadable
// INFO's RL1363), never as an old repository (RL1052), and opens once the lock is gone.
TEST_P(RepositoryOpenTest, ALockOnInfoIsToldNeverTakenForAnOldVersion) {
  createInfo();
  setInfo({{"ZRREPOSITORY", 6, 0}});
  const bool server = GetParam().route == Route::kPostgres;
  const std::filesystem::path missing = tableSets_.path() / "absent";
  // The path does not exist, which makes the open log its warning. The path is also the fragment
  // OnLogRecord waits for, so no other record sets off the lock.
  config_.set("REPOS/TABLE_LIST_PATH", missing.string());
  // Keeps the wait for a locked SQLite file short. The server route gets its limit from the
  // connection text instead.
  config_.set("REPOS/SQLITE_BUSYTIMEOUT", "100");

  // The locker has its own connection, separate from seeder_ and from the repository, on direct
  // routes too. A lock held by the opening connection itself would not keep it from reading.
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ASSERT_NE(source, nullptr);
  ZrbString name;
  ASSERT_TRUE(source->connect(
      server ? place_->connectionText() : "ZRXTYPE=SQLITE;FILE=" + place_->file(), &name))
      << source->getErrorMessage().str();
  DacPtr<DacConnection> locker(source->getConnection(name.view()));
  ASSERT_NE(locker, nullptr) << source->getErrorMessage().str();
  // Runs inside the open, on the thread that logs. LOCK TABLE lasts only as long as its
  // transaction, hence beginTransaction first, and ACCESS EXCLUSIVE is the PostgreSQL mode that
  // stops a plain SELECT. For SQLite, BEGIN EXCLUSIVE locks the whole file.
  const auto lock = [&] {
    const bool locked =
        server
            ? locker->beginTransaction() &&
                  locker->executeDirect("LOCK TABLE " + table("INFO") + " IN ACCESS EXCLUSIVE MODE")
            : locker->executeDirect("BEGIN EXCLUSIVE");
    EXPECT_TRUE(locked) << locker->getErrorMessage().str();
  };
  // PostgreSQL waits for a lock without limit by default, so the session is opened with a
  // lock_timeout of 100 milliseconds. Without it the open would wait for a lock that is released
  // only after the open returns.
  const auto openCurrent = [&] {
    if (!server) return open(true);
    return RepositoryPtr(admin_->openRepository(
        place_->connectionText("CONNINFO={options='-c lock_timeout=100'}"), owner(), true));
  };

  {
    // Lives only in this block. The last open of the test logs the same warning and must find no
    // listener left to take the lock again.
    OnLogRecord locking(missing.string(), lock);
    RepositoryPtr refused = openCurrent();
    ASSERT_TRUE(locking.ran()) << "the open logged no warning of the missing folder";
    const std::string error = admin_->getErrorMessage().str();
    // The lock is given up before the outcome is checked, so the next open starts from an unlocked
    // INFO.
    EXPECT_TRUE(server ? locker->endTransaction(false) : locker->executeDirect("ROLLBACK"))
        << locker->getErrorMessage().str();
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(error.starts_with("RL1363:")) << error;
    EXPECT_NE(error.find("RL1585:"), std::string::npos) << error;
    // The engine's own words have to survive inside the message, and they differ between
    // PostgreSQL and SQLite.
    EXPECT_NE(error.find(server ? "lock timeout" : "database is locked"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("RL1052"), std::string::npos) << error;
  }
  // Opened without requireCurrent while INFO is locked, the repository is refused as a copy's
  // source or target with that reason, never as one of an old version (RL1309, RL1310).
  {
    OnLogRecord locking(missing.string(), lock);
    // Without the demand for a current version the open succeeds, but the repository remembers
    // that its INFO could not be read.
    RepositoryPtr unread =
        server ? RepositoryPtr(admin_->openRepository(
                     place_->connectionText("CONNINFO={options='-c lock_timeout=100'}"), owner(),
                     false))
               : open(false);
    ASSERT_TRUE(locking.ran()) << "the open logged no warning of the missing folder";
    EXPECT_TRUE(server ? locker->endTransaction(false) : locker->executeDirect("ROLLBACK"))
        << locker->getErrorMessage().str();
    ASSERT_NE(unread, nullptr) << admin_->getErrorMessage().str();
    // The lock is already gone here, so the refusal comes from what the repository kept from its
    // open. One unread repository serves as source and target.
    EXPECT_FALSE(admin_->copyRepository(unread.get(), unread.get()));
    const std::string error = admin_->getErrorMessage().str();
    EXPECT_TRUE(error.starts_with("RL1363:")) << error;
    EXPECT_EQ(error.find("RL1310"), std::string::npos) << error;
  }
  RepositoryPtr opened = openCurrent();
  EXPECT_NE(opened, nullptr) << admin_->getErrorMessage().str();
}

// Runs the operations a repository hands down to its data access, and compares with what the
// seeder, a second connection, reports or finds in the tables.
TEST_P(RepositoryOpenTest, PassThroughOperations) {
  createInfo();
  createStoreTables();
  setInfo({{"ZRREPOSITORY", 6, 0, "5b1e0c1e-1111-4a4a-9c9c-000000000001"}});
  const ZrbDatavar key("BLK");
  const ZrbDatavar ten(10);
  // Gives the counter BLK a last used id of 10, from which the block request below continues.
  exec("INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?,?)", {key, ten});

  RepositoryPtr holder;
  RepositoryImpl* repository = openImpl(holder);
  ASSERT_NE(repository, nullptr);

  int id = 0;
  ZrbString error;
  // NEWKEY has no row yet: the first request creates the counter and gives 1, the next gives 2.
  ASSERT_TRUE(repository->getNextId("NEWKEY", &id, &error)) << error.str();
  EXPECT_EQ(1, id);
  ASSERT_TRUE(repository->getNextId("NEWKEY", &id, &error)) << error.str();
  EXPECT_EQ(2, id);
  // A block of 5 after 10 covers the ids 11 to 15. The call returns the first of them, and the
  // counter is left at the last, 15.
  ASSERT_TRUE(repository->getNextIdBlock("BLK", 5, &id, &error)) << error.str();
  EXPECT_EQ(11, id);
  int counter = 0;
  ASSERT_TRUE(seeder_->paramSingleton(
      ZrbString("SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY=?"), &counter, {key}));
  EXPECT_EQ(15, counter);
  // The id and the error text are optional: a null pointer for either does not make the call fail.
  EXPECT_TRUE(repository->getNextId("NEWKEY", nullptr, nullptr));
  EXPECT_TRUE(repository->getNextIdBlock("NEWKEY", 3, nullptr, nullptr));
  // A counter needs a name: a null or empty key is refused and no counter row is made for it
  // (NULL keys would not even meet the unique index, one more row per call).
  int counters = 0;
  ASSERT_TRUE(
      seeder_->paramSingleton(ZrbString("SELECT COUNT(*) FROM " + table("UCURID")), &counters));
  for (const ZrbString& nameless : {ZrbString(), ZrbString("")}) {
    // A value that no counter would give, to show that a refused call leaves the caller's id
    // alone.
    id = -7;
    // Cleared for each key, so the RL1161 checked below was written by this round's getNextId. The
    // block call passes no error string.
    error = ZrbString();
    EXPECT_FALSE(repository->getNextId(nameless, &id, &error));
    EXPECT_FALSE(repository->getNextIdBlock(nameless, 4, &id, nullptr));
    EXPECT_EQ(-7, id);
    EXPECT_TRUE(error.startsWith("RL1161:")) << error.str();
  }
  int countersAfter = 0;
  ASSERT_TRUE(seeder_->paramSingleton(ZrbString("SELECT COUNT(*) FROM " + table("UCURID")),
                                      &countersAfter));
  EXPECT_EQ(counters, countersAfter);

  // Names.
  ZrbString name;
  ASSERT_TRUE(repository->getTableName("INFO", true, &name, nullptr));
  EXPECT_EQ(table("INFO"), name.str());
  ASSERT_TRUE(repository->getTableName("FRQDST", false, &name, nullptr));
  EXPECT_EQ(seeder_->getTableName("FRQDST", false).str(), name.str());
  EXPECT_TRUE(repository->getTableName("INFO", true, nullptr, nullptr));
  ASSERT_TRUE(repository->getSchemaName(&name, nullptr));
  EXPECT_EQ(seeder_->getSchema().str(), name.str());
  EXPECT_TRUE(repository->getSchemaName(nullptr, nullptr));
  ZrbString prefix;
  ASSERT_TRUE(repository->getTablePrefix(false, &prefix, &error));
  ZrbString expectedPrefix;
  seeder_->getPrefix(false, &expectedPrefix, nullptr);
  EXPECT_EQ(expectedPrefix.str(), prefix.str());
  EXPECT_TRUE(repository->getTablePrefix(true, nullptr, nullptr));

  // Long texts: what is written is read back whole.
  const int limit = repository->getMaxTextLength();
  EXPECT_EQ(seeder_->getMaxTextLength(), limit);
  ASSERT_GT(limit, 0);
  // 17 characters more than the limit that getMaxTextLength reports, so the text goes past what
  // that limit allows in one piece.
  const ZrbString longText(std::string(static_cast<size_t>(limit) + 17, 'x'));
  ZrbString stored;
  ASSERT_TRUE(repository->writeBigString(longText, &stored, &error)) << error.str();
  // What writeBigString hands back is not the text itself. It has to go through readBigString to
  // become the text again.
  EXPECT_NE(longText.str(), stored.str());
  ZrbString readBack;
  ASSERT_TRUE(repository->readBigString(stored, &readBack, &error)) << error.str();
  EXPECT_EQ(longText.str(), readBack.str());

  // A free SELECT, with and without values.
  ReposDataAccessCursor* cursor = repository->selectWithParameters(
      ZrbString("SELECT I_TYPE FROM " + table("INFO")), &error, {});
  ASSERT_NE(cursor, nullptr) << error.str();
  ASSERT_EQ(kReposCursorRow, cursor->next());
  EXPECT_EQ("ZRREPOSITORY", cursor->getString(0).str());
  cursor->release();
  // Bound by position: the first value goes to I_TYPE, the second to I_VERS.
  const ZrbDatavar values[] = {ZrbDatavar("ZRREPOSITORY"), ZrbDatavar(6)};
  cursor = repository->selectWithParameters(
      ZrbString("SELECT I_MVER FROM " + table("INFO") + " WHERE I_TYPE=? AND I_VERS=?"), &error,
      values);
  ASSERT_NE(cursor, nullptr) << error.str();
  ASSERT_EQ(kReposCursorRow, cursor->next());
  EXPECT_EQ(0, cursor->getInt(0));
  EXPECT_EQ(kReposCursorEnd, cursor->next());
  cursor->release();
  // Emptied first, so that a text found afterwards belongs to the failing SELECT.
  error = "";
  EXPECT_EQ(nullptr, repository->selectWithParameters(
                         ZrbString("SELECT NOSUCHCOLUMN FROM " + table("INFO")), &error, {}));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(error.startsWith("RL1584:")) << error.str();
  // The same failure with nowhere to put the reason: the result is null again.
  EXPECT_EQ(nullptr,
            repository->selectWithParameters(ZrbString("SELECT NOSUCHCOLUMN FROM X"), nullptr, {}));

  // The connection library's session, for a database only; the caller releases it.
  DacConnection* session = repository->getConnectionHandle();
  EXPECT_EQ(GetParam().isDatabase, session != nullptr);
  if (session != nullptr) session->release();

  EXPECT_EQ("5b1e0c1e-1111-4a4a-9c9c-000000000001", repository->getRepositoryUUID().str());
  // The rows change while the repository stays open. The id is expected to be empty afterwards, so
  // it must come from INFO as it is now and not from what was read at the open.
  setInfo({{"NCOA", 1, {}}});
  EXPECT_TRUE(repository->getRepositoryUUID().isEmpty());

  // These calls answer true, and the test asks no more of them than that.
  EXPECT_TRUE(repository->reservedA(1));
  EXPECT_TRUE(repository->reservedB(1, 2));
  EXPECT_TRUE(repository->reservedC());
  EXPECT_TRUE(repository->reservedD(1, 2, 3, 4, 5));
  EXPECT_TRUE(repository->reservedE(1));
}

// An id past what an int holds is reserved but cannot be handed out: false with RL1345, never a
// wrapped value. The counter column is 64-bit on every engine, so the reserved id is stored.
TEST_P(RepositoryOpenTest, IdBeyondAnIntIsRefused) {
  createInfo();
  createStoreTables();
  const ZrbDatavar key("BIG");
  // The largest value a 32-bit int holds, passed as 64-bit. The next id is 2147483648, the first
  // one that does not fit.
  const ZrbDatavar last(static_cast<int64_t>(2147483647));
  // Without this row the counter would start at 1 and the refusal below could not occur, so a
  // failed insert has to end the test.
  ASSERT_NO_FATAL_FAILURE(
      exec("INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?,?)", {key, last}));
  RepositoryPtr holder;
  RepositoryImpl* repository = openImpl(holder);
  ASSERT_NE(repository, nullptr);
  int id = -5;
  ZrbString error;
  EXPECT_FALSE(repository->getNextId("BIG", &id, &error));
  EXPECT_EQ(-5, id);
  EXPECT_TRUE(error.startsWith("RL1345:")) << error.str();
  // Held by a smart pointer, so the cursor is released even if one of the following assertions
  // leaves the test.
  ReposCursorPtr counter(seeder_->paramSelect(
      ZrbString("SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY=?"), {key}));
  ASSERT_NE(counter, nullptr) << seeder_->getLastError().str();
  ASSERT_EQ(kReposCursorRow, counter->next());
  // Compared as text because the value is past what getInt could return.
  EXPECT_EQ("2147483648", counter->getString(0).str());
}

// Capture has no switch of its own here: it is off after the open, and setting a callback turns it
// on. The recorder is declared before the holder, so it outlives the repository that was given its
// address.
TEST_P(RepositoryOpenTest, DDLCallbackTurnsOnCapture) {
  struct Recorder final : ReposDDLCallback {
    void writeDDL(const ZrbString& statement) override { lines.push_back(statement.str()); }
    std::vector<std::string> lines;
  } recorder;
  RepositoryPtr holder;
  RepositoryImpl* repository = openImpl(holder);
  ASSERT_NE(repository, nullptr);
  EXPECT_FALSE(repository->isDDLCapture());
  repository->setDDLCallback(&recorder);
  EXPECT_TRUE(repository->isDDLCapture());
}

// Runs each TEST_P of the fixture once for each row of kRoutes, so a new route needs a row there
// and no new test.
INSTANTIATE_TEST_SUITE_P(Routes, RepositoryOpenTest, ::testing::ValuesIn(kRoutes), routeName);

// A repository built and initialised by hand, released at the end whatever init gave.
struct InitRun {
  bool ok = false;
  ZrbString error;
  // Set even when ok is false, so a test can still look at a repository whose init was refused.
  RepositoryPtr repository;
};

InitRun initRepository(int flags, int mode, const std::string& connection,
                       const std::string& owner = "") {
  InitRun run;
  auto* repository = new RepositoryImpl();
  // Ownership is taken before init runs, so a refused or abandoned repository is released like any
  // other.
  run.repository.reset(repository);
  run.ok = repository->init(flags, nullptr, mode, ZrbString(connection), ZrbString(owner), nullptr,
                            &run.error);
  if (!run.ok) {
    // A failure is told twice, through the error argument and by the repository itself, and the
    // two texts must agree. Each refusal made through this helper checks that as well.
    EXPECT_EQ(run.error.str(), repository->getErrorMessage().str());
  }
  return run;
}

// The smallest document used here as a table set file: one set with a name and a version and no
// tables in it. The tests recognise by the name which folder was read.
std::string tableSetFile(const std::string& setName) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<zorvanexdocument class=\"ReposTableCreateSpec\" version=\"1.0\">\n"
         "  <tableset name=\"" +
         setName + "\" version=\"1\"/>\n</zorvanexdocument>\n";
}

// Creates a SQLite file whose INFO holds these rows (no INFO when rows is null; versions as
// stored).
void makeInfoFile(const std::string& file, const std::vector<InfoRow>* rows) {
  ZrbString error;
  // A local owner, so the file is closed when the function returns and the test starts with no
  // connection of the helper's left on it.
  ReposDataAccessPtr seeder(createRepositoryDataAccess(
      kReposDataAccessCreateSqlite, ZrbString(file), ZrbString(""), nullptr, &error));
  ASSERT_NE(seeder, nullptr) << error.str();
  // Null and an empty list differ: null leaves a database without INFO, an empty list gives an
  // INFO table without rows.
  if (rows == nullptr) return;
  ASSERT_TRUE(seeder->paramExec(ZrbString(std::string("CREATE TABLE INFO (") + kInfoColumns + ")"),
                                nullptr));
  for (const InfoRow& row : *rows) {
    const ZrbDatavar type(row.type);
    const ZrbDatavar minor(row.minor.value_or(0));
    ASSERT_TRUE(
        seeder->paramExec(ZrbString("INSERT INTO INFO (I_TYPE, I_VERS, I_MVER) VALUES (?,?,?)"),
                          nullptr, {type, row.version, minor}));
  }
}

TEST(RepositoryInit, Refusals) {
  TempDir dir;
  const std::string missing = dir.file("missing.db");
  {
    SCOPED_TRACE("mode 2");
    // The mode is neither kRepositoryOpenFile nor kRepositoryOpenDatabase, and init refuses it
    // with RL1313.
    InitRun run = initRepository(0, 2, dir.file("r.db"));
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.error.startsWith("RL1313:")) << run.error.str();
  }
  {
    SCOPED_TRACE("the factory's reason");
    ZrbString factoryError;
    // The data access factory is asked directly first, to learn its message. init has to pass on
    // that text unchanged, and neither attempt may leave a file behind.
    EXPECT_EQ(nullptr, createRepositoryDataAccess(kReposDataAccessOpenSqlite, ZrbString(missing),
                                                  ZrbString(""), nullptr, &factoryError));
    InitRun run = initRepository(0, kRepositoryOpenFile, missing);
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.error.isEmpty());
    EXPECT_EQ(factoryError.str(), run.error.str());
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  {
    SCOPED_TRACE("no configuration options");
    ScopedConfig config;
    config.unavailable();
    LogCapture capture;
    // Asks for a new file, so a file that is not there cannot be the cause of the refusal.
    InitRun run = initRepository(kRepositoryCreateFile, kRepositoryOpenFile, dir.file("new.db"));
    EXPECT_FALSE(run.ok);
    // The data access is made first and needs the options too: its reason names them.
    EXPECT_NE(std::string::npos, run.error.find("RL292:")) << run.error.str();
    EXPECT_TRUE(capture.contains("RL292:", 5));
  }
}

TEST(RepositoryInit, TableSetFolder) {
  TempDir home;
  std::filesystem::create_directories(home.path() / "etc" / "reposcreate");
  home.write("etc/reposcreate/a.xml", tableSetFile("FROMHOME"));
  TempDir listPath;
  listPath.write("b.xml", tableSetFile("FROMLISTPATH"));
  TempDir dir;
  const std::string file = dir.file("r.db");
  const std::vector<InfoRow> none;
  makeInfoFile(file, &none);

  struct Case {
    const char* label;
    std::optional<std::string> tableListPath;
    const char* expectedSet;  // null: the folder cannot be read
  };
  const Case cases[] = {
      {"ZREXEC_HOME/etc/reposcreate", std::nullopt, "FROMHOME"},
      {"REPOS/TABLE_LIST_PATH wins", listPath.path().string(), "FROMLISTPATH"},
      {"a folder that does not exist", dir.file("nowhere"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedConfig config;
    // Set in all three cases. This shows that the option goes before the home folder, and that a
    // missing folder named by the option is not replaced by the one under ZREXEC_HOME.
    config.env("ZREXEC_HOME", home.path().string());
    if (c.tableListPath)
      config.set("REPOS/TABLE_LIST_PATH", *c.tableListPath);
    else
      config.mask("REPOS/TABLE_LIST_PATH");
    // Covers both init and load, so the single warning expected for a missing folder is the total
    // of the two.
    LogCapture capture;
    InitRun run = initRepository(0, kRepositoryOpenFile, file);
    ASSERT_TRUE(run.ok) << run.error.str();
    auto* repository = static_cast<RepositoryImpl*>(run.repository.get());
    ASSERT_NE(repository->tableSetReader(), nullptr);
    int count = -1;
    ASSERT_TRUE(repository->tableSetReader()->load(&count));
    const std::vector<LogRecord> warnings = capture.atLevel(4);
    // A missing folder stops nothing: init succeeds and load answers true with no sets. The one
    // warning naming the folder is the only sign of it.
    if (c.expectedSet == nullptr) {
      EXPECT_EQ(0, count);
      ASSERT_EQ(1u, warnings.size());
      EXPECT_EQ("ZR.Repos.ReposAdmin.RepositoryImpl", warnings[0].logger);
      EXPECT_NE(std::string::npos, warnings[0].text.find("nowhere")) << warnings[0].text;
      continue;
    }
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(1, count) << c.expectedSet;
    ReposTableSet set;
    ASSERT_TRUE(repository->tableSetReader()->getTableSet(0, &set));
    EXPECT_EQ(c.expectedSet, set.name.str());
  }
}

// A file kept locked by another connection past the busy wait: its INFO cannot be read, and
// the repository says so, naming the lock, instead of passing for an empty one.
TEST(RepositoryInit, LockedFileIsUnreadableNotEmpty) {
  TempDir dir;
  const std::string file = dir.file("r.db");
  const std::vector<InfoRow> current{{"ZRREPOSITORY", 6, 0}};
  makeInfoFile(file, &current);
  std::vector<InitRun> runs;
  {
    // The busy wait of the direct route is the option's, read when the file is opened.
    ScopedConfig config{{"REPOS/SQLITE_BUSYTIMEOUT", "50"}};
    // Opened before the lock is taken, because what is tested is a later reading by a repository
    // that was already in order.
    runs.push_back(initRepository(0, kRepositoryOpenFile, file));
  }
  // Here the busy wait stands in the connection text, so this repository needs no option.
  runs.push_back(
      initRepository(0, kRepositoryOpenDatabase, "ZRXTYPE=SQLITE;BUSYTIMEOUT=50;FILE=" + file));
  for (const InitRun& run : runs) {
    ASSERT_TRUE(run.ok) << run.error.str();
    // The starting point: both are current now, so the change seen under the lock is the lock's
    // doing.
    ASSERT_TRUE(static_cast<RepositoryImpl*>(run.repository.get())->isCurrentVersion());
  }

  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  ASSERT_TRUE(source->connect("ZRXTYPE=SQLITE;FILE=" + file, &name))
      << source->getErrorMessage().str();
  DacPtr<DacConnection> locker(source->getConnection(name.view()));
  ASSERT_NE(locker, nullptr);
  ASSERT_TRUE(locker->executeDirect("BEGIN EXCLUSIVE")) << locker->getErrorMessage().str();
  for (const InitRun& run : runs) {
    auto* repository = static_cast<RepositoryImpl*>(run.repository.get());
    SCOPED_TRACE(repository->isDatabase() ? "through the connection library" : "direct");
    LogCapture capture;
    // True although INFO could not be read. The caller learns of that from isInfoUnreadable and
    // the message, not from the return value.
    ASSERT_TRUE(repository->readVersions());
    // The earlier result does not survive a failed reading: a repository that was current a moment
    // ago is of kind 0 until INFO can be read again.
    EXPECT_EQ(0, repository->kind());
    EXPECT_FALSE(repository->isCurrentVersion());
    EXPECT_TRUE(repository->isInfoUnreadable());
    const ZrbString error = repository->getErrorMessage();
    EXPECT_TRUE(error.startsWith("RL1363:")) << error.str();
    // The reason is the lock's: another connection holds it, with the engine's text.
    EXPECT_NE(std::string::npos, error.find("RL1585:")) << error.str();
    EXPECT_NE(std::string::npos, error.find("database is locked")) << error.str();
    EXPECT_TRUE(capture.hasPrefix("RL1363:", 4));
  }
  ASSERT_TRUE(locker->executeDirect("ROLLBACK"));
  // Once the lock is gone the same repository reads as what it is.
  for (const InitRun& run : runs) {
    auto* repository = static_cast<RepositoryImpl*>(run.repository.get());
    // No new open is needed: a successful reading restores the version and clears the unreadable
    // mark.
    ASSERT_TRUE(repository->readVersions());
    EXPECT_TRUE(repository->isCurrentVersion());
    EXPECT_FALSE(repository->isInfoUnreadable());
  }
}

// Opening through the administration object: by path, by text and by name, and the probing
// refresh of the list.
class AdminOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.mask("REPOS/FORCE_FILE_BASED");
    config_.set("REPOS/TABLE_LIST_PATH", dir_.path().string());
    // Unlike the route tests, this administration object has a list file, kept in the test's own
    // folder, for the tests that add and refresh entries.
    admin_.reset(createRepositoryAdmin(0, dir_.file("repos.lst").c_str()));
    ASSERT_NE(admin_, nullptr);
  }

  // A SQLite file whose INFO holds these rows (no INFO when rows is null).
  std::string makeFile(const std::string& fileName, const std::vector<InfoRow>* rows) {
    const std::string file = dir_.file(fileName);
    makeInfoFile(file, rows);
    return file;
  }

  // Declared first and so destroyed last: admin_ goes before the folder that holds its list file
  // and the databases.
  TempDir dir_;
  ScopedConfig config_;
  AdminPtr admin_;
};

TEST_F(AdminOpenTest, DirectOpenOfAMissingFileCreatesNothing) {
  const std::string missing = dir_.file("missing.db");
  EXPECT_EQ(nullptr, admin_->openFileRepository(missing, false));
  EXPECT_FALSE(admin_->getErrorMessage().isEmpty());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// An open that fails gives the reason of the failed init; only the file open logs it itself.
TEST_F(AdminOpenTest, OpenThatFailsGivesTheReasonOfTheInit) {
  // Several folders are missing on the way, so the file cannot be made on the connection library's
  // route either.
  const std::string unreachable = dir_.file("no/such/folder/r.db");
  struct Case {
    const char* label;
    std::function<Repository*()> open;
    bool loggedByAdmin;
  };
  const Case cases[] = {
      {"connection text",
       [&] { return admin_->openRepository("ZRXTYPE=SQLITE;FILE=" + unreachable, "", false); },
       false},
      {"file", [&] { return admin_->openFileRepository(unreachable, false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture capture;
    EXPECT_EQ(nullptr, c.open());
    const ZrbString error = admin_->getErrorMessage();
    EXPECT_FALSE(error.isEmpty());
    // A database that could not be reached must not be reported as one of an old version.
    EXPECT_FALSE(error.startsWith("RL1052:")) << error.str();
    // Looks for a record of the administration object's own logger with exactly the returned text.
    // Records of other loggers about the same failure do not count.
    bool logged = false;
    for (const LogRecord& record : capture.atLevel(5))
      logged = logged || (record.logger == "ZR.Repos.ReposAdmin.RepositoryAdminImpl" &&
                          record.text == error.str());
    EXPECT_EQ(c.loggedByAdmin, logged);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("no")));
}

// Through the connection library a file path is opened with CREATE=TRUE: a missing file is made
// empty and opens as no repository, which a caller asking for a current one does not get.
TEST_F(AdminOpenTest, FileThroughTheConnectionLibraryCreatesAMissingFileEmpty) {
  // Lies over the fixture's masked option for this test and sends the file path through the
  // connection library.
  ScopedConfig config;
  config.set("REPOS/FORCE_FILE_BASED", "false");
  const std::string missing = dir_.file("new.db");
  RepositoryPtr repository(admin_->openFileRepository(missing, false));
  ASSERT_NE(repository, nullptr) << admin_->getErrorMessage().str();
  int kind = -1;
  repository->getRepositoryType(nullptr, &kind, nullptr, nullptr);
  EXPECT_EQ(0, kind);
  EXPECT_TRUE(std::filesystem::exists(missing));
  // Released before the second open. The file now exists without INFO, so the refusal that follows
  // is about its version and not about a missing file.
  repository.reset();
  EXPECT_EQ(nullptr, admin_->openFileRepository(missing, true));
  EXPECT_TRUE(admin_->getErrorMessage().startsWith("RL1052:"));
}

// Descriptors of this process open on a file.
int openHandles(const std::string& file) {
  const std::filesystem::path target = std::filesystem::canonical(file);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == target && !error) ++count;
  }
  return count;
}

// A released repository, and one refused for its version, leave the file closed on both routes.
TEST_F(AdminOpenTest, ReleaseClosesTheFile) {
  const std::vector<InfoRow> current{{"ZRREPOSITORY", 6, 0}};
  const std::vector<InfoRow> profile{{"PROFILE_RESULTSET", ZrbDatavar(1.8), {}}};
  const std::string currentFile = makeFile("current.db", &current);
  const std::string profileFile = makeFile("profile.db", &profile);
  for (const char* force : {"true", "false"}) {
    SCOPED_TRACE(force);
    ScopedConfig config;
    config.set("REPOS/FORCE_FILE_BASED", force);
    // A bare pointer on purpose: the test releases the repository itself, to count the descriptors
    // directly after.
    Repository* repository = admin_->openFileRepository(currentFile, true);
    ASSERT_NE(repository, nullptr) << admin_->getErrorMessage().str();
    // Proves that the count sees the open file at all. Without it, the zeros below would mean
    // little.
    EXPECT_GT(openHandles(currentFile), 0);
    repository->release();
    EXPECT_EQ(0, openHandles(currentFile));

    // The caller gets no pointer here, so a descriptor left open could not be closed by it: the
    // refusing open has to release what it made.
    EXPECT_EQ(nullptr, admin_->openFileRepository(profileFile, true));
    EXPECT_TRUE(admin_->getErrorMessage().startsWith("RL1052:"));
    EXPECT_EQ(0, openHandles(profileFile));
  }
}

TEST_F(AdminOpenTest, OpenByName) {
  const std::vector<InfoRow> current{{"ZRREPOSITORY", 6, 0}};
  const std::string file = makeFile("current.db", &current);
  ASSERT_EQ(0, zrRegisterRepository("ByFile", ZR_REPOSITORY_FILE, file.c_str(), nullptr));
  const std::string text = "ZRXTYPE=SQLITE;FILE=" + file;
  ASSERT_EQ(0, zrRegisterRepository("ByText", ZR_REPOSITORY_DATABASE, text.c_str(), nullptr));

  EXPECT_EQ(nullptr, admin_->openRepositoryByName("NoSuchName", false));
  EXPECT_TRUE(admin_->getErrorMessage().startsWith("RL1306:"));

  struct Case {
    const char* name;
    int isDatabase;
    const char* connection;
  };
  // The names are written in another case than they were registered in, and have to be found all
  // the same.
  const Case cases[] = {{"byfile", 0, file.c_str()}, {"BYTEXT", 1, text.c_str()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepositoryPtr repository(admin_->openRepositoryByName(c.name, true));
    ASSERT_NE(repository, nullptr) << admin_->getErrorMessage().str();
    int isDatabase = -1;
    repository->getRepositoryType(&isDatabase, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.isDatabase, isDatabase);
    ZrbString connection, owner;
    repository->getConnectionInfo(connection, owner);
    // The connection is given back as it was registered, whether it is a path or a connection
    // text.
    EXPECT_EQ(c.connection, connection.str());
    EXPECT_EQ("", owner.str());  // the registry has none: the caller's empty owner stays
  }
  // The registry belongs to no object of the test, so the names would outlast it unless taken out.
  zrUnregisterRepository("ByFile");
  zrUnregisterRepository("ByText");
}

TEST_F(AdminOpenTest, ProbingRefreshDescribesEachRepository) {
  const std::vector<InfoRow> current{{"ZRREPOSITORY", 6, 0}};
  const std::vector<InfoRow> profile{{"PROFILE_RESULTSET", ZrbDatavar(1.8), {}}};
  // Versions are written as stored, since makeInfoFile does not rescale: the direct route reads
  // 0.4 as 4, and 1.8 in the list above as 18.
  const std::vector<InfoRow> both{{"PROFILE_RESULTSET", ZrbDatavar(0.4), {}}, {"MONITOR", 5, {}}};
  ASSERT_TRUE(admin_->addRepository(makeFile("current.db", &current), "", "current", true));
  ASSERT_TRUE(admin_->addRepository(makeFile("profile.db", &profile), "", "profile", true));
  ASSERT_TRUE(admin_->addRepository(makeFile("both.db", &both), "", "both", true));
  ASSERT_TRUE(admin_->addRepository(makeFile("empty.db", nullptr), "", "empty", true));
  ASSERT_TRUE(admin_->addRepository("ZRXTYPE=SQLITE;FILE=" + makeFile("monitor.db", nullptr), "",
                                    "monitor", false));
  // No such file is made. Adding does not ask for one, so the failure to connect shows only when
  // the refresh probes the entry.
  ASSERT_TRUE(admin_->addRepository(dir_.file("gone.db"), "", "unreachable", true));

  ASSERT_TRUE(admin_->refreshRepositoryList(true, false)) << admin_->getErrorMessage().str();
  std::vector<std::string> seen;
  ZrbString name, connection, owner, status, versionText;
  bool isDefault = false, isFileBased = false;
  // Steps through the list until it answers false. The refresh further down starts the walk again
  // from the first entry.
  while (admin_->getNextRepository(name, isDefault, connection, owner, status, versionText,
                                   isFileBased))
    seen.push_back(name.str() + ": " + status.str() + " / " + versionText.str());
  EXPECT_EQ((std::vector<std::string>{
                "current: Zorvanex repository / Unified v.6",
                "profile: Zorvanex repository / Profile v.18",
                "both: Zorvanex repository / Profile v.4/Monitor v.5",
                "empty: No repository / n/a",
                "monitor: No repository / n/a",
                "unreachable: Failed to connect / n/a",
            }),
            seen);

  // With the second argument true, entries that are not a current repository are left out: old
  // stores, empty databases and the unreachable file.
  ASSERT_TRUE(admin_->refreshRepositoryList(true, true));
  seen.clear();
  while (admin_->getNextRepository(name, isDefault, connection, owner, status, versionText,
                                   isFileBased))
    seen.push_back(name.str());
  EXPECT_EQ(std::vector<std::string>{"current"}, seen);
}

TEST_F(AdminOpenTest, AddRefusesAnUnsupportedDatabaseAndKeepsTheList) {
  ASSERT_TRUE(admin_->addRepository(dir_.file("a.db"), "", "a", true));
  // The list file as it is on disk, to be compared byte for byte after the refusal.
  const std::string before = TempDir::read(dir_.file("repos.lst"));
  EXPECT_FALSE(admin_->addRepository(
      "ZRXTYPE=SQLITE;CREATE=TRUE;DBMSNAME=SAP;FILE=" + dir_.file("sap.db"), "", "sap", false));
  EXPECT_NE(std::string::npos, admin_->getErrorMessage().find("RL1541:"))
      << admin_->getErrorMessage().str();
  EXPECT_EQ(before, TempDir::read(dir_.file("repos.lst")));
  // A supported one goes in.
  EXPECT_TRUE(admin_->addRepository("ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" + dir_.file("fine.db"), "",
                                    "fine", false))
      << admin_->getErrorMessage().str();
}

}  // namespace
