// Domains and versions, and the joined views of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/stores/refdata/refdata_store_fixture.h"

namespace {

// Checks how domains and their versions are stored, filtered and joined with accounts and
// languages. seed() inserts the versions of Colours as 3, 1, 2, so the order of ids differs from
// the order of numbers, and the tests rely on that to tell two meanings of "latest" apart:
// getDomainList takes the highest id, version 2, while getLatestDomainVersion and
// getDomainVersionHistory take the highest number, version 3. All tests but the insert test call
// seed() first and compare against the ids it stores. Changing the seeded order or adding a row
// shifts the expected counts and orders in several tests.
class RefDataDomainsTest : public RefDataStoreTest {
 protected:
  // Two accounts; the languages English, German and French; the domain "Colours" (owned by ann,
  // locked by bob, default language German, enabled) with the versions 3, 1 and 2 inserted in
  // that order, and "Sizes" (owned by ann, not enabled, no language) with version 1.
  void seed() {
    // The assertions return from seed() alone when they fail, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop too.
    ASSERT_TRUE(store().insertAccount("ann", "", "", "", "", "", "", -1, &ann_));
    ASSERT_TRUE(store().insertAccount("bob", "", "", "", "", "", "", -1, &bob_));
    ASSERT_TRUE(store().insertLanguage("English", "EN", &english_));
    ASSERT_TRUE(store().insertLanguage("German", "DE", &german_));
    ASSERT_TRUE(store().insertLanguage("French", "FR", &french_));
    ASSERT_TRUE(store().insertDomain("Colours", "paint", "CL", "Y", "", "", german_, "Y", ann_,
                                     bob_, ZrbDate(45000.5), "", &colours_));
    ASSERT_TRUE(store().insertDomain("Sizes", "fit", "SZ", "N", "", "", -1, "", ann_, -1, kNoDate,
                                     "", &sizes_));
    // The first element spells out std::pair so that the list's element type can be deduced; the
    // braced ones after it convert to that type. Version 3 gets the lowest id of the three and
    // version 2 the highest, and version 3 is the one bob holds locked.
    for (const auto& [number, id] : {std::pair{3, &v3_}, {1, &v1_}, {2, &v2_}}) {
      ASSERT_TRUE(store().insertDomainVersion(colours_, number, "v" + std::to_string(number), "Y",
                                              "", "", ann_, "", number == 3 ? bob_ : -1, kNoDate,
                                              id));
    }
    ASSERT_TRUE(
        store().insertDomainVersion(sizes_, 1, "first", "Y", "", "", ann_, "", -1, kNoDate, &s1_));
    int languageRow = 0;
    // Inserted as French, English, German, so the DE, EN, FR order that the details test expects
    // cannot come from the order of insertion.
    for (int language : {french_, english_, german_}) {
      run("INSERT INTO " + table("RDDOLG") + " (ID, DOMAINID, LANGID) VALUES (?,?,?)",
          {++languageRow, colours_, language});
    }
  }
  static std::string s(int value) { return std::to_string(value); }

  // The starting value -1 is also what the queries read as "no filter", so an id left unset would
  // widen a query instead of making it fail.
  int ann_ = -1, bob_ = -1, english_ = -1, german_ = -1, french_ = -1;
  int colours_ = -1, sizes_ = -1, v1_ = -1, v2_ = -1, v3_ = -1, s1_ = -1;
};

TEST_P(RefDataDomainsTest, InsertsWriteWhatIsGivenAndLeaveOutWhatIsNot) {
  using S = RefDataRDAImpl;
  // CRTDATE comes last and has no argument in the insert: the store fills it from its clock, which
  // is why the expected rows end with kClock even when nothing else is given.
  const std::string kDomainColumns =
      "DOMNAME, DESCRPTN, DOMTYPE, ENABLED, ACTIVE, SCOPE, DEFLANID, ISLOCKED, OWNERID, LOCKBYID, "
      "LOCKDATE, CONFTYP, CRTDATE";
  const std::string kVersionColumns =
      "DOMAINID, VERSION, LABEL, ENABLED, ACTIVE, SCOPE, ACCTID, ISLOCKED, LOCKBYID, LOCKDATE, "
      "CRTDATE";
  expectInsertsReadBack(
      *this, {
                 {"domain, every value", "RDDOMS", "ID", kDomainColumns,
                  [](S& s, int* id) {
                    return s.insertDomain("Colours", "paint colours", "CL", "Y", "N", "G", 3, "Y",
                                          4, 5, ZrbDate(45000.5), "C", id);
                  },
                  "Colours|paint colours|CL|Y|N|G|3|Y|4|5|45000.5|C|" + kClock},
                 {"domain, owner -2 and nothing else", "RDDOMS", "ID", kDomainColumns,
                  [](S& s, int* id) {
                    // Owner -2 is not written: OWNERID comes back NULL just as for -1. A query
                    // treats the two differently, as the filter test below shows, where -2 is a
                    // value to search for.
                    return s.insertDomain("", "", "", "", "", "", -1, "", -2, -1, kNoDate, "", id);
                  },
                  "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|" + kClock},
                 {"version, every value", "RDDOVR", "ID", kVersionColumns,
                  [](S& s, int* id) {
                    return s.insertDomainVersion(1, 2, "second", "Y", "N", "G", 4, "N", 5,
                                                 ZrbDate(45000.75), id);
                  },
                  "1|2|second|Y|N|G|4|N|5|45000.75|" + kClock},
                 {"version 0, nothing else", "RDDOVR", "ID", kVersionColumns,
                  [](S& s, int* id) {
                    // Version number 0 is written as 0, while the domain id -1 and the lock holder
                    // -7 leave their columns NULL. Zero must therefore not be taken for "not
                    // given".
                    return s.insertDomainVersion(-1, 0, "", "", "", "", -1, "", -7, kNoDate, id);
                  },
                  "NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|" + kClock},
             });
}

TEST_P(RefDataDomainsTest, PlainQueriesFilterOnEachGivenColumn) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Narrows the long argument list to the filters that vary here and returns the names found,
  // which stand in column 1 after the id.
  const auto domains = [&](int id, const char* name, int owner, const ZrbDate& lockDate,
                           const ZrbDate& created) {
    return column(cursorRows(store().getDomains(id, name, kNone, kNone, kNone, kNone, kNone, -1,
                                                kNone, owner, -1, lockDate, kNone, created)),
                  1);
  };
  EXPECT_EQ(domains(-1, "", -1, kNoDate, kNoDate).size(), 2u);
  EXPECT_EQ(domains(-1, "Sizes", -1, kNoDate, kNoDate), std::vector<std::string>{"Sizes"});
  EXPECT_TRUE(domains(-1, "", -2, kNoDate, kNoDate).empty()) << "-2 is an owner to filter on";
  // Ann owns both domains, so the lock date alone decides between them; Sizes was inserted without
  // one.
  EXPECT_EQ(domains(-1, "", ann_, ZrbDate(45000.5), kNoDate), std::vector<std::string>{"Colours"});
  EXPECT_EQ(domains(-1, "", -1, kNoDate, ZrbDate(kTestClock)).size(), 2u);
  // Filters must all hold: the id of Sizes with the name Colours matches no row.
  EXPECT_TRUE(domains(sizes_, "Colours", -1, kNoDate, kNoDate).empty());

  // Versions come newest row first; ENABLED alone filters on one text of width 1.
  const auto versions = [&](int domain, const char* enabled, int lockedBy) {
    return column(cursorRows(store().getDomainVersions(-1, domain, -1, kNone, enabled, kNone, kNone,
                                                       -1, kNone, lockedBy, kNoDate, kNoDate)),
                  0);
  };
  // The rows went in as 3, 1, 2 and come back as 2, 1, 3. Sorting by version number would give 3,
  // 2, 1 instead.
  EXPECT_EQ(versions(colours_, "", -1), (std::vector<std::string>{s(v2_), s(v1_), s(v3_)}));
  EXPECT_EQ(versions(-1, "Y", -1), (std::vector<std::string>{s(s1_), s(v2_), s(v1_), s(v3_)}));
  EXPECT_EQ(versions(-1, "", bob_), std::vector<std::string>{s(v3_)});
  EXPECT_TRUE(versions(sizes_, "N", -1).empty());
}

TEST_P(RefDataDomainsTest, DomainListTakesTheVersionInsertedLast) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // A domain whose owner is no account is not listed.
  int orphans = -1;
  // The sum lies above both account ids, so no account joins to this owner.
  ASSERT_TRUE(store().insertDomain("Orphans", "", "", "Y", "", "", -1, "", ann_ + bob_ + 100, -1,
                                   kNoDate, "", &orphans));
  // The orphan gets a version so that its missing owner is what keeps it off the list, not a lack
  // of versions.
  ASSERT_TRUE(
      store().insertDomainVersion(orphans, 1, "", "Y", "", "", ann_, "", -1, kNoDate, nullptr));
  const std::vector<std::string> all = cursorRows(store().getDomainList(-1, "", false));
  ASSERT_EQ(all.size(), 4u);
  // The first row is version 1, although version 3 was inserted before it: within a domain the
  // list goes by version number.
  EXPECT_EQ(all[0], s(colours_) + "|Colours|paint|" + s(v1_) + "|1|v1|ann|CL||" + kClock);
  EXPECT_EQ(column(all, 4), (std::vector<std::string>{"1", "2", "3", "1"}));
  EXPECT_EQ(column(cursorRows(store().getDomainList(-1, "", true)), 3),
            (std::vector<std::string>{s(v2_), s(s1_)}))
      << "the highest version id of each domain, not the highest number";
  // The ids rise from v3_ over v1_ to v2_, so the latest version in this list is number 2.
  EXPECT_EQ(column(cursorRows(store().getDomainList(colours_, "", true)), 4),
            std::vector<std::string>{"2"});
  EXPECT_EQ(column(cursorRows(store().getDomainList(-1, "Sizes", false)), 5),
            std::vector<std::string>{"first"});
  EXPECT_TRUE(cursorRows(store().getDomainList(sizes_, "Colours", false)).empty());

  EXPECT_EQ(cursorRows(store().getDomainVersionKeys(-1, v3_)),
            std::vector<std::string>{s(colours_) + "|Colours|CL|" + s(v3_) + "|3"});
  EXPECT_EQ(cursorRows(store().getDomainVersionKeys(colours_, -1)).size(), 3u);
  EXPECT_TRUE(cursorRows(store().getDomainVersionKeys(sizes_, v3_)).empty());
}

TEST_P(RefDataDomainsTest, LatestVersionAndHistoryGoByVersionNumber) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Every version column, then the account's and the lock holder's names.
  const std::vector<std::string> latest = cursorRows(store().getLatestDomainVersion(colours_));
  ASSERT_EQ(latest.size(), 1u);
  // The leading id is cut off, and the number 3 with its label v3 identifies the row. The id and
  // eleven version columns fill positions 0 to 11, which puts the account's name at 12 and the
  // lock holder's at 13.
  EXPECT_EQ(latest[0].substr(latest[0].find('|') + 1),
            s(colours_) + "|3|v3|Y|||" + s(ann_) + "||" + s(bob_) + "||" + kClock + "|ann|bob");
  // With -1 the query does not pick the latest of each domain: it returns all four versions, three
  // of Colours and one of Sizes.
  EXPECT_EQ(cursorRows(store().getLatestDomainVersion(-1)).size(), 4u);
  EXPECT_TRUE(cursorRows(store().getLatestDomainVersion(sizes_ + colours_ + 100)).empty());

  EXPECT_EQ(column(cursorRows(store().getDomainVersionHistory(colours_, false)), 2),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(cursorRows(store().getDomainVersionHistory(colours_, true)), 0),
            std::vector<std::string>{s(v3_)});
  // The numbers are compared as text, which works while they have one digit. With a version 10 in
  // the seed, "10" would sort before "2" and the check would fail on correct output.
  const std::vector<std::string> everyDomain =
      column(cursorRows(store().getDomainVersionHistory(-1, true)), 2);
  EXPECT_EQ(everyDomain.size(), 4u) << "latest only applies to one domain";
  EXPECT_TRUE(std::is_sorted(everyDomain.begin(), everyDomain.end()));
  // The lock holder's name is null for a version nobody holds.
  EXPECT_EQ(column(cursorRows(store().getDomainVersionHistory(colours_, false)), 13),
            (std::vector<std::string>{"", "", "bob"}));
}

TEST_P(RefDataDomainsTest, DetailsGiveOneRowPerLanguageOfTheDomain) {
  ASSERT_NO_FATAL_FAILURE(seed());
  ReposDataAccessCursor* cursor = store().getDomainDetails(colours_);
  // Stops here on a failed query, since the next check calls a method on the cursor.
  ASSERT_NE(cursor, nullptr);
  // The domain's 14 columns, then the lock holder's name and the two language codes.
  EXPECT_EQ(cursor->getNumCols(), 17);
  const std::vector<std::string> details = cursorRows(cursor);
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(column(details, 1), (std::vector<std::string>(3, "Colours")));
  EXPECT_EQ(column(details, 14), (std::vector<std::string>(3, "bob")));
  // Column 15 holds the code of the row's own language and decides the order; column 16 repeats
  // the code of the domain's default language on all three rows.
  EXPECT_EQ(column(details, 15), (std::vector<std::string>{"DE", "EN", "FR"}));
  EXPECT_EQ(column(details, 16), (std::vector<std::string>(3, "DE")));
  EXPECT_TRUE(cursorRows(store().getDomainDetails(sizes_)).empty()) << "a domain without languages";
  // Without a filter there are still three rows, because Sizes has no languages to give it one.
  EXPECT_EQ(cursorRows(store().getDomainDetails(-1)).size(), 3u);
}

TEST_P(RefDataDomainsTest, EnabledVersionsAreThoseOfEnabledDomains) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // This version is disabled itself but belongs to an enabled domain, so it must be listed.
  ASSERT_TRUE(
      store().insertDomainVersion(colours_, 4, "off", "N", "", "", ann_, "", -1, kNoDate, nullptr));
  const std::vector<std::string> enabled = cursorRows(store().getEnabledDomainVersions());
  // The versions' own flags are not looked at; the disabled domain's version is not there.
  ASSERT_EQ(enabled.size(), 4u);
  EXPECT_EQ(enabled[0], "Colours|paint|CL||Y|1|" + s(v1_));
  EXPECT_EQ(column(enabled, 5), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// Runs the parameterised tests above; a suite that is not instantiated has no tests to run.
ZR_REFDATA_TEST_ENGINES(RefDataDomainsTest);

}  // namespace
