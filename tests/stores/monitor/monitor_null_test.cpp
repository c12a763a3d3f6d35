// Every operation of the monitoring store fails in an orderly way without a data access: one line
// at level 5, logged where the operation stands.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/stores/monitor/monitor_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/null_operations.h"

namespace {

// Builds a table of store calls and runs it against a store constructed with a null data access.
// Each entry wraps one call so that true means the store refused it, whether the call reports by
// bool or by handing out a cursor. The list starts with the operations from storeFrameOperations,
// then takes the monitoring ones, each stamped with the source file where its log line is
// expected. The test passes the finished list to expectEachFailsWithoutDataAccess and then checks
// what the same store still answers without a data access.
std::vector<StoreOperation<MonitorRDAImpl>> monitorOperations() {
  using M = MonitorRDAImpl;
  // Static so that the lambdas can take its address without a capture and still find it alive when
  // they run, which is after this function has returned. The inserts share it as their id output,
  // and its value is never checked.
  static int i = 0;
  std::vector<StoreOperation<M>> operations = storeFrameOperations<M>();
  // Entries give just a name and a call; the expected file is filled in by the loop at the end.
  // The name is more than a label, because it is the key looked up in the two sets below, so its
  // spelling there has to match exactly.
  const std::vector<StoreOperation<M>> own = {
      {"insertTask", [](M& m) { return !m.insertTask("x", "x", "x", 1, "x", "x", &i); }},
      {"insertSource", [](M& m) { return !m.insertSource("x", "x", "x", 1, &i); }},
      {"insertTaskRuleEvent", [](M& m) { return !m.insertTaskRuleEvent(1, 1, 1, "x", "x"); }},
      {"insertTaskRuleWithDefaults", [](M& m) { return !m.insertTaskRuleWithDefaults(1, 1); }},
      {"insertCustomMetric", [](M& m) { return !m.insertCustomMetric("x", "x", "x", "x", &i); }},
      {"insertExecutionPropertyType",
       [](M& m) { return !m.insertExecutionPropertyType("x", "x"); }},
      {"insertReportGroup",
       [](M& m) { return !m.insertReportGroup("x", "x", 1, 1, 1, ZrbDate(), "x", "x", 1, &i); }},
      {"insertDimension", [](M& m) { return !m.insertDimension("x", "x", "x", "x", 1, &i); }},
      {"insertDimensionGroup", [](M& m) { return !m.insertDimensionGroup(1, 1, 1, 1.0); }},
      {"insertThreshold",
       [](M& m) {
         // The count announces one range while the four arrays are null, so the call can end in an
         // orderly false only if the store refuses before it reads them.
         return !m.insertThreshold("x", "x", "x", "x", 1, 1, nullptr, nullptr, nullptr, nullptr,
                                   &i);
       }},
      {"insertTaskRule", [](M& m) { return !m.insertTaskRule(1, 1, 1, 1, 1.0); }},
      {"getTaskRules", [](M& m) { return !m.getTaskRules(1); }},
      {"getTasks", [](M& m) { return !m.getTasks(); }},
      {"getTask", [](M& m) { return !m.getTask(1); }},
      {"findTask", [](M& m) { return !m.findTask(1, "x", "x"); }},
      {"getTaskRuleEvents", [](M& m) { return !m.getTaskRuleEvents(1); }},
      {"getCustomMetricByName", [](M& m) { return !m.getCustomMetricByName("x"); }},
      {"getSources", [](M& m) { return !m.getSources(); }},
      {"getSource", [](M& m) { return !m.getSource(1); }},
      {"findSource", [](M& m) { return !m.findSource(1, "x", "x"); }},
      {"getExecutionPropertyTypes", [](M& m) { return !m.getExecutionPropertyTypes(); }},
      {"getExecutionProperties", [](M& m) { return !m.getExecutionProperties(1, 1); }},
      {"getReportGroups", [](M& m) { return !m.getReportGroups(1, "x"); }},
      {"getReportGroupsByThreshold", [](M& m) { return !m.getReportGroupsByThreshold(1); }},
      {"getReportGroupExecutions",
       [](M& m) { return !m.getReportGroupExecutions(1, ZrbDate(), ZrbDate()); }},
      {"getDimensions", [](M& m) { return !m.getDimensions(1, "x"); }},
      {"getDimensionGroups", [](M& m) { return !m.getDimensionGroups(1, 1); }},
      {"getThresholds", [](M& m) { return !m.getThresholds(1, "x"); }},
      {"findThreshold", [](M& m) { return !m.findThreshold(1, "x", "x"); }},
      {"findDimension", [](M& m) { return !m.findDimension(1, "x", "x"); }},
      {"deleteTaskRules", [](M& m) { return !m.deleteTaskRules(1); }},
      {"deleteTask", [](M& m) { return !m.deleteTask(1); }},
      {"updateTask",
       [](M& m) { return !m.updateTask(1, "x", "x", "x", 1.0, "x", 1.0, 1, "x", "x"); }},
      {"deleteSource", [](M& m) { return !m.deleteSource(1); }},
      {"updateSource", [](M& m) { return !m.updateSource(1, "x", "x", 1); }},
      {"setExecutionProperty", [](M& m) { return !m.setExecutionProperty(1, 1, "x", "x", true); }},
      {"deleteExecutionProperty", [](M& m) { return !m.deleteExecutionProperty(1, 1, "x"); }},
      {"deleteExecutionPropertyType",
       [](M& m) { return !m.deleteExecutionPropertyType("x", "x"); }},
      {"updateReportGroup",
       [](M& m) { return !m.updateReportGroup(1, "x", "x", 1, 1, 1, ZrbDate(), "x", 1); }},
      {"deleteReportGroup", [](M& m) { return !m.deleteReportGroup(1); }},
      {"updateDimension", [](M& m) { return !m.updateDimension(1, "x", "x", "x", 1); }},
      {"deleteDimension", [](M& m) { return !m.deleteDimension(1); }},
      {"updateDimensionGroup", [](M& m) { return !m.updateDimensionGroup(1, 1, 1, 1.0); }},
      {"deleteDimensionGroups", [](M& m) { return !m.deleteDimensionGroups(1, 1); }},
      {"updateThreshold",
       [](M& m) {
         // Null arrays again, as for insertThreshold: the refusal has to come before any of them
         // is touched.
         return !m.updateThreshold(1, "x", "x", "x", 1, 1, nullptr, nullptr, nullptr, nullptr);
       }},
      {"deleteThreshold", [](M& m) { return !m.deleteThreshold(1); }},
      {"updateTaskRule", [](M& m) { return !m.updateTaskRule(1, 1, 1, 1, 1.0); }},
  };
  // Tasks and sources stand in monitor_tasks.cpp, rules, properties and metrics in
  // monitor_rules.cpp, the dashboard objects in monitor_dashboards.cpp.
  const std::set<std::string> rules = {"insertTaskRuleEvent",
                                       "insertTaskRuleWithDefaults",
                                       "insertCustomMetric",
                                       "insertExecutionPropertyType",
                                       "insertTaskRule",
                                       "getTaskRules",
                                       "getTaskRuleEvents",
                                       "getCustomMetricByName",
                                       "getExecutionPropertyTypes",
                                       "getExecutionProperties",
                                       "deleteTaskRules",
                                       "setExecutionProperty",
                                       "deleteExecutionProperty",
                                       "deleteExecutionPropertyType",
                                       "updateTaskRule"};
  // Matching is by whole name, not by prefix: getTask is found here, while getTaskRules belongs to
  // the set above.
  const std::set<std::string> tasks = {
      "insertTask", "insertSource", "getTasks",   "getTask",    "findTask",     "getSources",
      "getSource",  "findSource",   "deleteTask", "updateTask", "deleteSource", "updateSource"};
  // Taken by value because the table is const and the file has to be set on each entry before it
  // is appended.
  for (StoreOperation<M> operation : own) {
    // A name found in neither set falls through to the dashboards file, as getThresholds does. A
    // new task or rule operation therefore needs an entry in its set as well, or its log line is
    // expected in the wrong file.
    operation.file = tasks.contains(operation.name)   ? "monitor_tasks.cpp"
                     : rules.contains(operation.name) ? "monitor_rules.cpp"
                                                      : "monitor_dashboards.cpp";
    operations.push_back(operation);
  }
  return operations;
}

TEST(MonitorNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  // Every operation runs on this one store, so a refused call must also leave it usable for the
  // next one. StoreRelease is the deleter that disposes of it at the end of the test.
  std::unique_ptr<MonitorRDAImpl, StoreRelease> store(new MonitorRDAImpl(nullptr));
  expectEachFailsWithoutDataAccess(*store, monitorOperations(), "monitor_tasks.cpp");
  // Even after all these refusals the message is empty, so without a data access the reason for a
  // failure is found in the log and not in the store.
  EXPECT_EQ(store->getErrorMessage().str(), "");
  // Created after the failing calls, so that their lines do not count in the check that the log
  // stays empty.
  LogCapture log;
  // reserved is the exception to the table above: it succeeds without a data access and logs
  // nothing.
  EXPECT_TRUE(store->reserved(1));
  EXPECT_TRUE(log.records().empty());
}

}  // namespace
