// Languages and the attribute catalogue, and the standard rows of the catalogues.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stores/refdata/refdata_standard_rows.h"
#include "tests/stores/refdata/refdata_store_fixture.h"

namespace {

// An empty subclass that gives the suite its own name; the store, the table helpers and the
// recorded statements come with the base fixture.
class RefDataLanguagesTest : public RefDataStoreTest {};

// Empty strings and negative ids must be stored as NULL. The last case passes nothing else, so its
// row holds just the id and the creation date, which no argument supplies.
TEST_P(RefDataLanguagesTest, InsertsWriteWhatIsGivenAndLeaveOutWhatIsNot) {
  using S = RefDataRDAImpl;
  // Not the order of the insert's arguments: the attribute type and content type ids come first
  // here, but are the third and fifth arguments there.
  const std::string kAttributeColumns =
      "ATTRTYID, CONTYID, ATTRNAME, DESCRPTN, ATTRTYPE, LANGID, CRTDATE";
  expectInsertsReadBack(
      *this,
      {
          {"language", "RDLANS", "ID", "LANGNAME, CODE",
           [](S& s, int* id) { return s.insertLanguage("English", "EN", id); }, "English|EN"},
          {"language without a code", "RDLANS", "ID", "LANGNAME, CODE",
           [](S& s, int* id) { return s.insertLanguage("Klingon", "", id); }, "Klingon|NULL"},
          {"attribute type", "RDATTY", "ID", "ATTTYPE, DESCRPTN",
           [](S& s, int* id) { return s.insertAttributeType("SINGLELINETEXT", "one line", id); },
           "SINGLELINETEXT|one line"},
          {"content type", "RDATRC", "ID", "CONTYPE, DESCRPTN",
           [](S& s, int* id) { return s.insertAttributeContentType("RD_USER_ATTRIBUTE", "", id); },
           "RD_USER_ATTRIBUTE|NULL"},
          {"attribute, its type text from the fourth argument", "RDATRS", "ID", kAttributeColumns,
           [](S& s, int* id) {
             // Reads back as 2|3|Colour|paint colour|list|4: type 2, content type 3, language 4.
             // The type text has two sources, and the fourth argument wins when it is not empty;
             // the next case leaves it empty and gets "text" from the eighth. The 99 shows up in
             // none of the columns read.
             return s.insertAttribute("Colour", "paint colour", 2, "list", 3, 4, 99, "ignored", id);
           },
           "2|3|Colour|paint colour|list|4|" + kClock},
          {"attribute, its type text from the eighth argument", "RDATRS", "ID", kAttributeColumns,
           [](S& s, int* id) { return s.insertAttribute("Size", "", 1, "", 1, 1, 0, "text", id); },
           "1|1|Size|NULL|text|1|" + kClock},
          {"attribute, nothing but the id and the date", "RDATRS", "ID", kAttributeColumns,
           [](S& s, int* id) { return s.insertAttribute("", "", -1, "", -1, -1, -1, "", id); },
           "NULL|NULL|NULL|NULL|NULL|NULL|" + kClock},
      });
}

// The id is the first argument of these queries but the last value bound. An empty string or -1
// leaves a filter out, and the given ones must hold together: the id of German with the code EN
// finds nothing.
TEST_P(RefDataLanguagesTest, CatalogueFiltersTakeTheIdLast) {
  int english = -1;
  int german = -1;
  ASSERT_TRUE(store().insertLanguage("English", "EN", &english));
  ASSERT_TRUE(store().insertLanguage("German", "DE", &german));
  const std::string en = std::to_string(english) + "|English|EN";
  EXPECT_EQ(cursorRows(store().getLanguages(english, "", "EN")), std::vector<std::string>{en});
  // Looks at the latest recorded statement, so it must directly follow the query it checks. The
  // empty name is not bound at all: the values are the code, marked s, and then the id, marked i.
  EXPECT_EQ(forwarding().statements().back().values,
            (std::vector<std::string>{"s:EN", "i:" + std::to_string(english)}));
  EXPECT_TRUE(cursorRows(store().getLanguages(german, "", "EN")).empty());
  EXPECT_EQ(cursorRows(store().getLanguages(-1, "English", "")), std::vector<std::string>{en});
  EXPECT_EQ(cursorRows(store().getLanguages(-1, "", "")).size(), 2u);

  int single = -1;
  ASSERT_TRUE(store().insertAttributeType("SINGLELINETEXT", "one line", &single));
  // The id pointer may be null when the caller has no use for the new id.
  ASSERT_TRUE(store().insertAttributeType("MULTILINETEXT", "lines", nullptr));
  EXPECT_EQ(cursorRows(store().getAttributeTypes(single, "SINGLELINETEXT", "one line")).size(), 1u);
  EXPECT_EQ(cursorRows(store().getAttributeTypes(-1, "", "lines")).size(), 1u);
  EXPECT_EQ(cursorRows(store().getAttributeTypes(-1, "", "")).size(), 2u);

  int user = -1;
  ASSERT_TRUE(store().insertAttributeContentType("RD_USER_ATTRIBUTE", "", &user));
  ASSERT_TRUE(store().insertAttributeContentType("RD_SYSTEM_ATTRIBUTE", "", nullptr));
  // The description was stored as NULL and shows as empty text after the last bar.
  EXPECT_EQ(cursorRows(store().getAttributeContentTypes(-1, "RD_USER_ATTRIBUTE", "")),
            std::vector<std::string>{std::to_string(user) + "|RD_USER_ATTRIBUTE|"});
  EXPECT_TRUE(
      cursorRows(store().getAttributeContentTypes(user, "RD_SYSTEM_ATTRIBUTE", "")).empty());

  int colour = -1;
  // Both attributes are described as "paint", so that filter finds two, and adding the name or the
  // id narrows it to one or none.
  ASSERT_TRUE(store().insertAttribute("Colour", "paint", 1, "t", user, english, 0, "", &colour));
  ASSERT_TRUE(store().insertAttribute("Size", "paint", 1, "t", user, english, 0, "", nullptr));
  EXPECT_EQ(cursorRows(store().getAttributes(-1, "", "paint")).size(), 2u);
  EXPECT_EQ(cursorRows(store().getAttributes(colour, "Colour", "")).size(), 1u);
  EXPECT_TRUE(cursorRows(store().getAttributes(colour, "Size", "")).empty());
}

// Four attributes are inserted and two qualify. Hidden has the system content type and Orphan
// names a language id that has no row, so each breaks one of the two conditions.
TEST_P(RefDataLanguagesTest, UserAttributesAreThoseOfTheUserContentTypeWithALanguage) {
  int user = -1;
  int system = -1;
  int english = -1;
  ASSERT_TRUE(store().insertAttributeContentType("RD_USER_ATTRIBUTE", "", &user));
  ASSERT_TRUE(store().insertAttributeContentType("RD_SYSTEM_ATTRIBUTE", "", &system));
  ASSERT_TRUE(store().insertLanguage("English", "EN", &english));
  int colour = -1;
  int size = -1;
  ASSERT_TRUE(store().insertAttribute("Colour", "paint", 1, "t", user, english, 0, "", &colour));
  ASSERT_TRUE(store().insertAttribute("Size", "fit", 1, "t", user, english, 0, "", &size));
  // Shares the description "paint" with Colour, as Orphan does, so the description case would also
  // show either of them slipping through.
  ASSERT_TRUE(store().insertAttribute("Hidden", "paint", 1, "t", system, english, 0, "", nullptr));
  ASSERT_TRUE(
      store().insertAttribute("Orphan", "paint", 1, "t", user, english + 50, 0, "", nullptr));
  // The last column is the code of the language, not the id the attribute stores.
  const std::string colourRow = std::to_string(colour) + "|Colour|paint|EN";
  const std::string sizeRow = std::to_string(size) + "|Size|fit|EN";
  struct Case {
    const char* what;
    int id;
    const char* name;
    const char* description;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"no filter: no system attribute, none without its language",
       -1,
       "",
       "",
       {colourRow, sizeRow}},
      {"description", -1, "", "paint", {colourRow}},
      {"name and id", size, "Size", "", {sizeRow}},
      {"name of one, id of the other", colour, "Size", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got =
        cursorRows(store().getUserAttributes(c.id, c.name, c.description));
    // Sorted as text, with the attribute id leading. The first case lists Colour before Size,
    // which needs the id of Colour to sort first as text too.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.rows);
  }
  // Every attribute, whatever its content type, through the plain select.
  EXPECT_EQ(cursorRows(store().getAttributes(-1, "", "")).size(), 4u);
}

// The standard rows are constants nothing runs; each pair of statements must still work as
// written on every engine: the query finds nothing before the insert and its row after it.
TEST_P(RefDataLanguagesTest, StandardRowsInsertWhatTheirQueriesFind) {
  // The rows stay in their tables from one turn to the next, so a query that also matched an
  // earlier standard row would fail its empty check.
  for (const RefDataStandardRow& row : kRefDataStandardRows) {
    SCOPED_TRACE(row.insert);
    const std::string name = table(row.table->key.key);
    // Copies the text, because the constant cannot be changed, and puts the table name in place of
    // the first %s. A text without %s would make replace() throw, as find() then returns npos.
    const auto withTable = [&](std::string_view text) {
      std::string sql(text);
      return sql.replace(sql.find("%s"), 2, name);
    };
    EXPECT_TRUE(rows(withTable(row.exists)).empty());
    ZrbDatavar id;
    // The id is drawn under the same key that names the table. It is the one value bound to the
    // insert; the rest of the row is written out in the statement.
    ASSERT_TRUE(dataAccess().getNextId(ZrbString(row.table->key.key), &id));
    run(withTable(row.insert), {StatementParam(id)});
    // Exactly one row, so the query must match what was just inserted and nothing else.
    EXPECT_EQ(rows(withTable(row.exists)).size(), 1u);
  }
  // The tables hold just what the loop inserted, 29 rows in the four of them. A standard row added
  // or removed changes one of these counts.
  EXPECT_EQ(count("RDOPRS"), 5);
  EXPECT_EQ(count("RDATRC"), 2);
  EXPECT_EQ(count("RDATTY"), 4);
  EXPECT_EQ(count("RDLANS"), 18);
  EXPECT_EQ(rows("SELECT CODE FROM " + table("RDLANS") + " WHERE LANGNAME=?", {"Spanish"}),
            std::vector<std::string>{"ES"});
}

// Runs the suite on the test engines, which the standard rows need in particular, as their SQL has
// to work unchanged on each.
ZR_REFDATA_TEST_ENGINES(RefDataLanguagesTest);

}  // namespace
