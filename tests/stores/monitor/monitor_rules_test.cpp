// The rules of monitoring tasks with their events, execution properties and custom metrics as the
// monitoring store keeps them, on a SQLite file and on PostgreSQL made by the library's create.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/monitor/monitor_fresh_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_probe.h"

namespace {

using Rows = std::vector<std::string>;

// Checks the nullable real that carries a rule's weight, then the store's task rules, events,
// execution properties, allowed values and custom metrics. Tests write through the store and read
// back either through its cursors or directly from the tables, which shows NULLs and leftover
// rows. Failures come from two sides: the forwarding data access makes a named call fail, and
// triggers make the engine itself refuse a row or a commit. A null real reads as 0.0, so isNull is
// what tells it from a real zero, and as a statement parameter it stays a NULL of type real.
TEST(ZrbRealTest, ANullRealIsNotAValue) {
  const ZrbReal unset;
  EXPECT_TRUE(unset.isNull());
  EXPECT_EQ(unset.asDouble(), 0.0);
  const ZrbReal weight = 2.5;
  EXPECT_FALSE(weight.isNull());
  EXPECT_EQ(weight.asDouble(), 2.5);
  EXPECT_FALSE(ZrbReal(0.0).isNull()) << "zero is a value";

  EXPECT_TRUE(StatementParam(unset).isNull());
  EXPECT_EQ(StatementParam(unset).type, ZRB_TYPE_REAL);
  EXPECT_EQ(StatementParam(weight), StatementParam(2.5));
}

class MonitorTaskRulesTest : public MonitorFreshTest {
 protected:
  // DIM_ID|THR_ID of the rule, and its weight (-1 for NULL).
  std::pair<std::string, double> rule(int task, int rule) {
    const Rows found = rowsOf("JBRUME", "DIM_ID, THR_ID", "JB_ID=? AND RU_ID=?", {task, rule});
    const Rows weight = rowsOf("JBRUME", "WGHT", "JB_ID=? AND RU_ID=?", {task, rule});
    // Has to come before weight[0] is read, since that list is empty when the rule has no row. The
    // row count in the text then shows up in the failed comparison.
    if (found.size() != 1) return {"rows: " + std::to_string(found.size()), 0};
    return {found[0], weight[0] == "NULL" ? -1 : std::stod(weight[0])};
  }
};

// An insert points a missing dimension or threshold at the default object; an update stores what
// it is given, and a weight that is not given stays as it is.
TEST_P(MonitorTaskRulesTest, InsertsDefaultMissingObjectsUpdatesStoreValuesAsGiven) {
  const int task = newTask("T1");
  // Both 0 and -1 count as missing on insert, so the rule is stored with dimension 1 and threshold
  // 1.
  ASSERT_TRUE(store().insertTaskRule(task, 7, 0, -1, 2.5));
  EXPECT_EQ(rule(task, 7), std::make_pair(std::string("1|1"), 2.5));
  // The same 0 and -1 go into the row unchanged here; an update does not fall back to the
  // defaults.
  ASSERT_TRUE(store().updateTaskRule(task, 7, 0, -1, 3.0));
  EXPECT_EQ(rule(task, 7), std::make_pair(std::string("0|-1"), 3.0));
  // The null weight leaves 3.0 from the previous update in place while the dimension and threshold
  // change to 4 and 5.
  ASSERT_TRUE(store().updateTaskRule(task, 7, 4, 5, ZrbReal()));
  EXPECT_EQ(rule(task, 7), std::make_pair(std::string("4|5"), 3.0));

  ASSERT_TRUE(store().insertTaskRuleWithDefaults(task, 8));
  EXPECT_EQ(rule(task, 8), std::make_pair(std::string("1|1"), 1.0));
  ASSERT_TRUE(store().insertTaskRule(task, 9, 6, 2, ZrbReal()));
  EXPECT_EQ(rule(task, 9), std::make_pair(std::string("6|2"), -1.0)) << "a null weight is NULL";

  EXPECT_EQ(cursorRows(store().getTaskRules(task)).size(), 3u);
  EXPECT_TRUE(cursorRows(store().getTaskRules(task + 1)).empty());
}

TEST_P(MonitorTaskRulesTest, EventsKeepTheirDataWhole) {
  const int task = newTask("T1");
  // 9015 characters in all, with a closing tag at the end, so a value cut short anywhere would
  // fail the comparison below.
  const std::string data = "<event>" + std::string(9000, 'x') + "</event>";
  ASSERT_TRUE(store().insertTaskRuleEvent(task, 3, 1, "FAIL", data));
  ASSERT_TRUE(store().insertTaskRuleEvent(task, 3, 2, "OK", ""));
  const Rows events = cursorRows(store().getTaskRuleEvents(task));
  ASSERT_EQ(events.size(), 2u);
  // Searched for rather than read by index, so the test does not depend on the order in which
  // events come back.
  EXPECT_NE(std::find(events.begin(), events.end(), std::to_string(task) + "|3|1|FAIL|" + data),
            events.end());
}

// The writes that open a transaction of their own: a refused row, a failed begin and a failed
// commit each give false, store nothing and leave no transaction open.
TEST_P(MonitorTaskRulesTest, AFailedWriteStoresNothing) {
  // Created before any fault is set, because insertTask could otherwise run into the failure meant
  // for the write under test.
  const int task = newTask("T1");
  struct Case {
    const char* name;
    const char* table;
    std::function<bool(MonitorRDAImpl&)> write;
  };
  const Case cases[] = {
      {"insertTaskRule", "JBRUME",
       [&](MonitorRDAImpl& s) { return s.insertTaskRule(task, 1, 2, 2, 1.0); }},
      {"insertTaskRuleEvent", "RULEVT",
       [&](MonitorRDAImpl& s) { return s.insertTaskRuleEvent(task, 1, 1, "E", "d"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are the begin, the row and the commit of one write. After a failed row or commit the
    // transaction is already open, so the store has to end it itself before it returns false.
    for (const char* call : {"beginTransaction", "paramExec", "endTransaction(commit)"}) {
      forwarding().failCall(call);
      // A new capture for each call, so that the count of one line at level 5 covers this failure
      // alone.
      LogCapture log;
      EXPECT_FALSE(c.write(store())) << call;
      EXPECT_EQ(log.atLevel(5).size(), 1u) << call;
      EXPECT_FALSE(dataAccess().inTransaction()) << call;
    }
    // Here the engine rejects the commit, where the loop above only simulated it. It comes last
    // because the refusal stays on the table for later inserts.
    refuseCommits(c.table);
    EXPECT_FALSE(c.write(store()));
    // One check covers all four failed writes of this case: a row left by any of them would show
    // up here.
    EXPECT_TRUE(rowsOf(c.table, "JB_ID").empty());
  }
  ASSERT_TRUE(rowsOf("JBRUME", "JB_ID").empty());
}

TEST_P(MonitorTaskRulesTest, DeletingATasksRulesIsAllOrNothing) {
  const int task = newTask("T1");
  const int other = newTask("T2");
  // The second task is the control: its rule and event have to survive everything done to the
  // first. With one of each per task, both tables hold 2 rows.
  for (int t : {task, other}) {
    ASSERT_TRUE(store().insertTaskRuleWithDefaults(t, 1));
    ASSERT_TRUE(store().insertTaskRuleEvent(t, 1, 1, "E", "d"));
  }
  // Refusing just the event delete shows that rules and events go in one transaction, since the
  // task's rule must still be there afterwards.
  refuse("RULEVT", StoreStatementKind::kDelete);
  EXPECT_FALSE(store().deleteTaskRules(task));
  EXPECT_EQ(rowsOf("JBRUME", "COUNT(*)"), Rows{"2"}) << "the rules stay with their events";
  allow("RULEVT", StoreStatementKind::kDelete);
  // Now both deletes go through and the commit fails, which must bring the rows back as well.
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().deleteTaskRules(task));
  EXPECT_EQ(rowsOf("RULEVT", "COUNT(*)"), Rows{"2"});

  ASSERT_TRUE(store().deleteTaskRules(task));
  for (const char* key : {"JBRUME", "RULEVT"})
    EXPECT_EQ(rowsOf(key, "JB_ID"), Rows{std::to_string(other)}) << key;
  EXPECT_TRUE(store().deleteTaskRules(task)) << "a task without rules";
  EXPECT_FALSE(dataAccess().inTransaction());
}

class MonitorPropertiesTest : public MonitorFreshTest {};

// A property holds one value per execution and rule, taken from the allowed values unless the
// check is skipped.
TEST_P(MonitorPropertiesTest, APropertyHoldsOneAllowedValue) {
  ASSERT_TRUE(store().setExecutionProperty(5, 2, "STATUS", "ASSIGNED", false));
  // Replaces ASSIGNED instead of adding a row, while the next call, for rule 3 of the same
  // execution, gets a row of its own.
  ASSERT_TRUE(store().setExecutionProperty(5, 2, "STATUS", "RESOLVED", false));
  ASSERT_TRUE(store().setExecutionProperty(5, 3, "STATUS", "UNRESOLVED", false));
  EXPECT_EQ(cursorRows(store().getExecutionProperties(5, 2)), Rows{"5|STATUS|RESOLVED|2"});

  LogCapture log;
  EXPECT_FALSE(store().setExecutionProperty(5, 2, "STATUS", "LOST", false));
  EXPECT_TRUE(log.hasPrefix("MR1663:", 5));
  // The name and the value are checked as a pair: RESOLVED is allowed for STATUS but not for
  // REASON.
  EXPECT_FALSE(store().setExecutionProperty(5, 2, "REASON", "RESOLVED", false))
      << "a value of another property";
  EXPECT_EQ(cursorRows(store().getExecutionProperties(5, 2)), Rows{"5|STATUS|RESOLVED|2"});

  ASSERT_TRUE(store().setExecutionProperty(5, 2, "REASON", "weather", true));
  EXPECT_EQ(cursorRows(store().getExecutionProperties(5, 2)).size(), 2u);
  ASSERT_TRUE(store().deleteExecutionProperty(5, 2, "STATUS"));
  EXPECT_EQ(cursorRows(store().getExecutionProperties(5, 2)), Rows{"5|REASON|weather|2"});
  // The two rows left are REASON on rule 2 and STATUS on rule 3, so the delete above was limited
  // to its own rule.
  EXPECT_EQ(rowsOf("EXPROP", "COUNT(*)"), Rows{"2"});

  // RESOLVED is an allowed value, so the refusal comes from the failed select: a check that cannot
  // be carried out does not count as passed.
  forwarding().failCall("paramSelect");
  EXPECT_FALSE(store().setExecutionProperty(5, 2, "STATUS", "RESOLVED", false));
}

TEST_P(MonitorPropertiesTest, AStoredValueIsAWarningAndAddsNoRow) {
  // Counted at run time so that the test does not depend on how many values create puts in.
  const size_t seeded = cursorRows(store().getExecutionPropertyTypes()).size();
  ASSERT_EQ(rowsOf("EXPRTP", "PR_VALUE", "PR_NAME='STATUS'").size(), 3u);
  LogCapture log;
  // Adding a pair that is already there succeeds, with a warning at level 4 and no error. The
  // later count of seeded + 1 shows that only CLOSED added a row.
  ASSERT_TRUE(store().insertExecutionPropertyType("STATUS", "RESOLVED"));
  EXPECT_TRUE(log.hasPrefix("MR1211:", 4));
  EXPECT_TRUE(log.atLevel(5).empty());
  ASSERT_TRUE(store().insertExecutionPropertyType("STATUS", "CLOSED"));
  EXPECT_EQ(cursorRows(store().getExecutionPropertyTypes()).size(), seeded + 1);

  ASSERT_TRUE(store().setExecutionProperty(1, 1, "STATUS", "CLOSED", false));
  ASSERT_TRUE(store().deleteExecutionPropertyType("STATUS", "CLOSED"));
  EXPECT_EQ(cursorRows(store().getExecutionPropertyTypes()).size(), seeded);
  EXPECT_EQ(rowsOf("EXPROP", "PR_VALUE"), Rows{"CLOSED"}) << "a property using it stays";
  // Removing the allowed value affects later writes only: the stored property keeps CLOSED, but
  // setting it again is refused.
  EXPECT_FALSE(store().setExecutionProperty(1, 1, "STATUS", "CLOSED", false));
}

TEST_P(MonitorPropertiesTest, CustomMetricsMayShareAName) {
  int first = -1, second = -1;
  ASSERT_TRUE(store().insertCustomMetric("Ratio", "a", "b", "c", &first));
  ASSERT_TRUE(store().insertCustomMetric("Ratio", "d", "e", "f", &second));
  // The id output may be null when the caller does not need the id.
  ASSERT_TRUE(store().insertCustomMetric("Other", "", "", "", nullptr));
  EXPECT_NE(first, second);
  const Rows metrics = cursorRows(store().getCustomMetricByName("Ratio"));
  EXPECT_EQ(metrics.size(), 2u);
  EXPECT_EQ(rowsOf("CUSTM", "CM_UUID", "CM_ID=?", {first}), Rows{"NULL"});

  forwarding().failCall("getNextId");
  int refused = -1;
  EXPECT_FALSE(store().insertCustomMetric("Ratio", "", "", "", &refused));
  // When no id can be had, the output keeps the value the caller gave it.
  EXPECT_EQ(refused, -1);
}

// Instantiates the suite for the engines; the parameterized tests above do not run without it.
ZR_MONITOR_FRESH_ENGINES(MonitorTaskRulesTest);
ZR_MONITOR_FRESH_ENGINES(MonitorPropertiesTest);

}  // namespace
