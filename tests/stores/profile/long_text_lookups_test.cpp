// Lookups, reads, updates and deletes by a text long enough to be kept as a long-text reference
// (on PostgreSQL a text of 255 bytes or more goes to BIGSTR, the column holding its reference),
// through the profile, common and monitoring stores of a created repository, on a SQLite file and
// on PostgreSQL. Every operation compares the whole text, so a row stored under a long name is
// found, refused as a duplicate, updated and deleted by that name like a row of a short one.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/profile/profile_store_fixture.h"
#include "tests/support/fresh_repository.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_monitor_store.h"
#include "zorvanex/zr_profile_store.h"

namespace {

// The stores of one repository, released before it.
struct Stores {
  ZrReleasePtr<ProfileRepositoryDataAccess> profile;
  ZrReleasePtr<CommonRepositoryDataAccess> common;
  ZrReleasePtr<MonitorRepositoryDataAccess> monitor;
};

// The number of rows of a cursor (released); -1 for none handed out.
int rowsOf(ReposDataAccessCursor* cursor) {
  const ZrReleasePtr<ReposDataAccessCursor> rows(cursor);
  if (rows == nullptr) return -1;
  int count = 0;
  while (rows->next() == kReposCursorRow) ++count;
  return count;
}

// A text of bytes bytes made of tag repeated, so texts of different tags differ at their start.
ZrbString longText(const std::string& tag, size_t bytes = 300) {
  std::string text;
  while (text.size() < bytes) text += tag;
  text.resize(bytes);
  return ZrbString(text);
}

class LongTextLookupsTest : public FreshRepositoryTest {
 protected:
  void SetUp() override {
    FreshRepositoryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    stores_.profile.reset(repository().getProfileDataAccess());
    stores_.common.reset(repository().getCommonDataAccess());
    stores_.monitor.reset(repository().getMonitorDataAccess());
    ASSERT_NE(stores_.profile, nullptr);
    ASSERT_NE(stores_.common, nullptr);
    ASSERT_NE(stores_.monitor, nullptr);
    seededPropertyTypes_ = rowsOf(stores_.monitor->getExecutionPropertyTypes());
  }
  void TearDown() override { stores_ = {}; }

  int count(std::string_view key) { return fresh_->count(key); }

  Stores stores_;
  // The allowed execution property values a new repository holds.
  int seededPropertyTypes_ = 0;
};

// Each case stores rows under a long text and answers what its lookups found, as a text; a twin
// of the long text that differs only in its last byte is stored beside it, so a lookup that took
// any long text for the one asked for would find two rows.
struct LookupCase {
  const char* name;
  std::function<std::string(Stores&, const ZrbString& text, const ZrbString& twin)> run;
  std::string expected;
};

std::string found(bool ok) { return ok ? "true" : "false"; }

const LookupCase kLookupCases[] = {
    {"a match code is stored once and found",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       int first = 0, second = 0, other = 0;
       s.profile->insertMatchCode(text, "2", "en", &first);
       s.profile->insertMatchCode(twin, "2", "en", &other);
       s.profile->insertMatchCode(text, "2", "en", &second);
       return found(first == second && first != other) + " " +
              std::to_string(rowsOf(s.profile->findMatchCode(text, "2", "en")));
     },
     "true 1"},
    {"a profile job is found by its name and by its UUID",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       s.profile->insertProfileJob(text, "d", twin, 1, 1, "u", "u", 0);
       s.profile->insertProfileJob(twin, "d", text, 1, 1, "u", "u", 0);
       return std::to_string(rowsOf(s.profile->getProfileJob(0, text, ""))) + " " +
              std::to_string(rowsOf(s.profile->getProfileJob(-1, "x", text))) + " " +
              found(s.profile->findProfileJobByName(text, 0));
     },
     "1 1 true"},
    {"an alert property is inserted, then updated, by its long name",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       const int job = s.profile->insertProfileJob("job", "d", "uuid", 1, 1, "u", "u", 0);
       const int alert = s.profile->insertProfileJobAlert(job, "src", "cat", "sch", "tbl", "fld",
                                                          "f", "desc", "rule", "file", "T", "u1");
       const bool inserted = s.profile->setProfileJobAlertProperty(job, alert, text, "one") &&
                             s.profile->setProfileJobAlertProperty(job, alert, twin, "twin");
       const bool updated = s.profile->setProfileJobAlertProperty(job, alert, text, "two");
       return found(inserted) + " " + found(updated) + " " +
              std::to_string(rowsOf(s.profile->getProfileJobAlertProperties(alert)));
     },
     "true true 2"},
    {"a text file's fields are read by its long table name",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       for (const ZrbString* name : {&text, &twin}) {
         s.profile->insertTextFileInfo(*name, "f.txt", ",", "\"", 0, 0, 0, false, 0, 0, false);
         s.profile->insertTextFileField(*name, "A", "T", 4, 1, 1);
       }
       return std::to_string(rowsOf(s.profile->getTextFileFields(text)));
     },
     "1"},
    {"a custom-metric output is followed by its long trail name",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       const int metric = s.common->insertCustomMetric("metric", "", "", "");
       const SeededRun run = seedRun(*s.profile);
       s.profile->insertCustomMetricOutput(run.tables[0], metric, 0, "pct", "out", "v", text, 1);
       s.profile->insertCustomMetricOutput(run.tables[0], metric, 0, "pct", "out", "w", twin, 1);
       return std::to_string(rowsOf(s.profile->getCustomMetricTrend(run.report, text))) + " " +
              std::to_string(rowsOf(s.profile->getCustomMetricOutputsOfTable(
                  run.job, "Sales", "cat", "dbo", "ORDERS", text)));
     },
     "1 1"},
    {"a rule is found by its long name and a second one of that name is refused",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       const auto add = [&](const ZrbString& name) {
         return s.common->insertRule(name, "T", "x > 0", "", "", "u", ZrbString(""), 0, "", "");
       };
       const bool stored = add(text) > 0 && add(twin) > 0;
       return found(stored) + " " + std::to_string(add(text)) + " " +
              std::to_string(rowsOf(s.common->findRule(0, text, "")));
     },
     "true 0 1"},
    {"a custom metric is found by its long name",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       s.common->insertCustomMetric(text, "", "", "");
       s.common->insertCustomMetric(twin, "", "", "");
       return std::to_string(rowsOf(s.common->getCustomMetrics(text))) + " " +
              std::to_string(rowsOf(s.common->findCustomMetric(0, text, ""))) + " " +
              std::to_string(rowsOf(s.monitor->getCustomMetricByName(text)));
     },
     "1 1 1"},
    {"a task is found by its long code and a source by its long UUID",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       int id = 0;
       s.monitor->insertTask("task", text, "u", 0, "", "", &id);
       s.monitor->insertTask("twin", twin, "u", 0, "", "", &id);
       s.monitor->insertSource("source", text, "u", 0, &id);
       s.monitor->insertSource("twin", twin, "u", 0, &id);
       return std::to_string(rowsOf(s.monitor->findTask(0, "", text))) + " " +
              std::to_string(rowsOf(s.monitor->findSource(0, "", text)));
     },
     "1 1"},
    {"report groups, dimensions and thresholds are found by their long names",
     [](Stores& s, const ZrbString& text, const ZrbString& twin) {
       int id = 0;
       for (const ZrbString* name : {&text, &twin}) {
         s.monitor->insertReportGroup(*name, "d", 1, 1, 1, ZrbDate(), "u", "", 0, &id);
         s.monitor->insertDimension(*name, "d", "u", "", 0, &id);
         s.monitor->insertThreshold(*name, "d", "u", "", 0, 0, nullptr, nullptr, nullptr, nullptr,
                                    &id);
       }
       return std::to_string(rowsOf(s.monitor->getReportGroups(-1, text))) + " " +
              std::to_string(rowsOf(s.monitor->getDimensions(-1, text))) + " " +
              std::to_string(rowsOf(s.monitor->findDimension(0, text, ""))) + " " +
              std::to_string(rowsOf(s.monitor->getThresholds(-1, text))) + " " +
              std::to_string(rowsOf(s.monitor->findThreshold(0, text, "")));
     },
     "1 1 1 1 1"},
};

// Runs every lookup case with a text of its own made by textOf from the case's name, so the
// cases' rows do not meet.
void runLookupCases(Stores& stores, const std::function<ZrbString(const char*)>& textOf) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(c.name);
    const ZrbString text = textOf(c.name);
    std::string twinText = text.str();
    twinText.back() = twinText.back() == '#' ? '%' : '#';
    EXPECT_EQ(c.run(stores, text, ZrbString(twinText)), c.expected);
  }
}

TEST_P(LongTextLookupsTest, EveryLookupComparesTheWholeText) {
  runLookupCases(stores_, [](const char* name) { return longText(name); });
}

// A short text that begins as a long-text reference does is kept as a long text too: it reads
// back as written, and every lookup finds it by the whole text.
TEST_P(LongTextLookupsTest, TextsThatBeginAsAReferenceAreFoundAndReadAsWritten) {
  const auto referenceLike = [](const char* name) {
    return ZrbString("_~_zorvanexRef_1_~_" + std::string(name));
  };
  runLookupCases(stores_, referenceLike);
  const std::string rule =
      referenceLike("a rule is found by its long name and a second one of that name is refused")
          .str();
  const ZrReleasePtr<ReposDataAccessCursor> found(stores_.common->findRule(0, rule, ""));
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->next(), kReposCursorRow);
  std::vector<std::string> columns;
  for (int column = 0; column < found->getNumCols(); ++column)
    columns.push_back(found->getString(column).str());
  EXPECT_NE(std::find(columns.begin(), columns.end(), rule), columns.end())
      << "the rule's name as written";
}

// Deletes and updates by a long text change the rows of that text and only those, on every
// table they name.
TEST_P(LongTextLookupsTest, DeletesAndUpdatesByALongTextLeaveNoRowBehind) {
  const ZrbString text = longText("gone");
  const ZrbString kept = longText("kept");
  ProfileRepositoryDataAccess& profile = *stores_.profile;
  MonitorRepositoryDataAccess& monitor = *stores_.monitor;
  for (const ZrbString* name : {&text, &kept}) {
    ASSERT_TRUE(profile.insertTextFileInfo(*name, "f.txt", ",", "\"", 0, 0, 0, false, 0, 0, false));
    ASSERT_TRUE(profile.insertTextFileField(*name, "A", "T", 4, 1, 1));
    ASSERT_TRUE(repository().setKeyValue(*name, "v1"));
    ASSERT_TRUE(monitor.insertExecutionPropertyType(*name, *name));
    ASSERT_TRUE(monitor.setExecutionProperty(1, 2, *name, *name, false));
  }
  EXPECT_TRUE(profile.deleteTextFileInfo(text));
  EXPECT_EQ(count("TFINF"), 1);
  EXPECT_EQ(count("TFFINF"), 1);
  EXPECT_EQ(rowsOf(profile.getTextFileFields(kept)), 1);

  // A second value of the key updates its one row.
  EXPECT_TRUE(repository().setKeyValue(text, "v2"));
  ZrbString value;
  EXPECT_TRUE(repository().getKeyValue(text, value));
  EXPECT_EQ(value.str(), "v2");
  EXPECT_TRUE(repository().deleteKeyValue(text));
  EXPECT_FALSE(repository().deleteKeyValue(text)) << "the key is gone";
  value = "";
  EXPECT_TRUE(repository().getKeyValue(kept, value));
  EXPECT_EQ(value.str(), "v1");

  // The property is set again in its own row, then deleted with its type.
  EXPECT_TRUE(monitor.setExecutionProperty(1, 2, text, text, false));
  EXPECT_EQ(rowsOf(monitor.getExecutionProperties(1, 2)), 2);
  EXPECT_TRUE(monitor.deleteExecutionProperty(1, 2, text));
  EXPECT_TRUE(monitor.deleteExecutionPropertyType(text, text));
  EXPECT_EQ(rowsOf(monitor.getExecutionProperties(1, 2)), 1);
  EXPECT_EQ(rowsOf(monitor.getExecutionPropertyTypes()), 1 + seededPropertyTypes_);
}

INSTANTIATE_TEST_SUITE_P(Engines, LongTextLookupsTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
