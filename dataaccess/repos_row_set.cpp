#include "dataaccess/repos_row_set.h"

#include <utility>

void ReposRowSet::reset(int columnCount) {
  clear();
  columnCount_ = columnCount > 0 ? columnCount : 0;
}

void ReposRowSet::clear() {
  names_.clear();
  rows_.clear();
  current_ = kNoRow;
}

ZrbString ReposRowSet::columnName(int column) const {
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
  rows_.emplace_back(static_cast<size_t>(columnCount_));
  current_ = rows_.size() - 1;
  return rows_.size();
}

int ReposRowSet::next() {
  if (columnCount_ == 0) return 2;
  current_ = current_ == kNoRow ? 0 : current_ + 1;
  if (current_ >= rows_.size()) current_ = kNoRow;
  return current_ == kNoRow ? 0 : 1;
}

const ZrbDatavar* ReposRowSet::value(int column) const {
  if (current_ == kNoRow || !inRange(column)) return nullptr;
  return &rows_[current_][static_cast<size_t>(column)];
}

bool ReposRowSet::setValue(int column, ZrbDatavar value) {
  if (current_ == kNoRow || !inRange(column)) return false;
  rows_[current_][static_cast<size_t>(column)] = std::move(value);
  return true;
}
