/*
 * Empties the cursor even when the column count is then refused.
 */
#include "dataaccess/repos_data_cursor.h"

bool ReposDataCursor::setNumCols(int columnCount) {
  rows_.reset(columnCount);
  if (columnCount < 1) return false;
  rows_.makeEmptyNames();
  return true;
}
