#ifndef ZORVANEX_DATAACCESS_RDA_DAC_CURSOR_H_
#define ZORVANEX_DATAACCESS_RDA_DAC_CURSOR_H_

#include "dataaccess/rda_base_cursor.h"
#include "platform/dac/dac.h"

// A result of a database reached through the connection library. It owns the library cursor and
// the statement the result came from (null for a query run without markers).
class RDA_DACCursor final : public RDA_BaseCursorImpl {
 public:
  RDA_DACCursor(RDA_BaseImpl& owner, DacPtr<DacCursor> cursor, DacPtr<DacStatement> statement,
                ZrbString sql);

 protected:
  bool hasLibraryCursor() const override { return dacCursor_ != nullptr; }
  int stepLibrary() override;
  int libraryColumnCount() const override { return dacCursor_->getColumnCount(); }
  ZrbString libraryColumnName(int column) const override;
  // Typed by the connection library; a NULL keeps its column's type.
  ZrbDatavar libraryValue(int column) const override { return dacCursor_->getValue(column); }
  // Numbers and texts of the current row from the library's view of it, where it offers one.
  bool libraryInteger(int column, int64_t* value) const override;
  bool libraryReal(int column, double* value) const override;
  ZrbString libraryText(int column) const override;
  bool libraryTextView(int column, std::string_view* text) const override;
  // From the connection library's view of the row, where it offers one.
  bool libraryCopyRow(ReposRowSet& rows, int columnCount, bool expand) override;
  void releaseLibrary() override;
  ZrbString libraryError() const override { return dacCursor_->getErrorMessage(); }
  bool libraryLostLock() const override { return dacCursor_->lockConflict(); }
  const char* traceClassName() const override { return "RDA_DACCursor"; }
  const char* releaseTraceName() const override { return "RDA_DACCursor::release_INT"; }

 private:
  ~RDA_DACCursor() override = default;

  // The current row's views, asked of the library once per row (null where it offers none); a
  // column in range of the current row.
  const DacValueView* viewOf(int column) const;

  DacPtr<DacCursor> dacCursor_;
  DacPtr<DacStatement> dacStatement_;
  // The library's views of the current row, once asked for (rowViewed_); reset by every step.
  mutable const DacValueView* rowView_ = nullptr;
  mutable bool rowViewed_ = false;
};

#endif  // ZORVANEX_DATAACCESS_RDA_DAC_CURSOR_H_
