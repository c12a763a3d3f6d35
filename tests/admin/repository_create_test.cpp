// Creating and deleting whole repositories through the administration object, on a SQLite file
// and on PostgreSQL, and the DDL script of a create run by the engines' own command-line tools.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "catalog/repos_catalog.h"
#include "platform/fio/np_fio.h"
#include "platform/log/zr_log.h"
#include "tests/platform/dac/dac_record_driver.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace {

// Two table sets with a table each, default rows and statements around them.
constexpr const char* kAlphaSet = R"(<?xml version="1.0"?>
<zorvanexdocument class="ReposTableCreateSpec" version="1.0">
  <tableset name="alpha" version="2" indexprefix="AX">
    <tabledef name="ALPHA1">
      <column name="ID" type="integer" primarykey="true"/>
      <column name="NAME" type="string" length="40" isnullable="false"/>
      <column name="NOTE" type="string" usemaxlength="true"/>
      <column name="SCORE" type="real" indexnum="1"/>
      <tablerows>
        <row><value column="ID">10</value><value column="NAME">one</value></row>
        <row><value column="ID" generateid="true"/><value column="NAME">two</value>
             <value column="SCORE">2.5</value></row>
      </tablerows>
    </tabledef>
    <post><createrepos><stmt>
      <sql>INSERT INTO $$KEYVAL$$ (V_KEY, V_VALUE) VALUES (?, '##ALPHA1##')</sql>
      <param name="k" type="string">alpha.post</param>
    </stmt></createrepos></post>
    <pre><deleterepos><stmt><sql>DELETE FROM $$ALPHA1$$</sql></stmt></deleterepos></pre>
  </tableset>
</zorvanexdocument>
)";

constexpr const char* kBetaSet = R"(<?xml version="1.0"?>
<zorvanexdocument class="ReposTableCreateSpec" version="1.0">
  <tableset name="beta" version="3" insertdatafirst="true">
    <tabledef name="BETA1">
      <column name="CODE" type="string" length="10" primarykey="true"/>
      <column name="N" type="integer"/>
      <tablerows deleteexisting="true">
        <row><value column="CODE">x</value><value column="N">7</value></row>
      </tablerows>
    </tabledef>
  </tableset>
</zorvanexdocument>
)";

bool tableExists(ReposDataAccess& dataAccess, std::string_view key, int index = -1) {
  int rows = 0;
  return dataAccess.paramSingleton(
      ZrbString("SELECT COUNT(*) FROM " + dataAccess.getTableName(key, true, index).str()), &rows);
}

// The table keys of both catalogues.
std::vector<std::string> catalogueTables() {
  std::vector<std::string> keys;
  for (auto rows : {reposTableDefRows(), ncoaTableDefRows()}) {
    for (const ReposColumnDef& row : rows) {
      if (row.table != nullptr && (keys.empty() || keys.back() != row.table))
        keys.emplace_back(row.table);
    }
  }
  return keys;
}

class RepositoryCreateTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    place_ = FreshRepository::empty(GetParam(), &skipReason);
    if (place_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no place for the test";
    }
    sets_.write("10_alpha.xml", kAlphaSet);
    sets_.write("20_beta.xml", kBetaSet);
    config_.set("REPOS/TABLE_LIST_PATH", sets_.path().string());
  }

  bool create() { return place_->createHere(); }
  std::string error() { return place_->admin().getErrorMessage().str(); }
  // The connection text that reaches the place through the connection library.
  std::string dacConnection() {
    return GetParam() == RepositoryEngine::kSqliteFile ? "ZRXTYPE=SQLITE;FILE=" + place_->file()
                                                       : place_->connection();
  }

  std::unique_ptr<FreshRepository> place_;
  TempDir sets_;
  ScopedConfig config_;
};

TEST_P(RepositoryCreateTest, CreatedRepositoryOpensCurrentWithItsRowsAndDeletes) {
  ASSERT_TRUE(create()) << error();
  ASSERT_TRUE(place_->reopen(true)) << error();
  Repository& repository = *place_->repository();
  int isDatabase = -1, kind = -1, version = -1, monitorVersion = -1;
  repository.getRepositoryType(&isDatabase, &kind, &version, &monitorVersion);
  EXPECT_EQ(kind, kRepositoryKindUnified);
  EXPECT_EQ(version, 6);
  EXPECT_EQ(repository.getMinorVersion(), 0);
  EXPECT_TRUE(repository.hasNCOA());
  EXPECT_FALSE(repository.getRepositoryUUID().isEmpty());

  ReposDataAccess& dataAccess = place_->dataAccess();
  const std::vector<std::string> keys = catalogueTables();
  EXPECT_EQ(keys.size(), 136u);
  for (const std::string& key : keys) EXPECT_TRUE(tableExists(dataAccess, key)) << key;

  EXPECT_EQ(place_->rows("SELECT I_TYPE, I_VERS, I_DESC, I_MVER FROM " + place_->table("INFO") +
                         " ORDER BY I_TYPE"),
            (std::vector<std::string>{"ALPHA|2|NULL|NULL", "BETA|3|NULL|NULL", "NCOA|1|NULL|NULL",
                                      "ZRREPOSITORY|6|Zorvanex Repository|0"}));
  EXPECT_EQ(place_->rows("SELECT NCAT_ID, NCAT_DSC FROM " + place_->table("NOTCAT")),
            std::vector<std::string>{"0|General"});
  EXPECT_EQ(
      place_->rows("SELECT FLDR_ID, FLDR_PAR, FLDR_NAM, NAM_NORM FROM " + place_->table("FOLDER")),
      std::vector<std::string>{"0|NULL|Profiling Reports|profiling reports"});
  EXPECT_EQ(place_->count("EVENT"), 11);
  EXPECT_EQ(place_->count("EXPRTP"), 10);
  EXPECT_EQ(place_->rows("SELECT EV_CODE FROM " + place_->table("EVENT") + " WHERE EV_ISDEF='Y'"),
            std::vector<std::string>{"LOGREPOS"});
  EXPECT_EQ(place_->rows("SELECT GRP_ID, GRP_NAME, THR_ID FROM " + place_->table("RPTGRP")),
            std::vector<std::string>{"1|Default|1"});
  EXPECT_EQ(
      place_->rows("SELECT DIM_ID FROM " + place_->table("DIMENS") + " WHERE DIM_NAME='Accuracy'"),
      std::vector<std::string>{"1"});
  EXPECT_EQ(place_->count("DIMENS"), 6);
  EXPECT_EQ(place_->count("DIMGRP"), 6);
  EXPECT_EQ(place_->rows("SELECT THR_ID, NAME_0, NAME_2 FROM " + place_->table("THRHLD")),
            std::vector<std::string>{"1|Low|High"});
  // The sets: their rows (the generated id from the table's own counter) and statements.
  EXPECT_EQ(place_->rows("SELECT ID, NAME, SCORE FROM " + place_->table("ALPHA1") + " ORDER BY ID"),
            (std::vector<std::string>{"1|two|2.5", "10|one|NULL"}));
  EXPECT_EQ(place_->rows("SELECT CODE, N FROM " + place_->table("BETA1")),
            std::vector<std::string>{"x|7"});
  EXPECT_EQ(
      place_->rows("SELECT V_VALUE FROM " + place_->table("KEYVAL") + " WHERE V_KEY='alpha.post'"),
      std::vector<std::string>{dataAccess.getTableName("ALPHA1", false).str()});

  // The file opens as current through the connection library as well.
  if (GetParam() == RepositoryEngine::kSqliteFile) {
    ZrReleasePtr<Repository> throughDac(
        place_->admin().openRepository(ZrbString(dacConnection()), ZrbString(""), true));
    EXPECT_NE(throughDac, nullptr) << error();
  }

  // Distribution tables: field ids up to 3 (FRQDST2 never made), histogram ids up to 1.
  ASSERT_TRUE(place_->exec("INSERT INTO " + place_->table("FLD") + " (FLD_ID) VALUES (3)"));
  ASSERT_TRUE(place_->exec("INSERT INTO " + place_->table("HGMETA") + " (HGM_ID) VALUES (1)"));
  for (auto [key, index] : {std::pair{"FRQDST", 1}, {"FRQDST", 3}, {"HSM", 1}, {"HCM", 1}}) {
    ASSERT_TRUE(place_->exec("CREATE TABLE " + dataAccess.getTableName(key, true, index).str() +
                             " (X INTEGER)"));
  }
  place_->close();

  ASSERT_TRUE(
      place_->admin().deleteRepository(ZrbString(dacConnection()), ZrbString(place_->owner())))
      << error();
  ASSERT_TRUE(place_->reopen(false)) << error();
  place_->repository()->getRepositoryType(&isDatabase, &kind, &version, &monitorVersion);
  EXPECT_EQ(kind, kRepositoryKindNone);
  ReposDataAccess& after = place_->dataAccess();
  for (const char* key : {"INFO", "UCURID", "KEYVAL", "ALPHA1", "BETA1", "NCOAEX"})
    EXPECT_FALSE(tableExists(after, key)) << key;
  for (auto [key, index] : {std::pair{"FRQDST", 1}, {"FRQDST", 3}, {"HSM", 1}, {"HCM", 1}})
    EXPECT_FALSE(tableExists(after, key, index)) << key << index;
}

// A repository of each kind, made by hand: its INFO rows and one table of the user's.
struct ExistingRepositoryCase {
  const char* name;
  std::vector<std::pair<const char*, int>> infoRows;
};

void PrintTo(const ExistingRepositoryCase& c, std::ostream* out) { *out << c.name; }

class CreateOverExistingTest
    : public ::testing::TestWithParam<std::tuple<RepositoryEngine, ExistingRepositoryCase>> {};

TEST_P(CreateOverExistingTest, IsRefusedAndChangesNothing) {
  const auto& [engine, existing] = GetParam();
  std::string skipReason;
  auto place = FreshRepository::empty(engine, &skipReason);
  if (place == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL();
  }
  ASSERT_TRUE(place->reopen(false));  // an empty file or schema, opened to write into
  const std::string info = place->table("INFO");
  ASSERT_TRUE(place->exec("CREATE TABLE " + info + " (I_TYPE VARCHAR(32), I_VERS INTEGER)"));
  const std::string mine = place->table("MINE");
  ASSERT_TRUE(place->exec("CREATE TABLE " + mine + " (X INTEGER)"));
  ASSERT_TRUE(place->exec("INSERT INTO " + mine + " (X) VALUES (42)"));
  for (const auto& [type, version] : existing.infoRows) {
    ASSERT_TRUE(
        place->exec("INSERT INTO " + info + " (I_TYPE, I_VERS) VALUES (?, ?)", {type, version}));
  }
  place->close();

  EXPECT_FALSE(place->createHere());
  EXPECT_EQ(place->admin().getErrorMessage().str().substr(0, 7), "RL1304:");
  ASSERT_TRUE(place->reopen(false));
  EXPECT_EQ(place->rows("SELECT X FROM " + mine), std::vector<std::string>{"42"});
  EXPECT_EQ(place->count("INFO"), static_cast<int>(existing.infoRows.size()));
  EXPECT_FALSE(tableExists(place->dataAccess(), "UCURID"));
}

const ExistingRepositoryCase kExistingRepositories[] = {
    {"Unified", {{"ZRREPOSITORY", 6}, {"NCOA", 1}}},
    {"ProfileOnly", {{"PROFILE_RESULTSET", 18}}},
    {"MonitorOnly", {{"MONITOR", 5}}},
    {"ProfileAndMonitor", {{"PROFILE_RESULTSET", 4}, {"MONITOR", 5}}},
    {"NcoaOnly", {{"NCOA", 1}}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CreateOverExistingTest,
                         ::testing::Combine(::testing::ValuesIn(kFreshRepositoryEngines),
                                            ::testing::ValuesIn(kExistingRepositories)),
                         [](const auto& info) {
                           return freshRepositoryName({std::get<0>(info.param), info.index}) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST_P(RepositoryCreateTest, UnreadableInfoIsRefusedWithTheReasonAndNothingDropped) {
  ASSERT_TRUE(place_->reopen(false));
  // An INFO of another layout: neither version column can be read.
  ASSERT_TRUE(place_->exec("CREATE TABLE " + place_->table("INFO") + " (I_TYPE VARCHAR(32))"));
  ASSERT_TRUE(place_->exec("CREATE TABLE " + place_->table("KEYVAL") +
                           " (V_KEY VARCHAR(32), V_VALUE VARCHAR(255))"));
  ASSERT_TRUE(place_->exec("INSERT INTO " + place_->table("KEYVAL") +
                           " (V_KEY, V_VALUE) VALUES ('kept', 'yes')"));
  place_->close();

  EXPECT_FALSE(create());
  EXPECT_FALSE(error().empty());
  EXPECT_NE(error().substr(0, 7), "RL1304:");
  ASSERT_TRUE(place_->reopen(false));
  EXPECT_EQ(place_->rows("SELECT V_VALUE FROM " + place_->table("KEYVAL")),
            std::vector<std::string>{"yes"});
  EXPECT_FALSE(tableExists(place_->dataAccess(), "UCURID"));
}

// What a create and the opens of an empty place leave in the log: no error record (whether a
// table exists is asked of the engine's catalogue, not found out by a statement that fails), and
// the one warning the catalogue's validation gives. Real failures still log theirs.
TEST_P(RepositoryCreateTest, ASuccessfulCreateAndOpeningAnEmptyPlaceLogNoError) {
  auto errors = [](const LogCapture& log) {
    std::string out;
    for (const LogRecord& record : log.atLevel(ZR_LOG_ERROR)) out += record.text + "\n";
    return out;
  };
  {
    LogCapture log;
    ASSERT_TRUE(place_->reopen(false)) << error();
    ZrReleasePtr<Repository> throughDac(place_->admin().openRepository(
        ZrbString(dacConnection()), ZrbString(place_->owner()), false));
    ASSERT_NE(throughDac, nullptr) << error();
    int kind = -1;
    throughDac->getRepositoryType(nullptr, &kind, nullptr, nullptr);
    EXPECT_EQ(kind, kRepositoryKindNone);
    EXPECT_EQ(errors(log), "") << "opening the empty place";
  }
  place_->close();
  {
    LogCapture log;
    ASSERT_TRUE(create()) << error();
    EXPECT_EQ(errors(log), "") << "the create";
    const std::vector<LogRecord> warnings = log.atLevel(ZR_LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("\"AL_SRC_UID\" on table \"ALERT\""), std::string::npos)
        << warnings[0].text;
  }
  {
    LogCapture log;
    ASSERT_TRUE(place_->reopen(true)) << error();
    EXPECT_EQ(log.records().size(), 0u) << errors(log);

    // A statement that fails is logged, as one line also where the server adds lines of its own.
    ZrbString reason;
    EXPECT_EQ(place_->repository()->selectWithParameters(
                  ZrbString("SELECT NOPE FROM " + place_->table("INFO")), &reason, {}),
              nullptr);
    const std::vector<LogRecord> failed = log.atLevel(ZR_LOG_ERROR);
    ASSERT_FALSE(failed.empty());
    for (const LogRecord& record : failed)
      EXPECT_EQ(record.text.find('\n'), std::string::npos) << record.text;
    if (GetParam() == RepositoryEngine::kPostgres) {
      EXPECT_NE(failed[0].text.find(" | LINE 1: SELECT NOPE FROM "), std::string::npos)
          << failed[0].text;
    }
  }
}

// A failed create can leave INFO holding only table-set rows: the place opens as empty, and a
// create made again applies every set afresh rather than taking them for applied.
TEST_P(RepositoryCreateTest, CreateAgainAppliesTheSetsAnEarlierAttemptRecorded) {
  ASSERT_TRUE(place_->reopen(false));
  ASSERT_TRUE(place_->exec("CREATE TABLE " + place_->table("INFO") +
                           " (I_TYPE VARCHAR(32), I_VERS INTEGER)"));
  ASSERT_TRUE(place_->exec("INSERT INTO " + place_->table("INFO") +
                           " (I_TYPE, I_VERS) VALUES ('ALPHA', 2), ('BETA', 9)"));
  place_->close();

  ASSERT_TRUE(create()) << error();
  ASSERT_TRUE(place_->reopen(true)) << error();
  EXPECT_EQ(place_->rows("SELECT I_TYPE, I_VERS FROM " + place_->table("INFO") +
                         " WHERE I_TYPE IN ('ALPHA', 'BETA') ORDER BY I_TYPE"),
            (std::vector<std::string>{"ALPHA|2", "BETA|3"}));
  EXPECT_EQ(place_->rows("SELECT ID, NAME FROM " + place_->table("ALPHA1") + " ORDER BY ID"),
            (std::vector<std::string>{"1|two", "10|one"}));
  EXPECT_EQ(place_->rows("SELECT CODE FROM " + place_->table("BETA1")),
            std::vector<std::string>{"x"});
  EXPECT_EQ(
      place_->rows("SELECT COUNT(*) FROM " + place_->table("KEYVAL") + " WHERE V_KEY='alpha.post'"),
      std::vector<std::string>{"1"});
}

TEST(RepositoryCreateOwnerTest, OwnerNotStartingWithALetterIsRefusedBeforeConnecting) {
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  // Nothing listens there: a connection attempt would give the driver's text instead.
  const ZrbString unreachable("ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=1;DATABASE=x;UID=x");
  for (const char* owner : {"1abc", "_x", "$s."}) {
    EXPECT_FALSE(admin->createRepository(unreachable, ZrbString(owner))) << owner;
    EXPECT_EQ(admin->getErrorMessage().str().substr(0, 7), "RL1303:") << owner;
    EXPECT_FALSE(admin->createRepositoryWithDDL(unreachable, ZrbString(owner), ZrbString("x.sql")));
    EXPECT_EQ(admin->getErrorMessage().str().substr(0, 7), "RL1303:") << owner;
  }
  EXPECT_FALSE(admin->createRepository(unreachable, ZrbString("Ärger.")));
  EXPECT_NE(admin->getErrorMessage().str().substr(0, 7), "RL1303:");
}

TEST(RepositoryCreateFileTest, PathHoldingNoDatabaseIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string garbage(4096, 'x');
  const std::string file = dir.write("not-a-database.db", garbage);
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  EXPECT_FALSE(admin->createFileRepository(ZrbString(file)));
  EXPECT_FALSE(admin->getErrorMessage().isEmpty());
  EXPECT_EQ(TempDir::read(file), garbage);

  EXPECT_FALSE(admin->createFileRepository(ZrbString(dir.file("missing/folder/x.db"))));
  EXPECT_FALSE(admin->getErrorMessage().isEmpty());
}

// A create never writes through a symbolic link, whatever it points to: an empty file of the user's
// (which the engine would take for an empty database), a file with bytes, a FIFO, a folder or
// nothing. It is refused with the reason naming the link, and the link and what it points to stay
// as they were, nothing made beside either; a FIFO planted at the path itself is refused too. So
// through createFileRepository and through createRepository with a SQLite connection text, which
// says NOFOLLOW=TRUE on its own, and alike for a link among the path's folders; a text that says
// NOFOLLOW=FALSE reaches the file it points to.
TEST(RepositoryCreateFileTest, ACreateNeverWritesThroughALink) {
  TempDir noSets;
  ScopedConfig config({{"REPOS/TABLE_LIST_PATH", noSets.path().string()}});
  namespace fs = std::filesystem;
  struct Planted {
    const char* name;
    bool link;  // the path is a link to the target; else the target is planted at the path
    std::function<bool(const std::string& target)> plant;  // makes the target (false: failed)
  };
  const Planted kinds[] = {
      {"a link to an empty file", true,
       [](const std::string& target) { return np_fio_replace(target, "") == ZR_FIO_OK; }},
      {"a link to a file with bytes", true,
       [](const std::string& target) { return np_fio_replace(target, "notes") == ZR_FIO_OK; }},
      {"a link to a FIFO", true,
       [](const std::string& target) { return ::mkfifo(target.c_str(), 0600) == 0; }},
      {"a link to a folder", true,
       [](const std::string& target) { return fs::create_directory(target); }},
      {"a link to nothing", true, [](const std::string&) { return true; }},
      {"a FIFO", false,
       [](const std::string& target) { return ::mkfifo(target.c_str(), 0600) == 0; }},
  };
  const struct {
    const char* name;
    std::function<bool(RepositoryAdmin&, const std::string& path)> create;
  } routes[] = {
      {"createFileRepository",
       [](RepositoryAdmin& admin, const std::string& path) {
         return admin.createFileRepository(ZrbString(path));
       }},
      {"createRepository",
       [](RepositoryAdmin& admin, const std::string& path) {
         return admin.createRepository(ZrbString("ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" + path),
                                       ZrbString(""));
       }},
  };
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  for (const auto& route : routes) {
    for (const Planted& kind : kinds) {
      SCOPED_TRACE(std::string(route.name) + ", " + kind.name);
      TempDir dir;
      const std::string path = dir.file("repository.db");
      const std::string target = kind.link ? dir.file("target") : path;
      ASSERT_TRUE(kind.plant(target));
      if (kind.link) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      }
      std::vector<std::string> before = dir.names();
      const std::string bytes = fs::is_regular_file(target) ? TempDir::read(target) : "";

      EXPECT_FALSE(route.create(*admin, path));
      const std::string reason = admin->getErrorMessage().str();
      EXPECT_FALSE(reason.empty());
      if (kind.link) {
        EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
      }
      EXPECT_EQ(dir.names(), before);
      EXPECT_EQ(fs::is_symlink(path), kind.link);
      if (kind.link) {
        EXPECT_EQ(fs::read_symlink(path).string(), target);
      }
      if (fs::is_regular_file(target)) {
        EXPECT_EQ(TempDir::read(target), bytes);
      }
    }
  }

  // A folder of the path that is a link is refused alike, the reason naming that folder, and
  // nothing is left in the folder it points to.
  for (const auto& route : routes) {
    SCOPED_TRACE(std::string(route.name) + ", a link to a folder on the path");
    TempDir dir;
    ASSERT_TRUE(fs::create_directory(dir.file("real")));
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("linked").c_str()), 0);
    EXPECT_FALSE(route.create(*admin, dir.file("linked") + "/repository.db"));
    const std::string reason = admin->getErrorMessage().str();
    EXPECT_NE(reason.find("passes through the symbolic link " + dir.file("linked")),
              std::string::npos)
        << reason;
    EXPECT_TRUE(fs::is_empty(dir.file("real")));
  }

  TempDir dir;
  const std::string path = dir.file("repository.db");
  ASSERT_EQ(np_fio_replace(dir.file("target"), ""), ZR_FIO_OK);
  ASSERT_EQ(::symlink(dir.file("target").c_str(), path.c_str()), 0);
  EXPECT_TRUE(admin->createRepository(
      ZrbString("ZRXTYPE=SQLITE;CREATE=TRUE;NOFOLLOW=FALSE;FILE=" + path), ZrbString("")))
      << admin->getErrorMessage().str();
  EXPECT_NE(
      ZrReleasePtr<Repository>(admin->openFileRepository(ZrbString(dir.file("target")), true)),
      nullptr)
      << admin->getErrorMessage().str();
}

// A create on a full disk (a tmpfs left with 256 KiB to 1.5 MiB free) fails with the engine's
// reason for it, alone, and removes the file it made and its journal; an empty file that stood at
// the path before stays. Once the room is back, the same create succeeds.
TEST(RepositoryCreateFileTest, CreateOnAFullDiskSaysSoAndRemovesTheFileItMade) {
  TempDir noSets;
  ScopedConfig config({{"REPOS/TABLE_LIST_PATH", noSets.path().string()}});
  for (const bool fileBefore : {false, true}) {
    for (const int64_t freeKiB : {256, 512, 1024, 1536}) {
      SCOPED_TRACE(std::to_string(freeKiB) + " KiB free" +
                   (fileBefore ? ", an empty file there before" : ""));
      SmallDisk disk(8 * 1024);
      if (!disk.available()) GTEST_SKIP() << disk.skipReason();
      const std::string file = disk.file("repository.db");
      if (fileBefore) {
        ASSERT_EQ(np_fio_replace(file, ""), ZR_FIO_OK);
      }
      ASSERT_TRUE(disk.leaveFree(freeKiB));
      ZrReleasePtr<RepositoryAdmin> admin(
          createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
      EXPECT_FALSE(admin->createFileRepository(ZrbString(file)));
      const std::string reason = admin->getErrorMessage().str();
      EXPECT_NE(reason.find("database or disk is full"), std::string::npos) << reason;
      // The engine ended the transaction itself: the reason is the whole story.
      EXPECT_EQ(reason.find("rolled back"), std::string::npos) << reason;
      EXPECT_EQ(std::filesystem::exists(file), fileBefore);
      EXPECT_FALSE(std::filesystem::exists(file + "-journal"));

      ASSERT_TRUE(disk.leaveFree(6 * 1024));
      EXPECT_TRUE(admin->createFileRepository(ZrbString(file))) << admin->getErrorMessage().str();
      EXPECT_NE(ZrReleasePtr<Repository>(admin->openFileRepository(ZrbString(file), true)), nullptr)
          << admin->getErrorMessage().str();
    }
  }
}

TEST(RepositoryCreateFaultTest, FailedCatalogueTableFailsTheCreateWhichStillMakesTheRest) {
  ScopedDacRecordDriver recorder;
  TempDir dir;
  TempDir noSets;
  ScopedConfig config({{"REPOS/TABLE_LIST_PATH", noSets.path().string()}});
  const std::string file = dir.file("repository.db");
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  EXPECT_FALSE(admin->createRepository(
      ZrbString("ZRXTYPE=RECORD;CREATE=TRUE;FILE=" + file + ";FAILON={CREATE TABLE \"NCOAED\"}"),
      ZrbString("")));
  EXPECT_FALSE(admin->getErrorMessage().isEmpty());
  // Everything else went in: the file opens as a current repository with its seed rows.
  ZrReleasePtr<Repository> repository(admin->openFileRepository(ZrbString(file), true));
  ASSERT_NE(repository, nullptr) << admin->getErrorMessage().str();
  ReposDataAccess& dataAccess = *static_cast<RepositoryImpl*>(repository.get())->dataAccess();
  EXPECT_FALSE(tableExists(dataAccess, "NCOAED"));
  EXPECT_TRUE(tableExists(dataAccess, "NCOAEX"));
  int events = 0;
  ASSERT_TRUE(dataAccess.paramSingleton(
      ZrbString("SELECT COUNT(*) FROM " + dataAccess.getTableName("EVENT", true).str()), &events));
  EXPECT_EQ(events, 11);
}

INSTANTIATE_TEST_SUITE_P(Engines, RepositoryCreateTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
