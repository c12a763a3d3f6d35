#include "platform/base/zrb_format.h"
#include "platform/dac/drivers/pgsql/pg_driver.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

namespace {

class PgCopyWriter final : public DacBatchWriter {
 public:
  PgCopyWriter(std::shared_ptr<PgConnection> connection, std::string copySql, size_t columnCount)
      : connection_(std::move(connection)),
        copySql_(std::move(copySql)),
        columnCount_(columnCount),
        data_(connection_->takeCopyBuffer()) {}
  ~PgCopyWriter() override { connection_->returnCopyBuffer(std::move(data_)); }

  // The connection puts the COPY under a savepoint inside a transaction, so a failed batch leaves
  // the caller's transaction usable; outside one the COPY is its own transaction.
  bool writeBatch(const std::vector<std::vector<ZrbDatavar>>& rows, bool,
                  std::string* error) override {
    data_.clear();
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::vector<ZrbDatavar>& row = rows[r];
      if (row.size() != columnCount_) {
        *error = zrbFormat("row %d has %d values for %d columns", static_cast<int>(r),
                           static_cast<int>(row.size()), static_cast<int>(columnCount_));
        return false;
      }
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) data_ += '\t';
        const ZrbDatavar& value = row[c];
        if (value.isNull()) {
          data_ += kPgCopyNull;
        } else if (value.getType() == ZRB_TYPE_STRING) {
          ZrbString text = value.asString();
          if (text.view().find('\0') != std::string_view::npos) {
            *error = zrbFormat(
                "column %d of row %d holds a NUL character, which the server "
                "cannot store",
                static_cast<int>(c), static_cast<int>(r));
            return false;
          }
          pgAppendCopyField(data_, text.view());
        } else {
          pgAppendValueText(data_, value);
        }
      }
      data_ += '\n';
    }
    return connection_->copyIn(copySql_, data_, error);
  }

 private:
  std::shared_ptr<PgConnection> connection_;
  std::string copySql_;
  size_t columnCount_;
  std::string data_;
};

}  // namespace

std::unique_ptr<DacBatchWriter> pgNewCopyWriter(std::shared_ptr<PgConnection> connection,
                                                std::string copySql, size_t columnCount) {
  return std::make_unique<PgCopyWriter>(std::move(connection), std::move(copySql), columnCount);
}
