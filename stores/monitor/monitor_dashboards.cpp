// The dashboard objects of the monitoring store: report groups (RPTGRP), dimensions (DIMENS), the
// dimensions of a report group (DIMGRP) and thresholds (THRHLD) with up to seven value bands, and
// the execution history of a report group (EXEC with its tasks, rules and trigger counts).
//
// The row with id 1 of RPTGRP, DIMENS and THRHLD is the default object of its table: it is never
// deleted, and deleting another object points what referred to it at 1. No operation here
// announces a change.

#include <string>

#include "platform/messages/zrb_messages.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "stores/monitor/monitor_tables.h"

// A threshold's bands as the caller hands them over: parallel arrays read at indexes below count
// (at most seven); not owned.
struct ThresholdBands {
  int count;
  const ZrbString* names;
  const double* starts;
  const double* ends;
  const int* colors;

  static constexpr int kMax = 7;

  int used() const { return count < 0 ? 0 : (count > kMax ? kMax : count); }
  // Bands counted without the arrays to read them from.
  bool missing() const {
    return used() > 0 &&
           (names == nullptr || starts == nullptr || ends == nullptr || colors == nullptr);
  }
};

namespace {

// The widths of the dashboard tables' text columns.
constexpr int kNameWidth = 255;
constexpr int kUserWidth = 32;

// A value of a partial update: a text is given when it is not null (an empty text is written),
// an integer when it is not -1, a date when it is not null.
ReposFilter givenText(const ZrbString& text, int width) {
  return {StatementParam::text(text, width), !text.isNull()};
}

constexpr StoreTable kReportGroups{.key = kRPTGRP, .idColumn = "GRP_ID", .nameColumn = "GRP_NAME"};
constexpr StoreTable kDimensions{
    .key = kDIMENS, .idColumn = "DIM_ID", .uuidColumn = "UUID", .nameColumn = "DIM_NAME"};
constexpr StoreTable kThresholds{
    .key = kTHRHLD, .idColumn = "THR_ID", .uuidColumn = "UUID", .nameColumn = "THR_NAME"};

// Each step binds the deleted object's id; references are pointed at the default object 1.
constexpr auto kRepoint = CascadeTable::Action::kPointAtDefault;
constexpr CascadeTable kDeleteReportGroup[] = {
    {kReportGroups, "GRP_ID"},
    {{kEXEC}, "GRP_ID", {}, kRepoint},
};
constexpr CascadeTable kDeleteDimension[] = {
    {kDimensions, "DIM_ID"},
    {{kJBRUME}, "DIM_ID", {}, kRepoint},
    {{kDIMGRP}, "DIM_ID"},
};
constexpr CascadeTable kDeleteThreshold[] = {
    {kThresholds, "THR_ID"},
    {{kJBRUME}, "THR_ID", {}, kRepoint},
    {{kDIMGRP}, "THR_ID", {}, kRepoint},
    {{kRPTGRP}, "THR_ID", {}, kRepoint},
};

// Each execution of the group strictly between the two dates, newest first, once per rule of its
// task (once with NULL rule columns for a task without rules), with the rule's trigger count in
// that execution. Executions with EX_NROWS -1 (or NULL) are left out; the operator stands apart
// from the -1, which PostgreSQL would otherwise read as one operator "!=-".
constexpr std::string_view kReportGroupExecutions =
    "SELECT E.EX_NROWS, T.TR_CNT, J.DIM_ID, J.WGHT, J.THR_ID, R.RU_ID, R.RU_DESC, R.RU_COMM, "
    "R.RU_DISP, M.JB_ID, M.JB_DESC, M.JB_COMM, M.JB_DISP, M.JB_CODE, E.GRP_ID, E.EX_DATE "
    "FROM %s E LEFT JOIN %s M ON M.JB_ID=E.JB_ID LEFT JOIN %s J ON J.JB_ID=E.JB_ID "
    "LEFT JOIN %s R ON J.RU_ID=R.RU_ID LEFT JOIN %s T ON (T.EX_ID=E.EX_ID AND T.RU_ID=J.RU_ID) "
    "WHERE E.GRP_ID=? AND E.EX_NROWS <> -1 AND E.EX_DATE>? AND E.EX_DATE<? ORDER BY E.EX_DATE DESC";

double now() { return ZrbDate::currentDate().asDouble(); }

}  // namespace

bool MonitorRDAImpl::insertReportGroup(const ZrbString& name, const ZrbString& description,
                                       int intervalCount, int intervalLength, int threshold,
                                       ZrbDate endDate, const ZrbString& user,
                                       const ZrbString& uuid, int folder, int* id) {
  const double today = now();
  // A null end date is stored as NULL: the group has no end.
  return insertUnderFreeName(kReportGroups, name, [&] {
    return insertWithId("RPTGRP",
                        "INSERT INTO %s (GRP_ID, GRP_NAME, GRP_DESC, INTNUM, INTLEN, THR_ID, "
                        "ENDDATE, UUID, CRDAT, EDDAT, CRUSR, EDUSR, FLDR_ID) "
                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                        kRPTGRP,
                        {name, description, intervalCount, intervalLength, threshold, endDate, uuid,
                         today, today, user, user, folder},
                        id);
  });
}

bool MonitorRDAImpl::insertDimension(const ZrbString& name, const ZrbString& description,
                                     const ZrbString& user, const ZrbString& uuid, int folder,
                                     int* id) {
  const double today = now();
  return insertUnderFreeName(kDimensions, name, [&] {
    return insertWithId("DIMENS",
                        "INSERT INTO %s (DIM_ID, DIM_NAME, DIM_DESC, UUID, CRDAT, EDDAT, CRUSR, "
                        "EDUSR, FLDR_ID) VALUES (?,?,?,?,?,?,?,?,?)",
                        kDIMENS, {name, description, uuid, today, today, user, user, folder}, id);
  });
}

bool MonitorRDAImpl::insertDimensionGroup(int reportGroup, int dimension, int threshold,
                                          ZrbReal weight) {
  return insertUnlessPaired(statement("SELECT COUNT(*) FROM %s WHERE DIM_ID=? AND GRP_ID=?",
                                      kDIMGRP, {dimension, reportGroup}),
                            kDIMGRP, {dimension, reportGroup},
                            "INSERT INTO %s (DIM_ID, GRP_ID, THR_ID, WGHT) VALUES (?,?,?,?)",
                            {dimension, reportGroup, threshold, weight});
}

bool MonitorRDAImpl::insertThreshold(const ZrbString& name, const ZrbString& description,
                                     const ZrbString& user, const ZrbString& uuid, int folder,
                                     int bandCount, const ZrbString* bandNames,
                                     const double* bandStarts, const double* bandEnds,
                                     const int* bandColors, int* id) {
  if (!hasDataAccess()) return false;
  const ThresholdBands bands{bandCount, bandNames, bandStarts, bandEnds, bandColors};
  if (!bandsReadable(bands)) return false;
  int newId = 0;
  const bool stored = insertUnderFreeName(kThresholds, name, [&] {
    if (!nextId("THRHLD", &newId)) return false;
    const double today = now();
    ReposSqlBuilder insert = ReposSqlBuilder::insertInto(sqlText("%s", kTHRHLD).str());
    insert.value("THR_ID", newId)
        .value("THR_NAME", StatementParam::text(name, kNameWidth))
        .value("THR_DESC", StatementParam::text(description, kNameWidth))
        .value("UUID", StatementParam::text(uuid, kNameWidth))
        .value("CRDAT", today)
        .value("EDDAT", today)
        .value("CRUSR", StatementParam::text(user, kUserWidth))
        .value("EDUSR", StatementParam::text(user, kUserWidth))
        .value("FLDR_ID", folder);
    return writeThreshold(insert, bands, true);
  });
  if (!stored) return false;
  if (id != nullptr) *id = newId;
  return true;
}

ReposDataAccessCursor* MonitorRDAImpl::getReportGroups(int id, const ZrbString& name) {
  ReposSqlBuilder query = selectAll(kRPTGRP);
  return preparedSelect(whereText(query.where("GRP_ID=?", ReposFilter::id(id)), kRPTGRP, "GRP_NAME",
                                  ReposFilter::text(name, kNameWidth)));
}

ReposDataAccessCursor* MonitorRDAImpl::getReportGroupsByThreshold(int threshold) {
  return select(selectAll(kRPTGRP).where("THR_ID=?", threshold));
}

ReposDataAccessCursor* MonitorRDAImpl::getReportGroupExecutions(int reportGroup, ZrbDate from,
                                                                ZrbDate to) {
  return select(kReportGroupExecutions, {kEXEC, kMJOB, kJBRUME, kRULE, kTRIG},
                {reportGroup, from.asDouble(), to.asDouble()});
}

ReposDataAccessCursor* MonitorRDAImpl::getDimensions(int id, const ZrbString& name) {
  ReposSqlBuilder query = selectAll(kDIMENS);
  return preparedSelect(whereText(query.where("DIM_ID=?", ReposFilter::id(id)), kDIMENS, "DIM_NAME",
                                  ReposFilter::text(name, kNameWidth)));
}

ReposDataAccessCursor* MonitorRDAImpl::getDimensionGroups(int dimension, int reportGroup) {
  return preparedSelect(selectAll(kDIMGRP)
                            .where("DIM_ID=?", ReposFilter::id(dimension))
                            .where("GRP_ID=?", ReposFilter::id(reportGroup)));
}

ReposDataAccessCursor* MonitorRDAImpl::getThresholds(int id, const ZrbString& name) {
  ReposSqlBuilder query = selectAll(kTHRHLD);
  return preparedSelect(whereText(query.where("THR_ID=?", ReposFilter::id(id)), kTHRHLD, "THR_NAME",
                                  ReposFilter::text(name, kNameWidth)));
}

ReposDataAccessCursor* MonitorRDAImpl::findThreshold(int id, const ZrbString& name,
                                                     const ZrbString& uuid) {
  return find(kThresholds, id, name, uuid);
}

ReposDataAccessCursor* MonitorRDAImpl::findDimension(int id, const ZrbString& name,
                                                     const ZrbString& uuid) {
  return find(kDimensions, id, name, uuid);
}

// Every value given counts, the threshold, edit user and folder too; the edit date is stamped
// only when something else changes.
bool MonitorRDAImpl::updateReportGroup(int id, const ZrbString& name, const ZrbString& description,
                                       int intervalCount, int intervalLength, int threshold,
                                       ZrbDate endDate, const ZrbString& editUser, int folder) {
  if (!hasDataAccess()) return false;
  if (id == -1) return true;
  ReposSqlBuilder update = statement("UPDATE %s", kRPTGRP);
  update.set("EDDAT=?", now())
      .set("GRP_NAME=?", givenText(name, kNameWidth))
      .set("GRP_DESC=?", givenText(description, kNameWidth))
      .set("INTNUM=?", ReposFilter::id(intervalCount))
      .set("INTLEN=?", ReposFilter::id(intervalLength))
      .set("THR_ID=?", ReposFilter::id(threshold))
      .set("ENDDATE=?", ReposFilter::date(endDate))
      .set("EDUSR=?", givenText(editUser, kUserWidth))
      .set("FLDR_ID=?", ReposFilter::id(folder));
  if (update.assignmentCount() == 1) return true;
  return preparedExec(update.where("GRP_ID=?", id));
}

bool MonitorRDAImpl::deleteReportGroup(int id) {
  return deleteDashboardObject(kDeleteReportGroup, id);
}

bool MonitorRDAImpl::updateDimension(int id, const ZrbString& name, const ZrbString& description,
                                     const ZrbString& editUser, int folder) {
  if (!hasDataAccess()) return false;
  if (id == -1) return true;
  ReposSqlBuilder update = statement("UPDATE %s", kDIMENS);
  update.set("EDDAT=?", now())
      .set("DIM_NAME=?", givenText(name, kNameWidth))
      .set("DIM_DESC=?", givenText(description, kNameWidth))
      .set("EDUSR=?", givenText(editUser, kUserWidth))
      .set("FLDR_ID=?", ReposFilter::id(folder));
  if (update.assignmentCount() == 1) return true;
  return preparedExec(update.where("DIM_ID=?", id));
}

bool MonitorRDAImpl::deleteDimension(int id) { return deleteDashboardObject(kDeleteDimension, id); }

bool MonitorRDAImpl::updateDimensionGroup(int dimension, int reportGroup, int threshold,
                                          ZrbReal weight) {
  if (!hasDataAccess()) return false;
  if (dimension == -1 || reportGroup == -1) return true;
  ReposSqlBuilder update = statement("UPDATE %s", kDIMGRP);
  update.set("THR_ID=?", ReposFilter::id(threshold)).set("WGHT=?", ReposFilter::value(weight));
  if (update.assignmentCount() == 0) return true;
  return preparedExec(update.where("DIM_ID=?", dimension).where("GRP_ID=?", reportGroup));
}

// Both -1: every dimension of every report group.
bool MonitorRDAImpl::deleteDimensionGroups(int reportGroup, int dimension) {
  return preparedExec(statement("DELETE FROM %s", kDIMGRP)
                          .where("GRP_ID=?", ReposFilter::id(reportGroup))
                          .where("DIM_ID=?", ReposFilter::id(dimension)));
}

// The bands are written only when a band count above 0 is given: bands at or past it are cleared.
bool MonitorRDAImpl::updateThreshold(int id, const ZrbString& name, const ZrbString& description,
                                     const ZrbString& editUser, int folder, int bandCount,
                                     const ZrbString* bandNames, const double* bandStarts,
                                     const double* bandEnds, const int* bandColors) {
  if (!hasDataAccess()) return false;
  if (id == -1) return true;
  const ThresholdBands bands{bandCount, bandNames, bandStarts, bandEnds, bandColors};
  if (!bandsReadable(bands)) return false;
  ReposSqlBuilder update = statement("UPDATE %s", kTHRHLD);
  update.set("EDDAT=?", now())
      .set("THR_NAME=?", givenText(name, kNameWidth))
      .set("THR_DESC=?", givenText(description, kNameWidth))
      .set("EDUSR=?", givenText(editUser, kUserWidth))
      .set("FLDR_ID=?", ReposFilter::id(folder));
  if (update.assignmentCount() == 1 && bands.used() == 0) return true;
  update.where("THR_ID=?", id);
  return inTransaction([&] { return writeThreshold(update, bands, false); });
}

bool MonitorRDAImpl::deleteThreshold(int id) { return deleteDashboardObject(kDeleteThreshold, id); }

bool MonitorRDAImpl::deleteDashboardObject(std::span<const CascadeTable> steps, int id) {
  if (!hasDataAccess()) return false;
  if (id == 1 || id == -1) return true;
  return inTransaction([&] { return runCascade(steps, {id}); });
}

bool MonitorRDAImpl::bandsReadable(const ThresholdBands& bands, StoreWhere where) {
  if (!bands.missing()) return true;
  const ZrbFormatArg argument[] = {ZrbFormatArg(bands.count)};
  logCatalogMessage(ZR_LOG_ERROR, kCatalogRepositoryLibrary, ZRMSG_RL_THRESHOLD_BANDS_MISSING,
                    argument, where);
  return false;
}

bool MonitorRDAImpl::writeThreshold(ReposSqlBuilder& statement, const ThresholdBands& bands,
                                    bool insert) {
  // Band i: NAME_i, START_i, END_i, COLOR_i, from the arrays below the count and NULL past it.
  for (int i = 0; i < ThresholdBands::kMax && (insert || bands.used() > 0); ++i) {
    const bool used = i < bands.used();
    const std::string band = std::to_string(i);
    const StatementParam values[] = {
        used ? StatementParam::text(bands.names[i], kNameWidth)
             : StatementParam::null(ZRB_TYPE_STRING),
        used ? StatementParam(bands.starts[i]) : StatementParam::null(ZRB_TYPE_REAL),
        used ? StatementParam(bands.ends[i]) : StatementParam::null(ZRB_TYPE_REAL),
        used ? StatementParam(bands.colors[i]) : StatementParam::null(ZRB_TYPE_INTEGER),
    };
    const char* columns[] = {"NAME_", "START_", "END_", "COLOR_"};
    for (int c = 0; c < 4; ++c) {
      const std::string column = columns[c] + band;
      if (insert)
        statement.value(column, values[c]);
      else
        statement.set(column + "=?", values[c]);
    }
  }
  return preparedExec(statement);
}
