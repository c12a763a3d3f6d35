/*
 * Reads a query's cursor to its end. A null cursor gives the same empty list as a query without
 * rows.
 */
#include "tests/support/store_probe.h"

#include <string>
#include <vector>

std::vector<std::string> cursorRows(ReposDataAccessCursor* cursor) {
  std::vector<std::string> rows;
  if (cursor == nullptr) return rows;
  // Anything but a row ends the loop.
  while (cursor->next() == kReposCursorRow) {
    std::string row;
    for (int column = 0; column < cursor->getNumCols(); ++column) {
      if (column > 0) row += '|';
      row += cursor->getString(column).str();
    }
    rows.push_back(std::move(row));
  }
  cursor->release();
  return rows;
}
