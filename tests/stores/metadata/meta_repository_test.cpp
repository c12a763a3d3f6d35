// The metadata store as a host gets it: from a repository made by the library's own create, on a
// SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include "tests/support/fresh_repository.h"
#include "tests/support/store_probe.h"
#include "zorvanex/zr_metadata_store.h"

namespace {

class MetaRepositoryTest : public FreshRepositoryTest {};

TEST_P(MetaRepositoryTest, ARepositoryHandsOutMetadataStoresOverItsDataAccess) {
  MetadataRepositoryDataAccess* store = repository().getMetadataDataAccess();
  ASSERT_NE(store, nullptr);
  MetadataRepositoryDataAccess* other = repository().getMetadataDataAccess();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(store, other) << "a new store on every call";

  int orders = 0, rule = 0;
  ASSERT_TRUE(store->insertResource("orders", "TABLE|db|orders", "Table", &orders));
  ASSERT_TRUE(store->insertResource("check", "OBJECT||Rule|1|U1", "Rule", &rule));
  ASSERT_TRUE(store->insertDependency(rule, orders));
  store->release();

  // The repository's data access stays open for the other store and the repository itself.
  EXPECT_EQ(cursorRows(other->getResourcesUsing(orders)).size(), 1u);
  EXPECT_EQ(cursorRows(other->getResourcesUsedBy(rule)).size(), 1u);
  // Folder paths walk the repository's folder tree up to the top folder (0).
  ASSERT_TRUE(fresh_->exec(
      "INSERT INTO " + table("FOLDER") + " (FLDR_ID, FLDR_PAR, FLDR_NAM) VALUES (?,?,?), (?,?,?)",
      {7, 0, "Reports", 8, 7, "Daily"}));
  ZrbString path, name, error;
  EXPECT_TRUE(other->getFolderPath(8, path, name, error)) << error.str();
  EXPECT_EQ(path.str(), "Reports/Daily");
  EXPECT_EQ(name.str(), "Daily");
  other->release();
  EXPECT_EQ(rows("SELECT RCS_NM FROM " + table("IMPRCS") + " ORDER BY RCS_ID"),
            (std::vector<std::string>{"orders", "check"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, MetaRepositoryTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
