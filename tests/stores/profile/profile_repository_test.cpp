// The profile store as a host gets it: from a repository made by the library's own create, on a
// SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/stores/core/probe_store.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zorvanex.h"

namespace {

class ProfileRepositoryTest : public FreshRepositoryTest {};

// Two stores over the one data access: releasing one leaves the other, and the repository,
// working. An operation this library does not hold yet says so, naming itself.
TEST_P(ProfileRepositoryTest, EachCallHandsOutAStoreOfItsOwn) {
  ProfileRepositoryDataAccess* store = repository().getProfileDataAccess();
  ASSERT_NE(store, nullptr) << repository().getErrorMessage().str();
  ProfileRepositoryDataAccess* other = repository().getProfileDataAccess();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(store, other);
  store->release();

  int report = -1, job = -1;
  ASSERT_TRUE(other->beginTransaction(false, nullptr));
  ASSERT_TRUE(other->insertReport(7, 0, "Sales", 45000.0, "ann", &report));
  ASSERT_TRUE(other->insertJob("first run", 45000.0, report, &job));
  EXPECT_TRUE(other->endTransaction(true));
  EXPECT_EQ(cursorRows(other->getJobs(report, -1)),
            std::vector<std::string>{std::to_string(job) + "|45000|first run"});

  // The handed-out store deletes in the repository's own tables, every one of them present.
  EXPECT_TRUE(other->deleteReport(-1, -1, report, false));
  EXPECT_EQ(cursorRows(other->getJobs(report, -1)), std::vector<std::string>{});
  EXPECT_EQ(other->getJobCount(report), 0);
  other->release();
  EXPECT_TRUE(repository().setKeyValue("AFTER", "stores"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfileRepositoryTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

// A repository made with the table sets of etc/reposcreate, as a host's create applies them.
class ProfileTableSetTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(GetParam(), &skipReason, ZR_TABLE_SET_FOLDER);
    if (fresh_ == nullptr) GTEST_SKIP() << skipReason;
  }
  // Whether the index of a field's notes by their field is there.
  bool noteIndexPresent() {
    const std::string name = fresh_->dataAccess().getTableName("FLDNOT", false).str() + "_FLD";
    if (GetParam() == RepositoryEngine::kPostgres) {
      return !fresh_
                  ->rows(
                      "SELECT indexname FROM pg_indexes WHERE lower(schemaname)=lower(?) AND "
                      "lower(indexname)=lower(?)",
                      {ZrbString(fresh_->schema()), ZrbString(name)})
                  .empty();
    }
    return !fresh_
                ->rows("SELECT name FROM sqlite_master WHERE type='index' AND name=?",
                       {ZrbString(name)})
                .empty();
  }
  std::vector<std::string> setVersion() {
    return fresh_->rows("SELECT I_VERS FROM " + fresh_->table("INFO") +
                        " WHERE I_TYPE='PROFILEIX'");
  }
  std::unique_ptr<FreshRepository> fresh_;
};

// The notes of a field are indexed by their field in a new repository, and a repository made
// before the profile table set gets the index from an upgrade.
TEST_P(ProfileTableSetTest, FieldNotesAreIndexedByFieldAlsoAfterAnUpgrade) {
  EXPECT_TRUE(noteIndexPresent());
  EXPECT_EQ(setVersion(), std::vector<std::string>{"1"});

  const std::string qualified = fresh_->table("FLDNOT");
  const std::string schema = qualified.substr(0, qualified.rfind('.') + 1);
  ASSERT_TRUE(fresh_->exec("DROP INDEX " + schema +
                           fresh_->dataAccess().getTableName("FLDNOT", false).str() + "_FLD"));
  ASSERT_TRUE(fresh_->exec("DELETE FROM " + fresh_->table("INFO") + " WHERE I_TYPE='PROFILEIX'"));
  ASSERT_FALSE(noteIndexPresent());
  // The repository reads its table sets from the folder the configuration names.
  ScopedConfig sets{{"REPOS/TABLE_LIST_PATH", ZR_TABLE_SET_FOLDER}};
  ASSERT_TRUE(fresh_->reopen(false));
  ASSERT_TRUE(fresh_->repository()->upgrade()) << fresh_->repository()->getErrorMessage().str();
  ASSERT_TRUE(fresh_->reopen(false));
  EXPECT_TRUE(noteIndexPresent());
  EXPECT_EQ(setVersion(), std::vector<std::string>{"1"});
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfileTableSetTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
