#include <algorithm>

#include "platform/base/zrb_format.h"
#include "platform/dac/drivers/pgsql/pg_driver.h"
#include "platform/dac/drivers/pgsql/pg_sql_text.h"

namespace {

// Rows are formatted into the COPY buffer as they come and sent in pieces of about this size, so
// client and server work side by side and memory does not grow with the batch.
constexpr size_t kPieceSize = 1 << 20;

class PgCopyWriter final : public DacBatchWriter {
 public:
  PgCopyWriter(std::shared_ptr<PgConnection> connection, std::string copySql, size_t columnCount)
      : connection_(std::move(connection)),
        copySql_(std::move(copySql)),
        columnCount_(columnCount) {}
  ~PgCopyWriter() override { abortBatch(); }

  bool addRow(const std::vector<ZrbDatavar>& row, std::string* error) override {
    if (row.size() != columnCount_) {
      abortBatch();
      *error = zrbFormat("row %d has %d values for %d columns", static_cast<int>(rowsInBatch_),
                         static_cast<int>(row.size()), static_cast<int>(columnCount_));
      return false;
    }
    if (!batchOpen_) {
      batchOpen_ = true;
      rowsInBatch_ = 0;
      copy_.failure.clear();
      // The whole piece at once (an empty string already has a little room): grown by doubling,
      // the buffer would pass through a copy of half a piece next to one of a whole piece.
      if (data_.capacity() < kPieceSize) data_.reserve(kPieceSize + kPieceSize / 8);
    }
    const size_t rowStart = data_.size();
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) data_ += '\t';
      const ZrbDatavar& value = row[c];
      if (value.isNull()) {
        data_ += kPgCopyNull;
      } else if (value.getType() == ZRB_TYPE_STRING) {
        const std::string_view text = value.stringView();
        if (text.find('\0') != std::string_view::npos) {
          data_.resize(rowStart);
          abortBatch();
          *error =
              zrbFormat("column %d of row %d holds a NUL character, which the server cannot store",
                        static_cast<int>(c), static_cast<int>(rowsInBatch_));
          return false;
        }
        pgAppendCopyField(data_, text);
      } else {
        pgAppendValueText(data_, value);
      }
    }
    data_ += '\n';
    ++rowsInBatch_;
    if (data_.size() < kPieceSize) return true;
    return send(false, error);
  }

  bool endBatch(std::string* error) override {
    if (!batchOpen_) return true;
    return send(true, error);
  }

  void abortBatch() override {
    if (!batchOpen_) return;
    batchOpen_ = false;
    data_.clear();
    connection_->copyAbort(&copy_);
  }

 private:
  // Sends the buffer through the batch's COPY; the last piece ends it.
  bool send(bool last, std::string* error) {
    const bool sent = connection_->copyPut(&copy_, copySql_, data_, last, error);
    data_.clear();
    if (!sent) {
      abortBatch();
      return false;
    }
    if (last) batchOpen_ = false;
    return true;
  }

  std::shared_ptr<PgConnection> connection_;
  std::string copySql_;
  size_t columnCount_;
  PgCopyState copy_;
  bool batchOpen_ = false;
  size_t rowsInBatch_ = 0;
  std::string data_;
};

}  // namespace

std::unique_ptr<DacBatchWriter> pgNewCopyWriter(std::shared_ptr<PgConnection> connection,
                                                std::string copySql, size_t columnCount) {
  return std::make_unique<PgCopyWriter>(std::move(connection), std::move(copySql), columnCount);
}
