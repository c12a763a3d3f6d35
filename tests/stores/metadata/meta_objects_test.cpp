// Repository objects through the metadata store on a real repository: folder listings across the
// folder-listed types, objects of one type, the folder of an object and its move, and object locks
// with their change events.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "stores/kit/object_types.h"
#include "tests/stores/metadata/meta_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"
#include "tests/support/scoped_test_clock.h"
#include "zorvanex/zrb_date.h"

namespace {

using Event = RecordingEventManager::Event;

// Fills the object tables with raw inserts and then lists, moves and locks those objects through
// the store. The seeded rows separate three cases the tests rely on: filed in a folder (5), filed
// at the root (0) and filed nowhere (NULL). Cursors are reduced to sorted "type:id" strings, as
// ids repeat across types and mean nothing without the type. The lock tests reuse the same rows
// and add a recorder for the change events, which has to exist before the calls it is to observe.
class MetaObjectsTest : public MetaStoreTest {
 protected:
  StoreTables tables() const override {
    // The key tables of the object types come first, since a listing reads across several of them
    // in one statement; folders and locks are added to them.
    StoreTables keys = objectTypeTables();
    keys.insert(keys.end(), {"INFO", "FOLDER", "OBJLCK"});
    return keys;
  }
  void SetUp() override {
    MetaStoreTest::SetUp();
    // Returning from the base set-up does not end this one, so a skipped engine or a fatal failure
    // has to be checked before the tables are written.
    if (IsSkipped() || HasFatalFailure()) return;
    // Folder 5 holds an exploration, a rule, a source and a threshold; the profile job is filed
    // at the root (0); rule 2 and task 1 are in no folder.
    seed("MPRJ", "PRJ_ID, PRJ_UUID, PRJ_NM, FLDR_ID", 1, "P-1", "exploration", 5);
    seed("JSETUP", "SU_ID, SU_UUID, SU_NAME, FLDR_ID", 1, "J-1", "job", 0);
    seed("RULE", "RU_ID, RU_UUID, RU_DESC, FLDR_ID", 1, "R-1", "rule one", 5);
    seed("RULE", "RU_ID, RU_UUID, RU_DESC, FLDR_ID", 2, "R-2", "rule two", std::nullopt);
    seed("MJOB", "JB_ID, JB_CODE, JB_DESC, FLDR_ID", 1, "T-1", "task", std::nullopt);
    seed("EXSRC", "ES_ID, ES_UUID, ES_NAME, FLDR_ID", 1, "S-1", "source", 5);
    seed("THRHLD", "THR_ID, UUID, THR_NAME, FLDR_ID", 1, "H-1", "threshold", 5);
  }

  // The columns must be given in the order id, uuid, name, folder, because the values are bound in
  // that fixed order while each table has its own column names.
  void seed(const char* key, const char* columns, int id, const char* uuid, const char* name,
            std::optional<int> folder) {
    // No folder becomes a NULL typed as integer to match the column, which is not the same as
    // folder 0.
    const StatementParam folderValue =
        folder ? StatementParam(*folder) : StatementParam::null(ZRB_TYPE_INTEGER);
    run("INSERT INTO " + table(key) + " (" + columns + ") VALUES (?,?,?,?)",
        {id, uuid, name, folderValue});
  }
  // "type:id" of every object row of a cursor, sorted.
  static std::vector<std::string> objects(ReposDataAccessCursor* cursor) {
    std::vector<std::string> out;
    // A failed listing yields the single entry "null", so it cannot pass for an empty folder,
    // which yields no entry.
    if (cursor == nullptr) return {"null"};
    while (cursor->next() == kReposCursorRow)
      out.push_back(cursor->getString(RepositoryObjectRow::kType).str() + ":" +
                    cursor->getString(RepositoryObjectRow::kId).str());
    // The helper consumes the cursor it is given; callers hand over the store's result and must
    // not use it again.
    cursor->release();
    std::sort(out.begin(), out.end());
    return out;
  }
  // The lock date is left out, as it follows the clock; it is checked through getObjectLock.
  std::vector<std::string> locks() {
    return query("SELECT LCK_ID, OBJ_ID, OBJ_TYPE, OBJ_UUID, LCK_USR FROM " + table("OBJLCK") +
                 " ORDER BY LCK_ID");
  }
};

using Strings = std::vector<std::string>;

TEST_P(MetaObjectsTest, FolderListingsTakeTheFourListedTypes) {
  struct Case {
    const char* name;
    int folder;
    Strings listed;
  };
  // Folder -1 lifts the folder condition, so the unfiled rule 2 and task 1 appear there besides
  // the filed objects, still without source and threshold.
  const Case cases[] = {
      {"a folder: no source, no threshold", 5, {"DataExploration:1", "Rule:1"}},
      {"the root: folder 0 counts as filed", 0, {"ProfileJob:1"}},
      {"every object, filed or not",
       -1,
       {"DataExploration:1", "ProfileJob:1", "Rule:1", "Rule:2", "Task:1"}},
      {"an empty folder", 6, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(objects(store_->getFolderObjects(c.folder)), c.listed) << c.name;
  EXPECT_EQ(objects(store_->getUnfiledObjects()), (Strings{"Rule:2", "Task:1"}));

  // The listing is bound, not formatted: one value per type.
  forwarding_->clear();
  objects(store_->getFolderObjects(5));
  ASSERT_EQ(forwarding_->statements().size(), 1u);
  // One statement covers the four listed types, and each part binds the folder for itself: the
  // integer 5 four times.
  EXPECT_EQ(forwarding_->statements()[0].values, Strings(4, "i:5"));
}

// Only a file holds a text in an integer column.
class MetaObjectsFileTest : public MetaObjectsTest {};

TEST_P(MetaObjectsFileTest, AnEmptyTextInTheFolderColumnCountsAsUnfiled) {
  // Rule 1 was in folder 5; with the text in its folder column it joins rule 2 and task 1, whose
  // folder is NULL.
  run("UPDATE " + table("RULE") + " SET FLDR_ID = '' WHERE RU_ID = 1");
  EXPECT_EQ(objects(store_->getUnfiledObjects()), (Strings{"Rule:1", "Rule:2", "Task:1"}));
}

TEST_P(MetaObjectsTest, ObjectsOfOneTypeIncludeTypesTheListingsLeaveOut) {
  EXPECT_EQ(objects(store_->getObjectsOfType(-1, "Threshold")), Strings{"Threshold:1"});
  EXPECT_EQ(objects(store_->getObjectsOfType(5, "Source")), Strings{"Source:1"});
  EXPECT_EQ(objects(store_->getObjectsOfType(-1, "Rule")), (Strings{"Rule:1", "Rule:2"}));
  // Rule 1 is in folder 5 and rule 2 has no folder. A NULL folder does not count as the root.
  EXPECT_EQ(objects(store_->getObjectsOfType(0, "Rule")), Strings{});

  LogCapture log;
  // Type names are matched by case, so "rule" is as unknown as "Nope". An unknown type ends the
  // call before a statement is run, and without an error line.
  for (const char* type : {"", "Nope", "rule"}) {
    forwarding_->clear();
    EXPECT_EQ(store_->getObjectsOfType(-1, type), nullptr) << type;
    EXPECT_TRUE(forwarding_->statements().empty()) << type;
  }
  EXPECT_TRUE(log.atLevel(5).empty());

  ZrbString error;
  ReposCursorPtr row(store_->getObject(1, "Task", error));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->next(), kReposCursorRow);
  EXPECT_EQ(row->getString(RepositoryObjectRow::kUuid).str(), "T-1");
  EXPECT_EQ(row->next(), kReposCursorEnd);
  EXPECT_EQ(store_->getObject(1, "Nope", error), nullptr);
  EXPECT_EQ(error.str(), "Unable to find type: Nope");
}

TEST_P(MetaObjectsTest, ObjectsMoveBetweenFolders) {
  int folder = -1;
  EXPECT_TRUE(store_->getObjectFolder("Rule", 1, &folder));
  EXPECT_EQ(folder, 5);
  folder = -1;
  // The call succeeds and leaves the output alone, so a caller has to preset it to tell a missing
  // object from a filed one.
  EXPECT_TRUE(store_->getObjectFolder("Rule", 99, &folder)) << "a missing object is no failure";
  EXPECT_EQ(folder, -1);

  ZrbString error;
  // Rule 2 starts without a folder, so this files it for the first time; the move does not need an
  // earlier folder.
  EXPECT_TRUE(store_->moveObject(2, "Rule", 7, error));
  EXPECT_TRUE(store_->getObjectFolder("Rule", 2, &folder));
  EXPECT_EQ(folder, 7);
  EXPECT_EQ(objects(store_->getFolderObjects(7)), Strings{"Rule:2"});

  LogCapture log;
  EXPECT_FALSE(store_->getObjectFolder("Nope", 1, &folder));
  EXPECT_TRUE(log.hasPrefix("Unable to obtain folder id for item, unknown type: Nope", 5));
  EXPECT_FALSE(store_->moveObject(1, "Nope", 7, error));
  EXPECT_EQ(error.str(), "Unable to find type: Nope");
  EXPECT_TRUE(log.hasPrefix("Unable to find type: Nope", 5));
}

class MetaLocksTest : public MetaObjectsTest {};

TEST_P(MetaLocksTest, LocksAreTakenOverAndReleasedWithTheirEvents) {
  RecordingEventManager events;
  ScopedTestClock clock(45000.5);
  // The lock is dated by the test clock, which stands at 45000.5 here.
  ASSERT_TRUE(store_->lockObject(1, "Rule", "alice", "R-1"));
  EXPECT_EQ(locks(), Strings{"1|1|Rule|R-1|alice"}) << "the first lock id is 1";
  EXPECT_TRUE(store_->isObjectLocked(1, "Rule"));
  // Task 1 has the same id as the locked rule; a lock belongs to the pair of id and type.
  EXPECT_FALSE(store_->isObjectLocked(1, "Task"));

  // A takeover keeps the id and the stored uuid; the event carries the uuid given.
  clock.set(45001.25);
  ASSERT_TRUE(store_->lockObject(1, "Rule", "bob", "OTHER"));
  // The takeover drew no id, so this new lock gets the largest id plus one, 2.
  ASSERT_TRUE(store_->lockObject(1, "Task", "carol", "T-1"));
  EXPECT_EQ(locks(), (Strings{"1|1|Rule|R-1|bob", "2|1|Task|T-1|carol"}));

  ZrbString uuid("u"), user("u");
  ZrbDatavar date;
  ASSERT_TRUE(store_->getObjectLock(1, "Rule", uuid, user, date));
  EXPECT_EQ(uuid.str(), "R-1");
  EXPECT_EQ(user.str(), "bob");
  EXPECT_EQ(date.getType(), ZRB_TYPE_REAL);
  // The date is that of the takeover, 45001.25, not of the first lock: taking over renews the date
  // along with the user.
  EXPECT_DOUBLE_EQ(date.asDouble(), 45001.25);
  EXPECT_FALSE(store_->getObjectLock(2, "Rule", uuid, user, date));
  EXPECT_EQ(user.str(), "bob") << "no lock leaves the outputs alone";

  ASSERT_TRUE(store_->unlockObject(1, "Rule"));
  EXPECT_FALSE(store_->isObjectLocked(1, "Rule"));
  LogCapture log;
  EXPECT_FALSE(store_->unlockObject(1, "Rule")) << "not locked any more";
  EXPECT_TRUE(log.records().empty());

  const std::vector<Event> posted = events.events();
  // Three locks, the takeover among them, and one unlock. The second unlock found nothing and
  // posted nothing.
  ASSERT_EQ(posted.size(), 4u);
  const struct {
    int change;
    const char* type;
    const char* key;
  } expected[] = {{kChangeLocked, "Rule", "R-1"},
                  {kChangeLocked, "Rule", "OTHER"},
                  {kChangeLocked, "Task", "T-1"},
                  {kChangeUnlocked, "Rule", ""}};
  for (size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].changeType, expected[i].change) << i;
    EXPECT_EQ(posted[i].typeName, expected[i].type) << i;
    EXPECT_EQ(posted[i].objectId, 1) << i;
    EXPECT_EQ(posted[i].key, expected[i].key) << i;
    EXPECT_EQ(posted[i].repositoryUuid, "REPO-1") << i;
  }
}

TEST_P(MetaLocksTest, AFailedStepWritesNoLockAndPostsNothing) {
  // This lock has to survive every failure below unchanged; it also gives the query for the
  // largest lock id a row to find.
  ASSERT_TRUE(store_->lockObject(1, "Task", "alice", "T-1"));
  struct Case {
    const char* name;
    const char* operation;
    int number;
  };
  // In the order lockObject runs them: is the object locked, which id is the largest, write the
  // row. The number picks which call of that kind fails, so the second select is reached after the
  // first has passed.
  const Case cases[] = {
      {"the existence query", "paramSelect", 1},
      {"the largest lock id", "paramSelect", 2},
      {"the insert", "paramExec", 1},
  };
  for (const Case& c : cases) {
    RecordingEventManager events;
    forwarding_->clear();
    forwarding_->failCall(c.operation, c.number);
    EXPECT_FALSE(store_->lockObject(1, "Rule", "bob", "R-1")) << c.name;
    EXPECT_EQ(locks(), Strings{"1|1|Task|T-1|alice"}) << c.name;
    EXPECT_TRUE(events.events().empty()) << c.name;
  }

  // A refused delete keeps the lock, says why and posts nothing.
  refuse("OBJLCK", StoreStatementKind::kDelete);
  RecordingEventManager events;
  LogCapture log;
  EXPECT_FALSE(store_->unlockObject(1, "Task"));
  // Counts the store's own lines, since the data access logs the refused statement as well.
  EXPECT_EQ(storeErrors(log), 1u);
  EXPECT_TRUE(store_->isObjectLocked(1, "Task"));
  EXPECT_TRUE(events.events().empty());

  // A failed read is no answer: false, logged.
  log.clear();
  forwarding_->failCall("paramSelect");
  EXPECT_FALSE(store_->isObjectLocked(1, "Task"));
  EXPECT_EQ(storeErrors(log), 1u);
}

// Deriving a suite does not repeat the tests of its base, so each suite is instantiated for
// itself, and the file suite on SQLite alone.
ZR_STORE_TEST_ENGINES(MetaObjectsTest);
ZR_STORE_TEST_FILE(MetaObjectsFileTest);
ZR_STORE_TEST_ENGINES(MetaLocksTest);

}  // namespace
