/*
 * Prepares and runs SQLite statements and keeps idle ones for reuse, in a pool on each connection.
 * sqlitePrepareOne takes a kept statement with the same text out of the pool or compiles a new
 * one; the run functions step it to its end, reset it and turn a failure into an outcome. The pool
 * has its own mutex, taken here before the connection's lock and not while holding it, because
 * finalizing under that mutex locks the connection.
 */
#include "platform/sqlite/sqlite_engine.h"

#include <cctype>

namespace {

// Skips blanks, ';' and comments: what may follow the one statement of a text.
bool onlyFillerRemains(const char* tail, const char* end) {
  const char* p = tail;
  while (p < end) {
    if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
      ++p;
    } else if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
      while (p < end && *p != '\n') ++p;
    } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      p += 2;
      while (end - p >= 2 && !(p[0] == '*' && p[1] == '/')) ++p;
      p = end - p >= 2 ? p + 2 : end;
    } else {
      return false;
    }
  }
  return true;
}

enum class StatementKind { kReusable, kSchemaChange, kOther };

// Whether the first word of a statement text is word (upper case), ignoring case.
bool startsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  // The word must end here: SELECT* and SELECT( match, SELECTED does not.
  return text.size() == word.size() || !std::isalpha(static_cast<unsigned char>(text[word.size()]));
}

// Only blanks are skipped, so a text that begins with a comment or WITH is kOther and is compiled
// anew each time.
StatementKind kindOf(std::string_view sql) {
  size_t start = 0;
  while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
  const std::string_view text = sql.substr(start);
  for (std::string_view word : {"SELECT", "INSERT", "UPDATE", "DELETE"})
    if (startsWithWord(text, word)) return StatementKind::kReusable;
  for (std::string_view word : {"CREATE", "DROP", "ALTER"})
    if (startsWithWord(text, word)) return StatementKind::kSchemaChange;
  return StatementKind::kOther;
}

}  // namespace

SqliteConnection::~SqliteConnection() {
  // sqlite3_close_v2 puts off freeing the connection while a statement on it remains, so the idle
  // ones go first.
  dropIdle();
  sqlite3_close_v2(db_);
}

// Taking a statement removes it from the pool, so two callers cannot step the same one.
sqlite3_stmt* SqliteConnection::takeIdle(std::string_view sql) {
  std::lock_guard<std::mutex> guard(poolMutex_);
  auto found = idle_.find(sql);
  if (found == idle_.end()) return nullptr;
  sqlite3_stmt* stmt = found->second;
  idle_.erase(found);
  return stmt;
}

// Takes over stmt: it is kept, or finalized when its text is already in the pool, as when two uses
// of one text overlapped.
void SqliteConnection::keepIdle(std::string sql, sqlite3_stmt* stmt) {
  {
    SqliteLock lock(db_);
    // The next user gets the statement at its start with all parameters NULL, and an idle
    // statement holds no read lock.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  sqlite3_stmt* surplus = nullptr;
  {
    std::lock_guard<std::mutex> guard(poolMutex_);
    if (!idle_.emplace(sql, stmt).second) {
      surplus = stmt;
    } else {
      idleOrder_.push_back(std::move(sql));
      while (idle_.size() > kMaxIdleStatements && !idleOrder_.empty()) {
        auto oldest = idle_.find(idleOrder_.front());
        idleOrder_.pop_front();
        // takeIdle leaves the text in idleOrder_, so the front text may no longer have a
        // statement.
        if (oldest == idle_.end()) continue;
        sqlite3_finalize(oldest->second);
        idle_.erase(oldest);
      }
    }
  }
  if (surplus != nullptr) sqlite3_finalize(surplus);
}

// Statements in use are outside the pool and are not touched.
void SqliteConnection::dropIdle() {
  std::lock_guard<std::mutex> guard(poolMutex_);
  for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
  idle_.clear();
  idleOrder_.clear();
}

size_t SqliteConnection::idleCount() {
  std::lock_guard<std::mutex> guard(poolMutex_);
  return idle_.size();
}

// The next engine call may replace the message, so callers hold the connection's lock from the
// call that sets it to this copy.
std::string sqliteEngineError(sqlite3* db) {
  const char* message = sqlite3_errmsg(db);
  return message != nullptr ? message : "unknown engine failure";
}

SqliteStatementHandlePtr sqlitePrepareOne(const SqliteConnectionPtr& connection,
                                          std::string_view sql, SqliteOutcome* outcome) {
  const StatementKind kind = kindOf(sql);
  if (kind == StatementKind::kReusable) {
    if (sqlite3_stmt* kept = connection->takeIdle(sql)) {
      *outcome = {};
      return std::make_shared<SqliteStatementHandle>(connection, kept, std::string(sql));
    }
  } else if (kind == StatementKind::kSchemaChange) {
    connection->dropIdle();
  }
  sqlite3* db = connection->db();
  SqliteLock lock(db);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // The length is passed because a string_view need not end in a zero byte.
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    *outcome = {rc & 0xff, sqliteEngineError(db)};
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // For a text of blanks or comments the engine reports success but gives no statement.
  if (stmt == nullptr) {
    *outcome = {SQLITE_MISUSE, "the text holds no SQL statement"};
    return nullptr;
  }
  if (tail != nullptr && !onlyFillerRemains(tail, sql.data() + sql.size())) {
    sqlite3_finalize(stmt);
    *outcome = {SQLITE_MISUSE, "the text holds more than one SQL statement"};
    return nullptr;
  }
  *outcome = {};
  return std::make_shared<SqliteStatementHandle>(
      connection, stmt, kind == StatementKind::kReusable ? std::string(sql) : std::string());
}

SqliteOutcome sqliteRunToEnd(sqlite3_stmt* stmt, int* rowsAffected) {
  sqlite3* db = sqlite3_db_handle(stmt);
  if (rowsAffected != nullptr) {
    // The count is the connection's change counter before and after: no other call may run on
    // the connection in between.
    SqliteLock lock(db);
    // The total includes changes made by triggers: an UPDATE of 3 rows whose trigger inserts one
    // row for each gives 6.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    SqliteOutcome outcome = sqliteStepToEnd(stmt);
    *rowsAffected = outcome.ok() ? static_cast<int>(sqlite3_total_changes64(db) - before) : 0;
    return outcome;
  }
  return sqliteStepToEnd(stmt);
}

SqliteOutcome sqliteStepToEnd(sqlite3_stmt* stmt) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  // Resetting ends the statement's hold on the file, so its locks go at once.
  if (rc == SQLITE_DONE) [[likely]] {
    sqlite3_reset(stmt);
    return {};
  }
  return sqliteStepFailure(stmt, rc);
}

SqliteOutcome sqliteStepFailure(sqlite3_stmt* stmt, int rc) {
  sqlite3* db = sqlite3_db_handle(stmt);
  SqliteLock lock(db);
  // The reset hands the statement's own failure back to the connection, whatever another call
  // on the connection left there since the step: the reason read next is this statement's.
  sqlite3_reset(stmt);
  // The mask leaves the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
  // SQLITE_BUSY.
  return {rc & 0xff, sqliteEngineError(db)};
}
