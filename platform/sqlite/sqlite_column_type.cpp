/*
 * Sorts a declared column type into integer, string or real by the words found in it, ignoring
 * case, and gives string types their declared length.
 */
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/sqlite/zr_sqlite.h"

int sqliteColumnType(std::string_view declaredType, int* declaredLength) {
  std::string type;
  for (char c : declaredType) {
    type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  auto has = [&type](std::string_view word) { return type.find(word) != std::string::npos; };
  *declaredLength = 0;
  if (has("INT")) return ZRB_TYPE_INTEGER;
  if (has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || type.empty()) {
    const size_t open = type.find('(');
    if (open != std::string::npos) {
      // VARCHAR(40) gives 40; without a positive number the length stays 0.
      const int declared = std::atoi(type.c_str() + open + 1);
      if (declared > 0) *declaredLength = declared;
    }
    return ZRB_TYPE_STRING;
  }
  return ZRB_TYPE_REAL;
}
