// Notes and tasks on tables, notes on fields and the alerts of a run, on a SQLite file and on
// PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/scoped_test_clock.h"

namespace {

// Exercises the note, task and alert calls of the store by writing through store() and comparing
// what comes back, either from its list cursors or from raw rows read with query(). Most tests
// seed one or two runs with newRun() and hang their rows on the ids it returns. The expected note
// lists rely on the two categories that SetUp() inserts, because getTableNotes and getFieldNotes
// leave out a note whose category has no row. Rows are compared as text with '|' between the
// columns, so a change in column order breaks the expectations.
class ProfileNotesTest : public ProfileStoreTest {
 protected:
  StoreTables tables() const override {
    return tablesAnd({"TBLNOT", "FLDNOT", "NOTCAT", "ALERT", "ALPROP"});
  }
  void SetUp() override {
    ProfileStoreTest::SetUp();
    // A skip or fatal failure in the base SetUp() only returns from that function, so without this
    // check the inserts below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    run("INSERT INTO " + table("NOTCAT") + " (NCAT_ID, NCAT_DSC) VALUES (1, 'General')");
    run("INSERT INTO " + table("NOTCAT") + " (NCAT_ID, NCAT_DSC) VALUES (2, 'Quality')");
  }
  // A run of one source with two tables of two fields, without metrics.
  SeededRun newRun() {
    RunSeed seed;
    seed.metrics = false;
    seed.fields = {"ID", "NAME"};
    return seedRun(store(), seed);
  }
  // Returns the new id, or -1 if the insert did not set it. EXPECT is used because the ASSERT
  // macros cannot be used in a function that returns a value.
  int tableNote(int tableId, char type, const std::string& note, int category) {
    int id = -1;
    EXPECT_TRUE(store().insertTableNote(tableId, type, "ann", ZrbString(note), category, &id));
    return id;
  }
  int rowsOf(const char* key) {
    return std::stoi(query("SELECT COUNT(*) FROM " + table(key)).at(0));
  }
};

// Notes of two tables, a task among them and a note whose category is not in NOTCAT: which notes
// each filter lists, in which order; the type is bound, so a quote selects nothing.
TEST_P(ProfileNotesTest, TableNotesAreListedByTableTypeAndOrder) {
  // Fixes the date stored with each note. Both values used here, 45123.5 and 45124.25, are exact
  // in binary, so they can be compared as text.
  ScopedTestClock clock(45123.5);
  const SeededRun seeded = newRun();
  const int orders = seeded.tables[0], items = seeded.tables[1];
  const int first = tableNote(orders, 'N', "first", 1);
  clock.set(45124.25);
  const int task = tableNote(orders, 'T', "check prices", 2);
  const int other = tableNote(items, 'N', "other", 1);
  const int orphan = tableNote(orders, 'N', "no category", 99);

  // A table of -1 and a type of '\0' switch that filter off. The notes task and other share the
  // date 45124.25, so their expected order cannot come from the date alone.
  const struct {
    const char* what;
    int table;
    char type;
    // An int and not a bool, so that a case can pass 2 and show that only 1 reverses the order.
    int descending;
    std::vector<int> ids;
  } cases[] = {
      {"every table, every type", -1, '\0', 0, {first, task, other}},
      {"newest first", -1, '\0', 1, {other, task, first}},
      {"descending other than 1 is ascending", -1, '\0', 2, {first, task, other}},
      {"one table", orders, '\0', 0, {first, task}},
      {"notes only", orders, 'N', 0, {first}},
      {"tasks only", -1, 'T', 1, {task}},
      {"a quote as the type", -1, '\'', 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (int note : c.ids) expected.push_back(std::to_string(note));
    EXPECT_EQ(column(store().getTableNotes(c.table, c.type, c.descending), 0), expected) << c.what;
  }
  EXPECT_EQ(
      all(store().getTableNotes(orders, 'T', 0)),
      std::vector<std::string>{std::to_string(task) + "|check prices|ann|45124.25|Quality|2"});
  // Read from the table itself because the listed columns do not include the type.
  EXPECT_EQ(query("SELECT TN_TYPE, TN_DATE FROM " + table("TBLNOT") + " WHERE TN_ID=?", {first}),
            std::vector<std::string>{"N|45123.5"});

  // A note without its category is not listed, but can be deleted.
  EXPECT_TRUE(store().deleteTableNote(orphan));
  // The result tells whether the statement succeeded, not whether a row was removed.
  EXPECT_TRUE(store().deleteTableNote(orphan)) << "an id without a row";
  // Four notes were inserted and one was deleted; the repeated delete took no other row with it.
  EXPECT_EQ(rowsOf("TBLNOT"), 3);
}

TEST_P(ProfileNotesTest, FieldNotesAreListedByFieldAndOrder) {
  ScopedTestClock clock(45200.0);
  const SeededRun seeded = newRun();
  const int id = seeded.fields[0][0], name = seeded.fields[0][1];
  int first = -1, second = -1;
  ASSERT_TRUE(store().insertFieldNote(id, "ann", "keys look unique", 2, &first));
  ASSERT_TRUE(store().insertFieldNote(name, "", "", 1, &second));
  ASSERT_TRUE(store().insertFieldNote(name, "bob", "no out-argument", 1, nullptr));
  // The insert succeeds although category 42 has no row, but the lists below leave the note out.
  ASSERT_TRUE(store().insertFieldNote(name, "bob", "no category", 42, nullptr));

  EXPECT_EQ(
      all(store().getFieldNotes(id, 0)),
      std::vector<std::string>{std::to_string(first) + "|keys look unique|ann|45200|Quality|2"});
  EXPECT_EQ(column(store().getFieldNotes(name, 0), 1),
            (std::vector<std::string>{"", "no out-argument"}));
  // With -1 the notes of both fields are listed. The clock never moves in this test, so all dates
  // are equal and the expected order is the reverse of insertion.
  EXPECT_EQ(column(store().getFieldNotes(-1, 1), 1),
            (std::vector<std::string>{"no out-argument", "", "keys look unique"}));
  EXPECT_EQ(query("SELECT FN_USER FROM " + table("FLDNOT") + " WHERE FN_ID=?", {second}),
            std::vector<std::string>{""})
      << "the user is stored as given, never filled in";

  ASSERT_TRUE(store().deleteFieldNote(first));
  EXPECT_TRUE(all(store().getFieldNotes(id, 0)).empty());
}

// Tasks of a run: only type 'T', only on tables of the run's sources, whatever their category.
TEST_P(ProfileNotesTest, TheTasksOfARunAreListed) {
  const SeededRun run = newRun();
  const SeededRun later = newRun();
  tableNote(run.tables[1], 'T', "fix the prices", 1);
  tableNote(run.tables[1], 'N', "a note, not a task", 1);
  tableNote(run.tables[0], 'T', "a task without category", 77);
  tableNote(later.tables[0], 'T', "a task of another run", 1);

  // Both sides are sorted as text, so the order of the cursor is not checked. Text order can
  // differ from id order, as "10|" sorts before "9|", which is why expected is sorted too.
  std::vector<std::string> tasks = all(store().getTableNotesOfJob(run.job));
  std::sort(tasks.begin(), tasks.end());
  std::vector<std::string> expected = {std::to_string(run.tables[0]) + "|a task without category",
                                       std::to_string(run.tables[1]) + "|fix the prices"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tasks, expected);
  EXPECT_TRUE(all(store().getTableNotesOfJob(later.job + 100)).empty());
}

TEST_P(ProfileNotesTest, AlertsKeepEachValueInItsColumn) {
  const SeededRun seeded = newRun();
  int alert = -1;
  // Each text argument has its own value, so two swapped columns would show up in the comparisons
  // below.
  ASSERT_TRUE(store().insertAlert(seeded.job, "dsn", "catalog", "schema", "table", "field",
                                  "filter", "description", "rule > 1", "error", "Y", "BR", "uid-7",
                                  &alert));
  ASSERT_TRUE(store().insertAlert(seeded.job + 1, "other run", "", "", "", "", "", "", "", "", "N",
                                  "SM", "", nullptr));
  // The catalog is the third value passed to insertAlert but is selected last here, so it ends the
  // expected row.
  EXPECT_EQ(query("SELECT JOB_ID, AL_DSN, AL_SCHMA, AL_TBL, AL_FLD, AL_FILT, AL_DESC, AL_RULE, "
                  "AL_ERROR, AL_TF, AL_TYPE, AL_SRC_UID, AL_CAT FROM " +
                      table("ALERT") + " WHERE AL_ID=?",
                  {alert}),
            std::vector<std::string>{std::to_string(seeded.job) +
                                     "|dsn|schema|table|field|filter|description|rule > "
                                     "1|error|Y|BR|uid-7|catalog"});
  // Kept in a variable so that the column count can be checked before all() reads the rows. The 13
  // columns are the alert id and twelve values; the job id is not among them.
  ReposDataAccessCursor* alerts = store().getAlerts(seeded.job);
  ASSERT_NE(alerts, nullptr);
  EXPECT_EQ(alerts->getNumCols(), 13);
  EXPECT_EQ(all(alerts),
            std::vector<std::string>{std::to_string(alert) +
                                     "|dsn|catalog|schema|table|field|filter|description|rule > "
                                     "1|error|Y|BR|uid-7"});

  // Inserted in reverse alphabetical order, so the expected list shows sorting by name and not by
  // insertion.
  ASSERT_TRUE(store().insertAlertProperty(alert, "zeta", "last"));
  ASSERT_TRUE(store().insertAlertProperty(alert, "alpha", "first"));
  ASSERT_TRUE(store().insertAlertProperty(alert + 1000, "alpha", "an alert that is not there"));
  EXPECT_EQ(all(store().getAlertProperties(alert)),
            (std::vector<std::string>{"alpha|first", "zeta|last"}));
}

// The keyed inserts: an id that cannot be drawn and a row the table refuses store nothing and
// leave the caller's out-argument as it was.
TEST_P(ProfileNotesTest, AFailedKeyedInsertStoresNothing) {
  // The lambdas hide the different signatures, so one loop can put all three inserts through the
  // same two failures.
  const struct {
    const char* table;
    std::function<bool(ProfileRDAImpl&, int*)> insert;
  } inserts[] = {
      {"TBLNOT",
       [](ProfileRDAImpl& s, int* id) { return s.insertTableNote(1, 'N', "a", "n", 1, id); }},
      {"FLDNOT", [](ProfileRDAImpl& s, int* id) { return s.insertFieldNote(1, "a", "n", 1, id); }},
      {"ALERT",
       [](ProfileRDAImpl& s, int* id) {
         return s.insertAlert(1, "d", "c", "s", "t", "f", "fi", "de", "r", "e", "N", "SM", "u", id);
       }},
  };
  for (const auto& insert : inserts) {
    // A value that no insert is expected to produce, so any write to the out-argument shows.
    int id = -5;
    forwarding().failCall("getNextId");
    EXPECT_FALSE(insert.insert(store(), &id)) << insert.table;
    EXPECT_EQ(id, -5) << insert.table;
    refuse(insert.table, StoreStatementKind::kInsert);
    EXPECT_FALSE(insert.insert(store(), &id)) << insert.table;
    EXPECT_EQ(id, -5) << insert.table;
    // Counted after both attempts, so a row left by either of them would be found.
    EXPECT_EQ(rowsOf(insert.table), 0) << insert.table;
  }
}

// TEST_P bodies run only once their suite is instantiated with parameters, so a new test in this
// class needs no further registration.
ZR_STORE_TEST_ENGINES(ProfileNotesTest);

}  // namespace
