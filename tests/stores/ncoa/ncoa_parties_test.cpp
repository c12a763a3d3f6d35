// List owners, licensees and brokers: inserts that put each argument in its own column, reads by
// id and by broker type, deletes, and inserts that leave nothing behind when a step fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/ncoa/ncoa_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Checks the master records of the three party kinds through the store's own cursors, comparing
// column names as well as values, and looks at the tables directly for what deletes and failures
// leave. The helpers insert a party with mostly empty texts and return its new id; they report a
// failure without ending the test. Store calls run either alone, where each insert commits its own
// work, or inside a transaction opened by the test, where the outer end decides. Faults are
// planted before the call they should hit.
class NcoaPartiesTest : public NcoaStoreFixture {
 protected:
  int listOwner(const ZrbString& name, int coopDb = 0, ZrbDate signDate = ZrbDate()) {
    int id = -1;
    EXPECT_TRUE(store_->insertListOwner(name, "", "", "", "", "", "", "", "", "", "", "", "", "",
                                        "", coopDb, "", "", signDate, &id));
    return id;
  }
  int broker(const ZrbString& name, int type) {
    int id = -1;
    EXPECT_TRUE(store_->insertBroker(name, "", "", "", "", "", "", "", "", "", "", "", type, "", "",
                                     ZrbDate(), &id));
    return id;
  }
};

// One insert of a party and the row it must read back as, column by column in catalogue order
// (the key column shows as "id").
struct PartyCase {
  const char* name;
  std::function<bool(NCOARDAImpl&, int*)> insert;
  // Returns a cursor that the caller has to take over; the test wraps it in a ReposCursorPtr at
  // once.
  std::function<ReposDataAccessCursor*(NCOARDAImpl&, int)> read;
  // Checked against the cursor's own names, so a reordered select list fails even when the values
  // happen to agree.
  std::vector<std::string> columns;
  std::vector<std::string> values;
};

// The dates are captured by copy, since the lambdas run after this function has returned.
std::vector<PartyCase> partyCases() {
  const ZrbDate signedOn(kSigned);
  return {
      {"list owner: NAICS seventh, COOPDB 5 held to 1",
       [=](NCOARDAImpl& s, int* id) {
         // a7 is seventh in the call but twelfth in the row, behind a11. MODDATE has no argument:
         // the insert stamps it with the clock's 46000.5.
         return s.insertListOwner("a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10",
                                  "a11", "a12", "a13", "a14", "a15", 5, "a17", "a18", signedOn, id);
       },
       [](NCOARDAImpl& s, int id) { return s.getListOwner(id); },
       {"LO_ID",  "BUSNAME", "ADDR",    "CITY",   "STATE",    "ZIP",      "TELNO",
        "MAILID", "EMAIL",   "PARNAME", "MKTGNM", "NAICS",    "CUSTM1",   "CUSTM2",
        "CUSTM3", "WEBSITE", "COOPDB",  "SIGNNM", "SIGNTITL", "SIGNDATE", "MODDATE"},
       {"id", "a1",  "a2",  "a3",  "a4",  "a5", "a6",  "a8",  "a9",       "a10",    "a11",
        "a7", "a12", "a13", "a14", "a15", "1",  "a17", "a18", "45000.25", "46000.5"}},
      {"list owner: COOPDB -3 held to 0, a null date and null texts stay NULL",
       [](NCOARDAImpl& s, int* id) {
         // These are null strings, not empty ones, and must come back as NULL. A negative COOPDB
         // becomes 0, where the 5 above becomes 1.
         const ZrbString none;
         return s.insertListOwner("b1", none, none, none, none, none, none, none, none, none, none,
                                  none, none, none, none, -3, none, none, ZrbDate(), id);
       },
       [](NCOARDAImpl& s, int id) { return s.getListOwner(id); },
       {"LO_ID",  "BUSNAME", "ADDR",    "CITY",   "STATE",    "ZIP",      "TELNO",
        "MAILID", "EMAIL",   "PARNAME", "MKTGNM", "NAICS",    "CUSTM1",   "CUSTM2",
        "CUSTM3", "WEBSITE", "COOPDB",  "SIGNNM", "SIGNTITL", "SIGNDATE", "MODDATE"},
       {"id",   "b1",   "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",   "NULL",
        "NULL", "NULL", "NULL", "NULL", "NULL", "0",    "NULL", "NULL", "NULL", "46000.5"}},
      {"licensee: LTYPE -3 kept",
       [=](NCOARDAImpl& s, int* id) {
         // LTYPE is stored as given, with no holding to 0 or 1 as for COOPDB.
         return s.insertLicensee("c1", "c2", "c3", "c4", -3, "c6", "c7", "c8", "c9", "c10", "c11",
                                 "c12", signedOn, id);
       },
       [](NCOARDAImpl& s, int id) { return s.getLicensee(id); },
       {"LIC_ID", "NCOAID", "BUSNAME", "TELNO", "TIN", "LTYPE", "EMAIL", "FAX", "CUSTM1", "CUSTM2",
        "CUSTM3", "SIGNNM", "SIGNTITL", "SIGNDATE", "MODDATE"},
       {"id", "c1", "c2", "c3", "c4", "-3", "c6", "c7", "c8", "c9", "c10", "c11", "c12", "45000.25",
        "46000.5"}},
      {"broker: BRTYPE thirteenth",
       [=](NCOARDAImpl& s, int* id) {
         // The type 13 comes after d12 in the call but between d9 and d10 in the row.
         return s.insertBroker("d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
                               "d12", 13, "d14", "d15", signedOn, id);
       },
       [](NCOARDAImpl& s, int id) { return s.getBroker(id); },
       {"BR_ID", "BUSNAME", "ADDR", "CITY", "STATE", "ZIP", "TELNO", "FAX", "EMAIL", "NAICS",
        "BRTYPE", "CUSTM1", "CUSTM2", "CUSTM3", "SIGNNM", "SIGNTITL", "SIGNDATE", "MODDATE"},
       {"id", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "13", "d10", "d11", "d12",
        "d14", "d15", "45000.25", "46000.5"}},
  };
}

TEST_P(NcoaPartiesTest, EveryArgumentReadsBackInItsOwnColumn) {
  for (const PartyCase& party : partyCases()) {
    SCOPED_TRACE(party.name);
    int id = -1;
    ASSERT_TRUE(party.insert(*store_, &id));
    ASSERT_GT(id, 0);
    ReposCursorPtr row(party.read(*store_, id));
    ASSERT_NE(row, nullptr);
    // The names are read first, because release() below empties the pointer.
    EXPECT_EQ(columnNames(*row), party.columns);
    std::vector<std::string> expected = party.values;
    // The key is the first column in each case, so the new id replaces the "id" placeholder there.
    expected[0] = std::to_string(id);
    std::string joined;
    // Builds the form cursorRows returns, one string per row with | between the values.
    for (const std::string& value : expected) joined += (joined.empty() ? "" : "|") + value;
    // Comparing with a list of one string also proves that the read by id returns a single row.
    // cursorRows takes the cursor over, hence release().
    EXPECT_EQ(cursorRows(row.release()), std::vector<std::string>{joined});
  }
}

TEST_P(NcoaPartiesTest, ATextLongerThanItsColumnReadsBackWhole) {
  const std::string name(300, 'n');
  const int id = listOwner(ZrbString(name));
  ReposCursorPtr row(store_->getListOwner(id));
  ASSERT_NE(row, nullptr);
  // The cursor starts before the first row, so next() has to succeed before a value can be read.
  ASSERT_EQ(row->next(), kReposCursorRow);
  // Columns count from 0: 0 is LO_ID and 1 is BUSNAME.
  EXPECT_EQ(row->getString(1).str(), name);
}

TEST_P(NcoaPartiesTest, ReadsByIdAllAndByBrokerType) {
  const int first = listOwner("first");
  const int second = listOwner("second");
  EXPECT_EQ(second, first + 1) << "consecutive ids from the NCOALO counter";
  // For getListOwner the id -1 means all rows, while -2 is just an id that matches nothing.
  // Compare getBrokersByType below, where -1 has no such meaning.
  EXPECT_EQ(cursorRows(store_->getListOwner(-1)).size(), 2u);
  EXPECT_TRUE(cursorRows(store_->getListOwner(-2)).empty());
  EXPECT_EQ(cursorRows(store_->getListOwner(second)).size(), 1u);

  const int typeTwo = broker("two", 2);
  broker("three", 3);
  const int otherTwo = broker("other two", 2);
  const int minusOne = broker("minus one", -1);
  std::vector<int> ids;
  // Each row starts with the broker's id, so the text up to the first | is the number to collect.
  for (const std::string& row : cursorRows(store_->getBrokersByType(2)))
    ids.push_back(std::stoi(row.substr(0, row.find('|'))));
  // Sorted because the test does not rely on the order in which the brokers are returned; the
  // expected ids are already ascending.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{typeTwo, otherTwo}));
  const std::vector<std::string> byMinusOne = cursorRows(store_->getBrokersByType(-1));
  ASSERT_EQ(byMinusOne.size(), 1u) << "-1 is a type like any other";
  // The closing | makes sure the name ends there and is not just a prefix of a longer one.
  EXPECT_TRUE(byMinusOne[0].starts_with(std::to_string(minusOne) + "|minus one|"));
  EXPECT_TRUE(cursorRows(store_->getBrokersByType(7)).empty());
}

TEST_P(NcoaPartiesTest, DeletesRemoveOneRowAndAnUnknownIdIsNoError) {
  const int kept = listOwner("kept");
  const int gone = listOwner("gone");
  int licensee = -1;
  ASSERT_TRUE(store_->insertLicensee("n", "l", "", "", 1, "", "", "", "", "", "", "", ZrbDate(),
                                     &licensee));
  const int brokerId = broker("b", 1);
  EXPECT_TRUE(store_->deleteListOwner(gone));
  EXPECT_TRUE(store_->deleteLicensee(licensee));
  EXPECT_TRUE(store_->deleteBroker(brokerId));
  // No row has this id; the delete still succeeds and, as the next check shows, leaves the kept
  // owner in place.
  EXPECT_TRUE(store_->deleteListOwner(999));
  EXPECT_EQ(rows("SELECT LO_ID FROM " + table("NCOALO")),
            std::vector<std::string>{std::to_string(kept)});
  EXPECT_EQ(count("NCOALI"), 0);
  EXPECT_EQ(count("NCOABR"), 0);
}

// The faults follow the insert's steps: begin, one id, then the row. A party has no history group,
// so a single getNextId call is enough, where a PAF copy needs two.
TEST_P(NcoaPartiesTest, AnInsertThatFailsLeavesNoRow) {
  struct Fault {
    const char* name;
    std::function<void()> plant;
  };
  const Fault faults[] = {
      {"the begin", [this] { forwarding_->failCall("beginTransaction"); }},
      {"the id", [this] { forwarding_->failCall("getNextId"); }},
      {"the row", [this] { refuse("NCOALO", StoreStatementKind::kInsert); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fault.plant();
    LogCapture log;
    int id = -1;
    EXPECT_FALSE(store_->insertListOwner("x", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                         "", 0, "", "", ZrbDate(), &id));
    // The output is written only once the row is in, so it stays -1 even when the id was drawn and
    // the INSERT then failed.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_FALSE(dataAccess().inTransaction());
    EXPECT_EQ(count("NCOALO"), 0);
  }
}

TEST_P(NcoaPartiesTest, AFailedCommitIsAFailureWithTheIdWritten) {
  refuseCommits("NCOABR");
  int id = -1;
  EXPECT_FALSE(store_->insertBroker("b", "", "", "", "", "", "", "", "", "", "", "", 1, "", "",
                                    ZrbDate(), &id));
  // Here the row went in and only the commit was refused: the id is already set although the row
  // is gone, so the return value is what counts.
  EXPECT_GT(id, 0);
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_EQ(count("NCOABR"), 0);
}

TEST_P(NcoaPartiesTest, InsideAHostTransactionTheHostDecides) {
  ASSERT_TRUE(store_->beginTransaction(false, nullptr));
  const int id = listOwner("undone");
  EXPECT_GT(id, 0);
  // The insert joins the open transaction instead of committing by itself; otherwise the rollback
  // below could not remove the row.
  EXPECT_EQ(count("NCOALO"), 1) << "visible inside the host's transaction";
  // False asks for a rollback, and ending this way is itself a success. The id handed out above no
  // longer refers to a row.
  ASSERT_TRUE(store_->endTransaction(false));
  EXPECT_EQ(count("NCOALO"), 0);

  ASSERT_TRUE(store_->beginTransaction(false, nullptr));
  listOwner("kept");
  ASSERT_TRUE(store_->endTransaction(true));
  // Exactly one row: the second owner is committed and the first has not come back.
  EXPECT_EQ(count("NCOALO"), 1);
}

ZR_NCOA_TEST_ENGINES(NcoaPartiesTest);

}  // namespace
