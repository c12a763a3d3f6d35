#ifndef ZORVANEX_TESTS_SUPPORT_CHILD_PROCESS_H_
#define ZORVANEX_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>

// Runs check in a child process that SIGALRM ends after alarmSeconds, so that a step that would
// wait for ever fails the test instead of hanging it. Its result: check's return value (0 when
// every check held, by convention, else the number of the first that failed), -1 when the child
// was ended by a signal (the alarm among them), -2 when it could not be started.
int resultInGuardedChild(const std::function<int()>& check, unsigned alarmSeconds = 30);

// Another process holding an exclusive flock of a file (made when missing) from construction
// until destruction, which ends it. held() tells whether it took the lock.
class LockHeldByChild {
 public:
  explicit LockHeldByChild(const std::string& path);
  ~LockHeldByChild();
  LockHeldByChild(const LockHeldByChild&) = delete;
  LockHeldByChild& operator=(const LockHeldByChild&) = delete;

  bool held() const { return held_; }
  pid_t pid() const { return child_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;  // closed to end the child
  bool held_ = false;
};

#endif  // ZORVANEX_TESTS_SUPPORT_CHILD_PROCESS_H_
