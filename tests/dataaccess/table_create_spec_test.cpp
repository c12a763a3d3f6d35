/*
 * Checks the creation-spec document from its public lookups down to the pattern matcher beneath
 * them. Most tests load an XML fixture into a fresh document, ask for the lines of a table or
 * index, and compare the whole list, so an extra, missing or misplaced line fails. A lookup has
 * two outcomes that must stay apart: a null cursor with an error text means refused, while a
 * cursor without lines means nothing matched. The last tests use the command list and the matching
 * functions directly, without a document.
 */
#include "dataaccess/table_create_spec.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorvanex/zr_table_create_spec_doc.h"

namespace {

using ZrTableCreateNS::ZrCommandCursorPtr;
using ZrTableCreateNS::ZrCreateSpecDocPtr;

std::string fixture(const std::string& name) {
  return std::string(ZR_CREATESPEC_FIXTURES) + "/" + name;
}

// Every line of a cursor, walked the way the data access walks it; the cursor is released.
std::vector<std::string> lines(ZrTableCreateNS::ZrCommandCursor* raw) {
  // Takes ownership first, so the cursor is released however the function ends. The raw pointer
  // must not be null, because the loop calls next() on it at once.
  ZrCommandCursorPtr cursor(raw);
  std::vector<std::string> all;
  while (cursor->next()) all.push_back(cursor->getCommand().str());
  return all;
}

// Gives each test its own document with nothing loaded, so a test that needs content has to call
// load() itself.
class CreateSpecDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use doc_ without
    // checking it again.
    doc_.reset(getTableCreationSpec());
    ASSERT_NE(doc_, nullptr);
  }

  // The parameters stand in another order than in getTableCommands: dbType comes third here and
  // the catalog last, so that fields and catalog can have defaults. Keep the reordering in the
  // call in step with any change, since all of them are plain strings and a swap would still
  // compile.
  std::vector<std::string> tableLines(const char* table, const char* schema, const char* dbType,
                                      const char* fields = "A INTEGER, B VARCHAR(8)",
                                      const char* catalog = "USERS") {
    ZrTableCreateNS::ZrCommandCursor* cursor =
        doc_->getTableCommands(table, schema, catalog, dbType, fields);
    // EXPECT is used because the ASSERT macros need a function returning void. A refused lookup is
    // recorded as a failure and then yields an empty vector, so a test that expects empty() still
    // fails when the cursor was null.
    EXPECT_NE(cursor, nullptr) << doc_->getErrorMessage().str();
    return cursor == nullptr ? std::vector<std::string>{} : lines(cursor);
  }

  // The catalog is fixed to USERS here. Like tableLines, this reports a null cursor as a failure
  // before returning an empty vector.
  std::vector<std::string> indexLines(const char* index, const char* table, const char* schema,
                                      const char* dbType, const char* fields = "A, B") {
    ZrTableCreateNS::ZrCommandCursor* cursor =
        doc_->getIndexCommands(index, table, schema, "USERS", dbType, fields);
    EXPECT_NE(cursor, nullptr) << doc_->getErrorMessage().str();
    return cursor == nullptr ? std::vector<std::string>{} : lines(cursor);
  }

  ZrCreateSpecDocPtr doc_;
};

TEST(CreateSpecEntryPointTest, SharedLibraryHandsOutWorkingDocuments) {
  // RTLD_NOW resolves the library's functions at load time, so an unresolved one fails here and
  // not in the middle of the test. RTLD_LOCAL keeps its symbols out of the global scope, which is
  // why the factory is looked up through the handle.
  void* library = dlopen(ZR_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Factory = ZrTableCreateNS::ZrCreateSpecDoc* (*)();
  const auto factory = reinterpret_cast<Factory>(dlsym(library, "getTableCreationSpec"));
  ASSERT_NE(factory, nullptr) << dlerror();
  {
    // The inner block ends the document before dlclose: releasing it runs code that lives in the
    // library, which may be unmapped by then.
    ZrCreateSpecDocPtr doc(factory());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->load(fixture("other.xml"))) << doc->getErrorMessage().str();
    EXPECT_EQ(lines(doc->getTableCommands("T", "S", "", "DB", "")),
              (std::vector<std::string>{"from the other document"}));
  }
  dlclose(library);
}

// Looking something up before any load is not an error. The helpers fail on a null cursor, so this
// asks for real but empty lists and for an empty error text.
TEST_F(CreateSpecDocTest, NewDocumentAnswersEveryLookupWithAnEmptyList) {
  EXPECT_TRUE(tableLines("JOB", "SCH", "ORACLE").empty());
  EXPECT_TRUE(indexLines("IX1", "JOB", "SCH", "ORACLE").empty());
  EXPECT_EQ(doc_->getErrorMessage().str(), "");
}

// With the default arguments, schema HR lands before the dot, the field list in the parentheses
// and catalog USERS after TABLESPACE. The last lookup also gives the table name in lower case and
// still expects three lines.
TEST_F(CreateSpecDocTest, TableLinesComeInPositionOrderWithPlaceholdersFilledIn) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  // idx 2, idx 1, idx 1 again, then a value without idx: the last takes position 0 and the
  // second line at position 1 is dropped. The DBMS name is matched after upper-casing.
  EXPECT_EQ(tableLines("JOB", "HR", "oracle"),
            (std::vector<std::string>{
                "CREATE TABLE HR.JOB (A INTEGER, B VARCHAR(8)) TABLESPACE USERS",
                "GRANT SELECT ON HR.JOB TO REPORTING",
                "ALTER TABLE HR.JOB ADD PRIMARY KEY (A INTEGER, B VARCHAR(8))",
            }));
  // The three letters alone match "ORA*" too.
  EXPECT_EQ(tableLines("job", "HR", "ora").size(), 3u);
}

// Since the whole list is compared, a line left over from the replaced spec would fail the test
// just as a wrong one would.
TEST_F(CreateSpecDocTest, LaterIndexSpecReplacesEarlierAndDuplicatePositionsKeepTheFirst) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  EXPECT_EQ(
      indexLines("JOB_IX1", "JOB", "HR", "ORACLE"),
      (std::vector<std::string>{"DROP INDEX JOB_IX1", "CREATE INDEX JOB_IX1 ON HR.JOB (A, B)"}));
}

// The same table name is looked up both ways to show that index lines and table lines are kept
// apart: neither list contains the other's line.
TEST_F(CreateSpecDocTest, IndexSpecWhoseFirstValueHasNoIdxHasExactlyOneLine) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  EXPECT_EQ(indexLines("IX", "ONEIDX", "HR", "ORACLE"),
            (std::vector<std::string>{"CREATE INDEX IX ON ONEIDX (A, B)"}));
  EXPECT_EQ(tableLines("ONEIDX", "HR", "ORACLE"),
            (std::vector<std::string>{"CREATE TABLE ONEIDX (A INTEGER, B VARCHAR(8))"}));
}

TEST_F(CreateSpecDocTest, LinesThatExpandToNothingAreDroppedWithoutGaps) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  // The cursor is walked by hand because lines() would hide what getCommand() returns before the
  // first next() and after the last. The empty field list leaves the parentheses of the first line
  // bare.
  ZrCommandCursorPtr cursor(doc_->getTableCommands("GAPS", "HR", "", "ORACLE", ""));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->getCommand().str(), "") << "no line before the first next()";
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->getCommand().str(), "CREATE TABLE GAPS ()");
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->getCommand().str(), "COMMENT ON TABLE GAPS");
  // Running off the end also drops the current line, so the last command is not returned a second
  // time.
  EXPECT_FALSE(cursor->next());
  EXPECT_EQ(cursor->getCommand().str(), "");
}

// The results show which pass runs before which. In CHAIN%s%c the %s and %c become SCH and CAT, so
// the table name is put in before the schema and catalog passes. The order of those two between
// themselves is not settled here.
TEST_F(CreateSpecDocTest, PlaceholdersAreFilledInTheirFixedOrder) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  // The table name holds "%s" and "%c": the later passes fill those in as well.
  EXPECT_EQ(tableLines("CHAIN%s%c", "SCH", "ORACLE", "", "CAT"),
            (std::vector<std::string>{"CHAINSCHCAT|SCH|CAT"}));
  // The index name IX%t comes out as IXCHAIN1, so the index name is filled in before the table
  // name.
  EXPECT_EQ(indexLines("IX%t", "CHAIN1", "SCH", "ORACLE"),
            (std::vector<std::string>{"IXCHAIN1|CHAIN1"}));
}

// Choosing goes level by level, DBMS, schema, then table, without going back: once a level has
// matched, a miss further down gives an empty list and not a second try with a later pattern.
TEST_F(CreateSpecDocTest, FirstMatchingPatternDecidesEachLevel) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  EXPECT_EQ(tableLines("ORDERS", "SALES", "PGSQL"), (std::vector<std::string>{"sales line"}));
  // "PG*" is the first match for the DBMS; it has no schema HR, so the catch-all after it is
  // never consulted.
  EXPECT_TRUE(tableLines("ORDERS", "HR", "PGSQL").empty());
  EXPECT_EQ(tableLines("ORDERS", "HR", "SQLSRV"),
            (std::vector<std::string>{"catch-all line for ORDERS"}));
  // Under "ORA*" a table no tablespec matches gets no lines, not the catch-all's.
  EXPECT_TRUE(tableLines("UNKNOWN", "HR", "ORACLE").empty());
  // An escaped star in a pattern is a literal star.
  EXPECT_EQ(tableLines("LITX*", "HR", "ORACLE").size(), 1u);
  // If the escaped star worked as a wildcard, LITXX would match as well and this list would not be
  // empty.
  EXPECT_TRUE(tableLines("LITXX", "HR", "ORACLE").empty());
}

TEST_F(CreateSpecDocTest, ResultsAreCopiesThatOutliveReloads) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  ZrCommandCursorPtr cursor(doc_->getTableCommands("T", "S", "", "MYDB", ""));
  ASSERT_NE(cursor, nullptr);
  // The reload happens before the cursor's first next(), so none of its lines has been read yet.
  // The lookup after it shows that the old content is gone from the document, which leaves the
  // cursor's own copy as the source of the catch-all line.
  ASSERT_TRUE(doc_->load(fixture("other.xml"))) << doc_->getErrorMessage().str();
  EXPECT_EQ(tableLines("T", "S", "MYDB"), (std::vector<std::string>{"from the other document"}));
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->getCommand().str(), "catch-all line for T");
}

// One row of names for both kinds of lookup. A valid row must get a cursor, whether or not it has
// lines; any other must get null.
struct LookupCase {
  const char* table;
  const char* schema;
  const char* dbType;
  bool valid;
};

TEST_F(CreateSpecDocTest, InvalidLookupNamesAreRefused) {
  ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
  // OR*A* is refused for its inner star although its last one would be allowed, and the escaped
  // star in A\*B does not count as a star. Empty names are accepted.
  const LookupCase cases[] = {
      {"A*B", "S", "ORACLE", false},
      {"T", "**", "ORACLE", false},
      {"T", "S", "OR*A*", false},
      {"T", "S", "ORACLE", true},
      {"*T", "S*", "ORACLE", true},
      {"A\\*B", "S", "ORACLE", true},
      {"", "", "", true},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " / " + c.schema + " / " + c.dbType);
    ZrCommandCursorPtr table(doc_->getTableCommands(c.table, c.schema, "", c.dbType, ""));
    EXPECT_EQ(table != nullptr, c.valid);
    // One document serves all rows, so the first valid row, which follows refused ones, also shows
    // that a successful lookup clears the earlier error.
    EXPECT_EQ(doc_->getErrorMessage().str().starts_with("RL1685:"), !c.valid);
    // The index name and catalog are harmless constants here, so a refusal can only come from the
    // names in the row.
    ZrCommandCursorPtr index(doc_->getIndexCommands("IX", c.table, c.schema, "", c.dbType, ""));
    EXPECT_EQ(index != nullptr, c.valid);
  }
  // The index name and the catalog are checked too.
  EXPECT_EQ(ZrCommandCursorPtr(doc_->getIndexCommands("I*X", "T", "S", "", "ORACLE", "")), nullptr);
  // Wrapping the result in the owning pointer releases the cursor if the lookup unexpectedly
  // succeeds.
  EXPECT_EQ(ZrCommandCursorPtr(doc_->getTableCommands("T", "S", "C*A*T", "ORACLE", "")), nullptr);
  EXPECT_TRUE(doc_->getErrorMessage().str().starts_with("RL1685:"));
  // A later success empties the error.
  EXPECT_EQ(tableLines("T", "S", "MYDB").size(), 1u);
  EXPECT_EQ(doc_->getErrorMessage().str(), "");
}

struct RefusalCase {
  const char* file;
  const char* prefix;  // message id, or "" for the DOM's own text
  const char* named;   // a text the error must contain
};

// A load is all or nothing: a refused file also takes away what was loaded before it.
TEST_F(CreateSpecDocTest, MalformedDocumentsAreRefusedAndLeaveNothingLoaded) {
  const RefusalCase cases[] = {
      {"not_xml.xml", "", "not_xml.xml"},
      {"missing_file.xml", "", "missing_file.xml"},
      {"wrong_root.xml", "RL288:", ""},
      {"wrong_class.xml", "RL1684:", ""},
      {"no_class.xml", "RL1684:", ""},
      {"version_100.xml", "RL290:", ""},
      {"no_version.xml", "RL290:", ""},
      {"stray_in_root.xml", "RL1396:", "schemaspec"},
      {"stray_in_dbtype.xml", "RL1396:", "tablespec"},
      {"stray_in_schemaspec.xml", "RL1396:", "value"},
      {"stray_in_tablespec.xml", "RL1396:", "line"},
      {"value_after_last.xml", "RL1396:", "value"},
      {"indexspec_first_not_value.xml", "RL1396:", "line"},
      {"indexspec_stray_later.xml", "RL1396:", "note"},
      {"dbtype_no_name.xml", "RL1686:", "dbtype"},
      {"schemaspec_no_name.xml", "RL1686:", "schemaspec"},
      {"tablespec_no_name.xml", "RL1686:", "tablespec"},
      {"empty_tablespec.xml", "RL1395:", "value"},
      {"empty_indexspec.xml", "RL1395:", "value"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.file);
    // A sound document is loaded again for each row. Without it the document would already be
    // empty after the first refusal, and the checks at the end of the loop would prove nothing.
    ASSERT_TRUE(doc_->load(fixture("sites.xml"))) << doc_->getErrorMessage().str();
    EXPECT_FALSE(doc_->load(fixture(std::string("refused/") + c.file)));
    // Read before the lookups below, since a lookup that succeeds empties the error text.
    const std::string error = doc_->getErrorMessage().str();
    EXPECT_TRUE(error.starts_with(c.prefix)) << error;
    // Every string starts with an empty prefix, so the check above says nothing for those rows.
    // This one makes sure the text does not carry a message id.
    if (*c.prefix == '\0') {
      EXPECT_FALSE(error.starts_with("RL")) << error;
    }
    // An empty text is found at position 0, so rows that name nothing pass here.
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    // Neither the earlier content nor the sound part of the refused file answers.
    EXPECT_TRUE(tableLines("T", "S", "ANYDB").empty());
    EXPECT_TRUE(tableLines("T", "S", "ABC").empty());
  }
}

TEST(CreateSpecCommandListTest, AddingRestartsTheWalkAndClearingEmptiesTheList) {
  ZrTableCreateNS::ZrCommandCursorImpl list;
  // Added as 2 then 1 but walked as 1 then 2: position decides, not the order of adding. Position
  // 0 is still free and the walk does not stop at the gap.
  EXPECT_TRUE(list.addCommand(2, "second"));
  EXPECT_TRUE(list.addCommand(1, "first"));
  EXPECT_FALSE(list.addCommand(1, "taken")) << "a taken position keeps its first line";
  ASSERT_TRUE(list.next());
  EXPECT_EQ(list.getCommand().str(), "first");
  ASSERT_TRUE(list.next());
  EXPECT_EQ(list.getCommand().str(), "second");

  // A line added mid-walk sends the next call back to the first line.
  EXPECT_TRUE(list.addCommand(0, "zeroth"));
  // The walk stood on "second". Adding a line drops that current line too, so next() is needed
  // before there is a command to read.
  EXPECT_EQ(list.getCommand().str(), "");
  ASSERT_TRUE(list.next());
  EXPECT_EQ(list.getCommand().str(), "zeroth");

  list.clear();
  EXPECT_EQ(list.getCommand().str(), "");
  EXPECT_FALSE(list.next());
  EXPECT_EQ(list.getCommand().str(), "");
  // Positions are free again after clearing, and a new walk starts at the first line.
  EXPECT_TRUE(list.addCommand(1, "again"));
  ASSERT_TRUE(list.next());
  EXPECT_EQ(list.getCommand().str(), "again");
  EXPECT_FALSE(list.next());
}

// Names may be in any case because the matcher upper-cases them; the patterns are written in upper
// case already.
struct PatternCase {
  const char* name;
  const char* pattern;  // as stored: upper-cased
  bool matches;
};

TEST(CreateSpecPatternTest, MatchesLikeAGlobWithEscapes) {
  const PatternCase cases[] = {
      {"oracle", "ORA*", true},
      {"ORA", "ORA*", true},
      {"XORA", "ORA*", false},
      {"anything", "*", true},
      {"", "*", true},
      {"", "", true},
      {"A", "", false},
      {"", "?", false},
      {"ABC", "A?C", true},
      {"AC", "A?C", false},
      {"ABBC", "A?C", false},
      // Star matches that need backtracking.
      {"XABCABC", "*ABC", true},
      {"ABCABD", "*ABD", true},
      {"AAB", "*AB", true},
      {"MISSISSIPPI", "*SIP*", true},
      {"MISSISSIPPI", "*SIPX*", false},
      {"ABCZ", "A*Z", true},
      {"BAB", "*A*", true},
      {"BBB", "*A*", false},
      {"X", "*?", true},
      {"", "*?", false},
      {"ABC", "**C", true},
      // Escapes make the next character literal.
      {"A*B", "A\\*B", true},
      {"AXB", "A\\*B", false},
      {"A?B", "A\\?B", true},
      {"AXB", "A\\?B", false},
      {"A\\B", "A\\\\B", true},
      {"A\\", "A\\", true},
      {"XY*", "*\\*", true},
      {"XY", "*\\*", false},
      // Whole characters: an e acute is one character and upper-cases to E acute.
      {"caf\xC3\xA9", "CAF?", true},
      {"caf\xC3\xA9", "CAF\xC3\x89", true},
      {"caf\xC3\xA9", "CAF??", false},
      {"\xC3\xA9t\xC3\xA9", "*\xC3\x89", true},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(ZrTableCreateNS::matchesPattern(c.name, c.pattern), c.matches)
        << "name \"" << c.name << "\" pattern \"" << c.pattern << "\"";
  }
}

TEST(CreateSpecPatternTest, LookupNamesAllowAStarOnlyAtEitherEnd) {
  // Backslashes are doubled in these literals. In A\\*B the pair is an escaped backslash, so the
  // star after it is a real one in the middle and is refused. In \** the first star is escaped and
  // the second is a real one at the end, which is allowed. ** is refused although each star
  // touches an end. In the last row the escape covers the whole two-byte character.
  const std::pair<const char*, bool> cases[] = {
      {"", true},         {"*", true},    {"**", false},  {"*A", true},           {"A*", true},
      {"*A*", true},      {"A*B", false}, {"***", false}, {"A\\*B", true},        {"A\\\\*", true},
      {"A\\\\*B", false}, {"\\**", true}, {"AB\\", true}, {"A\\\xC3\xA9*", true},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(ZrTableCreateNS::isValidLookupName(name), valid) << name;
  }
}

}  // namespace
