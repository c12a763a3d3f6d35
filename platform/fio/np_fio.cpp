#include "platform/fio/np_fio.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <utility>

namespace {

// Large enough that a report of a few hundred lines is written with a handful of system calls.
constexpr size_t kFlushThreshold = 64 * 1024;

int codeFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ZR_FIO_ACCESS_DENIED;
    case ENOENT:
      return ZR_FIO_NOT_FOUND;
    case ENOTDIR:
      return ZR_FIO_NOT_A_DIRECTORY;
    case EISDIR:
      return ZR_FIO_IS_A_DIRECTORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ZR_FIO_NO_SPACE;
    case EMFILE:
    case ENFILE:
      return ZR_FIO_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ZR_FIO_NO_MEMORY;
    case EIO:
      return ZR_FIO_IO_ERROR;
    case ENAMETOOLONG:
      return ZR_FIO_PATH_TOO_LONG;
    case EXDEV:
      return ZR_FIO_CROSS_DEVICE;
    case EBUSY:
    case ETXTBSY:
      return ZR_FIO_BUSY;
    case EEXIST:
    case ENOTEMPTY:
      return ZR_FIO_EXISTS;
    case ELOOP:
      return ZR_FIO_SYMLINK_LOOP;
    case EBADF:
    case EINVAL:
      return ZR_FIO_INVALID_ARGUMENT;
    default:
      return ZR_FIO_OTHER;
  }
}

// The system calls need a NUL-terminated path; a NUL inside would silently name another file.
bool toSystemPath(std::string_view path, std::string& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return codeFromErrno(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ZR_FIO_OK;
}

int openForWriting(std::string_view path, NpFioFile& file, int& fd) {
  if (file.isOpen()) return ZR_FIO_INVALID_ARGUMENT;
  std::string systemPath;
  if (!toSystemPath(path, systemPath)) return ZR_FIO_INVALID_ARGUMENT;
  do {
    fd = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? codeFromErrno(errno) : ZR_FIO_OK;
}

// The folder part of a path, for syncing the folder entry after a rename.
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a new folder entry durable. The rename is done by then, so a failure is not reported.
void syncFolderOf(const std::string& path) {
  int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
}

// Bytes of the target's own name kept in a temporary name: with the suffix the name stays well
// within the 255 bytes a file system allows.
constexpr size_t kTempNameKeep = 200;

uint64_t randomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
    return bits;
  // Without the kernel's generator the name is still unique in this process; O_EXCL refuses any
  // name someone else made.
  static std::atomic<uint64_t> counter{0};
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         (static_cast<uint64_t>(::getpid()) << 40) ^ counter.fetch_add(1);
}

// The part of a temporary name that its target decides: "<folder>/<name>.tmp-", the name cut to
// kTempNameKeep bytes.
std::string tempPrefixFor(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string prefix =
      target.substr(0, nameStart + std::min(target.size() - nameStart, kTempNameKeep));
  prefix += ".tmp-";
  return prefix;
}

// "<folder>/<name>.tmp-<writer's process id>-<16 hex digits>" beside target.
std::string tempNameFor(const std::string& target) {
  std::string temp = tempPrefixFor(target);
  temp += std::to_string(::getpid());
  temp += '-';
  uint64_t bits = randomBits();
  for (int i = 0; i < 16; ++i, bits >>= 4) temp += "0123456789abcdef"[bits & 0xF];
  return temp;
}

// The writer's process id when rest is what follows the prefix in a temporary name: decimal
// digits, '-', 16 lower-case hex digits. 0 for any other text.
pid_t tempWriterOf(std::string_view rest) {
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() - dash - 1 != 16)
    return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  }
  return pid;
}

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A temporary whose writer runs, by its process id, is taken for a dead one's only this long after
// it was last written: the id may have been given to another process since.
constexpr time_t kReusedWriterIdAge = 60;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes one temporary of a save that ended without putting it in place. Its writer holds a lock
// on it for as long as it writes: a temporary locked is never removed, nor one whose writer may be
// between making it and locking it (its process runs and it was written within kReusedWriterIdAge).
// Only a regular file of this user is removed, by the name that was examined; nothing is opened
// through a link.
void removeIfDead(int folder, const char* name, pid_t writer) {
  struct stat seen;
  if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
      seen.st_uid != ::geteuid())
    return;
  if (processAlive(writer) && std::time(nullptr) - seen.st_mtime < kReusedWriterIdAge) return;
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  struct stat again;
  if (::fstat(fd, &opened) == 0 && sameFile(seen, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, again)) {
    ::unlinkat(folder, name, 0);
  }
  ::close(fd);
}

// Removes the temporaries of target that saves killed before their end left beside it (they may
// hold what the target holds, passwords included). A folder that cannot be listed is passed over:
// the save itself does not depend on it.
void removeDeadTemporaries(const std::string& target) {
  const std::string prefix = tempPrefixFor(target);
  const size_t slash = prefix.find_last_of('/');
  const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  DIR* entries = ::fdopendir(folder);
  if (entries == nullptr) {
    ::close(folder);
    return;
  }
  while (const struct dirent* entry = ::readdir(entries)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= namePrefix.size() || name.substr(0, namePrefix.size()) != namePrefix)
      continue;
    const pid_t writer = tempWriterOf(name.substr(namePrefix.size()));
    if (writer > 0) removeIfDead(::dirfd(entries), entry->d_name, writer);
  }
  ::closedir(entries);
}

int openInPlace(const std::string& path, int& fd) {
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return codeFromErrno(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    // Something else took the name meanwhile: it is not written into.
    ::close(fd);
    fd = -1;
    return ZR_FIO_BUSY;
  }
  return ZR_FIO_OK;
}

// Makes the temporary, locked for as long as it is open: a later save of the same target tells
// it from one a killed save left (see removeIfDead).
int createTemp(const std::string& target, unsigned mode, std::string& temp, int& fd) {
  removeDeadTemporaries(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = tempNameFor(target);
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode & 07777));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      // A file system without locks leaves it unlocked: no later save then removes it while its
      // writer lives, as that save cannot lock it either.
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      return ZR_FIO_OK;
    }
    if (errno != EEXIST) break;
  }
  temp.clear();
  return codeFromErrno(errno);
}

}  // namespace

NpFioFile::~NpFioFile() { closeNow(); }

NpFioFile::NpFioFile(NpFioFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pending_(std::move(other.pending_)),
      firstError_(std::exchange(other.firstError_, 0)) {}

NpFioFile& NpFioFile::operator=(NpFioFile&& other) noexcept {
  if (this != &other) {
    closeNow();
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
    firstError_ = std::exchange(other.firstError_, 0);
  }
  return *this;
}

int NpFioFile::flush() {
  if (firstError_ == ZR_FIO_OK && !pending_.empty()) firstError_ = writeAll(fd_, pending_);
  pending_.clear();
  return firstError_;
}

int NpFioFile::closeNow() {
  if (fd_ < 0) return ZR_FIO_INVALID_ARGUMENT;
  int result = flush();
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  if (::close(fd_) != 0 && result == ZR_FIO_OK && errno != EINTR) result = codeFromErrno(errno);
  fd_ = -1;
  firstError_ = 0;
  pending_.clear();
  return result;
}

int np_fio_stat(std::string_view path) {
  std::string systemPath;
  if (!toSystemPath(path, systemPath)) return ZR_FIO_INVALID_ARGUMENT;
  struct stat info;
  return ::stat(systemPath.c_str(), &info) == 0 ? ZR_FIO_OK : codeFromErrno(errno);
}

int np_fio_open(std::string_view path, NpFioFile& file) {
  int fd = -1;
  int result = openForWriting(path, file, fd);
  if (result == ZR_FIO_OK) file.fd_ = fd;
  return result;
}

int np_fio_puts(NpFioFile& file, std::string_view text) {
  if (!file.isOpen()) return ZR_FIO_INVALID_ARGUMENT;
  if (file.firstError_ != ZR_FIO_OK) return file.firstError_;
  file.pending_.append(text);
  return file.pending_.size() >= kFlushThreshold ? file.flush() : ZR_FIO_OK;
}

int np_fio_close(NpFioFile& file) { return file.closeNow(); }

int np_fio_text_open(std::string_view path, NpFioFile& file) { return np_fio_open(path, file); }

long np_fio_text_write(NpFioFile& file, std::string_view text) {
  if (!file.isOpen()) return -ZR_FIO_INVALID_ARGUMENT;
  int result = file.flush();
  if (result == ZR_FIO_OK) result = writeAll(file.fd_, text);
  if (result != ZR_FIO_OK) {
    file.firstError_ = result;
    return -result;
  }
  return static_cast<long>(text.size());
}

int np_fio_text_close(NpFioFile& file) { return np_fio_close(file); }

int np_fio_rename(std::string_view from, std::string_view to) {
  std::string source;
  std::string target;
  if (!toSystemPath(from, source) || !toSystemPath(to, target)) return ZR_FIO_INVALID_ARGUMENT;

  int fd;
  do {
    fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return codeFromErrno(errno);
  // The data must be on the device before the new name points at it, or a crash could leave an
  // empty file under the old name.
  int result = ::fsync(fd) == 0 ? ZR_FIO_OK : codeFromErrno(errno);
  ::close(fd);
  if (result != ZR_FIO_OK) return result;

  if (::rename(source.c_str(), target.c_str()) != 0) return codeFromErrno(errno);
  syncFolderOf(target);
  return ZR_FIO_OK;
}

NpFioReplacement::~NpFioReplacement() { np_fio_replace_abandon(*this); }

int np_fio_replace_open(std::string_view path, NpFioReplacement& replacement,
                        const NpFioReplaceOptions& options) {
  if (replacement.isOpen()) return ZR_FIO_INVALID_ARGUMENT;
  std::string target;
  if (!toSystemPath(path, target)) return ZR_FIO_INVALID_ARGUMENT;
  struct stat info;
  int fd = -1;
  int code = ZR_FIO_OK;
  std::string temp;
  if (::lstat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return ZR_FIO_IS_A_DIRECTORY;
    const bool special = !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
    if (special && options.regularOnly) return ZR_FIO_NOT_REGULAR;
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
      code = openInPlace(target, fd);
    } else {
      code = createTemp(target, options.newFileMode, temp, fd);
    }
  } else if (errno == ENOENT) {
    code = createTemp(target, options.newFileMode, temp, fd);
  } else {
    code = codeFromErrno(errno);
  }
  if (code != ZR_FIO_OK) return code;
  replacement.file_.fd_ = fd;
  replacement.target_ = std::move(target);
  replacement.temp_ = std::move(temp);
  replacement.keptModeMask_ = options.keptModeMask & 07777;
  return ZR_FIO_OK;
}

int np_fio_replace_open(std::string_view path, NpFioReplacement& replacement,
                        unsigned newFileMode) {
  NpFioReplaceOptions options;
  options.newFileMode = newFileMode;
  return np_fio_replace_open(path, replacement, options);
}

int np_fio_replace_commit(NpFioReplacement& replacement) {
  NpFioFile& file = replacement.file_;
  if (!file.isOpen()) return ZR_FIO_INVALID_ARGUMENT;
  const std::string target = std::move(replacement.target_);
  const std::string temp = std::move(replacement.temp_);
  replacement.target_.clear();
  replacement.temp_.clear();
  int code = file.flush();
  if (!temp.empty() && code == ZR_FIO_OK) {
    // The list of repositories holds passwords: a file made private stays private. Only a
    // regular file standing at the name gives its bits; a link there is not followed.
    struct stat replaced;
    if (::lstat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        ::fchmod(file.fd_, replaced.st_mode & replacement.keptModeMask_) != 0) {
      code = codeFromErrno(errno);
    }
    // On the device before the name points at it, or a crash could leave an empty file there.
    if (code == ZR_FIO_OK && ::fsync(file.fd_) != 0) code = codeFromErrno(errno);
  }
  const int closed = file.closeNow();
  if (code == ZR_FIO_OK) code = closed;
  if (temp.empty()) return code;
  if (code == ZR_FIO_OK && ::rename(temp.c_str(), target.c_str()) != 0) code = codeFromErrno(errno);
  if (code != ZR_FIO_OK) {
    ::unlink(temp.c_str());
    return code;
  }
  syncFolderOf(target);
  return ZR_FIO_OK;
}

void np_fio_replace_abandon(NpFioReplacement& replacement) {
  if (replacement.file_.isOpen()) replacement.file_.closeNow();
  if (!replacement.temp_.empty()) ::unlink(replacement.temp_.c_str());
  replacement.temp_.clear();
  replacement.target_.clear();
}

int np_fio_replace(std::string_view path, std::string_view bytes, unsigned newFileMode) {
  NpFioReplaceOptions options;
  options.newFileMode = newFileMode;
  return np_fio_replace(path, bytes, options);
}

int np_fio_replace(std::string_view path, std::string_view bytes,
                   const NpFioReplaceOptions& options) {
  NpFioReplacement replacement;
  int code = np_fio_replace_open(path, replacement, options);
  if (code != ZR_FIO_OK) return code;
  const long written = np_fio_text_write(replacement.file(), bytes);
  if (written < 0) return static_cast<int>(-written);  // the destructor removes the temporary
  return np_fio_replace_commit(replacement);
}

int np_fio_unlink(std::string_view path) {
  std::string systemPath;
  if (!toSystemPath(path, systemPath)) return ZR_FIO_INVALID_ARGUMENT;
  return ::unlink(systemPath.c_str()) == 0 ? ZR_FIO_OK : codeFromErrno(errno);
}

int np_fio_link(std::string_view existing, std::string_view name) {
  std::string source;
  std::string target;
  if (!toSystemPath(existing, source) || !toSystemPath(name, target))
    return ZR_FIO_INVALID_ARGUMENT;
  // Flags 0: a link at existing gets a second name itself; nothing it points at is touched.
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) != 0)
    return codeFromErrno(errno);
  syncFolderOf(target);
  return ZR_FIO_OK;
}

int np_fio_pcat(std::string_view folder, std::string_view name, std::string& path,
                size_t capacity) {
  bool separator = !folder.empty() && folder.back() != '/';
  size_t length = folder.size() + (separator ? 1 : 0) + name.size();
  if (length + 1 > capacity) return ZR_FIO_PATH_TOO_LONG;
  std::string joined;
  joined.reserve(length);
  joined.append(folder);
  if (separator) joined.push_back('/');
  joined.append(name);
  path = std::move(joined);
  return ZR_FIO_OK;
}

const char* np_fio_errdesc(int code) {
  switch (code) {
    case ZR_FIO_OK:
      return "no error";
    case ZR_FIO_INVALID_ARGUMENT:
      return "invalid file name or file handle";
    case ZR_FIO_ACCESS_DENIED:
      return "permission denied";
    case ZR_FIO_NOT_FOUND:
      return "no such file or folder";
    case ZR_FIO_NOT_A_DIRECTORY:
      return "a part of the path is not a folder";
    case ZR_FIO_IS_A_DIRECTORY:
      return "the path names a folder";
    case ZR_FIO_NO_SPACE:
      return "no space left on the device";
    case ZR_FIO_TOO_MANY_OPEN_FILES:
      return "too many open files";
    case ZR_FIO_NO_MEMORY:
      return "not enough memory";
    case ZR_FIO_IO_ERROR:
      return "input/output error";
    case ZR_FIO_PATH_TOO_LONG:
      return "the path is too long";
    case ZR_FIO_CROSS_DEVICE:
      return "cannot move a file to another file system";
    case ZR_FIO_BUSY:
      return "the file or device is busy";
    case ZR_FIO_EXISTS:
      return "the target already exists";
    case ZR_FIO_SYMLINK_LOOP:
      return "too many symbolic links on the path";
    case ZR_FIO_NOT_REGULAR:
      return "the path names a pipe, a device or a socket, not a regular file";
    case ZR_FIO_LOCK_TIMEOUT:
      return "another process holds the lock and did not release it in time";
    case ZR_FIO_OTHER:
      return "operating system error";
    default:
      return "unknown file error code";
  }
}

NpFioLock::~NpFioLock() { np_fio_unlock(*this); }

int np_fio_lock(std::string_view path, NpFioLock& lock, int waitMilliseconds) {
  if (lock.isHeld()) return ZR_FIO_INVALID_ARGUMENT;
  std::string target;
  if (!toSystemPath(path, target)) return ZR_FIO_INVALID_ARGUMENT;
  int fd;
  do {
    fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return codeFromErrno(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ZR_FIO_NOT_REGULAR;
  }
  // flock locks belong to the open file: two opens in one process exclude each other too.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  auto pause = std::chrono::milliseconds(1);
  int code = ZR_FIO_OK;
  for (;;) {
    if (::flock(fd, waitMilliseconds < 0 ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      code = codeFromErrno(errno);
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      code = ZR_FIO_LOCK_TIMEOUT;
      break;
    }
    // Checked often at first, then at most every 50 ms: a holder's change is short.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  if (code != ZR_FIO_OK) {
    ::close(fd);
    return code;
  }
  lock.fd_ = fd;
  return ZR_FIO_OK;
}

void np_fio_unlock(NpFioLock& lock) {
  if (!lock.isHeld()) return;
  ::close(lock.fd_);  // closing the only descriptor of the open file releases its lock
  lock.fd_ = -1;
}
