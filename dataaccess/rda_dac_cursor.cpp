#include "dataaccess/rda_dac_cursor.h"

RDA_DACCursor::RDA_DACCursor(RDA_BaseImpl& owner, DacPtr<DacCursor> cursor,
                             DacPtr<DacStatement> statement, ZrbString sql)
    : RDA_BaseCursorImpl(owner, std::move(sql)),
      dacCursor_(std::move(cursor)),
      dacStatement_(std::move(statement)) {
  traceCreation();
}

int RDA_DACCursor::stepLibrary() {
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

bool RDA_DACCursor::libraryCopyRow(ReposRowSet& rows, int columnCount, bool expand) {
  const DacValueView* row = dacCursor_->getRowView();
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
  dacCursor_.reset();
  dacStatement_.reset();
}
