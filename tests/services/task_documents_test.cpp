// Monitoring tasks as documents: the export of a task with its members, events and every rule,
// dimension and threshold they use (each once); the import that rebuilds the task's rule links,
// events and dashboard mappings, reusing what is stored; the update; documents that must be
// refused with nothing changed; and a task's journey from a SQLite file to PostgreSQL and into a
// fresh file.

#include "services/task_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/services/rule_documents_fixture.h"
#include "tests/support/round_trip.h"
#include "tests/support/store_fault_injection.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_monitor_store.h"

namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

// A repository's monitoring content, seeded through its stores: rules with fields and custom
// metrics, dimensions, thresholds, report groups and tasks with members and events.
class TaskSeed {
 public:
  explicit TaskSeed(Repository& repository)
      : common_(repository.getCommonDataAccess()), monitor_(repository.getMonitorDataAccess()) {}

  // A rule with two fields; with a metric id, the metric is linked to it with a mapping of each
  // field.
  int rule(const std::string& name, const std::string& uuid, int metric = -1) {
    const int id = common_->insertRule(name, "T", "AMOUNT > 0 AND NAME <> '<&>'", "G", "meta",
                                       "seeder", uuid, 0, "comment " + name, "Display " + name);
    EXPECT_GT(id, 0) << name;
    for (const char* field : {"AMOUNT", "NAME"}) {
      EXPECT_TRUE(common_->insertRuleField(id, field, std::string("field ") + field));
    }
    if (metric > 0) {
      EXPECT_TRUE(common_->insertRuleCustomMetric(id, metric, 1));
      EXPECT_TRUE(common_->insertCustomMetricFieldMap(id, metric, 1, "AMOUNT", "IN_" + name, "I"));
    }
    return id;
  }
  int metric(const std::string& name) {
    const int id = common_->insertCustomMetric(name, "pre", "exp", "post");
    EXPECT_GT(id, 0) << name;
    EXPECT_TRUE(common_->insertCustomMetricField(id, "IN", "I"));
    EXPECT_TRUE(common_->insertCustomMetricField(id, "OUT", "O"));
    return id;
  }
  int dimension(const std::string& name, const std::string& uuid) {
    int id = -1;
    EXPECT_TRUE(monitor_->insertDimension(name, "desc " + name, "seeder", uuid, 0, &id)) << name;
    return id;
  }
  int threshold(const std::string& name, const std::string& uuid) {
    const ZrbString names[3] = {"low", "mid", "high"};
    const double starts[3] = {0.0, 0.5, 0.75};
    const double ends[3] = {0.5, 0.75, 1.0};
    const int colours[3] = {1, 2, 3};
    int id = -1;
    EXPECT_TRUE(monitor_->insertThreshold(name, "desc " + name, "seeder", uuid, 0, 3, names, starts,
                                          ends, colours, &id))
        << name;
    return id;
  }
  int reportGroup(const std::string& name) {
    int id = -1;
    EXPECT_TRUE(
        monitor_->insertReportGroup(name, "", 7, 24, 1, ZrbDate(), "seeder", "g-" + name, 0, &id));
    return id;
  }
  int task(const std::string& name, const std::string& code) {
    int id = -1;
    EXPECT_TRUE(monitor_->insertTask(name, code, "seeder", 0, "task comment", "Task display", &id));
    return id;
  }
  void member(int task, int rule, int dimension, int threshold, double weight) {
    EXPECT_TRUE(monitor_->insertTaskRule(task, rule, dimension, threshold, weight));
  }
  void event(int task, int rule, int sequence, const std::string& code, const std::string& data) {
    EXPECT_TRUE(monitor_->insertTaskRuleEvent(task, rule, sequence, code, data));
  }
  MonitorRepositoryDataAccess& monitor() { return *monitor_; }

 private:
  ZrReleasePtr<CommonRepositoryDataAccess> common_;
  ZrReleasePtr<MonitorRepositoryDataAccess> monitor_;
};

// The task of the round trip and the tests: two members on distinct dimensions, thresholds and
// weights, two events (one on a member's rule), rules with fields and a shared custom metric.
struct SeededTask {
  int id;
  std::string code;
};
SeededTask seedTask(Repository& repository) {
  TaskSeed seed(repository);
  const int metric = seed.metric("Shared metric");
  const int first = seed.rule("Amounts 'A'", "r-first", metric);
  const int second = seed.rule("Names (B)", "r-second", metric);
  const int third = seed.rule("Events only", "r-third");
  const int region = seed.dimension("Region", "d-region");
  const int channel = seed.dimension("Channel", "d-channel");
  const int traffic = seed.threshold("Traffic", "t-traffic");
  const int quality = seed.threshold("Quality", "t-quality");
  const int task = seed.task("Q'1 \"x\"", "task-code");
  seed.member(task, first, region, traffic, 2.5);
  seed.member(task, second, channel, quality, 0.75);
  seed.event(task, first, 0, "MAIL", "<data a=\"1\">&lt;&amp;&gt; ]]> <&></data>");
  seed.event(task, third, 1, "LOG", "]]><![CDATA[x]]>");
  return {task, "task-code"};
}

std::string exportTask(Repository& repository, int id, const std::string& code,
                       ZrbString* failure = nullptr) {
  ZrReleasePtr<RepositoryImportExportManager> manager(repository.getImportExportManager());
  ZrbString target;
  ZrbString error;
  const bool exported = manager->exportObject(id, "Task", code, target, error, nullptr);
  if (failure != nullptr) {
    *failure = error;
    return exported ? target.str() : std::string();
  }
  EXPECT_TRUE(exported) << error.str();
  return target.str();
}

// The rows of the monitoring and rule tables with every id replaced by the name it stands for,
// so two repositories compare (dates, users and store-made uuids left out).
Strings taskRows(FreshRepository& repository) {
  const auto t = [&](const char* key) { return repository.table(key); };
  Strings out;
  const auto add = [&](const std::string& label, const std::string& sql) {
    Strings rows = repository.rows(sql);
    std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows) out.push_back(label + ": " + row);
  };
  add("MJOB", "SELECT JB_DESC, JB_CODE, JB_COMM, JB_DISP FROM " + t("MJOB"));
  add("JBRUME", "SELECT m.JB_CODE, r.RU_UUID, d.DIM_NAME, h.THR_NAME, j.WGHT FROM " + t("JBRUME") +
                    " j JOIN " + t("MJOB") + " m ON m.JB_ID=j.JB_ID JOIN " + t("RULE") +
                    " r ON r.RU_ID=j.RU_ID JOIN " + t("DIMENS") + " d ON d.DIM_ID=j.DIM_ID JOIN " +
                    t("THRHLD") + " h ON h.THR_ID=j.THR_ID");
  add("RULEVT", "SELECT m.JB_CODE, r.RU_UUID, e.EV_SEQ, e.EV_CODE, e.EV_DATA FROM " + t("RULEVT") +
                    " e JOIN " + t("MJOB") + " m ON m.JB_ID=e.JB_ID JOIN " + t("RULE") +
                    " r ON r.RU_ID=e.RU_ID");
  add("DIMGRP", "SELECT g.GRP_NAME, d.DIM_NAME, h.THR_NAME, x.WGHT FROM " + t("DIMGRP") +
                    " x JOIN " + t("RPTGRP") + " g ON g.GRP_ID=x.GRP_ID JOIN " + t("DIMENS") +
                    " d ON d.DIM_ID=x.DIM_ID JOIN " + t("THRHLD") + " h ON h.THR_ID=x.THR_ID");
  add("DIMENS", "SELECT DIM_NAME, DIM_DESC, UUID FROM " + t("DIMENS") + " WHERE UUID LIKE 'd-%'");
  add("THRHLD",
      "SELECT THR_NAME, THR_DESC, UUID, NAME_0, START_0, END_0, COLOR_0, NAME_2, END_2, "
      "NAME_3 FROM " +
          t("THRHLD") + " WHERE UUID LIKE 't-%'");
  add("RULE",
      "SELECT RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, RU_UUID, RU_COMM, RU_DISP FROM " +
          t("RULE"));
  add("RUFIME", "SELECT r.RU_UUID, f.FI_NAME FROM " + t("RUFIME") + " f JOIN " + t("RULE") +
                    " r ON r.RU_ID=f.RU_ID");
  add("CUSTM", "SELECT CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP FROM " + t("CUSTM"));
  add("CMFLD", "SELECT c.CM_DESC, f.CM_FLDNM, f.CM_TYPE FROM " + t("CMFLD") + " f JOIN " +
                   t("CUSTM") + " c ON c.CM_ID=f.CM_ID");
  add("RUCMME", "SELECT r.RU_UUID, c.CM_DESC, x.RM_SEQ FROM " + t("RUCMME") + " x JOIN " +
                    t("RULE") + " r ON r.RU_ID=x.RU_ID JOIN " + t("CUSTM") +
                    " c ON c.CM_ID=x.CM_ID");
  add("CMFMAP", "SELECT r.RU_UUID, c.CM_DESC, x.RM_SEQ, x.FI_NAME, x.CM_FLDNM, x.CM_TYPE FROM " +
                    t("CMFMAP") + " x JOIN " + t("RULE") + " r ON r.RU_ID=x.RU_ID JOIN " +
                    t("CUSTM") + " c ON c.CM_ID=x.CM_ID");
  return out;
}

// A document's objects as text, without what a repository gives of its own: ids, dates, users,
// the names of fresh objects and the uuids a store makes. One line per object, sorted, with its
// lists' sizes.
Strings documentShape(const std::string& text) {
  ReadDocument document(text);
  Strings out;
  if (document.root() == nullptr) return out;
  std::set<RepositoryMetadataObject*> seen;
  std::vector<RepositoryMetadataObject*> pending = {document.root()};
  const auto kept = [](const std::string& property) {
    const auto ends = [&](const std::string& tail) {
      return property.size() >= tail.size() &&
             property.compare(property.size() - tail.size(), tail.size(), tail) == 0;
    };
    return !ends("ID") && !ends("DAT") && !ends("USR") && !ends("USER") && property != "CM_UUID";
  };
  static const char* kLists[] = {
      "JobRuleMembers",           "RuleEvents", "Rule", "Fields", "CustomMetrics", "Rules",
      "CustomMetricFieldMappings"};
  while (!pending.empty()) {
    RepositoryMetadataObject* object = pending.back();
    pending.pop_back();
    if (!seen.insert(object).second) continue;
    std::string line = object->getTypeName().str();
    for (const char* property :
         {"JB_DESC", "JB_CODE", "JB_COMM", "RU_DESC", "RU_UUID", "RU_EXPR", "WGHT", "EV_SEQ",
          "EV_CODE", "EV_DATA", "FI_NAME", "CM_DESC", "CM_FLDNM", "CM_TYPE"}) {
      if (kept(property)) line += "|" + propertyOf(object, property);
    }
    for (const char* list : kLists) {
      const std::vector<RepositoryMetadataObject*> children = childrenOf(object, list);
      if (children.empty()) continue;
      line += " " + std::string(list) + "x" + std::to_string(children.size());
      pending.insert(pending.end(), children.begin(), children.end());
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The number of objects of that type in a document's text.
int objectsOf(const std::string& text, const std::string& type) {
  const std::string mark = "type=\"" + type + "\"";
  int count = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
  return count;
}

// A task document built by code.
class TaskDocument {
 public:
  explicit TaskDocument(const std::string& code, const Properties& properties = {})
      : context_(createRepositoryMetadataSerializationContext()),
        task_(context_->createObject("Task", code)) {
    task_->setProperty("JB_DESC", "task " + code);
    for (const auto& [name, value] : properties) task_->setProperty(name, value);
  }
  ~TaskDocument() { context_->release(); }
  TaskDocument(const TaskDocument&) = delete;
  TaskDocument& operator=(const TaskDocument&) = delete;

  RepositoryMetadataObject* task() { return task_; }
  // A rule object as the export writes it (RULE columns; no lists).
  RepositoryMetadataObject* rule(const std::string& id, const std::string& name,
                                 const std::string& uuid) {
    RepositoryMetadataObject* rule = context_->createObject("Rule", uuid);
    for (const auto& [column, value] : Properties{{"RU_ID", id},
                                                  {"RU_DESC", name},
                                                  {"RU_TYPE", "T"},
                                                  {"RU_EXPR", "1=1"},
                                                  {"RU_UUID", uuid},
                                                  {"RU_COMM", ""},
                                                  {"RU_DISP", name}}) {
      rule->setProperty(column, value);
    }
    return rule;
  }
  RepositoryMetadataObject* dimension(const std::string& id, const std::string& name,
                                      const std::string& uuid) {
    RepositoryMetadataObject* object = context_->createObject("Dimension", uuid);
    object->setProperty("DIM_ID", id);
    object->setProperty("DIM_NAME", name);
    return object;
  }
  RepositoryMetadataObject* threshold(const std::string& id, const std::string& name,
                                      const std::string& uuid, const Properties& bands = {}) {
    RepositoryMetadataObject* object = context_->createObject("Threshold", uuid);
    object->setProperty("THR_ID", id);
    object->setProperty("THR_NAME", name);
    for (const auto& [column, value] : bands) object->setProperty(column, value);
    return object;
  }
  // A member; an empty value leaves its property out.
  void member(const std::string& rule, const std::string& dimension, const std::string& threshold,
              const std::string& weight) {
    RepositoryMetadataObject* member = context_->createObject("JobRuleMember", "m-" + rule);
    for (const auto& [column, value] : Properties{
             {"RU_ID", rule}, {"DIM_ID", dimension}, {"THR_ID", threshold}, {"WGHT", weight}}) {
      if (!value.empty()) member->setProperty(column, value);
    }
    task_->addChild("JobRuleMembers", member);
  }
  void event(const std::string& sequence, const std::string& code, const std::string& data,
             RepositoryMetadataObject* rule) {
    RepositoryMetadataObject* event = context_->createObject("RuleEvent", "e-" + sequence);
    for (const auto& [column, value] :
         Properties{{"EV_SEQ", sequence}, {"EV_CODE", code}, {"EV_DATA", data}}) {
      event->setProperty(column, value);
    }
    if (rule != nullptr) event->addChild("Rule", rule);
    task_->addChild("RuleEvents", event);
  }
  std::string text() {
    ZrbString out;
    ZrbString error;
    EXPECT_TRUE(context_->serialize(task_, out, error, true)) << error.str();
    return out.str();
  }

 private:
  RepositoryMetadataSerializationContext* context_;
  RepositoryMetadataObject* task_;
};

class TaskDocumentTest : public ImportExportTest {
 protected:
  int idOf(const std::string& sql, ReposValueList values = {}) {
    const Strings found = rows(sql, values);
    return found.size() == 1 ? std::stoi(found[0]) : -1;
  }
  int taskId(const std::string& code) {
    return idOf("SELECT JB_ID FROM " + table("MJOB") + " WHERE JB_CODE=?", {code});
  }
  // The task's links as "rule|dimension|threshold|weight" (names; a missing one as its id),
  // sorted.
  Strings links(int task) {
    Strings found = rows(
        "SELECT r.RU_DESC, COALESCE(d.DIM_NAME, CAST(j.DIM_ID AS VARCHAR(20))), "
        "COALESCE(h.THR_NAME, CAST(j.THR_ID AS VARCHAR(20))), j.WGHT FROM " +
            table("JBRUME") + " j JOIN " + table("RULE") + " r ON r.RU_ID=j.RU_ID LEFT JOIN " +
            table("DIMENS") + " d ON d.DIM_ID=j.DIM_ID LEFT JOIN " + table("THRHLD") +
            " h ON h.THR_ID=j.THR_ID WHERE j.JB_ID=?",
        {task});
    std::sort(found.begin(), found.end());
    return found;
  }
  // The task's events as "rule|sequence|code|data", in sequence order.
  Strings ruleEvents(int task) {
    return rows("SELECT r.RU_DESC, e.EV_SEQ, e.EV_CODE, e.EV_DATA FROM " + table("RULEVT") +
                    " e JOIN " + table("RULE") +
                    " r ON r.RU_ID=e.RU_ID WHERE e.JB_ID=? "
                    "ORDER BY e.EV_SEQ",
                {task});
  }
  // The mappings of a dimension as "group|threshold|weight" (names), sorted.
  Strings mappings(const std::string& dimension) {
    Strings found = rows("SELECT g.GRP_NAME, h.THR_NAME, x.WGHT FROM " + table("DIMGRP") +
                             " x JOIN " + table("RPTGRP") + " g ON g.GRP_ID=x.GRP_ID JOIN " +
                             table("THRHLD") + " h ON h.THR_ID=x.THR_ID JOIN " + table("DIMENS") +
                             " d ON d.DIM_ID=x.DIM_ID WHERE d.DIM_NAME=?",
                         {dimension});
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string defaultName(const char* table, const char* nameColumn, const char* idColumn) {
    const Strings found = rows("SELECT " + std::string(nameColumn) + " FROM " + this->table(table) +
                               " WHERE " + idColumn + "=1");
    return found.empty() ? std::string("?") : found[0];
  }
  bool import(const std::string& document, ZrbString& error) {
    return manager_->importObject(document, 0, error);
  }
};

// Every JBRUME and RULEVT row travels; the rules, dimensions and thresholds they use are in the
// document once each, keyed and in no list; the events come in sequence order, each with its
// rule.
TEST_P(TaskDocumentTest, AnExportCarriesTheMembersEventsAndWhatTheyUseOnce) {
  const SeededTask seeded = seedTask(repository());
  TaskSeed seed(repository());
  // A third member on the first member's dimension: still one Dimension object.
  const int extra = seed.rule("Extra", "r-extra");
  seed.member(seeded.id, extra,
              idOf("SELECT DIM_ID FROM " + table("DIMENS") + " WHERE UUID=?", {"d-region"}), 1,
              1.0);
  const std::string text = exportTask(repository(), seeded.id, seeded.code);
  ReadDocument document(text);
  ASSERT_NE(nullptr, document.root());
  EXPECT_EQ("Q'1 \"x\"", propertyOf(document.root(), "JB_DESC"));
  EXPECT_EQ((Strings{"2.5", "0.75", "1"}), listed(document.root(), "JobRuleMembers", {"WGHT"}));
  EXPECT_EQ((Strings{"MAIL|r-first", "LOG|r-third"}), [&] {
    Strings events;
    for (RepositoryMetadataObject* event : childrenOf(document.root(), "RuleEvents")) {
      const std::vector<RepositoryMetadataObject*> rules = childrenOf(event, "Rule");
      events.push_back(propertyOf(event, "EV_CODE") + "|" +
                       (rules.size() == 1 ? propertyOf(rules[0], "RU_UUID") : "?"));
    }
    return events;
  }());
  // One object per rule, dimension and threshold, whatever the references (the default
  // threshold 1 of the third member among them).
  EXPECT_EQ(4, objectsOf(text, "Rule"));
  EXPECT_EQ(2, objectsOf(text, "Dimension"));
  EXPECT_EQ(3, objectsOf(text, "Threshold"));
  EXPECT_EQ(3, objectsOf(text, "JobRuleMember"));
}

// A rule met in several JBRUME rows is one member, holding the values of its last row, while the
// dimension and threshold of every row are in the document; the events of one rule share its
// one object, exported with its contents once.
TEST_P(TaskDocumentTest, ARuleMetAgainIsOneMemberWithItsLastRow) {
  TaskSeed seed(repository());
  const int metric = seed.metric("Repeat metric");
  const int repeated = seed.rule("Repeated", "r-repeated", metric);
  const int single = seed.rule("Single", "r-single");
  const int north = seed.dimension("North", "d-north");
  const int south = seed.dimension("South", "d-south");
  const int west = seed.dimension("West", "d-west");
  const int low = seed.threshold("Low", "t-low");
  const int high = seed.threshold("High", "t-high");
  const int task = seed.task("Repeats", "task-repeats");
  seed.member(task, repeated, north, low, 1.5);
  seed.member(task, single, south, high, 2.0);
  seed.member(task, repeated, west, high, 3.25);
  for (int sequence = 0; sequence < 3; ++sequence) {
    seed.event(task, sequence == 1 ? single : repeated, sequence, "MAIL", "<e/>");
  }
  const std::string text = exportTask(repository(), task, "task-repeats");
  ReadDocument document(text);
  ASSERT_NE(nullptr, document.root());
  const auto idText = [](int id) { return std::to_string(id); };
  EXPECT_EQ((Strings{idText(repeated) + "|" + idText(west) + "|" + idText(high) + "|3.25",
                     idText(single) + "|" + idText(south) + "|" + idText(high) + "|2"}),
            listed(document.root(), "JobRuleMembers", {"RU_ID", "DIM_ID", "THR_ID", "WGHT"}));
  EXPECT_EQ(2, objectsOf(text, "JobRuleMember"));
  EXPECT_EQ(3, objectsOf(text, "Dimension"));
  EXPECT_EQ(2, objectsOf(text, "Threshold"));
  EXPECT_EQ(2, objectsOf(text, "Rule"));
  EXPECT_EQ(1, objectsOf(text, "CustomMetric"));
  Strings eventRules;
  std::set<RepositoryMetadataObject*> ruleObjects;
  for (RepositoryMetadataObject* event : childrenOf(document.root(), "RuleEvents")) {
    for (RepositoryMetadataObject* rule : childrenOf(event, "Rule")) {
      eventRules.push_back(propertyOf(rule, "RU_UUID"));
      ruleObjects.insert(rule);
    }
  }
  EXPECT_EQ((Strings{"r-repeated", "r-single", "r-repeated"}), eventRules);
  EXPECT_EQ(2u, ruleObjects.size());
}

// Events stored in another order than their sequence travel in sequence order (an import numbers
// them by their place in the list), each with its rule.
TEST_P(TaskDocumentTest, EventsStoredOutOfSequenceTravelInSequenceOrder) {
  TaskSeed seed(repository());
  const int early = seed.rule("Early", "r-early");
  const int late = seed.rule("Late", "r-late");
  const int task = seed.task("Shuffled", "task-shuffled");
  seed.member(task, early, 1, 1, 1.0);
  seed.event(task, late, 7, "THIRD", "");
  seed.event(task, early, 2, "FIRST", "");
  seed.event(task, late, 5, "SECOND", "");
  const std::string text = exportTask(repository(), task, "task-shuffled");
  ReadDocument document(text);
  ASSERT_NE(nullptr, document.root());
  Strings events;
  for (RepositoryMetadataObject* event : childrenOf(document.root(), "RuleEvents")) {
    const std::vector<RepositoryMetadataObject*> rules = childrenOf(event, "Rule");
    events.push_back(propertyOf(event, "EV_SEQ") + "|" + propertyOf(event, "EV_CODE") + "|" +
                     (rules.size() == 1 ? propertyOf(rules[0], "RU_UUID") : "?"));
  }
  EXPECT_EQ((Strings{"2|FIRST|r-early", "5|SECOND|r-late", "7|THIRD|r-late"}), events);
  EXPECT_EQ(2, objectsOf(text, "Rule"));
}

// An export writes each member and event as soon as it is complete and lets go of what it held;
// the text is that of the same objects written whole at the end: also where a rule has several
// member rows (its member ends with the last), events are stored out of sequence and an event's
// rule is no member's (read for that event, after the events before it).
TEST_P(TaskDocumentTest, MembersAndEventsWrittenWhenCompleteGiveTheTextWrittenWhole) {
  const SeededTask seeded = seedTask(repository());
  TaskSeed seed(repository());
  const int repeated = seed.rule("Repeated", "r-repeated");
  const int late = seed.rule("Late events", "r-late");
  seed.member(seeded.id, repeated, 1, 1, 1.5);
  seed.member(seeded.id, repeated, 1, 1, 3.25);
  seed.event(seeded.id, late, 9, "LATE", "<late/>");
  seed.event(seeded.id, repeated, 4, "MID", "");
  RepositoryImportExportManagerImpl& impl = managerImpl();
  RepositoryMetadataSerializationContext& context = *impl.context();
  // The document of one export, and the number of its members and events whose RU_ID can still
  // be read once the export is done.
  const auto exported = [&](bool ahead, int& readable) {
    context.reset();
    context.setObjectInfo(impl.objectPathOrUnknown(seeded.id, "Task", seeded.code), "Task");
    if (ahead) context.writeAhead(true);
    RepositoryMetadataObject* root = context.createObject("Task", seeded.code);
    RepositoryMetadataExporter exporter(&impl, seeded.id, ZrbString(seeded.code));
    ZrbString text;
    ZrbString error;
    EXPECT_TRUE(exporter.exportTask(root, error)) << error.str();
    readable = 0;
    for (const char* list : {"JobRuleMembers", "RuleEvents"}) {
      for (RepositoryMetadataObject* child : childrenOf(root, list)) {
        ZrbString rule;
        readable += child->getProperty("RU_ID", rule) ? 1 : 0;
      }
    }
    EXPECT_TRUE(context.serialize(root, text, error, true)) << error.str();
    context.reset();
    return text.str();
  };
  int heldWhole = 0;
  int heldAhead = 0;
  const std::string whole = exported(false, heldWhole);
  const std::string ahead = exported(true, heldAhead);
  EXPECT_EQ(3 + 4, heldWhole);
  EXPECT_EQ(0, heldAhead);
  EXPECT_EQ(uuidsMasked(whole), uuidsMasked(ahead));
  ReadDocument document(ahead);
  ASSERT_NE(nullptr, document.root());
  EXPECT_EQ((Strings{"2.5", "0.75", "3.25"}), listed(document.root(), "JobRuleMembers", {"WGHT"}));
  EXPECT_EQ((Strings{"0", "1", "4", "9"}), listed(document.root(), "RuleEvents", {"EV_SEQ"}));
}

// What a task export cannot find fails it with the reason: a task without a row, a member's
// threshold without a row (the other members are still walked).
TEST_P(TaskDocumentTest, AnExportFailsWithWhatItCannotFind) {
  const SeededTask seeded = seedTask(repository());
  TaskSeed seed(repository());
  seed.member(seeded.id, seed.rule("Lost threshold", "r-lost"), 1, 999, 1.0);
  const struct {
    const char* name;
    int id;
    const char* errorStart;
  } cases[] = {
      {"no task row", 999, "A task was not found to export."},
      {"a member's threshold without a row", seeded.id,
       "Unable to export threshold, object not found with name=\"\" id=999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZrbString error;
    EXPECT_EQ("", exportTask(repository(), c.id, seeded.code, &error));
    EXPECT_EQ(0u, error.str().rfind(c.errorStart, 0)) << error.str();
  }
}

// Each member links its rule with its own dimension, threshold and weight (1.0 without WGHT; the
// default objects without a dimension or threshold), and maps the dimension and threshold into
// every report group that lacks the pair; a rule the "Rules" list linked first gets its member's
// values in the same row.
TEST_P(TaskDocumentTest, MembersLinkTheirRulesAndMapTheirDimensions) {
  TaskSeed seed(repository());
  seed.reportGroup("Second");
  seed.reportGroup("Third");
  const std::string defaultGroup = defaultName("RPTGRP", "GRP_NAME", "GRP_ID");
  const std::string defaultDimension = defaultName("DIMENS", "DIM_NAME", "DIM_ID");
  const std::string defaultThreshold = defaultName("THRHLD", "THR_NAME", "THR_ID");

  TaskDocument document("t-members");
  RepositoryMetadataObject* listed = document.rule("11", "Listed", "r-listed");
  document.task()->addChild("Rules", listed);
  document.rule("12", "Weightless", "r-weightless");
  document.rule("13", "Bare member", "r-bare");
  document.dimension("21", "Region", "d-region");
  document.threshold("31", "Traffic", "t-traffic", {{"NAME_0", "low"}, {"END_0", "1"}});
  document.member("11", "21", "31", "2.5");
  document.member("12", "21", "31", "");
  document.member("13", "", "", "0.5");
  ZrbString error;
  ASSERT_TRUE(import(document.text(), error)) << error.str();

  const int task = taskId("t-members");
  EXPECT_EQ((Strings{"Bare member|" + defaultDimension + "|" + defaultThreshold + "|0.5",
                     "Listed|Region|Traffic|2.5", "Weightless|Region|Traffic|1"}),
            links(task));
  Strings expected = {"Second|Traffic|1", "Third|Traffic|1", defaultGroup + "|Traffic|1"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, mappings("Region"));
  // Nothing refers to "no object".
  EXPECT_EQ(Strings{},
            rows("SELECT DIM_ID FROM " + table("JBRUME") + " WHERE DIM_ID<1 OR THR_ID<1"));
  EXPECT_EQ(Strings{},
            rows("SELECT DIM_ID FROM " + table("DIMGRP") + " WHERE DIM_ID<1 OR THR_ID<1"));
}

// Events are numbered 0, 1, 2 ... in document order whatever their EV_SEQ; an event without a
// rule writes no row but takes its number; a rule met in a member and an event is created once.
TEST_P(TaskDocumentTest, EventsAreRenumberedAndSharedRulesCreatedOnce) {
  TaskDocument document("t-events");
  RepositoryMetadataObject* shared = document.rule("11", "Shared", "r-shared");
  RepositoryMetadataObject* other = document.rule("12", "Other", "r-other");
  document.dimension("21", "Region", "d-region");
  document.member("11", "21", "", "1");
  document.event("5", "MAIL", "<&> ]]> \"q\"", shared);
  document.event("7", "NONE", "", nullptr);
  document.event("9", "LOG", "", other);
  const int rulesBefore = fresh_->count("RULE");
  ZrbString error;
  ASSERT_TRUE(import(document.text(), error)) << error.str();
  EXPECT_EQ(rulesBefore + 2, fresh_->count("RULE"));
  EXPECT_EQ((Strings{"Shared|0|MAIL|<&> ]]> \"q\"", "Other|2|LOG|"}),
            ruleEvents(taskId("t-events")));
}

// A task stored under the document's code is the task: nothing is written, not even its links.
TEST_P(TaskDocumentTest, AStoredCodeIsReusedAndNothingChanges) {
  const SeededTask seeded = seedTask(repository());
  TaskDocument document(seeded.code);
  document.rule("11", "Would be new", "r-new");
  document.member("11", "", "", "3");
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  ZrbString error;
  EXPECT_TRUE(import(document.text(), error)) << error.str();
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// An update rewrites the task row by the naming rule and replaces its links and events; when the
// row cannot be written the contents are still rebuilt and the update answers false.
TEST_P(TaskDocumentTest, AnUpdateRebuildsTheContentsEvenWhenTheRowFails) {
  const SeededTask seeded = seedTask(repository());
  const std::string text = exportTask(repository(), seeded.id, seeded.code);
  TaskSeed seed(repository());
  const int target = seed.task("Target", "target-code");
  {
    ZrbString error;
    EXPECT_TRUE(
        manager_->updateObjectFromImport(target, "Task", "target-code", text, 0, error, nullptr))
        << error.str();
    EXPECT_EQ(links(seeded.id), links(target));
    EXPECT_EQ(ruleEvents(seeded.id), ruleEvents(target));
    EXPECT_EQ((Strings{"Target|target-code"}),
              rows("SELECT JB_DESC, JB_CODE FROM " + table("MJOB") + " WHERE JB_ID=?", {target}));
  }
  seed.monitor().deleteTaskRules(target);
  std::string planted;
  ASSERT_TRUE(refuseStatements(dataAccess(), "MJOB", StoreStatementKind::kUpdate, &planted))
      << planted;
  // The type manager itself, outside the manager's transaction, so what it writes stays to see.
  RepositoryMetadataSerializationContext& context = *managerImpl().context();
  context.reset();
  ZrbString error;
  RepositoryMetadataObject* root = context.deserialize(text, error);
  ASSERT_NE(nullptr, root) << error.str();
  context.setTargetId(root, "TARGETID", target);
  auto* tasks = new TaskManagerImpl(&managerImpl());
  EXPECT_FALSE(tasks->updateObject(root, target, "target-code", 0, "Target", error));
  tasks->release();
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(links(seeded.id), links(target));
  EXPECT_EQ(ruleEvents(seeded.id), ruleEvents(target));
}

// Documents a task import must refuse: each is false with its text and leaves the repository and
// the event log as they were.
TEST_P(TaskDocumentTest, RefusedTaskDocumentsChangeNothing) {
  std::string planted;
  ASSERT_TRUE(refuseStatements(dataAccess(), "RULEVT", StoreStatementKind::kInsert, &planted,
                               "NEW.EV_SEQ = 1"))
      << planted;
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  const struct {
    const char* name;
    std::function<void(TaskDocument&)> build;
    const char* errorStart;
  } cases[] = {
      {"a member naming a rule the document lacks",
       [](TaskDocument& d) { d.member("77", "", "", "1"); }, "Error inserting rule for task: "},
      {"a member whose RU_ID is no number", [](TaskDocument& d) { d.member("abc", "", "", "1"); },
       "Error inserting rule for task: "},
      {"a member naming a dimension the document lacks",
       [](TaskDocument& d) {
         d.rule("11", "Rule", "r-1");
         d.member("11", "21", "", "1");
       },
       "RL1920:"},
      {"a member naming a threshold the document lacks",
       [](TaskDocument& d) {
         d.rule("11", "Rule", "r-1");
         d.member("11", "", "31", "1");
       },
       "RL1920:"},
      {"a weight that is no number",
       [](TaskDocument& d) {
         d.rule("11", "Rule", "r-1");
         d.member("11", "", "", "x");
       },
       "RL1851:"},
      {"a band start that is no real",
       [](TaskDocument& d) {
         d.rule("11", "Rule", "r-1");
         d.threshold("31", "Huge", "t-huge", {{"START_0", "1e999"}});
         d.member("11", "", "31", "1");
       },
       "RL1851:"},
      {"a second event the engine refuses",
       [](TaskDocument& d) {
         RepositoryMetadataObject* rule = d.rule("11", "Rule", "r-1");
         d.event("0", "A", "", rule);
         d.event("1", "B", "", rule);
       },
       "Error adding rule-event to task: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDocument document("t-refused", {{"JB_DESC", "Q'1 \"x\""}});
    c.build(document);
    ZrbString error;
    EXPECT_FALSE(import(document.text(), error));
    EXPECT_EQ(0u, error.str().rfind(c.errorStart, 0)) << error.str();
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// The task and threshold documents this library wrote when these kinds first travelled still
// import, with every row they carry.
TEST_P(TaskDocumentTest, KeptDocumentsStillImport) {
  const auto kept = [](const std::string& name) {
    std::ifstream file(std::string(ZR_TEST_DOCUMENTS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  ZrbString error;
  ASSERT_TRUE(import(kept("threshold.xml"), error)) << error.str();
  ASSERT_TRUE(import(kept("task.xml"), error)) << error.str();
  const int task = taskId("task-code");
  EXPECT_EQ((Strings{"Amounts 'A'|Region|Traffic|2.5", "Names (B)|Channel|Quality|0.75"}),
            rows("SELECT r.RU_DESC, d.DIM_NAME, h.THR_NAME, j.WGHT FROM " + table("JBRUME") +
                     " j JOIN " + table("RULE") + " r ON r.RU_ID=j.RU_ID JOIN " + table("DIMENS") +
                     " d ON d.DIM_ID=j.DIM_ID JOIN " + table("THRHLD") +
                     " h ON h.THR_ID=j.THR_ID WHERE j.JB_ID=? ORDER BY r.RU_DESC",
                 {task}));
  EXPECT_EQ((Strings{"Amounts 'A'|0|MAIL|<data a=\"1\">&lt;&amp;&gt; ]]> <&></data>",
                     "Events only|1|LOG|]]><![CDATA[x]]>"}),
            ruleEvents(task));
  // The threshold the standalone document brought is the one the task's member uses.
  EXPECT_EQ((Strings{"Traffic|t-traffic|low|0|0.5|1|mid|0.5|0.75|2|high|0.75|1|3|NULL"}),
            rows("SELECT THR_NAME, UUID, NAME_0, START_0, END_0, COLOR_0, NAME_1, START_1, END_1, "
                 "COLOR_1, NAME_2, START_2, END_2, COLOR_2, NAME_3 FROM " +
                     table("THRHLD") + " WHERE THR_NAME=?",
                 {ZrbString("Traffic")}));
}

// A read that fails part way, its table or column moved away by another program after a first
// run of the same read on this connection, fails the import or export with its reason and writes
// nothing, instead of passing for a row that is not there or a list that is empty.
TEST_P(TaskDocumentTest, AReadThatFailsPartWayFailsTheImportOrExport) {
  TaskSeed seed(repository());
  const int metric = seed.metric("Shared metric");
  const int rule = seed.rule("Events only", "r-events");
  const int task = seed.task("Evented", "t-evented");
  seed.event(task, rule, 0, "LOG", "");
  const int dimension = seed.dimension("Region", "d-region");
  ZrReleasePtr<CommonRepositoryDataAccess> common(repository().getCommonDataAccess());
  // A new rule whose field is known to the catalogue, and whose stored metric has the field the
  // document gives it and only a mapping of another rule (so the import writes no mapping).
  const std::string ruleDoc = makeDocument([](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* root = context.createObject("Rule", "r-new");
    for (const auto& [column, value] :
         Properties{{"RU_ID", "11"}, {"RU_DESC", "New rule"}, {"RU_TYPE", "T"}}) {
      root->setProperty(column, value);
    }
    RepositoryMetadataObject* field = context.createObject("Field", "f-amount");
    field->setProperty("FI_NAME", "AMOUNT");
    root->addChild("Fields", field);
    RepositoryMetadataObject* metric = context.createObject("CustomMetric", "m-shared");
    metric->setProperty("CM_DESC", "Shared metric");
    metric->setProperty("RM_SEQ", "1");
    RepositoryMetadataObject* metricField = context.createObject("CustomMetricField", "mf-in");
    metricField->setProperty("CM_FLDNM", "IN");
    metricField->setProperty("CM_TYPE", "I");
    metric->addChild("Fields", metricField);
    RepositoryMetadataObject* mapping = context.createObject("CustomMetricFieldMap", "x-99");
    for (const auto& [column, value] :
         Properties{{"RU_ID", "99"}, {"RM_SEQ", "1"}, {"FI_NAME", "AMOUNT"}, {"CM_FLDNM", "IN"}}) {
      mapping->setProperty(column, value);
    }
    metric->addChild("CustomMetricFieldMappings", mapping);
    root->addChild("CustomMetrics", metric);
    return root;
  });
  TaskDocument taskDoc("t-new");
  taskDoc.task()->addChild("Rules", taskDoc.rule("11", "Linked rule", "r-linked"));
  const std::string dimensionDoc = rootDocument("Dimension", "d-region", {{"DIM_NAME", "Region"}});
  const auto import = [&](const std::string& text) {
    return [this, text](ZrbString& error) { return manager_->importObject(text, 0, error); };
  };
  const struct {
    const char* name;
    const char* table;
    const char* column;          // moved instead of the table when not empty
    std::function<void()> warm;  // a first run of the same read, which keeps its statement
    std::function<bool(ZrbString& error)> call;
    const char* errorStart;
  } cases[] = {
      {"rule import whose field catalogue read fails", "MFLD", "",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(common->getMetadataFields(ZrbString(""))); },
       import(ruleDoc), "Error reading the field catalogue for Rule import: "},
      {"rule import whose stored-rule lookup fails", "RULE", "",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(common->findRule(-1, "New rule", "r-new")); },
       import(ruleDoc), "Error looking up rule \"New rule\" for import: "},
      {"rule import whose metric lookup fails", "CUSTM", "",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(common->getCustomMetrics("Shared metric")); },
       import(ruleDoc), "Error looking up custom metric \"Shared metric\" for import: "},
      {"rule import whose metric fields read fails", "CMFLD", "CM_TYPE",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(common->getCustomMetricFields(metric)); },
       import(ruleDoc), "Error reading fields of custom metric: "},
      {"task import whose stored-task check fails", "MJOB", "",
       [&] {
         ZrReleasePtr<ReposDataAccessCursor>(
             seed.monitor().findTask(-1, ZrbString("task t-new"), ZrbString("t-new")));
       },
       import(taskDoc.text()), "Error looking up task \"task t-new\" for import: "},
      {"task import whose linked rules read fails", "JBRUME", "WGHT",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(seed.monitor().getTaskRules(task)); },
       import(taskDoc.text()), "Error reading rules of task: "},
      {"dimension import whose lookup fails", "DIMENS", "",
       [&] {
         ZrReleasePtr<ReposDataAccessCursor>(
             seed.monitor().findDimension(-1, ZrbString("Region"), ZrbString("d-region")));
       },
       import(dimensionDoc), "Unable to look up dimension object \"Region\" during import: "},
      {"task export whose event rule read fails", "RULE", "",
       [&] { EXPECT_NE("", exportTask(repository(), task, "t-evented")); },
       [&](ZrbString& error) { return exportTask(repository(), task, "t-evented", &error) != ""; },
       "Unable to read rule id="},
  };
  ASSERT_GT(dimension, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailedReadFails(c.table, c.column, c.warm, c.call, c.errorStart);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, TaskDocumentTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

// A task with two members, two events and rules with fields and a shared custom metric, exported
// from a file, imported into PostgreSQL, exported again and imported into a fresh file: the rows
// agree table by table (ids, dates and users aside), and the two documents carry the same objects.
TEST(RoundTripTaskTest, ATaskTravelsFileToServerToFile) {
  std::string skipReason;
  std::unique_ptr<RoundTrip> trip = RoundTrip::create(&skipReason);
  if (trip == nullptr) GTEST_SKIP() << skipReason;
  const SeededTask seeded = seedTask(*trip->source().repository());
  const auto idOf = [&](FreshRepository& repository) {
    const Strings id = repository.rows(
        "SELECT JB_ID FROM " + repository.table("MJOB") + " WHERE JB_CODE=?", {seeded.code});
    return id.size() == 1 ? std::stoi(id[0]) : -1;
  };
  const bool travelled = trip->run(
      [&](FreshRepository& from, std::string& document) {
        document = exportTask(*from.repository(), idOf(from), seeded.code);
        return !document.empty();
      },
      [&](FreshRepository& into, const std::string& document) {
        ZrReleasePtr<RepositoryImportExportManager> manager(
            into.repository()->getImportExportManager());
        ZrbString error;
        const bool imported = manager->importObject(document, 0, error);
        EXPECT_TRUE(imported) << error.str();
        return imported;
      });
  ASSERT_TRUE(travelled);
  // The source's task was seeded without dashboard mappings, which an import adds.
  const auto withoutMappings = [](Strings rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const std::string& row) { return row.rfind("DIMGRP:", 0) == 0; }),
               rows.end());
    return rows;
  };
  const Strings server = taskRows(trip->server());
  EXPECT_EQ(withoutMappings(taskRows(trip->source())), withoutMappings(server));
  EXPECT_EQ(server, taskRows(trip->target()));
  EXPECT_EQ(documentShape(trip->firstDocument()), documentShape(trip->secondDocument()));
  for (const char* type : {"Task", "JobRuleMember", "RuleEvent", "Rule", "Dimension", "Threshold",
                           "CustomMetric", "Field"}) {
    EXPECT_EQ(objectsOf(trip->firstDocument(), type), objectsOf(trip->secondDocument(), type))
        << type;
  }
}

}  // namespace
