// Every store a repository hands out, as a host gets it from a repository made by the library's
// own create, on a SQLite file and on PostgreSQL. A store joins with one row of kHandedOutStores.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

}  // namespace
