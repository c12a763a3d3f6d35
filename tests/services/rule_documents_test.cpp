// Rules as documents: the export writes the RULE row, its fields, its custom metrics (one object
// per rule) with their fields and mappings; an import reuses a stored rule or inserts it and
// fills it; includeRule brings a rule into another object's document; the dependent-rule import
// of task and profile-job documents reuses or creates the rule a document refers to.

#include "services/rule_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/xml/zr_xml_stream.h"
#include "services/metadata_handler.h"
#include "services/object_managers.h"
#include "tests/services/rule_documents_fixture.h"
#include "tests/support/round_trip.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/xml_bytes.h"

namespace {

class RuleDocumentTest : public RuleDocumentsTest {
 protected:
  std::string ruleUuid(int id) {
    return rows("SELECT RU_UUID FROM " + table("RULE") + " WHERE RU_ID=?", {id}).at(0);
  }
  int ruleId(const std::string& name) {
    const Strings found =
        rows("SELECT RU_ID FROM " + table("RULE") + " WHERE RU_DESC=?", {ZrbString(name)});
    return found.empty() ? -1 : std::stoi(found[0]);
  }
};

TEST_P(RuleDocumentTest, AnExportWritesTheRuleItsFieldsMetricsAndMappings) {
  const int folderId = folder(0, "Rules");
  const SeededRule rule = seedRule("R'; DROP TABLE RULE;--", "u-rule", folderId);
  ReadDocument document(exportOf("Rule", rule.id, "u-rule"));
  RepositoryMetadataObject* root = document.root();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("Rule", root->getTypeName().str());
  EXPECT_EQ("u-rule", root->getName().str());
  std::string exported;
  for (const char* column : {"RU_ID", "RU_DESC", "RU_TYPE", "RU_EXPR", "RU_GROUP", "RU_META",
                             "RU_USER", "RU_UUID", "FLDR_ID", "RU_CRUSR", "RU_COMM", "RU_DISP"})
    exported += (exported.empty() ? "" : "|") + propertyOf(root, column);
  EXPECT_EQ(rows("SELECT RU_ID, RU_DESC, RU_TYPE, RU_EXPR, RU_GROUP, RU_META, RU_USER, RU_UUID, "
                 "FLDR_ID, RU_CRUSR, RU_COMM, RU_DISP FROM " +
                 table("RULE"))
                .at(0),
            exported);
  EXPECT_NE("<absent>", propertyOf(root, "RU_CRDAT"));
  Strings fields = listed(root, "Fields", {"FI_NAME", "FI_DESC"});
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ((Strings{"CITY|city name", "ZIP|postal code"}), fields);

  const auto metrics = childrenOf(root, "CustomMetrics");
  ASSERT_EQ(2u, metrics.size());
  EXPECT_EQ((Strings{std::to_string(rule.completeness) + "|completeness|5|",
                     std::to_string(rule.validity) + "|validity|6|"}),
            listed(root, "CustomMetrics", {"CM_ID", "CM_DESC", "RM_SEQ", "CM_UUID"}));
  EXPECT_EQ((Strings{"IN1|I", "RAW|"}), listed(metrics[0], "Fields", {"CM_FLDNM", "CM_TYPE"}));
  const std::string id = std::to_string(rule.id);
  EXPECT_EQ((Strings{id + "|5|ZIP|IN1|I", id + "|5|CITY|RAW|"}),
            listed(metrics[0], "CustomMetricFieldMappings",
                   {"RU_ID", "RM_SEQ", "FI_NAME", "CM_FLDNM", "CM_TYPE"}));
  EXPECT_EQ((Strings{id + "|6|ZIP|IN1|I"}),
            listed(metrics[1], "CustomMetricFieldMappings",
                   {"RU_ID", "RM_SEQ", "FI_NAME", "CM_FLDNM", "CM_TYPE"}));
}

// An id without a row exports nothing and fails with the type's not-found text.
TEST_P(RuleDocumentTest, AnExportOfAMissingObjectFails) {
  for (const char* type : {"Rule", "CustomMetric"}) {
    SCOPED_TRACE(type);
    ZrbString target("untouched");
    ZrbString error;
    EXPECT_FALSE(manager_->exportObject(999, type, "nobody", target, error, nullptr));
    EXPECT_EQ(std::string("Unable to export ") + (type[0] == 'R' ? "rule" : "custom metric") +
                  ", object not found with name=\"\" id=999",
              error.str());
    EXPECT_EQ("untouched", target.str());
  }
}

// A list of the rule that cannot be read, its table moved away by another program after a first
// export (on a SQLite file the statement this connection keeps then fails at its first step),
// fails the export with the engine's reason instead of leaving the list out; with the table back
// the export is whole again.
TEST_P(RuleDocumentTest, AnExportWithAnUnreadableListFails) {
  const int folderId = folder(0, "Rules");
  const SeededRule rule = seedRule("checked", "u-rule", folderId);
  // The lists of a whole export: its fields, its metrics and their mappings.
  const auto lists = [&] {
    const ReadDocument document(exportOf("Rule", rule.id, "u-rule"));
    std::string counts = std::to_string(childrenOf(document.root(), "Fields").size());
    for (RepositoryMetadataObject* metric : childrenOf(document.root(), "CustomMetrics")) {
      counts += "|" + std::to_string(childrenOf(metric, "CustomMetricFieldMappings").size());
    }
    return counts;
  };
  for (const char* key : {"RUFIME", "MFLD", "RUCMME", "CUSTM", "CMFMAP"}) {
    SCOPED_TRACE(key);
    std::string physical = dataAccess().getTableName(key, false).str();
    std::transform(physical.begin(), physical.end(), physical.begin(), ::tolower);
    {
      MovedTable away(*this, key, true);
      ZrbString target("untouched");
      ZrbString error;
      EXPECT_FALSE(manager_->exportObject(rule.id, "Rule", "u-rule", target, error, nullptr));
      std::string reason = error.str();
      std::transform(reason.begin(), reason.end(), reason.begin(), ::tolower);
      EXPECT_NE(std::string::npos, reason.find(physical)) << reason;
      EXPECT_EQ("untouched", target.str());
    }
    EXPECT_EQ("2|2|1", lists());
  }
}

// A rule deleted after its export comes back from the document with the same rows, under the
// document's uuid, its metrics and field names reused.
TEST_P(RuleDocumentTest, AnExportedRuleImportsBackWithTheSameRows) {
  const int folderId = folder(0, "Rules");
  const SeededRule rule = seedRule("<&>", "u-rule", folderId);
  const std::string document = exportOf("Rule", rule.id, "u-rule");
  const Strings before = documentRows(*fresh_);
  ZrbString error;
  ASSERT_TRUE(common().deleteRule(rule.id));
  recorder_.clear();
  ASSERT_TRUE(manager_->importObject(document, folderId, error)) << error.str();
  EXPECT_EQ(before, documentRows(*fresh_));
  const int imported = ruleId("<&>");
  EXPECT_NE(rule.id, imported);
  EXPECT_EQ("u-rule", ruleUuid(imported));
  EXPECT_EQ(Strings{"change:0:Rule:" + std::to_string(imported) + ":u-rule"}, events());
}

// An import as new reuses a stored rule unchanged, whatever the document holds, or refuses a
// name that another rule holds; either way nothing is written.
TEST_P(RuleDocumentTest, AStoredRuleIsReusedOrItsNameRefused) {
  const int folderId = folder(0, "Rules");
  seedRule("stored", "u-stored", folderId);
  const ReuseCase cases[] = {
      {"by uuid, another name", "u-stored", "renamed", true, ""},
      {"by name without uuid", "", "stored", true, ""},
      {"name held under another uuid", "u-other", "stored", false, "MA1385:"},
      {"no name at all", "u-fresh", "", false, "RL1910:"},
  };
  for (const ReuseCase& c : cases) {
    const std::string document = makeDocument([&](RepositoryMetadataSerializationContext& context) {
      RepositoryMetadataObject* root = context.createObject("Rule", c.uuid);
      if (!c.name.empty()) root->setProperty("RU_DESC", c.name);
      root->addChild("Fields", context.getObject("Field", "FI_NAME", "NEWFIELD"));
      return root;
    });
    expectReuseOrRefusal(c, document, folderId);
  }
}

// An update rewrites the rule's row and replaces its contents with the document's: the fields,
// metric links and mappings the rule had before are gone.
TEST_P(RuleDocumentTest, AnUpdateReplacesTheContents) {
  const int folderId = folder(0, "Rules");
  const SeededRule source = seedRule("source", "u-source", folderId);
  const std::string document = exportOf("Rule", source.id, "u-source");
  const int target =
      common().insertRule("target", "X", "x", "", "", "someone", "u-target", folderId, "", "");
  ASSERT_TRUE(common().insertRuleField(target, "OLD", "old field"));
  const int oldMetric = common().insertCustomMetric("old metric", "", "", "");
  ASSERT_GT(oldMetric, 0);
  ASSERT_TRUE(common().insertRuleCustomMetric(target, oldMetric, 1));
  ASSERT_TRUE(common().insertCustomMetricFieldMap(target, oldMetric, 1, "OLD", "IN", "I"));
  ZrbString error;
  ASSERT_TRUE(manager_->updateObjectFromImport(target, "Rule", "u-target", document, folderId,
                                               error, nullptr))
      << error.str();
  // The name is the rule's own; the uuid too, since another rule holds the document's.
  EXPECT_EQ(Strings{"target|T|ZIP <> ''|u-target|author"},
            rows("SELECT RU_DESC, RU_TYPE, RU_EXPR, RU_UUID, RU_CRUSR FROM " + table("RULE") +
                     " WHERE RU_ID=?",
                 {target}));
  EXPECT_EQ(
      (Strings{"CITY", "ZIP"}),
      rows("SELECT FI_NAME FROM " + table("RUFIME") + " WHERE RU_ID=? ORDER BY FI_NAME", {target}));
  EXPECT_EQ(
      (Strings{std::to_string(source.completeness) + "|5", std::to_string(source.validity) + "|6"}),
      rows("SELECT CM_ID, RM_SEQ FROM " + table("RUCMME") + " WHERE RU_ID=? ORDER BY CM_ID",
           {target}));
  EXPECT_EQ(3u, rows("SELECT FI_NAME FROM " + table("CMFMAP") + " WHERE RU_ID=?", {target}).size());
}

// includeRule fills the Rule keyed by the rule's id (once per document); a rule without a row
// gives a Rule keyed by an empty RU_ID and nothing else.
TEST_P(RuleDocumentTest, IncludeRuleFillsTheKeyedRule) {
  const SeededRule rule = seedRule("included", "u-inc", 0);
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataExporter exporter(&managerImpl(), -1, "");
  ZrbString error;
  ASSERT_TRUE(exporter.includeRule(rule.id, error)) << error.str();
  ASSERT_TRUE(exporter.includeRule(rule.id, error)) << error.str();
  RepositoryMetadataObject* included = context->getObject("Rule", "RU_ID", std::to_string(rule.id));
  EXPECT_EQ("included", propertyOf(included, "RU_DESC"));
  EXPECT_EQ("u-inc", propertyOf(included, "RU_UUID"));
  EXPECT_EQ(2u, childrenOf(included, "Fields").size());
  EXPECT_EQ(2u, childrenOf(included, "CustomMetrics").size());

  ASSERT_TRUE(exporter.includeRule(999, error)) << error.str();
  RepositoryMetadataObject* missing = context->getObject("Rule", "RU_ID", "");
  EXPECT_EQ("", propertyOf(missing, "RU_ID"));
  EXPECT_EQ("<absent>", propertyOf(missing, "RU_DESC"));
  EXPECT_TRUE(childrenOf(missing, "Fields").empty());
  EXPECT_TRUE(childrenOf(missing, "CustomMetrics").empty());
}

// The dependent-rule import in both uses: what it answers, which id and name it gives, what it
// marks and whether it writes.
TEST_P(RuleDocumentTest, TheDependentRuleImportReusesCreatesOrRefuses) {
  const int folderId = folder(0, "Dependents");
  const SeededRule stored = seedRule("stored", "u-stored", 0);
  enum class Writes { kNothing, kRule };
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> properties;
    int marked;  // TARGETID recorded before, or -1
    bool result;
    // The id given (-2: the new rule's), the name given for a profile.
    int id;
    std::string profileName;
    Writes writes;
    std::string errorSuffix;
  };
  const std::string nonExistent = "Attempt to persist non-existent rule.";
  const Case cases[] = {
      {"marked", {{"RU_DESC", "from doc"}}, 42, true, 42, "from doc", Writes::kNothing, ""},
      {"found by uuid",
       {{"RU_ID", "9"}, {"RU_DESC", "other name"}, {"RU_UUID", "u-stored"}},
       -1,
       true,
       stored.id,
       "stored",
       Writes::kNothing,
       ""},
      {"found by name",
       {{"RU_ID", "9"}, {"RU_DESC", "stored"}, {"RU_UUID", "u-unknown"}},
       -1,
       true,
       stored.id,
       "stored",
       Writes::kNothing,
       ""},
      {"bare object found by name",
       {{"RU_DESC", "stored"}},
       -1,
       true,
       stored.id,
       "stored",
       Writes::kNothing,
       ""},
      {"from a rule row",
       {{"RU_ID", "9"}, {"RU_DESC", "dependent"}, {"RU_UUID", "u-dep"}, {"RU_TYPE", "T"}},
       -1,
       true,
       -2,
       "dependent",
       Writes::kRule,
       ""},
      {"bare object",
       {{"RU_DESC", "ghost"}, {"RU_UUID", "u-ghost"}},
       -1,
       false,
       -1,
       "",
       Writes::kNothing,
       nonExistent},
      {"empty id", {{"RU_ID", ""}}, -1, false, -1, "", Writes::kNothing, nonExistent},
  };
  for (const DependentRuleUse use : {DependentRuleUse::kTask, DependentRuleUse::kProfile}) {
    const bool forProfile = use == DependentRuleUse::kProfile;
    const std::string failure =
        forProfile ? "Error inserting rule for profile: " : "Error inserting rule for task: ";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (forProfile ? " (profile)" : " (task)"));
      RepositoryMetadataSerializationContext* context = managerImpl().context();
      context->reset();
      RepositoryMetadataImporter importer(&managerImpl(), nullptr,
                                          RepositoryMetadataImporter::TargetRule::kNone);
      RepositoryMetadataObject* rule = context->createObject("Rule", "r");
      for (const auto& [name, value] : c.properties) rule->setProperty(name, value);
      RepositoryMetadataObject* field = context->getObject("Field", "FI_NAME", "ZIP");
      rule->addChild("Fields", field);
      if (c.marked >= 0) context->setTargetId(rule, "TARGETID", c.marked);
      const CatalogueSnapshot before = snapshot();
      int id = -1;
      ZrbString name("unset");
      ZrbString error;
      EXPECT_EQ(c.result, importer.importDependentRule(rule, folderId, use, id, &name, error))
          << error.str();
      EXPECT_EQ(c.errorSuffix.empty() ? "" : failure + c.errorSuffix, error.str());
      const int created = ruleId("dependent");
      EXPECT_EQ(c.id == -2 ? created : c.id, id);
      EXPECT_EQ(forProfile && c.result ? c.profileName : "unset", name.str());
      int mark = -1;
      context->getTargetId(rule, "TARGETID", mark);
      const bool marks = c.marked >= 0 || c.writes == Writes::kRule || (forProfile && c.result);
      EXPECT_EQ(marks ? id : -1, mark);
      const CatalogueSnapshot after = snapshot();
      if (c.writes == Writes::kNothing) {
        EXPECT_EQ(before, after) << before.differences(after);
        continue;
      }
      EXPECT_EQ(std::to_string(folderId) + "|u-dep|T",
                rows("SELECT FLDR_ID, RU_UUID, RU_TYPE FROM " + table("RULE") + " WHERE RU_ID=?",
                     {created})
                    .at(0));
      EXPECT_EQ(Strings{"ZIP"},
                rows("SELECT FI_NAME FROM " + table("RUFIME") + " WHERE RU_ID=?", {created}));
      ZrbString markedUuid;
      EXPECT_TRUE(context->getTargetString(rule, "TARGETUUID", markedUuid));
      EXPECT_EQ("u-dep", markedUuid.str());
      ASSERT_TRUE(common().deleteRule(created));
    }
  }
}

// A rule that cannot be stored fails with the store's reason in the use's text; a missing rule
// object with the non-existent text.
TEST_P(RuleDocumentTest, TheDependentRuleImportReportsAFailedInsert) {
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataImporter importer(&managerImpl(), nullptr,
                                      RepositoryMetadataImporter::TargetRule::kNone);
  RepositoryMetadataObject* rule = context->createObject("Rule", "r");
  rule->setProperty("RU_ID", "3");
  rule->setProperty("RU_DESC", "cannot store");
  int id = -1;
  ZrbString error;
  EXPECT_FALSE(
      importer.importDependentRule(nullptr, 0, DependentRuleUse::kProfile, id, nullptr, error));
  EXPECT_EQ("Error inserting rule for profile: Attempt to persist non-existent rule.", error.str());
  const CatalogueSnapshot before = snapshot();
  {
    MovedTable away(*this, "RULE");
    EXPECT_FALSE(
        importer.importDependentRule(rule, 0, DependentRuleUse::kTask, id, nullptr, error));
  }
  EXPECT_TRUE(error.str().starts_with("Error inserting rule for task: ")) << error.str();
  EXPECT_GT(error.str().size(), std::string("Error inserting rule for task: ").size());
  EXPECT_EQ(-1, id);
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
}

// An update settles the uuid by the naming rule (the document's unless another rule holds it; a
// document without one keeps the rule's), takes the document's creator and creation date, and
// tells its decision; id 0 is no rule and changes nothing.
TEST_P(RuleDocumentTest, AnUpdateSettlesTheUuidAndTakesTheCreator) {
  const int folderId = folder(0, "Rules");
  seedRule("holder", "u-held", folderId);
  const int target =
      common().insertRule("target", "X", "x", "", "", "someone", "u-target", folderId, "", "");
  const auto document = [](const std::string& uuid) {
    return makeDocument([&](RepositoryMetadataSerializationContext& context) {
      RepositoryMetadataObject* root = context.createObject("Rule", uuid);
      root->setProperty("RU_DESC", "doc name");
      root->setProperty("RU_CRUSR", "creator x");
      root->setProperty("RU_CRDAT", "45000.25");
      root->addChild("Fields", context.getObject("Field", "FI_NAME", "ZIP"));
      return root;
    });
  };
  struct Case {
    const char* label;
    std::string documentUuid;
    std::string storedUuid;
    std::string line;
  };
  const Case cases[] = {
      {"held by nobody", "u-free", "u-free",
       "Reset 'Rule' UUID to original \"u-free\" from new \"u-target\" on import."},
      {"held by another rule", "u-held", "u-target",
       "Changing 'Rule' UUID from original \"u-held\" to new \"u-target\" on import."},
      {"the rule's own", "u-target", "u-target",
       "Using original 'Rule' UUID \"u-target\" on import."},
      {"none", "", "u-target", "Using original 'Rule' UUID \"u-target\" on import."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh_->exec("UPDATE " + table("RULE") + " SET RU_UUID='u-target' WHERE RU_ID=?", {target});
    auto* sink = new RepositoryActionEventStringImpl();
    ZrbString error;
    EXPECT_TRUE(manager_->updateObjectFromImport(target, "Rule", "u-target",
                                                 document(c.documentUuid), folderId, error, sink))
        << error.str();
    EXPECT_NE(std::string::npos, sink->getText().str().find(c.line)) << sink->getText().str();
    sink->release();
    const Strings stored = rows(
        "SELECT RU_DESC, RU_UUID, RU_CRUSR FROM " + table("RULE") + " WHERE RU_ID=?", {target});
    EXPECT_EQ(Strings{"target|" + c.storedUuid + "|creator x"}, stored);
    EXPECT_DOUBLE_EQ(
        45000.25,
        std::stod(
            rows("SELECT RU_CRDAT FROM " + table("RULE") + " WHERE RU_ID=?", {target}).at(0)));
  }

  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataObject* root = context->createObject("Rule", "u-zero");
  root->setProperty("RU_DESC", "zero");
  auto* rules = new RuleManagerImpl(&managerImpl());
  expectUnchanged([&] {
    ZrbString error;
    EXPECT_TRUE(rules->updateObject(root, 0, "u-zero", folderId, "zero", error)) << error.str();
  });
  rules->release();
}

// A metric without RM_SEQ follows the one before it; a mapping without RM_SEQ takes 0.
TEST_P(RuleDocumentTest, SequencesFollowTheDocument) {
  const std::string document = makeDocument([](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* root = context.createObject("Rule", "u-seq");
    root->setProperty("RU_DESC", "sequenced");
    const auto metric = [&](const std::string& name, const std::string& sequence) {
      RepositoryMetadataObject* m = context.createObject("CustomMetric", "m-" + name);
      m->setProperty("CM_DESC", name);
      if (!sequence.empty()) m->setProperty("RM_SEQ", sequence);
      RepositoryMetadataObject* mapping = context.createObject("CustomMetricFieldMap", "x" + name);
      mapping->setProperty("FI_NAME", "ZIP");
      mapping->setProperty("CM_FLDNM", "IN1");
      mapping->setProperty("CM_TYPE", "I");
      m->addChild("CustomMetricFieldMappings", mapping);
      root->addChild("CustomMetrics", m);
    };
    metric("first", "5");
    metric("second", "");
    return root;
  });
  ZrbString error;
  ASSERT_TRUE(manager_->importObject(document, 0, error)) << error.str();
  const int id = ruleId("sequenced");
  EXPECT_EQ((Strings{"first|5", "second|6"}),
            rows("SELECT C.CM_DESC, R.RM_SEQ FROM " + table("RUCMME") + " R INNER JOIN " +
                     table("CUSTM") + " C ON C.CM_ID=R.CM_ID WHERE R.RU_ID=? ORDER BY C.CM_DESC",
                 {id}));
  EXPECT_EQ(
      (Strings{"0|ZIP|IN1|I", "0|ZIP|IN1|I"}),
      rows("SELECT RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE FROM " + table("CMFMAP") + " WHERE RU_ID=?",
           {id}));
}

// Two rules of one document that use one metric: exported, each rule's metric is its own object
// with its own sequence and mappings; imported, each rule gets only its own mappings, also from a
// document whose rules share one metric object (as earlier exports wrote them).
TEST_P(RuleDocumentTest, RulesSharingAMetricKeepTheirMappingsApart) {
  const int shared = seedMetric("shared", {{"IN1", "I"}, {"OUT1", "O"}});
  common().insertMetadataField("ZIP", "postal code");
  common().insertMetadataField("CITY", "city name");
  const auto seed = [&](const std::string& name, int sequence, const std::string& field,
                        const std::string& metricField, const std::string& type) {
    const int id = common().insertRule(name, "T", "", "", "", "u", "u-" + name, 0, "", "");
    EXPECT_TRUE(common().insertRuleCustomMetric(id, shared, sequence));
    EXPECT_TRUE(
        common().insertCustomMetricFieldMap(id, shared, sequence, field, metricField, type));
    return id;
  };
  const int first = seed("first", 3, "ZIP", "IN1", "I");
  const int second = seed("second", 7, "CITY", "OUT1", "O");
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataExporter exporter(&managerImpl(), -1, "");
  ZrbString error;
  ASSERT_TRUE(exporter.includeRule(first, error)) << error.str();
  ASSERT_TRUE(exporter.includeRule(second, error)) << error.str();
  RepositoryMetadataObject* firstRule = context->getObject("Rule", "RU_ID", std::to_string(first));
  RepositoryMetadataObject* secondRule =
      context->getObject("Rule", "RU_ID", std::to_string(second));
  const auto firstMetrics = childrenOf(firstRule, "CustomMetrics");
  const auto secondMetrics = childrenOf(secondRule, "CustomMetrics");
  ASSERT_EQ(1u, firstMetrics.size());
  ASSERT_EQ(1u, secondMetrics.size());
  EXPECT_NE(firstMetrics[0], secondMetrics[0]);
  const Strings mapping{"RU_ID", "RM_SEQ", "FI_NAME", "CM_FLDNM"};
  EXPECT_EQ("3", propertyOf(firstMetrics[0], "RM_SEQ"));
  EXPECT_EQ(Strings{std::to_string(first) + "|3|ZIP|IN1"},
            listed(firstMetrics[0], "CustomMetricFieldMappings", mapping));
  EXPECT_EQ("7", propertyOf(secondMetrics[0], "RM_SEQ"));
  EXPECT_EQ(Strings{std::to_string(second) + "|7|CITY|OUT1"},
            listed(secondMetrics[0], "CustomMetricFieldMappings", mapping));
  EXPECT_EQ(2u, childrenOf(firstMetrics[0], "Fields").size());

  // The earlier form: one metric object in both rules, holding both rules' mappings.
  RepositoryMetadataObject* sharedMetric = context->createObject("CustomMetric", "one-object");
  sharedMetric->setProperty("CM_DESC", "shared");
  for (RepositoryMetadataObject* rule : {firstRule, secondRule}) {
    for (RepositoryMetadataObject* own :
         childrenOf(childrenOf(rule, "CustomMetrics")[0], "CustomMetricFieldMappings"))
      sharedMetric->addChild("CustomMetricFieldMappings", own);
  }
  RepositoryMetadataObject* oldFirst = context->createObject("Rule", "u-old-first");
  RepositoryMetadataObject* oldSecond = context->createObject("Rule", "u-old-second");
  for (auto [rule, id, name] :
       {std::tuple{oldFirst, first, "old first"}, std::tuple{oldSecond, second, "old second"}}) {
    rule->setProperty("RU_ID", std::to_string(id));
    rule->setProperty("RU_DESC", name);
    rule->setProperty("RU_UUID", std::string("u-") + name);
    rule->addChild("CustomMetrics", sharedMetric);
  }

  RepositoryMetadataImporter importer(&managerImpl(), nullptr,
                                      RepositoryMetadataImporter::TargetRule::kNone);
  ASSERT_TRUE(common().deleteRule(first));
  ASSERT_TRUE(common().deleteRule(second));
  const auto mappingsOf = [&](int id) {
    return rows("SELECT RM_SEQ, FI_NAME, CM_FLDNM, CM_TYPE FROM " + table("CMFMAP") +
                    " WHERE RU_ID=? AND CM_ID=?",
                {id, shared});
  };
  for (RepositoryMetadataObject* rule : {firstRule, secondRule, oldFirst, oldSecond}) {
    int id = -1;
    ASSERT_TRUE(importer.importDependentRule(rule, 0, DependentRuleUse::kTask, id, nullptr, error))
        << error.str();
    const bool isFirst = rule == firstRule || rule == oldFirst;
    EXPECT_EQ(isFirst ? Strings{"3|ZIP|IN1|I"} : Strings{"7|CITY|OUT1|O"}, mappingsOf(id))
        << propertyOf(rule, "RU_DESC");
  }
}

// Documents that cannot be imported whole are refused with their text and change nothing.
TEST_P(RuleDocumentTest, HostileRuleDocumentsChangeNothing) {
  enum class Damage {
    kNamelessField,
    kBadSequence,
    kNamelessMetric,
    kFieldTwice,
    kMetricTwice,
    kRefusedMapping
  };
  const auto document = [](Damage damage) {
    return makeDocument([&](RepositoryMetadataSerializationContext& context) {
      RepositoryMetadataObject* root = context.createObject("Rule", "u-hostile");
      root->setProperty("RU_ID", "1");
      root->setProperty("RU_DESC", "hostile");
      root->addChild("Fields", context.getObject("Field", "FI_NAME", "ZIP"));
      const auto metric = [&](const std::string& name) {
        RepositoryMetadataObject* m = context.createObject("CustomMetric", "");
        if (!name.empty()) m->setProperty("CM_DESC", name);
        root->addChild("CustomMetrics", m);
        return m;
      };
      RepositoryMetadataObject* m = metric("hm");
      m->setProperty("RM_SEQ", damage == Damage::kBadSequence ? "abc" : "1");
      for (const char* field : {"ZIP", "CITY"}) {
        RepositoryMetadataObject* mapping = context.createObject("CustomMetricFieldMap", field);
        mapping->setProperty("RU_ID", "1");
        mapping->setProperty("FI_NAME", field);
        mapping->setProperty("CM_FLDNM", "IN1");
        m->addChild("CustomMetricFieldMappings", mapping);
      }
      switch (damage) {
        case Damage::kNamelessField: {
          RepositoryMetadataObject* field = context.createObject("Field", "nameless");
          field->setProperty("FI_DESC", "no name");
          root->addChild("Fields", field);
          break;
        }
        case Damage::kNamelessMetric:
          metric("");
          break;
        case Damage::kFieldTwice:
          for (int i = 0; i < 2; ++i) {
            RepositoryMetadataObject* field =
                context.createObject("Field", "new" + std::to_string(i));
            field->setProperty("FI_NAME", "NEWFIELD");
            root->addChild("Fields", field);
          }
          break;
        case Damage::kMetricTwice:
          metric("hm");
          break;
        case Damage::kBadSequence:
        case Damage::kRefusedMapping:
          break;
      }
      return root;
    });
  };
  struct Case {
    const char* label;
    Damage damage;
    std::string errorStart;
  };
  const Case cases[] = {
      {"a field without FI_NAME", Damage::kNamelessField, "RL1901:"},
      {"RM_SEQ abc", Damage::kBadSequence, "RL1851:"},
      {"a metric without CM_DESC", Damage::kNamelessMetric, "RL1901:"},
      {"a new field listed twice", Damage::kFieldTwice, "Error adding field to rule: MA924:"},
      {"a metric listed twice", Damage::kMetricTwice,
       "Error mapping custom metric to Rule: MA1356:"},
      {"the second mapping refused", Damage::kRefusedMapping,
       "Error creating field mapping for custom metric: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string reason;
    if (c.damage == Damage::kRefusedMapping) {
      ASSERT_TRUE(refuseStatements(dataAccess(), "CMFMAP", StoreStatementKind::kInsert, &reason,
                                   "NEW.FI_NAME = 'CITY'"))
          << reason;
    }
    expectUnchanged([&] {
      ZrbString error;
      EXPECT_FALSE(manager_->importObject(document(c.damage), 0, error));
      EXPECT_TRUE(error.str().starts_with(c.errorStart)) << error.str();
    });
    if (c.damage == Damage::kRefusedMapping) {
      ASSERT_TRUE(allowStatements(dataAccess(), "CMFMAP", StoreStatementKind::kInsert, &reason))
          << reason;
    }
  }
}

// The rule and custom metric documents this library wrote when these kinds first travelled still
// import, with every row they carry.
TEST_P(RuleDocumentTest, KeptDocumentsStillImport) {
  const auto kept = [](const std::string& name) {
    std::ifstream file(std::string(ZR_TEST_DOCUMENTS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  ZrbString error;
  ASSERT_TRUE(manager_->importObject(kept("rule.xml"), 0, error)) << error.str();
  ASSERT_TRUE(manager_->importObject(kept("custom_metric.xml"), 0, error)) << error.str();
  const int id = ruleId("Kept rule 'R1' <&>");
  EXPECT_EQ("2f6c1d3e-6b1a-4c55-9a57-rule00000001", ruleUuid(id));
  EXPECT_EQ(
      (Strings{"CITY", "ZIP"}),
      rows("SELECT FI_NAME FROM " + table("RUFIME") + " WHERE RU_ID=? ORDER BY FI_NAME", {id}));
  EXPECT_EQ((Strings{"completeness|5", "validity|6"}),
            rows("SELECT C.CM_DESC, R.RM_SEQ FROM " + table("RUCMME") + " R INNER JOIN " +
                     table("CUSTM") + " C ON C.CM_ID=R.CM_ID WHERE R.RU_ID=? ORDER BY C.CM_DESC",
                 {id}));
  EXPECT_EQ((Strings{"5|CITY|RAW|NULL", "5|ZIP|IN1|I", "6|ZIP|IN1|I"}),
            rows("SELECT RM_SEQ, FI_NAME, CM_FLDNM, COALESCE(CM_TYPE, 'NULL') FROM " +
                     table("CMFMAP") + " WHERE RU_ID=? ORDER BY RM_SEQ, FI_NAME",
                 {id}));
  EXPECT_EQ((Strings{"<&>|I", "RAW|NULL"}),
            rows("SELECT F.CM_FLDNM, COALESCE(F.CM_TYPE, 'NULL') FROM " + table("CMFLD") +
                     " F INNER JOIN " + table("CUSTM") +
                     " C ON C.CM_ID=F.CM_ID WHERE C.CM_DESC=? ORDER BY F.CM_FLDNM",
                 {ZrbString("Kept metric 50% \"x\"")}));
}

// A rule document whose one field, ZIP, is the last object of the text, declared in another
// encoding, the field's description replaced by description (bytes of that encoding).
std::string ruleDocumentIn(const std::string& encoding, const std::string& description) {
  std::string text = makeDocument([](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* root = context.createObject("Rule", "u-encoded");
    root->setProperty("RU_DESC", "encoded");
    RepositoryMetadataObject* field = context.createObject("Field", "zip");
    field->setProperty("FI_NAME", "ZIP");
    field->setProperty("FI_DESC", "@");
    root->addChild("Fields", field);
    return root;
  });
  const std::string utf8 = "encoding=\"UTF-8\"";
  const size_t declared = text.find(utf8);
  const size_t marker = text.find('@');
  EXPECT_TRUE(declared != std::string::npos && marker != std::string::npos);
  if (declared == std::string::npos || marker == std::string::npos) return "";
  text.replace(marker, 1, description);
  return text.replace(declared, utf8.size(), "encoding=\"" + encoding + "\"");
}

// The same windows-1252 document with the byte 0x81, which that encoding leaves undefined, at
// offset at of the text, inside the description.
std::string ruleDocumentWithUndefinedByteAt(size_t at) {
  const std::string marked = ruleDocumentIn("windows-1252", "@");
  const size_t start = marked.find('@');
  EXPECT_LT(start, at);
  if (start >= at) return "";
  return ruleDocumentIn("windows-1252",
                        std::string(at - start, 'x') + "\x81" + std::string(1000, 'y'));
}

// The stream reader stops at a byte the declared encoding does not define: every route refuses
// such a document whole, with RL1720 and the parser's reason, wherever the byte falls against the
// slices the parser is fed, and no row changes. A byte the encoding defines is read (0x80 is the
// euro sign in windows-1252).
TEST_P(RuleDocumentTest, ADocumentBrokenByItsEncodingIsRefusedByEveryRoute) {
  const int folderId = folder(0, "Rules");
  const int target =
      common().insertRule("target", "X", "x", "", "", "someone", "u-target", folderId, "", "");
  ASSERT_GT(target, 0);
  const struct {
    const char* label;
    std::string document;
    const char* reason;  // a part of the error text
  } broken[] = {
      {"0x81 in windows-1252", ruleDocumentIn("windows-1252", std::string("postal") + '\x81'),
       "0x81"},
      {"UTF-7 that does not decode", ruleDocumentIn("UTF-7", "postal +AGEA- code"), "conversion"},
      {"0x81 ending a slice", ruleDocumentWithUndefinedByteAt(3 + kXmlStreamSliceBytes), "0x81"},
      {"0x81 starting a slice", ruleDocumentWithUndefinedByteAt(4 + kXmlStreamSliceBytes), "0x81"},
  };
  const struct {
    const char* label;
    std::function<bool(const std::string& document, ZrbString& error)> call;
  } routes[] = {
      {"import",
       [&](const std::string& document, ZrbString& error) {
         return manager_->importObject(document, folderId, error);
       }},
      {"import at a path",
       [&](const std::string& document, ZrbString& error) {
         return manager_->importObjectAtPath("Rules/at a path", document, error);
       }},
      {"update from an import",
       [&](const std::string& document, ZrbString& error) {
         return manager_->updateObjectFromImport(target, "Rule", "u-target", document, folderId,
                                                 error, nullptr);
       }},
  };
  for (const auto& route : routes) {
    for (const auto& c : broken) {
      SCOPED_TRACE(std::string(route.label) + ": " + c.label);
      expectUnchanged([&] {
        ZrbString error;
        EXPECT_FALSE(route.call(c.document, error));
        EXPECT_TRUE(error.startsWith("RL1720:")) << error.str();
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error.str();
      });
    }
  }
  ZrbString error;
  ASSERT_TRUE(manager_->importObjectAtPath(
      "Rules/euro", ruleDocumentIn("windows-1252", std::string("postal") + '\x80'), error))
      << error.str();
  EXPECT_EQ(Strings{"postal\xE2\x82\xAC"},
            rows("SELECT FI_DESC FROM " + table("MFLD") + " WHERE FI_NAME='ZIP'"));
  EXPECT_EQ(Strings{"ZIP"},
            rows("SELECT FI_NAME FROM " + table("RUFIME") + " WHERE RU_ID=?", {ruleId("euro")}));
}

// A rule document with an element past the attribute bound is refused by an import at a path
// whatever its bytes and its declaration say, the shapes an earlier look-through let through
// among them, and nothing changes; at the bound each one whose declaration names the encoding of
// its bytes is imported.
TEST_P(RuleDocumentTest, TheAttributeBoundHoldsInEveryEncoding) {
  folder(0, "Rules");
  // The document with n attributes on its root element (its own among them), under another
  // declaration.
  std::string uuid;
  const auto document = [&uuid](const std::string& declaration, size_t n) {
    std::string text = rootDocument("Rule", uuid, {{"RU_DESC", "bound"}});
    const size_t body = text.find("?>") + 2;
    const size_t root = text.find('<', body);
    const std::string tag = text.substr(root, text.find('>', root) - root);
    size_t own = 0;
    for (size_t at = tag.find("=\""); at != std::string::npos; at = tag.find("=\"", at + 1)) ++own;
    text.insert(text.find_first_of(" >", root), xmlAttributes(n - own));
    return text.replace(0, body, declaration);
  };
  int imported = 0;
  for (const XmlShape& shape : xmlOutsideShapes()) {
    SCOPED_TRACE(shape.label);
    uuid = std::string("u-bound-") + shape.label;
    expectUnchanged([&] {
      ZrbString error;
      EXPECT_FALSE(manager_->importObjectAtPath(
          "Rules/over", shape.write(document(shape.declaration, kXmlMaxAttributesPerElement + 1)),
          error));
      EXPECT_TRUE(error.startsWith("RL1720:")) << error.str();
      if (shape.reads) {
        EXPECT_NE(std::string::npos, error.find("more than 1000 attributes")) << error.str();
      }
    });
    ZrbString error;
    const std::string name = "at the bound " + std::to_string(imported);
    EXPECT_EQ(manager_->importObjectAtPath(
                  "Rules/" + name,
                  shape.write(document(shape.declaration, kXmlMaxAttributesPerElement)), error),
              shape.reads)
        << error.str();
    if (shape.reads) {
      EXPECT_GT(ruleId(name), 0);
      ++imported;
    }
  }
}

// A rule's fields are checked against the field catalogue by name and its mappings against the
// ones the import wrote: a known field is attached without being added again, a new one is added
// once, a field listed twice is attached once, a new name listed twice is refused (nothing
// written), and a mapping listed twice goes in once. The links number on from the largest RF_SEQ
// of every rule, in the document's order.
TEST_P(RuleDocumentTest, FieldsAndMappingsAreWrittenOnce) {
  ASSERT_TRUE(common().insertMetadataField("KNOWN", "kept description"));
  // More names than one lookup of the catalogue takes, the known one last.
  std::vector<std::string> many = {"NEWONE"};
  for (int n = 1; n <= 240; ++n) many.push_back("MANY" + std::to_string(n));
  many.push_back("KNOWN");
  struct Case {
    const char* label;
    std::vector<std::string> fields;
    int mappingCopies;
    bool imported;
    Strings catalogue;  // MFLD rows FI_NAME|FI_DESC after the import (the cases run in turn)
    std::vector<std::string> links;  // the rule's RUFIME names in RF_SEQ order
    size_t mappings;
  };
  const Case cases[] = {
      {"known and new field",
       {"KNOWN", "NEWONE"},
       1,
       true,
       {"KNOWN|kept description", "NEWONE|from document"},
       {"KNOWN", "NEWONE"},
       1},
      {"mapping listed twice",
       {"KNOWN"},
       2,
       true,
       {"KNOWN|kept description", "NEWONE|from document"},
       {"KNOWN"},
       1},
      {"field listed twice",
       {"NEWONE", "KNOWN", "NEWONE"},
       1,
       true,
       {"KNOWN|kept description", "NEWONE|from document"},
       {"NEWONE", "KNOWN"},
       1},
      {"new name listed twice",
       {"TWICE", "TWICE"},
       1,
       false,
       {"KNOWN|kept description", "NEWONE|from document"},
       {},
       0},
      {"more fields than one lookup reads",
       many,
       1,
       true,
       {"KNOWN|kept description", "NEWONE|from document"},
       many,
       1},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "fields-" + std::to_string(++round);
    const std::string document = makeDocument([&](RepositoryMetadataSerializationContext& context) {
      RepositoryMetadataObject* root = context.createObject("Rule", "u-" + name);
      root->setProperty("RU_DESC", name);
      int index = 0;
      for (const std::string& field : c.fields) {
        RepositoryMetadataObject* object =
            context.createObject("Field", "f-" + name + std::to_string(++index));
        object->setProperty("FI_NAME", field);
        object->setProperty("FI_DESC", "from document");
        root->addChild("Fields", object);
      }
      RepositoryMetadataObject* metric = context.createObject("CustomMetric", "m-" + name);
      metric->setProperty("CM_DESC", "metric " + name);
      for (int copy = 0; copy < c.mappingCopies; ++copy) {
        RepositoryMetadataObject* mapping =
            context.createObject("CustomMetricFieldMap", "x-" + name + std::to_string(copy));
        mapping->setProperty("FI_NAME", c.fields.front());
        mapping->setProperty("CM_FLDNM", "IN1");
        mapping->setProperty("CM_TYPE", "I");
        metric->addChild("CustomMetricFieldMappings", mapping);
      }
      root->addChild("CustomMetrics", metric);
      return root;
    });
    const Strings largest = rows("SELECT COALESCE(MAX(RF_SEQ), 0) FROM " + table("RUFIME"));
    ASSERT_EQ(1u, largest.size());
    Strings links;
    for (const std::string& link : c.links) {
      links.push_back(
          link + "|" +
          std::to_string(std::stoi(largest.front()) + 1 + static_cast<int>(links.size())));
    }
    ZrbString error;
    EXPECT_EQ(c.imported, manager_->importObject(document, 0, error)) << error.str();
    EXPECT_EQ(c.catalogue, rows("SELECT FI_NAME, FI_DESC FROM " + table("MFLD") +
                                " WHERE FI_NAME IN ('KNOWN','NEWONE','TWICE') ORDER BY FI_NAME"));
    const int id = ruleId(name);
    EXPECT_EQ(c.imported, id != -1);
    EXPECT_EQ(links, rows("SELECT FI_NAME, RF_SEQ FROM " + table("RUFIME") +
                              " WHERE RU_ID=? ORDER BY RF_SEQ",
                          {id}));
    EXPECT_EQ(c.mappings,
              rows("SELECT FI_NAME FROM " + table("CMFMAP") + " WHERE RU_ID=?", {id}).size());
  }
}

// Two repository objects on the same place import rules at the same time, on two threads, every
// rule listing the same names new to the field catalogue and one of its own: every import
// succeeds, the catalogue holds each name once and every rule has all its fields.
TEST_P(RuleDocumentTest, RulesImportedAtOnceShareTheirNewFields) {
  constexpr int kRulesEach = 6;
  const std::vector<std::string> shared = {"SHARED1", "SHARED2", "SHARED3", "SHARED4", "SHARED5"};
  const auto documentOf = [&](const std::string& name) {
    return makeDocument([&](RepositoryMetadataSerializationContext& context) {
      RepositoryMetadataObject* root = context.createObject("Rule", "u-" + name);
      root->setProperty("RU_DESC", name);
      int index = 0;
      for (const std::string& field :
           {shared[0], shared[1], shared[2], shared[3], shared[4], "OWN-" + name}) {
        RepositoryMetadataObject* object =
            context.createObject("Field", "f-" + name + std::to_string(++index));
        object->setProperty("FI_NAME", field);
        object->setProperty("FI_DESC", "from " + name);
        root->addChild("Fields", object);
      }
      return root;
    });
  };
  std::vector<std::string> names[2];
  std::vector<std::string> documents[2];
  for (int side = 0; side < 2; ++side) {
    for (int n = 0; n < kRulesEach; ++n) {
      names[side].push_back("raced-" + std::to_string(side) + "-" + std::to_string(n));
      documents[side].push_back(documentOf(names[side].back()));
    }
  }
  Repository* other =
      fresh_->engine() == RepositoryEngine::kSqliteFile
          ? fresh_->admin().openFileRepository(fresh_->file(), false)
          : fresh_->admin().openRepository(fresh_->connection(), fresh_->owner(), false);
  ASSERT_NE(other, nullptr) << fresh_->admin().getErrorMessage().str();
  ZrReleasePtr<Repository> otherRepository(other);
  ZrReleasePtr<RepositoryImportExportManager> otherManager(other->getImportExportManager());
  ASSERT_NE(otherManager, nullptr);
  RepositoryImportExportManager* managers[2] = {manager_.get(), otherManager.get()};
  std::vector<std::string> failures[2];
  std::latch start(2);
  const auto importAll = [&](int side) {
    start.arrive_and_wait();
    for (const std::string& document : documents[side]) {
      ZrbString error;
      if (!managers[side]->importObject(document, 0, error)) failures[side].push_back(error.str());
    }
  };
  std::thread second(importAll, 1);
  importAll(0);
  second.join();
  EXPECT_EQ(std::vector<std::string>{}, failures[0]);
  EXPECT_EQ(std::vector<std::string>{}, failures[1]);
  EXPECT_EQ(shared, rows("SELECT FI_NAME FROM " + table("MFLD") +
                         " WHERE FI_NAME LIKE 'SHARED%' ORDER BY FI_NAME"));
  for (const std::vector<std::string>& side : names) {
    for (const std::string& name : side) {
      SCOPED_TRACE(name);
      Strings expected = shared;
      expected.push_back("OWN-" + name);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected,
                rows("SELECT FI_NAME FROM " + table("RUFIME") + " WHERE RU_ID=? ORDER BY FI_NAME",
                     {ruleId(name)}));
    }
  }
}

// A rule document whose comment begins as a long-text reference does imports and exports again
// with that comment as written, on every route to the repository (the file opened directly and
// through the connection library, and PostgreSQL): never as another owner's long text, and never
// emptied by a reference to a missing one.
TEST_P(RuleDocumentTest, ACommentThatBeginsAsAReferenceTravelsAsWritten) {
  std::vector<ReleasedObject<Repository>> opened;
  int route = 0;
  for (Repository* on : fresh_->routes(&opened)) {
    SCOPED_TRACE(testing::Message() << "route " << ++route);
    ZrReleasePtr<RepositoryImportExportManager> manager(on->getImportExportManager());
    ZrReleasePtr<RepositoryFolderManager> folders(on->getFolderManager());
    ASSERT_TRUE(manager != nullptr && folders != nullptr);
    const std::string folder = "Forged" + std::to_string(route);
    int folderId = -1;
    ASSERT_TRUE(folders->createFolder(0, folder, folderId));
    // Another owner's long text.
    ZrbString reference;
    ZrbString error;
    ASSERT_TRUE(on->writeBigString(
        ZrbString(std::string(static_cast<size_t>(on->getMaxTextLength()) + 1, 's')), &reference,
        &error))
        << error.str();
    const std::string texts[] = {reference.str(), "_~_zorvanexRef_424242_~_", "_~_zorvanexRef_",
                                 "_~_zorvanexRef_<&> \\ x"};
    int made = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      const std::string name = "forged" + std::to_string(route) + "-" + std::to_string(++made);
      const std::string document =
          makeDocument([&](RepositoryMetadataSerializationContext& context) {
            RepositoryMetadataObject* root = context.createObject("Rule", folder + "-" + name);
            root->setProperty("RU_DESC", name);
            root->setProperty("RU_COMM", text);
            root->addChild("Fields", context.getObject("Field", "FI_NAME", "ZIP"));
            return root;
          });
      ASSERT_TRUE(manager->importObjectAtPath(folder + "/" + name, document, error)) << error.str();
      ZrbString exported;
      ASSERT_TRUE(manager->exportObjectByPath(folder + "/" + name, "Rule", exported, error))
          << error.str();
      ReadDocument again(exported.str());
      ASSERT_NE(again.root(), nullptr);
      EXPECT_EQ(propertyOf(again.root(), "RU_COMM"), text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RuleDocumentTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace

namespace {

// The id and uuid of the one row of a table (RU_ID, RU_UUID or CM_ID, CM_UUID).
std::pair<int, std::string> onlyRow(FreshRepository& repository, const std::string& table,
                                    const std::string& id, const std::string& uuid) {
  const Strings found =
      repository.rows("SELECT " + id + ", " + uuid + " FROM " + repository.table(table));
  EXPECT_EQ(1u, found.size()) << table;
  if (found.empty()) return {-1, ""};
  const size_t bar = found[0].find('|');
  return {std::stoi(found[0].substr(0, bar)), found[0].substr(bar + 1)};
}

// One object's document journey: exported from a SQLite file, imported into PostgreSQL, exported
// from there, imported into a fresh file; the rows of the three and the two documents compared.
void travel(RoundTrip& trip, const std::string& type, const std::string& table,
            const std::string& idColumn, const std::string& uuidColumn,
            const std::set<std::string>& ownProperties) {
  const bool travelled = trip.run(
      [&](FreshRepository& from, std::string& document) {
        const auto [id, uuid] = onlyRow(from, table, idColumn, uuidColumn);
        ZrReleasePtr<RepositoryImportExportManager> manager(
            from.repository()->getImportExportManager());
        ZrbString target;
        ZrbString error;
        const bool exported = manager->exportObject(id, type, uuid, target, error, nullptr);
        EXPECT_TRUE(exported) << error.str();
        document = target.str();
        return exported;
      },
      RoundTrip::importAsNew());
  ASSERT_TRUE(travelled);
  EXPECT_EQ(documentRows(trip.source()), documentRows(trip.server()));
  EXPECT_EQ(documentRows(trip.source()), documentRows(trip.target()));
  EXPECT_EQ(canonicalDocument(trip.firstDocument(), ownProperties),
            canonicalDocument(trip.secondDocument(), ownProperties));
}

// A rule with two fields (one new to the field catalogue) and two custom metrics with fields and
// mappings travels with its rows, its uuid and its name exactly.
TEST(RoundTripRuleTest, ARuleTravelsFileToServerToFile) {
  std::string skipReason;
  std::unique_ptr<RoundTrip> trip = RoundTrip::create(&skipReason);
  if (trip == nullptr) GTEST_SKIP() << skipReason;
  RuleSeeds(trip->source()).rule("R'; DROP TABLE RULE;--", "u-trip", 0);
  travel(*trip, "Rule", "RULE", "RU_ID", "RU_UUID",
         {"RU_ID", "CM_ID", "RU_CRDAT", "RU_EDDAT", "RU_USER", "RU_CRUSR", "RF_SEQ"});
  for (FreshRepository* repository : {&trip->server(), &trip->target()}) {
    EXPECT_EQ(Strings{"R'; DROP TABLE RULE;--|u-trip"},
              repository->rows("SELECT RU_DESC, RU_UUID FROM " + repository->table("RULE")));
  }
}

// A custom metric with fields with and without a type travels with its rows and its name exactly
// (each repository gives it a uuid of its own).
TEST(RoundTripCustomMetricTest, AMetricTravelsFileToServerToFile) {
  std::string skipReason;
  std::unique_ptr<RoundTrip> trip = RoundTrip::create(&skipReason);
  if (trip == nullptr) GTEST_SKIP() << skipReason;
  RuleSeeds(trip->source()).metric("50% \"x\"", {{"<&>", "I"}, {"RAW", "-"}, {"OUT1", "O"}});
  travel(*trip, "CustomMetric", "CUSTM", "CM_ID", "CM_UUID", {"CM_ID", "CM_UUID"});
  for (FreshRepository* repository : {&trip->server(), &trip->target()}) {
    EXPECT_EQ(Strings{"50% \"x\""},
              repository->rows("SELECT CM_DESC FROM " + repository->table("CUSTM")));
    EXPECT_EQ((Strings{"<&>|I", "OUT1|O", "RAW|NULL"}),
              repository->rows("SELECT CM_FLDNM, COALESCE(CM_TYPE, 'NULL') FROM " +
                               repository->table("CMFLD") + " ORDER BY CM_FLDNM"));
  }
}

}  // namespace
