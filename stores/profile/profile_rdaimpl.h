#ifndef ZORVANEX_STORES_PROFILE_PROFILE_RDAIMPL_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_RDAIMPL_H_

// The profile store over the repository's data access (not owned). Its operations live in one
// file per area (profile_runs.cpp, profile_fields.cpp, ...); the helpers here are what those
// areas share beyond BaseRDAImpl's: the failure value of each result type, the stand-in of an
// operation not built yet, the metric columns MET_n and the store's handling of empty texts.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/standard_field_metrics.h"
#include "stores/kit/store_impl.h"
#include "stores/kit/store_table.h"
#include "stores/profile/profile_distribution_layouts.h"
#include "stores/profile/profile_id_lists.h"
#include "stores/profile/profile_loads.h"
#include "stores/profile/profile_rule_log.h"
#include "stores/profile/profile_store_internal.h"
#include "zorvanex/zr_profile_store.h"

struct ProfileNoteListing;
struct ProfileOutputKind;
class ProfileRDAImpl : public StoreImpl<ProfileRepositoryDataAccess>, public ProfileStoreInternal {
  // The loads and the row log run their statements through the store's helpers.
  friend class DistributionLoads;
  friend class BusinessRuleLog;

 public:
  // The store's name in its messages ("ProfileRDAImpl::getJobs").
  static constexpr std::string_view kStore = "ProfileRDAImpl";

  using StoreImpl::StoreImpl;

  // Ends every load still open (rolled back, a level-4 line each) and a business-rule row log
  // left open (rolled back, RL1843 at level 4) before the store goes.
  void release() override;

  // ProfileStoreInternal: the library's own reads.
  ReposDataAccessCursor* getProfileJobPartRows(std::string_view table, int jobId) override;

  bool insertMatchCode(const ZrbString& definition, const ZrbString& sensitivity,
                       const ZrbString& locale, int* matchCodeId) override;
  bool insertTextFileInfo(const ZrbString& tableName, const ZrbString& fileName,
                          const ZrbString& delimiter, const ZrbString& textQualifier,
                          int rowsSkipped, int recordWidth, int maxRows, bool truncate,
                          int endOfLine, int encoding, bool byteOrderMark) override;
  bool insertTextFileField(const ZrbString& tableName, const ZrbString& fieldName,
                           const ZrbString& fieldType, int length, int startPosition,
                           int order) override;
  int insertProfileJob(const ZrbString& name, const ZrbString& description, const ZrbString& uuid,
                       double creationDate, double editDate, const ZrbString& creatingUser,
                       const ZrbString& editingUser, int folderId) override;
  bool insertProfileJobKeyValue(int jobId, const ZrbString& key, const ZrbString& value) override;
  int insertProfileJobRDACfg(int jobId, const ZrbString& name, const ZrbString& description,
                             const ZrbString& matchDefinition, const ZrbString& sensitivity,
                             const ZrbString& locale) override;
  int insertProfileJobDSN(int jobId, const ZrbString& name, const ZrbString& connection,
                          const ZrbString& textFileDescription) override;
  int insertProfileJobTable(int jobId, int dsnId, const ZrbString& catalog, const ZrbString& schema,
                            const ZrbString& tableName, const ZrbString& filterName,
                            const ZrbString& filterExpression, const ZrbString& filterSql,
                            int sampleInterval, const ZrbString& fileName,
                            const ZrbString& delimiter, const ZrbString& textQualifier,
                            int rowsToSkip, int recordWidth, int maxRows, const ZrbString& truncate,
                            int endOfLine, int encoding, const ZrbString& byteOrderMark) override;
  int insertProfileJobField(int jobId, int dsnId, int tableId, const ZrbString& fieldName,
                            const ZrbString& metricOverride, int ordinalPosition) override;
  bool insertProfileJobFieldCfg(int jobId, int configId, const ZrbString& source,
                                const ZrbString& catalog, const ZrbString& schema,
                                const ZrbString& table, const ZrbString& fieldName,
                                const ZrbString& sourceType) override;
  bool insertProfileJobFieldMetric(int jobId, int dsnId, int tableId, int fieldId,
                                   const ZrbString& metricName,
                                   const ZrbString& metricValue) override;
  bool insertProfileJobFieldProperty(int jobId, int dsnId, int tableId, int fieldId,
                                     const ZrbString& propertyName,
                                     const ZrbString& propertyValue) override;
  bool insertProfileJobFieldLink(int jobId, int fieldId, const ZrbString& linkedSource,
                                 const ZrbString& linkedCatalog, const ZrbString& linkedSchema,
                                 const ZrbString& linkedTable, const ZrbString& linkedField,
                                 const ZrbString& linkType, const ZrbString& linkText) override;
  int insertProfileJobTableMetric(int jobId, int tableId, int customMetricId,
                                  const ZrbString& metricName, const ZrbString& metricUid) override;
  bool insertProfileJobTableMetricFieldMap(int jobId, int tableMetricId, int tableId,
                                           int customMetricId, const ZrbString& metricName,
                                           const ZrbString& inputField,
                                           const ZrbString& outputField,
                                           const ZrbString& metricField,
                                           const ZrbString& mappingType) override;
  int insertProfileJobTableRule(int jobId, int tableId, int ruleId, const ZrbString& ruleName,
                                int logFlag, int logThreshold, const ZrbString& ruleUid) override;
  bool insertProfileJobTableRuleField(int jobId, int tableRuleId, int tableId, int ruleId,
                                      const ZrbString& ruleName, const ZrbString& fieldName,
                                      const ZrbString& ruleInputName) override;
  bool insertProfileJobGlobalMetric(int jobId, const ZrbString& metricName,
                                    const ZrbString& metricValue) override;
  int insertProfileJobAlert(int jobId, const ZrbString& source, const ZrbString& catalog,
                            const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                            const ZrbString& filter, const ZrbString& description,
                            const ZrbString& rule, const ZrbString& textFile,
                            const ZrbString& alertType, const ZrbString& alertUid) override;
  bool setProfileJobAlertProperty(int jobId, int alertId, const ZrbString& name,
                                  const ZrbString& value) override;
  int insertProfileJobChart(int jobId, const ZrbString& source, const ZrbString& catalog,
                            const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                            const ZrbString& filter, const ZrbString& description,
                            const ZrbString& textFile) override;
  bool insertProfileJobChartProperty(int jobId, int chartId, const ZrbString& name, int sequence,
                                     const ZrbString& value) override;
  bool setReportProfileJob(int profileJobId, int reportId) override;
  bool insertProfileJobTableMetricFieldMap2(int jobId, int tableId, int customMetricId,
                                            int tableMetricId, const ZrbString& metricName,
                                            const ZrbString& inputField,
                                            const ZrbString& outputField,
                                            const ZrbString& metricField,
                                            const ZrbString& mappingType) override;
  bool insertReport(int profileJobId, int folderId, const ZrbString& name, double date,
                    const ZrbString& user, int* reportId) override;
  bool insertJob(const ZrbString& description, double date, int reportId, int* jobId) override;
  bool insertExecutionLog(int dsnId, int tableId, const ZrbString& task, const ZrbString& status,
                          int seconds, const ZrbString& message) override;
  bool insertJobConfig(int jobId, const ZrbString& key, const ZrbString& value) override;
  bool insertDataSource(int jobId, const ZrbString& name, const ZrbString& connection,
                        const ZrbString& kind, int* dsnId) override;
  bool insertTable(int dsnId, const ZrbString& catalog, const ZrbString& schema,
                   const ZrbString& name, const ZrbString& filterName,
                   const ZrbString& filterExpression, const ZrbString& filterSql,
                   int sampleInterval, int* tableId) override;
  bool insertTableNote(int tableId, char type, const ZrbString& user, const ZrbString& note,
                       int categoryId, int* noteId) override;
  bool insertField(int dsnId, int tableId, const ZrbString& name, const ZrbString& type,
                   int* fieldId) override;
  bool insertFieldNote(int fieldId, const ZrbString& user, const ZrbString& note, int categoryId,
                       int* noteId) override;
  bool insertPercentile(int fieldId, ZrbReal interval, ZrbReal value) override;
  bool insertOutlier(int fieldId, bool low, int ordinal, const ZrbString& value) override;
  bool insertFieldProperty(int dsnId, int tableId, int fieldId, const ZrbString& name,
                           const ZrbString& value) override;
  bool insertFieldCategory(int fieldId, int categoryId) override;
  bool insertPrimaryForeignKey(int fieldId, int matchedFieldId, double percentage) override;
  bool insertAlert(int jobId, const ZrbString& dsn, const ZrbString& catalog,
                   const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                   const ZrbString& filter, const ZrbString& description, const ZrbString& rule,
                   const ZrbString& error, const ZrbString& textFile, const ZrbString& alertType,
                   const ZrbString& sourceUid, int* alertId) override;
  bool insertAlertProperty(int alertId, const ZrbString& name, const ZrbString& value) override;
  bool insertChart(int reportId, int jobId, const ZrbString& name, const ZrbString& type,
                   int* chartId) override;
  bool insertChartTable(int chartId, const ZrbString& dsn, const ZrbString& catalog,
                        const ZrbString& schema, const ZrbString& table, const ZrbString& filter,
                        const ZrbString& kind) override;
  bool insertChartCategory(int chartId, int categoryId) override;
  bool insertChartData(int chartId, const ZrbString& parameter, int sequence,
                       const ZrbString& value) override;
  bool insertRDACfg(int jobId, const ZrbString& name, const ZrbString& description, int matchCodeId,
                    int* configId) override;
  bool addFieldToRDACfg(int jobId, int fieldId, int configId) override;
  bool insertRDAResult(int jobId, int configId, int leftFieldId, int rightFieldId, int leftCount,
                       int leftSum, int rightCount, int rightSum, int distinctMatches,
                       int distinctLeftSum, int distinctRightSum) override;
  bool insertCustomMetricOutput(int tableId, int customMetricId, int instance,
                                const ZrbString& metricOutput, const ZrbString& outputName,
                                const ZrbString& outputValue, const ZrbString& trailName,
                                int rowCount) override;
  bool insertBusinessRuleOutput(int tableId, int ruleId, int instance, int failureCount,
                                const ZrbString& trailName, const ZrbString& fieldDescription,
                                int rowCount) override;
  ReposDataAccessCursor* getMatchCode(int matchCodeId) override;
  ReposDataAccessCursor* findMatchCode(const ZrbString& definition, const ZrbString& sensitivity,
                                       const ZrbString& locale) override;
  ReposDataAccessCursor* getTextFileInfos() override;
  ReposDataAccessCursor* getTextFileFields(const ZrbString& tableName) override;
  ReposDataAccessCursor* getProfileJobs() override;
  ReposDataAccessCursor* getProfileJobById(int jobId) override;
  ReposDataAccessCursor* getProfileJob(int jobId, const ZrbString& name,
                                       const ZrbString& uuid) override;
  ReposDataAccessCursor* getProfileJobKeyValues(int jobId) override;
  ReposDataAccessCursor* getProfileJobDSNs(int jobId) override;
  ReposDataAccessCursor* getProfileJobTables(int dsnId) override;
  ReposDataAccessCursor* getProfileJobFields(int dsnId, int tableId) override;
  ReposDataAccessCursor* getProfileJobFieldMetrics(int dsnId, int tableId, int fieldId) override;
  ReposDataAccessCursor* getProfileJobTableMetricFieldMap(int tableId, int tableMetricId,
                                                          const ZrbString& metricName) override;
  ReposDataAccessCursor* getProfileJobTableMetricFieldMaps(int jobId, int tableId) override;
  ReposDataAccessCursor* getCustomMetricInputs(const ZrbString& metricUid) override;
  ReposDataAccessCursor* getProfileJobFieldProperties(int dsnId, int tableId, int fieldId) override;
  ReposDataAccessCursor* getProfileJobFieldLinks(int fieldId, const ZrbString& linkType) override;
  ReposDataAccessCursor* getProfileJobTableMetrics(int tableId) override;
  ReposDataAccessCursor* getProfileJobTableRules(int tableId) override;
  ReposDataAccessCursor* getProfileJobTableRuleFields(int tableId, int ruleId,
                                                      int tableRuleId) override;
  ReposDataAccessCursor* getProfileJobRDACfgs(int jobId) override;
  ReposDataAccessCursor* findProfileJobRDACfg(int jobId, const ZrbString& name,
                                              const ZrbString& matchDefinition,
                                              const ZrbString& sensitivity,
                                              const ZrbString& locale) override;
  ReposDataAccessCursor* getProfileJobFieldCfgs(int jobId, int configId) override;
  ReposDataAccessCursor* getProfileJobGlobalMetrics(int jobId) override;
  ReposDataAccessCursor* getProfileJobAlerts(int jobId) override;
  ReposDataAccessCursor* getProfileJobAlertProperties(int alertId) override;
  ReposDataAccessCursor* getProfileJobCharts(int jobId) override;
  ReposDataAccessCursor* getProfileJobChartProperties(int chartId) override;
  ReposDataAccessCursor* getReportsOfProfileJob(int profileJobId) override;
  ReposDataAccessCursor* getProfileJobRules(int jobId) override;
  ReposDataAccessCursor* getProfileJobSourceTables(int jobId) override;
  ReposDataAccessCursor* getDetachedReports() override;
  int getJobCount(int reportId) override;
  ReposDataAccessCursor* getJobs(int reportId, int profileJobId) override;
  ReposDataAccessCursor* getExecutionLog(int jobId) override;
  ReposDataAccessCursor* getJobConfigValue(int jobId, const ZrbString& key) override;
  ReposDataAccessCursor* getJobsOfTable(const ZrbString& dsnName, const ZrbString& catalog,
                                        const ZrbString& schema, const ZrbString& table) override;
  ReposDataAccessCursor* getReport(int reportId) override;
  ReposDataAccessCursor* getProfiledTables(const ZrbString* dsnName, const ZrbString* catalog,
                                           const ZrbString* schema,
                                           const ZrbString* table) override;
  ReposDataAccessCursor* getReportsInFolder(int folderId) override;
  ReposDataAccessCursor* getDataSources(int jobId) override;
  ReposDataAccessCursor* getDataSource(int dsnId) override;
  ReposDataAccessCursor* getTables(int jobId, int dsnId) override;
  ReposDataAccessCursor* getTable(int tableId) override;
  ReposDataAccessCursor* getTableFieldCategories(int tableId) override;
  ReposDataAccessCursor* getFields(int jobId, int dsnId, int tableId, int metricCount) override;
  ReposDataAccessCursor* findField(int jobId, const ZrbString& dsnName, const ZrbString& catalog,
                                   const ZrbString& schema, const ZrbString& tableOrFilter,
                                   const ZrbString& fieldName, char kind) override;
  ReposDataAccessCursor* getFieldSource(int fieldId) override;
  ReposDataAccessCursor* getFieldMetricHistory(int firstJobId, int lastJobId,
                                               const ZrbString& dsnName, const ZrbString& catalog,
                                               const ZrbString& schema,
                                               const ZrbString& tableOrFilter,
                                               const ZrbString& fieldName, char kind,
                                               int metricCount) override;
  ReposDataAccessCursor* getPercentiles(int fieldId) override;
  ReposDataAccessCursor* getOutliers(int fieldId) override;
  ReposDataAccessCursor* getFieldProperty(int fieldId, const ZrbString& name) override;
  ReposDataAccessCursor* getFieldMetric(int fieldId, int metricIndex) override;
  ReposDataAccessCursor* getCategories(int jobId, int fieldId) override;
  ReposDataAccessCursor* getFieldsOfCategory(int categoryId, int jobId, int metricCount) override;
  ReposDataAccessCursor* getCategoryFieldSummary(int categoryId, int metricCount,
                                                 int jobId) override;
  ReposDataAccessCursor* getPrimaryForeignKeys(int fieldId) override;
  ReposDataAccessCursor* getFrequencyValuesOnlyInSecond(int firstFieldId, int secondFieldId,
                                                        bool shared) override;
  ReposDataAccessCursor* getTableNotes(int tableId, char type, int descending) override;
  ReposDataAccessCursor* getFieldNotes(int fieldId, int descending) override;
  ReposDataAccessCursor* getFrequencyDistribution(int fieldId, bool shared, bool matchCodes,
                                                  int matchCodeId) override;
  ReposDataAccessCursor* getCommonValues(int firstFieldId, int secondFieldId, bool shared,
                                         bool matchCodes, int matchCodeId) override;
  ReposDataAccessCursor* getValuesOnlyInFirst(int firstFieldId, int secondFieldId, bool shared,
                                              bool matchCodes, int matchCodeId) override;
  ReposDataAccessCursor* getPatternDistribution(int fieldId) override;
  ReposDataAccessCursor* getAlerts(int jobId) override;
  ReposDataAccessCursor* getAlertProperties(int alertId) override;
  ReposDataAccessCursor* getCategoryCharts(const ZrbString& name, int chartId, int reportId,
                                           int further, int categoryId) override;
  ReposDataAccessCursor* getTableCharts(const ZrbString& name, int chartId, int reportId, int jobId,
                                        const ZrbString& dsn, const ZrbString& catalog,
                                        const ZrbString& schema, const ZrbString& table,
                                        const ZrbString& filter, char kind) override;
  ReposDataAccessCursor* getChartData(int chartId) override;
  ReposDataAccessCursor* getRDACfgsOfJob(int jobId) override;
  ReposDataAccessCursor* findRDACfg(const ZrbString& name, int jobId) override;
  ReposDataAccessCursor* getRDACfg(int configId) override;
  ReposDataAccessCursor* getRDACfgsOfField(int fieldId) override;
  ReposDataAccessCursor* getRDACfgFields(int configId) override;
  ReposDataAccessCursor* getRDAFields(int filter, int fieldId) override;
  ReposDataAccessCursor* getRDAResults(int configId, int leftFieldId, int rightFieldId,
                                       bool turned) override;
  ReposDataAccessCursor* getCustomMetricOutputs(int tableId) override;
  ReposDataAccessCursor* getCustomMetricTrend(int reportId, const ZrbString& trailName) override;
  ReposDataAccessCursor* getCustomMetricOutputsOfTable(int jobId, const ZrbString& dsnName,
                                                       const ZrbString& catalog,
                                                       const ZrbString& schema,
                                                       const ZrbString& table,
                                                       const ZrbString& trailName) override;
  ReposDataAccessCursor* getBusinessRuleOutputs(int jobId, int tableId) override;
  ReposDataAccessCursor* getBusinessRuleLog(int tableId, int instance, bool firstRowOnly) override;
  ReposDataAccessCursor* getBusinessRuleTrend(int reportId, const ZrbString& trailName) override;
  ReposDataAccessCursor* getBusinessRuleOutputsOfTable(int jobId, const ZrbString& dsnName,
                                                       const ZrbString& catalog,
                                                       const ZrbString& schema,
                                                       const ZrbString& table,
                                                       const ZrbString& trailName) override;
  ReposDataAccessCursor* getTableFieldSummary(int tableId, int metricCount) override;
  ReposDataAccessCursor* getTableNotesOfJob(int jobId) override;
  bool deleteRDACfg(int configId) override;
  bool updateRDACfg(int configId, const ZrbString& name, const ZrbString& description,
                    int matchCodeId) override;
  bool removeFieldFromRDACfg(int configId, int fieldId) override;
  bool removeFieldsFromRDACfg(int configId) override;
  bool getRDACfgField(int configId, int fieldId) override;
  bool findProfileJobDSN(int jobId, const ZrbString& name, int* dsnId) override;
  bool findProfileJobTable(int jobId, int dsnId, const ZrbString& catalog, const ZrbString& schema,
                           const ZrbString& tableName, const ZrbString& filterName,
                           const ZrbString& filterExpression, const ZrbString& filterSql,
                           const ZrbString& fileName, int* tableId) override;
  bool deleteRDAResultsOfPair(int leftFieldId, int rightFieldId) override;
  bool getFrequencyOnlyInSecondTotals(int firstFieldId, int secondFieldId, int* count,
                                      int* sum) override;
  bool getFrequencyOverlapTotals(int firstFieldId, int secondFieldId, int* rows, int* total,
                                 int* commonRows, int* commonFirstTotal,
                                 int* commonSecondTotal) override;
  bool deleteTextFileInfo(const ZrbString& tableName) override;
  bool findProfileJobFieldCfgs(int jobId, const ZrbString& source, const ZrbString& catalog,
                               const ZrbString& schema, const ZrbString& table,
                               const ZrbString& fieldName) override;
  bool deleteProfileJobDetails(int jobId) override;
  bool deleteProfileJob(int jobId) override;
  // As the delete above, for a caller that found the object by its path: known gives the path and
  // UUID the deletion is announced with, and neither is read again.
  bool deleteProfileJob(int jobId, const KnownObjectPath* known);
  bool setReportProfileJob2(int profileJobId, int reportId) override;
  bool updateProfileJob(int jobId, const ZrbString& name, const ZrbString& description,
                        double editDate, const ZrbString& editingUser, int folderId) override;
  bool findProfileJobByName(const ZrbString& name, int folderId) override;
  bool deleteReport(int firstJobId, int lastJobId, int reportId,
                    bool endCallerTransaction) override;
  bool deleteTableNote(int noteId) override;
  bool updateReport(int reportId, int folderId, const ZrbString& name, const ZrbString& user,
                    int profileJobId) override;
  bool setTableRowCounts(int tableId, int totalRows, int filteredRows) override;
  bool setFieldMetric(int fieldId, int metricIndex, const ZrbDatavar& value) override;
  bool deleteFieldNote(int noteId) override;
  bool deleteFieldProperty(int fieldId, const ZrbString& name) override;
  bool deleteFieldCategory(int fieldId, int categoryId) override;
  bool deletePrimaryForeignKey(int fieldId, int matchedFieldId) override;
  bool renameChart(int chartId, const ZrbString& name) override;
  bool setChartCategory(int chartId, const ZrbString& name, int categoryId) override;
  bool updateChartTable(int chartId, const ZrbString& dsn, const ZrbString& catalog,
                        const ZrbString& schema, const ZrbString& table, const ZrbString& filter,
                        const ZrbString& kind) override;
  bool deleteChartsOfJob(int jobId) override;
  bool deleteChart(int chartId) override;
  bool deleteChartData(int chartId) override;
  bool updateRDACfg2(int configId, const ZrbString& name, const ZrbString& description,
                     int matchCodeId) override;
  bool deleteRDACfg2(int configId) override;
  bool removeFieldsFromRDACfg2(int configId, int fieldId) override;
  bool deleteMatchCodeDistribution(int fieldId) override;
  bool deleteRDAResults(int configId, int leftFieldId, int rightFieldId) override;
  bool getDistributionOverlap(int firstFieldId, int secondFieldId, bool matchCodes, int unused,
                              bool shared, int* firstRows, int* firstTotal, int* secondRows,
                              int* secondTotal, int* common, int* commonFirstTotal,
                              int* commonSecondTotal) override;
  bool getFrequencyRowCount(int fieldId, bool shared, int* count) override;
  bool getFrequencyTotal(int fieldId, bool shared, int* total) override;
  bool getPatternRowCount(int fieldId, int* count) override;
  bool beginFrequencyLoad(int fieldId, bool shared, int batchSize) override;
  bool beginPatternLoad(int batchSize) override;
  bool beginMatchCodeLoad(int batchSize) override;
  bool addFrequencyRow(int fieldId, const ZrbString& value, const ZrbString& matchCode,
                       int64_t count) override;
  bool addPatternRow(int fieldId, const ZrbString& pattern, int64_t count) override;
  bool addMatchCodeRow(int fieldId, const ZrbString& value, const ZrbString& matchCode,
                       int64_t count, int matchCodeId) override;
  bool endFrequencyLoad(int fieldId) override;
  bool endPatternLoad(int unused) override;
  bool endMatchCodeLoad(int unused) override;
  bool beginBusinessRuleLog() override;
  bool addBusinessRuleLogRow(int tableId, int ruleId, int instance, int logId, int pieceSequence,
                             const ZrbString& data) override;
  bool endBusinessRuleLog() override;

 protected:
  // A text argument as the store writes it and compares it: a null text is the empty text, so an
  // empty or null argument is stored as '' on every engine.
  static StatementParam stored(const ZrbString& text);

  // The metric columns are formatted into statement texts (MET_0 .. MET_23): a count is checked
  // not to pass 24 (0 or less names none) and an index to lie in 0..23 before any statement is
  // made. Outside, the data access being there, RL1760 is logged at level 5 and false returned.
  bool metricCountValid(int count, StoreWhere where = StoreWhere::current());
  bool metricIndexValid(int index, StoreWhere where = StoreWhere::current());
  // The columns of the first count metrics, each written by pattern with every "{n}" replaced by
  // the metric's index: ", A.MET_{n}" gives ", A.MET_0, A.MET_1". count is checked already.
  static std::string metricColumns(std::string_view pattern, int count);
  // The summaries' counts of a field A's key-analysis (PKFK) and redundant-data (FLDRDA) rows,
  // 0 when none, written with two "%s" for those tables in that order. Each count looks up the
  // field's own rows through the table's FLD_ID index, so the rows of other tables' and other
  // runs' fields are never read.
  static constexpr const char* kFieldRowCounts =
      "(SELECT COUNT(*) FROM %s K WHERE K.FLD_ID=A.FLD_ID) AS PKFK, (SELECT COUNT(*) FROM %s R "
      "WHERE R.FLD_ID=A.FLD_ID) AS REDUN";

  // Inserts a definition row: the new id from the table's counter when it has an id column, then
  // values for the columns of its valueOrder. The new id, or 0 for a table without one; -1
  // (logged) when no id can be drawn or the statement fails. table is a constant of static
  // storage: its INSERT text is kept by its address (jobRowInsert).
  int insertJobRow(const StoreTable& table, ReposValueList values,
                   StoreWhere where = StoreWhere::current());
  // The same unless a row whose key matches is stored already (readIdByKey): the stored row's id,
  // or 0 for a table without one, and nothing written. A stored id of 0 or less is no id: a row is
  // inserted. A failed lookup fails (-1) without inserting, rather than risk a second row.
  int insertJobRowUnlessStored(const StoreTable& table, std::initializer_list<KeyTerm> key,
                               ReposValueList values, StoreWhere where = StoreWhere::current());
  // Every column of the table's rows whose columns equal the values (each column compared with
  // the value at its place, -1 too; none given: every row), unsorted and in memory; null
  // (logged) on failure.
  ReposDataAccessCursor* readJobRows(const StoreTable& table,
                                     std::initializer_list<std::string_view> columns,
                                     ReposValueList values,
                                     StoreWhere where = StoreWhere::current());

  // --- Ids and text conditions of the store's own statements (profile_id_lists.cpp) --------
  using BaseRDAImpl::runCascade;
  // The cascade of BaseRDAImpl::runCascade over lists of ids: each step's ids bound in IN lists
  // of at most kMaxIdsPerStatement markers (one prepared DELETE per list size, run again for each
  // full batch); a step's child ids (CascadeTable::collect) are read into their list before its
  // rows go. A step whose parent list is empty runs nothing. A list name not in lists logs RL1157
  // at level 5; a failed query, cursor or delete is logged; either stops the cascade with false.
  // Callers wrap it in inTransaction.
  bool runCascade(std::span<const CascadeTable> steps, IdLists& lists,
                  StoreWhere where = StoreWhere::current());
  static constexpr size_t kMaxIdsPerStatement = 500;
  // Appends column 0 of every row of the query as an integer to ids; false (logged) when the
  // query fails or its cursor reports an error, ids then holding what was read before.
  bool readIds(std::string_view format, const SqlNames& names, ReposValueList values,
               std::vector<int>& ids, StoreWhere where = StoreWhere::current());
  bool readIds(const ReposSqlBuilder& query, std::vector<int>& ids,
               StoreWhere where = StoreWhere::current());
  // The same into ints.
  bool readInts(std::string_view format, const SqlNames& names, ReposValueList values,
                std::vector<int>* ints, StoreWhere where = StoreWhere::current());
  // Adds "(<first> OR <second> ...)" over conditions (BaseRDAImpl::textCondition), refusing the
  // statement when one of them could not be read.
  static ReposSqlBuilder& whereAny(ReposSqlBuilder& query,
                                   std::initializer_list<TextCondition> conditions);
  // "DELETE FROM <table> WHERE <column>=?" with the text compared whole, in the caller's
  // transaction if any; true when the statement ran, whether or not a row matched.
  bool deleteByText(TableKey table, std::string_view column, const StatementParam& text,
                    StoreWhere where = StoreWhere::current());

 private:
  // "SELECT <column> FROM <table> WHERE <key> IN (?, ...)" (select) or "DELETE FROM <table> WHERE
  // <key> IN (?, ...)" with count markers; empty without a data access.
  ZrbString buildIdListStatement(bool select, TableKey table, std::string_view column,
                                 std::string_view key, size_t count);
  // Appends column 0 of every row of rows (released here; null: false) as an integer to ids.
  bool appendIds(ReposDataAccessCursor* rows, std::vector<int>& ids, StoreWhere where);

  // The rows of a report's runs (all, or those within the bounds that are not -1) and, when no
  // run of the report is left, the report and its charts, in a transaction of their own level.
  // The fields whose own frequency tables are to be dropped once committed go into dropList.
  bool deleteReportRows(int firstJobId, int lastJobId, int reportId, std::vector<int>& dropList);
  // The cascade over the runs' and (unless -1) the report's rows, in a level of its own.
  bool deleteJobResults(int reportId, const std::vector<int>& jobIds);
  // Drops each field's own frequency table and its indexes; a failure is logged and the rest go
  // on. Always true.
  bool dropFrequencyTables(const std::vector<int>& fieldIds);

  // The integer figures of a query's first row (a row of aggregates), read as 64-bit values:
  // false (logged) when the query fails or a figure does not fit an int (RL1345).
  bool readFigures(const ReposSqlBuilder& query, std::span<int> figures,
                   StoreWhere where = StoreWhere::current());
  // Writes figure i to out i where out i is not null.
  static void writeFigures(std::span<const int> figures, std::initializer_list<int*> outs);

  // Whether FLDRDA holds the field in the configuration (a failed query is logged).
  RowRead findRDACfgField(int fieldId, int configId);
  // The two note listings (profile_notes.cpp): a note's owner, type and order.
  ReposDataAccessCursor* listNotes(const ProfileNoteListing& listing, int ownerId, char type,
                                   int descending, StoreWhere where = StoreWhere::current());
  // The custom-metric and business-rule outputs' trend over a report's runs and their outputs
  // on a table named by source, catalog, schema and name (profile_outputs.cpp).
  ReposDataAccessCursor* outputTrend(const ProfileOutputKind& kind, int reportId,
                                     const ZrbString& trailName,
                                     StoreWhere where = StoreWhere::current());
  ReposDataAccessCursor* outputsOfTable(const ProfileOutputKind& kind, int jobId,
                                        const ZrbString& dsnName, const ZrbString& catalog,
                                        const ZrbString& schema, const ZrbString& table,
                                        const ZrbString& trailName,
                                        StoreWhere where = StoreWhere::current());
  // The INSERT text insertJobRow writes for a table ("%s" for the table's name), made on the
  // table's first row and kept for the next.
  const std::string& jobRowInsert(const StoreTable& table);

  // The streamed loads of distributions (profile_loads.cpp) and the business-rule row log
  // (profile_rule_log.cpp), and the INSERT texts of jobRowInsert: the only state the store keeps
  // between calls. A load and the rule log stay on the thread that began them; the INSERT texts
  // may be asked for by several threads, under jobRowInsertsMutex_ (never removed once made).
  DistributionLoads loads_{*this};
  BusinessRuleLog ruleLog_{*this};
  std::mutex jobRowInsertsMutex_;
  std::unordered_map<const StoreTable*, std::string> jobRowInserts_;
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_RDAIMPL_H_
