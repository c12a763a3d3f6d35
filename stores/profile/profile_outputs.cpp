// What a run's custom metrics and business rules gave on a profiled table: the named output
// values of each custom metric (PCMOUT) and the failure count of each rule (PBROUT), tied across
// runs by their trail name, and the rows that failed a rule (PBRLOG, written by the row log in
// profile_rule_log.cpp). The metrics and rules themselves are the common store's (CUSTM, RULE):
// the reads join them, so an output whose metric or rule is gone is stored but never listed.
// Trail, source and table names are compared whole, also where they are kept as long texts.

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

// What differs between the custom-metric and the business-rule outputs in their trend and in the
// outputs of a table named by source, catalog, schema and name. The output table is aliased A in
// the trend and O in the outputs of a table.
struct ProfileOutputKind {
  TableKey outputs;
  TableKey definitions;      // aliased B
  const char* definitionOn;  // the join of A with B
  const char* trendColumns;  // after E.JOB_ID, E.JOB_DATE
  const char* ofTableColumns;
  const char* ofTableOrder;
};

namespace {

constexpr ProfileOutputKind kMetricOutputs{
    kPCMOUT,
    kCUSTM,
    "A.CM_ID = B.CM_ID",
    "A.TBL_ID, A.CM_ID, B.CM_DESC, A.PCM_SEQ, A.CM_FLDNM, A.PCM_OUTN, A.PCM_OUTV, A.TRAIL_NM, "
    "A.ROW_CNT",
    "O.CM_ID, O.PCM_SEQ, O.CM_FLDNM, O.PCM_OUTN, O.PCM_OUTV, O.TRAIL_NM, O.ROW_CNT",
    " ORDER BY O.TBL_ID, O.CM_ID, O.PCM_SEQ"};
constexpr ProfileOutputKind kRuleOutputs{
    kPBROUT,
    kRULE,
    "A.BR_ID = B.RU_ID",
    "A.TBL_ID, A.BR_ID, B.RU_DESC, A.PBR_SEQ, A.FAIL_CNT, A.TRAIL_NM, A.FLD_DESC, A.ROW_CNT",
    "O.BR_ID, O.PBR_SEQ, O.FAIL_CNT, O.TRAIL_NM, O.FLD_DESC, O.ROW_CNT",
    " ORDER BY O.TBL_ID, O.BR_ID, O.PBR_SEQ"};

}  // namespace

bool ProfileRDAImpl::insertCustomMetricOutput(int tableId, int customMetricId, int instance,
                                              const ZrbString& metricOutput,
                                              const ZrbString& outputName,
                                              const ZrbString& outputValue,
                                              const ZrbString& trailName, int rowCount) {
  return exec(
      "INSERT INTO %s (TBL_ID, CM_ID, PCM_SEQ, CM_FLDNM, PCM_OUTN, PCM_OUTV, TRAIL_NM, ROW_CNT) "
      "VALUES (?,?,?,?,?,?,?,?)",
      kPCMOUT,
      {tableId, customMetricId, instance, stored(metricOutput), stored(outputName),
       stored(outputValue), stored(trailName), rowCount});
}

bool ProfileRDAImpl::insertBusinessRuleOutput(int tableId, int ruleId, int instance,
                                              int failureCount, const ZrbString& trailName,
                                              const ZrbString& fieldDescription, int rowCount) {
  return exec(
      "INSERT INTO %s (TBL_ID, BR_ID, PBR_SEQ, FAIL_CNT, TRAIL_NM, FLD_DESC, ROW_CNT) VALUES "
      "(?,?,?,?,?,?,?)",
      kPBROUT,
      {tableId, ruleId, instance, failureCount, stored(trailName), stored(fieldDescription),
       rowCount});
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricOutputs(int tableId) {
  return select(
      "SELECT A.CM_ID, B.CM_DESC, A.PCM_SEQ, A.CM_FLDNM, A.PCM_OUTN, A.PCM_OUTV, A.TRAIL_NM, "
      "A.ROW_CNT FROM %s A, %s B WHERE A.CM_ID=B.CM_ID AND A.TBL_ID=? ORDER BY A.PCM_SEQ, "
      "A.PCM_OUTN",
      {kPCMOUT, kCUSTM}, {tableId});
}

ReposDataAccessCursor* ProfileRDAImpl::outputTrend(const ProfileOutputKind& kind, int reportId,
                                                   const ZrbString& trailName, StoreWhere where) {
  ReposSqlBuilder query = statement(
      "SELECT E.JOB_ID, E.JOB_DATE, %s FROM (((%s A INNER JOIN %s B ON %s) INNER JOIN %s C ON "
      "A.TBL_ID = C.TBL_ID) INNER JOIN %s D ON C.DSN_ID = D.DSN_ID) INNER JOIN %s E ON D.JOB_ID = "
      "E.JOB_ID WHERE E.RPT_ID=?",
      {SqlName::constant(kind.trendColumns), kind.outputs, kind.definitions,
       SqlName::constant(kind.definitionOn), kTBL, kDSN, kJOB},
      {reportId});
  whereText(query.whereOpened(), kind.outputs, "TRAIL_NM", stored(trailName), true, "A", where)
      .append(" ORDER BY E.JOB_ID, A.TBL_ID");
  return select(query, where);
}

ReposDataAccessCursor* ProfileRDAImpl::outputsOfTable(
    const ProfileOutputKind& kind, int jobId, const ZrbString& dsnName, const ZrbString& catalog,
    const ZrbString& schema, const ZrbString& table, const ZrbString& trailName, StoreWhere where) {
  // The table is named by TBL_NM exactly, never by a filter name.
  ReposSqlBuilder query = statement(
      "SELECT D.DSN_ID, D.JOB_ID, T.TBL_ID, %s FROM %s D, %s T, %s O WHERE D.DSN_ID=T.DSN_ID AND "
      "T.TBL_ID=O.TBL_ID AND D.JOB_ID=?",
      {SqlName::constant(kind.ofTableColumns), kDSN, kTBL, kind.outputs}, {jobId});
  whereText(query.whereOpened(), kDSN, "DSN_NAME", stored(dsnName), true, "D", where);
  whereText(query, kTBL, "TBL_NM", stored(table), true, "T", where);
  whereText(query, kind.outputs, "TRAIL_NM", stored(trailName), true, "O", where);
  whereText(query, kTBL, "TBL_SCH", ReposFilter::text(schema), "T", where);
  whereText(query, kTBL, "TBL_CAT", ReposFilter::text(catalog), "T", where)
      .append(kind.ofTableOrder);
  return preparedSelect(query, where);
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricTrend(int reportId,
                                                            const ZrbString& trailName) {
  return outputTrend(kMetricOutputs, reportId, trailName);
}

ReposDataAccessCursor* ProfileRDAImpl::getCustomMetricOutputsOfTable(
    int jobId, const ZrbString& dsnName, const ZrbString& catalog, const ZrbString& schema,
    const ZrbString& table, const ZrbString& trailName) {
  return outputsOfTable(kMetricOutputs, jobId, dsnName, catalog, schema, table, trailName);
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleOutputs(int jobId, int tableId) {
  ReposSqlBuilder query = statement(
      "SELECT A.TBL_ID, A.BR_ID, B.RU_DESC, A.PBR_SEQ, A.FAIL_CNT, A.TRAIL_NM, A.FLD_DESC, "
      "A.ROW_CNT FROM ((%s A INNER JOIN %s B ON A.BR_ID = B.RU_ID) INNER JOIN %s C ON A.TBL_ID = "
      "C.TBL_ID) INNER JOIN %s D ON C.DSN_ID = D.DSN_ID",
      {kPBROUT, kRULE, kTBL, kDSN});
  query.where("D.JOB_ID=?", ReposFilter::id(jobId))
      .where("A.TBL_ID=?", ReposFilter::id(tableId))
      .append(" ORDER BY A.TBL_ID, A.PBR_SEQ");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleLog(int tableId, int instance,
                                                          bool firstRowOnly) {
  ReposSqlBuilder query =
      statement("SELECT BR_ID, PBR_SEQ, LOG_ID, LOG_DATA FROM %s WHERE TBL_ID=? AND PBR_SEQ=?",
                kPBRLOG, {tableId, instance});
  query.append(firstRowOnly ? " AND LOG_ID=0" : "").append(" ORDER BY LOG_ID, LOG_SEQ");
  return select(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleTrend(int reportId,
                                                            const ZrbString& trailName) {
  return outputTrend(kRuleOutputs, reportId, trailName);
}

ReposDataAccessCursor* ProfileRDAImpl::getBusinessRuleOutputsOfTable(
    int jobId, const ZrbString& dsnName, const ZrbString& catalog, const ZrbString& schema,
    const ZrbString& table, const ZrbString& trailName) {
  return outputsOfTable(kRuleOutputs, jobId, dsnName, catalog, schema, table, trailName);
}
