// Details of profiled fields beside their metrics: percentiles (PTILE), lowest and highest values
// (OUTLR), properties set in the profile job (FLDPRP), links to global categories (FLDGCM, the
// categories themselves in GCATS) and key candidates (PKFK), with the reads by global category.
// None of these tables has a key: inserting a row twice stores it twice.

#include <string>
#include <vector>

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// The descriptive columns of a field listed by category: the field, its source and its table.
constexpr const char* kCategoryFieldColumns =
    "A.FLD_ID, A.FLD_NAME, A.FLD_TYPE, D.DSN_NAME, C.TBL_CAT, C.TBL_SCH, C.TBL_NM, C.TBL_FILT";

}  // namespace

bool ProfileRDAImpl::insertPercentile(int fieldId, ZrbReal interval, ZrbReal value) {
  return exec("INSERT INTO %s (FLD_ID, PT_INTVL, PT_VALUE) VALUES (?,?,?)", kPTILE,
              {fieldId, interval, value});
}

bool ProfileRDAImpl::insertOutlier(int fieldId, bool low, int ordinal, const ZrbString& value) {
  return exec("INSERT INTO %s (FLD_ID, OU_TYPE, OU_ORDNL, OU_VALUE) VALUES (?,?,?,?)", kOUTLR,
              {fieldId, StatementParam::flag(low ? 'L' : 'H'), ordinal, stored(value)});
}

bool ProfileRDAImpl::insertFieldProperty(int dsnId, int tableId, int fieldId, const ZrbString& name,
                                         const ZrbString& value) {
  return exec("INSERT INTO %s (DSN_ID, TBL_ID, FLD_ID, PR_NAME, PR_VALUE) VALUES (?,?,?,?,?)",
              kFLDPRP, {dsnId, tableId, fieldId, stored(name), stored(value)});
}

bool ProfileRDAImpl::insertFieldCategory(int fieldId, int categoryId) {
  return exec("INSERT INTO %s (FLD_ID, GC_ID) VALUES (?,?)", kFLDGCM, {fieldId, categoryId});
}

bool ProfileRDAImpl::insertPrimaryForeignKey(int fieldId, int matchedFieldId, double percentage) {
  return exec("INSERT INTO %s (FLD_ID, PF_FLDID, PF_PCT) VALUES (?,?,?)", kPKFK,
              {fieldId, matchedFieldId, percentage});
}

ReposDataAccessCursor* ProfileRDAImpl::getTableFieldCategories(int tableId) {
  return select(
      "SELECT C.FLD_ID, C.FLD_NAME, A.GC_ID, A.GCNAME, A.GCDESC FROM %s A, %s B, %s C WHERE "
      "A.GC_ID=B.GC_ID AND B.FLD_ID=C.FLD_ID AND C.TBL_ID=? ORDER BY C.FLD_NAME, A.GCNAME",
      {kGCATS, kFLDGCM, kFLD}, {tableId});
}

ReposDataAccessCursor* ProfileRDAImpl::getPercentiles(int fieldId) {
  return select("SELECT PT_INTVL, PT_VALUE FROM %s WHERE FLD_ID=? ORDER BY PT_INTVL", kPTILE,
                {fieldId});
}

ReposDataAccessCursor* ProfileRDAImpl::getOutliers(int fieldId) {
  // 'H' sorts before 'L': the highest values come first.
  return select(
      "SELECT OU_TYPE, OU_ORDNL, OU_VALUE FROM %s WHERE FLD_ID=? ORDER BY OU_TYPE, "
      "OU_ORDNL",
      kOUTLR, {fieldId});
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldProperty(int fieldId, const ZrbString& name) {
  ReposSqlBuilder query = statement("SELECT PR_VALUE FROM %s WHERE FLD_ID=?", kFLDPRP, {fieldId});
  return select(whereText(query.whereOpened(), kFLDPRP, "PR_NAME", stored(name)));
}

ReposDataAccessCursor* ProfileRDAImpl::getCategories(int jobId, int fieldId) {
  ReposSqlBuilder query = statement(
      "SELECT DISTINCT A.GC_ID, A.GCNAME, A.GCDESC FROM %s A, %s B, %s C, %s D WHERE "
      "A.GC_ID=B.GC_ID AND B.FLD_ID=C.FLD_ID AND C.DSN_ID=D.DSN_ID",
      {kGCATS, kFLDGCM, kFLD, kDSN});
  query.whereOpened()
      .where("D.JOB_ID=?", ReposFilter::id(jobId))
      .where("C.FLD_ID=?", ReposFilter::id(fieldId))
      .append(" ORDER BY A.GCNAME");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldsOfCategory(int categoryId, int jobId,
                                                           int metricCount) {
  if (!metricCountValid(metricCount)) return nullptr;
  // The category is always compared, -1 too.
  ReposSqlBuilder query = statement(
      std::string("SELECT ") + kCategoryFieldColumns + metricColumns(", A.MET_{n}", metricCount) +
          " FROM %s A, %s B, %s C, %s D WHERE A.FLD_ID=B.FLD_ID AND A.TBL_ID=C.TBL_ID AND "
          "A.DSN_ID=D.DSN_ID AND B.GC_ID=?",
      {kFLD, kFLDGCM, kTBL, kDSN}, {categoryId});
  query.whereOpened().where("D.JOB_ID=?", ReposFilter::id(jobId)).append(" ORDER BY A.FLD_NAME");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getCategoryFieldSummary(int categoryId, int metricCount,
                                                               int jobId) {
  if (!metricCountValid(metricCount)) return nullptr;
  // The fields listed: linked to the category (when given) and of the run (when given), each
  // once however many links it has, with their own key-analysis and redundant-data row counts.
  ReposSqlBuilder listed = statement(
      "SELECT B.FLD_ID FROM %s B, %s BF, %s BD WHERE B.FLD_ID=BF.FLD_ID AND BF.DSN_ID=BD.DSN_ID",
      {kFLDGCM, kFLD, kDSN});
  listed.whereOpened()
      .where("B.GC_ID=?", ReposFilter::id(categoryId))
      .where("BD.JOB_ID=?", ReposFilter::id(jobId));
  ReposSqlBuilder query = statement(
      std::string("SELECT ") + kCategoryFieldColumns + ", " + kFieldRowCounts +
          metricColumns(", A.MET_{n}", metricCount) +
          " FROM %s A INNER JOIN %s C ON A.TBL_ID=C.TBL_ID INNER JOIN %s D ON A.DSN_ID=D.DSN_ID",
      {kPKFK, kFLDRDA, kFLD, kTBL, kDSN});
  query.whereIn("A.FLD_ID", listed).append(" ORDER BY A.FLD_NAME");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getPrimaryForeignKeys(int fieldId) {
  // The name, source and table are the matched field's.
  return select(
      "SELECT A.PF_FLDID, B.FLD_NAME, C.DSN_NAME, D.TBL_CAT, D.TBL_SCH, D.TBL_NM, A.PF_PCT FROM "
      "%s A, %s B, %s C, %s D WHERE A.PF_FLDID=B.FLD_ID AND B.DSN_ID=C.DSN_ID AND "
      "B.TBL_ID=D.TBL_ID AND A.FLD_ID=?",
      {kPKFK, kFLD, kDSN, kTBL}, {fieldId});
}

bool ProfileRDAImpl::deleteFieldProperty(int fieldId, const ZrbString& name) {
  ReposSqlBuilder remove = statement("DELETE FROM %s WHERE FLD_ID=?", kFLDPRP, {fieldId});
  return exec(whereText(remove.whereOpened(), kFLDPRP, "PR_NAME", stored(name)));
}

bool ProfileRDAImpl::deleteFieldCategory(int fieldId, int categoryId) {
  ReposSqlBuilder remove = statement("DELETE FROM %s WHERE FLD_ID=?", kFLDGCM, {fieldId});
  remove.whereOpened().where("GC_ID=?", ReposFilter::id(categoryId));
  return preparedExec(remove);
}

bool ProfileRDAImpl::deletePrimaryForeignKey(int fieldId, int matchedFieldId) {
  return exec("DELETE FROM %s WHERE FLD_ID=? AND PF_FLDID=?", kPKFK, {fieldId, matchedFieldId});
}
