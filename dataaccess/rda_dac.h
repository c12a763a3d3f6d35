#ifndef ZORVANEX_DATAACCESS_RDA_DAC_H_
#define ZORVANEX_DATAACCESS_RDA_DAC_H_

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_ddl_rows.h"
#include "dataaccess/rda_long_text.h"
#include "platform/dac/dac.h"

// A repository kept in a database reached through the connection library. Tables are named with
// the owner and table prefix given at init (validated there, since it is formatted into every
// statement). While a DDL callback is set, statements that would change the database are handed
// to it as script text with their values written in as literals (DdlScriptMode) and queries are
// refused.
//
// Long texts are chunked on the main connection: the chunks then belong to the same transaction
// as the reference stored in the row, so a rollback takes back both together (and the id reserved
// for them, drawn apart on a server, while no other allocator moved its counter since).
class RDA_DAC : public RDA_BaseImpl {
 public:
  RDA_DAC() = default;

  // Stores MAX_TEXT_LEN in KEYVAL, where every later connection reads it back (the table DDL
  // calls it once the tables stand). The caller holds the lock.
  bool writeMaxTextLength_INT();
  // Before a run of a statement naming the counter table (a statement's own, not the id
  // allocation's): the id blocks go back, and inside a transaction not begun read-only the
  // transaction holds every name of the repository first (see NameLocks). False, with the reason
  // in reason, when the lock could not be had. The caller holds the lock.
  bool beforeCounterStatement_INT(ZrbString* reason);

 protected:
  ~RDA_DAC() override = default;

  bool init_INT(const ZrbString& connection, const ZrbString& prefix, bool create) override;
  void close_INT() override {
    endNumberLocks_INT();
    bulkLoader_.reset();
    counters_ = CounterConnection{};
    connection_.reset();
  }
  ZrbString getTableName_INT(std::string_view key, bool qualified, int index) override;
  ZrbString getSchema_INT() override;
  ZrbString getIndexName_INT(int number, const ZrbString& suffix) override;
  ZrbString distributionIndexName_INT(std::string_view letters, int number, std::string_view column,
                                      int group) override;
  // In DdlScriptMode transactions are left to the script: begin and end succeed, depth untouched.
  bool beginTransaction_INT(bool immediate, bool* busy) override;
  bool endTransaction_INT(bool commit) override;
  bool beginReadTransaction_INT() override;
  bool beginWholeTransaction_INT(bool immediate) override;
  bool engineBegin_INT(bool immediate, bool* busy, ZrbString* reason) override;
  bool engineBeginRead_INT(ZrbString* reason) override;
  bool engineBeginWhole_INT(bool immediate, ZrbString* reason) override;
  bool engineEnd_INT(bool commit, ZrbString* reason, bool* lostLock) override;
  RDA_BaseStatementImpl* newStatement_INT(const ZrbString& sql) override;
  RDA_BaseCursorImpl* streamingSelect_INT(const ZrbString& sql) override;
  bool inDdlScriptMode_INT() const override { return inScriptMode(); }
  bool backEndChunksLongTexts_INT() const override { return true; }
  // A value that is no reference reads as itself.
  bool readsOnlyReferences_INT() const override { return false; }
  bool guardsChunks_INT() const override { return trimsTextEdges_; }
  // Through the connection's loader (one COPY on PostgreSQL) where it has one and no DDL script
  // takes the statements; else as the frame writes them.
  bool writeChunks_INT(const ZrbDatavar& id, std::vector<std::string>& chunks) override;
  // Inside a transaction on a server, ids come from a block reserved at once (see IdBlock); not
  // while a DDL script takes the statements.
  bool drawsIdBlocks_INT() const override { return !inScriptMode() && !locksWholeDatabase_; }
  const char* backEndTraceName() const override { return "RDA_DAC"; }
  bool isDacBackEnd_INT() override { return true; }
  ZrbString getIdentifierQuote_INT() override { return ZrbString(identifierQuote_); }
  bool needsJoinParentheses_INT() override;
  bool isSupportedDatabase_INT() override;
  bool isConnectionType3_INT() override { return connectionType3_; }
  bool writerLocksDatabase_INT() const override { return locksWholeDatabase_; }
  bool movesCounterInOneStatement_INT() const override { return dataChangingWith_; }
  // See NameLocks; a server without transaction-scoped locks on numbers takes none.
  bool lockNumberUntilTransactionEnds_INT(int64_t number) override;
  // LOCK TABLE in SHARE ROW EXCLUSIVE mode (see keepWritersOut).
  bool lockTableAgainstWriters_INT(const ZrbString& table) override;
  void endNumberLocks_INT() override;
  // Holds every name of the repository (see NameLocks); outside a transaction or a DDL script,
  // and on a server that locks no names, nothing.
  bool prepareOwnCounterMove_INT() override;
  // On a server that moves a counter in one statement and locks numbers (PostgreSQL), outside a
  // DDL script: through counters_, opened at the first draw inside a transaction.
  bool drawsIdsApart_INT() const override {
    return dataChangingWith_ && advisoryXactLocks_ && !inScriptMode();
  }
  bool reserveIdsApart_INT(const ZrbString& table, const ZrbString& key, int64_t count,
                           int64_t* firstId) override;
  bool setCounterApart_INT(const ZrbString& table, const ZrbString& key, int64_t value,
                           int64_t guard) override;
  DacConnection* getDacConnection_INT() override;
  // Bulk load over the connection's loader (COPY on PostgreSQL, prepared INSERTs elsewhere).
  bool isBulkLoadAvailable_INT() override;
  bool bulkWriterOpen_INT(int batchSize, std::string_view schema, std::string_view table,
                          const std::vector<ReposColumnInfo>& columns) override;
  bool bulkWriterAddRow_INT(ReposValueList values) override;
  bool bulkWriterFinish_INT() override;
  void bulkWriterDiscard_INT() override { bulkLoader_.reset(); }

  // Table DDL through the connection's table definitions (rda_dac_ddl.cpp). In DdlScriptMode the
  // statements of createTables go to the DDL callback, checkTables and dropTable do nothing and
  // fail, and createTable runs its statement on the database.
  bool createTables_INT(const TableCreateOptions& options) override;
  bool checkTables_INT(const TableCreateOptions& options) override;
  bool dropTable_INT(const ZrbString& table) override;
  bool createTable_INT(const ZrbString& table,
                       const std::vector<ReposColumnInfo>& columns) override;
  // A table that does not exist: 0 with RL1161 as lastError; a lookup that failed: 0 with the
  // engine's reason.
  int getColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) override;
  bool findColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) override;
  // Index DDL (rda_dac_index_ddl.cpp); statements run through paramExec_INT, so in DdlScriptMode
  // they go to the DDL callback while the lookups still read the database.
  bool createHSMIndexes_INT(int number, int groups) override;
  bool createHCMIndexes_INT(int number, int groups) override;
  bool createFrequencyIndexes_INT(int number) override;
  bool dropHSMIndexes_INT(const ZrbString& table, int number) override;
  bool dropHCMIndexes_INT(const ZrbString& table, int number) override;
  bool dropFrequencyIndexes_INT(const ZrbString& table, int number) override;
  ReposDataAccessCursor* getIndexes_INT(const ZrbString& table) override;
  bool dropIndexes_INT(const ZrbString& table) override;
  bool createIndex_INT(const ZrbString& table, const ZrbString& column,
                       const ZrbString& name) override;
  bool createColumnsIndex_INT(const ZrbString& table, const ZrbString& columns,
                              const ZrbString& name);
  // Runs an index statement a table definition wrote (null: its reason is the failure).
  bool runIndexSql_INT(DacTableDefinition& definition, const ZrbString& sql);

 public:
  // Marks the column at position of definition as indexed when it has the given name (ignoring
  // case): false with RL1161 (no definition), RL1055 (no column record) or RL1056 (another name)
  // as lastError, or false without a reason for a position past the last column.
  bool checkIndexColumn(DacTableDefinition* definition, int position, const ZrbString& column);

 private:
  struct IndexEntry {
    int number;
    std::string column;
  };
  // Trace, then hand to the DDL callback (DdlScriptMode) or run on the connection. A null sql is
  // the refusal of definition, whose text becomes the reason.
  bool deliverDdl_INT(const ZrbString& sql, DacTableDefinition& definition, bool toScript);
  DacPtr<DacTableDefinition> blankDefinition_INT();
  // An existing table, looked up again in lower case where the engine folds names; null when it
  // does not exist (lookupFailed false) or the lookup failed (lookupFailed true, the reason in
  // lastError).
  DacPtr<DacTableDefinition> findTable_INT(std::string_view name, bool* lookupFailed);
  // findTable_INT for a table key (its physical name in the owner's schema); a key or name that
  // is no identifier is refused as a failed lookup. found tells whether the table exists.
  bool listColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns, bool* found);
  // The table an index goes on; null with lastError set when the lookup failed or the table is
  // missing (RL index-table-missing).
  DacPtr<DacTableDefinition> findIndexTable_INT(const ZrbString& physical);
  // The DBMS name (information id 2), null where the connection does not give one.
  ZrbString dbmsName_INT();
  // Adds the columns of a catalogue table that definition lacks, with their marks; the indexed
  // ones are appended to indexes.
  bool addRows_INT(DacTableDefinition& definition, const RdaTableRows& table,
                   const TableCreateOptions& options, bool newTable,
                   std::vector<IndexEntry>* indexes, std::string* keyColumn);
  // The column definitions of definition for the specification: "NAME TYPE" joined by ", ".
  ZrbString specFieldList(DacTableDefinition& definition, bool quoted);
  ZrbString createSqlOf_INT(DacTableDefinition& definition, std::string* keyColumn);
  // Marks the columns of a compound index on definition's table; their quoted names joined by
  // ", ", empty when the index is not on that table or the table has none of its columns.
  std::string markCompound(DacTableDefinition& definition, const ReposCompoundIndexDef& index,
                           bool ignoreCase);
  // The single-column and compound indexes of a table being created or checked, each by the
  // table-creation document's commands where it gives them, else by the definition's DDL. A check
  // hands that document quoted column names, runs the DDL even in script mode and only traces a
  // compound index that fails (it is issued on every check); a create stops at the first failure.
  bool createIndexes_INT(DacTableDefinition& definition, const std::vector<IndexEntry>& indexes,
                         const ZrbString& dbmsName, const ZrbString& indexSuffix, bool checking);
  // Where tables are keyed by a primary index, DDL inside a data-access transaction is committed
  // and a new engine transaction begun: that engine takes no further statements after DDL in one
  // transaction.
  bool commitAfterDdl_INT();
  bool refuseDdlName_INT(std::string_view name);
  // The index DDL of one histogram or frequency table: the columns at their positions with their
  // index names, asked of the specification first, the rest made by the definition.
  struct IndexColumn {
    int position;
    std::string column;
    ZrbString name;
  };
  bool createTableIndexes_INT(std::string_view key, int number,
                              const std::vector<IndexColumn>& columns);
  bool dropTableIndexes_INT(const ZrbString& table, const std::vector<IndexColumn>& columns,
                            size_t required);
  // Drops the indexes marked on definition, named by column position, in position order; a drop
  // that fails is only traced, and lastError is cleared: true.
  bool dropMarkedIndexes_INT(DacTableDefinition& definition,
                             const std::map<int, ZrbString>& namesByPosition);

 private:
  bool inScriptMode() const { return ddlCallback_ != nullptr; }
  // Refuses the connection after the checks of init: releases it and records why.
  bool refuseConnection_INT(const ZrbString& reason);
  // MAX_TEXT_LEN: what the connection reports (capped at 255 unless its text columns may be
  // wider), then the
  // value stored in KEYVAL when there is one.
  void initMaxTextLength();
  void readMaxTextLength();

  // The session of the id draws inside a transaction (drawsIdsApart_INT), with its statements
  // made for table; each statement commits at once. Waits for a counter row only briefly
  // (kCounterWaitMs): longer, another transaction holds the row, and the draw falls back (see
  // NameLocks).
  struct CounterConnection {
    DacPtr<DacConnection> connection;
    ZrbString table;
    DacPtr<DacStatement> move;
    DacPtr<DacStatement> insert;
    DacPtr<DacStatement> setBack;
    DacPtr<DacStatement> drop;
    // The keys whose counter this session made for the open transaction: set back to 0 by a
    // rollback, such a counter goes again, as the transaction's own insert would have. Emptied by
    // the next begin.
    std::set<std::string, std::less<>> made;
  };
  // The name locks of the open transaction on a server (advisory locks of PostgreSQL). The
  // server's lock table is one for all its sessions and sized for some tens of locks per session,
  // so a transaction holds at most kMostNameLocks names of its own; past them it holds every name
  // of the repository at once. Each name lock is the transaction's; beside them the transaction
  // holds the repository's every-name lock (everyName) as a lock of its session: shared while it
  // holds names, exclusive once past kMostNameLocks or once it moves an id counter on its own
  // connection, let go of after its end. A counter row moved on the transaction's own connection
  // stays held until its end, and every id drawer of the key waits for it.
  //
  // The invariant: a transaction that holds everyName shared never waits, neither for a lock nor
  // for a counter row; so no wait closes a circle through everyName or a counter row:
  //  - holding the share it only tries a name; a name held by another gives the share up, waits
  //    for the name as a lock of the session, then tries the share: got, the name becomes the
  //    transaction's; not got, the name is let go of, the share waited for, and the name tried
  //    again. So a transaction waits for the share holding only names it had before, and no
  //    counter row (it would hold the exclusive lock);
  //  - only the holder of the exclusive lock holds a counter row until its end: a transaction
  //    moves a counter on its own connection (a draw there, or a statement naming UCURID) only
  //    once it holds everyName exclusive (prepareOwnCounterMove_INT). Its other draws go through
  //    the counter connection, each move committed at once, so a holder of the share meets a
  //    counter row held for one statement of another counter connection at most. A draw whose
  //    counter connection cannot be had, or waits past kCounterWaitMs (a row held by a statement
  //    that is not the library's), goes on the transaction's own connection, the exclusive lock
  //    taken first;
  //  - the exclusive lock is waited for without the share (two such transactions never hold a
  //    share while waiting for each other) and without a counter row; then no other transaction
  //    takes a name it did not hold or wait for already, which the transaction reads once. A
  //    further name among those is probed: taken as a lock of the session and let go of at once,
  //    waiting for the transaction that holds it (which never waits for a name while it keeps
  //    this one waiting; it may wait for the share, a circle of two writers of one name, which
  //    the server reports as a deadlock). Any other name needs no statement. So the holder of the
  //    exclusive lock waits only for names of other transactions and for counter rows held for
  //    one statement.
  struct NameLocks {
    std::unordered_set<int64_t> held;    // the transaction's own name locks
    std::unordered_set<int64_t> probed;  // names probed under the exclusive lock
    std::unordered_set<int64_t> others;  // numbers other sessions held or waited for then
    bool shared = false;                 // the session holds everyName shared
    bool exclusive = false;              // the session holds everyName exclusive
    bool sessionName = false;  // the session holds sessionNumber (a name being waited for)
    int64_t sessionNumber = 0;
  };
  // The exclusive every-name lock for the rest of the transaction, the share given up first.
  bool holdEveryName_INT();
  bool takeNameLock_INT(int64_t number);
  bool probeNameLock_INT(int64_t number);
  bool readOthersNames_INT();
  // Runs a query of one row and reads the boolean answer (an advisory lock's try) in column.
  bool askLock_INT(const std::string& sql, int column, bool* answer);
  bool runLock_INT(const std::string& sql);

  // counters_ ready for table; false (logged) when the session or a statement cannot be had.
  bool prepareCounters_INT(const ZrbString& table);
  // Logs a failure of the counter connection; its draw falls back.
  void counterFailed_INT(const char* what, const ZrbString& reason);

  DacPtr<DacConnection> connection_;
  DacPtr<DacBulkLoader> bulkLoader_;
  // The connection text of init, for the counter connection.
  ZrbString connectionText_;
  CounterConnection counters_;
  NameLocks nameLocks_;
  // The repository's every-name lock: a hash of its prefix, apart from the numbers of names.
  int64_t everyName_ = 0;
  std::string identifierQuote_;
  // What the connection's database system does (DacTrait), asked once at init.
  bool joinParentheses_ = false;
  bool locksWholeDatabase_ = false;
  bool trimsTextEdges_ = false;
  bool wideTextColumns_ = false;
  bool dataChangingWith_ = false;
  bool advisoryXactLocks_ = false;
  bool primaryIndex_ = false;
  bool foldsNamesToLower_ = false;
  bool connectionType3_ = false;
  // The open transaction was begun read-only (beginReadTransaction).
  bool readOnly_ = false;
};

#endif  // ZORVANEX_DATAACCESS_RDA_DAC_H_
