// Every operation of the explorer and monitoring stores fails in an orderly way without a data
// access: one line at level 5, logged where the operation stands.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/stores/core/explorer_store_fixture.h"
#include "tests/stores/core/monitor_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/null_operations.h"

namespace {

// One row of a table that drives a store without its data access: a call to make and the log line
// expected from it. The builders below return these rows by value, and each test hands its table
// to expectEachFailsWithoutDataAccess. As an aggregate with defaults for the last two members, a
// row may be written with just a name and a lambda.
template <typename Store>
struct Operation {
  // Also the key by which the builders pick the expected file: the explorer table tests its
  // prefix, the monitor table looks the whole name up in sets. A changed name can therefore move
  // the expectation to another file.
  const char* name;
  // Runs the operation; true when it gave its failure value.
  std::function<bool(Store&)> fails;
  // Stays null in rows that give only a name and a lambda; the loop at the end of each builder
  // fills it in. The pointer is not owned, so it has to point at text that outlives the table, as
  // the string literals used here do.
  const char* file = nullptr;
  // Holds for each store's own operations. The frame rows replace it with "RL1161:", since the
  // store base words its line differently.
  const char* nullLine = "Repository Data Access object is null";
};

// The frame every store shares, logging from the store base.
template <typename Store>
std::vector<Operation<Store>> frameOperations() {
  // The pointer is copied into the rows and stays valid after the return, because a string literal
  // lives as long as the program.
  const char* base = "base_rda_impl.cpp";
  // The two transaction calls are negated, so a false result counts as the expected failure. The
  // setDDLCallback row discards whatever the call gives and yields true through the comma
  // operator, so this row can reveal a problem only through its log line, not through its result.
  return {
      {"beginTransaction", [](Store& s) { return !s.beginTransaction(false, nullptr); }, base,
       "RL1161:"},
      {"endTransaction", [](Store& s) { return !s.endTransaction(true); }, base, "RL1161:"},
      {"setDDLCallback", [](Store& s) { return s.setDDLCallback(nullptr), true; }, base, "RL1161:"},
  };
}

// Builds the explorer table: the shared frame rows first, with their file already set, then the
// explorer's own rows, which get theirs in the closing loop.
std::vector<Operation<ExplorerRDAImpl>> explorerOperations() {
  using E = ExplorerRDAImpl;
  // Target for the id pointers. It is static because the lambdas run after this function has
  // returned: a plain local would be gone by then, and the lambdas would also have to capture it,
  // whereas a static can be named without a capture.
  static int i = 0;
  std::vector<Operation<E>> operations = frameOperations<E>();
  // Each lambda negates the call, so both a false and a null pointer result turn into true, the
  // failure value. The arguments are mere fillers that satisfy the signatures. A new store
  // operation needs a row here, as nothing collects them automatically.
  const std::vector<Operation<E>> own = {
      {"insertProject", [](E& e) { return !e.insertProject("x", "x", "x", "x", 1, &i); }},
      {"insertDatabaseConnection",
       [](E& e) { return !e.insertDatabaseConnection("x", "x", "x", &i); }},
      {"insertTable", [](E& e) { return !e.insertTable(1, "x", "x", "x", "x", &i); }},
      {"insertField", [](E& e) { return !e.insertField(1, 1, "x", "x", 1, 1, &i); }},
      {"insertProjectDatabase", [](E& e) { return !e.insertProjectDatabase(1, 1, 1); }},
      {"insertProjectTable", [](E& e) { return !e.insertProjectTable(1, 1); }},
      {"insertProjectField", [](E& e) { return !e.insertProjectField(1, 1); }},
      {"insertIndex", [](E& e) { return !e.insertIndex(1, 1, "x", "x", &i); }},
      {"insertPrimaryKey", [](E& e) { return !e.insertPrimaryKey(1, 1, 1, "x"); }},
      {"insertPrimaryKeyField", [](E& e) { return !e.insertPrimaryKeyField(1, 1, 1, "x", 1); }},
      {"insertForeignKey", [](E& e) { return !e.insertForeignKey(1, 1, 1, "x"); }},
      {"insertForeignKeyField",
       [](E& e) { return !e.insertForeignKeyField(1, "x", 1, 1, 1, 1, 1, 1); }},
      {"insertStoredProcedure",
       [](E& e) { return !e.insertStoredProcedure(1, 1, "x", "x", "x", &i); }},
      {"insertStoredProcedureField",
       [](E& e) { return !e.insertStoredProcedureField(1, 1, 1, "x", "x"); }},
      {"insertIdentificationDefinition",
       [](E& e) { return !e.insertIdentificationDefinition(1, 1, "x", true, "x", &i); }},
      {"insertIdentificationValue",
       [](E& e) { return !e.insertIdentificationValue(1, 1, 1, "x", "x", true, &i); }},
      {"insertSampling", [](E& e) { return !e.insertSampling(1, 1, 1, 1, 1, 1, 1, &i); }},
      {"insertProjectFieldSample",
       [](E& e) { return !e.insertProjectFieldSample(1, 1, 1, true, 1); }},
      {"insertMatchDefinition",
       [](E& e) { return !e.insertMatchDefinition(1, 1, 1, "x", "x", 1, &i); }},
      {"insertProjectFieldMatches",
       [](E& e) {
         return !e.insertProjectFieldMatches(1, 1, "x", 1, "x", 1, "x", 1, "x", 1, "x", 1, "x");
       }},
      {"getProjects", [](E& e) { return !e.getProjects(); }},
      {"getProject", [](E& e) { return !e.getProject(1); }},
      {"getProjectTables", [](E& e) { return !e.getProjectTables(1); }},
      {"getIdentificationDefinition",
       [](E& e) { return !e.getIdentificationDefinition(1, "x", "x", 1, true); }},
      {"getIdentificationDefinitions",
       [](E& e) { return !e.getIdentificationDefinitions(1, true); }},
      {"getIdentificationValues", [](E& e) { return !e.getIdentificationValues(1, 1); }},
      {"getSampledFields", [](E& e) { return !e.getSampledFields(1, 1); }},
      {"getMatchDefinitions", [](E& e) { return !e.getMatchDefinitions(1); }},
      {"projectNameExists", [](E& e) { return !e.projectNameExists("x", 1); }},
      {"projectExists", [](E& e) { return !e.projectExists(1); }},
      {"deleteProjectContents", [](E& e) { return !e.deleteProjectContents(1); }},
      {"deleteProject", [](E& e) { return !e.deleteProject(1); }},
      {"updateProject", [](E& e) { return !e.updateProject(1, "x", "x"); }},
      {"setProjectLastRun", [](E& e) { return !e.setProjectLastRun(1, 1.0, 1, 1); }},
  };
  // The inserts stand in explorer_rdaimpl.cpp, the rest in explorer_projects.cpp.
  for (Operation<E> operation : own) {
    // The loop variable is a copy because own is const and the file still has to be set. For
    // example, insertIndex begins with "insert" and is expected in explorer_rdaimpl.cpp, while
    // projectExists and setProjectLastRun do not and fall to explorer_projects.cpp.
    operation.file = std::string(operation.name).starts_with("insert") ? "explorer_rdaimpl.cpp"
                                                                       : "explorer_projects.cpp";
    operations.push_back(operation);
  }
  return operations;
}

// Builds the monitor table in the same way as explorerOperations, except that the file is chosen
// by looking up full names, since here the inserts are spread over three files.
std::vector<Operation<MonitorRDAImpl>> monitorOperations() {
  using M = MonitorRDAImpl;
  // Static for the same reason as in explorerOperations: the lambdas write their ids through it
  // after this function has returned.
  static int i = 0;
  std::vector<Operation<M>> operations = frameOperations<M>();
  const std::vector<Operation<M>> own = {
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
  // Whole names are listed because a prefix would not separate the groups: insertTask belongs
  // here, but insertTaskRule and insertTaskRuleEvent belong to the rules.
  const std::set<std::string> tasks = {
      "insertTask", "insertSource", "getTasks",   "getTask",    "findTask",     "getSources",
      "getSource",  "findSource",   "deleteTask", "updateTask", "deleteSource", "updateSource"};
  for (Operation<M> operation : own) {
    // The sets compare by content, as the name is converted to a std::string for the lookup. A
    // name in neither set falls through to the dashboards: getTask gives monitor_tasks.cpp,
    // getTaskRules gives monitor_rules.cpp, and getDimensions, listed nowhere, gives
    // monitor_dashboards.cpp. A new task or rule operation must therefore be added to its set as
    // well as to the table.
    operation.file = tasks.contains(operation.name)   ? "monitor_tasks.cpp"
                     : rules.contains(operation.name) ? "monitor_rules.cpp"
                                                      : "monitor_dashboards.cpp";
    operations.push_back(operation);
  }
  return operations;
}

TEST(ExplorerNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  // The null argument is the absent data access that the whole table relies on. The store is given
  // up through StoreRelease rather than a plain delete.
  std::unique_ptr<ExplorerRDAImpl, StoreRelease> store(new ExplorerRDAImpl(nullptr));
  expectEachFailsWithoutDataAccess(*store, explorerOperations(), "explorer_rdaimpl.cpp");
  // Checked once the whole table has run on this one store: the failures show in the return values
  // and the log, and leave no error message behind.
  EXPECT_EQ(store->getErrorMessage().str(), "");
}

// Runs the monitor table like the explorer test, then covers reserved, the one call here that is
// expected to succeed without a data access.
TEST(MonitorNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  std::unique_ptr<MonitorRDAImpl, StoreRelease> store(new MonitorRDAImpl(nullptr));
  expectEachFailsWithoutDataAccess(*store, monitorOperations(), "monitor_tasks.cpp");
  EXPECT_EQ(store->getErrorMessage().str(), "");
  // Declared only after the table has run, so that the lines logged by the failing operations are
  // not counted against the call below.
  LogCapture log;
  // This call has no row in the table because it would break both expectations there: it returns
  // true and logs nothing even though the data access is null.
  EXPECT_TRUE(store->reserved(1));
  EXPECT_TRUE(log.records().empty());
}

}  // namespace
