#include "platform/dac/dac_core.h"

namespace {

class DacCursorImpl final : public DacCursor {
 public:
  DacCursorImpl(DacSessionPtr session, std::unique_ptr<DacRowSource> rows)
      : session_(std::move(session)), rows_(std::move(rows)), columnCount_(rows_->columnCount()) {}

  int next() override {
    if (result_ == DAC_CURSOR_END || result_ == DAC_CURSOR_ERROR) return result_;
    std::string error;
    result_ = rows_->next(&error);
    // The first row may come from a plan the engine made again (the schema changed since the
    // statement was prepared): its column count holds from here.
    if (!stepped_) {
      stepped_ = true;
      columnCount_ = rows_->columnCount();
    }
    if (result_ == DAC_CURSOR_ERROR) {
      error_ = error.empty() ? "the engine failed to read the next row" : error;
      lockConflict_ = rows_->lockConflict();
    } else if (result_ != DAC_CURSOR_ROW) {
      result_ = DAC_CURSOR_END;
    }
    return result_;
  }

  int getColumnCount() const override { return columnCount_; }

  ZrbString getColumnName(int column) const override {
    return inRange(column) ? ZrbString(rows_->columnName(column)) : ZrbString();
  }

  ZrbDatavar getValue(int column) const override {
    if (result_ != DAC_CURSOR_ROW || !inRange(column)) return ZrbDatavar();
    ZrbDatavar value = rows_->value(column);
    if (value.isNull()) return dacEngineValue(ZrbDatavar(), rows_->columnType(column));
    return value;
  }

  bool getTextView(int column, std::string_view* text) const override {
    return result_ == DAC_CURSOR_ROW && inRange(column) && rows_->textView(column, text);
  }

  const DacValueView* getRowView() const override {
    if (result_ != DAC_CURSOR_ROW) return nullptr;
    if (views_.size() != static_cast<size_t>(columnCount_)) {
      views_.resize(static_cast<size_t>(columnCount_));
      // A NULL takes the type getValue gives it, the same for every row.
      nullTypes_.clear();
      for (int column = 0; column < columnCount_; ++column) {
        nullTypes_.push_back(dacEngineValue(ZrbDatavar(), rows_->columnType(column)).getType());
      }
    }
    if (!rows_->rowView(views_.data())) return nullptr;
    for (int column = 0; column < columnCount_; ++column) {
      if (views_[column].null) views_[column].type = nullTypes_[column];
    }
    return views_.data();
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  bool lockConflict() const override { return lockConflict_; }
  void release() override { delete this; }

 private:
  bool inRange(int column) const { return column >= 0 && column < columnCount_; }

  // Declared first so that it goes last: the rows may still need the session's engine.
  DacSessionPtr session_;
  std::unique_ptr<DacRowSource> rows_;
  int columnCount_;
  bool stepped_ = false;
  int result_ = -1;  // nothing read yet
  std::string error_;
  bool lockConflict_ = false;
  // getRowView's array, and the type of a NULL in each column.
  mutable std::vector<DacValueView> views_;
  mutable std::vector<int> nullTypes_;
};

}  // namespace

DacCursor* dacNewCursor(DacSessionPtr session, std::unique_ptr<DacRowSource> rows) {
  return new DacCursorImpl(std::move(session), std::move(rows));
}
