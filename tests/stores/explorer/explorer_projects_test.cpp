// Projects of the explorer store: the insert with its name test, the update with its rename
// event, the run stamp and the deletion with every child row, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/reposres/zr_repos_uri.h"
#include "tests/stores/explorer/explorer_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"
#include "tests/support/scoped_test_clock.h"

namespace {

using Rows = std::vector<std::string>;
using Kind = RecordingEventManager::Kind;

// The dates the test clock gives: the insert's, then the update's.
constexpr double kInsertDay = 46000.25;
// Like the .25 of the insert's date, .5 is exact in binary, so the dates can be compared for
// equality after their trip through the database. The two differ, which shows whether an update
// moved a stamp.
constexpr double kUpdateDay = 46001.5;

// Gives the project tests a fixed clock, a way to fill a project's child tables by plain SQL, and
// short text summaries of what is stored. Tests compare such a summary before and after a call,
// which shows in one comparison whether anything was lost. Events are watched by a
// RecordingEventManager that each test creates at the point from which it wants to count them.
class ExplorerProjectsTest : public ExplorerStoreTest {
 protected:
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
  // after a failed insert the caller gets -1.
  int newProject(const char* name, int folder = 0) {
    int id = -1;
    EXPECT_TRUE(store().insertProject(name, "comment", "alice", "", folder, &id)) << name;
    return id;
  }
  std::string projectColumns(int project, const char* columns) {
    const Rows found = query(
        std::string("SELECT ") + columns + " FROM " + table("MPRJ") + " WHERE PRJ_ID=?", {project});
    return found.empty() ? "<none>" : found[0];
  }
  // One row of the project in every child table, and a connection, table and field it names.
  void seedContents(int project) {
    // The id as text, needed for MMATC5, whose project column is filled with a string where the
    // other tables take a number.
    const std::string id = std::to_string(project);
    for (const char* key : kProjectChildTables) {
      const std::string k(key);
      std::string sql = "INSERT INTO " + table(key) + " (PRJ_ID) VALUES (?)";
      // These five tables also get a value for their own id column; the others are filled with the
      // project id alone.
      if (k == "MIDDEF" || k == "MSP" || k == "MSMPLG" || k == "MNOTES" || k == "MMDEFS") {
        const char* keyColumn = k == "MIDDEF"   ? "ID_UID"
                                : k == "MSP"    ? "SP_ID"
                                : k == "MSMPLG" ? "SMP_ID"
                                : k == "MNOTES" ? "MN_ID"
                                                : "MASN_ID";
        // Builds a row id from the project, the key's length and its second letter. For project 1
        // and "MSP" that is 100 + 3 + 83 = 186, and for project 2 it is 286, so two seeded
        // projects do not collide in one table.
        sql = "INSERT INTO " + table(key) + " (PRJ_ID, " + keyColumn + ") VALUES (?, " +
              std::to_string(project * 100 + static_cast<int>(k.size()) + key[1]) + ")";
      }
      run(sql, {k == "MMATC5" ? StatementParam(id) : StatementParam(project)});
    }
    // Carries each new id into the next call: the connection's id goes to the table, the table's
    // id to the field. A failed ASSERT here leaves only this helper, not the test that called it.
    int ignored;
    ASSERT_TRUE(store().insertDatabaseConnection("db", "DSN=x", "R", &ignored));
    ASSERT_TRUE(store().insertTable(ignored, "orders", "s", "TABLE", "c", &ignored));
    ASSERT_TRUE(store().insertField(ignored, 1, "amount", "INT", 4, 1, &ignored));
  }
  // The project's rows in MPRJ and in each child table.
  std::string contentRows(int project) {
    // One count per table without separators, such as "1:111" and so on with 24 digits after the
    // colon. Digits line up with the tables as long as no count reaches ten.
    std::string out = std::to_string(projectRows("MPRJ", project)) + ":";
    for (const char* key : kProjectChildTables) out += std::to_string(projectRows(key, project));
    return out;
  }
  // Adds up the three tables that belong to no single project; a deletion must leave the sum
  // unchanged.
  size_t sharedRows() {
    return query("SELECT DB_ID FROM " + table("MDBCON")).size() +
           query("SELECT TBL_ID FROM " + table("MTABLE")).size() +
           query("SELECT FLD_ID FROM " + table("MDFLD")).size();
  }

  // A member, so the clock already stands at the insert's day when a test body starts.
  ScopedTestClock clock_{kInsertDay};
};

TEST_P(ExplorerProjectsTest, AProjectIsFiledOnceByNameInItsFolder) {
  RecordingEventManager events;
  // Folder -5 is stored as 0, which is why the second "Orders", filed in folder 0 below, meets
  // this one and is refused.
  const int first = newProject("Orders", -5);
  ASSERT_GT(first, 0);
  EXPECT_EQ(projectColumns(first, "PRJ_NM, FLDR_ID, PRJ_COMM"), "Orders|0|comment")
      << "a negative folder is the root";

  LogCapture log;
  int refused = -1;
  EXPECT_FALSE(store().insertProject("Orders", "other", "bob", "", 0, &refused));
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
  EXPECT_EQ(projectColumns(first, "PRJ_COMM, PCUSER"), "comment|alice") << "the first untouched";

  const int elsewhere = newProject("Orders", 3);
  EXPECT_GT(elsewhere, first);
  EXPECT_TRUE(store().projectNameExists("Orders", 3));
  // insertProject turns a negative folder into 0, but the name test takes the folder as given and
  // so finds nothing under -1.
  EXPECT_FALSE(store().projectNameExists("Orders", -1)) << "folder -1 is not the root";
  EXPECT_TRUE(store().projectExists(elsewhere));
  EXPECT_FALSE(store().projectExists(elsewhere + 1));
  EXPECT_EQ(query("SELECT PRJ_ID FROM " + table("MPRJ")).size(), 2u);

  // Stamps: one date for creation, modification and access; one user for both; no run yet.
  const std::string day = query("SELECT PRJ_DATE FROM " + table("MPRJ"))[0];
  // Compares the dates as the text the database returned, so the engine's way of printing a number
  // does not matter; the value itself is checked below.
  EXPECT_EQ(projectColumns(first, "PRJ_DATE, PMDATE, PADATE, PMUSER, PCUSER, LRDUR, LRST"),
            day + "|" + day + "|" + day + "|alice|alice|0|-1");
  EXPECT_EQ(std::stod(day), kInsertDay);
  EXPECT_EQ(std::stod(projectColumns(first, "LRDATE")), 0.0);
  const Rows uuids = query("SELECT DISTINCT PRJ_UUID FROM " + table("MPRJ"));
  EXPECT_EQ(uuids.size(), 2u);

  // One created event per stored project, keyed by its UUID.
  const std::vector<RecordingEventManager::Event> posted = events.events();
  // Three inserts were tried, but the refused one must not announce anything.
  ASSERT_EQ(posted.size(), 2u);
  for (size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].kind, Kind::kChange);
    EXPECT_EQ(posted[i].changeType, kChangeCreated);
    EXPECT_EQ(posted[i].typeName, "DataExploration");
    EXPECT_EQ(posted[i].objectId, i == 0 ? first : elsewhere);
    EXPECT_EQ(posted[i].key, projectColumns(posted[i].objectId, "PRJ_UUID"));
  }
}

// On PostgreSQL a name from 255 bytes on is kept as a long-text reference; the name test still
// finds it.
TEST_P(ExplorerProjectsTest, ALongNameIsFiledOnlyOnce) {
  // 8 + 292 = 300 characters, well past the limit of 255.
  const std::string name = "Projekt " + std::string(292, 'x');
  const int first = newProject(name.c_str(), 2);
  ASSERT_GT(first, 0);
  EXPECT_TRUE(store().projectNameExists(ZrbString(name), 2));
  // Agrees with the stored name in all 300 characters and adds one more, so a test that compared
  // only a leading part would wrongly find it.
  EXPECT_FALSE(store().projectNameExists(ZrbString(name + "y"), 2));
  int again = -1;
  EXPECT_FALSE(store().insertProject(ZrbString(name), "", "bob", "", 2, &again));
  EXPECT_EQ(query("SELECT PRJ_ID FROM " + table("MPRJ")).size(), 1u);
  EXPECT_EQ(cursorRows(store().getProject(first)).size(), 1u);
}

TEST_P(ExplorerProjectsTest, AFailedInsertStoresAndAnnouncesNothing) {
  RecordingEventManager events;
  // Covers the id, the statement and the read. A failed read must refuse the insert too, not pass
  // for an answer that the name is free.
  const char* failures[] = {"getNextId", "paramExec", "paramSelect"};
  for (const char* call : failures) {
    forwarding().failCall(call);
    int id = -1;
    EXPECT_FALSE(store().insertProject("Orders", "", "alice", "", 0, &id)) << call;
    EXPECT_EQ(id, -1) << call;
  }
  EXPECT_TRUE(query("SELECT PRJ_ID FROM " + table("MPRJ")).empty());
  EXPECT_TRUE(events.events().empty());
}

TEST_P(ExplorerProjectsTest, AnUpdateAnnouncesARenameAndKeepsTheModificationStamps) {
  const int project = newProject("Orders");
  const std::string uuid = projectColumns(project, "PRJ_UUID");
  // Moves the clock before the updates; without this, an update that rewrote the modification date
  // would store the same day and go unnoticed.
  clock_.set(kUpdateDay);

  struct Case {
    const char* name;
    bool renamed;
  } cases[] = {{"Orders", false}, {"Invoices", true}};
  for (const Case& c : cases) {
    // A new recorder for each case, so the single expected event is this update's. A rename posts
    // only the rename event, with no separate change event beside it.
    RecordingEventManager events;
    ASSERT_TRUE(store().updateProject(project, c.name, "new comment")) << c.name;
    ASSERT_EQ(events.events().size(), 1u) << c.name;
    const RecordingEventManager::Event event = events.events()[0];
    EXPECT_EQ(event.objectId, project);
    if (c.renamed) {
      EXPECT_EQ(event.kind, Kind::kRename);
      EXPECT_EQ(event.oldName, "Orders");
      EXPECT_EQ(event.newName, "Invoices");
      EXPECT_EQ(event.objectUuid, uuid);
    } else {
      EXPECT_EQ(event.kind, Kind::kChange);
      EXPECT_EQ(event.changeType, kChangeModified);
      EXPECT_EQ(event.key, uuid);
    }
  }
  EXPECT_EQ(projectColumns(project, "PRJ_NM, PRJ_COMM, PMUSER"), "Invoices|new comment|alice");
  // Still the insert's day although the clock stands at the update's.
  EXPECT_EQ(std::stod(projectColumns(project, "PMDATE")), kInsertDay);

  ASSERT_TRUE(store().setProjectLastRun(project, kUpdateDay, 42, 3));
  EXPECT_EQ(std::stod(projectColumns(project, "LRDATE")), kUpdateDay);
  EXPECT_EQ(projectColumns(project, "LRDUR, LRST"), "42|3");

  RecordingEventManager events;
  // The statement fails after a new name was given: neither the rename may be announced nor the
  // name changed.
  forwarding().failCall("paramExec");
  EXPECT_FALSE(store().updateProject(project, "Other", ""));
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(projectColumns(project, "PRJ_NM"), "Invoices");
}

TEST_P(ExplorerProjectsTest, DeletingAProjectEmptiesItsTablesAndKeepsSharedRows) {
  const int project = newProject("Orders");
  const int other = newProject("Kept");
  seedContents(project);
  seedContents(other);
  const std::string all(24, '1');
  // Confirms the starting point, one row in each of the 24 child tables; otherwise the zeros after
  // the deletion would prove nothing.
  ASSERT_EQ(contentRows(project), "1:" + all);
  const size_t shared = sharedRows();

  // Created after the two projects, so their created events are not among those counted below.
  RecordingEventManager events;
  ASSERT_TRUE(store().deleteProject(project));
  EXPECT_EQ(contentRows(project), "0:" + std::string(24, '0'));
  EXPECT_EQ(contentRows(other), "1:" + all);
  EXPECT_EQ(sharedRows(), shared) << "connections, tables and fields stay";

  ASSERT_EQ(events.events().size(), 1u);
  const RecordingEventManager::Event event = events.events()[0];
  // A deletion is announced by URI, where the insert and the update use the project's UUID. The
  // expected URI is built from the name and type the project had.
  EXPECT_EQ(event.kind, Kind::kChangeByUri);
  EXPECT_EQ(event.changeType, kChangeDeleted);
  ZrReposURI* uri = getReposURIFromComponents("", "Orders", "DataExploration");
  ASSERT_NE(uri, nullptr);
  EXPECT_EQ(event.uri, uri->toString().str());
  // The test owns the URI it was given and has to release it.
  uri->release();
}

// A refused delete in any of the 25 tables, or a refused commit, leaves every row in place.
TEST_P(ExplorerProjectsTest, AFailedDeletionKeepsEveryRow) {
  const int project = newProject("Orders");
  seedContents(project);
  const std::string before = contentRows(project);
  // One recorder for all the attempts, checked at the end: none of them may announce a deletion.
  RecordingEventManager events;
  std::vector<const char*> tables(std::begin(kProjectChildTables), std::end(kProjectChildTables));
  tables.push_back("MPRJ");
  for (const char* key : tables) {
    // Only one table refuses at a time and is allowed again before the next round. Whatever was
    // deleted ahead of the refusing table must come back, which the unchanged summary shows.
    refuse(key, StoreStatementKind::kDelete);
    EXPECT_FALSE(store().deleteProject(project)) << key;
    allow(key, StoreStatementKind::kDelete);
    EXPECT_EQ(contentRows(project), before) << key;
  }
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().deleteProject(project));
  EXPECT_EQ(contentRows(project), before);
  forwarding().failCall("beginTransaction");
  EXPECT_FALSE(store().deleteProjectContents(project)) << "a refused begin";
  // A refused begin must not leave the store believing that a transaction is open.
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_TRUE(events.events().empty());
}

// A delete the engine itself refuses part-way (one child table gone) fails as a whole: nothing
// is deleted, nothing announced, no transaction is left open, and the delete runs once the table
// is back.
TEST_P(ExplorerProjectsTest, ADeleteTheEngineRefusesPartWayKeepsEveryRow) {
  const int project = newProject("Orders");
  seedContents(project);
  const std::string before = contentRows(project);
  // The table and its other name, each as a statement names it and bare.
  const std::string table = dataAccess().getTableName("MMATC3", true, -1).str();
  const size_t dot = table.rfind('.');
  // Keeps the qualifier, if there is one: "main.MMATC3" gives "main.MMATC3X", while a bare
  // "MMATC3" gives "MMATC3X".
  const std::string away = (dot == std::string::npos ? "" : table.substr(0, dot + 1)) + "MMATC3X";
  // The old name may carry a schema, but RENAME TO takes a bare name, hence the two different
  // forms.
  const auto rename = [&](const std::string& from, const char* to) {
    return dataAccess().paramExec(ZrbString("ALTER TABLE " + from + " RENAME TO " + to), nullptr);
  };
  ASSERT_TRUE(rename(table, "MMATC3X"));
  RecordingEventManager events;
  {
    LogCapture log;
    EXPECT_FALSE(store().deleteProject(project));
  }
  EXPECT_FALSE(dataAccess().inTransaction());
  // Must come before the summary below, which reads each child table, MMATC3 included.
  ASSERT_TRUE(rename(away, "MMATC3"));
  EXPECT_EQ(contentRows(project), before);
  EXPECT_TRUE(events.events().empty());
  EXPECT_TRUE(store().deleteProject(project));
  EXPECT_EQ(contentRows(project), "0:" + std::string(24, '0'));
  // The recorder has watched both attempts, so this one event belongs to the deletion that
  // succeeded.
  EXPECT_EQ(events.events().size(), 1u);
}

TEST_P(ExplorerProjectsTest, AProjectWithoutItsRowLosesItsContentsUnannounced) {
  // Fills child rows for project 77 without a row in MPRJ, so there is no name from which to build
  // a path for the event.
  seedContents(77);
  RecordingEventManager events;
  LogCapture log;
  // The missing path is logged as an error but does not stop the deletion: the call succeeds and
  // the child rows go, with no event posted.
  EXPECT_TRUE(store().deleteProject(77));
  EXPECT_EQ(contentRows(77), "0:" + std::string(24, '0'));
  EXPECT_TRUE(log.contains("Error building path for DataExploration=77", 5));
  EXPECT_TRUE(events.events().empty());
}

ZR_STORE_TEST_ENGINES(ExplorerProjectsTest);

}  // namespace
