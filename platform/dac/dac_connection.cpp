/*
 * Implements a database connection as a reference-counted object that sits on a shared session and
 * passes SQL, transactions and catalog questions to the session or its backend. Calls that can
 * fail end in one of two private helpers, which either clear or set the error text and the
 * lock-conflict flag, so those two describe the latest such call. Row sources, statements and
 * table descriptions that the backend returns are wrapped into cursors, statements, definitions
 * and loaders that receive the same session. A small parser at the top splits the SELECT text of a
 * bulk load into schema, table and columns before any writer is created.
 */
#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_core.h"

namespace {

// TYPE value of the row in getIndexInfo that stands for the table itself; the rows of index
// columns carry kIndexTypeOther.
constexpr int kIndexTypeStatistics = 0;
constexpr int kIndexTypeOther = 3;

// Names of a loader statement "SELECT c1, c2 FROM [schema.]table".
struct LoaderTarget {
  // Stays empty when the statement names the table without a schema.
  std::string schema;
  std::string table;
  std::vector<std::string> columns;
};

// Reads the statement once from left to right, with p_ as the only position. It holds a view of
// the text, so the text must outlive the parser, and as p_ is not reset, one parser serves one
// parse.
class LoaderStatementParser {
 public:
  LoaderStatementParser(std::string_view text, std::string_view quote)
      : text_(text), quote_(quote.empty() ? '"' : quote.front()) {}

  // Expects a fresh target: columns are appended, not replaced, and a refusal can leave the names
  // read so far in it. For "SELECT a, b FROM s.t" the columns become a and b, the schema s and the
  // table t.
  bool parse(LoaderTarget* target, std::string* error) {
    if (!keyword("SELECT")) return fail("it does not begin with SELECT", error);
    // The body runs before the comma test, so at least one column is required, and a comma must be
    // followed by another name.
    do {
      std::string column;
      if (!name(&column)) return fail("a column name is missing or not valid", error);
      target->columns.push_back(std::move(column));
    } while (symbol(','));
    if (!keyword("FROM")) return fail("FROM is missing after the columns", error);
    // Whether this name is a schema or a table is known only once the next symbol has been looked
    // at, so it is held here first.
    std::string first;
    if (!name(&first)) return fail("the table name is missing or not valid", error);
    if (symbol('.')) {
      target->schema = std::move(first);
      if (!name(&target->table)) return fail("the table name is missing or not valid", error);
    } else {
      target->table = std::move(first);
    }
    skipBlanks();
    // Anything left over is refused: a WHERE clause, a closing semicolon, or the ".c" of a
    // three-part name "a.b.c".
    if (p_ != text_.size()) return fail("text follows the table name", error);
    return true;
  }

 private:
  // Returns false in every case, so that a caller can set the reason and leave in one statement.
  static bool fail(std::string_view why, std::string* error) {
    *error = zrbFormat("the bulk-load statement is refused: %s", why);
    return false;
  }
  void skipBlanks() {
    while (p_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[p_]))) ++p_;
  }
  bool symbol(char c) {
    skipBlanks();
    if (p_ < text_.size() && text_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Matches regardless of case, but word itself must be given in capitals. On a mismatch only
  // blanks have been consumed, so the same place can be tried again.
  bool keyword(std::string_view word) {
    skipBlanks();
    // p_ never exceeds the text's size, so this unsigned subtraction cannot wrap around.
    if (text_.size() - p_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(text_[p_ + i])) != word[i]) return false;
    }
    // The word must end at a blank or at the end of the text; without this check "SELECTED" would
    // pass as SELECT with a column beginning "ED".
    size_t after = p_ + word.size();
    if (after < text_.size() && !std::isspace(static_cast<unsigned char>(text_[after]))) {
      return false;
    }
    p_ = after;
    return true;
  }
  // A valid identifier, bare or in the identifier quote (or double quotes).
  bool name(std::string* out) {
    skipBlanks();
    size_t start = p_;
    // The closing quote must be the same character as the opening one. The name ends at the first
    // such character, so a doubled quote is not read as an escaped one.
    if (p_ < text_.size() && (text_[p_] == quote_ || text_[p_] == '"')) {
      char quote = text_[p_];
      size_t close = text_.find(quote, p_ + 1);
      if (close == std::string_view::npos) return false;
      *out = std::string(text_.substr(p_ + 1, close - p_ - 1));
      p_ = close + 1;
    } else {
      // Stops at the first character outside this set, which leaves a comma, dot or blank for the
      // next step. If nothing matches, the name is empty and goes to the validity check as such.
      while (p_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[p_])) ||
                                   text_[p_] == '_' || text_[p_] == '$')) {
        ++p_;
      }
      *out = std::string(text_.substr(start, p_ - start));
    }
    return dacIsValidIdentifier(*out);
  }

  std::string_view text_;
  char quote_;
  size_t p_ = 0;
};

// DBMS codes that only a DBMSCODE override reaches here: 1 needs parentheses around nested joins,
// 9 trims the white space at the edges of texts, 14 keys tables by a primary index.
constexpr int kDbmsJoinParentheses = 1;
constexpr int kDbmsTrimsTextEdges = 9;
constexpr int kDbmsPrimaryIndex = 14;

// Lives on the heap under its own reference count: the destructor is private, so release() is the
// way to destroy it.
class DacConnectionImpl final : public DacConnection {
 public:
  explicit DacConnectionImpl(DacSessionPtr session) : session_(std::move(session)) {}

  void addRef() override { references_.fetch_add(1); }
  void release() override {
    // fetch_sub returns the count before the subtraction, so 1 means that the caller gave up the
    // last reference. No member may be touched after the delete.
    if (references_.fetch_sub(1) == 1) delete this;
  }
  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  bool lockConflict() const override { return lockConflict_; }

  ZrbString getIdentifierQuote() const override {
    return ZrbString(session_->backend().identifierQuote());
  }
  int getDbmsCode() const override { return session_->dbmsCode(); }
  int getCapabilityCode() const override { return session_->capabilityCode(); }
  bool hasTrait(int trait) const override { return dacDbmsHasTrait(session_->dbmsCode(), trait); }

  // An unknown id is a failure and leaves value as it was.
  bool getInfo(int id, ZrbDatavar* value) override {
    switch (id) {
      case DAC_INFO_DBMS_NAME:
        *value = ZrbDatavar(ZrbString(session_->dbmsName()));
        break;
      case DAC_INFO_MAX_NAME_LENGTH:
        *value = ZrbDatavar(session_->maxNameLength());
        break;
      case DAC_INFO_MAX_TEXT_LENGTH:
        *value = ZrbDatavar(session_->maxTextLength());
        break;
      case DAC_INFO_SECOND_CONNECTION:
        // Long texts always travel on the main connection.
        *value = ZrbDatavar(0);
        break;
      default:
        return fail(zrbFormat("the information id %d is not known", id));
    }
    return succeed();
  }

  bool executeDirect(std::string_view sql, int* rowsAffected) override {
    // Set before the call, so a failed statement reports 0 rows rather than whatever the caller's
    // variable held.
    if (rowsAffected != nullptr) *rowsAffected = 0;
    int64_t rows = 0;
    std::string error;
    if (!session_->backend().executeDirect(sql, &rows, &error)) {
      return fail(std::move(error), session_->backend().lockConflict());
    }
    if (rowsAffected != nullptr) *rowsAffected = static_cast<int>(rows);
    return succeed();
  }

  // Prepares and selects in one go, without parameter values. The prepared statement is destroyed
  // on return while the row source lives on in the cursor, so a backend's row source has to remain
  // usable without its statement.
  DacCursor* query(std::string_view sql) override {
    std::string error;
    std::unique_ptr<DacStatementBackend> statement = session_->backend().prepare(sql, &error);
    if (statement == nullptr) return failed(std::move(error), session_->backend().lockConflict());
    // No values can be passed through this call, so a query with markers is turned down before it
    // runs.
    if (statement->parameterCount() > 0) {
      return failed("the query has markers: prepare it and set their values");
    }
    std::unique_ptr<DacRowSource> rows = statement->select({}, &error);
    // From here on the statement did the work, so the lock answer is taken from it and not from
    // the backend.
    if (rows == nullptr) return failed(std::move(error), statement->lockConflict());
    succeed();
    return dacNewCursor(session_, std::move(rows));
  }

  // Takes the rows straight from the backend without the prepare step, so the marker test of
  // query() is not made here.
  DacCursor* queryStreaming(std::string_view sql) override {
    std::string error;
    std::unique_ptr<DacRowSource> rows = session_->backend().streamRows(sql, &error);
    if (rows == nullptr) return failed(std::move(error), session_->backend().lockConflict());
    succeed();
    return dacNewCursor(session_, std::move(rows));
  }

  DacStatement* prepare(std::string_view sql) override {
    std::string error;
    std::unique_ptr<DacStatementBackend> statement = session_->backend().prepare(sql, &error);
    if (statement == nullptr) return failed(std::move(error), session_->backend().lockConflict());
    succeed();
    return dacNewStatement(session_, std::move(statement));
  }

  bool beginTransaction() override {
    std::string error;
    // Transactions begin and end through the session rather than its backend, so the lock answer
    // is read from the session too.
    return session_->begin(&error) ? succeed() : fail(std::move(error), session_->lockConflict());
  }

  bool beginReadOnlyTransaction() override {
    std::string error;
    return session_->beginReadOnly(&error) ? succeed()
                                           : fail(std::move(error), session_->lockConflict());
  }

  bool beginWholeTransaction() override {
    std::string error;
    return session_->beginWhole(&error) ? succeed()
                                        : fail(std::move(error), session_->lockConflict());
  }

  bool executeUntilTransactionEnds(std::string_view sql) override {
    std::string error;
    return session_->backend().executeUntilTransactionEnds(sql, &error)
               ? succeed()
               : fail(std::move(error), session_->backend().lockConflict());
  }

  bool endTransaction(bool commit) override {
    std::string error;
    return session_->end(commit, &error) ? succeed()
                                         : fail(std::move(error), session_->lockConflict());
  }

  bool setCatalog(std::string_view catalog) override {
    std::string error;
    return session_->backend().setCatalog(catalog, &error) ? succeed() : fail(std::move(error));
  }

  DacTableDefinition* getTableDefinition(std::string_view table, std::string_view schema,
                                         std::string_view catalog) override {
    if (!checkCatalog(catalog)) return nullptr;
    // An empty table name asks for a blank definition, with no description behind it, that carries
    // at most a schema.
    if (table.empty()) {
      DacTableDefinition* blank = dacNewTableDefinition(session_, std::nullopt);
      if (!schema.empty() && !blank->setSchema(schema)) {
        // The message is copied out first because release() may destroy the definition that holds
        // it.
        std::string error = blank->getErrorMessage().str();
        blank->release();
        return failed(std::move(error));
      }
      succeed();
      return blank;
    }
    std::optional<DacTableInfo> info;
    std::string error;
    if (!session_->backend().describeTable(table, schema, &info, &error)) {
      return failed(std::move(error));
    }
    // A table that does not exist is an answer, not a failure: no reason is left behind.
    succeed();
    // The caller tells this null from a failed one by the error text: it is empty here, whereas
    // fail() never leaves it empty.
    if (!info) return nullptr;
    return dacNewTableDefinition(session_, std::move(info));
  }

  // Returns one row for the table followed by one row per index column. A table that does not
  // exist gives a cursor without rows, not a null.
  DacCursor* getIndexInfo(std::string_view table, std::string_view schema, std::string_view catalog,
                          bool uniqueOnly) override {
    if (!checkCatalog(catalog)) return nullptr;
    std::optional<DacTableInfo> info;
    std::vector<DacIndexColumn> columns;
    std::string error;
    // Indexes are listed only once the table is known to exist; the order of the tests ensures
    // that info is filled before it is checked.
    if (!session_->backend().describeTable(table, schema, &info, &error) ||
        (info && !session_->backend().listIndexes(table, schema, &columns, &error))) {
      return failed(std::move(error));
    }
    std::vector<std::vector<ZrbDatavar>> rows;
    if (info) {
      ZrbDatavar nullText = ZrbDatavar::nullOf(ZRB_TYPE_STRING);
      ZrbDatavar nullNumber = ZrbDatavar::nullOf(ZRB_TYPE_INTEGER);
      ZrbDatavar schemaValue = info->schema.empty() ? nullText : ZrbDatavar(info->schema.c_str());
      ZrbDatavar tableValue(info->name.c_str());
      // This row is added even when uniqueOnly is set, as the filter below applies to index
      // columns alone. Its values, like those of the rows below, must follow the order of the
      // thirteen names and types given to DacMemoryRows.
      rows.push_back({nullText, schemaValue, tableValue, nullNumber, nullText, nullText,
                      ZrbDatavar(kIndexTypeStatistics), nullNumber, nullText, nullText, nullNumber,
                      nullNumber, nullText});
      // Orders by NON_UNIQUE (0 before 1), then index name, then position, so the columns of one
      // index stay together. A unique index "z" therefore comes before a plain index "a".
      std::stable_sort(columns.begin(), columns.end(),
                       [](const DacIndexColumn& a, const DacIndexColumn& b) {
                         if (a.unique != b.unique) return a.unique;
                         if (a.indexName != b.indexName) return a.indexName < b.indexName;
                         return a.position < b.position;
                       });
      for (const DacIndexColumn& column : columns) {
        if (uniqueOnly && !column.unique) continue;
        rows.push_back({nullText, schemaValue, tableValue, ZrbDatavar(column.unique ? 0 : 1),
                        nullText, ZrbDatavar(column.indexName.c_str()), ZrbDatavar(kIndexTypeOther),
                        ZrbDatavar(column.position), ZrbDatavar(column.columnName.c_str()),
                        ZrbDatavar("A"), nullNumber, nullNumber, nullText});
      }
    }
    succeed();
    return dacNewCursor(
        session_,
        std::make_unique<DacMemoryRows>(
            std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE",
                                     "INDEX_QUALIFIER", "INDEX_NAME", "TYPE", "ORDINAL_POSITION",
                                     "COLUMN_NAME", "ASC_OR_DESC", "CARDINALITY", "PAGES",
                                     "FILTER_CONDITION"},
            std::vector<int>{ZRB_TYPE_STRING, ZRB_TYPE_STRING, ZRB_TYPE_STRING, ZRB_TYPE_INTEGER,
                             ZRB_TYPE_STRING, ZRB_TYPE_STRING, ZRB_TYPE_INTEGER, ZRB_TYPE_INTEGER,
                             ZRB_TYPE_STRING, ZRB_TYPE_STRING, ZRB_TYPE_INTEGER, ZRB_TYPE_INTEGER,
                             ZRB_TYPE_STRING},
            std::move(rows)));
  }

  // A null writer has two meanings, told apart by the error text: with a text the call fails,
  // without one the loader is created with no native writer. This relies on error still being
  // empty after a successful parse.
  DacBulkLoader* createBulkLoader(std::string_view selectStatement, int batchSize) override {
    LoaderTarget target;
    std::string error;
    LoaderStatementParser parser(selectStatement, session_->backend().identifierQuote());
    if (!parser.parse(&target, &error)) return failed(std::move(error));
    std::unique_ptr<DacBatchWriter> native =
        session_->backend().createBatchWriter(target.schema, target.table, target.columns, &error);
    if (native == nullptr && !error.empty()) return failed(std::move(error));
    succeed();
    // The names are moved only now, because createBatchWriter above still needed them.
    return dacNewBulkLoader(session_, std::move(target.schema), std::move(target.table),
                            std::move(target.columns), batchSize, std::move(native));
  }

 private:
  ~DacConnectionImpl() override = default;

  // Only an empty catalog is accepted. Success leaves the earlier error state alone; the callers
  // settle it at their end.
  bool checkCatalog(std::string_view catalog) {
    if (catalog.empty()) return true;
    return fail("a catalog cannot be named here: use the connection's own database");
  }

  bool succeed() {
    error_.clear();
    lockConflict_ = false;
    return true;
  }
  // lockConflict: the engine's answer that another connection holds the lock the call needed.
  bool fail(std::string error, bool lockConflict = false) {
    // An empty reason is replaced, so a failure always has a text to show.
    error_ = error.empty() ? "the operation failed" : std::move(error);
    lockConflict_ = lockConflict;
    return false;
  }
  // Does the work of fail() for methods that return a pointer; nullptr_t converts to whichever
  // pointer type they declare.
  std::nullptr_t failed(std::string error, bool lockConflict = false) {
    fail(std::move(error), lockConflict);
    return nullptr;
  }

  // Starts at 1 for the reference that the creator holds.
  std::atomic<int> references_{1};
  DacSessionPtr session_;
  std::string error_;
  bool lockConflict_ = false;
};

}  // namespace

// The caller receives that first reference and must give it back with release().
DacConnection* dacNewConnection(DacSessionPtr session) {
  return new DacConnectionImpl(std::move(session));
}

// Depends on the code alone, so it can be asked without a connection. Traits that share a return
// belong to the same DBMS, and an unknown trait is answered with false.
bool dacDbmsHasTrait(int dbmsCode, int trait) {
  switch (trait) {
    case DAC_TRAIT_JOIN_PARENTHESES:
      return dbmsCode == kDbmsJoinParentheses;
    case DAC_TRAIT_LOCKS_WHOLE_DATABASE:
    case DAC_TRAIT_WIDE_TEXT_COLUMNS:
      return dbmsCode == kDacDbmsSqlite;
    case DAC_TRAIT_TRIMS_TEXT_EDGES:
      return dbmsCode == kDbmsTrimsTextEdges;
    case DAC_TRAIT_DATA_CHANGING_WITH:
    case DAC_TRAIT_FOLDS_NAMES_TO_LOWER:
    case DAC_TRAIT_ADVISORY_XACT_LOCKS:
      return dbmsCode == kDacDbmsPostgres;
    case DAC_TRAIT_PRIMARY_INDEX:
      return dbmsCode == kDbmsPrimaryIndex;
    default:
      return false;
  }
}
