/*
 * Steps through a database result and hands its values to the base cursor, from a per-row array of
 * typed views where the library supplies one and from the library cursor otherwise. stepLibrary
 * discards the old row's views, viewOf fetches the new ones on first use, and the typed getters
 * and the row copy read through it, so a row nobody reads costs no fetch of views.
 */
#include "dataaccess/rda_dac_cursor.h"

RDA_DACCursor::RDA_DACCursor(RDA_BaseImpl& owner, DacPtr<DacCursor> cursor,
                             DacPtr<DacStatement> statement, ZrbString sql)
    : RDA_BaseCursorImpl(owner, std::move(sql)),
      dacCursor_(std::move(cursor)),
      dacStatement_(std::move(statement)) {
  traceCreation();
}

int RDA_DACCursor::stepLibrary() {
  // Cleared before next(), since the views describe the row being left.
  rowView_ = nullptr;
  rowViewed_ = false;
  switch (dacCursor_->next()) {
    case DAC_CURSOR_ROW:
      return kReposCursorRow;
    case DAC_CURSOR_END:
      return kReposCursorEnd;
    default:
      return kReposCursorError;
  }
}

ZrbString RDA_DACCursor::libraryColumnName(int column) const {
  ZrbString name = dacCursor_->getColumnName(column);
  return name.isNull() ? ZrbString("") : name;
}

// A null answer is remembered too: rowViewed_, not the pointer, tells whether the library was
// asked.
const DacValueView* RDA_DACCursor::viewOf(int column) const {
  if (!rowViewed_) {
    rowView_ = dacCursor_->getRowView();
    rowViewed_ = true;
  }
  return rowView_ != nullptr ? &rowView_[column] : nullptr;
}

// No conversion: a NULL or another type gives false and leaves *value as it was.
bool RDA_DACCursor::libraryInteger(int column, int64_t* value) const {
  const DacValueView* view = viewOf(column);
  if (view == nullptr || view->null || view->type != ZRB_TYPE_INTEGER) return false;
  *value = view->integer;
  return true;
}

bool RDA_DACCursor::libraryReal(int column, double* value) const {
  const DacValueView* view = viewOf(column);
  if (view == nullptr || view->null || view->type != ZRB_TYPE_REAL) return false;
  *value = view->real;
  return true;
}

bool RDA_DACCursor::libraryTextView(int column, std::string_view* text) const {
  const DacValueView* view = viewOf(column);
  // Without views the library cursor itself is asked for the text.
  if (view == nullptr) return dacCursor_->getTextView(column, text);
  if (view->null || view->type != ZRB_TYPE_STRING) return false;
  *text = view->text;
  return true;
}

ZrbString RDA_DACCursor::libraryText(int column) const {
  // A text is copied once from the library's bytes, a number written from the view's number; a
  // NULL (and a row the library offers no view of) as its value writes it.
  const DacValueView* view = viewOf(column);
  if (view == nullptr) {
    std::string_view text;
    if (dacCursor_->getTextView(column, &text)) return ZrbString(text);
  } else if (!view->null) {
    switch (view->type) {
      case ZRB_TYPE_INTEGER:
        return ZrbDatavar(view->integer).asString();
      case ZRB_TYPE_REAL:
        return ZrbDatavar(view->real).asString();
      case ZRB_TYPE_STRING:
        return ZrbString(view->text);
      default:
        break;
    }
  }
  // Reached by a NULL, by types outside the switch, and by a row without views whose text view was
  // refused.
  return libraryValue(column).asString();
}

bool RDA_DACCursor::libraryCopyRow(ReposRowSet& rows, int columnCount, bool expand) {
  const DacValueView* row = viewOf(0);
  // False comes before any column of rows is written.
  if (row == nullptr) return false;
  for (int column = 0; column < columnCount; ++column) {
    const DacValueView& value = row[column];
    if (value.null) {
      rows.setNull(column, value.type);
    } else if (value.type == ZRB_TYPE_INTEGER) {
      rows.setInteger(column, value.integer);
    } else if (value.type == ZRB_TYPE_REAL) {
      rows.setReal(column, value.real);
    } else {
      putText_INT(rows, column, value.text, expand);
    }
  }
  return true;
}

void RDA_DACCursor::releaseLibrary() {
  // Marking the row as viewed with a null view keeps viewOf from calling the cursor once it is
  // gone. The cursor is let go before its statement.
  rowView_ = nullptr;
  rowViewed_ = true;
  dacCursor_.reset();
  dacStatement_.reset();
}
