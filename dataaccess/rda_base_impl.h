#ifndef ZORVANEX_DATAACCESS_RDA_BASE_IMPL_H_
#define ZORVANEX_DATAACCESS_RDA_BASE_IMPL_H_

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/rda_long_text.h"
#include "dataaccess/repos_data_access.h"
#include "platform/base/zrb_config.h"
#include "platform/log/zr_log.h"
#include "platform/sync/zr_atom.h"
#include "platform/sync/zr_lock.h"
#include "platform/sync/zr_singleton.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_table_create_spec_doc.h"
#include "zorvanex/zrb_string.h"

class RDA_BaseCursorImpl;
class ReposDataCursor;
class RDA_BaseStatementImpl;

// Holder kind words of the lock trace.
inline constexpr const char* kRdaHolderRepository = "REPO";
inline constexpr const char* kRdaHolderCursor = "CURS";
inline constexpr const char* kRdaHolderStatement = "STMT";

// The frame of both back ends. Every public operation takes the object's lock, runs its unlocked
// twin (the name ending in _INT) and releases the lock; code that already holds the lock calls
// only the _INT operations, the call*_INT forwarders and the unlocked cursor operations. The lock
// is recursive, so a host callback run under it may call back into the same object.
class RDA_BaseImpl : public ReposDataAccess {
 public:
  RDA_BaseImpl(const RDA_BaseImpl&) = delete;
  RDA_BaseImpl& operator=(const RDA_BaseImpl&) = delete;

  // Creates the lock, reads the configuration (table-creation specification, BASE/VALTORIN) and
  // connects the back end. Runs once: a second call is refused.
  bool init(const ZrbString& connectionOrFile, const ZrbString& prefix, bool create,
            RepositoryStatusCallback* callback);

  // ReposDataAccess, each a locked wrapper.
  ZrbString getErrorMessage() final;
  ZrbString getLastError() final;
  void release() final;
  ZrbString getTableName(std::string_view key, bool qualified, int index = -1) final;
  bool getPrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* error) final;
  ZrbString getSchema() final;
  ZrbString getIndexName(int number, const ZrbString& suffix) final;
  ZrbString getTableIndexName(const ZrbString& table, const ZrbString& columns, int ordinal) final;
  ZrbString getColumnList(std::string_view table, std::string_view alias = {}) final;
  bool beginTransaction(bool immediate = false, bool* busy = nullptr) final;
  bool beginReadTransaction() final;
  bool beginWholeTransaction(bool immediate = false) final;
  bool endTransaction(bool commit) final;
  bool inTransaction() final;
  void afterCommit(std::function<void()> action) final;
  bool lockUntilTransactionEnds(std::string_view space, const ZrbString& name) final;
  bool keepWritersOut(const ZrbString& table) final;
  bool getNextIds(const ZrbString& key, int count, ZrbDatavar* firstId, ZrbString* error) final;
  bool getNextId(const ZrbString& key, ZrbDatavar* id) final;
  ReposDataAccessCursor* paramSelect(const ZrbString& sql, ReposValueList values = {}) final;
  ReposDataAccessCursor* selectStreaming(const ZrbString& sql) final;
  bool paramExec(const ZrbString& sql, int* rowsAffected, ReposValueList values = {}) final;
  bool paramSingleton(const ZrbString& sql, int* result, ReposValueList values = {}) final;
  ReposDataAccessStatement* prepareStatement(const ZrbString& sql) final;
  bool isDacBackEnd() final;
  bool createTables(TableCreateOptions options) final;
  bool checkTables(TableCreateOptions options) final;
  bool dropTable(const ZrbString& table) final;
  void setDDLCallback(ReposDDLCallback* callback) final;
  bool createHSMIndexes(int number, int groups) final;
  bool createHCMIndexes(int number, int groups) final;
  bool createFrequencyIndexes(int number) final;
  bool dropHSMIndexes(const ZrbString& table, int number) final;
  bool dropHCMIndexes(const ZrbString& table, int number) final;
  bool dropFrequencyIndexes(const ZrbString& table, int number) final;
  int getColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) final;
  bool findColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) final;
  bool createTable(const ZrbString& table, const std::vector<ReposColumnInfo>& columns) final;
  int getMaxTextLength() final;
  bool readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) final;
  bool writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) final;
  ZrbString getIdentifierQuote() final;
  ReposDataAccessCursor* getIndexes(const ZrbString& table) final;
  bool dropIndexes(const ZrbString& table) final;
  bool createIndex(const ZrbString& table, const ZrbString& columns, const ZrbString& name) final;
  bool needsJoinParentheses() final;
  bool isSupportedDatabase() final;
  ZrbString getRepositoryUUID() final;
  bool isBulkLoadAvailable() final;
  bool bulkLoadBegin(int batchSize, const ZrbString& table,
                     const std::vector<ReposColumnInfo>* columns) final;
  bool bulkLoadRow(ReposValueList values) final;
  bool bulkLoadEnd(bool commit) final;
  bool isConnectionType3() final;
  DacConnection* getDacConnection() final;

  // The lock. acquireLock waits for the lock and takes it (always true); the trace records the
  // holder as kindWord and holderId with the caller's place in the source.
  // Without the lock trace, both are a check and the lock's own work (a count for a thread that
  // holds it already).
  bool acquireLock(const char* kindWord, int holderId,
                   std::source_location where = std::source_location::current()) {
    if (!lockingEnabled_) return true;
    if (lockTraceActive()) return acquireLockTraced(kindWord, holderId, where);
    zrLockGet(*lock_);
    lockTraced_ = false;
    return true;
  }
  void releaseLock() {
    if (!lockingEnabled_) return;
    if (lockTraced_) zrAtomSet(lockHolder_, zrAtomGet(lockHolder_), -1);
    zrLockRelease(*lock_);
  }
  bool isLockingEnabled() const { return lockingEnabled_; }
  // One process-wide counter for the ids of data accesses, cursors and statements.
  static int nextObjectId();
  int getInstanceId() const { return instanceId_; }
  ZrLogger* getLogger() const { return logger_; }
  // The general error text, also that of the statements. While the last failure is a lock lost
  // to another connection, the text says so with the engine's reason (RL1585), so that a caller
  // knows to end its transaction and try again.
  ZrbString getErrorMessage_INT() const;

  // For code that holds the lock: cursors, statements and the helpers of the back ends.
  bool getPrefix_INT(bool afterDotOnly, ZrbString* out) const;
  bool getNextIds_INT(const ZrbString& key, int count, ZrbDatavar* firstId, ZrbString* error);
  // Sets every counter the open transaction holds a block of back to the last id handed out and
  // drops the blocks (see IdBlock); the next id of each key comes from its counter. Called before
  // a statement that may move a counter: the transaction's later draws stay on its own
  // connection. The caller holds the lock.
  void giveBackIdBlocks_INT() {
    settleIdBlocks_INT(true);
    if (transactionDepth_ > 0) countersOnOwnConnection_ = true;
  }
  RDA_BaseCursorImpl* callParamSelect_INT(const ZrbString& sql, ReposValueList values = {});
  bool callParamExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values = {});
  bool callParamSingleton_INT(const ZrbString& sql, int* result, ReposValueList values = {});
  // Long texts, one body for both back ends. writeBigString_INT stores a text longer than
  // MAX_TEXT_LEN, and any text that begins as a reference does (rdaBeginsAsReference), as chunks
  // in BIGSTR, all in one transaction, and gives the reference to keep in its column (any other
  // text comes back as it is; with MAX_TEXT_LEN 0 or less every text does). readBigString_INT
  // expands a reference; a chunk query that fails part way, and a reference whose chunks are not
  // all there, fail the read, text keeping the value. A value that is no reference gives the value
  // itself, or fails (57) on a back end that reads only references.
  bool readBigString_INT(const ZrbString& value, ZrbString* text, ZrbString* error);
  bool writeBigString_INT(const ZrbString& text, ZrbString* stored, ZrbString* error);
  // writeBigString_INT over the caller's bytes, without a copy of the text: *reference receives
  // the reference (or the text itself when it is kept inline) only on success, and *id (when
  // given) the id of the chunks stored, -1 for a text kept inline. text must stay unchanged
  // meanwhile and its buffer must be NUL-terminated (a std::string's or ZrbString's).
  bool writeLongText_INT(std::string_view text, ZrbString* reference, int* id = nullptr);
  // Removes the chunks of long texts no row refers to (a statement's row that failed); a failure
  // is logged, lastError is kept.
  void deleteLongTexts_INT(const std::vector<int>& ids);
  // Whether a long text an INSERT or UPDATE binds goes to BIGSTR now (the binder asks): never
  // while the frame runs statements of its own, whose texts are keys.
  bool chunksLongTexts_INT() const { return !keepTextsInline_ && backEndChunksLongTexts_INT(); }
  // The binding's rule for a text that is written: one longer than MAX_TEXT_LEN goes to BIGSTR
  // chunks where the back end chunks long texts, and one that begins as a reference does on every
  // back end (where MAX_TEXT_LEN is above 0); the column gets the reference. The common text is
  // told apart by its length and its first byte.
  bool bindsAsLongText_INT(std::string_view text) const {
    if (rdaBeginsAsReference(text)) [[unlikely]]
      return !keepTextsInline_ && maxTextLength_ > 0;
    return static_cast<int64_t>(text.size()) > maxTextLength_ && chunksLongTexts_INT();
  }
  int getMaxTextLength_INT() const { return maxTextLength_; }
  // Logs "<back end>::<operation> [REPO<n>] sql [<sql>]" at level 1 when the logger is that
  // detailed.
  void traceSql_INT(const char* operation, const ZrbString& sql) {
    if (logger_->isEnabled(ZR_LOG_DETAIL)) traceSqlLine_INT(operation, sql);
  }
  void traceSqlLine_INT(const char* operation, const ZrbString& sql);

  // The end of a single-value query: stores the value of its row, failing (RL1345) for a value an
  // int cannot hold, which would otherwise come back as an unrelated number.
  bool storeSingleton_INT(int64_t value, int* result);
  // A single-value query that found no row (RL1053).
  bool failSingletonNoRow_INT();
  // Fails an operation this data access does not offer (RL1343 naming it).
  void failNotAvailable_INT(const char* operation);
  // Records the reason of a failure in lastError and logs it at level 5.
  void fail_INT(const ZrbString& reason,
                std::source_location where = std::source_location::current());
  // The same for a failure the engine reported; lostLock: the engine's busy answer, the lock the
  // statement needed held by another connection. The open transaction's busy flag (the one given
  // to its outermost begin) is then set, and getErrorMessage says so until the next failure.
  void failEngine_INT(const ZrbString& reason, bool lostLock,
                      std::source_location where = std::source_location::current());
  // Records the exception being handled as the reason of a failure (call from a catch block).
  void failOnException_INT(std::source_location where = std::source_location::current()) noexcept;
  // "REPO" followed by the instance id: names this object in trace lines.
  std::string traceName() const;

 protected:
  RDA_BaseImpl();
  ~RDA_BaseImpl() override;

  virtual bool init_INT(const ZrbString& connectionOrFile, const ZrbString& prefix,
                        bool create) = 0;
  virtual void close_INT() = 0;
  virtual ZrbString getTableName_INT(std::string_view key, bool qualified, int index) = 0;
  virtual ZrbString getSchema_INT() = 0;
  virtual ZrbString getIndexName_INT(int number, const ZrbString& suffix) = 0;
  // The name the library gives the index it makes over one column of a distribution table:
  // letters FRQDST (column FR_VALUE or FR_COUNT), HSM (FIELDIDX or GRPFLD<group>, group from 1)
  // or HCM (GRPFLD<group>); column is given as the library writes it, group 0 for FIELDIDX and
  // the frequency columns.
  virtual ZrbString distributionIndexName_INT(std::string_view letters, int number,
                                              std::string_view column, int group) = 0;
  // Nested transactions: only the outermost begin and end reach the engine, and the depth stays
  // true whatever fails (a failed begin opened nothing; an end without a begin is reported and
  // leaves the depth at 0). An inner end without commit makes the outermost end roll back.
  virtual bool beginTransaction_INT(bool immediate, bool* busy);
  virtual bool beginReadTransaction_INT();
  virtual bool beginWholeTransaction_INT(bool immediate);
  virtual bool endTransaction_INT(bool commit);
  // The engine's side of the outermost begin and end. A failure gives its reason; busy (when
  // given) tells that another writer held the database (an end whose commit found the database
  // busy, lostLock). An end that fails leaves no engine transaction open.
  virtual bool engineBegin_INT(bool immediate, bool* busy, ZrbString* reason) = 0;
  // The outermost begin of beginReadTransaction (see ReposDataAccess).
  virtual bool engineBeginRead_INT(ZrbString* reason) = 0;
  // The outermost begin of beginWholeTransaction; an engine without a whole kind begins its
  // ordinary one, immediate or deferred.
  virtual bool engineBeginWhole_INT(bool immediate, ZrbString* reason) {
    return engineBegin_INT(immediate, nullptr, reason);
  }
  virtual bool engineEnd_INT(bool commit, ZrbString* reason, bool* lostLock) = 0;
  bool inTransaction_INT() const { return transactionDepth_ > 0; }
  // One more transaction level; the engine's begin (engineBegin) only at the outermost. busy (when
  // given) follows the transaction to its end: it tells whether it lost a lock to another writer.
  bool beginLevel_INT(const std::function<bool(ZrbString* reason, bool* busy)>& engineBegin,
                      bool* busy);
  // The hold of the data-access lock that a begun level keeps until its end; always true.
  bool holdForTransaction_INT();
  // Runs afterCommit's actions, each guarded; called without the lock held.
  void runActions(std::vector<std::function<void()>>& actions);
  bool lockUntilTransactionEnds_INT(std::string_view space, const ZrbString& name);
  bool keepWritersOut_INT(const ZrbString& table);
  // What both locks of a transaction share: refused outside one, nothing inside a DDL script; on
  // an engine whose writer locks the whole database its write lock (taken through table), else
  // rowLock's.
  template <typename RowLock>
  bool lockForTransaction_INT(std::string_view table, RowLock&& rowLock);
  // The lock of keepWritersOut on an engine whose writer locks rows (see there); false with
  // lastError when the engine failed. The frame's takes none.
  virtual bool lockTableAgainstWriters_INT(const ZrbString& /*table*/) { return true; }
  // The lock of lockUntilTransactionEnds on an engine that locks rows, number standing for the
  // repository's name (see lockNumber); held until the engine transaction ends. False with
  // lastError when the engine failed. The frame's takes none.
  virtual bool lockNumberUntilTransactionEnds_INT(int64_t /*number*/) { return true; }
  // Lets go of whatever the transaction that just ended still holds of the name locks (locks of
  // the session, which the engine's end keeps); called after every outermost end.
  virtual void endNumberLocks_INT() {}
  // Called inside a transaction before it moves an id counter on its own connection, where the
  // counter's row then stays held until the transaction ends. False with lastError when the
  // engine failed. The frame's takes nothing (see RDA_DAC::NameLocks).
  virtual bool prepareOwnCounterMove_INT() { return true; }
  // Rolls back a transaction left open (every level of it), as an outermost end would, so that
  // nothing of it outlives the data access while another holder keeps the connection.
  void abandonTransaction_INT();
  // A lock number for parts joined: FNV-1a, the same in every process and on every machine,
  // which a hash of the standard library does not promise.
  static int64_t lockNumber(std::initializer_list<std::string_view> parts);
  // The lock of lockUntilTransactionEnds on an engine whose writer locks the whole database: its
  // write lock, taken now when the open transaction was begun without it, through the table of
  // key table. The frame's takes none.
  virtual bool holdWriteLock_INT(std::string_view /*table*/) { return true; }
  // One-off statements: prepared, bound (one binder for both back ends), run and released.
  // Clears the last error and traces a query; false, with the failure set, while the data access
  // writes a DDL script, which reads nothing.
  bool startQuery_INT(const char* operation, const ZrbString& sql);
  RDA_BaseCursorImpl* paramSelect_INT(const ZrbString& sql, ReposValueList values);
  bool paramExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values);
  bool paramSingleton_INT(const ZrbString& sql, int* result, ReposValueList values);
  ReposDataAccessStatement* prepareStatement_INT(const ZrbString& sql);
  // The back end's statement over sql, not yet traced; null with the reason in lastError.
  virtual RDA_BaseStatementImpl* newStatement_INT(const ZrbString& sql) = 0;
  // The cursor of selectStreaming; an engine whose cursors read row by row anyway runs it as a
  // one-off query.
  virtual RDA_BaseCursorImpl* streamingSelect_INT(const ZrbString& sql) {
    return selectOneOff_INT(sql, {});
  }
  // While statements are written to a DDL script instead of run: an execution hands its text
  // with the values written in to the script; queries and prepared statements are refused
  // (1161), and a single-value query answers false with lastError empty.
  virtual bool inDdlScriptMode_INT() const { return false; }
  // Whether the back end keeps long texts in chunks; one whose columns hold any text whole does
  // not.
  virtual bool backEndChunksLongTexts_INT() const = 0;
  // Reading a value that is no long-text reference (or with MAX_TEXT_LEN 0 or less): false gives
  // the value back as its own text; true fails (57, 740).
  virtual bool readsOnlyReferences_INT() const = 0;
  // Whether chunks are wrapped in guards because the engine trims white space at their edges.
  virtual bool guardsChunks_INT() const { return false; }
  // Stores the chunks of one long text as BIGSTR rows (id, 0, 1, ...) inside the transaction the
  // caller holds. The frame runs one prepared INSERT per chunk; a back end whose connection loads
  // in bulk sends them all in one statement.
  virtual bool writeChunks_INT(const ZrbDatavar& id, std::vector<std::string>& chunks);
  // Appends the chunks stored under id to *gathered in sequence order (guards removed). False
  // with lastError set when the read fails, also part way, and when the chunks are not all there
  // (none, or a gap in their sequence: RL1961 names the reference and the chunk table).
  bool gatherChunks_INT(int id, std::string* gathered);
  // Finishes every kept one-off statement (see paramExec_INT), the id blocks given back first.
  // Called before anything that may change the schema and before the back end closes.
  void dropKeptStatements_INT();
  // Whether sql is one of the statements with which getNextIds_INT reads and moves a counter.
  bool isIdAllocationStatement_INT(const ZrbString& sql) const;
  // count ids of key (-1: one) for getNextIds and getNextId: inside a transaction of a back end
  // that draws blocks, from a block reserved at once (see IdBlock); otherwise the counter is read
  // and moved each time (getNextIds_INT).
  bool takeIds_INT(const ZrbString& key, int count, ZrbDatavar* firstId, ZrbString* error);
  // Whether a transaction draws its ids in blocks (see IdBlock).
  virtual bool drawsIdBlocks_INT() const { return true; }
  // Gives every block back (commit only) and forgets them. A back end calls it as its
  // transaction ends, before the engine's commit or rollback.
  void settleIdBlocks_INT(bool giveBack);
  // Whether sql names the id counter table (in any case): a statement that may move a counter,
  // before which the blocks go back (see IdBlock), unless it is one of the allocation's own.
  bool namesIdCounters_INT(const ZrbString& sql) const;
  // The id of the next long text, from the BIGSTR counter.
  bool reserveLongTextId_INT(ZrbDatavar* id) {
    return takeIds_INT(ZrbString("BIGSTR"), -1, id, nullptr);
  }
  // Name of the back end class in trace lines ("RDA_Sqlite", "RDA_DAC").
  virtual const char* backEndTraceName() const = 0;
  virtual bool isDacBackEnd_INT() = 0;
  // Table and index DDL of the catalogue and table sets, written by each back end.
  virtual bool createTables_INT(const TableCreateOptions& options) = 0;
  virtual bool checkTables_INT(const TableCreateOptions& options) = 0;
  virtual bool dropTable_INT(const ZrbString& table) = 0;
  void setDDLCallback_INT(ReposDDLCallback* callback) { ddlCallback_ = callback; }
  virtual bool createHSMIndexes_INT(int number, int groups) = 0;
  virtual bool createHCMIndexes_INT(int number, int groups) = 0;
  virtual bool dropHSMIndexes_INT(const ZrbString& table, int number) = 0;
  virtual bool dropHCMIndexes_INT(const ZrbString& table, int number) = 0;
  virtual bool dropFrequencyIndexes_INT(const ZrbString& table, int number) = 0;
  virtual bool createFrequencyIndexes_INT(int number) = 0;
  virtual int getColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) = 0;
  virtual bool findColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) = 0;
  virtual bool createTable_INT(const ZrbString& table,
                               const std::vector<ReposColumnInfo>& columns) = 0;
  virtual ZrbString getIdentifierQuote_INT() = 0;
  virtual ReposDataAccessCursor* getIndexes_INT(const ZrbString& table) = 0;
  virtual bool dropIndexes_INT(const ZrbString& table) = 0;
  virtual bool createIndex_INT(const ZrbString& table, const ZrbString& columns,
                               const ZrbString& name) = 0;
  virtual bool needsJoinParentheses_INT() = 0;
  virtual bool isSupportedDatabase_INT() = 0;
  // Bulk load. The frame checks the table and the columns (names formatted into SQL must be
  // identifiers), keeps the load in a transaction of its own (nested in one already open) and
  // ends it: end(true) finishes the back end's writer and commits; end(false), a failed row and a
  // new begin discard the writer and roll the load back. The back end opens, feeds, finishes and
  // discards its writer (bulkWriter*_INT); a failure records its reason through fail_INT. A back
  // end without a writer refuses the load (RL1343).
  virtual bool isBulkLoadAvailable_INT() { return false; }
  bool bulkLoadBegin_INT(int batchSize, const ZrbString& table,
                         const std::vector<ReposColumnInfo>* columns);
  bool bulkLoadRow_INT(ReposValueList values);
  bool bulkLoadEnd_INT(bool commit);
  // table is a valid identifier, or schema '.' identifier; columns are valid identifiers.
  virtual bool bulkWriterOpen_INT(int batchSize, std::string_view schema, std::string_view table,
                                  const std::vector<ReposColumnInfo>& columns);
  // One value per column, in column order.
  virtual bool bulkWriterAddRow_INT(ReposValueList values);
  virtual bool bulkWriterFinish_INT();
  // Drops the writer and what it still holds; safe when none is open.
  virtual void bulkWriterDiscard_INT() {}
  virtual bool isConnectionType3_INT() = 0;
  // Whether a writer locks the whole database (a SQLite file) rather than the rows it changes.
  virtual bool writerLocksDatabase_INT() const = 0;
  // Whether the engine moves an id counter and gives back its new value in one statement
  // (UPDATE ... RETURNING), saving a round trip per allocation.
  virtual bool movesCounterInOneStatement_INT() const { return false; }
  // Inside a transaction on a server, ids are drawn through a connection of the back end's own
  // for counters, each move committed at once: the transaction never holds a counter row, so two
  // writers of different rows never wait for each other's counters (whose rows they would take
  // in any order). reserveIdsApart_INT moves the counter of key in table by count (making it
  // when missing) and gives the first id; setCounterApart_INT sets it to value where it stands
  // at guard. Either fails (the reason logged) when that connection cannot be had or the counter
  // is busy past a short wait, and the draw then falls back to the transaction's own
  // connection. The frame's fail at once.
  virtual bool drawsIdsApart_INT() const { return false; }
  virtual bool reserveIdsApart_INT(const ZrbString& /*table*/, const ZrbString& /*key*/,
                                   int64_t /*count*/, int64_t* /*firstId*/) {
    return false;
  }
  virtual bool setCounterApart_INT(const ZrbString& /*table*/, const ZrbString& /*key*/,
                                   int64_t /*value*/, int64_t /*guard*/) {
    return false;
  }
  virtual DacConnection* getDacConnection_INT() = 0;

  // The commands of the table-creation specification for a table or an index, run in order in
  // place of the generated DDL: true when at least one ran. A command that fails ends the run
  // with false (its reason logged), and the caller falls back to its own statement.
  bool runCreateSpecTableCommands(const ZrbString& dbmsName, const ZrbString& schema,
                                  const ZrbString& table, const ZrbString& fieldList);
  bool runCreateSpecIndexCommands(const ZrbString& dbmsName, const ZrbString& schema,
                                  const ZrbString& table, const ZrbString& indexName,
                                  const ZrbString& fieldList);
  // Runs the commands a table-creation document gave (null: it gave none and logs why).
  bool runCreateSpecCommands_INT(ZrTableCreateNS::ZrCommandCursor* commands);
  // The list getIndexes hands out, columns "name" and "field", rewound: fill adds a row per index
  // and returns whether it read the engine's listing to its end. Null with RL index-list-read
  // error as lastError when it did not.
  ReposDataAccessCursor* indexList_INT(const std::function<bool(ReposDataCursor&)>& fill);

  // Runs body under the lock as holder "REPO"; an exception becomes a failure (failure returned,
  // reason in lastError).
  template <typename Result, typename Body>
  Result locked(Result failure, Body&& body,
                std::source_location where = std::source_location::current());
  template <typename Body>
  void lockedVoid(Body&& body, std::source_location where = std::source_location::current());

  // Runs body (returning bool) in a transaction of its own that takes the write lock first, or in
  // the transaction already open. A failure rolls the own transaction back and keeps body's reason
  // in lastError.
  template <typename Body>
  bool runInTransaction_INT(Body&& body);
  // Runs a batch of DDL (body returning bool) in one transaction of its own when none is open,
  // and commits whatever ran, also when body failed: the statements that ran stay, as they would
  // one by one, at the cost of one commit rather than one per statement.
  template <typename Body>
  bool runDdlBatch_INT(Body&& body);

  ZrbString errorMessage_;  // the general error text, fixed once init has begun
  ZrbString prefix_;
  ZrbString lastError_;
  int maxTextLength_ = 255;
  int transactionDepth_ = 0;
  // Ids of one counter key in the open transaction. Each move of a counter is a read and an
  // UPDATE of its own, and on a server every move adds a row version the server walks on each
  // later read of that row until the transaction ends, so one move per id makes a transaction
  // that draws many ids of one key (inserts, long texts) slow, on a server slower as it grows.
  // Inside a transaction the first id of a key moves its counter by one; from the second on a
  // block of ids is reserved at once and handed out in turn. On a file nobody else can move the
  // counter meanwhile (the transaction holds the write lock); on a server the blocks come through
  // the counter connection (drawsIdsApart_INT), so another allocator goes on past them. Before the
  // commit the counter is set back to the last id handed out where it still stands at the
  // block's end, so without another allocator it ends where one move per id would have left it.
  // A rollback takes the blocks back with everything else (on a server: see ApartRun). Before
  // DDL, or a statement naming the counter table, the counters are set back and the blocks
  // dropped: such a statement sees each counter where one move per id would have left it, and
  // what it does to them holds.
  struct IdBlock {
    int64_t next = 0;      // the next id to hand out
    int64_t reserved = 0;  // the last id of the block, where the block left the counter
    bool drawn = false;    // an id of the key was drawn in this transaction
    bool apart = false;    // the block came through the counter connection (drawsIdsApart_INT)
    int64_t left() const { return next != 0 && next <= reserved ? reserved - next + 1 : 0; }
  };
  // Sets the counter of key back to the last id its block handed out, guarded on the block's
  // end, and empties the block. lastError is kept.
  void giveBackIds_INT(const std::string& key, IdBlock& block);
  std::map<std::string, IdBlock, std::less<>> idBlocks_;  // by counter key
  // An inner end without commit dooms the transaction: its outermost end rolls back.
  bool rollbackOnly_ = false;
  // The busy flag the outermost begin of the open transaction was given (null: none); set when a
  // statement or the commit of the transaction loses a lock to another connection. The caller
  // keeps it valid until the transaction ends.
  bool* transactionBusy_ = nullptr;
  // The lastError of the last lock lost to another connection; null when none was lost since.
  ZrbString lostLockError_;
  // afterCommit's actions: held while a transaction is open, moved to committedActions_ when the
  // outermost level commits (dropped when it does not), and run by endTransaction once it has
  // let go of the lock. Read and written only while the lock is held.
  std::vector<std::function<void()>> heldActions_;
  std::vector<std::function<void()>> committedActions_;
  // Set while the frame runs statements of its own (id allocation): their texts are keys, bound
  // as they are and never stored as long texts.
  bool keepTextsInline_ = false;
  // The number of columns of the open bulk load; 0 when none is open.
  int bulkLoadColumns_ = 0;
  RepositoryStatusCallback* statusCallback_ = nullptr;
  ReposDDLCallback* ddlCallback_ = nullptr;
  ZrLogger* logger_;
  ZrTableCreateNS::ZrCreateSpecDocPtr createSpec_;
  int instanceId_ = -1;

 private:
  friend struct RDA_Discard;

  // One read and move of an id counter (getNextIds_INT).
  enum class IdAttempt { kReserved, kMovedFirst, kMissing, kNullCounter, kUnreadable, kFailed };
  struct IdStatements {
    ZrbString select;
    ZrbString update;
    ZrbString readAndMove;  // both in one statement, where the engine offers it; else null
    ZrbString insert;       // the counter row of a key that has none
  };
  // The statements of the counter table named table, made once per table name.
  const IdStatements& idStatements_INT(const ZrbString& table);
  ZrbString idStatementsTable_;  // the table idStatements_ were made for; null before the first
  bool idStatementsAtOnce_ = false;
  IdStatements idStatements_;
  IdAttempt tryReserveIds_INT(const IdStatements& statements, const ZrbDatavar& key, int64_t count,
                              ZrbDatavar* firstId);
  IdAttempt tryReserveIdsAtOnce_INT(const IdStatements& statements, const ZrbDatavar& key,
                                    int64_t count, ZrbDatavar* firstId);
  // Ids drawn in the open transaction through the back end's own connection for counters
  // (reserveIdsApart_INT), per key: the first id of the last unbroken run of draws and the end
  // of the last one. A rollback sets the counter back to before the run when it still stands at
  // its end, as the engine's rollback would have.
  struct ApartRun {
    int64_t first = 0;
    int64_t reserved = 0;
  };
  std::map<std::string, ApartRun, std::less<>> apartRuns_;
  // Set once the open transaction moved a counter on its own connection (a statement naming the
  // counter table, or a draw there): its later draws stay there, as the counter connection would
  // wait for the row this transaction holds.
  bool countersOnOwnConnection_ = false;
  // After the outermost end: a rollback sets the counters drawn apart back (see ApartRun); the
  // runs and the flag above are forgotten either way.
  void endApartDraws_INT(bool rolledBack);
  // Ends the open bulk load without storing it: discards the writer, rolls the load back.
  void bulkLoadAbandon_INT();
  void releaseBulkLoadHold_INT();

  // One-off queries (WITH ones too) and INSERT, UPDATE and DELETE statements kept prepared after
  // their run, by text: the stores and the frame run the same few statements over and over, and
  // preparing, binding records and disposing cost more than running them again. A query's cursor
  // shares the engine statement; the next run takes it back once the cursor is gone (or prepares
  // another while it is open). A statement that fails is finished rather than kept; one in use (a
  // bind that runs statements of its own) is never handed out a second time nor dropped while used.
  struct KeptStatement {
    ZrbString sql;
    size_t hash = 0;
    RDA_BaseStatementImpl* statement = nullptr;  // null: a free slot
    uint64_t lastUse = 0;
    bool inUse = false;
    bool retired = false;  // dropped while in use: finished when its run ends
  };
  static constexpr size_t kMaxKeptStatements = 32;
  static constexpr size_t kNotKept = static_cast<size_t>(-1);
  // Runs a one-off statement: run(statement, kept) binds and runs it, giving failure when it
  // fails. A query or row change runs on its kept statement (kept tells whether it stays kept,
  // so a query's cursor must leave it the engine statement); any other statement is prepared for
  // the run and finished, and one that may change the schema (CREATE, DROP, ALTER) finishes the
  // kept statements first.
  template <typename Result, typename Run>
  Result runOneOff_INT(const ZrbString& sql, Result failure, Run&& run);
  // A one-off query's cursor (paramSelect_INT without the trace and script checks).
  RDA_BaseCursorImpl* selectOneOff_INT(const ZrbString& sql, ReposValueList values);
  // The kept statement of sql, marked in use, or a new one, kept when a slot is free or can be
  // freed; *slot receives its slot or kNotKept. Null with lastError set when sql cannot be
  // prepared.
  RDA_BaseStatementImpl* takeKeptStatement_INT(const ZrbString& sql, size_t* slot);
  // Ends a run of a statement takeKeptStatement_INT gave: keeps it for the next run when it
  // succeeded, finishes it otherwise (and when it is not kept).
  void giveBackStatement_INT(RDA_BaseStatementImpl* statement, size_t slot, bool succeeded);
  std::array<KeptStatement, kMaxKeptStatements> keptStatements_{};
  uint64_t keptStatementClock_ = 0;
  bool initLocked(const ZrbString& connectionOrFile, const ZrbString& prefix, bool create,
                  RepositoryStatusCallback* callback);
  void loadCreateSpec(const ZrbConfigOptions& options);
  void decideLocking(const ZrbConfigOptions& options);
  bool lockTraceActive() const { return lockTraceLogger_->getLevel() <= ZR_LOG_DETAIL; }
  // acquireLock while the lock trace is on: the holder is recorded and a wait is logged.
  bool acquireLockTraced(const char* kindWord, int holderId, std::source_location where);

  RepositorySingleton singletonGuard_;
  std::unique_ptr<ZrLock> lock_;
  bool lockingEnabled_ = false;
  // Holds of the lock kept by beginTransaction until the matching endTransaction, on the thread
  // that began; read and written only while the lock is held.
  int transactionHolds_ = 0;
  // Whether an open bulk load keeps one of those holds (taken by bulkLoadBegin, given back when
  // the load ends in any way), so other threads' statements never run inside the load.
  bool bulkLoadHeld_ = false;
  DefaultStatusCallback defaultCallback_;
  ZrLogger* lockTraceLogger_;
  // The recorded holder of the lock trace. The trace is a diagnostic: it may name a holder that
  // has already gone, so the record is read and written without the lock (each part atomically).
  ZrAtom lockHolder_{-1};
  std::atomic<const char*> lockHolderName_{""};
  std::atomic<const char*> lockHolderFile_{""};
  std::atomic<int> lockHolderLine_{-1};
  // Whether the last acquire recorded its holder; written and read only while the lock is held.
  bool lockTraced_ = false;
};

// Frees a data access that never finished init (the factories' failure path), without release.
struct RDA_Discard {
  void operator()(RDA_BaseImpl* dataAccess) const { delete dataAccess; }
};

// Sets a flag for a scope and puts back what it held.
class RDA_FlagScope {
 public:
  explicit RDA_FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~RDA_FlagScope() { flag_ = saved_; }
  RDA_FlagScope(const RDA_FlagScope&) = delete;
  RDA_FlagScope& operator=(const RDA_FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Holds the lock of a data access for a scope.
class RDA_LockScope {
 public:
  RDA_LockScope(RDA_BaseImpl& owner, const char* kindWord, int holderId, std::source_location where)
      : owner_(owner) {
    owner_.acquireLock(kindWord, holderId, where);
  }
  ~RDA_LockScope() { owner_.releaseLock(); }
  RDA_LockScope(const RDA_LockScope&) = delete;
  RDA_LockScope& operator=(const RDA_LockScope&) = delete;

 private:
  RDA_BaseImpl& owner_;
};

// Runs body under the owner's lock as the given holder; an exception becomes a failure recorded
// on the owner. The wrapper of every public operation of data accesses, cursors and statements.
template <typename Result, typename Body>
Result rdaLocked(RDA_BaseImpl& owner, const char* kindWord, int holderId, Result failure,
                 Body&& body, std::source_location where) {
  RDA_LockScope scope(owner, kindWord, holderId, where);
  try {
    return body();
  } catch (...) {
    owner.failOnException_INT(where);
    return failure;
  }
}

template <typename Result, typename Body>
Result RDA_BaseImpl::locked(Result failure, Body&& body, std::source_location where) {
  return rdaLocked(*this, kRdaHolderRepository, instanceId_, std::move(failure),
                   std::forward<Body>(body), where);
}

template <typename Body>
bool RDA_BaseImpl::runInTransaction_INT(Body&& body) {
  if (transactionDepth_ > 0) return body();
  bool busy = false;
  if (!beginTransaction_INT(true, &busy)) return false;
  if (body()) return endTransaction_INT(true);
  const ZrbString reason = lastError_;
  endTransaction_INT(false);
  lastError_ = reason;
  return false;
}

template <typename Body>
bool RDA_BaseImpl::runDdlBatch_INT(Body&& body) {
  if (transactionDepth_ > 0) return body();
  bool busy = false;
  if (!beginTransaction_INT(true, &busy)) {
    lastError_.setNull();
    return body();
  }
  const bool done = body();
  const ZrbString reason = lastError_;
  const bool committed = endTransaction_INT(true);
  if (!done) {
    lastError_ = reason;
    return false;
  }
  return committed;
}

template <typename Body>
void RDA_BaseImpl::lockedVoid(Body&& body, std::source_location where) {
  rdaLocked(
      *this, kRdaHolderRepository, instanceId_, true,
      [&body] {
        body();
        return true;
      },
      where);
}

#endif  // ZORVANEX_DATAACCESS_RDA_BASE_IMPL_H_
