// Accounts, roles, permission levels and the grants on domains, versions, items and attributes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/stores/refdata/refdata_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fault_injection.h"

namespace {

// Adds nothing to the store fixture. It gives these parameterised cases a suite name of their own,
// which the engine instantiation at the end of the file refers to.
class RefDataAccountsTest : public RefDataStoreTest {};

// Each entry names the case, the table, its id column, the columns to read back, the insert and
// the row expected, with values joined by '|'. Empty texts and negative ids must come back as
// NULL, while 0 is a real id and is kept, as the domain role row 16|0|18 shows. Ranks differ: -1
// alone means no rank, so -2 is written as it stands.
TEST_P(RefDataAccountsTest, InsertsWriteWhatIsGivenAndLeaveOutWhatIsNot) {
  using S = RefDataRDAImpl;
  // The order here fixes the order of the expected rows below. CRTDATE comes last and is no
  // argument of insertAccount, which is why the expected texts end in kClock even when nothing
  // else is given.
  const std::string kAccountColumns =
      "ACTNAME, ACTTYPE, AUTHSVR, EMAIL, PHONE, ADDRESS, NOTIFY, DEFROLID, CRTDATE";
  // The grant entries leave the id column empty and their lambdas ignore the id pointer, because
  // those inserts hand out no id. Their rows are recognised by their three values alone.
  expectInsertsReadBack(
      *this,
      {
          {"account, every value", "RDACTS", "ID", kAccountColumns,
           [](S& s, int* id) {
             // The 7 is the default role and reads back as DEFROLID. The next entry passes -3 in
             // the same place and expects NULL, so it is not just -1 that counts as not given.
             return s.insertAccount("ann", "user", "ldap", "ann@example.org", "555-0100",
                                    "1 Main Road", "weekly digest", 7, id);
           },
           "ann|user|ldap|ann@example.org|555-0100|1 Main Road|weekly digest|7|" + kClock},
          {"account, nothing but the id and the date", "RDACTS", "ID", kAccountColumns,
           [](S& s, int* id) { return s.insertAccount("", "", "", "", "", "", "", -3, id); },
           "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|" + kClock},
          {"role", "RDROLS", "ID", "ROLENAME, DESCRPTN, ROLETYPE",
           [](S& s, int* id) { return s.insertRole("editor", "edits values", "E", id); },
           "editor|edits values|E"},
          {"role, nothing but the id", "RDROLS", "ID", "ROLENAME, DESCRPTN, ROLETYPE",
           [](S& s, int* id) { return s.insertRole("", "", "", id); }, "NULL|NULL|NULL"},
          {"permission level", "RDOPRS", "ID", "PERMISON, DESCRPTN, POSITION",
           [](S& s, int* id) { return s.insertPermission("R", "Read", 2, id); }, "R|Read|2"},
          {"permission level ranked -2 keeps its rank", "RDOPRS", "ID",
           "PERMISON, DESCRPTN, POSITION",
           [](S& s, int* id) { return s.insertPermission("X", "", -2, id); }, "X|NULL|-2"},
          {"permission level ranked -1 has no rank", "RDOPRS", "ID", "PERMISON, DESCRPTN, POSITION",
           [](S& s, int* id) { return s.insertPermission("", "", -1, id); }, "NULL|NULL|NULL"},
          {"domain grant", "RDDOPR", "", "DOMAINID, ACCTID, PERMSID",
           [](S& s, int*) { return s.insertDomainPermission(1, 2, 3); }, "1|2|3"},
          {"domain grant without an account", "RDDOPR", "", "DOMAINID, ACCTID, PERMSID",
           [](S& s, int*) { return s.insertDomainPermission(1, -4, 3); }, "1|NULL|3"},
          {"version grant", "RDDVPR", "", "DOMVERID, ACCTID, PERMSID",
           [](S& s, int*) { return s.insertDomainVersionPermission(4, 5, 6); }, "4|5|6"},
          {"domain attributes grant", "RDDATP", "", "DOMAINID, ACCTID, PERMSID",
           [](S& s, int*) { return s.insertDomainAttributePermission(7, 8, 9); }, "7|8|9"},
          {"item grant", "RDITPR", "", "ITEMID, ACCTID, PERMSID",
           [](S& s, int*) { return s.insertItemPermission(10, 11, 12); }, "10|11|12"},
          {"item attribute grant", "RDITAP", "", "ITATTRID, ACCTID, PERMSID",
           [](S& s, int*) { return s.insertItemAttributePermission(13, 14, 15); }, "13|14|15"},
          {"domain role", "RDDACC", "", "DOMAINID, ACCTID, ROLEID",
           [](S& s, int*) { return s.insertDomainAccess(16, 0, 18); }, "16|0|18"},
      });
}

// A grant in which all three ids are negative has nothing to write. The store must answer false
// and log it without beginning a transaction or sending a statement, so there is nothing to undo
// afterwards. The version grant mixes -1, -2 and -3 to show that any negative id counts as not
// given.
TEST_P(RefDataAccountsTest, AGrantWithNothingGivenIsRefusedBeforeAnythingRuns) {
  // The lambdas only wrap the calls; no insert runs until the loop invokes it, after the recording
  // has been cleared and the log capture is in place.
  const std::vector<std::pair<const char*, std::function<bool()>>> grants = {
      {"RDDOPR", [&] { return store().insertDomainPermission(-1, -1, -1); }},
      {"RDDVPR", [&] { return store().insertDomainVersionPermission(-1, -2, -3); }},
      {"RDDATP", [&] { return store().insertDomainAttributePermission(-1, -1, -1); }},
      {"RDITPR", [&] { return store().insertItemPermission(-1, -1, -1); }},
      {"RDITAP", [&] { return store().insertItemAttributePermission(-1, -1, -1); }},
      {"RDDACC", [&] { return store().insertDomainAccess(-1, -1, -1); }},
  };
  for (const auto& [key, insert] : grants) {
    SCOPED_TRACE(key);
    // Forgets what the previous grant recorded, so the zero calls and the empty statement list
    // below speak for this insert alone.
    forwarding().clear();
    LogCapture log;
    EXPECT_FALSE(insert());
    EXPECT_TRUE(log.hasPrefix("RL1161:", 5));
    EXPECT_EQ(forwarding().calls("beginTransaction"), 0);
    EXPECT_TRUE(forwarding().statements().empty());
    EXPECT_TRUE(noTransactionOpen());
    EXPECT_EQ(count(key), 0);
  }
}

// The store writes every row of a table and set of given columns with one statement text it
// keeps: a row the engine refuses, a host transaction rolled back and a table with the same
// columns must each leave the next insert writing its own row into its own table.
TEST_P(RefDataAccountsTest, RowInsertsRunAgainAfterARefusedRowAndARollbackIntoTheirOwnTable) {
  std::string failure;
  // The condition narrows the refusal to the row named 'bad'. Every other account goes through the
  // same insert on the same table and must succeed.
  ASSERT_TRUE(refuseStatements(dataAccess(), "RDACTS", StoreStatementKind::kInsert, &failure,
                               "NEW.ACTNAME = 'bad'"))
      << failure;
  // Fills the same set of columns for each name, leaving out just the notification text, so these
  // rows can share one statement. The e-mail is derived from the name, bob giving bob@x, which
  // lets the checks below tell whether a row holds its own values or those of another.
  const auto insert = [&](const char* name, int* id) {
    return store().insertAccount(name, "user", "ldap", ZrbString(std::string(name) + "@x"), "1",
                                 "here", "", 2, id);
  };
  int ann = -1;
  ASSERT_TRUE(insert("ann", &ann)) << dataAccess().getLastError().str();
  int bad = -1;
  {
    LogCapture log;
    EXPECT_FALSE(insert("bad", &bad));
  }
  EXPECT_EQ(bad, -1) << "no id is handed out for a row that was not written";
  EXPECT_TRUE(noTransactionOpen());
  int bob = -1;
  // The first insert after the refusal. It would fail, or write stale values, if the kept
  // statement were left in a bad state by the failed run.
  ASSERT_TRUE(insert("bob", &bob))
      << "after the refused row: " << dataAccess().getLastError().str();

  // From here the caller owns the transaction, and the insert of carl has to join it instead of
  // committing by itself.
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  int carl = -1;
  ASSERT_TRUE(insert("carl", &carl));
  // Passing false rolls back, so carl is missing from the names checked below although his insert
  // answered true.
  ASSERT_TRUE(store().endTransaction(false));
  int dora = -1;
  ASSERT_TRUE(insert("dora", &dora)) << "after the rollback: " << dataAccess().getLastError().str();
  // A row with fewer columns given between two with all of them.
  int eve = -1;
  // The empty texts and the role -1 leave the name as the only value passed that is written, which
  // calls for a different statement text from the full rows on either side.
  ASSERT_TRUE(store().insertAccount("eve", "", "", "", "", "", "", -1, &eve));
  int fay = -1;
  // Back to the full set of columns, so the statement used for eve must not have replaced or
  // disturbed the one used for ann, bob and dora.
  ASSERT_TRUE(insert("fay", &fay));

  // A select without ORDER BY promises no order, hence the sorting. The list lacks bad, which was
  // refused, and carl, who was rolled back.
  EXPECT_EQ(sorted(rows("SELECT ACTNAME FROM " + table("RDACTS"))),
            (std::vector<std::string>{"ann", "bob", "dora", "eve", "fay"}));
  // Looking the row up by the id handed out proves that the id belongs to this row and not to a
  // neighbour.
  EXPECT_EQ(rowById("RDACTS", "ACTNAME, EMAIL, DEFROLID", "ID", bob),
            std::vector<std::string>{"bob|bob@x|2"});
  EXPECT_EQ(rowById("RDACTS", "ACTNAME, EMAIL, DEFROLID", "ID", dora),
            std::vector<std::string>{"dora|dora@x|2"});
  // The NULLs show that no e-mail or role bound for dora just before has leaked into this narrower
  // row.
  EXPECT_EQ(rowById("RDACTS", "ACTNAME, EMAIL, DEFROLID", "ID", eve),
            std::vector<std::string>{"eve|NULL|NULL"});
  EXPECT_EQ(rowById("RDACTS", "ACTNAME, EMAIL, DEFROLID", "ID", fay),
            std::vector<std::string>{"fay|fay@x|2"});
  // Carl is left out because his row was rolled back, and nothing here requires that his number
  // stay unused afterwards.
  const std::vector<int> ids = {ann, bob, dora, eve, fay};
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "each row its own id";

  // Two link tables with the same columns: each grant lands in the table it names.
  ASSERT_TRUE(store().insertDomainPermission(1, ann, 3));
  // Both tables have DOMAINID, ACCTID and PERMSID, so a statement kept by its columns alone would
  // send this row into RDDOPR. The insert after it returns to the first table to check the switch
  // in the other direction too.
  ASSERT_TRUE(store().insertDomainAttributePermission(4, ann, 6));
  ASSERT_TRUE(store().insertDomainPermission(7, bob, 9));
  const std::string a = std::to_string(ann);
  const std::string b = std::to_string(bob);
  EXPECT_EQ(sorted(rows("SELECT DOMAINID, ACCTID, PERMSID FROM " + table("RDDOPR"))),
            sorted({"1|" + a + "|3", "7|" + b + "|9"}));
  EXPECT_EQ(rows("SELECT DOMAINID, ACCTID, PERMSID FROM " + table("RDDATP")),
            std::vector<std::string>{"4|" + a + "|6"});
}

// The two accounts share only their server, so each other filter singles out one of them. Filters
// combine with AND: the name of bob with the id of ann finds nothing.
TEST_P(RefDataAccountsTest, AccountFiltersTakeTheIdLast) {
  int ann = -1;
  int bob = -1;
  ASSERT_TRUE(store().insertAccount("ann", "user", "ldap", "ann@x", "1", "here", "", -1, &ann));
  ASSERT_TRUE(store().insertAccount("bob", "admin", "ldap", "bob@x", "2", "there", "", -1, &bob));
  const std::string a = std::to_string(ann);
  const std::string b = std::to_string(bob);
  struct Case {
    const char* what;
    int id;
    // Passed to getAccounts in this order after the id. An empty text means that the column is not
    // filtered.
    const char *name, *type, *server, *email, *phone, *address;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"no filter", -1, "", "", "", "", "", "", {a, b}},
      {"name and id of one account", bob, "bob", "", "", "", "", "", {b}},
      {"name of one, id of the other", ann, "bob", "", "", "", "", "", {}},
      {"type", -1, "", "admin", "", "", "", "", {b}},
      {"server", -1, "", "", "ldap", "", "", "", {a, b}},
      {"e-mail and phone", -1, "", "", "", "ann@x", "1", "", {a}},
      {"address", -1, "", "", "", "", "", "there", {b}},
      {"id alone", ann, "", "", "", "", "", "", {a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> ids;
    for (const std::string& row : cursorRows(
             store().getAccounts(c.id, c.name, c.type, c.server, c.email, c.phone, c.address))) {
      // The id is the first value of a row, so a row such as "12|ann|user" is cut down to "12".
      ids.push_back(row.substr(0, row.find('|')));
    }
    // The ids are compared as text, so "10" sorts before "9". That does no harm, because the
    // expected list is sorted the same way.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> expected = c.ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
  }
  // The name is the first marker, the id the second.
  ASSERT_EQ(cursorRows(store().getAccounts(bob, "bob", "", "", "", "", "")).size(), 1u);
  // The recorder marks texts with "s:" and integers with "i:". Only the two filters given are
  // bound, and the id comes second although it is the first argument of the call.
  EXPECT_EQ(forwarding().statements().back().values, (std::vector<std::string>{"s:bob", "i:" + b}));
}

// Checks each lookup without filters, with one filter and with all of them, and also with filters
// that fit different rows. The last kind must find nothing, since no single row satisfies both.
TEST_P(RefDataAccountsTest, RolesAndPermissionLevelsFilterOnEachColumn) {
  int editor = -1;
  int reader = -1;
  ASSERT_TRUE(store().insertRole("editor", "edits", "E", &editor));
  ASSERT_TRUE(store().insertRole("reader", "reads", "R", &reader));
  EXPECT_EQ(cursorRows(store().getRoles(-1, "", "", "")).size(), 2u);
  EXPECT_EQ(cursorRows(store().getRoles(reader, "", "", "")),
            std::vector<std::string>{std::to_string(reader) + "|reader|reads|R"});
  EXPECT_EQ(cursorRows(store().getRoles(-1, "editor", "edits", "E")).size(), 1u);
  EXPECT_TRUE(cursorRows(store().getRoles(editor, "reader", "", "")).empty());

  int ranked = -1;
  int unranked = -1;
  ASSERT_TRUE(store().insertPermission("W", "Write", 3, &ranked));
  ASSERT_TRUE(store().insertPermission("N", "Negative", -2, &unranked));
  // A rank of -2 is a filter like any other value, in line with the insert that stores it. Only -1
  // stands for no filter on the rank.
  EXPECT_EQ(cursorRows(store().getPermissions(-1, "", "", -2)),
            std::vector<std::string>{std::to_string(unranked) + "|N|Negative|-2"});
  EXPECT_EQ(cursorRows(store().getPermissions(-1, "", "", -1)).size(), 2u) << "-1 filters nothing";
  EXPECT_EQ(cursorRows(store().getPermissions(ranked, "W", "Write", 3)).size(), 1u);
  EXPECT_TRUE(cursorRows(store().getPermissions(ranked, "N", "", -1)).empty());
}

// Each grant table answers only its own select, filtered on each of its columns.
TEST_P(RefDataAccountsTest, GrantSelectsReadTheirOwnTableOnEachColumn) {
  using Insert = std::function<bool(int, int, int)>;
  using Select = std::function<ReposDataAccessCursor*(int, int, int)>;
  // Pairs the insert and the select of one grant table. Both take the three ids in the order of
  // the table's columns, so a row can be looked up with the numbers that wrote it.
  struct Grant {
    const char* what;
    Insert insert;
    Select select;
  };
  RefDataRDAImpl& s = store();
  const std::vector<Grant> grants = {
      {"domain", [&](int a, int b, int c) { return s.insertDomainPermission(a, b, c); },
       [&](int a, int b, int c) { return s.getDomainPermissions(a, b, c); }},
      {"version", [&](int a, int b, int c) { return s.insertDomainVersionPermission(a, b, c); },
       [&](int a, int b, int c) { return s.getDomainVersionPermissions(a, b, c); }},
      {"domain attributes",
       [&](int a, int b, int c) { return s.insertDomainAttributePermission(a, b, c); },
       [&](int a, int b, int c) { return s.getDomainAttributePermissions(a, b, c); }},
      {"item", [&](int a, int b, int c) { return s.insertItemPermission(a, b, c); },
       [&](int a, int b, int c) { return s.getItemPermissions(a, b, c); }},
      {"item attribute",
       [&](int a, int b, int c) { return s.insertItemAttributePermission(a, b, c); },
       [&](int a, int b, int c) { return s.getItemAttributePermissions(a, b, c); }},
      {"domain role", [&](int a, int b, int c) { return s.insertDomainAccess(a, b, c); },
       [&](int a, int b, int c) { return s.getDomainAccess(a, b, c); }},
  };
  // Each table gets rows of its own numbers, so a select reading another table finds none.
  int base = 0;
  for (const Grant& grant : grants) {
    // Moves each table into its own hundred. The first one holds 101|102|103, 101|105|106 and
    // 104|102|106, so the offsets 1, 2 and 6 each occur in two rows and a filter on one column has
    // to find exactly those two.
    base += 100;
    ASSERT_TRUE(grant.insert(base + 1, base + 2, base + 3)) << grant.what;
    ASSERT_TRUE(grant.insert(base + 1, base + 5, base + 6)) << grant.what;
    ASSERT_TRUE(grant.insert(base + 4, base + 2, base + 6)) << grant.what;
  }
  // Starts over so that each grant meets the same base it was filled with; this relies on both
  // loops walking the list in the same order.
  base = 0;
  for (const Grant& grant : grants) {
    SCOPED_TRACE(grant.what);
    base += 100;
    // Takes offsets and adds the base, but passes a negative one on as -1, meaning no filter. With
    // base 200, n(1, -1, -1) selects with 201, -1, -1. Adding the base to -1 would turn it into
    // the filter 199.
    const auto n = [&](int a, int b, int c) {
      return cursorRows(
                 grant.select(a < 0 ? -1 : base + a, b < 0 ? -1 : base + b, c < 0 ? -1 : base + c))
          .size();
    };
    EXPECT_EQ(n(-1, -1, -1), 3u) << "no filter: every row of the table, none of the others";
    EXPECT_EQ(n(1, -1, -1), 2u);
    EXPECT_EQ(n(-1, 2, -1), 2u);
    EXPECT_EQ(n(-1, -1, 6), 2u);
    EXPECT_EQ(n(1, 2, 3), 1u);
    // The values 4, 5 and 6 all occur in the table, each in its own column, but never together in
    // one row. Joining the filters with OR would find rows here.
    EXPECT_EQ(n(4, 5, 6), 0u);
    EXPECT_EQ(cursorRows(grant.select(base + 1, base + 2, base + 3)),
              std::vector<std::string>{std::to_string(base + 1) + "|" + std::to_string(base + 2) +
                                       "|" + std::to_string(base + 3)});
  }
}

// The cases above are parameterised, so they run only for the engines this line instantiates them
// with.
ZR_REFDATA_TEST_ENGINES(RefDataAccountsTest);

}  // namespace
