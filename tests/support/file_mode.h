#ifndef ZORVANEX_TESTS_SUPPORT_FILE_MODE_H_
#define ZORVANEX_TESTS_SUPPORT_FILE_MODE_H_

#include <sys/types.h>

#include <string>

// Sets the process's umask for the life of the object (tests of the permissions of made files).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits of what stands at path (a link's own, not followed); 0 when nothing does.
mode_t fileModeOf(const std::string& path);

#endif  // ZORVANEX_TESTS_SUPPORT_FILE_MODE_H_
