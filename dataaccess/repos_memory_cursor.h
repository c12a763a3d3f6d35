#ifndef ZORVANEX_DATAACCESS_REPOS_MEMORY_CURSOR_H_
#define ZORVANEX_DATAACCESS_REPOS_MEMORY_CURSOR_H_

#include "dataaccess/repos_row_set.h"
#include "zorvanex/zr_repos_cursor.h"

// The reading side of a cursor whose rows are in memory. It holds no database object and no lock:
// one thread uses it at a time. next() gives 2 without columns, 1 per row, 0 after the last, and
// then starts again at the first row. Without a current row, or for a column out of range, values
// read as empty: "", 0, null.
class ReposMemoryCursor : public ReposDataAccessCursor {
 public:
  ReposMemoryCursor(const ReposMemoryCursor&) = delete;
  ReposMemoryCursor& operator=(const ReposMemoryCursor&) = delete;

  int next() override { return rows_.next(); }
  int getNumCols() override { return rows_.columnCount(); }
  ZrbString getColName(int column) override { return rows_.columnName(column); }
  ZrbString getString(int column) override;
  int getInt(int column) override;
  double getDouble(int column) override;
  bool isNull(int column) override;
  ZrbDatavar getValue(int column) override;
  void release() override { delete this; }
  bool cacheAll() override { return true; }

 protected:
  ReposMemoryCursor() = default;
  ~ReposMemoryCursor() override = default;

  ReposRowSet rows_;
};

#endif  // ZORVANEX_DATAACCESS_REPOS_MEMORY_CURSOR_H_
