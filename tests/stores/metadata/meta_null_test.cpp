// Every operation of the metadata store fails in an orderly way without a data access: one line at
// level 5, logged where the operation stands.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "stores/metadata/meta_rdaimpl.h"
#include "tests/support/log_capture.h"
#include "tests/support/null_operations.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

// Holds a table of store calls, each wrapped so that it answers true when the call gave its
// failure value, and runs the whole table on one store built over a null data access. A shared
// helper receives the store, the table and the file where a call logs unless its row names
// another. Rows are plain aggregates filled in member order, so a row that names its file must
// also spell out the expected log text, even when that text is the default.
struct Operation {
  const char* name;
  // Runs the operation; true when it gave its failure value.
  std::function<bool(MetadataRepositoryDataAccess&)> fails;
  // The default serves the rows that end after the lambda. The rows for transactions and the DDL
  // callback expect the "RL1161:" code instead, as those operations fail in the base class's file.
  const char* nullLine = "Repository Data Access object is null";
  // Null makes the row fall back on the file name the test hands to the helper. When an operation
  // moves to another source file, its row has to follow.
  const char* file = nullptr;  // where it logs, when not the metadata store's own file
};

// How a failure is recognised depends on the return type: a bool is negated, and a returned cursor
// pointer is negated too, so null counts as the failure. A new operation of the store needs a row
// here to be covered.
std::vector<Operation> metadataOperations() {
  using M = MetadataRepositoryDataAccess;
  // Static because the lambdas run after this function has returned. They use these objects
  // without capturing them, which the language allows for static storage; ordinary locals would
  // have to be captured and would be gone by then.
  static ZrbString s, e;
  static ZrbDatavar v;
  // Output arguments are shared between rows, and getObjectLock and getFolderPath even take the
  // same string twice. That is fine as long as no row reads an output back.
  static int i = 0;
  // For resourceExists and isObjectLocked false is also an ordinary answer, so their log line is
  // what tells a failure from a plain "no". The row of setDDLCallback answers true whatever the
  // call does, and rests on its log line altogether.
  return {
      {"beginTransaction", [](M& m) { return !m.beginTransaction(false, nullptr); },
       "RL1161:", "base_rda_impl.cpp"},
      {"endTransaction", [](M& m) { return !m.endTransaction(true); },
       "RL1161:", "base_rda_impl.cpp"},
      {"setDDLCallback", [](M& m) { return m.setDDLCallback(nullptr), true; },
       "RL1161:", "base_rda_impl.cpp"},
      {"insertResource", [](M& m) { return !m.insertResource("n", "i", "t", &i); }},
      {"insertDependency", [](M& m) { return !m.insertDependency(1, 2); }},
      {"insertFolder", [](M& m) { return !m.insertFolder(0, "f", &i); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"lockObject", [](M& m) { return !m.lockObject(1, "Rule", "u", "x"); },
       "Repository Data Access object is null", "meta_locks.cpp"},
      {"insertRepositoryEvent",
       [](M& m) { return !m.insertRepositoryEvent("s", 0, "o", "src", &i, e); },
       "Repository Data Access object is null", "meta_event_log.cpp"},
      {"getResourcesByIdentity", [](M& m) { return !m.getResourcesByIdentity("i", "t"); }},
      {"getResource", [](M& m) { return !m.getResource(1); }},
      {"getResourcesOfType", [](M& m) { return !m.getResourcesOfType("t"); }},
      {"getResourcesUsing", [](M& m) { return !m.getResourcesUsing(1); }},
      {"getResourcesUsedBy", [](M& m) { return !m.getResourcesUsedBy(1); }},
      {"getResourcesOfTypeUsedBy", [](M& m) { return !m.getResourcesOfTypeUsedBy(1, "t"); }},
      {"getFolderObjects", [](M& m) { return !m.getFolderObjects(-1); },
       "Repository Data Access object is null", "meta_objects.cpp"},
      {"getObjectsOfType", [](M& m) { return !m.getObjectsOfType(-1, "Rule"); },
       "Repository Data Access object is null", "meta_objects.cpp"},
      {"getFolders", [](M& m) { return !m.getFolders(-1); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"findFolders", [](M& m) { return !m.findFolders(-1, "f"); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"getUnfiledObjects", [](M& m) { return !m.getUnfiledObjects(); },
       "Repository Data Access object is null", "meta_objects.cpp"},
      {"getObject", [](M& m) { return !m.getObject(1, "Rule", e); },
       "Repository Data Access object is null", "object_paths.cpp"},
      {"getRepositoryEvents", [](M& m) { return !m.getRepositoryEvents(0, 0, "src", e); },
       "Repository Data Access object is null", "meta_event_log.cpp"},
      {"getFolderIdByPath", [](M& m) { return !m.getFolderIdByPath("a/b", &i, e); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"getFolderParent", [](M& m) { return !m.getFolderParent(1, &i); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"getObjectFolder", [](M& m) { return !m.getObjectFolder("Rule", 1, &i); },
       "Repository Data Access object is null", "meta_objects.cpp"},
      {"getSharedDataFolder", [](M& m) { return !m.getSharedDataFolder(&i); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"getObjectLock", [](M& m) { return !m.getObjectLock(1, "Rule", s, s, v); },
       "Repository Data Access object is null", "meta_locks.cpp"},
      {"getFolderPath", [](M& m) { return !m.getFolderPath(1, s, s, e); },
       "Repository Data Access object is null", "object_paths.cpp"},
      {"resourceExists", [](M& m) { return !m.resourceExists("t", "i"); }},
      {"deleteDependenciesOf", [](M& m) { return !m.deleteDependenciesOf(1); }},
      {"deleteDependency", [](M& m) { return !m.deleteDependency(1, 2); }},
      {"setResourceAccessDate", [](M& m) { return !m.setResourceAccessDate(1, 2.0); }},
      {"deleteFolder", [](M& m) { return !m.deleteFolder(1, e); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"renameFolder", [](M& m) { return !m.renameFolder(1, "f"); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"moveFolder", [](M& m) { return !m.moveFolder(1, 2); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"moveObject", [](M& m) { return !m.moveObject(1, "Rule", 2, e); },
       "Repository Data Access object is null", "meta_objects.cpp"},
      {"isObjectLocked", [](M& m) { return !m.isObjectLocked(1, "Rule"); },
       "Repository Data Access object is null", "meta_locks.cpp"},
      {"unlockObject", [](M& m) { return !m.unlockObject(1, "Rule"); },
       "Repository Data Access object is null", "meta_locks.cpp"},
      {"normalizeFolderNames", [](M& m) { return !m.normalizeFolderNames(nullptr, e); },
       "Repository Data Access object is null", "meta_folders.cpp"},
      {"removeRepositoryEvents", [](M& m) { return !m.removeRepositoryEvents(1, 0, e); },
       "Repository Data Access object is null", "meta_event_log.cpp"},
  };
}

TEST(MetaNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  // Building a store over a null data access is allowed; the failure comes with each operation,
  // not with the constructor.
  ZrReleasePtr<MetadataRDAImpl> store(new MetadataRDAImpl(nullptr));
  // The last argument is the default file for rows whose own file is null, such as insertResource
  // and deleteDependency.
  expectEachFailsWithoutDataAccess(*store, metadataOperations(), "meta_rdaimpl.cpp");
  // One store serves the whole table, so its error message is looked at once, after the last
  // operation has run.
  EXPECT_EQ(store->getErrorMessage().str(), "");
}

}  // namespace
