#ifndef ZORVANEX_DATAACCESS_RDA_DAC_H_
#define ZORVANEX_DATAACCESS_RDA_DAC_H_

#include <string>

#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_long_text.h"
#include "platform/dac/dac.h"

// A repository kept in a database reached through the connection library. Tables are named with
// the owner and table prefix given at init (validated there, since it is formatted into every
// statement). While a DDL callback is set, statements that would change the database are handed
// to it as script text with their values written in as literals (DdlScriptMode) and queries are
// refused.
//
// Long texts are chunked on the main connection: the chunks then belong to the same transaction
// as the reference stored in the row and the id reserved for them, so a rollback takes back all
// three together.
class RDA_DAC : public RDA_BaseImpl {
 public:
  RDA_DAC() = default;

  // Stores MAX_TEXT_LEN in KEYVAL, where every later connection reads it back (the table DDL
  // calls it once the tables stand). The caller holds the lock.
  bool writeMaxTextLength_INT();

 protected:
  ~RDA_DAC() override = default;

  bool init_INT(const ZrbString& connection, const ZrbString& prefix, bool create) override;
  void close_INT() override {
    bulkLoader_.reset();
    connection_.reset();
  }
  ZrbString getTableName_INT(std::string_view key, bool qualified, int index) override;
  ZrbString getSchema_INT() override;
  ZrbString getIndexName_INT(int number, const ZrbString& suffix) override;
  // In DdlScriptMode transactions are left to the script: begin and end succeed, depth untouched.
  bool beginTransaction_INT(bool immediate, bool* busy) override;
  bool endTransaction_INT(bool commit) override;
  bool engineBegin_INT(bool immediate, bool* busy, ZrbString* reason) override;
  bool engineEnd_INT(bool commit, ZrbString* reason) override;
  RDA_BaseStatementImpl* newStatement_INT(const ZrbString& sql) override;
  bool inDdlScriptMode_INT() const override { return inScriptMode(); }
  bool backEndChunksLongTexts_INT() const override { return true; }
  // A value that is no reference reads as itself.
  bool readsOnlyReferences_INT() const override { return false; }
  bool guardsChunks_INT() const override { return dbmsCode_ == kRdaGuardedDbmsCode; }
  const char* backEndTraceName() const override { return "RDA_DAC"; }
  bool isDacBackEnd_INT() override { return true; }
  ZrbString getIdentifierQuote_INT() override { return ZrbString(identifierQuote_); }
  bool needsJoinParentheses_INT() override;
  bool isSupportedDatabase_INT() override;
  bool isConnectionType3_INT() override { return connectionType3_; }
  bool writerLocksDatabase_INT() const override { return dbmsCode_ == kDacDbmsSqlite; }
  bool movesCounterInOneStatement_INT() const override { return dbmsCode_ == kDacDbmsPostgres; }
  DacConnection* getDacConnection_INT() override;
  // Bulk load over the connection's loader (COPY on PostgreSQL, prepared INSERTs elsewhere).
  bool isBulkLoadAvailable_INT() override;
  bool bulkWriterOpen_INT(int batchSize, std::string_view schema, std::string_view table,
                          const std::vector<ReposColumnInfo>& columns) override;
  bool bulkWriterAddRow_INT(ReposValueList values) override;
  bool bulkWriterFinish_INT() override;
  void bulkWriterDiscard_INT() override { bulkLoader_.reset(); }

 private:
  bool inScriptMode() const { return ddlCallback_ != nullptr; }
  // Refuses the connection after the checks of init: releases it and records why.
  bool refuseConnection_INT(const ZrbString& reason);
  // MAX_TEXT_LEN: what the connection reports (capped at 255 unless DBMS code 16), then the
  // value stored in KEYVAL when there is one.
  void initMaxTextLength();
  void readMaxTextLength();

  DacPtr<DacConnection> connection_;
  DacPtr<DacBulkLoader> bulkLoader_;  // the open bulk load's loader, null when none
  std::string identifierQuote_;
  int dbmsCode_ = 0;
  bool connectionType3_ = false;
};

#endif  // ZORVANEX_DATAACCESS_RDA_DAC_H_
