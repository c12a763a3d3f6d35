#ifndef ZORVANEX_TESTS_SUPPORT_SMALL_DISK_H_
#define ZORVANEX_TESTS_SUPPORT_SMALL_DISK_H_

// A folder on a file system of its own with little room: a tmpfs mounted on a temporary folder,
// which needs the right to mount (root, or CAP_SYS_ADMIN). Where that is missing the disk is not
// available and skipReason() says why; a test then skips.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class SmallDisk {
 public:
  // A tmpfs of sizeKiB kibibytes.
  explicit SmallDisk(int64_t sizeKiB);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool available() const { return mounted_; }
  const std::string& skipReason() const { return skipReason_; }
  // path() / name as a string.
  std::string file(const std::string& name) const { return dir_.file(name); }
  // The names of everything in the folder.
  std::vector<std::string> names() const { return dir_.names(); }
  // The bytes the file system has free.
  int64_t freeBytes() const;
  // Writes a filler file so that at most freeKiB kibibytes stay free (replacing an earlier
  // filler). False when the file system has less room than that already.
  bool leaveFree(int64_t freeKiB);

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string skipReason_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_SMALL_DISK_H_
