#ifndef ZORVANEX_DATAACCESS_REPOS_ROW_SET_H_
#define ZORVANEX_DATAACCESS_REPOS_ROW_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// Rows held in memory with a current-row position: the store of a cached back-end cursor, of a
// copy of another cursor and of a cursor filled by code. Column indexes are checked on every
// access, so a caller reading past the columns gets nothing instead of memory it does not own.
//
// The values are held compactly: one small cell a value (its type, null flag and number, or the
// place of its text) in one array for all rows, and the bytes of every text in one buffer. Adding
// a row allocates nothing beyond the growth of those two, and a value reads back exactly as it was
// set (type, null, number, text bytes).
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
  size_t rowCount() const { return rowCount_; }

  // The next row (the first one after the end or before the start): 1 when a row is current,
  // 0 when none is, 2 when there are no columns.
  int next();
  // No current row, so that next() gives the first row.
  void rewind() { current_ = kNoRow; }
  bool hasCurrentRow() const { return current_ != kNoRow; }

  // A value of the current row as it was set; an empty value (type none) without a current row,
  // for a column out of range or one never set.
  ZrbDatavar value(int column) const;
  // value(column).asString(), a text value without an intermediate copy.
  ZrbString text(int column) const;
  // value(column).isNull().
  bool isNull(int column) const;
  // Sets a value of the current row; false (nothing changed) when there is none, the column is
  // out of range or a text is 4 GB or longer (no engine hands out one). A text replaced keeps
  // its old bytes in the buffer until clear or reset.
  bool setValue(int column, const ZrbDatavar& value);
  // The same for a value at hand without a ZrbDatavar: an integer (ZRB_TYPE_INTEGER), a real
  // (ZRB_TYPE_REAL), a text (ZRB_TYPE_STRING, its bytes copied once into the rows' buffer) or a
  // NULL of a type. Each reads back as setValue of the equal ZrbDatavar reads back.
  bool setInteger(int column, int64_t integer);
  bool setReal(int column, double real);
  bool setText(int column, std::string_view bytes);
  bool setNull(int column, int type);

 private:
  static constexpr size_t kNoRow = static_cast<size_t>(-1);

  // One value: a number in integer or real, or the bytes of a text at texts_[offset, +length).
  struct Cell {
    uint8_t type = ZRB_TYPE_NONE;
    bool null = false;
    uint32_t length = 0;
    union {
      int64_t integer = 0;
      double real;
      uint64_t offset;
    };
  };

  bool inRange(int column) const { return column >= 0 && column < columnCount_; }
  // The cell of column in the current row; null without one or out of range.
  const Cell* cell(int column) const;
  // The same cell emptied and given type, to be set; null without one or out of range.
  Cell* cellToSet(int column, int type);

  int columnCount_ = 0;
  std::vector<ZrbString> names_;
  std::vector<Cell> cells_;  // row r holds [r * columnCount_, (r + 1) * columnCount_)
  std::string texts_;
  size_t rowCount_ = 0;
  size_t current_ = kNoRow;
};

#endif  // ZORVANEX_DATAACCESS_REPOS_ROW_SET_H_
