#ifndef ZORVANEX_PLATFORM_DAC_DAC_H_
#define ZORVANEX_PLATFORM_DAC_DAC_H_

// The connection library: one interface over every database engine the system reaches by a
// connection text. A data source parses the text, picks the driver named by ZRXTYPE and hands out
// connections; a connection runs SQL, prepares statements, describes tables and opens bulk loads.
//
// Every object is created inside the library and ended with its own release(); a caller never
// deletes one. Every failure reports itself through the result (false, null, an error code) and
// leaves its reason in the failing object's getErrorMessage(). Children (statements, cursors,
// table definitions, loaders) keep the engine session they came from alive, so they may be
// released before or after their connection in any order. Objects are not thread-safe: one thread
// uses one connection and its children at a time.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class DacConnection;
class DacStatement;
class DacCursor;
class DacTableDefinition;
class DacBulkLoader;

// DacCursor::next results.
enum DacCursorResult : int {
  DAC_CURSOR_ROW = 0,    // a row is current
  DAC_CURSOR_END = 1,    // no more rows
  DAC_CURSOR_ERROR = 2,  // the engine failed; see getErrorMessage
};

// Information ids of DacConnection::getInfo.
enum DacInfoId : int {
  DAC_INFO_DBMS_NAME = 2,           // text: the name of the database system
  DAC_INFO_MAX_NAME_LENGTH = 5,     // integer: longest table or column name, 0 when unlimited
  DAC_INFO_MAX_TEXT_LENGTH = 6,     // integer: longest text a column holds inline
  DAC_INFO_SECOND_CONNECTION = 12,  // integer: 1 when a second connection may serve long texts
};

// DBMS codes of the drivers of this library (DacConnection::getDbmsCode). Other codes are only
// reached through the DBMSCODE override of the connection text.
inline constexpr int kDacDbmsPostgres = 12;
inline constexpr int kDacDbmsSqlite = 16;

// What a database system does that code above the connection library must allow for; a
// connection answers from its DBMS code (DacConnection::hasTrait), so no caller compares codes.
enum DacTrait : int {
  DAC_TRAIT_JOIN_PARENTHESES = 1,  // nested joins must be enclosed in parentheses
  DAC_TRAIT_LOCKS_WHOLE_DATABASE,  // a writer locks the whole database, not the rows it changes
  DAC_TRAIT_TRIMS_TEXT_EDGES,      // white space at the edges of a stored text is trimmed
  DAC_TRAIT_WIDE_TEXT_COLUMNS,     // text columns may be wider than 255 bytes
  DAC_TRAIT_DATA_CHANGING_WITH,    // a WITH clause or an UPDATE may change rows and give them
                                   // back (RETURNING)
  DAC_TRAIT_PRIMARY_INDEX,         // tables are keyed by a PRIMARY INDEX clause and DDL ends
                                   // the transaction it runs in
  DAC_TRAIT_FOLDS_NAMES_TO_LOWER,  // unquoted names are stored in lower case
  DAC_TRAIT_ADVISORY_XACT_LOCKS,   // a transaction may hold a lock on a 64-bit number until it
                                   // ends (SELECT pg_advisory_xact_lock(?))
};

// Whether a database system of dbmsCode has trait (a DacTrait).
bool dacDbmsHasTrait(int dbmsCode, int trait);

// Capability codes (DacConnection::getCapabilityCode): 2 says the connection offers bulk loading,
// 3 is the plain embedded engine.
inline constexpr int kDacCapabilityBulkLoad = 2;
inline constexpr int kDacCapabilityEmbedded = 3;

// Index of DacTableDefinition::getDropIndexSql that names the compound index.
inline constexpr int kDacCompoundIndex = -1;

// True for a name made only of ASCII letters, digits, '_' and '$' (and not empty). Only such names
// (and names read back from the database itself) are ever formatted into SQL by this library.
bool dacIsValidIdentifier(std::string_view name);
// True when two names differ at most in the case of ASCII letters.
bool dacSameName(std::string_view a, std::string_view b);

// A data source: parses connection texts and hands out connections.
//
// Connection text: KEY=VALUE pairs separated by ';'. Keys ignore case and surrounding blanks; a
// value in braces ({...}) may hold ';' and '=' ("}}" stands for one '}' inside braces). ZRXTYPE
// names the driver. Keys every driver understands, for tests of engines not present here:
//   DBMSCODE, CAPABILITY, DBMSNAME, MAXTEXTLEN, MAXNAMELEN override what the connection reports.
// Passwords (PWD, PASSWORD and the password inside a CONNINFO) are masked wherever a connection
// text is logged or quoted in an error text.
class DacDataSource {
 public:
  // Parses the text, finds its driver and opens the first connection. On success name receives
  // the name under which getConnection hands out connections of this text.
  virtual bool connect(std::string_view connectionText, ZrbString* name) = 0;
  // A connection for a name given by connect: the one opened by connect first, a new one on every
  // later call. Null on failure (the reason in getErrorMessage).
  virtual DacConnection* getConnection(std::string_view name) = 0;
  virtual ZrbString getErrorMessage() const = 0;
  // Ends the data source; connections it handed out stay usable.
  virtual void release() = 0;

 protected:
  virtual ~DacDataSource() = default;
};

// A new data source; null only when memory runs out. The first call registers the built-in
// drivers; defined by zr_dac_builtin, which links them.
DacDataSource* dacCreateDataSource();

// An open session with one database. Reference counted: getConnection hands it out with one
// reference; addRef adds one and release drops one, the last release closing the session once
// no child needs it any more.
class DacConnection {
 public:
  virtual void addRef() = 0;
  virtual void release() = 0;
  virtual ZrbString getErrorMessage() const = 0;
  // Whether the last failure (the one getErrorMessage gives) is the engine's answer that another
  // connection holds a lock the call needed: a busy file, a lock wait the server gave up, a
  // deadlock it broke. The transaction is then ended and tried again. The same on statements and
  // cursors for their own failures.
  virtual bool lockConflict() const = 0;

  // The character that encloses identifiers in SQL ("\"" or empty when the engine folds
  // unquoted names).
  virtual ZrbString getIdentifierQuote() const = 0;
  virtual int getDbmsCode() const = 0;
  virtual int getCapabilityCode() const = 0;
  // Whether the connection's database system has trait (a DacTrait).
  virtual bool hasTrait(int trait) const = 0;
  // One information value (DacInfoId). False for an id the connection does not know; the value is
  // then left unchanged.
  virtual bool getInfo(int id, ZrbDatavar* value) = 0;

  // Runs one statement without markers. rowsAffected (when given) receives the rows an INSERT,
  // UPDATE or DELETE changed, 0 for other statements.
  virtual bool executeDirect(std::string_view sql, int* rowsAffected = nullptr) = 0;
  // Runs one query without markers and hands out its rows.
  virtual DacCursor* query(std::string_view sql) = 0;
  // query for a result of any size: the cursor reads the rows from the engine in batches as it
  // goes, so memory does not grow with the result (a server keeps the rest on its side until they
  // are read). While the cursor is open other statements may still run on the connection; on a
  // server the rows come from a cursor of the session, which ends with the transaction it was
  // opened in (opened outside one, it lasts until the cursor is released).
  virtual DacCursor* queryStreaming(std::string_view sql) = 0;
  // Prepares one statement with '?' markers (counted from 0). A text with more than one
  // statement is refused.
  virtual DacStatement* prepare(std::string_view sql) = 0;

  // Transactions nest: only the outermost end commits or rolls back. An inner end with commit
  // false dooms the transaction: the outermost end then rolls back and reports failure. An end
  // without a begin fails. A failed commit leaves no engine transaction open.
  virtual bool beginTransaction() = 0;
  // A transaction that reads the database as of one moment and writes nothing (where the engine
  // has such a mode; otherwise an ordinary one), ended by endTransaction. Inside an open
  // transaction it nests in that one.
  virtual bool beginReadOnlyTransaction() = 0;
  // A transaction its caller ends with a rollback at the first failed statement: on a server
  // its statements then run without the savepoint that keeps an ordinary transaction usable
  // after a failure, and every statement after a failure fails. Ended by endTransaction; inside
  // an open transaction it nests in that one (whose kind then holds).
  virtual bool beginWholeTransaction() = 0;
  virtual bool endTransaction(bool commit) = 0;
  // Runs one statement without markers whose effect lasts until the transaction ends, such as a
  // transaction-scoped lock (its rows, if any, are dropped). Inside a transaction begun whole on
  // a server it travels with the transaction's next statement, in the same round trip: true here
  // then, and a failure of it fails that statement (so the transaction); with no statement before
  // the end it is dropped. Elsewhere it runs at once and false tells its failure.
  virtual bool executeUntilTransactionEnds(std::string_view sql) = 0;
  virtual bool setCatalog(std::string_view catalog) = 0;

  // The definition of an existing table with its columns, or, when table is empty, a blank
  // definition for a new table. Null when the table does not exist (getErrorMessage then is empty)
  // or the lookup failed (getErrorMessage says why).
  virtual DacTableDefinition* getTableDefinition(std::string_view table, std::string_view schema,
                                                 std::string_view catalog) = 0;
  // The indexes of a table in the layout of an ODBC statistics result, one row per index column
  // after one statistics row: 0 TABLE_CAT, 1 TABLE_SCHEM, 2 TABLE_NAME, 3 NON_UNIQUE,
  // 4 INDEX_QUALIFIER, 5 INDEX_NAME, 6 TYPE (0 for the statistics row, 3 for an index column),
  // 7 ORDINAL_POSITION, 8 COLUMN_NAME, 9 ASC_OR_DESC, 10 CARDINALITY, 11 PAGES,
  // 12 FILTER_CONDITION. Only indexes created explicitly are listed; uniqueOnly keeps the unique
  // ones. A table that does not exist gives a cursor without rows.
  virtual DacCursor* getIndexInfo(std::string_view table, std::string_view schema,
                                  std::string_view catalog, bool uniqueOnly = false) = 0;
  // A loader for the table and columns of a statement "SELECT c1, c2, ... FROM table" (names
  // plain or in the identifier quote). batchSize rows are written at a time (all rows at finish
  // when it is 0 or less).
  virtual DacBulkLoader* createBulkLoader(std::string_view selectStatement, int batchSize) = 0;

 protected:
  virtual ~DacConnection() = default;
};

// A prepared statement. Values set stay bound across executions until set again.
class DacStatement {
 public:
  // Declares the type (zrbType) and length of marker index; a NULL value without type bound to it
  // takes the declared type.
  virtual bool describeParameter(int index, int type, int length) = 0;
  // Binds a copy of the value to marker index. A value of type none must be NULL.
  virtual bool setParameter(int index, const ZrbDatavar& value) = 0;
  // The number of '?' markers of the statement.
  virtual int getParameterCount() const = 0;
  // Runs the statement; fails when a marker has no value.
  virtual bool execute(int* rowsAffected = nullptr) = 0;
  // Runs the statement as a query. The cursor stays valid after the statement is released, and
  // the statement may run again while the cursor is open.
  virtual DacCursor* select() = 0;
  virtual ZrbString getErrorMessage() const = 0;
  // See DacConnection::lockConflict.
  virtual bool lockConflict() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~DacStatement() = default;
};

// A value of a cursor's current row read without a copy: its type (ZRB_TYPE_INTEGER, ZRB_TYPE_REAL
// or ZRB_TYPE_STRING; a NULL's type is the one getValue gives it) and the number or the text's
// bytes, which belong to the cursor and stay valid until its next next() or release().
struct DacValueView {
  int type = ZRB_TYPE_NONE;
  bool null = false;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Rows of a query, read forwards.
class DacCursor {
 public:
  // DAC_CURSOR_ROW, DAC_CURSOR_END (also on every call after the end) or DAC_CURSOR_ERROR.
  virtual int next() = 0;
  virtual int getColumnCount() const = 0;
  // Null for a column out of range.
  virtual ZrbString getColumnName(int column) const = 0;
  // The value of a column of the current row, typed by the engine: integer, real or string; a
  // NULL reads as a NULL of the column's type. Without a current row or for a column out of range,
  // an empty value (type none).
  virtual ZrbDatavar getValue(int column) const = 0;
  // The text getValue would give, without a copy: true with its bytes, valid until the next call
  // of next or release, for a text of the current row that the engine keeps as it is; false for
  // anything else (a NULL, a number, no current row, a column out of range), read by getValue.
  virtual bool getTextView(int column, std::string_view* text) const = 0;
  // The values of the current row as views, getColumnCount() of them, each the value getValue
  // gives: null without a current row or where the driver holds the row in no form to view
  // (getValue then serves). The array is the cursor's and stays valid until next() or release().
  virtual const DacValueView* getRowView() const = 0;
  virtual ZrbString getErrorMessage() const = 0;
  // See DacConnection::lockConflict.
  virtual bool lockConflict() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~DacCursor() = default;
};

// One column of a table definition with the marks that shape the DDL rendered for it.
class DacColumn {
 public:
  DacColumn(ZrbString name, int type, int length, bool existing)
      : name_(std::move(name)), type_(type), length_(length), existing_(existing) {}

  const ZrbString& getName() const { return name_; }
  int getType() const { return type_; }  // zrbType
  int getLength() const { return length_; }
  // True for a column read from the database, false for one added to the definition.
  bool isExisting() const { return existing_; }

  bool isIndexed() const { return indexed_; }
  void setIndexed(bool on) { indexed_ = on; }
  bool isNotNull() const { return notNull_; }
  void setNotNull(bool on) { notNull_ = on; }
  bool isPrimaryKey() const { return primaryKey_; }
  void setPrimaryKey(bool on) { primaryKey_ = on; }
  // The column's single-column index refuses a second row with the same value.
  bool isUniqueIndex() const { return uniqueIndex_; }
  void setUniqueIndex(bool on) { uniqueIndex_ = on; }
  bool isCompoundMember() const { return compoundMember_; }
  void setCompoundMember(bool on) { compoundMember_ = on; }
  // A type text that replaces the driver's type word in the DDL ("VARCHAR(200) CASESPECIFIC").
  // Refused (false, unchanged) when it holds quotes, ';' or comment marks.
  bool setTypeText(std::string_view text);
  const ZrbString& getTypeText() const { return typeText_; }

 private:
  ZrbString name_;
  int type_;
  int length_;
  bool existing_;
  bool indexed_ = false;
  bool notNull_ = false;
  bool primaryKey_ = false;
  bool uniqueIndex_ = false;
  bool compoundMember_ = false;
  ZrbString typeText_;
};

// A table as the connected engine would create it. The SQL getters render statements for the
// engine of the connection; they give a null text (with the reason in getErrorMessage) when the
// statement cannot be made.
class DacTableDefinition {
 public:
  // Names must pass dacIsValidIdentifier.
  virtual bool setName(std::string_view name) = 0;
  virtual ZrbString getName() const = 0;
  virtual bool setSchema(std::string_view schema) = 0;
  virtual ZrbString getSchema() const = 0;

  virtual int getColumnCount() const = 0;
  // Null for a position out of range. The column belongs to the definition.
  virtual DacColumn* getColumn(int position) = 0;
  // Adds a column (type 1 to 5, length used for texts where the engine keeps one). Null when the
  // name is not a valid identifier, the type is unknown or the column exists already (names
  // compared ignoring case).
  virtual DacColumn* addColumn(std::string_view name, int type, int length) = 0;
  // The type of column position as written in its DDL, with " NOT NULL" when marked.
  virtual ZrbString getColumnSql(int position) = 0;

  virtual ZrbString getCreateSql() = 0;
  // DROP TABLE IF EXISTS: dropping a table that is not there succeeds, so a drop-then-create
  // script also runs on an empty database.
  virtual ZrbString getDropSql() = 0;
  // Columns added to a definition of an existing table: one statement each.
  virtual int getChangeCount() const = 0;
  virtual ZrbString getChangeSql(int change) = 0;
  // Indexes: one per column marked indexed, counted in column order; a column also marked as
  // unique index gets a UNIQUE one.
  virtual int getIndexCount() const = 0;
  virtual ZrbString getCreateIndexSql(int position, std::string_view indexName) = 0;
  // position kDacCompoundIndex drops the compound index of that name. DROP INDEX IF EXISTS, as
  // getDropSql.
  virtual ZrbString getDropIndexSql(int position, std::string_view indexName) = 0;
  // One index over every column marked as compound member, in column order.
  virtual ZrbString getExtraIndexSql(std::string_view indexName) = 0;

  virtual ZrbString getErrorMessage() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~DacTableDefinition() = default;
};

// Buffers rows and writes them in batches. finish writes every row added so far; release without
// finish drops the rows still buffered.
class DacBulkLoader {
 public:
  virtual int getColumnCount() const = 0;
  // Sets a value of the row being built; columns left unset are NULL.
  virtual bool setValue(int column, const ZrbDatavar& value) = 0;
  // Adds the row being built; writes a batch when the batch is full.
  virtual bool addRow() = 0;
  virtual bool finish() = 0;
  virtual ZrbString getErrorMessage() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~DacBulkLoader() = default;
};

// Owns a library object and ends it with its release().
template <typename T>
using DacPtr = ZrReleasePtr<T>;

#endif  // ZORVANEX_PLATFORM_DAC_DAC_H_
