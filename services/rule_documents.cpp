// Rules as documents: a RULE row with its fields (RUFIME over the field catalogue MFLD), its
// custom metrics (RUCMME over CUSTM, each with its fields) and the mapping of each metric's fields
// to the rule's fields (CMFMAP). The same export and import serve a rule on its own and a rule
// inside a task or profile-job document.

#include "services/rule_documents.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "platform/reposres/zr_name_rules.h"
#include "platform/sys/np_osinf.h"
#include "services/import_export_owner.h"
#include "services/object_managers.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zrb_date.h"

namespace {

constexpr const char* kRule = "Rule";
const ZrbString kTargetId("TARGETID");

// A column's text; a NULL, or a column the row does not have, reads as empty.
ZrbString textOf(ReposDataAccessCursor& row, int column) {
  if (column < 0 || row.isNull(column)) return ZrbString("");
  return row.getString(column);
}

// Adds the FI_NAME of every row of rows (null: a query that failed) to names; false when there
// are no rows to read or a step fails.
bool readFieldNames(ReposDataAccessCursor* rows, std::unordered_set<std::string>& names) {
  const int nameColumn = rows != nullptr ? cursorColumn(*rows, "FI_NAME") : -1;
  return rows != nullptr && readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
           names.insert(textOf(row, nameColumn).str());
           return true;
         });
}

// The text of the mappings' and fields' CM_TYPE as the document gives it: empty is none, as a
// NULL column is exported empty.
ZrbString optionalText(RepositoryMetadataObject* object, const char* property) {
  ZrbString value;
  object->getProperty(ZrbString(property), value);
  if (value.isEmpty()) value.setNull();
  return value;
}

// The rule of a lookup's first row: its RU_ID (-1 without a row), RU_UUID and RU_DESC.
struct StoredRule {
  int id = -1;
  ZrbString uuid;
  ZrbString name;
  bool readFailed = false;  // the lookup failed (the data access keeps why); id is -1
};

// keyed: the lookup had a name or uuid to search by, so no cursor means its query failed.
StoredRule firstRule(ReposDataAccessCursor* rules, bool keyed) {
  StoredRule found;
  const int step = lookupStep(rules, keyed);
  found.readFailed = step == kReposCursorError;
  if (step != kReposCursorRow) return found;
  const int idColumn = cursorColumn(*rules, "RU_ID");
  if (idColumn >= 0) found.id = rules->getInt(idColumn);
  found.uuid = textOf(*rules, cursorColumn(*rules, "RU_UUID"));
  found.name = textOf(*rules, cursorColumn(*rules, "RU_DESC"));
  return found;
}

// The RULE columns a document gives for a rule to be stored (empty when absent).
struct DocumentRule {
  ZrbString name{""};
  ZrbString type{""};
  ZrbString expression{""};
  ZrbString group{""};
  ZrbString metadata{""};
  ZrbString uuid{""};
  ZrbString comment{""};
  ZrbString displayName{""};

  explicit DocumentRule(RepositoryMetadataObject* rule) {
    RepositoryMetadataImporter::readProperties(rule, {{"RU_DESC", &name},
                                                      {"RU_TYPE", &type},
                                                      {"RU_EXPR", &expression},
                                                      {"RU_GROUP", &group},
                                                      {"RU_META", &metadata},
                                                      {"RU_UUID", &uuid},
                                                      {"RU_COMM", &comment},
                                                      {"RU_DISP", &displayName}});
  }
  // A new rule of these columns under name and uuid in folder; its id, -1 or 0 when refused.
  int insert(CommonRDAImpl& store, const ZrbString& storedName, const ZrbString& storedUuid,
             int folder) const {
    return store.insertRule(storedName, type, expression, group, metadata, getCurrentUserName(),
                            storedUuid, folder, comment, displayName);
  }
};

// Why insertRule gave no id: the name another rule holds, else the store's reason.
ZrbString ruleInsertFailure(CommonRDAImpl& store, const ZrbString& name) {
  return refusalText(&store, hasRow(store.findRule(-1, name, ZrbString(""))), ZRMSG_MA_RULE_EXISTS);
}

}  // namespace

// ---- Export ----

bool RepositoryMetadataExporter::exportRule(RepositoryMetadataObject* ruleObject,
                                            ZrbString& error) {
  if (ruleObject == nullptr) return false;
  objectUuid_ = ruleObject->getName();
  ZrbString name("");
  ruleObject->getProperty(ZrbString("RU_DESC"), name);
  if (!requireCommonStore("export of a rule", error)) return false;
  {
    const ZrReleasePtr<ReposDataAccessCursor> rule(
        commonStore()->findRule(objectId_, name, objectUuid_));
    if (rule == nullptr) {
      const ZrbString text = zrbStringFormat(
          "Unable to export rule, object not found with name=\"%s\" id=%d", name, objectId_);
      ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
      return fail(error, text);
    }
    const int step = rule->next();
    if (step == kReposCursorError) return failRead(error);
    if (step == kReposCursorRow) {
      setRowProperties(ruleObject, *rule);
      const int idColumn = cursorColumn(*rule, "RU_ID");
      if (idColumn >= 0) objectId_ = rule->getInt(idColumn);
    }
  }
  return exportRuleContents(ruleObject, error);
}

bool RepositoryMetadataExporter::exportRuleContents(RepositoryMetadataObject* ruleObject,
                                                    ZrbString& error) {
  return exportRuleFields(ruleObject, objectId_, error) &&
         exportRuleCustomMetrics(ruleObject, error);
}

bool RepositoryMetadataExporter::exportRuleRoot(RepositoryMetadataObject* root, ZrbString& error) {
  const int requested = objectId_;
  if (!exportRule(root, error)) return false;
  // A rule without a row is not exported as an empty document: nothing of it was found.
  ZrbString id;
  if (root->getProperty(ZrbString("RU_ID"), id) && !id.isEmpty()) return true;
  ZrbString name("");
  root->getProperty(ZrbString("RU_DESC"), name);
  const ZrbString text = zrbStringFormat(
      "Unable to export rule, object not found with name=\"%s\" id=%d", name, requested);
  ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
  return fail(error, text);
}

bool RepositoryMetadataExporter::exportRuleFields(RepositoryMetadataObject* ruleObject, int ruleId,
                                                  ZrbString& error) {
  if (ruleObject == nullptr || commonStore() == nullptr) return true;
  const ZrReleasePtr<ReposDataAccessCursor> fields(readRuleFields(ruleId));
  if (fields == nullptr) {
    const ZrbString text = zrbStringFormat("Unable to find fields for rule id=%d", objectId_);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    // A list that cannot be read is no empty list: the rule would be exported in part.
    context()->addMessage(3, text);
    return failRead(error);
  }
  const int nameColumn = cursorColumn(*fields, "FI_NAME");
  const ZrbString list("Fields");
  for (int step; (step = fields->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    const ZrbString fieldName = textOf(*fields, nameColumn);
    // Keyed by name: a field of several rules of one document is written once.
    RepositoryMetadataObject* field =
        context()->getObject(ZrbString("Field"), ZrbString("FI_NAME"), fieldName);
    if (field == nullptr) continue;
    setRowProperties(field, *fields);
    ruleObject->addChild(list, field);
    context()->addMessage(
        3, zrbStringFormat("Including field in rule export, field name=%S", fieldName));
  }
  return true;
}

bool RepositoryMetadataExporter::exportRuleCustomMetrics(RepositoryMetadataObject* ruleObject,
                                                         ZrbString& error) {
  if (ruleObject == nullptr || commonStore() == nullptr) return true;
  const ZrbString list("CustomMetrics");
  // A rule object filled before (one rule met twice in a document) has its metrics already.
  if (const ZrReleasePtr<RepositoryMetadataObjectList> exported(ruleObject->getChildList(list));
      exported != nullptr) {
    return true;
  }
  const ZrReleasePtr<ReposDataAccessCursor> metrics(readRuleCustomMetrics(objectId_));
  if (metrics == nullptr) {
    const ZrbString text =
        zrbStringFormat("Unable to find custom metrics for rule id=%d", objectId_);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    // A list that cannot be read is no empty list: the rule would be exported in part.
    context()->addMessage(3, text);
    return failRead(error);
  }
  const int idColumn = cursorColumn(*metrics, "CM_ID");
  const int nameColumn = cursorColumn(*metrics, "CM_DESC");
  const bool hasUuid = cursorColumn(*metrics, "CM_UUID") >= 0;
  bool result = true;
  for (int step; (step = metrics->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    // Each rule's metric is an object of its own, so that two rules of one document that use
    // one metric keep their own sequence and mappings apart.
    RepositoryMetadataObject* metric =
        context()->createObject(ZrbString("CustomMetric"), zrbGetUUID());
    if (metric == nullptr) continue;
    setRowProperties(metric, *metrics);
    if (!hasUuid) metric->setProperty(ZrbString("CM_UUID"), ZrbString(""));
    ruleObject->addChild(list, metric);
    context()->addMessage(3, zrbStringFormat("Including custom metric in rule export, name=%S",
                                             textOf(*metrics, nameColumn)));
    const int metricId = idColumn >= 0 ? metrics->getInt(idColumn) : -1;
    if (!exportCustomMetricFields(metric, metricId, error) ||
        !exportCustomMetricFieldMappings(metric, metricId, error)) {
      result = false;
    }
  }
  return result;
}

bool RepositoryMetadataExporter::exportCustomMetricFieldMappings(
    RepositoryMetadataObject* customMetric, int customMetricId, ZrbString& error) {
  if (customMetric == nullptr) return false;
  if (commonStore() == nullptr) return true;
  const ZrReleasePtr<ReposDataAccessCursor> mappings(
      readCustomMetricFieldMap(objectId_, customMetricId));
  if (mappings == nullptr) {
    const ZrbString text =
        zrbStringFormat("Unable to find field mappings for custom metric=%d and rule id=%d",
                        customMetricId, objectId_);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    // A list that cannot be read is no empty list: the rule would be exported in part.
    context()->addMessage(3, text);
    return failRead(error);
  }
  const ZrbString list("CustomMetricFieldMappings");
  for (int step; (step = mappings->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    RepositoryMetadataObject* mapping =
        context()->createObject(ZrbString("CustomMetricFieldMap"), zrbGetUUID());
    if (mapping == nullptr) continue;
    setRowProperties(mapping, *mappings);
    customMetric->addChild(list, mapping);
  }
  return true;
}

bool RepositoryMetadataExporter::includeRule(int ruleId, ZrbString& error) {
  // The rule's columns by name, a later row overwriting an earlier one.
  std::vector<std::pair<ZrbString, ZrbString>> columns;
  if (commonStore() != nullptr) {
    const ZrReleasePtr<ReposDataAccessCursor> rule(readRule(ruleId));
    if (rule != nullptr && !readEveryRow(*rule, [&](ReposDataAccessCursor& row) {
          columns.clear();
          for (int column = 0; column < row.getNumCols(); ++column) {
            columns.emplace_back(row.getColName(column), textOf(row, column));
          }
          return true;
        })) {
      return failRead(error);
    }
  }
  const auto valueOf = [&](std::string_view name) {
    for (const auto& [column, value] : columns) {
      if (column.compare(name, false) == 0) return value;
    }
    return ZrbString("");
  };
  const ZrbString idText = valueOf("RU_ID");
  RepositoryMetadataObject* rule =
      context()->getObject(ZrbString(kRule), ZrbString("RU_ID"), idText);
  if (rule == nullptr) return true;
  // Included before in this document: in place with its contents.
  ZrbString included;
  if (rule->getProperty(ZrbString("RU_DESC"), included)) return true;
  if (columns.empty()) rule->setProperty(ZrbString("RU_ID"), ZrbString(""));
  for (const auto& [column, value] : columns) rule->setProperty(column, value);
  const ZrbString name = valueOf("RU_DESC");
  if (!name.isEmpty()) {
    context()->addMessage(2, zrbStringFormat("Including rule \"%S\" with task", name));
  }
  RepositoryMetadataExporter* exporter = ruleExporter(idText.asInt(), valueOf("RU_UUID"));
  if (exporter == nullptr) return fail(error, ZrbString("Unable to create rule export."));
  // The row read above is in the object already: only the rule's contents are read. A rule
  // without a row has none.
  const bool result = columns.empty() || exporter->exportRuleContents(rule, error);
  RepositoryMetadataExporter::release(exporter);
  return result;
}

// ---- Import ----

RuleImporter::RuleImporter(ImportExportOwner* owner, RepositoryMetadataObject* source)
    : RepositoryMetadataImporter(owner, source) {}

bool RuleImporter::importContents(int /*folderId*/, ZrbString& error) {
  if (source_ == nullptr) return false;
  if (!requireCommonStore("import of a rule", error)) return false;
  if (targetId_ < 1) {
    return fail(error, zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                       ZRMSG_RL_IMPORT_NO_TARGET, source_->getTypeName(),
                                       source_->getName()));
  }
  if (!created_ && !commonStore()->clearRule(targetId_)) {
    return fail(error, zrbStringFormat("Error clearing existing rule: %s",
                                       storeFailureText(commonStore())));
  }
  cleared_ = true;
  writtenMappings_.clear();
  readMappings_.clear();
  return importRuleFields(source_, error) && importRuleCustomMetrics(source_, error);
}

bool RuleImporter::importRuleFields(RepositoryMetadataObject* source, ZrbString& error) {
  if (ZrReleasePtr<RepositoryMetadataObjectList> fields(source->getChildList(ZrbString("Fields")));
      fields == nullptr) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No rule fields found to import.");
    return true;
  }
  // The field catalogue as it was before the walk, for the names the rule lists: a new name
  // listed twice fails at the second. The names are looked up together, a block of them per
  // query; the catalogue as a whole is never read, as it grows with every rule of the repository.
  // A lookup has names, so no cursor means its query failed.
  std::unordered_set<std::string> catalogue;
  std::unordered_set<std::string> listed;
  std::vector<ZrbString> names;
  if (!forEachChild(source, "Fields", "Field", error, [&](RepositoryMetadataObject* field) {
        ZrbString name("");
        readProperties(field, {{"FI_NAME", &name}});
        if (!name.isEmpty() && listed.insert(name.str()).second) names.push_back(name);
        return true;
      })) {
    return false;
  }
  const auto readCatalogue = [&](std::span<const ZrbString> named) {
    constexpr size_t kNamesPerLookup = 200;
    for (size_t at = 0; at < named.size(); at += kNamesPerLookup) {
      const ZrReleasePtr<ReposDataAccessCursor> known(commonStore()->getMetadataFieldsNamed(
          named.subspan(at, std::min(kNamesPerLookup, named.size() - at))));
      if (!readFieldNames(known.get(), catalogue)) return false;
    }
    return true;
  };
  const auto readFailed = [&] {
    return fail(error, zrbStringFormat("Error reading the field catalogue for Rule import: %s",
                                       storeFailureText(commonStore())));
  };
  if (!readCatalogue(names)) return readFailed();
  // Inside the import's transaction the missing names are locked, as insertMetadataField locks
  // each before its count, and read again: what is still missing then is missing for every writer
  // of these names, and each such field costs its one INSERT.
  std::vector<ZrbString> missing;
  for (const ZrbString& name : names) {
    if (catalogue.count(name.str()) == 0) missing.push_back(name);
  }
  const bool locked = !missing.empty() && commonStore()->lockMetadataFieldNames(missing);
  if (locked && !readCatalogue(missing)) return readFailed();
  // The rule's links as the walk leaves them and the sequence the next one takes: read once for
  // all the fields (the importer emptied the rule, so it starts with none) and kept up to date
  // through the walk, so each field costs its one INSERT.
  std::unordered_set<std::string> attached;
  if (!cleared_) {
    const ZrReleasePtr<ReposDataAccessCursor> links(commonStore()->getRuleFields(targetId_));
    if (!readFieldNames(links.get(), attached)) {
      return fail(error, zrbStringFormat("Error adding field mapping to rule: %s",
                                         storeFailureText(commonStore())));
    }
  }
  int lastSequence = -1;
  // The names this walk stored: one listed again is counted by insertMetadataField, which refuses
  // it as a field that exists.
  std::unordered_set<std::string> created;
  return forEachChild(source, "Fields", "Field", error, [&](RepositoryMetadataObject* field) {
    ZrbString name("");
    ZrbString description("");
    readProperties(field, {{"FI_NAME", &name}, {"FI_DESC", &description}});
    if (name.isEmpty()) {
      return fail(error, zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                         ZRMSG_RL_IMPORT_CHILD_WITHOUT_VALUE, field->getTypeName(),
                                         field->getName(), "Fields", source->getTypeName(),
                                         source->getName(), "FI_NAME"));
    }
    if (catalogue.count(name.str()) == 0) {
      context()->addMessage(2, zrbStringFormat("Creating field \"%s\" for Rule import.", name));
      const bool unlisted = locked && created.insert(name.str()).second;
      if (!(unlisted ? commonStore()->insertLockedMetadataField(name, description)
                     : commonStore()->insertMetadataField(name, description))) {
        const bool known = hasRow(commonStore()->getMetadataFields(name));
        return fail(error,
                    zrbStringFormat("Error adding field to rule: %s",
                                    refusalText(commonStore(), known, ZRMSG_MA_FIELD_EXISTS)));
      }
    }
    if (attached.count(name.str()) != 0) return true;
    if ((lastSequence < 0 && !commonStore()->lastRuleFieldSequence(&lastSequence)) ||
        !commonStore()->insertRuleFieldLink(targetId_, name, lastSequence + 1)) {
      return fail(error, zrbStringFormat("Error adding field mapping to rule: %s",
                                         storeFailureText(commonStore())));
    }
    ++lastSequence;
    attached.insert(name.str());
    return true;
  });
}

bool RuleImporter::importRuleCustomMetrics(RepositoryMetadataObject* source, ZrbString& error) {
  if (ZrReleasePtr<RepositoryMetadataObjectList> metrics(
          source->getChildList(ZrbString("CustomMetrics")));
      metrics == nullptr) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No rule custom metrics found to import.");
    return true;
  }
  // Whether the rule has the metric already (the store refuses a second link); a read that
  // failed tells no duplicate, so the refusal carries the data access's reason.
  const auto linked = [&](int metricId) {
    const ZrReleasePtr<ReposDataAccessCursor> links(commonStore()->getRuleCustomMetrics(targetId_));
    const int idColumn = links != nullptr ? cursorColumn(*links, "CM_ID") : -1;
    if (idColumn < 0) return false;
    bool found = false;
    readEveryRow(*links, [&](ReposDataAccessCursor& row) {
      found = row.getInt(idColumn) == metricId;
      return !found;
    });
    return found;
  };
  int sequence = 1;
  return forEachChild(
      source, "CustomMetrics", "CustomMetric", error, [&](RepositoryMetadataObject* metric) {
        // A metric met first here has its fields imported by findOrCreateCustomMetric; one
        // resolved before in this document gets them checked again below.
        int resolved = -1;
        context()->getTargetId(metric, kTargetId, resolved);
        int id = -1;
        if (!findOrCreateCustomMetric(metric, id, error)) return false;
        if (id < 0) {
          return fail(error,
                      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                      ZRMSG_RL_IMPORT_CHILD_WITHOUT_VALUE, metric->getTypeName(),
                                      metric->getName(), "CustomMetrics", source->getTypeName(),
                                      source->getName(), "CM_DESC"));
        }
        ZrbString name("");
        readProperties(metric, {{"RM_SEQ", &sequence}, {"CM_DESC", &name}});
        context()->setTargetId(metric, kTargetId, id);
        if (!commonStore()->insertRuleCustomMetric(targetId_, id, sequence)) {
          const ZrbString text =
              zrbStringFormat("Error mapping custom metric to Rule: %s",
                              refusalText(commonStore(), linked(id), ZRMSG_MA_DUPLICATE_METRIC));
          ZR_LOG(owner()->logger(), ZR_LOG_ERROR, "%s", text);
          return fail(error, text);
        }
        context()->addMessage(2, zrbStringFormat("Adding custom metric \"%s\" to Rule.", name));
        ++sequence;
        return (resolved < 0 || importCustomMetricFields(metric, id, error)) &&
               importCustomMetricFieldMappings(metric, id, error);
      });
}

using MappingKey = RuleImporter::MappingKey;

bool RuleImporter::importCustomMetricFieldMappings(RepositoryMetadataObject* customMetric,
                                                   int customMetricId, ZrbString& error) {
  if (ZrReleasePtr<RepositoryMetadataObjectList> mappings(
          customMetric->getChildList(ZrbString("CustomMetricFieldMappings")));
      mappings == nullptr) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No custom metric field mappings found to import.");
    return true;
  }
  // The rule's mappings of this metric, kept up to date through the walk. After the importer
  // emptied the rule they are the ones this import wrote; otherwise they are read once. The
  // metric's id is a stored one, so no cursor means the query failed.
  std::set<MappingKey>& stored = writtenMappings_[customMetricId];
  if (!cleared_ && readMappings_.insert(customMetricId).second) {
    const ZrReleasePtr<ReposDataAccessCursor> rows(
        commonStore()->getCustomMetricFieldMap(targetId_, customMetricId));
    const bool read = rows != nullptr && [&] {
      const int sequenceColumn = cursorColumn(*rows, "RM_SEQ");
      const int fieldColumn = cursorColumn(*rows, "FI_NAME");
      const int metricFieldColumn = cursorColumn(*rows, "CM_FLDNM");
      const int typeColumn = cursorColumn(*rows, "CM_TYPE");
      return readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
        stored.emplace(sequenceColumn >= 0 ? row.getInt(sequenceColumn) : 0,
                       textOf(row, fieldColumn).str(), textOf(row, metricFieldColumn).str(),
                       textOf(row, typeColumn).str());
        return true;
      });
    }();
    if (!read) {
      return fail(error, zrbStringFormat("Error reading custom metric field mappings of Rule: %s",
                                         storeFailureText(commonStore())));
    }
  }
  // The rule the document's mappings were exported with: a mapping of another rule (a metric
  // object shared by two rules of one document) is not this rule's.
  ZrbString ruleId("");
  if (source_ != nullptr) source_->getProperty(ZrbString("RU_ID"), ruleId);
  return forEachChild(
      customMetric, "CustomMetricFieldMappings", "CustomMetricFieldMap", error,
      [&](RepositoryMetadataObject* mapping) {
        int sequence = 0;
        ZrbString mappedRule("");
        ZrbString field("");
        ZrbString metricField("");
        readProperties(mapping, {{"RU_ID", &mappedRule},
                                 {"RM_SEQ", &sequence},
                                 {"FI_NAME", &field},
                                 {"CM_FLDNM", &metricField}});
        const ZrbString type = optionalText(mapping, "CM_TYPE");
        if (!mappedRule.isEmpty() && !ruleId.isEmpty() &&
            mappedRule.compare(ruleId.view(), true) != 0) {
          context()->addMessage(
              3, zrbStringFormat("Skipping custom metric \"%s\" to field mapping \"%s\" of rule "
                                 "id=%s for Rule import",
                                 metricField, field, mappedRule));
          return true;
        }
        const MappingKey key{sequence, field.str(), metricField.str(), type.str()};
        if (stored.count(key) > 0) {
          context()->addMessage(
              3, zrbStringFormat("Using existing custom metric \"%s\" to field mapping \"%s\" "
                                 "for Rule import",
                                 metricField, field));
          return true;
        }
        if (!commonStore()->insertCustomMetricFieldMap(targetId_, customMetricId, sequence, field,
                                                       metricField, type)) {
          return fail(error, zrbStringFormat("Error creating field mapping for custom metric: %s",
                                             storeFailureText(commonStore())));
        }
        stored.insert(key);
        context()->addMessage(2, zrbStringFormat("Creating custom metric \"%s\" to field mapping "
                                                 "\"%s\" for Rule import.",
                                                 metricField, field));
        return true;
      });
}

bool RepositoryMetadataImporter::importDependentRule(RepositoryMetadataObject* rule,
                                                     int targetFolder, DependentRuleUse use,
                                                     int& ruleId, ZrbString* ruleName,
                                                     ZrbString& error) {
  const char* const failureFormat = use == DependentRuleUse::kProfile
                                        ? "Error inserting rule for profile: %s"
                                        : "Error inserting rule for task: %s";
  const ZrbString nonExistent("Attempt to persist non-existent rule.");
  if (rule == nullptr) return fail(error, zrbStringFormat(failureFormat, nonExistent));
  const bool forProfile = use == DependentRuleUse::kProfile;
  // Imported earlier in this document: a rule many rows of a document name is read once.
  int marked = -1;
  context()->getTargetId(rule, kTargetId, marked);
  if (marked >= 0) {
    ruleId = marked;
    if (forProfile) {
      ZrbString name("");
      rule->getProperty(ZrbString("RU_DESC"), name);
      if (ruleName != nullptr) *ruleName = name;
      context()->addMessage(2, zrbStringFormat("Using existing rule \"%S\".", name));
    }
    return true;
  }
  const DocumentRule columns(rule);
  const ZrbString& name = columns.name;
  const ZrbString& uuid = columns.uuid;
  if (!requireCommonStore("import of a dependent rule", error)) return false;
  StoredRule found;
  {
    const ZrReleasePtr<ReposDataAccessCursor> byUuid(commonStore()->findRule(-1, name, uuid));
    found = firstRule(byUuid.get(), !name.isEmpty() || !uuid.isEmpty());
  }
  if (found.id == -1 && !found.readFailed) {
    const ZrReleasePtr<ReposDataAccessCursor> byName(
        commonStore()->findRule(-1, name, ZrbString("")));
    found = firstRule(byName.get(), !name.isEmpty());
  }
  if (found.readFailed) {
    return fail(error, zrbStringFormat(failureFormat, storeFailureText(commonStore())));
  }
  if (found.id != -1) {
    ruleId = found.id;
    if (forProfile) {
      if (ruleName != nullptr) *ruleName = found.name;
      context()->setTargetId(rule, kTargetId, found.id);
      context()->addMessage(2, zrbStringFormat("Using existing rule \"%S\".", name));
    } else {
      ZR_LOG(owner()->logger(), ZR_LOG_INFO, "Rule %s with UUID=%s already exists.", name, uuid);
    }
    return true;
  }
  // Only a rule the exporting repository had is created: a bare object names no rule.
  ZrbString exportedId("");
  rule->getProperty(ZrbString("RU_ID"), exportedId);
  if (exportedId.isEmpty() || (name.isEmpty() && uuid.isEmpty())) {
    return fail(error, zrbStringFormat(failureFormat, nonExistent));
  }
  ZrbString storedName = name.isEmpty() ? uuid : name;
  ZrbString replacement;
  if (isInvalidCharInName(storedName) && getNormalizedNameValue(storedName, replacement)) {
    context()->addMessage(2, zrbStringFormat("Changing target dependent rule name from \"%S\" to "
                                             "\"%S\".",
                                             storedName, replacement));
    storedName = replacement;
  }
  context()->addMessage(1, zrbStringFormat("Creating dependent rule \"%S\".", storedName));
  const int id = columns.insert(*commonStore(), storedName, uuid, targetFolder);
  if (id == -1 || id == 0) {
    return fail(error,
                zrbStringFormat(failureFormat, ruleInsertFailure(*commonStore(), storedName)));
  }
  context()->setTargetId(rule, kTargetId, id);
  context()->setTargetString(rule, ZrbString("TARGETUUID"), uuid);
  ruleId = id;
  if (forProfile && ruleName != nullptr) *ruleName = storedName;
  RuleImporter importer(owner(), rule);
  importer.markCreated();
  return importer.importContents(targetFolder, error);
}

// ---- Type manager ----

bool RuleManagerImpl::importObject(RepositoryMetadataObject* root, int folderId,
                                   const ZrbString& newName, ZrbString& error) {
  CommonRDAImpl* const store = obtainCommonStore("import", error);
  if (store == nullptr) return false;
  ZrbString documentName("");
  root->getProperty(ZrbString("RU_DESC"), documentName);
  StoredRule found;
  {
    const ZrReleasePtr<ReposDataAccessCursor> stored(
        store->findRule(-1, documentName, root->getName()));
    found = firstRule(stored.get(), !documentName.isEmpty() || !root->getName().isEmpty());
  }
  if (found.readFailed) {
    error = zrbStringFormat("Error looking up rule \"%s\" for import: %s", documentName,
                            storeFailureText(store));
    context()->addMessage(0, error);
    return false;
  }
  // A stored rule is reused as it is, contents and all.
  if (found.id != -1) {
    context()->setTargetId(root, kTargetId, found.id);
    root->setName(found.uuid);
    return true;
  }
  ZrbString name;
  if (!importName(root, "RU_DESC", newName,
                  "Changing rule Name from original \"%s\" to new \"%s\" on import.", name,
                  error)) {
    return false;
  }
  const ZrbString uuid = root->getName();
  const int id = DocumentRule(root).insert(*store, name, uuid, folderId);
  if (id == -1 || id == 0) {
    error = ruleInsertFailure(*store, name);
    context()->addMessage(0, error);
    return false;
  }
  context()->setTargetId(root, kTargetId, id);
  recordObjectInfo(root, id, uuid, "Created rule import object");
  RuleImporter importer(owner_, root);
  importer.markCreated();
  return importer.importContents(folderId, error);
}

bool RuleManagerImpl::updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid,
                                   int folderId, const ZrbString& name, ZrbString& error) {
  CommonRDAImpl* const store = obtainCommonStore("update", error);
  if (store == nullptr) return false;
  if (id < 1) return true;
  const DocumentRule columns(root);
  ZrbString creator("");
  double created = ZrbDate::currentDate().asDouble();
  RepositoryMetadataImporter::readProperties(root,
                                             {{"RU_CRUSR", &creator}, {"RU_CRDAT", &created}});
  const ZrbString chosenName = chooseName(kRule, columns.name, name);
  // A document without a uuid keeps the rule's own.
  const ZrbString documentUuid = root->getName().isEmpty() ? uuid : root->getName();
  const auto findByUuid = [&](const ZrbString& held) {
    return lastRowId(store->findRule(-1, ZrbString(""), held), "RU_ID");
  };
  const std::optional<ZrbString> chosenUuid =
      chooseUuid(kRule, documentUuid, uuid, id, findByUuid, store, error);
  if (!chosenUuid) return false;
  const double edited = ZrbDate::currentDate().asDouble();
  const bool updated =
      store->updateRule(id, chosenName, columns.type, columns.expression, columns.group,
                        columns.metadata, getCurrentUserName(), created, edited, creator,
                        *chosenUuid, folderId, columns.comment, columns.displayName);
  if (!updated) {
    const ZrbString reason = storeFailureText(store);
    error = reason.isEmpty() ? ZrbString("Error updating rule in database")
                             : zrbStringFormat("Error updating rule in database: %s", reason);
    context()->addMessage(0, error);
  }
  // The contents are imported whatever the row update gave; both must succeed.
  RuleImporter importer(owner_, root);
  const bool filled = importer.importContents(folderId, error);
  return updated && filled;
}
