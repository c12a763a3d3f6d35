#include "platform/base/zrb_format.h"
#include "platform/dac/dac.h"
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"

namespace {

class SqliteSession final : public DacSessionBackend {
 public:
  explicit SqliteSession(SqlitePtr<SqliteDatabase> database) : database_(std::move(database)) {}

  int dbmsCode() const override { return kDacDbmsSqlite; }
  int capabilityCode() const override { return kDacCapabilityEmbedded; }
  std::string dbmsName() const override { return "SQLITE"; }
  int maxNameLength() const override { return 0; }  // the engine sets no limit
  int maxTextLength() const override { return kDacSqliteMaxTextLength; }
  std::string identifierQuote() const override { return "\""; }
  const DacSqlDialect& dialect() const override { return dialect_; }

  bool executeDirect(std::string_view sql, int64_t* rowsAffected, std::string* error) override {
    int rows = 0;
    if (!database_->execute(sql, &rows)) return fail(error);
    *rowsAffected = rows;
    return true;
  }

  std::unique_ptr<DacStatementBackend> prepare(std::string_view sql, std::string* error) override {
    SqlitePtr<SqliteStatement> statement(database_->prepare(sql));
    if (statement == nullptr) {
      fail(error);
      return nullptr;
    }
    return dacNewSqliteStatement(std::move(statement));
  }

  // The engine reads a result row by row anyway: a prepared query, whose failure for another
  // connection's lock the session tells as its own.
  std::unique_ptr<DacRowSource> streamRows(std::string_view sql, std::string* error) override {
    std::unique_ptr<DacStatementBackend> statement = prepare(sql, error);
    if (statement == nullptr) return nullptr;
    lockConflict_ = false;
    if (statement->parameterCount() > 0) {
      *error = "the query has markers: prepare it and set their values";
      return nullptr;
    }
    std::unique_ptr<DacRowSource> rows = statement->select({}, error);
    if (rows == nullptr) lockConflict_ = statement->lockConflict();
    return rows;
  }

  // Takes the write lock at once, so that a transaction never fails half-way for want of it.
  bool begin(std::string* error) override {
    return database_->execute("BEGIN IMMEDIATE TRANSACTION") || fail(error);
  }

  // A deferred transaction takes no lock at its begin: its first read takes the shared lock,
  // which it then holds to its end, and with it the file as of that moment. The read is done here
  // so that the moment is the begin.
  bool beginReadOnly(std::string* error) override {
    if (!database_->execute("BEGIN DEFERRED TRANSACTION")) return fail(error);
    if (database_->execute("SELECT COUNT(*) FROM sqlite_master")) return true;
    fail(error);
    database_->execute("ROLLBACK TRANSACTION");
    return false;
  }

  bool commit(std::string* error) override {
    if (database_->commit()) return true;
    fail(error);
    // A commit refused while readers hold the file leaves the engine transaction open; one that
    // met a full disk or an I/O error was rolled back by the engine, and its reason is the whole
    // story.
    if (database_->inTransaction() && !database_->execute("ROLLBACK TRANSACTION")) {
      *error += "; the transaction could not be rolled back: " + database_->getErrorMessage().str();
    }
    return false;
  }

  bool rollback(std::string* error) override {
    return database_->execute("ROLLBACK TRANSACTION") || fail(error);
  }

  bool lockConflict() const override { return lockConflict_; }

  bool setCatalog(std::string_view catalog, std::string* error) override {
    if (catalog.empty() || catalog == "main") return true;
    *error = zrbFormat("a SQLite file has no catalog %s", std::string(catalog));
    return false;
  }

  bool describeTable(std::string_view table, std::string_view schema,
                     std::optional<DacTableInfo>* info, std::string* error) override {
    info->reset();
    std::string database = schema.empty() ? "main" : std::string(schema);
    SqlitePtr<SqliteStatement> lookup(database_->prepare(
        "SELECT name FROM pragma_table_list WHERE schema = ? AND name = ? COLLATE NOCASE "
        "AND type = 'table'"));
    if (lookup == nullptr || !lookup->bindText(0, database) || !lookup->bindText(1, table)) {
      return fail(error, lookup.get());
    }
    SqlitePtr<SqliteCursor> found(lookup->select());
    int result = found->next();
    if (result == kSqliteCursorError) return fail(error, found.get());
    if (result == kSqliteCursorEnd) return true;
    DacTableInfo described;
    described.name = found->getText(0).str();
    described.schema = std::string(schema);

    SqlitePtr<SqliteStatement> columns(
        database_->prepare("SELECT name, type FROM pragma_table_info(?, ?) ORDER BY cid"));
    if (columns == nullptr || !columns->bindText(0, described.name) ||
        !columns->bindText(1, database)) {
      return fail(error, columns.get());
    }
    SqlitePtr<SqliteCursor> rows(columns->select());
    while ((result = rows->next()) == kSqliteCursorRow) {
      DacColumnInfo column;
      column.name = rows->getText(0).str();
      column.type = dacSqliteColumnType(rows->getText(1).view(), &column.length);
      described.columns.push_back(std::move(column));
    }
    if (result == kSqliteCursorError) return fail(error, rows.get());
    *info = std::move(described);
    return true;
  }

  bool listIndexes(std::string_view table, std::string_view schema,
                   std::vector<DacIndexColumn>* columns, std::string* error) override {
    std::string database = schema.empty() ? "main" : std::string(schema);
    // Origin 'c' keeps the indexes made by CREATE INDEX, leaving out those the engine makes for
    // keys and UNIQUE constraints.
    SqlitePtr<SqliteStatement> statement(database_->prepare(
        "SELECT il.name, il.\"unique\", ii.seqno, ii.name "
        "FROM pragma_index_list(?1, ?2) AS il JOIN pragma_index_info(il.name, ?2) AS ii "
        "WHERE il.origin = 'c' ORDER BY il.name, ii.seqno"));
    if (statement == nullptr || !statement->bindText(0, table) ||
        !statement->bindText(1, database)) {
      return fail(error, statement.get());
    }
    SqlitePtr<SqliteCursor> rows(statement->select());
    int result;
    while ((result = rows->next()) == kSqliteCursorRow) {
      DacIndexColumn column;
      column.indexName = rows->getText(0).str();
      column.unique = rows->getInt(1) != 0;
      column.position = static_cast<int>(rows->getInt(2)) + 1;
      column.columnName = rows->getText(3).str();  // empty for an expression
      columns->push_back(std::move(column));
    }
    if (result == kSqliteCursorError) return fail(error, rows.get());
    return true;
  }

  std::unique_ptr<DacBatchWriter> createBatchWriter(std::string_view, std::string_view,
                                                    const std::vector<std::string>&,
                                                    std::string*) override {
    return nullptr;  // prepared INSERTs in one transaction are the engine's fastest path
  }

 private:
  bool fail(std::string* error) {
    *error = database_->getErrorMessage().str();
    lockConflict_ = sqliteLostLock(database_->getErrorCode());
    return false;
  }
  template <typename T>
  bool fail(std::string* error, T* failed) {
    if (failed == nullptr) return fail(error);
    *error = failed->getErrorMessage().str();
    lockConflict_ = sqliteLostLock(failed->getErrorCode());
    return false;
  }

  SqlitePtr<SqliteDatabase> database_;
  DacSqliteDialect dialect_;
  bool lockConflict_ = false;  // of the last failure
};

}  // namespace

std::unique_ptr<DacSessionBackend> dacNewSqliteSession(SqlitePtr<SqliteDatabase> database) {
  return std::make_unique<SqliteSession>(std::move(database));
}
