#include "dataaccess/repos_cache_cursor.h"

#include "dataaccess/rda_base_cursor.h"

bool ReposCacheCursor::cache(ReposDataAccessCursor& source) {
  // A live result of a back end fills the rows straight from the engine's values.
  if (auto* live = dynamic_cast<RDA_BaseCursorImpl*>(&source); live != nullptr) {
    return live->copyRows(rows_);
  }
  const int columnCount = source.getNumCols();
  rows_.reset(columnCount);
  if (columnCount <= 0) return false;
  for (int column = 0; column < columnCount; ++column) {
    rows_.appendColumnName(source.getColName(column));
  }
  int result;
  while ((result = source.next()) == kReposCursorRow) {
    rows_.appendRow();
    for (int column = 0; column < columnCount; ++column) {
      rows_.setValue(column, source.getValue(column));
    }
  }
  rows_.rewind();
  return result != kReposCursorError;
}
