// The profile store as a host gets it: from a repository made by the library's own create, on a
// SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fresh_repository.h"
#include "tests/support/store_probe.h"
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

}  // namespace
