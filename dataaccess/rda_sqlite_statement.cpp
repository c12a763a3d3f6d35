#include "dataaccess/rda_sqlite_statement.h"

#include <algorithm>

#include "dataaccess/rda_sqlite.h"
#include "dataaccess/rda_sqlite_cursor.h"
#include "platform/messages/zrb_messages.h"

RDA_SqliteStatement::RDA_SqliteStatement(RDA_Sqlite& owner, SqlitePtr<SqliteStatement> statement,
                                         ZrbString sql)
    : RDA_BaseStatementImpl(owner, std::move(sql)),
      sqliteOwner_(owner),
      sqliteStatement_(std::move(statement)),
      bound_(static_cast<size_t>(sqliteStatement_->getParameterCount()), false) {
  traceCreation();
}

bool RDA_SqliteStatement::hasStatement() {
  if (sqliteStatement_ != nullptr) return true;
  owner_.fail_INT(
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
  return false;
}

bool RDA_SqliteStatement::takeBindings() {
  auto unbound = std::find(bound_.begin(), bound_.end(), false);
  const bool complete = unbound == bound_.end();
  if (!complete) {
    owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                    ZRMSG_RL_MARKER_NOT_BOUND,
                                    static_cast<int>(unbound - bound_.begin())));
  }
  std::fill(bound_.begin(), bound_.end(), false);
  return complete;
}

void RDA_SqliteStatement::setParameterInfo_INT(int /*index*/, int /*type*/, int /*length*/) {
  // The file types nothing by declaration; only the trace records the call.
  traceOperation("setParameterInfo_INT");
}

bool RDA_SqliteStatement::setParameter_INT(int index, const ZrbDatavar* value) {
  traceOperation("setParameter_INT");
  if (!hasStatement()) return false;
  if (!sqliteOwner_.setParameter_INT(sqliteStatement_.get(), value, index, sql_)) return false;
  bound_[static_cast<size_t>(index)] = true;
  return true;
}

bool RDA_SqliteStatement::execute_INT() {
  traceOperation("execute_INT");
  if (!hasStatement() || !takeBindings()) return false;
  int rows = 0;
  if (sqliteStatement_->execute(&rows)) return true;
  owner_.fail_INT(sqliteStatement_->getErrorMessage());
  return false;
}

ReposDataAccessCursor* RDA_SqliteStatement::select_INT() {
  traceOperation("select_INT");
  if (!hasStatement() || !takeBindings()) return nullptr;
  SqlitePtr<SqliteCursor> cursor(sqliteStatement_->select());
  if (cursor == nullptr) {
    owner_.fail_INT(sqliteStatement_->getErrorMessage());
    return nullptr;
  }
  handedToCursor_ = true;
  return new RDA_SqliteCursor(owner_, std::move(cursor), std::move(sqliteStatement_), sql_);
}

void RDA_SqliteStatement::release_INT() {
  traceOperation("release_INT");
  if (!handedToCursor_) sqliteStatement_.reset();
}
