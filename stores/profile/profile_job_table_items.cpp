// Profile-job definitions, what a job holds besides its sources, tables and fields: the custom
// metrics of a table (JTBLME) with their field mappings (JCMDMA), the business rules of a table
// (JTBLRU) with their field mappings (JTBLMA), job-wide metric settings (JGMET), alerts (JALERT)
// with their properties (JALPRP) and charts (JCHART) with their properties (JCHPRP).
//
// Table rules, alerts and charts are looked up by their key before they are inserted, and an
// alert property is set in place when the alert has it already; as for the sources and tables, a
// failed look-up writes nothing and the look-up and the write are separate statements.

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// Values are matched to these columns by position: insertProfileJobTableMetric lists table, name,
// uid, job and custom metric id in this same order. Moving a name here without moving the value
// there would write data into the wrong column. The same holds for the other column lists below.
constexpr std::string_view kTableMetricColumns[] = {"TBL_ID", "CM_NAME", "CM_UID", "SU_ID",
                                                    "CM_ID"};
// SEQ_ID is named as the id column and left out of the value list, because callers don't supply
// it. The table's insert hands back an int, which the field mappings then take as tableMetricId.
constexpr StoreTable kTableMetricTable{
    .key = kJTBLME, .idColumn = "SEQ_ID", .valueOrder = kTableMetricColumns};
constexpr std::string_view kTableMetricMapColumns[] = {
    "SEQ_ID", "TBL_ID", "CM_NAME", "CM_IN", "CM_OUT", "CM_FLD", "CM_TYPE", "SU_ID", "CM_ID"};
// There is no id column here: SEQ_ID is an ordinary value that ties the mapping to its table
// metric, so callers must already have the metric's id. The inserts into tables of this kind
// report just success or failure.
constexpr StoreTable kTableMetricMapTable{.key = kJCMDMA, .valueOrder = kTableMetricMapColumns};
constexpr std::string_view kTableRuleColumns[] = {"TBL_ID", "BR_NAME", "LOG_FLAG", "LOG_TH",
                                                  "BR_UID", "SU_ID",   "BR_ID"};
constexpr StoreTable kTableRuleTable{
    .key = kJTBLRU, .idColumn = "SEQ_ID", .valueOrder = kTableRuleColumns};
constexpr std::string_view kTableRuleFieldColumns[] = {"SEQ_ID", "TBL_ID", "BR_NAME", "FLD_NAME",
                                                       "BR_FLD", "SU_ID",  "BR_ID"};
constexpr StoreTable kTableRuleFieldTable{.key = kJTBLMA, .valueOrder = kTableRuleFieldColumns};
constexpr std::string_view kGlobalMetricColumns[] = {"MET_NAME", "MET_VAL", "SU_ID"};
constexpr StoreTable kGlobalMetricTable{.key = kJGMET, .valueOrder = kGlobalMetricColumns};
constexpr std::string_view kAlertColumns[] = {"AL_DSN",  "AL_CAT",  "AL_SCH",  "AL_TBL",
                                              "AL_FLD",  "AL_FLTR", "AL_DESC", "AL_RULE",
                                              "AL_TEXT", "AL_TYPE", "AL_UID",  "SU_ID"};
// AL_ID is the id column, and alert properties repeat it as their first value, so an alert has to
// be stored before its properties.
constexpr StoreTable kAlertTable{.key = kJALERT, .idColumn = "AL_ID", .valueOrder = kAlertColumns};
constexpr std::string_view kAlertPropertyColumns[] = {"AL_ID", "AP_NAME", "AP_VAL", "SU_ID"};
constexpr StoreTable kAlertPropertyTable{.key = kJALPRP, .valueOrder = kAlertPropertyColumns};
constexpr std::string_view kChartColumns[] = {"CH_DSN",  "CH_CAT",  "CH_SCH",  "CH_TBL", "CH_FLD",
                                              "CH_FLTR", "CH_DESC", "CH_TEXT", "SU_ID"};
constexpr StoreTable kChartTable{.key = kJCHART, .idColumn = "CH_ID", .valueOrder = kChartColumns};
constexpr std::string_view kChartPropertyColumns[] = {"CH_ID", "CP_NAME", "CP_SEQ", "CP_VAL",
                                                      "SU_ID"};
constexpr StoreTable kChartPropertyTable{.key = kJCHPRP, .valueOrder = kChartPropertyColumns};

}  // namespace

// No look-up by key comes first, unlike for table rules. A repeated call with the same arguments
// therefore attempts another insert instead of finding the earlier row.
int ProfileRDAImpl::insertProfileJobTableMetric(int jobId, int tableId, int customMetricId,
                                                const ZrbString& metricName,
                                                const ZrbString& metricUid) {
  return insertJobRow(kTableMetricTable,
                      {tableId, stored(metricName), stored(metricUid), jobId, customMetricId});
}

// The insert's result is reduced to a bool: -1 means failure and any other value counts as
// success. The names and ids are written as given, with no check here that the table metric
// exists.
bool ProfileRDAImpl::insertProfileJobTableMetricFieldMap(
    int jobId, int tableMetricId, int tableId, int customMetricId, const ZrbString& metricName,
    const ZrbString& inputField, const ZrbString& outputField, const ZrbString& metricField,
    const ZrbString& mappingType) {
  return insertJobRow(
             kTableMetricMapTable,
             {tableMetricId, tableId, stored(metricName), stored(inputField), stored(outputField),
              stored(metricField), stored(mappingType), jobId, customMetricId}) != -1;
}

// Does the same insert as insertProfileJobTableMetricFieldMap but takes the ids in another order.
// Passing job 7, table 3, custom metric 40, table metric 12 here becomes 7, 12, 3, 40 there. All
// four are plain ints, so the compiler won't notice a call that uses the wrong order.
bool ProfileRDAImpl::insertProfileJobTableMetricFieldMap2(
    int jobId, int tableId, int customMetricId, int tableMetricId, const ZrbString& metricName,
    const ZrbString& inputField, const ZrbString& outputField, const ZrbString& metricField,
    const ZrbString& mappingType) {
  return insertProfileJobTableMetricFieldMap(jobId, tableMetricId, tableId, customMetricId,
                                             metricName, inputField, outputField, metricField,
                                             mappingType);
}

int ProfileRDAImpl::insertProfileJobTableRule(int jobId, int tableId, int ruleId,
                                              const ZrbString& ruleName, int logFlag,
                                              int logThreshold, const ZrbString& ruleUid) {
  // Job, table and rule id alone form the key. Name, log flag, log threshold and uid are outside
  // it, so storing the same rule again with a threshold of 20 instead of 10 does not change the
  // row that is already there.
  return insertJobRowUnlessStored(
      kTableRuleTable, {{"SU_ID", jobId}, {"TBL_ID", tableId}, {"BR_ID", ruleId}},
      {tableId, stored(ruleName), logFlag, logThreshold, stored(ruleUid), jobId, ruleId});
}

// tableRuleId goes into SEQ_ID and ruleId into BR_ID. The first identifies the rule's row for this
// table, the second the business rule itself, and getProfileJobTableRuleFields filters on both.
bool ProfileRDAImpl::insertProfileJobTableRuleField(int jobId, int tableRuleId, int tableId,
                                                    int ruleId, const ZrbString& ruleName,
                                                    const ZrbString& fieldName,
                                                    const ZrbString& ruleInputName) {
  return insertJobRow(kTableRuleFieldTable,
                      {tableRuleId, tableId, stored(ruleName), stored(fieldName),
                       stored(ruleInputName), jobId, ruleId}) != -1;
}

bool ProfileRDAImpl::insertProfileJobGlobalMetric(int jobId, const ZrbString& metricName,
                                                  const ZrbString& metricValue) {
  // The metric name is not looked up first, so setting the same name twice attempts a second
  // insert and does not replace the earlier value.
  return insertJobRow(kGlobalMetricTable, {stored(metricName), stored(metricValue), jobId}) != -1;
}

int ProfileRDAImpl::insertProfileJobAlert(int jobId, const ZrbString& source,
                                          const ZrbString& catalog, const ZrbString& schema,
                                          const ZrbString& table, const ZrbString& field,
                                          const ZrbString& filter, const ZrbString& description,
                                          const ZrbString& rule, const ZrbString& textFile,
                                          const ZrbString& alertType, const ZrbString& alertUid) {
  // Filter, description and text file take no part in the key.
  return insertJobRowUnlessStored(kAlertTable,
                                  {{"SU_ID", jobId},
                                   {"AL_DSN", source},
                                   {"AL_CAT", catalog},
                                   {"AL_SCH", schema},
                                   {"AL_TBL", table},
                                   {"AL_FLD", field},
                                   {"AL_RULE", rule},
                                   {"AL_UID", alertUid},
                                   {"AL_TYPE", alertType}},
                                  {stored(source), stored(catalog), stored(schema), stored(table),
                                   stored(field), stored(filter), stored(description), stored(rule),
                                   stored(textFile), stored(alertType), stored(alertUid), jobId});
}

// Sets a property by look-up followed by insert or update. The key is the alert id and the
// property name; jobId is written on insert but neither narrows the look-up nor changes on update.
bool ProfileRDAImpl::setProfileJobAlertProperty(int jobId, int alertId, const ZrbString& name,
                                                const ZrbString& value) {
  // Only the existence of the row matters, so the constant 1 is selected in place of an id and no
  // place to put it is passed.
  switch (readIdByKey(kJALPRP, "1", {{"AL_ID", alertId}, {"AP_NAME", name}}, nullptr)) {
    case RowRead::kNoRow:
      return insertJobRow(kAlertPropertyTable, {alertId, stored(name), stored(value), jobId}) != -1;
    // A failed look-up must not be treated as a missing row, or the insert could add a second row
    // for a property that is already there.
    case RowRead::kError:
      return false;
    case RowRead::kRow:
      break;
  }
  // The row was found; an update that then changes no row is reported rather than taken for done.
  int rows = 0;
  ReposSqlBuilder update = statement("UPDATE %s", kJALPRP);
  // Only the value is set, before the key conditions are appended, so the parameters follow the
  // order of their markers in the statement.
  update.set("AP_VAL=?", stored(value));
  if (!exec(whereKey(update, kJALPRP, {{"AL_ID", alertId}, {"AP_NAME", name}}), &rows))
    return false;
  // A statement that runs without error but touches no row falls through to the log entry and
  // returns false, for instance when the row was deleted between the look-up and the update.
  if (rows > 0) return true;
  logError(zrbStringFormat("Alert property [%s] of alert %d was found but not updated",
                           name.c_str(), alertId));
  return false;
}

// Unlike for alerts, the filter, description and text file belong to the key. Two charts on the
// same field that differ just in their description are two rows, while an alert with a changed
// description matches the stored one.
int ProfileRDAImpl::insertProfileJobChart(int jobId, const ZrbString& source,
                                          const ZrbString& catalog, const ZrbString& schema,
                                          const ZrbString& table, const ZrbString& field,
                                          const ZrbString& filter, const ZrbString& description,
                                          const ZrbString& textFile) {
  return insertJobRowUnlessStored(
      kChartTable,
      {{"SU_ID", jobId},
       {"CH_DSN", source},
       {"CH_CAT", catalog},
       {"CH_SCH", schema},
       {"CH_TBL", table},
       {"CH_FLD", field},
       {"CH_FLTR", filter},
       {"CH_DESC", description},
       {"CH_TEXT", textFile}},
      {stored(source), stored(catalog), stored(schema), stored(table), stored(field),
       stored(filter), stored(description), stored(textFile), jobId});
}

// The sequence number is stored beside the name and no look-up is made, so nothing here stops one
// chart from being given several rows with the same property name.
bool ProfileRDAImpl::insertProfileJobChartProperty(int jobId, int chartId, const ZrbString& name,
                                                   int sequence, const ZrbString& value) {
  return insertJobRow(kChartPropertyTable,
                      {chartId, stored(name), sequence, stored(value), jobId}) != -1;
}

// Narrows the mappings to one table metric, its table and its name. The ids are bound first and
// the name is added through whereText, which is also how getCustomMetricInputs compares its uid.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableMetricFieldMap(
    int tableId, int tableMetricId, const ZrbString& metricName) {
  ReposSqlBuilder query = selectAll(kJCMDMA);
  query.where("SEQ_ID=?", tableMetricId).where("TBL_ID=?", tableId);
  return select(whereText(query, kJCMDMA, "CM_NAME", stored(metricName)));
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableMetricFieldMaps(int jobId, int tableId) {
  // Columns and values pair up by position, as in the inserts: SU_ID takes jobId and TBL_ID takes
  // tableId. Both lists must be kept the same length and in the same order.
  return readJobRows(kTableMetricMapTable, {"SU_ID", "TBL_ID"}, {jobId, tableId});
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricInputs(const ZrbString& metricUid) {
  // The mappings are joined to their table metric by SEQ_ID alone: rows of every job and table
  // whose table metric carries the uid are listed.
  ReposSqlBuilder query =
      statement("SELECT A.CM_IN FROM %s A, %s B WHERE A.SEQ_ID=B.SEQ_ID AND A.CM_TYPE='I'",
                {kJCMDMA, kJTBLME});
  // The statement text already contains a WHERE, so whereOpened marks it as such before the uid
  // condition is added. The alias B is needed because the uid is read from the table metric, not
  // from the mapping. Nothing removes duplicates: an input name mapped in two jobs appears twice.
  return select(whereText(query.whereOpened(), kJTBLME, "CM_UID", stored(metricUid), true, "B"));
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableMetrics(int tableId) {
  return readJobRows(kTableMetricTable, {"TBL_ID"}, {tableId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableRules(int tableId) {
  return readJobRows(kTableRuleTable, {"TBL_ID"}, {tableId});
}

// All three ids must match, so a rule id that belongs to another table or another table rule gives
// an empty result rather than foreign fields.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobTableRuleFields(int tableId, int ruleId,
                                                                    int tableRuleId) {
  return readJobRows(kTableRuleFieldTable, {"TBL_ID", "BR_ID", "SEQ_ID"},
                     {tableId, ruleId, tableRuleId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobGlobalMetrics(int jobId) {
  return readJobRows(kGlobalMetricTable, {"SU_ID"}, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobAlerts(int jobId) {
  return readJobRows(kAlertTable, {"SU_ID"}, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobAlertProperties(int alertId) {
  return readJobRows(kAlertPropertyTable, {"AL_ID"}, {alertId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobCharts(int jobId) {
  return readJobRows(kChartTable, {"SU_ID"}, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getProfileJobChartProperties(int chartId) {
  return readJobRows(kChartPropertyTable, {"CH_ID"}, {chartId});
}

// Reads the same table as getProfileJobTableRules but by job, so it returns the rules of all the
// job's tables together.
ReposDataAccessCursor* ProfileRDAImpl::getProfileJobRules(int jobId) {
  return readJobRows(kTableRuleTable, {"SU_ID"}, {jobId});
}
