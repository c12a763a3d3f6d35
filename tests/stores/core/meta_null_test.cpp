// Every operation of the metadata store fails in an orderly way without a data access, and the
// operations whose bodies are not written yet fail naming themselves.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "stores/core/meta_rdaimpl.h"
#include "tests/stores/core/probe_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fixture.h"

namespace {

// Runs a table of metadata store calls against two stores: one built on a null data access, and
// one built on the fixture's live data access. Each entry wraps a call in a lambda that reports
// whether the call gave its failure value, so both tests share one list and differ in which
// entries they run and which log line they expect. The null test takes the whole list and also
// checks the source file that logged. The pending test takes the unwritten entries and looks for
// the operation's own name in the message.
struct Operation {
  // Serves as the failure label and as the method name searched for in the RL1343 text, so it must
  // match the method's spelling exactly.
  const char* name;
  // Runs the operation; true when it gave its failure value.
  std::function<bool(MetadataRepositoryDataAccess&)> fails;
  // Steers both tests: it selects the expected log file in the null test and decides whether the
  // pending test runs the entry. When a pending body gets written, set this to true and expect the
  // log line from meta_rdaimpl.cpp, or name another file in the entry.
  bool written;  // its body is written (else it fails with RL1343 over a data access)
  // Compared as a prefix, so an entry may give only the message number, as the RL1161 ones do.
  const char* nullLine = "Repository Data Access object is null";
  const char* file = nullptr;  // where it logs, when not the metadata store's own file
};

std::vector<Operation> metadataOperations() {
  using M = MetadataRepositoryDataAccess;
  // Output arguments shared by the lambdas. They are static because the lambdas capture nothing
  // and run after this function has returned; plain locals would be gone by then. Their values are
  // never checked.
  static ZrbString s, e;
  static ZrbDatavar v;
  static int i = 0;
  return {
      {"beginTransaction", [](M& m) { return !m.beginTransaction(false, nullptr); }, true,
       "RL1161:", "base_rda_impl.cpp"},
      {"endTransaction", [](M& m) { return !m.endTransaction(true); }, true,
       "RL1161:", "base_rda_impl.cpp"},
      {"setDDLCallback", [](M& m) { return m.setDDLCallback(nullptr), true; }, true,
       "RL1161:", "base_rda_impl.cpp"},
      {"insertResource", [](M& m) { return !m.insertResource("n", "i", "t", &i); }, true},
      {"insertDependency", [](M& m) { return !m.insertDependency(1, 2); }, true},
      {"insertFolder", [](M& m) { return !m.insertFolder(0, "f", &i); }, false},
      {"lockObject", [](M& m) { return !m.lockObject(1, "Rule", "u", "x"); }, false},
      {"insertRepositoryEvent",
       [](M& m) { return !m.insertRepositoryEvent("s", 0, "o", "src", &i, e); }, false},
      {"getResourcesByIdentity", [](M& m) { return !m.getResourcesByIdentity("i", "t"); }, true},
      {"getResource", [](M& m) { return !m.getResource(1); }, true},
      {"getResourcesOfType", [](M& m) { return !m.getResourcesOfType("t"); }, true},
      {"getResourcesUsing", [](M& m) { return !m.getResourcesUsing(1); }, true},
      {"getResourcesUsedBy", [](M& m) { return !m.getResourcesUsedBy(1); }, true},
      {"getResourcesOfTypeUsedBy", [](M& m) { return !m.getResourcesOfTypeUsedBy(1, "t"); }, true},
      {"getFolderObjects", [](M& m) { return !m.getFolderObjects(-1); }, false},
      {"getObjectsOfType", [](M& m) { return !m.getObjectsOfType(-1, "Rule"); }, false},
      {"getFolders", [](M& m) { return !m.getFolders(-1); }, false},
      {"findFolders", [](M& m) { return !m.findFolders(-1, "f"); }, false},
      {"getUnfiledObjects", [](M& m) { return !m.getUnfiledObjects(); }, false},
      {"getObject", [](M& m) { return !m.getObject(1, "Rule", e); }, false},
      {"getRepositoryEvents", [](M& m) { return !m.getRepositoryEvents(0, 0, "src", e); }, false},
      {"getFolderIdByPath", [](M& m) { return !m.getFolderIdByPath("a/b", &i, e); }, false},
      {"getFolderParent", [](M& m) { return !m.getFolderParent(1, &i); }, false},
      {"getObjectFolder", [](M& m) { return !m.getObjectFolder("Rule", 1, &i); }, false},
      {"getSharedDataFolder", [](M& m) { return !m.getSharedDataFolder(&i); }, false},
      {"getObjectLock", [](M& m) { return !m.getObjectLock(1, "Rule", s, s, v); }, false},
      {"getFolderPath", [](M& m) { return !m.getFolderPath(1, s, s, e); }, true,
       "Repository Data Access object is null", "object_paths.cpp"},
      {"resourceExists", [](M& m) { return !m.resourceExists("t", "i"); }, true},
      {"deleteDependenciesOf", [](M& m) { return !m.deleteDependenciesOf(1); }, true},
      {"deleteDependency", [](M& m) { return !m.deleteDependency(1, 2); }, true},
      {"setResourceAccessDate", [](M& m) { return !m.setResourceAccessDate(1, 2.0); }, true},
      {"deleteFolder", [](M& m) { return !m.deleteFolder(1, e); }, false},
      {"renameFolder", [](M& m) { return !m.renameFolder(1, "f"); }, false},
      {"moveFolder", [](M& m) { return !m.moveFolder(1, 2); }, false},
      {"moveObject", [](M& m) { return !m.moveObject(1, "Rule", 2, e); }, false},
      {"isObjectLocked", [](M& m) { return !m.isObjectLocked(1, "Rule"); }, false},
      {"unlockObject", [](M& m) { return !m.unlockObject(1, "Rule"); }, false},
      {"normalizeFolderNames", [](M& m) { return !m.normalizeFolderNames(nullptr, e); }, false},
      {"removeRepositoryEvents", [](M& m) { return !m.removeRepositoryEvents(1, 0, e); }, false},
  };
}

TEST(MetaNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  std::unique_ptr<MetadataRDAImpl, StoreRelease> store(new MetadataRDAImpl(nullptr));
  for (const Operation& operation : metadataOperations()) {
    // A new capture for each operation, so the count of one below belongs to this call alone and
    // an earlier line cannot stand in for a missing one.
    LogCapture log;
    EXPECT_TRUE(operation.fails(*store)) << operation.name;
    const std::vector<LogRecord> errors = log.atLevel(5);
    // Stops the test when the count is wrong, since the lines below read errors[0].
    ASSERT_EQ(errors.size(), 1u) << operation.name;
    EXPECT_TRUE(errors[0].text.starts_with(operation.nullLine))
        << operation.name << ": " << errors[0].text;
    // An explicit file wins over the flag: getFolderPath is written but logs from
    // object_paths.cpp. Without one the flag decides, so insertResource is expected in
    // meta_rdaimpl.cpp and insertFolder in meta_rdaimpl_pending.cpp.
    const std::string file = operation.file != nullptr ? operation.file
                             : operation.written       ? "meta_rdaimpl.cpp"
                                                       : "meta_rdaimpl_pending.cpp";
    EXPECT_EQ(errors[0].file, file) << operation.name;
  }
  // Checked after the whole list has run: these failures show in the return value and the log, and
  // leave the store's own error message empty.
  EXPECT_EQ(store->getErrorMessage().str(), "");
}

class MetaPendingTest : public StoreTest {};

TEST_P(MetaPendingTest, OperationsNotWrittenYetFailNamingThemselves) {
  std::unique_ptr<MetadataRDAImpl, StoreRelease> store(new MetadataRDAImpl(&dataAccess()));
  for (const Operation& operation : metadataOperations()) {
    // Written operations would really work on the tables here, and need not fail.
    if (operation.written) continue;
    LogCapture log;
    EXPECT_TRUE(operation.fails(*store)) << operation.name;
    const std::vector<LogRecord> errors = log.withPrefix("RL1343:", 5);
    ASSERT_EQ(errors.size(), 1u) << operation.name;
    EXPECT_NE(errors[0].text.find(std::string("MetadataRDAImpl::") + operation.name),
              std::string::npos)
        << errors[0].text;
  }
}

ZR_STORE_TEST_ENGINES(MetaPendingTest);

}  // namespace
