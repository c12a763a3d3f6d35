#ifndef ZORVANEX_SERVICES_PROFILE_JOB_EXPORTER_H_
#define ZORVANEX_SERVICES_PROFILE_JOB_EXPORTER_H_

// The export handler of a profile job: the JSETUP row becomes the root's properties and the rows
// of the job's definition tables the objects of the root's lists, down to the fields' metrics,
// each table rule's rule and each table metric's custom metric.
//
// Every list is filled by one walk over a row of a table (services/profile_job_exporter.cpp):
// the part table read, the parent ids its rows are chosen by, the object made fresh (named by a
// new UUID) or keyed (one object per id of the document), the list it joins, the action-log
// lines and the dependent lists run per object. Ids stay in the properties as stored; the keyed
// objects let an importer find what an id stands for.
//
// Each part table is read once per export (the job's rows, by SU_ID) and its rows are handed to
// their parents from memory: the part tables have no index on their parent ids, so a read per
// data source, table or field would scan the table once per parent. A parent's rows come in the
// order the table gives them, as a read of that parent's rows would give them.
//
// An object of a list is finished once its dependents have run (the context may then write it
// and free it): a fresh object always, a keyed one when no other row can lead to it again.
//
// The profile store is the owner's, lent by the type manager.
// One exporter serves one export call on the caller's thread.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "services/metadata_handler.h"

class ProfileRDAImpl;
class ProfileRepositoryDataAccess;
class ProfileStoreInternal;

class ProfileJobExporter final : public RepositoryMetadataExporter {
 public:
  // The ids a list's store read and its dependents need; -1 where not known.
  struct Ids {
    int jobId = -1;
    int dsnId = -1;
    int tableId = -1;
    int fieldId = -1;
    int alertId = -1;
    int chartId = -1;
    int customMetricId = -1;
    int seqId = -1;
    int ruleId = -1;
    // The rows walked under these ids may be walked again in this export (a keyed object above
    // them has a key another row has too): a keyed object made here may be met again.
    bool walkedAgain = false;
  };
  // The lists of a profile-job document, each one row of the walk's table.
  enum class List {
    kCharts,
    kChartProperties,
    kAlerts,
    kAlertProperties,
    kDsns,
    kTables,
    kTableMetrics,
    kTableMetricFieldMaps,
    kFields,
    kFieldMetrics,
    kFieldProperties,
    kFieldLinks,
    kTableRules,
    kTableRuleFields,
    kFieldCfgs,
    kGlobalMetrics,
    kKeyValues,
    kRdaCfgs,
  };

  // profileStore is lent (may be null: every read then finds nothing). jobId and jobUuid: the
  // job's SU_ID and uuid.
  ProfileJobExporter(ImportExportOwner* owner, ProfileRDAImpl* profileStore, int jobId,
                     const ZrbString& jobUuid);
  ~ProfileJobExporter() override;

  // Fills root (made by the type manager, named by the job's uuid) with the JSETUP row and every
  // list. False only when the job cannot be read or has no row ("A profile job was not found to
  // export.", also in the action log). Below the data sources nothing fails the export.
  bool exportProfileJob(RepositoryMetadataObject* root, ZrbString& error);

  // One list of parent: the rows of its part table that belong to the parent the ids name become
  // objects of the list, each with its dependent lists. A table that cannot be read adds nothing
  // and is true. The outcome: true, or the result of the last dependent run (a data-source list
  // is always true).
  bool exportList(List list, RepositoryMetadataObject* parent, const Ids& ids, ZrbString& error);

 private:
  // Runs a table rule's rule dependent: the Rule object of the table rule (found by its BR_ID,
  // else its BR_NAME; keyed by its stored RU_DESC, else the BR_NAME) into its "Rules" list, the
  // first time filled with the RULE row and by a rule exporter (whose failure goes to the action
  // log and error but does not count). ids.ruleId becomes the id found (-1: none). False when no
  // Rule object could be had: the row's dependents stop.
  bool includeTableRuleRule(RepositoryMetadataObject* tableRule, Ids& ids, ZrbString& error);
  Ids jobIds() const {
    Ids ids;
    ids.jobId = objectId_;
    return ids;
  }

  struct PartRows;
  // The rows of a list's part table, read on first use; null when the table cannot be read.
  const PartRows* partRows(List list);
  // A Rule object met again (its table rule's BR_ID and BR_NAME): the object and the rule id.
  struct IncludedRule {
    RepositoryMetadataObject* rule;
    int ruleId;
  };

  ProfileRepositoryDataAccess* profileStore_;
  // The same store's internal side (null with the store).
  ProfileStoreInternal* profileInternal_;
  std::map<List, std::unique_ptr<PartRows>> parts_;
  std::map<std::pair<int, std::string>, IncludedRule> includedRules_;
  // A part table whose read failed part way: the export fails rather than leave its rows out.
  bool partUnreadable_ = false;
  // The Rule objects a rule exporter has filled.
  std::set<RepositoryMetadataObject*> filledRules_;
};

#endif  // ZORVANEX_SERVICES_PROFILE_JOB_EXPORTER_H_
