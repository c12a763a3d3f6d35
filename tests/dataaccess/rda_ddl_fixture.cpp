/*
 * Builds table sets for the DDL calls, opens connections that report their SQL to a recorder, and
 * renders a table's columns as text. Both ways of building a set end in keepSet, which stores the
 * rows in the fixture and hands out a raw pointer, so the options must not outlive the fixture.
 */
#include "tests/dataaccess/rda_ddl_fixture.h"

#include "catalog/repos_catalog.h"

bool RdaDdlTest::createCatalogues() {
  for (bool ncoa : {false, true}) {
    TableCreateOptions options;
    options.useNcoaCatalogue = ncoa;
    options.dropFirst = true;
    options.create = true;
    if (!dataAccess_->createTables(options)) return false;
  }
  return true;
}

TableCreateOptions RdaDdlTest::setOf(std::initializer_list<std::string_view> keys) {
  return keepSet(reposTableDefRowsOf(keys));
}

TableCreateOptions RdaDdlTest::setOfRows(std::vector<ReposColumnDef> rows) {
  // One blank row ends a table, a second one ends the set.
  rows.push_back(ReposColumnDef{});
  rows.push_back(ReposColumnDef{});
  return keepSet(std::move(rows));
}

TableCreateOptions RdaDdlTest::keepSet(std::vector<ReposColumnDef> rows) {
  // A later push_back may move the stored vectors, but a moved vector keeps its buffer, so
  // pointers handed out earlier stay valid.
  sets_.push_back(std::move(rows));
  TableCreateOptions options;
  options.create = true;
  options.explicitColumns = sets_.back().data();
  return options;
}

ReposDataAccessPtr RdaDdlTest::connectTraced(TraceRecorder* recorder, std::string_view extraKeys) {
  ZrbString error;
  ReposDataAccessPtr dataAccess = place_->connect(extraKeys, "", &error, recorder);
  EXPECT_NE(dataAccess, nullptr) << error.str();
  return dataAccess;
}

std::vector<std::string> RdaDdlTest::columnsOf(ReposDataAccess& on, const std::string& table) {
  std::vector<ReposColumnInfo> columns;
  on.getColumns(ZrbString(table), columns);
  std::vector<std::string> out;
  for (const ReposColumnInfo& column : columns) {
    out.push_back(column.name.uppercase().str() + " " + std::to_string(column.type) + " " +
                  std::to_string(column.length));
  }
  return out;
}
