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

}  // namespace

std::string sqliteEngineError(sqlite3* db) {
  const char* message = sqlite3_errmsg(db);
  return message != nullptr ? message : "unknown engine failure";
}

SqliteStatementHandlePtr sqlitePrepareOne(const SqliteConnectionPtr& connection,
                                          std::string_view sql, SqliteOutcome* outcome) {
  sqlite3* db = connection->db();
  SqliteLock lock(db);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    *outcome = {rc & 0xff, sqliteEngineError(db)};
    sqlite3_finalize(stmt);
    return nullptr;
  }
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
  return std::make_shared<SqliteStatementHandle>(connection, stmt);
}

SqliteOutcome sqliteRunToEnd(sqlite3_stmt* stmt, int* rowsAffected) {
  sqlite3* db = sqlite3_db_handle(stmt);
  SqliteLock lock(db);
  sqlite3_int64 before = sqlite3_total_changes64(db);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  SqliteOutcome outcome;
  if (rc != SQLITE_DONE) outcome = {rc & 0xff, sqliteEngineError(db)};
  // Resetting ends the statement's hold on the file, so its locks go at once.
  sqlite3_reset(stmt);
  if (rowsAffected != nullptr) {
    *rowsAffected = outcome.ok() ? static_cast<int>(sqlite3_total_changes64(db) - before) : 0;
  }
  return outcome;
}
