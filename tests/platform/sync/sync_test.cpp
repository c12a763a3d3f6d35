#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/zr_atom.h"
#include "platform/sync/zr_lock.h"
#include "platform/sync/zr_singleton.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous bound after which a thread that should have got in is taken as deadlocked.
constexpr seconds kDeadlock(30);

// Many threads run a non-atomic read-modify-write inside the section; with mutual exclusion no
// increment is lost and no two threads are ever inside together.
template <typename Enter, typename Leave>
void expectMutualExclusion(Enter enter, Leave leave) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        enter();
        int now = ++inside;
        int seen = mostInside.load();
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        long read = counter;
        std::this_thread::yield();
        counter = read + 1;
        --inside;
        leave();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
  EXPECT_EQ(mostInside.load(), 1);
}

TEST(ZrLockTest, IsCreatedHeldByItsCreator) {
  std::unique_ptr<ZrLock> lock = zrLockCreate();
  ASSERT_NE(lock, nullptr);
  std::atomic<bool> entered{false};
  auto other = std::async(std::launch::async, [&] {
    zrLockGet(*lock);
    entered = true;
    zrLockRelease(*lock);
  });
  // The other thread has every chance to get in if the lock were free.
  EXPECT_EQ(other.wait_for(milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(entered.load());
  zrLockRelease(*lock);
  ASSERT_EQ(other.wait_for(kDeadlock), std::future_status::ready);
  EXPECT_TRUE(entered.load());
}

TEST(ZrLockTest, IsRecursiveOnOneThreadAndFreedByTheLastRelease) {
  std::unique_ptr<ZrLock> lock = zrLockCreate();
  zrLockGet(*lock);  // a callback re-entering on the holding thread
  zrLockGet(*lock);
  zrLockRelease(*lock);
  zrLockRelease(*lock);

  std::atomic<bool> entered{false};
  auto other = std::async(std::launch::async, [&] {
    zrLockGet(*lock);
    entered = true;
    zrLockRelease(*lock);
  });
  EXPECT_EQ(other.wait_for(milliseconds(200)), std::future_status::timeout)
      << "one hold from the creation is still there";
  EXPECT_FALSE(entered.load());
  zrLockRelease(*lock);
  ASSERT_EQ(other.wait_for(kDeadlock), std::future_status::ready);
  EXPECT_TRUE(entered.load());
}

TEST(ZrLockTest, SerialisesThreads) {
  std::unique_ptr<ZrLock> lock = zrLockCreate();
  zrLockRelease(*lock);
  expectMutualExclusion([&] { zrLockGet(*lock); }, [&] { zrLockRelease(*lock); });
}

// Threads that take the lock twice, as an operation inside a transaction does: the second take
// counts, and only the last release lets another thread in.
TEST(ZrLockTest, SerialisesThreadsThatTakeItAgainWhileHoldingIt) {
  std::unique_ptr<ZrLock> lock = zrLockCreate();
  zrLockRelease(*lock);
  expectMutualExclusion(
      [&] {
        zrLockGet(*lock);
        zrLockGet(*lock);
        zrLockRelease(*lock);
        zrLockGet(*lock);
      },
      [&] {
        zrLockRelease(*lock);
        std::this_thread::yield();
        zrLockRelease(*lock);
      });
}

TEST(ZrAtomTest, SetStoresAndTellsWhetherTheExpectedValueWasThere) {
  ZrAtom holder;
  zrAtomInit(holder, -1);
  EXPECT_EQ(zrAtomGet(holder), -1);
  EXPECT_TRUE(zrAtomSet(holder, -1, 7));
  EXPECT_EQ(zrAtomGet(holder), 7);
  // A stale expectation still stores: the trace records the newest holder either way.
  EXPECT_FALSE(zrAtomSet(holder, -1, 9));
  EXPECT_EQ(zrAtomGet(holder), 9);
  zrAtomDestroy(holder);
  EXPECT_EQ(zrAtomGet(holder), 0);
  zrAtomInit(holder, -1);
  EXPECT_EQ(zrAtomGet(holder), -1);
}

TEST(RepositorySingletonTest, AcquireClaimsOnceUntilReleased) {
  RepositorySingleton guard;
  EXPECT_FALSE(guard.isAcquired());
  EXPECT_TRUE(guard.acquire());
  EXPECT_TRUE(guard.isAcquired());
  EXPECT_FALSE(guard.acquire()) << "a second claim without release";
  guard.release();
  EXPECT_FALSE(guard.isAcquired());
  EXPECT_TRUE(guard.acquire());
  guard.release();
}

TEST(RepositorySingletonTest, AllGuardObjectsShareOneProcessWideSection) {
  // Each entry and exit goes through a guard object of its own, as each data access has one.
  expectMutualExclusion([] { RepositorySingleton().lock(); },
                        [] { RepositorySingleton().unlock(); });

  RepositorySingleton first;
  ZrbAutoSingleton second;
  std::unique_lock<ZrbAutoSingleton> inside(second);
  std::atomic<bool> entered{false};
  auto other = std::async(std::launch::async, [&] {
    std::lock_guard<RepositorySingleton> section(first);
    entered = true;
  });
  EXPECT_EQ(other.wait_for(milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(entered.load());
  inside.unlock();
  ASSERT_EQ(other.wait_for(kDeadlock), std::future_status::ready);
  EXPECT_TRUE(entered.load());
}

}  // namespace
