/*
 * Checks the option record that table creation takes: what a fresh one holds, which row array
 * definitionRows() picks, and what a copy carries. The choice of array has two levels:
 * explicitColumns wins when it is set, otherwise useNcoaCatalogue decides between ncoaTableDefs
 * and reposTableDefs. Arrays are compared by address, so the record must hand out the caller's own
 * rows and not a copy of them.
 */
#include "catalog/table_create_options.h"

#include <gtest/gtest.h>

namespace {

TEST(TableCreateOptions, DefaultsNameTheMainCatalogueAndAskForNothing) {
  const TableCreateOptions options;
  EXPECT_FALSE(options.useNcoaCatalogue);
  EXPECT_FALSE(options.dropFirst);
  EXPECT_FALSE(options.create);
  EXPECT_EQ(options.explicitColumns, nullptr);
  EXPECT_FALSE(options.declarePrimaryKeys);
  EXPECT_TRUE(options.indexPrefix.isNull());
  EXPECT_FALSE(options.xmlTableSet);
  EXPECT_EQ(options.definitionRows(), reposTableDefs);
}

TEST(TableCreateOptions, DefinitionRowsFollowTheCatalogueChoiceUnlessColumnsAreGiven) {
  const ReposColumnDef explicitRows[] = {
      {"XTBL", "XCOL", 2, 0, RCF_PRIMARY_KEY, 0, PART_SHARED, 0, "x"}, {}, {}};
  TableCreateOptions options;
  options.useNcoaCatalogue = true;
  EXPECT_EQ(options.definitionRows(), ncoaTableDefs);
  options.explicitColumns = explicitRows;
  EXPECT_EQ(options.definitionRows(), explicitRows);
  // With explicitColumns set, turning the flag back must change nothing.
  options.useNcoaCatalogue = false;
  EXPECT_EQ(options.definitionRows(), explicitRows);
}

TEST(TableCreateOptions, CopiesCarryEveryFieldAndKeepNullApartFromEmpty) {
  const ReposColumnDef explicitRows[] = {{}, {}};
  TableCreateOptions options;
  options.useNcoaCatalogue = true;
  options.dropFirst = true;
  options.create = true;
  options.explicitColumns = explicitRows;
  options.declarePrimaryKeys = true;
  // The default prefix is null, so an empty one is the value a careless copy would confuse with
  // it.
  options.indexPrefix = ZrbString("");
  options.xmlTableSet = true;

  TableCreateOptions copy = options;
  EXPECT_TRUE(copy.useNcoaCatalogue);
  EXPECT_TRUE(copy.dropFirst);
  EXPECT_TRUE(copy.create);
  EXPECT_EQ(copy.explicitColumns, explicitRows);
  EXPECT_TRUE(copy.declarePrimaryKeys);
  EXPECT_FALSE(copy.indexPrefix.isNull());
  EXPECT_TRUE(copy.indexPrefix.isEmpty());
  EXPECT_TRUE(copy.xmlTableSet);

  copy.indexPrefix = ZrbString("XS_");
  EXPECT_TRUE(options.indexPrefix.isEmpty()) << "the copy shares no text with the original";
  TableCreateOptions assigned;
  assigned = copy;
  EXPECT_EQ(assigned.indexPrefix, ZrbString("XS_"));
}

}  // namespace
