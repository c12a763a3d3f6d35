// Every store a repository hands out, as a host gets it from a repository made by the library's
// own create, on a SQLite file and on PostgreSQL. A store joins with one row of kHandedOutStores.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_repository.h"
#include "zorvanex/zorvanex.h"

namespace {

// One getter of the repository that hands out a store.
struct HandedOutStore {
  const char* getter;
  RepositoryStore* (*get)(Repository&);
};

template <auto Getter>
RepositoryStore* handOut(Repository& repository) {
  return (repository.*Getter)();
}

constexpr HandedOutStore kHandedOutStores[] = {
    {"getCommonDataAccess", &handOut<&Repository::getCommonDataAccess>},
    {"getMetadataDataAccess", &handOut<&Repository::getMetadataDataAccess>},
    {"getExplorerDataAccess", &handOut<&Repository::getExplorerDataAccess>},
    {"getMonitorDataAccess", &handOut<&Repository::getMonitorDataAccess>},
    {"getNCOADataAccess", &handOut<&Repository::getNCOADataAccess>},
    {"getRefDataDataAccess", &handOut<&Repository::getRefDataDataAccess>},
    {"getProfileDataAccess", &handOut<&Repository::getProfileDataAccess>},
};

class HandedOutStoreTest : public FreshRepositoryTest {
 protected:
  // A setting written through the repository, the repository's own view of its data access.
  bool hasSetting(const char* key) {
    ZrbString value("unset");
    EXPECT_TRUE(repository().getKeyValue(key, value));
    return value.str() != "unset";
  }
};

// Each call makes a store of its own over the repository's data access: a store's transaction is
// the repository's, and releasing a store leaves the data access open for the others and the
// repository.
TEST_P(HandedOutStoreTest, TheRepositoryHandsOutEachStoreOverItsDataAccess) {
  for (const HandedOutStore& row : kHandedOutStores) {
    SCOPED_TRACE(row.getter);
    RepositoryStore* store = row.get(repository());
    ASSERT_NE(store, nullptr) << repository().getErrorMessage().str();
    RepositoryStore* other = row.get(repository());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(store, other) << "a new store on every call";

    const std::string key = std::string("K_") + row.getter;
    ASSERT_TRUE(store->beginTransaction(false, nullptr)) << store->getErrorMessage().str();
    ASSERT_TRUE(repository().setKeyValue(key.c_str(), "v"));
    ASSERT_TRUE(store->endTransaction(false));
    EXPECT_FALSE(hasSetting(key.c_str())) << "the store's rollback undid the repository's write";

    store->release();
    ASSERT_TRUE(other->beginTransaction(false, nullptr)) << other->getErrorMessage().str();
    ASSERT_TRUE(repository().setKeyValue(key.c_str(), "v"));
    ASSERT_TRUE(other->endTransaction(true));
    other->release();
    EXPECT_TRUE(hasSetting(key.c_str())) << "committed through the other store";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, HandedOutStoreTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

// A repository on PostgreSQL that drew an id inside a transaction (through a second session of
// its own) and handed out its connection handle: its release ends every session but the
// handle's, and the host's release of the handle ends that one.
TEST(RepositorySessions, NoneIsLeftAfterTheRepositoryAndItsHandle) {
  std::string skipReason;
  std::unique_ptr<FreshRepository> fresh =
      FreshRepository::create(RepositoryEngine::kPostgres, &skipReason);
  if (fresh == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
  const std::string application = "zrsessions" + std::to_string(::getpid());
  // A session's server process leaves the list a moment after its client closed it: the count is
  // read again until it is expected, within a bound that only a hang reaches.
  const auto sessions = [&](int expected) {
    std::string count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int attempt = 0; attempt == 0 || std::chrono::steady_clock::now() < deadline; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::vector<std::string> rows =
          fresh->rows("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ?",
                      {ZrbDatavar(application.c_str())});
      count = rows.empty() ? "" : rows.front();
      if (count == std::to_string(expected)) break;
    }
    return count;
  };
  Repository* repository = fresh->admin().openRepository(
      ZrbString(fresh->connection() + ";CONNINFO={application_name=" + application + "}"),
      ZrbString(fresh->owner()), false);
  ASSERT_NE(repository, nullptr) << fresh->admin().getErrorMessage().str();
  {
    ZrReleasePtr<CommonRepositoryDataAccess> store(repository->getCommonDataAccess());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->beginTransaction(false, nullptr));
    int id = 0;
    ZrbString error;
    EXPECT_TRUE(repository->getNextId("SESSIONS", &id, &error)) << error.str();
    EXPECT_TRUE(store->endTransaction(true));
  }
  EXPECT_EQ(sessions(2), "2") << "the repository's and its id draws'";
  DacConnection* handle = repository->getConnectionHandle();
  ASSERT_NE(handle, nullptr);
  repository->release();
  EXPECT_EQ(sessions(1), "1") << "the handle's";
  zrReleaseConnectionHandle(handle);
  EXPECT_EQ(sessions(0), "0");
}

}  // namespace
