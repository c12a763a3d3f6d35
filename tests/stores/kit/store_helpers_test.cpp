// The store-level pieces every store operation is written with, on a real repository: the
// transaction scope, the lookup by id, UUID or name, inserts with a counter id, row readers,
// cascades and the failure log.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "stores/kit/store_table.h"
#include "stores/kit/store_tables.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

// Tells find which column serves each kind of lookup. A column left out, as in kNoUuid below,
// takes that kind of lookup away.
constexpr StoreTable kFindResource{
    .key = kIMPRCS, .idColumn = "RCS_ID", .uuidColumn = "RCS_IDTY", .nameColumn = "RCS_NM"};
// The id is the first marker. insertWithId and insertUnlessFound are given the other three values
// and put the counter's id in front, while a plain exec has to supply all four in this order.
constexpr std::string_view kInsertResource =
    "INSERT INTO %s (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)";

// Fixture for the store's building blocks. store_ works through forwarding_, which records its
// statements and can fail a named call, while run and query set up and inspect the tables beside
// it.
class StoreHelpersTest : public ForwardedStoreTest<ProbeStore> {
 protected:
  StoreTables tables() const override { return {"IMPRCS", "IMPDEP", "FOLDER"}; }
  // Inserts resource rows (id, name, identity) directly.
  void seedResources(std::initializer_list<std::tuple<int, const char*, const char*>> rows) {
    // These inserts don't appear among the statements forwarding_ records, so tests can seed first
    // and still count exactly what the store ran.
    for (const auto& [id, name, identity] : rows) {
      const ZrbDatavar i(id), n(name), y(identity), t("Table");
      run("INSERT INTO " + table("IMPRCS") +
              " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)",
          {i, n, y, t});
    }
  }
  std::vector<std::string> resourceNames() {
    // The order by id makes the result comparable as a list; without it the engine could return
    // the rows in any order.
    return query("SELECT RCS_NM FROM " + table("IMPRCS") + " ORDER BY RCS_ID");
  }
  bool insertNamed(const char* name) {
    // The id is the number of rows plus 100: the first row gets 100, the next 101. This stays
    // unique as long as no earlier row is deleted, because with 100 gone and 101 left the count
    // would give 101 again. The name also serves as the identity.
    const ZrbDatavar id(static_cast<int>(resourceNames().size()) + 100), n(name), y(name),
        t("Table");
    return store_->exec(kInsertResource, kIMPRCS, {id, n, y, t});
  }
};

TEST_P(StoreHelpersTest, StatementTextsNameTablesColumnsAndConstants) {
  // Names replace the %s in the order listed: a table's column list, its full name, then a
  // constant taken as it stands. The ? is left for the parameter.
  const ZrbString text =
      store_->sqlText("SELECT %s FROM %s WHERE %s=?",
                      {SqlName::columnsOf(kIMPRCS), kIMPRCS, SqlName::constant("RCS_TYPE")});
  EXPECT_EQ(text.str(), "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM " +
                            table("IMPRCS") + " WHERE RCS_TYPE=?");
  // An id of -1 counts as absent, so the condition is dropped together with its WHERE.
  EXPECT_EQ(store_->selectAll(kIMPRCS).where("RCS_ID=?", ReposFilter::id(-1)).sql().str(),
            "SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT FROM " + table("IMPRCS"));
}

// Texts are kept once made: each format and list of names keeps its own text, also past the
// number of texts a store keeps, and a text asked for again is the same.
TEST_P(StoreHelpersTest, EachFormatAndNameListKeepsItsOwnText) {
  const std::string resources = table("IMPRCS");
  const std::string folders = table("FOLDER");
  // The first round makes the texts; the second asks for the same ones again, when some were kept
  // and others pushed out by the 300 columns. Both must give equal results.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int n = 0; n < 300; ++n) {
      const std::string column = "C" + std::to_string(n);
      ASSERT_EQ(store_->sqlText("SELECT %s FROM %s", {SqlName::constant(column), kIMPRCS}).str(),
                "SELECT " + column + " FROM " + resources);
    }
    // Same format and column as round n=1 above, but another table. A kept text found by format
    // and column alone would wrongly name IMPRCS here. Asking twice in a row then checks the
    // answer right after it was made.
    EXPECT_EQ(store_->sqlText("SELECT %s FROM %s", {SqlName::constant("C1"), kFOLDER}).str(),
              "SELECT C1 FROM " + folders);
    EXPECT_EQ(store_->sqlText("SELECT %s FROM %s", {SqlName::constant("C1"), kFOLDER}).str(),
              "SELECT C1 FROM " + folders);
    // Shares its first name with the texts above but has another format and one name more, so the
    // number of names must tell them apart too.
    EXPECT_EQ(store_
                  ->sqlText("SELECT %s, %s FROM %s",
                            {SqlName::constant("C1"), SqlName::constant("C2"), kIMPRCS})
                  .str(),
              "SELECT C1, C2 FROM " + resources);
    EXPECT_EQ(store_->sqlText("DELETE FROM %s", kIMPRCS).str(), "DELETE FROM " + resources);
  }
  // Without a data access there is no text.
  ProbeStore detached(nullptr);
  // A store without a data access can't resolve a table name, so the result is an empty text and
  // not a half-filled statement.
  EXPECT_TRUE(detached.sqlText("DELETE FROM %s", kIMPRCS).isEmpty());
}

// --- The transaction scope ------------------------------------------------------------------

TEST_P(StoreHelpersTest, AScopeCommitsWhenItsBodySucceedsAndRollsBackOtherwise) {
  EXPECT_TRUE(store_->inTransaction([&] { return insertNamed("kept"); }));
  // The insert stands before && so that it really runs; the body then answers false, which must
  // undo a row already written. With the operands swapped nothing would be inserted and the test
  // would prove nothing.
  EXPECT_FALSE(store_->inTransaction([&] { return insertNamed("undone") && false; }));
  EXPECT_EQ(resourceNames(), std::vector<std::string>{"kept"});
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(StoreHelpersTest, AFailedBeginRunsNothingAndEndsNothing) {
  // failCall makes the next call of that name fail once; later calls go through, which is why the
  // scope further down works without a reset.
  forwarding_->failCall("beginTransaction");
  bool ran = false;
  // The assignment also yields true, so the body would report success if it ran. A false answer
  // can therefore come only from the failed begin.
  EXPECT_FALSE(store_->inTransaction([&] { return ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(forwarding_->calls("endTransaction"), 0) << "a failed begin is not ended";
  EXPECT_FALSE(dataAccess().inTransaction());
  // The depth is still true: a following scope works as usual.
  EXPECT_TRUE(store_->inTransaction([&] { return insertNamed("after"); }));
  EXPECT_EQ(resourceNames(), std::vector<std::string>{"after"});
}

TEST_P(StoreHelpersTest, AFailedCommitIsAFailureAndKeepsNothing) {
  // The insert itself goes through and the refusal arrives at the commit, so a scope that trusted
  // its body's answer alone would report success here.
  refuseCommits("IMPRCS");
  LogCapture log;
  EXPECT_FALSE(store_->inTransaction([&] { return insertNamed("refused at commit"); }));
  EXPECT_TRUE(resourceNames().empty());
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5)) << "the store logs the data access's text";
}

TEST_P(StoreHelpersTest, AScopeInsideACallersTransactionIsUndoneByItsRollback) {
  // The caller's transaction is opened on the data access, outside the store. The scope inside
  // joins it: its true answer says that its own part succeeded, not that anything has been
  // committed.
  ASSERT_TRUE(dataAccess().beginTransaction(false, nullptr));
  EXPECT_TRUE(store_->inTransaction([&] { return insertNamed("inner"); }));
  EXPECT_TRUE(dataAccess().inTransaction()) << "the inner end does not commit";
  // Ending with false rolls back the outermost transaction and takes the inner scope's row with
  // it.
  ASSERT_TRUE(dataAccess().endTransaction(false));
  EXPECT_TRUE(resourceNames().empty());
}

// --- Cascades ---------------------------------------------------------------------------------

TEST_P(StoreHelpersTest, ACascadeRunsInOrderAndIsUndoneWholeWhenAStepFails) {
  seedResources({{1, "a", "A"}});
  const ZrbDatavar one(1), two(2);
  run("INSERT INTO " + table("IMPDEP") + " (RCS_ID, RCS_USED) VALUES (?,?)", {one, two});
  // Each step pairs a table with the column compared to the parameter, and the steps run in array
  // order. The dependencies go before the resource, so the refusal on IMPRCS strikes after the
  // first step has already deleted its row.
  constexpr CascadeTable kSteps[] = {{{kIMPDEP}, "RCS_ID"}, {{kIMPRCS}, "RCS_ID"}};
  refuse("IMPRCS", StoreStatementKind::kDelete);
  // The cascade's false answer becomes the body's, and that makes the scope roll back the first
  // step.
  EXPECT_FALSE(store_->inTransaction([&] { return store_->runCascade(kSteps, {one}); }));
  EXPECT_EQ(query("SELECT RCS_USED FROM " + table("IMPDEP")), std::vector<std::string>{"2"})
      << "the first step is undone with the failing second";
  EXPECT_EQ(resourceNames(), std::vector<std::string>{"a"});
}

TEST_P(StoreHelpersTest, ACascadeStopsAtTheFirstFailingStep) {
  constexpr CascadeTable kSteps[] = {{{kIMPDEP}, "RCS_ID"}, {{kIMPRCS}, "RCS_ID"}};
  const ZrbDatavar one(1);
  // Only the first statement is made to fail. A second step, if it were run, would succeed and
  // raise the count to 2, so a count of 1 shows that the cascade stopped.
  forwarding_->failCall("paramExec");
  EXPECT_FALSE(store_->runCascade(kSteps, {one}));
  EXPECT_EQ(forwarding_->calls("paramExec"), 1);
  forwarding_->clear();
  // execEach runs one format over several tables with the same parameters. The tables are empty
  // here: a delete that matches no row is still a success.
  EXPECT_TRUE(store_->execEach("DELETE FROM %s WHERE RCS_ID=?", {kIMPDEP, kIMPRCS}, {one}));
  EXPECT_EQ(forwarding_->calls("paramExec"), 2);
}

// --- Lookup by id, UUID or name -----------------------------------------------------------------

struct FindCase {
  const char* name;
  int id;
  const char* byName;
  const char* uuid;
  std::vector<std::string> names;  // RCS_NM of the rows found
};

// A suite of its own with the same fixture. Tests are not inherited from StoreHelpersTest, so it
// also needs its own engine line at the end of the file.
class StoreFindTest : public StoreHelpersTest {};

TEST_P(StoreFindTest, TheFirstGivenFilterDecides) {
  // Two rows share the name "first". A lookup by name gives two rows and one by id or UUID a
  // single row, so the number of rows shows which filter was used.
  seedResources({{1, "first", "U1"}, {2, "second", "U2"}, {3, "first", "U3"}});
  // An id of 0 or -1 and an empty UUID count as not given. An id that is given but unknown settles
  // the matter: id 9 finds nothing, although both the UUID and the name beside it would match.
  const FindCase cases[] = {
      {"id before uuid and name", 2, "first", "U3", {"second"}},
      {"uuid before name", 0, "second", "U3", {"first"}},
      {"name last", -1, "first", "", {"first", "first"}},
      {"an unknown id finds nothing", 9, "first", "U1", {}},
  };
  for (const FindCase& c : cases) {
    ReposDataAccessCursor* cursor = store_->find(kFindResource, c.id, c.byName, c.uuid);
    ASSERT_NE(cursor, nullptr) << c.name;
    EXPECT_EQ(cursorRows(cursor).size(), c.names.size()) << c.name;
  }
}

TEST_P(StoreFindTest, NothingGivenIsNullWithoutALogLine) {
  LogCapture log;
  EXPECT_EQ(store_->find(kFindResource, 0, "", ""), nullptr);
  // Null texts are treated like empty ones: no statement runs, and since the caller asked for
  // nothing, no error is logged.
  EXPECT_EQ(store_->find(kFindResource, 0, ZrbString(), ZrbString()), nullptr);
  EXPECT_EQ(forwarding_->calls("paramSelect"), 0);
  EXPECT_TRUE(log.atLevel(5).empty());
}

TEST_P(StoreFindTest, AFailingLookupIsLoggedAndAnsweredByTheName) {
  seedResources({{1, "first", "U1"}, {2, "second", "U2"}});
  LogCapture log;
  // The lookup by id fails as a statement, which is different from finding no row: a failure moves
  // on to the name, an empty result doesn't.
  forwarding_->failCall("paramSelect");
  // Id 1 belongs to "first" while the name given is "second", so the row returned reveals which of
  // the two lookups answered.
  std::vector<std::string> rows = cursorRows(store_->find(kFindResource, 1, "second", ""));
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_NE(rows.at(0).find("second"), std::string::npos);
  EXPECT_EQ(log.withPrefix("RL1584:", 5).size(), 1u) << "the failed first statement is logged";
  // The failed statement is recorded as well, so the second entry is the fallback by name.
  ASSERT_EQ(forwarding_->statements().size(), 2u);
  EXPECT_NE(forwarding_->statements().back().sql.find("RCS_NM=?"), std::string::npos);

  // Without a name there is nothing to fall back on.
  forwarding_->failCall("paramSelect");
  EXPECT_EQ(store_->find(kFindResource, 1, "", ""), nullptr);
}

TEST_P(StoreFindTest, ATableWithoutAUuidColumnGoesStraightToTheName) {
  seedResources({{1, "first", "U1"}});
  // uuidColumn is left unset on purpose. The UUID "U9" is still passed below and must be ignored,
  // not turned into a condition without a column.
  constexpr StoreTable kNoUuid{.key = kIMPRCS, .idColumn = "RCS_ID", .nameColumn = "RCS_NM"};
  EXPECT_EQ(cursorRows(store_->find(kNoUuid, 0, "first", "U9")).size(), 1u);
  // One statement means that no lookup by UUID was tried and failed on the way to the name.
  EXPECT_EQ(forwarding_->calls("paramSelect"), 1);
}

// --- Inserts with a counter id --------------------------------------------------------------

TEST_P(StoreHelpersTest, InsertsTakeTheirIdFromTheCounter) {
  const ZrbDatavar name("n"), identity("I"), type("Table");
  // Both start at -1, a value the counter doesn't give, so the ids checked below must have been
  // written by the inserts.
  int first = -1, second = -1;
  ASSERT_TRUE(
      store_->insertWithId("IMPRCS", kInsertResource, kIMPRCS, {name, identity, type}, &first));
  ASSERT_TRUE(
      store_->insertWithId("IMPRCS", kInsertResource, kIMPRCS, {name, identity, type}, &second));
  // The counter of a new repository starts at 1 and moves on by one. The two rows are otherwise
  // identical, so the id is all that separates them.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(query("SELECT RCS_ID FROM " + table("IMPRCS") + " ORDER BY RCS_ID"),
            (std::vector<std::string>{"1", "2"}));
}

TEST_P(StoreHelpersTest, AFailedIdOrStatementLeavesTheIdUntouched) {
  const ZrbDatavar name("n"), identity("I"), type("Table");
  // A value the counter never hands out, so a write to id on either failing path would show.
  int id = -7;
  forwarding_->failCall("getNextId");
  EXPECT_FALSE(
      store_->insertWithId("IMPRCS", kInsertResource, kIMPRCS, {name, identity, type}, &id));
  EXPECT_EQ(forwarding_->calls("paramExec"), 0) << "no statement without an id";
  refuse("IMPRCS", StoreStatementKind::kInsert);
  // This time the counter does give an id and the INSERT is refused. The id must still read -7, so
  // it may be handed to the caller only after the row is stored.
  EXPECT_FALSE(
      store_->insertWithId("IMPRCS", kInsertResource, kIMPRCS, {name, identity, type}, &id));
  EXPECT_EQ(id, -7);
}

// "Look up, else insert": what the lookup found decides, and a failed lookup does what the caller
// chose.
TEST_P(StoreHelpersTest, LookUpElseInsertFollowsTheLookupAndTheCallersChoice) {
  struct Case {
    const char* name;
    RowRead lookup;
    OnFailedLookup onFailedLookup;
    Stored stored;
    bool inserted;
  };
  // The caller's choice matters in one situation: after a failed lookup, kRefuse answers kFailed
  // and kInsert goes on to store the row. A row found or not found gives the same result under
  // either choice.
  const Case cases[] = {
      {"found", RowRead::kRow, OnFailedLookup::kInsert, Stored::kFound, false},
      {"found, refusing", RowRead::kRow, OnFailedLookup::kRefuse, Stored::kFound, false},
      {"not found", RowRead::kNoRow, OnFailedLookup::kRefuse, Stored::kInserted, true},
      {"failed lookup refused", RowRead::kError, OnFailedLookup::kRefuse, Stored::kFailed, false},
      {"failed lookup inserts", RowRead::kError, OnFailedLookup::kInsert, Stored::kInserted, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows stay from one case to the next, so each case is measured against the count just before
    // it.
    const size_t before = resourceNames().size();
    int id = -7;
    // The first argument is the key to lock, and the lookup is a callback that merely returns the
    // case's result, so a failed lookup can be played without breaking a statement.
    EXPECT_EQ(store_->insertUnlessFound(
                  {kIMPRCS, c.name}, c.onFailedLookup, [&] { return c.lookup; }, "IMPRCS",
                  kInsertResource, kIMPRCS, {c.name, c.name, "Table"}, &id),
              c.stored);
    EXPECT_EQ(resourceNames().size(), before + (c.inserted ? 1 : 0));
    // For a row that was found the id stays at -7: insertUnlessFound doesn't supply it, so a
    // caller who needs the found row's id has to take it from its own lookup.
    EXPECT_EQ(id > 0, c.inserted) << "the id is set only for a row inserted";
  }
  // A failed insert is a failure, whatever the lookup gave.
  refuse("IMPRCS", StoreStatementKind::kInsert);
  // A null id pointer is accepted from a caller who doesn't need the new id.
  EXPECT_EQ(store_->insertUnlessFound(
                {kIMPRCS, "x"}, OnFailedLookup::kInsert, [] { return RowRead::kNoRow; }, "IMPRCS",
                kInsertResource, kIMPRCS, {"x", "x", "Table"}, nullptr),
            Stored::kFailed);
}

// The lookup and the insert run under the key's lock in one transaction: a lock that cannot be
// taken runs neither, and a commit that fails leaves no row and is a failure.
TEST_P(StoreHelpersTest, LookUpElseInsertFailsWholeWithoutTheKeysLockOrCommit) {
  // The two failures strike at opposite ends. Without the lock nothing has run yet; at the commit
  // the lookup and the insert have both succeeded and must be undone.
  for (const char* failing : {"lockUntilTransactionEnds", "endTransaction(commit)"}) {
    SCOPED_TRACE(failing);
    forwarding_->failCall(failing);
    bool lookedUp = false;
    int id = -7;
    EXPECT_EQ(store_->insertUnlessFound(
                  {kIMPRCS, "locked"}, OnFailedLookup::kRefuse,
                  [&] {
                    lookedUp = true;
                    return RowRead::kNoRow;
                  },
                  "IMPRCS", kInsertResource, kIMPRCS, {"locked", "locked", "Table"}, &id),
              Stored::kFailed);
    // The lookup is expected in the commit case alone. Looking before the lock is held would let
    // another connection insert the same key between the lookup and the insert.
    EXPECT_EQ(lookedUp, std::string(failing) != "lockUntilTransactionEnds");
    EXPECT_EQ(resourceNames(), std::vector<std::string>{});
    EXPECT_FALSE(dataAccess().inTransaction());
  }
}

// A failure handed to the caller: its text in the caller's error, logged at the level given under
// the operation's own file and line.
TEST_P(StoreHelpersTest, AFailureWithATextFillsTheErrorAndLogsItAtItsLevel) {
  LogCapture log;
  ZrbString error;
  // The expected line is counted from here, so the call must stay directly below this one. A blank
  // line or a comment between them makes the test fail.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(store_->failWithText(error, ZrbString("no folder \"a\""), ZR_LOG_WARNING));
  EXPECT_EQ(error.str(), "no folder \"a\"");
  // Warnings are recorded at level 4. The call with no level, further down, is what produces the
  // first record at level 5.
  const std::vector<LogRecord> records = log.atLevel(4);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].file, "store_helpers_test.cpp");
  EXPECT_EQ(records[0].line, line);
  EXPECT_TRUE(log.atLevel(5).empty());
  EXPECT_FALSE(store_->failWithText(error, ZrbString("refused")));
  EXPECT_EQ(log.atLevel(5).size(), 1u) << "level 5 unless another is given";
}

// --- Row readers ------------------------------------------------------------------------------

TEST_P(StoreHelpersTest, ReadersTellRowNoRowAndErrorApart) {
  seedResources({{4, "four", "U4"}});
  const ZrbDatavar four(4), five(5);
  constexpr std::string_view kIdOf = "SELECT RCS_ID FROM %s WHERE RCS_ID=?";
  int value = -1;
  EXPECT_EQ(store_->readInt(kIdOf, kIMPRCS, {four}, &value), RowRead::kRow);
  EXPECT_EQ(value, 4);
  // Reset to a value no row holds, so the next check shows that a query without a row leaves the
  // output alone.
  value = -1;
  EXPECT_EQ(store_->readInt(kIdOf, kIMPRCS, {five}, &value), RowRead::kNoRow);
  EXPECT_EQ(value, -1);
  LogCapture log;
  forwarding_->failCall("paramSelect");
  EXPECT_EQ(store_->readInt(kIdOf, kIMPRCS, {four}, &value), RowRead::kError);
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5));
  // The injected failure was used up by readInt, so exists runs normally here and its answers
  // depend on the rows alone.
  EXPECT_TRUE(store_->exists(kIdOf, kIMPRCS, {four}));
  EXPECT_FALSE(store_->exists(kIdOf, kIMPRCS, {five}));
}

// The lookup of an id by a text, within the lookup's filter; a text long enough to be kept as a
// long-text reference (on PostgreSQL) is found whole.
TEST_P(StoreHelpersTest, AnIdIsLookedUpByItsTextAlsoWhenTheTextIsKeptLong) {
  // Neither a UUID nor a name column is set, because readIdByText is told by the caller which
  // column to search.
  constexpr StoreTable kResources{.key = kIMPRCS, .idColumn = "RCS_ID"};
  // Five characters past the larger of the engine's limit and 300: a limit of 255 gives 305
  // characters, one of 4000 gives 4005. The text is thus over the limit on every engine and never
  // shorter than 305.
  const std::string longText(std::max(dataAccess().getMaxTextLength(), 300) + 5, 'L');
  // Differs from longText in its very last character, so a comparison of beginnings would confuse
  // rows 3 and 4.
  const std::string longerText = longText + "M";
  for (const auto& [id, identity, type] :
       std::initializer_list<std::tuple<int, std::string, const char*>>{{1, "short", "Table"},
                                                                        {2, "short", "View"},
                                                                        {3, longText, "Table"},
                                                                        {4, longerText, "View"}}) {
    run("INSERT INTO " + table("IMPRCS") + " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)",
        {id, "n", identity, type});
  }
  struct Case {
    const char* name;
    std::string text;
    const char* type;
    RowRead read;
    int id;
  };
  // "short" is stored in rows 1 and 2, and the type filter picks between them: View gives 2. Where
  // no row matches, the id must keep the -1 it started with.
  const Case cases[] = {
      {"short, filtered", "short", "View", RowRead::kRow, 2},
      {"short, no row of the type", "short", "Proc", RowRead::kNoRow, -1},
      {"long", longText, "Table", RowRead::kRow, 3},
      {"long, of another type", longText, "View", RowRead::kNoRow, -1},
      {"longer, unfiltered", longerText, nullptr, RowRead::kRow, 4},
      {"a long text not stored", longText + "X", nullptr, RowRead::kNoRow, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = -1;
    // The longer overload adds a condition with its own parameters after the text; the shorter one
    // searches by the text alone.
    const RowRead read = c.type == nullptr
                             ? store_->readIdByText(kResources, "RCS_IDTY", ZrbString(c.text), &id)
                             : store_->readIdByText(kResources, "RCS_IDTY", ZrbString(c.text),
                                                    "RCS_TYPE=?", {c.type}, &id);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(id, c.id);
  }
  LogCapture log;
  forwarding_->failCall("paramSelect");
  int id = -1;
  EXPECT_EQ(store_->readIdByText(kResources, "RCS_IDTY", ZrbString("short"), &id), RowRead::kError);
  EXPECT_EQ(id, -1);
}

// The whole-text condition keeps the index-usable "=?" for a text shorter than the inline limit;
// a longer one lists the column's references whose texts equal it, so the same condition serves
// a read, an update and a delete. A reference that only shares the text's start is left out.
TEST_P(StoreHelpersTest, AWholeTextConditionServesReadsUpdatesAndDeletes) {
  const std::string longText(std::max(dataAccess().getMaxTextLength(), 300) + 5, 'L');
  const std::string sameStart = longText + "M";
  // Rows 2 and 4 hold the same long text, so one condition has to match more than one stored
  // reference; row 3 shares their start and must stay out.
  for (const auto& [id, identity] : std::initializer_list<std::pair<int, std::string>>{
           {1, "short"}, {2, longText}, {3, sameStart}, {4, longText}}) {
    run("INSERT INTO " + table("IMPRCS") + " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)",
        {id, "n", identity, "Table"});
  }
  // The last argument is a table alias placed before the column, for statements that join several
  // tables.
  EXPECT_EQ(store_->textCondition(kIMPRCS, "RCS_IDTY", ZrbString("short"), "a").sql,
            "a.RCS_IDTY=?");
  const auto idsOf = [&](const std::string& text) {
    ReposSqlBuilder query = store_->statement("SELECT RCS_ID FROM %s", kIMPRCS);
    // whereText returns the builder it was given, so the ordering can be appended after the
    // condition.
    store_->whereText(query, kIMPRCS, "RCS_IDTY", ZrbString(text)).append(" ORDER BY RCS_ID");
    return cursorRows(store_->select(query));
  };
  EXPECT_EQ(idsOf("short"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(idsOf(longText), (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(idsOf(sameStart), (std::vector<std::string>{"3"}));

  ReposSqlBuilder update = store_->statement("UPDATE %s", kIMPRCS);
  // The new name is set before the condition is added, because values are bound in marker order
  // and SET comes before WHERE in the text.
  update.set("RCS_NM=?", ZrbString("renamed"));
  int changed = 0;
  ASSERT_TRUE(
      store_->exec(store_->whereText(update, kIMPRCS, "RCS_IDTY", ZrbString(longText)), &changed));
  EXPECT_EQ(changed, 2);
  // Listed by id: rows 2 and 4 are renamed, while 1 and 3 keep "n".
  EXPECT_EQ(resourceNames(), (std::vector<std::string>{"n", "renamed", "n", "renamed"}));
  const auto deleteByIdentity = [&](const std::string& text) {
    ReposSqlBuilder remove = store_->statement("DELETE FROM %s", kIMPRCS);
    return store_->exec(store_->whereText(remove, kIMPRCS, "RCS_IDTY", ZrbString(text)));
  };
  EXPECT_TRUE(deleteByIdentity(longText));
  EXPECT_EQ(resourceNames(), (std::vector<std::string>{"n", "n"}));

  // References that cannot be read refuse the statement: nothing is deleted, and the delete fails.
  LogCapture log;
  // The condition for a long text first selects the matching references, so failing that read
  // stops the work before any DELETE is run. Row 3, which holds sameStart, would otherwise have
  // been removed.
  forwarding_->failCall("paramSelect");
  EXPECT_FALSE(deleteByIdentity(sameStart));
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5));
  EXPECT_EQ(resourceNames(), (std::vector<std::string>{"n", "n"}));
}

TEST_P(StoreHelpersTest, CountsReadOneInteger) {
  seedResources({{1, "a", "A"}, {2, "b", "B"}});
  int rows = -1;
  EXPECT_TRUE(store_->count("SELECT COUNT(*) FROM %s", kIMPRCS, {}, &rows));
  EXPECT_EQ(rows, 2);
  const ZrbDatavar none(9);
  // No row has id 9, so there is no integer to read. That is a failure and not a count of zero,
  // and rows keeps the 2 from the call above.
  EXPECT_FALSE(store_->count("SELECT RCS_ID FROM %s WHERE RCS_ID=?", kIMPRCS, {none}, &rows))
      << "a query without a row has no value";
  EXPECT_EQ(rows, 2);
}

// --- Prepared statements ----------------------------------------------------------------------

TEST_P(StoreHelpersTest, PreparedStatementsBindTheirParametersInOrder) {
  // Integer, text and date values are mixed in one list; the position in the list alone ties each
  // to its marker.
  ASSERT_TRUE(store_->preparedExec(
      store_->sqlText("INSERT INTO %s (RCS_ID, RCS_NM, RCS_IDTY, RCS_ADAT) VALUES (?,?,?,?)",
                      kIMPRCS),
      {7, StatementParam::text("seven", 255), "S7", ZrbDate(45000.5)}));
  // cursorRows joins a row's columns with "|", and the date comes back as the same real number,
  // 45000.5.
  EXPECT_EQ(
      cursorRows(store_->preparedSelect(
          store_->sqlText("SELECT RCS_ID, RCS_NM, RCS_ADAT FROM %s WHERE RCS_IDTY=?", kIMPRCS),
          {"S7"})),
      std::vector<std::string>{"7|seven|45000.5"});
  ASSERT_EQ(forwarding_->statements().size(), 2u);
  EXPECT_EQ(forwarding_->statements()[0].values,
            (std::vector<std::string>{"i:7", "s:seven", "s:S7", "r:45000.5"}))
      << "a date is bound as its real value";
  LogCapture log;
  // The failure comes at the preparation, before there is anything to bind or run; the caller gets
  // a null cursor and the log gets the reason.
  forwarding_->failCall("prepareStatement");
  EXPECT_EQ(store_->preparedSelect(store_->sqlText("SELECT RCS_ID FROM %s", kIMPRCS), {}), nullptr);
  EXPECT_TRUE(log.hasPrefix("RL1584:", 5));
}

// Booleans and dates reach every engine as the stores store them (1/0 and reals), also a SQLite
// file, which refuses boolean and date values (RL1313).
TEST_P(StoreHelpersTest, BooleansAndDatesAreBoundAsTheStoresKeepThem) {
  // Capturing starts before the inserts, so a refusal of a boolean or date value would be seen by
  // the last check.
  LogCapture log;
  ASSERT_TRUE(store_->exec("INSERT INTO %s (RCS_ID, RCS_NM, RCS_ADAT) VALUES (?,?,?)", kIMPRCS,
                           {true, "flagged", ZrbDate(45000.5)}));
  // A default-constructed date is null and is stored as such; it reads back as an empty column.
  // The booleans go into RCS_ID and return as 0 and 1, which puts this second row first in the
  // ordered result.
  ASSERT_TRUE(store_->exec("INSERT INTO %s (RCS_ID, RCS_NM, RCS_ADAT) VALUES (?,?,?)", kIMPRCS,
                           {false, "unflagged", ZrbDate()}));
  EXPECT_EQ(query("SELECT RCS_ID, RCS_NM, RCS_ADAT FROM " + table("IMPRCS") + " ORDER BY RCS_ID"),
            (std::vector<std::string>{"0|unflagged|", "1|flagged|45000.5"}));
  EXPECT_FALSE(log.hasPrefix("RL1313:"));
}

// --- Failures are logged with the operation's own file and line -------------------------------

TEST_P(StoreHelpersTest, FailuresAreLoggedWhereTheOperationStands) {
  LogCapture log;
  forwarding_->failCall("paramExec");
  const ZrbDatavar one(1);
  // As in the test of failWithText, the call has to stay on the very next line, or the expected
  // line number is wrong.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(store_->exec("DELETE FROM %s WHERE RCS_ID=?", kIMPDEP, {one}));
  const std::vector<LogRecord> records = log.withPrefix("RL1584:", 5);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].file, "store_helpers_test.cpp");
  EXPECT_EQ(records[0].line, line);
  // The logger is the store's own fixed name; the file and line are what lead to the operation
  // that failed.
  EXPECT_EQ(records[0].logger, "ZR.Repos.ReposAdmin.BaseRDA");
}

// One line per suite: a parameterized suite runs for the engines it is instantiated with, and the
// derived StoreFindTest gets nothing from its base's line.
ZR_STORE_TEST_ENGINES(StoreHelpersTest);
ZR_STORE_TEST_ENGINES(StoreFindTest);

}  // namespace
