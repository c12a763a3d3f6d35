/*
 * Stores rows as cells in one flat array and finds a cell by arithmetic from current_. Writers go
 * through cellToSet, which wipes the cell before it is filled, and readers go through cell, so
 * both refuse a missing row or a bad column in the same way. The cell's type decides which member
 * of its union is valid. A text is kept as a position in texts_, not as a pointer, so it stays
 * good when the buffer grows and moves.
 */
#include "dataaccess/repos_row_set.h"

#include <limits>
#include <string_view>

void ReposRowSet::reset(int columnCount) {
  // The cells are laid out by the old column count, so they go before it changes.
  clear();
  columnCount_ = columnCount > 0 ? columnCount : 0;
}

void ReposRowSet::clear() {
  names_.clear();
  cells_.clear();
  texts_.clear();
  rowCount_ = 0;
  current_ = kNoRow;
}

ZrbString ReposRowSet::columnName(int column) const {
  // Checked against the names held, which appendColumnName can leave fewer or more than
  // columnCount_.
  if (column < 0 || static_cast<size_t>(column) >= names_.size()) return ZrbString("");
  return names_[static_cast<size_t>(column)];
}

void ReposRowSet::makeEmptyNames() {
  names_.assign(static_cast<size_t>(columnCount_), ZrbString(""));
}

void ReposRowSet::setColumnName(int column, const ZrbString& name) {
  if (column < 0 || static_cast<size_t>(column) >= names_.size()) return;
  names_[static_cast<size_t>(column)] = name;
}

size_t ReposRowSet::appendRow() {
  // New cells start as ZRB_TYPE_NONE; without columns none are added, yet the row is counted.
  cells_.resize(cells_.size() + static_cast<size_t>(columnCount_));
  current_ = rowCount_++;
  return rowCount_;
}

int ReposRowSet::next() {
  if (columnCount_ == 0) return 2;
  // With 2 rows, calls give rows 0 and 1; then 2 is past the end and current_ becomes kNoRow,
  // which makes the following call start at row 0 again.
  current_ = current_ == kNoRow ? 0 : current_ + 1;
  if (current_ >= rowCount_) current_ = kNoRow;
  return current_ == kNoRow ? 0 : 1;
}

const ReposRowSet::Cell* ReposRowSet::cell(int column) const {
  if (current_ == kNoRow || !inRange(column)) return nullptr;
  // With 3 columns, row 2 and column 1 is cell 2 * 3 + 1 = 7.
  return &cells_[current_ * static_cast<size_t>(columnCount_) + static_cast<size_t>(column)];
}

ZrbDatavar ReposRowSet::value(int column) const {
  const Cell* held = cell(column);
  if (held == nullptr || held->type == ZRB_TYPE_NONE) return ZrbDatavar();
  if (held->null) return ZrbDatavar::nullOf(held->type);
  switch (held->type) {
    case ZRB_TYPE_BOOLEAN:
      return ZrbDatavar(held->integer != 0);
    case ZRB_TYPE_INTEGER:
      return ZrbDatavar(static_cast<long long>(held->integer));
    case ZRB_TYPE_REAL:
      return ZrbDatavar(held->real);
    case ZRB_TYPE_DATE:
      return ZrbDatavar(ZrbDate(held->real));
    case ZRB_TYPE_STRING:
      return ZrbDatavar(ZrbString(texts_.data() + held->offset, held->length));
    default:
      return ZrbDatavar();
  }
}

ZrbString ReposRowSet::text(int column) const {
  const Cell* held = cell(column);
  if (held != nullptr && held->type == ZRB_TYPE_STRING && !held->null) {
    return ZrbString(texts_.data() + held->offset, held->length);
  }
  return value(column).asString();
}

bool ReposRowSet::isNull(int column) const {
  const Cell* held = cell(column);
  return held == nullptr || held->type == ZRB_TYPE_NONE || held->null;
}

ReposRowSet::Cell* ReposRowSet::cellToSet(int column, int type) {
  if (current_ == kNoRow || !inRange(column)) return nullptr;
  Cell& held = cells_[current_ * static_cast<size_t>(columnCount_) + static_cast<size_t>(column)];
  // Clears an earlier null flag and length, so that nothing of the old value shows under the new
  // type.
  held = Cell{};
  held.type = static_cast<uint8_t>(type);
  return &held;
}

bool ReposRowSet::setInteger(int column, int64_t integer) {
  Cell* held = cellToSet(column, ZRB_TYPE_INTEGER);
  if (held == nullptr) return false;
  held->integer = integer;
  return true;
}

bool ReposRowSet::setReal(int column, double real) {
  Cell* held = cellToSet(column, ZRB_TYPE_REAL);
  if (held == nullptr) return false;
  held->real = real;
  return true;
}

bool ReposRowSet::setText(int column, std::string_view bytes) {
  // A text too long for a cell's length (4 GB) is not taken.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  // The cell is touched after the length check, so a refused text leaves the old value in place.
  Cell* held = cellToSet(column, ZRB_TYPE_STRING);
  if (held == nullptr) return false;
  // Taken before the append: the new text begins where the buffer ends now.
  held->offset = texts_.size();
  held->length = static_cast<uint32_t>(bytes.size());
  texts_.append(bytes);
  return true;
}

bool ReposRowSet::setNull(int column, int type) {
  Cell* held = cellToSet(column, type);
  if (held == nullptr) return false;
  // A cell of type none reads as null by its type alone.
  held->null = type != ZRB_TYPE_NONE;
  return true;
}

bool ReposRowSet::setValue(int column, const ZrbDatavar& value) {
  const int type = value.getType();
  // A NULL text has no bytes to store, so it goes on below and gets just its type and null flag.
  if (type == ZRB_TYPE_STRING && !value.isNull()) return setText(column, value.stringView());
  Cell* held = cellToSet(column, type);
  if (held == nullptr) return false;
  if (type == ZRB_TYPE_NONE) return true;
  held->null = value.isNull();
  if (held->null) return true;
  switch (type) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_INTEGER:
      held->integer = value.asInt64();
      break;
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      held->real = value.asDouble();
      break;
    default:
      break;
  }
  return true;
}
