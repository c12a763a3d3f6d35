#ifndef ZORVANEX_STORES_KIT_BASE_RDA_IMPL_H_
#define ZORVANEX_STORES_KIT_BASE_RDA_IMPL_H_

// The base of every store, and the store-level pieces every store operation is written with.
//
// A store operation states only what differs from its family: table, statement, filters, values
// and what a failure gives. The pieces here do what every operation does: the test for a missing
// data access and its log line, the physical table names, binding, logging a failure's text at
// level 5 (as the argument of "%s", never as a format), copying query results into memory, the
// transaction scope, the lookup by id, UUID or name, inserts with a counter id and ordered
// cascades. Each piece logs with the file and line of the store operation that called it.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "dataaccess/repos_sql_builder.h"
#include "dataaccess/statement_param.h"
#include "platform/base/zrb_format.h"
#include "platform/log/zr_log.h"
#include "platform/sync/zr_shared_text.h"
#include "stores/kit/store_events.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_string.h"

// The file and line a store piece logs under: the store operation's own.
using StoreWhere = std::source_location;

// A logical table key of the catalogue ("IMPRCS"); the data access gives its physical name.
struct TableKey {
  std::string_view key;
};

// A name formatted into a statement text at a %s placeholder: the physical (qualified) name of a
// table, a table's catalogue column list, or a constant name of the code, such as a column of the
// object type catalogue. Nothing that comes from a caller is ever formatted into SQL.
class SqlName {
 public:
  enum class Kind { kTable, kColumnList, kConstant };

  constexpr SqlName() = default;
  constexpr SqlName(TableKey table) : kind_(Kind::kTable), text_(table.key) {}  // NOLINT
  // The table's catalogue columns, each prefixed by alias and a dot when an alias is given.
  static constexpr SqlName columnsOf(TableKey table, std::string_view alias = {}) {
    return SqlName(Kind::kColumnList, table.key, alias);
  }
  static constexpr SqlName constant(std::string_view name) {
    return SqlName(Kind::kConstant, name);
  }

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  // The alias of a column list; empty otherwise.
  std::string_view alias() const { return alias_; }

 private:
  constexpr SqlName(Kind kind, std::string_view text, std::string_view alias = {})
      : kind_(kind), text_(text), alias_(alias) {}

  Kind kind_ = Kind::kConstant;
  std::string_view text_;
  std::string_view alias_;
};

// The names of a statement's placeholders, in order: one name, or a braced list of them.
class SqlNames {
 public:
  static constexpr size_t kMax = 10;

  SqlNames() = default;
  SqlNames(TableKey table) : SqlNames({SqlName(table)}) {}  // NOLINT
  SqlNames(SqlName name) : SqlNames({name}) {}              // NOLINT
  SqlNames(std::initializer_list<SqlName> names);

  std::span<const SqlName> names() const { return {names_.data(), count_}; }

 private:
  std::array<SqlName, kMax> names_{};
  size_t count_ = 0;
};

// One term of the key a row is looked up by: "<column>=?" with its value, a text compared whole
// (see BaseRDAImpl::whereText). An empty (or null) text finds '' and NULL alike, so rows that
// copies or other programs wrote with NULL are found too. A term made by ifGiven is left out when
// its value is not given: a text when empty, an id when 0 or less.
class KeyTerm {
 public:
  KeyTerm(const char* column, int value) : column_(column), param_(value) {}
  KeyTerm(const char* column, const ZrbString& value)
      : column_(column),
        text_(value.isNull() ? ZrbString("") : value),
        param_(text_),
        isText_(true) {}
  static KeyTerm ifGiven(const char* column, int value) {
    KeyTerm term(column, value);
    term.present_ = value > 0;
    return term;
  }
  static KeyTerm ifGiven(const char* column, const ZrbString& value) {
    KeyTerm term(column, value);
    term.present_ = !value.isEmpty();
    return term;
  }

  const char* column() const { return column_; }
  bool present() const { return present_; }
  bool isText() const { return isText_; }
  // The text of a text term ('' for a null text); empty for an integer term.
  const ZrbString& text() const { return text_; }
  const StatementParam& param() const { return param_; }

 private:
  const char* column_;
  ZrbString text_;
  StatementParam param_;
  bool isText_ = false;
  bool present_ = true;
};

// The condition comparing a text column with a text as a whole text (BaseRDAImpl::textCondition),
// with its values in marker order.
struct TextCondition {
  std::string sql;  // "A.NAME=?", or "A.NAME IN (?,?)" over the text and its stored references
  std::vector<StatementParam> values;
  bool readable = true;  // false: the column's references could not be read (logged)
};

// What a failed lookup of "look up, else insert" does.
enum class OnFailedLookup {
  kRefuse,  // fail without inserting, rather than risk a second row
  kInsert,  // insert as for a row not found
};

// The transaction "look up, else insert" runs in.
enum class KeyTransaction {
  kOrdinary,  // the lookup or the insert goes on after a failure it expects
  // The lookup refuses when it fails, and the lookup and the insert each end at their first failed
  // call (ReposDataAccess::beginWholeTransaction): on a server no statement takes a savepoint.
  kWhole,
};

// The key of a row the store keeps unique, as writers of it take turns on it: the table, and the
// key's text as its lookup compares it (the scope, such as the folder, joined in where the key is
// unique only within it; see scoped). Two keys may share one lock, which only makes one writer
// wait for the other.
struct UniqueKey {
  TableKey table;
  ZrbString text;

  // The key text of a key unique within a scope (a folder, a parent, a job): "<scope>/<text>".
  static UniqueKey scoped(TableKey table, int scope, const ZrbString& text);
  // The key of a row looked up by readIdByKey: the present terms' values, in the order given.
  static UniqueKey of(TableKey table, std::initializer_list<KeyTerm> key);
  // The key of a row looked up by these values, in the order given.
  static UniqueKey of(TableKey table, ReposValueList values);
};

// What "look up, else insert" did.
enum class Stored {
  kFound,     // the row was stored already: its id was read, nothing inserted
  kInserted,  // a new row with a new counter id
  kFailed,    // the lookup refused or the insert failed (logged)
};

// What reading the first row of a query found.
enum class RowRead {
  kRow,    // a row was read
  kNoRow,  // the query ran and gave no row
  kError,  // the query failed or its cursor reported an error (logged at level 5)
};

class ObjectTypeInfo;
class ColumnValue;
struct StoreTable;
struct CascadeTable;

class BaseRDAImpl {
 public:
  // dataAccess is the repository's and is not owned; a store made over null fails every
  // operation in an orderly way.
  explicit BaseRDAImpl(ReposDataAccess* dataAccess);
  BaseRDAImpl(const BaseRDAImpl&) = delete;
  BaseRDAImpl& operator=(const BaseRDAImpl&) = delete;

  // Frees nothing: neither the data access nor the logger.
  virtual ~BaseRDAImpl();
  // Without a data access: RL1161 at level 5 and false. Transactions nest in the data access.
  virtual bool beginTransaction(bool immediate, bool* busy);
  virtual bool endTransaction(bool commit);
  // The data access's general error text (RL1584), followed by the engine's reason for this
  // store's most recent failed data-access call when there was one (a table the repository lacks
  // is named there); empty without a data access.
  virtual ZrbString getErrorMessage();
  // Without a data access: RL1161 at level 5, nothing else.
  virtual void setDDLCallback(ReposDDLCallback* callback);
  // Forgets the data access (it stays open) and destroys the store.
  virtual void release();
  // The store logger "ZR.Repos.ReposAdmin.BaseRDA".
  virtual ZrLogger* getLogger();
  // The path of a folder from the top ("a/b") and its own name; see MetadataRepositoryDataAccess.
  virtual bool getFolderPath(int folderId, ZrbString& path, ZrbString& name, ZrbString& error);

  // An in-memory copy of source, which is released; when the copy cannot be made, source itself.
  // A null source: RL1161 at level 5 and null.
  ReposDataAccessCursor* cacheCursor(ReposDataAccessCursor* source);
  // The RepositoryObjectRow of one object (at most one row), or null: without a data access, for
  // a type not in the catalogue ("Unable to find type: %s" into error) or when the query fails.
  ReposDataAccessCursor* selectObjectRow(int id, const ZrbString& type, ZrbString& error);
  // The object's path: its folder's path, "/" and its name (the bare name in the top folder).
  // uuid receives the object's UUID when it has one, even when the path then fails. False for an
  // unknown type or object, an object without a name, or a folder path that fails (its message
  // in error).
  bool getObjectPath(int id, const ZrbString& type, ZrbString& path, ZrbString& uuid,
                     ZrbString& error);

  // The data access (null once released or when made without one).
  ReposDataAccess* getDataAccess() const { return dataAccess_; }

 protected:
  // --- Guards and logging -------------------------------------------------------------------
  // True when the store has a data access; otherwise logs "Repository Data Access object is
  // null" at level 5.
  bool hasDataAccess(StoreWhere where = StoreWhere::current());
  // Logs a complete text (a message, an error text) at level 5.
  void logError(const ZrbString& text, StoreWhere where = StoreWhere::current());
  // Logs a complete text at a level of its own (ZR_LOG_DETAIL ... ZR_LOG_ERROR).
  void logAt(int level, const ZrbString& text, StoreWhere where = StoreWhere::current());
  // Logs the data access's error text at level 5 after a failed data-access call.
  void logFailure(StoreWhere where = StoreWhere::current());
  // Keeps the engine's reason of a failed data-access call for getErrorMessage.
  void keepFailureReason();
  // Logs "Repository Data Access object is null" at level 5 for an argument an operation refuses
  // as it refuses a missing data access; false.
  bool refuseLikeNoDataAccess(StoreWhere where = StoreWhere::current());
  // Fills error (when given) with a catalogue message of the "Repository Library" and logs it.
  void failWithMessage(int number, ZrbString* error, StoreWhere where = StoreWhere::current());
  // The same for a message of another catalogue (kCatalogMonitorAdmin, ...).
  void failWithMessage(std::string_view catalogue, int number, ZrbString* error,
                       StoreWhere where = StoreWhere::current());
  // Logs a catalogue message with its arguments at level (ZR_LOG_DETAIL ... ZR_LOG_ERROR).
  void logCatalogMessage(int level, std::string_view catalogue, int number,
                         std::span<const ZrbFormatArg> args = {},
                         StoreWhere where = StoreWhere::current());
  // The failure of an operation that hands its reason to the caller: text goes into error and is
  // logged at level (ZR_LOG_DETAIL ... ZR_LOG_ERROR); false.
  bool failWithText(ZrbString& error, ZrbString text, int level = ZR_LOG_ERROR,
                    StoreWhere where = StoreWhere::current());

  // --- Statements -----------------------------------------------------------------------------
  // The statement text: format with its %s placeholders replaced by the names, in order; empty
  // without a data access (the piece that runs it then refuses with the null-data-access line).
  ZrbString sqlText(std::string_view format, const SqlNames& names);
  // A statement with optional clauses whose fixed start is format over the names. Safe to build
  // without a data access: preparedSelect/preparedExec/exec/select refuse it then.
  ReposSqlBuilder statement(std::string_view format, const SqlNames& names,
                            ReposValueList headValues = {});
  // "SELECT <the table's catalogue columns> FROM <table>", for optional filters to follow.
  ReposSqlBuilder selectAll(TableKey table);

  // Runs an INSERT, UPDATE or DELETE with its values; rows (when given) receives the number of
  // rows changed. False (logged) without a data access or when the statement fails.
  bool exec(std::string_view format, const SqlNames& names, ReposValueList values = {},
            int* rows = nullptr, StoreWhere where = StoreWhere::current());
  // The same statement on several tables in order, stopping at the first failure.
  bool execEach(std::string_view format, std::initializer_list<TableKey> tables,
                ReposValueList values = {}, StoreWhere where = StoreWhere::current());
  // An ordered cascade of deletes or re-pointings ("DELETE FROM <table> WHERE <key>=?", "UPDATE
  // <table> SET <key>=1 WHERE <key>=?"), each with the same values, stopping at the first
  // failure. Callers wrap it in inTransaction when it must happen whole.
  bool runCascade(std::span<const CascadeTable> steps, ReposValueList values,
                  StoreWhere where = StoreWhere::current());
  // Runs a query and returns its rows in memory; null (logged) on failure.
  ReposDataAccessCursor* select(std::string_view format, const SqlNames& names,
                                ReposValueList values = {},
                                StoreWhere where = StoreWhere::current());
  // Runs a query and hands out the data access's own cursor, not an in-memory copy: the caller
  // walks and releases it. Only for an operation whose caller was promised that cursor.
  ReposDataAccessCursor* selectDirect(std::string_view format, const SqlNames& names,
                                      ReposValueList values = {},
                                      StoreWhere where = StoreWhere::current());
  // The same over a built query: its statement is kept prepared by the data access for the next
  // run of the same text (paramSelect), where preparedCursor prepares one per run.
  ReposDataAccessCursor* selectDirect(const ReposSqlBuilder& built,
                                      StoreWhere where = StoreWhere::current());
  // Reads the first row of a query through onRow (the cursor is released afterwards).
  RowRead firstRow(std::string_view format, const SqlNames& names, ReposValueList values,
                   const std::function<void(ReposDataAccessCursor&)>& onRow,
                   StoreWhere where = StoreWhere::current());
  // The first column of the first row as an integer.
  RowRead readInt(std::string_view format, const SqlNames& names, ReposValueList values, int* value,
                  StoreWhere where = StoreWhere::current());
  // Whether a query gives a row; a failed query answers false (logged).
  bool exists(std::string_view format, const SqlNames& names, ReposValueList values,
              StoreWhere where = StoreWhere::current());

  // --- Whole-text comparison --------------------------------------------------------------------
  // Adds the condition that the text column of table (qualified by alias when given) equals text
  // as a whole text; nothing when present is false. Every equality on a text column goes through
  // here (or through the pieces built on it), because a column keeps a text as long as the inline
  // limit as a long-text reference. A text shorter than that is compared as it is, "<column>=?",
  // which the column's index serves. A longer one is looked for among the column's references:
  // those of table are read whole once, and the condition becomes "<column> IN (?, ...)" over the
  // text (kept inline where it was written under a larger limit) and every reference whose text
  // equals it; a text that is itself a reference is not compared as it is (it would find the row
  // whose long text it names), only through those references. When the references cannot be read,
  // the failure is logged and the statement is refused (ReposSqlBuilder::refused): the pieces here
  // that run a built statement fail it.
  ReposSqlBuilder& whereText(ReposSqlBuilder& query, TableKey table, std::string_view column,
                             StatementParam text, bool present = true, std::string_view alias = {},
                             StoreWhere where = StoreWhere::current());
  // The same with a filter that says itself whether it is present (ReposFilter::text).
  ReposSqlBuilder& whereText(ReposSqlBuilder& query, TableKey table, std::string_view column,
                             ReposFilter text, std::string_view alias = {},
                             StoreWhere where = StoreWhere::current()) {
    return whereText(query, table, column, std::move(text.param), text.present, alias, where);
  }
  // The condition whereText adds, for a statement that combines it with others itself.
  TextCondition textCondition(TableKey table, std::string_view column, StatementParam text,
                              std::string_view alias = {},
                              StoreWhere where = StoreWhere::current());
  // The same for a text a row is named by: an empty (or null) text finds '' and NULL alike
  // ("COALESCE(<column>,'')=?"), so rows that copies or other programs wrote with NULL are found
  // too; any other text is compared whole.
  ReposSqlBuilder& whereName(ReposSqlBuilder& query, TableKey table, std::string_view column,
                             const ZrbString& text, std::string_view alias = {},
                             StoreWhere where = StoreWhere::current());
  // The id (the table's id column) of the first row whose text column equals text, compared
  // whole, and that meets filter (further conditions joined by AND, "FLDR_PAR=?", over
  // filterValues; empty: none). id (may be null) is set only for kRow.
  RowRead readIdByText(const StoreTable& table, std::string_view column, const ZrbString& text,
                       std::string_view filter, ReposValueList filterValues, int* id,
                       StoreWhere where = StoreWhere::current());
  // The same without a filter.
  RowRead readIdByText(const StoreTable& table, std::string_view column, const ZrbString& text,
                       int* id, StoreWhere where = StoreWhere::current()) {
    return readIdByText(table, column, text, {}, {}, id, where);
  }
  // The id (first column idColumn, an integer; "1" reads only whether a row is there) of the
  // first row of table whose key matches every present term, texts compared whole. id (may be
  // null) is set only for kRow.
  RowRead readIdByKey(TableKey table, std::string_view idColumn, std::initializer_list<KeyTerm> key,
                      int* id, StoreWhere where = StoreWhere::current());
  // Adds the present terms of key, over the columns of table, to query as conditions, in the order
  // given.
  ReposSqlBuilder& whereKey(ReposSqlBuilder& query, TableKey table,
                            std::initializer_list<KeyTerm> key,
                            StoreWhere where = StoreWhere::current());
  // Adds one "column=?" condition per given filter to query, in the order listed, each text
  // declared with its column's width and compared whole; alias, when given, qualifies the columns
  // ("a" gives "a.ID=?").
  void whereEach(ReposSqlBuilder& query, const StoreTable& table,
                 std::initializer_list<ColumnValue> filters, std::string_view alias = {},
                 StoreWhere where = StoreWhere::current());
  // A single integer (a COUNT, a MAX) read with paramSingleton; a query without a row fails.
  bool count(std::string_view format, const SqlNames& names, ReposValueList values, int* value,
             StoreWhere where = StoreWhere::current());

  // A built statement run directly (paramExec, paramSelect, paramSingleton), as the operations
  // of the same name over a format.
  bool exec(const ReposSqlBuilder& built, int* rows = nullptr,
            StoreWhere where = StoreWhere::current());
  ReposDataAccessCursor* select(const ReposSqlBuilder& built,
                                StoreWhere where = StoreWhere::current());
  RowRead firstRow(const ReposSqlBuilder& built,
                   const std::function<void(ReposDataAccessCursor&)>& onRow,
                   StoreWhere where = StoreWhere::current());
  bool exists(const ReposSqlBuilder& built, StoreWhere where = StoreWhere::current());
  bool count(const ReposSqlBuilder& built, int* value, StoreWhere where = StoreWhere::current());

  // Through a prepared statement, where an operation prepares its statement: every value bound
  // in marker order in one call, the statement released before returning (a cursor outlives it),
  // a query's rows in memory. A failed prepare logs the data access's text, a failed bind, run or
  // select the statement's own.
  ReposDataAccessCursor* preparedSelect(const ReposSqlBuilder& built,
                                        StoreWhere where = StoreWhere::current());
  ReposDataAccessCursor* preparedSelect(const ZrbString& sql, ReposValueList values,
                                        StoreWhere where = StoreWhere::current());
  bool preparedExec(const ReposSqlBuilder& built, StoreWhere where = StoreWhere::current());
  bool preparedExec(const ZrbString& sql, ReposValueList values,
                    StoreWhere where = StoreWhere::current());
  // A statement prepared to run many times, released with the pointer; null (the data access's
  // text logged) without a data access or when the prepare fails.
  ReposStatementPtr prepare(const ZrbString& sql, StoreWhere where = StoreWhere::current());
  // The engine's own cursor of a prepared query, every value bound in marker order, for an
  // operation that reads the rows once as they come; null (logged) on failure.
  ReposCursorPtr preparedCursor(const ReposSqlBuilder& built,
                                StoreWhere where = StoreWhere::current());
  ReposCursorPtr preparedCursor(const ZrbString& sql, ReposValueList values,
                                StoreWhere where = StoreWhere::current());

  // The catalogue entry of an object type (its name compared exactly). For an unknown type
  // "Unable to find type: %s" goes into error, is logged at level 5, and the result is null.
  const ObjectTypeInfo* objectTypeOrFail(const ZrbString& type, ZrbString& error,
                                         StoreWhere where = StoreWhere::current());

  // How a walk up a folder's chain of parents ended.
  enum class FolderChain {
    kRoot,      // the root (folder 0) was reached
    kNoRow,     // a folder of the chain has no row
    kRepeated,  // a folder came round again, or one of those given as seen
    kError,     // a query failed (logged at level 5)
  };
  // Reads the FOLDER row of a folder, then of its parent, and so on up to the root, handing each
  // folder's name and parent to onFolder. A folder already met, or listed in seen, ends the walk
  // before its row is read, so a chain of parents that loops ends too.
  FolderChain walkFolderChain(
      int folder, std::vector<int> seen,
      const std::function<void(const ZrbString& name, int parent)>& onFolder,
      StoreWhere where = StoreWhere::current());

  // --- Families ---------------------------------------------------------------------------------
  // The lookup of an object by id, UUID or name: filters on the first given (an id above 0, a
  // non-empty UUID where the table has a UUID column, a non-empty name); none given gives null
  // without a log line. A failed statement is logged and, when a name was given, the lookup runs
  // once more by name.
  // The table names its id, UUID (may be empty) and name columns.
  ReposDataAccessCursor* find(const StoreTable& table, int id, const ZrbString& name,
                              const ZrbString& uuid, StoreWhere where = StoreWhere::current());
  // A new id from the counter counterKey; a failed or null id is logged and false, and so is an
  // id past what an int holds (RL1345), which is used up without being handed out.
  bool nextId(std::string_view counterKey, int* id, StoreWhere where = StoreWhere::current());
  // Takes a new id from the counter counterKey and runs the INSERT with the new id bound to its
  // first marker and values to the following ones. A failed or null id fails before the
  // statement; id (when given) receives the new id only after the statement succeeded.
  bool insertWithId(std::string_view counterKey, std::string_view format, const SqlNames& names,
                    ReposValueList values, int* id, StoreWhere where = StoreWhere::current());

  // --- Tables a store describes itself (stores/kit/store_table.h) --------------------------------
  // Inserts one row in a transaction of its own: the new id first (from the counter of the
  // table's key, written to id, when given, as soon as the row is, so also when the commit then
  // fails), the given values in the order listed, CRTDATE last. A link-table row with no value
  // given is refused (RL1161) before anything runs.
  bool insertRow(const StoreTable& table, std::initializer_list<ColumnValue> values, int* id,
                 StoreWhere where = StoreWhere::current());
  // Every column of the table with one condition per given filter, in the order listed, then
  // orderBy; through a prepared statement.
  ReposDataAccessCursor* selectWhere(const StoreTable& table,
                                     std::initializer_list<ColumnValue> filters,
                                     std::string_view orderBy = {},
                                     StoreWhere where = StoreWhere::current());
  // "DELETE FROM <table>" with one condition per given filter, in the order listed; no filter
  // given empties the table. Through a prepared statement, in the caller's transaction if any:
  // true when the statement ran, whether or not a row matched; false (logged) without a data
  // access or when preparing, binding or running fails.
  bool deleteWhere(const StoreTable& table, std::initializer_list<ColumnValue> filters,
                   StoreWhere where = StoreWhere::current());

  // "Look up, else insert" of a row whose key is kept unique. lookup() reads the row (its id, if
  // wanted, into a variable of the caller) and gives what it found; insert() writes the row and
  // tells whether it did. A row found inserts nothing (kFound); no row inserts (kInserted); a
  // failed lookup refuses (kFailed) or inserts as onFailedLookup says. Both run in one transaction
  // under the key's lock (inTransactionForKey): writers of one key take turns, so a second writer
  // waits for the first one's end and then finds its row instead of inserting a second. Nested in
  // a caller's transaction the lock is held until the caller's end. A failed begin, lock or
  // commit is kFailed (logged), and a kFailed leaves nothing of the insert behind. kind says
  // which transaction they run in (kWhole only with OnFailedLookup::kRefuse).
  template <typename Lookup, typename Insert>
  Stored insertUnlessFound(const UniqueKey& key, OnFailedLookup onFailedLookup, Lookup&& lookup,
                           Insert&& insert, StoreWhere where = StoreWhere::current(),
                           KeyTransaction kind = KeyTransaction::kOrdinary) {
    Stored stored = Stored::kFailed;
    const auto body = [&] {
      stored = storedAfter(lookup(), onFailedLookup, insert);
      return stored != Stored::kFailed;
    };
    const bool ended = kind == KeyTransaction::kWhole
                           ? inWholeTransactionForKey(key.table, key.text, body, where)
                           : inTransactionForKey(key.table, key.text, body, where);
    return ended ? stored : Stored::kFailed;
  }
  // The same with the insert of insertWithId: a new id from counterKey bound first, values after;
  // id (when given) receives the new id once the row is written.
  template <typename Lookup>
  Stored insertUnlessFound(const UniqueKey& key, OnFailedLookup onFailedLookup, Lookup&& lookup,
                           std::string_view counterKey, std::string_view format,
                           const SqlNames& names, ReposValueList values, int* id,
                           StoreWhere where = StoreWhere::current(),
                           KeyTransaction kind = KeyTransaction::kOrdinary) {
    return insertUnlessFound(
        key, onFailedLookup, lookup,
        [&] { return insertWithId(counterKey, format, names, values, id, where); }, where, kind);
  }
  // The ending of an insertUnlessFound that makes an object: kFound runs refuse (which says why
  // the object is not made) and gives false; kFailed gives false; kInserted hands newId out
  // through id (when given), announces the creation of the object typeName newId (key: its UUID)
  // when announce holds, and gives true.
  bool createdUnlessFound(Stored stored, const std::function<void()>& refuse,
                          std::string_view typeName, int newId, const ZrbString& key,
                          int* id = nullptr, bool announce = true);
  // The lookup of insertUnlessFound by a count (a SELECT COUNT(*)): kRow when it counts a row,
  // kError (logged) when the count fails.
  RowRead countedRow(std::string_view countFormat, const SqlNames& names, ReposValueList values,
                     StoreWhere where = StoreWhere::current());
  // The same over a built count.
  RowRead countedRow(const ReposSqlBuilder& counted, StoreWhere where = StoreWhere::current());

  // Runs body inside a transaction: begins, commits when body returns true and rolls back
  // otherwise. A failed begin fails before body runs, and is not ended (the data access takes its
  // level back); a failed commit is a failure. Nested in a caller's transaction, the caller's
  // rollback undoes it.
  template <typename Body>
  bool inTransaction(Body&& body, StoreWhere where = StoreWhere::current()) {
    if (!beginScope(where)) return false;
    return endScope(static_cast<bool>(body()), where);
  }
  // As inTransaction, for a body that fails at its first failed call and goes on after none
  // (ReposDataAccess::beginWholeTransaction): on a server its statements run without a
  // savepoint each. Nested in a caller's transaction, it is part of that one as it stands.
  template <typename Body>
  bool inWholeTransaction(Body&& body, StoreWhere where = StoreWhere::current()) {
    if (!beginWholeScope(where)) return false;
    return endScope(static_cast<bool>(body()), where);
  }
  // As inTransaction, for a read that decides a write on rows without a key of their own (a
  // count, then an insert or an update): writers of the same key of table take turns. The begin
  // is immediate, so a SQLite file's write lock is held before body reads, and on a server the
  // key's lock is held until the transaction ends (ReposDataAccess::lockUntilTransactionEnds).
  template <typename Body>
  bool inTransactionForKey(TableKey table, const ZrbString& key, Body&& body,
                           StoreWhere where = StoreWhere::current()) {
    if (!beginScope(where, true)) return false;
    return endScope(lockKey(table, key, where) && static_cast<bool>(body()), where);
  }
  // As inTransactionForKey, for a body that ends at its first failed call (inWholeTransaction).
  template <typename Body>
  bool inWholeTransactionForKey(TableKey table, const ZrbString& key, Body&& body,
                                StoreWhere where = StoreWhere::current()) {
    if (!beginWholeScope(where, true)) return false;
    return endScope(lockKey(table, key, where) && static_cast<bool>(body()), where);
  }

  // Deletes a folder-filed object inside a transaction (body runs the statements) and, once the
  // commit succeeded, announces the deletion by the object's URI. Path, UUID and identity are
  // taken before the delete; a path that cannot be built is logged as "Error building path for
  // <pathLabel>=<id>" and the delete goes on without an event. With known (the caller found the
  // object by its path) its path and UUID are used and nothing is read for them.
  template <typename Body>
  bool deleteObject(std::string_view typeName, int id, std::string_view pathLabel, Body&& body,
                    const KnownObjectPath* known = nullptr,
                    StoreWhere where = StoreWhere::current()) {
    if (!hasDataAccess(where)) return false;
    const ObjectDeletionEvent event = deletionEvent(typeName, id, pathLabel, known, where);
    if (!inTransaction(body, where)) return false;
    event.post(dataAccess_);
    return true;
  }

 private:
  // A text as long as the inline text limit, and one that begins as a reference does, is stored
  // in its column as a long-text reference, so comparing the column with the text finds nothing:
  // whether the text may be stored so.
  bool mayBeStoredAsLongText(std::string_view text);
  // The value of "COL LIKE ?" that keeps the rows whose column holds a long-text reference.
  static ZrbString longTextPattern();
  // The deletion event of an object, with its path and UUID read now (object_paths.cpp), or taken
  // from known when given; a path that cannot be built is logged as "Error building path for
  // <pathLabel>=<id>" and leaves the event's path empty, so that nothing is posted.
  ObjectDeletionEvent deletionEvent(std::string_view typeName, int id, std::string_view pathLabel,
                                    const KnownObjectPath* known, StoreWhere where);
  // Whether a built statement may run: a data access is there (else logged) and the statement
  // was not refused (its reason logged already).
  bool runnable(const ReposSqlBuilder& built, StoreWhere where);
  // Appends to references every long-text reference held by column of table whose text equals
  // text; false (logged) when the references cannot be read.
  bool readMatchingReferences(TableKey table, std::string_view column, const ZrbString& text,
                              std::vector<StatementParam>& references, StoreWhere where);
  RowRead readFirstRow(const ZrbString& sql, ReposValueList values,
                       const std::function<void(ReposDataAccessCursor&)>& onRow, StoreWhere where);
  bool readSingleton(const ZrbString& sql, ReposValueList values, int* value, StoreWhere where);
  template <typename Insert>
  static Stored storedAfter(RowRead lookup, OnFailedLookup onFailedLookup, Insert& insert) {
    if (lookup == RowRead::kRow) return Stored::kFound;
    if (lookup == RowRead::kError && onFailedLookup == OnFailedLookup::kRefuse) {
      return Stored::kFailed;
    }
    return insert() ? Stored::kInserted : Stored::kFailed;
  }
  bool beginScope(StoreWhere where, bool immediate = false);
  bool beginWholeScope(StoreWhere where, bool immediate = false);
  bool lockKey(TableKey table, const ZrbString& key, StoreWhere where);
  bool endScope(bool commit, StoreWhere where);
  void log(int level, StoreWhere where, const ZrbString& text);
  // The statement text of format over names, made once and kept: the physical names and column
  // lists do not change while the store has its data access, and a store runs the same few
  // statements over and over. Once kMaxSqlTexts texts are kept, a new one is made into scratch,
  // which is returned. Call only with a data access.
  const ZrbString& keptSqlText(std::string_view format, const SqlNames& names, ZrbString& scratch);
  ZrbString formatSqlText(std::string_view format, const SqlNames& names);
  // The INSERT insertRow writes a row of table with the given values by: the id column first
  // (where the table has one), the given columns in the order listed, CRTDATE last (where the
  // table stamps it). Made once per table and set of given columns and kept like keptSqlText's
  // texts (into scratch once kMaxSqlTexts are kept). Call only with a data access.
  const ZrbString& keptInsertText(const StoreTable& table,
                                  std::initializer_list<ColumnValue> values, ZrbString& scratch);

  // Looked up by the text as it is given, without a copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  static constexpr size_t kMaxSqlTexts = 256;

  ReposDataAccess* dataAccess_;
  ZrLogger* logger_;
  // The data access's last error when logFailure last ran, on any thread (see getErrorMessage).
  ZrSharedText failureReason_;
  // The texts a store keeps may be asked for by several threads at once (see RepositoryStore):
  // the maps below are read and written under keptTextsMutex_, which is never held while the data
  // access is called (a thread inside a transaction holds the data access's lock and may come
  // here). A text is never removed or changed once kept, so a reference to it stays valid.
  std::mutex keptTextsMutex_;
  // Catalogue column lists already asked for, by table key: the list comes from a walk over the
  // whole catalogue.
  std::unordered_map<std::string, ZrbString> columnLists_;
  // Statement texts made, by format and names (see keptSqlText).
  std::unordered_map<std::string, ZrbString, TextHash, std::equal_to<>> sqlTexts_;
  // insertRow's statement texts, by table and given columns (see keptInsertText).
  std::unordered_map<std::string, ZrbString, TextHash, std::equal_to<>> insertTexts_;
};

#endif  // ZORVANEX_STORES_KIT_BASE_RDA_IMPL_H_
