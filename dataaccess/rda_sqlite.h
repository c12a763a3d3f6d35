#ifndef ZORVANEX_DATAACCESS_RDA_SQLITE_H_
#define ZORVANEX_DATAACCESS_RDA_SQLITE_H_

#include "dataaccess/rda_base_impl.h"
#include "platform/sqlite/zr_sqlite.h"

// A repository kept in one SQLite file. Tables are named by their keys alone (no owner, no
// prefix); every statement is prepared, so the number of values is checked against the markers.
class RDA_Sqlite : public RDA_BaseImpl {
 public:
  RDA_Sqlite() = default;

  // The one binding routine: binds value to marker index of statement. NULL, integer, real and
  // text values are bound; booleans and dates are refused (callers bind a date's real value).
  bool setParameter_INT(SqliteStatement* statement, const ZrbDatavar* value, int index,
                        const ZrbString& sql);

  // Long texts in BIGSTR chunks. Reading a value that is not a reference fails (57).
  bool readBigString_INT(const ZrbString& value, ZrbString* text, ZrbString* error) override;
  bool writeBigString_INT(const ZrbString& text, ZrbString* stored, ZrbString* error) override;

 protected:
  ~RDA_Sqlite() override = default;

  bool init_INT(const ZrbString& file, const ZrbString& prefix, bool create) override;
  void close_INT() override {
    bulkInsert_.reset();
    database_.reset();
  }
  ZrbString getTableName_INT(std::string_view key, bool qualified, int index) override;
  ZrbString getSchema_INT() override { return ZrbString(""); }
  ZrbString getIndexName_INT(int number, const ZrbString& suffix) override;
  bool engineBegin_INT(bool immediate, bool* busy, ZrbString* reason) override;
  bool engineEnd_INT(bool commit, ZrbString* reason) override;
  RDA_BaseCursorImpl* paramSelect_INT(const ZrbString& sql, ReposValueList values) override;
  // The file needs no types for NULLs: the WTypes forms ignore the letters.
  RDA_BaseCursorImpl* paramSelectWTypes_INT(const ZrbString& sql, const ZrbString& /*letters*/,
                                            ReposValueList values) override {
    return paramSelect_INT(sql, values);
  }
  bool paramExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values) override;
  bool paramExecWTypes_INT(const ZrbString& sql, int* rowsAffected, const ZrbString& /*letters*/,
                           ReposValueList values) override {
    return paramExec_INT(sql, rowsAffected, values);
  }
  bool paramSingleton_INT(const ZrbString& sql, int* result, ReposValueList values) override;
  bool paramSingletonWTypes_INT(const ZrbString& sql, int* result, const ZrbString& /*letters*/,
                                ReposValueList values) override {
    return paramSingleton_INT(sql, result, values);
  }
  ReposDataAccessStatement* prepareStatement_INT(const ZrbString& sql) override;
  bool isDacBackEnd_INT() override { return false; }
  ZrbString getIdentifierQuote_INT() override { return ZrbString(""); }
  bool needsJoinParentheses_INT() override { return false; }
  bool isSupportedDatabase_INT() override { return true; }
  bool isConnectionType3_INT() override { return true; }
  bool writerLocksDatabase_INT() const override { return true; }
  DacConnection* getDacConnection_INT() override { return nullptr; }
  // The file has no loader, so callers pick their prepared-INSERT path; a load begun anyway runs
  // as one reused INSERT, stored when the load ends with commit.
  bool isBulkLoadAvailable_INT() override { return false; }
  bool bulkWriterOpen_INT(int batchSize, std::string_view schema, std::string_view table,
                          const std::vector<ReposColumnInfo>& columns) override;
  bool bulkWriterAddRow_INT(ReposValueList values) override;
  bool bulkWriterFinish_INT() override { return true; }
  void bulkWriterDiscard_INT() override { bulkInsert_.reset(); }

 private:
  bool init_create(const ZrbString& file);
  bool init_open(const ZrbString& file);
  // Prepares sql and binds values, refusing a number of values other than the markers'.
  SqlitePtr<SqliteStatement> prepareBound_INT(const ZrbString& sql, ReposValueList values);
  // Logs "<operation> [REPO<n>] sql [<sql>]" at level 1 when the logger is that detailed.
  void traceSql(const char* operation, const ZrbString& sql);
  // Leaves no engine transaction open after an end that failed.
  void discardEngineTransaction_INT();

  SqlitePtr<SqliteDatabase> database_;
  SqlitePtr<SqliteStatement> bulkInsert_;  // the open bulk load's INSERT, null when none
  ZrbString bulkInsertSql_;
};

#endif  // ZORVANEX_DATAACCESS_RDA_SQLITE_H_
