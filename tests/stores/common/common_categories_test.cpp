// Global categories of the common store with their definitions, fields and rules, on a SQLite
// file and on PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/stores/common/common_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using Rows = std::vector<std::string>;

// Exercises the store's global category calls, checking both what each call answers and what it
// leaves in the four tables. A test writes through store() or with raw SQL through run(), then
// reads the tables back with sorted() or query(), so a wrong answer and a wrong row are caught
// separately. Failures come from two switches: forwarding().failCall() makes a named data access
// call fail, and refuse() makes a kind of statement on one table fail. LogCapture then shows which
// lines a call left, level 5 being the one checked for failures. Expected rows are texts with the
// columns joined by '|'.
class CommonCategoriesTest : public CommonStoreTest {
 protected:
  StoreTables tables() const override { return {"GCATS", "GCDEF", "GCFLD", "GCRUL"}; }
  // A GCFLD row of the test's own.
  void field(int category, const char* dsn, const char* catalog, const char* schema,
             const char* tableName, const char* fieldName, int include) {
    // Seeds by plain SQL, so the duplicate lookup of insertGlobalCategoryField plays no part and a
    // test decides exactly which rows exist. Type, length and position are fixed because the tests
    // using this helper compare only the category, the field name and the flag.
    run("INSERT INTO " + table("GCFLD") +
            " (GC_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC, FLD_TYPE, FLD_LEN, "
            "FLD_POS) VALUES (?,?,?,?,?,?,?,'VARCHAR',10,1)",
        {category, dsn, catalog, schema, tableName, fieldName, include});
  }
  // Two categories, each with a definition, a field and a rule.
  std::pair<int, int> twoCategoriesWithRows() {
    const int names = store().insertGlobalCategory("Names", "people");
    const int other = store().insertGlobalCategory("Other", "kept");
    // The category id also serves as the definition id, so the two definitions differ in both. The
    // answers of these inserts are not checked here; the callers compare categoryRows() with "1 1
    // 1 1 " instead.
    for (int category : {names, other}) {
      store().insertGlobalCategoryDefinition(category, "en", category, "N", 1, "T", "d");
      store().insertGlobalCategoryField(category, "d", "", "", "t", "f", true, "INT", 4, 1);
      store().insertGlobalCategoryRule(category, 5);
    }
    return {names, other};
  }
  Rows fields() { return sorted("SELECT GC_ID, MAP_FLD, MAP_INC FROM " + table("GCFLD")); }
  // The number of rows of category 1 in each of the four tables.
  std::string categoryRows(int category) {
    std::string out;
    // The order of the keys fixes the order of the digits, and each count is followed by a space,
    // the last one too. One row in each table therefore reads "1 1 1 1 ", and a fully deleted
    // category reads "0 0 0 0 ".
    for (const char* key : {"GCATS", "GCDEF", "GCFLD", "GCRUL"}) {
      out += std::to_string(
                 query("SELECT GC_ID FROM " + table(key) + " WHERE GC_ID=?", {category}).size()) +
             " ";
    }
    return out;
  }
};

// Each insert that must not duplicate a row, made twice: the second answers the stored row.
struct DedupCase {
  const char* name;
  // Makes the calls and holds the expectations on their answers; the stored rows are compared
  // afterwards by the loop over the cases.
  std::function<void(CommonRDAImpl&)> inserts;
  const char* table;
  const char* columns;
  // Must be listed in sorted order, as it is compared with the result of sorted().
  Rows rows;
};

// The four cases share one store without clearing it in between. That works because each case
// reads a different table; a second case on the same table would also see the rows of the first.
TEST_P(CommonCategoriesTest, InsertsAnswerTheStoredRowInsteadOfDuplicatingIt) {
  const DedupCase cases[] = {
      {"a category by name keeps the stored description",
       [](CommonRDAImpl& s) {
         const int id = s.insertGlobalCategory("Names", "first");
         EXPECT_GT(id, 0);
         // The name alone decides the match: the second description is dropped and the row stays
         // "Names|first".
         EXPECT_EQ(s.insertGlobalCategory("Names", "second"), id);
       },
       "GCATS",
       "GCNAME, GCDESC",
       {"Names|first"}},
      {"a definition matches on category, locale, definition and token whatever its names",
       [](CommonRDAImpl& s) {
         const int id = s.insertGlobalCategoryDefinition(1, "en", 10, "A", 20, "T", "d");
         EXPECT_GT(id, 0);
         // Category 1, "en", definition 10 and token 20 are repeated while both names and the
         // description change. The old id comes back and the stored names stay "A" and "T".
         EXPECT_EQ(s.insertGlobalCategoryDefinition(1, "en", 10, "B", 20, "U", "e"), id);
         // Only the locale differs from the first call, which is enough for a new row and a new
         // id.
         EXPECT_NE(s.insertGlobalCategoryDefinition(1, "fr", 10, "A", 20, "T", "d"), id);
       },
       "GCDEF",
       "GC_ID, DEF_LOC, OZ_NM, TKN_NM",
       {"1|en|A|T", "1|fr|A|T"}},
      {"a field with the other include flag is a second row",
       [](CommonRDAImpl& s) {
         EXPECT_TRUE(s.insertGlobalCategoryField(1, "d", "c", "s", "t", "f", true, "INT", 4, 1));
         // Type, length and position are not part of the match. The call answers true, yet the
         // stored row keeps INT and 4 rather than taking X and 9.
         EXPECT_TRUE(s.insertGlobalCategoryField(1, "d", "c", "s", "t", "f", true, "X", 9, 9));
         EXPECT_TRUE(s.insertGlobalCategoryField(1, "d", "c", "s", "t", "f", false, "INT", 4, 1));
       },
       "GCFLD",
       "MAP_FLD, MAP_INC, FLD_TYPE, FLD_LEN",
       {"f|0|INT|4", "f|1|INT|4"}},
      {"a stored rule pair gives true and no row",
       [](CommonRDAImpl& s) {
         EXPECT_TRUE(s.insertGlobalCategoryRule(1, 5));
         EXPECT_TRUE(s.insertGlobalCategoryRule(1, 5));
       },
       "GCRUL",
       "GC_ID, RU_ID",
       {"1|5"}},
  };
  for (const DedupCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.inserts(store());
    EXPECT_EQ(sorted(std::string("SELECT ") + c.columns + " FROM " + table(c.table)), c.rows);
  }
}

// A field whose place leaves one text empty is another row than the same field with that text
// given, whichever of the five texts it is, though the existence test (filtering only on given
// texts) finds the other; an exact duplicate still stores nothing, and an empty text finds a row
// stored with NULL there.
TEST_P(CommonCategoriesTest, AnInsertComparesEveryPlaceTextEvenAnEmptyOne) {
  // Runs parallel to given and to the text arguments of the insert, so one index picks the same
  // place in all three.
  const char* const columns[] = {"MAP_DSN", "MAP_CAT", "MAP_SCH", "MAP_TBL", "MAP_FLD"};
  const char* const given[] = {"d", "c", "s", "t", "f"};
  // COALESCE shows NULL as '-', which keeps a NULL apart from an empty text in the compared rows.
  const std::string places =
      "SELECT COALESCE(MAP_DSN,'-'), COALESCE(MAP_CAT,'-'), COALESCE(MAP_SCH,'-'), "
      "COALESCE(MAP_TBL,'-'), COALESCE(MAP_FLD,'-') FROM " +
      table("GCFLD");
  for (size_t empty = 0; empty < 5; ++empty) {
    SCOPED_TRACE(columns[empty]);
    const char* blank[5];
    std::copy(std::begin(given), std::end(given), blank);
    // With empty at 2 the texts become "d", "c", "", "t", "f": the same place with only the schema
    // left out.
    blank[empty] = "";
    const auto insert = [this](const char* const* t) {
      return store().insertGlobalCategoryField(1, t[0], t[1], t[2], t[3], t[4], true, "INT", 4, 1);
    };
    // The place as the query shows it, the empty text shown as shown.
    const auto place = [&](const char* shown) {
      std::string row;
      for (size_t at = 0; at < 5; ++at) {
        row += std::string(at == empty ? shown : given[at]) + (at < 4 ? "|" : "");
      }
      return row;
    };

    // Each turn starts from an empty table, since rows left by the previous column would add to
    // the exact row lists compared below.
    run("DELETE FROM " + table("GCFLD"));
    ASSERT_TRUE(insert(given));
    EXPECT_TRUE(store().globalCategoryFieldExists(1, blank[0], blank[1], blank[2], blank[3],
                                                  blank[4], true))
        << "the existence test filters only on the texts given";
    // The full row is already stored and the existence test has just matched it with these same
    // texts. An insert relying on that test would skip this row, and the comparison below would
    // find one row instead of two.
    EXPECT_TRUE(insert(blank));
    EXPECT_TRUE(insert(given));
    EXPECT_TRUE(insert(blank));
    Rows both{place(given[empty]), place("")};
    // Which row comes first depends on the column. For MAP_FLD "d|c|s|t|" is the beginning of
    // "d|c|s|t|f" and sorts first; for the other columns '|' sorts after the letter, so the full
    // row leads.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(sorted(places), both) << "both rows, once each";

    run("DELETE FROM " + table("GCFLD"));
    ASSERT_TRUE(insert(blank));
    // No WHERE is needed, as the blank row is the only one in the table. The next insert must
    // recognise it although its column now holds NULL, so a plain comparison with the empty text
    // would not be enough.
    run("UPDATE " + table("GCFLD") + " SET " + columns[empty] + "=NULL");
    EXPECT_TRUE(insert(blank));
    EXPECT_EQ(sorted(places), Rows{place("-")}) << "NULL found as the empty text";
  }

  // A field name long enough to be kept as a long text on PostgreSQL is compared whole.
  run("DELETE FROM " + table("GCFLD"));
  const ZrbString longName(std::string(300, 'n'));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(
        store().insertGlobalCategoryField(1, "d", "", "s", "t", longName, true, "INT", 4, 1));
  }
  EXPECT_EQ(query("SELECT GC_ID FROM " + table("GCFLD")).size(), 1u);
}

TEST_P(CommonCategoriesTest, ANewIdComesFromTheCounterAndAFailedOneInsertsNothing) {
  const int first = store().insertGlobalCategory("A", "a");
  EXPECT_EQ(store().insertGlobalCategory("B", "b"), first + 1);
  // The injected failure is used up by one call: category "C" gets no id and answers -1, while the
  // definition insert right after it draws its id normally. That is why exactly one level 5 line
  // is expected for the two calls.
  forwarding().failCall("getNextId");
  LogCapture log;
  EXPECT_EQ(store().insertGlobalCategory("C", "c"), -1);
  EXPECT_GT(store().insertGlobalCategoryDefinition(1, "en", 1, "x", 2, "y", "z"), 0);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
  EXPECT_EQ(sorted("SELECT GCNAME FROM " + table("GCATS")), (Rows{"A", "B"}));
  EXPECT_EQ(query("SELECT DEF_ID FROM " + table("GCDEF")).size(), 1u)
      << "only the failed allocation fails";
}

TEST_P(CommonCategoriesTest, ReadsOfCategoriesDefinitionsAndRules) {
  const int names = store().insertGlobalCategory("Names", "people");
  const int places = store().insertGlobalCategory("Places", "towns");
  const int def = store().insertGlobalCategoryDefinition(names, "en", 7, "Name", 3, "Given", "g");
  store().insertGlobalCategoryDefinition(places, "en", 8, "City", 4, "Town", "t");
  ASSERT_TRUE(store().insertGlobalCategoryRule(names, 11));
  ASSERT_TRUE(store().insertGlobalCategoryRule(places, 12));

  EXPECT_EQ(
      sortedRows(store().getGlobalCategories()),
      (Rows{std::to_string(names) + "|Names|people", std::to_string(places) + "|Places|towns"}));
  EXPECT_EQ(cursorRows(store().getGlobalCategory(places)),
            Rows{std::to_string(places) + "|Places|towns"});
  EXPECT_EQ(cursorRows(store().getCategoryDefinitions(names)),
            Rows{std::to_string(def) + "|" + std::to_string(names) + "|en|7|Name|3|Given|g"});
  // Rules 11 and 12 belong to different categories, and both come back although only the first
  // category is asked for. A caller wanting one category's rules has to filter them itself.
  EXPECT_EQ(sortedRows(store().getGlobalCategoryRules(names)).size(), 2u)
      << "the argument does not narrow the rules";

  // Opened by hand because the column count and names are checked, which the row helpers do not
  // show. This read has five columns, whereas getCategoryDefinitions above gives eight, including
  // the token and the description.
  ReposCursorPtr defs(store().getGlobalCategoryDefinitions());
  ASSERT_NE(defs, nullptr);
  EXPECT_EQ(defs->getNumCols(), 5);
  ASSERT_EQ(defs->next(), kReposCursorRow);
  // Column indexes start at 0, so 4 is the last of the five. The name is put in upper case first
  // because PostgreSQL folds unquoted names to lower case.
  EXPECT_EQ(defs->getColName(4).uppercase().str(), "OZ_NM");
  // Releases this cursor before the same read is started again below.
  defs.reset();
  EXPECT_EQ(sortedRows(store().getGlobalCategoryDefinitions()),
            (Rows{std::to_string(def) + "|" + std::to_string(names) + "|en|7|Name",
                  std::to_string(def + 1) + "|" + std::to_string(places) + "|en|8|City"}));

  ASSERT_TRUE(store().updateGlobalCategory(places, "Cities", "urban"));
  int id = -1;
  EXPECT_TRUE(store().getGlobalCategoryId("Cities", &id));
  EXPECT_EQ(id, places);
  LogCapture log;
  // A value no lookup would give: finding it unchanged afterwards proves that a missing name
  // leaves the caller's variable alone. "Places" is missing because the update above renamed it.
  id = -7;
  EXPECT_FALSE(store().getGlobalCategoryId("Places", &id));
  EXPECT_EQ(id, -7);
  EXPECT_TRUE(log.atLevel(5).empty()) << "a missing name is no failure";
}

TEST_P(CommonCategoriesTest, FindFiltersOnTheFirstGivenKeyAndFallsBackToTheName) {
  const int names = store().insertGlobalCategory("Names", "people");
  store().insertGlobalCategory("Places", "towns");
  const std::string namesRow = std::to_string(names) + "|Names|people";
  {
    LogCapture log;
    // Id 0 and empty texts count as not given. With no key left the answer is a null cursor, and
    // nothing is logged.
    EXPECT_EQ(store().findGlobalCategory(0, "", ""), nullptr);
    EXPECT_TRUE(log.records().empty());
  }
  EXPECT_EQ(cursorRows(store().findGlobalCategory(0, "Names", "some-uuid")), Rows{namesRow})
      << "categories have no UUID column: the name serves";
  // The id wins over the name: the row of "Names" comes back although "Places" is a stored
  // category too.
  EXPECT_EQ(cursorRows(store().findGlobalCategory(names, "Places", "")), Rows{namesRow});
  EXPECT_EQ(store().findGlobalCategory(0, "", "some-uuid"), nullptr)
      << "a UUID alone finds nothing";

  // A failed lookup by id runs once more by the name.
  LogCapture log;
  // Only the first select fails. The id asked for, names + 1, is that of "Places", so getting the
  // row of "Names" shows that the second attempt used the name and not the id again. The failed
  // attempt still leaves its one level 5 line.
  forwarding().failCall("paramSelect");
  EXPECT_EQ(cursorRows(store().findGlobalCategory(names + 1, "Names", "")), Rows{namesRow});
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

// getGlobalCategoryFields: (category, dsn, catalog, schema, table) -> the fields it selects.
struct FieldFilterCase {
  const char* name;
  // -1 leaves the category out of the filter, just as an empty text does for the other four terms.
  int category;
  const char* dsn;
  const char* catalog;
  const char* schema;
  const char* table;
  Rows fields;
};

// The four rows overlap on purpose, so a term that is ignored or wrongly applied changes the
// result. For "d1" with "t1", f2 drops out by its table and f3 by its dsn, which leaves f1 and f4
// across both categories.
TEST_P(CommonCategoriesTest, FieldsAreFilteredOnlyByTheGivenTerms) {
  field(1, "d1", "c1", "s1", "t1", "f1", 1);
  field(1, "d1", "c2", "s1", "t2", "f2", 1);
  field(2, "d2", "c1", "s2", "t1", "f3", 0);
  field(2, "d1", "c1", "s1", "t1", "f4", 1);
  const FieldFilterCase cases[] = {
      {"no filter gives every row", -1, "", "", "", "", {"f1", "f2", "f3", "f4"}},
      {"dsn and table only", -1, "d1", "", "", "t1", {"f1", "f4"}},
      {"the category only", 1, "", "", "", "", {"f1", "f2"}},
      {"category, catalog and schema", 2, "", "c1", "s2", "", {"f3"}},
      {"no match", 1, "d2", "", "", "", {}},
  };
  for (const FieldFilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rows names;
    for (const std::string& row : cursorRows(
             store().getGlobalCategoryFields(c.category, c.dsn, c.catalog, c.schema, c.table))) {
      // GC_ID|MAP_DSN|MAP_CAT|MAP_SCH|MAP_TBL|MAP_FLD|...
      size_t at = 0;
      // Steps over five separators to reach MAP_FLD. In "1|d1|c1|s1|t1|f1|" the position moves
      // through 2, 5, 8, 11 and 14, and the text from 14 up to the next '|' is "f1".
      for (int i = 0; i < 5; ++i) at = row.find('|', at) + 1;
      names.push_back(row.substr(at, row.find('|', at) - at));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.fields);
  }
}

// The shared filter of the field delete, existence test and include update.
enum class FieldOp { kDelete, kExists, kSetInclude };
struct FieldChangeCase {
  const char* name;
  FieldOp op;
  int category;
  const char* dsn;
  const char* catalog;
  const char* schema;
  const char* table;
  const char* field;
  // Part of the filter for kDelete and kExists, but the new value for kSetInclude, where rows
  // match whatever flag they hold.
  bool include;
  bool result;
  Rows rowsAfter;  // GC_ID|MAP_FLD|MAP_INC of every row
};

TEST_P(CommonCategoriesTest, DeleteExistsAndIncludeShareOneFilter) {
  // The two f1 rows of category 1 share the same place and differ only in the flag, so they show
  // whether an operation looks at it. Setting the flag to false for d1, t1 and f1 turns both into
  // "1|f1|0", while the f1 of category 2 stays as it is.
  const Rows seeded{"1|f1|0", "1|f1|1", "1|f2|1", "1|f3|1", "2|f1|1"};
  const FieldChangeCase cases[] = {
      {"every text empty deletes only the category's rows with that flag",
       FieldOp::kDelete,
       1,
       "",
       "",
       "",
       "",
       "",
       true,
       true,
       {"1|f1|0", "2|f1|1"}},
      {"the flag counts in a delete",
       FieldOp::kDelete,
       1,
       "d1",
       "",
       "",
       "t1",
       "",
       false,
       true,
       {"1|f1|1", "1|f2|1", "1|f3|1", "2|f1|1"}},
      {"every term given",
       FieldOp::kDelete,
       1,
       "d1",
       "c1",
       "s1",
       "t1",
       "f1",
       true,
       true,
       {"1|f1|0", "1|f2|1", "1|f3|1", "2|f1|1"}},
      {"exists on the dsn", FieldOp::kExists, 1, "d2", "", "", "", "", true, true, seeded},
      {"the flag counts in exists", FieldOp::kExists, 1, "d2", "", "", "", "", false, false,
       seeded},
      {"exists on the field of another category", FieldOp::kExists, 2, "", "", "", "", "f1", true,
       true, seeded},
      {"no such field", FieldOp::kExists, 1, "", "", "", "", "f9", true, false, seeded},
      {"the update sets the flag whatever it was",
       FieldOp::kSetInclude,
       1,
       "d1",
       "",
       "",
       "t1",
       "f1",
       false,
       true,
       {"1|f1|0", "1|f1|0", "1|f2|1", "1|f3|1", "2|f1|1"}},
      {"an update with every text empty covers the category",
       FieldOp::kSetInclude,
       1,
       "",
       "",
       "",
       "",
       "",
       true,
       true,
       {"1|f1|1", "1|f1|1", "1|f2|1", "1|f3|1", "2|f1|1"}},
  };
  for (const FieldChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Deletes and updates change the rows, so each case clears and seeds the table anew and does
    // not depend on the cases before it.
    run("DELETE FROM " + table("GCFLD"));
    field(1, "d1", "c1", "s1", "t1", "f1", 1);
    field(1, "d1", "c1", "s1", "t1", "f1", 0);
    field(1, "d1", "c1", "s1", "t2", "f2", 1);
    field(1, "d2", "c1", "s1", "t1", "f3", 1);
    field(2, "d1", "c1", "s1", "t1", "f1", 1);
    ASSERT_EQ(fields(), seeded);
    bool result = false;
    switch (c.op) {
      case FieldOp::kDelete:
        result = store().deleteGlobalCategoryField(c.category, c.dsn, c.catalog, c.schema, c.table,
                                                   c.field, c.include);
        break;
      case FieldOp::kExists:
        result = store().globalCategoryFieldExists(c.category, c.dsn, c.catalog, c.schema, c.table,
                                                   c.field, c.include);
        break;
      case FieldOp::kSetInclude:
        result = store().setGlobalCategoryFieldInclude(c.category, c.dsn, c.catalog, c.schema,
                                                       c.table, c.field, c.include);
        break;
    }
    EXPECT_EQ(result, c.result);
    // For the kExists cases the expected rows are the seeded ones, which also proves that the test
    // for existence writes nothing.
    EXPECT_EQ(fields(), c.rowsAfter);
  }
}

TEST_P(CommonCategoriesTest, ACategoryIsDeletedWithAllItsRowsOrNotAtAll) {
  // Deleting zero rows counts as success, so the answer does not tell whether the category
  // existed.
  EXPECT_TRUE(store().deleteGlobalCategory(99)) << "a category without rows deletes";

  const auto [names, other] = twoCategoriesWithRows();
  ASSERT_EQ(categoryRows(names), "1 1 1 1 ");

  // Each table refused in turn, from the last statement of the cascade to the first: every
  // failure leaves the four tables as they were.
  for (const char* key : {"GCATS", "GCRUL", "GCFLD", "GCDEF"}) {
    SCOPED_TRACE(key);
    refuse(key, StoreStatementKind::kDelete);
    LogCapture log;
    EXPECT_FALSE(store().deleteGlobalCategory(names));
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_EQ(categoryRows(names), "1 1 1 1 ");
  }
  EXPECT_EQ(categoryRows(other), "1 1 1 1 ");
}

TEST_P(CommonCategoriesTest, ACategoryDeleteRemovesOnlyItsOwnRows) {
  const auto [names, other] = twoCategoriesWithRows();
  EXPECT_TRUE(store().deleteGlobalCategory(names));
  EXPECT_EQ(categoryRows(names), "0 0 0 0 ");
  // The second category has a row in each table as well, so a cascade statement that lost its
  // category condition would show up as a 0 here.
  EXPECT_EQ(categoryRows(other), "1 1 1 1 ");
}

TEST_P(CommonCategoriesTest, SingleRowDeletesAndTheRuleExistenceTest) {
  const int def = store().insertGlobalCategoryDefinition(1, "en", 7, "N", 1, "T", "d");
  store().insertGlobalCategoryDefinition(1, "fr", 7, "N", 1, "T", "d");
  ASSERT_TRUE(store().insertGlobalCategoryRule(1, 5));
  ASSERT_TRUE(store().insertGlobalCategoryRule(1, 6));
  {
    LogCapture log;
    // An id of -1 is turned down with a logged line, unlike the category delete with an unknown
    // id, which succeeds.
    EXPECT_FALSE(store().deleteGlobalCategoryDefinition(-1));
    EXPECT_TRUE(log.hasPrefix("Repository Data Access object is null", 5));
  }
  EXPECT_TRUE(store().deleteGlobalCategoryDefinition(def));
  // Both definitions belong to category 1 and definition 7. The "fr" row remains because the
  // delete goes by the row's own id.
  EXPECT_EQ(query("SELECT DEF_LOC FROM " + table("GCDEF")), Rows{"fr"});
  EXPECT_TRUE(store().deleteGlobalCategoryRule(1, 5));
  EXPECT_EQ(query("SELECT RU_ID FROM " + table("GCRUL")), Rows{"6"});

  EXPECT_TRUE(store().globalCategoryRuleExists(1, 6));
  LogCapture log;
  EXPECT_FALSE(store().globalCategoryRuleExists(1, 5));
  // Counts only the lines logged from the store's own source file, so level 5 lines from elsewhere
  // do not disturb the check. A missing rule pair is logged, whereas a missing name in
  // getGlobalCategoryId is not.
  const std::vector<LogRecord> lines = log.atLevel(5);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const LogRecord& r) { return r.file == "common_categories.cpp"; }),
            1)
      << "a pair not assigned leaves the store's line in the log";
}

// TEST_P only registers a pattern; the tests above run once this line instantiates the suite for
// the engines. It must stay after the fixture class.
ZR_STORE_TEST_ENGINES(CommonCategoriesTest);

}  // namespace
