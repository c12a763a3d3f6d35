// Export runs: a run written from the export column map as one NCOAEX row and one NCOAED
// name/value row per statistics field, and the runs read back as one wide row each.

#include <new>

#include "dataaccess/repos_data_cursor.h"
#include "platform/messages/zrb_messages.h"
#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

// Entries 0 to 3 are the columns of NCOAEX; a statistics field's SEQ_ID is its index less 4.
constexpr int kRunId = 0;
constexpr int kPafId = 1;
constexpr int kExecutionDate = 3;
constexpr int kFirstField = 4;

// The width of DNAME and DVALUE.
constexpr int kDetailWidth = 255;

// A detail value as DVALUE (a text column) keeps it: numbers as their exact text, a date as its
// real, a boolean as 1 or 0; so it reads back the same from every engine.
StatementParam detailText(const ZrbDatavar& value) {
  if (value.isNull()) return StatementParam::null(ZRB_TYPE_STRING);
  if (value.getType() == ZRB_TYPE_BOOLEAN) {
    return StatementParam::text(ZrbString(value.asBool() ? "1" : "0"), kDetailWidth);
  }
  return StatementParam::text(value.asString(), kDetailWidth);
}

// The value as its column takes it; a value that does not convert stays as it is.
ZrbDatavar asType(ZrbDatavar value, int type) {
  value.setType(type);
  return value;
}

}  // namespace

bool NCOARDAImpl::insertExportRun(int, int pafId, int* runId) {
  if (!hasDataAccess()) return false;
  const bool written = inTransaction([&] { return writeExportRun(pafId, runId); });
  clearExportColumnValues();
  return written;
}

bool NCOARDAImpl::writeExportRun(int pafId, int* runId) {
  int id = 0;
  if (!nextId(kNCOAEX.key, &id)) return false;
  if (!setExportColumnValue(kRunId, id) || !setExportColumnValue(kPafId, pafId) ||
      !setExportColumnValue(kExecutionDate, ZrbDate::currentDate().asDouble())) {
    return false;
  }
  // The run's own columns keep their column's type; a value that is none (GRP_ID set to a word)
  // is refused here rather than left to each engine's judgement.
  std::vector<StatementParam> run;
  for (int index = 0; index < kFirstField; ++index) {
    const NCOAExportColumn& column = exportColumns_[static_cast<size_t>(index)];
    ZrbDatavar value = column.value;
    if (!value.setType(column.type)) {
      ZR_LOG(getLogger(), ZR_LOG_ERROR, "Column [%s] value [%s] does not fit its column",
             column.name, value.asString());
      return false;
    }
    run.emplace_back(value);
  }
  const ReposStatementPtr runRow = prepare(
      sqlText("INSERT INTO %s (RUN_ID, PAF_ID, GRP_ID, EX_DATE) VALUES (?, ?, ?, ?)", kNCOAEX));
  if (runRow == nullptr) return false;
  if (!runRow->executeWith(run)) {
    logError(runRow->getErrorMessage());
    return false;
  }
  const ReposStatementPtr detail =
      prepare(sqlText("INSERT INTO %s (RUN_ID, SEQ_ID, DNAME, DVALUE) VALUES (?,?,?,?)", kNCOAED));
  if (detail == nullptr) return false;
  for (size_t index = kFirstField; index < exportColumns_.size(); ++index) {
    const NCOAExportColumn& field = exportColumns_[index];
    if (!detail->executeWith({id, static_cast<int>(index) - kFirstField,
                              StatementParam::text(field.name, kDetailWidth),
                              detailText(field.value)})) {
      logError(detail->getErrorMessage());
      return false;
    }
  }
  if (runId != nullptr) *runId = id;
  return true;
}

ReposDataAccessCursor* NCOARDAImpl::getExportRuns(const ZrbDate& fromDate, const ZrbDate& toDate,
                                                  const ZrbString& ncoaPaf, int runId, int pafId,
                                                  int groupId) {
  if (!hasDataAccess()) return nullptr;
  const int columnCount = static_cast<int>(exportColumns_.size());
  ZrReleasePtr<ReposDataCursor> runs(new (std::nothrow) ReposDataCursor());
  if (runs == nullptr) {
    failWithMessage(ZRMSG_RL_OUT_OF_MEMORY, nullptr);
    return nullptr;
  }
  if (!runs->setNumCols(columnCount)) {
    failWithMessage(ZRMSG_RL_NCOA_EXPORT_NO_COLUMNS, nullptr);
    return nullptr;
  }
  for (int column = 0; column < columnCount; ++column)
    runs->setColName(column, exportColumns_[static_cast<size_t>(column)].name);

  const bool byNcoaPaf = !ncoaPaf.isNull();
  ReposSqlBuilder query = statement(
      byNcoaPaf ? "SELECT A.RUN_ID, A.PAF_ID, A.GRP_ID, A.EX_DATE, B.SEQ_ID, B.DVALUE FROM (%s A "
                  "INNER JOIN %s B ON A.RUN_ID=B.RUN_ID) INNER JOIN %s C ON A.PAF_ID=C.PAF_ID"
                : "SELECT A.RUN_ID, A.PAF_ID, A.GRP_ID, A.EX_DATE, B.SEQ_ID, B.DVALUE FROM (%s A "
                  "INNER JOIN %s B ON A.RUN_ID=B.RUN_ID)",
      byNcoaPaf ? SqlNames{kNCOAEX, kNCOAED, kNCOAPA} : SqlNames{kNCOAEX, kNCOAED});
  query.where("A.EX_DATE>=?", ReposFilter::date(fromDate))
      .where("A.EX_DATE<=?", ReposFilter::date(toDate))
      .where("A.RUN_ID=?", runId, runId >= 0)
      .where("A.PAF_ID=?", pafId, pafId >= 0)
      .where("A.GRP_ID=?", groupId, groupId >= 0);
  whereText(query, kNCOAPA, "NCOAPAF", StatementParam::text(ncoaPaf), byNcoaPaf, "C")
      .append(" ORDER BY A.RUN_ID, B.SEQ_ID");
  const ReposCursorPtr rows = preparedCursor(query);
  if (rows == nullptr) return nullptr;

  // One row per run; a detail row fills the column of its field. A SEQ_ID that names no field
  // (negative, NULL or past the last) is passed over.
  bool started = false;
  int lastRun = 0;
  int step;
  while ((step = rows->next()) == kReposCursorRow) {
    const int run = rows->getInt(0);
    if (!started || run != lastRun) {
      runs->addRow();
      started = true;
      lastRun = run;
      for (int column = 0; column < kFirstField && column < columnCount; ++column) {
        runs->setValue(column, asType(rows->getValue(column),
                                      exportColumns_[static_cast<size_t>(column)].type));
      }
    }
    if (rows->isNull(4)) continue;
    const int target = rows->getInt(4) + kFirstField;
    if (target < kFirstField || target >= columnCount) continue;
    runs->setValue(target,
                   asType(rows->getValue(5), exportColumns_[static_cast<size_t>(target)].type));
  }
  if (step != kReposCursorEnd) {
    logFailure();
    return nullptr;
  }
  runs->rewind();
  return runs.release();
}
