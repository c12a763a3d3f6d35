// Id allocation over the counter table UCURID, on the three engines.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/zr_sqlite.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

class RdaIdsTest : public RdaEngineTest {
 protected:
  void setCounter(const char* key, int value) {
    const ZrbDatavar keyValue(key);
    const ZrbDatavar counter(value);
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?, ?)"), nullptr,
        {keyValue, counter}))
        << lastError();
  }

  std::vector<std::string> counterRows(const char* key) {
    const ZrbDatavar keyValue(key);
    return rows(*dataAccess_,
                "SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY = ? ORDER BY NI_VAL",
                {keyValue});
  }
};

TEST_P(RdaIdsTest, ReservesFromTheCounter) {
  struct Case {
    const char* key;
    int start;  // -1: no counter row yet
    int count;
    int firstId;
    const char* counterAfter;
  } cases[] = {
      {"NEWKEY", -1, -1, 1, "1"},  // a new key starts at 1
      {"BLOCK", 10, 5, 11, "15"},  // ids 11 to 15
      {"ZERO", 10, 0, 11, "11"},   // 0 and -1 reserve one id
      {"MINUS", 10, -1, 11, "11"}, {"NEWBLOCK", -1, 100, 1, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.start >= 0) setCounter(c.key, c.start);
    ZrbDatavar firstId;
    ZrbString error("untouched");
    ASSERT_TRUE(dataAccess_->getNextIds(ZrbString(c.key), c.count, &firstId, &error))
        << lastError();
    EXPECT_EQ(firstId.getType(), ZRB_TYPE_INTEGER);
    EXPECT_EQ(firstId.asInt(), c.firstId);
    EXPECT_EQ(error, ZrbString("untouched"));
    EXPECT_EQ(counterRows(c.key), std::vector<std::string>{c.counterAfter});
  }
  // getNextId goes on from where the counter stands.
  ZrbDatavar next;
  ASSERT_TRUE(dataAccess_->getNextId(ZrbString("BLOCK"), &next)) << lastError();
  EXPECT_EQ(next.asInt(), 16);
  // Keys are compared exactly.
  ASSERT_TRUE(dataAccess_->getNextId(ZrbString("block"), &next)) << lastError();
  EXPECT_EQ(next.asInt(), 1);
}

TEST_P(RdaIdsTest, TheHighestOfSeveralCounterRowsCounts) {
  // Counter tables made before NI_KEY was indexed unique may hold several rows of one key.
  ASSERT_TRUE(dataAccess_->dropTable(dataAccess_->getTableName("UCURID", false))) << lastError();
  ASSERT_TRUE(dataAccess_->createTable(ZrbString("UCURID"),
                                       {{ZrbString("NI_KEY"), ZRB_TYPE_STRING, 32, false},
                                        {ZrbString("NI_VAL"), ZRB_TYPE_INTEGER, 0, false}}))
      << lastError();
  setCounter("JOB", 40);
  setCounter("JOB", 55);
  setCounter("JOB", 55);
  ZrbDatavar id;
  ASSERT_TRUE(dataAccess_->getNextIds(ZrbString("JOB"), 3, &id, nullptr)) << lastError();
  EXPECT_EQ(id.asInt(), 56);
  // The rows holding the highest value move together. A server moves every row of the key in
  // one statement, so a lower row keeps its distance below; the guarded move of a file leaves it.
  const char* lower = GetParam() == RdaEngine::kDacPostgres ? "43" : "40";
  EXPECT_EQ(counterRows("JOB"), (std::vector<std::string>{lower, "58", "58"}));
  ASSERT_TRUE(dataAccess_->getNextId(ZrbString("JOB"), &id)) << lastError();
  EXPECT_EQ(id.asInt(), 59);
}

TEST_P(RdaIdsTest, FailuresGiveTheirReason) {
  const ZrbDatavar key("NULLED");
  const ZrbDatavar nullCounter = ZrbDatavar::nullOf(ZRB_TYPE_INTEGER);
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("INSERT INTO " + table("UCURID") + " (NI_KEY, NI_VAL) VALUES (?, ?)"), nullptr,
      {key, nullCounter}))
      << lastError();
  ZrbDatavar id;
  ZrbString error;
  EXPECT_FALSE(dataAccess_->getNextIds(ZrbString("NULLED"), 1, &id, &error));
  EXPECT_TRUE(error.startsWith("RL1161:")) << error.str();

  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DROP TABLE " + table("UCURID")), nullptr))
      << lastError();
  error = ZrbString();
  EXPECT_FALSE(dataAccess_->getNextIds(ZrbString("ANY"), 1, &id, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(error, dataAccess_->getLastError());
  // getNextId gives no text, but the reason stays with the data access.
  EXPECT_FALSE(dataAccess_->getNextId(ZrbString("ANY"), &id));
  EXPECT_FALSE(lastError().empty());
}

// A server reads the counter and moves it in one statement, one round trip; a file reached
// through the connection library takes the read and the guarded move as two.
class RdaDriverIdsTest : public RdaIdsTest {};

TEST_P(RdaDriverIdsTest, StatementsPerAllocationOnTheConnectionLibrary) {
  setCounter("TRIPS", 7);
  ScopedConfig config{{"LOG/LEVEL/ZR.Repos.ReposAdmin.RDA", "1"}};
  LogCapture capture;
  ZrbDatavar first;
  ASSERT_TRUE(dataAccess_->getNextIds(ZrbString("TRIPS"), 3, &first, nullptr)) << lastError();
  size_t statements = 0;
  for (const LogRecord& record : capture.containing("UCURID")) {
    if (record.text.starts_with("RDA_DAC::param")) ++statements;
  }
  EXPECT_EQ(statements, GetParam() == RdaEngine::kDacPostgres ? 1u : 2u);
  EXPECT_EQ(first.asInt(), 8);
  EXPECT_EQ(counterRows("TRIPS"), std::vector<std::string>{"10"});
}

// Inside a transaction the ids go on one after another as if each moved the counter by one, and
// the counter ends at the last id handed out (a rollback: where it was), whatever the data
// access reserves at once; a statement of the transaction that moves the counter itself finds
// it there and is never undercut. On a server the counter row is read and moved a few times for
// many ids, not once an id.
TEST_P(RdaIdsTest, IdsDrawnInATransactionGoOnOneByOne) {
  const auto id = [&](const char* key, int count = -1) {
    ZrbDatavar first;
    const bool ok = count < 0 ? dataAccess_->getNextId(ZrbString(key), &first)
                              : dataAccess_->getNextIds(ZrbString(key), count, &first, nullptr);
    EXPECT_TRUE(ok) << lastError();
    return first.asInt();
  };
  setCounter("MANY", 10);
  setCounter("OTHER", 500);
  ScopedConfig config{{"LOG/LEVEL/ZR.Repos.ReposAdmin.RDA", "1"}};
  {
    LogCapture capture;
    ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
    for (int i = 1; i <= 250; ++i) {
      ASSERT_EQ(id("MANY"), 10 + i);
      if (i % 50 == 0) {
        ASSERT_EQ(id("OTHER"), 500 + i / 50);
      }
    }
    // Several ids at once go on from the last one, and single ids after them.
    EXPECT_EQ(id("MANY", 5), 261);
    EXPECT_EQ(id("MANY", 200), 266);
    EXPECT_EQ(id("MANY"), 466);
    ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
    if (GetParam() == RdaEngine::kDacPostgres) {
      size_t statements = 0;
      for (const LogRecord& record : capture.containing("UCURID")) {
        if (record.text.starts_with("RDA_DAC::param")) ++statements;
      }
      EXPECT_LT(statements, 20u) << "for 461 ids";
    }
  }
  EXPECT_EQ(counterRows("MANY"), std::vector<std::string>{"466"});
  EXPECT_EQ(counterRows("OTHER"), std::vector<std::string>{"505"});

  // Rolled back: the counter is where it was.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  for (int i = 1; i <= 150; ++i) ASSERT_EQ(id("MANY"), 466 + i);
  ASSERT_TRUE(dataAccess_->endTransaction(false)) << lastError();
  EXPECT_EQ(counterRows("MANY"), std::vector<std::string>{"466"});

  // A statement raising the counter in the transaction finds it at the last id handed out, and
  // the next ids go on above what it left.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(id("MANY"), 466 + i);
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("UPDATE " + table("UCURID") + " SET NI_VAL = NI_VAL + 1000 WHERE NI_KEY = ?"),
      nullptr, {"MANY"}))
      << lastError();
  const int raised = std::stoi(counterRows("MANY").front());
  EXPECT_EQ(raised, 1469);
  EXPECT_EQ(id("MANY"), raised + 1);
  EXPECT_EQ(id("MANY"), raised + 2);
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(counterRows("MANY"), std::vector<std::string>{std::to_string(raised + 2)});
}

// Another data access allocating while a transaction holds ids of the key: on a file it waits
// for the transaction and goes on from the last id the transaction handed out; on a server the
// transaction holds no counter row, and the other allocation goes on at once past every id the
// transaction reserved, which keeps its later ids.
TEST_P(RdaIdsTest, AnotherAllocatorGoesOnAfterTheTransaction) {
  ReposDataAccessPtr second = connectAgain(extraKeys_);
  ASSERT_NE(second, nullptr);
  const bool server = GetParam() == RdaEngine::kDacPostgres;
  setCounter("WAIT", 0);
  ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
  ZrbDatavar id;
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(dataAccess_->getNextId(ZrbString("WAIT"), &id)) << lastError();
  }
  ZrbDatavar other;
  bool otherOk = false;
  std::promise<void> allocated;
  std::future<void> otherDone = allocated.get_future();
  std::thread allocator([&] {
    otherOk = second->getNextId(ZrbString("WAIT"), &other);
    allocated.set_value();
  });
  if (server) {
    // A bound that only a hang reaches: the other allocation does not wait for the transaction.
    EXPECT_EQ(otherDone.wait_for(std::chrono::seconds(120)), std::future_status::ready)
        << "the other allocation waited for the transaction";
  } else {
    // Long enough for the other allocation to finish, were it not waiting for the transaction.
    EXPECT_EQ(otherDone.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the other allocation went on inside the transaction";
  }
  if (server) {
    // The transaction's block (2 to 101 after the first id) stays its own.
    ASSERT_TRUE(dataAccess_->getNextId(ZrbString("WAIT"), &id)) << lastError();
    EXPECT_EQ(id.asInt(), 6);
  }
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  allocator.join();
  ASSERT_TRUE(otherOk) << second->getLastError().str();
  EXPECT_EQ(other.asInt(), server ? 102 : 6);
  EXPECT_EQ(counterRows("WAIT"), std::vector<std::string>{server ? "102" : "6"});
}

// Allocators on two data accesses of one repository, on four threads, mixing single ids and
// blocks of different sizes: every id is handed out once.
TEST_P(RdaIdsTest, ConcurrentAllocatorsNeverShareAnId) {
  ReposDataAccessPtr second = connectAgain(extraKeys_);
  ASSERT_NE(second, nullptr);
  // On a file the two data accesses take turns at its write lock, which the engine hands out in
  // no order: a waiting allocation can miss it for as long as the other data access keeps
  // allocating, and gives up after five busy waits. Commits without a disk flush keep the other
  // side's whole run far below that bound, however slow the machine's disk; the ids are what is
  // checked here, not their durability.
  if (GetParam() != RdaEngine::kDacPostgres) {
    for (ReposDataAccess* on : {dataAccess_.get(), second.get()}) {
      ASSERT_TRUE(on->paramExec(ZrbString("PRAGMA synchronous = OFF"), nullptr))
          << on->getLastError().str();
    }
  }
  constexpr int kThreads = 4;
  constexpr int kAllocations = 60;
  std::mutex mutex;
  std::vector<int> handedOut;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ReposDataAccess& on = t % 2 == 0 ? *dataAccess_ : *second;
      for (int i = 0; i < kAllocations; ++i) {
        // Sizes 1 (getNextId), 2, 3, 5 and 7, different on every thread at every step.
        constexpr int kSizes[] = {1, 2, 3, 5, 7};
        const int size = kSizes[(i + t) % 5];
        ZrbDatavar first;
        bool ok = size == 1 ? on.getNextId(ZrbString("SHARED"), &first)
                            : on.getNextIds(ZrbString("SHARED"), size, &first, nullptr);
        std::lock_guard<std::mutex> lock(mutex);
        if (!ok) {
          failures.push_back(on.getLastError().str());
          continue;
        }
        for (int id = first.asInt(); id < first.asInt() + size; ++id) handedOut.push_back(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  std::vector<int> sorted = handedOut;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << "an id was handed out twice";
  ASSERT_FALSE(sorted.empty());
  EXPECT_GE(sorted.front(), 1);
  // The counter stands at or above every id handed out. (Ids may be skipped, not repeated: when
  // two allocators create the missing counter at once, one of them can lose a block.)
  std::vector<std::string> counters = counterRows("SHARED");
  ASSERT_FALSE(counters.empty());
  EXPECT_GE(std::stoi(counters.back()), sorted.back());
}

// Another writer holding a file for seconds, as an import does, delays an allocation within the
// busy wait; it does not fail it. The writer commits 3 s after the allocation began, told to by
// this test. (A server locks rows, not the database.)
class RdaFileIdsTest : public RdaIdsTest {};

TEST_P(RdaFileIdsTest, AllocationWaitsOutAWriterHoldingTheFile) {
  setCounter("HELD", 10);
  SqlitePtr<SqliteDatabase> writer(openSqliteDatabase(place_->file()));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->execute("BEGIN IMMEDIATE")) << writer->getErrorMessage().str();
  std::promise<void> allocating;
  std::thread release([&writer, began = allocating.get_future()] {
    began.wait();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    writer->execute("COMMIT");
  });
  allocating.set_value();
  ZrbDatavar first;
  const bool ok = dataAccess_->getNextId(ZrbString("HELD"), &first);
  release.join();
  ASSERT_TRUE(ok) << lastError();
  EXPECT_EQ(first.asInt(), 11);
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaIdsTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);

// The file back end traces no SQL.
INSTANTIATE_TEST_SUITE_P(Driver, RdaDriverIdsTest,
                         ::testing::Values(RdaEngine::kDacSqlite, RdaEngine::kDacPostgres),
                         rdaEngineName);

INSTANTIATE_TEST_SUITE_P(Files, RdaFileIdsTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite),
                         rdaEngineName);

}  // namespace
