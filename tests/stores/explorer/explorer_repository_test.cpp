// The explorer store as a host gets it: from a repository made by the library's
// own create, on a SQLite file and on PostgreSQL. Each call hands out a store of its own over the
// repository's data access.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fresh_repository.h"
#include "tests/support/store_probe.h"
#include "zorvanex/zorvanex.h"

namespace {

using Rows = std::vector<std::string>;

class ExplorerRepositoryTest : public FreshRepositoryTest {};

TEST_P(ExplorerRepositoryTest, EachCallHandsOutAnExplorerStoreOfItsOwn) {
  ExplorerRepositoryDataAccess* store = repository().getExplorerDataAccess();
  ASSERT_NE(store, nullptr);
  ExplorerRepositoryDataAccess* other = repository().getExplorerDataAccess();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(store, other);

  int project = -1, database = -1, orders = -1, amount = -1;
  ASSERT_TRUE(store->insertProject("Orders", "first look", "alice", "", 0, &project));
  ASSERT_TRUE(store->insertDatabaseConnection("sales", "DSN=sales", "R", &database));
  ASSERT_TRUE(store->insertTable(database, "orders", "dbo", "TABLE", "", &orders));
  ASSERT_TRUE(store->insertField(orders, database, "amount", "DECIMAL", 10, 1, &amount));
  ASSERT_TRUE(store->insertProjectTable(project, orders));
  ASSERT_TRUE(store->insertProjectField(project, amount));
  store->release();

  // The repository's data access stays open for the other store.
  EXPECT_EQ(cursorRows(other->getProjectTables(project)),
            Rows{std::to_string(project) + "|orders|dbo|DSN=sales|"});
  ASSERT_TRUE(other->updateProject(project, "Orders 2024", "renamed"));
  EXPECT_TRUE(other->projectNameExists("Orders 2024", 0));
  ASSERT_TRUE(other->deleteProject(project));
  EXPECT_FALSE(other->projectExists(project));
  other->release();
  EXPECT_EQ(fresh_->count("MPJTBL") + fresh_->count("MPJFLD"), 0);
  EXPECT_EQ(fresh_->count("MDFLD"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExplorerRepositoryTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
