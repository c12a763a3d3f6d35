#include "tests/support/store_fixture.h"

#include <string>

void StoreTest::SetUp() {
  RdaEngineTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  // The data access's own DDL over the catalogue rows of the fixture's tables, so the tables
  // (types, keys, indexes) are those of a real repository.
  // Store cases test what the stores write, not that a file survives a power cut: on a SQLite file
  // the fixture's connection does not wait for the disk after each commit, which otherwise takes
  // most of a case's time.
  if (GetParam() == RdaEngine::kSqliteFile) run("PRAGMA synchronous=OFF");
  const StoreTables keys = tables();
  std::string failure;
  ASSERT_TRUE(createCatalogTables(*dataAccess_, keys, &failure)) << failure;
}

void StoreTest::run(const std::string& sql, ReposValueList values) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(sql), nullptr, values))
      << sql << ": " << dataAccess_->getLastError().str();
}

void StoreTest::seedOrderResources() {
  const struct {
    int id;
    const char* name;
    const char* type;
  } rows[] = {{1, "orders", "Table"}, {2, "orders", "File"}, {3, "lines", "Table"}};
  for (const auto& row : rows) {
    run("INSERT INTO " + table("IMPRCS") + " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)",
        {row.id, row.name, ZrbString("I" + std::to_string(row.id)), row.type});
  }
}

void StoreTest::insertRepositoryInfo() {
  run("INSERT INTO " + table("INFO") +
      " (I_TYPE, I_VERS, I_UUID) VALUES ('ZRREPOSITORY', 6, 'REPO-1')");
}

void StoreTest::refuse(std::string_view tableKey, StoreStatementKind kind) {
  std::string failure;
  ASSERT_TRUE(refuseStatements(*dataAccess_, tableKey, kind, &failure)) << failure;
}

void StoreTest::allow(std::string_view tableKey, StoreStatementKind kind) {
  std::string failure;
  ASSERT_TRUE(allowStatements(*dataAccess_, tableKey, kind, &failure)) << failure;
}

void StoreTest::refuseCommits(std::string_view tableKey) {
  std::string failure;
  ASSERT_TRUE(refuseCommitsAfterInsert(*dataAccess_, tableKey, &failure)) << failure;
}
