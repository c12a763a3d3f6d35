// The profile store's own store-level helpers on a real repository: the cascade over lists of ids
// that deletes runs and reports, and the delete by a text compared whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stores/kit/store_table.h"
#include "stores/kit/store_tables.h"
#include "stores/profile/profile_rdaimpl.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fixture.h"

namespace {

// The profile store with its helpers in reach of the tests.
class ProfileHelpersStore final : public ProfileRDAImpl {
 public:
  using ProfileRDAImpl::deleteByText;
  using ProfileRDAImpl::inTransaction;
  using ProfileRDAImpl::ProfileRDAImpl;
  using ProfileRDAImpl::runCascade;
};

class ProfileIdListsTest : public ForwardedStoreTest<ProfileHelpersStore> {
 protected:
  StoreTables tables() const override { return {"IMPRCS", "IMPDEP"}; }
  std::vector<std::string> resourceNames() {
    return query("SELECT RCS_NM FROM " + table("IMPRCS") + " ORDER BY RCS_ID");
  }
};

// Lists of 1,200 ids go in IN lists of at most 500; ids collected by a step reach the rows of a
// later one, and a list name not known stops the cascade before any statement.
TEST_P(ProfileIdListsTest, ACascadeOverIdListsBindsItsIdsInBatches) {
  std::string values;
  for (int i = 1; i <= 1200; ++i) {
    // A row reached by its id, and another reached only through the id collected from the first.
    values += (values.empty() ? "" : ",") + std::string("(") + std::to_string(i) + "," +
              std::to_string(5000 + i) + "),(" + std::to_string(7000 + i) + "," +
              std::to_string(5000 + i) + ")";
  }
  run("INSERT INTO " + table("IMPDEP") + " (RCS_ID, RCS_USED) VALUES " + values + ",(9000,9999)");
  constexpr std::string_view kNames[] = {"RCS_ID", "RCS_USED"};
  constexpr CascadeTable kSteps[] = {{{kIMPDEP}, "RCS_ID", "RCS_USED"}, {{kIMPDEP}, "RCS_USED"}};
  IdLists lists(kNames);
  for (int i = 1; i <= 1200; ++i) lists.find("RCS_ID")->push_back(i);
  forwarding_->clear();
  EXPECT_TRUE(store_->inTransaction([&] { return store_->runCascade(kSteps, lists); }));
  EXPECT_EQ(query("SELECT RCS_ID FROM " + table("IMPDEP")), std::vector<std::string>{"9000"});
  EXPECT_EQ(lists.find("RCS_USED")->size(), 1200u);
  for (const ForwardingDataAccess::Call& call : forwarding_->statements()) {
    EXPECT_LE(std::count(call.sql.begin(), call.sql.end(), '?'), 500) << call.sql.substr(0, 40);
  }
  EXPECT_EQ(forwarding_->calls("execute"), 6) << "500, 500 and 200 ids for each of the two steps";

  constexpr CascadeTable kUnknown[] = {{{kIMPDEP}, "RCS_ID"}, {{kIMPDEP}, "NO_SUCH_ID"}};
  run("INSERT INTO " + table("IMPDEP") + " (RCS_ID, RCS_USED) VALUES (1, 2)");
  forwarding_->clear();
  LogCapture log;
  EXPECT_FALSE(store_->inTransaction([&] { return store_->runCascade(kUnknown, lists); }));
  EXPECT_TRUE(log.hasPrefix("RL1157:", 5));
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("IMPDEP")), std::vector<std::string>{"2"});
}

// A text longer than the inline limit deletes every row whose column holds it (kept as a
// long-text reference), and no row that only shares its start; references that cannot be read
// refuse the delete.
TEST_P(ProfileIdListsTest, ADeleteByTextComparesTheTextWhole) {
  const std::string longText(std::max(dataAccess().getMaxTextLength(), 300) + 5, 'L');
  const std::string sameStart = longText + "M";
  for (const auto& [id, identity] : std::initializer_list<std::pair<int, std::string>>{
           {1, "short"}, {2, longText}, {3, sameStart}, {4, longText}}) {
    run("INSERT INTO " + table("IMPRCS") + " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)",
        {id, "n" + std::to_string(id), identity, "Table"});
  }
  EXPECT_TRUE(store_->deleteByText(kIMPRCS, "RCS_IDTY", ZrbString(longText)));
  EXPECT_EQ(resourceNames(), (std::vector<std::string>{"n1", "n3"}));
  EXPECT_TRUE(store_->deleteByText(kIMPRCS, "RCS_IDTY", ZrbString("short")));
  EXPECT_EQ(resourceNames(), (std::vector<std::string>{"n3"}));

  LogCapture log;
  forwarding_->failCall("paramSelect");
  EXPECT_FALSE(store_->deleteByText(kIMPRCS, "RCS_IDTY", ZrbString(sameStart)));
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5));
  EXPECT_EQ(resourceNames(), (std::vector<std::string>{"n3"}));
}

ZR_STORE_TEST_ENGINES(ProfileIdListsTest);

}  // namespace
