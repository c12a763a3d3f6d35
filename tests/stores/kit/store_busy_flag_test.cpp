// The busy flag of a store's transaction on every route to a repository: a SQLite file opened
// directly, the same file through the connection library (ZRXTYPE=SQLITE), and PostgreSQL. While
// another connection holds the lock the transaction needs, the begin, a write or the commit fails
// and sets the flag, the store's error text names the lost lock (RL1585) with the engine's reason,
// and the transaction tried again from its begin once the lock is free stores its row. Where the
// other connection holds nothing the transaction needs, it goes through and the flag stays false.
// A statement that conflicts with the transaction's own open cursor is no other connection's lock:
// it fails with the general error (RL1584) and the engine's reason, the flag clear, as trying it
// again would meet the same cursor.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dac/dac.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zorvanex.h"

namespace {

enum class Route { kDirectFile, kLibraryFile, kPostgres };

const char* routeText(Route route) {
  switch (route) {
    case Route::kDirectFile:
      return "DirectFile";
    case Route::kLibraryFile:
      return "LibraryFile";
    case Route::kPostgres:
      return "PostgreSQL";
  }
  return "Unknown";
}
void PrintTo(Route route, std::ostream* out) { *out << routeText(route); }
std::string routeName(const ::testing::TestParamInfo<Route>& info) { return routeText(info.param); }

// Where the transaction learns that the lock is held by another connection; kNowhere: it is not.
enum class FailsAt { kBegin, kWrite, kCommit, kNowhere };

// What holds the lock the transaction meets: another connection's open transaction that writes
// or reads, or, with no other connection holding anything, a cursor of the transaction itself.
enum class Holds { kOtherWriter, kOtherReader, kOwnCursor };

// What the other connection holds open, and what the transaction does meanwhile.
struct BusyCase {
  const char* name;
  bool immediate;         // the begin's
  Holds holds;            // kOwnCursor: the write is a DROP TABLE under an open cursor of it
  const char* tableLock;  // on the server, the lock it takes on the rule table (null: none)
  FailsAt failsAt[3];     // by Route
};

const BusyCase kCases[] = {
    // A writer's open transaction. On a file it holds the one write lock, which an immediate
    // begin takes; on the server it holds rows of its own, and a begin takes no lock.
    {"immediate begin while another writer is open",
     true,
     Holds::kOtherWriter,
     "ROW EXCLUSIVE",
     {FailsAt::kBegin, FailsAt::kBegin, FailsAt::kNowhere}},
    // The lock the write needs is held. A deferred transaction on a file takes the write lock
    // with its first change; through the connection library every begin takes it. On the server
    // the write waits for the table until the session's lock_timeout gives up.
    {"deferred begin, then a write the other holds the lock for",
     false,
     Holds::kOtherWriter,
     "EXCLUSIVE",
     {FailsAt::kWrite, FailsAt::kBegin, FailsAt::kWrite}},
    // A reader's open transaction: on a file the commit waits for it in vain; on the server a
    // reader keeps no writer from committing.
    {"commit while another connection reads",
     true,
     Holds::kOtherReader,
     nullptr,
     {FailsAt::kCommit, FailsAt::kCommit, FailsAt::kNowhere}},
    // The transaction reads one row of a table through a cursor it keeps open and drops the
    // table. The file refuses the drop while its own cursor reads the table; the server has read
    // the whole result already and drops it.
    {"a drop of a table the transaction's own cursor still reads",
     false,
     Holds::kOwnCursor,
     nullptr,
     {FailsAt::kWrite, FailsAt::kWrite, FailsAt::kNowhere}},
};

// The lost lock named with the engine's reason: the file's busy answer, or the server giving up
// the wait.
bool namesTheLostLock(const std::string& error) {
  return error.starts_with("RL1585:") && (error.find("database is locked") != std::string::npos ||
                                          error.find("lock timeout") != std::string::npos);
}

class StoreBusyFlagTest : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(GetParam() == Route::kPostgres ? RepositoryEngine::kPostgres
                                                                    : RepositoryEngine::kSqliteFile,
                                     &skipReason);
    if (fresh_ == nullptr && !skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_NE(fresh_, nullptr);
    // A file's busy wait is short and a server's lock wait is given up, so that the transaction
    // learns of the lock instead of waiting for a holder this thread releases only afterwards.
    ScopedConfig config({{"REPOS/SQLITE_BUSYTIMEOUT", "300"}});
    switch (GetParam()) {
      case Route::kDirectFile:
        opened_.reset(fresh_->admin().openFileRepository(ZrbString(fresh_->file()), true));
        break;
      case Route::kLibraryFile:
        opened_.reset(fresh_->admin().openRepository(
            ZrbString("ZRXTYPE=SQLITE;FILE=" + fresh_->file()), ZrbString(""), true));
        break;
      case Route::kPostgres:
        ASSERT_TRUE(fresh_->exec("SET lock_timeout = 300"));
        break;
    }
    repository_ = GetParam() == Route::kPostgres ? fresh_->repository() : opened_.get();
    ASSERT_NE(repository_, nullptr) << fresh_->admin().getErrorMessage().str();

    source_.reset(dacCreateDataSource());
    ASSERT_NE(source_, nullptr);
    const std::string text = GetParam() == Route::kPostgres
                                 ? fresh_->connection()
                                 : "ZRXTYPE=SQLITE;FILE=" + fresh_->file();
    ZrbString name;
    ASSERT_TRUE(source_->connect(text, &name)) << source_->getErrorMessage().str();
    holder_.reset(source_->getConnection(name.view()));
    ASSERT_NE(holder_, nullptr) << source_->getErrorMessage().str();
  }

  // Opens the other connection's transaction as the case says.
  void hold(const BusyCase& c) {
    if (c.holds == Holds::kOwnCursor) return;
    const std::string table = fresh_->table("RULE");
    const bool reader = c.holds == Holds::kOtherReader;
    ASSERT_TRUE(reader ? holder_->beginReadOnlyTransaction() : holder_->beginTransaction())
        << holder_->getErrorMessage().str();
    if (reader) {
      ASSERT_TRUE(holder_->executeDirect("SELECT COUNT(*) FROM " + table))
          << holder_->getErrorMessage().str();
    }
    if (GetParam() == Route::kPostgres && c.tableLock != nullptr) {
      ASSERT_TRUE(holder_->executeDirect("LOCK TABLE " + table + " IN " + c.tableLock + " MODE"))
          << holder_->getErrorMessage().str();
    }
  }
  void letGo(const BusyCase& c) {
    if (c.holds == Holds::kOwnCursor) return;
    ASSERT_TRUE(holder_->endTransaction(false)) << holder_->getErrorMessage().str();
  }

  // The case's write in the open transaction: a rule named name, or for kOwnCursor the drop of a
  // table of two rows that a cursor of the transaction has read one row of. The engine's reason
  // of a failed drop goes to reason.
  bool write(const BusyCase& c, CommonRepositoryDataAccess& store, const std::string& name,
             std::string* reason) {
    if (c.holds != Holds::kOwnCursor) return insertRule(store, name) > 0;
    ZrbString error;
    ReposCursorPtr reading(repository_->selectWithParameters(
        ZrbString("SELECT N FROM " + scratchTable()), &error, {}));
    EXPECT_NE(reading, nullptr) << error.str();
    if (reading == nullptr) return false;
    EXPECT_EQ(reading->next(), kReposCursorRow);
    ReposCursorPtr dropped(
        repository_->selectWithParameters(ZrbString("DROP TABLE " + scratchTable()), &error, {}));
    *reason = error.str();
    return dropped != nullptr;
  }
  std::string scratchTable() { return fresh_->table("BUSYDROP"); }
  // Makes the table the kOwnCursor case drops, outside any transaction.
  void makeScratchTable() {
    ASSERT_TRUE(fresh_->exec("CREATE TABLE " + scratchTable() + " (N INTEGER)"));
    ASSERT_TRUE(fresh_->exec("INSERT INTO " + scratchTable() + " (N) VALUES (1), (2)"));
  }
  bool scratchTableExists() {
    std::vector<ReposColumnInfo> columns;
    EXPECT_TRUE(fresh_->dataAccess().findColumns(ZrbString("BUSYDROP"), columns));
    return !columns.empty();
  }

  int rules(const std::string& name) {
    const std::vector<std::string> found = fresh_->rows(
        "SELECT COUNT(*) FROM " + fresh_->table("RULE") + " WHERE RU_DESC = ?", {ZrbString(name)});
    return found.size() == 1 ? std::stoi(found[0]) : -1;
  }

  static int insertRule(CommonRepositoryDataAccess& store, const std::string& name) {
    return store.insertRule(ZrbString(name), "T", "x>1", "", "", "u", ZrbString(name + "-uuid"), 0,
                            "", "");
  }

  std::unique_ptr<FreshRepository> fresh_;
  ZrReleasePtr<Repository> opened_;
  Repository* repository_ = nullptr;
  DacPtr<DacDataSource> source_;
  DacPtr<DacConnection> holder_;
};

TEST_P(StoreBusyFlagTest, TheFlagIsSetWhereAnotherConnectionHoldsTheLock) {
  ZrReleasePtr<CommonRepositoryDataAccess> store(repository_->getCommonDataAccess());
  ASSERT_NE(store, nullptr);
  int number = 0;
  for (const BusyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const FailsAt failsAt = c.failsAt[static_cast<int>(GetParam())];
    const bool own = c.holds == Holds::kOwnCursor;
    const std::string name = "BUSY-" + std::to_string(++number);
    if (own) makeScratchTable();
    hold(c);
    if (HasFatalFailure()) return;

    bool busy = failsAt != FailsAt::kBegin;  // a begin sets it false
    const bool begun = store->beginTransaction(c.immediate, &busy);
    EXPECT_EQ(begun, failsAt != FailsAt::kBegin);
    EXPECT_EQ(busy, failsAt == FailsAt::kBegin);
    std::string reason;
    if (begun) {
      const bool written = write(c, *store, name, &reason);
      EXPECT_EQ(written, failsAt != FailsAt::kWrite) << reason;
      EXPECT_EQ(busy, !own && failsAt == FailsAt::kWrite)
          << "the begin's flag follows the transaction";
      const bool ended = store->endTransaction(written);
      EXPECT_EQ(ended, failsAt != FailsAt::kCommit);
      EXPECT_EQ(busy, !own && (failsAt == FailsAt::kWrite || failsAt == FailsAt::kCommit));
    }
    const std::string error = store->getErrorMessage().str();
    if (own && failsAt != FailsAt::kNowhere) {
      // The transaction's own cursor: the general error, the engine's reason naming the table's
      // lock, and no word of another connection.
      EXPECT_TRUE(error.starts_with("RL1584:")) << error;
      EXPECT_NE(reason.find("database table is locked"), std::string::npos) << reason;
    } else if (failsAt != FailsAt::kNowhere) {
      EXPECT_TRUE(namesTheLostLock(error)) << error;
    }
    letGo(c);
    if (own) {
      // A failed drop was rolled back with its transaction; the cursor ended, the table goes.
      EXPECT_EQ(scratchTableExists(), failsAt != FailsAt::kNowhere);
      if (failsAt != FailsAt::kNowhere) {
        EXPECT_TRUE(fresh_->exec("DROP TABLE " + scratchTable()));
      }
      continue;
    }
    EXPECT_EQ(rules(name), failsAt == FailsAt::kNowhere ? 1 : 0);

    if (failsAt == FailsAt::kNowhere) continue;
    // Tried again from its begin, the transaction stores the row; the flag starts afresh.
    busy = true;
    ASSERT_TRUE(store->beginTransaction(c.immediate, &busy)) << store->getErrorMessage().str();
    EXPECT_FALSE(busy);
    EXPECT_GT(insertRule(*store, name), 0) << store->getErrorMessage().str();
    EXPECT_TRUE(store->endTransaction(true)) << store->getErrorMessage().str();
    EXPECT_FALSE(busy);
    EXPECT_EQ(rules(name), 1);
  }
}

// What ends a busy transaction answers: a store operation lost to the lock fails its part of the
// transaction, so the end with commit rolls the whole of it back and answers false (RL1344); a
// statement the host runs itself (selectWithParameters) fails alone, so the end with commit
// commits what the transaction did besides and answers true. busy stays set either way.
TEST_P(StoreBusyFlagTest, AnEndAfterALostLockAnswersAsTheHeaderSays) {
  if (GetParam() == Route::kLibraryFile) GTEST_SKIP() << "its begin takes the write lock";
  ZrReleasePtr<CommonRepositoryDataAccess> store(repository_->getCommonDataAccess());
  ASSERT_NE(store, nullptr);
  const BusyCase& c = kCases[1];
  const bool server = GetParam() == Route::kPostgres;
  for (const bool storeOperation : {true, false}) {
    SCOPED_TRACE(storeOperation ? "a store operation" : "the host's own statement");
    const std::string key = storeOperation ? "BUSY-END-STORE" : "BUSY-END-HOST";
    hold(c);
    if (HasFatalFailure()) return;
    bool busy = false;
    ASSERT_TRUE(store->beginTransaction(c.immediate, &busy)) << store->getErrorMessage().str();
    // On the server another table is not locked: the transaction writes there first.
    if (server) {
      ASSERT_TRUE(repository_->setKeyValue(ZrbString(key), ZrbString("v")))
          << repository_->getErrorMessage().str();
    }
    if (storeOperation) {
      EXPECT_LE(insertRule(*store, key), 0);
    } else {
      ZrbString error;
      ReposCursorPtr cursor(repository_->selectWithParameters(
          ZrbString("UPDATE " + fresh_->table("RULE") + " SET RU_DESC = RU_DESC WHERE 1 = 0"),
          &error, {}));
      EXPECT_EQ(cursor, nullptr);
      // The engine's reason alone, as selectWithParameters gives every failure.
      EXPECT_TRUE(error.str().find("database is locked") != std::string::npos ||
                  error.str().find("lock timeout") != std::string::npos)
          << error.str();
    }
    EXPECT_TRUE(busy);
    EXPECT_EQ(store->endTransaction(true), !storeOperation) << store->getErrorMessage().str();
    EXPECT_TRUE(busy);
    letGo(c);
    ZrbString value;
    EXPECT_EQ(repository_->getKeyValue(ZrbString(key), value) && value == ZrbString("v"),
              server && !storeOperation);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, StoreBusyFlagTest,
                         ::testing::Values(Route::kDirectFile, Route::kLibraryFile,
                                           Route::kPostgres),
                         routeName);

}  // namespace
