#ifndef ZORVANEX_DATAACCESS_RDA_SQLITE_STATEMENT_H_
#define ZORVANEX_DATAACCESS_RDA_SQLITE_STATEMENT_H_

#include "dataaccess/rda_base_statement.h"
#include "platform/sqlite/zr_sqlite.h"

class RDA_Sqlite;

// A statement of the SQLite file: the engine statement is reset, not prepared again, for each
// run. Declarations play no part: the file types each value by itself. A statement naming the
// id counter table gives the transaction's id blocks back before each run (see IdBlock).
class RDA_SqliteStatement final : public RDA_BaseStatementImpl {
 public:
  RDA_SqliteStatement(RDA_Sqlite& owner, SqlitePtr<SqliteStatement> statement, const ZrbString& sql,
                      bool namesCounters);

 protected:
  bool engineDescribe_INT(int /*index*/, int /*type*/, int /*length*/) override { return true; }
  bool engineBind_INT(int index, const ZrbDatavar& value, int type, int length,
                      bool describe) override;
  bool engineBindInteger_INT(int index, int64_t value) override {
    return sqliteStatement_->bindInt(index, value);
  }
  bool engineBindReal_INT(int index, double value) override {
    return sqliteStatement_->bindDouble(index, value);
  }
  bool engineBindText_INT(int index, std::string_view value) override {
    return sqliteStatement_->bindText(index, value);
  }
  bool engineExecute_INT(int* rowsAffected) override;
  RDA_BaseCursorImpl* engineSelect_INT(bool handOver) override;
  ZrbString engineError() const override { return sqliteStatement_->getErrorMessage(); }
  bool engineLostLock() const override {
    return sqliteStatement_ != nullptr && sqliteLostLock(sqliteStatement_->getErrorCode());
  }
  bool hasEngineStatement() const override { return sqliteStatement_ != nullptr; }
  void releaseEngine_INT() override { sqliteStatement_.reset(); }
  const char* traceClassName() const override { return "RDA_SqliteStatement"; }

 private:
  ~RDA_SqliteStatement() override = default;

  SqlitePtr<SqliteStatement> sqliteStatement_;
  bool namesCounters_;
};

#endif  // ZORVANEX_DATAACCESS_RDA_SQLITE_STATEMENT_H_
