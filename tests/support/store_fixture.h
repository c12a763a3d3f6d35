#ifndef ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_

// A real repository for store tests on each engine a store meets: a SQLite file reached
// directly (as a file repository opens) and PostgreSQL in a schema of its own (ZR_TEST_PG;
// skipped without it). The tables come from the catalogue.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_forwarding_data_access.h"

class StoreTest : public RdaEngineTest {
 protected:
  // Creates the catalogue tables of the core stores besides the counter, long-text and settings
  // tables.
  void SetUp() override;

  ReposDataAccess& dataAccess() { return *dataAccess_; }
  // Runs a statement of the test itself (seeding rows); fails the test when it fails.
  void run(const std::string& sql, ReposValueList values = {});
  // All rows of a query as text, values joined by '|'.
  std::vector<std::string> query(const std::string& sql, ReposValueList values = {}) {
    return rows(*dataAccess_, sql, values);
  }
  void refuse(std::string_view tableKey, StoreStatementKind kind);
  void refuseCommits(std::string_view tableKey);
  // The repository's INFO row (UUID REPO-1), under which a store posts its changes.
  void insertRepositoryInfo();
};

// A store over a forwarding data access (which counts and records the store's calls and can make
// one fail) on the tables of StoreTest. Holder owns the store: a std::unique_ptr of the store's
// type with its deleter; the store is made from the forwarding data access alone.
template <typename Holder>
class ForwardedStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    forwarding_ = std::make_unique<ForwardingDataAccess>(&dataAccess());
    store_.reset(new typename Holder::element_type(forwarding_.get()));
  }
  void TearDown() override {
    store_.reset();
    forwarding_.reset();
    StoreTest::TearDown();
  }

  std::unique_ptr<ForwardingDataAccess> forwarding_;
  Holder store_;
};

// The engines of every store test.
#define ZR_STORE_TEST_ENGINES(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                     \
                           ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacPostgres), \
                           rdaEngineName)

#endif  // ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_
