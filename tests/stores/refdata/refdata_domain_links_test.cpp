// A domain's languages, attributes, values and associations, and the views of which of them a
// version enables and its items use.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/refdata/refdata_tree_fixture.h"

namespace {

// Checks the rows the store writes and returns for what is linked to a domain and to its versions.
// The insert test hands its cases to expectInsertsReadBack; the other tests call seed() first and
// compare query results with ids kept in the fixture's members, so nothing in them may run before
// seeding. Rows are compared as text with the fields joined by "|". Both sides are sorted where
// the order of rows is not part of the check, and left unsorted where it is.
class RefDataDomainLinksTest : public RefDataTreeTest {};

TEST_P(RefDataDomainLinksTest, InsertsWriteWhatIsGivenAndLeaveOutWhatIsNot) {
  using S = RefDataRDAImpl;
  // A case holds a label, the table, its id column, the columns to read back, the insert and the
  // expected row. The id column is empty for the version link tables, whose inserts have no id to
  // hand back. Empty text is expected back as NULL, while language id 0 is a real value:
  // insertDomainLanguage(4, 0, id) must read back as "4|0".
  expectInsertsReadBack(
      *this,
      {
          {"association: its id is DOMASSID", "RDDOAS", "DOMASSID", "DOMAINID, ASSNAME",
           [](S& s, int* id) { return s.insertDomainAssociation(4, "alias", id); }, "4|alias"},
          {"association without a name", "RDDOAS", "DOMASSID", "DOMAINID, ASSNAME",
           [](S& s, int* id) { return s.insertDomainAssociation(4, "", id); }, "4|NULL"},
          {"domain language", "RDDOLG", "ID", "DOMAINID, LANGID",
           [](S& s, int* id) { return s.insertDomainLanguage(4, 0, id); }, "4|0"},
          {"domain language in a version", "RDDOLV", "", "DOMVERID, DOMLANID",
           [](S& s, int*) { return s.insertDomainLanguageVersion(2, 5); }, "2|5"},
          {"domain attribute", "RDDOAT", "ID", "DOMAINID, ATTRIBID",
           [](S& s, int* id) { return s.insertDomainAttribute(4, 6, id); }, "4|6"},
          {"domain attribute in a version", "RDDATV", "", "DOMAINID, DOMATTID, DOMVERID, ISDEFALT",
           [](S& s, int*) { return s.insertDomainAttributeVersion(4, 6, 2, "Y"); }, "4|6|2|Y"},
          {"domain attribute in a version, no flag", "RDDATV", "",
           "DOMAINID, DOMATTID, DOMVERID, ISDEFALT",
           [](S& s, int*) { return s.insertDomainAttributeVersion(4, 6, 2, ""); }, "4|6|2|NULL"},
          {"domain value", "RDDOAV", "ID", "DOMATRID, VALUE, ISDFAULT, LANGID",
           [](S& s, int* id) { return s.insertDomainAttributeValue(6, "red", "Y", 1, id); },
           "6|red|Y|1"},
          {"domain value in a version", "RDDAVV", "", "DOMVERID, DOATVLID",
           [](S& s, int*) { return s.insertDomainAttributeValueVersion(2, 9); }, "2|9"},
      });
}

TEST_P(RefDataDomainLinksTest, PlainQueriesFilterOnEachGivenColumn) {
  // A fatal assertion inside seed() returns from seed() alone. The wrapper makes the test stop as
  // well, before it queries with ids that were not set.
  ASSERT_NO_FATAL_FAILURE(seed());
  RefDataRDAImpl& st = store();
  int alias = -1;
  ASSERT_TRUE(st.insertDomainAssociation(sizes_, "alias", &alias));
  struct Case {
    const char* what;
    std::function<ReposDataAccessCursor*()> query;
    // Position of the compared id in the result row. The version link rows start with the version
    // id, so their linked id is read from column 1; "versions of the value red" wants the version
    // itself and reads column 0.
    size_t idColumn;
    std::vector<std::string> ids;  // sorted
  };
  // An id of -1 and an empty text leave their column out of the filter, and the given ones must
  // hold together: rot alone is the German value and Y alone gives red, so rot with Y gives
  // nothing.
  const std::vector<Case> cases = {
      {"associations by name",
       [&] { return st.getDomainAssociations(-1, -1, "alias"); },
       0,
       {s(alias)}},
      {"associations of Colours",
       [&] { return st.getDomainAssociations(colours_, -1, ""); },
       0,
       {}},
      {"languages of Sizes", [&] { return st.getDomainLanguages(-1, sizes_, -1); }, 0,
       sorted({s(dlSizesEnglish_), s(dlSizesFrench_)})},
      {"French rows", [&] { return st.getDomainLanguages(-1, -1, french_); }, 0,
       sorted({s(dlFrench_), s(dlSizesFrench_)})},
      {"languages enabled in version 2", [&] { return st.getDomainLanguageVersions(v2_, -1); }, 1,
       sorted({s(dlEnglish_), s(dlGerman_)})},
      {"attributes naming code", [&] { return st.getDomainAttributes(-1, -1, code_); }, 0,
       sorted({s(daCode_), s(daSizesCode_)})},
      {"attribute links flagged Y",
       [&] { return st.getDomainAttributeVersions(-1, -1, -1, "Y"); },
       1,
       {s(daColour_)}},
      {"attribute links of version 2 flagged N",
       [&] { return st.getDomainAttributeVersions(colours_, -1, v2_, "N"); }, 1,
       sorted({s(daWeight_), s(daCode_)})},
      {"a flag YES is not cut to Y",
       [&] { return st.getDomainAttributeVersions(-1, -1, -1, "YES"); },
       1,
       {}},
      {"values flagged Y",
       [&] { return st.getDomainAttributeValues(-1, -1, kNone, "Y", -1); },
       0,
       {s(dvRed_)}},
      {"values in German",
       [&] { return st.getDomainAttributeValues(-1, daColour_, kNone, kNone, german_); },
       0,
       {s(dvRot_)}},
      {"values rot flagged Y",
       [&] { return st.getDomainAttributeValues(-1, -1, "rot", "Y", -1); },
       0,
       {}},
      {"values enabled in version 1",
       [&] { return st.getDomainAttributeValueVersions(v1_, -1); },
       1,
       {s(dvRed_)}},
      {"versions of the value red", [&] { return st.getDomainAttributeValueVersions(-1, dvRed_); },
       0, sorted({s(v2_), s(v1_)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReposDataAccessCursor* cursor = c.query();
    // A failed query answers null. Three cases expect no rows, and they must not pass because
    // their query failed.
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(sorted(column(cursorRows(cursor), c.idColumn)), c.ids);
  }
}

TEST_P(RefDataDomainLinksTest, VersionLanguagesNeedTheDomainsDefaultLanguage) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Code, name, the default language's code, language id, domain-language id. Sizes has no
  // default language, so its enabled English gives no row.
  const std::string english = "EN|English|DE|" + s(english_) + "|" + s(dlEnglish_);
  const std::string german = "DE|German|DE|" + s(german_) + "|" + s(dlGerman_);
  const auto languages = [&](int language, int domain, int version) {
    return sorted(cursorRows(store().getDomainVersionLanguages(language, domain, version)));
  };
  // English comes twice because the rows are per version: version 1 enables English, version 2
  // enables English and German, which makes three rows without a filter.
  EXPECT_EQ(languages(-1, -1, -1), sorted({english, german, english}));
  EXPECT_EQ(languages(-1, colours_, v2_), sorted({english, german}));
  EXPECT_EQ(languages(-1, -1, v1_), std::vector<std::string>{english});
  EXPECT_EQ(languages(german_, -1, -1), std::vector<std::string>{german});
  EXPECT_TRUE(languages(-1, sizes_, -1).empty());
}

// Languages used by the values linked to a version (any version for -1), and attributes named by
// item attributes with a value linked to it, as rows of the domain's own tables.
TEST_P(RefDataDomainLinksTest, UsedLanguagesAndAttributesFollowTheLinkedValues) {
  ASSERT_NO_FATAL_FAILURE(seed());
  struct Case {
    int domain;
    int version;
    std::vector<std::string> languages;
    std::vector<std::string> attributes;
  };
  // French is a language of both domains and code an attribute of both, yet neither is expected,
  // since no linked value uses them. Domain and version filter independently: Sizes has a row for
  // v2_, a version that Colours also answers for, and none for s1_.
  const std::vector<Case> cases = {
      {-1, -1, sorted({s(dlEnglish_), s(dlGerman_), s(dlSizesEnglish_)}),
       sorted({s(daColour_), s(daWeight_), s(daSizesColour_)})},
      {colours_, -1, sorted({s(dlEnglish_), s(dlGerman_)}), sorted({s(daColour_), s(daWeight_)})},
      {-1, v1_, sorted({s(dlEnglish_), s(dlSizesEnglish_)}),
       sorted({s(daColour_), s(daSizesColour_)})},
      {colours_, v1_, {s(dlEnglish_)}, {s(daColour_)}},
      {sizes_, v2_, {s(dlSizesEnglish_)}, {s(daSizesColour_)}},
      {sizes_, s1_, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("domain " + s(c.domain) + ", version " + s(c.version));
    EXPECT_EQ(sorted(cursorRows(store().getUsedDomainLanguages(c.domain, c.version))), c.languages);
    EXPECT_EQ(sorted(cursorRows(store().getUsedDomainAttributes(c.domain, c.version))),
              c.attributes);
  }
}

TEST_P(RefDataDomainLinksTest, UserAttributesComeOncePerVersionLink) {
  ASSERT_NO_FATAL_FAILURE(seed());
  // Attribute id, name, description, domain-attribute id, attribute id as linked, ISDEFALT; the
  // non-user attribute code is never listed.
  const std::string colourY =
      s(colour_) + "|colour|paint|" + s(daColour_) + "|" + s(colour_) + "|Y";
  const std::string colourN =
      s(colour_) + "|colour|paint|" + s(daColour_) + "|" + s(colour_) + "|N";
  const std::string weightN = s(weight_) + "|weight|mass|" + s(daWeight_) + "|" + s(weight_) + "|N";
  const auto attributes = [&](int domain, int version) {
    return cursorRows(store().getDomainUserAttributes(domain, version));
  };
  // Colour is linked in version 1 with N and in version 2 with Y, weight in version 2 alone, so
  // three links give three rows.
  const std::vector<std::string> everyLink = attributes(colours_, -1);
  EXPECT_EQ(sorted(everyLink), sorted({colourY, colourN, weightN}));
  // Compared unsorted on purpose: the names must arrive in alphabetical order from the query
  // itself.
  EXPECT_EQ(column(everyLink, 1), (std::vector<std::string>{"colour", "colour", "weight"}));
  EXPECT_EQ(attributes(colours_, v2_), (std::vector<std::string>{colourY, weightN}));
  EXPECT_EQ(attributes(-1, v1_), std::vector<std::string>{colourN});
  // Sizes has attribute rows of its own, daSizesColour_ among them, but these do not make a user
  // attribute row without a version link.
  EXPECT_TRUE(attributes(sizes_, -1).empty());

  // The same once per language of the domain, with the language's name.
  const auto withLanguages = [&](int domain, int version) {
    return sorted(cursorRows(store().getDomainUserAttributeLanguages(domain, version)));
  };
  // Version 2 has two user attributes and the domain three languages, so six rows are built. The
  // languages are those of the domain, not those the version enables: French is expected here
  // although version 2 enables just English and German.
  std::vector<std::string> expected;
  for (const char* language : {"English", "German", "French"}) {
    expected.push_back(colourY + "|" + language);
    expected.push_back(weightN + "|" + language);
  }
  EXPECT_EQ(withLanguages(colours_, v2_), sorted(expected));
  EXPECT_EQ(withLanguages(-1, v1_),
            sorted({colourN + "|English", colourN + "|German", colourN + "|French"}));
  // Three version links times three languages.
  EXPECT_EQ(withLanguages(colours_, -1).size(), 9u);
  EXPECT_TRUE(withLanguages(sizes_, v1_).empty());
}

// TEST_P only registers test bodies; without an instantiation of the suite none of the tests above
// would run.
ZR_REFDATA_TEST_ENGINES(RefDataDomainLinksTest);

}  // namespace
