#ifndef ZORVANEX_PLATFORM_SYNC_ZR_LOCK_H_
#define ZORVANEX_PLATFORM_SYNC_ZR_LOCK_H_

#include <pthread.h>

#include <atomic>
#include <memory>

// The data-access lock. It is recursive: a host callback that runs while an operation holds the
// lock may call back into the same data access on the same thread without deadlocking itself.
// Other threads wait until the holder has released it as often as it took it.
//
// Taking and giving back a lock no other thread wants is one atomic instruction each, without a
// call into the thread library; a thread that finds the lock held sleeps until it is given back. A
// thread that already holds the lock (inside a transaction, a bulk load or a callback) takes it
// again by counting alone: the holder is recorded as the thread's id, which no other thread can
// find there while it holds the lock.
class ZrLock {
 public:
  ZrLock() = default;
  ZrLock(const ZrLock&) = delete;
  ZrLock& operator=(const ZrLock&) = delete;

 private:
  friend std::unique_ptr<ZrLock> zrLockCreate();
  friend void zrLockGet(ZrLock& lock);
  friend void zrLockRelease(ZrLock& lock);

  // The mutex word: 0 free, 1 held, 2 held with threads (perhaps) sleeping on it.
  std::atomic<int> state_{0};
  void waitForLock();  // the contended take
  void wake();         // the contended give-back
  // The holding thread (0: none). Written by the holder only; another thread reads its own id
  // there never, whatever it reads, so a relaxed load decides whether the caller holds the lock.
  std::atomic<pthread_t> holder_{0};
  int depth_ = 0;  // holds of the holder; read and written by the holder only
};

// A new lock, already held once by the calling thread (so the creator can finish setting up what
// the lock protects before anyone else gets in). It must not be held when it is destroyed.
std::unique_ptr<ZrLock> zrLockCreate();

// Waits until no other thread holds the lock, then takes it (once more, if this thread has it).
inline void zrLockGet(ZrLock& lock) {
  const pthread_t self = pthread_self();
  if (lock.holder_.load(std::memory_order_relaxed) == self) {
    ++lock.depth_;
    return;
  }
  int expected = 0;
  if (!lock.state_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
    lock.waitForLock();
  }
  lock.holder_.store(self, std::memory_order_relaxed);
  lock.depth_ = 1;
}

// Gives back one hold of the calling thread, which must hold the lock.
inline void zrLockRelease(ZrLock& lock) {
  if (--lock.depth_ > 0) return;
  lock.holder_.store(0, std::memory_order_relaxed);
  if (lock.state_.exchange(0, std::memory_order_release) == 2) lock.wake();
}

#endif  // ZORVANEX_PLATFORM_SYNC_ZR_LOCK_H_
