// The folder manager on a created repository: paths to ids and back, objects found by path, the
// failure convention of every operation, locks and moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/folder_manager_impl.h"
#include "tests/services/services_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using Strings = std::vector<std::string>;
// Tests compare this logger's records only, so what other components log into the same capture
// does not disturb the counts.
constexpr const char* kFolderLogger = "ZR.Repos.ReposAdmin.FolderMgr";

// The manager's own records, "level:text", in order.
Strings managerRecords(const LogCapture& log) {
  Strings out;
  for (const LogRecord& record : log.records()) {
    // Filtering keeps the capture order, which lets callers check both how many records an
    // operation wrote and which came first.
    if (record.logger == kFolderLogger)
      out.push_back(std::to_string(record.level) + ":" + record.text);
  }
  return out;
}

// "type:id" of every object row of a cursor, sorted; "null" for no cursor.
Strings objects(ReposDataAccessCursor* rows) {
  // A missing cursor becomes an entry of its own, so a failed listing cannot pass for an empty
  // one, which gives an empty vector.
  if (rows == nullptr) return {"null"};
  Strings out;
  // Any answer other than a row ends the walk, so an error in the middle would show up as missing
  // entries.
  while (rows->next() == kReposCursorRow) {
    // The type is trimmed so that padding does not reach the comparison: type "Rule " with id 1
    // gives "Rule:1".
    out.push_back(rows->getString(0).trim().str() + ":" + rows->getString(2).str());
  }
  // The helper takes over the cursor, so a call's result can be passed in directly and must not be
  // used afterwards.
  rows->release();
  // Sorting takes the row order, which no test fixes, out of the comparison.
  std::sort(out.begin(), out.end());
  return out;
}

// Gives each test one folder manager on the repository that ServiceTest set up for the engine
// under test. Folders are made through the manager; rules and sources are inserted by SQL, as test
// data the manager only has to find, lock or move.
class FolderManagerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A skip or fatal failure in the base set-up only leaves that function, so without this check
    // the code below would go on without a usable repository.
    if (IsSkipped() || HasFatalFailure()) return;
    // The smart pointer takes over the manager and releases it with the fixture.
    manager_.reset(repository().getFolderManager());
    ASSERT_NE(manager_, nullptr);
  }

  // Uses EXPECT because an ASSERT cannot return from a function with a result. If creation fails
  // and leaves the output alone, the caller gets -1.
  int folder(int parent, const std::string& name) {
    int id = -1;
    EXPECT_TRUE(manager_->createFolder(parent, name, id)) << name;
    return id;
  }
  // The column list must name exactly four columns in the order id, uuid, name, folder, to match
  // the four bound values.
  void seed(const char* key, const char* columns, int id, const std::string& uuid,
            const std::string& name, std::optional<int> folderId) {
    // No folder is bound as a typed SQL NULL, which is an unfiled object. That differs from folder
    // 0, the root.
    const StatementParam folderValue =
        folderId ? StatementParam(*folderId) : StatementParam::null(ZRB_TYPE_INTEGER);
    fresh_->exec("INSERT INTO " + table(key) + " (" + columns + ") VALUES (?,?,?,?)",
                 {id, uuid, name, folderValue});
  }
  // The uuid follows from the id, for example "R-2" for rule 2, and the tests check returned uuids
  // against that pattern.
  void seedRule(int id, const std::string& name, std::optional<int> folderId) {
    seed("RULE", "RU_ID, RU_UUID, RU_DESC, FLDR_ID", id, "R-" + std::to_string(id), name, folderId);
  }

  // One manager serves a whole test, so its last error carries over from call to call; the failure
  // tests compare it before and after.
  ZrReleasePtr<RepositoryFolderManager> manager_;
};

// Splitting works on the text alone and succeeds for every case, even an empty path. In "a//b" the
// last slash is at index 2, so the folder keeps the first slash as "a/" and the item is "b".
TEST_P(FolderManagerTest, SplitPathCutsAtTheLastSlash) {
  const struct {
    const char* path;
    const char* folder;
    const char* item;
  } cases[] = {
      {"Reports/Daily/job1", "Reports/Daily", "job1"},
      {"job1", "", "job1"},
      {"/job1", "", "job1"},
      {"Reports/", "Reports", ""},
      {"", "", ""},
      {"a//b", "a/", "b"},
  };
  for (const auto& c : cases) {
    // Both outputs start with text, so an expected empty result has to be written by the call.
    ZrbString folderPath("x");
    ZrbString item("x");
    EXPECT_TRUE(manager_->splitPath(c.path, folderPath, item));
    EXPECT_EQ(folderPath, c.folder) << c.path;
    EXPECT_EQ(item, c.item) << c.path;
  }
}

// Checks that paths and ids convert into each other without loss: each path built from an id is
// fed back and must lead to the same folder or object.
TEST_P(FolderManagerTest, PathsLeadToFoldersAndObjectsAndBack) {
  // Both kinds of quotes and multi-byte UTF-8 in one name would expose a statement built by
  // pasting the name in, or a name damaged on its way through the store.
  const std::string deepName = "C \"q\" 'x' \xC3\xBC\xE2\x82\xAC";
  const int a = folder(0, "A");
  const int b = folder(a, "b");
  const int c = folder(b, deepName);
  const std::string deepPath = "A/b/" + deepName;
  ZrbString path;
  // The marker shows whether the call writes the name: it does for a real folder, and leaves it
  // alone for the root below.
  ZrbString name("kept");
  ASSERT_TRUE(manager_->getFolderPath(c, path, name));
  EXPECT_EQ(path.str(), deepPath);
  EXPECT_EQ(name.str(), deepName);
  name = "kept";
  // The path still holds the deep path from the call before, so the empty result proves that the
  // root clears it.
  ASSERT_TRUE(manager_->getFolderPath(0, path, name));
  EXPECT_EQ(path, "");
  EXPECT_EQ(name, "kept");

  const struct {
    std::string path;
    int folder;
  } lookups[] = {{deepPath, c}, {"/A//b", b}, {"a/B", b}, {"", 0}, {"/", 0}};
  // Leading and doubled slashes are skipped, and folder names match in any case, so "/A//b" and
  // "a/B" both reach folder b. An empty path and a lone slash both mean the root, 0.
  for (const auto& lookup : lookups) {
    // No folder has this id, so even the answer 0 for the root must come from the call.
    int id = -7;
    EXPECT_TRUE(manager_->getFolderIdFromPath(lookup.path, id)) << lookup.path;
    EXPECT_EQ(id, lookup.folder) << lookup.path;
  }

  seedRule(1, "rule \"1\" \xC3\xA9", c);
  // Folder 0 files the rule in the root, and its path is then the bare name without a leading
  // slash.
  seedRule(2, "top rule", 0);
  const struct {
    int id;
    std::string path;
    int folder;
  } rules[] = {{1, deepPath + "/rule \"1\" \xC3\xA9", c}, {2, "top rule", 0}};
  // The path goes out through getObjectPath and straight back through getObjectIdFromPath, which
  // must return the same id, folder and uuid.
  for (const auto& rule : rules) {
    ZrbString objectPath;
    ASSERT_TRUE(manager_->getObjectPath(rule.id, "Rule", objectPath)) << rule.path;
    EXPECT_EQ(objectPath.str(), rule.path);
    int folderId = -9;
    int objectId = -9;
    ZrbString item;
    ZrbString uuid;
    ZrbString error;
    ASSERT_TRUE(
        manager_->getObjectIdFromPath(objectPath, "Rule", folderId, objectId, item, uuid, error))
        << error.str();
    EXPECT_EQ(objectId, rule.id);
    EXPECT_EQ(folderId, rule.folder);
    EXPECT_EQ(uuid.str(), "R-" + std::to_string(rule.id));
    EXPECT_TRUE(manager_->objectExistsAtPath(objectPath, "Rule"));
    // Blanks around the type are ignored on both sides.
    EXPECT_TRUE(manager_->objectExistsAtPath(objectPath, " Rule  ")) << "a padded type";
  }
  EXPECT_EQ(objects(manager_->getFolderItems(c)), Strings{"Rule:1"});
}

// Covers what getObjectIdFromPath leaves in its outputs on success and on each kind of failure,
// and how its reach differs from that of objectExistsAtPath.
TEST_P(FolderManagerTest, ObjectsByPathFindEveryCataloguedTypeAndTheLastMatch) {
  const int a = folder(0, "A");
  seedRule(1, "rule", a);
  seed("EXSRC", "ES_ID, ES_UUID, ES_NAME, FLDR_ID", 4, "S-4", "source", a);
  struct Case {
    const char* label;
    const char* path;
    const char* type;
    bool found;
    const char* error;  // prefix
    // The folder id is reported even when the object is missing: "A/none" still yields the id of
    // A. It is -1 only when the folder part itself cannot be found.
    int folder;
  };
  const Case cases[] = {
      {"unknown folder", "Nope/rule", "Rule", false,
       "Unable to determine folder id from path: Nope", -1},
      {"no such object", "A/none", "Rule", false, "Unable to determine object id from path: A/none",
       a},
      {"other type", "A/rule", "Task", false, "Unable to determine object id from path: A/rule", a},
      {"custom metrics have no path", "A/rule", "CustomMetric", false,
       "Unable to determine object id from path: A/rule", a},
      {"a source", "A/source", "Source", true, "", a},
      {"a padded type", "A/rule", "Rule   ", true, "", a},
      {"names are exact", "A/RULE", "Rule", false,
       "Unable to determine object id from path: A/RULE", a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    // Neither id starts at -1, so the -1 expected after a failure must have been written by the
    // call.
    int folderId = -9;
    int objectId = -9;
    ZrbString item;
    ZrbString uuid;
    ZrbString error;
    EXPECT_EQ(manager_->getObjectIdFromPath(c.path, c.type, folderId, objectId, item, uuid, error),
              c.found);
    EXPECT_EQ(folderId, c.folder);
    if (c.found) {
      EXPECT_GT(objectId, 0);
    } else {
      EXPECT_EQ(objectId, -1);
      // The returned text is compared whole, while the log record at level 5 only has to begin
      // with it.
      EXPECT_EQ(error.str(), c.error);
      EXPECT_TRUE(log.hasPrefix(c.error, 5));
    }
  }
  // Only the types folder listings hold exist at a path.
  EXPECT_FALSE(manager_->objectExistsAtPath("A/source", "Source"));
  EXPECT_FALSE(manager_->objectExistsAtPath("Nope/rule", "Rule"));

  // Two rules of one name: one of them is found, with its own uuid.
  seedRule(2, "rule", a);
  int folderId = -1;
  int objectId = -1;
  ZrbString item;
  ZrbString uuid;
  ZrbString error;
  ASSERT_TRUE(
      manager_->getObjectIdFromPath("A/rule", "Rule", folderId, objectId, item, uuid, error));
  // Either rule may be the one found, but its id and uuid must come from the same row.
  EXPECT_TRUE(objectId == 1 || objectId == 2) << objectId;
  EXPECT_EQ(uuid.str(), "R-" + std::to_string(objectId));
  EXPECT_EQ(item, "rule");
}

// One operation together with the table it cannot do without and the first log record its failure
// must leave.
struct FailureCase {
  const char* label;
  const char* table;                                   // moved away while the operation runs
  std::function<bool(RepositoryFolderManager&)> call;  // true when it answered false or null
  const char* record;
  int level;
};

// Runs each operation with its table moved away and expects exactly two records from the manager:
// first the operation's own message, then the store's reason at level 5, which is also what
// getLastError returns.
TEST_P(FolderManagerTest, EveryStoreFailureIsRecordedThenItsReasonKeptAsTheLastError) {
  const int a = folder(0, "A");
  seedRule(1, "rule", a);
  // With a lock in place, the unlock and lock queries below would have something to find, so their
  // refusals come from the moved table and not from a missing lock.
  ASSERT_TRUE(manager_->lockObject(1, "Rule", "alice", "R-1"));
  // Turns a cursor result into the failure flag of FailureCase. A cursor that is returned against
  // expectation is released here and makes the case fail.
  const auto isNull = [](ReposDataAccessCursor* rows) {
    if (rows == nullptr) return true;
    rows->release();
    return false;
  };
  // These outputs are shared by the lambdas, which capture them by reference, so they are declared
  // before the table and outlive it.
  int id = 0;
  ZrbString text;
  ZrbDatavar date;
  const FailureCase cases[] = {
      {"getFolderItems", "MPRJ", [&](auto& m) { return isNull(m.getFolderItems(-1)); },
       "Error getting items in folder id=-1", 5},
      {"getChildFolders", "FOLDER", [&](auto& m) { return isNull(m.getChildFolders(0)); },
       "Error getting child folders in folder id=0", 5},
      {"getChildFolder", "FOLDER", [&](auto& m) { return isNull(m.getChildFolder(0, "x")); },
       "Error getting child folder name=\"x\" in folder id=0", 5},
      {"createFolder", "FOLDER", [&](auto& m) { return !m.createFolder(0, "x", id); },
       "Error creating folder x", 5},
      {"getFolderPath", "FOLDER", [&](auto& m) { return !m.getFolderPath(a, text, text); },
       "Error getting path from id=", 5},
      {"getFolderIdFromPath", "FOLDER", [&](auto& m) { return !m.getFolderIdFromPath("A", id); },
       "Error getting id from path=A", 5},
      {"deleteFolder", "FOLDER", [&](auto& m) { return !m.deleteFolder(a); },
       "Error deleting folder with id=", 5},
      {"renameFolder", "FOLDER", [&](auto& m) { return !m.renameFolder(a, "n"); },
       "Error renaming folder to n with id=", 5},
      {"getParentFolder", "FOLDER", [&](auto& m) { return !m.getParentFolder(a, id); },
       "Error getting parent folder from folder id=", 5},
      {"getObjectFolder", "RULE", [&](auto& m) { return !m.getObjectFolder("Rule", 1, id); },
       "Error getting folder for Rule with id=1", 5},
      {"getOrphanedObjectsFolderId", "FOLDER",
       [&](auto& m) { return !m.getOrphanedObjectsFolderId(id); },
       "Error getting orphaned objects folder id", 5},
      {"getItemsNotInFolder", "MPRJ", [&](auto& m) { return isNull(m.getItemsNotInFolder()); },
       "No items found that did not exist in a folder.", 1},
      {"lockObject", "OBJLCK", [&](auto& m) { return !m.lockObject(1, "Rule", "u", "R-1"); },
       "Error locking Rule object with id=1 to user u", 5},
      {"unlockObject", "OBJLCK", [&](auto& m) { return !m.unlockObject(1, "Rule"); },
       "Error unlocking Rule object with id=1", 5},
      {"getLockInfo", "OBJLCK",
       [&](auto& m) { return !m.getLockInfo(1, "Rule", text, text, date); },
       "Error getting lock information for Rule object with id=1", 5},
      {"moveObjectToFolder", "RULE", [&](auto& m) { return !m.moveObjectToFolder(1, "Rule", 0); },
       "Error moving Rule object with id=1 to folder 0", 5},
  };
  // getItemsNotInFolder writes its own message at level 1, so the threshold has to go down that
  // far for its record to be captured.
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The table is moved before the capture starts and comes back at the end of each pass, so the
    // next case starts with a complete store.
    MovedTable moved(*this, c.table);
    LogCapture log;
    EXPECT_TRUE(c.call(*manager_));
    const Strings records = managerRecords(log);
    ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(records);
    // Searching backwards from position 0 matches only at the start, so this is a prefix test;
    // several messages end in an id that the table leaves open.
    EXPECT_EQ(records[0].rfind(std::to_string(c.level) + ":" + c.record, 0), 0u) << records[0];
    const ZrbString lastError = manager_->getLastError();
    EXPECT_FALSE(lastError.isEmpty());
    EXPECT_EQ(records[1], "5:" + lastError.str());
  }

  // Lock queries that fail answer "not locked" without a word; a failed folder move is recorded
  // but keeps the last error.
  MovedTable moved(*this, "FOLDER");
  LogCapture log;
  const ZrbString before = manager_->getLastError();
  {
    // The inner scope takes the lock table away for this one query, while the folder table stays
    // away until the test ends.
    MovedTable locks(*this, "OBJLCK");
    EXPECT_FALSE(manager_->isObjectLocked(1, "Rule"));
  }
  // The lock query adds no record, so both records counted below come from this move.
  EXPECT_FALSE(manager_->moveFolder(a, 0));
  const Strings records = managerRecords(log);
  ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(records);
  EXPECT_EQ(records[0].rfind("5:Error moving folder to 0 with id=", 0), 0u) << records[0];
  // This is where moveFolder departs from the operations in the table above: its failure is
  // logged, yet the last error stays as it was.
  EXPECT_EQ(manager_->getLastError(), before);
}

// Here the tables are all in place and the request itself is refused. The reason must become the
// last error and also be the final record.
TEST_P(FolderManagerTest, StoreReasonsOfTheirOwnBecomeTheLastError) {
  const struct {
    const char* label;
    std::function<bool(RepositoryFolderManager&)> call;
    const char* reason;  // prefix
  } cases[] = {
      {"the root", [](auto& m) { return m.deleteFolder(0); },
       "Root level folder cannot be deleted"},
      {"a path without a folder",
       [](auto& m) {
         int id = -1;
         return m.getFolderIdFromPath("Nope/Deeper", id);
       },
       "Unable to find folder/object by path: "},
      {"a missing folder",
       [](auto& m) {
         ZrbString path;
         ZrbString name;
         return m.getFolderPath(4242, path, name);
       },
       "RL1167:"},
      {"an unknown type", [](auto& m) { return m.moveObjectToFolder(1, "Nope", 0); },
       "Unable to find type: Nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    EXPECT_FALSE(c.call(*manager_));
    // Only the start is compared, since some reasons go on with details such as the path or an
    // error text.
    EXPECT_TRUE(manager_->getLastError().startsWith(c.reason)) << manager_->getLastError().str();
    const Strings records = managerRecords(log);
    ASSERT_FALSE(records.empty());
    // Only the final record is fixed; others may come before it.
    EXPECT_EQ(records.back(), "5:" + manager_->getLastError().str());
  }

  // At level 1 even the creation of the folder is recorded. It is the only record expected, which
  // shows that moving a folder into itself is refused silently.
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  const int a = folder(0, "A");
  EXPECT_FALSE(manager_->moveFolder(a, a));
  EXPECT_EQ(managerRecords(log), Strings{"1:Created folder A with id=" + std::to_string(a)});
  // A refused call must leave the output alone, so the 5 has to survive.
  int parent = 5;
  EXPECT_FALSE(manager_->getParentFolder(-1, parent));
  EXPECT_EQ(parent, 5);
}

// A folder counts as empty when it holds neither child folders nor objects, and the test gives one
// folder of each kind besides an empty one.
TEST_P(FolderManagerTest, AFolderIsEmptyOnlyWhenBothListingsReadNothing) {
  const int holdsFolder = folder(0, "holds a folder");
  folder(holdsFolder, "child");
  const int holdsRule = folder(0, "holds a rule");
  seedRule(1, "rule", holdsRule);
  const int empty = folder(0, "empty");
  const struct {
    int folder;
    bool empty;
  } cases[] = {{holdsFolder, false}, {holdsRule, false}, {empty, true}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a call that writes nothing fails.
    bool isEmpty = !c.empty;
    EXPECT_TRUE(manager_->isFolderEmpty(c.folder, isEmpty));
    EXPECT_EQ(isEmpty, c.empty) << c.folder;
  }
  // Takes away one listing at a time. The call must fail and also set the flag to false, so that a
  // caller who looks only at the flag does not take an unreadable folder for an empty one.
  for (const char* table : {"MPRJ", "FOLDER"}) {
    MovedTable moved(*this, table);
    bool isEmpty = true;
    EXPECT_FALSE(manager_->isFolderEmpty(empty, isEmpty)) << table;
    EXPECT_FALSE(isEmpty) << table;
  }
}

TEST_P(FolderManagerTest, LocksAreTakenOverAndRemovedWhoeverHoldsThem) {
  seedRule(1, "rule", 0);
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  ASSERT_TRUE(manager_->lockObject(1, "Rule", "alice", "R-1"));
  // The second lock needs no unlock in between: bob simply replaces alice, and the lock
  // information names him alone.
  ASSERT_TRUE(manager_->lockObject(1, "Rule", "bob", "R-1"));
  ZrbString uuid;
  ZrbString user;
  ZrbDatavar date;
  ASSERT_TRUE(manager_->getLockInfo(1, "Rule", uuid, user, date));
  EXPECT_EQ(user, "bob");
  EXPECT_EQ(uuid, "R-1");
  EXPECT_TRUE(manager_->isObjectLocked(1, " Rule "));
  ASSERT_TRUE(manager_->unlockObject(1, "Rule"));
  EXPECT_FALSE(manager_->isObjectLocked(1, "Rule"));
  // Taking over and removing a lock each leave one record at level 1, while the successful queries
  // in between leave none.
  EXPECT_EQ(managerRecords(log), (Strings{"1:Locked Rule object with id=1 to user alice",
                                          "1:Locked Rule object with id=1 to user bob",
                                          "1:Unlocked Rule object with id=1"}));
  log.clear();
  // With no lock left, getLockInfo fails, logs at level 5 and leaves the user as it was.
  user = "none";
  EXPECT_FALSE(manager_->getLockInfo(1, "Rule", uuid, user, date));
  EXPECT_EQ(user, "none");
  EXPECT_TRUE(log.hasPrefix("Error getting lock information for Rule object with id=1", 5));
}

TEST_P(FolderManagerTest, ObjectsMoveBetweenFoldersAndUnfiledOnesAreListed) {
  const int a = folder(0, "A");
  // No folder at all makes the rule unfiled, which is what getItemsNotInFolder lists.
  seedRule(1, "rule", std::nullopt);
  EXPECT_EQ(objects(manager_->getItemsNotInFolder()), Strings{"Rule:1"});
  ASSERT_TRUE(manager_->moveObjectToFolder(1, "Rule    ", a)) << manager_->getLastError().str();
  int folderId = -1;
  ASSERT_TRUE(manager_->getObjectFolder("Rule", 1, folderId));
  EXPECT_EQ(folderId, a);
  // Nothing unfiled is an empty listing, not a failure.
  EXPECT_EQ(objects(manager_->getItemsNotInFolder()), Strings{});
  int shared = -1;
  ASSERT_TRUE(manager_->getOrphanedObjectsFolderId(shared));
  int again = -1;
  // Asking twice must give the same folder, so the second call finds what the first one found or
  // made.
  ASSERT_TRUE(manager_->getOrphanedObjectsFolderId(again));
  EXPECT_EQ(again, shared);
  ZrbString path;
  ZrbString name;
  ASSERT_TRUE(manager_->getFolderPath(shared, path, name));
  EXPECT_EQ(path, "Shared Data");
}

// Two managers of one repository see the same folders, because those live in the store, but each
// has its own last error.
TEST_P(FolderManagerTest, RepositoriesHandOutIndependentManagers) {
  ZrReleasePtr<RepositoryFolderManager> second(repository().getFolderManager());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second.get(), manager_.get());
  const int a = folder(0, "made by the first");
  int id = -1;
  // Upper case is used on purpose: the lookup ignores case here too.
  ASSERT_TRUE(second->getFolderIdFromPath("MADE BY THE FIRST", id));
  EXPECT_EQ(id, a);
  EXPECT_FALSE(second->deleteFolder(0));
  EXPECT_FALSE(second->getLastError().isEmpty());
  EXPECT_TRUE(manager_->getLastError().isEmpty()) << "each manager keeps its own last error";
}

// Runs every test of the fixture once for each engine in the list, with freshRepositoryName naming
// the instances.
INSTANTIATE_TEST_SUITE_P(Engines, FolderManagerTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

// Without a store, splitPath still works because it needs only the text. Everything else must
// answer false or null without crashing.
TEST(FolderManagerWithoutStoreTest, OnlySplittingWorksAndAMoveIsNotReportedDone) {
  RepositoryFolderManagerImpl* manager = new RepositoryFolderManagerImpl(nullptr);
  LogCapture log;
  ZrbString folderPath;
  ZrbString item;
  EXPECT_TRUE(manager->splitPath("a/b", folderPath, item));
  EXPECT_EQ(item, "b");
  int id = -1;
  EXPECT_FALSE(manager->createFolder(0, "x", id));
  EXPECT_EQ(manager->getFolderItems(0), nullptr);
  // Creating and listing fail without setting a last error, unlike the move below, which must give
  // a reason.
  EXPECT_TRUE(manager->getLastError().isEmpty());
  EXPECT_FALSE(manager->moveObjectToFolder(1, "Rule", 0));
  EXPECT_TRUE(manager->getLastError().startsWith("RL1732:")) << manager->getLastError().str();
  // Starts true, so the false expected below has to be written although the call fails.
  bool empty = true;
  EXPECT_FALSE(manager->isFolderEmpty(0, empty));
  EXPECT_FALSE(empty);
  int folderId = 0;
  int objectId = 0;
  ZrbString uuid;
  ZrbString error;
  EXPECT_FALSE(manager->getObjectIdFromPath("a/b", "Rule", folderId, objectId, item, uuid, error));
  EXPECT_TRUE(error.startsWith("Unable to determine folder id from path: a"));
  ZrbString path;
  EXPECT_FALSE(manager->getObjectPath(1, "Rule", path));
  // The move set a last error without logging it, so the one record belongs to
  // getObjectIdFromPath.
  EXPECT_TRUE(managerRecords(log).size() == 1u) << "only the path failure is logged";
  // The manager is held by a plain pointer. Only EXPECT checks come before this line, so a failed
  // check still reaches the release.
  manager->release();
}

}  // namespace
