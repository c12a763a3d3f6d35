// Lineage resources and their dependencies in the metadata store, on a real repository.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "stores/metadata/meta_rdaimpl.h"
#include "tests/stores/metadata/meta_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_probe.h"

namespace {

// Drives the resource and dependency calls of the store through a forwarding data access, so a
// test can read the tables behind the store and also make a chosen call fail. Resources are made
// by add(), linked by the ids it returns and read back as cursors reduced to sorted names. Several
// tests name ids literally (1, 2, 3), which holds because the store numbers resources from 1 in an
// empty table. The file-only suite derived from it asks SQLite for a query plan.
class MetaLineageTest : public MetaStoreTest {
 protected:
  StoreTables tables() const override { return {"INFO", "IMPRCS", "IMPDEP"}; }
  // A failed insert is reported here but does not stop the test; the caller then goes on with id
  // -1, as a refused insert leaves the output alone.
  int add(const char* name, const char* identity, const char* type) {
    int id = -1;
    EXPECT_TRUE(store_->insertResource(name, identity, type, &id)) << identity;
    return id;
  }
  // The names of the resources of a cursor, in id order of the rows as read.
  static std::vector<std::string> names(ReposDataAccessCursor* cursor) {
    std::vector<std::string> out;
    for (const std::string& row : cursorRows(cursor)) {
      // In "1|orders|TABLE|db|orders|Table|" the first bar is at 1 and the next at 8, so six
      // characters from position 2 give "orders". Bars inside the identity do no harm because it
      // follows the name; a name with a bar would be cut.
      const size_t first = row.find('|');
      out.push_back(row.substr(first + 1, row.find('|', first + 1) - first - 1));
    }
    // Sorted by name, so expectations are alphabetical whatever order the engine returns: "feed"
    // stands before "orders" though it was inserted later.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_P(MetaLineageTest, ResourcesAreKnownByIdentityAndType) {
  EXPECT_EQ(add("orders", "TABLE|db|orders", "Table"), 1);
  EXPECT_EQ(add("orders file", "FILE|/x/orders", "File"), 2);
  EXPECT_EQ(add("same identity", "TABLE|db|orders", "Field"), 3) << "another type, another row";

  LogCapture log;
  // A value no insert returns, so finding it unchanged shows that the refused call did not write
  // its output.
  int id = -5;
  EXPECT_FALSE(store_->insertResource("renamed", "TABLE|db|orders", "Table", &id));
  EXPECT_EQ(id, -5);
  EXPECT_TRUE(log.atLevel(5).empty()) << "a stored pair is refused without a message";

  // The type comes first in resourceExists, the identity first in getResourcesByIdentity.
  EXPECT_TRUE(store_->resourceExists("Table", "TABLE|db|orders"));
  // Both arguments are text, so the compiler accepts them swapped; the call then simply finds
  // nothing.
  EXPECT_FALSE(store_->resourceExists("TABLE|db|orders", "Table"));
  EXPECT_EQ(names(store_->getResourcesByIdentity("TABLE|db|orders", "Table")),
            std::vector<std::string>{"orders"});
  EXPECT_TRUE(names(store_->getResourcesByIdentity("Table", "TABLE|db|orders")).empty());
  EXPECT_EQ(names(store_->getResourcesOfType("File")), std::vector<std::string>{"orders file"});
  // The field after the last bar is the access date, which is NULL for a new resource.
  EXPECT_EQ(cursorRows(store_->getResource(1)),
            std::vector<std::string>{"1|orders|TABLE|db|orders|Table|"});
  // The engine's own cursor of one resource gives the row the copies give.
  EXPECT_EQ(cursorRows(store_->resourceRow(1).release()),
            std::vector<std::string>{"1|orders|TABLE|db|orders|Table|"});
  EXPECT_EQ(cursorRows(store_->resourceRow("TABLE|db|orders", "Field").release()),
            std::vector<std::string>{"3|same identity|TABLE|db|orders|Field|"});
  EXPECT_TRUE(cursorRows(store_->resourceRow("Table", "TABLE|db|orders").release()).empty());
  EXPECT_TRUE(cursorRows(store_->resourceRow(99).release()).empty());
}

TEST_P(MetaLineageTest, TheAccessDateIsUnsetUntilItIsSet) {
  const int id = add("orders", "TABLE|db|orders", "Table");
  ReposCursorPtr row(store_->getResource(id));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->next(), kReposCursorRow);
  EXPECT_TRUE(row->isNull(4));
  // The cursor is given up before the update, so no read of this row is still open when it is
  // written.
  row.reset();
  ASSERT_TRUE(store_->setResourceAccessDate(id, 45123.75));
  row.reset(store_->getResource(id));
  ASSERT_EQ(row->next(), kReposCursorRow);
  // The fraction .75 is exact in binary, so a column that kept whole days would show here.
  EXPECT_DOUBLE_EQ(row->getDouble(4), 45123.75);
}

TEST_P(MetaLineageTest, DependenciesPointFromTheUserToWhatItUses) {
  const int table = add("orders", "T", "Table");
  const int rule = add("check", "R", "Rule");
  const int task = add("nightly", "K", "Task");
  const int file = add("feed", "F", "File");
  ASSERT_TRUE(store_->insertDependency(rule, table));  // the rule uses the table
  ASSERT_TRUE(store_->insertDependency(rule, file));
  ASSERT_TRUE(store_->insertDependency(task, rule));  // the task uses the rule
  // With ids drawn in order the rule is 2 and the task 3, so the row reads "2|3".
  EXPECT_EQ(query("SELECT RCS_ID, RCS_USED FROM " + this->table("IMPDEP") +
                  " WHERE RCS_USED = " + std::to_string(task)),
            std::vector<std::string>{std::to_string(rule) + "|" + std::to_string(task)})
      << "RCS_ID holds the resource used, RCS_USED its user";

  EXPECT_EQ(names(store_->getResourcesUsing(table)), std::vector<std::string>{"check"});
  EXPECT_EQ(names(store_->getResourcesUsedBy(rule)), (std::vector<std::string>{"feed", "orders"}));
  // The type filters the resource used, not its user.
  EXPECT_EQ(names(store_->getResourcesOfTypeUsedBy(rule, "Table")),
            std::vector<std::string>{"orders"});
  EXPECT_TRUE(names(store_->getResourcesOfTypeUsedBy(rule, "Task")).empty());

  // Removing what the rule uses keeps the task's use of the rule.
  ASSERT_TRUE(store_->deleteDependenciesOf(rule));
  // The delete goes by the user column: the rows whose RCS_USED is the rule are gone, while the
  // row that has the rule in RCS_ID stays.
  EXPECT_TRUE(names(store_->getResourcesUsedBy(rule)).empty());
  EXPECT_EQ(names(store_->getResourcesUsing(rule)), std::vector<std::string>{"nightly"});

  ASSERT_TRUE(store_->deleteDependency(task, rule));
  EXPECT_TRUE(names(store_->getResourcesUsing(rule)).empty());
  EXPECT_TRUE(store_->deleteDependency(task, rule)) << "deleting a missing dependency succeeds";
}

TEST_P(MetaLineageTest, AFailedExistenceQueryRefusesTheInsert) {
  LogCapture log;
  // The first select of an insert asks whether the pair is stored. Its failure must not be taken
  // for "not stored", or a second row for the same pair could be written.
  forwarding_->failCall("paramSelect");
  int id = -5;
  EXPECT_FALSE(store_->insertResource("orders", "T", "Table", &id));
  EXPECT_EQ(id, -5);
  EXPECT_EQ(forwarding_->calls("getNextId"), 0);
  EXPECT_TRUE(query("SELECT RCS_ID FROM " + table("IMPRCS")).empty());
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5));
}

TEST_P(MetaLineageTest, FailuresOfTheDataAccessAreLoggedAndReported) {
  refuse("IMPDEP", StoreStatementKind::kInsert);
  LogCapture log;
  EXPECT_FALSE(store_->insertDependency(2, 1));
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5));
  forwarding_->failCall("paramSelect");
  // Null means the read failed; a resource without users gives an empty cursor instead.
  EXPECT_EQ(store_->getResourcesUsing(1), nullptr);
  // This time the existence query passes and the insert stops at the id, still without touching
  // the output.
  forwarding_->failCall("getNextId");
  int id = -5;
  EXPECT_FALSE(store_->insertResource("orders", "T", "Table", &id));
  EXPECT_EQ(id, -5);
}

// RCS_IDTY and RCS_TYPE have an index each in a repository.
// On a file: the server plans by its own statistics.
class MetaLineageFileTest : public MetaLineageTest {};

TEST_P(MetaLineageFileTest, TheIdentityLookupSearchesTheIdentityIndexOfAFile) {
  // Run for its statement alone: the forwarding data access records it, and the plan is then asked
  // for that exact SQL.
  store_->resourceExists("Table", "T");
  const ZrbDatavar identity("T"), type("Table");
  // The values are bound in the order of the placeholders, identity before type, the reverse of
  // the arguments of resourceExists.
  const std::vector<std::string> plan =
      query("EXPLAIN QUERY PLAN " + forwarding_->statements().back().sql, {identity, type});
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_NE(plan[0].find("(RCS_IDTY=?)"), std::string::npos)
      << plan[0] << ": a lookup by the type index reads every resource of the type";
}

ZR_STORE_TEST_ENGINES(MetaLineageTest);
ZR_STORE_TEST_FILE(MetaLineageFileTest);

}  // namespace
