#include "platform/sync/zr_lock.h"

std::unique_ptr<ZrLock> zrLockCreate() {
  auto lock = std::make_unique<ZrLock>();
  lock->mutex_.lock();
  return lock;
}

void zrLockGet(ZrLock& lock) { lock.mutex_.lock(); }

void zrLockRelease(ZrLock& lock) { lock.mutex_.unlock(); }
