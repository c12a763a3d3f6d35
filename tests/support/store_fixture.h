#ifndef ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_

// A real repository for store tests on each engine a store meets: a SQLite file reached
// directly (as a file repository opens) and PostgreSQL in a schema of its own (ZR_TEST_PG;
// skipped without it). The tables come from the catalogue: each fixture names those its cases
// use.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_forwarding_data_access.h"
#include "zorvanex/zr_release_ptr.h"

// The catalogue tables a fixture's cases use, by key ("FOLDER").
using StoreTables = std::vector<std::string_view>;

class StoreTest : public RdaEngineTest {
 protected:
  // Creates the tables() with their keys and indexes; UCURID, BIGSTR and KEYVAL are always there.
  void SetUp() override;
  // The catalogue tables the fixture's cases name: only those are made for each case.
  virtual StoreTables tables() const = 0;

  ReposDataAccess& dataAccess() { return *dataAccess_; }
  // Runs a statement of the test itself (seeding rows); fails the test when it fails.
  void run(const std::string& sql, ReposValueList values = {});
  // All rows of a query as text, values joined by '|'.
  std::vector<std::string> query(const std::string& sql, ReposValueList values = {}) {
    return rows(*dataAccess_, sql, values);
  }
  void refuse(std::string_view tableKey, StoreStatementKind kind);
  void allow(std::string_view tableKey, StoreStatementKind kind);
  void refuseCommits(std::string_view tableKey);
  // The repository's INFO row (UUID REPO-1), under which a store posts its changes; the fixture
  // names INFO among its tables.
  void insertRepositoryInfo();
};

namespace store_fixture_detail {
// The store class of ForwardedStoreTest's argument: the class itself, or the object a smart
// pointer holds.
template <typename T>
struct StoreOf {
  using type = T;
};
template <typename T, typename D>
struct StoreOf<std::unique_ptr<T, D>> {
  using type = T;
};
}  // namespace store_fixture_detail

// A store of class Store over a forwarding data access (which counts and records the store's
// calls and can make one fail) on the fixture's tables; the store is made from the forwarding
// data access alone and released at the end of each case.
//
//   class ProbeStoreTest : public ForwardedStoreTest<ProbeRDAImpl> {
//     StoreTables tables() const override { return {"PROBE"}; }
//   };
//   TEST_P(ProbeStoreTest, Works) { EXPECT_TRUE(store().deleteProbe(1)); }
//   ZR_STORE_TEST_ENGINES(ProbeStoreTest);
template <typename Store>
class ForwardedStoreTest : public StoreTest {
 protected:
  using StoreClass = typename store_fixture_detail::StoreOf<Store>::type;

  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    forwarding_ = std::make_unique<ForwardingDataAccess>(&dataAccess());
    store_.reset(new StoreClass(forwarding_.get()));
  }
  void TearDown() override {
    store_.reset();
    forwarding_.reset();
    StoreTest::TearDown();
  }

  StoreClass& store() { return *store_; }
  ForwardingDataAccess& forwarding() { return *forwarding_; }

  std::unique_ptr<ForwardingDataAccess> forwarding_;
  ZrReleasePtr<StoreClass> store_;
};

// The engines of every store test.
#define ZR_STORE_TEST_ENGINES(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                     \
                           ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacPostgres), \
                           rdaEngineName)

#endif  // ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_
