// Rules of the common store with their metadata fields, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/stores/common/common_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"
#include "tests/support/scoped_test_clock.h"

namespace {

using Rows = std::vector<std::string>;
using Event = RecordingEventManager::Event;

// The tables that refer to a rule by RU_ID and go with it.
constexpr const char* kRuleTables[] = {"RURSME", "TRIG",   "ROWLOG", "JBRUME", "RULEVT",
                                       "RUFIME", "RUCMME", "CMFMAP", "RULE"};

// Each test starts with the repository info row and three folders, and makes its rules through the
// store with addRule, so the expected values follow from the rule's name alone. ruleRows sums up a
// rule's rows in one string, which lets a test compare the whole cascade, and what happened to
// another rule, with a single text.
class CommonRulesTest : public CommonStoreTest {
 protected:
  StoreTables tables() const override {
    // The four extra keys stay out of kRuleTables because ruleRows and referToRule loop over that
    // array. GCRUL in particular keeps its row when a rule is deleted, so it must not be counted
    // among the tables that go with the rule.
    StoreTables keys(std::begin(kRuleTables), std::end(kRuleTables));
    keys.insert(keys.end(), {"INFO", "FOLDER", "MFLD", "GCRUL"});
    return keys;
  }
  void SetUp() override {
    CommonStoreTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns from that function alone, so without
    // this check the inserts below would run on a repository that was not set up.
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
    // Folder 1 "top" under the root; folders 3 and 4 are each other's parent.
    const int folders[][2] = {{1, 0}, {3, 4}, {4, 3}};
    // Runs parallel to folders: names[i] belongs to folders[i], so a folder added to one array
    // needs an entry in the other.
    const char* names[] = {"top", "loop1", "loop2"};
    for (size_t i = 0; i < std::size(folders); ++i) {
      run("INSERT INTO " + table("FOLDER") + " (FLDR_ID, FLDR_PAR, FLDR_NAM) VALUES (?,?,?)",
          {folders[i][0], folders[i][1], names[i]});
    }
  }

  // The uuid is derived from the name, "Orders" giving "RU-Orders", and the user is "ann". Tests
  // rely on both when they check rows and events. The result is the new id, or 0 when the name is
  // taken or a step fails.
  int addRule(const ZrbString& name, int folder = 1) {
    return store().insertRule(name, "SET", "x > 1", "grp", "meta", "ann", "RU-" + name.str(),
                              folder, "comment", "Display");
  }
  int ruleCount() { return static_cast<int>(query("SELECT RU_ID FROM " + table("RULE")).size()); }
  // A row referring to the rule in each table of kRuleTables but RULE itself.
  void referToRule(int rule) {
    // Each call adds one more row per table and does not look for existing ones, so two calls for
    // the same rule count as 2 in ruleRows.
    for (const char* key : kRuleTables) {
      if (std::string(key) != "RULE")
        run("INSERT INTO " + table(key) + " (RU_ID) VALUES (?)", {rule});
    }
  }
  // The number of rows of the rule in each table of kRuleTables.
  std::string ruleRows(int rule) {
    std::string out;
    // The counts follow the order of kRuleTables and each is followed by a blank, the last one
    // too. A rule with one row everywhere gives "1 1 1 1 1 1 1 1 1 ", so reordering the array
    // changes what the expected strings mean.
    for (const char* key : kRuleTables) {
      out += std::to_string(
                 query("SELECT RU_ID FROM " + table(key) + " WHERE RU_ID=?", {rule}).size()) +
             " ";
    }
    return out;
  }
  Rows ruleFields() { return sorted("SELECT RU_ID, FI_NAME, RF_SEQ FROM " + table("RUFIME")); }
};

TEST_P(CommonRulesTest, ARuleIsStampedOnceAndAnnounced) {
  // The clock stands still at 45123.5, so the creation and the edit date must both be exactly that
  // value in the row read back.
  const ScopedTestClock clock(45123.5);
  RecordingEventManager events;
  const int rule = addRule("Orders");
  ASSERT_GT(rule, 0);
  EXPECT_EQ(
      query("SELECT RU_CRDAT, RU_EDDAT, RU_USER, RU_CRUSR, RU_UUID, FLDR_ID FROM " + table("RULE")),
      Rows{"45123.5|45123.5|ann|ann|RU-Orders|1"});
  // An ASSERT, since the next line reads element 0 and would run past the end of an empty list.
  ASSERT_EQ(events.events().size(), 1u);
  const Event event = events.events()[0];
  EXPECT_EQ(event.changeType, kChangeCreated);
  EXPECT_EQ(event.typeName, "Rule");
  EXPECT_EQ(event.objectId, rule);
  EXPECT_EQ(event.key, "RU-Orders");

  // The columns come in the table's order, the creation date before the user.
  ReposCursorPtr rules(store().getRules());
  ASSERT_NE(rules, nullptr);
  ASSERT_EQ(rules->next(), kReposCursorRow);
  // The name is compared in upper case because PostgreSQL folds unquoted names to lower case while
  // SQLite keeps them as they were written.
  EXPECT_EQ(rules->getColName(6).uppercase().str(), "RU_CRDAT");
  EXPECT_EQ(rules->getColName(8).uppercase().str(), "RU_USER");
  EXPECT_EQ(rules->getString(1).str(), "Orders");
}

// A name already used, in any folder, and however long: 0, MA1385, nothing written or posted.
TEST_P(CommonRulesTest, ARuleNameIsUniqueAcrossTheRepository) {
  // The name is compared in its full length. The last check adds a 301st character to it: a lookup
  // that cut names at 300 or fewer would take the two for the same name and refuse the insert.
  const std::string longName(300, 'n');
  for (const std::string& name : {std::string("Orders"), longName}) {
    SCOPED_TRACE(name.size());
    ASSERT_GT(addRule(ZrbString(name), 1), 0);
    // Counted anew in each pass, because the rule of the first pass stays: the count is 1 for
    // "Orders" and 2 for the long name.
    const int before = ruleCount();
    RecordingEventManager events;
    LogCapture log;
    EXPECT_EQ(addRule(ZrbString(name), 0), 0) << "another folder";
    EXPECT_EQ(log.withPrefix("MA1385:", 5).size(), 1u);
    EXPECT_EQ(ruleCount(), before);
    EXPECT_TRUE(events.events().empty());
  }
  EXPECT_GT(addRule(ZrbString(longName + "!")), 0) << "a longer name is another name";
}

TEST_P(CommonRulesTest, AFailedStepOfAnInsertWritesNothing) {
  const struct {
    const char* name;
    const char* call;
  } cases[] = {
      {"the name lookup", "paramSelect"},
      {"the id", "getNextId"},
      {"the insert", "paramExec"},
  };
  // The passes share one store and one rule name. That works because a failed insert leaves no
  // row; a row left by one pass would make the next one fail as a duplicate name instead of at the
  // step it names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEventManager events;
    forwarding().failCall(c.call);
    LogCapture log;
    EXPECT_EQ(addRule("Orders"), 0);
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_EQ(ruleCount(), 0);
    EXPECT_TRUE(events.events().empty());
  }
}

TEST_P(CommonRulesTest, AnUpdateWritesEveryColumnAndIsAnnouncedEvenWithoutARow) {
  const int rule = addRule("Orders");
  // Created after the rule, so the event of its creation is not among those counted below.
  RecordingEventManager events;
  // Every argument differs from what addRule stored and from the other arguments, so a column left
  // out or two columns swapped show up in the row: 100.5 is the creation date and 200.25 the edit
  // date, "bob" the user and "eve" the creator.
  ASSERT_TRUE(store().updateRule(rule, "Invoices", "ROW", "y", "g2", "m2", "bob", 100.5, 200.25,
                                 "eve", "RU-new", 7, "c2", "D2"));
  EXPECT_EQ(query("SELECT RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, RU_CRDAT, RU_EDDAT, "
                  "RU_USER, RU_UUID, FLDR_ID, RU_CRUSR, RU_COMM, RU_DISP FROM " +
                  table("RULE")),
            Rows{"Invoices|ROW|y|g2|m2|100.5|200.25|bob|RU-new|7|eve|c2|D2"});
  EXPECT_TRUE(store().updateRule(rule + 50, "x", "t", "e", "g", "m", "u", 1, 2, "c", "RU-none", 0,
                                 "o", "n"))
      << "no such rule: the statement ran";
  ASSERT_EQ(events.events().size(), 2u);
  for (const Event& event : events.events()) EXPECT_EQ(event.changeType, kChangeModified);
  EXPECT_EQ(events.events()[0].key, "RU-new");
  EXPECT_EQ(events.events()[1].objectId, rule + 50);

  refuse("RULE", StoreStatementKind::kUpdate);
  // Drops the two events of the successful updates, so that an empty list afterwards speaks for
  // the refused update alone.
  events.clear();
  EXPECT_FALSE(store().updateRule(rule, "z", "t", "e", "g", "m", "u", 1, 2, "c", "x", 0, "o", "n"));
  EXPECT_TRUE(events.events().empty());
}

TEST_P(CommonRulesTest, FindFiltersOnTheFirstGivenKey) {
  const int orders = addRule("Orders");
  addRule("Invoices");
  // The keys of a case point at different rules on purpose. The id wins over the uuid and the uuid
  // over the name; an id of 0 and an empty text count as not given.
  const struct {
    const char* name;
    int id;
    const char* ruleName;
    const char* uuid;
    Rows names;
  } cases[] = {
      {"by id", orders, "Invoices", "RU-Invoices", {"Orders"}},
      {"by uuid", 0, "Orders", "RU-Invoices", {"Invoices"}},
      {"by name", 0, "Invoices", "", {"Invoices"}},
      {"no such uuid", 0, "", "RU-none", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows names;
    for (const std::string& row : cursorRows(store().findRule(c.id, c.ruleName, c.uuid))) {
      // Cuts the second value out of the row. For "7|Orders|SET" from is 2 and the next bar is at
      // 8, which leaves the 6 characters "Orders".
      const size_t from = row.find('|') + 1;
      names.push_back(row.substr(from, row.find('|', from) - from));
    }
    EXPECT_EQ(names, c.names);
  }
  LogCapture log;
  // Without a key there is nothing to search for: the result is null rather than a cursor over
  // every rule, and it is not logged as an error.
  EXPECT_EQ(store().findRule(0, "", ""), nullptr);
  EXPECT_TRUE(log.records().empty());
}

TEST_P(CommonRulesTest, MetadataFieldsAreUniqueByName) {
  ASSERT_TRUE(store().insertMetadataField("amount", "the amount"));
  ASSERT_TRUE(store().insertMetadataField("city", "where"));
  LogCapture log;
  EXPECT_FALSE(store().insertMetadataField("amount", "again"));
  EXPECT_EQ(log.withPrefix("MA924:", 5).size(), 1u);
  EXPECT_EQ(sortedRows(store().getMetadataFields("")), (Rows{"amount|the amount", "city|where"}));
  EXPECT_EQ(cursorRows(store().getMetadataFields("city")), Rows{"city|where"});
}

TEST_P(CommonRulesTest, AFieldIsAttachedOnceWithTheNextSequenceOfTheWholeTable) {
  const int rule = addRule("Orders");
  ASSERT_TRUE(store().insertRuleField(rule, "amount", "the amount"));
  EXPECT_EQ(query("SELECT FI_NAME, FI_DESC FROM " + table("MFLD")), Rows{"amount|the amount"})
      << "a new field name is made first";
  EXPECT_EQ(ruleFields(), Rows{std::to_string(rule) + "|amount|1"}) << "an empty table starts at 1";

  // Another rule's link holds the largest sequence: the next link follows it.
  run("INSERT INTO " + table("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) VALUES (?,?,?)",
      {rule + 9, "other", 41});
  // The sequence is the largest RF_SEQ of the table plus one, whichever rule holds it. The row
  // with 41 belongs to rule + 9, yet this link gets 42 and not 2.
  ASSERT_TRUE(store().insertRuleField(rule, "city", "where"));
  EXPECT_EQ(query("SELECT RF_SEQ FROM " + table("RUFIME") + " WHERE FI_NAME='city'"), Rows{"42"});

  // Attached again, with another description: nothing changes.
  const Rows before = ruleFields();
  // Attaching a field again counts as success, and the description given now does not replace the
  // one stored in MFLD.
  ASSERT_TRUE(store().insertRuleField(rule, "amount", "changed"));
  EXPECT_EQ(ruleFields(), before);
  EXPECT_EQ(sorted("SELECT FI_NAME, FI_DESC FROM " + table("MFLD")),
            (Rows{"amount|the amount", "city|where"}));
  EXPECT_EQ(sortedRows(store().getRuleFields(rule)),
            (Rows{"amount|the amount|1", "city|where|42"}));

  LogCapture log;
  EXPECT_FALSE(store().insertRuleField(rule, "", "no name"));
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(ruleFields(), before);
}

TEST_P(CommonRulesTest, AFailedFieldLinkLeavesNoLink) {
  const int rule = addRule("Orders");
  refuse("RUFIME", StoreStatementKind::kInsert);
  LogCapture log;
  EXPECT_FALSE(store().insertRuleField(rule, "amount", "the amount"));
  EXPECT_FALSE(log.atLevel(5).empty());
  EXPECT_TRUE(ruleFields().empty());
  // The failed insert must also end its transaction; one left open would take in whatever the
  // connection runs next.
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(CommonRulesTest, ClearingARuleRemovesOnlyItsFieldAndMetricLinks) {
  const int rule = addRule("Orders");
  const int other = addRule("Invoices");
  ASSERT_TRUE(store().insertRuleField(rule, "amount", "the amount"));
  // The rule now has two RUFIME rows, one from insertRuleField and one from here, and clearing
  // must remove both.
  referToRule(rule);
  referToRule(other);
  ASSERT_TRUE(store().clearRule(rule));
  // RURSME TRIG ROWLOG JBRUME RULEVT RUFIME RUCMME CMFMAP RULE
  EXPECT_EQ(ruleRows(rule), "1 1 1 1 1 0 0 0 1 ");
  EXPECT_EQ(ruleRows(other), "1 1 1 1 1 1 1 1 1 ");
  EXPECT_EQ(query("SELECT FI_NAME FROM " + table("MFLD")), Rows{"amount"});

  // The second set of references brings the untouched tables to 2 and the cleared ones back to 1.
  // RULE stays at 1, as referToRule leaves it out.
  referToRule(rule);
  refuse("RUCMME", StoreStatementKind::kDelete);
  LogCapture log;
  EXPECT_FALSE(store().clearRule(rule));
  EXPECT_FALSE(log.atLevel(5).empty());
  EXPECT_EQ(ruleRows(rule), "2 2 2 2 2 1 1 1 1 ") << "all or nothing";
}

TEST_P(CommonRulesTest, ADeletedRuleTakesEveryReferenceButItsCategoriesAndIsAnnouncedAfter) {
  const int rule = addRule("Orders");
  const int other = addRule("Invoices");
  referToRule(rule);
  referToRule(other);
  run("INSERT INTO " + table("GCRUL") + " (GC_ID, RU_ID) VALUES (1, ?)", {rule});
  RecordingEventManager events;
  ASSERT_TRUE(store().deleteRule(rule));
  EXPECT_EQ(ruleRows(rule), "0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(ruleRows(other), "1 1 1 1 1 1 1 1 1 ");
  EXPECT_EQ(query("SELECT RU_ID FROM " + table("GCRUL")), Rows{std::to_string(rule)});
  ASSERT_EQ(events.events().size(), 1u);
  const Event event = events.events()[0];
  EXPECT_EQ(event.kind, RecordingEventManager::Kind::kChangeByUri);
  EXPECT_EQ(event.changeType, kChangeDeleted);
  // The path is made of the folder's name and the rule's name. It reaches the event although the
  // rule's row is gone by then.
  EXPECT_NE(event.uri.find("top/Orders"), std::string::npos) << event.uri;
  EXPECT_NE(event.identity.find("RU-Orders"), std::string::npos) << event.identity;
}

TEST_P(CommonRulesTest, ADeleteRefusedByAnyTableKeepsEverything) {
  const int rule = addRule("Orders");
  referToRule(rule);
  RecordingEventManager events;
  // Each table refused in turn, from the last statement of the cascade to the first.
  for (int i = static_cast<int>(std::size(kRuleTables)) - 1; i >= 0; --i) {
    SCOPED_TRACE(kRuleTables[i]);
    refuse(kRuleTables[i], StoreStatementKind::kDelete);
    LogCapture log;
    EXPECT_FALSE(store().deleteRule(rule));
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_EQ(ruleRows(rule), "1 1 1 1 1 1 1 1 1 ");
  }
  EXPECT_TRUE(events.events().empty());
}

TEST_P(CommonRulesTest, AFailedCommitOfADeleteIsAFailureWithoutAnEvent) {
  const int rule = addRule("Orders");
  referToRule(rule);
  RecordingEventManager events;
  // Every DELETE has run by the time the commit fails, so the full counts below show that the rows
  // came back.
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().deleteRule(rule));
  EXPECT_EQ(ruleRows(rule), "1 1 1 1 1 1 1 1 1 ");
  EXPECT_TRUE(events.events().empty());
}

TEST_P(CommonRulesTest, ARuleInABrokenFolderChainIsDeletedWithoutAnEvent) {
  // Climbing from folder 3 leads to 4 and back to 3 without reaching the root, so no path can be
  // built. The delete goes through all the same, and the event, which needs the path, is dropped
  // with one log line.
  const int rule = addRule("Orders", 3);
  referToRule(rule);
  RecordingEventManager events;
  LogCapture log;
  ASSERT_TRUE(store().deleteRule(rule));
  EXPECT_EQ(ruleRows(rule), "0 0 0 0 0 0 0 0 0 ");
  const std::vector<LogRecord> logged =
      log.containing("Error building path for rule=" + std::to_string(rule), 5);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].file, "common_rules.cpp");
  EXPECT_TRUE(events.events().empty());
}

// A TEST_P runs just for the parameters an instantiation gives it, so the tests above depend on
// this line.
ZR_STORE_TEST_ENGINES(CommonRulesTest);

}  // namespace
