#ifndef ZORVANEX_TESTS_SUPPORT_STORE_FORWARDING_DATA_ACCESS_H_
#define ZORVANEX_TESTS_SUPPORT_STORE_FORWARDING_DATA_ACCESS_H_

// A data access that passes every call on to a real one while it records the statements and
// their values, counts the calls of each operation and makes a chosen call fail without passing
// it on. Stores made over it behave as over the real one, which stays open when it is destroyed.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/repos_data_access.h"

class ForwardingDataAccess final : public ReposDataAccess {
 public:
  // One statement as a store ran it: the operation, its text and its values ("i:5", "s:text",
  // "r:1.5", "null").
  struct Call {
    std::string operation;
    std::string sql;
    std::vector<std::string> values;
  };

  explicit ForwardingDataAccess(ReposDataAccess* target) : target_(target) {}
  ~ForwardingDataAccess() override = default;

  // The number-th call (counted from 1 from now on) of operation ("paramExec", "paramSelect",
  // "paramSingleton", "prepareStatement", "getNextId", "beginTransaction",
  // "beginReadTransaction", "beginWholeTransaction", "endTransaction",
  // "endTransaction(commit)", "lockUntilTransactionEnds", and a prepared statement's "execute")
  // fails. "cursor": the number-th query that paramSelect or a prepared statement's select runs
  // gives a cursor whose next() reports an error once it has given the rows set by
  // failCursorAfter (none unless set). "bind": the number-th list of values bound (paramExec,
  // paramSelect, paramSingleton or a prepared statement's bindAll) is handed on without its last
  // value, so the engine refuses to bind it.
  void failCall(const std::string& operation, int number = 1);
  void failCursorAfter(int rows) { cursorRowsBeforeError_ = rows; }
  int calls(const std::string& operation) const;
  const std::deque<Call>& statements() const { return statements_; }
  void clear();

  static std::string describe(const ZrbDatavar& value);
  static std::string describe(const StatementParam& param) { return describe(param.value); }

  ZrbString getErrorMessage() override { return target_->getErrorMessage(); }
  ZrbString getLastError() override { return target_->getLastError(); }
  void release() override { count("release"); }
  ZrbString getTableName(std::string_view key, bool qualified, int index) override {
    return target_->getTableName(key, qualified, index);
  }
  bool getPrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* error) override {
    return target_->getPrefix(afterDotOnly, prefix, error);
  }
  ZrbString getSchema() override { return target_->getSchema(); }
  ZrbString getTableIndexName(const ZrbString& table, const ZrbString& columns,
                              int ordinal) override {
    return target_->getTableIndexName(table, columns, ordinal);
  }
  ZrbString getIndexName(int number, const ZrbString& suffix) override {
    return target_->getIndexName(number, suffix);
  }
  ZrbString getColumnList(std::string_view table, std::string_view alias) override {
    return target_->getColumnList(table, alias);
  }
  bool beginTransaction(bool immediate, bool* busy) override;
  bool beginReadTransaction() override;
  bool beginWholeTransaction(bool immediate = false) override;
  bool endTransaction(bool commit) override;
  bool inTransaction() override { return target_->inTransaction(); }
  void afterCommit(std::function<void()> action) override {
    target_->afterCommit(std::move(action));
  }
  bool lockUntilTransactionEnds(std::string_view space, const ZrbString& name) override {
    if (count("lockUntilTransactionEnds")) return false;
    return target_->lockUntilTransactionEnds(space, name);
  }
  bool keepWritersOut(const ZrbString& table) override { return target_->keepWritersOut(table); }
  bool getNextIds(const ZrbString& key, int number, ZrbDatavar* firstId, ZrbString* error) override;
  bool getNextId(const ZrbString& key, ZrbDatavar* id) override;
  ReposDataAccessCursor* paramSelect(const ZrbString& sql, ReposValueList values) override;
  ReposDataAccessCursor* selectStreaming(const ZrbString& sql) override {
    record("selectStreaming", sql, {});
    if (count("selectStreaming")) return nullptr;
    return maybeUnreadable(target_->selectStreaming(sql));
  }
  bool paramExec(const ZrbString& sql, int* rowsAffected, ReposValueList values) override;
  bool paramSingleton(const ZrbString& sql, int* result, ReposValueList values) override;
  ReposDataAccessStatement* prepareStatement(const ZrbString& sql) override;
  bool isDacBackEnd() override { return target_->isDacBackEnd(); }
  bool createTables(TableCreateOptions options) override {
    return target_->createTables(std::move(options));
  }
  bool checkTables(TableCreateOptions options) override {
    return target_->checkTables(std::move(options));
  }
  bool dropTable(const ZrbString& table) override { return target_->dropTable(table); }
  void setDDLCallback(ReposDDLCallback* callback) override {
    count("setDDLCallback");
    target_->setDDLCallback(callback);
  }
  bool createHSMIndexes(int number, int groups) override {
    return target_->createHSMIndexes(number, groups);
  }
  bool createHCMIndexes(int number, int groups) override {
    return target_->createHCMIndexes(number, groups);
  }
  bool createFrequencyIndexes(int number) override {
    return target_->createFrequencyIndexes(number);
  }
  bool dropHSMIndexes(const ZrbString& table, int number) override {
    return target_->dropHSMIndexes(table, number);
  }
  bool dropHCMIndexes(const ZrbString& table, int number) override {
    return target_->dropHCMIndexes(table, number);
  }
  bool dropFrequencyIndexes(const ZrbString& table, int number) override {
    return target_->dropFrequencyIndexes(table, number);
  }
  int getColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) override {
    return target_->getColumns(table, columns);
  }
  bool findColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) override {
    return target_->findColumns(table, columns);
  }
  bool createTable(const ZrbString& table, const std::vector<ReposColumnInfo>& columns) override {
    return target_->createTable(table, columns);
  }
  int getMaxTextLength() override { return target_->getMaxTextLength(); }
  bool readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) override {
    return target_->readBigString(value, text, error);
  }
  bool writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) override {
    return target_->writeBigString(text, stored, error);
  }
  ZrbString getIdentifierQuote() override { return target_->getIdentifierQuote(); }
  ReposDataAccessCursor* getIndexes(const ZrbString& table) override {
    return target_->getIndexes(table);
  }
  bool dropIndexes(const ZrbString& table) override { return target_->dropIndexes(table); }
  bool createIndex(const ZrbString& table, const ZrbString& columns,
                   const ZrbString& name) override {
    return target_->createIndex(table, columns, name);
  }
  bool needsJoinParentheses() override { return target_->needsJoinParentheses(); }
  bool isSupportedDatabase() override { return target_->isSupportedDatabase(); }
  ZrbString getRepositoryUUID() override {
    count("getRepositoryUUID");
    return target_->getRepositoryUUID();
  }
  bool isBulkLoadAvailable() override { return target_->isBulkLoadAvailable(); }
  bool bulkLoadBegin(int batchSize, const ZrbString& table,
                     const std::vector<ReposColumnInfo>* columns) override {
    return target_->bulkLoadBegin(batchSize, table, columns);
  }
  bool bulkLoadRow(ReposValueList values) override { return target_->bulkLoadRow(values); }
  bool bulkLoadEnd(bool commit) override { return target_->bulkLoadEnd(commit); }
  bool isConnectionType3() override { return target_->isConnectionType3(); }
  DacConnection* getDacConnection() override { return target_->getDacConnection(); }

 private:
  // Counts the call; true when it is the one chosen to fail.
  bool count(const std::string& operation);
  void record(const std::string& operation, const ZrbString& sql, ReposValueList values);
  // values, or values without the last one when this is the bind chosen to fail.
  ReposValueList bound(ReposValueList values);
  // A failing cursor over cursor, when this query is the one chosen by "cursor"; else cursor.
  ReposDataAccessCursor* maybeUnreadable(ReposDataAccessCursor* cursor);
  friend class RecordingStatementAccess;

  ReposDataAccess* target_;
  std::map<std::string, int> calls_;
  std::map<std::string, int> failAt_;
  std::deque<Call> statements_;
  int cursorRowsBeforeError_ = 0;  // a deque: a prepared statement writes into its call later
};

#endif  // ZORVANEX_TESTS_SUPPORT_STORE_FORWARDING_DATA_ACCESS_H_
