#ifndef ZORVANEX_PLATFORM_FIO_NP_FIO_H_
#define ZORVANEX_PLATFORM_FIO_NP_FIO_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "zorvanex/zr_fio_codes.h"

// Files over POSIX. Every operation returns a ZrFioCode (0 on success) unless it says otherwise.
// Paths are byte strings; a path that is empty or holds a NUL byte is ZR_FIO_INVALID_ARGUMENT.

class NpFioReplacement;
struct NpFioReplaceOptions;

// A file open for writing. Closing it (np_fio_close / np_fio_text_close, or the destructor,
// which drops any error) writes what is still buffered.
class NpFioFile {
 public:
  NpFioFile() = default;
  ~NpFioFile();
  NpFioFile(NpFioFile&& other) noexcept;
  NpFioFile& operator=(NpFioFile&& other) noexcept;
  NpFioFile(const NpFioFile&) = delete;
  NpFioFile& operator=(const NpFioFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }

 private:
  friend int np_fio_open(std::string_view, NpFioFile&);
  friend int np_fio_replace_open(std::string_view, NpFioReplacement&, const NpFioReplaceOptions&);
  friend int np_fio_replace_commit(NpFioReplacement&);
  friend void np_fio_replace_abandon(NpFioReplacement&);
  friend int np_fio_puts(NpFioFile&, std::string_view);
  friend int np_fio_close(NpFioFile&);
  friend long np_fio_text_write(NpFioFile&, std::string_view);

  int flush();
  int closeNow();

  int fd_ = -1;
  std::string pending_;  // bytes of np_fio_puts not yet written
  int firstError_ = 0;   // the first failed write, reported again by close
};

// 0 when something exists at the path (file or folder), ZR_FIO_NOT_FOUND when nothing does (also
// when a folder on the way is missing), another code when existence cannot be told.
int np_fio_stat(std::string_view path);

// Creates the file, or truncates an existing one, for writing. file must not be open.
int np_fio_open(std::string_view path, NpFioFile& file);
// Appends text. Writes are buffered: a failure may show on a later call or on close; once one
// write failed every later call returns its code.
int np_fio_puts(NpFioFile& file, std::string_view text);
// Writes what is buffered and closes; the code of the first write or close that failed.
int np_fio_close(NpFioFile& file);

// The same for a whole text written at once: files are written byte for byte (UTF-8, with the
// line ends the caller puts in), there is no translation.
int np_fio_text_open(std::string_view path, NpFioFile& file);
// Writes the whole text; the number of bytes written, or the negated ZrFioCode on failure.
long np_fio_text_write(NpFioFile& file, std::string_view text);
int np_fio_text_close(NpFioFile& file);

// Moves from to the name to in one step: from's data is flushed to the device and rename(2)
// swaps it in (replacing whatever file or link stands at to, never following a link), so a reader
// sees either the old file whole or the new one whole. When it fails, to is left as it was.
int np_fio_rename(std::string_view from, std::string_view to);

// How a file is replaced.
struct NpFioReplaceOptions {
  // The permission bits of a new file (less the umask).
  unsigned newFileMode = 0666;
  // The bits a replaced regular file hands on: its own bits and these.
  unsigned keptModeMask = 07777;
  // Refuses a pipe, a device or a socket at the target (ZR_FIO_NOT_REGULAR) instead of writing a
  // pipe or a character device in place.
  bool regularOnly = false;
};

// A file written anew and put in place in one step. np_fio_replace_open makes a temporary file
// "<target>.tmp-<process id>-<16 hex digits>" in the target's folder (O_CREAT|O_EXCL: it never
// opens, follows or truncates something that already stands there, whatever was planted at a name
// like it) and holds a lock on it while it is open; the text is written through file();
// np_fio_replace_commit flushes it to the device, gives it the permission bits of the regular file
// it replaces (keptModeMask applied; newFileMode, less the umask, when there is none) and renames
// it over the target, so a reader sees the old file whole or the new one whole. A link at the
// target is replaced, not followed; a folder there fails. A character device or a pipe named as
// the target (/dev/null) cannot be replaced: it is written in place, unless regularOnly refuses it.
// Before it makes its temporary, np_fio_replace_open removes those of the same target that saves
// killed before their end left: regular files of this user, unlocked, whose writer's process is
// gone (or written over a minute ago, when its id has been given to another process). A temporary
// of a live writer is never removed.
// Not committed (a failure, or the object destroyed first), the temporary file is removed and
// the target stays as it was. One object serves one thread at a time.
class NpFioReplacement {
 public:
  NpFioReplacement() = default;
  ~NpFioReplacement();
  NpFioReplacement(const NpFioReplacement&) = delete;
  NpFioReplacement& operator=(const NpFioReplacement&) = delete;

  bool isOpen() const { return file_.isOpen(); }
  // The file to write with np_fio_puts / np_fio_text_write while the replacement is open.
  NpFioFile& file() { return file_; }

 private:
  friend int np_fio_replace_open(std::string_view, NpFioReplacement&, const NpFioReplaceOptions&);
  friend int np_fio_replace_commit(NpFioReplacement&);
  friend void np_fio_replace_abandon(NpFioReplacement&);

  NpFioFile file_;
  std::string target_;
  std::string temp_;  // empty when the target is written in place
  unsigned keptModeMask_ = 07777;
};

// Starts replacing the file at path; ZR_FIO_INVALID_ARGUMENT when replacement is already open,
// ZR_FIO_IS_A_DIRECTORY when path names a folder, ZR_FIO_NOT_REGULAR as options say, else the code
// of the temporary file's creation.
int np_fio_replace_open(std::string_view path, NpFioReplacement& replacement,
                        const NpFioReplaceOptions& options);
int np_fio_replace_open(std::string_view path, NpFioReplacement& replacement,
                        unsigned newFileMode = 0666);
// Writes what is buffered, syncs and puts the file in place; the code of the first write, sync
// or rename that failed (the target then stays as it was). The replacement is closed either way.
int np_fio_replace_commit(NpFioReplacement& replacement);
// Drops the new text: the temporary file is removed, the target stays as it was.
void np_fio_replace_abandon(NpFioReplacement& replacement);
// The whole replacement for a text held at once: open, write, commit.
int np_fio_replace(std::string_view path, std::string_view bytes,
                   const NpFioReplaceOptions& options);
int np_fio_replace(std::string_view path, std::string_view bytes, unsigned newFileMode = 0666);
// Removes a file.
int np_fio_unlink(std::string_view path);
// Gives the file at existing a second name in one step, its folder entry synced. Never replaces:
// ZR_FIO_EXISTS when anything (a file, a link, a folder) already stands at name. A link at
// existing is not followed: the new name is a second name of the link itself.
int np_fio_link(std::string_view existing, std::string_view name);

// An exclusive advisory lock on a file, held from np_fio_lock until np_fio_unlock (or the
// destructor): every other holder (another process, or another np_fio_lock of the same path in
// this process) waits for it. The file is made, empty, when missing, and stays afterwards. A link
// at its name is not followed: ZR_FIO_SYMLINK_LOOP, and nothing is made where it points; anything
// but a regular file there (a pipe, a device) is ZR_FIO_NOT_REGULAR, found without waiting.
class NpFioLock {
 public:
  NpFioLock() = default;
  ~NpFioLock();
  NpFioLock(const NpFioLock&) = delete;
  NpFioLock& operator=(const NpFioLock&) = delete;

  bool isHeld() const { return fd_ >= 0; }

 private:
  friend int np_fio_lock(std::string_view, NpFioLock&, int);
  friend void np_fio_unlock(NpFioLock&);

  int fd_ = -1;
};

// Waits for the lock of the file at path and takes it. lock must not be held. With waitMilliseconds
// 0 or more, a lock still held by another after that long is ZR_FIO_LOCK_TIMEOUT; below 0 the wait
// has no bound.
int np_fio_lock(std::string_view path, NpFioLock& lock, int waitMilliseconds = -1);
void np_fio_unlock(NpFioLock& lock);

// The default room for a joined path, its terminating NUL included.
inline constexpr size_t kNpFioPathCapacity = 1024;

// Joins a folder and a name with one '/' (none added when the folder is empty or already ends
// with '/'). ZR_FIO_PATH_TOO_LONG, with path untouched, when the result and its terminating NUL
// would not fit in capacity bytes.
int np_fio_pcat(std::string_view folder, std::string_view name, std::string& path,
                size_t capacity = kNpFioPathCapacity);

// An English description of a code ("unknown file error code" for codes outside the table).
const char* np_fio_errdesc(int code);

#endif  // ZORVANEX_PLATFORM_FIO_NP_FIO_H_
