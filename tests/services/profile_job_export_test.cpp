// Profile jobs as documents, the export side: the shape of the document a defined job gives (list
// order, keyed objects shared between parents, what is left out), the rule of a table rule found
// by its id when it was renamed, the failures, and the delete of a job by its path.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "services/profile_job_exporter.h"
#include "tests/services/import_export_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_profile_store.h"

namespace {

using Strings = std::vector<std::string>;

// The list names of an object of the document text, in the order the object holds them.
Strings listOrder(const std::string& document, const std::string& type, const std::string& name) {
  const std::string head = "type=\"" + type + "\" name=\"" + name + "\"";
  const size_t start = document.find(head);
  if (start == std::string::npos) return {"(no object)"};
  const size_t end = document.find("</object>", start);
  Strings names;
  for (size_t at = document.find("<list name=\"", start); at < end;
       at = document.find("<list name=\"", at + 1)) {
    const size_t from = at + 12;
    names.push_back(document.substr(from, document.find('"', from) - from));
  }
  return names;
}

int occurrences(const std::string& text, const std::string& fragment) {
  int count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
    ++count;
  return count;
}

// The children of one list of an object (none for an absent list).
std::vector<RepositoryMetadataObject*> children(RepositoryMetadataObject* parent,
                                                const std::string& list) {
  std::vector<RepositoryMetadataObject*> out;
  if (parent == nullptr) return out;
  ZrReleasePtr<RepositoryMetadataObjectList> walk(parent->getChildList(list));
  if (walk == nullptr) return out;
  while (walk->next()) out.push_back(walk->current());
  return out;
}

std::string property(RepositoryMetadataObject* object, const std::string& name) {
  ZrbString value("(absent)");
  if (object != nullptr) object->getProperty(name, value);
  return value.str();
}

// The child of a list whose property has that value; null when none.
RepositoryMetadataObject* childWith(RepositoryMetadataObject* parent, const std::string& list,
                                    const std::string& name, const std::string& value) {
  for (RepositoryMetadataObject* child : children(parent, list))
    if (property(child, name) == value) return child;
  return nullptr;
}

// The table Orders of the data source Sales of a job's document.
RepositoryMetadataObject* ordersOf(RepositoryMetadataObject* root) {
  return childWith(childWith(root, "DSNs", "DSN_NAME", "Sales"), "Tables", "TBL_NAME", "Orders");
}

// The ids of a job defined through the profile store.
struct DefinedJob {
  int id = -1;
  std::string uuid;
  int tableId = -1;
  int ruleId = -1;
};

class ProfileJobExportTest : public ImportExportTest {
 protected:
  void SetUp() override {
    ImportExportTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    store_.reset(repository().getProfileDataAccess());
    ASSERT_NE(store_, nullptr);
    fresh_->exec("INSERT INTO " + table("RULE") +
                     " (RU_ID, RU_UUID, RU_DESC, FLDR_ID, RU_COMM) VALUES (?,?,?,?,?)",
                 {kRuleId, "rule-uuid", "Check", 0, "comment"});
    // The rule's two fields, and the custom metric "Total" with one field, which the rule uses.
    ZrReleasePtr<CommonRepositoryDataAccess> common(repository().getCommonDataAccess());
    ASSERT_NE(common, nullptr);
    ASSERT_TRUE(common->insertRuleField(kRuleId, "INPUT", "the input"));
    ASSERT_TRUE(common->insertRuleField(kRuleId, "LIMIT", "the limit"));
    metricId_ = common->insertCustomMetric("Total", "", "SUM(AMOUNT)", "");
    ASSERT_GT(metricId_, 0);
    ASSERT_TRUE(common->insertCustomMetricField(metricId_, "AMOUNT", "I"));
    ASSERT_TRUE(common->insertRuleCustomMetric(kRuleId, metricId_, 1));
  }

  static constexpr int kRuleId = 31;
  int metricId_ = -1;

  // A job of two data sources: the first with the table Orders (two fields with metrics, a
  // property and links of two types, two table metrics (the custom metric "Total" with one
  // field map, and none), a table rule of the rule "Check" with a field) and the table Lines (a
  // table rule of the same rule); charts with and without properties, an alert with a property, a
  // field configuration of a redundant-data configuration, a global metric and a key value.
  DefinedJob defineJob(int folderId, const std::string& name, const std::string& uuid) {
    DefinedJob job;
    job.uuid = uuid;
    job.ruleId = kRuleId;
    ProfileRepositoryDataAccess& s = *store_;
    job.id =
        s.insertProfileJob(name, "desc <&>", uuid, 46000.25, 46001.5, "maker", "editor", folderId);
    EXPECT_GT(job.id, 0);
    const int dsn = s.insertProfileJobDSN(job.id, "Sales", "DSN=sales", "");
    EXPECT_GT(s.insertProfileJobDSN(job.id, "Files", "", "text file"), 0);
    job.tableId = s.insertProfileJobTable(job.id, dsn, "cat", "dbo", "Orders", "", "", "", 10, "",
                                          ",", "\"", 0, 0, 0, "N", 0, 0, "N");
    const int lines = s.insertProfileJobTable(job.id, dsn, "cat", "dbo", "Lines", "", "", "", 0, "",
                                              "", "", 0, 0, 0, "N", 0, 0, "N");
    const int first = s.insertProfileJobField(job.id, dsn, job.tableId, "ID", "", 1);
    const int second = s.insertProfileJobField(job.id, dsn, job.tableId, "NAME", "M", 2);
    for (int field : {first, second}) {
      EXPECT_TRUE(s.insertProfileJobFieldMetric(job.id, dsn, job.tableId, field, "NULLS", "1"));
      EXPECT_TRUE(s.insertProfileJobFieldMetric(job.id, dsn, job.tableId, field, "MAX", "9"));
    }
    EXPECT_TRUE(s.insertProfileJobFieldProperty(job.id, dsn, job.tableId, first, "KEY", "Y"));
    EXPECT_TRUE(
        s.insertProfileJobFieldLink(job.id, first, "Sales", "cat", "dbo", "Lines", "ORD", "F", ""));
    EXPECT_TRUE(
        s.insertProfileJobFieldLink(job.id, first, "Sales", "cat", "dbo", "Dup", "ID", "R", ""));
    const int withMetric =
        s.insertProfileJobTableMetric(job.id, job.tableId, metricId_, "Total", "m-7");
    EXPECT_GT(s.insertProfileJobTableMetric(job.id, job.tableId, -1, "Loose", "m-none"), 0);
    EXPECT_TRUE(s.insertProfileJobTableMetricFieldMap2(job.id, job.tableId, metricId_, withMetric,
                                                       "Total", "IN", "", "AMOUNT", "I"));
    EXPECT_TRUE(s.insertProfileJobTableMetricFieldMap2(job.id, job.tableId, -1, -1, "Loose", "IN",
                                                       "", "OTHER", "I"));
    const int seq =
        s.insertProfileJobTableRule(job.id, job.tableId, kRuleId, "Check", 1, 5, "tr-1");
    EXPECT_TRUE(s.insertProfileJobTableRuleField(job.id, seq, job.tableId, kRuleId, "Check", "ID",
                                                 "INPUT"));
    EXPECT_GT(s.insertProfileJobTableRule(job.id, lines, kRuleId, "Check", 0, 0, "tr-2"), 0);
    const int config = s.insertProfileJobRDACfg(job.id, "Dups", "", "Name", "85", "en");
    EXPECT_TRUE(s.insertProfileJobFieldCfg(job.id, config, "Sales", "cat", "dbo", "Orders", "NAME",
                                           "ODBC"));
    EXPECT_TRUE(s.insertProfileJobGlobalMetric(job.id, "ROWS", "100"));
    EXPECT_TRUE(s.insertProfileJobKeyValue(job.id, "k-1", "v"));
    const int alert = s.insertProfileJobAlert(job.id, "Sales", "cat", "dbo", "Orders", "ID", "",
                                              "Too many nulls", "", "", "T", "a-1");
    EXPECT_TRUE(s.setProfileJobAlertProperty(job.id, alert, "LIMIT", "3"));
    const int chart =
        s.insertProfileJobChart(job.id, "Sales", "cat", "dbo", "Orders", "ID", "", "Pie", "");
    EXPECT_TRUE(s.insertProfileJobChartProperty(job.id, chart, "COLOR", 1, "red"));
    EXPECT_GT(
        s.insertProfileJobChart(job.id, "Sales", "cat", "dbo", "Orders", "NAME", "", "Bar", ""), 0);
    return job;
  }

  // The job's document text, exported by id.
  std::string exportJob(const DefinedJob& job, RepositoryActionEventStringImpl* sink = nullptr) {
    ZrbString target;
    ZrbString error;
    EXPECT_TRUE(manager_->exportObject(job.id, "ProfileJob", job.uuid, target, error, sink))
        << error.str();
    return target.str();
  }

  // Reads a document into reader_; its root.
  RepositoryMetadataObject* read(const std::string& document) {
    reader_.reset(createRepositoryMetadataSerializationContext());
    ZrbString error;
    RepositoryMetadataObject* root = reader_->deserialize(document, error);
    EXPECT_NE(nullptr, root) << error.str();
    return root;
  }

  ZrReleasePtr<ProfileRepositoryDataAccess> store_;
  ZrReleasePtr<RepositoryMetadataSerializationContext> reader_;
};

// Lists are filled in their fixed order, every row becomes one object with its columns, keyed
// objects are shared, and what has nothing to export is left out.
TEST_P(ProfileJobExportTest, TheDocumentHoldsEveryListInItsOrder) {
  const DefinedJob job = defineJob(folder(0, "Jobs"), "Job 'A'", "job-a");
  auto* sink = new RepositoryActionEventStringImpl();
  std::string document;
  {
    // The alerts as the store reads them, with one more row whose AL_ID is empty (the table's
    // key cannot be): a view in the table's place.
    MovedTable away(*this, "JALERT");
    const std::string alerts = table("JALERT");
    const std::string moved =
        alerts.back() == '"' ? alerts.substr(0, alerts.size() - 1) + "_AWAY\"" : alerts + "_AWAY";
    fresh_->exec("CREATE VIEW " + alerts + " AS SELECT * FROM " + moved +
                 " UNION ALL SELECT NULL, 'Sales', '', '', '', '', 'no id', '', '', '', '', " +
                 std::to_string(job.id) + ", ''");
    document = exportJob(job, sink);
    fresh_->exec("DROP VIEW " + alerts);
  }
  const std::string log = sink->getText().str();
  sink->release();

  EXPECT_EQ((Strings{"JobCharts", "Alerts", "DSNs", "FieldCfgs", "GlobalMetrics", "KeyValues",
                     "RDACfgs"}),
            listOrder(document, "ProfileJob", job.uuid));
  RepositoryMetadataObject* root = read(document);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(job.uuid, root->getName().str());
  EXPECT_EQ("Job 'A'|desc <&>|" + job.uuid + "|maker|editor",
            property(root, "SU_NAME") + "|" + property(root, "SU_DESC") + "|" +
                property(root, "SU_UUID") + "|" + property(root, "SU_CRUSR") + "|" +
                property(root, "SU_EDUSR"));
  EXPECT_DOUBLE_EQ(46000.25, std::stod(property(root, "SU_CRDAT")));

  // Charts: the one with a property lists it, the other has no "ChartProperties" list.
  RepositoryMetadataObject* pie = childWith(root, "JobCharts", "CH_DESC", "Pie");
  RepositoryMetadataObject* bar = childWith(root, "JobCharts", "CH_DESC", "Bar");
  ASSERT_NE(nullptr, pie);
  ASSERT_NE(nullptr, bar);
  ASSERT_EQ(1u, children(pie, "ChartProperties").size());
  EXPECT_EQ("red", property(children(pie, "ChartProperties")[0], "CP_VAL"));
  EXPECT_EQ(nullptr, ZrReleasePtr<RepositoryMetadataObjectList>(
                         bar->getChildList(ZrbString("ChartProperties"))));

  // The alert without an id is left out; the other keeps its property.
  const auto alerts = children(root, "Alerts");
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ("LIMIT=3", property(children(alerts[0], "AlertProperties")[0], "AP_NAME") + "=" +
                           property(children(alerts[0], "AlertProperties")[0], "AP_VAL"));
  EXPECT_EQ(0, occurrences(document, ">no id<"));
  EXPECT_EQ(1, occurrences(document, "type=\"Alert\""));

  // Data sources: the one without tables has no "Tables" list.
  ASSERT_EQ(2u, children(root, "DSNs").size());
  RepositoryMetadataObject* sales = childWith(root, "DSNs", "DSN_NAME", "Sales");
  ASSERT_NE(nullptr, sales);
  EXPECT_TRUE(children(childWith(root, "DSNs", "DSN_NAME", "Files"), "Tables").empty());
  ASSERT_EQ(2u, children(sales, "Tables").size());
  RepositoryMetadataObject* orders = childWith(sales, "Tables", "TBL_NAME", "Orders");
  RepositoryMetadataObject* lines = childWith(sales, "Tables", "TBL_NAME", "Lines");
  ASSERT_NE(nullptr, orders);
  ASSERT_NE(nullptr, lines);
  EXPECT_EQ(std::to_string(job.tableId), property(orders, "TBL_ID"));
  EXPECT_EQ((Strings{"TableMetrics", "Fields", "TableRules"}),
            listOrder(document, "Table", orders->getName().str()));

  // Table metrics: each gets only the field maps of its own custom metric; CM_ID -1 gets none
  // and no custom metric.
  RepositoryMetadataObject* total = childWith(orders, "TableMetrics", "CM_NAME", "Total");
  RepositoryMetadataObject* loose = childWith(orders, "TableMetrics", "CM_NAME", "Loose");
  ASSERT_NE(nullptr, total);
  ASSERT_NE(nullptr, loose);
  const auto maps = children(total, "TableMetricFieldMaps");
  ASSERT_EQ(1u, maps.size());
  EXPECT_EQ("AMOUNT", property(maps[0], "CM_FLD"));
  const auto metrics = children(total, "CustomMetrics");
  ASSERT_EQ(1u, metrics.size());
  EXPECT_EQ("Total|SUM(AMOUNT)",
            property(metrics[0], "CM_DESC") + "|" + property(metrics[0], "CM_EXP"));
  ASSERT_EQ(1u, children(metrics[0], "Fields").size());
  EXPECT_EQ("AMOUNT", property(children(metrics[0], "Fields")[0], "CM_FLDNM"));
  EXPECT_TRUE(children(loose, "TableMetricFieldMaps").empty());
  EXPECT_TRUE(children(loose, "CustomMetrics").empty());

  // Fields with their metrics, properties and links of every type, in that order.
  RepositoryMetadataObject* id = childWith(orders, "Fields", "FLD_NAME", "ID");
  RepositoryMetadataObject* name = childWith(orders, "Fields", "FLD_NAME", "NAME");
  ASSERT_NE(nullptr, id);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ((Strings{"FieldMetrics", "FieldProperties", "FieldLinks"}),
            listOrder(document, "Field", id->getName().str()));
  EXPECT_EQ(2u, children(id, "FieldMetrics").size());
  EXPECT_EQ(2u, children(id, "FieldLinks").size());
  EXPECT_TRUE(children(name, "FieldLinks").empty());
  EXPECT_EQ(std::to_string(job.tableId), property(children(id, "FieldMetrics")[0], "TBL_ID"));

  // The table rules of both tables name the rule "Check": one Rule object serves both, named by
  // its uuid and carrying the RULE row; the table rule fields follow the rule.
  const auto tableRules = children(orders, "TableRules");
  ASSERT_EQ(1u, tableRules.size());
  ASSERT_EQ(1u, children(lines, "TableRules").size());
  const auto firstRules = children(tableRules[0], "Rules");
  const auto secondRules = children(children(lines, "TableRules")[0], "Rules");
  ASSERT_EQ(1u, firstRules.size());
  ASSERT_EQ(1u, secondRules.size());
  EXPECT_EQ(firstRules[0], secondRules[0]);
  EXPECT_EQ("rule-uuid", firstRules[0]->getName().str());
  EXPECT_EQ("Check|comment",
            property(firstRules[0], "RU_DESC") + "|" + property(firstRules[0], "RU_COMM"));
  EXPECT_EQ(1, occurrences(document, "type=\"Rule\""));
  // Filled by the rule exporter once, though two table rules name it.
  EXPECT_EQ(2u, children(firstRules[0], "Fields").size());
  EXPECT_EQ(1u, children(firstRules[0], "CustomMetrics").size());
  EXPECT_EQ((Strings{"Rules", "TableRuleFields"}),
            listOrder(document, "TableRule", tableRules[0]->getName().str()));
  ASSERT_EQ(1u, children(tableRules[0], "TableRuleFields").size());
  EXPECT_EQ("INPUT", property(children(tableRules[0], "TableRuleFields")[0], "BR_FLD"));
  EXPECT_TRUE(children(children(lines, "TableRules")[0], "TableRuleFields").empty());

  // The field configuration and the configuration it names; the global metric and key value.
  ASSERT_EQ(1u, children(root, "FieldCfgs").size());
  ASSERT_EQ(1u, children(root, "RDACfgs").size());
  EXPECT_EQ(property(children(root, "RDACfgs")[0], "CFG_ID"),
            property(children(root, "FieldCfgs")[0], "CFG_ID"));
  EXPECT_EQ("100", property(children(root, "GlobalMetrics")[0], "MET_VAL"));
  EXPECT_EQ("v", property(children(root, "KeyValues")[0], "SU_VAL"));

  // The action log names what was included.
  for (const char* line :
       {"Debug: Chart desc=Pie", "Debug: Data source name=Sales",
        "Debug: Table field key analysis name=ORD", "Info: Included table rule \"Check\".",
        "Info: Included dependent rule \"Check\".",
        "Debug: Including field from Rule/Table mapping \"INPUT\" to \"ID\"."}) {
    EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
  }
}

// A rule renamed after the job was defined is still found by the id its table rule keeps: the
// document carries the rule under its present name, with the table rule's fields.
TEST_P(ProfileJobExportTest, ARenamedRuleIsExportedWithItsFields) {
  const DefinedJob job = defineJob(folder(0, "Jobs"), "Job 'A'", "job-a");
  fresh_->exec("UPDATE " + table("RULE") + " SET RU_DESC=? WHERE RU_ID=?",
               {"Check renamed", job.ruleId});
  RepositoryMetadataObject* root = read(exportJob(job));
  RepositoryMetadataObject* orders = ordersOf(root);
  RepositoryMetadataObject* tableRule = childWith(orders, "TableRules", "BR_UID", "tr-1");
  ASSERT_NE(nullptr, tableRule);
  const auto rules = children(tableRule, "Rules");
  ASSERT_EQ(1u, rules.size());
  EXPECT_EQ("Check renamed|" + std::to_string(job.ruleId),
            property(rules[0], "RU_DESC") + "|" + property(rules[0], "RU_ID"));
  EXPECT_EQ("rule-uuid", rules[0]->getName().str());
  EXPECT_EQ(2u, children(rules[0], "Fields").size());
  EXPECT_EQ(1u, children(tableRule, "TableRuleFields").size());
  // The table rule keeps the name it was defined with.
  EXPECT_EQ("Check", property(tableRule, "BR_NAME"));

  // A table rule whose id names no rule falls back to its name; naming none either, its Rule
  // is empty and it exports no fields.
  fresh_->exec("UPDATE " + table("JTBLRU") + " SET BR_ID=? WHERE SU_ID=?", {999, job.id});
  root = read(exportJob(job));
  orders = ordersOf(root);
  tableRule = childWith(orders, "TableRules", "BR_UID", "tr-1");
  ASSERT_EQ(1u, children(tableRule, "Rules").size());
  EXPECT_EQ("(absent)", property(children(tableRule, "Rules")[0], "RU_ID"));
  EXPECT_TRUE(children(tableRule, "TableRuleFields").empty());
  fresh_->exec("UPDATE " + table("RULE") + " SET RU_DESC=? WHERE RU_ID=?", {"Check", job.ruleId});
  root = read(exportJob(job));
  orders = ordersOf(root);
  tableRule = childWith(orders, "TableRules", "BR_UID", "tr-1");
  ASSERT_NE(nullptr, tableRule);
  EXPECT_EQ(std::to_string(job.ruleId), property(children(tableRule, "Rules").at(0), "RU_ID"));
  EXPECT_EQ(1u, children(tableRule, "TableRuleFields").size());
}

// A job that cannot be read, or has no row, is not exported; a list that cannot be read is left
// out and the export goes on.
TEST_P(ProfileJobExportTest, AJobThatCannotBeFoundFailsAndAnUnreadableListIsLeftOut) {
  const DefinedJob job = defineJob(folder(0, "Jobs"), "Job 'A'", "job-a");
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "unreadable" : "no row");
    auto* sink = new RepositoryActionEventStringImpl();
    ZrbString target("untouched");
    ZrbString error;
    {
      std::unique_ptr<MovedTable> away(moved ? new MovedTable(*this, "JSETUP") : nullptr);
      EXPECT_FALSE(manager_->exportObject(moved ? job.id : job.id + 100, "ProfileJob", "u", target,
                                          error, sink));
    }
    EXPECT_EQ("A profile job was not found to export.", error.str());
    EXPECT_EQ("untouched", target.str());
    EXPECT_NE(std::string::npos,
              sink->getText().str().find("Error: Unable to find profile job object with id="))
        << sink->getText().str();
    sink->release();
  }
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  std::string document;
  {
    MovedTable away(*this, "JFLDME");
    document = exportJob(job);
  }
  RepositoryMetadataObject* root = read(document);
  RepositoryMetadataObject* orders = ordersOf(root);
  RepositoryMetadataObject* id = childWith(orders, "Fields", "FLD_NAME", "ID");
  ASSERT_NE(nullptr, id);
  EXPECT_TRUE(children(id, "FieldMetrics").empty());
  EXPECT_EQ(1u, children(id, "FieldProperties").size());
  EXPECT_TRUE(log.contains("No Profile Job field metrics found to export.", 2));
}

// A job deleted by its path leaves none of its rows, and the deletion is announced by the store
// (by URI) and by the type manager.
TEST_P(ProfileJobExportTest, ADeleteByPathRemovesTheJobWithItsEvents) {
  const int folderId = folder(0, "Jobs");
  const DefinedJob job = defineJob(folderId, "Job 'A'", "job-a");
  const DefinedJob other = defineJob(folderId, "Job 'B'", "job-b");
  const char* tables[] = {"JSETUP", "JFRDA",  "JRCFGS", "JFLD",   "JTBLMA", "JTBLRU", "JLNKFL",
                          "JFLDME", "JTABLE", "JDSN",   "JGMET",  "JKEYVL", "JCMDMA", "JTBLME",
                          "JCHPRP", "JCHART", "JALPRP", "JALERT", "JFLDPR"};
  const auto countOf = [&](const char* key, int jobId) {
    return rows("SELECT COUNT(*) FROM " + table(key) + " WHERE SU_ID=?", {jobId}).at(0);
  };
  std::map<std::string, std::string> otherBefore;
  for (const char* key : tables) {
    EXPECT_NE("0", countOf(key, job.id)) << key;
    otherBefore[key] = countOf(key, other.id);
  }
  recorder_.clear();
  ZrbString error;
  ASSERT_TRUE(manager_->deleteObjectByPath("Jobs/Job 'A'", "ProfileJob", error)) << error.str();
  for (const char* key : tables) {
    EXPECT_EQ("0", countOf(key, job.id)) << key;
    EXPECT_EQ(otherBefore[key], countOf(key, other.id)) << key;
  }
  const Strings announced = events();
  ASSERT_EQ(2u, announced.size()) << ::testing::PrintToString(announced);
  EXPECT_EQ(0u, announced[0].rfind("uri:1:", 0)) << announced[0];
  EXPECT_NE(std::string::npos, announced[0].find("Job"));
  EXPECT_EQ("change:1:ProfileJob:" + std::to_string(job.id) + ":" + job.uuid, announced[1]);
}

// The part rows of a job are read once for all parents: rows of two tables and two data sources
// met in turn still go to their own parent, each list in the order its rows were written, and a
// field of the same table id under another data source stays with that data source.
TEST_P(ProfileJobExportTest, RowsOfParentsMetInTurnStayWithTheirOwnParentInOrder) {
  ProfileRepositoryDataAccess& s = *store_;
  DefinedJob job;
  job.uuid = "job-turns";
  job.id = s.insertProfileJob("Turns", "", job.uuid, 46000.0, 46000.0, "maker", "editor",
                              folder(0, "Jobs"));
  ASSERT_GT(job.id, 0);
  const int sales = s.insertProfileJobDSN(job.id, "Sales", "DSN=sales", "");
  const int files = s.insertProfileJobDSN(job.id, "Files", "", "text file");
  const int orders = s.insertProfileJobTable(job.id, sales, "cat", "dbo", "Orders", "", "", "", 0,
                                             "", "", "", 0, 0, 0, "N", 0, 0, "N");
  const int lines = s.insertProfileJobTable(job.id, sales, "cat", "dbo", "Lines", "", "", "", 0, "",
                                            "", "", 0, 0, 0, "N", 0, 0, "N");
  const int text = s.insertProfileJobTable(job.id, files, "", "", "text", "", "", "", 0, "", "", "",
                                           0, 0, 0, "N", 0, 0, "N");
  ASSERT_GT(orders, 0);
  ASSERT_GT(lines, 0);
  ASSERT_GT(text, 0);
  const struct {
    int dsn;
    int table;
    const char* name;
  } fields[] = {{sales, orders, "O1"}, {sales, lines, "L1"}, {files, text, "T1"},
                {sales, orders, "O2"}, {sales, lines, "L2"}, {sales, orders, "O3"},
                {files, text, "T2"},   {files, orders, "X1"}};
  for (const auto& field : fields) {
    const int id = s.insertProfileJobField(job.id, field.dsn, field.table, field.name, "", 1);
    ASSERT_GT(id, 0) << field.name;
    ASSERT_TRUE(s.insertProfileJobFieldMetric(job.id, field.dsn, field.table, id, "ROWS",
                                              std::string(field.name) + "-rows"));
  }

  RepositoryMetadataObject* root = read(exportJob(job));
  ASSERT_NE(nullptr, root);
  const auto namesOf = [](RepositoryMetadataObject* table) {
    Strings names;
    for (RepositoryMetadataObject* field : children(table, "Fields")) {
      names.push_back(property(field, "FLD_NAME"));
      const auto metrics = children(field, "FieldMetrics");
      EXPECT_EQ(1u, metrics.size()) << names.back();
      for (RepositoryMetadataObject* metric : metrics) {
        EXPECT_EQ(names.back() + "-rows", property(metric, "MET_VAL"));
      }
    }
    return names;
  };
  RepositoryMetadataObject* salesObject = childWith(root, "DSNs", "DSN_NAME", "Sales");
  RepositoryMetadataObject* filesObject = childWith(root, "DSNs", "DSN_NAME", "Files");
  ASSERT_NE(nullptr, salesObject);
  ASSERT_NE(nullptr, filesObject);
  EXPECT_EQ((Strings{"O1", "O2", "O3"}),
            namesOf(childWith(salesObject, "Tables", "TBL_NAME", "Orders")));
  EXPECT_EQ((Strings{"L1", "L2"}), namesOf(childWith(salesObject, "Tables", "TBL_NAME", "Lines")));
  EXPECT_EQ((Strings{"T1", "T2"}), namesOf(childWith(filesObject, "Tables", "TBL_NAME", "text")));
}

// An export writes each object of the job as soon as the walk is done with it: its text is that
// of the same tree written whole at the end, also where a part table gives one key twice (so the
// walk meets a keyed object, or all below it, again).
TEST_P(ProfileJobExportTest, TheDocumentWrittenAsTheWalkGoesIsTheWholeTreesText) {
  const DefinedJob job = defineJob(folder(0, "Jobs"), "Job 'A'", "job-a");
  RepositoryImportExportManagerImpl& impl = managerImpl();
  // The same export with the tree built whole and written by serialize at the end.
  const auto writtenWhole = [&] {
    RepositoryMetadataSerializationContext& context = *impl.context();
    context.reset();
    context.setObjectInfo(impl.objectPathOrUnknown(job.id, "ProfileJob", job.uuid), "ProfileJob");
    RepositoryMetadataObject* root = context.createObject("ProfileJob", job.uuid);
    ProfileJobExporter exporter(&impl, impl.profileStore(), job.id, ZrbString(job.uuid));
    ZrbString text;
    ZrbString error;
    EXPECT_TRUE(exporter.exportProfileJob(root, error)) << error.str();
    EXPECT_TRUE(context.serialize(root, text, error, true)) << error.str();
    context.reset();
    return text.str();
  };
  for (const char* repeated : {"", "JDSN", "JTABLE", "JFLD", "JTBLRU", "JCHART"}) {
    SCOPED_TRACE(*repeated == '\0' ? "every key once"
                                   : std::string("every row of ") + repeated + " twice");
    std::unique_ptr<MovedTable> away;
    if (*repeated != '\0') {
      away = std::make_unique<MovedTable>(*this, repeated);
      const std::string name = table(repeated);
      const std::string moved =
          name.back() == '"' ? name.substr(0, name.size() - 1) + "_AWAY\"" : name + "_AWAY";
      fresh_->exec("CREATE VIEW " + name + " AS SELECT * FROM " + moved +
                   " UNION ALL SELECT * FROM " + moved);
    }
    const std::string expected = writtenWhole();
    const std::string document = exportJob(job);
    if (*repeated != '\0') fresh_->exec("DROP VIEW " + table(repeated));
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(uuidsMasked(expected), uuidsMasked(document));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfileJobExportTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
