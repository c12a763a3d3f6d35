// PAFs and the party copies they hold: inserts that put each argument in its own column and open
// a history group, copies that add a version equal to their source (NULLs included) but for the
// key, the creation date and a PAF's active flag, deletes of one version, and inserts and copies
// that leave nothing behind when a step fails.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/repos_catalog.h"
#include "tests/stores/ncoa/ncoa_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

constexpr double kCreated = 45100.5;

// The catalogue's columns of a table, in order.
std::vector<std::string> columnsOf(const std::string& key) {
  std::vector<std::string> columns;
  // The catalogue gives no count here: positions are read upwards from 0 until a null definition
  // marks the end.
  for (int position = 0;; ++position) {
    const ReposColumnDef* def = getNcoaTableDef(position, false);
    if (def == nullptr) break;
    // Both names are tested for null before the comparison, because comparing a std::string with a
    // null pointer is undefined.
    if (def->table != nullptr && def->column != nullptr && key == def->table)
      columns.emplace_back(def->column);
  }
  return columns;
}

// The row helpers check with EXPECT, since a fatal ASSERT needs a function returning void; a
// failed insert is reported and the test goes on. They are public because the source lambdas of
// the copy cases call them through an NcoaPafsTest reference, which code in the derived test class
// could not do with protected members.
class NcoaPafsTest : public NcoaStoreFixture {
 public:
  // The rows the cases start from.
  int pafListOwner(const ZrbString& name, int paf, int listOwner = 5) {
    const ZrbString n;  // NULL texts
    int id = -1;
    // COOPDB goes in as 1, and kCreated is kept as the creation date by this insert.
    EXPECT_TRUE(store_->insertPAFListOwner(name, n, n, n, n, n, n, n, n, n, n, n, n, n, n, 1, n, n,
                                           ZrbDate(), ZrbDate(kCreated), paf, listOwner, &id));
    return id;
  }
  int pafLicensee(const ZrbString& name, int paf) {
    const ZrbString n;  // NULL texts
    int id = -1;
    // The creation date passed here is not the one stored: the insert stamps the clock's time. A
    // case that needs another date has to update the row afterwards.
    EXPECT_TRUE(store_->insertPAFLicensee(n, name, n, n, 1, n, n, n, n, n, n, n, ZrbDate(),
                                          ZrbDate(kCreated), paf, 6, &id));
    return id;
  }
  int pafBroker(const ZrbString& name, int paf) {
    const ZrbString n;  // NULL texts
    int id = -1;
    EXPECT_TRUE(store_->insertPAFBroker(name, n, n, n, n, n, n, n, n, n, n, n, 2, n, n, ZrbDate(),
                                        ZrbDate(kCreated), paf, 7, &id));
    return id;
  }
  int paf(const ZrbString& listName) {
    const ZrbString n;  // NULL texts
    int id = -1;
    // EQUIVALT is 0 and the expiry null. The PAF has no list-owner copy yet, and copyPAF fails
    // until pafListOwner adds one for this id.
    EXPECT_TRUE(store_->insertPAF(n, n, n, 1, 1, ZrbDate(), 0, listName, n, &id));
    return id;
  }

 protected:
  // Runs a statement whose %s is the table's physical name.
  void sql(const std::string& format, std::string_view key, ReposValueList values = {}) {
    // The format must contain a %s, which is cut out and replaced by the table name; a table name
    // cannot be bound as a parameter, so only values go through the ? markers. A failed ASSERT
    // here leaves this helper, not the test that called it.
    const size_t at = format.find("%s");
    ASSERT_TRUE(fresh_->exec(format.substr(0, at) + table(key) + format.substr(at + 2), values));
  }
};

// One insert and the row it must read back as, in catalogue order ("id": the new key; "group":
// a new history group).
struct InsertCase {
  const char* name;
  const char* key;
  const char* keyColumn;
  std::function<bool(NCOARDAImpl&, int*)> insert;
  std::vector<std::string> values;
};

// The filled-in cases give each text its own number, so two swapped columns show as a mismatch.
// The lambdas capture by copy because they run after this function has returned and its local
// dates are gone.
std::vector<InsertCase> insertCases() {
  const ZrbDate signedOn(kSigned);
  const ZrbDate created(kCreated);
  const ZrbString none;
  return {
      {"list-owner copy: NAICS seventh, COOPDB 7 held to 1, the caller's creation date",
       "NCOAPO",
       "PAF_LO",
       [=](NCOARDAImpl& s, int* id) {
         // a7 is the seventh argument but belongs in the twelfth column, after a11, so the values
         // are not in call order.
         return s.insertPAFListOwner("a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10",
                                     "a11", "a12", "a13", "a14", "a15", 7, "a17", "a18", signedOn,
                                     created, 40, 41, id);
       },
       {"id", "a1",  "a2",  "a3",       "a4",      "a5",    "a6",  "a8",
        "a9", "a10", "a11", "a7",       "a12",     "a13",   "a14", "a15",
        "1",  "a17", "a18", "45000.25", "45100.5", "group", "40",  "41"}},
      {"list-owner copy: COOPDB -2 held to 0, null texts and dates stay NULL",
       "NCOAPO",
       "PAF_LO",
       [=](NCOARDAImpl& s, int* id) {
         // Holding to 0 or 1 is not a test for nonzero: -2 becomes 0, where the 7 above becomes 1.
         // The PAF id -1 is stored as it comes.
         return s.insertPAFListOwner("b1", none, none, none, none, none, none, none, none, none,
                                     none, none, none, none, none, -2, none, none, ZrbDate(),
                                     ZrbDate(), -1, 41, id);
       },
       {"id",   "b1",   "NULL", "NULL", "NULL", "NULL",  "NULL", "NULL",
        "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",  "NULL", "NULL",
        "0",    "NULL", "NULL", "NULL", "NULL", "group", "-1",   "41"}},
      {"licensee copy: LTYPE -3 kept, created now whatever date is given",
       "NCOAPL",
       "PAF_LIC",
       [=](NCOARDAImpl& s, int* id) {
         // created is 45100.5, yet the row must show the clock's 46000.5, unlike the list-owner
         // insert. LTYPE is a plain number and is not held to 0 or 1.
         return s.insertPAFLicensee("c1", "c2", "c3", "c4", -3, "c6", "c7", "c8", "c9", "c10",
                                    "c11", "c12", signedOn, created, 40, 42, id);
       },
       {"id", "c1", "c2", "c3", "c4", "-3", "c6", "c7", "c8", "c9", "c10", "c11", "c12", "45000.25",
        "46000.5", "group", "40", "42"}},
      {"broker copy: BRTYPE thirteenth, created now",
       "NCOAPB",
       "PAF_BR",
       [=](NCOARDAImpl& s, int* id) {
         // The 13 is the thirteenth argument but the eleventh column, between d9 and d10.
         return s.insertPAFBroker("d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10",
                                  "d11", "d12", 13, "d14", "d15", signedOn, created, 40, 43, id);
       },
       {"id",  "d1",  "d2",  "d3",  "d4",  "d5",       "d6",      "d7",    "d8", "d9", "13",
        "d10", "d11", "d12", "d14", "d15", "45000.25", "46000.5", "group", "40", "43"}},
      {"PAF: custom texts first, EQUIVALT 3 held to 1, active, created now",
       "NCOAPA",
       "PAF_ID",
       [=](NCOARDAImpl& s, int* id) {
         // The numbers -4 and 12 follow the three custom texts in the call but precede them in the
         // row. Of the two 1s, the one before e8 is EQUIVALT and the one after it is the active
         // flag, which has no argument.
         return s.insertPAF("e1", "e2", "e3", -4, 12, signedOn, 3, "e8", "e9", id);
       },
       {"id", "-4", "12", "e1", "e2", "e3", "46000.5", "45000.25", "1", "e8", "1", "e9", "group"}},
      {"PAF: EQUIVALT -2 held to 0, a null expiry stays NULL",
       "NCOAPA",
       "PAF_ID",
       [=](NCOARDAImpl& s, int* id) {
         return s.insertPAF(none, none, none, 0, 0, ZrbDate(), -2, none, none, id);
       },
       {"id", "0", "0", "NULL", "NULL", "NULL", "46000.5", "NULL", "0", "NULL", "1", "NULL",
        "group"}},
  };
}

// The key and the history group cannot be known beforehand, so they are filled in from the call
// and from the row itself. The row comparison therefore proves nothing about HISTID; only the
// comparisons after the loop show that groups differ.
TEST_P(NcoaPafsTest, EveryArgumentReadsBackInItsOwnColumnInANewGroup) {
  std::vector<std::string> groups;
  for (const InsertCase& c : insertCases()) {
    SCOPED_TRACE(c.name);
    int id = -1;
    ASSERT_TRUE(c.insert(*store_, &id));
    ASSERT_GT(id, 0);
    const NcoaRow row = tableRow(c.key, c.keyColumn, id);
    const std::vector<std::string> columns = columnsOf(c.key);
    // Guards the loop below: a catalogue column without a value in the case stops the test here
    // instead of being read past the end of values.
    ASSERT_EQ(columns.size(), c.values.size());
    NcoaRow expected;
    for (size_t i = 0; i < columns.size(); ++i) expected[columns[i]] = c.values[i];
    expected[c.keyColumn] = std::to_string(id);
    ASSERT_TRUE(row.contains("HISTID"));
    expected["HISTID"] = row.at("HISTID");
    EXPECT_EQ(row, expected);
    // Entries follow the order of insertCases: 0 and 1 are list-owner copies, 4 and 5 are PAFs.
    // Inserting or moving a case means changing the indexes used below.
    groups.push_back(std::string(c.key) + ":" + row.at("HISTID"));
  }
  // The two list-owner copies share PAF and master yet open groups of their own; so do the PAFs.
  EXPECT_NE(groups[0], groups[1]);
  EXPECT_NE(groups[4], groups[5]);
}

// A copy and how it differs from its source: everything else is the source's, NULLs included.
struct CopyCase {
  const char* name;
  const char* key;
  const char* keyColumn;
  std::function<int(NcoaPafsTest&)> source;
  const char* plant;  // an UPDATE of the source row before the copy ("SET ..."), or null
  std::function<bool(NCOARDAImpl&, int, int*)> copy;
  // The new key is not listed, as the test sets it for each case; an empty map means that nothing
  // else may differ.
  NcoaRow differs;  // column -> value of the copy
};

// The source row is read before the copy, and that snapshot with a few columns replaced is the
// expected copy. HISTID is in none of the differs maps, so a copy has to stay in its source's
// history group, where an insert opens a new one.
TEST_P(NcoaPafsTest, ACopyEqualsItsSourceButForKeyCreationAndActive) {
  const std::string longText(300, 'L');
  // Filled in by the PAF cases, which need a list-owner copy beside the PAF before copyPAF can
  // succeed. The lambdas hold it by reference, and the check after the loop confirms that the copy
  // was made.
  int listOwnerCopy = 0;
  const CopyCase cases[] = {
      {"list-owner copy: COOPDB 5 written 1, a long name and NULLs kept, created now",
       "NCOAPO",
       "PAF_LO",
       [&](NcoaPafsTest& t) { return t.pafListOwner(ZrbString(longText), 40); },
       "SET COOPDB=5, PAF_ID=NULL",
       [](NCOARDAImpl& s, int id, int* newId) { return s.copyPAFListOwner(id, newId); },
       {{"COOPDB", "1"}, {"CRDATE", "46100.5"}}},
      {"list-owner copy: a NULL COOPDB stays NULL",
       "NCOAPO",
       "PAF_LO",
       [](NcoaPafsTest& t) { return t.pafListOwner("o", 40); },
       "SET COOPDB=NULL",
       [](NCOARDAImpl& s, int id, int* newId) { return s.copyPAFListOwner(id, newId); },
       {{"CRDATE", "46100.5"}}},
      {"licensee copy: keeps its source's creation date and a NULL LTYPE",
       "NCOAPL",
       "PAF_LIC",
       [](NcoaPafsTest& t) { return t.pafLicensee("l", 40); },
       "SET CRDATE=45100.5, LTYPE=NULL",
       [](NCOARDAImpl& s, int id, int* newId) { return s.copyPAFLicensee(id, newId); },
       {}},
      {"broker copy: created now",
       "NCOAPB",
       "PAF_BR",
       [](NcoaPafsTest& t) { return t.pafBroker("b", 40); },
       nullptr,
       [](NCOARDAImpl& s, int id, int* newId) { return s.copyPAFBroker(id, newId); },
       {{"CRDATE", "46100.5"}}},
      {"PAF: an inactive source makes an active version, EQUIVALT -2 written 1",
       "NCOAPA",
       "PAF_ID",
       [&](NcoaPafsTest& t) {
         const int id = t.paf("p");
         listOwnerCopy = t.pafListOwner("o", id);
         return id;
       },
       "SET ACTIVE=0, EQUIVALT=-2",
       [](NCOARDAImpl& s, int id, int* newId) { return s.copyPAF(id, newId); },
       {{"ACTIVE", "1"}, {"EQUIVALT", "1"}, {"CRDATE", "46100.5"}}},
      {"PAF: a NULL EQUIVALT and texts stay NULL",
       "NCOAPA",
       "PAF_ID",
       [&](NcoaPafsTest& t) {
         // With a null list name all the texts of this PAF are NULL, so the copy must not turn
         // them into empty strings.
         const int id = t.paf(ZrbString());
         listOwnerCopy = t.pafListOwner("o", id);
         return id;
       },
       "SET EQUIVALT=NULL",
       [](NCOARDAImpl& s, int id, int* newId) { return s.copyPAF(id, newId); },
       {{"CRDATE", "46100.5"}}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the clock at kLater. Without this reset a source stamped by the clock
    // would carry the same creation date as its copy, and the CRDATE check could not tell them
    // apart.
    clock_.set(kNow);
    const int source = c.source(*this);
    // The UPDATE plants values the inserts would not store. It shows that a copy maps differently
    // from an insert: EQUIVALT -2 is copied as 1, while insertPAF turns -2 into 0.
    if (c.plant != nullptr)
      sql(std::string("UPDATE %s ") + c.plant + " WHERE " + c.keyColumn + "=?", c.key, {source});
    // Read after the UPDATE, so the planted values and NULLs are part of what the copy is held to.
    const NcoaRow before = tableRow(c.key, c.keyColumn, source);
    clock_.set(kLater);
    int newId = -1;
    ASSERT_TRUE(c.copy(*store_, source, &newId));
    ASSERT_GT(newId, source);
    EXPECT_EQ(tableRow(c.key, c.keyColumn, source), before) << "the source stays";
    NcoaRow expected = before;
    expected[c.keyColumn] = std::to_string(newId);
    for (const auto& [column, value] : c.differs) expected[column] = value;
    EXPECT_EQ(tableRow(c.key, c.keyColumn, newId), expected);
  }
  EXPECT_GT(listOwnerCopy, 0);
}

TEST_P(NcoaPafsTest, ACopyWithoutItsSourceRowFailsQuietlyAndWritesNothing) {
  // This PAF exists, but copyPAF also needs a list-owner copy that refers to it, so it fails like
  // the unknown id 999.
  const int lonePaf = paf("no owner copy");
  struct Case {
    const char* name;
    const char* key;
    std::function<bool(int*)> copy;
  };
  const Case cases[] = {
      {"a PAF without a list-owner copy", "NCOAPA",
       [&](int* newId) { return store_->copyPAF(lonePaf, newId); }},
      {"an unknown PAF", "NCOAPA", [&](int* newId) { return store_->copyPAF(999, newId); }},
      {"an unknown list-owner copy", "NCOAPO",
       [&](int* newId) { return store_->copyPAFListOwner(999, newId); }},
      {"an unknown licensee copy", "NCOAPL",
       [&](int* newId) { return store_->copyPAFLicensee(999, newId); }},
      {"an unknown broker copy", "NCOAPB",
       [&](int* newId) { return store_->copyPAFBroker(999, newId); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rowsBefore = count(c.key);
    LogCapture log;
    int newId = -1;
    EXPECT_FALSE(c.copy(&newId));
    EXPECT_EQ(newId, -1);
    EXPECT_EQ(count(c.key), rowsBefore);
    // A missing source is an ordinary false result and leaves no log entry at level 5, whereas the
    // refused writes in the tests below do.
    EXPECT_TRUE(log.atLevel(5).empty());
    EXPECT_FALSE(dataAccess().inTransaction());
  }
}

// The faults follow the steps of the insert: begin, the id of the history group, the id of the
// row, then the INSERT. The two getNextId faults differ only in which call fails, so drawing the
// ids in another order would make their names wrong.
TEST_P(NcoaPafsTest, AnInsertThatFailsLeavesNoRow) {
  struct Fault {
    const char* name;
    std::function<void()> plant;
  };
  const Fault faults[] = {
      {"the begin", [this] { forwarding_->failCall("beginTransaction"); }},
      {"the group id", [this] { forwarding_->failCall("getNextId", 1); }},
      {"the row id", [this] { forwarding_->failCall("getNextId", 2); }},
      {"the row", [this] { refuse("NCOAPO", StoreStatementKind::kInsert); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fault.plant();
    LogCapture log;
    int id = -1;
    EXPECT_FALSE(store_->insertPAFListOwner("x", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                            "", 0, "", "", ZrbDate(), ZrbDate(), 1, 1, &id));
    // Even with the row id drawn and only the INSERT refused, the output stays -1: it is written
    // after the row, not when the id is drawn.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_FALSE(dataAccess().inTransaction());
    EXPECT_EQ(count("NCOAPO"), 0);
  }
}

TEST_P(NcoaPafsTest, AFailedCommitIsAFailureWithTheIdWritten) {
  refuseCommits("NCOAPL");
  int id = -1;
  EXPECT_FALSE(store_->insertPAFLicensee("", "l", "", "", 1, "", "", "", "", "", "", "", ZrbDate(),
                                         ZrbDate(), 1, 1, &id));
  // The id is handed out before the commit, so a positive id does not prove that the row exists.
  // Callers have to go by the return value.
  EXPECT_GT(id, 0);
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_EQ(count("NCOAPL"), 0);
}

TEST_P(NcoaPafsTest, ACopyThatCannotWriteLeavesTheSourceAlone) {
  const int source = pafBroker("b", 40);
  const NcoaRow before = tableRow("NCOAPB", "PAF_BR", source);
  refuse("NCOAPB", StoreStatementKind::kInsert);
  LogCapture log;
  int newId = -1;
  // The source is found, so the copy gets as far as its INSERT; that makes this a logged failure
  // and not a quiet one.
  EXPECT_FALSE(store_->copyPAFBroker(source, &newId));
  EXPECT_EQ(newId, -1);
  EXPECT_FALSE(log.atLevel(5).empty());
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_EQ(count("NCOAPB"), 1);
  EXPECT_EQ(tableRow("NCOAPB", "PAF_BR", source), before);
}

TEST_P(NcoaPafsTest, InsideAHostTransactionOneFailureUndoesTheWholePaf) {
  // Only broker copies are refused, so the PAF and its list-owner copy are written first and there
  // is something to undo.
  refuse("NCOAPB", StoreStatementKind::kInsert);
  ASSERT_TRUE(store_->beginTransaction(false, nullptr));
  const int id = paf("signed");
  EXPECT_GT(pafListOwner("o", id), 0);
  int broker = -1;
  EXPECT_FALSE(store_->insertPAFBroker("b", "", "", "", "", "", "", "", "", "", "", "", 2, "", "",
                                       ZrbDate(), ZrbDate(), id, 7, &broker));
  // The host asks for a commit, but the failed broker insert has already doomed the shared
  // transaction: the end reports false and rolls back all three tables.
  EXPECT_FALSE(store_->endTransaction(true));
  EXPECT_FALSE(dataAccess().inTransaction());
  for (const char* key : {"NCOAPA", "NCOAPO", "NCOAPB"}) EXPECT_EQ(count(key), 0) << key;
}

TEST_P(NcoaPafsTest, ADeleteRemovesOneVersionAndNothingElse) {
  const int first = pafListOwner("o", 40);
  int second = -1, third = -1;
  ASSERT_TRUE(store_->copyPAFListOwner(first, &second));
  ASSERT_TRUE(store_->copyPAFListOwner(first, &third));
  EXPECT_TRUE(store_->deletePAFListOwner(second));
  // Both copies were made from the first version, and removing the middle one must leave its
  // neighbours and their common group intact.
  EXPECT_EQ(rows("SELECT PAF_LO FROM " + table("NCOAPO") + " ORDER BY PAF_LO"),
            (std::vector<std::string>{std::to_string(first), std::to_string(third)}));
  EXPECT_EQ(tableRow("NCOAPO", "PAF_LO", third)["HISTID"],
            tableRow("NCOAPO", "PAF_LO", first)["HISTID"]);

  const int form = paf("p");
  pafLicensee("l", form);
  pafBroker("b", form);
  // Deleting a PAF does not cascade: the two list-owner copies belong to PAF 40, while the
  // licensee and broker copies refer to this form and still stay.
  EXPECT_TRUE(store_->deletePAF(form));
  EXPECT_EQ(count("NCOAPA"), 0);
  EXPECT_EQ(count("NCOAPO"), 2) << "the party copies of the PAF stay";
  EXPECT_EQ(count("NCOAPL"), 1);
  EXPECT_EQ(count("NCOAPB"), 1);
  const std::function<bool(int)> deletes[] = {
      [&](int id) { return store_->deletePAF(id); },
      [&](int id) { return store_->deletePAFListOwner(id); },
      [&](int id) { return store_->deletePAFLicensee(id); },
      [&](int id) { return store_->deletePAFBroker(id); },
  };
  // Deleting an id that matches no row counts as success in each of the four deletes.
  for (const auto& remove : deletes) EXPECT_TRUE(remove(999));
  // Two list-owner copies, one licensee copy and one broker copy are left, so the deletes of 999
  // took nothing.
  EXPECT_EQ(count("NCOAPO") + count("NCOAPL") + count("NCOAPB"), 4);
}

// TEST_P bodies run only for a suite that is instantiated with parameters, so the fixture has to
// be named here.
ZR_NCOA_TEST_ENGINES(NcoaPafsTest);

}  // namespace
