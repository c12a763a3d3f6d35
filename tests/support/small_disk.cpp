/*
 * Mounts a tmpfs of a fixed size over a temporary folder and fills it with one file until the
 * wanted room is left. A failed mount is kept as a reason, not raised, and the destructor then has
 * nothing to unmount.
 */
#include "tests/support/small_disk.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr const char* kFiller = "filler";

}  // namespace

SmallDisk::SmallDisk(int64_t sizeKiB) {
  const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0700";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    skipReason_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Detached: a file still open in the test does not keep the mount.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

int64_t SmallDisk::freeBytes() const {
  struct statvfs info;
  if (::statvfs(dir_.path().c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool SmallDisk::leaveFree(int64_t freeKiB) {
  const std::string filler = file(kFiller);
  ::unlink(filler.c_str());
  // The old filler is gone by now, so its room counts as free. With 1 MiB free and freeKiB 100 the
  // filler takes 1048576 - 102400 = 946176 bytes; a failed freeBytes() (-1) ends in false below.
  const int64_t surplus = freeBytes() - freeKiB * 1024;
  if (surplus < 0) return false;
  const int fd = ::open(filler.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  int64_t left = surplus;
  bool written = true;
  while (written && left > 0) {
    const size_t size = static_cast<size_t>(std::min<int64_t>(left, 4096));
    // A short write counts as a failure too.
    written = ::write(fd, block.data(), size) == static_cast<ssize_t>(size);
    left -= static_cast<int64_t>(size);
  }
  ::close(fd);
  return written;
}
