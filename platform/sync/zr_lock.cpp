#include "platform/sync/zr_lock.h"

std::unique_ptr<ZrLock> zrLockCreate() {
  auto lock = std::make_unique<ZrLock>();
  zrLockGet(*lock);
  return lock;
}

// Marks the lock as wanted (2) and sleeps while it stays held; whoever gives it back then wakes a
// sleeper. A thread that takes the lock here leaves it marked wanted, since others may still sleep.
void ZrLock::waitForLock() {
  int seen = state_.exchange(2, std::memory_order_acquire);
  while (seen != 0) {
    state_.wait(2, std::memory_order_relaxed);
    seen = state_.exchange(2, std::memory_order_acquire);
  }
}

void ZrLock::wake() { state_.notify_one(); }
