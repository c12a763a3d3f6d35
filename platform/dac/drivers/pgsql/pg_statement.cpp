#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/dac/dac.h"
#include "platform/dac/drivers/pgsql/pg_driver.h"

namespace {

// Type oids of the server's built-in types.
constexpr Oid kOidBool = 16;
constexpr Oid kOidInt8 = 20;
constexpr Oid kOidInt2 = 21;
constexpr Oid kOidInt4 = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kOidFloat4 = 700;
constexpr Oid kOidFloat8 = 701;
constexpr Oid kOidNumeric = 1700;

int valueType(Oid type) {
  switch (type) {
    case kOidBool:
    case kOidInt8:
    case kOidInt2:
    case kOidInt4:
    case kOidOid:
      return ZRB_TYPE_INTEGER;
    case kOidFloat4:
    case kOidFloat8:
    case kOidNumeric:
      return ZRB_TYPE_REAL;
    default:
      return ZRB_TYPE_STRING;
  }
}

class PgRows final : public DacRowSource {
 public:
  explicit PgRows(PgResult result)
      : result_(std::move(result)), rowCount_(PQntuples(result_.get())) {
    int columns = PQnfields(result_.get());
    types_.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) types_.push_back(PQftype(result_.get(), i));
  }

  int columnCount() const override { return static_cast<int>(types_.size()); }
  // Made when asked: most results are read by position only.
  std::string columnName(int column) const override {
    return pgUpperName(PQfname(result_.get(), column));
  }
  int columnType(int column) const override { return valueType(types_[column]); }

  int next(std::string*) override {
    if (row_ < rowCount_) ++row_;
    return row_ < rowCount_ ? DAC_CURSOR_ROW : DAC_CURSOR_END;
  }

  ZrbDatavar value(int column) const override {
    DacValueView view;
    valueView(column, &view);
    return dacViewValue(view);
  }

  bool rowView(DacValueView* values) const override {
    for (size_t column = 0; column < types_.size(); ++column) {
      valueView(static_cast<int>(column), &values[column]);
    }
    return true;
  }

  bool textView(int column, std::string_view* text) const override {
    if (valueType(types_[column]) != ZRB_TYPE_STRING) return false;
    // A NULL has no bytes: only an empty value needs the NULL test.
    const int length = PQgetlength(result_.get(), row_, column);
    if (length == 0 && PQgetisnull(result_.get(), row_, column)) return false;
    *text = std::string_view(PQgetvalue(result_.get(), row_, column), static_cast<size_t>(length));
    return true;
  }

 private:
  // Numbers are parsed from the server's text; a text is viewed where the result holds it.
  void valueView(int column, DacValueView* view) const {
    const Oid oid = types_[column];
    view->type = valueType(oid);
    // A NULL has no bytes: only an empty value needs the NULL test.
    const int length = PQgetlength(result_.get(), row_, column);
    view->null = length == 0 && PQgetisnull(result_.get(), row_, column) != 0;
    if (view->null) return;
    const char* text = PQgetvalue(result_.get(), row_, column);
    const char* end = text + length;
    if (oid == kOidBool) {
      view->integer = text[0] == 't' ? 1 : 0;
      return;
    }
    if (view->type == ZRB_TYPE_INTEGER) {
      auto [stop, ec] = std::from_chars(text, end, view->integer);
      if (ec == std::errc() && stop == end) return;
    } else if (view->type == ZRB_TYPE_REAL) {
      auto [stop, ec] = std::from_chars(text, end, view->real);
      if (ec == std::errc() && stop == end) return;
    }
    // Text, and numbers outside the range of the value types, which keep every digit as text.
    view->type = ZRB_TYPE_STRING;
    view->text = std::string_view(text, static_cast<size_t>(end - text));
  }

  PgResult result_;
  int rowCount_;
  int row_ = -1;
  std::vector<Oid> types_;
};

// The rows of a cursor of the session, fetched a batch at a time: only the current batch is in
// memory. A batch is sized to hold about kBatchBytes of row text, from the rows before it.
class PgCursorRows final : public DacRowSource {
 public:
  PgCursorRows(std::shared_ptr<PgConnection> connection, std::string name, uint64_t transaction)
      : connection_(std::move(connection)), name_(std::move(name)), transaction_(transaction) {}
  ~PgCursorRows() override { connection_->closeCursor(name_, transaction_); }

  // Fetches the first batch, which also tells the columns.
  bool start(std::string* error) { return fetch(error); }

  int columnCount() const override { return batch_->columnCount(); }
  std::string columnName(int column) const override { return batch_->columnName(column); }
  int columnType(int column) const override { return batch_->columnType(column); }

  int next(std::string* error) override {
    if (batch_->next(error) == DAC_CURSOR_ROW) return DAC_CURSOR_ROW;
    if (batchRows_ < fetchCount_) return DAC_CURSOR_END;  // the last batch was short: no more
    if (!fetch(error)) return DAC_CURSOR_ERROR;
    return batch_->next(error);
  }

  ZrbDatavar value(int column) const override { return batch_->value(column); }
  bool rowView(DacValueView* values) const override { return batch_->rowView(values); }
  bool textView(int column, std::string_view* text) const override {
    return batch_->textView(column, text);
  }
  bool lockConflict() const override { return lockConflict_; }

 private:
  static constexpr int64_t kBatchBytes = int64_t{4} << 20;
  static constexpr int kFewestRows = 64;
  static constexpr int kMostRows = 20000;

  bool fetch(std::string* error) {
    if (batchRows_ > 0) {
      const int64_t perRow = std::max<int64_t>(1, batchBytes_ / batchRows_);
      fetchCount_ =
          static_cast<int>(std::clamp<int64_t>(kBatchBytes / perRow, kFewestRows, kMostRows));
    }
    const std::string sql = "FETCH FORWARD " + std::to_string(fetchCount_) + " FROM " + name_;
    PgResult result = connection_->run(sql, PgValues{}, error);
    if (result == nullptr) {
      lockConflict_ = connection_->lockConflict();
      return false;
    }
    batchRows_ = PQntuples(result.get());
    batchBytes_ = 0;
    const int columns = PQnfields(result.get());
    for (int row = 0; row < batchRows_; ++row) {
      for (int column = 0; column < columns; ++column) {
        batchBytes_ += PQgetlength(result.get(), row, column) + 8;
      }
    }
    batch_ = std::make_unique<PgRows>(std::move(result));  // the rows before are done with
    return true;
  }

  std::shared_ptr<PgConnection> connection_;
  std::string name_;
  uint64_t transaction_;
  std::unique_ptr<PgRows> batch_;
  int fetchCount_ = 1000;
  int batchRows_ = 0;
  int64_t batchBytes_ = 0;
  bool lockConflict_ = false;  // of the last failed fetch
};

class PgStatement final : public DacStatementBackend {
 public:
  PgStatement(std::shared_ptr<PgConnection> connection, std::shared_ptr<PgPrepared> prepared)
      : connection_(std::move(connection)), prepared_(std::move(prepared)) {}
  ~PgStatement() override { connection_->releasePrepared(prepared_); }

  int parameterCount() const override { return prepared_->parameterCount; }
  bool lockConflict() const override { return lockConflict_; }

  bool execute(const std::vector<DacParameter>& parameters, int64_t* rowsAffected,
               std::string* error) override {
    PgResult result = run(parameters, error);
    if (result == nullptr) return false;
    const char* changed = PQcmdTuples(result.get());
    *rowsAffected = changed[0] != '\0' ? std::strtoll(changed, nullptr, 10) : 0;
    return true;
  }

  std::unique_ptr<DacRowSource> select(const std::vector<DacParameter>& parameters,
                                       std::string* error) override {
    PgResult result = run(parameters, error);
    if (result == nullptr) return nullptr;
    return pgNewRows(std::move(result));
  }

 private:
  PgResult run(const std::vector<DacParameter>& parameters, std::string* error) {
    lockConflict_ = false;
    if (!pgParameterValues(parameters, &values_, error)) return nullptr;
    PgResult result = connection_->run(*prepared_, values_, error);
    if (result == nullptr) lockConflict_ = connection_->lockConflict();
    return result;
  }

  std::shared_ptr<PgConnection> connection_;
  std::shared_ptr<PgPrepared> prepared_;
  // The texts of the last run's values, written over by the next run (one run at a time: the
  // statement's caller serialises its runs).
  PgValues values_;
  bool lockConflict_ = false;  // of the last failed run
};

}  // namespace

std::unique_ptr<DacRowSource> pgNewRows(PgResult result) {
  return std::make_unique<PgRows>(std::move(result));
}

std::unique_ptr<DacRowSource> pgStreamRows(std::shared_ptr<PgConnection> connection,
                                           const std::string& query, std::string* error) {
  std::string name = connection->newCursorName();
  uint64_t transaction = 0;
  if (!connection->declareCursor(name, query, &transaction, error)) return nullptr;
  auto rows = std::make_unique<PgCursorRows>(std::move(connection), std::move(name), transaction);
  if (!rows->start(error)) return nullptr;
  return rows;
}

std::unique_ptr<DacStatementBackend> pgNewStatement(std::shared_ptr<PgConnection> connection,
                                                    std::shared_ptr<PgPrepared> prepared) {
  return std::make_unique<PgStatement>(std::move(connection), std::move(prepared));
}
