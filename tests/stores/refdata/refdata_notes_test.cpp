// Notes and publications: the rows the inserts write, the notes' filters, the publications with
// their domain's name and the notes on publications with their account's name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/stores/refdata/refdata_tree_fixture.h"

namespace {

class RefDataNotesTest : public RefDataTreeTest {
 protected:
  // Publications of Colours version 2 and 0 and of a domain that has no row; notes on the first
  // publication: "old" by bob a day after the clock, "new" by ann and a note on an item two days
  // after, "ghost" by an account that has no row; a note on a publication of Sizes in between.
  void seedNotes() {
    ASSERT_NO_FATAL_FAILURE(seed());
    RefDataRDAImpl& st = store();
    ASSERT_TRUE(st.insertPublication("pub", "TABLE", colours_, 2, "dsn1", "sch", &pub_));
    ASSERT_TRUE(st.insertPublication("zero", "VIEW", colours_, 0, "dsn2", "", &zero_));
    ASSERT_TRUE(
        st.insertPublication("orphan", "TABLE", colours_ + sizes_ + 100, 1, "dsn1", "", &orphan_));
    clock_.set(kTestClock + 1);
    ASSERT_TRUE(st.insertNote(colours_, "P", pub_, "USER_PUBS", "old", english_, bob_, &old_));
    ASSERT_TRUE(
        st.insertNote(colours_, "P", pub_, "USER_PUBS", "ghost", -1, ann_ + bob_ + 100, &ghost_));
    clock_.set(kTestClock + 1.5);
    ASSERT_TRUE(st.insertNote(sizes_, "P", -1, "USER_PUBS", "sizes", -1, ann_, &sizesNote_));
    clock_.set(kTestClock + 2);
    ASSERT_TRUE(st.insertNote(colours_, "P", pub_, "USER_PUBS", "new", german_, ann_, &new_));
    ASSERT_TRUE(st.insertNote(colours_, "I", itemA_, "RDDOIT", "item", -1, ann_, &itemNote_));
    clock_.set(kTestClock);
  }

  int pub_ = -1, zero_ = -1, orphan_ = -1;
  int old_ = -1, ghost_ = -1, sizesNote_ = -1, new_ = -1, itemNote_ = -1;
};

TEST_P(RefDataNotesTest, InsertsWriteWhatIsGivenAndLeaveOutWhatIsNot) {
  using S = RefDataRDAImpl;
  const std::string kNote = "DOMAINID, NOTETYPE, TABLKYID, TABLNAME, TEXT, LANGID, ACCTID, CRTDATE";
  const std::string kPublication = "PUBNAME, PUBTYPE, DOMAINID, VERSION, DSN, SCHEMANM";
  expectInsertsReadBack(
      *this,
      {
          {"note, every value", "RDNOTS", "ID", kNote,
           [](S& s, int* id) { return s.insertNote(1, "P", 7, "USER_PUBS", "text", 2, 3, id); },
           "1|P|7|USER_PUBS|text|2|3|" + kClock},
          {"note, nothing given", "RDNOTS", "ID", kNote,
           [](S& s, int* id) { return s.insertNote(-1, "", -1, "", "", -1, -1, id); },
           "NULL|NULL|NULL|NULL|NULL|NULL|NULL|" + kClock},
          {"publication of version 0", "RDPUBS", "ID", kPublication,
           [](S& s, int* id) { return s.insertPublication("p", "T", 1, 0, "d", "s", id); },
           "p|T|1|0|d|s"},
          {"publication, version -1 not written", "RDPUBS", "ID", kPublication,
           [](S& s, int* id) { return s.insertPublication("p", "", 1, -1, "", "", id); },
           "p|NULL|1|NULL|NULL|NULL"},
      });
}

TEST_P(RefDataNotesTest, NotesFilterOnEachGivenColumn) {
  ASSERT_NO_FATAL_FAILURE(seedNotes());
  const auto notes = [&](int domain, int key, const char* table, int account,
                         const ZrbDate& created) {
    return sorted(column(
        cursorRows(store().getNotes(-1, domain, kNone, key, table, kNone, -1, account, created)),
        0));
  };
  EXPECT_EQ(notes(-1, pub_, "USER_PUBS", -1, kNoDate), sorted({s(old_), s(ghost_), s(new_)}));
  EXPECT_EQ(notes(-1, itemA_, "RDDOIT", -1, kNoDate), std::vector<std::string>{s(itemNote_)});
  EXPECT_EQ(notes(-1, -1, "", ann_, ZrbDate(kTestClock + 2)), sorted({s(new_), s(itemNote_)}));
  EXPECT_EQ(notes(sizes_, -1, "", -1, kNoDate), std::vector<std::string>{s(sizesNote_)});
  EXPECT_TRUE(notes(-1, -1, "", -1, ZrbDate(kTestClock + 2.001)).empty());
  EXPECT_EQ(
      sorted(column(cursorRows(store().getNotes(-1, -1, "I", -1, "", "item", -1, -1, kNoDate)), 0)),
      std::vector<std::string>{s(itemNote_)});
  EXPECT_EQ(
      cursorRows(store().getNotes(new_, -1, kNone, -1, kNone, kNone, german_, -1, kNoDate)).size(),
      1u);
}

// Newest note first, by the note's own date: the accounts have one too, and bob's is the later.
TEST_P(RefDataNotesTest, PublicationNotesComeNewestFirstWithTheirAccount) {
  ASSERT_NO_FATAL_FAILURE(seedNotes());
  const std::vector<std::string> colours = cursorRows(store().getPublicationNotes(colours_));
  EXPECT_EQ(column(colours, 0), (std::vector<std::string>{s(new_), s(old_)}));
  // Every note column, then the account's name.
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[1], s(old_) + "|" + s(colours_) + "|P|" + s(pub_) + "|USER_PUBS|old|" +
                            s(english_) + "|" + s(bob_) + "|46001.25|bob");
  EXPECT_EQ(column(cursorRows(store().getPublicationNotes(-1)), 9),
            (std::vector<std::string>{"ann", "ann", "bob"}));
  EXPECT_EQ(column(cursorRows(store().getPublicationNotes(-1)), 5),
            (std::vector<std::string>{"new", "sizes", "old"}));
  EXPECT_TRUE(cursorRows(store().getPublicationNotes(colours_ + sizes_ + 100)).empty());
}

TEST_P(RefDataNotesTest, PublicationsAreListedWithTheirDomainsName) {
  ASSERT_NO_FATAL_FAILURE(seedNotes());
  const auto publications = [&](int id, const char* name, int domain, int version,
                                const char* dsn) {
    return sorted(
        cursorRows(store().getPublications(id, name, kNone, domain, version, dsn, kNone)));
  };
  const std::string pub = s(pub_) + "|pub|TABLE|" + s(colours_) + "|2|dsn1|sch|Colours";
  const std::string zero = s(zero_) + "|zero|VIEW|" + s(colours_) + "|0|dsn2||Colours";
  // The publication of a domain that has no row is not listed.
  EXPECT_EQ(publications(-1, "", -1, -1, ""), sorted({pub, zero}));
  EXPECT_EQ(publications(-1, "", -1, -1, "dsn1"), std::vector<std::string>{pub});
  EXPECT_EQ(publications(-1, "", -1, 0, ""), std::vector<std::string>{zero});
  EXPECT_EQ(publications(zero_, "zero", colours_, -1, ""), std::vector<std::string>{zero});
  EXPECT_TRUE(publications(pub_, "zero", -1, -1, "").empty());
  EXPECT_TRUE(publications(orphan_, "", -1, -1, "").empty());
}

ZR_REFDATA_TEST_ENGINES(RefDataNotesTest);

}  // namespace
