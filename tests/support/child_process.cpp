/*
 * Forks a second process, either to run a check under an alarm or to hold a file lock. The lock's
 * child reports over the ready pipe, then blocks on the release pipe until the parent's end
 * closes, and the destructor waits for it to exit.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

int resultInGuardedChild(const std::function<int()>& check, unsigned alarmSeconds) {
  const pid_t child = ::fork();
  if (child < 0) return -2;
  if (child == 0) {
    ::alarm(alarmSeconds);
    // _exit skips the exit handlers and stdio buffers copied from the parent. Only the low 8 bits
    // reach waitpid: 256 would read as 0.
    _exit(check());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LockHeldByChild::LockHeldByChild(const std::string& path) {
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const char answer = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // until the holder object ends, or the test dies
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char answer = 'n';
  held_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
}

LockHeldByChild::~LockHeldByChild() {
  if (release_ >= 0) ::close(release_);
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
}
