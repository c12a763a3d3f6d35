// Statements with optional clauses as store operations build them over the store's names: which
// filters are present decides the text and the values in marker order, and a partial update
// changes only the columns it is given. Run prepared and direct on a real repository.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "stores/kit/store_tables.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

class StoreBuilderTest : public ForwardedStoreTest<ProbeStore> {
 protected:
  StoreTables tables() const override { return {"IMPRCS"}; }
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    seedOrderResources();
  }
};

struct FilterCase {
  const char* name;
  int id;
  const char* resourceName;
  const char* type;
  const char* conditions;           // the text after the table name
  std::vector<std::string> values;  // in marker order
  std::vector<std::string> ids;     // RCS_ID of the rows selected
};

TEST_P(StoreBuilderTest, PresentFiltersDecideTheTextAndTheMarkerOrder) {
  const FilterCase cases[] = {
      {"no filter", -1, "", "", "", {}, {"1", "2", "3"}},
      {"the id alone", 2, "", "", " WHERE RCS_ID=?", {"i:2"}, {"2"}},
      {"texts after an absent id",
       -1,
       "orders",
       "Table",
       " WHERE RCS_NM=? AND RCS_TYPE=?",
       {"s:orders", "s:Table"},
       {"1"}},
      {"every filter",
       3,
       "lines",
       "Table",
       " WHERE RCS_ID=? AND RCS_NM=? AND RCS_TYPE=?",
       {"i:3", "s:lines", "s:Table"},
       {"3"}},
      {"a null text is absent", -1, nullptr, "File", " WHERE RCS_TYPE=?", {"s:File"}, {"2"}},
  };
  for (bool prepared : {false, true}) {
    for (const FilterCase& c : cases) {
      forwarding_->clear();
      ReposSqlBuilder query = store_->statement("SELECT RCS_ID FROM %s", kIMPRCS);
      query.where("RCS_ID=?", ReposFilter::id(c.id))
          .where("RCS_NM=?", ReposFilter::text(ZrbString(c.resourceName)))
          .where("RCS_TYPE=?", ReposFilter::text(ZrbString(c.type)))
          .append(" ORDER BY RCS_ID");
      std::vector<std::string> ids =
          cursorRows(prepared ? store_->preparedSelect(query) : store_->select(query));
      EXPECT_EQ(ids, c.ids) << c.name;
      ASSERT_EQ(forwarding_->statements().size(), 1u) << c.name;
      const ForwardingDataAccess::Call& call = forwarding_->statements().front();
      EXPECT_EQ(call.sql,
                "SELECT RCS_ID FROM " + table("IMPRCS") + c.conditions + " ORDER BY RCS_ID")
          << c.name;
      EXPECT_EQ(call.values, c.values) << c.name << (prepared ? ", prepared" : "");
    }
  }
  // The same filters answer an existence test and a count.
  for (const FilterCase& c : cases) {
    auto filtered = [&](std::string_view head) {
      ReposSqlBuilder built = store_->statement(head, kIMPRCS);
      built.where("RCS_ID=?", ReposFilter::id(c.id))
          .where("RCS_NM=?", ReposFilter::text(ZrbString(c.resourceName)))
          .where("RCS_TYPE=?", ReposFilter::text(ZrbString(c.type)));
      return built;
    };
    EXPECT_EQ(store_->exists(filtered("SELECT RCS_ID FROM %s")), !c.ids.empty()) << c.name;
    int rows = -1;
    EXPECT_TRUE(store_->count(filtered("SELECT COUNT(*) FROM %s"), &rows)) << c.name;
    EXPECT_EQ(rows, static_cast<int>(c.ids.size())) << c.name;
  }
}

struct UpdateCase {
  const char* name;
  std::optional<const char*> newName;  // nullopt: a null text, left as it is
  std::optional<double> date;          // nullopt: not given
  const char* row;                     // RCS_NM|RCS_ADAT of resource 1 afterwards
};

TEST_P(StoreBuilderTest, APartialUpdateChangesOnlyTheColumnsGiven) {
  const UpdateCase cases[] = {
      {"a null name keeps the name", std::nullopt, 45000.5, "orders|45000.5"},
      {"an empty name is written", "", std::nullopt, "|45000.5"},
      {"both", "renamed", 45001.0, "renamed|45001"},
  };
  for (const UpdateCase& c : cases) {
    const ZrbString name = c.newName ? ZrbString(*c.newName) : ZrbString();
    ReposSqlBuilder update = store_->statement("UPDATE %s", kIMPRCS);
    update.set("RCS_NM=?", StatementParam::text(name), !name.isNull())
        .set("RCS_ADAT=?", ReposFilter::date(c.date ? ZrbDate(*c.date) : ZrbDate()))
        .where("RCS_ID=?", 1);
    ASSERT_TRUE(store_->preparedExec(update)) << c.name;
    const std::vector<std::string> row =
        query("SELECT RCS_NM, RCS_ADAT FROM " + table("IMPRCS") + " WHERE RCS_ID=1");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], c.row) << c.name;
  }
}

ZR_STORE_TEST_ENGINES(StoreBuilderTest);

}  // namespace
