// Every operation of the explorer store fails in an orderly way without a data access: one line at
// level 5, logged where the operation stands.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/explorer/explorer_store_fixture.h"
#include "tests/support/null_operations.h"

namespace {

// Lists the explorer store's calls with harmless arguments and hands them to the shared null
// check, which runs them on a store built without a data access. The operations common to stores
// come first, from the support header, followed by the explorer's own, each given the source file
// where its error is expected. A lambda returns true when its call gave the failure value, a false
// or a null cursor. For projectNameExists and projectExists a false could also mean "not found",
// so there the logged line is what tells a failure apart.
std::vector<StoreOperation<ExplorerRDAImpl>> explorerOperations() {
  using E = ExplorerRDAImpl;
  // Static because the lambdas use its address after this function has returned. They share it,
  // and its value is not checked.
  static int i = 0;
  std::vector<StoreOperation<E>> operations = storeFrameOperations<E>();
  // Arguments are placeholders of the right type, since no call should get as far as using them. A
  // new store operation needs an entry here by hand; nothing finds it automatically.
  const std::vector<StoreOperation<E>> own = {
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
  for (StoreOperation<E> operation : own) {
    // Decided by the name's prefix alone: insertProject is expected in explorer_rdaimpl.cpp,
    // updateProject in explorer_projects.cpp. Moving an operation to another source file, or
    // adding an insert elsewhere, breaks this rule and needs an exception here.
    operation.file = std::string(operation.name).starts_with("insert") ? "explorer_rdaimpl.cpp"
                                                                       : "explorer_projects.cpp";
    // The loop variable is a copy, so the file can be filled in although the list itself is const.
    operations.push_back(operation);
  }
  return operations;
}

TEST(ExplorerNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  // Released through StoreRelease instead of a plain delete, also when an expectation fails.
  std::unique_ptr<ExplorerRDAImpl, StoreRelease> store(new ExplorerRDAImpl(nullptr));
  expectEachFailsWithoutDataAccess(*store, explorerOperations(), "explorer_rdaimpl.cpp");
  // Read after the whole list has run, so none of the failures may have left a text in the store's
  // error message.
  EXPECT_EQ(store->getErrorMessage().str(), "");
}

}  // namespace
