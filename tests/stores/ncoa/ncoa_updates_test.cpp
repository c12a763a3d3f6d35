// Updates of every NCOA record: only the columns given change, in their own columns; MODDATE is
// stamped in the party tables alone; nothing given is a quiet failure; a statement that cannot be
// prepared, bound or run changes nothing.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalog/repos_catalog.h"
#include "tests/stores/ncoa/ncoa_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Drives the update operations of the seven NCOA tables through one dispatcher, so that a test can
// loop over the tables and name only the columns it wants changed. Before each test a row with the
// same id is seeded in every table with known old values. A test snapshots the rows, updates, and
// compares whole rows, which also catches a value landing in a wrong column. Other tests look at
// the recorded statement, at planted failures, at a surrounding transaction and at a store without
// data access. The date here has an exact binary fraction, so it reads back as 45500.75.
constexpr double kDate = 45500.75;
// The id of the seeded row in every table; the other seeded integers are 3, so the two cannot be
// confused.
constexpr int kId = 7;

using Row = NcoaRow;

// Names one table, the column that finds its row, and whether an update there also writes MODDATE.
struct Member {
  const char* key;     // table key
  const char* column;  // key column
  bool stampsModDate;
};

const Member kListOwner{"NCOALO", "LO_ID", true};
const Member kPAFListOwner{"NCOAPO", "PAF_LO", false};
const Member kLicensee{"NCOALI", "LIC_ID", true};
const Member kPAFLicensee{"NCOAPL", "PAF_LIC", false};
const Member kBroker{"NCOABR", "BR_ID", true};
const Member kPAFBroker{"NCOAPB", "PAF_BR", false};
const Member kPAF{"NCOAPA", "PAF_ID", false};
// Tests that loop over this list expect a seeded row for each entry. A table added here also needs
// its own branch in update(), or it falls through to updatePAF.
const Member kMembers[] = {kListOwner, kPAFListOwner, kLicensee, kPAFLicensee,
                           kBroker,    kPAFBroker,    kPAF};

// The arguments of one call: a null text, date and -1 everywhere, except where a case fills.
struct Args {
  // Keyed by column name. A name that the called operation does not take is never looked up and
  // has no effect, so a misspelt column shows up only as a missing change.
  std::map<std::string, ZrbString> text;
  std::map<std::string, int> number;
  std::map<std::string, double> date;

  // An absent column gives a null text, meaning not given. A column present with "" gives an empty
  // text, which is a value and gets written.
  ZrbString t(const char* column) const {
    const auto found = text.find(column);
    return found == text.end() ? ZrbString() : found->second;
  }
  // An absent column gives -1, the number that means not given. Other negative numbers, such as
  // -2, are real values.
  int i(const char* column) const {
    const auto found = number.find(column);
    return found == number.end() ? -1 : found->second;
  }
  ZrbDate d(const char* column) const {
    const auto found = date.find(column);
    return found == date.end() ? ZrbDate() : ZrbDate(found->second);
  }
};

// Calls the member of the table with the arguments, each in its own argument place.
bool update(NCOARDAImpl& s, const Member& m, int id, const Args& a) {
  // Made a std::string so that the comparisons below look at the characters and not at the
  // pointers.
  const std::string key = m.key;
  if (key == "NCOALO")
    return s.updateListOwner(id, a.t("BUSNAME"), a.t("ADDR"), a.t("CITY"), a.t("STATE"), a.t("ZIP"),
                             a.t("TELNO"), a.t("NAICS"), a.t("MAILID"), a.t("EMAIL"),
                             a.t("PARNAME"), a.t("MKTGNM"), a.t("CUSTM1"), a.t("CUSTM2"),
                             a.t("CUSTM3"), a.t("WEBSITE"), a.i("COOPDB"), a.t("SIGNNM"),
                             a.t("SIGNTITL"), a.d("SIGNDATE"));
  // The PAF copies take what their party takes, then CRDATE, the PAF's id and the id of the party.
  if (key == "NCOAPO")
    return s.updatePAFListOwner(
        id, a.t("BUSNAME"), a.t("ADDR"), a.t("CITY"), a.t("STATE"), a.t("ZIP"), a.t("TELNO"),
        a.t("NAICS"), a.t("MAILID"), a.t("EMAIL"), a.t("PARNAME"), a.t("MKTGNM"), a.t("CUSTM1"),
        a.t("CUSTM2"), a.t("CUSTM3"), a.t("WEBSITE"), a.i("COOPDB"), a.t("SIGNNM"), a.t("SIGNTITL"),
        a.d("SIGNDATE"), a.d("CRDATE"), a.i("PAF_ID"), a.i("LO_ID"));
  if (key == "NCOALI")
    return s.updateLicensee(id, a.t("NCOAID"), a.t("BUSNAME"), a.t("TELNO"), a.t("TIN"),
                            a.i("LTYPE"), a.t("EMAIL"), a.t("FAX"), a.t("CUSTM1"), a.t("CUSTM2"),
                            a.t("CUSTM3"), a.t("SIGNNM"), a.t("SIGNTITL"), a.d("SIGNDATE"));
  if (key == "NCOAPL")
    return s.updatePAFLicensee(id, a.t("NCOAID"), a.t("BUSNAME"), a.t("TELNO"), a.t("TIN"),
                               a.i("LTYPE"), a.t("EMAIL"), a.t("FAX"), a.t("CUSTM1"), a.t("CUSTM2"),
                               a.t("CUSTM3"), a.t("SIGNNM"), a.t("SIGNTITL"), a.d("SIGNDATE"),
                               a.d("CRDATE"), a.i("PAF_ID"), a.i("LIC_ID"));
  // The broker calls order their texts differently from the list owner's: FAX and EMAIL come
  // before NAICS, and there is no MAILID. Most arguments have the same type, so the compiler would
  // not notice a swap.
  if (key == "NCOABR")
    return s.updateBroker(id, a.t("BUSNAME"), a.t("ADDR"), a.t("CITY"), a.t("STATE"), a.t("ZIP"),
                          a.t("TELNO"), a.t("FAX"), a.t("EMAIL"), a.t("NAICS"), a.t("CUSTM1"),
                          a.t("CUSTM2"), a.t("CUSTM3"), a.i("BRTYPE"), a.t("SIGNNM"),
                          a.t("SIGNTITL"), a.d("SIGNDATE"));
  if (key == "NCOAPB")
    return s.updatePAFBroker(id, a.t("BUSNAME"), a.t("ADDR"), a.t("CITY"), a.t("STATE"), a.t("ZIP"),
                             a.t("TELNO"), a.t("FAX"), a.t("EMAIL"), a.t("NAICS"), a.t("CUSTM1"),
                             a.t("CUSTM2"), a.t("CUSTM3"), a.i("BRTYPE"), a.t("SIGNNM"),
                             a.t("SIGNTITL"), a.d("SIGNDATE"), a.d("CRDATE"), a.i("PAF_ID"),
                             a.i("BR_ID"));
  // Reached for NCOAPA, the one key not tested above.
  return s.updatePAF(id, a.t("CUSTM1"), a.t("CUSTM2"), a.t("CUSTM3"), a.i("PAFTYPE"),
                     a.i("PROCFREQ"), a.d("EXPDATE"), a.i("EQUIVALT"), a.t("LISTNAME"),
                     a.i("ACTIVE"), a.t("NCOAPAF"));
}

// One update and the columns it must change. The name appears in the trace of a failure.
struct UpdateCase {
  const char* name;
  Member member;
  Args args;
  Row changed;  // column -> value read back; every other column but MODDATE stays
};

std::vector<UpdateCase> updateCases() {
  // The braces of each Args fill text, number and date in that order. COOPDB is held to 0 or 1, so
  // 7 reads back as 1 and -5 as 0, whereas LTYPE, BRTYPE, ACTIVE and EQUIVALT are written as
  // given, even -2 or 5. Zero is a value for every number.
  return {
      {"list owner: CITY alone",
       kListOwner,
       {{{"CITY", "Springfield"}}, {}, {}},
       {{"CITY", "Springfield"}}},
      {"list owner: an empty BUSNAME is a value",
       kListOwner,
       {{{"BUSNAME", ""}}, {}, {}},
       {{"BUSNAME", ""}}},
      {"list owner: NAICS and MKTGNM",
       kListOwner,
       {{{"NAICS", "n7"}, {"MKTGNM", "m11"}}, {}, {}},
       {{"NAICS", "n7"}, {"MKTGNM", "m11"}}},
      {"list owner: COOPDB 0", kListOwner, {{}, {{"COOPDB", 0}}, {}}, {{"COOPDB", "0"}}},
      {"list owner: COOPDB 7 held to 1", kListOwner, {{}, {{"COOPDB", 7}}, {}}, {{"COOPDB", "1"}}},
      {"list owner: COOPDB -5 held to 0",
       kListOwner,
       {{}, {{"COOPDB", -5}}, {}},
       {{"COOPDB", "0"}}},
      {"list owner: SIGNDATE",
       kListOwner,
       {{}, {}, {{"SIGNDATE", kDate}}},
       {{"SIGNDATE", "45500.75"}}},
      {"PAF list owner: COOPDB 9, CRDATE and the ids",
       kPAFListOwner,
       {{{"WEBSITE", "w"}}, {{"COOPDB", 9}, {"PAF_ID", -2}, {"LO_ID", 5}}, {{"CRDATE", kDate}}},
       {{"WEBSITE", "w"},
        {"COOPDB", "1"},
        {"PAF_ID", "-2"},
        {"LO_ID", "5"},
        {"CRDATE", "45500.75"}}},
      {"licensee: LTYPE -2 written",
       kLicensee,
       {{{"TIN", "t"}}, {{"LTYPE", -2}}, {}},
       {{"TIN", "t"}, {"LTYPE", "-2"}}},
      {"PAF licensee: LIC_ID and SIGNTITL",
       kPAFLicensee,
       {{{"SIGNTITL", "chief"}}, {{"LIC_ID", 5}, {"LTYPE", 0}}, {}},
       {{"SIGNTITL", "chief"}, {"LIC_ID", "5"}, {"LTYPE", "0"}}},
      {"broker: BRTYPE -2 written", kBroker, {{}, {{"BRTYPE", -2}}, {}}, {{"BRTYPE", "-2"}}},
      {"PAF broker: NAICS, BRTYPE and CUSTM1",
       kPAFBroker,
       {{{"NAICS", "n"}, {"CUSTM1", "c1"}}, {{"BRTYPE", 4}}, {}},
       {{"NAICS", "n"}, {"BRTYPE", "4"}, {"CUSTM1", "c1"}}},
      {"PAF: EQUIVALT 5 kept and EXPDATE",
       kPAF,
       {{}, {{"EQUIVALT", 5}}, {{"EXPDATE", kDate}}},
       {{"EQUIVALT", "5"}, {"EXPDATE", "45500.75"}}},
      {"PAF: ACTIVE -2, PAFTYPE, PROCFREQ and the texts",
       kPAF,
       {{{"LISTNAME", "l"}, {"NCOAPAF", "p"}, {"CUSTM3", "c3"}},
        {{"ACTIVE", -2}, {"PAFTYPE", 0}, {"PROCFREQ", 12}},
        {}},
       {{"LISTNAME", "l"},
        {"NCOAPAF", "p"},
        {"CUSTM3", "c3"},
        {"ACTIVE", "-2"},
        {"PAFTYPE", "0"},
        {"PROCFREQ", "12"}}},
  };
}

class NcoaUpdatesTest : public NcoaStoreFixture {
 protected:
  void SetUp() override {
    NcoaStoreFixture::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it has to be
    // checked here before the store's tables are used.
    if (IsSkipped() || HasFatalFailure()) return;
    for (const Member& m : kMembers) seed(m);
  }

  // A row with key kId whose texts are "old", integers 3 and dates 1.5 (MODDATE included).
  void seed(const Member& m) {
    std::string columns, markers;
    std::vector<StatementParam> values;
    // Walks the definitions of all tables by position until a null one marks the end, and keeps
    // the columns of this member's table.
    for (int position = 0;; ++position) {
      const ReposColumnDef* def = getNcoaTableDef(position, false);
      if (def == nullptr) break;
      if (def->table == nullptr || def->column == nullptr || m.key != std::string(def->table))
        continue;
      // Column names, markers and values grow together, one of each per column, so the nth value
      // belongs to the nth name.
      columns += (columns.empty() ? "" : ", ") + std::string(def->column);
      markers += markers.empty() ? "?" : ", ?";
      // The key test comes before the type tests, as the key would otherwise be seeded as an
      // ordinary column. In NCOAPO, PAF_LO gets 7 while the integer columns PAF_ID and LO_ID get
      // 3.
      if (m.column == std::string(def->column))
        values.emplace_back(kId);
      else if (def->type == ZRB_TYPE_STRING)
        values.emplace_back("old");
      else if (def->type == ZRB_TYPE_INTEGER)
        values.emplace_back(3);
      else
        values.emplace_back(1.5);
    }
    ASSERT_TRUE(fresh_->exec(
        "INSERT INTO " + table(m.key) + " (" + columns + ") VALUES (" + markers + ")", values))
        << m.key;
  }

  Row row(const Member& m, int id = kId) { return tableRow(m.key, m.column, id); }

  // A snapshot of the seeded row of each table, by table key, for comparing before and after an
  // update.
  std::map<std::string, Row> everyRow() {
    std::map<std::string, Row> out;
    for (const Member& m : kMembers) out[m.key] = row(m);
    return out;
  }
};

TEST_P(NcoaUpdatesTest, OnlyTheColumnsGivenChangeAndPartiesStampTheirModDate) {
  for (const UpdateCase& c : updateCases()) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, Row> before = everyRow();
    // Moves the clock off the fixture's time, so that MODDATE must come from the clock at the time
    // of the update. The seeded 1.5 or an earlier stamp would not match.
    clock_.set(kLater);
    ASSERT_TRUE(update(*store_, c.member, kId, c.args));
    // Starts from the row as it was and replaces only the columns the case names, so a change in
    // any other column makes the comparison fail. For a PAF table that includes a MODDATE, should
    // one appear.
    Row expected = before.at(c.member.key);
    for (const auto& [column, value] : c.changed) expected[column] = value;
    if (c.member.stampsModDate) expected["MODDATE"] = "46100.5";
    EXPECT_EQ(row(c.member), expected);
    // The other six tables must keep their rows, for the PAF copies share many column names with
    // their parties.
    for (const Member& other : kMembers) {
      if (std::string(other.key) == c.member.key) continue;
      EXPECT_EQ(row(other), before.at(other.key)) << other.key;
    }
    // Back to the seed for the next case.
    ASSERT_TRUE(fresh_->exec("DELETE FROM " + table(c.member.key)));
    // Every case relies on the seeded values, and a row with the same id can only go in again
    // after the old one is deleted.
    seed(c.member);
  }
}

TEST_P(NcoaUpdatesTest, TheValuesAreBoundInSetOrderNeverWrittenIntoTheText) {
  struct Bound {
    const char* name;
    std::function<bool()> call;
    std::string setClause;
    std::vector<std::string> values;
  };
  // The SET order is not the argument order. In the first case the date is passed before the 5,
  // yet EQUIVALT is bound first; in the second, BRTYPE stands between NAICS and CUSTM1. Each
  // expected value carries a prefix for its bound type: i, r or s. The id is bound last, and the
  // third case is stamped with the fixture's 46000.5, as this test leaves the clock alone.
  const Bound cases[] = {
      {"PAF: EQUIVALT before EXPDATE",
       [this] {
         return store_->updatePAF(kId, ZrbString(), ZrbString(), ZrbString(), -1, -1,
                                  ZrbDate(kDate), 5, ZrbString(), -1, ZrbString());
       },
       " SET EQUIVALT=?, EXPDATE=? WHERE PAF_ID=?",
       {"i:5", "r:45500.75", "i:7"}},
      {"PAF broker: BRTYPE after NAICS",
       [this] {
         return store_->updatePAFBroker(kId, ZrbString(), ZrbString(), ZrbString(), ZrbString(),
                                        ZrbString(), ZrbString(), ZrbString(), ZrbString(), "n",
                                        "c1", ZrbString(), ZrbString(), 4, ZrbString(), ZrbString(),
                                        ZrbDate(), ZrbDate(), -1, -1);
       },
       " SET NAICS=?, BRTYPE=?, CUSTM1=? WHERE PAF_BR=?",
       {"s:n", "i:4", "s:c1", "i:7"}},
      {"list owner: CITY, then the stamp and the id",
       [this] {
         return store_->updateListOwner(
             kId, ZrbString(), ZrbString(), "x", ZrbString(), ZrbString(), ZrbString(), ZrbString(),
             ZrbString(), ZrbString(), ZrbString(), ZrbString(), ZrbString(), ZrbString(),
             ZrbString(), ZrbString(), -1, ZrbString(), ZrbString(), ZrbDate());
       },
       " SET CITY=?, MODDATE=? WHERE LO_ID=?",
       {"s:x", "r:46000.5", "i:7"}},
  };
  for (const Bound& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the statements of the previous case, so that exactly one is left to inspect.
    forwarding_->clear();
    ASSERT_TRUE(c.call());
    ASSERT_EQ(forwarding_->statements().size(), 1u);
    const ForwardingDataAccess::Call& call = forwarding_->statements().front();
    EXPECT_TRUE(call.sql.starts_with("UPDATE ")) << call.sql;
    // Only the end is compared, so the table's name in front of SET is left open.
    EXPECT_TRUE(call.sql.ends_with(c.setClause)) << call.sql;
    EXPECT_EQ(call.values, c.values);
  }
}

TEST_P(NcoaUpdatesTest, NothingGivenIsFalseAndTouchesNoRow) {
  const std::map<std::string, Row> before = everyRow();
  clock_.set(kLater);
  Args nothing;
  // The same as leaving COOPDB out, but spelled out: -1 must be taken as not given before the
  // value is held to 0 or 1, or it would be written as 0.
  nothing.number["COOPDB"] = -1;
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    forwarding_->clear();
    LogCapture log;
    EXPECT_FALSE(update(*store_, m, kId, nothing));
    // The party tables must not send an update for MODDATE alone, so nothing may even be prepared.
    EXPECT_TRUE(forwarding_->statements().empty());
    EXPECT_EQ(forwarding_->calls("prepareStatement"), 0);
    EXPECT_TRUE(log.atLevel(5).empty());
  }
  EXPECT_EQ(everyRow(), before);
}

TEST_P(NcoaUpdatesTest, AnUnknownIdIsTrueAndChangesNothing) {
  const std::map<std::string, Row> before = everyRow();
  Args city;
  // CUSTM1 is a column that all seven operations take, so one set of arguments gives each of them
  // something to write.
  city.text["CUSTM1"] = "new";
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    // Only id 7 is seeded. An update that matches no row still ran, and that counts as success.
    EXPECT_TRUE(update(*store_, m, 999, city));
  }
  EXPECT_EQ(everyRow(), before);
}

TEST_P(NcoaUpdatesTest, AStatementThatFailsIsFalseLoggedAndChangesNothing) {
  struct Fault {
    const char* name;
    std::function<void()> plant;
  };
  // The first three fail a call of the forwarding data access; the last lets the statement through
  // to the table, which refuses the update.
  const Fault faults[] = {
      {"the prepare", [this] { forwarding_->failCall("prepareStatement"); }},
      {"a refused bind", [this] { forwarding_->failCall("bind"); }},
      {"the run", [this] { forwarding_->failCall("execute"); }},
      {"the row", [this] { refuse("NCOAPB", StoreStatementKind::kUpdate); }},
  };
  Args args;
  args.text["CUSTM1"] = "new";
  args.number["BRTYPE"] = 8;
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Read before the fault is planted, and again for each fault, so each comparison covers one
    // failed update.
    const Row before = row(kPAFBroker);
    fault.plant();
    LogCapture log;
    EXPECT_FALSE(update(*store_, kPAFBroker, kId, args));
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_EQ(row(kPAFBroker), before);
  }
}

TEST_P(NcoaUpdatesTest, InsideAHostTransactionTheHostDecides) {
  const Row before = row(kListOwner);
  Args args;
  args.text["BUSNAME"] = "undone";
  ASSERT_TRUE(store_->beginTransaction(false, nullptr));
  EXPECT_TRUE(update(*store_, kListOwner, kId, args));
  // The change is visible inside the open transaction, so the update did run and is merely not
  // final.
  EXPECT_EQ(row(kListOwner)["BUSNAME"], "undone");
  ASSERT_TRUE(store_->endTransaction(false));
  // Ending with false undoes the whole row, the stamped MODDATE as well as BUSNAME. It would not
  // if the update had committed by itself.
  EXPECT_EQ(row(kListOwner), before);
}

TEST_P(NcoaUpdatesTest, WithoutADataAccessEveryMemberFailsWithTheNullLine) {
  ZrReleasePtr<NCOARDAImpl> bare(new NCOARDAImpl(nullptr));
  Args args;
  // A value has to be given: with nothing to write the update would also answer false, but without
  // the log entry checked below.
  args.text["CUSTM1"] = "x";
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.key);
    LogCapture log;
    EXPECT_FALSE(update(*bare, m, kId, args));
    EXPECT_FALSE(log.atLevel(5).empty());
  }
}

// Without this the parameterized tests above would have no engine to run on.
ZR_NCOA_TEST_ENGINES(NcoaUpdatesTest);

}  // namespace
