#ifndef ZORVANEX_PLATFORM_SYNC_ZR_SINGLETON_H_
#define ZORVANEX_PLATFORM_SYNC_ZR_SINGLETON_H_

// The process-wide guard: every guard object enters and leaves the same section, so at most one
// thread of the process is inside it at a time. lock() and unlock() make a guard usable with
// std::lock_guard and std::unique_lock.
class ZrbAutoSingleton {
 public:
  // Waits until no other thread is inside the section, then enters it. Not recursive.
  void lock();
  // Leaves the section; the calling thread must be inside it.
  void unlock();
};

// The guard a data access uses to create its lock: acquire() claims the guard for this object
// before it enters the section, release() gives the claim up afterwards.
class RepositorySingleton : public ZrbAutoSingleton {
 public:
  RepositorySingleton() = default;
  RepositorySingleton(const RepositorySingleton&) = delete;
  RepositorySingleton& operator=(const RepositorySingleton&) = delete;

  // False when this object already holds its claim (an acquire without its release).
  bool acquire();
  void release();
  bool isAcquired() const { return acquired_; }

 private:
  bool acquired_ = false;
};

#endif  // ZORVANEX_PLATFORM_SYNC_ZR_SINGLETON_H_
