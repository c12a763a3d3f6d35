// What a run profiled: its data sources (DSN), their tables (TBL) and the tables' fields (FLD)
// with the standard metrics MET_0 .. MET_23.

#include <string>

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

// Rows go in from the top down: the id handed back by insertDataSource is stored by insertTable,
// and both ids by insertField, after which setTableRowCounts and setFieldMetric fill further
// columns by id. Of the three inserts only the source's stores JOB_ID, so reads by run have to
// join up to that table. Ids and texts travel as bound values, but metric columns become part of
// the SQL text, which is why the metric count or index is checked before a statement is built from
// it.
bool ProfileRDAImpl::insertDataSource(int jobId, const ZrbString& name, const ZrbString& connection,
                                      const ZrbString& kind, int* dsnId) {
  // Five columns but four values: insertWithId supplies DSN_ID, so the values start at DSN_NAME
  // and must keep the column order from there.
  return insertWithId(
      kDSN.key, "INSERT INTO %s (DSN_ID, DSN_NAME, DSN_CONN, JOB_ID, DSN_TF) VALUES (?,?,?,?,?)",
      kDSN, {stored(name), stored(connection), jobId, stored(kind)}, dsnId);
}

// The row counts TBL_TROW and TBL_TFLT are not part of this insert; setTableRowCounts writes them
// later under the id returned here.
bool ProfileRDAImpl::insertTable(int dsnId, const ZrbString& catalog, const ZrbString& schema,
                                 const ZrbString& name, const ZrbString& filterName,
                                 const ZrbString& filterExpression, const ZrbString& filterSql,
                                 int sampleInterval, int* tableId) {
  return insertWithId(kTBL.key,
                      "INSERT INTO %s (TBL_ID, DSN_ID, TBL_CAT, TBL_SCH, TBL_NM, TBL_FILT, "
                      "TBL_FEXP, TBL_FSQL, TBL_SINT) VALUES (?,?,?,?,?,?,?,?,?)",
                      kTBL,
                      {dsnId, stored(catalog), stored(schema), stored(name), stored(filterName),
                       stored(filterExpression), stored(filterSql), sampleInterval},
                      tableId);
}

// dsnId must be the source that tableId belongs to: getFields by run reaches the source through
// the table, while findField and getFieldSource join it by the field's own DSN_ID. The metrics are
// left out here and set one at a time by setFieldMetric.
bool ProfileRDAImpl::insertField(int dsnId, int tableId, const ZrbString& name,
                                 const ZrbString& type, int* fieldId) {
  // DOM_ID is never set here: an integer NULL.
  return insertWithId(
      kFLD.key,
      "INSERT INTO %s (FLD_ID, DSN_ID, TBL_ID, FLD_NAME, FLD_TYPE, DOM_ID) VALUES "
      "(?,?,?,?,?,?)",
      kFLD, {dsnId, tableId, stored(name), stored(type), StatementParam::null(ZRB_TYPE_INTEGER)},
      fieldId);
}

ReposDataAccessCursor* ProfileRDAImpl::getDataSources(int jobId) {
  return select("SELECT DSN_ID, DSN_NAME, DSN_CONN, DSN_TF FROM %s WHERE JOB_ID=?", kDSN, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getDataSource(int dsnId) {
  return select("SELECT %s FROM %s WHERE DSN_ID=?", {SqlName::columnsOf(kDSN), kDSN}, {dsnId});
}

// A dsnId of -1 lists the tables of all sources of the run. With any other dsnId the source alone
// decides and jobId is not looked at.
ReposDataAccessCursor* ProfileRDAImpl::getTables(int jobId, int dsnId) {
  if (dsnId == -1) {
    return select(
        "SELECT %s FROM %s A, %s B WHERE A.DSN_ID=B.DSN_ID AND B.JOB_ID=? ORDER BY A.TBL_SCH, "
        "A.TBL_NM",
        {SqlName::columnsOf(kTBL, "A"), kTBL, kDSN}, {jobId});
  }
  return select("SELECT %s FROM %s WHERE DSN_ID=? ORDER BY TBL_SCH, TBL_NM",
                {SqlName::columnsOf(kTBL), kTBL}, {dsnId});
}

ReposDataAccessCursor* ProfileRDAImpl::getTable(int tableId) {
  return select("SELECT %s FROM %s WHERE TBL_ID=?", {SqlName::columnsOf(kTBL), kTBL}, {tableId});
}

ReposDataAccessCursor* ProfileRDAImpl::getFields(int jobId, int dsnId, int tableId,
                                                 int metricCount) {
  if (!hasDataAccess()) return nullptr;
  // At least one id is required, since with all three at -1 the query below would have no
  // condition and read the fields of every run.
  if (jobId == -1 && dsnId == -1 && tableId == -1) {
    logError("Must specify a job id, dsn id, or table id");
    return nullptr;
  }
  if (!metricCountValid(metricCount)) return nullptr;
  // The field row holds no job id, so a run is reached through the table and its source. For
  // example, job 7 with dsnId -1 and table 12 is limited by JOB_ID=7 and TBL_ID=12 only.
  if (jobId != -1) {
    ReposSqlBuilder query = statement(
        "SELECT A.FLD_ID, A.FLD_NAME, A.FLD_TYPE" + metricColumns(", A.MET_{n}", metricCount) +
            " FROM %s A, %s B, %s C WHERE A.TBL_ID=B.TBL_ID AND B.DSN_ID=C.DSN_ID AND C.JOB_ID=?",
        {kFLD, kTBL, kDSN}, {jobId});
    // The text above already contains its WHERE, which whereOpened() tells the builder before
    // conditions are added; the query without a run starts with plain where().
    query.whereOpened()
        .where("C.DSN_ID=?", ReposFilter::id(dsnId))
        .where("B.TBL_ID=?", ReposFilter::id(tableId))
        .append(" ORDER BY A.FLD_NAME");
    return preparedSelect(query);
  }
  ReposSqlBuilder query = statement(
      "SELECT FLD_ID, FLD_NAME, FLD_TYPE" + metricColumns(", MET_{n}", metricCount) + " FROM %s",
      kFLD);
  // Here jobId is -1, so the check above guarantees that one of these two conditions applies.
  query.where("DSN_ID=?", ReposFilter::id(dsnId))
      .where("TBL_ID=?", ReposFilter::id(tableId))
      .append(" ORDER BY FLD_NAME");
  return preparedSelect(query);
}

// Finds a field by its names within one run. tableOrFilter may be either the table's name or its
// filter's name, while schema and catalog are optional filters. Several rows can match, and
// without an ORDER BY they come in no fixed order.
ReposDataAccessCursor* ProfileRDAImpl::findField(int jobId, const ZrbString& dsnName,
                                                 const ZrbString& catalog, const ZrbString& schema,
                                                 const ZrbString& tableOrFilter,
                                                 const ZrbString& fieldName, char kind) {
  ReposSqlBuilder query = statement(
      "SELECT A.FLD_NAME, C.TBL_SCH, C.TBL_NM, B.DSN_CONN, A.FLD_TYPE, C.TBL_FILT, C.TBL_FSQL, "
      "B.DSN_TF, C.TBL_CAT, B.DSN_NAME, A.FLD_ID FROM %s A, %s B, %s C WHERE B.JOB_ID=? AND "
      "A.DSN_ID=B.DSN_ID AND A.TBL_ID=C.TBL_ID",
      {kFLD, kDSN, kTBL}, {jobId});
  whereText(query.whereOpened(), kFLD, "FLD_NAME", stored(fieldName), true, "A");
  whereText(query, kDSN, "DSN_NAME", stored(dsnName), true, "B");
  whereAny(query, {textCondition(kTBL, "TBL_NM", stored(tableOrFilter), "C"),
                   textCondition(kTBL, "TBL_FILT", stored(tableOrFilter), "C")});
  whereText(query, kTBL, "TBL_SCH", ReposFilter::text(schema), "C");
  whereText(query, kTBL, "TBL_CAT", ReposFilter::text(catalog), "C")
      .where("B.DSN_TF=?", StatementParam::flag(kind));
  return preparedSelect(query);
}

// The columns stand in the same places as the first ten of findField, except the sixth: here it is
// the filter expression TBL_FEXP, there the filter name TBL_FILT.
ReposDataAccessCursor* ProfileRDAImpl::getFieldSource(int fieldId) {
  return select(
      "SELECT A.FLD_NAME, B.TBL_SCH, B.TBL_NM, C.DSN_CONN, A.FLD_TYPE, B.TBL_FEXP, B.TBL_FSQL, "
      "C.DSN_TF, B.TBL_CAT, C.DSN_NAME FROM %s A, %s B, %s C WHERE A.TBL_ID=B.TBL_ID AND "
      "A.DSN_ID=C.DSN_ID AND A.FLD_ID=?",
      {kFLD, kTBL, kDSN}, {fieldId});
}

// Each run stores its own field rows under new ids, so one field is followed across runs by its
// names. The range includes both ends: 5 to 9 reads runs 5, 6, 7, 8 and 9, and a first id above
// the last finds nothing.
ReposDataAccessCursor* ProfileRDAImpl::getFieldMetricHistory(
    int firstJobId, int lastJobId, const ZrbString& dsnName, const ZrbString& catalog,
    const ZrbString& schema, const ZrbString& tableOrFilter, const ZrbString& fieldName, char kind,
    int metricCount) {
  if (!metricCountValid(metricCount)) return nullptr;
  ReposSqlBuilder query =
      statement("SELECT D.JOB_ID, F.FLD_ID" + metricColumns(", F.MET_{n}", metricCount) +
                    " FROM %s D, %s T, %s F WHERE D.DSN_ID=T.DSN_ID AND T.TBL_ID=F.TBL_ID AND "
                    "D.JOB_ID>=? AND D.JOB_ID<=? AND D.DSN_TF=?",
                {kDSN, kTBL, kFLD}, {firstJobId, lastJobId, StatementParam::flag(kind)});
  whereText(query.whereOpened(), kDSN, "DSN_NAME", stored(dsnName), true, "D");
  whereAny(query, {textCondition(kTBL, "TBL_FILT", stored(tableOrFilter), "T"),
                   textCondition(kTBL, "TBL_NM", stored(tableOrFilter), "T")});
  whereText(query, kFLD, "FLD_NAME", stored(fieldName), true, "F");
  whereText(query, kTBL, "TBL_SCH", ReposFilter::text(schema), "T");
  whereText(query, kTBL, "TBL_CAT", ReposFilter::text(catalog), "T").append(" ORDER BY D.JOB_ID");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldMetric(int fieldId, int metricIndex) {
  if (!metricIndexValid(metricIndex)) return nullptr;
  // A placeholder cannot stand for a column name, so the index is written into the text; index 3
  // reads MET_3.
  return selectDirect("SELECT MET_" + std::to_string(metricIndex) + " FROM %s WHERE FLD_ID=?", kFLD,
                      {fieldId});
}

ReposDataAccessCursor* ProfileRDAImpl::getTableFieldSummary(int tableId, int metricCount) {
  if (!metricCountValid(metricCount)) return nullptr;
  // kFieldRowCounts uses the first two %s, so kPKFK and kFLDRDA must come before kFLD in the name
  // list.
  return select(std::string("SELECT A.FLD_ID, A.FLD_NAME, A.FLD_TYPE, ") + kFieldRowCounts +
                    metricColumns(", A.MET_{n}", metricCount) +
                    " FROM %s A WHERE A.TBL_ID=? ORDER BY A.FLD_NAME",
                {kPKFK, kFLDRDA, kFLD}, {tableId});
}

// The values follow the placeholders, so the id is bound last although it is the first parameter.
bool ProfileRDAImpl::setTableRowCounts(int tableId, int totalRows, int filteredRows) {
  return exec("UPDATE %s SET TBL_TROW=?, TBL_TFLT=? WHERE TBL_ID=?", kTBL,
              {totalRows, filteredRows, tableId});
}

// An index outside the valid range is refused before it can name a column in the UPDATE.
bool ProfileRDAImpl::setFieldMetric(int fieldId, int metricIndex, const ZrbDatavar& value) {
  if (!metricIndexValid(metricIndex)) return false;
  return exec("UPDATE %s SET MET_" + std::to_string(metricIndex) + "=? WHERE FLD_ID=?", kFLD,
              {value, fieldId});
}
