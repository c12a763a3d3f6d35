// Several threads on one repository object, and on one store object, at once: each thread fails
// and succeeds in turn and reads the last error after every call. The last error is one text
// shared by the threads: every read is a whole copy of a failure's text, the successful calls
// store what they were given, and nothing else is touched (a torn or freed text would crash the
// sanitizers' builds or read back wrong).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "stores/common/common_rdaimpl.h"
#include "tests/support/fresh_repository.h"
#include "zorvanex/zorvanex.h"

namespace {

// The thread counts each test runs with, one after the other on the same object.
constexpr int kThreadCounts[] = {2, 4};
// Calls per thread: every call but each tenth fails, and each tenth is a write and a read back.
constexpr int kCallsPerThread = 600;
constexpr int kSucceedEvery = 10;

// What one thread saw.
struct ThreadOutcome {
  int unexpectedSuccesses = 0;  // a call meant to fail did not
  int failedSuccesses = 0;      // a call meant to succeed failed or read back another value
  int wrongMessages = 0;        // the last error read back was not the failure's text
  std::string sample;           // one wrong message, for the report
};

// The library logs every failure at level 5: a sink of the host's own keeps those thousands of
// lines out of the test's output while the threads run.
class QuietLog {
 public:
  QuietLog() {
    zrLogSetCallback([](void*, const char*, int, const char*, int, const char*) {}, nullptr);
  }
  ~QuietLog() { zrLogSetCallback(nullptr, nullptr); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

// Runs threads threads at once, each calling work(thread, call, outcome) for every call, and
// adds a failure naming threads for each outcome that is not clean.
template <typename Work>
void runAtOnce(int threads, Work work) {
  std::vector<ThreadOutcome> outcomes(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      for (int call = 0; call < kCallsPerThread; ++call) work(t, call, outcomes[t]);
    });
  }
  for (std::thread& thread : running) thread.join();
  for (int t = 0; t < threads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t) + " of " + std::to_string(threads));
    EXPECT_EQ(0, outcomes[t].unexpectedSuccesses);
    EXPECT_EQ(0, outcomes[t].failedSuccesses);
    EXPECT_EQ(0, outcomes[t].wrongMessages) << outcomes[t].sample;
  }
}

// expected is the failure's text; alone is a text also taken whole (may be empty for none).
void noteMessage(const ZrbString& read, const ZrbString& expected, ThreadOutcome& outcome,
                 const ZrbString& alone = ZrbString()) {
  if (read.view() == expected.view() || (!alone.isNull() && read.view() == alone.view())) return;
  ++outcome.wrongMessages;
  outcome.sample = read.str();
}

class RepositoryThreadsTest : public FreshRepositoryTest {};

// setKeyValue with a null key fails with the same text every time, beside writes of keys of
// each thread's own that succeed; getErrorMessage read after every call.
TEST_P(RepositoryThreadsTest, FailuresBesideSuccessesKeepTheRepositorysLastErrorWhole) {
  Repository& repo = repository();
  ASSERT_FALSE(repo.setKeyValue(ZrbString(), "v"));
  const ZrbString expected = repo.getErrorMessage();
  ASSERT_TRUE(expected.startsWith("RL")) << expected.str();
  const QuietLog quiet;
  for (const int threads : kThreadCounts) {
    runAtOnce(threads, [&](int t, int call, ThreadOutcome& outcome) {
      if (call % kSucceedEvery == 0) {
        const std::string key = "THREAD_" + std::to_string(t);
        const std::string value = std::to_string(threads) + "/" + std::to_string(call);
        ZrbString read;
        if (!repo.setKeyValue(key.c_str(), value.c_str()) || !repo.getKeyValue(key.c_str(), read) ||
            read.str() != value) {
          ++outcome.failedSuccesses;
        }
      } else if (repo.setKeyValue(ZrbString(), "v")) {
        ++outcome.unexpectedSuccesses;
      }
      noteMessage(repo.getErrorMessage(), expected, outcome);
    });
  }
  ZrbString last;
  ASSERT_TRUE(repository().getKeyValue("THREAD_3", last));
  EXPECT_EQ("4/" + std::to_string(kCallsPerThread - kSucceedEvery), last.str());
}

// One common store object shared by the threads: reading the note categories fails (their table
// is gone) with the engine's reason kept by the store, beside key writes and reads through the
// same store that succeed; the store's getErrorMessage read after every call. The reason is the
// data access's last error, which another thread's call may have cleared before the store reads
// it: the general text alone is then read, also whole.
TEST_P(RepositoryThreadsTest, FailuresBesideSuccessesKeepOneStoresLastErrorWhole) {
  ZrReleasePtr<CommonRepositoryDataAccess> common(repository().getCommonDataAccess());
  ASSERT_NE(common, nullptr);
  auto* store = static_cast<CommonRDAImpl*>(common.get());
  run("DROP TABLE " + table("NOTCAT"));
  ASSERT_EQ(nullptr, store->getNoteCategories());
  const ZrbString expected = store->getErrorMessage();
  ASSERT_NE(std::string::npos, expected.lowercase().find("notcat")) << expected.str();
  const ZrbString general = store->getDataAccess()->getErrorMessage();
  ASSERT_TRUE(expected.startsWith(general.view())) << expected.str();
  const QuietLog quiet;
  for (const int threads : kThreadCounts) {
    runAtOnce(threads, [&](int t, int call, ThreadOutcome& outcome) {
      if (call % kSucceedEvery == 0) {
        const std::string key = "STORE_THREAD_" + std::to_string(t);
        const std::string value = std::to_string(threads) + "/" + std::to_string(call);
        ZrbString read;
        if (!store->setKeyValue(key.c_str(), value.c_str()) ||
            !store->getKeyValue(key.c_str(), &read) || read.str() != value) {
          ++outcome.failedSuccesses;
        }
      } else if (ReposDataAccessCursor* rows = store->getNoteCategories(); rows != nullptr) {
        rows->release();
        ++outcome.unexpectedSuccesses;
      }
      noteMessage(store->getErrorMessage(), expected, outcome, general);
    });
  }
  ZrbString last;
  ASSERT_TRUE(store->getKeyValue("STORE_THREAD_3", &last));
  EXPECT_EQ("4/" + std::to_string(kCallsPerThread - kSucceedEvery), last.str());
}

INSTANTIATE_TEST_SUITE_P(Engines, RepositoryThreadsTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
