// Rules as documents: the export writes the RULE row, its fields, its custom metrics (one object
// per rule) with their fields and mappings; an import reuses a stored rule or inserts it and
// fills it; includeRule brings a rule into another object's document; the dependent-rule import
// of task and profile-job documents reuses or creates the rule a document refers to.

#include "services/rule_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/metadata_handler.h"
#include "tests/services/rule_documents_fixture.h"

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

// A rule deleted after its export comes back from the document with the same rows, under the
// document's uuid, its metrics and field names reused.
TEST_P(RuleDocumentTest, AnExportedRuleImportsBackWithTheSameRows) {
  const int folderId = folder(0, "Rules");
  const SeededRule rule = seedRule("<&>", "u-rule", folderId);
  const std::string document = exportOf("Rule", rule.id, "u-rule");
  const Strings before = ruleRows();
  ZrbString error;
  ASSERT_TRUE(common().deleteRule(rule.id));
  recorder_.clear();
  ASSERT_TRUE(manager_->importObject(document, folderId, error)) << error.str();
  EXPECT_EQ(before, ruleRows());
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

// An update rewrites the rule's row and replaces its contents with the document's.
TEST_P(RuleDocumentTest, AnUpdateReplacesTheContents) {
  const int folderId = folder(0, "Rules");
  const SeededRule source = seedRule("source", "u-source", folderId);
  const std::string document = exportOf("Rule", source.id, "u-source");
  const int target =
      common().insertRule("target", "X", "x", "", "", "someone", "u-target", folderId, "", "");
  ASSERT_TRUE(common().insertRuleField(target, "OLD", "old field"));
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
  RepositoryMetadataExporter exporter(&managerImpl(), &repository(), -1, "");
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
      RepositoryMetadataImporter importer(&managerImpl(), &repository(), nullptr,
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
  RepositoryMetadataImporter importer(&managerImpl(), &repository(), nullptr,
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

INSTANTIATE_TEST_SUITE_P(Engines, RuleDocumentTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
