/*
 * Reads catalogue tables as sorted text rows, so that two states of a repository, or two
 * repositories, can be compared. The catalogue's column definitions decide which tables and
 * columns are read, and readRows turns them into one SELECT for a table. take keeps the results by
 * table key, and the comparisons walk that map. normalisedRows shares the same read but masks the
 * columns it is given.
 */
#include "tests/support/catalogue_snapshot.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "catalog/repos_catalog.h"

namespace {

std::vector<std::string> catalogueColumns(std::string_view table) {
  std::vector<std::string> columns;
  for (const ReposColumnDef& row : reposTableDefRows()) {
    // The null tests come first because comparing table with a null pointer would build a
    // string_view from it. The matches keep definition order, which becomes the order of the
    // values in a row.
    if (row.table != nullptr && row.column != nullptr && table == row.table) {
      columns.emplace_back(row.column);
    }
  }
  return columns;
}

std::vector<std::string> readRows(FreshRepository& repository, std::string_view table,
                                  const std::set<std::string, std::less<>>& normalised) {
  const std::vector<std::string> columns = catalogueColumns(table);
  std::string list;
  for (const std::string& column : columns) {
    if (!list.empty()) list += ", ";
    // A normalised column reads "*", so a NULL of the data stays apart from it.
    list += normalised.count(column) != 0 ? std::string("'*'") : column;
  }
  // Without a catalogue column the SELECT would have an empty list, so no query is run.
  if (list.empty()) return {};
  std::vector<std::string> rows =
      repository.rows("SELECT " + list + " FROM " + repository.table(table));
  // The SELECT has no ORDER BY, and set_difference needs both sides in the same order; sorting
  // here also keeps a database's collation out of it.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

CatalogueSnapshot CatalogueSnapshot::take(FreshRepository& repository) {
  CatalogueSnapshot snapshot;
  std::set<std::string> tables;
  for (const ReposColumnDef& row : reposTableDefRows()) {
    if (row.table != nullptr) tables.insert(row.table);
  }
  for (const std::string& table : tables) {
    snapshot.tables_[table] = readRows(repository, table, {});
  }
  return snapshot;
}

std::string CatalogueSnapshot::differences(const CatalogueSnapshot& other) const {
  std::string out;
  for (const auto& [table, rows] : tables_) {
    const std::vector<std::string>& theirs = other.rows(table);
    if (rows == theirs) continue;
    std::vector<std::string> onlyHere;
    std::vector<std::string> onlyThere;
    // Duplicates count: a row held three times here and twice there is listed once as "-".
    std::set_difference(rows.begin(), rows.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(onlyHere));
    std::set_difference(theirs.begin(), theirs.end(), rows.begin(), rows.end(),
                        std::back_inserter(onlyThere));
    out += table + ":";
    for (const std::string& row : onlyHere) out += "\n  - " + row;
    for (const std::string& row : onlyThere) out += "\n  + " + row;
    out += "\n";
  }
  return out;
}

std::vector<std::string> CatalogueSnapshot::changedTables(const CatalogueSnapshot& other) const {
  std::vector<std::string> changed;
  for (const auto& [table, rows] : tables_) {
    if (rows != other.rows(table)) changed.push_back(table);
  }
  return changed;
}

const std::vector<std::string>& CatalogueSnapshot::rows(const std::string& table) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::vector<std::string> kNone;
  const auto found = tables_.find(table);
  return found == tables_.end() ? kNone : found->second;
}

std::vector<std::string> normalisedRows(FreshRepository& repository, std::string_view table,
                                        std::initializer_list<std::string_view> normalised) {
  std::set<std::string, std::less<>> columns;
  for (std::string_view column : normalised) columns.emplace(column);
  return readRows(repository, table, columns);
}
