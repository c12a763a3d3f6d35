// The indexes the table sets of etc/reposcreate add beside the catalogue's own: made by a create,
// and added by an upgrade to a repository made before the set, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"

namespace {

struct ShippedIndex {
  const char* set;
  const char* version;
  const char* table;  // the table key; the index is named "<physical name><suffix>"
  const char* suffix;
  const char* serves;  // the read it is for
};

constexpr ShippedIndex kShippedIndexes[] = {
    {"PROFILEIX", "1", "FLDNOT", "_FLD", "a field's notes, by their field"},
    {"COMMONIX", "1", "GCDEF", "_GC", "a global category's definitions, by their category"},
};

// A repository made with the table sets of etc/reposcreate, as a host's create applies them.
class ShippedTableSetTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(GetParam(), &skipReason, ZR_TABLE_SET_FOLDER);
    if (fresh_ == nullptr) GTEST_SKIP() << skipReason;
  }
  std::vector<std::string> setVersion(const char* set) {
    return fresh_->rows("SELECT I_VERS FROM " + fresh_->table("INFO") + " WHERE I_TYPE=?",
                        {ZrbString(set)});
  }
  std::unique_ptr<FreshRepository> fresh_;
};

TEST_P(ShippedTableSetTest, ACreateMakesTheIndexesAndAnUpgradeAddsThemToAnOlderRepository) {
  for (const ShippedIndex& index : kShippedIndexes) {
    SCOPED_TRACE(index.serves);
    EXPECT_TRUE(fresh_->hasIndex(index.table, index.suffix));
    EXPECT_EQ(setVersion(index.set), std::vector<std::string>{index.version});
  }

  // The repository as one made before the sets: neither their indexes nor their INFO rows.
  for (const ShippedIndex& index : kShippedIndexes) {
    SCOPED_TRACE(index.serves);
    ASSERT_TRUE(fresh_->dropIndex(index.table, index.suffix));
    ASSERT_TRUE(fresh_->exec("DELETE FROM " + fresh_->table("INFO") + " WHERE I_TYPE=?",
                             {ZrbString(index.set)}));
    ASSERT_FALSE(fresh_->hasIndex(index.table, index.suffix));
  }
  // The repository reads its table sets from the folder the configuration names.
  ScopedConfig sets{{"REPOS/TABLE_LIST_PATH", ZR_TABLE_SET_FOLDER}};
  ASSERT_TRUE(fresh_->reopen(false));
  ASSERT_TRUE(fresh_->repository()->upgrade()) << fresh_->repository()->getErrorMessage().str();
  ASSERT_TRUE(fresh_->reopen(false));
  for (const ShippedIndex& index : kShippedIndexes) {
    SCOPED_TRACE(index.serves);
    EXPECT_TRUE(fresh_->hasIndex(index.table, index.suffix));
    EXPECT_EQ(setVersion(index.set), std::vector<std::string>{index.version});
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ShippedTableSetTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
