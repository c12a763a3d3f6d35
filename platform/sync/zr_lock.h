#ifndef ZORVANEX_PLATFORM_SYNC_ZR_LOCK_H_
#define ZORVANEX_PLATFORM_SYNC_ZR_LOCK_H_

#include <memory>
#include <mutex>

// The data-access lock. It is recursive: a host callback that runs while an operation holds the
// lock may call back into the same data access on the same thread without deadlocking itself.
// Other threads wait until the holder has released it as often as it took it.
class ZrLock {
 public:
  ZrLock() = default;
  ZrLock(const ZrLock&) = delete;
  ZrLock& operator=(const ZrLock&) = delete;

 private:
  friend std::unique_ptr<ZrLock> zrLockCreate();
  friend void zrLockGet(ZrLock& lock);
  friend void zrLockRelease(ZrLock& lock);

  std::recursive_mutex mutex_;
};

// A new lock, already held once by the calling thread (so the creator can finish setting up what
// the lock protects before anyone else gets in). It must not be held when it is destroyed.
std::unique_ptr<ZrLock> zrLockCreate();
// Waits until no other thread holds the lock, then takes it (once more, if this thread has it).
void zrLockGet(ZrLock& lock);
// Gives back one hold of the calling thread, which must hold the lock.
void zrLockRelease(ZrLock& lock);

#endif  // ZORVANEX_PLATFORM_SYNC_ZR_LOCK_H_
