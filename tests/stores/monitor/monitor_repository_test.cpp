// The monitoring store as a host gets it: from a repository made by the library's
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

// Drives the store through the public MonitorRepositoryDataAccess interface, on a repository that
// the base fixture provides for each engine. One test takes two stores from the same repository
// and checks that they share its data but not their lifetime. The other builds a small dashboard,
// then deletes its objects one after another and reads the tables to see what the remaining rows
// point at. Each test releases the stores it was given.
class MonitorRepositoryTest : public FreshRepositoryTest {};

TEST_P(MonitorRepositoryTest, EachCallHandsOutAMonitoringStoreOfItsOwn) {
  MonitorRepositoryDataAccess* store = repository().getMonitorDataAccess();
  ASSERT_NE(store, nullptr);
  MonitorRepositoryDataAccess* other = repository().getMonitorDataAccess();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(store, other);

  int task = -1, source = -1;
  ASSERT_TRUE(store->insertTask("Nightly", "N1", "alice", 0, "", "Nightly", &task));
  ASSERT_TRUE(store->insertSource("loader", "U1", "alice", 0, &source));
  // The first store goes before the second is used. The rows it wrote must still be found, and the
  // second must still work, so releasing one store may not disturb the data access they share.
  store->release();

  // The zero id and the empty name do not narrow the search; the task is found by its code N1
  // alone.
  EXPECT_EQ(cursorRows(other->findTask(0, "", "N1")).size(), 1u);
  EXPECT_EQ(cursorRows(other->findSource(0, "loader", "")).size(), 1u);
  ASSERT_TRUE(other->updateSource(source, "feeder", "bob", 0));
  ASSERT_TRUE(other->deleteSource(source));
  ASSERT_TRUE(other->deleteTask(task));
  EXPECT_TRUE(cursorRows(other->getTasks()).empty());
  other->release();
  EXPECT_EQ(fresh_->count("EXSRC"), 0);
}

// The dashboard side of the store a host gets, on the repository's own default objects.
TEST_P(MonitorRepositoryTest, DashboardsRoundTripThroughTheRepository) {
  MonitorRepositoryDataAccess* store = repository().getMonitorDataAccess();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(cursorRows(store->getReportGroups(1, "")).size(), 1u) << "the default report group";
  EXPECT_EQ(cursorRows(store->getThresholds(1, "")).size(), 1u) << "the default threshold";
  // Parallel arrays, one index per range: low runs from 0 to 50 with color 1, high from 50 to 100
  // with color 2. The count of 2 passed to insertThreshold has to match their length.
  const ZrbString names[] = {"low", "high"};
  const double starts[] = {0, 50};
  const double ends[] = {50, 100};
  const int colors[] = {1, 2};
  int threshold = -1, dimension = -1, group = -1, task = -1;
  // The threshold and the dimension come first because the inserts after them need their ids.
  ASSERT_TRUE(store->insertThreshold("Levels", "", "alice", "U-T", 0, 2, names, starts, ends,
                                     colors, &threshold));
  ASSERT_TRUE(store->insertDimension("Freshness", "", "alice", "U-D", 0, &dimension));
  ASSERT_TRUE(store->insertReportGroup("Sales", "", 7, 24, threshold, ZrbDate(), "alice", "U-G", 0,
                                       &group));
  ASSERT_TRUE(store->insertDimensionGroup(group, dimension, threshold, 0.5));
  ASSERT_TRUE(store->insertTask("Nightly", "N1", "alice", 0, "", "", &task));
  ASSERT_TRUE(store->insertTaskRule(task, 4, dimension, threshold, 2.0));
  // The check against the allowed values is on here, so the pair REASON and USAGE has to be among
  // those that create puts into the repository.
  ASSERT_TRUE(store->setExecutionProperty(9, 4, "REASON", "USAGE", false));
  EXPECT_EQ(cursorRows(store->getReportGroupsByThreshold(threshold)).size(), 1u);

  ASSERT_TRUE(store->deleteThreshold(threshold));
  ASSERT_TRUE(store->deleteDimension(dimension));
  // Deleting the threshold and the dimension did not remove the rule that used them: both of its
  // references moved to the default objects with id 1. The report group's threshold is redirected
  // in the same way.
  EXPECT_EQ(rows("SELECT DIM_ID, THR_ID FROM " + table("JBRUME")), Rows{"1|1"});
  EXPECT_EQ(rows("SELECT THR_ID FROM " + table("RPTGRP") + " WHERE GRP_ID=?", {group}), Rows{"1"});
  EXPECT_TRUE(cursorRows(store->getDimensionGroups(dimension, -1)).empty());
  ASSERT_TRUE(store->deleteReportGroup(group));
  ASSERT_TRUE(store->deleteTaskRules(task));
  // The property belongs to execution 9 and rule 4, not to the task, so it outlives the deletion
  // of the task's rules.
  EXPECT_EQ(cursorRows(store->getExecutionProperties(9, 4)), Rows{"9|REASON|USAGE|4"});
  store->release();
}

INSTANTIATE_TEST_SUITE_P(Engines, MonitorRepositoryTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
