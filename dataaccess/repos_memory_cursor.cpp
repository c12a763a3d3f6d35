#include "dataaccess/repos_memory_cursor.h"

ZrbString ReposMemoryCursor::getString(int column) {
  const ZrbDatavar* value = rows_.value(column);
  if (value == nullptr) return ZrbString("");
  ZrbString text = value->asString();
  return text.isNull() ? ZrbString("") : text;
}

int ReposMemoryCursor::getInt(int column) {
  const ZrbDatavar* value = rows_.value(column);
  return value != nullptr ? value->asInt() : 0;
}

double ReposMemoryCursor::getDouble(int column) {
  const ZrbDatavar* value = rows_.value(column);
  return value != nullptr ? value->asDouble() : 0.0;
}

bool ReposMemoryCursor::isNull(int column) {
  const ZrbDatavar* value = rows_.value(column);
  return value == nullptr || value->isNull();
}

ZrbDatavar ReposMemoryCursor::getValue(int column) {
  const ZrbDatavar* value = rows_.value(column);
  return value != nullptr ? *value : ZrbDatavar();
}
