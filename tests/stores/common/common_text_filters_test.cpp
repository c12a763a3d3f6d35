// The families of text filters the common store filters its statements on places by, on a real
// repository.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stores/common/common_rdaimpl.h"
#include "stores/kit/store_tables.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

// The common store with the pieces the families are used with in reach of the tests.
class TextFiltersStore final : public CommonRDAImpl {
 public:
  using CommonRDAImpl::CommonRDAImpl;
  using CommonRDAImpl::preparedSelect;
  using CommonRDAImpl::statement;
  using CommonRDAImpl::whereTexts;
};

class CommonTextFiltersTest : public ForwardedStoreTest<TextFiltersStore> {
 protected:
  StoreTables tables() const override { return {"IMPRCS"}; }
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    seedOrderResources();
  }
};

// A family of text filters binds each value with its column's catalogue width and leaves out the
// absent ones unless told to compare every value.
TEST_P(CommonTextFiltersTest, AFamilyOfTextFiltersTakesItsWidthsFromTheCatalogue) {
  const TextFilters family(kIMPRCS, {"RCS_NM", "RCS_TYPE"});
  EXPECT_EQ(family.width(0), 255);
  EXPECT_EQ(family.width(1), 32);
  EXPECT_EQ(TextFilters(TableKey{"RULE"}, {"RU_DESC"}).width(0), StatementParam::kTextLimit)
      << "an unlimited text takes the data access's limit";

  struct Case {
    const char* name;
    const char* resourceName;
    const char* type;
    Filtering filtering;
    const char* conditions;
    std::vector<int> widths;       // of the bound values, in marker order
    std::vector<std::string> ids;  // RCS_ID of the rows selected
  };
  const Case cases[] = {
      {"both given",
       "orders",
       "File",
       Filtering::kWhenGiven,
       " WHERE RCS_NM=? AND RCS_TYPE=?",
       {255, 32},
       {"2"}},
      {"an empty text filters nothing",
       "",
       "Table",
       Filtering::kWhenGiven,
       " WHERE RCS_TYPE=?",
       {32},
       {"1", "3"}},
      {"none given", nullptr, "", Filtering::kWhenGiven, "", {}, {"1", "2", "3"}},
      {"every value compared",
       "",
       "Table",
       Filtering::kAlways,
       " WHERE RCS_NM=? AND RCS_TYPE=?",
       {255, 32},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReposSqlBuilder query = store_->statement("SELECT RCS_ID FROM %s", kIMPRCS);
    store_->whereTexts(query, family, {ZrbString(c.resourceName), ZrbString(c.type)}, c.filtering)
        .append(" ORDER BY RCS_ID");
    EXPECT_EQ(query.sql().str(),
              "SELECT RCS_ID FROM " + table("IMPRCS") + c.conditions + " ORDER BY RCS_ID");
    std::vector<int> widths;
    for (const StatementParam& value : query.values()) widths.push_back(value.length);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(cursorRows(store_->preparedSelect(query)), c.ids);
  }
}

ZR_STORE_TEST_ENGINES(CommonTextFiltersTest);

}  // namespace
