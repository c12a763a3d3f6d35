// Writers of one key that the stores keep unique (a rule name, a job name in a folder, a task
// code, ...) on two connections to one repository, each a repository object of its own: of two
// inserts of the same key at the same moment one stores the row and the other finds it, so the
// repository holds one row per key. Two threads race, each key started together, and two
// processes race, on a SQLite file and on PostgreSQL. Writers of different keys, each in a
// transaction of its own that holds many keys, never fail because of each other: on one
// repository, on two repositories of one database, and as many as a server with default
// settings takes, also where their inserts draw ids on their own session; no writer holding its
// repository's every-key lock shared waits meanwhile. A repository released inside its
// transaction leaves nothing held.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "admin/repository_impl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/long_run.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zorvanex.h"

namespace {

constexpr int kKeys = 100;

// What the writer that finds the key stored gets.
enum class Loser {
  kRefused,  // false, 0 or -1, with the family's message logged at level 5
  kGetsRow,  // success, with the id of the row the other writer stored (when the call gives one)
};

// One family of inserts that keep a key unique.
struct Family {
  const char* name;
  // Inserts the row of key through repository's stores: its id, 1 for a call that gives none, or
  // 0 or less when refused.
  std::function<int(Repository& repository, const ZrbString& key)> insert;
  // Where the rows go: the table key and the key's column.
  const char* table;
  const char* keyColumn;
  Loser loser;
  // The start of the loser's log record: a catalogue id ("MA1385:") or its text; none for a
  // loser that gets the row or is refused silently.
  const char* message;
};

int byFlag(bool stored, int id) { return stored ? (id > 0 ? id : 1) : 0; }

template <typename Store>
ZrReleasePtr<Store> storeOf(Store* store) {
  EXPECT_NE(store, nullptr);
  return ZrReleasePtr<Store>(store);
}

const Family kFamilies[] = {
    {"RuleName",
     [](Repository& r, const ZrbString& key) {
       return storeOf(r.getCommonDataAccess())
           ->insertRule(key, "T", "x>1", "", "", "u", ZrbString(key.str() + "-uuid"), 0, "", "");
     },
     "RULE", "RU_DESC", Loser::kRefused, "MA1385:"},
    {"CustomMetricName",
     [](Repository& r, const ZrbString& key) {
       return storeOf(r.getCommonDataAccess())->insertCustomMetric(key, "", "e", "");
     },
     "CUSTM", "CM_DESC", Loser::kRefused, "MA1356:"},
    {"MetadataFieldName",
     [](Repository& r, const ZrbString& key) {
       return byFlag(storeOf(r.getCommonDataAccess())->insertMetadataField(key, "d"), 0);
     },
     "MFLD", "FI_NAME", Loser::kRefused, "MA924:"},
    {"CollectionName",
     [](Repository& r, const ZrbString& key) {
       return storeOf(r.getCommonDataAccess())->insertGlobalCategory(key, "d");
     },
     "GCATS", "GCNAME", Loser::kGetsRow, nullptr},
    {"ProfileJobNameInFolder",
     [](Repository& r, const ZrbString& key) {
       return storeOf(r.getProfileDataAccess())
           ->insertProfileJob(key, "", ZrbString(key.str() + "-uuid"), 0, 0, "u", "u", 3);
     },
     "JSETUP", "SU_NAME", Loser::kRefused, "Profile job ["},
    {"ProfileJobSourceName",
     [](Repository& r, const ZrbString& key) {
       return storeOf(r.getProfileDataAccess())->insertProfileJobDSN(1, key, "c", "");
     },
     "JDSN", "DSN_NAME", Loser::kGetsRow, nullptr},
    {"MatchCode",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(storeOf(r.getProfileDataAccess())->insertMatchCode(key, "3", "en", &id), id);
     },
     "MATCH", "MC_DEF", Loser::kGetsRow, nullptr},
    {"TaskCode",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(
           storeOf(r.getMonitorDataAccess())->insertTask("task", key, "u", 0, "", "", &id), id);
     },
     "MJOB", "JB_CODE", Loser::kRefused, "MR1085:"},
    {"SourceUuid",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(storeOf(r.getMonitorDataAccess())->insertSource("source", key, "u", 0, &id),
                     id);
     },
     "EXSRC", "ES_UUID", Loser::kRefused, "MR1085:"},
    {"ReportGroupName",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(storeOf(r.getMonitorDataAccess())
                         ->insertReportGroup(key, "", 1, 1, 1, ZrbDate(), "u", "", 0, &id),
                     id);
     },
     "RPTGRP", "GRP_NAME", Loser::kRefused, "MR1211:"},
    {"DimensionName",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(storeOf(r.getMonitorDataAccess())->insertDimension(key, "", "u", "", 0, &id),
                     id);
     },
     "DIMENS", "DIM_NAME", Loser::kRefused, "MR1211:"},
    {"ThresholdName",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(
           storeOf(r.getMonitorDataAccess())
               ->insertThreshold(key, "", "u", "", 0, 0, nullptr, nullptr, nullptr, nullptr, &id),
           id);
     },
     "THRHLD", "THR_NAME", Loser::kRefused, "MR1211:"},
    {"ProjectNameInFolder",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(storeOf(r.getExplorerDataAccess())->insertProject(key, "", "u", "", 2, &id),
                     id);
     },
     "MPRJ", "PRJ_NM", Loser::kRefused, "A project named"},
    {"LineageResource",
     [](Repository& r, const ZrbString& key) {
       int id = -1;
       return byFlag(
           storeOf(r.getMetadataDataAccess())->insertResource("resource", key, "Table", &id), id);
     },
     "IMPRCS", "RCS_IDTY", Loser::kRefused, nullptr},
};

// One race: the engine, the family, and whether each insert runs inside a host's transaction
// begun deferred (the store's beginTransaction(false)), committed after the insert.
struct RaceCase {
  RepositoryEngine engine;
  const Family* family;
  bool inHostTransaction;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
  PrintTo(c.engine, out);
  *out << "_" << c.family->name << (c.inHostTransaction ? "_InHostTransaction" : "");
}

std::string raceName(const ::testing::TestParamInfo<RaceCase>& info) {
  return ::testing::PrintToString(info.param);
}

std::vector<RaceCase> raceCases() {
  std::vector<RaceCase> cases;
  for (RepositoryEngine engine : kFreshRepositoryEngines) {
    for (const Family& family : kFamilies) {
      for (bool host : {false, true}) cases.push_back({engine, &family, host});
    }
  }
  return cases;
}

ZrbString raceKey(int number) { return ZrbString("RACE" + std::to_string(number)); }

// A second repository object on the repository fresh made: a connection of its own.
Repository* openAgain(FreshRepository& fresh) {
  return fresh.engine() == RepositoryEngine::kSqliteFile
             ? fresh.admin().openFileRepository(ZrbString(fresh.file()), false)
             : fresh.admin().openRepository(ZrbString(fresh.connection()), ZrbString(fresh.owner()),
                                            false);
}

// The family's insert of key, inside a host's transaction when asked for. A host transaction that
// cannot begin or commit gives -2.
int insertAs(const Family& family, Repository& repository, const ZrbString& key, bool host) {
  if (!host) return family.insert(repository, key);
  const auto common = storeOf(repository.getCommonDataAccess());
  if (!common->beginTransaction(false, nullptr)) return -2;
  const int result = family.insert(repository, key);
  return common->endTransaction(true) ? result : -2;
}

// What the repository holds of the race's keys: how many rows, and how many distinct keys.
std::vector<std::string> raceRows(FreshRepository& fresh, const Family& family) {
  const std::string column = family.keyColumn;
  return fresh.rows("SELECT COUNT(*), COUNT(DISTINCT " + column + ") FROM " +
                    fresh.table(family.table) + " WHERE " + column + " LIKE 'RACE%'");
}

const std::vector<std::string> kOneRowPerKey{std::to_string(kKeys) + "|" + std::to_string(kKeys)};

RepositoryEngine engineOf(const RaceCase& race) { return race.engine; }
RepositoryEngine engineOf(RepositoryEngine engine) { return engine; }

// A fresh repository on the parameter's engine. A file lies in memory-backed storage: its commits
// would otherwise each wait for the disk.
template <typename Param>
class RaceTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(engineOf(this->GetParam()), &skipReason, {}, true);
    if (fresh_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no fresh repository";
    }
  }

  std::unique_ptr<FreshRepository> fresh_;
};

class UniqueKeyWritersTest : public RaceTest<RaceCase> {};

TEST_P(UniqueKeyWritersTest, TwoConnectionsLeaveOneRowPerKeyAndTheLoserFindsIt) {
  const Family& family = *GetParam().family;
  const bool host = GetParam().inHostTransaction;
  ZrReleasePtr<Repository> other(openAgain(*fresh_));
  ASSERT_NE(other, nullptr) << fresh_->admin().getErrorMessage().str();
  LogCapture log;
  std::vector<int> firsts(kKeys), seconds(kKeys);
  std::barrier together(2);
  auto write = [&](Repository& writer, std::vector<int>& results) {
    for (int i = 0; i < kKeys; ++i) {
      together.arrive_and_wait();
      results[i] = insertAs(family, writer, raceKey(i), host);
    }
  };
  std::thread first(write, std::ref(*fresh_->repository()), std::ref(firsts));
  write(*other, seconds);
  first.join();

  int refused = 0;
  for (int i = 0; i < kKeys; ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    const int a = firsts[i];
    const int b = seconds[i];
    ASSERT_NE(a, -2) << "host transaction";
    ASSERT_NE(b, -2) << "host transaction";
    if (family.loser == Loser::kGetsRow) {
      EXPECT_GT(a, 0);
      EXPECT_EQ(a, b) << "both writers get the one row";
    } else {
      EXPECT_EQ((a > 0) + (b > 0), 1)
          << "one writer stores, the other is refused: " << a << ", " << b;
      refused += a <= 0 || b <= 0;
    }
  }
  EXPECT_EQ(raceRows(*fresh_, family), kOneRowPerKey);
  if (family.message != nullptr) {
    EXPECT_EQ(static_cast<int>(log.withPrefix(family.message, 5).size()), refused)
        << "each loser is refused with the family's message";
  }
  EXPECT_EQ(log.containing("database is locked").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, UniqueKeyWritersTest, ::testing::ValuesIn(raceCases()),
                         raceName);

// The same race between two processes: a forked child opens the repository again and inserts
// the family's keys one by one in step with this process (each side tells the other through a
// pipe that it is at the next key), reporting per key whether it stored the row ('s'), was
// refused as the family refuses ('r': with its message, or with nothing logged at level 5 for a
// family refused silently), or failed otherwise ('x'). The rule names, and the lineage resources
// (whose lookup, id and row go in one transaction that ends at its first failure).
struct ProcessRace {
  RepositoryEngine engine;
  const Family* family;
};

void PrintTo(const ProcessRace& c, std::ostream* out) {
  PrintTo(c.engine, out);
  *out << "_" << c.family->name;
}

RepositoryEngine engineOf(const ProcessRace& race) { return race.engine; }

std::vector<ProcessRace> processRaces() {
  std::vector<ProcessRace> cases;
  for (RepositoryEngine engine : kFreshRepositoryEngines) {
    for (const Family& family : kFamilies) {
      const std::string name = family.name;
      if (name == "RuleName" || name == "LineageResource") cases.push_back({engine, &family});
    }
  }
  return cases;
}

// Whether the last insert was refused as the family refuses.
bool refusedAsExpected(const Family& family, const LogCapture& log) {
  return family.message != nullptr ? log.hasPrefix(family.message, 5) : log.atLevel(5).empty();
}

class UniqueKeyProcessesTest : public RaceTest<ProcessRace> {};

// Writes one byte and reads one: both sides are at the same key when it returns.
bool meet(int out, int in) {
  const char go = 'g';
  char seen = 0;
  return write(out, &go, 1) == 1 && read(in, &seen, 1) == 1;
}

[[noreturn]] void raceInChild(FreshRepository& fresh, const Family& family, int toParent,
                              int fromParent, int results) {
  // Nothing inherited is used or closed here: the child leaves through _exit.
  Repository* repository = openAgain(fresh);
  LogCapture log;
  for (int i = 0; i < kKeys && repository != nullptr; ++i) {
    if (!meet(toParent, fromParent)) _exit(3);
    log.clear();
    const int result = family.insert(*repository, raceKey(i));
    const char outcome = result > 0 ? 's' : (refusedAsExpected(family, log) ? 'r' : 'x');
    if (write(results, &outcome, 1) != 1) _exit(4);
  }
  if (repository == nullptr) _exit(2);
  repository->release();
  _exit(0);
}

TEST_P(UniqueKeyProcessesTest, TwoProcessesLeaveOneRowOfEachKey) {
  FreshRepository& fresh = *fresh_;
  const Family& family = *GetParam().family;
  int toChild[2], toParent[2], results[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(results), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(toChild[1]);
    close(toParent[0]);
    close(results[0]);
    raceInChild(fresh, family, toParent[1], toChild[0], results[1]);
  }
  close(toChild[0]);
  close(toParent[1]);
  close(results[1]);
  LogCapture log;
  std::vector<char> mine(kKeys, '-');
  for (int i = 0; i < kKeys; ++i) {
    if (!meet(toChild[1], toParent[0])) break;
    log.clear();
    const int result = family.insert(*fresh.repository(), raceKey(i));
    mine[i] = result > 0 ? 's' : (refusedAsExpected(family, log) ? 'r' : 'x');
  }
  close(toChild[1]);
  std::string theirs;
  char outcome = 0;
  while (read(results[0], &outcome, 1) == 1) theirs += outcome;
  close(results[0]);
  close(toParent[0]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  ASSERT_EQ(theirs.size(), static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    EXPECT_TRUE((mine[i] == 's' && theirs[i] == 'r') || (mine[i] == 'r' && theirs[i] == 's'))
        << "this process " << mine[i] << ", the other " << theirs[i];
  }
  EXPECT_EQ(raceRows(fresh, family), kOneRowPerKey);
}

INSTANTIATE_TEST_SUITE_P(Families, UniqueKeyProcessesTest, ::testing::ValuesIn(processRaces()),
                         [](const ::testing::TestParamInfo<ProcessRace>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// The families whose keys the writers of different keys below write.
const Family& familyNamed(std::string_view name) {
  for (const Family& family : kFamilies) {
    if (name == family.name) return family;
  }
  ADD_FAILURE() << "no family " << name;
  return kFamilies[0];
}

// A host's transaction on a repository, begun deferred through a store of its own.
class HostTransaction {
 public:
  explicit HostTransaction(Repository& repository) : store_(repository.getCommonDataAccess()) {}
  bool begin() { return store_ != nullptr && store_->beginTransaction(false, nullptr); }
  bool commit() { return store_ != nullptr && store_->endTransaction(true); }

 private:
  ZrReleasePtr<CommonRepositoryDataAccess> store_;
};

// FNV-1a of a name onto 64 shares: names of one share used to take one lock of their table.
int shareOf(const std::string& name) {
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return static_cast<int>(hash % 64);
}

// The first name of prefix + a number that falls on share.
std::string nameOnShare(const std::string& prefix, int share) {
  for (int n = 0;; ++n) {
    const std::string name = prefix + std::to_string(n);
    if (shareOf(name) == share) return name;
  }
}

class CrossingWritersTest : public RaceTest<RepositoryEngine> {};

// Two host transactions on two connections, each on its own thread, insert two rules each, the
// rule counter made before: A inserts its first name; B its first; A its second, which shares a
// hash with B's first; B its second, which shares one with A's first. Neither waits for the
// other's names (on a file, B waits for A's commit), and every insert and both commits succeed.
// The steps are handed over between the threads; on a file A goes on without waiting for B, whose
// first insert waits for A's commit.
TEST_P(CrossingWritersTest, WritersOfNamesSharingHashesBothCommit) {
  const Family& rules = familyNamed("RuleName");
  ASSERT_GT(rules.insert(*fresh_->repository(), ZrbString("RACE-FIRST")), 0);
  ZrReleasePtr<Repository> other(openAgain(*fresh_));
  ASSERT_NE(other, nullptr) << fresh_->admin().getErrorMessage().str();
  const bool file = fresh_->engine() == RepositoryEngine::kSqliteFile;
  const std::string a1 = "RACE-A-0";
  std::string b1 = "RACE-B-0";
  for (int n = 1; shareOf(b1) == shareOf(a1); ++n) b1 = "RACE-B-" + std::to_string(n);
  const std::string a2 = nameOnShare("RACE-A-", shareOf(b1));
  const std::string b2 = nameOnShare("RACE-B-", shareOf(a1));
  ASSERT_NE(b2, b1);
  LogCapture log;
  std::promise<void> aFirst;
  std::promise<void> bFirst;
  std::shared_future<void> bFirstDone = bFirst.get_future().share();
  int aInserts[2] = {}, bInserts[2] = {};
  bool aCommitted = false, bCommitted = false;
  std::thread a([&] {
    HostTransaction transaction(*fresh_->repository());
    const bool begun = transaction.begin();
    if (begun) aInserts[0] = rules.insert(*fresh_->repository(), ZrbString(a1));
    aFirst.set_value();
    if (!begun) return;
    if (!file) bFirstDone.wait();
    aInserts[1] = rules.insert(*fresh_->repository(), ZrbString(a2));
    aCommitted = transaction.commit();
  });
  aFirst.get_future().wait();
  {
    HostTransaction transaction(*other);
    const bool begun = transaction.begin();
    if (begun) bInserts[0] = rules.insert(*other, ZrbString(b1));
    bFirst.set_value();
    if (begun) {
      bInserts[1] = rules.insert(*other, ZrbString(b2));
      bCommitted = transaction.commit();
    }
  }
  a.join();
  EXPECT_GT(aInserts[0], 0);
  EXPECT_GT(aInserts[1], 0);
  EXPECT_GT(bInserts[0], 0);
  EXPECT_GT(bInserts[1], 0);
  EXPECT_TRUE(aCommitted);
  EXPECT_TRUE(bCommitted);
  EXPECT_EQ(fresh_->rows("SELECT COUNT(*), COUNT(DISTINCT RU_DESC) FROM " + fresh_->table("RULE") +
                         " WHERE RU_DESC LIKE 'RACE-_-%'"),
            std::vector<std::string>{"4|4"});
  EXPECT_EQ(log.containing("deadlock").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, CrossingWritersTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         [](const ::testing::TestParamInfo<RepositoryEngine>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// Two writers each insert kManyKeys rules, custom metrics and profile jobs, interleaved, in one
// host transaction, all keys different: two threads on two connections, or two processes.
constexpr int kManyKeys = 200;

struct ManyKeysCase {
  RepositoryEngine engine;
  bool processes;
};

void PrintTo(const ManyKeysCase& c, std::ostream* out) {
  PrintTo(c.engine, out);
  *out << (c.processes ? "_Processes" : "_Threads");
}

RepositoryEngine engineOf(const ManyKeysCase& c) { return c.engine; }

// Writer number's keys inserted in one host transaction on repository: what failed, empty when
// every insert and the commit succeeded.
std::string writeManyKeys(Repository& repository, int number) {
  const Family* families[] = {&familyNamed("RuleName"), &familyNamed("CustomMetricName"),
                              &familyNamed("ProfileJobNameInFolder")};
  HostTransaction transaction(repository);
  if (!transaction.begin()) return "begin";
  std::string failed;
  for (int i = 0; i < kManyKeys; ++i) {
    for (const Family* family : families) {
      const std::string key = "MANY" + std::to_string(number) + "-" + std::to_string(i);
      if (family->insert(repository, ZrbString(key)) <= 0) {
        failed += std::string(family->name) + " " + key + "; ";
      }
    }
  }
  if (!transaction.commit()) failed += "commit";
  return failed;
}

class ManyKeysWritersTest : public RaceTest<ManyKeysCase> {};

TEST_P(ManyKeysWritersTest, EveryCommitSucceedsAndEveryRowIsStoredOnce) {
  FreshRepository& fresh = *fresh_;
  LogCapture log;
  std::string mine;
  std::string theirs;
  if (GetParam().processes) {
    int go[2], results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Nothing inherited is used or closed here: the child leaves through _exit.
      Repository* repository = openAgain(fresh);
      char start = 0;
      if (repository == nullptr || read(go[0], &start, 1) != 1) _exit(2);
      const std::string failed = writeManyKeys(*repository, 1);
      if (write(results[1], failed.data(), failed.size()) != static_cast<ssize_t>(failed.size())) {
        _exit(3);
      }
      repository->release();
      _exit(0);
    }
    close(go[0]);
    close(results[1]);
    const char start = 'g';
    ASSERT_EQ(write(go[1], &start, 1), 1);
    mine = writeManyKeys(*fresh.repository(), 0);
    close(go[1]);
    char buffer[256];
    ssize_t got;
    while ((got = read(results[0], buffer, sizeof buffer)) > 0) theirs.append(buffer, got);
    close(results[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  } else {
    ZrReleasePtr<Repository> other(openAgain(fresh));
    ASSERT_NE(other, nullptr) << fresh.admin().getErrorMessage().str();
    std::barrier together(2);
    std::thread second([&] {
      together.arrive_and_wait();
      theirs = writeManyKeys(*other, 1);
    });
    together.arrive_and_wait();
    mine = writeManyKeys(*fresh.repository(), 0);
    second.join();
  }
  EXPECT_EQ(mine, "");
  EXPECT_EQ(theirs, "");
  const std::string expected = std::to_string(2 * kManyKeys) + "|" + std::to_string(2 * kManyKeys);
  for (const char* name : {"RuleName", "CustomMetricName", "ProfileJobNameInFolder"}) {
    const Family& family = familyNamed(name);
    const std::string column = family.keyColumn;
    EXPECT_EQ(fresh.rows("SELECT COUNT(*), COUNT(DISTINCT " + column + ") FROM " +
                         fresh.table(family.table) + " WHERE " + column + " LIKE 'MANY%'"),
              std::vector<std::string>{expected})
        << name;
  }
  EXPECT_EQ(log.containing("deadlock").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Writers, ManyKeysWritersTest,
                         ::testing::Values(ManyKeysCase{RepositoryEngine::kSqliteFile, false},
                                           ManyKeysCase{RepositoryEngine::kSqliteFile, true},
                                           ManyKeysCase{RepositoryEngine::kPostgres, false},
                                           ManyKeysCase{RepositoryEngine::kPostgres, true}),
                         [](const ::testing::TestParamInfo<ManyKeysCase>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// One integer a query of a repository's connection answers; -1 when it cannot be read.
int askInt(Repository& repository, const std::string& sql, std::vector<ZrbDatavar> values = {}) {
  ZrbString error;
  ZrReleasePtr<ReposDataAccessCursor> cursor(
      repository.selectWithParameters(ZrbString(sql), &error, values));
  if (cursor == nullptr || cursor->next() != kReposCursorRow) return -1;
  return cursor->getInt(0);
}

int backendOf(Repository& repository) { return askInt(repository, "SELECT pg_backend_pid()"); }

// A thread of its own that runs the tasks posted to it in turn: the calls of one repository's
// transaction, which stays with the thread that began it.
class SessionWorker {
 public:
  SessionWorker() : thread_([this] { serve(); }) {}
  ~SessionWorker() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  SessionWorker(const SessionWorker&) = delete;
  SessionWorker& operator=(const SessionWorker&) = delete;

  void post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      tasks_.push_back(std::move(task));
      ++posted_;
    }
    changed_.notify_all();
  }
  // Waits until every task posted is done (true) or the server session session is seen waiting
  // for a lock (false), as watcher reads the server's locks.
  bool settles(Repository& watcher, int session) {
    while (!idle()) {
      if (askInt(watcher, "SELECT COUNT(*) FROM pg_locks WHERE pid=? AND NOT granted",
                 {ZrbDatavar(session)}) > 0) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Waits until every task posted is done or stepWaits() answers true (true either way), asking
  // it every few milliseconds; false when neither happened within limit.
  bool doneOrWaiting(const std::function<bool()>& stepWaits, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!idle()) {
      if (stepWaits()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Waits until every task posted is done.
  void drain() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return done_ == posted_; });
  }

 private:
  bool idle() {
    std::lock_guard<std::mutex> hold(mutex_);
    return done_ == posted_;
  }
  void serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      changed_.wait(hold, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.erase(tasks_.begin());
      hold.unlock();
      task();
      hold.lock();
      ++done_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> tasks_;
  int posted_ = 0;
  int done_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// Runs work on a thread of its own and tells whether it finished without the server session
// session ever waiting for a lock (see SessionWorker::settles); a wait fails the test, and
// release (when given) is then called to let the session go on before the work is waited for.
bool finishesWithoutWaiting(Repository& watcher, int session, const std::function<void()>& work,
                            const std::function<void()>& release = {}) {
  SessionWorker worker;
  worker.post(work);
  const bool settled = worker.settles(watcher, session);
  if (!settled && release) release();
  worker.drain();
  EXPECT_TRUE(settled) << "the session waited for a lock";
  return settled;
}

int rulesLike(FreshRepository& fresh, const std::string& pattern) {
  const std::vector<std::string> counted =
      fresh.rows("SELECT COUNT(*) FROM " + fresh.table("RULE") + " WHERE RU_DESC LIKE ?",
                 {ZrbDatavar(pattern.c_str())});
  return counted.size() == 1 ? std::stoi(counted[0]) : -1;
}

// Two repositories, each in a schema of its own on one database.
class TwoRepositoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skipReason;
    for (auto* fresh : {&a_, &b_}) {
      *fresh = FreshRepository::create(RepositoryEngine::kPostgres, &skipReason);
      if (*fresh == nullptr) {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        FAIL() << "no fresh repository";
      }
    }
  }

  std::unique_ptr<FreshRepository> a_, b_;
};

// Host transactions on both insert the same two names in crossing order: A "APART-X", B
// "APART-Y", A "APART-Y", B "APART-X". The names are each repository's own, so no session waits
// for a lock and both commit all their rows.
TEST_F(TwoRepositoriesTest, CrossingWritersOfTheSameNamesBothCommit) {
  const Family& rules = familyNamed("RuleName");
  Repository& a = *a_->repository();
  Repository& b = *b_->repository();
  ZrReleasePtr<Repository> watcher(openAgain(*a_));
  ASSERT_NE(watcher, nullptr);
  const int aSession = backendOf(a), bSession = backendOf(b);
  LogCapture log;
  int inserted[4] = {};
  bool aCommitted = false, bCommitted = false;
  {
    SessionWorker onA, onB;
    HostTransaction inA(a), inB(b);
    const auto insert = [&](SessionWorker& on, HostTransaction& transaction, Repository& into,
                            const char* name, int* result, bool first) {
      on.post([&transaction, &into, &rules, name, result, first] {
        if (!first || transaction.begin()) *result = rules.insert(into, ZrbString(name));
      });
    };
    insert(onA, inA, a, "APART-X", &inserted[0], true);
    EXPECT_TRUE(onA.settles(*watcher, aSession));
    insert(onB, inB, b, "APART-Y", &inserted[1], true);
    EXPECT_TRUE(onB.settles(*watcher, bSession));
    insert(onA, inA, a, "APART-Y", &inserted[2], false);
    EXPECT_TRUE(onA.settles(*watcher, aSession)) << "A waited for B";
    insert(onB, inB, b, "APART-X", &inserted[3], false);
    EXPECT_TRUE(onB.settles(*watcher, bSession)) << "B waited for A";
    onA.post([&] { aCommitted = inA.commit(); });
    onB.post([&] { bCommitted = inB.commit(); });
    onA.drain();
    onB.drain();
  }
  for (int result : inserted) EXPECT_GT(result, 0);
  EXPECT_TRUE(aCommitted);
  EXPECT_TRUE(bCommitted);
  EXPECT_EQ(rulesLike(*a_, "APART-%"), 2);
  EXPECT_EQ(rulesLike(*b_, "APART-%"), 2);
  EXPECT_EQ(log.containing("deadlock").size(), 0u);
}

// A transaction of A past the names a transaction locks one by one holds every name of A: a
// writer of B (a single insert, and a host transaction of many names) goes on meanwhile.
TEST_F(TwoRepositoriesTest, ATransactionHoldingEveryNameOfOneHoldsUpNoWriterOfTheOther) {
  const Family& rules = familyNamed("RuleName");
  Repository& a = *a_->repository();
  Repository& b = *b_->repository();
  HostTransaction inA(a);
  ASSERT_TRUE(inA.begin());
  for (int i = 0; i < 100; ++i) {
    ASSERT_GT(rules.insert(a, ZrbString("EVERY-A-" + std::to_string(i))), 0);
  }
  bool aEnded = false, aCommitted = false;
  finishesWithoutWaiting(
      a, backendOf(b),
      [&] {
        EXPECT_GT(rules.insert(b, ZrbString("EVERY-B-ONE")), 0);
        HostTransaction inB(b);
        ASSERT_TRUE(inB.begin());
        for (int i = 0; i < 100; ++i) {
          EXPECT_GT(rules.insert(b, ZrbString("EVERY-B-" + std::to_string(i))), 0);
        }
        EXPECT_TRUE(inB.commit());
      },
      [&] {
        aCommitted = inA.commit();
        aEnded = true;
      });
  if (!aEnded) aCommitted = inA.commit();
  EXPECT_TRUE(aCommitted);
  EXPECT_EQ(rulesLike(*a_, "EVERY-A-%"), 100);
  EXPECT_EQ(rulesLike(*b_, "EVERY-B-%"), 101);
}

// The two PostgreSQL servers of the tests: ZR_TEST_PG, and ZR_TEST_PG_DEFAULT, which keeps a
// server's default session and lock settings (max_connections 100, max_locks_per_transaction 64).
enum class PgServer { kTuned, kDefault };

// A fresh repository on server; null, with skipReason set, when the server is not given.
std::unique_ptr<FreshRepository> freshOn(PgServer server, std::string* skipReason) {
  if (server == PgServer::kTuned) {
    return FreshRepository::create(RepositoryEngine::kPostgres, skipReason);
  }
  const char* url = std::getenv("ZR_TEST_PG_DEFAULT");
  if (url == nullptr || *url == '\0') {
    *skipReason = "ZR_TEST_PG_DEFAULT names no PostgreSQL server with default settings";
    return nullptr;
  }
  ScopedConfig onDefault;
  onDefault.env("ZR_TEST_PG", std::string(url));
  std::unique_ptr<FreshRepository> fresh =
      FreshRepository::create(RepositoryEngine::kPostgres, skipReason);
  if (fresh != nullptr) {
    EXPECT_EQ(fresh->rows("SELECT current_setting('max_connections') || '/' || "
                          "current_setting('max_locks_per_transaction')"),
              std::vector<std::string>{"100/64"});
  }
  return fresh;
}

// The server sessions given as an array literal of the server.
std::string sessionArray(const std::vector<int>& sessions) {
  std::string array = "'{";
  for (size_t i = 0; i < sessions.size(); ++i) {
    array += (i == 0 ? "" : ",") + std::to_string(sessions[i]);
  }
  return array + "}'::int[]";
}

// Ends the server sessions given, so that the threads of writers that went past their time go on
// (their calls fail) and can be joined.
void endSessions(FreshRepository& fresh, const std::vector<int>& sessions) {
  fresh.rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = ANY(" +
             sessionArray(sessions) + ")");
}

// Reads the server's locks, through a repository object of its own on a thread of its own, until
// stopped, for the waits that writers of different keys never make: a writer's session (one of
// those watched) that holds its repository's every-key lock shared and waits for a lock, and any
// other session (a writer's counter session) that waits for a writer's session. Keeps the first
// one seen. A wait shorter than the 20 ms between two reads may go unseen; one that closes a
// circle lasts until the server breaks it. A read takes the server's lock table whole, so it
// asks who blocks a session only for sessions that wait.
class ShareWaitWatch {
 public:
  explicit ShareWaitWatch(Repository& on) : on_(on), thread_([this] { run(); }) {}
  ~ShareWaitWatch() { stop(); }
  ShareWaitWatch(const ShareWaitWatch&) = delete;
  ShareWaitWatch& operator=(const ShareWaitWatch&) = delete;

  void watch(int session) {
    std::lock_guard<std::mutex> hold(mutex_);
    sessions_.push_back(session);
  }
  // Stops reading: the first wait seen, empty when none was.
  std::string stop() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!stopping_ && seen_.empty()) {
      const std::string sessions = sessions_.empty() ? "" : sessionArray(sessions_);
      hold.unlock();
      std::string found = sessions.empty() ? "" : firstWait(sessions);
      hold.lock();
      seen_ = std::move(found);
      changed_.wait_for(hold, std::chrono::milliseconds(20), [this] { return stopping_; });
    }
  }
  // One read of the locks, all from one look at the server's lock table. A relation's extension
  // lock, taken and let go of within a statement, is no wait of a writer on another.
  std::string firstWait(const std::string& sessions) {
    const std::string sql =
        "WITH l AS MATERIALIZED (SELECT pid, locktype, mode, granted FROM pg_catalog.pg_locks) "
        "SELECT 'session ' || w.pid || ' holds the every-key lock shared and waits for ' || "
        "w.locktype || ' ' || w.mode FROM l w WHERE NOT w.granted AND w.locktype <> 'extend' AND "
        "w.pid = ANY(" +
        sessions +
        ") AND EXISTS (SELECT 1 FROM l s WHERE s.pid = w.pid AND "
        "s.granted AND s.locktype = 'advisory' AND s.mode = 'ShareLock') "
        "UNION ALL SELECT 'session ' || w.pid || ' waits for ' || w.locktype || ' ' || w.mode || "
        "' held by writer ' || array_to_string(pg_blocking_pids(w.pid), ',') FROM l w WHERE "
        "CASE WHEN w.granted OR w.locktype = 'extend' OR w.pid = ANY(" +
        sessions + ") THEN false ELSE pg_blocking_pids(w.pid) && " + sessions + " END LIMIT 1";
    ZrbString error;
    ZrReleasePtr<ReposDataAccessCursor> cursor(
        on_.selectWithParameters(ZrbString(sql), &error, {}));
    if (cursor == nullptr) return "the locks could not be read: " + error.str();
    return cursor->next() == kReposCursorRow ? cursor->getString(0).str() : "";
  }

  Repository& on_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> sessions_;
  std::string seen_;
  bool stopping_ = false;
  std::thread thread_;
};

// How long the writers of a test may take before the test ends their sessions and fails: well past
// what a loaded machine needs (the writers drawing on their own session take turns, one whole
// transaction each), within the time the test runner gives an entry.
constexpr std::chrono::seconds kWritersLimit(800);

// What a transaction A runs on its own connection, naming UCURID, before its rule inserts (each of
// which draws an id), and how many of them it inserts before a writer B of other names starts.
struct CounterStatement {
  const char* sql;  // over the physical name of UCURID
  int namesBefore;
  bool ruleCounterFirst;  // a rule is inserted before, so that the rule counter has its row
};
// The documented way to have a transaction draw its ids on its own session.
constexpr CounterStatement kCountCounters{"SELECT COUNT(*) FROM %s", 1, false};
// A host's change of every counter row, whose rows the transaction then holds until its end.
constexpr CounterStatement kTouchCounters{"UPDATE %s SET NI_VAL = NI_VAL", 0, true};

// Two writers of one repository, each a repository object of its own on a thread of its own in a
// host transaction: A runs the counter statement and inserts its first names (ida-0, ...); B
// inserts idb-0 to idb-2; A inserts the rest of its 40 names and commits; B commits. Each step is
// handed over once the one before it is done or waits (B waits for A, which holds counter rows
// until its end). Both commit all their rows, no id is given twice, and no session holding the
// every-key lock shared waits.
void ownSessionDrawerBesideAnotherWriter(PgServer server, const CounterStatement& statement) {
  std::string skipReason;
  std::unique_ptr<FreshRepository> fresh = freshOn(server, &skipReason);
  if (fresh == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
  const Family& rules = familyNamed("RuleName");
  if (statement.ruleCounterFirst) {
    ASSERT_GT(rules.insert(*fresh->repository(), ZrbString("id-first")), 0);
  }
  ZrReleasePtr<Repository> a(openAgain(*fresh)), b(openAgain(*fresh));
  ZrReleasePtr<Repository> watcher(openAgain(*fresh)), watchOn(openAgain(*fresh));
  ASSERT_TRUE(a != nullptr && b != nullptr && watcher != nullptr && watchOn != nullptr)
      << fresh->admin().getErrorMessage().str();
  const int aSession = backendOf(*a), bSession = backendOf(*b);
  ShareWaitWatch watch(*watchOn);
  watch.watch(aSession);
  watch.watch(bSession);
  LogCapture log;
  char counterSql[128];
  std::snprintf(counterSql, sizeof counterSql, statement.sql, fresh->table("UCURID").c_str());
  int aStored = 0, bStored = 0;
  bool ran = false, aCommitted = false, bCommitted = false, inTime = true;
  {
    HostTransaction inA(*a), inB(*b);
    SessionWorker onA, onB;
    const auto never = [] { return false; };
    // B's step waits: its session waits for a lock, or a session (its counter session) for A's.
    const auto bWaits = [&] {
      return askInt(*watcher,
                    "SELECT (SELECT COUNT(*) FROM pg_locks WHERE pid=? AND NOT granted) + (SELECT "
                    "COUNT(*) FROM pg_stat_activity WHERE ?=ANY(pg_blocking_pids(pid)))",
                    {ZrbDatavar(bSession), ZrbDatavar(aSession)}) > 0;
    };
    const auto insertA = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        aStored += rules.insert(*a, ZrbString("ida-" + std::to_string(i))) > 0;
      }
    };
    onA.post([&] {
      if (!inA.begin()) return;
      ZrbString error;
      ran = ZrReleasePtr<ReposDataAccessCursor>(
                a->selectWithParameters(ZrbString(counterSql), &error, {})) != nullptr;
      EXPECT_TRUE(ran) << error.str();
      insertA(0, statement.namesBefore);
    });
    inTime = onA.doneOrWaiting(never, kWritersLimit);
    onB.post([&] {
      if (!inB.begin()) return;
      for (int i = 0; i < 3; ++i)
        bStored += rules.insert(*b, ZrbString("idb-" + std::to_string(i))) > 0;
    });
    inTime = inTime && onB.doneOrWaiting(bWaits, kWritersLimit);
    onA.post([&] {
      insertA(statement.namesBefore, 40);
      aCommitted = inA.commit();
    });
    onB.post([&] { bCommitted = inB.commit(); });
    inTime = inTime && onA.doneOrWaiting(never, kWritersLimit) &&
             onB.doneOrWaiting(never, kWritersLimit);
    if (!inTime) endSessions(*fresh, {aSession, bSession});
  }
  const std::string waited = watch.stop();
  ASSERT_TRUE(inTime) << "the writers did not end within " << kWritersLimit.count() << " s";
  EXPECT_TRUE(ran);
  EXPECT_EQ(aStored, 40);
  EXPECT_EQ(bStored, 3);
  EXPECT_TRUE(aCommitted);
  EXPECT_TRUE(bCommitted);
  const std::string rulesTable = fresh->table("RULE");
  EXPECT_EQ(fresh->rows("SELECT COUNT(*) FROM " + rulesTable + " WHERE RU_DESC LIKE 'ida-%'"),
            std::vector<std::string>{"40"});
  EXPECT_EQ(fresh->rows("SELECT COUNT(*) FROM " + rulesTable + " WHERE RU_DESC LIKE 'idb-%'"),
            std::vector<std::string>{"3"});
  EXPECT_EQ(fresh->rows("SELECT COUNT(*) - COUNT(DISTINCT RU_ID) FROM " + rulesTable),
            std::vector<std::string>{"0"})
      << "an id given twice";
  EXPECT_EQ(waited, "");
  EXPECT_EQ(log.containing("deadlock").size(), 0u);
}

TEST(IdDrawingWritersTest, AWriterDrawingOnItsOwnSessionAndAWriterOfOtherNamesBothCommit) {
  ownSessionDrawerBesideAnotherWriter(PgServer::kTuned, kCountCounters);
}

// A host transaction that changes the counter rows itself holds them until its end: a writer of
// other names that starts right after waits for it, holding no share, and both commit.
TEST(IdDrawingWritersTest, AWriterChangingCounterRowsAndAWriterOfOtherNamesBothCommit) {
  ownSessionDrawerBesideAnotherWriter(PgServer::kTuned, kTouchCounters);
}

// Counts the writers that ended a round; the main thread waits for all of them, within a limit,
// and then lets them go on.
class RoundGate {
 public:
  explicit RoundGate(int writers) : writers_(writers) {}
  void ended() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++ended_;
    changed_.notify_all();
  }
  // False when not every writer ended by until.
  bool allEnded(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_until(hold, until, [this] { return ended_ == writers_; });
  }
  void open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void waitOpen() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int writers_;
  int ended_ = 0;
  bool open_ = false;
};

// One host transaction of store inserting names rules, named prefix and a number; with ownSession
// it counts UCURID first, through repository, so that it draws its ids on its own session. What
// failed, empty when nothing did.
std::string writeRules(Repository& repository, CommonRepositoryDataAccess& store,
                       const std::string& prefix, int names, bool ownSession,
                       const std::string& countCounters) {
  if (!store.beginTransaction(false, nullptr)) return "begin: " + store.getErrorMessage().str();
  if (ownSession && askInt(repository, countCounters) < 0) {
    store.endTransaction(false);
    return "counting UCURID: " + repository.getErrorMessage().str();
  }
  for (int i = 0; i < names; ++i) {
    const ZrbString name(prefix + std::to_string(i));
    if (store.insertRule(name, "T", "x>1", "", "", "u", ZrbString(name.str() + "-uuid"), 0, "",
                         "") <= 0) {
      const std::string failed = name.str() + ": " + store.getErrorMessage().str();
      store.endTransaction(false);
      return failed;
    }
  }
  return store.endTransaction(true) ? "" : "commit: " + store.getErrorMessage().str();
}

// As many writers of rules as given on the server with default settings, each a repository
// object of its own on a thread of its own: one host transaction of 40 names, then (once every
// writer ended its first) one of 300 (600 in the long target's run; either is names far past what
// the server's lock table holds for all writers at once). The odd writers count UCURID first in
// each, so they draw their ids on their own session; past the sessions the server takes, the
// others' counter sessions cannot be had either. Every writer commits all its rows, no id is given
// twice, and no session holding the every-key lock shared waits. With fullServer, once every writer
// ended its first transaction the server holds all the sessions it takes, and one more repository
// fails at its open with the server's reason.
void defaultServerRuleWriters(int writers, bool fullServer) {
  constexpr int kFirstNames = 40;
  const int secondNames = longRun() ? 600 : 300;
  std::string skipReason;
  std::unique_ptr<FreshRepository> fresh = freshOn(PgServer::kDefault, &skipReason);
  if (fresh == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
  std::vector<ZrReleasePtr<Repository>> repositories;
  std::vector<int> sessions;
  for (int w = 0; w < writers; ++w) {
    repositories.emplace_back(openAgain(*fresh));
    ASSERT_NE(repositories.back(), nullptr) << fresh->admin().getErrorMessage().str();
    sessions.push_back(backendOf(*repositories.back()));
  }
  ZrReleasePtr<Repository> watchOn(openAgain(*fresh));
  ASSERT_NE(watchOn, nullptr) << fresh->admin().getErrorMessage().str();
  ShareWaitWatch watch(*watchOn);
  for (int session : sessions) watch.watch(session);
  const std::string countCounters = "SELECT COUNT(*) FROM " + fresh->table("UCURID");
  std::vector<std::string> failures(writers);
  RoundGate first(writers), second(writers);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      Repository& repository = *repositories[w];
      ZrReleasePtr<CommonRepositoryDataAccess> store(repository.getCommonDataAccess());
      const bool ownSession = w % 2 == 1;
      const std::string name = std::to_string(w) + "-";
      failures[w] =
          writeRules(repository, *store, "W" + name, kFirstNames, ownSession, countCounters);
      first.ended();
      first.waitOpen();
      if (failures[w].empty()) {
        failures[w] =
            writeRules(repository, *store, "V" + name, secondNames, ownSession, countCounters);
      }
      second.ended();
    });
  }
  const auto until = std::chrono::steady_clock::now() + kWritersLimit;
  bool inTime = first.allEnded(until);
  if (inTime && fullServer) {
    Repository* another = openAgain(*fresh);
    EXPECT_EQ(another, nullptr) << "the server took one more session";
    if (another != nullptr)
      another->release();
    else {
      EXPECT_NE(fresh->admin().getErrorMessage().str().find("too many clients"), std::string::npos)
          << fresh->admin().getErrorMessage().str();
    }
  }
  if (!inTime) endSessions(*fresh, sessions);
  first.open();
  inTime = inTime && second.allEnded(until);
  if (!inTime) endSessions(*fresh, sessions);
  for (std::thread& thread : threads) thread.join();
  const std::string waited = watch.stop();
  ASSERT_TRUE(inTime) << "the writers did not end within " << kWritersLimit.count() << " s";
  for (int w = 0; w < writers; ++w) EXPECT_EQ(failures[w], "") << "writer " << w;
  const int rows = writers * (kFirstNames + secondNames);
  EXPECT_EQ(fresh->rows("SELECT COUNT(*), COUNT(DISTINCT RU_ID), COUNT(DISTINCT RU_DESC) FROM " +
                        fresh->table("RULE") + " WHERE RU_DESC LIKE 'W%' OR RU_DESC LIKE 'V%'"),
            std::vector<std::string>{std::to_string(rows) + "|" + std::to_string(rows) + "|" +
                                     std::to_string(rows)});
  EXPECT_EQ(waited, "");
}

// The tests of the server with default settings are of suites named DefaultServer..., whose
// entries of the test runner never run beside each other: each takes as many sessions as that
// server has.
TEST(DefaultServerWritersTest, AWriterDrawingOnItsOwnSessionAndAWriterOfOtherNamesBothCommit) {
  ownSessionDrawerBesideAnotherWriter(PgServer::kDefault, kCountCounters);
}

// The number of writers of a run of defaultServerRuleWriters; with fullServer their sessions fill
// the server.
struct RuleWriters {
  int writers;
  bool fullServer;
};

void PrintTo(const RuleWriters& c, std::ostream* out) {
  *out << c.writers << (c.fullServer ? "_FullServer" : "");
}

class DefaultServerRuleWritersTest : public ::testing::TestWithParam<RuleWriters> {};

TEST_P(DefaultServerRuleWritersTest, EveryWriterCommitsAllItsRules) {
  defaultServerRuleWriters(GetParam().writers, GetParam().fullServer);
}

// One instantiation each, so that each is an entry of its own of the test runner, given its own
// time; entries of suites named DefaultServer... never run beside each other (see
// cmake/zr_test_suites.cmake).
INSTANTIATE_TEST_SUITE_P(FiftyTwo, DefaultServerRuleWritersTest,
                         ::testing::Values(RuleWriters{52, false}));
INSTANTIATE_TEST_SUITE_P(SixtyFour, DefaultServerRuleWritersTest,
                         ::testing::Values(RuleWriters{64, false}));
INSTANTIATE_TEST_SUITE_P(Ninety, DefaultServerRuleWritersTest,
                         ::testing::Values(RuleWriters{90, true}));

// As many writers as a server with default settings leaves room for beside the test's own
// sessions, all at once, each locking 600 keys of its own (as the stores lock the key of each row
// they insert) in one transaction through the data access and inserting their rows: the lock
// table holds what they take, and every writer commits. Each key costs no more than its lock: the
// writers past the names a transaction locks one by one take turns.
TEST(DefaultServerWritersTest, SixtyFourWritersOfSixHundredKeysEachAllCommit) {
  constexpr int kWriters = 64;
  constexpr int kKeysEach = 600;
  std::string skipReason;
  std::unique_ptr<FreshRepository> fresh = freshOn(PgServer::kDefault, &skipReason);
  if (fresh == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
  std::vector<ZrReleasePtr<Repository>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back(openAgain(*fresh));
    ASSERT_NE(writers.back(), nullptr) << fresh->admin().getErrorMessage().str();
  }
  const std::string keyval = fresh->table("KEYVAL");
  std::vector<std::string> failures(kWriters);
  std::barrier together(kWriters);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      ReposDataAccess& dataAccess = *static_cast<RepositoryImpl*>(writers[w].get())->dataAccess();
      const std::string prefix = "W" + std::to_string(w) + "-";
      together.arrive_and_wait();
      if (!dataAccess.beginTransaction(false, nullptr)) {
        failures[w] = "begin";
        return;
      }
      bool locked = true;
      for (int k = 0; k < kKeysEach && locked; ++k) {
        locked =
            dataAccess.lockUntilTransactionEnds("KEYVAL", ZrbString(prefix + std::to_string(k)));
        if (!locked) failures[w] = "key " + std::to_string(k) + ": ";
      }
      const ZrbString insert("INSERT INTO " + keyval + " (V_KEY, V_VALUE) SELECT '" + prefix +
                             "' || n, 'v' FROM generate_series(0, " +
                             std::to_string(kKeysEach - 1) + ") n");
      if (locked && !dataAccess.paramExec(insert, nullptr)) failures[w] = "insert: ";
      if (!dataAccess.endTransaction(locked) && failures[w].empty()) failures[w] = "commit: ";
      if (!failures[w].empty()) failures[w] += dataAccess.getLastError().str();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], "") << "writer " << w;
  EXPECT_EQ(fresh->rows("SELECT COUNT(*), COUNT(DISTINCT V_KEY) FROM " + keyval +
                        " WHERE V_KEY LIKE 'W%-%'"),
            std::vector<std::string>{std::to_string(kWriters * kKeysEach) + "|" +
                                     std::to_string(kWriters * kKeysEach)});
}

// A repository released inside its host transaction while the host still holds its connection
// handle: the transaction is rolled back and every lock let go of, so a writer of the same names
// goes on, and the session is left idle, holding nothing.
TEST(ReleasedRepositoryTest, ReleaseInsideATransactionLetsGoOfItWhileTheHostHoldsTheConnection) {
  std::string skipReason;
  std::unique_ptr<FreshRepository> fresh =
      FreshRepository::create(RepositoryEngine::kPostgres, &skipReason);
  if (fresh == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
  const Family& rules = familyNamed("RuleName");
  ZrReleasePtr<Repository> other(openAgain(*fresh));
  ZrReleasePtr<Repository> watcher(openAgain(*fresh));
  ASSERT_NE(other, nullptr);
  ASSERT_NE(watcher, nullptr);
  Repository& left = *fresh->repository();
  const int session = backendOf(left);
  ASSERT_GT(session, 0);
  CommonRepositoryDataAccess* store = left.getCommonDataAccess();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->beginTransaction(false, nullptr));
  for (int i = 0; i < 3; ++i) {
    int id = 0;
    EXPECT_TRUE(left.getNextId("RULE", &id, nullptr));
  }
  constexpr int kNames = 70;
  for (int i = 0; i < kNames; ++i) {
    ASSERT_GT(rules.insert(left, ZrbString("LEFT-" + std::to_string(i))), 0);
  }
  DacConnection* handle = left.getConnectionHandle();
  ASSERT_NE(handle, nullptr);
  store->release();
  fresh->close();

  bool committed = false;
  int stored = 0;
  const bool went = finishesWithoutWaiting(
      *watcher, backendOf(*other),
      [&] {
        HostTransaction transaction(*other);
        if (!transaction.begin()) return;
        for (int i = 0; i < kNames; ++i) {
          stored += rules.insert(*other, ZrbString("LEFT-" + std::to_string(i))) > 0;
        }
        committed = transaction.commit();
      },
      [&] { zrReleaseConnectionHandle(std::exchange(handle, nullptr)); });
  if (went) {
    EXPECT_TRUE(committed);
    EXPECT_EQ(stored, kNames);
    EXPECT_EQ(askInt(*watcher,
                     "SELECT COUNT(*) FROM pg_stat_activity WHERE pid=? AND state <> "
                     "'idle'",
                     {ZrbDatavar(session)}),
              0)
        << "the session is idle";
    EXPECT_EQ(askInt(*watcher, "SELECT COUNT(*) FROM pg_locks WHERE pid=? AND locktype='advisory'",
                     {ZrbDatavar(session)}),
              0)
        << "the session holds no advisory lock";
    EXPECT_EQ(askInt(*watcher, "SELECT COUNT(*) FROM pg_stat_activity WHERE pid=?",
                     {ZrbDatavar(session)}),
              1)
        << "the host's handle keeps the session";
  }
  if (handle != nullptr) zrReleaseConnectionHandle(handle);
}

}  // namespace
