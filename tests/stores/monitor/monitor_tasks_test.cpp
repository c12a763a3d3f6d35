// Tasks and execution sources of the monitoring store: unique codes and UUIDs, lookups, updates
// and deletions, each change announced once committed, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/reposres/zr_repos_uri.h"
#include "tests/stores/monitor/monitor_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"

namespace {

using Rows = std::vector<std::string>;
using Kind = RecordingEventManager::Kind;
using Event = RecordingEventManager::Event;

// What differs between tasks and sources where they behave alike.
struct KeyedCase {
  // Used as the trace label in the loops over kKeyed, so a failure says whether the task or the
  // source broke.
  const char* name;
  // Key of the table, resolved through the fixture's table(); also what refuseCommits takes.
  const char* table;
  // Type name expected in the change event posted for such a row.
  const char* typeName;
  // Inserts a row with that key; id may be null.
  std::function<bool(MonitorRDAImpl&, const ZrbString& key, int* id)> insert;
};

// Everything but the key is fixed in both inserters, so a second insert with the same key can
// differ from the first in nothing else.
const KeyedCase kKeyed[] = {
    {"task", "MJOB", "Task",
     [](MonitorRDAImpl& s, const ZrbString& code, int* id) {
       return s.insertTask("Nightly", code, "alice", 0, "", "", id);
     }},
    {"source", "EXSRC", "Source",
     [](MonitorRDAImpl& s, const ZrbString& uuid, int* id) {
       return s.insertSource("loader", uuid, "alice", 0, id);
     }},
};

// Both suites add nothing to the fixture; they keep task and source tests apart by name. Tests
// that loop over kKeyed run in the task suite but cover both kinds.
class MonitorTasksTest : public MonitorStoreTest {};
class MonitorSourcesTest : public MonitorStoreTest {};

TEST_P(MonitorTasksTest, ATaskStoresItsArgumentsAndTheDate) {
  const int id = newTask("Nightly", "N1", 4);
  // newTask gives -1 when the insert leaves the id unset, so the test stops here instead of
  // reading the first row of an empty table.
  ASSERT_GT(id, 0);
  // Read back as the engine's own text, so the row comparison below does not depend on how a
  // double is printed; the numeric check ties it to the test clock.
  const std::string day = rowsOf("MJOB", "JB_CRDAT")[0];
  EXPECT_EQ(std::stod(day), kMonitorToday);
  // The date and the user each appear twice, first as creation and then as last edit: a new task
  // counts as edited by its creator when it was created.
  EXPECT_EQ(cursorRows(store().getTask(id)), Rows{std::to_string(id) + "|Nightly|N1|" + day + "|" +
                                                  day + "|alice|alice|4|comment|display"});
  EXPECT_EQ(cursorRows(store().getTasks()).size(), 1u);
  EXPECT_TRUE(cursorRows(store().getTask(id + 1)).empty());
}

// A key stored already is refused (also a key kept as a long-text reference on PostgreSQL); the
// refused row's id is not used again; a refused commit stores nothing; only what is committed is
// announced.
TEST_P(MonitorTasksTest, TaskCodesAndSourceUuidsAreUnique) {
  const ZrbString longKey(std::string(300, 'k'));
  for (const KeyedCase& c : kKeyed) {
    SCOPED_TRACE(c.name);
    // A new recorder for each kind, so the three events counted at the end are this kind's alone.
    RecordingEventManager events;
    int first = -1, refused = -1, next = -1;
    ASSERT_TRUE(c.insert(store(), "K1", &first));
    LogCapture log;
    EXPECT_FALSE(c.insert(store(), "K1", &refused));
    // The out parameter stays untouched when the insert is refused.
    EXPECT_EQ(refused, -1);
    EXPECT_TRUE(log.hasPrefix("MR1085:", 5));
    ASSERT_TRUE(c.insert(store(), "K2", &next));
    // The id is drawn even for the refused row: if K1 got 7, the refused insert used up 8 and K2
    // gets 9.
    EXPECT_EQ(next, first + 2) << "the refused row's id is skipped";

    int longId = -1;
    ASSERT_TRUE(c.insert(store(), longKey, &longId));
    // A null id is allowed, and the long key has to be recognised as a duplicate just like the
    // short one.
    EXPECT_FALSE(c.insert(store(), longKey, nullptr));
    EXPECT_EQ(rowsOf(c.table, "*").size(), 3u);

    const std::vector<Event> posted = events.events();
    // Five inserts were tried and two refused, which leaves one event each for K1, K2 and the long
    // key, in that order.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].kind, Kind::kChange);
    EXPECT_EQ(posted[0].changeType, kChangeCreated);
    EXPECT_EQ(posted[0].typeName, c.typeName);
    EXPECT_EQ(posted[0].objectId, first);
    EXPECT_EQ(posted[0].key, "K1");
    EXPECT_EQ(posted[1].objectId, next);
    // The event carries all 300 characters of the key, however the column keeps it.
    EXPECT_EQ(posted[2].key, longKey.str());
  }
}

TEST_P(MonitorTasksTest, AFailedInsertStoresAndAnnouncesNothing) {
  for (const KeyedCase& c : kKeyed) {
    SCOPED_TRACE(c.name);
    RecordingEventManager events;
    // The data access calls an insert depends on, from drawing the id to the commit. Failing them
    // one at a time shows that the insert gives up cleanly at each.
    const char* failures[] = {"getNextId", "beginTransaction", "paramSelect", "paramExec",
                              "endTransaction(commit)"};
    for (const char* call : failures) {
      forwarding().failCall(call);
      int id = -1;
      // The call's name doubles as the key, so every attempt has a key of its own and a failure
      // cannot be mistaken for a duplicate.
      EXPECT_FALSE(c.insert(store(), call, &id)) << call;
      EXPECT_EQ(id, -1) << call;
      // Holds even when the commit itself is what failed: the store must not leave a transaction
      // open for its next caller.
      EXPECT_FALSE(dataAccess().inTransaction()) << call;
    }
    // Nothing in the loop lifts this refusal, so it has to come after the other inserts for the
    // table.
    refuseCommits(c.table);
    int id = -1;
    EXPECT_FALSE(c.insert(store(), "committed", &id));
    EXPECT_EQ(id, -1);
    // Checked once after all six failed inserts, so a row left by an earlier one would show here
    // too.
    EXPECT_TRUE(rowsOf(c.table, "*").empty());
    EXPECT_TRUE(events.events().empty());
  }
}

struct FindCase {
  const char* name;
  int id;  // -1: the first task's id
  const char* taskName;
  const char* code;
  const char* failCall;  // a call made to fail first, or null
  int found;             // rows found; -1: null
};

// Lookup order is id, then code, then name. A key that matches nothing ends the search with an
// empty cursor; only a query that fails goes on to the name.
TEST_P(MonitorTasksTest, FindTakesTheFirstKeyGiven) {
  // Two tasks share the name Nightly, so two rows can only come from a lookup by name and one row
  // from a more exact key.
  const int first = newTask("Nightly", "N1");
  newTask("Nightly", "N2");
  newTask("Weekly", "W1");
  const FindCase cases[] = {
      {"nothing given", 0, "", "", nullptr, -1},
      {"an id", -1, "Weekly", "W1", nullptr, 1},
      {"a code before the name", 0, "Nightly", "W1", nullptr, 1},
      {"a code that matches nothing", 0, "Nightly", "X9", nullptr, 0},
      {"a name", 0, "Nightly", "", nullptr, 2},
      {"a failed query falls back to the name", -1, "Nightly", "", "paramSelect", 2},
      {"a failed query without a name", -1, "", "", "paramSelect", -1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The planted failure is used up by the first lookup, so the fallback by name can still
    // succeed.
    if (c.failCall != nullptr) forwarding().failCall(c.failCall);
    LogCapture log;
    ReposDataAccessCursor* cursor = store().findTask(c.id == -1 ? first : c.id, c.taskName, c.code);
    if (c.found == -1) {
      EXPECT_EQ(cursor, nullptr);
    } else {
      ASSERT_NE(cursor, nullptr);
      EXPECT_EQ(cursorRows(cursor).size(), static_cast<size_t>(c.found));
    }
    // A failed query logs one error even when the fallback finds rows; a plain miss or a call
    // without keys logs none.
    EXPECT_EQ(log.atLevel(5).size(), c.failCall != nullptr ? 1u : 0u);
  }
}

TEST_P(MonitorTasksTest, AnUpdateWritesEveryColumnAndIsAnnounced) {
  const int id = newTask("Nightly", "N1");
  // Takes the code W1 beforehand, so the update below gives two tasks the same code.
  newTask("Weekly", "W1");
  RecordingEventManager events;
  // Both dates and both users come from the caller here; the test clock plays no part, unlike on
  // insert.
  ASSERT_TRUE(
      store().updateTask(id, "Renamed", "W1", "carol", 45000.5, "dave", 45001.25, 7, "c2", "d2"));
  EXPECT_EQ(cursorRows(store().getTask(id)),
            Rows{std::to_string(id) + "|Renamed|W1|45000.5|45001.25|carol|dave|7|c2|d2"})
      << "the code is not checked";
  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0].changeType, kChangeModified);
  EXPECT_EQ(events.events()[0].key, "W1");

  // Emptied first, so an event from the failed update could not hide behind the earlier one.
  events.clear();
  forwarding().failCall("paramExec");
  EXPECT_FALSE(store().updateTask(id, "x", "x", "", 0, "", 0, 0, "", ""));
  EXPECT_TRUE(events.events().empty());
}

TEST_P(MonitorTasksTest, ATaskWithExecutionsIsKeptWithItsRules) {
  const int kept = newTask("Nightly", "N1");
  const int gone = newTask("Weekly", "W1");
  // Both tasks get a rule row and a rule event row; the execution added after the loop is the only
  // difference that decides which may be deleted.
  for (int task : {kept, gone}) {
    run("INSERT INTO " + table("JBRUME") +
            " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) VALUES (?,1,1,1,1)",
        {task});
    run("INSERT INTO " + table("RULEVT") + " (JB_ID, RU_ID, EV_SEQ, EV_CODE) VALUES (?,1,1,'E')",
        {task});
  }
  run("INSERT INTO " + table("EXEC") + " (EX_ID, JB_ID) VALUES (1, ?)", {kept});

  RecordingEventManager events;
  LogCapture log;
  EXPECT_FALSE(store().deleteTask(kept));
  EXPECT_TRUE(log.hasPrefix("MR1088:", 5));
  EXPECT_TRUE(events.events().empty());

  ASSERT_TRUE(store().deleteTask(gone));
  // One row left per table shows both halves: the deleted task took its dependent rows along, and
  // the refused one lost none.
  for (const char* key : {"MJOB", "JBRUME", "RULEVT"})
    EXPECT_EQ(rowsOf(key, "JB_ID"), Rows{std::to_string(kept)}) << key;
  ASSERT_EQ(events.events().size(), 1u);
  const Event event = events.events()[0];
  EXPECT_EQ(event.kind, Kind::kChangeByUri);
  EXPECT_EQ(event.changeType, kChangeDeleted);
  // The expected URI is built from the task's name, Weekly, not from its code W1.
  ZrReposURI* uri = getReposURIFromComponents("", "Weekly", "Task");
  ASSERT_NE(uri, nullptr);
  EXPECT_EQ(event.uri, uri->toString().str());
  // The URI is released by the test, after its text has been compared.
  uri->release();
}

TEST_P(MonitorTasksTest, AFailedTaskDeletionKeepsEveryRow) {
  const int task = newTask("Weekly", "W1");
  run("INSERT INTO " + table("JBRUME") + " (JB_ID, RU_ID, DIM_ID, THR_ID, WGHT) VALUES (?,1,1,1,1)",
      {task});
  run("INSERT INTO " + table("RULEVT") + " (JB_ID, RU_ID, EV_SEQ, EV_CODE) VALUES (?,1,1,'E')",
      {task});
  RecordingEventManager events;
  // Each table refuses its delete in turn while the other two accept theirs, so whichever
  // statement fails, those that ran before it must be undone.
  for (const char* key : {"JBRUME", "RULEVT", "MJOB"}) {
    refuse(key, StoreStatementKind::kDelete);
    EXPECT_FALSE(store().deleteTask(task)) << key;
    allow(key, StoreStatementKind::kDelete);
  }
  // Here all three deletes go through and only the commit fails.
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().deleteTask(task));
  for (const char* key : {"MJOB", "JBRUME", "RULEVT"})
    EXPECT_EQ(rowsOf(key, "JB_ID"), Rows{std::to_string(task)}) << key;
  EXPECT_TRUE(events.events().empty());
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(MonitorSourcesTest, SourcesAreReadAndFound) {
  const int loader = newSource("loader", "U1");
  newSource("loader", "U2");
  const std::string day = rowsOf("EXSRC", "ES_CRDAT")[0];
  // The doubled bar is an empty second column ahead of the name.
  EXPECT_EQ(cursorRows(store().getSource(loader)),
            Rows{std::to_string(loader) + "||loader|U1|" + day + "|" + day + "|alice|alice|0"});
  EXPECT_EQ(cursorRows(store().getSources()).size(), 2u);
  // Both sources are called loader, so a single row shows that the UUID was used before the name.
  EXPECT_EQ(cursorRows(store().findSource(0, "loader", "U1")).size(), 1u);
  EXPECT_EQ(cursorRows(store().findSource(0, "loader", "")).size(), 2u);
  EXPECT_EQ(cursorRows(store().findSource(loader, "", "")).size(), 1u);
  EXPECT_EQ(store().findSource(0, "", ""), nullptr);
}

TEST_P(MonitorSourcesTest, AnUpdateMovesTheSourceOnlyIntoAFolder) {
  const int id = newSource("loader", "U1", 3);
  // The clock moves on a day after the insert, so the edit date can be told from the creation
  // date.
  clock_.set(kMonitorToday + 1);
  RecordingEventManager events;
  // Folder 0 leaves the source where it is, in folder 3; a nonzero folder, as in the second
  // update, moves it.
  ASSERT_TRUE(store().updateSource(id, "feeder", "bob", 0));
  EXPECT_EQ(rowsOf("EXSRC", "ES_NAME, ES_EDUSR, ES_CRUSR, FLDR_ID"), Rows{"feeder|bob|alice|3"});
  EXPECT_EQ(std::stod(rowsOf("EXSRC", "ES_EDDAT")[0]), kMonitorToday + 1);
  ASSERT_TRUE(store().updateSource(id, "feeder", "bob", 5));
  EXPECT_EQ(rowsOf("EXSRC", "FLDR_ID"), Rows{"5"});
  ASSERT_EQ(events.events().size(), 2u);
  EXPECT_EQ(events.events()[0].changeType, kChangeModified);
  EXPECT_EQ(events.events()[0].typeName, "Source");
  // updateSource is not given the UUID, and the event's key stays empty.
  EXPECT_EQ(events.events()[0].key, "");
}

// The deletion is announced after the commit, and never for a source that is still there.
TEST_P(MonitorSourcesTest, ADeletionIsAnnouncedOnceCommitted) {
  const int id = newSource("loader", "U1");
  RecordingEventManager events;
  refuse("EXSRC", StoreStatementKind::kDelete);
  EXPECT_FALSE(store().deleteSource(id));
  allow("EXSRC", StoreStatementKind::kDelete);
  // Fails one commit only, so the deletion further down succeeds without anything being cleared.
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().deleteSource(id));
  EXPECT_EQ(rowsOf("EXSRC", "ES_ID"), Rows{std::to_string(id)});
  EXPECT_TRUE(events.events().empty());

  ASSERT_TRUE(store().deleteSource(id));
  EXPECT_TRUE(rowsOf("EXSRC", "ES_ID").empty());
  ASSERT_EQ(events.events().size(), 1u);
  // Unlike a deleted task, a deleted source is announced by its object id, with an empty key and
  // no URI.
  EXPECT_EQ(events.events()[0].kind, Kind::kChange);
  EXPECT_EQ(events.events()[0].changeType, kChangeDeleted);
  EXPECT_EQ(events.events()[0].objectId, id);
  EXPECT_EQ(events.events()[0].key, "");
  EXPECT_TRUE(store().reserved(5));
}

// A TEST_P suite runs only once it is instantiated, so a new suite in this file needs a line of
// its own here.
ZR_STORE_TEST_ENGINES(MonitorTasksTest);
ZR_STORE_TEST_ENGINES(MonitorSourcesTest);

}  // namespace
