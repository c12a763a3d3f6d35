// Charts of a report (CHT): a category chart ('C') names a global category of the common store
// (CHTCAT), a table chart ('T') a table of a data source (CHTTAB); the content of either lies in
// CHTDAT as named parameters with a sequence of values each. A chart renamed in the repository is
// marked edited (CH_EDIT 'Y').

#include <vector>

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

bool ProfileRDAImpl::insertChart(int reportId, int jobId, const ZrbString& name,
                                 const ZrbString& type, int* chartId) {
  return insertWithId(
      kCHT.key,
      "INSERT INTO %s (CH_ID, RPT_ID, CH_NAME, CH_TYPE, CH_EDIT, JOB_ID) VALUES (?,?,?,?,'N',?)",
      kCHT, {reportId, stored(name), stored(type), jobId}, chartId);
}

bool ProfileRDAImpl::insertChartTable(int chartId, const ZrbString& dsn, const ZrbString& catalog,
                                      const ZrbString& schema, const ZrbString& table,
                                      const ZrbString& filter, const ZrbString& kind) {
  return exec(
      "INSERT INTO %s (CH_ID, CT_DSN, CT_CAT, CT_SCHMA, CT_TBL, CT_FILT, CT_TYPE) VALUES "
      "(?,?,?,?,?,?,?)",
      kCHTTAB,
      {chartId, stored(dsn), stored(catalog), stored(schema), stored(table), stored(filter),
       stored(kind)});
}

bool ProfileRDAImpl::insertChartCategory(int chartId, int categoryId) {
  return exec("INSERT INTO %s (CH_ID, DOM_ID) VALUES (?,?)", kCHTCAT, {chartId, categoryId});
}

bool ProfileRDAImpl::insertChartData(int chartId, const ZrbString& parameter, int sequence,
                                     const ZrbString& value) {
  return exec("INSERT INTO %s (CH_ID, CD_PARAM, CD_SEQ, CD_VALUE) VALUES (?,?,?,?)", kCHTDAT,
              {chartId, stored(parameter), sequence, stored(value)});
}

ReposDataAccessCursor* ProfileRDAImpl::getCategoryCharts(const ZrbString& name, int chartId,
                                                         int reportId, int /*further*/,
                                                         int categoryId) {
  // The integer between the report and the category is taken and not used: category charts are
  // not filtered by run.
  ReposSqlBuilder query = statement(
      "SELECT A.CH_ID, A.RPT_ID, A.CH_NAME, A.CH_EDIT, B.DOM_ID, C.GCNAME FROM %s A ,%s B, %s C "
      "WHERE A.CH_ID=B.CH_ID AND B.DOM_ID=C.GC_ID AND A.CH_TYPE='C'",
      {kCHT, kCHTCAT, kGCATS});
  query.whereOpened()
      .where("A.RPT_ID=?", ReposFilter::id(reportId))
      .where("A.CH_ID=?", ReposFilter::id(chartId));
  whereText(query, kCHT, "CH_NAME", ReposFilter::text(name), "A")
      .where("C.GC_ID=?", ReposFilter::id(categoryId))
      .append(" ORDER BY A.CH_ID");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getTableCharts(const ZrbString& name, int chartId,
                                                      int reportId, int jobId, const ZrbString& dsn,
                                                      const ZrbString& catalog,
                                                      const ZrbString& schema,
                                                      const ZrbString& table,
                                                      const ZrbString& filter, char kind) {
  ReposSqlBuilder query = statement(
      "SELECT A.CH_ID, A.RPT_ID, A.CH_NAME, A.CH_EDIT, B.CT_DSN, B.CT_CAT, B.CT_SCHMA, B.CT_TBL, "
      "B.CT_FILT, B.CT_TYPE FROM %s A INNER JOIN %s B ON A.CH_ID=B.CH_ID WHERE A.CH_TYPE='T'",
      {kCHT, kCHTTAB});
  query.whereOpened()
      .where("A.RPT_ID=?", ReposFilter::id(reportId))
      .where("A.JOB_ID=?", ReposFilter::id(jobId))
      .where("A.CH_ID=?", ReposFilter::id(chartId));
  whereText(query, kCHT, "CH_NAME", ReposFilter::text(name), "A");
  whereText(query, kCHTTAB, "CT_DSN", ReposFilter::text(dsn), "B");
  whereText(query, kCHTTAB, "CT_CAT", ReposFilter::text(catalog), "B");
  whereText(query, kCHTTAB, "CT_SCHMA", ReposFilter::text(schema), "B");
  whereText(query, kCHTTAB, "CT_TBL", ReposFilter::text(table), "B");
  whereText(query, kCHTTAB, "CT_FILT", ReposFilter::text(filter), "B")
      .where("B.CT_TYPE=?", StatementParam::flag(kind), kind != '\0')
      .append(" ORDER BY A.CH_ID");
  return preparedSelect(query);
}

ReposDataAccessCursor* ProfileRDAImpl::getChartData(int chartId) {
  return select("SELECT CD_PARAM, CD_SEQ, CD_VALUE FROM %s WHERE CH_ID=? ORDER BY CD_PARAM, CD_SEQ",
                kCHTDAT, {chartId});
}

bool ProfileRDAImpl::renameChart(int chartId, const ZrbString& name) {
  return exec("UPDATE %s SET CH_NAME=?, CH_EDIT='Y' WHERE CH_ID=?", kCHT, {stored(name), chartId});
}

bool ProfileRDAImpl::setChartCategory(int chartId, const ZrbString& name, int categoryId) {
  return inTransaction([&] {
    int changed = 0;
    if (!exec("UPDATE %s SET DOM_ID=? WHERE CH_ID=?", kCHTCAT, {categoryId, chartId}, &changed)) {
      return false;
    }
    // A chart without its category row gets one, so that it is listed under the category.
    if (changed == 0 && !insertChartCategory(chartId, categoryId)) return false;
    return renameChart(chartId, name);
  });
}

bool ProfileRDAImpl::updateChartTable(int chartId, const ZrbString& dsn, const ZrbString& catalog,
                                      const ZrbString& schema, const ZrbString& table,
                                      const ZrbString& filter, const ZrbString& kind) {
  return exec(
      "UPDATE %s SET CT_DSN=?, CT_CAT=?, CT_SCHMA=?, CT_TBL=?, CT_FILT=?, CT_TYPE=? WHERE CH_ID=?",
      kCHTTAB,
      {stored(dsn), stored(catalog), stored(schema), stored(table), stored(filter), stored(kind),
       chartId});
}

bool ProfileRDAImpl::deleteChartsOfJob(int jobId) {
  // The charts of a run are those made from it (CHT.JOB_ID, as insertChart records it), not every
  // chart of the run's report, which holds other runs' charts too.
  std::vector<int> charts;
  if (!readInts("SELECT CH_ID FROM %s WHERE JOB_ID=? ORDER BY CH_ID", kCHT, {jobId}, &charts)) {
    return false;
  }
  return inTransaction([&] {
    for (int chart : charts) {
      if (!deleteChart(chart)) return false;
    }
    return true;
  });
}

bool ProfileRDAImpl::deleteChart(int chartId) {
  return inTransaction([&] {
    return execEach("DELETE FROM %s WHERE CH_ID=?", {kCHT, kCHTDAT, kCHTTAB, kCHTCAT}, {chartId});
  });
}

bool ProfileRDAImpl::deleteChartData(int chartId) {
  return exec("DELETE FROM %s WHERE CH_ID=?", kCHTDAT, {chartId});
}
