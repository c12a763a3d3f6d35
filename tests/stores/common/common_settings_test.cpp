// Note categories and key/value settings of the common store, and every operation of the store
// without a data access.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/common/common_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/null_operations.h"

namespace {

using Rows = std::vector<std::string>;

// Tests on note categories and key/value settings. KEYVAL is not among the tables named here and
// may hold a row of the data access itself, so the tests that compare settings empty it first.
class CommonSettingsTest : public CommonStoreTest {
 protected:
  // Settings, note categories and field maps.
  StoreTables tables() const override { return {"NOTCAT", "FLDMAP", "MAPCON"}; }
  // Rows come as "key|value" in byte order, where capitals sort before small letters:
  // "MAX_TEXT_LEN|200" stands before "kept|v0".
  Rows settings() { return sorted("SELECT V_KEY, V_VALUE FROM " + table("KEYVAL")); }
};

TEST_P(CommonSettingsTest, NoteCategoriesTakeTheirIdsFromTheCounter) {
  int first = -1;
  ASSERT_TRUE(store().insertNoteCategory("Open", &first));
  EXPECT_GT(first, 0);
  ASSERT_TRUE(store().insertNoteCategory("Closed", nullptr)) << "the id pointer may be null";
  // The second id is first + 1, which shows that the insert with a null pointer took its id from
  // the counter like the other one.
  EXPECT_EQ(sortedRows(store().getNoteCategories()),
            (Rows{std::to_string(first) + "|Open", std::to_string(first + 1) + "|Closed"}));

  EXPECT_TRUE(store().updateNoteCategory(first, "Reopened"));
  EXPECT_TRUE(store().deleteNoteCategory(first + 1));
  EXPECT_EQ(cursorRows(store().getNoteCategories()), Rows{std::to_string(first) + "|Reopened"});

  forwarding().failCall("getNextId");
  // Taken before the failing insert, because the inserts, the update and the delete above may
  // already have been counted. The check compares against this number and not against zero.
  const int writes = forwarding().calls("paramExec");
  // A value the counter does not hand out, so that any write to the output by the failed insert
  // would be seen.
  int id = -3;
  LogCapture log;
  EXPECT_FALSE(store().insertNoteCategory("Lost", &id));
  EXPECT_EQ(id, -3);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
  EXPECT_EQ(forwarding().calls("paramExec"), writes) << "no INSERT after a failed id";
}

// One key/value operation on a store holding ("kept", "v0"): its result, the rows afterwards
// and whether it logs.
struct KeyValueCase {
  const char* name;
  // Gets the store, the forwarding access to plan a failure on, and the output text. A case that
  // needs a failure must plan it before it calls the store, since the failure has to be in place
  // when the operation reaches that call.
  std::function<bool(CommonRDAImpl&, ForwardingDataAccess&, ZrbString&)> run;
  bool result;
  // An empty text means that the output is not checked. The reads that must not touch it expect
  // "unchanged", the value the loop puts in.
  const char* read;  // the output afterwards, for the reads
  // May be listed in any order, because the loop sorts a copy before comparing.
  Rows rows;
  // Compared in both directions: an error line where none is expected fails the case just as a
  // missing one does.
  bool logs;
};

TEST_P(CommonSettingsTest, KeyValueSettingsKeepOneRowPerKey) {
  // Three outcomes have to be kept apart for a read: found, not found and failed. A missing key is
  // a success that leaves the output alone, while a failed query or cursor is false with a log
  // line. For a delete, a missing key is false as well, and the absent log line is what tells it
  // from a failure.
  const KeyValueCase cases[] = {
      {"a new key is inserted",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString&) { return s.setKeyValue("k", "1"); },
       true,
       "",
       {"k|1", "kept|v0"},
       false},
      {"an existing key is updated",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString&) {
         // The row count stays at one: the stored key gets the new value instead of a second row.
         return s.setKeyValue("kept", "v1");
       },
       true,
       "",
       {"kept|v1"},
       false},
      {"the text limit row is an ordinary key",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString&) {
         return s.setKeyValue("MAX_TEXT_LEN", "200");
       },
       true,
       "",
       {"MAX_TEXT_LEN|200", "kept|v0"},
       false},
      {"a stored key is read",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString& out) {
         return s.getKeyValue("kept", &out);
       },
       true,
       "v0",
       {"kept|v0"},
       false},
      {"a missing key leaves the output as it was",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString& out) {
         // True with the output untouched, so a caller can put a default into the text before the
         // call and keep it when the key is absent.
         return s.getKeyValue("missing", &out);
       },
       true,
       "unchanged",
       {"kept|v0"},
       false},
      {"a null output fails",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString&) {
         // The null pointer is refused without a log line, unlike the failures of the database
         // below.
         return s.getKeyValue("kept", nullptr);
       },
       false,
       "unchanged",
       {"kept|v0"},
       false},
      {"a cursor error is a failure, not a missing key",
       [](CommonRDAImpl& s, ForwardingDataAccess& f, ZrbString& out) {
         // The query itself succeeds here and the error comes while reading its cursor. Taking the
         // end of the rows for a missing key would wrongly give true.
         f.failCall("cursor");
         return s.getKeyValue("kept", &out);
       },
       false,
       "unchanged",
       {"kept|v0"},
       true},
      {"a failed query fails",
       [](CommonRDAImpl& s, ForwardingDataAccess& f, ZrbString& out) {
         f.failCall("paramSelect");
         return s.getKeyValue("kept", &out);
       },
       false,
       "unchanged",
       {"kept|v0"},
       true},
      {"a stored key is deleted",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString&) { return s.deleteKeyValue("kept"); },
       true,
       "",
       {},
       false},
      {"deleting a missing key is false without a log line",
       [](CommonRDAImpl& s, ForwardingDataAccess&, ZrbString&) {
         // The result is false although nothing went wrong, as there was no row to delete.
         return s.deleteKeyValue("missing");
       },
       false,
       "",
       {"kept|v0"},
       false},
      {"a failed write fails",
       [](CommonRDAImpl& s, ForwardingDataAccess& f, ZrbString&) {
         f.failCall("paramExec");
         return s.setKeyValue("kept", "v2");
       },
       false,
       "",
       {"kept|v0"},
       true},
      {"a key lock not granted writes nothing",
       [](CommonRDAImpl& s, ForwardingDataAccess& f, ZrbString&) {
         // Setting a key takes a lock that lasts until the transaction ends. If it is not granted,
         // the write must not go ahead: two writers could otherwise both find the key absent and
         // both insert it, breaking the rule of one row per key.
         f.failCall("lockUntilTransactionEnds");
         return s.setKeyValue("k", "1");
       },
       false,
       "",
       {"kept|v0"},
       true},
      {"a failed count fails",
       [](CommonRDAImpl& s, ForwardingDataAccess& f, ZrbString&) {
         // deleteKeyValue depends on a count. When that fails, the row must stay and the failure
         // is logged, which sets it apart from deleting a missing key.
         f.failCall("paramSingleton");
         return s.deleteKeyValue("kept");
       },
       false,
       "",
       {"kept|v0"},
       true},
  };
  for (const KeyValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases change the rows, so each pass starts again from the single row ("kept", "v0") and
    // does not depend on the order of the cases.
    run("DELETE FROM " + table("KEYVAL"));
    run("INSERT INTO " + table("KEYVAL") + " (V_KEY, V_VALUE) VALUES ('kept', 'v0')");
    // Comes after the seeding and before the case, so that neither the seeding nor an earlier pass
    // leaves anything in the forwarding access for this case.
    forwarding().clear();
    ZrbString out("unchanged");
    // Begins after the seeding, so the lines it holds belong to the operation under test.
    LogCapture log;
    EXPECT_EQ(c.run(store(), forwarding(), out), c.result);
    if (*c.read != '\0') {
      EXPECT_EQ(out.str(), c.read);
    }
    // The case is const, so the expected rows are copied before they are sorted into the order
    // settings() returns.
    Rows expected = c.rows;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(settings(), expected);
    EXPECT_EQ(!log.atLevel(5).empty(), c.logs);
  }
}

TEST_P(CommonSettingsTest, KeysAndSettingsAreListed) {
  run("DELETE FROM " + table("KEYVAL"));  // the DAC back end keeps its text limit there
  // Stored in the order b, a. The checks sort what they read, so they say nothing about the order
  // in which the store lists its keys.
  ASSERT_TRUE(store().setKeyValue("b", "2"));
  ASSERT_TRUE(store().setKeyValue("a", "1"));
  EXPECT_EQ(sortedRows(store().getKeys()), (Rows{"a", "b"}));
  EXPECT_EQ(sortedRows(store().getKeyValues()), (Rows{"a|1", "b|2"}));
}

// Every operation of the store on a store without a data access (deleteCustomMetric, which fails
// without a word whatever the store has, is not among them).
struct Operation {
  const char* name;
  // True when the operation reports failure in its own way. Operations that return an id give -1,
  // those that return a cursor give null and the others give false. setDDLCallback returns
  // nothing, so its entry yields true in any case and rests on the log line alone.
  std::function<bool(CommonRDAImpl&)> fails;
  // The source file the operation is implemented in, as the log is expected to name it.
  const char* file;
  // Entries that stop after the file keep this text. The three operations of the base class give
  // "RL1161:" instead.
  const char* nullLine = "Repository Data Access object is null";
};

// A new operation of the store needs an entry here, with the file that implements it. The
// arguments are mere fillers, since each call is expected to fail before it needs them.
std::vector<Operation> commonOperations() {
  using C = CommonRDAImpl;
  // Static, so the lambdas can use it without a capture and it still exists when they run, after
  // this function has returned. The same holds for the integer below.
  static ZrbString s;
  static int i = 0;
  const char* cat = "common_categories.cpp";
  const char* set = "common_settings.cpp";
  const char* map = "common_field_maps.cpp";
  const char* metrics = "common_custom_metrics.cpp";
  const char* rules = "common_rules.cpp";
  const char* base = "base_rda_impl.cpp";
  return {
      {"beginTransaction", [](C& c) { return !c.beginTransaction(false, nullptr); }, base,
       "RL1161:"},
      {"endTransaction", [](C& c) { return !c.endTransaction(true); }, base, "RL1161:"},
      {"setDDLCallback", [](C& c) { return c.setDDLCallback(nullptr), true; }, base, "RL1161:"},
      {"insertGlobalCategory", [](C& c) { return c.insertGlobalCategory("n", "d") == -1; }, cat},
      {"insertGlobalCategoryDefinition",
       [](C& c) { return c.insertGlobalCategoryDefinition(1, "en", 1, "n", 1, "t", "d") == -1; },
       cat},
      {"insertGlobalCategoryField",
       [](C& c) {
         // Ten arguments in the order of the declaration; the values carry no meaning, as no
         // statement is run.
         return !c.insertGlobalCategoryField(1, "d", "c", "s", "t", "f", true, "x", 1, 1);
       },
       cat},
      {"insertGlobalCategoryRule", [](C& c) { return !c.insertGlobalCategoryRule(1, 2); }, cat},
      {"insertRule",
       [](C& c) { return c.insertRule("d", "t", "e", "g", "m", "u", "x", 0, "c", "n") == -1; },
       rules},
      {"insertMetadataField", [](C& c) { return !c.insertMetadataField("n", "d"); }, rules},
      {"insertCustomMetric", [](C& c) { return c.insertCustomMetric("d", "p", "e", "q") == -1; },
       metrics},
      {"insertCustomMetricField", [](C& c) { return !c.insertCustomMetricField(1, "f", "t"); },
       metrics},
      {"insertCustomMetricFieldMap",
       [](C& c) { return !c.insertCustomMetricFieldMap(1, 2, 3, "f", "m", "t"); }, metrics},
      {"insertRuleCustomMetric", [](C& c) { return !c.insertRuleCustomMetric(1, 2, 3); }, metrics},
      {"insertNoteCategory", [](C& c) { return !c.insertNoteCategory("d", &i); }, set},
      {"insertFieldMap",
       [](C& c) { return !c.insertFieldMap("n", "d", "u", ZrbDate(), ZrbDate(), "a", "b", 0, &i); },
       map},
      {"insertFieldMapColumn",
       [](C& c) { return !c.insertFieldMapColumn(1, "d", "c", "s", "t", "f", 1, true); }, map},
      {"clearRule", [](C& c) { return !c.clearRule(1); }, rules},
      {"clearCustomMetric", [](C& c) { return !c.clearCustomMetric(1); }, metrics},
      {"getGlobalCategories", [](C& c) { return !c.getGlobalCategories(); }, cat},
      {"getGlobalCategoryDefinitions", [](C& c) { return !c.getGlobalCategoryDefinitions(); }, cat},
      {"getGlobalCategory", [](C& c) { return !c.getGlobalCategory(1); }, cat},
      {"findGlobalCategory", [](C& c) { return !c.findGlobalCategory(1, "n", "u"); }, cat},
      {"getCategoryDefinitions", [](C& c) { return !c.getCategoryDefinitions(1); }, cat},
      {"getGlobalCategoryFields",
       [](C& c) { return !c.getGlobalCategoryFields(1, "d", "c", "s", "t"); }, cat},
      {"getGlobalCategoryRules", [](C& c) { return !c.getGlobalCategoryRules(1); }, cat},
      {"findRule", [](C& c) { return !c.findRule(1, "n", "u"); }, rules},
      {"getRules", [](C& c) { return !c.getRules(); }, rules},
      {"getMetadataFields", [](C& c) { return !c.getMetadataFields("n"); }, rules},
      {"getRuleFields", [](C& c) { return !c.getRuleFields(1); }, rules},
      {"getRuleCustomMetrics", [](C& c) { return !c.getRuleCustomMetrics(1); }, metrics},
      {"getCustomMetricFields", [](C& c) { return !c.getCustomMetricFields(1); }, metrics},
      {"getCustomMetricFieldMap", [](C& c) { return !c.getCustomMetricFieldMap(1, 2); }, metrics},
      {"getCustomMetrics", [](C& c) { return !c.getCustomMetrics("d"); }, metrics},
      {"findCustomMetric", [](C& c) { return !c.findCustomMetric(1, "n", "u"); }, metrics},
      {"getNoteCategories", [](C& c) { return !c.getNoteCategories(); }, set},
      {"getFieldMaps", [](C& c) { return !c.getFieldMaps(-1); }, map},
      {"getFieldMapColumns",
       [](C& c) { return !c.getFieldMapColumns(1, "d", "c", "s", "t", 1, true); }, map},
      {"getFieldMapTables", [](C& c) { return !c.getFieldMapTables(1); }, map},
      {"deleteGlobalCategory", [](C& c) { return !c.deleteGlobalCategory(1); }, cat},
      {"deleteGlobalCategoryDefinition", [](C& c) { return !c.deleteGlobalCategoryDefinition(1); },
       cat},
      {"deleteGlobalCategoryField",
       [](C& c) { return !c.deleteGlobalCategoryField(1, "d", "c", "s", "t", "f", true); }, cat},
      {"deleteGlobalCategoryRule", [](C& c) { return !c.deleteGlobalCategoryRule(1, 2); }, cat},
      {"deleteRule", [](C& c) { return !c.deleteRule(1); }, rules},
      {"deleteNoteCategory", [](C& c) { return !c.deleteNoteCategory(1); }, set},
      {"setGlobalCategoryFieldInclude",
       [](C& c) { return !c.setGlobalCategoryFieldInclude(1, "d", "c", "s", "t", "f", true); },
       cat},
      {"updateGlobalCategory", [](C& c) { return !c.updateGlobalCategory(1, "n", "d"); }, cat},
      {"insertRuleField", [](C& c) { return !c.insertRuleField(1, "f", "d"); }, rules},
      {"updateRule",
       [](C& c) {
         return !c.updateRule(1, "d", "t", "e", "g", "m", "u", 1.0, 2.0, "c", "x", 0, "o", "n");
       },
       rules},
      {"updateNoteCategory", [](C& c) { return !c.updateNoteCategory(1, "d"); }, set},
      {"updateCustomMetric", [](C& c) { return !c.updateCustomMetric(1, "d", "p", "e", "q", "u"); },
       metrics},
      {"updateFieldMap", [](C& c) { return !c.updateFieldMap(1, "n", "d", "u", 0); }, map},
      {"deleteFieldMap", [](C& c) { return !c.deleteFieldMap(1); }, map},
      {"deleteFieldMapColumn",
       [](C& c) { return !c.deleteFieldMapColumn(1, "d", "c", "s", "t", "f", 1); }, map},
      {"getGlobalCategoryId", [](C& c) { return !c.getGlobalCategoryId("n", &i); }, cat},
      {"getGlobalCategoryDefinitionId",
       [](C& c) { return !c.getGlobalCategoryDefinitionId(1, "en", 1, 1, &i); }, cat},
      {"globalCategoryFieldExists",
       [](C& c) { return !c.globalCategoryFieldExists(1, "d", "c", "s", "t", "f", true); }, cat},
      {"globalCategoryRuleExists", [](C& c) { return !c.globalCategoryRuleExists(1, 2); }, cat},
      {"setKeyValue", [](C& c) { return !c.setKeyValue("k", "v"); }, set},
      {"getKeyValue", [](C& c) { return !c.getKeyValue("k", &s); }, set},
      {"getKeys", [](C& c) { return !c.getKeys(); }, set},
      {"getKeyValues", [](C& c) { return !c.getKeyValues(); }, set},
      {"deleteKeyValue", [](C& c) { return !c.deleteKeyValue("k"); }, set},
  };
}

TEST(CommonNullTest, EveryOperationWithoutADataAccessFailsAndSaysSo) {
  // Built directly with a null data access, which is why this is a plain TEST and needs no engine.
  // StoreRelease is the deleter that gives the store back at the end of the scope.
  std::unique_ptr<CommonRDAImpl, StoreRelease> store(new CommonRDAImpl(nullptr));
  expectEachFailsWithoutDataAccess(*store, commonOperations(), "common_rdaimpl.cpp");
  // These failures are told through the log and the result; the store's own error text stays
  // empty.
  EXPECT_EQ(store->getErrorMessage().str(), "");
}

// Runs the TEST_P tests above for the engines. CommonNullTest is not part of that suite and runs
// once.
ZR_STORE_TEST_ENGINES(CommonSettingsTest);

}  // namespace
