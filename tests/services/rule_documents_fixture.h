#ifndef ZORVANEX_TESTS_SERVICES_RULE_DOCUMENTS_FIXTURE_H_
#define ZORVANEX_TESTS_SERVICES_RULE_DOCUMENTS_FIXTURE_H_

// Rules and custom metrics seeded through the common store, exported and imported through the
// import/export manager, and documents read back for inspection.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/services/import_export_fixture.h"
#include "zorvanex/zr_common_store.h"

using Strings = std::vector<std::string>;

// A property's text, "<absent>" when the object has none.
inline std::string propertyOf(RepositoryMetadataObject* object, const std::string& name) {
  ZrbString value;
  return object->getProperty(name, value) ? value.str() : std::string("<absent>");
}

// The children of a list, in order (none for an absent list).
inline std::vector<RepositoryMetadataObject*> childrenOf(RepositoryMetadataObject* parent,
                                                         const std::string& list) {
  std::vector<RepositoryMetadataObject*> out;
  ZrReleasePtr<RepositoryMetadataObjectList> walk(parent->getChildList(list));
  while (walk != nullptr && walk->next()) out.push_back(walk->current());
  return out;
}

// The given properties of each child of a list, '|' between values, one string per child.
inline Strings listed(RepositoryMetadataObject* parent, const std::string& list,
                      const Strings& properties) {
  Strings out;
  for (RepositoryMetadataObject* child : childrenOf(parent, list)) {
    std::string line;
    for (const std::string& property : properties)
      line += (line.empty() ? "" : "|") + propertyOf(child, property);
    out.push_back(line);
  }
  return out;
}

// A document read into a context of its own, for inspection.
class ReadDocument {
 public:
  explicit ReadDocument(const std::string& text)
      : context_(createRepositoryMetadataSerializationContext()) {
    ZrbString error;
    root_ = context_->deserialize(text, error);
    EXPECT_NE(nullptr, root_) << error.str();
  }
  ~ReadDocument() { context_->release(); }
  ReadDocument(const ReadDocument&) = delete;
  ReadDocument& operator=(const ReadDocument&) = delete;
  RepositoryMetadataObject* root() const { return root_; }

 private:
  RepositoryMetadataSerializationContext* context_;
  RepositoryMetadataObject* root_ = nullptr;
};

// Rules and metrics seeded through a repository's common store.
class RuleSeeds {
 public:
  explicit RuleSeeds(FreshRepository& repository)
      : repository_(repository), common_(repository.repository()->getCommonDataAccess()) {
    EXPECT_NE(nullptr, common_);
  }
  CommonRepositoryDataAccess& common() { return *common_; }

  // A custom metric with fields (name, type; a null type for "-"); its id.
  int metric(const std::string& name,
             const std::vector<std::pair<std::string, std::string>>& fields) {
    const int id = common().insertCustomMetric(name, "pre " + name, "exp " + name, "post");
    EXPECT_GT(id, 0) << name;
    for (const auto& [field, type] : fields) {
      EXPECT_TRUE(
          common().insertCustomMetricField(id, field, type == "-" ? ZrbString() : ZrbString(type)))
          << field;
    }
    return id;
  }

  // The metric of that name, seeded when the repository has none.
  int existingMetric(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
    const Strings found = repository_.rows(
        "SELECT CM_ID FROM " + repository_.table("CUSTM") + " WHERE CM_DESC=?", {ZrbString(name)});
    return found.empty() ? metric(name, fields) : std::stoi(found[0]);
  }

  struct Rule {
    int id = -1;
    int completeness = -1;
    int validity = -1;
  };

  // A rule with two fields (ZIP known to the field catalogue before, CITY new to it) and two
  // custom metrics with fields and mappings, at sequences 5 and 6.
  Rule rule(const std::string& name, const std::string& uuid, int folderId) {
    Rule seeded;
    common().insertMetadataField("ZIP", "postal code");
    seeded.id = common().insertRule(name, "T", "ZIP <> ''", "grp", "meta", "author", uuid, folderId,
                                    "comment of " + name, "Display " + name);
    EXPECT_GT(seeded.id, 0) << name;
    EXPECT_TRUE(common().insertRuleField(seeded.id, "ZIP", "postal code"));
    EXPECT_TRUE(common().insertRuleField(seeded.id, "CITY", "city name"));
    seeded.completeness = existingMetric("completeness", {{"IN1", "I"}, {"RAW", "-"}});
    seeded.validity = existingMetric("validity", {{"IN1", "I"}, {"OUT1", "O"}});
    EXPECT_TRUE(common().insertRuleCustomMetric(seeded.id, seeded.completeness, 5));
    EXPECT_TRUE(common().insertRuleCustomMetric(seeded.id, seeded.validity, 6));
    EXPECT_TRUE(
        common().insertCustomMetricFieldMap(seeded.id, seeded.completeness, 5, "ZIP", "IN1", "I"));
    EXPECT_TRUE(common().insertCustomMetricFieldMap(seeded.id, seeded.completeness, 5, "CITY",
                                                    "RAW", ZrbString()));
    EXPECT_TRUE(
        common().insertCustomMetricFieldMap(seeded.id, seeded.validity, 6, "ZIP", "IN1", "I"));
    return seeded;
  }

 private:
  FreshRepository& repository_;
  ZrReleasePtr<CommonRepositoryDataAccess> common_;
};

// The rows rule and custom metric documents carry, each repository's own ids, the uuids the store
// makes and the stamps shown as "*".
inline Strings documentRows(FreshRepository& repository) {
  Strings out;
  const auto add = [&](std::string_view key, std::initializer_list<std::string_view> starred) {
    for (const std::string& row : normalisedRows(repository, key, starred))
      out.push_back(std::string(key) + ":" + row);
  };
  add("RULE", {"RU_ID", "RU_CRDAT", "RU_EDDAT", "RU_USER", "RU_CRUSR"});
  add("RUFIME", {"RU_ID", "RF_SEQ"});
  add("MFLD", {});
  add("RUCMME", {"RU_ID", "CM_ID"});
  add("CMFMAP", {"RU_ID", "CM_ID"});
  add("CUSTM", {"CM_ID", "CM_UUID"});
  add("CMFLD", {"CM_ID"});
  return out;
}

// A rule or custom metric document as text without what each repository gives of its own: every
// object's type, its properties (those in ignored left out) and its lists, each list's children
// in a sorted order (some lists are read in no set order), from the root down.
inline std::string canonicalDocument(const std::string& text,
                                     const std::set<std::string>& ignored) {
  ReadDocument document(text);
  if (document.root() == nullptr) return "";
  const std::function<std::string(RepositoryMetadataObject*, const std::string&)> dump =
      [&](RepositoryMetadataObject* object, const std::string& indent) {
        std::string out = indent + object->getTypeName().str() + "\n";
        for (const char* property :
             {"RU_ID",     "RU_DESC", "RU_TYPE", "RU_EXPR",  "RU_GROUP", "RU_META",  "RU_CRDAT",
              "RU_EDDAT",  "RU_USER", "RU_UUID", "FLDR_ID",  "RU_CRUSR", "RU_COMM",  "RU_DISP",
              "FI_NAME",   "FI_DESC", "RF_SEQ",  "CM_ID",    "CM_DESC",  "CM_PREXP", "CM_EXP",
              "CM_POSTXP", "CM_UUID", "RM_SEQ",  "CM_FLDNM", "CM_TYPE"}) {
          ZrbString value;
          if (ignored.count(property) == 0 && object->getProperty(property, value))
            out += indent + "  " + property + "=" + value.str() + "\n";
        }
        for (const char* list : {"Fields", "CustomMetrics", "CustomMetricFieldMappings"}) {
          Strings children;
          for (RepositoryMetadataObject* child : childrenOf(object, list))
            children.push_back(dump(child, indent + "    "));
          std::sort(children.begin(), children.end());
          for (const std::string& child : children) out += indent + "  [" + list + "]\n" + child;
        }
        return out;
      };
  return dump(document.root(), "");
}

class RuleDocumentsTest : public ImportExportTest {
 protected:
  void SetUp() override {
    ImportExportTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    seeds_ = std::make_unique<RuleSeeds>(*fresh_);
  }

  using SeededRule = RuleSeeds::Rule;
  CommonRepositoryDataAccess& common() { return seeds_->common(); }
  int seedMetric(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& fields) {
    return seeds_->metric(name, fields);
  }
  SeededRule seedRule(const std::string& name, const std::string& uuid, int folderId) {
    return seeds_->rule(name, uuid, folderId);
  }

  // The CUSTM uuid of a metric.
  std::string metricUuid(int id) {
    return rows("SELECT CM_UUID FROM " + table("CUSTM") + " WHERE CM_ID=?", {id}).at(0);
  }

  std::string exportOf(const std::string& type, int id, const std::string& uuid,
                       RepositoryActionEvent* sink = nullptr) {
    ZrbString target;
    ZrbString error;
    EXPECT_TRUE(manager_->exportObject(id, type, uuid, target, error, sink)) << error.str();
    return target.str();
  }

  // Runs act; the catalogue and the events must be as they were before.
  void expectUnchanged(const std::function<void()>& act) {
    const CatalogueSnapshot before = snapshot();
    recorder_.clear();
    act();
    const CatalogueSnapshot after = snapshot();
    EXPECT_EQ(before, after) << before.differences(after);
    EXPECT_EQ(Strings{}, events());
  }

  // An import as new of a document that a stored object answers: reused (true) or refused with
  // a text starting errorStart; either way the catalogue and the events stay as they were.
  struct ReuseCase {
    const char* label;
    std::string uuid;
    std::string name;
    bool imported;
    std::string errorStart;
  };
  void expectReuseOrRefusal(const ReuseCase& c, const std::string& document, int folderId) {
    SCOPED_TRACE(c.label);
    expectUnchanged([&] {
      ZrbString error;
      EXPECT_EQ(c.imported, manager_->importObject(document, folderId, error)) << error.str();
      EXPECT_TRUE(error.str().starts_with(c.errorStart)) << error.str();
    });
  }

  std::unique_ptr<RuleSeeds> seeds_;
};

#endif  // ZORVANEX_TESTS_SERVICES_RULE_DOCUMENTS_FIXTURE_H_
