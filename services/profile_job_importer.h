#ifndef ZORVANEX_SERVICES_PROFILE_JOB_IMPORTER_H_
#define ZORVANEX_SERVICES_PROFILE_JOB_IMPORTER_H_

// The import handler of profile jobs: it clears a job's definition rows and writes a profile-job
// document's tree into them (charts, alerts, data sources with their tables, fields, table rules
// and table metrics, global metrics, key values, redundant-data configurations and their fields),
// through the profile store lent by the type manager. Every list follows one walk: children of
// the list's type in order, a reuse check against what is stored, otherwise an insert, the
// child marked with its row's id where its rows have one, then the child's own lists.
//
// The handler runs on the caller's thread inside the transaction the import/export manager holds
// over the whole import; it takes no lock of its own.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/metadata_handler.h"

class ProfileRDAImpl;

class ReposDataAccessCursor;

class ProfileJobImporter final : public RepositoryMetadataImporter {
 public:
  // profileStore is lent (never released here); source is the document root; targetJobId the
  // SU_ID written into (0 or less: the root's TARGETID record).
  ProfileJobImporter(ImportExportOwner* owner, ProfileRDAImpl* profileStore,
                     RepositoryMetadataObject* source, int targetJobId);

  // Clears the job's definition rows, then imports charts, alerts, data sources, global metrics,
  // key values, redundant-data configurations and field configurations, each only after the one
  // before succeeded. False at the first failure, its text in error and in the action log.
  bool importContents(int folderId, ZrbString& error);

  // The job's lists.
  bool importCharts(RepositoryMetadataObject* job, ZrbString& error);
  bool importAlerts(RepositoryMetadataObject* job, ZrbString& error);
  bool importAlertProperties(RepositoryMetadataObject* alert, int alertId, ZrbString& error);
  bool importGlobalMetrics(RepositoryMetadataObject* job, ZrbString& error);
  bool importKeyValues(RepositoryMetadataObject* job, ZrbString& error);
  bool importRdaCfgs(RepositoryMetadataObject* job, ZrbString& error);
  bool importFieldCfgs(RepositoryMetadataObject* job, ZrbString& error);

  // The data-source tree.
  bool importDsns(RepositoryMetadataObject* job, ZrbString& error);
  bool importTables(RepositoryMetadataObject* dsn, int dsnId, ZrbString& error);
  bool importFields(RepositoryMetadataObject* table, int dsnId, int tableId, ZrbString& error);
  bool importFieldMetrics(RepositoryMetadataObject* field, int dsnId, int tableId, int fieldId,
                          ZrbString& error);
  bool importFieldProperties(RepositoryMetadataObject* field, int dsnId, int tableId, int fieldId,
                             ZrbString& error);
  bool importFieldLinks(RepositoryMetadataObject* field, int fieldId, ZrbString& error);
  bool importTableRules(RepositoryMetadataObject* table, int tableId, ZrbString& error);
  bool importTableRuleFields(RepositoryMetadataObject* tableRule, int tableId, int ruleId,
                             int tableRuleSeqId, ZrbString& error);
  bool importTableMetrics(RepositoryMetadataObject* table, int tableId, ZrbString& error);
  bool importTableMetricFieldMaps(RepositoryMetadataObject* tableMetric, int tableId,
                                  int customMetricId, int tableMetricSeqId, ZrbString& error);

  int targetFolder() const { return targetFolder_; }

  // The rows a reuse check compares, held per parent object: the texts of the compared columns
  // and the row's id. Texts compare exactly; a column marked loose
  // also matches where the stored text is empty. Rows the walk inserts are added, so every later
  // child of the parent finds what the store would have given it.
  // A list of named values (global metrics, key values, field metrics, field properties): a
  // child whose name the parent has already is left as stored.
  struct NamedValues {
    std::string_view list;
    std::string_view childType;
    std::string_view nameProperty;
    std::string_view valueProperty;
    const char* absentRecord;
    const char* reuseLine;   // name, value
    const char* insertLine;  // name, value
    const char* failureLine;
  };

  class StoredRows {
   public:
    struct Column {
      std::string_view name;
      bool loose = false;
    };
    // No rows yet: the import adds each row it writes, so later parts of the same document find
    // it (a key column's value must match; a loose one matches when either side is empty).
    explicit StoredRows(std::vector<Column> columns) : columns_(std::move(columns)) {}
    // The id of the first row matching values (one per column, in order); -1 when the rows carry
    // no id. False when no row matches.
    bool find(const std::vector<std::string>& values, int& id) const;
    void add(const std::vector<std::string>& values, int id);

   private:
    struct Row {
      std::vector<std::string> loose;
      int id;
    };
    std::string key(const std::vector<std::string>& values) const;
    std::vector<Column> columns_;
    std::unordered_map<std::string, std::vector<Row>> rows_;
  };

 private:
  // The walk every list follows: fn(child) for each child of the list's type while it answers
  // true. An absent list writes absentRecord (when given) to the log at level 2 and succeeds.
  template <typename OnChild>
  bool walk(RepositoryMetadataObject* parent, std::string_view list, std::string_view childType,
            const char* absentRecord, ZrbString& error, OnChild&& onChild);
  // The walk of a list of named values; names: the parent's rows; insert(name, value) writes one.
  template <typename Insert>
  bool importNamedValues(RepositoryMetadataObject* parent, const NamedValues& spec,
                         StoredRows& names, ZrbString& error, Insert&& insert);
  // The rows of one part table, per parent (the parent's ids, outermost first).
  using PartRows = std::map<std::vector<int>, StoredRows>;
  // The parent's rows in part; a parent seen for the first time starts with none.
  static StoredRows& rowsOf(PartRows& part, std::vector<int> parent,
                            std::vector<StoredRows::Column> columns);
  // A refused insert: format with the store's reason, to the action log at level 0 and error.
  bool insertFailed(ZrbString& error, const char* format);
  void mark(RepositoryMetadataObject* child, int id);
  void note(int level, const ZrbString& line);

  ProfileRDAImpl* profileStore_;
  int targetFolder_ = 0;
  // importContents clears every part-table row of the job before the walk, and new rows take
  // their ids from counters, so the rows a reuse check would read are exactly those this import
  // inserted: the checks read nothing and compare with what the walk recorded here.
  PartRows fields_;           // per data source and table
  PartRows fieldMetrics_;     // per data source, table and field
  PartRows fieldProperties_;  // per data source, table and field
  PartRows ruleFields_;       // per table, rule and table rule
  PartRows tableMetrics_;     // per table
  PartRows metricFieldMaps_;  // per table
};

#endif  // ZORVANEX_SERVICES_PROFILE_JOB_IMPORTER_H_
