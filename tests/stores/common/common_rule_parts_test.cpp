// The parts of many rules read at once by lists of ids, beside the single-rule reads, on a SQLite
// file and on PostgreSQL.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/stores/common/common_store_fixture.h"

namespace {

using Rows = std::vector<std::string>;
using Part = CommonRDAImpl::RulePart;

class CommonRulePartsTest : public CommonStoreTest {
 protected:
  StoreTables tables() const override {
    return {"INFO", "RULE", "MFLD", "RUFIME", "CUSTM", "RUCMME", "CMFLD", "CMFMAP"};
  }

  // A rule of that id with two fields, and a link and a mapping to each metric given.
  void rule(int id, const std::vector<int>& metrics) {
    const std::string n = std::to_string(id);
    run("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC, RU_UUID, RU_CRDAT) VALUES (?,?,?,?)",
        {id, "rule " + n, "r-" + n, 46000.25});
    for (const char* field : {"ZED", "ALPHA"}) {
      run("INSERT INTO " + table("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) VALUES (?,?,?)",
          {id, std::string(field) + n, id % 7});
      run("INSERT INTO " + table("MFLD") + " (FI_NAME, FI_DESC) VALUES (?,?)",
          {std::string(field) + n, "field of " + n});
    }
    for (const int metric : metrics) {
      run("INSERT INTO " + table("RUCMME") + " (CM_ID, RM_SEQ, RU_ID) VALUES (?,?,?)",
          {metric, 1, id});
      for (const char* field : {"OUT", "IN"}) {
        run("INSERT INTO " + table("CMFMAP") +
                " (RU_ID, CM_ID, RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE) VALUES (?,?,?,?,?,?)",
            {id, metric, 1, "ALPHA" + n, field, "I"});
      }
    }
  }
  void metric(int id, const std::string& name) {
    run("INSERT INTO " + table("CUSTM") + " (CM_ID, CM_DESC, CM_EXP) VALUES (?,?,?)",
        {id, name, "x"});
    for (const char* field : {"OUT", "IN"}) {
      run("INSERT INTO " + table("CMFLD") + " (CM_ID, CM_FLDNM, CM_TYPE) VALUES (?,?,?)",
          {id, field, "I"});
    }
  }

  // The rows of a part by key ("<key>" or "<key>/<metric>"), each row as the single read gives
  // it: without the trailing key column where that read has none.
  std::map<std::string, Rows> partRows(Part part, const std::vector<int>& ids, bool dropLast,
                                       bool byMetric, bool* read) {
    std::map<std::string, Rows> out;
    std::vector<ZrbString> columns;
    *read = store().readRuleParts(part, ids, columns, [&](ReposDataAccessCursor& row) {
      const auto columnOf = [&](const char* name) {
        for (size_t at = 0; at < columns.size(); ++at)
          if (columns[at].compare(name, false) == 0) return static_cast<int>(at);
        return -1;
      };
      const int keyColumn =
          part == Part::kMetricFields ? static_cast<int>(columns.size()) - 1 : columnOf("RU_ID");
      std::string key = std::to_string(row.getInt(keyColumn));
      if (byMetric) key += "/" + std::to_string(row.getInt(columnOf("CM_ID")));
      std::string text;
      const int kept = static_cast<int>(columns.size()) - (dropLast ? 1 : 0);
      for (int column = 0; column < kept; ++column) {
        if (column > 0) text += '|';
        text += row.getString(column).str();
      }
      out[key].push_back(text);
    });
    return out;
  }
};

// Rules and metrics in three lists of ids (more ids than one statement binds): each key's rows
// are those of the single read of that key, in its order, and no other key has rows.
TEST_P(CommonRulePartsTest, EachKeyGetsTheRowsOfItsSingleReadAcrossLists) {
  const int perStatement = static_cast<int>(CommonRDAImpl::kIdsPerStatement);
  const std::vector<int> metrics = {7, perStatement + 100};
  metric(metrics[0], "b metric");
  metric(metrics[1], "a metric");
  const std::vector<int> rules = {10, perStatement + 20, 2 * perStatement + 30};
  rule(rules[0], {metrics[0], metrics[1]});
  rule(rules[1], {});
  rule(rules[2], {metrics[1]});
  std::vector<int> ids;
  for (int id = 2 * perStatement + 40; id > 0; --id) ids.push_back(id);
  ids.push_back(rules[1]);  // listed twice: read once

  struct Case {
    const char* name;
    Part part;
    bool dropLast;
    bool byMetric;
  };
  const Case cases[] = {{"rules", Part::kRules, false, false},
                        {"fields", Part::kFields, true, false},
                        {"custom metrics", Part::kCustomMetrics, true, false},
                        {"field maps", Part::kFieldMaps, false, true},
                        {"metric fields", Part::kMetricFields, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool read = false;
    const std::map<std::string, Rows> got = partRows(c.part, ids, c.dropLast, c.byMetric, &read);
    ASSERT_TRUE(read);
    std::map<std::string, Rows> expected;
    const auto expect = [&](const std::string& key, ReposDataAccessCursor* cursor) {
      Rows rows = cursorRows(cursor);
      if (!rows.empty()) expected[key] = std::move(rows);
    };
    for (const int rule : rules) {
      const std::string key = std::to_string(rule);
      switch (c.part) {
        case Part::kRules:
          expect(key, store().findRule(rule, ZrbString(""), ZrbString("")));
          break;
        case Part::kFields:
          expect(key, store().getRuleFields(rule));
          break;
        case Part::kCustomMetrics:
          expect(key, store().getRuleCustomMetrics(rule));
          break;
        case Part::kFieldMaps:
          for (const int metric : metrics) {
            expect(key + "/" + std::to_string(metric),
                   store().getCustomMetricFieldMap(rule, metric));
          }
          break;
        case Part::kMetricFields:
          break;
      }
    }
    if (c.part == Part::kMetricFields) {
      for (const int metric : metrics) {
        expect(std::to_string(metric), store().getCustomMetricFields(metric));
      }
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, got);
  }
}

// No ids read nothing; a list that cannot be read fails.
TEST_P(CommonRulePartsTest, AnEmptyListReadsNothingAndAFailedReadFails) {
  rule(3, {});
  bool read = false;
  EXPECT_TRUE(partRows(Part::kFields, {}, true, false, &read).empty());
  EXPECT_TRUE(read);
  run("DROP TABLE " + table("RUFIME"));
  partRows(Part::kFields, {3}, true, false, &read);
  EXPECT_FALSE(read);
}

ZR_STORE_TEST_ENGINES(CommonRulePartsTest);

}  // namespace
