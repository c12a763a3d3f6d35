// Profile-job definitions of the profile store, on a SQLite file and on PostgreSQL: the job and
// what it holds, written, found again when a definition is imported a second time, and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"

namespace {

using Rows = std::vector<std::string>;
using P = ProfileRepositoryDataAccess;

// Tests how the definition of a profile job is written, found again and read back through the
// store. The base class holds the table list and short helpers for counting rows and adding tables
// and alerts; two suites derive from it, one for inserts that look for an existing row first, one
// for round trips, events and filtered reads. Many tests pass made-up parent ids, such as job 1
// and source 2, without inserting those parents. Results are compared as '|'-joined text, and
// table contents are also read by plain SQL where the store's own reads could hide an extra row.
class ProfileJobStoreTest : public ProfileStoreTest {
 protected:
  StoreTables tables() const override {
    return {"INFO",   "JSETUP", "JKEYVL", "JRCFGS", "JDSN",   "JTABLE", "JFLD",
            "JFRDA",  "JFLDME", "JFLDPR", "JLNKFL", "JTBLME", "JCMDMA", "JTBLRU",
            "JTBLMA", "JGMET",  "JALERT", "JALPRP", "JCHART", "JCHPRP"};
  }
  // Gives -1 when the count query does not return exactly one row, so that a failed query is not
  // taken for an empty table.
  int rowCount(std::string_view key) {
    const Rows counted = query("SELECT COUNT(*) FROM " + table(key));
    return counted.size() == 1 ? std::stoi(counted[0]) : -1;
  }
  // A table of job 1, source 2 with the key texts given and fixed text-file settings.
  int addTable(const ZrbString& schema, const ZrbString& name, const ZrbString& filter,
               const ZrbString& expression = "", const ZrbString& sql = "", int sample = 1,
               const ZrbString& delimiter = ",") {
    // Job, source and catalog are fixed and the file name is empty, so whether two calls mean the
    // same row depends only on the schema, name, filter, expression and SQL passed in.
    return store().insertProfileJobTable(1, 2, "cat", schema, name, filter, expression, sql, sample,
                                         "", delimiter, "\"", 0, 0, 0, "N", 1, 0, "N");
  }
  // Names the column to sort by so that rows come out in the order they were inserted, which
  // relies on later rows getting higher ids. For a table without an id it returns 1, which in
  // ORDER BY means the first selected column. The key is a string_view, so the comparison is by
  // characters and not by address.
  static std::string idColumn(std::string_view key) {
    for (const auto& [table, column] : {std::pair{"JSETUP", "SU_ID"},
                                        {"JRCFGS", "CFG_ID"},
                                        {"JDSN", "DSN_ID"},
                                        {"JTABLE", "TBL_ID"},
                                        {"JFLD", "FLD_ID"},
                                        {"JTBLME", "SEQ_ID"},
                                        {"JTBLRU", "SEQ_ID"},
                                        {"JALERT", "AL_ID"},
                                        {"JCHART", "CH_ID"}}) {
      if (key == table) return column;
    }
    return "1";
  }
  // Rule and uid belong to the key by which an alert is found again, the filter does not. A test
  // can therefore change the filter and still expect the same id.
  int addAlert(const ZrbString& rule, const ZrbString& filter = "f", const ZrbString& uid = "u1") {
    return store().insertProfileJobAlert(1, "src", "cat", "sch", "tbl", "fld", filter, "desc", rule,
                                         "file.txt", "T", uid);
  }
};

// Covers complete round trips, announcements of new jobs and the choices made by reads with
// several arguments.
class ProfileJobDefinitionsTest : public ProfileJobStoreTest {};
// Covers the search made before an insert: what counts as the same row, and what happens when the
// search itself fails.
class ProfileJobLookupsTest : public ProfileJobStoreTest {};

// Every insert that looks its row up first: the second call finds the first row (or, where a part
// of the key differs, adds one), and what it does not compare is not stored.
TEST_P(ProfileJobLookupsTest, AnInsertThatFindsItsRowReturnsItAndWritesNothing) {
  // Both calls run against the same table, which is emptied before each case, so the expected rows
  // are exactly what these two calls left behind.
  struct Case {
    const char* label;
    const char* table;
    std::function<int(P&)> first, second;
    bool same;            // the second call gives the first id
    const char* content;  // a query of the table's stored texts afterwards (its rows in order)
    Rows expected;
  };
  // Builds an insert to be run later. The lambda copies the pointers and not the texts, which is
  // enough here because string literals live as long as the program.
  const auto chart = [](const char* dsn, const char* cat, const char* sch, const char* tbl,
                        const char* fld, const char* fltr, const char* desc, const char* text) {
    return
        [=](P& p) { return p.insertProfileJobChart(1, dsn, cat, sch, tbl, fld, fltr, desc, text); };
  };
  // The base for the chart cases. Each variant below changes one of its eight texts from a small
  // to a capital letter, so the cases also show that the comparison respects case: d and D are two
  // sources.
  const auto chart0 = chart("d", "c", "s", "t", "f", "x", "e", "z");
  // A change outside the key must leave the first row as it was; a change inside it must add a
  // row. In the first case Sales is inserted with conn1 and then with conn2: the second call
  // returns the first id and the row still reads Sales, conn1, text1. These inserts never act as
  // updates.
  const Case cases[] = {
      {"source: the second connection is not stored",
       "JDSN",
       [](P& p) { return p.insertProfileJobDSN(1, "Sales", "conn1", "text1"); },
       [](P& p) { return p.insertProfileJobDSN(1, "Sales", "conn2", "text2"); },
       true,
       "DSN_NAME, DSN_CONN, DSN_TEXT",
       {"Sales|conn1|text1"}},
      {"source of another job",
       "JDSN",
       [](P& p) { return p.insertProfileJobDSN(1, "Sales", "conn1", ""); },
       [](P& p) { return p.insertProfileJobDSN(2, "Sales", "conn1", ""); },
       false,
       "SU_ID",
       {"1", "2"}},
      {"configuration: the description takes no part",
       "JRCFGS",
       [](P& p) { return p.insertProfileJobRDACfg(1, "Dups", "first", "def", "85", "en"); },
       [](P& p) { return p.insertProfileJobRDACfg(1, "Dups", "second", "def", "85", "en"); },
       true,
       "CFG_DESC",
       {"first"}},
      {"configuration of another locale",
       "JRCFGS",
       [](P& p) { return p.insertProfileJobRDACfg(1, "Dups", "", "def", "85", "en"); },
       [](P& p) { return p.insertProfileJobRDACfg(1, "Dups", "", "def", "85", "fr"); },
       false,
       "MC_LOC",
       {"en", "fr"}},
      {"table: sample interval and text-file settings but the file name take no part",
       "JTABLE",
       [](P& p) {
         // The two calls agree in job, source, the key texts and the file name. The sample
         // interval goes from 1 to 5, the delimiter from comma to semicolon and the skipped rows
         // from 0 to 3, yet the stored row keeps 1, comma and 0.
         return p.insertProfileJobTable(1, 2, "cat", "sch", "T", "", "", "", 1, "f.txt", ",", "'",
                                        0, 10, 100, "N", 1, 0, "N");
       },
       [](P& p) {
         return p.insertProfileJobTable(1, 2, "cat", "sch", "T", "", "", "", 5, "f.txt", ";", "\"",
                                        3, 20, 200, "Y", 2, 1, "Y");
       },
       true,
       "SAMP_INT, DELIM, SKIP_ROW, TRUNC, USE_BOM",
       {"1|,|0|N|N"}},
      {"table of another file",
       "JTABLE",
       [](P& p) {
         // Of the text-file settings the file name alone takes part in the key, so a.txt and b.txt
         // give two rows although everything else is equal.
         return p.insertProfileJobTable(1, 2, "", "", "T", "", "", "", 1, "a.txt", "", "", 0, 0, 0,
                                        "", 0, 0, "");
       },
       [](P& p) {
         return p.insertProfileJobTable(1, 2, "", "", "T", "", "", "", 1, "b.txt", "", "", 0, 0, 0,
                                        "", 0, 0, "");
       },
       false,
       "FNAME",
       {"a.txt", "b.txt"}},
      {"table rule: the first name, flags and uid stay",
       "JTBLRU",
       [](P& p) { return p.insertProfileJobTableRule(1, 3, 9, "Rule", 1, 10, "uid1"); },
       [](P& p) { return p.insertProfileJobTableRule(1, 3, 9, "Other", 0, 20, "uid2"); },
       true,
       "BR_NAME, LOG_FLAG, LOG_TH, BR_UID",
       {"Rule|1|10|uid1"}},
      {"table rule of another rule",
       "JTBLRU",
       [](P& p) { return p.insertProfileJobTableRule(1, 3, 9, "Rule", 1, 10, "u"); },
       [](P& p) { return p.insertProfileJobTableRule(1, 3, 8, "Rule", 1, 10, "u"); },
       false,
       "BR_ID",
       {"9", "8"}},
      {"alert: filter, description and text file take no part",
       "JALERT",
       [](P& p) {
         // An alert is matched by its place, rule, type and uid. The second call brings another
         // filter, description and text file, and none of the three reaches the row.
         return p.insertProfileJobAlert(1, "d", "c", "s", "t", "f", "x>1", "one", "r", "a.txt", "T",
                                        "u");
       },
       [](P& p) {
         return p.insertProfileJobAlert(1, "d", "c", "s", "t", "f", "x>2", "two", "r", "b.txt", "T",
                                        "u");
       },
       true,
       "AL_FLTR, AL_DESC, AL_TEXT",
       {"x>1|one|a.txt"}},
      {"alert of another uid",
       "JALERT",
       [](P& p) {
         // Everything but the uid is equal, which is enough for a second alert.
         return p.insertProfileJobAlert(1, "d", "c", "s", "t", "f", "", "", "r", "", "T", "u1");
       },
       [](P& p) {
         return p.insertProfileJobAlert(1, "d", "c", "s", "t", "f", "", "", "r", "", "T", "u2");
       },
       false,
       "AL_UID",
       {"u1", "u2"}},
      {"chart: the same eight texts", "JCHART", chart0, chart0, true, "CH_DESC", {"e"}},
      {"chart of another source",
       "JCHART",
       chart0,
       chart("D", "c", "s", "t", "f", "x", "e", "z"),
       false,
       "CH_DSN",
       {"d", "D"}},
      {"chart of another catalog",
       "JCHART",
       chart0,
       chart("d", "C", "s", "t", "f", "x", "e", "z"),
       false,
       "CH_CAT",
       {"c", "C"}},
      {"chart of another schema",
       "JCHART",
       chart0,
       chart("d", "c", "S", "t", "f", "x", "e", "z"),
       false,
       "CH_SCH",
       {"s", "S"}},
      {"chart of another table",
       "JCHART",
       chart0,
       chart("d", "c", "s", "T", "f", "x", "e", "z"),
       false,
       "CH_TBL",
       {"t", "T"}},
      {"chart of another field",
       "JCHART",
       chart0,
       chart("d", "c", "s", "t", "F", "x", "e", "z"),
       false,
       "CH_FLD",
       {"f", "F"}},
      {"chart of another filter",
       "JCHART",
       chart0,
       chart("d", "c", "s", "t", "f", "X", "e", "z"),
       false,
       "CH_FLTR",
       {"x", "X"}},
      {"chart of another description",
       "JCHART",
       chart0,
       chart("d", "c", "s", "t", "f", "x", "E", "z"),
       false,
       "CH_DESC",
       {"e", "E"}},
      {"chart of another text file",
       "JCHART",
       chart0,
       chart("d", "c", "s", "t", "f", "x", "e", "Z"),
       false,
       "CH_TEXT",
       {"z", "Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Several cases use the same table, JCHART nine times, and rows left by one would be found by
    // the inserts of the next.
    run("DELETE FROM " + table(c.table));
    const int first = c.first(store());
    // Failed inserts return -1. Without this check, two failures would compare equal and pass as
    // the same row being found.
    ASSERT_GT(first, 0);
    const int second = c.second(store());
    ASSERT_GT(second, 0);
    if (c.same) {
      EXPECT_EQ(second, first);
    } else {
      EXPECT_NE(second, first);
    }
    // Sorting by id puts the first call's row before the second's, the order in which the expected
    // values are listed.
    EXPECT_EQ(query(std::string("SELECT ") + c.content + " FROM " + table(c.table) + " ORDER BY " +
                    idColumn(c.table)),
              c.expected);
  }

  // A row without an id: true both times, one row.
  for (int call = 0; call < 2; ++call) {
    EXPECT_TRUE(store().insertProfileJobFieldCfg(1, 4, "src", "cat", "sch", "tbl", "fld", "N"));
  }
  // With no id to compare, the row count is what shows that the second call found the row.
  EXPECT_EQ(rowCount("JFRDA"), 1);
  // The last text is part of the key: with Y instead of N the same field gets a second row.
  EXPECT_TRUE(store().insertProfileJobFieldCfg(1, 4, "src", "cat", "sch", "tbl", "fld", "Y"));
  EXPECT_EQ(rowCount("JFRDA"), 2);
}

// The sorted values of one column of a store's cursor.
Rows sorted(Rows values) {
  // Takes its argument by value, so it can sort the result of a read directly. It is used where
  // the order of rows is not part of what is tested.
  std::sort(values.begin(), values.end());
  return values;
}

// A table, its filtered view and the table in another schema are rows of their own, each found
// again; a row whose texts were written as NULL by other means is found by empty texts. The
// host's search keeps its optional filters.
TEST_P(ProfileJobLookupsTest, TablesDifferingInAnyKeyTextAreRowsOfTheirOwn) {
  // Three tables called T: one with filter and expression, one without them, and one without a
  // schema as well. If the look-up ignored empty texts instead of comparing them, the second and
  // third would be taken for the first.
  const int filtered = addTable("S", "T", "F", "x>1");
  const int plain = addTable("S", "T", "");
  const int noSchema = addTable("", "T", "");
  ASSERT_GT(filtered, 0);
  EXPECT_NE(plain, filtered);
  EXPECT_NE(noSchema, plain);
  EXPECT_NE(noSchema, filtered);
  // Repeating each call must lead back to its own row, not just to some row named T.
  EXPECT_EQ(addTable("S", "T", "F", "x>1"), filtered);
  EXPECT_EQ(addTable("S", "T", ""), plain);
  EXPECT_EQ(addTable("", "T", ""), noSchema);
  // The expression x>2 makes a fourth row. The compiler may evaluate the two calls in either
  // order, which does not matter: whichever runs first inserts the row and the other finds it.
  EXPECT_EQ(addTable("S", "T", "F", "x>2"), addTable("S", "T", "F", "x>2"));
  EXPECT_EQ(rowCount("JTABLE"), 4);

  // This statement leaves the columns it does not name without a value, so they are NULL. The
  // insert that follows passes empty texts and must return 500, which shows that NULL and an empty
  // text count as equal in the key.
  run("INSERT INTO " + table("JTABLE") +
      " (TBL_ID, DSN_ID, TBL_NAME, SU_ID) VALUES (500, 2, 'N', 1)");
  EXPECT_EQ(store().insertProfileJobTable(1, 2, "", "", "N", "", "", "", 1, "", "", "", 0, 0, 0, "",
                                          0, 0, ""),
            500);
  EXPECT_EQ(rowCount("JTABLE"), 5);

  // Describes a call of the search, where source 0 and empty texts mean that the filter is not
  // applied. That is unlike the look-up inside the insert, where an empty text has to match an
  // empty one.
  struct Search {
    const char* label;
    int job, dsn;
    const char *schema, *name, *filter;
    int expected;  // -7: not found, the out-argument untouched
  };
  const Search searches[] = {
      {"source 0 and empty texts match any", 1, 0, "", "T", "F", filtered},
      {"by schema", 1, 2, "", "N", "", 500},
      {"no such schema", 1, 2, "X", "", "", -7},
      {"another job", 2, 0, "", "", "", -7},
  };
  for (const Search& search : searches) {
    SCOPED_TRACE(search.label);
    // No row has the id -7, so finding it unchanged after a miss proves that the search did not
    // write to the out-argument.
    int found = -7;
    EXPECT_EQ(store().findProfileJobTable(search.job, search.dsn, "", search.schema, search.name,
                                          search.filter, "", "", "", &found),
              search.expected != -7);
    EXPECT_EQ(found, search.expected);
  }
  // Without any text filter all five tables of source 2 match. Which one is returned is left open,
  // so the test asks only for a valid id.
  int any = -7;
  EXPECT_TRUE(store().findProfileJobTable(1, 2, "", "", "", "", "", "", "", &any));
  EXPECT_GT(any, 0);
}

// Key texts long enough to be kept as long texts (on PostgreSQL) are found again whole: a
// definition imported again adds neither a row nor a chunk, and a text that differs at its end
// is another row.
TEST_P(ProfileJobLookupsTest, LongKeyTextsAreFoundAgainWithoutNewChunks) {
  for (const size_t length : {size_t{300}, size_t{1000}}) {
    SCOPED_TRACE(length);
    const ZrbString expression(std::string(length, 'e'));
    // The SQL text ends in a quote and is as long as the variant tried at the end of the loop,
    // which has an s in that place. Only the last character tells them apart.
    const ZrbString sql(std::string(length - 1, 's') + "'");
    const ZrbString rule(std::string(length, 'r'));
    const ZrbString source(std::string(length, 'd'));
    const int tableId = addTable("S", "T", "F", expression, sql);
    const int alert = addAlert(rule);
    const int dsn = store().insertProfileJobDSN(1, source, "conn", "");
    ASSERT_GT(tableId, 0);
    ASSERT_GT(alert, 0);
    ASSERT_GT(dsn, 0);
    // Both counts are taken after the first inserts and before the repeated ones. An insert that
    // stored its long texts before looking for the row would return the right id and still leave
    // new chunks behind; the count of BIGSTR catches that.
    const int chunks = rowCount("BIGSTR");
    const int tables = rowCount("JTABLE");
    EXPECT_EQ(addTable("S", "T", "F", expression, sql), tableId);
    // The filter and, below, the connection are changed on purpose: they are not compared, so the
    // old ids must come back.
    EXPECT_EQ(addAlert(rule, "another filter"), alert);
    EXPECT_EQ(store().insertProfileJobDSN(1, source, "other", ""), dsn);
    EXPECT_EQ(rowCount("BIGSTR"), chunks);
    EXPECT_EQ(rowCount("JTABLE"), tables);
    // The separate find has to recognise the long name too, since it searches by the same text.
    int found = -1;
    EXPECT_TRUE(store().findProfileJobDSN(1, source, &found));
    EXPECT_EQ(found, dsn);

    // The first length - 1 characters equal those of the stored rule. A comparison of the
    // beginning alone would return the old alert here.
    const int otherAlert = addAlert(ZrbString(std::string(length - 1, 'r') + "x"));
    EXPECT_GT(otherAlert, 0);
    EXPECT_NE(otherAlert, alert);
    EXPECT_NE(addTable("S", "T", "F", expression, ZrbString(std::string(length, 's'))), tableId);
  }
  // The lowest id belongs to the first pass of the loop, hence 300 characters. The expression
  // comes back complete, neither cut nor as a reference.
  EXPECT_EQ(query("SELECT FLTR_E FROM " + table("JTABLE") + " ORDER BY TBL_ID")[0],
            std::string(300, 'e'));
}

// A look-up that fails inserts nothing: the operation fails with one level-5 line.
TEST_P(ProfileJobLookupsTest, AFailedLookupWritesNothing) {
  // The predicate is true when the operation reports failure, which is -1 for inserts that return
  // an id and false for the others.
  struct Case {
    const char* label;
    const char* table;
    std::function<bool(P&)> fails;
  };
  // The tables are empty and the arguments are usable, so each of these calls would store a row if
  // its look-up did not fail.
  const Case cases[] = {
      {"job", "JSETUP",
       [](P& p) { return p.insertProfileJob("J", "", "u", 1.0, 1.0, "a", "a", 0) == -1; }},
      {"configuration", "JRCFGS",
       [](P& p) { return p.insertProfileJobRDACfg(1, "n", "", "", "", "") == -1; }},
      {"source", "JDSN", [](P& p) { return p.insertProfileJobDSN(1, "n", "c", "") == -1; }},
      {"table", "JTABLE",
       [](P& p) {
         return p.insertProfileJobTable(1, 2, "", "", "T", "", "", "", 1, "", "", "", 0, 0, 0, "",
                                        0, 0, "") == -1;
       }},
      {"field configuration", "JFRDA",
       [](P& p) { return !p.insertProfileJobFieldCfg(1, 2, "d", "c", "s", "t", "f", "N"); }},
      {"table rule", "JTBLRU",
       [](P& p) { return p.insertProfileJobTableRule(1, 2, 3, "r", 0, 0, "u") == -1; }},
      {"alert", "JALERT",
       [](P& p) {
         return p.insertProfileJobAlert(1, "d", "c", "s", "t", "f", "", "", "r", "", "T", "u") ==
                -1;
       }},
      {"chart", "JCHART",
       [](P& p) { return p.insertProfileJobChart(1, "d", "c", "s", "t", "f", "", "", "") == -1; }},
      {"alert property", "JALPRP",
       [](P& p) { return !p.setProfileJobAlertProperty(1, 5, "n", "v"); }},
  };
  // Each operation is tried with a failure at either of two calls of the data access, so both
  // places where a look-up can break are covered.
  for (const char* failure : {"paramSelect", "cursor"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", " + failure);
      forwarding().failCall(failure);
      LogCapture log;
      EXPECT_TRUE(c.fails(store()));
      EXPECT_EQ(log.atLevel(5).size(), 1u);
      // A failed look-up must not be read as "no such row". If it were, the insert would go ahead
      // and could add a duplicate of a row that is already there.
      EXPECT_EQ(rowCount(c.table), 0);
    }
  }
}

// A job's name is unique in its folder; a new job is announced, except inside a caller's
// transaction, where nothing is posted, neither then nor at the commit.
TEST_P(ProfileJobDefinitionsTest, AJobNameIsUniqueInItsFolderAndANewJobIsAnnounced) {
  // Has to come before the first insert, because the event checked below carries the repository's
  // uuid.
  insertRepositoryInfo();
  RecordingEventManager events;
  const int job =
      store().insertProfileJob("Nightly", "desc", "uuid-1", 45000.0, 45001.5, "ann", "bob", 3);
  ASSERT_GT(job, 0);
  // The dates are stored as numbers: 45000.0 is printed without a fraction and 45001.5 keeps its
  // half day. The new id comes first and the folder last.
  EXPECT_EQ(all(store().getProfileJobById(job)),
            Rows{std::to_string(job) + "|Nightly|desc|uuid-1|45000|45001.5|ann|bob|3"});
  // Stops the test here if nothing was posted, since the next line takes the first event by index.
  ASSERT_EQ(events.events().size(), 1u);
  const RecordingEventManager::Event created = events.events()[0];
  EXPECT_EQ(created.kind, RecordingEventManager::Kind::kChange);
  EXPECT_EQ(created.repositoryUuid, "REPO-1");
  EXPECT_EQ(created.changeType, kChangeCreated);
  EXPECT_EQ(created.typeName, "ProfileJob");
  // The event names the job twice, by its new id and, as the key, by its uuid.
  EXPECT_EQ(created.objectId, job);
  EXPECT_EQ(created.key, "uuid-1");
  events.clear();

  {
    LogCapture log;
    // The uuid is new and the folder is the same, so it is name and folder together that cause the
    // refusal. The result is -1 with one log line, and the check after the block shows that no
    // event was posted.
    EXPECT_EQ(store().insertProfileJob("Nightly", "", "uuid-2", 1.0, 1.0, "", "", 3), -1);
    ASSERT_EQ(log.atLevel(5).size(), 1u);
    EXPECT_EQ(log.atLevel(5)[0].text, "Profile job [Nightly] already exists");
  }
  EXPECT_TRUE(events.events().empty());
  EXPECT_TRUE(store().findProfileJobByName("Nightly", 3));
  EXPECT_FALSE(store().findProfileJobByName("Nightly", 4));
  // The same name is accepted in folder 4 and announced like any new job.
  const int elsewhere = store().insertProfileJob("Nightly", "", "uuid-3", 1.0, 1.0, "", "", 4);
  EXPECT_GT(elsewhere, job);
  EXPECT_EQ(events.events().size(), 1u);
  events.clear();

  // From here on the caller owns the transaction. The insert still returns its id, but it cannot
  // know whether the caller will commit, and it posts nothing.
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  EXPECT_GT(store().insertProfileJob("Weekly", "", "uuid-4", 1.0, 1.0, "", "", 3), 0);
  EXPECT_TRUE(events.events().empty());
  EXPECT_TRUE(store().endTransaction(true));
  EXPECT_TRUE(events.events().empty());
  // Weekly is listed, so the commit did keep the job that was not announced. Nightly appears
  // twice, once for each folder.
  EXPECT_EQ(column(store().getProfileJobs(), 1), (Rows{"Nightly", "Nightly", "Weekly"}));
}

// getProfileJob takes the first key given: an id above 0, else a uuid, else a name.
TEST_P(ProfileJobDefinitionsTest, GetProfileJobChoosesIdThenUuidThenName) {
  const int a = store().insertProfileJob("A", "", "ua", 1.0, 1.0, "", "", 0);
  const int b = store().insertProfileJob("B", "", "ub", 1.0, 1.0, "", "", 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  struct Case {
    const char* label;
    int id;
    const char *name, *uuid;
    Rows expected;
  };
  // The arguments contradict each other so that the winner is visible: the id of A together with
  // the name and uuid of B must give A. The last case has a known name beside an unknown uuid and
  // gives no row, so an empty result does not lead on to the next key.
  const Case cases[] = {
      {"an id ignores uuid and name", a, "B", "ub", {std::to_string(a)}},
      {"a uuid before the name", -1, "A", "ub", {std::to_string(b)}},
      {"a name alone", 0, "B", "", {std::to_string(b)}},
      {"an unknown uuid", -1, "A", "none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(column(store().getProfileJob(c.id, c.name, c.uuid), 0), c.expected);
  }
  {
    LogCapture log;
    // With no key at all the result is null, and unlike a failing query this is not logged as an
    // error.
    EXPECT_EQ(store().getProfileJob(0, "", ""), nullptr);
    EXPECT_TRUE(log.atLevel(5).empty());
  }
  // Here the query by id fails instead of coming back empty. The uuid is empty and is passed over,
  // so the name decides and job B is returned, with one level-5 line for the failed query.
  forwarding().failCall("paramSelect");
  LogCapture log;
  EXPECT_EQ(column(store().getProfileJob(a, "B", ""), 0), Rows{std::to_string(b)})
      << "a failing query by id falls back to the name";
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

// Alert id and name together identify a property. Setting limit of alert 5 to 10 and then to 20
// leaves one row with 20, while alert 6 keeps its own limit of 30.
TEST_P(ProfileJobDefinitionsTest, AnAlertPropertyKeepsOneValuePerName) {
  EXPECT_TRUE(store().setProfileJobAlertProperty(1, 5, "limit", "10"));
  EXPECT_TRUE(store().setProfileJobAlertProperty(1, 5, "limit", "20"));
  EXPECT_TRUE(store().setProfileJobAlertProperty(1, 5, "mode", "hard"));
  EXPECT_TRUE(store().setProfileJobAlertProperty(1, 6, "limit", "30"));
  EXPECT_EQ(sorted(all(store().getProfileJobAlertProperties(5))),
            (Rows{"5|limit|20|1", "5|mode|hard|1"}));
  EXPECT_EQ(all(store().getProfileJobAlertProperties(6)), Rows{"6|limit|30|1"});
}

// Every insert with distinct values: each value reads back in its own column, in the catalogue's
// order, through the read of its table. '#' stands for the new id.
TEST_P(ProfileJobDefinitionsTest, EachInsertWritesEachValueInItsColumn) {
  // Pairs an insert with the read that should show its row, so a mistake in the column order of
  // either one appears as a difference.
  struct Case {
    const char* label;
    std::function<int(P&)> insert;  // the new id, 0 for a row without one, -1 on failure
    std::function<ReposDataAccessCursor*(P&)> read;
    std::string expected;
  };
  // Turns true into 0 and false into -1, so that one check for a negative result serves inserts
  // with and without an id.
  const auto ok = [](bool stored) { return stored ? 0 : -1; };
  // Values differ within a case, so two swapped columns cannot go unnoticed. The cases run in
  // order on tables that are not emptied, and one depends on this: "configuration found" passes an
  // empty description, finds the row of the case before it and therefore still reads d.
  const Case cases[] = {
      {"job", [](P& p) { return p.insertProfileJob("N", "D", "U", 1.5, 2.5, "cu", "eu", 9); },
       [](P& p) { return p.getProfileJobs(); }, "#|N|D|U|1.5|2.5|cu|eu|9"},
      {"key value", [&](P& p) { return ok(p.insertProfileJobKeyValue(11, "k", "v")); },
       [](P& p) { return p.getProfileJobKeyValues(11); }, "k|v|11"},
      {"configuration", [](P& p) { return p.insertProfileJobRDACfg(12, "n", "d", "m", "s", "l"); },
       [](P& p) { return p.getProfileJobRDACfgs(12); }, "#|n|d|m|s|l|12"},
      {"configuration found",
       [](P& p) { return p.insertProfileJobRDACfg(12, "n", "", "m", "s", "l"); },
       [](P& p) { return p.findProfileJobRDACfg(12, "n", "m", "s", "l"); }, "#|n|d|m|s|l|12"},
      {"source", [](P& p) { return p.insertProfileJobDSN(13, "n", "c", "t"); },
       [](P& p) { return p.getProfileJobDSNs(13); }, "#|n|c|t|13"},
      {"table",
       [](P& p) {
         // Arguments and columns are in different orders. Job 14 and the catalog are passed first
         // and third but are the last two columns; source 21 follows the new id directly.
         return p.insertProfileJobTable(14, 21, "cat", "sch", "tbl", "flt", "fe", "fs", 2, "fn",
                                        "dl", "tq", 3, 4, 5, "tr", 6, 7, "bom");
       },
       [](P& p) { return p.getProfileJobTables(21); },
       "#|21|tbl|sch|flt|fe|fs|2|fn|dl|tq|3|4|5|tr|6|7|bom|14|cat"},
      {"field", [](P& p) { return p.insertProfileJobField(15, 22, 31, "fld", "Y", 8); },
       [](P& p) { return p.getProfileJobFields(22, 31); }, "#|22|31|fld|Y|8||15"},
      {"field configuration",
       [&](P& p) { return ok(p.insertProfileJobFieldCfg(16, 41, "d", "c", "s", "t", "f", "ty")); },
       [](P& p) { return p.getProfileJobFieldCfgs(16, 41); }, "41|d|c|s|t|f|16|ty"},
      {"field metric",
       [&](P& p) { return ok(p.insertProfileJobFieldMetric(17, 23, 32, 51, "mn", "mv")); },
       [](P& p) { return p.getProfileJobFieldMetrics(23, 32, 51); }, "51|23|32|mn|mv|17"},
      {"field property",
       [&](P& p) { return ok(p.insertProfileJobFieldProperty(17, 24, 33, 52, "pn", "pv")); },
       [](P& p) { return p.getProfileJobFieldProperties(24, 33, 52); }, "52|24|33|pn|pv|17"},
      {"field link",
       [&](P& p) {
         // The catalog lc is the fourth argument and the last column, after the job's id.
         return ok(p.insertProfileJobFieldLink(18, 53, "ld", "lc", "ls", "lt", "ln", "P", "tx"));
       },
       [](P& p) { return p.getProfileJobFieldLinks(53, "P"); }, "53|ld|ls|lt|ln|P|tx|18|lc"},
      {"table metric", [](P& p) { return p.insertProfileJobTableMetric(19, 34, 61, "cm", "cu"); },
       [](P& p) { return p.getProfileJobTableMetrics(34); }, "#|34|cm|cu|19|61"},
      {"table metric mapping",
       [&](P& p) {
         // The ids are passed as job 20, 71, 35 and 62. In the row 71 and 35 lead, and 20 and 62
         // close it.
         return ok(
             p.insertProfileJobTableMetricFieldMap(20, 71, 35, 62, "cm", "in", "out", "fld", "I"));
       },
       [](P& p) { return p.getProfileJobTableMetricFieldMap(35, 71, "cm"); },
       "71|35|cm|in|out|fld|I|20|62"},
      {"table metric mapping, second order",
       [&](P& p) {
         // This insert takes the same kind of values in another order: the id that leads the row,
         // 72, is its fourth argument here and the second one above. A caller that mixes up the
         // two methods still compiles, because all four are plain numbers.
         return ok(p.insertProfileJobTableMetricFieldMap2(20, 36, 63, 72, "cm2", "in", "out", "fld",
                                                          "O"));
       },
       [](P& p) { return p.getProfileJobTableMetricFieldMaps(20, 36); },
       "72|36|cm2|in|out|fld|O|20|63"},
      {"table rule",
       [](P& p) { return p.insertProfileJobTableRule(21, 37, 64, "br", 1, 50, "bu"); },
       [](P& p) { return p.getProfileJobTableRules(37); }, "#|37|br|1|50|bu|21|64"},
      {"rules of the job",
       [](P& p) { return p.insertProfileJobTableRule(22, 38, 65, "b", 0, 1, "u"); },
       [](P& p) { return p.getProfileJobRules(22); }, "#|38|b|0|1|u|22|65"},
      {"table rule field",
       [&](P& p) { return ok(p.insertProfileJobTableRuleField(23, 73, 39, 66, "br", "fn", "bf")); },
       [](P& p) { return p.getProfileJobTableRuleFields(39, 66, 73); }, "73|39|br|fn|bf|23|66"},
      {"global metric", [&](P& p) { return ok(p.insertProfileJobGlobalMetric(24, "gm", "gv")); },
       [](P& p) { return p.getProfileJobGlobalMetrics(24); }, "gm|gv|24"},
      {"alert",
       [](P& p) {
         // As with tables and links, the catalog is passed near the front and read back as the
         // last column.
         return p.insertProfileJobAlert(25, "d", "c", "s", "t", "f", "fl", "de", "ru", "tx", "ty",
                                        "ui");
       },
       [](P& p) { return p.getProfileJobAlerts(25); }, "#|d|s|t|f|fl|de|ru|tx|ty|ui|25|c"},
      {"alert property", [&](P& p) { return ok(p.setProfileJobAlertProperty(26, 74, "an", "av")); },
       [](P& p) { return p.getProfileJobAlertProperties(74); }, "74|an|av|26"},
      {"chart",
       [](P& p) { return p.insertProfileJobChart(27, "d", "c", "s", "t", "f", "fl", "de", "tx"); },
       [](P& p) { return p.getProfileJobCharts(27); }, "#|d|s|t|f|fl|de|tx|27|c"},
      {"chart property",
       [&](P& p) { return ok(p.insertProfileJobChartProperty(28, 75, "cn", 4, "cv")); },
       [](P& p) { return p.getProfileJobChartProperties(75); }, "75|cn|4|cv|28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int id = c.insert(store());
    ASSERT_GE(id, 0);
    std::string expected = c.expected;
    const size_t at = expected.find('#');
    // The expected text can name the new id only after the insert has returned it. Rows without an
    // id have no '#' and are compared as they stand.
    if (at != std::string::npos) expected.replace(at, 1, std::to_string(id));
    // Comparing with a list of one row also fails if the read returns rows of another case, which
    // is why the cases use different parent ids.
    EXPECT_EQ(all(c.read(store())), Rows{expected});
  }

  // Both mapping inserts store the same row from the same values.
  ASSERT_TRUE(store().insertProfileJobTableMetricFieldMap(90, 1, 2, 3, "m", "i", "o", "f", "I"));
  // The numbers are turned round to suit this method: 1, 2, 3 in the call above become 2, 3, 1
  // here. Reading all columns by SQL then has to give two equal rows, and job 90 keeps them apart
  // from those of the cases above.
  ASSERT_TRUE(store().insertProfileJobTableMetricFieldMap2(90, 2, 3, 1, "m", "i", "o", "f", "I"));
  const Rows maps = query("SELECT * FROM " + table("JCMDMA") + " WHERE SU_ID=90");
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0], maps[1]);
}

// The reads with an optional filter, the inputs of a run's custom metric, the source tables of a
// job and the finds that answer through an out-argument.
TEST_P(ProfileJobDefinitionsTest, ReadsAndFindsSelectWhatTheirArgumentsSay) {
  // The first and third link are identical. Links are not looked up before they are inserted, so
  // both stay, and a read of 5 without a type gives P twice and R once.
  ASSERT_TRUE(store().insertProfileJobFieldLink(1, 5, "d", "c", "s", "t", "a", "P", ""));
  ASSERT_TRUE(store().insertProfileJobFieldLink(1, 5, "d", "c", "s", "t", "a", "R", ""));
  ASSERT_TRUE(store().insertProfileJobFieldLink(1, 5, "d", "c", "s", "t", "a", "P", ""));
  ASSERT_TRUE(store().insertProfileJobFieldLink(1, 6, "d", "c", "s", "t", "b", "P", ""));
  EXPECT_EQ(sorted(column(store().getProfileJobFieldLinks(5, ""), 5)), (Rows{"P", "P", "R"}));
  EXPECT_EQ(column(store().getProfileJobFieldLinks(5, "R"), 5), Rows{"R"});
  EXPECT_EQ(column(store().getProfileJobFieldLinks(7, ""), 5), Rows{});

  ASSERT_TRUE(store().insertProfileJobFieldCfg(1, 10, "d", "c", "s", "t", "f1", "N"));
  ASSERT_TRUE(store().insertProfileJobFieldCfg(1, 11, "d", "c", "s", "t", "f2", "N"));
  ASSERT_TRUE(store().insertProfileJobFieldCfg(2, 10, "d", "c", "s", "t", "f3", "N"));
  // A configuration of -1 stands for all of the job's configurations, so f1 and f2 come back and
  // f3 of job 2 does not.
  EXPECT_EQ(sorted(column(store().getProfileJobFieldCfgs(1, -1), 5)), (Rows{"f1", "f2"}));
  EXPECT_EQ(column(store().getProfileJobFieldCfgs(1, 11), 5), Rows{"f2"});
  EXPECT_TRUE(store().findProfileJobFieldCfgs(1, "d", "c", "s", "t", "f2"));
  // Field f2 is configured in job 1 only, so the same texts under job 2 must not be found.
  EXPECT_FALSE(store().findProfileJobFieldCfgs(2, "d", "c", "s", "t", "f2"));

  // Both metrics are called cm and differ by job, table and uid. A read that went by the name
  // would mix their inputs.
  const int seq = store().insertProfileJobTableMetric(1, 3, 61, "cm", "uid-A");
  const int other = store().insertProfileJobTableMetric(2, 4, 62, "cm", "uid-B");
  ASSERT_GT(seq, 0);
  ASSERT_GT(other, 0);
  for (const auto& [tableMetric, input, type] :
       {std::tuple{seq, "in1", "I"}, {seq, "out1", "O"}, {seq, "in2", "I"}, {other, "in3", "I"}}) {
    ASSERT_TRUE(store().insertProfileJobTableMetricFieldMap(1, tableMetric, 3, 61, "cm", input, "",
                                                            "", type));
  }
  // Of the three mappings of uid-A, out1 has type O and is left out; in3 belongs to the other
  // metric.
  EXPECT_EQ(sorted(column(store().getCustomMetricInputs("uid-A"), 0)), (Rows{"in1", "in2"}));
  EXPECT_EQ(column(store().getCustomMetricInputs("uid-none"), 0), Rows{});

  // A real source is needed here, unlike in the tests with made-up ids, because the read below
  // combines each table with the name, connection and description of its source.
  const int dsn = store().insertProfileJobDSN(1, "Sales", "conn", "desc");
  const int tableId = store().insertProfileJobTable(1, dsn, "cat", "sch", "T", "", "", "", 1,
                                                    "f.txt", "", "", 0, 0, 0, "", 0, 0, "");
  ASSERT_GT(tableId, 0);
  EXPECT_EQ(all(store().getProfileJobSourceTables(1)),
            Rows{"Sales|conn|cat|sch|T|f.txt|desc|" + std::to_string(tableId)});
  // Shared by two failed searches, one for an unknown name and one in another job. It must still
  // be -7 after both.
  int found = -7;
  EXPECT_FALSE(store().findProfileJobDSN(1, "Other", &found));
  EXPECT_FALSE(store().findProfileJobDSN(2, "Sales", &found));
  EXPECT_EQ(found, -7);
  EXPECT_TRUE(store().findProfileJobDSN(1, "Sales", &found));
  EXPECT_EQ(found, dsn);

  ASSERT_TRUE(store().insertProfileJobKeyValue(1, "k", "v1"));
  ASSERT_TRUE(store().insertProfileJobKeyValue(1, "k", "v2"));
  EXPECT_EQ(all(store().getProfileJobKeyValues(1)), (Rows{"k|v1|1", "k|v2|1"}))
      << "a repeated key is another row";

  // A part table's rows of one job, every column, in the table's order; not another job's, and
  // no other table.
  EXPECT_EQ(all(store().getProfileJobPartRows("JKEYVL", 1)), (Rows{"k|v1|1", "k|v2|1"}));
  // No field metric was inserted, so this part has no rows for job 1.
  EXPECT_EQ(column(store().getProfileJobPartRows("JFLDME", 1), 3), Rows{});
  EXPECT_EQ(sorted(column(store().getProfileJobPartRows("JFRDA", 2), 5)), Rows{"f3"});
  // Selects by job alone: the three links of 5 and the one of 6 come together, which makes three P
  // and one R.
  EXPECT_EQ(sorted(column(store().getProfileJobPartRows("JLNKFL", 1), 5)),
            (Rows{"P", "P", "P", "R"}));
  // Only the keys of part tables are accepted. The job table itself, a table of another kind, an
  // empty key and a key followed by SQL text all give null.
  for (const char* other : {"JSETUP", "RULE", "", "JKEYVL WHERE 1=1 OR SU_ID"}) {
    // The pointer wrapper releases the cursor if one is returned after all, so a failing check
    // does not leave it open.
    EXPECT_EQ(nullptr, ZrReleasePtr<ReposDataAccessCursor>(store().getProfileJobPartRows(other, 1)))
        << other;
  }
}

}  // namespace

// Each suite is instantiated by name; one left out here would compile, but its tests would not run
// on any engine.
ZR_STORE_TEST_ENGINES(ProfileJobDefinitionsTest);
ZR_STORE_TEST_ENGINES(ProfileJobLookupsTest);
