/*
 * Runs SQL text with a list of values against the SQLite file. Select, exec and singleton share
 * one path: clear lastError_, prepare and bind through prepareBound_INT, then run the statement
 * and turn its outcome into a cursor, a row count or one integer. A statement prepared for
 * repeated use skips the binding. Failures are recorded through fail_INT and reported as null or
 * false.
 */
#include <cstdint>
#include <string>

#include "dataaccess/rda_sqlite.h"
#include "dataaccess/rda_sqlite_cursor.h"
#include "dataaccess/rda_sqlite_statement.h"
#include "platform/messages/zrb_messages.h"

void RDA_Sqlite::traceSql(const char* operation, const ZrbString& sql) {
  if (!logger_->isEnabled(ZR_LOG_DETAIL)) return;
  ZR_LOG(logger_, ZR_LOG_DETAIL, "%s [%s] sql [%s]", operation, traceName(), sql);
}

// Picks the bind call from the value's own type. The index counts from 0, and sql serves only the
// trace.
bool RDA_Sqlite::setParameter_INT(SqliteStatement* statement, const ZrbDatavar* value, int index,
                                  const ZrbString& sql) {
  traceSql("RDA_Sqlite::setParameter_INT", sql);
  if (statement == nullptr || value == nullptr) {
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
    return false;
  }
  bool bound = false;
  // Null is tested before the type, so a null that carries a type, such as an integer one, is
  // bound as NULL and not as a number.
  if (value->isNull()) {
    bound = statement->bindNull(index);
  } else {
    switch (value->getType()) {
      case ZRB_TYPE_INTEGER:
        bound = statement->bindInt(index, value->asInt64());
        break;
      case ZRB_TYPE_REAL:
        bound = statement->bindDouble(index, value->asDouble());
        break;
      case ZRB_TYPE_STRING:
        bound = statement->bindText(index, value->asString().view());
        break;
      default:
        fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                 ZRMSG_RL_UNSUPPORTED_MODE_OR_TYPE));
        // Returns at once, so the refusal message below does not replace the reason just recorded.
        return false;
    }
  }
  if (bound) return true;
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_PARAMETER_REFUSED, index, statement->getErrorMessage()));
  return false;
}

// Gives a statement with every marker bound, or null with the reason recorded; on an early return
// the smart pointer frees the statement. Two markers with three values fail on 2 != 3 before
// anything is bound.
SqlitePtr<SqliteStatement> RDA_Sqlite::prepareBound_INT(const ZrbString& sql,
                                                        ReposValueList values) {
  SqlitePtr<SqliteStatement> statement(database_->prepare(sql.view()));
  if (statement == nullptr) {
    fail_INT(database_->getErrorMessage());
    return nullptr;
  }
  // Extra values would be dropped and missing ones bound as NULL, writing a row nobody asked for.
  const int markers = statement->getParameterCount();
  if (markers != static_cast<int>(values.size())) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_MARKER_COUNT_MISMATCH, markers,
                             static_cast<int>(values.size())));
    return nullptr;
  }
  for (int index = 0; index < markers; ++index) {
    if (!setParameter_INT(statement.get(), values[static_cast<size_t>(index)], index, sql)) {
      // setParameter_INT has already recorded the reason.
      return nullptr;
    }
  }
  return statement;
}

RDA_BaseCursorImpl* RDA_Sqlite::paramSelect_INT(const ZrbString& sql, ReposValueList values) {
  traceSql("RDA_Sqlite::paramSelect_INT", sql);
  // Cleared first, so that a reason found afterwards belongs to this call and not to an earlier
  // one.
  lastError_.setNull();
  SqlitePtr<SqliteStatement> statement = prepareBound_INT(sql, values);
  if (statement == nullptr) return nullptr;
  SqlitePtr<SqliteCursor> cursor(statement->select());
  if (cursor == nullptr) {
    fail_INT(statement->getErrorMessage());
    return nullptr;
  }
  // The cursor takes over the statement too, because rows are still read from it after this method
  // has returned.
  return new RDA_SqliteCursor(*this, std::move(cursor), std::move(statement), sql);
}

bool RDA_Sqlite::paramExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values) {
  traceSql("RDA_Sqlite::paramExec_INT", sql);
  lastError_.setNull();
  SqlitePtr<SqliteStatement> statement = prepareBound_INT(sql, values);
  if (statement == nullptr) return false;
  int rows = 0;
  const bool executed = statement->execute(&rows);
  // Written after a failed run as well, but left untouched when preparing or binding failed.
  if (rowsAffected != nullptr) *rowsAffected = rows;
  if (!executed) fail_INT(statement->getErrorMessage());
  return executed;
}

bool RDA_Sqlite::paramSingleton_INT(const ZrbString& sql, int* result, ReposValueList values) {
  traceSql("RDA_Sqlite::paramSingleton_INT", sql);
  lastError_.setNull();
  SqlitePtr<SqliteStatement> statement = prepareBound_INT(sql, values);
  if (statement == nullptr) return false;
  SqlitePtr<SqliteCursor> cursor(statement->select());
  if (cursor == nullptr) {
    fail_INT(statement->getErrorMessage());
    return false;
  }
  // Only the first row is stepped to: a result of 7 and then 9 stores 7. An empty result counts as
  // a failure, kept apart from a read error, which reports the engine's reason.
  switch (cursor->next()) {
    case kSqliteCursorRow:
      return storeSingleton_INT(cursor->getInt(0), result);
    case kSqliteCursorEnd:
      return failSingletonNoRow_INT();
    default:
      fail_INT(cursor->getErrorMessage());
      return false;
  }
}

// No values are given here, so the marker count is not checked and the markers stay unbound.
ReposDataAccessStatement* RDA_Sqlite::prepareStatement_INT(const ZrbString& sql) {
  lastError_.setNull();
  SqlitePtr<SqliteStatement> statement(database_->prepare(sql.view()));
  if (statement == nullptr) {
    fail_INT(database_->getErrorMessage());
    return nullptr;
  }
  return new RDA_SqliteStatement(*this, std::move(statement), sql);
}
