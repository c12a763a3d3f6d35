#ifndef ZORVANEX_PLATFORM_SQLITE_ZR_SQLITE_H_
#define ZORVANEX_PLATFORM_SQLITE_ZR_SQLITE_H_

// The SQLite library layer: one database file per SqliteDatabase, opened serialized
// (SQLITE_OPEN_FULLMUTEX) with a rollback journal and the busy timeout the open is given, else
// that of the option REPOS/SQLITE_BUSYTIMEOUT (milliseconds, 0 to 2147483647) when it is set and
// not empty, else 60 s.
//
// Objects are made by the functions below and ended with their own release() (close() for the
// database); a caller never deletes them. Statements and cursors keep the engine connection alive,
// so they may outlive the database object that made them. Markers are '?' and counted from 0.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class SqliteStatement;
class SqliteCursor;

// Engine result codes the callers branch on.
inline constexpr int kSqliteOk = 0;
inline constexpr int kSqliteError = 1;   // the SQL itself: no such table or column, a syntax error
inline constexpr int kSqliteBusy = 5;    // another connection holds the lock
inline constexpr int kSqliteLocked = 6;  // a statement of the same connection holds the table
inline constexpr int kSqliteFull = 13;   // the disk (or the file's size limit) is full
// The one answer to whether a result code says that another connection holds the lock the
// statement needed, so that the transaction is to be ended and tried again: the engine's busy
// answer, with any extended code (a COMMIT's as well). kSqliteLocked is not one: no connection
// shares a cache, so it only ever means a statement of the same connection (a cursor still open
// on a table being dropped), which no retry frees.
inline bool sqliteLostLock(int code) { return (code & 0xff) == kSqliteBusy; }
// How long a statement waits for another connection's lock before failing busy, unless the option
// kSqliteBusyTimeoutOption or the connection's own setting says otherwise: longer than the
// library's own long write transactions (a large import or profiling run holds the write lock
// for several seconds), so that a second writer of a file waits for them instead of failing.
inline constexpr int kSqliteDefaultBusyTimeoutMs = 60000;
inline constexpr const char* kSqliteBusyTimeoutOption = "REPOS/SQLITE_BUSYTIMEOUT";
// How many busy waits a COMMIT (and the id allocation's begin) sits out before failing.
inline constexpr int kSqliteMaxBusyWaits = 5;

// SqliteCursor::next results.
enum SqliteCursorResult : int {
  kSqliteCursorEnd = 0,
  kSqliteCursorRow = 1,
  kSqliteCursorError = 2,
};

// SqliteCursor::getColumnType results: the storage class of the value in the current row.
enum SqliteColumnType : int {
  kSqliteColumnInteger = 1,
  kSqliteColumnReal = 2,
  kSqliteColumnText = 3,
  kSqliteColumnBlob = 4,
  kSqliteColumnNull = 5,
};

class SqliteDatabase {
 public:
  // Runs one statement (rows of a query are stepped over). rowsAffected receives the rows an
  // INSERT, UPDATE or DELETE changed (0 for other statements); resultCode the engine's primary
  // result code (kSqliteOk, kSqliteBusy, ...). A text with more than one statement is refused.
  virtual bool execute(std::string_view sql, int* rowsAffected = nullptr,
                       int* resultCode = nullptr) = 0;
  // Commits the open transaction. A COMMIT refused as busy (a reader still holds the file) leaves
  // the transaction open, so it is tried again, up to kSqliteMaxBusyWaits busy waits in all; any
  // other failure, or the last busy one, gives false with the transaction still open.
  virtual bool commit(int* resultCode = nullptr) = 0;
  // Runs one query and hands out its rows as they are stepped (a statement that gives no columns
  // runs to its end first, as SqliteStatement::select runs it).
  virtual SqliteCursor* query(std::string_view sql) = 0;
  // Runs one query and reads its rows into memory (at most maxRows, all when negative) before
  // returning: the engine holds no lock for the cursor afterwards.
  virtual SqliteCursor* queryAll(std::string_view sql, int maxRows = -1) = 0;
  // The first column of the first row, typed by its storage class (a NULL reads as a NULL
  // string). False when the query fails or gives no row.
  virtual bool querySingleValue(std::string_view sql, ZrbDatavar* value) = 0;
  // Prepares one statement; a text with more than one statement (or none) is refused.
  virtual SqliteStatement* prepare(std::string_view sql) = 0;

  // The reason of the last failure of this object (empty when none).
  virtual ZrbString getErrorMessage() const = 0;
  // The engine's primary result code of the last failure (kSqliteOk when none).
  virtual int getErrorCode() const = 0;

  // How long a statement waits for another connection's lock before failing busy.
  virtual void setBusyTimeout(int milliseconds) = 0;
  // Whether the engine has a transaction open: a failed COMMIT may leave it open (a reader kept
  // the file) or have ended it (the engine rolled back after a full disk or an I/O error).
  virtual bool inTransaction() const = 0;

  // Hands the bytes of the database file, as they stand on disk, to write in order, in pieces of
  // at most 1 MiB. It reads through the engine's own handle of the file: opening the file a second
  // time in this process and closing it would drop the locks the engine holds on it. Call it with
  // a transaction open, so that no other connection writes the file meanwhile. False with the
  // engine's reason when a read fails, or when write answers false (the reason is then the
  // caller's); an in-memory database has no file and fails.
  virtual bool readFileBytes(const std::function<bool(std::string_view bytes)>& write) = 0;
  // Replaces the whole content of this database by source's, page by page, in one transaction of
  // this file written through its own rollback journal: a process killed on the way leaves the
  // content as it was, which the next connection to the file restores. Other connections to this
  // file read the new content from their next transaction on. This object must have no transaction
  // open; it waits for other connections' locks within its busy timeout. False with the engine's
  // reason and code (a full disk is kSqliteFull), this database then as it was.
  virtual bool replaceContentWith(SqliteDatabase& source) = 0;

  // Ends the object; the engine connection closes once its statements and cursors are released.
  virtual void close() = 0;

 protected:
  virtual ~SqliteDatabase() = default;
};

// Whether a path whose last part is a symbolic link reaches the file it points to (kFollow) or is
// refused (kRefuse: the engine, too, opens the path only while it is no link, so a link planted
// after the check is refused as well).
enum class SqliteLinks { kFollow, kRefuse };

// Creates a new database file. Fails (null) when the file exists or cannot be made; the reason is
// given by getSqliteErrorMessage(path). ":memory:" creates a private in-memory database.
// busyTimeoutMs (0 up) is the connection's busy timeout from its first read on; without it the
// option kSqliteBusyTimeoutOption's, else kSqliteDefaultBusyTimeoutMs, and then both functions
// fail, making nothing, while the option holds anything but a whole number of milliseconds from 0
// up (empty counts as unset).
SqliteDatabase* createSqliteDatabase(std::string_view path,
                                     SqliteLinks links = SqliteLinks::kFollow,
                                     std::optional<int> busyTimeoutMs = std::nullopt);
// Opens an existing database file. Fails (null) when it is missing or is not a database, or when
// another connection kept the lock past the busy timeout while its schema was read: the reason
// then says that another connection holds the lock, with the engine's reason.
SqliteDatabase* openSqliteDatabase(std::string_view path, SqliteLinks links = SqliteLinks::kFollow,
                                   std::optional<int> busyTimeoutMs = std::nullopt);
// Why the last createSqliteDatabase or openSqliteDatabase of that path failed (empty when the
// last one succeeded or none was made). Thread-safe.
ZrbString getSqliteErrorMessage(std::string_view path);

// The zrbType of a column declared with declaredType, by the engine's rules of type affinity:
// INTEGER for a type holding "INT", STRING for one holding "CHAR", "CLOB", "TEXT" or "BLOB" or
// for no type, REAL for anything else. declaredLength receives the number of a "(n)" suffix of a
// text type, 0 when there is none. Both routes to a file read its columns through this.
int sqliteColumnType(std::string_view declaredType, int* declaredLength);

class SqliteStatement {
 public:
  // Bind a value to marker index. False (with the reason in getErrorMessage) for an index out of
  // range or a value the engine refuses. Bindings stay until bound again; a text the engine
  // refuses leaves NULL in its marker.
  virtual bool bindNull(int index) = 0;
  virtual bool bindInt(int index, int64_t value) = 0;
  virtual bool bindDouble(int index, double value) = 0;
  virtual bool bindText(int index, std::string_view value) = 0;
  virtual int getParameterCount() const = 0;

  // Runs the statement to its end, keeping the bindings for the next run.
  virtual bool execute(int* rowsAffected = nullptr, int* resultCode = nullptr) = 0;
  // Runs the statement as a query. The cursor stays valid after the statement is released, and
  // the statement may run again while the cursor is still open. A statement that gives no columns
  // (an INSERT, UPDATE or DELETE without RETURNING) has run to its end when select returns (null
  // when it failed), and its cursor gives no row; a query's rows are stepped as they are read.
  virtual SqliteCursor* select() = 0;

  virtual ZrbString getErrorMessage() const = 0;
  virtual int getErrorCode() const = 0;

  // Ends the statement. A cursor from select keeps what it needs.
  virtual void release() = 0;
  // Ends the statement; the same as release, the name the data access uses for a statement that
  // never handed out a cursor.
  void destroy() { release(); }

 protected:
  virtual ~SqliteStatement() = default;
};

// One value of a cursor's current row as next() read it from the engine: its storage class and,
// for an integer, a real or a text, the value itself. A text's bytes belong to the cursor.
struct SqliteValue {
  int type = kSqliteColumnNull;  // SqliteColumnType
  int64_t integer = 0;           // kSqliteColumnInteger
  double real = 0;               // kSqliteColumnReal
  std::string_view text;         // kSqliteColumnText (a BLOB is read through getText)
};

class SqliteCursor {
 public:
  // kSqliteCursorRow, kSqliteCursorEnd (also on every call after the end) or
  // kSqliteCursorError (with the reason in getErrorMessage).
  virtual int next() = 0;
  virtual int getColumnCount() const = 0;
  // Null for a column out of range.
  virtual ZrbString getColumnName(int column) const = 0;
  // The declared type of the column in its table ("INTEGER", "VARCHAR", ...), null for an
  // expression or a column out of range.
  virtual ZrbString getColumnDeclType(int column) const = 0;

  // Values of the current row. Without a current row, or for a column out of range, a column reads
  // as NULL.
  virtual int getColumnType(int column) const = 0;  // SqliteColumnType
  virtual bool isNull(int column) const = 0;
  virtual int64_t getInt(int column) const = 0;
  virtual double getDouble(int column) const = 0;
  // A NULL reads as a null text.
  virtual ZrbString getText(int column) const = 0;
  // The values of the current row, getColumnCount() of them, read without a further engine call;
  // null without a current row (before the first, after the end or an error). The array and the
  // bytes of its texts stay valid until the next call of next() or release() on this cursor, on
  // the thread that reads the cursor.
  virtual const SqliteValue* currentRow() const = 0;

  virtual ZrbString getErrorMessage() const = 0;
  // The engine's primary result code of the failed next() (kSqliteOk when none failed).
  virtual int getErrorCode() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~SqliteCursor() = default;
};

// unique_ptrs that end the objects the way they must be ended: statements and cursors with
// release(), a database with close().
struct SqliteRelease : ZrRelease {
  using ZrRelease::operator();
  void operator()(SqliteDatabase* database) const {
    if (database != nullptr) database->close();
  }
};
template <typename T>
using SqlitePtr = std::unique_ptr<T, SqliteRelease>;

#endif  // ZORVANEX_PLATFORM_SQLITE_ZR_SQLITE_H_
