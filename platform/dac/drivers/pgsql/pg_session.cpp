/*
 * Carries out a session's work over one shared libpq connection: it runs statements, reads the
 * catalogue and hands out prepared statements, cursor streams and COPY writers that use the same
 * connection. A caller's statement first goes through pgTranslateMarkers, so a text with several
 * statements is refused before the server sees it. Each failure also settles the lock-conflict
 * answer: a refusal made here clears it, a failed server call copies it from the connection. Table
 * and schema names are lower-cased on their way into the catalogue queries, and column and index
 * names come back upper-cased.
 */
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac.h"
#include "platform/dac/drivers/pgsql/pg_driver.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

namespace {

// Both catalogue queries take the table name and the schema, lower-cased as the server folds
// the unquoted names it was given; an empty schema means the tables the search path shows.
const std::string kDescribeTable =
    "SELECT n.nspname, c.relname, a.attname, t.typname, a.atttypmod "
    "FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_catalog.pg_attribute a "
    "ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "LEFT JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
    "WHERE c.relname = $1::name AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
    "AND CASE WHEN $2::text = '' THEN pg_catalog.pg_table_is_visible(c.oid) "
    "ELSE n.nspname = $2::name END "
    "ORDER BY a.attnum";

// Indexes behind primary-key, unique and exclusion constraints belong to the constraint and are
// left out: only indexes made by CREATE INDEX are listed. Included (non-key) columns too.
const std::string kListIndexes =
    "SELECT ic.relname, i.indisunique, k.ord, a.attname "
    "FROM pg_catalog.pg_index i "
    "JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
    "CROSS JOIN LATERAL unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, ord) "
    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
    "WHERE c.relname = $1::name "
    "AND CASE WHEN $2::text = '' THEN pg_catalog.pg_table_is_visible(c.oid) "
    "ELSE n.nspname = $2::name END "
    "AND k.ord <= i.indnkeyatts "
    "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint con "
    "WHERE con.conindid = i.indexrelid AND con.conrelid = c.oid "
    "AND con.contype IN ('p', 'u', 'x')) "
    "ORDER BY ic.relname, k.ord";

// Lets the remembered translations be looked up by a view of the text.
struct PgTextHash {
  using is_transparent = void;
  // Stored std::string keys convert to a view here, so a stored text and a looked-up view of the
  // same bytes hash alike.
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Folds ASCII letters alone: the bytes of a multi-byte UTF-8 character are 0x80 or above and pass
// unchanged. "Orders_A" becomes "orders_a".
std::string lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A NULL comes back as an empty string, because libpq gives it no bytes; callers that must tell
// the two apart test PQgetisnull first.
std::string field(const PGresult* result, int row, int column) {
  const char* text = PQgetvalue(result, row, column);
  return std::string(text, static_cast<size_t>(PQgetlength(result, row, column)));
}

// PQcmdTuples gives the count as text, "3" after an UPDATE of three rows, and an empty text for a
// command without a count, such as CREATE TABLE, which is reported here as 0.
int64_t changedRows(const PGresult* result) {
  const char* changed = PQcmdTuples(const_cast<PGresult*>(result));
  return changed[0] != '\0' ? std::strtoll(changed, nullptr, 10) : 0;
}

// Shares its connection with the statements and row streams it makes, so these keep the connection
// alive even when the session goes first. They hold the lock-conflict answer of their own later
// failures; lockConflict_ here covers the session's own calls.
class PgSession final : public DacSessionBackend {
 public:
  PgSession(std::shared_ptr<PgConnection> connection, bool bulkLoad)
      : connection_(std::move(connection)), bulkLoad_(bulkLoad) {}

  int dbmsCode() const override { return kDacDbmsPostgres; }
  int capabilityCode() const override {
    return bulkLoad_ ? kDacCapabilityBulkLoad : kPgCapabilityPlain;
  }
  std::string dbmsName() const override { return "POSTGRESQL"; }
  int maxNameLength() const override { return kPgMaxNameLength; }
  int maxTextLength() const override { return kPgMaxTextLength; }
  std::string identifierQuote() const override { return ""; }
  const DacSqlDialect& dialect() const override { return dialect_; }

  // The translation serves only to count statements: the server gets sql as written, with any '?'
  // still in it and no values. rowsAffected is written on success alone.
  bool executeDirect(std::string_view sql, int64_t* rowsAffected, std::string* error) override {
    if (!checkSingle(pgTranslateMarkers(sql, connection_->standardStrings()), error)) return false;
    PgResult result = connection_->run(std::string(sql), PgValues{}, error);
    if (result == nullptr) return failedOnServer();
    *rowsAffected = changedRows(result.get());
    return true;
  }

  std::unique_ptr<DacStatementBackend> prepare(std::string_view sql, std::string* error) override {
    // The reference points into translations_ and lasts only until a later translated() call
    // empties the map, so it must not be kept beyond this call.
    const PgMarkedSql& marked = translated(sql);
    if (!checkSingle(marked, error)) return nullptr;
    std::shared_ptr<PgPrepared> prepared =
        connection_->prepare(marked.text, marked.markerCount, error);
    if (prepared == nullptr) {
      failedOnServer();
      return nullptr;
    }
    return pgNewStatement(connection_, std::move(prepared));
  }

  std::unique_ptr<DacRowSource> streamRows(std::string_view sql, std::string* error) override {
    const PgMarkedSql& marked = translated(sql);
    if (!checkSingle(marked, error)) return nullptr;
    // A cursor's query is run without values, so nothing could fill a $1. Without markers,
    // marked.text is the same as sql.
    if (marked.markerCount > 0) {
      *error = "the query has markers: prepare it and set their values";
      lockConflict_ = false;
      return nullptr;
    }
    std::unique_ptr<DacRowSource> rows = pgStreamRows(connection_, marked.text, error);
    if (rows == nullptr) failedOnServer();
    return rows;
  }

  // In this and the following calls failedOnServer() runs only when the connection's call returned
  // false; it records the lock answer and returns false itself, so the whole expression stays
  // false.
  bool begin(std::string* error) override { return connection_->begin(error) || failedOnServer(); }
  bool beginWhole(std::string* error) override {
    return connection_->beginWhole(error) || failedOnServer();
  }
  bool executeUntilTransactionEnds(std::string_view sql, std::string* error) override {
    if (!checkSingle(pgTranslateMarkers(sql, connection_->standardStrings()), error)) return false;
    return connection_->runUntilTransactionEnds(std::string(sql), error) || failedOnServer();
  }
  bool beginReadOnly(std::string* error) override {
    return connection_->beginReadOnly(error) || failedOnServer();
  }
  bool commit(std::string* error) override {
    return connection_->commit(error) || failedOnServer();
  }
  bool rollback(std::string* error) override {
    return connection_->rollback(error) || failedOnServer();
  }
  // Meaningful only after a failed call: successful calls leave the value alone, so an earlier
  // conflict can still be reported after a later success.
  bool lockConflict() const override { return lockConflict_; }

  // A session stays in the database it connected to.
  bool setCatalog(std::string_view catalog, std::string* error) override {
    std::string database = connection_->databaseName();
    // An empty catalogue asks for no change, and names differing only in ASCII case count as the
    // same: "SALES" is accepted on a connection to "sales".
    if (catalog.empty() || lowerName(catalog) == lowerName(database)) return true;
    lockConflict_ = false;
    *error = zrbFormat("the connection is made to the database %s and cannot change to %s",
                       database, std::string(catalog));
    return false;
  }

  bool describeTable(std::string_view table, std::string_view schema,
                     std::optional<DacTableInfo>* info, std::string* error) override {
    info->reset();
    PgResult result = catalogQuery(kDescribeTable, table, schema, error);
    if (result == nullptr) return failedOnServer();
    int rows = PQntuples(result.get());
    // Success with info left empty means there is no such table. A table without columns still
    // gives one row, through the left join.
    if (rows == 0) return true;
    DacTableInfo described;
    // The rows all belong to one table, since a name is unique within a schema and the search path
    // shows at most one table of a name; the first row can therefore name it. These two names stay
    // as the server stores them.
    described.schema = field(result.get(), 0, 0);
    described.name = field(result.get(), 0, 1);
    for (int row = 0; row < rows; ++row) {
      if (PQgetisnull(result.get(), row, 2)) continue;  // a table without columns
      DacColumnInfo column;
      column.name = pgUpperName(field(result.get(), row, 2));
      column.type = pgColumnType(field(result.get(), row, 3),
                                 std::atoi(PQgetvalue(result.get(), row, 4)), &column.length);
      described.columns.push_back(std::move(column));
    }
    *info = std::move(described);
    return true;
  }

  // Appends one entry for each key column without clearing columns first. The query's order keeps
  // an index's entries together and by position: an index on (a, lower(b)) gives position 1 with
  // "A" and position 2 with an empty name.
  bool listIndexes(std::string_view table, std::string_view schema,
                   std::vector<DacIndexColumn>* columns, std::string* error) override {
    PgResult result = catalogQuery(kListIndexes, table, schema, error);
    if (result == nullptr) return failedOnServer();
    for (int row = 0; row < PQntuples(result.get()); ++row) {
      DacIndexColumn column;
      column.indexName = pgUpperName(field(result.get(), row, 0));
      column.unique = field(result.get(), row, 1) == "t";
      column.position = std::atoi(PQgetvalue(result.get(), row, 2));
      column.columnName = pgUpperName(field(result.get(), row, 3));  // empty for an expression
      columns->push_back(std::move(column));
    }
    return true;
  }

  std::unique_ptr<DacBatchWriter> createBatchWriter(std::string_view schema, std::string_view table,
                                                    const std::vector<std::string>& columns,
                                                    std::string*) override {
    // Null without an error text: the loader is switched off, in agreement with the plain
    // capability code.
    if (!bulkLoad_) return nullptr;
    std::string sql = "COPY " + dialect_.tableName(schema, table) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += dialect_.identifier(columns[i]);
    }
    sql += ") FROM STDIN";
    return pgNewCopyWriter(connection_, std::move(sql), columns.size());
  }

 private:
  // A text refused before it reaches the server.
  bool checkSingle(const PgMarkedSql& marked, std::string* error) {
    // Clearing the flag on refusal keeps an earlier lock failure from being taken as the cause of
    // this one.
    if (!marked.severalStatements) return true;
    *error = "the text holds more than one statement; run them one at a time";
    lockConflict_ = false;
    return false;
  }
  // A call the server failed: whether for another session's lock is the connection's answer.
  bool failedOnServer() {
    lockConflict_ = connection_->lockConflict();
    return false;
  }

  PgResult catalogQuery(const std::string& sql, std::string_view table, std::string_view schema,
                        std::string* error) {
    std::shared_ptr<PgPrepared> prepared = connection_->prepare(sql, 2, error);
    if (prepared == nullptr) return nullptr;
    PgValues values;
    // The texts must be in place before their pointers are taken, and must not change until run()
    // returns. An empty schema stays an empty text, which the queries take as a request for the
    // search path.
    values.texts = {lowerName(table), lowerName(schema)};
    values.pointers = {values.texts[0].c_str(), values.texts[1].c_str()};
    PgResult result = connection_->run(*prepared, values, error);
    connection_->releasePrepared(prepared);
    return result;
  }

  // The text with its markers numbered, remembered per statement text: callers prepare the same
  // texts again and again.
  const PgMarkedSql& translated(std::string_view sql) {
    auto found = translations_.find(sql);
    if (found != translations_.end()) return found->second;
    // Dropping the whole map at the limit keeps memory bounded when callers write their values
    // into the texts and hardly a text repeats. It also ends every reference handed out before.
    if (translations_.size() >= kRememberedTranslations) translations_.clear();
    return translations_
        .emplace(std::string(sql), pgTranslateMarkers(sql, connection_->standardStrings()))
        .first->second;
  }

  static constexpr size_t kRememberedTranslations = 256;

  std::shared_ptr<PgConnection> connection_;
  bool bulkLoad_;
  bool lockConflict_ = false;  // of the last failure
  PgDialect dialect_;
  std::unordered_map<std::string, PgMarkedSql, PgTextHash, std::equal_to<>> translations_;
};

}  // namespace

// The connection must not be null: the session uses it without a test.
std::unique_ptr<DacSessionBackend> pgNewSession(std::shared_ptr<PgConnection> connection,
                                                bool bulkLoad) {
  return std::make_unique<PgSession>(std::move(connection), bulkLoad);
}
