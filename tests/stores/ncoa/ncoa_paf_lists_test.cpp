// The reads of PAFs and of their party copies: the lists of the copies by PAF, group and id,
// newest first; the versions of a PAF in date order; the PAFs beside their list-owner copies; the
// search by form, list, owner or broker; and every filter value bound, the active flag held to 0
// or 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/repos_cache_cursor.h"
#include "tests/stores/ncoa/ncoa_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Lies before the date the fixture's clock starts with, so a copy made later can carry the older
// date.
constexpr double kEarlier = 45900.5;

// Ids as text, the form in which cursorRows gives the first column, so lists can be compared
// directly.
std::vector<std::string> ids(std::initializer_list<int> values) {
  std::vector<std::string> out;
  for (int value : values) out.push_back(std::to_string(value));
  return out;
}

class NcoaPafListsTest : public NcoaStoreFixture {
 protected:
  int paf(const ZrbString& listName = "list", const ZrbString& ncoaPaf = "form") {
    int id = -1;
    EXPECT_TRUE(store_->insertPAF("", "", "", 1, 1, ZrbDate(), 0, listName, ncoaPaf, &id));
    return id;
  }
  // The copy belongs to the given PAF; the name and the list owner's id are what the filters are
  // later tried on.
  int listOwnerCopy(int paf, const ZrbString& name = "owner", int listOwner = 5) {
    int id = -1;
    EXPECT_TRUE(store_->insertPAFListOwner(name, "", "", "", "", "", "", "", "", "", "", "", "", "",
                                           "", 1, "", "", ZrbDate(), ZrbDate(kNow), paf, listOwner,
                                           &id));
    return id;
  }
  int brokerCopy(int paf, const ZrbString& name) {
    int id = -1;
    EXPECT_TRUE(store_->insertPAFBroker(name, "", "", "", "", "", "", "", "", "", "", "", 2, "", "",
                                        ZrbDate(), ZrbDate(), paf, 7, &id));
    return id;
  }
  // The group is the HISTID that a row shares with the versions copied from it.
  int group(const char* key, const char* keyColumn, int id) {
    return std::stoi(tableRow(key, keyColumn, id)["HISTID"]);
  }
  // Only the active flag gets a value; the other arguments are passed empty or as -1.
  bool setActive(int paf, int active) {
    return store_->updatePAF(paf, ZrbString(), ZrbString(), ZrbString(), -1, -1, ZrbDate(), -1,
                             ZrbString(), active, ZrbString());
  }
};

// One table of party copies: how a copy is inserted, copied and listed.
struct PartyTable {
  const char* key;
  // Column with the copy's own id, used both to look up its group and to spell out the expected
  // WHERE clause.
  const char* keyColumn;
  std::function<int(NCOARDAImpl&, int paf)> insert;
  std::function<int(NCOARDAImpl&, int id)> copy;
  // Arguments are the copy's id, the PAF's id and the group, with -1 for a filter that is not
  // wanted.
  std::function<ReposDataAccessCursor*(NCOARDAImpl&, int, int, int)> list;
};

// The inserters capture e by value because they are called after this function has returned. Each
// of the three tables gets the same trio of functions, so one test can treat them alike.
std::vector<PartyTable> partyTables() {
  const ZrbString e("");
  return {
      {"NCOAPO", "PAF_LO",
       [=](NCOARDAImpl& s, int paf) {
         int id = -1;
         EXPECT_TRUE(s.insertPAFListOwner("o", e, e, e, e, e, e, e, e, e, e, e, e, e, e, 1, e, e,
                                          ZrbDate(), ZrbDate(), paf, 5, &id));
         return id;
       },
       [](NCOARDAImpl& s, int id) {
         int newId = -1;
         EXPECT_TRUE(s.copyPAFListOwner(id, &newId));
         return newId;
       },
       [](NCOARDAImpl& s, int c, int p, int h) { return s.getPAFListOwners(c, p, h); }},
      {"NCOAPL", "PAF_LIC",
       [=](NCOARDAImpl& s, int paf) {
         int id = -1;
         EXPECT_TRUE(s.insertPAFLicensee(e, "l", e, e, 1, e, e, e, e, e, e, e, ZrbDate(), ZrbDate(),
                                         paf, 6, &id));
         return id;
       },
       [](NCOARDAImpl& s, int id) {
         int newId = -1;
         EXPECT_TRUE(s.copyPAFLicensee(id, &newId));
         return newId;
       },
       [](NCOARDAImpl& s, int c, int p, int h) { return s.getPAFLicensees(c, p, h); }},
      {"NCOAPB", "PAF_BR",
       [=](NCOARDAImpl& s, int paf) {
         int id = -1;
         EXPECT_TRUE(s.insertPAFBroker("b", e, e, e, e, e, e, e, e, e, e, e, 2, e, e, ZrbDate(),
                                       ZrbDate(), paf, 7, &id));
         return id;
       },
       [](NCOARDAImpl& s, int id) {
         int newId = -1;
         EXPECT_TRUE(s.copyPAFBroker(id, &newId));
         return newId;
       },
       [](NCOARDAImpl& s, int c, int p, int h) { return s.getPAFBrokers(c, p, h); }},
  };
}

TEST_P(NcoaPafListsTest, PartyCopiesAreListedByPafGroupAndIdNewestFirst) {
  for (const PartyTable& t : partyTables()) {
    SCOPED_TRACE(t.key);
    // Three rows that the filters tell apart: version shares both PAF and group with first, while
    // other has its own PAF and its own group.
    const int first = t.insert(*store_, 1);
    const int version = t.copy(*store_, first);
    const int other = t.insert(*store_, 2);
    const int h = group(t.key, t.keyColumn, first);
    // Keeps the first column only, the copy's id.
    auto listed = [&](int copy, int pafId, int historyId) {
      return cursorRows(t.list(*store_, copy, pafId, historyId), {0});
    };
    EXPECT_EQ(listed(-1, -1, -1), ids({other, version, first}));
    EXPECT_EQ(listed(-1, 1, -1), ids({version, first}));
    EXPECT_EQ(listed(-1, -1, h), ids({version, first}));
    // Filters are combined with AND: PAF 2 exists and so does the group, but no copy belongs to
    // both.
    EXPECT_EQ(listed(-1, 2, h), ids({}));
    EXPECT_EQ(listed(first, -1, -1), ids({first}));
    EXPECT_EQ(listed(999, -1, -1), ids({}));
    // Has to stay the last listing, since the checks below read the most recent statement and
    // expect all three filters in it.
    EXPECT_EQ(listed(version, 1, h), ids({version}));
    // The PAF's value, then the group's, then the copy's, each bound to its own marker.
    const ForwardingDataAccess::Call& last = forwarding_->statements().back();
    // The order of binding differs from the order of the arguments: the copy's id is passed first
    // but bound last. With a version id of 2 in group 1, the values would be i:1, i:1, i:2.
    EXPECT_EQ(last.values, (std::vector<std::string>{"i:1", "i:" + std::to_string(h),
                                                     "i:" + std::to_string(version)}));
    EXPECT_NE(last.sql.find(" WHERE PAF_ID=? AND HISTID=? AND " + std::string(t.keyColumn) + "=?"),
              std::string::npos)
        << last.sql;
  }
}

TEST_P(NcoaPafListsTest, TheVersionsOfAPafComeInDateOrderOnTheEngineCursor) {
  const int original = paf();
  listOwnerCopy(original);
  // The copy dated kEarlier is made last, so id order and date order disagree; sorting by id would
  // give original, later, earlier and fail.
  int later = -1, earlier = -1;
  clock_.set(kLater);
  ASSERT_TRUE(store_->copyPAF(original, &later));
  clock_.set(kEarlier);
  ASSERT_TRUE(store_->copyPAF(original, &earlier));
  // Must not show up in the lists below, which ask for the first PAF's group only.
  paf();  // a group of its own
  const int h = group("NCOAPA", "PAF_ID", original);

  ReposCursorPtr ascending(store_->getPAFHistory(h, true));
  ASSERT_NE(ascending, nullptr);
  // The history comes straight from the data access; a ReposCacheCursor here would mean that the
  // rows had been gathered in memory first.
  EXPECT_EQ(dynamic_cast<ReposCacheCursor*>(ascending.get()), nullptr)
      << "the data access's own cursor, not a copy";
  EXPECT_EQ(cursorRows(ascending.release(), {0}), ids({earlier, original, later}));
  EXPECT_EQ(cursorRows(store_->getPAFHistory(h, false), {0}), ids({later, original, earlier}));
  // A group that does not exist gives no rows.
  EXPECT_EQ(cursorRows(store_->getPAFHistory(999, true), {0}), ids({}));
}

TEST_P(NcoaPafListsTest, PafsAreListedBesideEachOfTheirListOwnerCopies) {
  // A (with owner copy x) and its later version A2 (with y) share a group; B (with z) is in a
  // group of its own; C holds no list-owner copy.
  const int a = paf();
  const int x = listOwnerCopy(a, "Owner", 5);
  int a2 = -1;
  clock_.set(kLater);
  ASSERT_TRUE(store_->copyPAF(a, &a2));
  // A2 needs an owner copy of its own: copying a PAF does not bring along the one it had, as the
  // expected pairs show A2 with y alone.
  const int y = listOwnerCopy(a2, "Other", 6);
  const int b = paf();
  const int z = listOwnerCopy(b, "Owner", 5);
  // Without a list-owner copy C has nothing to be paired with, so it is missing from the full list
  // as well.
  const int c = paf();
  auto pair = [](int form, int owner) {
    return std::to_string(form) + "|" + std::to_string(owner);
  };
  struct Case {
    const char* name;
    int pafId, listOwnerId;
    // The owner name to filter by; the field called name is only the trace label.
    const char* name_;
    int active;
    // When true, the PAF's id stands for its whole group and the other filters narrow that group.
    bool sameHistory;
    std::vector<std::string> pairs;  // PAF_ID/PAF_LO, newest first
  };
  // In the case filtered by owner, A2 is given but A is listed: the group is A and A2, and only
  // A's copy belongs to list owner 5.
  const Case cases[] = {
      {"one PAF", a, -1, "", -1, false, {pair(a, x)}},
      {"every PAF, newest first", -1, -1, "", -1, false, {pair(b, z), pair(a2, y), pair(a, x)}},
      {"by list owner", -1, 5, "", -1, false, {pair(b, z), pair(a, x)}},
      {"by owner name", -1, -1, "Other", -1, false, {pair(a2, y)}},
      {"the group of A", a, -1, "", -1, true, {pair(a2, y), pair(a, x)}},
      {"the group of A2, filtered by owner", a2, 5, "", -1, true, {pair(a, x)}},
      {"a PAF without an owner copy", c, -1, "", -1, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ReposCursorPtr listed(
        store_->getPAFsWithListOwner(k.pafId, k.listOwnerId, k.name_, k.active, k.sameHistory));
    ASSERT_NE(listed, nullptr);
    // The 13 columns of the PAF come first, then the 24 of its list-owner copy, so column 13 is
    // the copy's id.
    EXPECT_EQ(listed->getNumCols(), 13 + 24);
    EXPECT_EQ(cursorRows(listed.release(), {0, 13}), k.pairs);
  }
  LogCapture log;
  // With the group asked for, null is the answer when no group can be found: no PAF given, a PAF
  // without an owner copy, or an unknown id. C gives an empty cursor without the flag but null
  // with it, and neither is logged as an error.
  EXPECT_EQ(store_->getPAFsWithListOwner(-1, -1, "", -1, true), nullptr);
  EXPECT_EQ(store_->getPAFsWithListOwner(c, -1, "", -1, true), nullptr);
  EXPECT_EQ(store_->getPAFsWithListOwner(999, -1, "", -1, true), nullptr);
  EXPECT_TRUE(log.atLevel(5).empty());
}

TEST_P(NcoaPafListsTest, TheActiveFilterIsHeldToZeroOrOneAndBound) {
  const int on = paf();
  listOwnerCopy(on);
  const int off = paf();
  listOwnerCopy(off);
  ASSERT_TRUE(setActive(off, 0));
  struct Case {
    int active;
    std::vector<std::string> listed;
    const char* bound;  // the flag's value as bound; null: no filter
  };
  // -1 means no filter, while other values are clamped: 2 is bound as 1 and -4 as 0.
  const Case cases[] = {{-1, ids({off, on}), nullptr},
                        {0, ids({off}), "i:0"},
                        {2, ids({on}), "i:1"},
                        {-4, ids({off}), "i:0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    EXPECT_EQ(cursorRows(store_->getPAFsWithListOwner(-1, -1, "", c.active, false), {0}), c.listed);
    // Copied at once, because the next read puts its own statement at the back.
    const ForwardingDataAccess::Call paired = forwarding_->statements().back();
    EXPECT_EQ(cursorRows(store_->findPAFs("", "", "", "", false, c.active), {0}), c.listed);
    const ForwardingDataAccess::Call found = forwarding_->statements().back();
    for (const ForwardingDataAccess::Call& call : {paired, found}) {
      // The marker has to be in the SQL exactly when a value is expected; one without the other
      // would break the statement.
      EXPECT_EQ(call.sql.find("a.ACTIVE=?") != std::string::npos, c.bound != nullptr) << call.sql;
      // Compares the whole list, so the flag is the only value bound.
      EXPECT_EQ(call.values, c.bound == nullptr ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.bound});
    }
  }
}

// Each PAF is joined with its owner copies and with its broker copies, and appears once per
// combination. A side without copies still counts once, unless a filter names that side.
TEST_P(NcoaPafListsTest, FindingPafsJoinsBothSidesAndFiltersEach) {
  // P holds two list-owner copies and three broker copies; Q none; R one list-owner copy.
  const int p = paf("LP", "NP");
  // Two owners and three brokers make 2 x 3 = 6 rows for P. Owner O1 alone leaves 1 x 3 = 3,
  // broker B2 alone 2 x 1 = 2, and O2 with B3 a single row.
  listOwnerCopy(p, "O1");
  listOwnerCopy(p, "O2");
  for (const char* name : {"B1", "B2", "B3"}) brokerCopy(p, name);
  clock_.set(kLater);
  const int q = paf("LQ", "NQ");
  const int r = paf("LR", "NR");
  listOwnerCopy(r, "O1");
  struct Case {
    const char* name;
    const char* ncoaPaf;
    const char* listName;
    const char* owner;
    const char* broker;
    std::map<std::string, int> timesListed;
  };
  // The ids as text, to serve as map keys in the cases and as expected rows at the end.
  const auto P = std::to_string(p), Q = std::to_string(q), R = std::to_string(r);
  const Case cases[] = {
      {"no filter: once per pair of copies", "", "", "", "", {{P, 6}, {Q, 1}, {R, 1}}},
      {"owner name: PAFs without an owner copy dropped", "", "", "O1", "", {{P, 3}, {R, 1}}},
      {"broker name alone", "", "", "", "B2", {{P, 2}}},
      {"owner and broker", "", "", "O2", "B3", {{P, 1}}},
      {"form id", "NR", "", "", "", {{R, 1}}},
      {"list name", "", "LQ", "", "", {{Q, 1}}},
      {"nothing matches", "NP", "LQ", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, int> times;
    for (const std::string& form :
         cursorRows(store_->findPAFs(c.ncoaPaf, c.listName, c.owner, c.broker, true, -1), {0}))
      ++times[form];
    EXPECT_EQ(times, c.timesListed);
  }
  // The broker's name filters outside the join of the PAFs with their owner copies.
  const ForwardingDataAccess::Call brokerOnly = [&] {
    ReposCursorPtr found(store_->findPAFs("", "", "", "B2", true, -1));
    return forwarding_->statements().back();
  }();
  // The first WHERE in the statement is the one on the broker's name, so the joined part before it
  // has none of its own.
  EXPECT_EQ(brokerOnly.sql.find(" WHERE "), brokerOnly.sql.find(" WHERE d.BUSNAME=?"))
      << brokerOnly.sql;
  EXPECT_EQ(brokerOnly.values, std::vector<std::string>{"s:B2"});
  // Oldest first, or newest first.
  const std::vector<std::string> ascending =
      cursorRows(store_->findPAFs("", "", "O1", "", true, -1), {0});
  const std::vector<std::string> descending =
      cursorRows(store_->findPAFs("", "", "O1", "", false, -1), {0});
  // P comes three times because O1 is joined with each of its three brokers; R has no broker copy
  // and comes once.
  EXPECT_EQ(ascending, (std::vector<std::string>{P, P, P, R}));
  EXPECT_EQ(descending, (std::vector<std::string>{R, P, P, P}));
}

TEST_P(NcoaPafListsTest, AReadWhoseValueCannotBeBoundIsNull) {
  // The row matches the filters used below, so a null cannot be put down to missing data.
  listOwnerCopy(paf());
  struct Case {
    const char* name;
    std::function<ReposDataAccessCursor*()> read;
    bool missingCursor;  // RL1161 logged besides the statement's error
  };
  // Each read passes one filter, since without a value there would be no bind call to fail.
  const Case cases[] = {
      {"party copies", [&] { return store_->getPAFListOwners(-1, 1, -1); }, false},
      {"PAFs with their owner", [&] { return store_->getPAFsWithListOwner(1, -1, "", -1, false); },
       true},
      {"search", [&] { return store_->findPAFs("form", "", "", "", true, -1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Planted anew in each pass, as the failure is meant for the next read only.
    forwarding_->failCall("bind");
    LogCapture log;
    EXPECT_EQ(c.read(), nullptr);
    EXPECT_FALSE(log.atLevel(5).empty());
    // Checked both ways: the party list must not log RL1161, while the other two reads must.
    EXPECT_EQ(log.hasPrefix("RL1161:", 5), c.missingCursor);
  }
}

// Instantiates the suite for the engines; a further suite in this file would need its own line.
ZR_NCOA_TEST_ENGINES(NcoaPafListsTest);

}  // namespace
