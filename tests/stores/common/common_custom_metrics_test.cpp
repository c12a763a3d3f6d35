// Custom metrics of the common store with their fields, rule links and field maps, on a SQLite
// file and on PostgreSQL.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/common/common_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"

namespace {

using Rows = std::vector<std::string>;

// Exercises the store's custom metric calls and the rows they leave for metrics, their input and
// output fields, their links to rules and their field maps. Most tests create metrics with
// addMetric(), call the store and read the tables back sorted through all(). Refused duplicates
// are recognised by their answer together with the count of "MA1356:" lines at level 5. Injected
// failures show that a broken step writes nothing, and a recording event manager shows what an
// update announces.
class CommonCustomMetricsTest : public CommonStoreTest {
 protected:
  StoreTables tables() const override { return {"INFO", "CUSTM", "CMFLD", "CMFMAP", "RUCMME"}; }
  int addMetric(const ZrbString& name) {
    // The first expression is built from the name, so a row read back shows which metric it
    // belongs to, as in "Ratio|pre Ratio|exp|post". The answer is the new id, or -1 when the
    // insert is refused or fails.
    return store().insertCustomMetric(name, "pre " + name.str(), "exp", "post");
  }
  Rows all(const char* key, const char* columns) {
    return sorted(std::string("SELECT ") + columns + " FROM " + table(key));
  }
};

// One step of the case table: a call, what it answers, and the MA1356 lines it leaves.
struct MetricStep {
  const char* name;
  // Reduces the answer to a bool. For the metric insert, which answers an id, the step compares
  // with -1, so true there means that the duplicate was refused.
  std::function<bool(CommonRDAImpl&)> call;
  bool result;
  size_t duplicateLines;
};

TEST_P(CommonCustomMetricsTest, InsertsRefuseWhatIsStoredAlready) {
  const int metric = addMetric("Ratio");
  ASSERT_GT(metric, 0);
  // The order matters: each duplicate step relies on the row stored by a step before it, and the
  // rows checked after the loop are the sum of all steps.
  const MetricStep steps[] = {
      {"a second metric of that name",
       [](CommonRDAImpl& s) { return s.insertCustomMetric("Ratio", "a", "b", "c") == -1; }, true,
       1},
      {"an input field",
       [&](CommonRDAImpl& s) { return s.insertCustomMetricField(metric, "amount", "I"); }, true, 0},
      {"the same input field",
       [&](CommonRDAImpl& s) { return s.insertCustomMetricField(metric, "amount", "I"); }, false,
       1},
      {"the field as output",
       [&](CommonRDAImpl& s) { return s.insertCustomMetricField(metric, "amount", "O"); }, true, 0},
      {"a link to a rule", [&](CommonRDAImpl& s) { return s.insertRuleCustomMetric(7, metric, 1); },
       true, 0},
      {"a second link at another sequence",
       [&](CommonRDAImpl& s) { return s.insertRuleCustomMetric(7, metric, 2); }, false, 1},
      {"a field map",
       [&](CommonRDAImpl& s) {
         return s.insertCustomMetricFieldMap(7, metric, 1, "total", "amount", "I");
       },
       true, 0},
      {"the same field map",
       [&](CommonRDAImpl& s) {
         // Unlike the field and the rule link, a repeated map is accepted without a log line and
         // stored a second time.
         return s.insertCustomMetricFieldMap(7, metric, 1, "total", "amount", "I");
       },
       true, 0},
  };
  for (const MetricStep& step : steps) {
    SCOPED_TRACE(step.name);
    // A new capture for each step, so the lines of an earlier refusal are not counted again.
    LogCapture log;
    EXPECT_EQ(step.call(store()), step.result);
    EXPECT_EQ(log.withPrefix("MA1356:", 5).size(), step.duplicateLines);
  }
  EXPECT_EQ(all("CUSTM", "CM_DESC").size(), 1u);
  // The type is part of what makes a field unique: "amount" is stored once as "I" and once as "O",
  // and only the repeated "I" was refused.
  EXPECT_EQ(all("CMFLD", "CM_ID, CM_FLDNM, CM_TYPE"),
            (Rows{std::to_string(metric) + "|amount|I", std::to_string(metric) + "|amount|O"}));
  // A link is unique by rule and metric alone. The attempt with sequence 2 was refused, so the row
  // keeps sequence 1.
  EXPECT_EQ(all("RUCMME", "RU_ID, CM_ID, RM_SEQ"), Rows{"7|" + std::to_string(metric) + "|1"});
  const std::string map = "7|" + std::to_string(metric) + "|1|total|amount|I";
  EXPECT_EQ(all("CMFMAP", "RU_ID, CM_ID, RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE"), (Rows{map, map}))
      << "field maps are not looked up first";
}

TEST_P(CommonCustomMetricsTest, AMetricGetsAFreshUuidAndAnUpdateIsAnnounced) {
  const int first = addMetric("Ratio");
  const int second = addMetric("Share");
  ASSERT_GT(first, 0);
  EXPECT_EQ(second, first + 1);
  const Rows uuids = all("CUSTM", "CM_UUID");
  ASSERT_EQ(uuids.size(), 2u);
  // The usual text form of a UUID: 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(uuids[0].size(), 36u);
  EXPECT_NE(uuids[0], uuids[1]);

  // Fills a column that the update takes no argument for; reading "kept" back afterwards proves
  // that the update leaves it alone.
  run("UPDATE " + table("CUSTM") + " SET CM_COMM='kept'");
  RecordingEventManager events;
  insertRepositoryInfo();
  ASSERT_TRUE(store().updateCustomMetric(first, "Ratio2", "p2", "e2", "q2", "CM-new"));
  EXPECT_EQ(query("SELECT CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP, CM_UUID, CM_COMM FROM " +
                      table("CUSTM") + " WHERE CM_ID=?",
                  {first}),
            Rows{"Ratio2|p2|e2|q2|CM-new|kept"});
  // The answer tells only that the statement ran, not that a row changed. The event is sent all
  // the same, which is why two events are expected below, the second with an id that no metric
  // has.
  EXPECT_TRUE(store().updateCustomMetric(second + 10, "x", "p", "e", "q", "CM-none"))
      << "no such metric: the statement ran";
  ASSERT_EQ(events.events().size(), 2u);
  EXPECT_EQ(events.events()[0].changeType, kChangeModified);
  EXPECT_EQ(events.events()[0].typeName, "CustomMetric");
  EXPECT_EQ(events.events()[0].objectId, first);
  // The event carries the UUID given to the update, not the one the metric was created with.
  EXPECT_EQ(events.events()[0].key, "CM-new");
  EXPECT_EQ(events.events()[1].objectId, second + 10);
}

// A name long enough to be kept as a long text on PostgreSQL is still found when inserted again.
TEST_P(CommonCustomMetricsTest, ALongMetricNameIsRefusedTheSecondTime) {
  const std::string name(300, 'm');
  ASSERT_GT(addMetric(ZrbString(name)), 0);
  // Started after the first insert, so the single "MA1356:" line can only come from the second
  // one.
  LogCapture log;
  EXPECT_EQ(addMetric(ZrbString(name)), -1);
  EXPECT_EQ(log.withPrefix("MA1356:", 5).size(), 1u);
  EXPECT_EQ(all("CUSTM", "CM_ID").size(), 1u);
}

TEST_P(CommonCustomMetricsTest, AFailedStepOfAnInsertWritesNothing) {
  // The lookup by name, the new id and the insert itself fail in turn. Each turn can reuse the
  // name "Ratio" because the one before left the table empty; a leftover row would be refused as a
  // duplicate.
  for (const char* call : {"paramSelect", "getNextId", "paramExec"}) {
    SCOPED_TRACE(call);
    forwarding().failCall(call);
    LogCapture log;
    EXPECT_EQ(addMetric("Ratio"), -1);
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_TRUE(all("CUSTM", "CM_ID").empty());
  }
  // These inserts count matching rows first. A failed count must not pass for a count of zero, or
  // a duplicate could be written. The failure is armed again for the second insert.
  forwarding().failCall("paramSingleton");
  EXPECT_FALSE(store().insertCustomMetricField(1, "amount", "I")) << "a failed count";
  forwarding().failCall("paramSingleton");
  EXPECT_FALSE(store().insertRuleCustomMetric(7, 1, 1));
  EXPECT_TRUE(all("CMFLD", "CM_ID").empty());
  EXPECT_TRUE(all("RUCMME", "CM_ID").empty());
}

TEST_P(CommonCustomMetricsTest, ReadsOrderAsTheyPromise) {
  // "Ratio" is created first and linked with the lower sequence, yet "Average" is expected first
  // below, so only an order by name satisfies the check. The field names are likewise inserted out
  // of alphabetical order.
  const int ratio = addMetric("Ratio");
  const int average = addMetric("Average");
  addMetric("Unlinked");
  ASSERT_TRUE(store().insertRuleCustomMetric(7, ratio, 1));
  ASSERT_TRUE(store().insertRuleCustomMetric(7, average, 2));
  ASSERT_TRUE(store().insertRuleCustomMetric(8, ratio, 5));
  for (const char* field : {"zeta", "alpha", "mid"}) {
    ASSERT_TRUE(store().insertCustomMetricField(ratio, field, "I"));
    ASSERT_TRUE(
        store().insertCustomMetricFieldMap(7, ratio, 1, "r_" + std::string(field), field, "I"));
  }
  // Belongs to rule 8, so it must not turn up in the map read for rule 7.
  ASSERT_TRUE(store().insertCustomMetricFieldMap(8, ratio, 5, "other", "zz", "O"));

  EXPECT_EQ(cursorRows(store().getRuleCustomMetrics(7)),
            (Rows{std::to_string(average) + "|Average|pre Average|exp|post|2",
                  std::to_string(ratio) + "|Ratio|pre Ratio|exp|post|1"}));
  EXPECT_EQ(cursorRows(store().getCustomMetricFields(ratio)), (Rows{"alpha|I", "mid|I", "zeta|I"}));
  Rows mapped;
  for (const std::string& row : cursorRows(store().getCustomMetricFieldMap(7, ratio))) {
    // Keeps the last two columns. In a row ending "|alpha|I", size() - 3 is the last letter of
    // "alpha", so the backward search skips the final '|' and finds the one before the name. This
    // relies on the type being a single character.
    mapped.push_back(row.substr(row.rfind('|', row.size() - 3) + 1));
  }
  EXPECT_EQ(mapped, (Rows{"alpha|I", "mid|I", "zeta|I"}));
  EXPECT_EQ(cursorRows(store().getCustomMetrics("")).size(), 3u);
  EXPECT_EQ(cursorRows(store().getCustomMetrics("Ratio")).size(), 1u);

  LogCapture log;
  // An id of -1 gives a null cursor without any log line, so callers have to check for null before
  // reading.
  EXPECT_EQ(store().getCustomMetricFields(-1), nullptr);
  EXPECT_EQ(store().getCustomMetricFieldMap(7, -1), nullptr);
  EXPECT_TRUE(log.records().empty());
}

TEST_P(CommonCustomMetricsTest, FindFiltersOnTheFirstGivenKeyAndFallsBackToTheName) {
  const int ratio = addMetric("Ratio");
  addMetric("Share");
  const std::string uuid =
      query("SELECT CM_UUID FROM " + table("CUSTM") + " WHERE CM_ID=?", {ratio})[0];
  // Takes the second column, the text between the first and second '|': "1|Ratio|pre Ratio" gives
  // "Ratio".
  auto names = [](ReposDataAccessCursor* cursor) {
    Rows out;
    for (const std::string& row : cursorRows(cursor)) {
      const size_t from = row.find('|') + 1;
      out.push_back(row.substr(from, row.find('|', from) - from));
    }
    return out;
  };
  // The UUID of "Ratio" is given together with the name "Share", and the UUID wins. Categories, by
  // contrast, ignore it.
  EXPECT_EQ(names(store().findCustomMetric(0, "Share", uuid.c_str())), Rows{"Ratio"});
  EXPECT_EQ(names(store().findCustomMetric(0, "Share", "")), Rows{"Share"});
  // The id belongs to "Ratio", so getting "Share" shows that the second attempt went by the name.
  forwarding().failCall("paramSelect");
  LogCapture log;
  EXPECT_EQ(names(store().findCustomMetric(ratio, "Share", "")), Rows{"Share"})
      << "a failed lookup runs once more by the name";
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

TEST_P(CommonCustomMetricsTest, ClearingAMetricRemovesItsFieldsSoTheyCanBeWrittenAgain) {
  const int ratio = addMetric("Ratio");
  const int other = addMetric("Share");
  for (int metric : {ratio, other}) {
    ASSERT_TRUE(store().insertCustomMetricField(metric, "amount", "I"));
    ASSERT_TRUE(store().insertCustomMetricField(metric, "result", "O"));
  }
  ASSERT_TRUE(store().insertRuleCustomMetric(7, ratio, 1));
  ASSERT_TRUE(store().insertCustomMetricFieldMap(7, ratio, 1, "total", "amount", "I"));
  LogCapture log;
  // Clearing empties only the metric's fields. The metric itself, its rule link and its field map
  // stay, as the counts below confirm.
  ASSERT_TRUE(store().clearCustomMetric(ratio));
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(all("CMFLD", "CM_ID, CM_FLDNM"),
            (Rows{std::to_string(other) + "|amount", std::to_string(other) + "|result"}));
  EXPECT_EQ(all("CUSTM", "CM_DESC"), (Rows{"Ratio", "Share"}));
  EXPECT_EQ(all("RUCMME", "CM_ID").size(), 1u);
  EXPECT_EQ(all("CMFMAP", "CM_ID").size(), 1u);
  // The importer writes the fields anew.
  EXPECT_TRUE(store().insertCustomMetricField(ratio, "amount", "I"));
  EXPECT_TRUE(store().insertCustomMetricField(ratio, "result", "O"));

  refuse("CMFLD", StoreStatementKind::kDelete);
  EXPECT_FALSE(store().clearCustomMetric(ratio)) << "a failed delete is a failure";
  // Two fields of each metric: the pair just rewritten for "Ratio" and the untouched pair of
  // "Share".
  EXPECT_EQ(all("CMFLD", "CM_ID").size(), 4u);
}

TEST_P(CommonCustomMetricsTest, AMetricIsNotDeletedThroughTheStore) {
  const int ratio = addMetric("Ratio");
  ASSERT_TRUE(store().insertCustomMetricField(ratio, "amount", "I"));
  // A store built on a null pointer gives the same silent false as the working one, so the refusal
  // does not depend on what the store was built with.
  std::unique_ptr<CommonRDAImpl, StoreRelease> bare(new CommonRDAImpl(nullptr));
  LogCapture log;
  EXPECT_FALSE(store().deleteCustomMetric(ratio));
  EXPECT_FALSE(bare->deleteCustomMetric(ratio));
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(all("CUSTM", "CM_ID").size(), 1u);
  EXPECT_EQ(all("CMFLD", "CM_ID").size(), 1u);
}

// Without this instantiation for the engines, the TEST_P bodies above would not be run.
ZR_STORE_TEST_ENGINES(CommonCustomMetricsTest);

}  // namespace
