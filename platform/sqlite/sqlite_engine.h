#ifndef ZORVANEX_PLATFORM_SQLITE_SQLITE_ENGINE_H_
#define ZORVANEX_PLATFORM_SQLITE_SQLITE_ENGINE_H_

// Engine handles shared by the objects of the SQLite layer. A database object, its statements and
// their cursors each hold a reference to the engine connection, so the connection closes only when
// the last of them is gone, whatever the order of release.

#include <sqlite3.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sqlite/zr_sqlite.h"

// One engine connection.
//
// It keeps the prepared statements of queries and row changes once their last user let go (reset,
// bindings cleared), one per statement text, and hands them out again for the same text: the
// stores run the same few statements over and over, and preparing costs more than running them.
// A statement that may change the schema (CREATE, DROP, ALTER) drops every kept statement first.
class SqliteConnection {
 public:
  // Statements kept at most; beyond it the one kept longest goes.
  static constexpr size_t kMaxIdleStatements = 64;

  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* db() const { return db_; }

  // The kept statement of exactly that text, taken out of the pool, or null.
  sqlite3_stmt* takeIdle(std::string_view sql);
  // Resets stmt, clears its bindings and keeps it for text sql (finalized when one is kept).
  void keepIdle(std::string sql, sqlite3_stmt* stmt);
  // Finalizes every kept statement.
  void dropIdle();
  size_t idleCount();

 private:
  sqlite3* db_;
  // Looked up by the text as it is given, without a copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::mutex poolMutex_;
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> idle_;
  std::deque<std::string> idleOrder_;  // oldest first
};
using SqliteConnectionPtr = std::shared_ptr<SqliteConnection>;

// Holds the connection's own mutex across an engine call and the reading of its error text, so
// another thread's call on the same (serialized) connection cannot replace the text in between.
class SqliteLock {
 public:
  explicit SqliteLock(sqlite3* db) : SqliteLock(sqlite3_db_mutex(db)) {}
  // The connection's mutex as sqlite3_db_mutex gave it (a holder that locks often keeps it).
  explicit SqliteLock(sqlite3_mutex* mutex) : mutex_(mutex) { sqlite3_mutex_enter(mutex_); }
  ~SqliteLock() { sqlite3_mutex_leave(mutex_); }
  SqliteLock(const SqliteLock&) = delete;
  SqliteLock& operator=(const SqliteLock&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

// One prepared engine statement with the connection it belongs to, and the texts bound to its
// markers: they are bound without a copy by the engine, so they live exactly as long as the
// engine statement (a cursor sharing the handle keeps them).
class SqliteStatementHandle {
 public:
  // poolKey: the statement's text when the connection may keep it for reuse, else empty.
  SqliteStatementHandle(SqliteConnectionPtr connection, sqlite3_stmt* stmt,
                        std::string poolKey = {})
      : connection_(std::move(connection)),
        stmt_(stmt),
        poolKey_(std::move(poolKey)),
        boundTexts_(static_cast<size_t>(sqlite3_bind_parameter_count(stmt))) {}
  // A statement kept for reuse has its bindings cleared before the texts they point at go.
  ~SqliteStatementHandle() {
    if (poolKey_.empty()) {
      sqlite3_finalize(stmt_);
    } else {
      connection_->keepIdle(std::move(poolKey_), stmt_);
    }
  }
  SqliteStatementHandle(const SqliteStatementHandle&) = delete;
  SqliteStatementHandle& operator=(const SqliteStatementHandle&) = delete;

  sqlite3_stmt* stmt() const { return stmt_; }
  sqlite3* db() const { return connection_->db(); }
  const SqliteConnectionPtr& connection() const { return connection_; }
  // The storage of the text bound to marker index (counted from 0, below the marker count). The
  // list is sized once: a text's bytes never move while the engine points at them.
  std::string& boundText(size_t index) { return boundTexts_[index]; }

 private:
  SqliteConnectionPtr connection_;
  sqlite3_stmt* stmt_;
  std::string poolKey_;
  std::vector<std::string> boundTexts_;  // outlive the engine bindings pointing at them
};
using SqliteStatementHandlePtr = std::shared_ptr<SqliteStatementHandle>;

// The outcome of an engine call: the primary result code and, on failure, the reason.
struct SqliteOutcome {
  int code = SQLITE_OK;
  std::string message;
  bool ok() const { return code == SQLITE_OK; }
};

// Prepares exactly one statement. A text holding a second statement, or none, is refused.
SqliteStatementHandlePtr sqlitePrepareOne(const SqliteConnectionPtr& connection,
                                          std::string_view sql, SqliteOutcome* outcome);

// Steps a statement to its end, skipping rows, and resets it. rowsAffected (when given): rows
// changed by the statement, counted with the connection's mutex held across the run; without it the
// run takes no lock beyond the engine's own per call.
SqliteOutcome sqliteRunToEnd(sqlite3_stmt* stmt, int* rowsAffected);
// sqliteRunToEnd without a count.
SqliteOutcome sqliteStepToEnd(sqlite3_stmt* stmt);
// The outcome of a step that failed with result code rc: the statement is reset, which puts its
// own failure back on the connection, and the reason is read with the connection's mutex held, so
// that another call on the connection since the step cannot have replaced it.
[[gnu::cold]] SqliteOutcome sqliteStepFailure(sqlite3_stmt* stmt, int rc);

// The engine's reason for the last failure on a connection; call with SqliteLock held.
std::string sqliteEngineError(sqlite3* db);

// A statement object over a prepared handle (sqlite_statement.cpp).
SqliteStatement* sqliteNewStatement(SqliteStatementHandlePtr handle, std::string sql);

// Cursors (sqlite_cursor.cpp): one stepping a statement, one over rows already read.
// The cursor of a statement that has just been bound. One that gives rows is stepped as its cursor
// is read; one that gives no columns (an INSERT, UPDATE or DELETE without RETURNING, a schema
// change) runs to its end here, so that it has run once the cursor is handed out, and its cursor
// gives no row. Null with outcome set when that run fails; the statement is then at its start.
SqliteCursor* sqliteStartCursor(SqliteStatementHandlePtr handle, SqliteOutcome* outcome);
// Reads up to maxRows rows (all when negative) of a fresh statement into memory. Null with
// outcome set on an engine failure.
SqliteCursor* sqliteNewBufferedCursor(const SqliteStatementHandlePtr& handle, int maxRows,
                                      SqliteOutcome* outcome);

#endif  // ZORVANEX_PLATFORM_SQLITE_SQLITE_ENGINE_H_
