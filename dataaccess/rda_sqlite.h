#ifndef ZORVANEX_DATAACCESS_RDA_SQLITE_H_
#define ZORVANEX_DATAACCESS_RDA_SQLITE_H_

#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_ddl_rows.h"
#include "platform/sqlite/zr_sqlite.h"

// A repository kept in one SQLite file. Tables are named by their keys alone (no owner, no
// prefix). The back end gives only its engine calls: statements, cursors, transactions.
class RDA_Sqlite : public RDA_BaseImpl {
 public:
  RDA_Sqlite() = default;

  // The zrbType of a declared column type: INTEGER 2, FLOAT 3, STRING and VARCHAR 4 (any case,
  // a "(n)" suffix ignored); any other type as the engine's type affinity reads it, the same as
  // through the connection library's SQLite driver.
  static int sqlTypeToDatavarType(std::string_view typeName);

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
  ZrbString distributionIndexName_INT(std::string_view letters, int number, std::string_view column,
                                      int group) override;
  bool engineBegin_INT(bool immediate, bool* busy, ZrbString* reason) override;
  bool engineBeginRead_INT(ZrbString* reason) override;
  bool engineEnd_INT(bool commit, ZrbString* reason, bool* lostLock) override;
  RDA_BaseStatementImpl* newStatement_INT(const ZrbString& sql) override;
  // Columns hold any text whole: long texts are bound as they are.
  bool backEndChunksLongTexts_INT() const override { return false; }
  // Reading a value that is no reference fails (57).
  bool readsOnlyReferences_INT() const override { return true; }
  const char* backEndTraceName() const override { return "RDA_Sqlite"; }
  bool isDacBackEnd_INT() override { return false; }
  ZrbString getIdentifierQuote_INT() override { return ZrbString(""); }
  bool needsJoinParentheses_INT() override { return false; }
  bool isSupportedDatabase_INT() override { return true; }
  bool isConnectionType3_INT() override { return true; }
  bool writerLocksDatabase_INT() const override { return true; }
  // A deferred transaction holds no write lock until it first writes, and between a read and that
  // write another connection may take it: a DELETE of no row of table takes it at once (waiting
  // within the busy timeout while the transaction has read nothing; after a read the engine
  // answers "database is locked" at once, as waiting could deadlock).
  bool holdWriteLock_INT(std::string_view table) override;
  DacConnection* getDacConnection_INT() override { return nullptr; }
  // The file has no loader, so callers pick their prepared-INSERT path; a load begun anyway runs
  // as one reused INSERT, stored when the load ends with commit.
  bool isBulkLoadAvailable_INT() override { return false; }
  bool bulkWriterOpen_INT(int batchSize, std::string_view schema, std::string_view table,
                          const std::vector<ReposColumnInfo>& columns) override;
  bool bulkWriterAddRow_INT(ReposValueList values) override;
  bool bulkWriterFinish_INT() override { return true; }
  void bulkWriterDiscard_INT() override { bulkInsert_.reset(); }

  // Table and index DDL, written here for the file. Names formatted into a statement must be DDL
  // names (rdaIsDdlName); any other name fails the operation with nothing run.
  bool createTables_INT(const TableCreateOptions& options) override;
  bool checkTables_INT(const TableCreateOptions& options) override;
  bool dropTable_INT(const ZrbString& table) override;
  bool createTable_INT(const ZrbString& table,
                       const std::vector<ReposColumnInfo>& columns) override;
  // A table that does not exist gives no columns and no error.
  int getColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) override;
  bool findColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) override;
  ReposDataAccessCursor* getIndexes_INT(const ZrbString& table) override;
  bool createIndex_INT(const ZrbString& table, const ZrbString& columns,
                       const ZrbString& name) override;
  bool createHSMIndexes_INT(int number, int groups) override;
  bool createHCMIndexes_INT(int number, int groups) override;
  bool createFrequencyIndexes_INT(int number) override;
  // Indexes of a file go with their table: these drops leave them and succeed.
  bool dropHSMIndexes_INT(const ZrbString&, int) override { return true; }
  bool dropHCMIndexes_INT(const ZrbString&, int) override { return true; }
  bool dropFrequencyIndexes_INT(const ZrbString&, int) override { return true; }
  bool dropIndexes_INT(const ZrbString&) override { return true; }

 private:
  bool init_create(const ZrbString& file);
  bool init_open(const ZrbString& file);
  // DDL helpers (rda_sqlite_ddl.cpp).
  struct TableDdl;
  bool buildTableDdl(const RdaTableRows& table, bool checkForm, TableDdl* ddl);
  bool runDdl_INT(const ZrbString& sql, bool direct);
  bool createIndexStatement(const ZrbString& table, const ZrbString& columns,
                            const ZrbString& name);
  bool runIndexStatement_INT(std::string_view tableSql, std::string_view table,
                             std::string_view columns, std::string_view name);
  bool refuseName_INT(std::string_view name);
  bool readNames_INT(const std::string& sql, int column, int readErrorMessage,
                     std::vector<std::string>* names);
  // Leaves no engine transaction open after an end that failed.
  void discardEngineTransaction_INT();

  SqlitePtr<SqliteDatabase> database_;
  // Whether the open engine transaction holds the file's write lock (begun immediate, or taken by
  // holdWriteLock_INT).
  bool writeLockHeld_ = false;
  // The open bulk load's INSERT, null when none.
  std::unique_ptr<RDA_BaseStatementImpl, RDA_StatementDispose> bulkInsert_;
  ZrbString bulkInsertSql_;
};

#endif  // ZORVANEX_DATAACCESS_RDA_SQLITE_H_
