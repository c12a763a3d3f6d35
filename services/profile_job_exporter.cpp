// Profile jobs as documents: the export. One walk serves every list of the document; the table
// below says, per list, what differs.

#include "services/profile_job_exporter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/log/zr_log.h"
#include "services/import_export_owner.h"
#include "stores/profile/profile_rdaimpl.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_profile_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

using List = ProfileJobExporter::List;
using Ids = ProfileJobExporter::Ids;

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

// A column of a row and an id of the walk: an id the row's column is handed on as to the
// dependents (-1 for a NULL), or the id of the parent the row's column must equal.
struct IdColumn {
  const char* column = nullptr;
  int Ids::*slot = nullptr;
};

struct ListRow {
  const char* typeName;
  const char* listName;
  // The part table, and the columns that choose a parent's rows among the job's (none: all).
  const char* table;
  std::array<IdColumn, 3> parent{};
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
  std::array<IdColumn, 2> captures{};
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
     .table = "JCHART",
     .keyColumn = "CH_ID",
     .lineFormat = "Chart desc=%S",
     .lineProperties = {"CH_DESC"},
     .noCursorLine = "No Profile Job Charts found to export.",
     .captures = {{{"CH_ID", &Ids::chartId}}},
     .dependents = {listAlways(List::kChartProperties, &Ids::chartId)}},
    {.typeName = "ChartProperty",
     .listName = "ChartProperties",
     .table = "JCHPRP",
     .parent = {{{"CH_ID", &Ids::chartId}}}},
    {.typeName = "Alert",
     .listName = "Alerts",
     .table = "JALERT",
     .keyColumn = "AL_ID",
     .skipEmptyKey = true,
     .lineFormat = "Alert configuration desc=%S",
     .lineProperties = {"AL_DESC"},
     .noCursorLine = "No Profile Job Alerts found to export.",
     .captures = {{{"AL_ID", &Ids::alertId}}},
     .dependents = {listAlways(List::kAlertProperties)}},
    {.typeName = "AlertProperty",
     .listName = "AlertProperties",
     .table = "JALPRP",
     .parent = {{{"AL_ID", &Ids::alertId}}},
     .lineFormat = "Alert property name=%S",
     .lineProperties = {"AP_NAME"},
     .noCursorLine = "No Profile Job alert properties found to export."},
    {.typeName = "DSN",
     .listName = "DSNs",
     .table = "JDSN",
     .keyColumn = "DSN_ID",
     .lineFormat = "Data source name=%S",
     .lineProperties = {"DSN_NAME"},
     .noCursorLine = "No Profile Job DSNs found to export.",
     .captures = {{{"DSN_ID", &Ids::dsnId}}},
     .dependents = {listAlways(List::kTables)},
     .alwaysSucceeds = true},
    {.typeName = "Table",
     .listName = "Tables",
     .table = "JTABLE",
     .parent = {{{"DSN_ID", &Ids::dsnId}}},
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
     .table = "JTBLME",
     .parent = {{{"TBL_ID", &Ids::tableId}}},
     .lineFormat = "Table metric name=%S",
     .lineProperties = {"CM_NAME"},
     .noCursorLine = "No Profile Job table metrics found to export.",
     .captures = {{{"CM_ID", &Ids::customMetricId}, {"SEQ_ID", &Ids::seqId}}},
     .dependents = {Dependent{DependentKind::kCustomMetrics, List::kCharts, false,
                              &Ids::customMetricId},
                    listAfterSuccess(List::kTableMetricFieldMaps, &Ids::seqId)}},
    {.typeName = "TableMetricFieldMap",
     .listName = "TableMetricFieldMaps",
     .table = "JCMDMA",
     .parent = {{{"TBL_ID", &Ids::tableId}}},
     .matchColumn = "CM_ID",
     .matchSlot = &Ids::customMetricId,
     .lineFormat = "Table metric \"%S\" mapping field=%S",
     .lineProperties = {"CM_NAME", "CM_FLD"},
     .noCursorLine = "No Profile Job table metric field maps found to export."},
    {.typeName = "Field",
     .listName = "Fields",
     .table = "JFLD",
     .parent = {{{"DSN_ID", &Ids::dsnId}, {"TBL_ID", &Ids::tableId}}},
     .keyColumn = "FLD_ID",
     .lineFormat = "Table field name=%S",
     .lineProperties = {"FLD_NAME"},
     .noCursorLine = "No Profile Job table fields found to export.",
     .captures = {{{"FLD_ID", &Ids::fieldId}}},
     .dependents = {listAlways(List::kFieldMetrics), listAfterSuccess(List::kFieldProperties),
                    listAfterSuccess(List::kFieldLinks)}},
    {.typeName = "FieldMetric",
     .listName = "FieldMetrics",
     .table = "JFLDME",
     .parent = {{{"DSN_ID", &Ids::dsnId}, {"TBL_ID", &Ids::tableId}, {"FLD_ID", &Ids::fieldId}}},
     .lineFormat = "Table field metric name=%S",
     .lineProperties = {"MET_NAME"},
     .noCursorLine = "No Profile Job field metrics found to export."},
    {.typeName = "FieldProperty",
     .listName = "FieldProperties",
     .table = "JFLDPR",
     .parent = {{{"DSN_ID", &Ids::dsnId}, {"TBL_ID", &Ids::tableId}, {"FLD_ID", &Ids::fieldId}}},
     .lineFormat = "Field property name=%S",
     .lineProperties = {"PRP_NAME"},
     .noCursorLine = "No Profile Job field properties found to export."},
    {.typeName = "FieldLink",
     .listName = "FieldLinks",
     .table = "JLNKFL",
     .parent = {{{"FLD_ID", &Ids::fieldId}}},
     .lineFormat = "Table field key analysis name=%S",
     .lineProperties = {"LNK_NAME"}},
    {.typeName = "TableRule",
     .listName = "TableRules",
     .table = "JTBLRU",
     .parent = {{{"TBL_ID", &Ids::tableId}}},
     .keyColumn = "SEQ_ID",
     .lineLevel = 2,
     .lineFormat = "Included table rule \"%s\".",
     .lineProperties = {"BR_NAME"},
     .noCursorLine = "No Profile Job table business rules found to export.",
     .captures = {{{"SEQ_ID", &Ids::seqId}, {"BR_ID", &Ids::ruleId}}},
     .dependents = {Dependent{DependentKind::kRule}, listAlways(List::kTableRuleFields)}},
    {.typeName = "TableRuleField",
     .listName = "TableRuleFields",
     .table = "JTBLMA",
     .parent = {{{"TBL_ID", &Ids::tableId}, {"BR_ID", &Ids::ruleId}, {"SEQ_ID", &Ids::seqId}}},
     .lineFormat = "Including field from Rule/Table mapping \"%s\" to \"%s\".",
     .lineProperties = {"BR_FLD", "FLD_NAME"},
     .noCursorLine = "No Profile Job table rule fields found to export."},
    {.typeName = "FieldCfg",
     .listName = "FieldCfgs",
     .table = "JFRDA",
     .lineFormat = "RDA field config=%S",
     .lineProperties = {kObjectName},
     .noCursorLine = "No Profile Job Field Cfgs found to export."},
    {.typeName = "GlobalMetric",
     .listName = "GlobalMetrics",
     .table = "JGMET",
     .lineFormat = "Global Metric name=%S",
     .lineProperties = {"MET_NAME"},
     .noCursorLine = "No Profile Job global metrics found to export."},
    {.typeName = "KeyValue",
     .listName = "KeyValues",
     .table = "JKEYVL",
     .lineFormat = "Key/value UUID=%S",
     .lineProperties = {"SU_KEY"},
     .noCursorLine = "No Profile Job key/values found to export."},
    {.typeName = "RDACfg",
     .listName = "RDACfgs",
     .table = "JRCFGS",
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

ZrbString propertyOf(RepositoryMetadataObject* object, const char* name) {
  if (name == nullptr) return ZrbString("");
  if (name == kObjectName) return object->getName();
  ZrbString value("");
  object->getProperty(ZrbString(name), value);
  return value;
}

// A NULL among a row's integers.
constexpr int kNullId = std::numeric_limits<int>::min();

// No further row of a parent.
constexpr size_t kNoRow = std::numeric_limits<size_t>::max();

// Marks the rows of a keyed list whose key text another row has too (the key as the walk makes
// it: the integer's text, or the column's text).
template <typename Rows>
void markRepeatedKeys(Rows& rows, bool keyAsInteger) {
  const size_t count = rows.nextOfParent.size();
  rows.keyRepeated.assign(count, false);
  if (rows.keyColumn < 0) return;
  const auto mark = [&](auto& firstOfKey, size_t row, auto key) {
    const auto [first, added] = firstOfKey.try_emplace(key, row);
    if (added) return;
    rows.keyRepeated[first->second] = true;
    rows.keyRepeated[row] = true;
  };
  if (keyAsInteger) {
    std::unordered_map<int, size_t> firstOfKey;
    for (size_t row = 0; row < count; ++row) mark(firstOfKey, row, rows.id(row, rows.keyColumn));
  } else {
    std::unordered_map<std::string_view, size_t> firstOfKey;
    for (size_t row = 0; row < count; ++row) mark(firstOfKey, row, rows.text(row, rows.keyColumn));
  }
}

}  // namespace

// The job's rows of one part table in memory, in the table's order, grouped by their parent.
struct ProfileJobExporter::PartRows {
  // The ids of the parent a row belongs to (unused places 0).
  using ParentKey = std::array<int, 3>;
  struct ParentKeyHash {
    size_t operator()(const ParentKey& key) const {
      uint64_t hash = 0xcbf29ce484222325ULL;
      for (int id : key) hash = (hash ^ static_cast<uint32_t>(id)) * 0x100000001b3ULL;
      return static_cast<size_t>(hash ^ (hash >> 29));
    }
  };
  std::vector<ZrbString> columns;
  // Row after row, a value per column: its text ("" for a NULL) as a range of the text store,
  // and its integer (kNullId for a NULL). One store for all texts keeps a large job's rows to a
  // few allocations.
  std::string textStore;
  std::vector<std::pair<uint32_t, uint32_t>> texts;
  std::vector<int> ints;
  // The rows that belong to a parent, in the table's order: the parent's first and last row, and
  // after each row the next of its parent (kNoRow: none). A row with a NULL parent id belongs to
  // none. Grouped as read, so a job of many parents costs no sort.
  struct Run {
    size_t first;
    size_t last;
  };
  std::unordered_map<ParentKey, Run, ParentKeyHash> byParent;
  std::vector<size_t> nextOfParent;
  // Per row of a keyed list: whether another row of the table has the same key text (so leads
  // to the same object).
  std::vector<bool> keyRepeated;
  // Positions of the list's columns (-1: absent).
  int keyColumn = -1;
  int matchColumn = -1;
  std::array<int, 2> captureColumns{-1, -1};

  int columnOf(const char* name) const {
    if (name == nullptr) return -1;
    for (size_t column = 0; column < columns.size(); ++column) {
      if (columns[column].compare(name, false) == 0) return static_cast<int>(column);
    }
    return -1;
  }
  void append(std::string_view text, int value) {
    texts.emplace_back(static_cast<uint32_t>(textStore.size()), static_cast<uint32_t>(text.size()));
    textStore.append(text);
    ints.push_back(value);
  }
  std::string_view text(size_t row, int column) const {
    const auto [start, length] = texts[row * columns.size() + static_cast<size_t>(column)];
    return std::string_view(textStore).substr(start, length);
  }
  // The integer of a column; -1 for an absent column or a NULL.
  int id(size_t row, int column) const {
    if (column < 0) return -1;
    const int value = ints[row * columns.size() + static_cast<size_t>(column)];
    return value == kNullId ? -1 : value;
  }
  void setProperties(RepositoryMetadataObject* object, size_t row) const {
    for (size_t column = 0; column < columns.size(); ++column) {
      object->setProperty(columns[column], ZrbString(text(row, static_cast<int>(column))));
    }
  }
};

ProfileJobExporter::ProfileJobExporter(ImportExportOwner* owner, ProfileRDAImpl* profileStore,
                                       int jobId, const ZrbString& jobUuid)
    : RepositoryMetadataExporter(owner, jobId, jobUuid),
      profileStore_(profileStore),
      profileInternal_(profileStore) {}

ProfileJobExporter::~ProfileJobExporter() = default;

bool ProfileJobExporter::exportProfileJob(RepositoryMetadataObject* root, ZrbString& error) {
  const ZrReleasePtr<ReposDataAccessCursor> job(
      profileStore_ != nullptr ? profileStore_->getProfileJobById(objectId_) : nullptr);
  // A job without a row is not exported as an empty document: nothing of it was found.
  const int step = job != nullptr ? job->next() : kReposCursorEnd;
  if (step == kReposCursorError) return failRead(error);
  if (step != kReposCursorRow) {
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

const ProfileJobExporter::PartRows* ProfileJobExporter::partRows(List list) {
  const auto kept = parts_.find(list);
  if (kept != parts_.end()) return kept->second.get();
  const ListRow& row = kLists[static_cast<size_t>(list)];
  const ZrReleasePtr<ReposDataAccessCursor> cursor(
      profileInternal_ != nullptr ? profileInternal_->getProfileJobPartRows(row.table, objectId_)
                                  : nullptr);
  std::unique_ptr<PartRows> rows;
  if (cursor != nullptr) {
    rows = std::make_unique<PartRows>();
    const int width = cursor->getNumCols();
    for (int column = 0; column < width; ++column)
      rows->columns.push_back(cursor->getColName(column));
    std::array<int, 3> parentColumns{};
    for (size_t i = 0; i < row.parent.size(); ++i)
      parentColumns[i] = rows->columnOf(row.parent[i].column);
    rows->keyColumn = rows->columnOf(row.keyColumn);
    rows->matchColumn = rows->columnOf(row.matchColumn);
    for (size_t i = 0; i < row.captures.size(); ++i) {
      rows->captureColumns[i] = rows->columnOf(row.captures[i].column);
    }
    // Only the columns read as ids are read as integers too.
    std::vector<bool> idColumn(static_cast<size_t>(std::max(width, 0)), false);
    const auto markId = [&](int column) {
      if (column >= 0) idColumn[static_cast<size_t>(column)] = true;
    };
    for (int column : parentColumns) markId(column);
    markId(rows->keyColumn);
    markId(rows->matchColumn);
    for (int column : rows->captureColumns) markId(column);
    int step = kReposCursorEnd;
    for (size_t index = 0; (step = cursor->next()) == kReposCursorRow; ++index) {
      for (int column = 0; column < width; ++column) {
        if (cursor->isNull(column)) {
          rows->append("", kNullId);
        } else {
          rows->append(cursor->getString(column).view(),
                       idColumn[static_cast<size_t>(column)] ? cursor->getInt(column) : 0);
        }
      }
      PartRows::ParentKey key{};
      bool belongs = true;
      for (size_t i = 0; i < row.parent.size() && row.parent[i].column != nullptr; ++i) {
        key[i] = parentColumns[i] < 0 ? kNullId
                                      : rows->ints[index * static_cast<size_t>(width) +
                                                   static_cast<size_t>(parentColumns[i])];
        belongs = belongs && key[i] != kNullId;
      }
      rows->nextOfParent.push_back(kNoRow);
      if (!belongs) continue;
      const auto [run, first] = rows->byParent.try_emplace(key, PartRows::Run{index, index});
      if (!first) {
        rows->nextOfParent[run->second.last] = index;
        run->second.last = index;
      }
    }
    // Rows read before a failed step are no part table: the export fails instead.
    if (step != kReposCursorEnd) partUnreadable_ = true;
    if (row.keyColumn != nullptr) markRepeatedKeys(*rows, row.keyAsInteger);
  }
  return (parts_[list] = std::move(rows)).get();
}

bool ProfileJobExporter::exportList(List list, RepositoryMetadataObject* parent, const Ids& ids,
                                    ZrbString& error) {
  const ListRow& row = kLists[static_cast<size_t>(list)];
  const PartRows* rows = partRows(list);
  if (partUnreadable_) return failRead(error);
  if (rows == nullptr) {
    if (row.noCursorLine != nullptr) {
      ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", row.noCursorLine);
    }
    return true;
  }
  PartRows::ParentKey parentKey{};
  for (size_t i = 0; i < row.parent.size() && row.parent[i].column != nullptr; ++i) {
    parentKey[i] = ids.*row.parent[i].slot;
  }
  // The parent's rows, in the table's order.
  const auto run = rows->byParent.find(parentKey);
  const size_t first = run == rows->byParent.end() ? kNoRow : run->second.first;
  const ZrbString typeName(row.typeName);
  const ZrbString listName(row.listName);
  const ZrbString keyProperty(row.keyColumn != nullptr ? row.keyColumn : "");

  bool outcome = true;
  for (size_t index = first; index != kNoRow; index = rows->nextOfParent[index]) {
    if (row.matchColumn != nullptr) {
      const int match = rows->id(index, rows->matchColumn);
      if (match == -1 || match != ids.*row.matchSlot) continue;
    }
    RepositoryMetadataObject* object = nullptr;
    if (row.keyColumn == nullptr) {
      object = context()->createObject(typeName, zrbGetUUID());
    } else if (rows->keyColumn >= 0) {
      const ZrbString key = row.keyAsInteger
                                ? ZrbString(std::to_string(rows->id(index, rows->keyColumn)))
                                : ZrbString(rows->text(index, rows->keyColumn));
      if (row.skipEmptyKey && key.isEmpty()) continue;
      object = context()->getObject(typeName, keyProperty, key);
      if (object != nullptr && row.keyAsInteger) object->setProperty(keyProperty, key);
    }
    if (object == nullptr) continue;
    rows->setProperties(object, index);
    parent->addChild(listName, object);
    // The line's text is made only when an action log reads it.
    if (row.lineFormat != nullptr && context()->hasActionSink()) {
      context()->addMessage(
          row.lineLevel, zrbStringFormat(row.lineFormat, propertyOf(object, row.lineProperties[0]),
                                         propertyOf(object, row.lineProperties[1])));
    }

    Ids own = ids;
    // A keyed object another row leads to again stays open to that row.
    own.walkedAgain = ids.walkedAgain || (row.keyColumn != nullptr && rows->keyRepeated[index]);
    for (size_t i = 0; i < row.captures.size(); ++i) {
      if (row.captures[i].slot != nullptr)
        own.*row.captures[i].slot = rows->id(index, rows->captureColumns[i]);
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
        outcome = exportCustomMetrics(object, own.customMetricId, error);
      } else {
        outcome = exportList(dependent.list, object, own, error);
      }
    }
    // Its dependents have run: nothing of this walk changes the object again.
    if (row.keyColumn == nullptr || !own.walkedAgain) context()->finishObject(object);
  }
  return row.alwaysSucceeds || outcome;
}

bool ProfileJobExporter::includeTableRuleRule(RepositoryMetadataObject* tableRule, Ids& ids,
                                              ZrbString& error) {
  const ZrbString ruleName = propertyOf(tableRule, "BR_NAME");
  const auto included = includedRules_.find({ids.ruleId, ruleName.str()});
  if (included != includedRules_.end()) {
    // Met before in this export: the same rule, already filled.
    ids.ruleId = included->second.ruleId;
    context()->addMessage(2, zrbStringFormat("Included dependent rule \"%s\".", ruleName));
    tableRule->addChild(ZrbString("Rules"), included->second.rule);
    return true;
  }
  const std::pair<int, std::string> tableRuleKey{ids.ruleId, ruleName.str()};
  // The rule the table rule names by id; a rule that was deleted and made again under the same
  // name is found by the name.
  ZrReleasePtr<ReposDataAccessCursor> found;
  if (commonStore() != nullptr) {
    int step = kReposCursorEnd;
    if (ids.ruleId > 0) {
      found.reset(commonStore()->findRule(ids.ruleId, ZrbString(""), ZrbString("")));
      if (found != nullptr) step = found->next();
    }
    if (step == kReposCursorError) return failRead(error);
    if (step != kReposCursorRow) {
      found.reset(commonStore()->findRule(-1, ruleName, ZrbString("")));
      step = found != nullptr ? found->next() : kReposCursorEnd;
      if (step == kReposCursorError) return failRead(error);
      if (step != kReposCursorRow) found.reset();
    }
  }
  // Keyed by the rule's name as stored, so every table rule of the rule shares one object.
  ZrbString key = ruleName;
  int idColumn = -1;
  int uuidColumn = -1;
  if (found != nullptr) {
    for (int column = 0; column < found->getNumCols(); ++column) {
      const ZrbString name = found->getColName(column);
      if (name.compare("RU_DESC", false) == 0) key = found->getString(column);
      if (name.compare("RU_ID", false) == 0) idColumn = column;
      if (name.compare("RU_UUID", false) == 0) uuidColumn = column;
    }
  }
  ids.ruleId = -1;
  RepositoryMetadataObject* rule =
      context()->getObject(ZrbString("Rule"), ZrbString("RU_DESC"), key);
  if (rule == nullptr) return false;
  if (found != nullptr) {
    int more = kReposCursorEnd;
    do {
      setRowProperties(rule, *found);
      if (idColumn >= 0 && !found->isNull(idColumn)) ids.ruleId = found->getInt(idColumn);
      if (uuidColumn >= 0) rule->setName(found->getString(uuidColumn));
    } while ((more = found->next()) == kReposCursorRow);
    if (more != kReposCursorEnd) return failRead(error);
  }
  includedRules_[tableRuleKey] = {rule, ids.ruleId};
  context()->addMessage(2, zrbStringFormat("Included dependent rule \"%s\".", ruleName));
  tableRule->addChild(ZrbString("Rules"), rule);
  // The rule's own lists, by a rule exporter; once per Rule object, so a rule that several table
  // rules name lists its fields and metrics once. Its outcome does not count.
  if (filledRules_.insert(rule).second) {
    const std::unique_ptr<RepositoryMetadataExporter, void (*)(RepositoryMetadataExporter*)>
        ruleExporter(new (std::nothrow)
                         RepositoryMetadataExporter(owner(), ids.ruleId, rule->getName()),
                     &RepositoryMetadataExporter::release);
    if (ruleExporter != nullptr) ruleExporter->exportRule(rule, error);
  }
  return true;
}
