// The indexes the table sets of etc/reposcreate add beside the catalogue's own: made by a create,
// and added by an upgrade to a repository made before the set or at an earlier version of it, on
// a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"

namespace {

struct ShippedIndex {
  const char* set;
  const char* version;  // the set's version in its file
  int since;            // the set's version that added the index
  const char* table;    // the table key; the index is named "<physical name><suffix>"
  const char* suffix;
  const char* serves;  // the read it is for
};

constexpr ShippedIndex kShippedIndexes[] = {
    {"PROFILEIX", "2", 1, "FLDNOT", "_FLD", "a field's notes, by their field"},
    {"PROFILEIX", "2", 2, "FLDRDA", "_JOB", "a run's redundant-data rows, by their run"},
    {"PROFILEIX", "2", 2, "DSN", "_JOB", "a run's data sources, by their run"},
    {"PROFILEIX", "2", 2, "FRQDST", "_VAL", "a field's frequencies, by their field and value"},
    {"PROFILEIX", "2", 2, "JKEYVL", "_SU", "a profile job's JKEYVL rows, by their job"},
    {"PROFILEIX", "2", 2, "JGMET", "_SU", "a profile job's JGMET rows, by their job"},
    {"PROFILEIX", "2", 2, "JDSN", "_SU", "a profile job's JDSN rows, by their job"},
    {"PROFILEIX", "2", 2, "JTABLE", "_SU", "a profile job's JTABLE rows, by their job"},
    {"PROFILEIX", "2", 2, "JFLD", "_SU", "a profile job's JFLD rows, by their job"},
    {"PROFILEIX", "2", 2, "JFLDME", "_SU", "a profile job's JFLDME rows, by their job"},
    {"PROFILEIX", "2", 2, "JLNKFL", "_SU", "a profile job's JLNKFL rows, by their job"},
    {"PROFILEIX", "2", 2, "JFLDPR", "_SU", "a profile job's JFLDPR rows, by their job"},
    {"PROFILEIX", "2", 2, "JALERT", "_SU", "a profile job's JALERT rows, by their job"},
    {"PROFILEIX", "2", 2, "JALPRP", "_SU", "a profile job's JALPRP rows, by their job"},
    {"PROFILEIX", "2", 2, "JCHART", "_SU", "a profile job's JCHART rows, by their job"},
    {"PROFILEIX", "2", 2, "JCHPRP", "_SU", "a profile job's JCHPRP rows, by their job"},
    {"PROFILEIX", "2", 2, "JTBLME", "_SU", "a profile job's JTBLME rows, by their job"},
    {"PROFILEIX", "2", 2, "JCMDMA", "_SU", "a profile job's JCMDMA rows, by their job"},
    {"PROFILEIX", "2", 2, "JTBLRU", "_SU", "a profile job's JTBLRU rows, by their job"},
    {"PROFILEIX", "2", 2, "JTBLMA", "_SU", "a profile job's JTBLMA rows, by their job"},
    {"PROFILEIX", "2", 2, "JRCFGS", "_SU", "a profile job's JRCFGS rows, by their job"},
    {"PROFILEIX", "2", 2, "JFRDA", "_SU", "a profile job's JFRDA rows, by their job"},
    {"EXPLORERIX", "1", 1, "MIDDEF", "_PRJ", "a project's MIDDEF rows, by their project"},
    {"EXPLORERIX", "1", 1, "MDEFVL", "_PRJ", "a project's MDEFVL rows, by their project"},
    {"EXPLORERIX", "1", 1, "MDRLMD", "_PRJ", "a project's MDRLMD rows, by their project"},
    {"EXPLORERIX", "1", 1, "MPJPRF", "_PRJ", "a project's MPJPRF rows, by their project"},
    {"EXPLORERIX", "1", 1, "MMATC5", "_PRJ", "a project's MMATC5 rows, by their project"},
    {"EXPLORERIX", "1", 1, "MMDEFS", "_PRJ", "a project's MMDEFS rows, by their project"},
    {"COMMONIX", "2", 1, "GCDEF", "_GC", "a global category's definitions, by their category"},
    {"COMMONIX", "2", 2, "CUSTM", "_DESC", "custom metrics, by their name"},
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
  void expectEveryIndex() {
    for (const ShippedIndex& index : kShippedIndexes) {
      SCOPED_TRACE(index.serves);
      EXPECT_TRUE(fresh_->hasIndex(index.table, index.suffix));
      EXPECT_EQ(setVersion(index.set), std::vector<std::string>{index.version});
    }
  }
  void upgrade() {
    // The repository reads its table sets from the folder the configuration names.
    ScopedConfig sets{{"REPOS/TABLE_LIST_PATH", ZR_TABLE_SET_FOLDER}};
    ASSERT_TRUE(fresh_->reopen(false));
    ASSERT_TRUE(fresh_->repository()->upgrade()) << fresh_->repository()->getErrorMessage().str();
    ASSERT_TRUE(fresh_->reopen(false));
  }
  std::unique_ptr<FreshRepository> fresh_;
};

TEST_P(ShippedTableSetTest, ACreateMakesTheIndexesAndAnUpgradeAddsThemToAnOlderRepository) {
  expectEveryIndex();

  // The repository as one made before the sets: neither their indexes nor their INFO rows.
  for (const ShippedIndex& index : kShippedIndexes) {
    SCOPED_TRACE(index.serves);
    ASSERT_TRUE(fresh_->dropIndex(index.table, index.suffix));
    ASSERT_TRUE(fresh_->exec("DELETE FROM " + fresh_->table("INFO") + " WHERE I_TYPE=?",
                             {ZrbString(index.set)}));
    ASSERT_FALSE(fresh_->hasIndex(index.table, index.suffix));
  }
  ASSERT_NO_FATAL_FAILURE(upgrade());
  expectEveryIndex();
}

TEST_P(ShippedTableSetTest, AnUpgradeFromAnEarlierVersionOfASetAddsTheIndexesItLacks) {
  // The repository as one made at the first version of each set: the indexes later versions
  // added are missing and the INFO rows say version 1; the first version's indexes stay.
  for (const ShippedIndex& index : kShippedIndexes) {
    SCOPED_TRACE(index.serves);
    if (index.since == 1) continue;
    ASSERT_TRUE(fresh_->dropIndex(index.table, index.suffix));
    ASSERT_TRUE(fresh_->exec("UPDATE " + fresh_->table("INFO") + " SET I_VERS=1 WHERE I_TYPE=?",
                             {ZrbString(index.set)}));
    ASSERT_FALSE(fresh_->hasIndex(index.table, index.suffix));
  }
  ASSERT_NO_FATAL_FAILURE(upgrade());
  expectEveryIndex();
}

INSTANTIATE_TEST_SUITE_P(Engines, ShippedTableSetTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
