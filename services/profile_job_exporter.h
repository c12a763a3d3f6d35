#ifndef ZORVANEX_SERVICES_PROFILE_JOB_EXPORTER_H_
#define ZORVANEX_SERVICES_PROFILE_JOB_EXPORTER_H_

// The export handler of a profile job: the JSETUP row becomes the root's properties and the rows
// of the job's definition tables the objects of the root's lists, down to the fields' metrics,
// each table rule's rule and each table metric's custom metric.
//
// Every list is filled by one walk over a row of a table (services/profile_job_exporter.cpp):
// the store read, the object made fresh (named by a new UUID) or keyed (one object per id of the
// document), the list it joins, the action-log lines and the dependent lists run per object. Ids
// stay in the properties as stored; the keyed objects let an importer find what an id stands for.
//
// The profile store is lent by the type manager, which releases it after the handler is freed.
// One exporter serves one export call on the caller's thread.

#include "services/metadata_handler.h"

class ProfileRepositoryDataAccess;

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
  ProfileJobExporter(RepositoryImportExportManagerImpl* owner, Repository* repository,
                     ProfileRepositoryDataAccess* profileStore, int jobId,
                     const ZrbString& jobUuid);

  // Fills root (made by the type manager, named by the job's uuid) with the JSETUP row and every
  // list. False only when the job cannot be read ("A profile job was not found to export.", also
  // in the action log); a job id without a row gives a root without properties whose lists are
  // still built. Below the data sources nothing fails the export.
  bool exportProfileJob(RepositoryMetadataObject* root, ZrbString& error);

  // One list of parent: the rows of its store read (for the ids given) become objects of the
  // list, each with its dependent lists. A read without a cursor adds nothing and is true. The
  // outcome: true, or the result of the last dependent run (a data-source list is always true).
  bool exportList(List list, RepositoryMetadataObject* parent, const Ids& ids, ZrbString& error);

 private:
  // Runs a table rule's rule dependent: the Rule object of the table rule (found by its BR_ID,
  // else its BR_NAME) into its "Rules" list, filled by a rule exporter. ids.ruleId becomes the id
  // found (-1: none). False when no Rule object could be had: the row's dependents stop.
  bool includeTableRuleRule(RepositoryMetadataObject* tableRule, Ids& ids, ZrbString& error);
  Ids jobIds() const {
    Ids ids;
    ids.jobId = objectId_;
    return ids;
  }

  ProfileRepositoryDataAccess* profileStore_;
};

#endif  // ZORVANEX_SERVICES_PROFILE_JOB_EXPORTER_H_
