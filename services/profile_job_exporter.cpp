// Profile jobs as documents: the export. One walk serves every list of the document; the table
// below says, per list, what differs.

#include "services/profile_job_exporter.h"

#include <array>
#include <string>

#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/log/zr_log.h"
#include "services/import_export_manager_impl.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_profile_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

using List = ProfileJobExporter::List;
using Ids = ProfileJobExporter::Ids;
using Read = ReposDataAccessCursor* (*)(ProfileRepositoryDataAccess& store, const Ids& ids);

// In an action-log line's properties: the object's name instead of a property.
constexpr const char* kObjectName = "";

// What a dependent of an object is.
enum class DependentKind {
  kNone,  // ends the dependents of a row
  kList,
  // The table metric's custom metric into its "CustomMetrics" list.
  kCustomMetrics,
  // The table rule's rule into its "Rules" list; its outcome does not count, and when no Rule
  // object results the row's further dependents do not run.
  kRule,
};

struct Dependent {
  DependentKind kind = DependentKind::kNone;
  List list = List::kCharts;
  // Runs only while the walk's outcome is true.
  bool afterSuccess = false;
  // Runs only when this id is 0 or more (null: always).
  int Ids::*requireNonNegative = nullptr;
};

// A column of the row whose integer value is handed to the dependents (-1 for a NULL).
struct IdCapture {
  const char* column = nullptr;
  int Ids::*slot = nullptr;
};

struct ListRow {
  const char* typeName;
  const char* listName;
  Read read;
  // Keyed objects: the key column (its text is the key); null: fresh objects.
  const char* keyColumn = nullptr;
  // The key is the text of the column's integer value, set on the object before the columns.
  bool keyAsInteger = false;
  // A row whose key text is empty is left out.
  bool skipEmptyKey = false;
  // Only rows whose column reads as the id in the slot (not NULL, not -1) become objects.
  const char* matchColumn = nullptr;
  int Ids::*matchSlot = nullptr;
  // The action-log line per object (null: none), with up to two properties' values.
  int lineLevel = 3;
  const char* lineFormat = nullptr;
  std::array<const char*, 2> lineProperties{};
  // Logged at level 2 when the read gives no cursor (null: nothing).
  const char* noCursorLine = nullptr;
  std::array<IdCapture, 2> captures{};
  std::array<Dependent, 3> dependents{};
  // The list reports success whatever its dependents answered.
  bool alwaysSucceeds = false;
};

constexpr Dependent listAlways(List list, int Ids::*requireNonNegative = nullptr) {
  return {DependentKind::kList, list, false, requireNonNegative};
}
constexpr Dependent listAfterSuccess(List list, int Ids::*requireNonNegative = nullptr) {
  return {DependentKind::kList, list, true, requireNonNegative};
}

// The lists of a profile-job document, in the order of ProfileJobExporter::List.
constexpr ListRow kLists[] = {
    {.typeName = "Chart",
     .listName = "JobCharts",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobCharts(i.jobId); },
     .keyColumn = "CH_ID",
     .lineFormat = "Chart desc=%S",
     .lineProperties = {"CH_DESC"},
     .noCursorLine = "No Profile Job Charts found to export.",
     .captures = {{{"CH_ID", &Ids::chartId}}},
     .dependents = {listAlways(List::kChartProperties, &Ids::chartId)}},
    {.typeName = "ChartProperty",
     .listName = "ChartProperties",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobChartProperties(i.chartId); }},
    {.typeName = "Alert",
     .listName = "Alerts",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobAlerts(i.jobId); },
     .keyColumn = "AL_ID",
     .skipEmptyKey = true,
     .lineFormat = "Alert configuration desc=%S",
     .lineProperties = {"AL_DESC"},
     .noCursorLine = "No Profile Job Alerts found to export.",
     .captures = {{{"AL_ID", &Ids::alertId}}},
     .dependents = {listAlways(List::kAlertProperties)}},
    {.typeName = "AlertProperty",
     .listName = "AlertProperties",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobAlertProperties(i.alertId); },
     .lineFormat = "Alert property name=%S",
     .lineProperties = {"AP_NAME"},
     .noCursorLine = "No Profile Job alert properties found to export."},
    {.typeName = "DSN",
     .listName = "DSNs",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobDSNs(i.jobId); },
     .keyColumn = "DSN_ID",
     .lineFormat = "Data source name=%S",
     .lineProperties = {"DSN_NAME"},
     .noCursorLine = "No Profile Job DSNs found to export.",
     .captures = {{{"DSN_ID", &Ids::dsnId}}},
     .dependents = {listAlways(List::kTables)},
     .alwaysSucceeds = true},
    {.typeName = "Table",
     .listName = "Tables",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobTables(i.dsnId); },
     .keyColumn = "TBL_ID",
     .keyAsInteger = true,
     .lineFormat = "Table name=%S",
     .lineProperties = {"TBL_NAME"},
     .noCursorLine = "No Profile Job tables found to export.",
     .captures = {{{"TBL_ID", &Ids::tableId}}},
     .dependents = {listAlways(List::kTableMetrics), listAfterSuccess(List::kFields),
                    listAfterSuccess(List::kTableRules)}},
    {.typeName = "TableMetric",
     .listName = "TableMetrics",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobTableMetrics(i.tableId); },
     .lineFormat = "Table metric name=%S",
     .lineProperties = {"CM_NAME"},
     .noCursorLine = "No Profile Job table metrics found to export.",
     .captures = {{{"CM_ID", &Ids::customMetricId}, {"SEQ_ID", &Ids::seqId}}},
     .dependents = {Dependent{DependentKind::kCustomMetrics, List::kCharts, false,
                              &Ids::customMetricId},
                    listAfterSuccess(List::kTableMetricFieldMaps, &Ids::seqId)}},
    {.typeName = "TableMetricFieldMap",
     .listName = "TableMetricFieldMaps",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobTableMetricFieldMaps(i.jobId, i.tableId); },
     .matchColumn = "CM_ID",
     .matchSlot = &Ids::customMetricId,
     .lineFormat = "Table metric \"%S\" mapping field=%S",
     .lineProperties = {"CM_NAME", "CM_FLD"},
     .noCursorLine = "No Profile Job table metric field maps found to export."},
    {.typeName = "Field",
     .listName = "Fields",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobFields(i.dsnId, i.tableId); },
     .keyColumn = "FLD_ID",
     .lineFormat = "Table field name=%S",
     .lineProperties = {"FLD_NAME"},
     .noCursorLine = "No Profile Job table fields found to export.",
     .captures = {{{"FLD_ID", &Ids::fieldId}}},
     .dependents = {listAlways(List::kFieldMetrics), listAfterSuccess(List::kFieldProperties),
                    listAfterSuccess(List::kFieldLinks)}},
    {.typeName = "FieldMetric",
     .listName = "FieldMetrics",
     .read =
         [](ProfileRepositoryDataAccess& s, const Ids& i) {
           return s.getProfileJobFieldMetrics(i.dsnId, i.tableId, i.fieldId);
         },
     .lineFormat = "Table field metric name=%S",
     .lineProperties = {"MET_NAME"},
     .noCursorLine = "No Profile Job field metrics found to export."},
    {.typeName = "FieldProperty",
     .listName = "FieldProperties",
     .read =
         [](ProfileRepositoryDataAccess& s, const Ids& i) {
           return s.getProfileJobFieldProperties(i.dsnId, i.tableId, i.fieldId);
         },
     .lineFormat = "Field property name=%S",
     .lineProperties = {"PRP_NAME"},
     .noCursorLine = "No Profile Job field properties found to export."},
    {.typeName = "FieldLink",
     .listName = "FieldLinks",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobFieldLinks(i.fieldId, ZrbString("")); },
     .lineFormat = "Table field key analysis name=%S",
     .lineProperties = {"LNK_NAME"}},
    {.typeName = "TableRule",
     .listName = "TableRules",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobTableRules(i.tableId); },
     .keyColumn = "SEQ_ID",
     .lineLevel = 2,
     .lineFormat = "Included table rule \"%s\".",
     .lineProperties = {"BR_NAME"},
     .noCursorLine = "No Profile Job table business rules found to export.",
     .captures = {{{"SEQ_ID", &Ids::seqId}, {"BR_ID", &Ids::ruleId}}},
     .dependents = {Dependent{DependentKind::kRule}, listAlways(List::kTableRuleFields)}},
    {.typeName = "TableRuleField",
     .listName = "TableRuleFields",
     .read =
         [](ProfileRepositoryDataAccess& s, const Ids& i) {
           return s.getProfileJobTableRuleFields(i.tableId, i.ruleId, i.seqId);
         },
     .lineFormat = "Including field from Rule/Table mapping \"%s\" to \"%s\".",
     .lineProperties = {"BR_FLD", "FLD_NAME"},
     .noCursorLine = "No Profile Job table rule fields found to export."},
    {.typeName = "FieldCfg",
     .listName = "FieldCfgs",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobFieldCfgs(i.jobId, -1); },
     .lineFormat = "RDA field config=%S",
     .lineProperties = {kObjectName},
     .noCursorLine = "No Profile Job Field Cfgs found to export."},
    {.typeName = "GlobalMetric",
     .listName = "GlobalMetrics",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobGlobalMetrics(i.jobId); },
     .lineFormat = "Global Metric name=%S",
     .lineProperties = {"MET_NAME"},
     .noCursorLine = "No Profile Job global metrics found to export."},
    {.typeName = "KeyValue",
     .listName = "KeyValues",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobKeyValues(i.jobId); },
     .lineFormat = "Key/value UUID=%S",
     .lineProperties = {"SU_KEY"},
     .noCursorLine = "No Profile Job key/values found to export."},
    {.typeName = "RDACfg",
     .listName = "RDACfgs",
     .read = [](ProfileRepositoryDataAccess& s,
                const Ids& i) { return s.getProfileJobRDACfgs(i.jobId); },
     .keyColumn = "CFG_ID",
     .lineFormat = "RDA CFG name=%S",
     .lineProperties = {"CFG_NAME"},
     .noCursorLine = "No Profile Job RDA Cfgs found to export."},
};
static_assert(std::size(kLists) == static_cast<size_t>(List::kRdaCfgs) + 1,
              "one row per list, in the order of the enumeration");

// The root's lists, in the order they are filled (FieldCfgs before the RDACfgs they name).
constexpr List kRootLists[] = {List::kCharts,    List::kAlerts,        List::kDsns,
                               List::kFieldCfgs, List::kGlobalMetrics, List::kKeyValues,
                               List::kRdaCfgs};

// The index of a column of the cursor by name (-1: absent, or no name given).
int columnIndex(ReposDataAccessCursor& rows, const char* name) {
  if (name == nullptr) return -1;
  const int columns = rows.getNumCols();
  for (int column = 0; column < columns; ++column) {
    if (rows.getColName(column).compare(name, false) == 0) return column;
  }
  return -1;
}

// The integer of a column of the current row; -1 for an absent column or a NULL.
int idOf(ReposDataAccessCursor& rows, int column) {
  return column < 0 || rows.isNull(column) ? -1 : rows.getInt(column);
}

ZrbString propertyOf(RepositoryMetadataObject* object, const char* name) {
  if (name == nullptr) return ZrbString("");
  if (name == kObjectName) return object->getName();
  ZrbString value("");
  object->getProperty(ZrbString(name), value);
  return value;
}

}  // namespace

ProfileJobExporter::ProfileJobExporter(RepositoryImportExportManagerImpl* owner,
                                       Repository* repository,
                                       ProfileRepositoryDataAccess* profileStore, int jobId,
                                       const ZrbString& jobUuid)
    : RepositoryMetadataExporter(owner, repository, jobId, jobUuid), profileStore_(profileStore) {}

bool ProfileJobExporter::exportProfileJob(RepositoryMetadataObject* root, ZrbString& error) {
  const ZrReleasePtr<ReposDataAccessCursor> job(
      profileStore_ != nullptr ? profileStore_->getProfileJobById(objectId_) : nullptr);
  // A job without a row is not exported as an empty document: nothing of it was found.
  if (job == nullptr || job->next() != kReposCursorRow) {
    context()->addMessage(
        0, zrbStringFormat("Unable to find profile job object with id=%d", objectId_));
    error = ZrbString("A profile job was not found to export.");
    return false;
  }
  setRowProperties(root, *job);
  bool outcome = true;
  for (List list : kRootLists) {
    outcome = exportList(list, root, jobIds(), error);
    if (!outcome) break;
  }
  return outcome;
}

bool ProfileJobExporter::exportList(List list, RepositoryMetadataObject* parent, const Ids& ids,
                                    ZrbString& error) {
  const ListRow& row = kLists[static_cast<size_t>(list)];
  const ZrReleasePtr<ReposDataAccessCursor> rows(
      profileStore_ != nullptr ? row.read(*profileStore_, ids) : nullptr);
  if (rows == nullptr) {
    if (row.noCursorLine != nullptr) {
      ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", row.noCursorLine);
    }
    return true;
  }
  // Column positions, found once per cursor.
  const int keyColumn = columnIndex(*rows, row.keyColumn);
  const int matchColumn = columnIndex(*rows, row.matchColumn);
  std::array<int, 2> captureColumns{};
  for (size_t i = 0; i < row.captures.size(); ++i) {
    captureColumns[i] = columnIndex(*rows, row.captures[i].column);
  }
  const ZrbString typeName(row.typeName);
  const ZrbString listName(row.listName);
  const ZrbString keyProperty(row.keyColumn != nullptr ? row.keyColumn : "");

  bool outcome = true;
  while (rows->next() == kReposCursorRow) {
    if (row.matchColumn != nullptr) {
      const int match = idOf(*rows, matchColumn);
      if (match == -1 || match != ids.*row.matchSlot) continue;
    }
    RepositoryMetadataObject* object = nullptr;
    if (row.keyColumn == nullptr) {
      object = context()->createObject(typeName, zrbGetUUID());
    } else if (keyColumn >= 0) {
      const ZrbString key = row.keyAsInteger ? ZrbString(std::to_string(rows->getInt(keyColumn)))
                                             : rows->getString(keyColumn);
      if (row.skipEmptyKey && key.isEmpty()) continue;
      object = context()->getObject(typeName, keyProperty, key);
      if (object != nullptr && row.keyAsInteger) object->setProperty(keyProperty, key);
    }
    if (object == nullptr) continue;
    setRowProperties(object, *rows);
    parent->addChild(listName, object);
    if (row.lineFormat != nullptr) {
      context()->addMessage(
          row.lineLevel, zrbStringFormat(row.lineFormat, propertyOf(object, row.lineProperties[0]),
                                         propertyOf(object, row.lineProperties[1])));
    }

    Ids own = ids;
    for (size_t i = 0; i < row.captures.size(); ++i) {
      if (row.captures[i].slot != nullptr)
        own.*row.captures[i].slot = idOf(*rows, captureColumns[i]);
    }
    for (const Dependent& dependent : row.dependents) {
      if (dependent.kind == DependentKind::kNone) break;
      if (dependent.afterSuccess && !outcome) continue;
      if (dependent.requireNonNegative != nullptr && own.*dependent.requireNonNegative < 0) {
        continue;
      }
      if (dependent.kind == DependentKind::kRule) {
        if (!includeTableRuleRule(object, own, error)) break;
      } else if (dependent.kind == DependentKind::kCustomMetrics) {
        // The custom metric travels once the custom-metric documents are built.
      } else {
        outcome = exportList(dependent.list, object, own, error);
      }
    }
  }
  return row.alwaysSucceeds || outcome;
}

bool ProfileJobExporter::includeTableRuleRule(RepositoryMetadataObject* tableRule, Ids& ids,
                                              ZrbString& /*error*/) {
  const ZrbString ruleName = propertyOf(tableRule, "BR_NAME");
  // The rule the table rule names by id; a rule that was deleted and made again under the same
  // name is found by the name.
  ZrReleasePtr<ReposDataAccessCursor> found;
  if (commonStore() != nullptr) {
    if (ids.ruleId > 0)
      found.reset(commonStore()->findRule(ids.ruleId, ZrbString(""), ZrbString("")));
    if (found == nullptr || found->next() != kReposCursorRow) {
      found.reset(commonStore()->findRule(-1, ruleName, ZrbString("")));
      if (found != nullptr && found->next() != kReposCursorRow) found.reset();
    }
  }
  // Keyed by the rule's name as stored, so every table rule of the rule shares one object.
  ZrbString key = ruleName;
  if (found != nullptr) {
    const int description = columnIndex(*found, "RU_DESC");
    if (description >= 0) key = found->getString(description);
  }
  ids.ruleId = -1;
  RepositoryMetadataObject* rule =
      context()->getObject(ZrbString("Rule"), ZrbString("RU_DESC"), key);
  if (rule == nullptr) return false;
  if (found != nullptr) {
    const int idColumn = columnIndex(*found, "RU_ID");
    const int uuidColumn = columnIndex(*found, "RU_UUID");
    do {
      setRowProperties(rule, *found);
      ids.ruleId = idOf(*found, idColumn);
      if (uuidColumn >= 0) rule->setName(found->getString(uuidColumn));
    } while (found->next() == kReposCursorRow);
  }
  context()->addMessage(2, zrbStringFormat("Included dependent rule \"%s\".", ruleName));
  tableRule->addChild(ZrbString("Rules"), rule);
  return true;
}
