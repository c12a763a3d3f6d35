// Profile jobs imported from documents: a new job per import (its own uuid, refused when the name
// is taken in the folder), an update that rewrites the job's row and contents but never its uuid,
// the data-source tree with its reuse checks, and hostile documents that leave nothing behind.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/log/zr_log.h"
#include "tests/services/import_export_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/round_trip.h"
#include "tests/support/scoped_config.h"
#include "tests/support/scoped_test_clock.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_profile_store.h"

namespace {

using Strings = std::vector<std::string>;
using Props = std::vector<std::pair<std::string, std::string>>;

// Objects of a document made in code, each appended to a list of its parent.
class Builder {
 public:
  explicit Builder(RepositoryMetadataSerializationContext& context) : context_(context) {}

  RepositoryMetadataObject* make(const std::string& type, const Props& props) {
    RepositoryMetadataObject* object =
        context_.createObject(type, type + "-" + std::to_string(++made_));
    for (const auto& [name, value] : props) object->setProperty(name, value);
    return object;
  }
  RepositoryMetadataObject* add(RepositoryMetadataObject* parent, const std::string& list,
                                const std::string& type, const Props& props) {
    RepositoryMetadataObject* object = make(type, props);
    parent->addChild(list, object);
    return object;
  }

 private:
  RepositoryMetadataSerializationContext& context_;
  int made_ = 0;
};

// The number of lines of a sink's text that hold fragment.
int linesWith(const std::string& text, const std::string& fragment) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    count += line.find(fragment) != std::string::npos;
  return count;
}

const Props kJobProps{{"SU_NAME", "Job 'A'"}, {"SU_DESC", "all of it"}, {"SU_UUID", "doc-uuid"},
                      {"SU_CRUSR", "alice"},  {"SU_CRDAT", "45000.25"}, {"SU_EDUSR", "bob"}};

// A table of the job whose lists the whole-job document fills.
Props tableProps(const std::string& name) {
  return {{"TBL_CAT", "cat"},  {"TBL_SCH", "sch"},  {"TBL_NAME", name},
          {"FLTR", "<&>"},     {"FLTR_E", "a > 1"}, {"FLTR_S", "'; DROP TABLE x;--"},
          {"SAMP_INT", "10"},  {"FNAME", ""},       {"DELIM", ","},
          {"TXT_QUAL", "\""},  {"SKIP_ROW", "2"},   {"REC_WDTH", "80"},
          {"MAX_ROW", "1000"}, {"TRUNC", "Y"},      {"EOL", "1"},
          {"ENC", "65001"},    {"USE_BOM", "N"}};
}

// The whole job: charts sharing a description, an alert whose property is set twice, two data
// sources of one name holding one table twice, fields with metrics, properties and links, two
// table rules of one rule, a table metric with its custom metric and field maps, global metrics
// and key values with a repeated name, a redundant-data configuration with its field
// configurations (one naming no configuration, one naming none at all).
// chartsShareADescription: the second chart reuses the first's row (and numbers its properties
// from 1 again), a job no export gives back as it stands.
RepositoryMetadataObject* wholeJob(RepositoryMetadataSerializationContext& context,
                                   const Props& jobProps = kJobProps,
                                   bool chartsShareADescription = true) {
  Builder b(context);
  RepositoryMetadataObject* job = context.createObject("ProfileJob", "doc-uuid");
  for (const auto& [name, value] : jobProps) job->setProperty(name, value);

  RepositoryMetadataObject* chart = b.add(job, "JobCharts", "Chart",
                                          {{"CH_DSN", "db"},
                                           {"CH_TBL", "t"},
                                           {"CH_FLD", "f"},
                                           {"CH_DESC", "Chart A"},
                                           {"CH_TEXT", "x"}});
  b.add(chart, "ChartProperties", "ChartProperty", {{"CP_NAME", "color"}, {"CP_VAL", "red"}});
  b.add(chart, "ChartProperties", "ChartProperty", {{"CP_NAME", "size"}, {"CP_VAL", "9"}});
  RepositoryMetadataObject* again =
      b.add(job, "JobCharts", "Chart",
            {{"CH_DSN", "db"},
             {"CH_FLD", "g"},
             {"CH_DESC", chartsShareADescription ? "Chart A" : "Chart B"}});
  b.add(again, "ChartProperties", "ChartProperty", {{"CP_NAME", "shape"}, {"CP_VAL", "bar"}});
  b.add(job, "JobCharts", "Chart", {{"CH_DSN", "db"}, {"CH_DESC", ""}});

  RepositoryMetadataObject* alert = b.add(job, "Alerts", "Alert",
                                          {{"AL_DSN", "db"},
                                           {"AL_TBL", "t"},
                                           {"AL_DESC", "Alert 1"},
                                           {"AL_RULE", "rule 1"},
                                           {"AL_TYPE", "T"},
                                           {"AL_UID", "au1"},
                                           {"AL_FLTR", "<&>"}});
  b.add(alert, "AlertProperties", "AlertProperty", {{"AP_NAME", "limit"}, {"AP_VAL", "1"}});
  b.add(alert, "AlertProperties", "AlertProperty", {{"AP_NAME", "limit"}, {"AP_VAL", "2"}});

  RepositoryMetadataObject* rule = b.make("Rule", {{"RU_ID", "7"},
                                                   {"RU_DESC", "rule 1"},
                                                   {"RU_UUID", "rule-uuid-1"},
                                                   {"RU_TYPE", "B"},
                                                   {"RU_EXPR", "in > 0"}});
  RepositoryMetadataObject* metric =
      b.make("CustomMetric", {{"CM_ID", "3"}, {"CM_DESC", "metric 1"}, {"CM_EXP", "x"}});
  const auto fillTable = [&](RepositoryMetadataObject* table) {
    RepositoryMetadataObject* tableMetric =
        b.add(table, "TableMetrics", "TableMetric",
              {{"CM_ID", "3"}, {"CM_NAME", "metric 1"}, {"CM_UID", "mu1"}});
    tableMetric->addChild("CustomMetrics", metric);
    b.add(tableMetric, "TableMetricFieldMaps", "TableMetricFieldMap",
          {{"CM_NAME", "metric 1"},
           {"CM_IN", "f"},
           {"CM_OUT", ""},
           {"CM_FLD", "x"},
           {"CM_TYPE", "I"}});
    RepositoryMetadataObject* field =
        b.add(table, "Fields", "Field", {{"FLD_NAME", "f"}, {"MET_OVRD", "Y"}, {"ORD_POS", "1"}});
    b.add(field, "FieldMetrics", "FieldMetric", {{"MET_NAME", "PATTERN"}, {"MET_VAL", "1"}});
    b.add(field, "FieldMetrics", "FieldMetric", {{"MET_NAME", "PATTERN"}, {"MET_VAL", "2"}});
    b.add(field, "FieldProperties", "FieldProperty", {{"PRP_NAME", "type"}, {"PRP_VAL", "int"}});
    for (const char* type : {"K", "J"}) {
      b.add(field, "FieldLinks", "FieldLink",
            {{"LNK_DSN", "db"}, {"LNK_TBL", "u"}, {"LNK_NAME", "g"}, {"LNK_TYPE", type}});
    }
    b.add(table, "Fields", "Field", {{"FLD_NAME", "h"}, {"ORD_POS", "2"}});
    for (const char* mapped : {"in", "in2"}) {
      RepositoryMetadataObject* tableRule =
          b.add(table, "TableRules", "TableRule",
                {{"BR_NAME", "rule 1"}, {"LOG_FLAG", "1"}, {"LOG_TH", "5"}, {"BR_UID", "bu1"}});
      tableRule->addChild("Rules", rule);
      b.add(tableRule, "TableRuleFields", "TableRuleField",
            {{"BR_FLD", mapped}, {"FLD_NAME", "f"}, {"BR_NAME", "rule 1"}});
    }
  };
  RepositoryMetadataObject* dsn =
      b.add(job, "DSNs", "DSN", {{"DSN_NAME", "db"}, {"DSN_CONN", "conn"}});
  fillTable(b.add(dsn, "Tables", "Table", tableProps("t")));
  RepositoryMetadataObject* sameName = b.add(job, "DSNs", "DSN", {{"DSN_NAME", "db"}});
  fillTable(b.add(sameName, "Tables", "Table", tableProps("t")));
  RepositoryMetadataObject* files =
      b.add(job, "DSNs", "DSN", {{"DSN_NAME", "files"}, {"DSN_TEXT", "text files"}});
  b.add(files, "Tables", "Table", {{"TBL_NAME", "a.csv"}, {"FNAME", "/data/a.csv"}});

  b.add(job, "GlobalMetrics", "GlobalMetric", {{"MET_NAME", "RowCount"}, {"MET_VAL", "1"}});
  b.add(job, "GlobalMetrics", "GlobalMetric", {{"MET_NAME", "RowCount"}, {"MET_VAL", "2"}});
  b.add(job, "GlobalMetrics", "GlobalMetric", {{"MET_NAME", "Nulls"}, {"MET_VAL", "3"}});
  b.add(job, "KeyValues", "KeyValue", {{"SU_KEY", "k"}, {"SU_VAL", "v"}});
  b.add(job, "FieldCfgs", "FieldCfg",
        {{"CFG_ID", "11"},
         {"FLD_DSN", "db"},
         {"FLD_TBL", "t"},
         {"FLD_NAME", "f"},
         {"DSN_TYPE", "D"}});
  b.add(job, "FieldCfgs", "FieldCfg", {{"CFG_ID", "99"}, {"FLD_NAME", "no configuration"}});
  b.add(job, "FieldCfgs", "FieldCfg", {{"CFG_ID", ""}, {"FLD_NAME", "no id"}});
  b.add(job, "RDACfgs", "RDACfg",
        {{"CFG_ID", "11"},
         {"CFG_NAME", "match"},
         {"MC_DEF", "Name"},
         {"MC_SENS", "85"},
         {"MC_LOC", "ENUSA"}});
  return job;
}

class ProfileJobImportTest : public ImportExportTest {
 protected:
  void SetUp() override {
    ImportExportTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    common_.reset(repository().getCommonDataAccess());
    ASSERT_NE(common_, nullptr);
  }

  // What the whole-job document refers to, stored: its rule and its custom metric.
  void seedReferences() {
    ASSERT_GT(
        common_->insertRule("rule 1", "B", "in > 0", "", "", "tester", "rule-uuid-1", 0, "", ""),
        0);
    ASSERT_GT(common_->insertCustomMetric("metric 1", "", "x", ""), 0);
  }
  int ruleId(const std::string& name) {
    const Strings found =
        rows("SELECT RU_ID FROM " + table("RULE") + " WHERE RU_DESC=?", {ZrbString(name)});
    return found.size() == 1 ? std::stoi(found[0]) : -1;
  }
  int customMetricId(const std::string& name) {
    const Strings found =
        rows("SELECT CM_ID FROM " + table("CUSTM") + " WHERE CM_DESC=?", {ZrbString(name)});
    return found.size() == 1 ? std::stoi(found[0]) : -1;
  }
  // The jobs as "SU_NAME|FLDR_ID|SU_UUID", by id.
  Strings jobs() {
    return rows("SELECT SU_NAME, FLDR_ID, SU_UUID FROM " + table("JSETUP") + " ORDER BY SU_ID");
  }
  int jobId(const std::string& name) {
    const Strings found =
        rows("SELECT SU_ID FROM " + table("JSETUP") + " WHERE SU_NAME=?", {ZrbString(name)});
    return found.size() == 1 ? std::stoi(found[0]) : -1;
  }
  bool import(const std::string& document, int folderId, ZrbString& error) {
    return manager_->importObject(document, folderId, error);
  }
  // Every insert into the key's table whose column holds value refused by the engine.
  void refuseInsert(const std::string& key, const std::string& column, const std::string& value) {
    refuse("INSERT", key, "NEW." + column + " = '" + value + "'");
  }
  void refuse(const std::string& event, const std::string& key, const std::string& when) {
    const std::string name = "refuse_" + key;
    if (GetParam() == RepositoryEngine::kSqliteFile) {
      fresh_->exec("CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table(key) + " WHEN " +
                   when + " BEGIN SELECT RAISE(ABORT, 'row refused'); END");
      return;
    }
    const std::string function = fresh_->schema() + "." + name;
    fresh_->exec("CREATE FUNCTION " + function +
                 "() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'row refused'; END $$ "
                 "LANGUAGE plpgsql");
    fresh_->exec("CREATE TRIGGER " + name + " BEFORE " + event + " ON " + table(key) +
                 " FOR EACH ROW WHEN (" + when + ") EXECUTE FUNCTION " + function + "()");
  }

  ZrReleasePtr<CommonRepositoryDataAccess> common_;
};

// The whole document becomes one new job: repeated names are stored once, each child under the
// rows its parents became, and the job is announced at the commit.
TEST_P(ProfileJobImportTest, AWholeDocumentBecomesOneNewJob) {
  seedReferences();
  const int folderId = folder(0, "Jobs");
  const std::string document = makeDocument([](auto& c) { return wholeJob(c); });
  recorder_.clear();
  ZrbString error;
  ASSERT_TRUE(import(document, folderId, error)) << error.str();
  const int job = jobId("Job 'A'");
  ASSERT_GT(job, 0);
  const std::string uuid =
      rows("SELECT SU_UUID FROM " + table("JSETUP") + " WHERE SU_ID=?", {job})[0];
  EXPECT_NE("doc-uuid", uuid);
  EXPECT_EQ(Strings{"change:0:ProfileJob:" + std::to_string(job) + ":" + uuid}, events());
  const std::string rule = std::to_string(ruleId("rule 1"));
  const std::string metric = std::to_string(customMetricId("metric 1"));
  const std::string su = std::to_string(job);

  const auto expectRows = [&](const char* key, std::initializer_list<std::string_view> ids,
                              const Strings& expected) {
    EXPECT_EQ(expected, normalisedRows(*fresh_, key, ids)) << key;
  };
  expectRows("JSETUP", {"SU_ID", "SU_UUID", "SU_EDDAT", "SU_EDUSR"},
             {"*|Job 'A'|all of it|*|45000.25|*|alice|*|" + std::to_string(folderId)});
  expectRows("JCHART", {"CH_ID"}, {"*|db||t|f||Chart A|x|" + su + "|", "*|db|||||||" + su + "|"});
  expectRows("JCHPRP", {"CH_ID"},
             {"*|color|1|red|" + su, "*|shape|1|bar|" + su, "*|size|2|9|" + su});
  expectRows("JALERT", {"AL_ID"}, {"*|db||t||<&>|Alert 1|rule 1||T|au1|" + su + "|"});
  expectRows("JALPRP", {"AL_ID"}, {"*|limit|2|" + su});
  expectRows("JDSN", {"DSN_ID"}, {"*|db|conn||" + su, "*|files||text files|" + su});
  expectRows(
      "JTABLE", {"TBL_ID", "DSN_ID"},
      {"*|*|a.csv|||||0|/data/a.csv|||0|0|0||0|0||" + su + "|",
       "*|*|t|sch|<&>|a > 1|'; DROP TABLE x;--|10||,|\"|2|80|1000|Y|1|65001|N|" + su + "|cat"});
  expectRows("JFLD", {"FLD_ID", "DSN_ID", "TBL_ID"},
             {"*|*|*|f|Y|1|NULL|" + su, "*|*|*|h||2|NULL|" + su});
  expectRows("JFLDME", {"FLD_ID", "DSN_ID", "TBL_ID"}, {"*|*|*|PATTERN|1|" + su});
  expectRows("JFLDPR", {"FLD_ID", "DSN_ID", "TBL_ID"}, {"*|*|*|type|int|" + su});
  // Links are always added: the repeated table adds its two again.
  expectRows("JLNKFL", {"FLD_ID"},
             {"*|db||u|g|J||" + su + "|", "*|db||u|g|J||" + su + "|", "*|db||u|g|K||" + su + "|",
              "*|db||u|g|K||" + su + "|"});
  expectRows("JTBLRU", {"SEQ_ID", "TBL_ID"}, {"*|*|rule 1|1|5|bu1|" + su + "|" + rule});
  expectRows("JTBLMA", {"SEQ_ID", "TBL_ID"},
             {"*|*|rule 1|f|in2|" + su + "|" + rule, "*|*|rule 1|f|in|" + su + "|" + rule});
  expectRows("JTBLME", {"SEQ_ID", "TBL_ID"}, {"*|*|metric 1|mu1|" + su + "|" + metric});
  expectRows("JCMDMA", {"SEQ_ID", "TBL_ID"}, {"*|*|metric 1|f||x|I|" + su + "|" + metric});
  expectRows("JGMET", {}, {"Nulls|3|" + su, "RowCount|1|" + su});
  expectRows("JKEYVL", {}, {"k|v|" + su});
  expectRows("JRCFGS", {"CFG_ID"}, {"*|match||Name|85|ENUSA|" + su});
  expectRows("JFRDA", {"CFG_ID"}, {"*|db|||t|f|" + su + "|D"});

  // Every row hangs off the rows its parents became: (child, parent, how c is p's).
  const char* const links[][3] = {
      {"JTABLE", "JDSN", "p.DSN_ID=c.DSN_ID"},
      {"JFLD", "JTABLE", "p.TBL_ID=c.TBL_ID AND p.DSN_ID=c.DSN_ID"},
      {"JFLDME", "JFLD", "p.FLD_ID=c.FLD_ID AND p.TBL_ID=c.TBL_ID"},
      {"JLNKFL", "JFLD", "p.FLD_ID=c.FLD_ID"},
      {"JTBLMA", "JTBLRU", "p.SEQ_ID=c.SEQ_ID AND p.TBL_ID=c.TBL_ID"},
      {"JCMDMA", "JTBLME", "p.SEQ_ID=c.SEQ_ID AND p.TBL_ID=c.TBL_ID"},
      {"JCHPRP", "JCHART", "p.CH_ID=c.CH_ID"},
      {"JFRDA", "JRCFGS", "p.CFG_ID=c.CFG_ID"},
  };
  for (const auto& [child, parent, condition] : links) {
    EXPECT_EQ(Strings{"0"},
              rows("SELECT COUNT(*) FROM " + table(child) + " c WHERE NOT EXISTS (SELECT 1 FROM " +
                   table(parent) + " p WHERE " + condition + ")"))
        << child << " of no " << parent;
  }
  // The repository's rule and custom metric were used, not made again.
  EXPECT_EQ(1, fresh_->count("RULE"));
  EXPECT_EQ(1, fresh_->count("CUSTM"));
}

// One folder takes a job name once: the second import fails at the job's row and changes
// nothing; another folder takes a second job of its own uuid.
TEST_P(ProfileJobImportTest, AJobNameIsTakenOncePerFolder) {
  const std::string document = rootDocument("ProfileJob", "doc-uuid", kJobProps);
  const int first = folder(0, "First");
  const int second = folder(0, "Second");
  ZrbString error;
  ASSERT_TRUE(import(document, first, error)) << error.str();
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  LogCapture log;
  EXPECT_FALSE(import(document, first, error));
  EXPECT_EQ("Profile job [Job 'A'] already exists", error.str());
  EXPECT_EQ(1u, log.withPrefix("Error creating profile job: Profile job [Job 'A'] already exists",
                               ZR_LOG_ERROR)
                    .size());
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());

  ASSERT_TRUE(import(document, second, error)) << error.str();
  const Strings stored = jobs();
  ASSERT_EQ(2u, stored.size());
  EXPECT_NE(stored[0].substr(stored[0].rfind('|')), stored[1].substr(stored[1].rfind('|')));
  EXPECT_EQ("Job 'A'|" + std::to_string(second), stored[1].substr(0, stored[1].rfind('|')));
}

// An import at a path takes the path's last part as the job's name.
TEST_P(ProfileJobImportTest, AnImportAtAPathTakesItsName) {
  const int jobsFolder = folder(0, "Jobs");
  const ScopedConfig detail({{"LOG/LEVEL/ZR.Repos.ReposAdmin.ImportExport", "1"}});
  LogCapture log;
  ZrbString error;
  ASSERT_TRUE(manager_->importObjectAtPath(
      "Jobs/new name", rootDocument("ProfileJob", "doc-uuid", kJobProps), error))
      << error.str();
  EXPECT_EQ(Strings{"new name|" + std::to_string(jobsFolder)},
            rows("SELECT SU_NAME, FLDR_ID FROM " + table("JSETUP")));
  EXPECT_EQ(1u, log.withPrefix("Changing profile job Name from original \"Job 'A'\" to new "
                               "\"new name\" on import.",
                               ZR_LOG_DETAIL)
                    .size());
}

// The creation date is the document's when it has one, else now; the edit date is now.
TEST_P(ProfileJobImportTest, TheCreationDateIsTheDocumentsOrNow) {
  const ScopedTestClock clock(46001.5);
  struct Case {
    const char* name;
    const char* crdat;  // null: absent
    double stored;
  };
  const Case cases[] = {{"given", "45123.456789012345", 45123.456789012345},
                        {"empty", "", 46001.5},
                        {"absent", nullptr, 46001.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Props props{{"SU_NAME", c.name}};
    if (c.crdat != nullptr) props.emplace_back("SU_CRDAT", c.crdat);
    ZrbString error;
    ASSERT_TRUE(import(rootDocument("ProfileJob", "u", props), 0, error)) << error.str();
    ReposCursorPtr row(dataAccess().paramSelect(
        "SELECT SU_CRDAT, SU_EDDAT FROM " + table("JSETUP") + " WHERE SU_NAME=?",
        {ZrbString(c.name)}));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(kReposCursorRow, row->next());
    EXPECT_DOUBLE_EQ(c.stored, row->getDouble(0));
    EXPECT_DOUBLE_EQ(46001.5, row->getDouble(1));
  }
}

// An update rewrites the job's row under the repository's name, keeps its uuid whatever the
// document holds, replaces its contents and is announced at the commit.
TEST_P(ProfileJobImportTest, AnUpdateRewritesTheJobButNeverItsUuid) {
  seedReferences();
  const int folderId = folder(0, "Jobs");
  ZrbString error;
  ASSERT_TRUE(import(makeDocument([](auto& c) { return wholeJob(c); }), folderId, error))
      << error.str();
  const int job = jobId("Job 'A'");
  const std::string uuid =
      rows("SELECT SU_UUID FROM " + table("JSETUP") + " WHERE SU_ID=?", {job})[0];
  struct Case {
    const char* name;
    const char* documentName;
    const char* documentUuid;
    Strings lines;
  };
  const Case cases[] = {
      {"other name and uuid",
       "Renamed",
       "other-uuid",
       {"Changing 'ProfileJob' name from original \"Renamed\" to new \"Job 'A'\" on import.",
        "Reset 'ProfileJob' UUID to original \"other-uuid\" from new \"" + uuid + "\" on import."}},
      {"the job's own", "Job 'A'", "", {"Using original 'ProfileJob' name \"Job 'A'\" on import."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document = makeDocument([&](RepositoryMetadataSerializationContext& ctx) {
      Builder b(ctx);
      RepositoryMetadataObject* root = ctx.createObject("ProfileJob", "update");
      root->setProperty("SU_NAME", c.documentName);
      root->setProperty("SU_DESC", "changed");
      root->setProperty("SU_UUID", c.documentUuid);
      b.add(b.add(root, "DSNs", "DSN", {{"DSN_NAME", "only"}}), "Tables", "Table",
            {{"TBL_NAME", "t2"}});
      return root;
    });
    recorder_.clear();
    auto* sink = new RepositoryActionEventStringImpl();
    EXPECT_TRUE(
        manager_->updateObjectFromImport(job, "ProfileJob", uuid, document, folderId, error, sink))
        << error.str();
    const std::string log = sink->getText().str();
    sink->release();
    for (const std::string& line : c.lines) EXPECT_EQ(1, linesWith(log, line)) << log;
    EXPECT_EQ(Strings{"Job 'A'|changed|" + uuid},
              rows("SELECT SU_NAME, SU_DESC, SU_UUID FROM " + table("JSETUP")));
    EXPECT_EQ(Strings{"only"}, rows("SELECT DSN_NAME FROM " + table("JDSN")));
    EXPECT_EQ(0, fresh_->count("JFLD"));
    EXPECT_EQ(0, fresh_->count("JCHART"));
    EXPECT_EQ(Strings{"change:2:ProfileJob:" + std::to_string(job) + ":"}, events());
  }
}

// A job row the engine refuses to rewrite: the update fails with its text and the contents stay.
TEST_P(ProfileJobImportTest, AFailedRowUpdateLeavesTheContents) {
  seedReferences();
  ZrbString error;
  ASSERT_TRUE(import(makeDocument([](auto& c) { return wholeJob(c); }), 0, error)) << error.str();
  const int job = jobId("Job 'A'");
  refuse("UPDATE", "JSETUP", "1 = 1");
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  auto* sink = new RepositoryActionEventStringImpl();
  EXPECT_FALSE(manager_->updateObjectFromImport(
      job, "ProfileJob", "", rootDocument("ProfileJob", "u", {{"SU_NAME", "x"}}), 0, error, sink));
  EXPECT_EQ(0u, error.str().find("Error updating 'ProfileJob' \"Job 'A'\": ")) << error.str();
  EXPECT_EQ(1, linesWith(sink->getText().str(), "Error updating 'ProfileJob'"));
  sink->release();
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// Rules and custom metrics of the data-source tree as the repository holds them: a rule found by
// its uuid under another name gives the table rule that name; a table metric is reused only when
// one stored row has both its custom metric and its uid, and then its maps take that row's SEQ_ID;
// a field map is reused only under its own custom metric.
TEST_P(ProfileJobImportTest, TableRulesAndMetricsFollowTheRepository) {
  ASSERT_GT(
      common_->insertRule("renamed rule", "B", "", "", "", "tester", "rule-uuid-1", 0, "", ""), 0);
  ASSERT_GT(common_->insertCustomMetric("metric 1", "", "x", ""), 0);
  ASSERT_GT(common_->insertCustomMetric("metric 2", "", "y", ""), 0);
  const std::string document = makeDocument([](RepositoryMetadataSerializationContext& c) {
    Builder b(c);
    RepositoryMetadataObject* root = c.createObject("ProfileJob", "u");
    root->setProperty("SU_NAME", "metrics");
    RepositoryMetadataObject* table = b.add(b.add(root, "DSNs", "DSN", {{"DSN_NAME", "db"}}),
                                            "Tables", "Table", {{"TBL_NAME", "t"}});
    RepositoryMetadataObject* tableRule =
        b.add(table, "TableRules", "TableRule", {{"BR_NAME", "old rule"}});
    tableRule->addChild(
        "Rules",
        b.make("Rule", {{"RU_ID", "7"}, {"RU_DESC", "old rule"}, {"RU_UUID", "rule-uuid-1"}}));
    b.make("CustomMetric", {{"CM_ID", "3"}, {"CM_DESC", "metric 1"}});
    b.make("CustomMetric", {{"CM_ID", "4"}, {"CM_DESC", "metric 2"}});
    // a: new; b: new; c: metric of a with uid of b, new; d: a again, reused.
    const std::pair<const char*, const char*> uses[] = {
        {"3", "u1"}, {"4", "u2"}, {"3", "u2"}, {"3", "u1"}};
    int n = 0;
    for (const auto& [metric, uid] : uses) {
      RepositoryMetadataObject* tableMetric =
          b.add(table, "TableMetrics", "TableMetric",
                {{"CM_ID", metric},
                 {"CM_NAME", std::string("use ") + std::to_string(++n)},
                 {"CM_UID", uid}});
      // The maps of a and b match in all but their custom metric.
      b.add(tableMetric, "TableMetricFieldMaps", "TableMetricFieldMap",
            {{"CM_NAME", "m"},
             {"CM_FLD", n <= 2 ? std::string("shared") : "fld " + std::to_string(n)},
             {"CM_TYPE", "I"}});
    }
    return root;
  });
  ZrbString error;
  ASSERT_TRUE(import(document, 0, error)) << error.str();
  EXPECT_EQ(Strings{"renamed rule|" + std::to_string(ruleId("renamed rule"))},
            rows("SELECT BR_NAME, BR_ID FROM " + table("JTBLRU")));
  const std::string one = std::to_string(customMetricId("metric 1"));
  const std::string two = std::to_string(customMetricId("metric 2"));
  EXPECT_EQ((Strings{"use 1|" + one + "|u1", "use 2|" + two + "|u2", "use 3|" + one + "|u2"}),
            rows("SELECT CM_NAME, CM_ID, CM_UID FROM " + table("JTBLME") + " ORDER BY CM_NAME"));
  // Each map under the table metric it belongs to; d's under a's.
  EXPECT_EQ((Strings{"fld 3|use 3", "fld 4|use 1", "shared|use 1", "shared|use 2"}),
            rows("SELECT m.CM_FLD, t.CM_NAME FROM " + table("JCMDMA") + " m, " + table("JTBLME") +
                 " t WHERE t.SEQ_ID=m.SEQ_ID AND t.CM_ID=m.CM_ID ORDER BY m.CM_FLD"));
}

// Documents that must fail leave no job, no rule and no event behind, with the reason given. The
// repository holds neither the rule nor the custom metric, so an import that gets past the table
// rules has made both before it fails.
TEST_P(ProfileJobImportTest, AHostileDocumentLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(Builder&, RepositoryMetadataObject* job)> spoil;
    const char* errorPrefix;
    bool refuseField = false;  // the engine refuses the field "h"
  };
  const auto firstTable = [](RepositoryMetadataObject* job) {
    RepositoryMetadataObjectList* dsns = job->getChildList("DSNs");
    dsns->next();
    RepositoryMetadataObjectList* tables = dsns->current()->getChildList("Tables");
    tables->next();
    RepositoryMetadataObject* table = tables->current();
    tables->release();
    dsns->release();
    return table;
  };
  const Case cases[] = {
      {"a table rule whose rule the document lacks",
       [&](Builder& b, RepositoryMetadataObject* job) {
         b.add(firstTable(job), "TableRules", "TableRule", {{"BR_NAME", "ghost"}});
       },
       "Error finding business rule for table to insert into profile job: ghost"},
      {"a sample interval that is no number",
       [&](Builder&, RepositoryMetadataObject* job) {
         firstTable(job)->setProperty("SAMP_INT", "abc");
       },
       "RL1851:"},
      {"a log threshold that is no number",
       [&](Builder& b, RepositoryMetadataObject* job) {
         RepositoryMetadataObject* tableRule = b.add(firstTable(job), "TableRules", "TableRule",
                                                     {{"BR_NAME", "rule 1"}, {"LOG_TH", "abc"}});
         tableRule->addChild("Rules", b.make("Rule", {{"RU_DESC", "rule 1"}}));
       },
       "RL1851:"},
      {"a field where a table belongs",
       [&](Builder& b, RepositoryMetadataObject* job) {
         RepositoryMetadataObjectList* dsns = job->getChildList("DSNs");
         dsns->next();
         b.add(dsns->current(), "Tables", "Field", {{"FLD_NAME", "f"}});
         dsns->release();
       },
       "RL1850:"},
      {"a field the engine refuses", [](Builder&, RepositoryMetadataObject*) {},
       "Error inserting job field into profile job: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refuseField) refuseInsert("JFLD", "FLD_NAME", "h");
    const std::string document = makeDocument([&](RepositoryMetadataSerializationContext& ctx) {
      Builder b(ctx);
      RepositoryMetadataObject* job = wholeJob(ctx);
      c.spoil(b, job);
      return job;
    });
    const CatalogueSnapshot before = snapshot();
    recorder_.clear();
    ZrbString error;
    EXPECT_FALSE(import(document, 0, error));
    EXPECT_EQ(0u, error.str().find(c.errorPrefix)) << error.str();
    const CatalogueSnapshot after = snapshot();
    EXPECT_EQ(before, after) << before.differences(after);
    EXPECT_EQ(Strings{}, events());
  }
  // The same refusal inside an update: the failure line reaches the host's action log and the
  // job stays as it was.
  ZrbString error;
  ASSERT_TRUE(import(rootDocument("ProfileJob", "u", {{"SU_NAME", "kept"}}), 0, error))
      << error.str();
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  auto* sink = new RepositoryActionEventStringImpl();
  EXPECT_FALSE(manager_->updateObjectFromImport(jobId("kept"), "ProfileJob", "",
                                                makeDocument([](auto& c) { return wholeJob(c); }),
                                                0, error, sink));
  EXPECT_EQ(1, linesWith(sink->getText().str(), "Error inserting job field into profile job: "))
      << sink->getText().str();
  sink->release();
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfileJobImportTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

// --- The round trip ------------------------------------------------------------------------------

// Every definition row of the job tables, the rules and the custom metrics with their fields, up
// to what each repository gives of its own (ids, the job's uuid, edit stamps, rule stamps).
std::map<std::string, Strings> definitionRows(FreshRepository& repository, bool ruleNameTravels) {
  const std::initializer_list<std::string_view> ids{"SU_ID", "DSN_ID", "TBL_ID", "FLD_ID", "SEQ_ID",
                                                    "CH_ID", "AL_ID",  "CFG_ID", "CM_ID",  "BR_ID"};
  std::map<std::string, Strings> rows;
  for (const char* table :
       {"JCHART", "JCHPRP", "JALERT", "JALPRP", "JDSN", "JTABLE", "JFLD", "JFLDME", "JFLDPR",
        "JLNKFL", "JTBLMA", "JTBLME", "JCMDMA", "JGMET", "JKEYVL", "JRCFGS", "JFRDA", "CMFLD"}) {
    rows[table] = normalisedRows(repository, table, ids);
  }
  rows["JSETUP"] =
      normalisedRows(repository, "JSETUP", {"SU_ID", "SU_UUID", "SU_EDDAT", "SU_EDUSR", "FLDR_ID"});
  rows["JTBLRU"] =
      ruleNameTravels
          ? normalisedRows(repository, "JTBLRU", ids)
          : normalisedRows(repository, "JTBLRU", {"SU_ID", "TBL_ID", "SEQ_ID", "BR_ID", "BR_NAME"});
  rows["RULE"] = normalisedRows(
      repository, "RULE", {"RU_ID", "RU_CRDAT", "RU_EDDAT", "RU_USER", "RU_CRUSR", "FLDR_ID"});
  rows["CUSTM"] = normalisedRows(repository, "CUSTM", {"CM_ID", "CM_UUID"});
  rows["rule fields"] =
      repository.rows("SELECT r.RU_DESC, m.FI_NAME FROM " + repository.table("RULE") + " r, " +
                      repository.table("RUFIME") + " m WHERE m.RU_ID=r.RU_ID ORDER BY 1, 2");
  return rows;
}

class RoundTripProfileJobTest : public ::testing::Test {
 protected:
  // The whole job in the source file, its rule and custom metric with their fields; the rule
  // renamed afterwards when asked. False when PostgreSQL is not there.
  bool seed(bool renameRule) {
    std::string skipReason;
    trip_ = RoundTrip::create(&skipReason);
    if (trip_ == nullptr) return false;
    FreshRepository& source = trip_->source();
    ZrReleasePtr<CommonRepositoryDataAccess> common(source.repository()->getCommonDataAccess());
    const int rule =
        common->insertRule("rule 1", "B", "in > 0", "", "", "tester", "rule-uuid-1", 0, "", "");
    EXPECT_GT(rule, 0);
    EXPECT_TRUE(common->insertRuleField(rule, "in", "input"));
    EXPECT_TRUE(common->insertRuleField(rule, "in2", "second input"));
    const int metric = common->insertCustomMetric("metric 1", "", "x", "");
    EXPECT_GT(metric, 0);
    EXPECT_TRUE(common->insertCustomMetricField(metric, "f", "I"));
    EXPECT_TRUE(common->insertCustomMetricField(metric, "out", "O"));
    Props job = kJobProps;
    job[0].second = "J'1 \"x\"";
    ZrReleasePtr<RepositoryImportExportManager> manager(
        source.repository()->getImportExportManager());
    ZrbString error;
    EXPECT_TRUE(manager->importObject(
        makeDocument([&](auto& c) { return wholeJob(c, job, false); }), 0, error))
        << error.str();
    if (renameRule) {
      source.exec("UPDATE " + source.table("RULE") + " SET RU_DESC='rule one' WHERE RU_ID=?",
                  {rule});
    }
    return true;
  }
  bool travel() {
    return trip_->run(
        [](FreshRepository& from, std::string& document) {
          const Strings job = from.rows("SELECT SU_ID, SU_UUID FROM " + from.table("JSETUP"));
          if (job.size() != 1) return false;
          const size_t bar = job[0].find('|');
          ZrReleasePtr<RepositoryImportExportManager> manager(
              from.repository()->getImportExportManager());
          ZrbString target;
          ZrbString error;
          const bool exported =
              manager->exportObject(std::stoi(job[0].substr(0, bar)), "ProfileJob",
                                    job[0].substr(bar + 1), target, error, nullptr);
          EXPECT_TRUE(exported) << error.str();
          document = target.str();
          return exported;
        },
        [](FreshRepository& into, const std::string& document) {
          ZrReleasePtr<RepositoryImportExportManager> manager(
              into.repository()->getImportExportManager());
          ZrbString error;
          const bool imported = manager->importObject(document, 0, error);
          EXPECT_TRUE(imported) << error.str();
          return imported;
        });
  }

  std::unique_ptr<RoundTrip> trip_;
};

// A whole job travels from a file to PostgreSQL and on into a fresh file: every definition row,
// its rule and its custom metric arrive equal, the rule and the metric made where they were
// missing, the hostile name and filter texts exactly.
TEST_F(RoundTripProfileJobTest, AWholeJobTravelsFileToServerToFile) {
  if (!seed(false)) GTEST_SKIP() << "ZR_TEST_PG names no server";
  ASSERT_TRUE(travel());
  const auto first = definitionRows(trip_->source(), true);
  EXPECT_EQ(first, definitionRows(trip_->server(), true));
  EXPECT_EQ(first, definitionRows(trip_->target(), true));
  EXPECT_EQ(Strings{"J'1 \"x\""},
            trip_->target().rows("SELECT SU_NAME FROM " + trip_->target().table("JSETUP")));
}

// A rule renamed after the job was defined still travels with its contents, and the table rule
// takes the name the rule has.
TEST_F(RoundTripProfileJobTest, ARenamedRuleTravelsWithItsContents) {
  if (!seed(true)) GTEST_SKIP() << "ZR_TEST_PG names no server";
  ASSERT_TRUE(travel());
  const auto first = definitionRows(trip_->source(), false);
  EXPECT_EQ(first, definitionRows(trip_->server(), false));
  EXPECT_EQ(first, definitionRows(trip_->target(), false));
  for (FreshRepository* copy : {&trip_->server(), &trip_->target()}) {
    EXPECT_EQ(Strings{"rule one"},
              copy->rows("SELECT DISTINCT BR_NAME FROM " + copy->table("JTBLRU")));
  }
}

}  // namespace
