#ifndef ZORVANEX_DATAACCESS_REPOS_ROW_SET_H_
#define ZORVANEX_DATAACCESS_REPOS_ROW_SET_H_

#include <cstddef>
#include <vector>

#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// Rows held in memory with a current-row position: the store of a cached back-end cursor, of a
// copy of another cursor and of a cursor filled by code. Column indexes are checked on every
// access, so a caller reading past the columns gets nothing instead of memory it does not own.
class ReposRowSet {
 public:
  // Forgets rows and names and sets the column count (a negative count counts as 0).
  void reset(int columnCount);
  // Frees rows and names; the column count stays.
  void clear();

  int columnCount() const { return columnCount_; }
  // The name of a column; the empty text when it has none or the index is out of range.
  ZrbString columnName(int column) const;
  // Gives every column an empty name.
  void makeEmptyNames();
  void setColumnName(int column, const ZrbString& name);
  void appendColumnName(const ZrbString& name) { names_.push_back(name); }

  // Appends a row of empty values and makes it current; the number of rows afterwards.
  size_t appendRow();
  size_t rowCount() const { return rows_.size(); }

  // The next row (the first one after the end or before the start): 1 when a row is current,
  // 0 when none is, 2 when there are no columns.
  int next();
  // No current row, so that next() gives the first row.
  void rewind() { current_ = kNoRow; }
  bool hasCurrentRow() const { return current_ != kNoRow; }

  // A value of the current row; null without a current row or for a column out of range.
  const ZrbDatavar* value(int column) const;
  // Sets a value of the current row; false (nothing changed) when there is none or the column is
  // out of range.
  bool setValue(int column, ZrbDatavar value);

 private:
  static constexpr size_t kNoRow = static_cast<size_t>(-1);

  bool inRange(int column) const { return column >= 0 && column < columnCount_; }

  int columnCount_ = 0;
  std::vector<ZrbString> names_;
  std::vector<std::vector<ZrbDatavar>> rows_;
  size_t current_ = kNoRow;
};

#endif  // ZORVANEX_DATAACCESS_REPOS_ROW_SET_H_
