#include "tests/support/store_fixture.h"

void StoreTest::SetUp() {
  RdaEngineTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  // The data access's own DDL over the catalogue rows of the core stores' tables, so the tables
  // (types, keys, indexes) are those of a real repository.
  std::string failure;
  ASSERT_TRUE(createCatalogTables(
      *dataAccess_, {"INFO",  "FOLDER", "OBJLCK", "REVENT", "IMPRCS", "IMPDEP", "MPRJ",   "JSETUP",
                     "RULE",  "MJOB",   "EXSRC",  "DIMENS", "RPTGRP", "THRHLD", "GCATS",  "GCDEF",
                     "GCFLD", "GCRUL",  "NOTCAT", "FLDMAP", "MAPCON", "MFLD",   "RUFIME", "RURSME",
                     "TRIG",  "ROWLOG", "JBRUME", "RULEVT", "CUSTM",  "CMFLD",  "RUCMME", "CMFMAP"},
      &failure))
      << failure;
}

void StoreTest::run(const std::string& sql, ReposValueList values) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(sql), nullptr, values))
      << sql << ": " << dataAccess_->getLastError().str();
}

void StoreTest::insertRepositoryInfo() {
  run("INSERT INTO " + table("INFO") +
      " (I_TYPE, I_VERS, I_UUID) VALUES ('ZRREPOSITORY', 6, 'REPO-1')");
}

void StoreTest::refuse(std::string_view tableKey, StoreStatementKind kind) {
  std::string failure;
  ASSERT_TRUE(refuseStatements(*dataAccess_, tableKey, kind, &failure)) << failure;
}

void StoreTest::refuseCommits(std::string_view tableKey) {
  std::string failure;
  ASSERT_TRUE(refuseCommitsAfterInsert(*dataAccess_, tableKey, &failure)) << failure;
}
