/*
 * Sets and restores the process's umask, and reads permission bits with the file type masked off.
 */
#include "tests/support/file_mode.h"

#include <sys/stat.h>

ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(old_); }

mode_t fileModeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}
