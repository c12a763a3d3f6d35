#ifndef ZORVANEX_SERVICES_METADATA_HANDLER_H_
#define ZORVANEX_SERVICES_METADATA_HANDLER_H_

// The handlers of one export or import call. A type manager makes one handler per call, runs
// its top operation and frees it with the release function of its kind. An export handler reads
// rows through the stores and fills a document object; an import handler walks a document object
// and writes rows.
//
// Ownership: a handler owns no store. Every store it uses is its owner's (the import/export
// manager's store of that kind, kept for the manager's life), so all the handlers of one call
// work on the same store of each kind.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/reposres/zr_metadata_document.h"
#include "services/cursor_columns.h"
#include "services/import_export_owner.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/explorer/explorer_rdaimpl.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zrb_string.h"

enum class MonitorObjectType;
class ReposDataAccessCursor;

// Whether the cursor (released here; null reads as none) gives a row. Only for the text of a
// refusal already met: a failed read answers false, which leaves the store's own reason.
bool hasRow(ReposDataAccessCursor* rows);
// The first step of a lookup's cursor (not released here): as firstStep, except that no cursor
// reads as no row unless keyed tells that the lookup had a key to search by, when a store gives
// no cursor only for a failed query.
int lookupStep(ReposDataAccessCursor* rows, bool keyed);
// What lastRowId gives for a read that failed part way.
inline constexpr int kLookupFailed = -2;
// The integer of the named column in the last row of the cursor (released here); -1 when there
// is no row, no such column or no cursor (a store answers some lookups it cannot make with none),
// kLookupFailed when a step failed (the data access keeps why).
int lastRowId(ReposDataAccessCursor* cursor, std::string_view idColumn);
// Why a store refused an insert: the "Monitor Admin" catalogue message number when duplicate
// tells that the row is there already (a refusal the store only logs), else the store's failure
// text.
ZrbString refusalText(BaseRDAImpl* store, bool duplicate, int number);

// Which document a dependent rule is met in: the failure texts and what a reused rule marks.
enum class DependentRuleUse { kTask, kProfile };

class RepositoryMetadataHelper {
 public:
  // owner is not owned; an owner without a repository gives a handler without a common store.
  explicit RepositoryMetadataHelper(ImportExportOwner* owner);
  // Virtual: a handler freed through a base class still frees all of itself.
  virtual ~RepositoryMetadataHelper();
  RepositoryMetadataHelper(const RepositoryMetadataHelper&) = delete;
  RepositoryMetadataHelper& operator=(const RepositoryMetadataHelper&) = delete;

  ImportExportOwner* owner() const { return owner_; }
  // The owner's common store; null when it has none.
  CommonRDAImpl* commonStore() const { return commonStore_; }
  // The owner's serialization context.
  RepositoryMetadataSerializationContext* context() const;

 protected:
  // A failure of the handler: text goes to the action log at level 0 and into error; false.
  bool fail(ZrbString& error, const ZrbString& text) const;
  // A read that failed part way (a cursor's next() gave an error): the data access's reason as
  // the failure; false. A document is never handed out with part of what it reads missing.
  bool failRead(ZrbString& error) const;
  // True when the handler has a common store; else the failure RL1854 naming operation.
  bool requireCommonStore(std::string_view operation, ZrbString& error) const;

 private:
  ImportExportOwner* owner_;
  CommonRDAImpl* commonStore_;
};

class RuleParts;

class RepositoryMetadataExporter : public RepositoryMetadataHelper {
 public:
  RepositoryMetadataExporter(ImportExportOwner* owner, int objectId, const ZrbString& objectUuid);
  ~RepositoryMetadataExporter() override;
  // Frees the handler; nothing for null.
  static void release(RepositoryMetadataExporter* handler);

  int objectId() const { return objectId_; }
  const ZrbString& objectUuid() const { return objectUuid_; }

  // Top operation of a data exploration export: the project's row becomes the root's properties.
  // False, with nothing set on the root, when the project has no row or cannot be read.
  bool exportDataExploration(RepositoryMetadataObject* root, ZrbString& error);

  // Top operation of a collection export: the GCATS row of objectId() as the root's properties
  // (a root without a name is named by a fresh UUID first), then its definitions and fields.
  // False when the collection has no row or a row cannot be read.
  bool exportCollection(RepositoryMetadataObject* root, ZrbString& error);
  // The collection's GCDEF rows into its list "CategoryDefitions", one object per DEF_ID (keyed,
  // so a definition met twice in one document is written once). False when they cannot be read.
  bool exportCategoryDefinitions(RepositoryMetadataObject* collection, int collectionId,
                                 ZrbString& error);
  // The collection's GCFLD rows into its list "CategoryFields", each an object of its own named
  // by a fresh UUID. False when they cannot be read.
  bool exportCategoryFields(RepositoryMetadataObject* collection, int collectionId,
                            ZrbString& error);

  // Rules. exportRule fills ruleObject with the rule of objectId() (else of the object's name as
  // uuid, else of its RU_DESC): every RULE column, its "Fields" (keyed by FI_NAME) and its
  // "CustomMetrics", each a fresh object of that rule alone with its "Fields" and
  // "CustomMetricFieldMappings". objectUuid() becomes the object's name, objectId() the RU_ID
  // read. False, with the not-found text, when the rule cannot be looked up at all; a lookup
  // that finds no row leaves the object without RULE columns and is not a failure (see
  // exportRuleRoot).
  bool exportRule(RepositoryMetadataObject* ruleObject, ZrbString& error);
  // The contents exportRule reads after the RULE row, for a rule object already filled with the
  // row of objectId(): its "Fields" and "CustomMetrics".
  bool exportRuleContents(RepositoryMetadataObject* ruleObject, ZrbString& error);
  // Top operation of a rule export: exportRule, and false when no rule row was found.
  bool exportRuleRoot(RepositoryMetadataObject* root, ZrbString& error);
  bool exportRuleFields(RepositoryMetadataObject* ruleObject, int ruleId, ZrbString& error);
  bool exportRuleCustomMetrics(RepositoryMetadataObject* ruleObject, ZrbString& error);
  // The mappings of customMetricId in the rule objectId() into the metric's
  // "CustomMetricFieldMappings".
  bool exportCustomMetricFieldMappings(RepositoryMetadataObject* customMetric, int customMetricId,
                                       ZrbString& error);
  // The Rule object keyed "RU_ID" of ruleId in the current document, filled by exportRule on an
  // exporter of its own; appended to no list. A rule without a row gives a Rule keyed by an empty
  // RU_ID whose only property is that RU_ID (true).
  bool includeRule(int ruleId, ZrbString& error);

  // Custom metrics. Top operation of a custom metric export: the CUSTM row of objectId() (else
  // of the root's name as uuid, else of its CM_DESC) and its "Fields". False when no row is
  // found.
  bool exportCustomMetric(RepositoryMetadataObject* root, ZrbString& error);
  // The CMFLD rows of the metric as fresh "CustomMetricField" objects in its "Fields".
  bool exportCustomMetricFields(RepositoryMetadataObject* customMetric, int customMetricId,
                                ZrbString& error);
  // The custom metric(s) of that id into parent's "CustomMetrics", each with its "Fields": named
  // by CM_UUID when it has one, else the one object keyed by CM_ID (filled once per document).
  bool exportCustomMetrics(RepositoryMetadataObject* parent, int customMetricId, ZrbString& error);

  // Every column of the cursor's current row as a property of object (the column's name, its
  // value as text; a NULL as an empty text).
  static void setRowProperties(RepositoryMetadataObject* object, ReposDataAccessCursor& row);
  // The same with the cursor's column names read once (columnNames) for all of its rows.
  static void setRowProperties(RepositoryMetadataObject* object, ReposDataAccessCursor& row,
                               const std::vector<ZrbString>& names);
  // The names of the cursor's columns, in column order.
  static std::vector<ZrbString> columnNames(ReposDataAccessCursor& rows);

  // A row's values by column name (a NULL as an empty text), in column-name order.
  using RowValues = std::map<std::string, ZrbString, std::less<>>;
  // Adds the cursor's current row to values (a column met again takes the new value).
  static void addRowValues(ReposDataAccessCursor& row, RowValues& values);

  // A dimension or threshold a task uses, put into the current document as the one object of its
  // type keyed by DIM_ID or THR_ID (in no child list), named by its UUID and filled from its row.
  // store is the caller's monitor store (not kept). False, with the reason in error and the
  // action log, when the row cannot be read or exported.
  bool includeDimension(MonitorRDAImpl* store, int dimensionId, ZrbString& error);
  bool includeThreshold(MonitorRDAImpl* store, int thresholdId, ZrbString& error);

  // Top operation of a task export: the MJOB row of objectId() (which becomes the row's JB_ID)
  // on the root, then exportRuleMembers and exportRuleEvents. False, with the not-found text,
  // when the task has no row.
  bool exportTask(RepositoryMetadataObject* task, ZrbString& error);
  // One "JobRuleMember" (keyed by RU_ID) per JBRUME row of the task in the task's
  // "JobRuleMembers", with the rule, dimension and threshold it uses included (each filled once
  // per export). Every row is exported; false when any failed or the rows cannot be read.
  bool exportRuleMembers(RepositoryMetadataObject* task, int taskId, ZrbString& error);
  // One "RuleEvent" (named by a new UUID) per RULEVT row of the task, in sequence order, in the
  // task's "RuleEvents", each with its rule in its list "Rule" (none when the rule's row is gone).
  // Every row is exported; false when any rule failed or the rows cannot be read.
  bool exportRuleEvents(RepositoryMetadataObject* task, int taskId, ZrbString& error);

 protected:
  int objectId_;
  ZrbString objectUuid_;

 private:
  bool includeMonitorObject(MonitorObjectType type, MonitorRDAImpl* store, int id,
                            ZrbString& error);
  // exportTask inside its read transaction.
  bool exportTaskRows(RepositoryMetadataObject* task, MonitorRDAImpl& store, ZrbString& error);
  // Whether the task export meets the dependent object of that type and key for the first time.
  bool firstInclusion(const char* type, const ZrbString& key);
  // The rule object of a rule event (filled and exported on its first use), or null when the
  // rule has no row.
  bool eventRule(int ruleId, const ZrbString& key, RepositoryMetadataObject*& rule,
                 ZrbString& error);

  // What a task export has put into the document already, by type and key; a rule event's rule
  // object (null: the rule has no row).
  std::unordered_map<std::string, RepositoryMetadataObject*> included_;

  // Reads the rows of every part of the rules for this export at once (services/rule_parts.h);
  // the exporters made for its rules share them. A failed read leaves those rules to be read
  // one by one.
  void loadRuleParts(const std::vector<int>& rules);
  // The cursor (released by the caller) of a rule's RULE row, fields, custom metrics, a metric's
  // fields or a rule's mappings of a metric: from the rows loaded for this export, else as the
  // common store's read of the same name gives it.
  ReposDataAccessCursor* readRule(int rule);
  ReposDataAccessCursor* readRuleFields(int rule);
  ReposDataAccessCursor* readRuleCustomMetrics(int rule);
  ReposDataAccessCursor* readCustomMetricFields(int metric);
  ReposDataAccessCursor* readCustomMetricFieldMap(int rule, int metric);
  // An exporter for one rule of this export, sharing its loaded rows; null without memory.
  RepositoryMetadataExporter* ruleExporter(int rule, const ZrbString& uuid);
  std::shared_ptr<RuleParts> ruleParts_;
};

// The export handler of the monitor objects (sources, dimensions, thresholds): an exporter over
// its owner's monitor store.
class MonitorObjectExporter final : public RepositoryMetadataExporter {
 public:
  MonitorObjectExporter(ImportExportOwner* owner, int objectId, const ZrbString& objectUuid);
  ~MonitorObjectExporter() override;
  // Null when the owner has none.
  MonitorRDAImpl* monitorStore() const { return monitorStore_; }

  // Fill object from the row of objectId (by the object's name taken as UUID when objectId is
  // not positive): every column a property, in column order; objectId becomes the row's id.
  // False, with the not-found text in error and the action log, when no row is found.
  bool exportSource(RepositoryMetadataObject* object, ZrbString& error);
  bool exportDimension(RepositoryMetadataObject* object, ZrbString& error);
  bool exportThreshold(RepositoryMetadataObject* object, ZrbString& error);

 private:
  friend class RepositoryMetadataExporter;
  bool exportRow(MonitorObjectType type, RepositoryMetadataObject* object, ZrbString& error);

  MonitorRDAImpl* monitorStore_;
};

class RepositoryMetadataImporter : public RepositoryMetadataHelper {
 public:
  // Whether a handler learns its target from the records the type manager left on its source.
  enum class TargetRule { kApply, kNone };

  // targetId starts at initialTargetId (0: not known yet), targetUuid empty; with kApply the
  // source's TARGETUUID record is then read into targetUuid and, while targetId is not positive,
  // its TARGETID record into targetId.
  RepositoryMetadataImporter(ImportExportOwner* owner, RepositoryMetadataObject* source,
                             TargetRule rule = TargetRule::kApply, int initialTargetId = 0);
  ~RepositoryMetadataImporter() override;
  // Frees the handler; nothing for null.
  static void release(RepositoryMetadataImporter* handler);

  int targetId() const { return targetId_; }
  const ZrbString& targetUuid() const { return targetUuid_; }
  RepositoryMetadataObject* source() const { return source_; }

  // key = "name_qualifier"; the name alone for a null qualifier (an empty one still adds the
  // "_"). False, key untouched, for a null name.
  static bool makeQualifiedName(const ZrbString& name, const ZrbString& qualifier, ZrbString& key);

  // Top operation of a custom metric import or update: the metric targetId() gets the fields of
  // source() it does not have yet (an update first drops the ones it had). created: the metric
  // was inserted by this import, in its transaction, so it has no fields to drop and no DELETE
  // runs. False without source.
  bool importCustomMetric(int folderId, ZrbString& error, bool created = false);
  // The "Fields" of source that the metric customMetricId lacks (by CM_FLDNM and CM_TYPE, an
  // empty CM_TYPE read as none), inserted in document order; the first failure ends the walk.
  bool importCustomMetricFields(RepositoryMetadataObject* source, int customMetricId,
                                ZrbString& error);
  // The CUSTM row named by the object's CM_DESC, or a new one with its fields; TARGETID recorded.
  // An object marked TARGETID already: true with that id. An empty CM_DESC: true with id -1 (not
  // found; nothing written). A null object: true, id untouched.
  bool findOrCreateCustomMetric(RepositoryMetadataObject* customMetric, int& id, ZrbString& error);
  // Finds or creates the rule a task or profile-job document refers to (the dependent-rule
  // import): a marked object (TARGETID) needs nothing more; a stored rule found by uuid, else
  // name, is reused unchanged; otherwise a rule object that came from a RULE row (RU_ID present,
  // RU_DESC or RU_UUID not empty) is inserted in targetFolder, marked TARGETID/TARGETUUID, and
  // its contents imported by a RuleImporter. A bare object (no RULE row behind it) is never
  // inserted: "Error inserting rule for task: %s" / "Error inserting rule for profile: %s" (by
  // use) with "Attempt to persist non-existent rule.", false. ruleId: -1 in, the rule's id out.
  // ruleName (kProfile; may be null for kTask) receives the rule's name in the repository.
  // kProfile differences: a marked object sets ruleName from RU_DESC and logs "Using existing
  // rule \"%S\"."; a found rule marks TARGETID and logs that line instead of "Rule %s with
  // UUID=%s already exists."; failure texts "...for profile: %s".
  bool importDependentRule(RepositoryMetadataObject* rule, int targetFolder, DependentRuleUse use,
                           int& ruleId, ZrbString* ruleName, ZrbString& error);

  // A property read into a variable holding its preset: an absent or empty property leaves the
  // preset. A number or flag that is present but does not read is left to the context, which
  // notes it (the manager then refuses the import).
  using PropertyTarget = std::variant<ZrbString*, int*, double*, bool*>;
  struct PropertyRead {
    std::string_view name;
    PropertyTarget into;
  };
  static void readProperties(RepositoryMetadataObject* object,
                             std::initializer_list<PropertyRead> reads);

  // Top operation of a collection import into the collection targetId(): the source's
  // definitions, then, when every one went in, its fields. False at a failed row (the walk logs
  // every failing row and goes on) or without a source.
  bool importCollection(int folderId, ZrbString& error);
  // Every "GlobalCategoryDefinition" of the list "CategoryDefitions" of source as a GCDEF row of
  // the collection (a new DEF_ID; a row the collection has already is kept).
  bool importCategoryDefinitions(RepositoryMetadataObject* source, int collectionId,
                                 ZrbString& error);
  // Every "GlobalCategoryField" of the list "CategoryFields" of source as a GCFLD row of the
  // collection (a field it has already is kept).
  bool importCategoryFields(RepositoryMetadataObject* source, int collectionId, ZrbString& error);

  // Walks the list listName of parent: onChild(child) for every child, in order, while it
  // answers true. Every child must be of type childType: another type (a damaged or hostile
  // document) stops the walk with RL1850 as the failure. An absent list is an empty one. The
  // result: false when a child was refused or onChild answered false.
  template <typename OnChild>
  bool forEachChild(RepositoryMetadataObject* parent, std::string_view listName,
                    std::string_view childType, ZrbString& error, OnChild&& onChild) const {
    return forEachChild(parent, listName, childType, error, std::forward<OnChild>(onChild), [] {});
  }
  // The same; onAbsent() is called when parent has no list of that name.
  template <typename OnChild, typename OnAbsent>
  bool forEachChild(RepositoryMetadataObject* parent, std::string_view listName,
                    std::string_view childType, ZrbString& error, OnChild&& onChild,
                    OnAbsent&& onAbsent) const {
    ZrReleasePtr<RepositoryMetadataObjectList> list(parent->getChildList(ZrbString(listName)));
    if (list == nullptr) {
      onAbsent();
      return true;
    }
    while (list->next()) {
      RepositoryMetadataObject* child = list->current();
      if (child == nullptr) continue;
      if (child->getTypeName().compare(childType, true) != 0) {
        return fail(error, unexpectedChild(parent, listName, child));
      }
      if (!onChild(child)) return false;
    }
    return true;
  }

 protected:
  int targetId_;
  ZrbString targetUuid_;
  RepositoryMetadataObject* source_;

 private:
  static ZrbString unexpectedChild(RepositoryMetadataObject* parent, std::string_view listName,
                                   RepositoryMetadataObject* child);
};

// The import handler of a data exploration. Only the project row travels in its documents, so its
// contents step writes nothing and warns that the document is incomplete. The exploration store
// is lent by the type manager. It uses no target records.
class DataExplorationImporter final : public RepositoryMetadataImporter {
 public:
  DataExplorationImporter(ImportExportOwner* owner, ExplorerRDAImpl* explorerStore,
                          RepositoryMetadataObject* source);
  // True; one warning in the action log when there is a source.
  bool importContents(int folderId, ZrbString& error);

 private:
  ExplorerRDAImpl* explorerStore_;
};

#endif  // ZORVANEX_SERVICES_METADATA_HANDLER_H_
