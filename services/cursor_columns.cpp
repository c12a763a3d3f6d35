/*
 * Finds a column's index by scanning names from 0, so the first of equal names wins.
 */
#include "services/cursor_columns.h"

#include "zorvanex/zr_repos_cursor.h"

int cursorColumn(ReposDataAccessCursor& rows, std::string_view name) {
  const int columns = rows.getNumCols();
  for (int column = 0; column < columns; ++column) {
    if (rows.getColName(column).compare(name, false) == 0) return column;
  }
  return -1;
}
