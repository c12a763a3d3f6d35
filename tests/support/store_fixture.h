#ifndef ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_

// A real repository for store tests on each engine a store meets: a SQLite file reached
// directly (as a file repository opens) and PostgreSQL in a schema of its own (ZR_TEST_PG;
// skipped without it). The tables come from the catalogue (StoreTest: each fixture names those
// its cases use) or from the library's own create (FreshRepositoryTest: a whole repository).
// Every store suite has the one shape of StoreFixture: such a place, and the store over a
// forwarding data access on it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/fresh_repository.h"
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
  // Three IMPRCS rows (RCS_ID, RCS_NM, RCS_TYPE): 1 orders Table, 2 orders File, 3 lines Table,
  // each with the identity "I<id>"; for cases that filter resources by name and type.
  void seedOrderResources();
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
// The store class of StoreFixture's argument: the class itself, or the object a smart pointer
// holds.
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
// calls and can make one fail) on the place of Place (StoreTest or FreshRepositoryTest, or a
// fixture of their own derived from them); the store is made from the forwarding data access
// alone, then storeMade runs (a fatal failure there fails the case), and the store is released
// at the end of each case.
//
//   class ProbeStoreTest : public ForwardedStoreTest<ProbeRDAImpl> {
//     StoreTables tables() const override { return {"PROBE"}; }
//   };
//   TEST_P(ProbeStoreTest, Works) { EXPECT_TRUE(store().deleteProbe(1)); }
//   ZR_STORE_TEST_ENGINES(ProbeStoreTest);
template <typename Place, typename Store>
class StoreFixture : public Place {
 protected:
  using StoreClass = typename store_fixture_detail::StoreOf<Store>::type;

  void SetUp() override {
    Place::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    forwarding_ = std::make_unique<ForwardingDataAccess>(&this->dataAccess());
    store_.reset(new StoreClass(forwarding_.get()));
    storeMade();
  }
  void TearDown() override {
    store_.reset();
    forwarding_.reset();
    Place::TearDown();
  }
  // What a suite sets up on its new store (a map it builds first, ...).
  virtual void storeMade() {}

  StoreClass& store() { return *store_; }
  ForwardingDataAccess& forwarding() { return *forwarding_; }

  std::unique_ptr<ForwardingDataAccess> forwarding_;
  ZrReleasePtr<StoreClass> store_;
};

// The store over the catalogue tables a suite names, on each engine of ZR_STORE_TEST_ENGINES.
template <typename Store>
class ForwardedStoreTest : public StoreFixture<StoreTest, Store> {};
// The store in a whole repository made by the library's own create, on each engine of
// ZR_FRESH_STORE_TEST_ENGINES; a suite's tableSetFolder names the table sets applied with it.
template <typename Store>
class FreshStoreTest : public StoreFixture<FreshRepositoryTest, Store> {};

// The engines of every store test.
#define ZR_STORE_TEST_ENGINES(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                     \
                           ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacPostgres), \
                           rdaEngineName)

#define ZR_FRESH_STORE_TEST_ENGINES(suite)                                               \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::ValuesIn(kFreshRepositoryEngines), \
                           freshRepositoryName)

// A store test's cases that apply on one engine only: a SQLite file, or PostgreSQL.
#define ZR_STORE_TEST_FILE(suite) \
  INSTANTIATE_TEST_SUITE_P(File, suite, ::testing::Values(RdaEngine::kSqliteFile), rdaEngineName)
#define ZR_STORE_TEST_SERVER(suite) \
  INSTANTIATE_TEST_SUITE_P(Server, suite, ::testing::Values(RdaEngine::kDacPostgres), rdaEngineName)

#endif  // ZORVANEX_TESTS_SUPPORT_STORE_FIXTURE_H_
