#ifndef ZORVANEX_DATAACCESS_REPOS_DATA_ACCESS_H_
#define ZORVANEX_DATAACCESS_REPOS_DATA_ACCESS_H_

// The data access: the one interface through which every SQL statement of the system runs. One
// object belongs to one opened repository, which makes it through createRepositoryDataAccess and
// ends it with release() after every cursor and statement it handed out has been released.
//
// Values never travel inside SQL text: they are bound to '?' markers, counted from 0, in order,
// from one list of StatementParam (statement_param.h) that may be written in the call itself:
// paramExec(sql, nullptr, {id, name, someDate}). The number of values must equal the number of
// markers (RL1340) on every back end. A text longer than MAX_TEXT_LEN that an INSERT or the SET
// part of an UPDATE writes is stored as a long text (BIGSTR) where the back end keeps long texts
// in chunks, and so is such a text that begins as a long-text reference does
// ("_~_zorvanexRef_") on every back end, so that it reads back as written; a filter value
// (SELECT, DELETE, WHERE) is always bound as it is.
// Every operation is serialised by the object's lock, so many threads may share one object.
// Failures are reported by the result (false, null, 0); getLastError() gives the reason, which
// the failing operation has also logged at level 5, while getErrorMessage() is one fixed text
// (RL1584), or RL1585 with the reason while the last failure is a lock lost to another connection.

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "catalog/table_create_options.h"
#include "dataaccess/statement_param.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class DacConnection;

// One column of a column list: the columns of an existing table, of a table created outside the
// catalogue, or of a bulk load.
struct ReposColumnInfo {
  ZrbString name;            // at most 255 characters
  int type = ZRB_TYPE_NONE;  // zrbType
  int length = 0;
  bool isKey = false;
};

// A prepared statement with '?' markers, run any number of times. Every marker is bound again
// before each execute or select; a run with a marker left unbound since the previous run is
// refused (RL1341), so no value of an earlier row can slip into the next. After a select the
// cursor owns the engine statement and the statement object can only be released. Its operations
// take the lock of the data access that prepared it, so any thread may call them; failures are
// reported by the result, the reason in the data access's getLastError().
class ReposDataAccessStatement {
 protected:
  virtual ~ReposDataAccessStatement() = default;

 public:
  // Declares the zrbType and length of marker index (used by database connections; a SQLite file
  // keeps nothing of it).
  virtual void setParameterInfo(int index, int type, int length) = 0;
  // Binds one value (typed as a StatementParam made from it), without declaring it again.
  virtual bool setParameter(int index, const ZrbDatavar* value) = 0;
  // Declares and binds every marker from values in one call under one lock; false (RL1340) when
  // the number of values is not the number of markers, or when a value is refused.
  virtual bool bindAll(ReposValueList values) = 0;
  virtual bool execute() = 0;
  // bindAll(values) and execute() under one lock: the call for a statement run once per row.
  // Fails as the first of the two that fails, leaving the statement as that one leaves it.
  virtual bool executeWith(ReposValueList values) { return bindAll(values) && execute(); }
  virtual ReposDataAccessCursor* select() = 0;
  // The data access's general error text.
  virtual ZrbString getErrorMessage() = 0;
  virtual void release() = 0;
};

using ReposStatementPtr = ZrReleasePtr<ReposDataAccessStatement>;

class ReposDataAccess {
 protected:
  virtual ~ReposDataAccess() = default;

 public:
  // The general error text (one fixed catalogue message; RL1585 with the engine's reason while the
  // last failure is a lock lost to another connection) and the reason of the last failure.
  virtual ZrbString getErrorMessage() = 0;
  virtual ZrbString getLastError() = 0;
  // Closes the file or connection and frees the object. A transaction left open is rolled back
  // and every lock taken in it let go of first, also while a connection handle keeps the session.
  virtual void release() = 0;

  // Physical name of a logical table key; index >= 0 is appended (FRQDST12); qualified adds the
  // owner and identifier quotes where the back end uses them.
  virtual ZrbString getTableName(std::string_view key, bool qualified, int index = -1) = 0;
  // The table prefix, or its part after the first dot; always true.
  virtual bool getPrefix(bool afterDotOnly, ZrbString* prefix, ZrbString* error) = 0;
  virtual ZrbString getSchema() = 0;
  virtual ZrbString getIndexName(int number, const ZrbString& suffix) = 0;
  // The name the library gives an index of a distribution table (the key FRQDST<n>, HSM<n> or
  // HCM<n>) over columns (as createIndex takes them): over one column the library indexes itself
  // (FR_VALUE, FR_COUNT, FIELDIDX, GRPFLD<g>), the name it gives that index; else the
  // repository's index name for the key and ordinal (getIndexName(ordinal, "<key>_")). Either
  // holds the repository's prefix, the table and its number, so no two tables' indexes share one.
  virtual ZrbString getTableIndexName(const ZrbString& table, const ZrbString& columns,
                                      int ordinal) = 0;
  // The columns of a catalogue table joined by ", " (each preceded by alias and '.' when an alias
  // is given), or "*" for a table in neither catalogue.
  virtual ZrbString getColumnList(std::string_view table, std::string_view alias = {}) = 0;

  // Transactions nest: only the outermost end commits or rolls back, and an inner end without
  // commit makes the outermost end roll back. busy (when given) is set false by the begin and true
  // when another connection holds the lock the transaction needs: an immediate begin that fails,
  // or, given to the outermost begin, a statement or commit of the transaction that fails for it
  // later (the flag stays the caller's and valid until the end); the caller ends the transaction
  // and tries it again.
  // The thread that begins keeps the data-access lock until it ends the outermost level: other
  // threads' calls wait for the end. Begin and end on the same thread.
  virtual bool beginTransaction(bool immediate = false, bool* busy = nullptr) = 0;
  // Begins a transaction for reading: every read until its end sees the repository as of one
  // moment, whatever other connections commit meanwhile (on PostgreSQL REPEATABLE READ READ ONLY,
  // where a write fails; on a SQLite file a deferred transaction whose shared lock, taken at
  // once, keeps writers from committing until it ends). Inside an open transaction it nests in
  // that one, which then decides what is seen. Ended by endTransaction; held like any other.
  virtual bool beginReadTransaction() = 0;
  // Begins a transaction that its caller ends without commit at the first failed call inside
  // it: on PostgreSQL its statements run without the per-statement savepoint that lets an
  // ordinary transaction go on after a failure, so after a failure every statement of it fails
  // and only the rollback ends it (a commit fails and rolls back). Code that goes on after a
  // failure it expects uses beginTransaction. Inside an open transaction it nests in that one,
  // whose kind then holds; on a SQLite file it is an ordinary deferred transaction. Ended by
  // endTransaction; held like any other. immediate is beginTransaction's: on a SQLite file the
  // write lock is taken by the begin.
  virtual bool beginWholeTransaction(bool immediate = false) = 0;
  virtual bool endTransaction(bool commit) = 0;
  virtual bool inTransaction() = 0;
  // Runs action once the outermost transaction open now commits, or at once when none is open
  // (on the calling thread, without the data-access lock held); a rollback, a failed commit or
  // the data access's release drops it unrun. What a transaction announces (change events) thus
  // reaches no one for writes that were undone. Actions run in the order given; an exception
  // from one is caught and logged, and the others still run.
  virtual void afterCommit(std::function<void()> action) = 0;
  // Makes writers of one name take turns: from now until the open transaction ends, another
  // connection that asks for the same name (in the same space, a table key say) waits. Writers
  // that read before they write, such as a count followed by an insert or an update, then run one
  // after the other instead of both acting on the same read. Where a writer locks the whole
  // database (a SQLite file) the write lock orders them: a transaction begun immediate holds it
  // already, one begun deferred takes it now (space must then name a table key; waiting within
  // the busy timeout, or failing at once with the engine's busy reason once the transaction has
  // read, as waiting could then deadlock). On PostgreSQL the repository (owner and table
  // prefix), space and name are hashed (64 bits) to one transaction-scoped advisory lock of their
  // own, so writers of different names, or of different repositories, do not wait for each
  // other; past some dozens of names (the server's lock table is bounded) a transaction waits
  // for every name of its repository at once, that is for the repository's other writers to end
  // or wait, and until its end their new names wait for it (see RDA_DAC::NameLocks). A thread
  // holding open transactions on two data accesses of one PostgreSQL repository thus waits for
  // itself when the second holds every name (past those names, or drawing ids on its own
  // session): the first keeps its share until that thread ends it, and the server sees no
  // deadlock. Inside a DDL script it does nothing. False, with the reason in getLastError(),
  // outside a transaction (RL1346) or when the lock cannot be taken.
  virtual bool lockUntilTransactionEnds(std::string_view space, const ZrbString& name) = 0;
  // Keeps other connections' writers out of the table of key table from now until the open
  // transaction ends, while readers go on reading it: what the transaction reads of the table
  // after this call is every row the table holds until the transaction ends, so rows read and
  // then deleted or dropped in the same transaction are all the rows that go. On a SQLite file the
  // file's write lock (held already by a transaction begun immediate, and by one through the
  // connection library, whose begin takes it; taken now by a deferred one, as
  // lockUntilTransactionEnds takes it); on PostgreSQL LOCK TABLE ... IN SHARE ROW EXCLUSIVE MODE,
  // which a writer's INSERT, UPDATE or DELETE of the table, and another transaction keeping
  // writers out of it, wait for (under their lock_timeout). The open transaction's thread holds
  // the data-access lock already, so the object's other threads wait too. Inside a DDL script it
  // does nothing. False, with the reason in getLastError(), outside a transaction (RL1346) or when
  // the lock cannot be had (the table missing, a wait given up: the busy flag as for a
  // statement); the caller then ends the transaction without commit.
  virtual bool keepWritersOut(const ZrbString& table) = 0;

  // Reserves ids from the counter of key (one when count <= 0); firstId receives the first.
  // Inside a transaction on PostgreSQL the ids are drawn through a second session of the data
  // access, committed at once: the transaction holds no counter row, another writer of the key
  // goes on past the ids it reserved, and a rollback sets the counter back only while no other
  // allocator moved it since.
  virtual bool getNextIds(const ZrbString& key, int count, ZrbDatavar* firstId,
                          ZrbString* error) = 0;
  virtual bool getNextId(const ZrbString& key, ZrbDatavar* id) = 0;

  // Queries and statements over one list of values (see above). A NULL takes the type of its
  // StatementParam. paramSelect hands out a cursor the caller releases (null on failure);
  // paramSingleton gives the first column of the first row as an integer, and no row is a
  // failure (RL1053). The statement of a query or row change stays prepared for the next call with
  // the same text (a cursor handed out does not hold it); statements that may change the schema
  // finish the kept ones first.
  virtual ReposDataAccessCursor* paramSelect(const ZrbString& sql, ReposValueList values = {}) = 0;
  // A query without values over a result of any size (a whole distribution table): its cursor
  // reads the rows from the engine as it goes, where paramSelect may hold a whole result in
  // memory (a server's). On a server the rows come through a cursor of the session: opened inside
  // a transaction it ends with it. Null on failure; the caller releases the cursor.
  virtual ReposDataAccessCursor* selectStreaming(const ZrbString& sql) = 0;
  virtual bool paramExec(const ZrbString& sql, int* rowsAffected, ReposValueList values = {}) = 0;
  virtual bool paramSingleton(const ZrbString& sql, int* result, ReposValueList values = {}) = 0;
  // A prepared statement the caller releases before the data access; null on failure.
  virtual ReposDataAccessStatement* prepareStatement(const ZrbString& sql) = 0;
  virtual bool isDacBackEnd() = 0;

  // DDL of the catalogue and table sets.
  virtual bool createTables(TableCreateOptions options) = 0;
  virtual bool checkTables(TableCreateOptions options) = 0;
  virtual bool dropTable(const ZrbString& table) = 0;
  virtual void setDDLCallback(ReposDDLCallback* callback) = 0;
  virtual bool createHSMIndexes(int number, int groups) = 0;
  virtual bool createHCMIndexes(int number, int groups) = 0;
  virtual bool createFrequencyIndexes(int number) = 0;
  virtual bool dropHSMIndexes(const ZrbString& table, int number) = 0;
  virtual bool dropHCMIndexes(const ZrbString& table, int number) = 0;
  virtual bool dropFrequencyIndexes(const ZrbString& table, int number) = 0;
  // Appends the columns of a table; the size of the list afterwards, 0 on failure.
  virtual int getColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) = 0;
  // The same list for a table that may be missing, read from the engine's own catalogue: a table
  // that does not exist appends nothing and is no failure (no error, nothing logged). False only
  // when the lookup itself failed (the reason in getLastError, logged).
  virtual bool findColumns(const ZrbString& table, std::vector<ReposColumnInfo>& columns) = 0;
  virtual bool createTable(const ZrbString& table, const std::vector<ReposColumnInfo>& columns) = 0;

  // Long texts: the longest text a column holds inline; a reference is expanded to its text, and
  // a long text (or one that begins as a reference does) is stored in chunks with its reference
  // given back to keep in the column as it is, written past the binding (a bound text of the
  // reference form is stored as a long text again).
  virtual int getMaxTextLength() = 0;
  virtual bool readBigString(const ZrbString& value, ZrbString* text, ZrbString* error) = 0;
  virtual bool writeBigString(const ZrbString& text, ZrbString* stored, ZrbString* error) = 0;

  virtual ZrbString getIdentifierQuote() = 0;
  // Cursor with the columns "name" and "field", one row per index column.
  virtual ReposDataAccessCursor* getIndexes(const ZrbString& table) = 0;
  virtual bool dropIndexes(const ZrbString& table) = 0;
  // One index over columns: a column, or several joined by ", " (a server orders them as the
  // table does). name null: the back end names the index.
  virtual bool createIndex(const ZrbString& table, const ZrbString& columns,
                           const ZrbString& name) = 0;
  virtual bool needsJoinParentheses() = 0;
  virtual bool isSupportedDatabase() = 0;
  // I_UUID of the repository's INFO row; empty when there is none.
  virtual ZrbString getRepositoryUUID() = 0;

  // Bulk load of one table: begin, rows (one value per column, in column order), end. Available
  // tells whether the connection has a loader; where it has none, callers use a prepared INSERT,
  // though begin, row and end still work (a SQLite file runs them as one reused INSERT). table is
  // an unqualified physical name (taken in the owner's schema) or schema.name; table and column
  // names must be identifiers. The load is a transaction of its own, nested in one already open:
  // only end(true) stores its rows; end(false), a failed row (the load is then gone) and a new
  // begin drop them all. A row of the wrong width is refused and the load goes on. As with a
  // transaction, the thread that begins a load keeps the data-access lock until the load ends:
  // other threads' calls wait rather than run inside the load's transaction; begin, rows and end
  // come from one thread. Failures leave their reason in getLastError.
  virtual bool isBulkLoadAvailable() = 0;
  virtual bool bulkLoadBegin(int batchSize, const ZrbString& table,
                             const std::vector<ReposColumnInfo>* columns) = 0;
  virtual bool bulkLoadRow(ReposValueList values) = 0;
  virtual bool bulkLoadEnd(bool commit) = 0;

  virtual bool isConnectionType3() = 0;
  // The connection-library session with one reference added for the caller, who releases it;
  // null for a SQLite file.
  virtual DacConnection* getDacConnection() = 0;
};

using ReposDataAccessPtr = ZrReleasePtr<ReposDataAccess>;

// Back-end kinds of createRepositoryDataAccess.
enum ReposDataAccessKind : int {
  kReposDataAccessDac = 0,           // a database through the connection library
  kReposDataAccessCreateSqlite = 1,  // create a new SQLite file
  kReposDataAccessOpenSqlite = 2,    // open an existing SQLite file
};

// A connected data access, or null with error set (error must be given). Any other kind gives
// null and leaves error untouched. prefix (owner and table prefix) serves only the database kind.
ReposDataAccess* createRepositoryDataAccess(int kind, const ZrbString& connectionOrFile,
                                            const ZrbString& prefix,
                                            RepositoryStatusCallback* callback, ZrbString* error);
ReposDataAccess* createDacRepositoryDataAccess(const ZrbString& connection, const ZrbString& prefix,
                                               RepositoryStatusCallback* callback,
                                               ZrbString* error);
ReposDataAccess* createSqliteRepositoryDataAccess(const ZrbString& file,
                                                  RepositoryStatusCallback* callback,
                                                  ZrbString* error);
ReposDataAccess* openSqliteRepositoryDataAccess(const ZrbString& file,
                                                RepositoryStatusCallback* callback,
                                                ZrbString* error);

#endif  // ZORVANEX_DATAACCESS_REPOS_DATA_ACCESS_H_
