// Custom metrics as documents: the export writes the CUSTM row and its fields; an import reuses
// the metric stored under the document's uuid (or, without one, its name) and otherwise creates
// one with its fields; the metrics of another object's document are found or created by name.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/metadata_handler.h"
#include "services/object_managers.h"
#include "tests/services/rule_documents_fixture.h"
#include "tests/support/store_fault_injection.h"

namespace {

using CustomMetricDocumentsTest = RuleDocumentsTest;

// A custom metric document built in code: root named uuid with CM_DESC name and the given fields
// (name, type; "-" leaves CM_TYPE out).
std::string metricDocument(const std::string& uuid, const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& fields) {
  return makeDocument([&](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* root = context.createObject("CustomMetric", uuid);
    if (!name.empty()) root->setProperty("CM_DESC", name);
    root->setProperty("CM_PREXP", "p");
    root->setProperty("CM_EXP", "e");
    root->setProperty("CM_POSTXP", "q");
    for (const auto& [field, type] : fields) {
      RepositoryMetadataObject* child = context.createObject("CustomMetricField", field + type);
      child->setProperty("CM_FLDNM", field);
      if (type != "-") child->setProperty("CM_TYPE", type);
      root->addChild("Fields", child);
    }
    return root;
  });
}

TEST_P(CustomMetricDocumentsTest, AnExportWritesTheRowAndItsFields) {
  const int id = seedMetric("50% \"x\"", {{"IN1", "I"}, {"RAW", "-"}});
  const std::string uuid = metricUuid(id);
  ReadDocument document(exportOf("CustomMetric", id, uuid));
  RepositoryMetadataObject* root = document.root();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("CustomMetric", root->getTypeName().str());
  EXPECT_EQ(uuid, root->getName().str());
  std::string exported;
  for (const char* column : {"CM_ID", "CM_DESC", "CM_PREXP", "CM_EXP", "CM_POSTXP", "CM_UUID"})
    exported += (exported.empty() ? "" : "|") + propertyOf(root, column);
  EXPECT_EQ(std::to_string(id) + "|50% \"x\"|pre 50% \"x\"|exp 50% \"x\"|post|" + uuid, exported);
  // A NULL type travels as an empty property.
  EXPECT_EQ((Strings{"IN1|I", "RAW|"}), listed(root, "Fields", {"CM_FLDNM", "CM_TYPE"}));
}

// A new metric gets a uuid of the store's own and the document's fields, an empty type stored
// as none and a field listed twice once.
TEST_P(CustomMetricDocumentsTest, AnImportCreatesTheMetricWithItsFields) {
  recorder_.clear();
  ZrbString error;
  ASSERT_TRUE(manager_->importObject(
      metricDocument("doc-uuid", "<&>", {{"IN1", "I"}, {"RAW", "-"}, {"RAW", ""}, {"IN1", "O"}}), 0,
      error))
      << error.str();
  const Strings stored = rows("SELECT CM_ID, CM_PREXP, CM_EXP, CM_POSTXP, CM_UUID FROM " +
                                  table("CUSTM") + " WHERE CM_DESC=?",
                              {ZrbString("<&>")});
  ASSERT_EQ(1u, stored.size());
  const std::string id = stored[0].substr(0, stored[0].find('|'));
  EXPECT_EQ(id + "|p|e|q|", stored[0].substr(0, stored[0].rfind('|') + 1));
  EXPECT_EQ(std::string::npos, stored[0].find("doc-uuid"));
  EXPECT_EQ((Strings{"IN1|I", "IN1|O", "RAW|NULL"}),
            rows("SELECT CM_FLDNM, COALESCE(CM_TYPE, 'NULL') FROM " + table("CMFLD") +
                     " WHERE CM_ID=? ORDER BY CM_FLDNM, CM_TYPE",
                 {std::stoi(id)}));
  EXPECT_EQ(Strings{}, events());
}

// Reuse and refusal: whatever the outcome, a stored metric is left as it was.
TEST_P(CustomMetricDocumentsTest, AStoredMetricIsReusedOrItsNameRefused) {
  const int id = seedMetric("stored", {{"IN1", "I"}});
  const std::string uuid = metricUuid(id);
  const ReuseCase cases[] = {
      {"by uuid, another name", uuid, "renamed", true, ""},
      {"by name without uuid", "", "stored", true, ""},
      {"name held under another uuid", "other-uuid", "stored", false, "MA1356:"},
      {"no name at all", "fresh-uuid", "", false, "RL1910:"},
  };
  for (const ReuseCase& c : cases)
    expectReuseOrRefusal(c, metricDocument(c.uuid, c.name, {{"NEW", "O"}}), 0);
}

// The metrics another object's document lists: found by CM_DESC (new fields added), created when
// unknown, reused when marked, and "not found" without a name.
TEST_P(CustomMetricDocumentsTest, FindOrCreateByName) {
  const int stored = seedMetric("stored", {{"IN1", "I"}});
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataImporter importer(&managerImpl(), nullptr,
                                      RepositoryMetadataImporter::TargetRule::kNone);
  const auto metric = [&](const std::string& name, const std::string& field) {
    RepositoryMetadataObject* object = context->createObject("CustomMetric", "m-" + name);
    if (!name.empty()) object->setProperty("CM_DESC", name);
    RepositoryMetadataObject* child = context->createObject("CustomMetricField", "f-" + name);
    child->setProperty("CM_FLDNM", field);
    child->setProperty("CM_TYPE", "O");
    object->addChild("Fields", child);
    return object;
  };
  ZrbString error;
  int id = -7;
  RepositoryMetadataObject* found = metric("stored", "OUT9");
  ASSERT_TRUE(importer.findOrCreateCustomMetric(found, id, error)) << error.str();
  EXPECT_EQ(stored, id);
  EXPECT_EQ((Strings{"IN1|I", "OUT9|O"}), rows("SELECT CM_FLDNM, CM_TYPE FROM " + table("CMFLD") +
                                                   " WHERE CM_ID=? ORDER BY CM_FLDNM",
                                               {stored}));

  int created = -1;
  ASSERT_TRUE(importer.findOrCreateCustomMetric(metric("brand new", "X"), created, error))
      << error.str();
  EXPECT_GT(created, stored);
  EXPECT_EQ(Strings{"X|O"},
            rows("SELECT CM_FLDNM, CM_TYPE FROM " + table("CMFLD") + " WHERE CM_ID=?", {created}));

  // Marked by the first call: nothing is looked up again.
  const CatalogueSnapshot before = snapshot();
  int again = -1;
  ASSERT_TRUE(importer.findOrCreateCustomMetric(found, again, error));
  EXPECT_EQ(stored, again);

  // No name lists no metric: "not found", nothing written.
  int nameless = 5;
  ASSERT_TRUE(importer.findOrCreateCustomMetric(metric("", "Y"), nameless, error));
  EXPECT_EQ(-1, nameless);
  EXPECT_EQ(before, snapshot());
}

// A metric without a uuid is one object of a document however often it is exported into it, its
// fields written once.
TEST_P(CustomMetricDocumentsTest, AMetricWithoutUuidIsOneObjectPerDocument) {
  const int id = seedMetric("plain", {{"IN1", "I"}, {"OUT1", "O"}});
  fresh_->exec("UPDATE " + table("CUSTM") + " SET CM_UUID=NULL WHERE CM_ID=?", {id});
  const int withUuid = seedMetric("named", {{"IN1", "I"}});
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataExporter exporter(&managerImpl(), -1, "");
  RepositoryMetadataObject* first = context->createObject("Rule", "a");
  RepositoryMetadataObject* second = context->createObject("Rule", "b");
  ZrbString error;
  ASSERT_TRUE(exporter.exportCustomMetrics(first, id, error)) << error.str();
  ASSERT_TRUE(exporter.exportCustomMetrics(second, id, error)) << error.str();
  const auto inFirst = childrenOf(first, "CustomMetrics");
  const auto inSecond = childrenOf(second, "CustomMetrics");
  ASSERT_EQ(1u, inFirst.size());
  ASSERT_EQ(1u, inSecond.size());
  EXPECT_EQ(inFirst[0], inSecond[0]);
  EXPECT_EQ((Strings{"IN1|I", "OUT1|O"}), listed(inFirst[0], "Fields", {"CM_FLDNM", "CM_TYPE"}));

  // One with a uuid is named by it.
  ASSERT_TRUE(exporter.exportCustomMetrics(first, withUuid, error));
  const auto both = childrenOf(first, "CustomMetrics");
  ASSERT_EQ(2u, both.size());
  EXPECT_EQ(metricUuid(withUuid), both[1]->getName().str());
}

// Documents that cannot be imported whole are refused with their text and change nothing; an
// update through the manager cannot reach a custom metric (the object catalogue has no such type).
TEST_P(CustomMetricDocumentsTest, HostileDocumentsChangeNothing) {
  const int stored = seedMetric("stored", {{"IN1", "I"}});
  const std::string nameless = makeDocument([](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* root = context.createObject("CustomMetric", "u-nameless-field");
    root->setProperty("CM_DESC", "with a nameless field");
    RepositoryMetadataObject* field = context.createObject("CustomMetricField", "f");
    field->setProperty("CM_TYPE", "I");
    root->addChild("Fields", field);
    return root;
  });
  struct Case {
    const char* label;
    std::function<bool(ZrbString&)> act;
    std::string errorStart;
  };
  const Case cases[] = {
      {"a field without CM_FLDNM",
       [&](ZrbString& error) { return manager_->importObject(nameless, 0, error); }, "RL1901:"},
      {"the second field refused",
       [&](ZrbString& error) {
         return manager_->importObject(
             metricDocument("u-refused", "refused", {{"IN1", "I"}, {"OUT1", "O"}}), 0, error);
       },
       "Error creating field for custom metric: "},
      {"an update through the manager",
       [&](ZrbString& error) {
         return manager_->updateObjectFromImport(
             stored, "CustomMetric", metricUuid(stored),
             metricDocument(metricUuid(stored), "stored", {{"OUT1", "O"}}), 0, error, nullptr);
       },
       "The CustomMetric object with id=" + std::to_string(stored)},
  };
  std::string reason;
  ASSERT_TRUE(refuseStatements(dataAccess(), "CMFLD", StoreStatementKind::kInsert, &reason,
                               "NEW.CM_FLDNM = 'OUT1'"))
      << reason;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectUnchanged([&] {
      ZrbString error;
      EXPECT_FALSE(c.act(error));
      EXPECT_TRUE(error.str().starts_with(c.errorStart)) << error.str();
    });
  }
}

// The type manager's update (reached by a caller that knows the metric): the name by the naming
// rule, the document's expressions, the document's fields in place of the metric's; id 0 is no
// metric and changes nothing.
TEST_P(CustomMetricDocumentsTest, AnUpdateRewritesTheMetricAndItsFields) {
  const int id = seedMetric("stored", {{"IN1", "I"}, {"RAW", "-"}});
  const std::string uuid = metricUuid(id);
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  ZrbString error;
  RepositoryMetadataObject* root =
      context->deserialize(metricDocument(uuid, "doc name", {{"OUT9", "O"}}), error);
  ASSERT_NE(nullptr, root) << error.str();
  auto* metrics = new CustomMetricManagerImpl(&managerImpl());
  expectUnchanged([&] { EXPECT_TRUE(metrics->updateObject(root, 0, uuid, 0, "stored", error)); });
  context->setTargetId(root, "TARGETID", id);
  EXPECT_TRUE(metrics->updateObject(root, id, uuid, 0, "stored", error)) << error.str();
  metrics->release();
  EXPECT_EQ(Strings{"stored|p|e|q|" + uuid},
            rows("SELECT CM_DESC, CM_PREXP, CM_EXP, CM_POSTXP, CM_UUID FROM " + table("CUSTM") +
                     " WHERE CM_ID=?",
                 {id}));
  EXPECT_EQ(Strings{"OUT9|O"},
            rows("SELECT CM_FLDNM, CM_TYPE FROM " + table("CMFLD") + " WHERE CM_ID=?", {id}));
}

INSTANTIATE_TEST_SUITE_P(Engines, CustomMetricDocumentsTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
