// Index accessors and walkers over the catalogues.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "catalog/repos_catalog.h"

namespace {

// Reads the catalogues through the index accessors and through ReposTableDefWalker, and holds the
// two against each other. Rows are compared by address, so a walker has to hand out the
// catalogue's own rows and not copies. Both ways include the end rows and answer null past the
// last one. A walk starts with a reset and runs until null.
TEST(CatalogAccess, IndexAccessorsReachEveryRowAndNothingBeyond) {
  EXPECT_EQ(getTableDef(0), &reposTableDefs[0]);
  ASSERT_NE(getTableDef(981), nullptr);
  ASSERT_NE(getTableDef(982), nullptr);
  EXPECT_EQ(getTableDef(981)->table, nullptr);
  EXPECT_EQ(getTableDef(982)->table, nullptr);
  EXPECT_EQ(getTableDef(983), nullptr);
  EXPECT_EQ(getTableDef(-1), nullptr);

  ASSERT_NE(getNcoaTableDef(0, true), nullptr);
  EXPECT_STREQ(getNcoaTableDef(0, true)->table, "NCOAEX");
  EXPECT_STREQ(getNcoaTableDef(0, true)->column, "PAFNCOA");
  EXPECT_EQ(getNcoaTableDef(241, true)->table, nullptr);
  EXPECT_EQ(getNcoaTableDef(242, true)->table, nullptr);
  EXPECT_EQ(getNcoaTableDef(243, true), nullptr);

  EXPECT_STREQ(getNcoaTableDef(0, false)->table, "NCOALO");
  EXPECT_STREQ(getNcoaTableDef(0, false)->column, "LO_ID");
  EXPECT_EQ(getNcoaTableDef(147, false)->table, nullptr);
  EXPECT_EQ(getNcoaTableDef(148, false), nullptr);
}

TEST(CatalogAccess, WalkerGivesTheRowsInOrderThenStops) {
  ReposTableDefWalker walker;
  walker.resetTableDefs();
  for (int i = 0; i < reposTableDefCount; ++i) ASSERT_EQ(walker.nextTableDef(), getTableDef(i));
  EXPECT_EQ(walker.nextTableDef(), nullptr);
  walker.resetTableDefs();
  EXPECT_EQ(walker.nextTableDef(), getTableDef(0));

  // One position serves both NCOA lists, as one walk reads either of them.
  walker.resetNcoaTableDefs();
  EXPECT_EQ(walker.nextNcoaTableDef(false), getNcoaTableDef(0, false));
  // The first call moved the shared position to 1, so the export list is read from its second row
  // although none of its rows was read before.
  EXPECT_EQ(walker.nextNcoaTableDef(true), getNcoaTableDef(1, true));
  walker.resetNcoaTableDefs();
  for (int i = 0; i < ncoaExportFieldDefCount; ++i)
    ASSERT_EQ(walker.nextNcoaTableDef(true), getNcoaTableDef(i, true));
  EXPECT_EQ(walker.nextNcoaTableDef(true), nullptr);
}

TEST(CatalogAccess, WalksOnTwoThreadsEachSeeEveryRowOnce) {
  constexpr int kRounds = 200;
  // Each thread has its own walker and its own result vector, so no lock is needed. A wrong row is
  // noted by its index, a wrong total by its negated count.
  auto walk = [](std::vector<int>& mismatches) {
    ReposTableDefWalker walker;
    for (int round = 0; round < kRounds; ++round) {
      walker.resetTableDefs();
      walker.resetNcoaTableDefs();
      int rows = 0;
      for (const ReposColumnDef* row = walker.nextTableDef(); row != nullptr;
           row = walker.nextTableDef()) {
        if (row != getTableDef(rows)) mismatches.push_back(rows);
        ++rows;
      }
      if (rows != reposTableDefCount) mismatches.push_back(-rows);
      int ncoaRows = 0;
      for (const ReposColumnDef* row = walker.nextNcoaTableDef(false); row != nullptr;
           row = walker.nextNcoaTableDef(false)) {
        if (row != getNcoaTableDef(ncoaRows, false)) mismatches.push_back(ncoaRows);
        ++ncoaRows;
      }
      if (ncoaRows != ncoaTableDefCount) mismatches.push_back(-ncoaRows);
    }
  };
  std::vector<int> first, second;
  // std::thread copies its arguments, so std::ref is needed for the lambda to fill these vectors.
  // They are read only after both joins.
  std::thread a(walk, std::ref(first));
  std::thread b(walk, std::ref(second));
  a.join();
  b.join();
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
}

}  // namespace
