/*
 * Assembles the common DDL statements as text, with names quoted through identifier(). Column
 * definitions are inserted as they are given, so the caller must have quoted and checked them
 * beforehand. Nothing is executed here; the result goes back as a string.
 */
#include "platform/dac/dac_driver.h"

std::string dacJoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// An empty schema gives the bare table name, which leaves the choice of schema to the engine.
std::string DacSqlDialect::tableName(std::string_view schema, std::string_view table) const {
  if (schema.empty()) return identifier(table);
  return identifier(schema) + "." + identifier(table);
}

// A literal for filling existing rows when a NOT NULL column is added; types other than string get
// 0.
std::string DacSqlDialect::defaultValue(int type) const {
  return type == ZRB_TYPE_STRING ? "''" : "0";
}

// Takes columnDefs ready-made but primaryKey as raw names, which are quoted here. Two keys A and B
// end up in one PRIMARY KEY clause, so a compound key works; an empty list leaves the clause out.
std::string DacSqlDialect::createTable(std::string_view schema, std::string_view table,
                                       const std::vector<std::string>& columnDefs,
                                       const std::vector<std::string>& primaryKey) const {
  std::string sql = "CREATE TABLE " + tableName(schema, table) + " (" + dacJoinNames(columnDefs);
  if (!primaryKey.empty()) {
    std::vector<std::string> keys;
    for (const std::string& key : primaryKey) keys.push_back(identifier(key));
    sql += std::string(primaryKeySeparator()) + "PRIMARY KEY (" + dacJoinNames(keys) + ")";
  }
  return sql + ")";
}

std::string DacSqlDialect::addColumn(std::string_view schema, std::string_view table,
                                     std::string_view columnDef) const {
  return "ALTER TABLE " + tableName(schema, table) + " ADD COLUMN " + std::string(columnDef);
}

std::string DacSqlDialect::dropTable(std::string_view schema, std::string_view table) const {
  return "DROP TABLE IF EXISTS " + tableName(schema, table);
}

std::string DacSqlDialect::createIndex(std::string_view schema, std::string_view table,
                                       std::string_view index,
                                       const std::vector<std::string>& columns, bool unique) const {
  std::vector<std::string> names;
  for (const std::string& column : columns) names.push_back(identifier(column));
  return std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + identifier(index) +
         " ON " + tableName(schema, table) + "(" + dacJoinNames(names) + ")";
}

// The index is qualified by the schema in the same way as a table. The table's own name plays no
// part in this form of the statement.
std::string DacSqlDialect::dropIndex(std::string_view schema, std::string_view,
                                     std::string_view index) const {
  return "DROP INDEX IF EXISTS " + tableName(schema, index);
}
