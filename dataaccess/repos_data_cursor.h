#ifndef ZORVANEX_DATAACCESS_REPOS_DATA_CURSOR_H_
#define ZORVANEX_DATAACCESS_REPOS_DATA_CURSOR_H_

#include "dataaccess/repos_memory_cursor.h"

// A cursor filled by code: the column count, the names, then rows added and their values set one
// by one; rewind() before handing it out.
class ReposDataCursor final : public ReposMemoryCursor {
 public:
  ReposDataCursor() = default;

  // Drops everything and sets the column count with empty names; false (and no columns) below 1.
  bool setNumCols(int columnCount);
  // Names column i; a column out of range changes nothing.
  void setColName(int column, const ZrbString& name) { rows_.setColumnName(column, name); }
  // Appends a row of empty values and makes it current; the number of rows afterwards.
  int addRow() { return static_cast<int>(rows_.appendRow()); }
  // Sets a value of the current row; nothing without a current row or for a column out of range.
  void setValue(int column, const ZrbDatavar& value) { rows_.setValue(column, value); }
  void rewind() { rows_.rewind(); }
  // Frees rows and names; the column count stays.
  void clear() { rows_.clear(); }

 private:
  ~ReposDataCursor() override = default;
};

#endif  // ZORVANEX_DATAACCESS_REPOS_DATA_CURSOR_H_
