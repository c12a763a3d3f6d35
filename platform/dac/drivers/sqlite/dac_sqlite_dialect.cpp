/*
 * Writes the SQLite flavour of DDL names, type words and index statements, and maps declared
 * column types back to zrb types. Table names are put in quotes unconditionally by tableName,
 * while index, column and schema names, and the table in createIndex, pass through identifier,
 * which quotes only where the bare word could be misread. Both share quoted for the escaping. The
 * functions hold no state.
 */
#include <sqlite3.h>

#include <cctype>

#include "platform/dac/dac.h"
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"
#include "platform/sqlite/zr_sqlite.h"

std::string DacSqliteDialect::quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string DacSqliteDialect::identifier(std::string_view name) const {
  // The first character is looked at only once dacIsValidIdentifier has accepted the name. A
  // leading digit, a $ or an SQLite keyword forces quotes, so order is written as "order".
  bool plain = dacIsValidIdentifier(name) && !std::isdigit(static_cast<unsigned char>(name[0])) &&
               name.find('$') == std::string_view::npos &&
               sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0;
  return plain ? std::string(name) : quoted(name);
}

std::string DacSqliteDialect::typeWord(int type, int) const {
  switch (type) {
    case ZRB_TYPE_INTEGER:
      return "INTEGER";
    // Dates share the word of reals, so the declared type alone no longer tells them apart.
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
                                          const std::vector<std::string>& columns,
                                          bool unique) const {
  std::vector<std::string> names;
  for (const std::string& column : columns) names.push_back(identifier(column));
  std::string indexName =
      schema.empty() ? identifier(index) : identifier(schema) + "." + identifier(index);
  return std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + indexName + " ON " +
         identifier(table) + "(" + dacJoinNames(names) + ")";
}

std::string DacSqliteDialect::dropIndex(std::string_view schema, std::string_view,
                                        std::string_view index) const {
  return "DROP INDEX IF EXISTS " +
         (schema.empty() ? identifier(index) : identifier(schema) + "." + identifier(index));
}

int dacSqliteColumnType(std::string_view declaredType, int* length) {
  const int type = sqliteColumnType(declaredType, length);
  // VARCHAR(20) keeps 20, while a bare VARCHAR gets 65536.
  if (type == ZRB_TYPE_STRING && *length == 0) *length = kDacSqliteMaxTextLength;
  return type;
}
