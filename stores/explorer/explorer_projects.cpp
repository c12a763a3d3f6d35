// The reads of projects and their contents, the existence tests, the project update and run
// stamp, and the deletion of a project with every row recorded under it.

#include "stores/explorer/explorer_rdaimpl.h"
#include "stores/explorer/explorer_tables.h"
#include "stores/kit/object_types.h"
#include "stores/kit/store_table.h"

namespace {

// The child tables of a project, emptied in this order. Connections, tables and fields (MDBCON,
// MTABLE, MDFLD) are shared between projects and stay.
// MMATC5 keeps the project id in a text column: the cascade binds it as text there.
constexpr CascadeTable kProjectContents[] = {
    {{kMIDDEF}, "PRJ_ID"}, {{kMDEFVL}, "PRJ_ID"}, {{kMPKEY}, "PRJ_ID"},  {{kMPKFLD}, "PRJ_ID"},
    {{kMFKEY}, "PRJ_ID"},  {{kMFKFLD}, "PRJ_ID"}, {{kMSP}, "PRJ_ID"},    {{kMSPFLD}, "PRJ_ID"},
    {{kMINDEX}, "PRJ_ID"}, {{kMSMPLG}, "PRJ_ID"}, {{kMDRLMD}, "PRJ_ID"}, {{kMPRJDB}, "PRJ_ID"},
    {{kMPJTBL}, "PRJ_ID"}, {{kMPJFLD}, "PRJ_ID"}, {{kMPJPRF}, "PRJ_ID"}, {{kMNOTES}, "PRJ_ID"},
    {{kMMATC1}, "PRJ_ID"}, {{kMMATC2}, "PRJ_ID"}, {{kMMATC3}, "PRJ_ID"}, {{kMMATC4}, "PRJ_ID"},
    {{kMMATC5}, "PRJ_ID"}, {{kMMATC6}, "PRJ_ID"}, {{kMMDEFS}, "PRJ_ID"}, {{kMPJFL2}, "PRJ_ID"},
};

// A project by its name within a folder.
constexpr StoreTable kProjects{.key = kMPRJ, .idColumn = "PRJ_ID", .nameColumn = "PRJ_NM"};

// Columns of an MPRJ row in catalogue order.
constexpr int kProjectName = 1;
constexpr int kProjectUuid = 8;

}  // namespace

ReposDataAccessCursor* ExplorerRDAImpl::getProjects() { return select(selectAll(kMPRJ)); }

ReposDataAccessCursor* ExplorerRDAImpl::getProject(int project) {
  return select(selectAll(kMPRJ).where("PRJ_ID=?", project));
}

ReposDataAccessCursor* ExplorerRDAImpl::getProjectTables(int project) {
  return select(
      "SELECT a.PRJ_ID, b.TBL_NM, b.TBL_SCH, c.CON_CNSTR, b.TBL_CAT FROM %s a "
      "LEFT OUTER JOIN %s b ON a.TBL_ID=b.TBL_ID LEFT OUTER JOIN %s c ON b.DB_ID=c.DB_ID "
      "WHERE a.PRJ_ID=?",
      {kMPJTBL, kMTABLE, kMDBCON}, {project});
}

ReposDataAccessCursor* ExplorerRDAImpl::getIdentificationDefinition(int project,
                                                                    const ZrbString& name,
                                                                    const ZrbString& locale,
                                                                    int definitionId,
                                                                    bool columnNameSampling) {
  ReposSqlBuilder query = selectAll(kMIDDEF);
  whereText(query.where("IDENT_ID=?", definitionId), kMIDDEF, "IDENT_NM", name)
      .where("PRJ_ID=?", project)
      .where("SMPTYP=?", definitionSampleType(columnNameSampling));
  return select(whereText(query, kMIDDEF, "LOCALE", locale));
}

ReposDataAccessCursor* ExplorerRDAImpl::getIdentificationDefinitions(int project,
                                                                     bool columnNameSampling) {
  return select(selectAll(kMIDDEF)
                    .where("PRJ_ID=?", project)
                    .where("SMPTYP=?", definitionSampleType(columnNameSampling)));
}

ReposDataAccessCursor* ExplorerRDAImpl::getIdentificationValues(int project, int definition) {
  return select(selectAll(kMDEFVL).where("PRJ_ID=?", project).where("IDENT_ID=?", definition));
}

ReposDataAccessCursor* ExplorerRDAImpl::getSampledFields(int project, int definitionValue) {
  return select(
      "SELECT fld.FLD_ID, fld.FLD_NM, fld.DB_ID, fld.TBL_ID, fld.FLD_TYP, fld.FLD_LEN, "
      "db.CON_DBNM, tbl.TBL_NM, tbl.TBL_SCH, fld.FLD_TYP, fld.FLD_LEN, smp.SMP_SIZE, "
      "smp.SMP_MATCH FROM %s fld, %s db, %s tbl, %s smp WHERE fld.DB_ID=db.DB_ID AND "
      "fld.TBL_ID=tbl.TBL_ID AND fld.FLD_ID=smp.FLD_ID AND smp.IDVALRID=? AND smp.PRJ_ID=? "
      "ORDER BY fld.FLD_NM",
      {kMDFLD, kMDBCON, kMTABLE, kMSMPLG}, {definitionValue, project});
}

ReposDataAccessCursor* ExplorerRDAImpl::getMatchDefinitions(int project) {
  return select(selectAll(kMMDEFS).where("PRJ_ID=?", project));
}

bool ExplorerRDAImpl::projectNameExists(const ZrbString& name, int folder) {
  return findProjectName(name, folder) == RowRead::kRow;
}

bool ExplorerRDAImpl::projectExists(int project) {
  return exists(selectAll(kMPRJ).where("PRJ_ID=?", project));
}

bool ExplorerRDAImpl::deleteProjectContents(int project) {
  return inTransaction([&] { return runCascade(kProjectContents, {project}); });
}

bool ExplorerRDAImpl::deleteProject(int project) { return deleteProject(project, nullptr); }

bool ExplorerRDAImpl::deleteProject(int project, const KnownObjectPath* known) {
  // The cascade stops at its first failure and the whole delete is then rolled back, so its
  // statements need no savepoint each (on a server a round trip or two less per table). In a
  // caller's transaction the delete is part of that one as it stands.
  return inWholeTransaction([&] {
    return deleteObject(
        kObjectTypeDataExploration.view(), project, "DataExploration",
        [&] {
          return deleteProjectContents(project) &&
                 exec("DELETE FROM %s WHERE PRJ_ID=?", kMPRJ, {project});
        },
        known);
  });
}

bool ExplorerRDAImpl::updateProject(int project, const ZrbString& name, const ZrbString& comment) {
  if (!hasDataAccess()) return false;
  // A project without its row, or one that cannot be read, is announced as modified.
  ZrbString oldName, uuid;
  firstRow(selectAll(kMPRJ).where("PRJ_ID=?", project), [&](ReposDataAccessCursor& row) {
    oldName = row.getString(kProjectName);
    uuid = row.getString(kProjectUuid);
  });
  if (!exec("UPDATE %s SET PRJ_NM=?, PRJ_COMM=? WHERE PRJ_ID=?", kMPRJ, {name, comment, project}))
    return false;
  postObjectUpdate(getDataAccess(), kObjectTypeDataExploration.view(), project, uuid, oldName,
                   name);
  return true;
}

bool ExplorerRDAImpl::setProjectLastRun(int project, double date, int duration, int state) {
  return exec("UPDATE %s SET LRDATE=?, LRDUR=?, LRST=? WHERE PRJ_ID=?", kMPRJ,
              {date, duration, state, project});
}

RowRead ExplorerRDAImpl::findProjectName(const ZrbString& name, int folder) {
  return readIdByText(kProjects, kProjects.nameColumn, name, "FLDR_ID=?", {folder}, nullptr);
}
