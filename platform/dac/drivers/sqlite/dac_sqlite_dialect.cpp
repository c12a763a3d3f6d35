#include <sqlite3.h>

#include <cctype>
#include <cstdlib>

#include "platform/dac/dac.h"
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"

std::string DacSqliteDialect::quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string DacSqliteDialect::identifier(std::string_view name) const {
  bool plain = dacIsValidIdentifier(name) && !std::isdigit(static_cast<unsigned char>(name[0])) &&
               name.find('$') == std::string_view::npos &&
               sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0;
  return plain ? std::string(name) : quoted(name);
}

std::string DacSqliteDialect::typeWord(int type, int) const {
  switch (type) {
    case ZRB_TYPE_INTEGER:
      return "INTEGER";
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      return "FLOAT";
    default:
      return "VARCHAR";
  }
}

std::string DacSqliteDialect::tableName(std::string_view schema, std::string_view table) const {
  return schema.empty() ? quoted(table) : quoted(schema) + "." + quoted(table);
}

// The engine takes the schema on the index name and the table bare.
std::string DacSqliteDialect::createIndex(std::string_view schema, std::string_view table,
                                          std::string_view index,
                                          const std::vector<std::string>& columns) const {
  std::vector<std::string> names;
  for (const std::string& column : columns) names.push_back(identifier(column));
  std::string indexName =
      schema.empty() ? identifier(index) : identifier(schema) + "." + identifier(index);
  return "CREATE INDEX " + indexName + " ON " + identifier(table) + "(" + dacJoinNames(names) + ")";
}

std::string DacSqliteDialect::dropIndex(std::string_view schema, std::string_view,
                                        std::string_view index) const {
  return "DROP INDEX " +
         (schema.empty() ? identifier(index) : identifier(schema) + "." + identifier(index));
}

int dacSqliteColumnType(std::string_view declaredType, int* length) {
  std::string type;
  for (char c : declaredType)
    type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto has = [&type](std::string_view word) { return type.find(word) != std::string::npos; };
  *length = 0;
  if (has("INT")) return ZRB_TYPE_INTEGER;
  if (has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || type.empty()) {
    *length = kDacSqliteMaxTextLength;
    size_t open = type.find('(');
    if (open != std::string::npos) {
      int declared = std::atoi(type.c_str() + open + 1);
      if (declared > 0) *length = declared;
    }
    return ZRB_TYPE_STRING;
  }
  return ZRB_TYPE_REAL;
}
