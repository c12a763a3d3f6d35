/*
 * Creates and opens SQLite databases and runs SQL on them. Create and open check the path, open
 * the engine with common settings and run a first statement before they hand out a database
 * object; a failure on the way gives null and leaves its reason under the path for
 * getSqliteErrorMessage. On the object, a SQL call prepares a statement, runs it or wraps it in a
 * cursor or statement object, and records the outcome as the object's last error. The object lives
 * until close deletes it.
 */
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/zrb_config.h"
#include "platform/base/zrb_format.h"
#include "platform/sqlite/sqlite_engine.h"

namespace {

// This path skips the file checks, and a failed create has no file to remove for it.
constexpr std::string_view kMemoryPath = ":memory:";

// The last error is that of the latest recorded call, so a success wipes an earlier failure. An
// error met while stepping a cursor from query stays in the cursor and does not show here.
class SqliteDatabaseImpl final : public SqliteDatabase {
 public:
  explicit SqliteDatabaseImpl(SqliteConnectionPtr connection)
      : connection_(std::move(connection)) {}

  // Both output pointers may be null. Rows that the statement gives are stepped over and dropped.
  bool execute(std::string_view sql, int* rowsAffected, int* resultCode) override {
    if (rowsAffected != nullptr) *rowsAffected = 0;
    SqliteOutcome outcome;
    SqliteStatementHandlePtr handle = sqlitePrepareOne(connection_, sql, &outcome);
    if (handle != nullptr) outcome = sqliteRunToEnd(handle->stmt(), rowsAffected);
    if (resultCode != nullptr) *resultCode = outcome.code;
    return record(outcome);
  }

  // A commit that fails for a lock held elsewhere leaves the transaction open, so it is tried
  // again, at most kSqliteMaxBusyWaits times. Any other failure ends the loop at once.
  bool commit(int* resultCode) override {
    int code = SQLITE_OK;
    for (int wait = 0; wait < kSqliteMaxBusyWaits; ++wait) {
      if (execute("COMMIT TRANSACTION", nullptr, &code)) break;
      if (!sqliteLostLock(code)) break;
    }
    if (resultCode != nullptr) *resultCode = code;
    return code == SQLITE_OK;
  }

  // A statement with columns is stepped live by the cursor; one without, such as a plain INSERT,
  // has already run to its end when this returns.
  SqliteCursor* query(std::string_view sql) override {
    SqliteOutcome outcome;
    SqliteStatementHandlePtr handle = sqlitePrepareOne(connection_, sql, &outcome);
    if (!record(outcome)) return nullptr;
    SqliteCursor* cursor = sqliteStartCursor(std::move(handle), &outcome);
    record(outcome);
    return cursor;
  }

  // Reads the rows into memory first, so the statement is already reset while the caller reads
  // them. A negative maxRows means no limit.
  SqliteCursor* queryAll(std::string_view sql, int maxRows) override {
    SqliteOutcome outcome;
    SqliteStatementHandlePtr handle = sqlitePrepareOne(connection_, sql, &outcome);
    if (!record(outcome)) return nullptr;
    SqliteCursor* cursor = sqliteNewBufferedCursor(handle, maxRows, &outcome);
    record(outcome);
    return cursor;
  }

  // Takes the first column of the first row and ignores further rows. A NULL there is a success
  // that gives a null of string type.
  bool querySingleValue(std::string_view sql, ZrbDatavar* value) override {
    SqlitePtr<SqliteCursor> cursor(query(sql));
    if (cursor == nullptr) return false;
    int result = cursor->next();
    if (result == kSqliteCursorError) {
      return record({SQLITE_ERROR, cursor->getErrorMessage().str()});
    }
    // A statement without columns gets a cursor that ends at once, so it is reported here as a
    // failure although it has taken effect.
    if (result == kSqliteCursorEnd || cursor->getColumnCount() == 0) {
      return record({SQLITE_ERROR, "the query gave no value"});
    }
    switch (cursor->getColumnType(0)) {
      case kSqliteColumnInteger:
        *value = ZrbDatavar(cursor->getInt(0));
        break;
      case kSqliteColumnReal:
        *value = ZrbDatavar(cursor->getDouble(0));
        break;
      case kSqliteColumnNull:
        *value = ZrbDatavar::nullOf(ZRB_TYPE_STRING);
        break;
      default:
        *value = ZrbDatavar(cursor->getText(0));
    }
    return record({});
  }

  SqliteStatement* prepare(std::string_view sql) override {
    SqliteOutcome outcome;
    SqliteStatementHandlePtr handle = sqlitePrepareOne(connection_, sql, &outcome);
    if (!record(outcome)) return nullptr;
    return sqliteNewStatement(std::move(handle), std::string(sql));
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  int getErrorCode() const override { return errorCode_; }

  // Replaces the timeout set at opening; with 0 or less a locked file fails at once instead of
  // being waited for.
  void setBusyTimeout(int milliseconds) override {
    sqlite3_busy_timeout(connection_->db(), milliseconds);
  }

  // The engine leaves autocommit mode at BEGIN and returns to it when the transaction ends, also
  // when an error rolls it back.
  bool inTransaction() const override { return sqlite3_get_autocommit(connection_->db()) == 0; }

  // Hands the main file to write piece by piece, in file order, through the engine's own file
  // object. Opening and closing the path separately would drop the POSIX locks this process holds
  // on the file. When write returns false, the reading stops with SQLITE_ABORT.
  bool readFileBytes(const std::function<bool(std::string_view bytes)>& write) override {
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(connection_->db(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    // Null methods mark a file object that is not open, so they are tested before xFileSize is
    // called through them.
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr)
      return record({SQLITE_MISUSE, "the database has no file"});
    sqlite3_int64 size = 0;
    rc = file->pMethods->xFileSize(file, &size);
    std::string piece;
    for (sqlite3_int64 offset = 0; rc == SQLITE_OK && offset < size;) {
      // A file of 2.5 MiB goes out as two pieces of 1048576 bytes and one of 524288. The last
      // piece is cut to what is left, since reading past the end is an error to the engine.
      const int length = static_cast<int>(std::min<sqlite3_int64>(kFilePiece, size - offset));
      piece.resize(static_cast<size_t>(length));
      rc = file->pMethods->xRead(file, piece.data(), length, offset);
      if (rc == SQLITE_OK && !write(piece)) return record({SQLITE_ABORT, "the bytes were refused"});
      offset += length;
    }
    if (rc != SQLITE_OK) return record({rc & 0xff, sqlite3_errstr(rc)});
    return record({});
  }

  bool replaceContentWith(SqliteDatabase& source) override {
    // Every database object is made in this file.
    sqlite3* from = static_cast<SqliteDatabaseImpl&>(source).connection_->db();
    sqlite3* to = connection_->db();
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    int rc = SQLITE_OK;
    if (backup != nullptr) {
      // -1 copies all pages in one step, so the source cannot change between steps and force a
      // restart.
      rc = sqlite3_backup_step(backup, -1);
      // Rolls back what a step that did not reach the end wrote, and sets its failure on `to`.
      const int finished = sqlite3_backup_finish(backup);
      // After an unfinished copy the step's own code is kept: sqlite3_backup_finish returns
      // SQLITE_OK when the step only failed with SQLITE_BUSY.
      if (rc == SQLITE_DONE) rc = finished;
    }
    // The kept statements were prepared for the content that is gone.
    connection_->dropIdle();
    // rc is still SQLITE_OK when the backup could not start, so the pointer is tested as well.
    if (backup != nullptr && rc == SQLITE_OK) return record({});
    SqliteLock lock(to);
    const int code = sqlite3_errcode(to);
    if (code != SQLITE_OK) return record({code & 0xff, sqliteEngineError(to)});
    // A step that waited in vain for a lock leaves no failure on the connection.
    return record({rc & 0xff, sqlite3_errstr(rc)});
  }

  void close() override { delete this; }

 private:
  // The most bytes readFileBytes hands over at once.
  static constexpr sqlite3_int64 kFilePiece = 1 << 20;

  bool record(const SqliteOutcome& outcome) {
    errorCode_ = outcome.code;
    error_ = outcome.message;
    return outcome.ok();
  }

  SqliteConnectionPtr connection_;
  std::string error_;
  int errorCode_ = SQLITE_OK;
};

// Reasons of the last failed create or open, by path.
class OpenFailures {
 public:
  void set(std::string_view path, std::string reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    reasons_[std::string(path)] = std::move(reason);
  }
  void clear(std::string_view path) {
    std::lock_guard<std::mutex> lock(mutex_);
    reasons_.erase(std::string(path));
  }
  ZrbString get(std::string_view path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = reasons_.find(std::string(path));
    return found != reasons_.end() ? ZrbString(found->second) : ZrbString("");
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> reasons_;
};

// No destructor runs at exit, so code that runs then can still record and read reasons.
OpenFailures& openFailures() {
  static OpenFailures* failures = new OpenFailures();  // lives as long as the process
  return *failures;
}

SqliteDatabase* fail(std::string_view path, std::string reason) {
  openFailures().set(path, std::move(reason));
  return nullptr;
}

// The engine reads a name beginning with "file:" as a URI with options; a path is always a path.
std::string literalPath(const std::string& path) {
  // file:a.db becomes ./file:a.db, the same file in the working folder. An absolute path begins
  // with a slash and is never changed.
  if (path.size() >= 5 && strncasecmp(path.c_str(), "file:", 5) == 0) return "./" + path;
  return path;
}

// The busy timeout a connection starts with: the option when it is set (an empty value is unset),
// else the default. False, with the reason, for a value that is no whole number of milliseconds an
// int holds from 0 up.
bool busyTimeoutOf(int* milliseconds, std::string* reason) {
  *milliseconds = kSqliteDefaultBusyTimeoutMs;
  const std::shared_ptr<const ZrbConfigOptions> options = zrbGetConfigOptions();
  const std::optional<std::string> value =
      options != nullptr ? options->get(kSqliteBusyTimeoutOption) : std::nullopt;
  if (!value || value->empty()) return true;
  const char* end = value->data() + value->size();
  int number = -1;
  // "250ms" leaves stop before end, "-5" parses but is negative, and "99999999999" overflows an
  // int, so all three are refused.
  const auto [stop, rc] = std::from_chars(value->data(), end, number);
  if (rc != std::errc() || stop != end || number < 0) {
    *reason =
        zrbFormat("the option %s must be a whole number of milliseconds from 0 to %d, not \"%s\"",
                  kSqliteBusyTimeoutOption, std::numeric_limits<int>::max(), *value);
    return false;
  }
  *milliseconds = number;
  return true;
}

// Why the engine refused a path when links are not followed: the first folder of the path that
// is a symbolic link, or the file itself.
std::string linkInPathRefused(const std::string& path) {
  struct stat info;
  // The search starts at 1 to step over a leading slash: /a/b/c.db tests /a, then /a/b. When
  // neither is a link, the file itself is reported.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      return zrbFormat(
          "the path %s passes through the symbolic link %s, which is not followed here: name the "
          "file by its real path",
          path, folder);
    }
  }
  return zrbFormat("%s is a symbolic link, which is not followed here: name the file itself", path);
}

// Opens the engine connection with the settings every database of the system has; its busy
// timeout is busyTimeoutMs when given, else busyTimeoutOf's.
SqliteConnectionPtr openEngine(const std::string& path, SqliteLinks links,
                               std::optional<int> busyTimeoutMs, std::string* reason) {
  int busyTimeout = 0;
  if (busyTimeoutMs) {
    busyTimeout = *busyTimeoutMs;
  } else if (!busyTimeoutOf(&busyTimeout, reason)) {
    return nullptr;
  }
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error and is not made. FULLMUTEX gives the
  // connection the mutex that SqliteLock takes.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (links == SqliteLinks::kRefuse) flags |= SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(literalPath(path).c_str(), &db, flags, nullptr);
  // A failed open usually still gives a connection object. It holds the message, which must be
  // copied before the close, and it must be closed all the same.
  if (rc != SQLITE_OK) {
    if (db != nullptr && sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK) {
      *reason = linkInPathRefused(path);
    } else {
      *reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, busyTimeout);
  return std::make_shared<SqliteConnection>(db);
}

// lstat looks at the link itself, where stat would follow it. A path that cannot be examined
// counts as no link.
bool isLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string linkRefused(const std::string& path) {
  return zrbFormat("%s is a symbolic link, which is not followed here: name the file itself", path);
}

// Reads the schema, which fails for a file that is not a database, and for one whose lock
// another connection kept past the busy timeout.
SqliteOutcome checkIsDatabase(const SqliteConnectionPtr& connection) {
  // Opening reads nothing of the content yet, so a foreign format first shows when a query needs
  // the schema. An empty file passes as an empty database.
  SqliteOutcome outcome;
  SqliteStatementHandlePtr handle =
      sqlitePrepareOne(connection, "SELECT count(*) FROM sqlite_master", &outcome);
  if (handle != nullptr) outcome = sqliteRunToEnd(handle->stmt(), nullptr);
  return outcome;
}

bool setRollbackJournal(const SqliteConnectionPtr& connection, std::string* reason) {
  SqliteOutcome outcome;
  SqliteStatementHandlePtr handle =
      sqlitePrepareOne(connection, "PRAGMA journal_mode=DELETE", &outcome);
  if (handle != nullptr) outcome = sqliteRunToEnd(handle->stmt(), nullptr);
  if (!outcome.ok()) *reason = outcome.message;
  return outcome.ok();
}

}  // namespace

SqliteDatabase* createSqliteDatabase(std::string_view path, SqliteLinks links,
                                     std::optional<int> busyTimeoutMs) {
  std::string file(path);
  std::string reason;
  if (path != kMemoryPath) {
    if (file.empty()) return fail(path, "no database file named");
    // Making the file here, exclusively, refuses an existing file even when another process
    // creates it at the same moment (and any link, which O_EXCL never follows); an empty file is
    // an empty database to the engine.
    int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      // O_EXCL reports a link as EEXIST too, so the link test only chooses the wording of the
      // reason.
      if (errno == EEXIST && links == SqliteLinks::kRefuse && isLink(file)) {
        return fail(path, linkRefused(file));
      }
      if (errno == EEXIST) return fail(path, zrbFormat("the file %s exists already", file));
      return fail(path, zrbFormat("the file %s cannot be created: %s", file, std::strerror(errno)));
    }
    ::close(fd);
  }
  SqliteConnectionPtr connection = openEngine(file, links, busyTimeoutMs, &reason);
  if (connection == nullptr || !setRollbackJournal(connection, &reason)) {
    // The connection is closed before its file is removed. Only a file made by this call gets
    // here, since an existing one has returned above, and removing it lets a later attempt start
    // afresh.
    connection.reset();
    if (path != kMemoryPath) ::unlink(file.c_str());
    return fail(path, zrbFormat("the database %s cannot be created: %s", file, reason));
  }
  // Without this, getSqliteErrorMessage would go on giving the reason of an earlier failure.
  openFailures().clear(path);
  return new SqliteDatabaseImpl(std::move(connection));
}

SqliteDatabase* openSqliteDatabase(std::string_view path, SqliteLinks links,
                                   std::optional<int> busyTimeoutMs) {
  std::string file(path);
  std::string reason;
  if (path != kMemoryPath) {
    if (file.empty()) return fail(path, "no database file named");
    struct stat info;
    // This comes before stat, which follows links and would describe the target.
    if (links == SqliteLinks::kRefuse && isLink(file)) return fail(path, linkRefused(file));
    if (::stat(file.c_str(), &info) != 0) {
      if (errno == ENOENT) return fail(path, zrbFormat("the file %s does not exist", file));
      return fail(path,
                  zrbFormat("the file %s cannot be examined: %s", file, std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
      return fail(path, zrbFormat("%s is not a regular file", file));
    }
  }
  SqliteConnectionPtr connection = openEngine(file, links, busyTimeoutMs, &reason);
  if (connection == nullptr) {
    return fail(path, zrbFormat("the database %s cannot be opened: %s", file, reason));
  }
  const SqliteOutcome read = checkIsDatabase(connection);
  // A lock held elsewhere says nothing about the content, so it gets a reason of its own and the
  // file is not called unusable.
  if (sqliteLostLock(read.code)) {
    return fail(path, zrbFormat("another connection holds the lock of the database %s (%s)", file,
                                read.message));
  }
  if (!read.ok()) {
    return fail(path, zrbFormat("the file %s is not a usable database: %s", file, read.message));
  }
  openFailures().clear(path);
  return new SqliteDatabaseImpl(std::move(connection));
}

// Empty when no failure is recorded for the path. Paths are compared as written, so a.db and
// ./a.db have separate entries.
ZrbString getSqliteErrorMessage(std::string_view path) { return openFailures().get(path); }
