#ifndef ZORVANEX_ZR_PROFILE_STORE_H_
#define ZORVANEX_ZR_PROFILE_STORE_H_

#include <cstdint>

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// The profile store: profile-job definitions (JSETUP and the tables of a job's sources, tables,
// fields, metrics, rules, alerts and charts) and the results of profile runs. A report (REPORT)
// is the result side of one job; each run adds a JOB row; a run records the data sources it read
// (DSN), their tables (TBL) and the tables' fields (FLD) with the 24 standard metrics in MET_0 to
// MET_23 (catalog/standard_field_metrics.h), and everything that hangs off a run, a table or a
// field.
//
// Handed out by Repository::getProfileDataAccess, a new object on each call; the frame
// (transactions, error text, release, threads, failures) is that of every store
// (zorvanex/zr_store.h): calls of several threads on one object are serialised by the
// repository's lock, and a distribution load or the business-rule row log stays on one thread.
//
// Results: false, -1 (counts and ids) or null on failure, the reason logged at level 5. New ids go
// through an int* that may be null, written only after the row was stored; an id that cannot be
// drawn stores nothing. Cursors hold their rows in memory (getFieldMetric alone excepted) and are
// released by the caller. Texts are stored as given; an empty or null text is stored as ''.
// Optional filters: -1 for an id and an empty text mean "no filter" unless an operation says
// otherwise. Every value is bound, never written into the statement text.
class ProfileRepositoryDataAccess : public RepositoryStore {
 protected:
  ~ProfileRepositoryDataAccess() override = default;

 public:
  // --- Inserts -------------------------------------------------------------------------------
  virtual bool insertMatchCode(const ZrbString& definition, const ZrbString& sensitivity,
                               const ZrbString& locale, int* matchCodeId) = 0;
  virtual bool insertTextFileInfo(const ZrbString& tableName, const ZrbString& fileName,
                                  const ZrbString& delimiter, const ZrbString& textQualifier,
                                  int rowsSkipped, int recordWidth, int maxRows, bool truncate,
                                  int endOfLine, int encoding, bool byteOrderMark) = 0;
  virtual bool insertTextFileField(const ZrbString& tableName, const ZrbString& fieldName,
                                   const ZrbString& fieldType, int length, int startPosition,
                                   int order) = 0;
  // Profile-job definitions. The inserts answering an int give the row's id (an existing one
  // where the row is looked up first), -1 on failure. The store stamps nothing and enforces no
  // reference between the job's tables.
  //
  // Looked up first by their key, an insert returning the stored row and writing nothing:
  // insertProfileJobRDACfg (job, name, match definition, sensitivity, locale),
  // insertProfileJobDSN (job, name), insertProfileJobTable (job, source, catalog, schema, name,
  // filter name, filter expression, filter SQL, file name), insertProfileJobFieldCfg (every
  // value; true also when the row was there), insertProfileJobTableRule (job, table, rule),
  // insertProfileJobAlert (job, source, catalog, schema, table, field, rule, uid, type) and
  // insertProfileJobChart (job and all eight texts). Every text of a key is compared, an empty one
  // matching an empty or NULL column, and a text long enough to be kept as a long text is compared
  // whole. A look-up that fails writes nothing and fails the insert (-1 or false). The look-up and
  // the insert are separate statements and no unique index backs them: two writers at the same
  // moment may both insert.
  //
  // insertProfileJob refuses a name used in the folder ("Profile job [<name>] already exists",
  // -1). A new job is announced to the event manager (created, "ProfileJob", its id, its uuid)
  // only when the caller holds no transaction: inside one nothing is posted, neither then nor at
  // its commit. The other inserts add a row on every call.
  virtual int insertProfileJob(const ZrbString& name, const ZrbString& description,
                               const ZrbString& uuid, double creationDate, double editDate,
                               const ZrbString& creatingUser, const ZrbString& editingUser,
                               int folderId) = 0;
  virtual bool insertProfileJobKeyValue(int jobId, const ZrbString& key,
                                        const ZrbString& value) = 0;
  virtual int insertProfileJobRDACfg(int jobId, const ZrbString& name, const ZrbString& description,
                                     const ZrbString& matchDefinition, const ZrbString& sensitivity,
                                     const ZrbString& locale) = 0;
  virtual int insertProfileJobDSN(int jobId, const ZrbString& name, const ZrbString& connection,
                                  const ZrbString& textFileDescription) = 0;
  virtual int insertProfileJobTable(int jobId, int dsnId, const ZrbString& catalog,
                                    const ZrbString& schema, const ZrbString& tableName,
                                    const ZrbString& filterName, const ZrbString& filterExpression,
                                    const ZrbString& filterSql, int sampleInterval,
                                    const ZrbString& fileName, const ZrbString& delimiter,
                                    const ZrbString& textQualifier, int rowsToSkip, int recordWidth,
                                    int maxRows, const ZrbString& truncate, int endOfLine,
                                    int encoding, const ZrbString& byteOrderMark) = 0;
  virtual int insertProfileJobField(int jobId, int dsnId, int tableId, const ZrbString& fieldName,
                                    const ZrbString& metricOverride, int ordinalPosition) = 0;
  virtual bool insertProfileJobFieldCfg(int jobId, int configId, const ZrbString& source,
                                        const ZrbString& catalog, const ZrbString& schema,
                                        const ZrbString& table, const ZrbString& fieldName,
                                        const ZrbString& sourceType) = 0;
  virtual bool insertProfileJobFieldMetric(int jobId, int dsnId, int tableId, int fieldId,
                                           const ZrbString& metricName,
                                           const ZrbString& metricValue) = 0;
  virtual bool insertProfileJobFieldProperty(int jobId, int dsnId, int tableId, int fieldId,
                                             const ZrbString& propertyName,
                                             const ZrbString& propertyValue) = 0;
  virtual bool insertProfileJobFieldLink(int jobId, int fieldId, const ZrbString& linkedSource,
                                         const ZrbString& linkedCatalog,
                                         const ZrbString& linkedSchema,
                                         const ZrbString& linkedTable, const ZrbString& linkedField,
                                         const ZrbString& linkType, const ZrbString& linkText) = 0;
  virtual int insertProfileJobTableMetric(int jobId, int tableId, int customMetricId,
                                          const ZrbString& metricName,
                                          const ZrbString& metricUid) = 0;
  virtual bool insertProfileJobTableMetricFieldMap(int jobId, int tableMetricId, int tableId,
                                                   int customMetricId, const ZrbString& metricName,
                                                   const ZrbString& inputField,
                                                   const ZrbString& outputField,
                                                   const ZrbString& metricField,
                                                   const ZrbString& mappingType) = 0;
  virtual int insertProfileJobTableRule(int jobId, int tableId, int ruleId,
                                        const ZrbString& ruleName, int logFlag, int logThreshold,
                                        const ZrbString& ruleUid) = 0;
  virtual bool insertProfileJobTableRuleField(int jobId, int tableRuleId, int tableId, int ruleId,
                                              const ZrbString& ruleName, const ZrbString& fieldName,
                                              const ZrbString& ruleInputName) = 0;
  virtual bool insertProfileJobGlobalMetric(int jobId, const ZrbString& metricName,
                                            const ZrbString& metricValue) = 0;
  virtual int insertProfileJobAlert(int jobId, const ZrbString& source, const ZrbString& catalog,
                                    const ZrbString& schema, const ZrbString& table,
                                    const ZrbString& field, const ZrbString& filter,
                                    const ZrbString& description, const ZrbString& rule,
                                    const ZrbString& textFile, const ZrbString& alertType,
                                    const ZrbString& alertUid) = 0;
  // Keeps one value per alert and name: updates the alert's property of that name, else inserts
  // it. A failed look-up writes nothing (false). A name kept as a long text (long names on
  // PostgreSQL) is found but cannot be updated in place: false, logged.
  virtual bool setProfileJobAlertProperty(int jobId, int alertId, const ZrbString& name,
                                          const ZrbString& value) = 0;
  virtual int insertProfileJobChart(int jobId, const ZrbString& source, const ZrbString& catalog,
                                    const ZrbString& schema, const ZrbString& table,
                                    const ZrbString& field, const ZrbString& filter,
                                    const ZrbString& description, const ZrbString& textFile) = 0;
  virtual bool insertProfileJobChartProperty(int jobId, int chartId, const ZrbString& name,
                                             int sequence, const ZrbString& value) = 0;
  // Attaches the report to a profile job (SU_ID); -1 detaches it. True when the statement ran,
  // also when no report matched.
  virtual bool setReportProfileJob(int profileJobId, int reportId) = 0;
  // The same row as insertProfileJobTableMetricFieldMap, its first four arguments in another
  // order.
  virtual bool insertProfileJobTableMetricFieldMap2(int jobId, int tableId, int customMetricId,
                                                    int tableMetricId, const ZrbString& metricName,
                                                    const ZrbString& inputField,
                                                    const ZrbString& outputField,
                                                    const ZrbString& metricField,
                                                    const ZrbString& mappingType) = 0;

  // Result model. A new report is stamped with date as its creation and modification date;
  // profileJobId -1 makes a detached report.
  virtual bool insertReport(int profileJobId, int folderId, const ZrbString& name, double date,
                            const ZrbString& user, int* reportId) = 0;
  virtual bool insertJob(const ZrbString& description, double date, int reportId, int* jobId) = 0;
  // One execution-log row of a run's table (status "S" or "F"); its id orders the log.
  virtual bool insertExecutionLog(int dsnId, int tableId, const ZrbString& task,
                                  const ZrbString& status, int seconds,
                                  const ZrbString& message) = 0;
  // A run setting; a key may be stored several times.
  virtual bool insertJobConfig(int jobId, const ZrbString& key, const ZrbString& value) = 0;
  // kind: "Y" a text file, "S" a statistics package's data set, "N" a database source.
  virtual bool insertDataSource(int jobId, const ZrbString& name, const ZrbString& connection,
                                const ZrbString& kind, int* dsnId) = 0;
  virtual bool insertTable(int dsnId, const ZrbString& catalog, const ZrbString& schema,
                           const ZrbString& name, const ZrbString& filterName,
                           const ZrbString& filterExpression, const ZrbString& filterSql,
                           int sampleInterval, int* tableId) = 0;
  // A note ('N') or task ('T') on a table, stamped with the current date; user is stored as given.
  // Notes and field notes are listed only while their category is in NOTCAT.
  virtual bool insertTableNote(int tableId, char type, const ZrbString& user, const ZrbString& note,
                               int categoryId, int* noteId) = 0;
  // type: "S" string, "I" integer, "R" real, "D" date, "B" boolean. The metrics stay NULL until
  // setFieldMetric fills them.
  virtual bool insertField(int dsnId, int tableId, const ZrbString& name, const ZrbString& type,
                           int* fieldId) = 0;
  virtual bool insertFieldNote(int fieldId, const ZrbString& user, const ZrbString& note,
                               int categoryId, int* noteId) = 0;
  virtual bool insertPercentile(int fieldId, ZrbReal interval, ZrbReal value) = 0;
  virtual bool insertOutlier(int fieldId, bool low, int ordinal, const ZrbString& value) = 0;
  virtual bool insertFieldProperty(int dsnId, int tableId, int fieldId, const ZrbString& name,
                                   const ZrbString& value) = 0;
  virtual bool insertFieldCategory(int fieldId, int categoryId) = 0;
  virtual bool insertPrimaryForeignKey(int fieldId, int matchedFieldId, double percentage) = 0;
  // An alert a run fired; catalog is stored in AL_CAT, read back third by getAlerts.
  virtual bool insertAlert(int jobId, const ZrbString& dsn, const ZrbString& catalog,
                           const ZrbString& schema, const ZrbString& table, const ZrbString& field,
                           const ZrbString& filter, const ZrbString& description,
                           const ZrbString& rule, const ZrbString& error, const ZrbString& textFile,
                           const ZrbString& alertType, const ZrbString& sourceUid,
                           int* alertId) = 0;
  virtual bool insertAlertProperty(int alertId, const ZrbString& name, const ZrbString& value) = 0;
  // A chart of a report made from the run jobId: type "C" (a category chart, with one
  // insertChartCategory) or "T" (a table chart, with one insertChartTable); CH_EDIT 'N'.
  virtual bool insertChart(int reportId, int jobId, const ZrbString& name, const ZrbString& type,
                           int* chartId) = 0;
  virtual bool insertChartTable(int chartId, const ZrbString& dsn, const ZrbString& catalog,
                                const ZrbString& schema, const ZrbString& table,
                                const ZrbString& filter, const ZrbString& kind) = 0;
  virtual bool insertChartCategory(int chartId, int categoryId) = 0;
  virtual bool insertChartData(int chartId, const ZrbString& parameter, int sequence,
                               const ZrbString& value) = 0;
  // Redundant-data analysis. insertRDACfg draws its id before it checks the match code (-1: none;
  // unknown: RL1211, false, the drawn id stays unused). addFieldToRDACfg is true when the field is
  // in the configuration afterwards; a failed lookup inserts nothing. deleteRDACfg leaves the
  // configuration's FLDRDA and RDARES rows; deleteRDAResultsOfPair matches the stored orientation
  // only, getRDAResults either orientation (turned: the figures seen from the right field).
  // getRDAFields' first filter keeps the fields of the configurations of that match code.
  // PTILE, OUTLR, FLDPRP, FLDGCM and PKFK have no key: a repeated insert adds a row.
  virtual bool insertRDACfg(int jobId, const ZrbString& name, const ZrbString& description,
                            int matchCodeId, int* configId) = 0;
  virtual bool addFieldToRDACfg(int jobId, int fieldId, int configId) = 0;
  virtual bool insertRDAResult(int jobId, int configId, int leftFieldId, int rightFieldId,
                               int leftCount, int leftSum, int rightCount, int rightSum,
                               int distinctMatches, int distinctLeftSum, int distinctRightSum) = 0;
  // Outputs of a run's custom metrics and business rules on a profiled table, tied across runs by
  // their trail name. An output whose metric (CUSTM) or rule (RULE) is missing is stored but no
  // read returns it. The trail is a long text compared as it is stored: on PostgreSQL a trail of
  // 256 bytes or more is kept as a long-text reference, which the trend and outputs-of-table reads
  // never match.
  virtual bool insertCustomMetricOutput(int tableId, int customMetricId, int instance,
                                        const ZrbString& metricOutput, const ZrbString& outputName,
                                        const ZrbString& outputValue, const ZrbString& trailName,
                                        int rowCount) = 0;
  virtual bool insertBusinessRuleOutput(int tableId, int ruleId, int instance, int failureCount,
                                        const ZrbString& trailName,
                                        const ZrbString& fieldDescription, int rowCount) = 0;

  // --- Reads -----------------------------------------------------------------------------------
  // Match codes: MC_ID, MC_DEF, MC_SENS, MC_LOC. A sensitivity that is not an integer gives
  // null (insertMatchCode: false) without a log line; insertMatchCode returns the stored id of a
  // definition, sensitivity and locale met before, and a failed lookup inserts nothing.
  virtual ReposDataAccessCursor* getMatchCode(int matchCodeId) = 0;
  virtual ReposDataAccessCursor* findMatchCode(const ZrbString& definition,
                                               const ZrbString& sensitivity,
                                               const ZrbString& locale) = 0;
  virtual ReposDataAccessCursor* getTextFileInfos() = 0;
  virtual ReposDataAccessCursor* getTextFileFields(const ZrbString& tableName) = 0;
  // Profile-job definitions: every column of the table in catalogue order, unsorted.
  virtual ReposDataAccessCursor* getProfileJobs() = 0;
  virtual ReposDataAccessCursor* getProfileJobById(int jobId) = 0;
  // By the first key given: an id above 0, else a non-empty uuid, else a non-empty name; none:
  // null, nothing logged. A failing query is retried by the name when one is given.
  virtual ReposDataAccessCursor* getProfileJob(int jobId, const ZrbString& name,
                                               const ZrbString& uuid) = 0;
  virtual ReposDataAccessCursor* getProfileJobKeyValues(int jobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobDSNs(int jobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobTables(int dsnId) = 0;
  virtual ReposDataAccessCursor* getProfileJobFields(int dsnId, int tableId) = 0;
  virtual ReposDataAccessCursor* getProfileJobFieldMetrics(int dsnId, int tableId, int fieldId) = 0;
  virtual ReposDataAccessCursor* getProfileJobTableMetricFieldMap(int tableId, int tableMetricId,
                                                                  const ZrbString& metricName) = 0;
  virtual ReposDataAccessCursor* getProfileJobTableMetricFieldMaps(int jobId, int tableId) = 0;
  // CM_IN of the input mappings ('I') of the table metrics that carry the uid. Mappings are joined
  // to their table metric by SEQ_ID alone, so the rows of every job and table with that uid come.
  virtual ReposDataAccessCursor* getCustomMetricInputs(const ZrbString& metricUid) = 0;
  virtual ReposDataAccessCursor* getProfileJobFieldProperties(int dsnId, int tableId,
                                                              int fieldId) = 0;
  // An empty link type: links of every type.
  virtual ReposDataAccessCursor* getProfileJobFieldLinks(int fieldId,
                                                         const ZrbString& linkType) = 0;
  virtual ReposDataAccessCursor* getProfileJobTableMetrics(int tableId) = 0;
  virtual ReposDataAccessCursor* getProfileJobTableRules(int tableId) = 0;
  virtual ReposDataAccessCursor* getProfileJobTableRuleFields(int tableId, int ruleId,
                                                              int tableRuleId) = 0;
  virtual ReposDataAccessCursor* getProfileJobRDACfgs(int jobId) = 0;
  virtual ReposDataAccessCursor* findProfileJobRDACfg(int jobId, const ZrbString& name,
                                                      const ZrbString& matchDefinition,
                                                      const ZrbString& sensitivity,
                                                      const ZrbString& locale) = 0;
  // configId -1: every configuration of the job.
  virtual ReposDataAccessCursor* getProfileJobFieldCfgs(int jobId, int configId) = 0;
  virtual ReposDataAccessCursor* getProfileJobGlobalMetrics(int jobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobAlerts(int jobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobAlertProperties(int alertId) = 0;
  virtual ReposDataAccessCursor* getProfileJobCharts(int jobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobChartProperties(int chartId) = 0;
  // The REPORT rows attached to the profile job.
  virtual ReposDataAccessCursor* getReportsOfProfileJob(int profileJobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobRules(int jobId) = 0;
  virtual ReposDataAccessCursor* getProfileJobSourceTables(int jobId) = 0;
  // The REPORT rows whose SU_ID is -1 or NULL.
  virtual ReposDataAccessCursor* getDetachedReports() = 0;
  // The number of runs of the report (0 for none); -1 on failure.
  virtual int getJobCount(int reportId) = 0;
  // JOB_ID, JOB_DATE, JOB_DESC of the runs of one report and/or of every report of one profile
  // job (-1: that filter is absent), newest first. Both -1: null, nothing run.
  virtual ReposDataAccessCursor* getJobs(int reportId, int profileJobId) = 0;
  // The run's execution log in the order it was written: DSN_NAME, TBL_CAT, TBL_SCH, TBL_NM,
  // TBL_FILT, EL_TASK, EL_STAT, EL_SECS, EL_MSG.
  virtual ReposDataAccessCursor* getExecutionLog(int jobId) = 0;
  // Every JC_VALUE stored for the key in the run.
  virtual ReposDataAccessCursor* getJobConfigValue(int jobId, const ZrbString& key) = 0;
  // The runs that profiled one table, newest first: every JOB column then every REPORT column.
  // All four texts take part; an empty catalog or schema matches a table stored without one
  // (empty or NULL).
  virtual ReposDataAccessCursor* getJobsOfTable(const ZrbString& dsnName, const ZrbString& catalog,
                                                const ZrbString& schema,
                                                const ZrbString& table) = 0;
  virtual ReposDataAccessCursor* getReport(int reportId) = 0;
  // Every profiled table with its run and report: DSN_NAME, TBL_CAT, TBL_SCH, TBL_NM, the JOB
  // columns, the REPORT columns; ordered by source, catalog, schema, table, newest run first. A
  // null pointer leaves its filter out; a pointer to an empty text matches an empty or NULL
  // column.
  virtual ReposDataAccessCursor* getProfiledTables(const ZrbString* dsnName,
                                                   const ZrbString* catalog,
                                                   const ZrbString* schema,
                                                   const ZrbString* table) = 0;
  virtual ReposDataAccessCursor* getReportsInFolder(int folderId) = 0;
  // DSN_ID, DSN_NAME, DSN_CONN, DSN_TF of the run's sources.
  virtual ReposDataAccessCursor* getDataSources(int jobId) = 0;
  virtual ReposDataAccessCursor* getDataSource(int dsnId) = 0;
  // The TBL rows of a source (dsnId not -1, whatever jobId is) or else of the run, ordered by
  // schema and name.
  virtual ReposDataAccessCursor* getTables(int jobId, int dsnId) = 0;
  virtual ReposDataAccessCursor* getTable(int tableId) = 0;
  virtual ReposDataAccessCursor* getTableFieldCategories(int tableId) = 0;
  // FLD_ID, FLD_NAME, FLD_TYPE and MET_0 .. MET_(metricCount-1) of the fields of a run, a
  // source, a table or a combination (-1: absent), ordered by name; a metric count of 0 or less
  // gives no metric column. All three -1, or a metric count above 24: null, nothing run.
  virtual ReposDataAccessCursor* getFields(int jobId, int dsnId, int tableId, int metricCount) = 0;
  // The field of a run named by source, table (its name or its filter name) and field; an empty
  // schema or catalog is no filter; kind is the source kind (DSN_TF). FLD_NAME, TBL_SCH, TBL_NM,
  // DSN_CONN, FLD_TYPE, TBL_FILT, TBL_FSQL, DSN_TF, TBL_CAT, DSN_NAME, FLD_ID.
  virtual ReposDataAccessCursor* findField(int jobId, const ZrbString& dsnName,
                                           const ZrbString& catalog, const ZrbString& schema,
                                           const ZrbString& tableOrFilter,
                                           const ZrbString& fieldName, char kind) = 0;
  // FLD_NAME, TBL_SCH, TBL_NM, DSN_CONN, FLD_TYPE, TBL_FEXP, TBL_FSQL, DSN_TF, TBL_CAT, DSN_NAME.
  virtual ReposDataAccessCursor* getFieldSource(int fieldId) = 0;
  // JOB_ID, FLD_ID and the first metricCount metrics of one field in the runs firstJobId to
  // lastJobId (both inclusive, -1 an ordinary value), oldest first. A metric count of 0 or less
  // gives no metric column; one above 24: null, nothing run.
  virtual ReposDataAccessCursor* getFieldMetricHistory(
      int firstJobId, int lastJobId, const ZrbString& dsnName, const ZrbString& catalog,
      const ZrbString& schema, const ZrbString& tableOrFilter, const ZrbString& fieldName,
      char kind, int metricCount) = 0;
  virtual ReposDataAccessCursor* getPercentiles(int fieldId) = 0;
  virtual ReposDataAccessCursor* getOutliers(int fieldId) = 0;
  virtual ReposDataAccessCursor* getFieldProperty(int fieldId, const ZrbString& name) = 0;
  // The one column MET_<metricIndex> of the field (at most one row). Unlike every other read this
  // hands out the data access's own cursor, not an in-memory copy: the caller walks it and
  // releases it before the next call on the repository, on the same thread. An index outside
  // 0..23: null, nothing run.
  virtual ReposDataAccessCursor* getFieldMetric(int fieldId, int metricIndex) = 0;
  // Field details by global category. getFieldsOfCategory compares the category always (-1
  // finds the fields linked to -1); getCategoryFieldSummary lists each field once, however many
  // links it has, with its exact numbers of key-candidate (PKFK) and redundant-data (FLDRDA) rows.
  // A metric count of 0 or less gives the descriptive columns without metrics; one above 24 fails
  // with RL1760 before any statement.
  virtual ReposDataAccessCursor* getCategories(int jobId, int fieldId) = 0;
  virtual ReposDataAccessCursor* getFieldsOfCategory(int categoryId, int jobId,
                                                     int metricCount) = 0;
  virtual ReposDataAccessCursor* getCategoryFieldSummary(int categoryId, int metricCount,
                                                         int jobId) = 0;
  virtual ReposDataAccessCursor* getPrimaryForeignKeys(int fieldId) = 0;
  virtual ReposDataAccessCursor* getFrequencyValuesOnlyInSecond(int firstFieldId, int secondFieldId,
                                                                bool shared) = 0;
  // TN_ID, TN_NOTE, TN_USER, TN_DATE, NCAT_DSC, NCAT_ID of the notes with a category in NOTCAT,
  // by id (newest first when descending is 1); tableId -1 and type '\0' filter nothing.
  virtual ReposDataAccessCursor* getTableNotes(int tableId, char type, int descending) = 0;
  virtual ReposDataAccessCursor* getFieldNotes(int fieldId, int descending) = 0;
  // Distributions: shared reads FRQDST, !shared the field's own table FRQDST<id> (a missing one
  // fails), matchCodes MCDIST whatever shared says; a matchCodeId of -1 takes every definition
  // (getValuesOnlyInFirst keeps to MC_ID -1 then). Rows: value, count, match code, field id, and
  // MC_ID under match codes; the comparisons give the first field's columns, then the second's.
  virtual ReposDataAccessCursor* getFrequencyDistribution(int fieldId, bool shared, bool matchCodes,
                                                          int matchCodeId) = 0;
  virtual ReposDataAccessCursor* getCommonValues(int firstFieldId, int secondFieldId, bool shared,
                                                 bool matchCodes, int matchCodeId) = 0;
  virtual ReposDataAccessCursor* getValuesOnlyInFirst(int firstFieldId, int secondFieldId,
                                                      bool shared, bool matchCodes,
                                                      int matchCodeId) = 0;
  virtual ReposDataAccessCursor* getPatternDistribution(int fieldId) = 0;
  // AL_ID, AL_DSN, AL_CAT, AL_SCHMA, AL_TBL, AL_FLD, AL_FILT, AL_DESC, AL_RULE, AL_ERROR, AL_TF,
  // AL_TYPE, AL_SRC_UID of the run's alerts by id; the properties of one alert by name.
  virtual ReposDataAccessCursor* getAlerts(int jobId) = 0;
  virtual ReposDataAccessCursor* getAlertProperties(int alertId) = 0;
  // Category charts (CH_ID, RPT_ID, CH_NAME, CH_EDIT, DOM_ID, GCNAME) whose category is in GCATS,
  // and table charts with their table, each by CH_ID; -1, an empty text and a kind of '\0' filter
  // nothing. further is not used.
  virtual ReposDataAccessCursor* getCategoryCharts(const ZrbString& name, int chartId, int reportId,
                                                   int further, int categoryId) = 0;
  virtual ReposDataAccessCursor* getTableCharts(const ZrbString& name, int chartId, int reportId,
                                                int jobId, const ZrbString& dsn,
                                                const ZrbString& catalog, const ZrbString& schema,
                                                const ZrbString& table, const ZrbString& filter,
                                                char kind) = 0;
  // CD_PARAM, CD_SEQ, CD_VALUE by parameter, then sequence.
  virtual ReposDataAccessCursor* getChartData(int chartId) = 0;
  virtual ReposDataAccessCursor* getRDACfgsOfJob(int jobId) = 0;
  virtual ReposDataAccessCursor* findRDACfg(const ZrbString& name, int jobId) = 0;
  virtual ReposDataAccessCursor* getRDACfg(int configId) = 0;
  virtual ReposDataAccessCursor* getRDACfgsOfField(int fieldId) = 0;
  virtual ReposDataAccessCursor* getRDACfgFields(int configId) = 0;
  virtual ReposDataAccessCursor* getRDAFields(int filter, int fieldId) = 0;
  virtual ReposDataAccessCursor* getRDAResults(int configId, int leftFieldId, int rightFieldId,
                                               bool turned) = 0;
  virtual ReposDataAccessCursor* getCustomMetricOutputs(int tableId) = 0;
  virtual ReposDataAccessCursor* getCustomMetricTrend(int reportId, const ZrbString& trailName) = 0;
  virtual ReposDataAccessCursor* getCustomMetricOutputsOfTable(int jobId, const ZrbString& dsnName,
                                                               const ZrbString& catalog,
                                                               const ZrbString& schema,
                                                               const ZrbString& table,
                                                               const ZrbString& trailName) = 0;
  // jobId and tableId -1 filter nothing.
  virtual ReposDataAccessCursor* getBusinessRuleOutputs(int jobId, int tableId) = 0;
  virtual ReposDataAccessCursor* getBusinessRuleLog(int tableId, int instance,
                                                    bool firstRowOnly) = 0;
  virtual ReposDataAccessCursor* getBusinessRuleTrend(int reportId, const ZrbString& trailName) = 0;
  virtual ReposDataAccessCursor* getBusinessRuleOutputsOfTable(int jobId, const ZrbString& dsnName,
                                                               const ZrbString& catalog,
                                                               const ZrbString& schema,
                                                               const ZrbString& table,
                                                               const ZrbString& trailName) = 0;
  // One row per field of the table, ordered by name: FLD_ID, FLD_NAME, FLD_TYPE, PKFK (the
  // field's key-analysis rows), REDUN (its redundant-data rows) and MET_0 ..
  // MET_(metricCount-1). A metric count of 0 or less gives no metric column; one above 24: null,
  // nothing run.
  virtual ReposDataAccessCursor* getTableFieldSummary(int tableId, int metricCount) = 0;
  // TBL_ID, TN_NOTE of every task ('T') on a table of the run, whatever its category.
  virtual ReposDataAccessCursor* getTableNotesOfJob(int jobId) = 0;

  // --- Deletes, updates, lookups ---------------------------------------------------------------
  virtual bool deleteRDACfg(int configId) = 0;
  virtual bool updateRDACfg(int configId, const ZrbString& name, const ZrbString& description,
                            int matchCodeId) = 0;
  virtual bool removeFieldFromRDACfg(int configId, int fieldId) = 0;
  virtual bool removeFieldsFromRDACfg(int configId) = 0;
  virtual bool getRDACfgField(int configId, int fieldId) = 0;
  // *dsnId (not null) receives the source's id when found.
  virtual bool findProfileJobDSN(int jobId, const ZrbString& name, int* dsnId) = 0;
  // By the parts given: a source id of 0 or less and an empty text match any; *tableId (not null)
  // receives the first match's id. Unlike insertProfileJobTable's own look-up.
  virtual bool findProfileJobTable(int jobId, int dsnId, const ZrbString& catalog,
                                   const ZrbString& schema, const ZrbString& tableName,
                                   const ZrbString& filterName, const ZrbString& filterExpression,
                                   const ZrbString& filterSql, const ZrbString& fileName,
                                   int* tableId) = 0;
  virtual bool deleteRDAResultsOfPair(int leftFieldId, int rightFieldId) = 0;
  // Two fields' rows in the shared FRQDST compared. A null out is skipped; a figure beyond an int
  // fails with RL1345 and writes nothing. getFrequencyOverlapTotals is false, with five zeros,
  // when the first field has no rows.
  virtual bool getFrequencyOnlyInSecondTotals(int firstFieldId, int secondFieldId, int* count,
                                              int* sum) = 0;
  virtual bool getFrequencyOverlapTotals(int firstFieldId, int secondFieldId, int* rows, int* total,
                                         int* commonRows, int* commonFirstTotal,
                                         int* commonSecondTotal) = 0;
  virtual bool deleteTextFileInfo(const ZrbString& tableName) = 0;
  virtual bool findProfileJobFieldCfgs(int jobId, const ZrbString& source, const ZrbString& catalog,
                                       const ZrbString& schema, const ZrbString& table,
                                       const ZrbString& fieldName) = 0;
  virtual bool deleteProfileJobDetails(int jobId) = 0;
  virtual bool deleteProfileJob(int jobId) = 0;
  // The same as setReportProfileJob.
  virtual bool setReportProfileJob2(int profileJobId, int reportId) = 0;
  virtual bool updateProfileJob(int jobId, const ZrbString& name, const ZrbString& description,
                                double editDate, const ZrbString& editingUser, int folderId) = 0;
  virtual bool findProfileJobByName(const ZrbString& name, int folderId) = 0;
  // Deletes the runs firstJobId .. lastJobId (-1: no bound) of the report with everything that
  // hangs off them.
  virtual bool deleteReport(int firstJobId, int lastJobId, int reportId,
                            bool endCallerTransaction) = 0;
  virtual bool deleteTableNote(int noteId) = 0;
  // Stamps RPT_MODT with the current date and sets each of folder, name, user and profile job
  // that is given (-1 or an empty text: left as it is). True when the statement ran.
  virtual bool updateReport(int reportId, int folderId, const ZrbString& name,
                            const ZrbString& user, int profileJobId) = 0;
  virtual bool setTableRowCounts(int tableId, int totalRows, int filteredRows) = 0;
  // Writes MET_<metricIndex> of the field; true also when no field matched. An index outside
  // 0..23: false, nothing run.
  virtual bool setFieldMetric(int fieldId, int metricIndex, const ZrbDatavar& value) = 0;
  virtual bool deleteFieldNote(int noteId) = 0;
  virtual bool deleteFieldProperty(int fieldId, const ZrbString& name) = 0;
  virtual bool deleteFieldCategory(int fieldId, int categoryId) = 0;
  virtual bool deletePrimaryForeignKey(int fieldId, int matchedFieldId) = 0;
  // Sets the name and marks the chart edited (CH_EDIT 'Y' for good).
  virtual bool renameChart(int chartId, const ZrbString& name) = 0;
  // In one transaction: the chart's category (its CHTCAT row is added when it has none) and its
  // name as renameChart sets it. Inside a caller's transaction a failure makes the caller's commit
  // fail (RL1344); the same holds for deleteChartsOfJob and deleteChart.
  virtual bool setChartCategory(int chartId, const ZrbString& name, int categoryId) = 0;
  virtual bool updateChartTable(int chartId, const ZrbString& dsn, const ZrbString& catalog,
                                const ZrbString& schema, const ZrbString& table,
                                const ZrbString& filter, const ZrbString& kind) = 0;
  // The charts made from the run (CHT.JOB_ID), each as deleteChart does, all or none.
  virtual bool deleteChartsOfJob(int jobId) = 0;
  // The chart's CHT, CHTDAT, CHTTAB and CHTCAT rows, all or none; true for an unknown id.
  virtual bool deleteChart(int chartId) = 0;
  virtual bool deleteChartData(int chartId) = 0;
  virtual bool updateRDACfg2(int configId, const ZrbString& name, const ZrbString& description,
                             int matchCodeId) = 0;
  virtual bool deleteRDACfg2(int configId) = 0;
  virtual bool removeFieldsFromRDACfg2(int configId, int fieldId) = 0;
  virtual bool deleteMatchCodeDistribution(int fieldId) = 0;
  virtual bool deleteRDAResults(int configId, int leftFieldId, int rightFieldId) = 0;
  // Each out may be null; a figure beyond an int fails with RL1345 and writes nothing.
  virtual bool getDistributionOverlap(int firstFieldId, int secondFieldId, bool matchCodes,
                                      int unused, bool shared, int* firstRows, int* firstTotal,
                                      int* secondRows, int* secondTotal, int* common,
                                      int* commonFirstTotal, int* commonSecondTotal) = 0;
  virtual bool getFrequencyRowCount(int fieldId, bool shared, int* count) = 0;
  virtual bool getFrequencyTotal(int fieldId, bool shared, int* total) = 0;
  virtual bool getPatternRowCount(int fieldId, int* count) = 0;

  // --- Streamed loads ----------------------------------------------------------------------------
  // Begin, one add per row, end; one open load of each kind per store object, on one thread. With
  // the connection's bulk load rows go in batches (batchSize <= 0: 100) and only one kind may be
  // open; else each load holds a transaction level from its begin to its end (nested in the
  // caller's). A begin of a kind still open, and release(), roll that load back. A failed add
  // closes the load and drops its rows (a field's own table in statement mode keeps those before
  // it, indexed); its rollback inside a caller's transaction makes the caller's commit fail. An
  // end without an open load is false and touches nothing. A frequency value of MAX_TEXT_LEN bytes
  // or more is stored cut to whole characters within MAX_TEXT_LEN-1 bytes.
  virtual bool beginFrequencyLoad(int fieldId, bool shared, int batchSize) = 0;
  virtual bool beginPatternLoad(int batchSize) = 0;
  virtual bool beginMatchCodeLoad(int batchSize) = 0;
  virtual bool addFrequencyRow(int fieldId, const ZrbString& value, const ZrbString& matchCode,
                               int64_t count) = 0;
  virtual bool addPatternRow(int fieldId, const ZrbString& pattern, int64_t count) = 0;
  virtual bool addMatchCodeRow(int fieldId, const ZrbString& value, const ZrbString& matchCode,
                               int64_t count, int matchCodeId) = 0;
  virtual bool endFrequencyLoad(int fieldId) = 0;
  virtual bool endPatternLoad(int unused) = 0;
  virtual bool endMatchCodeLoad(int unused) = 0;
  // The business-rule row log (PBRLOG). Begins and ends nest by a counter: the outermost begin
  // opens a transaction level and prepares the one INSERT every add reuses, the outermost end
  // commits; rows added at any depth are committed together. A row that fails rolls the log back
  // at once: later adds and every end answer false (RL1841) and nothing of the log stays. A begin
  // that answers false counts no level and is not ended. An add outside a log (RL1840) or an end
  // without a begin (RL1842) answers false and changes nothing. release() rolls back a log left
  // open (RL1843 at level 4). One log per store object at a time.
  virtual bool beginBusinessRuleLog() = 0;
  virtual bool addBusinessRuleLogRow(int tableId, int ruleId, int instance, int logId,
                                     int pieceSequence, const ZrbString& data) = 0;
  virtual bool endBusinessRuleLog() = 0;
};

#endif  // ZORVANEX_ZR_PROFILE_STORE_H_
