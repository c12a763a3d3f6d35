#ifndef ZORVANEX_DATAACCESS_RDA_SQLITE_STATEMENT_H_
#define ZORVANEX_DATAACCESS_RDA_SQLITE_STATEMENT_H_

#include <vector>

#include "dataaccess/rda_base_statement.h"
#include "platform/sqlite/zr_sqlite.h"

class RDA_Sqlite;

// A prepared statement of the SQLite file. The engine statement is reset, not prepared again,
// for each run; the markers bound since the last run are counted, and a run with a marker left
// unbound is refused.
class RDA_SqliteStatement final : public RDA_BaseStatementImpl {
 public:
  RDA_SqliteStatement(RDA_Sqlite& owner, SqlitePtr<SqliteStatement> statement, ZrbString sql);

 protected:
  void setParameterInfo_INT(int index, int type, int length) override;
  bool setParameter_INT(int index, const ZrbDatavar* value) override;
  bool execute_INT() override;
  ReposDataAccessCursor* select_INT() override;
  void release_INT() override;
  const char* traceClassName() const override { return "RDA_SqliteStatement"; }

 private:
  ~RDA_SqliteStatement() override = default;

  // Fails (1161) without a library statement, which a cursor may have taken over.
  bool hasStatement();
  // True when every marker was bound since the last run; otherwise fails naming the first that
  // was not. Either way the next run needs every marker bound again.
  bool takeBindings();

  RDA_Sqlite& sqliteOwner_;
  SqlitePtr<SqliteStatement> sqliteStatement_;
  std::vector<bool> bound_;
};

#endif  // ZORVANEX_DATAACCESS_RDA_SQLITE_STATEMENT_H_
