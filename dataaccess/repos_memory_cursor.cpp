/*
 * Each read asks the row set for the current row's cell; getString turns a null text into an empty
 * one, a difference that isNull still shows.
 */
#include "dataaccess/repos_memory_cursor.h"

ZrbString ReposMemoryCursor::getString(int column) {
  ZrbString text = rows_.text(column);
  if (text.isNull()) return ZrbString("");
  return text;
}

int ReposMemoryCursor::getInt(int column) { return rows_.value(column).asInt(); }

double ReposMemoryCursor::getDouble(int column) { return rows_.value(column).asDouble(); }

bool ReposMemoryCursor::isNull(int column) { return rows_.isNull(column); }

ZrbDatavar ReposMemoryCursor::getValue(int column) { return rows_.value(column); }
