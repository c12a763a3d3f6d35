#include "tests/support/store_fixture.h"

void StoreTest::SetUp() {
  RdaEngineTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  std::string failure;
  // One transaction for all tables: a file would otherwise be synced after every one.
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr));
  ASSERT_TRUE(createCatalogTables(*dataAccess_,
                                  {"INFO", "FOLDER", "OBJLCK", "REVENT", "IMPRCS", "IMPDEP",
                                   "MPRJ", "JSETUP", "RULE", "MJOB", "EXSRC", "DIMENS", "RPTGRP",
                                   "THRHLD"},
                                  &failure))
      << failure;
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << dataAccess_->getLastError().str();
}

void StoreTest::run(const std::string& sql, ReposValueList values) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString(sql), nullptr, values))
      << sql << ": " << dataAccess_->getLastError().str();
}

void StoreTest::refuse(std::string_view tableKey, StoreStatementKind kind) {
  std::string failure;
  ASSERT_TRUE(refuseStatements(*dataAccess_, tableKey, kind, &failure)) << failure;
}

void StoreTest::refuseCommits(std::string_view tableKey) {
  std::string failure;
  ASSERT_TRUE(refuseCommitsAfterInsert(*dataAccess_, tableKey, &failure)) << failure;
}
