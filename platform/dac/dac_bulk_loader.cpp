/*
 * Collects rows value by value and writes them to one table in batches, through the driver's
 * native writer when one is given and otherwise through prepared INSERTs. setValue fills the
 * current row, addRow passes it to the native writer or the buffer, and writeBatch runs when the
 * batch is full or at finish. A failed write breaks the load for good, while a column out of range
 * fails only that call. After a successful finish further values and rows are refused.
 */
#include "platform/base/zrb_format.h"
#include "platform/dac/dac_core.h"

namespace {

// Writes a batch as prepared INSERTs inside one (possibly nested) transaction of the session: the
// path of every driver without a native one.
class InsertBatchWriter {
 public:
  // Columns a and b give "(a, b) VALUES (?, ?)", each name written as the dialect's identifier;
  // the marker order is the column order of the rows.
  InsertBatchWriter(DacSession* session, const std::string& schema, const std::string& table,
                    const std::vector<std::string>& columns)
      : session_(session) {
    const DacSqlDialect& dialect = session->dialect();
    sql_ = "INSERT INTO " + dialect.tableName(schema, table) + " (";
    std::string markers;
    for (size_t i = 0; i < columns.size(); ++i) {
      sql_ += (i > 0 ? ", " : "") + dialect.identifier(columns[i]);
      markers += i > 0 ? ", ?" : "?";
    }
    sql_ += ") VALUES (" + markers + ")";
  }

  bool write(const std::vector<std::vector<ZrbDatavar>>& rows, std::string* error) {
    // Prepared at the first batch and kept for later ones, so a load that has a native writer or
    // no rows never prepares it.
    if (statement_ == nullptr) {
      statement_ = session_->backend().prepare(sql_, error);
      if (statement_ == nullptr) return false;
    }
    if (!session_->begin(error)) return false;
    std::vector<DacParameter> parameters;
    for (const std::vector<ZrbDatavar>& row : rows) {
      parameters.clear();
      for (const ZrbDatavar& value : row) parameters.push_back(DacParameter{value, 0});
      int64_t changed = 0;
      if (!statement_->execute(parameters, &changed, error)) {
        // Rolls the batch back, or dooms the caller's transaction the batch ran in.
        std::string ignored;
        // The message of the rollback goes to a separate string so that error keeps the reason the
        // row failed.
        session_->end(false, &ignored);
        return false;
      }
    }
    return session_->end(true, error);
  }

 private:
  DacSession* session_;  // kept alive by the loader
  std::string sql_;
  std::unique_ptr<DacStatementBackend> statement_;
};

class DacBulkLoaderImpl final : public DacBulkLoader {
 public:
  DacBulkLoaderImpl(DacSessionPtr session, std::string schema, std::string table,
                    std::vector<std::string> columns, int batchSize,
                    std::unique_ptr<DacBatchWriter> native)
      : session_(std::move(session)),
        columnCount_(static_cast<int>(columns.size())),
        batchSize_(batchSize),
        native_(std::move(native)),
        inserts_(session_.get(), schema, table, columns) {
    clearRow();
  }

  int getColumnCount() const override { return columnCount_; }

  bool setValue(int column, const ZrbDatavar& value) override {
    if (!usable()) return false;
    if (column < 0 || column >= columnCount_) {
      return fail(
          zrbFormat("column %d is out of range: the load has %d columns", column, columnCount_));
    }
    row_[column] = dacEngineValue(value, ZRB_TYPE_STRING);
    return succeed();
  }

  bool addRow() override {
    if (!usable()) return false;
    if (native_ != nullptr) {
      // The native path takes each row at once: nothing of the batch is kept here.
      std::string error;
      if (!native_->addRow(row_, &error)) return breakLoad(error);
      clearRow();
      ++rowsInBatch_;
    } else {
      // The move leaves row_ without dependable contents; clearRow gives it back its full width of
      // NULLs before the next setValue indexes it.
      buffered_.push_back(std::move(row_));
      clearRow();
      rowsInBatch_ = static_cast<int>(buffered_.size());
    }
    // With a batch size of 500, 1200 rows are written as 500 and 500 here and 200 at finish; with
    // 0 or less everything waits for finish.
    if (batchSize_ > 0 && rowsInBatch_ >= batchSize_) return writeBatch();
    return succeed();
  }

  bool finish() override {
    if (!usable()) return false;
    if (!writeBatch()) return false;
    finished_ = true;
    return true;
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  void release() override { delete this; }

 private:
  void clearRow() { row_.assign(columnCount_, ZrbDatavar::nullOf(ZRB_TYPE_STRING)); }

  bool usable() {
    if (finished_) return fail("the load is finished");
    if (broken_) return fail("the load failed earlier: " + brokenReason_);
    return true;
  }

  bool writeBatch() {
    // finish right after a full batch, or on a load without rows, succeeds here without opening a
    // transaction.
    if (rowsInBatch_ == 0) return succeed();
    rowsInBatch_ = 0;
    std::string error;
    bool written =
        native_ != nullptr ? native_->endBatch(&error) : inserts_.write(buffered_, &error);
    buffered_.clear();
    if (!written) return breakLoad(error);
    return succeed();
  }

  // The batch is lost; rows added later could not be written as one load with it.
  bool breakLoad(const std::string& error) {
    broken_ = true;
    rowsInBatch_ = 0;
    buffered_.clear();
    // Kept apart from error_, which every later call overwrites, so each refused call can still
    // quote the first cause.
    brokenReason_ = error.empty() ? "a batch could not be written" : error;
    return fail(brokenReason_);
  }

  bool succeed() {
    error_.clear();
    return true;
  }
  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  // Declared first on purpose of order: inserts_ is built from this member because the
  // constructor's parameter is already moved from, and members are destroyed in reverse, so the
  // native writer and the prepared statement go while the session is still held.
  DacSessionPtr session_;
  int columnCount_;
  int batchSize_;
  std::unique_ptr<DacBatchWriter> native_;
  InsertBatchWriter inserts_;
  std::vector<ZrbDatavar> row_;
  std::vector<std::vector<ZrbDatavar>> buffered_;  // the batch, on the path without a native one
  int rowsInBatch_ = 0;
  bool finished_ = false;
  bool broken_ = false;
  std::string brokenReason_;
  std::string error_;
};

}  // namespace

DacBulkLoader* dacNewBulkLoader(DacSessionPtr session, std::string schema, std::string table,
                                std::vector<std::string> columns, int batchSize,
                                std::unique_ptr<DacBatchWriter> nativeWriter) {
  return new DacBulkLoaderImpl(std::move(session), std::move(schema), std::move(table),
                               std::move(columns), batchSize, std::move(nativeWriter));
}
