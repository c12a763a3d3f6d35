// Items and the item tree: the rows the inserts write, the plain queries' filters and the joined
// views of a version's tree.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/refdata/refdata_tree_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fault_injection.h"

namespace {

// Adds nothing to the tree fixture; it gives these tests a suite name of their own, which TEST_P
// and the instantiation at the end both need.
class RefDataItemsTest : public RefDataTreeTest {};

// Each case gives a label, the table, its id column, the columns to read back, the insert and the
// row expected as text. Empty strings and the negative ids passed for a parent, a language or an
// item attribute must come back as NULL, while 0 is a real value: account 0 and level 0 are
// stored. The two link tables have an empty id column, and their inserts ignore the id pointer.
TEST_P(RefDataItemsTest, InsertsWriteWhatIsGivenAndLeaveOutWhatIsNot) {
  using S = RefDataRDAImpl;
  const std::string kItem = "ITEMKEY, ITEMVAL, ENABLED, ACTIVE, SCOPE, ACCTID";
  // Follows the insert's own argument order, so insertItemVersion(2, 3, 1, "R/A", 7) reads back as
  // 2|3|1|R/A|7. CRTDATE comes last and is no argument: the expected rows take it from kClock.
  const std::string kNode = "DOMVERID, ITEMID, ITEMLVL, LINEAGE, PARNTID, CRTDATE";
  expectInsertsReadBack(
      *this,
      {
          {"item, every value", "RDDOIT", "ID", kItem,
           [](S& s, int* id) { return s.insertItem("k1", "one", "Y", "N", "G", 4, id); },
           "k1|one|Y|N|G|4"},
          {"item, account 0 and nothing else", "RDDOIT", "ID", kItem,
           [](S& s, int* id) { return s.insertItem("", "", "", "", "", 0, id); },
           "NULL|NULL|NULL|NULL|NULL|0"},
          {"value", "RDITAV", "ID", "VALUE, LANGID",
           [](S& s, int* id) { return s.insertItemAttributeValue("red", 3, id); }, "red|3"},
          {"value without language", "RDITAV", "ID", "VALUE, LANGID",
           [](S& s, int* id) { return s.insertItemAttributeValue("red", -1, id); }, "red|NULL"},
          {"node, every value", "RDITVR", "ID", kNode,
           [](S& s, int* id) { return s.insertItemVersion(2, 3, 1, "R/A", 7, id); },
           "2|3|1|R/A|7|" + kClock},
          {"root node: a negative parent is not written", "RDITVR", "ID", kNode,
           [](S& s, int* id) { return s.insertItemVersion(2, 3, 0, "", -4, id); },
           "2|3|0|NULL|NULL|" + kClock},
          {"item attribute", "RDDOIA", "ID", "ITVERID, ATTRIBID",
           [](S& s, int* id) { return s.insertItemAttribute(5, 6, id); }, "5|6"},
          {"item attribute in a version", "RDIAVR", "", "DOMVERID, ITEATTID",
           [](S& s, int*) { return s.insertItemAttributeVersion(2, 5); }, "2|5"},
          {"value in a version", "RDITVV", "", "DOMVERID, ITATVLID, ITEATTID",
           [](S& s, int*) { return s.insertItemAttributeValueVersion(2, 8, 5); }, "2|8|5"},
          {"value in a version, no item attribute", "RDITVV", "", "DOMVERID, ITATVLID, ITEATTID",
           [](S& s, int*) { return s.insertItemAttributeValueVersion(2, 8, -1); }, "2|8|NULL"},
      });
}

// In these queries -1, kNone and kNoDate leave a column out of the filter, but 0 filters: account
// 0 finds no item, although -1 in the same place finds all five. Given filters must hold together,
// so the id of item A with the key B finds nothing.
TEST_P(RefDataItemsTest, PlainQueriesFilterOnEachGivenColumn) {
  // A fatal failure inside seed() ends that function alone; the wrapper ends the test too, before
  // unset ids are used as filters.
  ASSERT_NO_FATAL_FAILURE(seed());
  RefDataRDAImpl& st = store();
  struct Case {
    const char* what;
    // Held as a function so that a query runs in its own turn of the loop, under its own trace,
    // and not while the table of cases is built.
    std::function<ReposDataAccessCursor*()> query;
    std::vector<std::string> ids;  // the first column of the rows, sorted
  };
  // Rows of the link tables start with the version id. The colour of A in version 2 has two
  // values, red and rot, so that case expects v2_ twice; duplicates are kept and count.
  const std::vector<Case> cases = {
      {"every item", [&] { return st.getItems(-1, kNone, kNone, kNone, kNone, kNone, -1); },
       sorted({s(itemR_), s(itemA_), s(itemB_), s(itemC_), s(itemD_)})},
      {"item by key and value",
       [&] { return st.getItems(-1, "B", "item B", "Y", "Y", kNone, ann_); },
       {s(itemB_)}},
      {"item by id and another key",
       [&] { return st.getItems(itemA_, "B", kNone, kNone, kNone, kNone, -1); },
       {}},
      {"items of account 0",
       [&] { return st.getItems(-1, kNone, kNone, kNone, kNone, kNone, 0); },
       {}},
      {"values in English", [&] { return st.getItemAttributeValues(-1, kNone, english_); },
       sorted({s(red2_), s(heavy2_), s(red1_)})},
      {"values red", [&] { return st.getItemAttributeValues(-1, "red", -1); },
       sorted({s(red2_), s(red1_)})},
      {"nodes of version 1",
       [&] { return st.getItemVersions(-1, v1_, -1, kNoDate, -1, kNone, -1); },
       sorted({s(nR1_), s(nA1_), s(nD1_)})},
      {"nodes of item A at level 1 under R of version 2",
       [&] { return st.getItemVersions(-1, -1, itemA_, kNoDate, 1, "R/A", nR2_); },
       {s(nA2_)}},
      {"nodes stamped at the clock",
       [&] { return st.getItemVersions(nD1_, -1, -1, ZrbDate(kTestClock), -1, kNone, -1); },
       {s(nD1_)}},
      {"nodes stamped a day later",
       [&] { return st.getItemVersions(-1, -1, -1, ZrbDate(kTestClock + 1), -1, kNone, -1); },
       {}},
      {"item attributes of node A in version 2", [&] { return st.getItemAttributes(-1, nA2_, -1); },
       sorted({s(iaColourA2_), s(iaWeightA2_)})},
      {"item attributes naming colour", [&] { return st.getItemAttributes(-1, -1, colour_); },
       sorted({s(iaColourA2_), s(iaColourA1_)})},
      {"attributes listed in version 2",
       [&] { return st.getItemAttributeVersions(v2_, -1); },
       {s(v2_)}},
      {"versions listing the weight",
       [&] { return st.getItemAttributeVersions(-1, iaWeightA2_); },
       {}},
      {"values linked to colour of A in version 2",
       [&] { return st.getItemAttributeValueVersions(-1, -1, iaColourA2_); },
       {s(v2_), s(v2_)}},
      {"version links of the value heavy",
       [&] { return st.getItemAttributeValueVersions(v2_, heavy2_, iaWeightA2_); },
       {s(v2_)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReposDataAccessCursor* cursor = c.query();
    // Null stands for a query that failed and an empty cursor for one that matched nothing, so the
    // cases expecting no ids still need this check.
    ASSERT_NE(cursor, nullptr);
    // Row order is not part of this test: the result is sorted, and expected lists with different
    // ids are sorted the same way.
    EXPECT_EQ(sorted(column(cursorRows(cursor), 0)), c.ids);
  }
}

// The seeded node D belongs to version 1 but has R of version 2 as its parent. That one crossing
// link tells a count by parent alone, which would give R of version 2 four children, from a count
// within the version, which gives three.
TEST_P(RefDataItemsTest, ChildrenAreCountedInTheirOwnVersion) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Takes the version first and the parent second, with -1 leaving either one open. Rows are
  // sorted as whole lines, so their order follows the node id at the start of the line.
  const auto children = [&](int version, int parent) {
    return sorted(cursorRows(store().getItemChildren(version, parent)));
  };
  // Node, parent, key, value, lineage, level, child count.
  const std::string a2 = s(nA2_) + "|" + s(nR2_) + "|A|item A|R/A|1|0";
  const std::string b2 = s(nB2_) + "|" + s(nR2_) + "|B|item B|R/B|1|0";
  const std::string c2 = s(nC2_) + "|" + s(nR2_) + "|C|item C|R/C|1|0";
  // A root has a null parent, which the cursor rows show as empty text, hence the two bars in a
  // row.
  const std::string r2 = s(nR2_) + "||R|item R|R|0|3";
  EXPECT_EQ(children(v2_, nR2_), sorted({a2, b2, c2}));
  EXPECT_EQ(children(v2_, -1), sorted({r2, a2, b2, c2}))
      << "D of version 1 hangs under R of version 2 but is not counted there";
  // R of version 1 counts A but not D, whose parent is the other root. The order 1, 0, 0 relies on
  // the root's line sorting first, that is, on its id coming before those of A and D as text.
  EXPECT_EQ(column(children(v1_, -1), 6), (std::vector<std::string>{"1", "0", "0"}));
  // Four nodes of version 2 and three of version 1.
  EXPECT_EQ(children(-1, -1).size(), 7u);
  // With the version left open, D does appear under R of version 2, unlike in the first check,
  // which asked for version 2.
  EXPECT_EQ(sorted(column(children(-1, nR2_), 0)), sorted({s(nA2_), s(nB2_), s(nC2_), s(nD1_)}));
  // An id beyond both roots, meant to match no node: an unknown parent gives an empty result and
  // not a failure.
  EXPECT_TRUE(children(v1_, nR2_ + nR1_ + 100).empty());

  // Every node of an item, or of a version.
  EXPECT_EQ(sorted(column(cursorRows(store().getVersionItems(itemA_, -1)), 6)),
            sorted({s(nA2_), s(nA1_)}));
  // This view orders its columns differently from the children's: item id first, then parent, key,
  // value, lineage and level, with the node id last. That is why node ids are read from column 6
  // here and keys from column 2.
  EXPECT_EQ(cursorRows(store().getVersionItems(itemA_, v1_)),
            std::vector<std::string>{s(itemA_) + "|" + s(nR1_) + "|A|item A|R/A|1|" + s(nA1_)});
  EXPECT_EQ(sorted(column(cursorRows(store().getVersionItems(-1, v1_)), 2)),
            (std::vector<std::string>{"A", "D", "R"}));
}

// A node without attributes still gets one row, with its value, attribute and language columns
// empty, and a node with several values gets a row for each. A of version 2 therefore takes three
// rows: red, rot and the weight without its value.
TEST_P(RefDataItemsTest, DomainItemsListEveryNodeWithEachAttachedAttribute) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Newest version number first, then items by key, attributes by id and values by language id.
  // The weight of A is not listed in version 2: its name shows, its value does not.
  const std::string tail2 = "|Colours|2";
  const std::string tail1 = "|Colours|1";
  // The checks below pick rows by position: 0 to 5 are version 2, 6 to 8 are version 1. A row
  // added here shifts those indexes and the begin() + 6.
  const std::vector<std::string> expected = {
      s(nA2_) + "|A|item A|" + s(nR2_) + "|red|colour|paint|English" + tail2,
      s(nA2_) + "|A|item A|" + s(nR2_) + "|rot|colour|paint|German" + tail2,
      s(nA2_) + "|A|item A|" + s(nR2_) + "||weight|mass|" + tail2,
      s(nB2_) + "|B|item B|" + s(nR2_) + "||||" + tail2,
      s(nC2_) + "|C|item C|" + s(nR2_) + "||||" + tail2,
      s(nR2_) + "|R|item R|||||" + tail2,
      s(nA1_) + "|A|item A|" + s(nR1_) + "|red|colour|paint|English" + tail1,
      s(nD1_) + "|D|item D|" + s(nR2_) + "||||" + tail1,
      s(nR1_) + "|R|item R|||||" + tail1,
  };
  // Compared without sorting, so the order of the rows is part of what is checked.
  EXPECT_EQ(cursorRows(store().getDomainItemsWithAttributes(colours_, -1)), expected);
  EXPECT_EQ(cursorRows(store().getDomainItemsWithAttributes(colours_, v1_)),
            std::vector<std::string>(expected.begin() + 6, expected.end()));
  EXPECT_TRUE(cursorRows(store().getDomainItemsWithAttributes(sizes_, -1)).empty());
  // Leaving the domain open gives the same number of rows, since the seeded nodes are all in the
  // one domain.
  EXPECT_EQ(cursorRows(store().getDomainItemsWithAttributes(-1, -1)).size(), expected.size());

  // By version number, whatever the version's id: only the attributes the version lists.
  ASSERT_NE(v2_, 2);
  // The second argument is the version number, not its id; the check above makes sure the two
  // differ, or a query mixing them up could pass. Row 2, the weight of A, is missing because
  // version 2 does not list it.
  EXPECT_EQ(sorted(cursorRows(store().getVersionItemsWithAttributes(colours_, 2))),
            sorted({expected[0], expected[1], expected[3], expected[4], expected[5]}));
  EXPECT_EQ(sorted(cursorRows(store().getVersionItemsWithAttributes(colours_, 1))),
            sorted({expected[6], expected[7], expected[8]}));
  EXPECT_TRUE(cursorRows(store().getVersionItemsWithAttributes(sizes_, 2)).empty());
}

// What counts is the link between a version and an item attribute, not the version the node itself
// belongs to.
TEST_P(RefDataItemsTest, ANodesAttributesAreThoseItsVersionLists) {
  ASSERT_NO_FATAL_FAILURE(seed());
  EXPECT_EQ(cursorRows(store().getItemVersionAttributes(nA2_, v2_)),
            std::vector<std::string>{s(colour_) + "|colour|paint|" + s(iaColourA2_)});
  EXPECT_TRUE(cursorRows(store().getItemVersionAttributes(nA2_, v1_)).empty());
  // Lists an attribute of a version 2 node in version 1. Just before this, the same node had no
  // attributes in version 1; afterwards it has the weight there.
  ASSERT_TRUE(store().insertItemAttributeVersion(v1_, iaWeightA2_));
  // By name: colour of A in version 1, then weight of A in version 2 listed in version 1.
  EXPECT_EQ(column(cursorRows(store().getItemVersionAttributes(-1, v1_)), 1),
            (std::vector<std::string>{"colour", "weight"}));

  // Attribute, every value column, the value link's item attribute, the language's code and id.
  const std::string colour = s(colour_) + "|colour|paint|";
  // Nine columns: three for the attribute, three for the value, then the item attribute, the
  // language code and the language id. When there is no value, the last six are empty.
  EXPECT_EQ(
      sorted(cursorRows(store().getItemAttributeValueDetails(nA2_, v2_))),
      sorted(
          {colour + s(red2_) + "|red|" + s(english_) + "|" + s(iaColourA2_) + "|EN|" + s(english_),
           colour + s(rot2_) + "|rot|" + s(german_) + "|" + s(iaColourA2_) + "|DE|" + s(german_)}));
  // Listed in version 1 but without a value there: one row with null value columns.
  EXPECT_EQ(cursorRows(store().getItemAttributeValueDetails(nA2_, v1_)),
            std::vector<std::string>{s(weight_) + "|weight|mass||||||"});
}

// An item and its node in one host transaction: the node is refused, so the host's commit fails
// and the item is gone with it.
TEST_P(RefDataItemsTest, AFailedNodeTakesItsItemAlongInTheHostsTransaction) {
  std::string error;
  // Makes the engine refuse inserts into the node table, while the item table still accepts them.
  ASSERT_TRUE(refuseStatements(dataAccess(), "RDITVR", StoreStatementKind::kInsert, &error))
      << error;
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  int item = -1;
  EXPECT_TRUE(store().insertItem("k", "v", "", "", "", -1, &item));
  // Starts at -5 and not at -1, so that a failed insert which reset the id to -1 would be noticed.
  int node = -5;
  EXPECT_FALSE(store().insertItemVersion(1, item, 0, "", -1, &node));
  EXPECT_EQ(node, -5);
  // The host asks for a commit and gets false because a statement inside the transaction failed.
  // The transaction is closed all the same, and the item row is gone although its own insert had
  // returned true.
  EXPECT_FALSE(store().endTransaction(true));
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(count("RDDOIT"), 0);
  EXPECT_EQ(count("RDITVR"), 0);
}

// A view over a table that is not there, or a value the engine refuses to bind: null, logged.
TEST_P(RefDataItemsTest, AFailedViewAnswersNull) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Stays in force until clear() below, so the query fails while its values are being bound.
  forwarding().failCall("bind");
  {
    // Kept in a block of its own, so that the entries of this failure are not counted with those
    // of the missing table.
    LogCapture log;
    EXPECT_EQ(store().getItemChildren(v2_, nR2_), nullptr);
    EXPECT_FALSE(log.atLevel(5).empty());
  }
  // Lifted before the table is dropped, so that the failures that follow come from the missing
  // table and not from the bind.
  forwarding().clear();
  run("DROP TABLE " + table("RDDOIT"));
  LogCapture log;
  EXPECT_EQ(store().getItemChildren(v2_, -1), nullptr);
  EXPECT_EQ(store().getDomainItemsWithAttributes(colours_, -1), nullptr);
  // Two failed queries, so at least one entry for each.
  EXPECT_GE(log.atLevel(5).size(), 2u);
}

// The TEST_P bodies above run only for the parameters a suite is instantiated with, here the test
// engines.
ZR_REFDATA_TEST_ENGINES(RefDataItemsTest);

}  // namespace
