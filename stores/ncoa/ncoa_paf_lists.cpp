// The reads of PAFs and of the party copies they hold: the lists of the copies, the versions of a
// PAF, the PAFs beside their list-owner copies, and the search by form, list, owner or broker.
// Every value is bound; the active flag is held to 0 or 1 before it is.

#include <algorithm>
#include <string>

#include "platform/messages/zrb_messages.h"
#include "stores/ncoa/ncoa_rdaimpl.h"

ReposSqlBuilder NCOARDAImpl::partyCopies(const StoreTable& table, int copyId, int pafId,
                                         int historyId) {
  const std::string key(table.idColumn);
  ReposSqlBuilder query = selectAll(table.key);
  query.where("PAF_ID=?", ReposFilter::id(pafId))
      .where("HISTID=?", ReposFilter::id(historyId))
      .where(key + "=?", ReposFilter::id(copyId))
      .append(" ORDER BY " + key + " DESC");
  return query;
}

ReposSqlBuilder NCOARDAImpl::pafsWithListOwner(int pafId, int listOwnerId,
                                               const ZrbString& listOwnerName, int active,
                                               int historyId) {
  ReposSqlBuilder query = statement(
      "SELECT %s, %s FROM %s a, %s b WHERE a.PAF_ID=b.PAF_ID",
      {SqlName::columnsOf(kNCOAPA, "a"), SqlName::columnsOf(kNCOAPO, "b"), kNCOAPA, kNCOAPO});
  query.whereOpened()
      .where("a.PAF_ID=?", pafId, pafId != -1 && historyId == -1)
      .where("b.LO_ID=?", ReposFilter::id(listOwnerId));
  whereText(query, kNCOAPO, "BUSNAME", ReposFilter::text(listOwnerName, kNcoaTextWidth), "b")
      .where("a.ACTIVE=?", std::clamp(active, 0, 1), active != -1)
      .where("a.HISTID=?", ReposFilter::id(historyId))
      .append(" ORDER BY a.CRDATE DESC, a.PAF_ID DESC");
  return query;
}

ReposDataAccessCursor* NCOARDAImpl::pafRead(ReposDataAccessCursor* cursor, StoreWhere where) {
  if (cursor == nullptr) failWithMessage(ZRMSG_RL_MISSING_OBJECT, nullptr, where);
  return cursor;
}

ReposDataAccessCursor* NCOARDAImpl::getPAFListOwners(int copyId, int pafId, int historyId) {
  return preparedSelect(partyCopies(kPAFListOwnerUpdate, copyId, pafId, historyId));
}

ReposDataAccessCursor* NCOARDAImpl::getPAFLicensees(int copyId, int pafId, int historyId) {
  return preparedSelect(partyCopies(kPAFLicenseeUpdate, copyId, pafId, historyId));
}

ReposDataAccessCursor* NCOARDAImpl::getPAFBrokers(int copyId, int pafId, int historyId) {
  return preparedSelect(partyCopies(kPAFBrokerUpdate, copyId, pafId, historyId));
}

ReposDataAccessCursor* NCOARDAImpl::getPAFHistory(int historyId, bool ascending) {
  // Versions made on one date come in the order of their ids.
  return selectDirect(ascending
                          ? "SELECT %s FROM %s WHERE HISTID=? ORDER BY CRDATE ASC, PAF_ID ASC"
                          : "SELECT %s FROM %s WHERE HISTID=? ORDER BY CRDATE DESC, PAF_ID DESC",
                      {SqlName::columnsOf(kNCOAPA), kNCOAPA}, {historyId});
}

ReposDataAccessCursor* NCOARDAImpl::getPAFsWithListOwner(int pafId, int listOwnerId,
                                                         const ZrbString& listOwnerName, int active,
                                                         bool sameHistory) {
  if (!hasDataAccess()) return pafRead(nullptr);
  int historyId = -1;
  if (sameHistory) {
    // The group of the PAF given, as the PAF is listed with a list-owner copy.
    if (pafId == -1) return nullptr;
    const RowRead read = firstRow(pafsWithListOwner(pafId, -1, ZrbString(), -1, -1),
                                  [&](ReposDataAccessCursor& paf) { historyId = paf.getInt(12); });
    if (read != RowRead::kRow) return nullptr;
  }
  return pafRead(
      preparedSelect(pafsWithListOwner(pafId, listOwnerId, listOwnerName, active, historyId)));
}

ReposDataAccessCursor* NCOARDAImpl::findPAFs(const ZrbString& ncoaPaf, const ZrbString& listName,
                                             const ZrbString& listOwnerName,
                                             const ZrbString& brokerName, bool ascending,
                                             int active) {
  if (!hasDataAccess()) return pafRead(nullptr);
  // The PAFs with their list-owner copies (a PAF without any once), filtered on both sides ...
  ReposSqlBuilder inner = statement("SELECT %s FROM %s a LEFT OUTER JOIN %s b ON a.PAF_ID=b.PAF_ID",
                                    {SqlName::columnsOf(kNCOAPA, "a"), kNCOAPA, kNCOAPO});
  whereText(inner, kNCOAPA, "NCOAPAF", ReposFilter::text(ncoaPaf, kNcoaTextWidth), "a");
  whereText(inner, kNCOAPA, "LISTNAME", ReposFilter::text(listName, kNcoaTextWidth), "a");
  whereText(inner, kNCOAPO, "BUSNAME", ReposFilter::text(listOwnerName, kNcoaTextWidth), "b")
      .where("a.ACTIVE=?", std::clamp(active, 0, 1), active != -1);
  // ... each beside its broker copies (or once without any), filtered on the broker's name.
  ReposSqlBuilder found("SELECT c.* FROM ");
  found.source(inner, sqlText(" c LEFT OUTER JOIN %s d ON c.PAF_ID=d.PAF_ID", kNCOAPB).view());
  whereText(found, kNCOAPB, "BUSNAME", ReposFilter::text(brokerName, kNcoaTextWidth), "d")
      .append(ascending ? " ORDER BY c.CRDATE ASC, c.PAF_ID ASC"
                        : " ORDER BY c.CRDATE DESC, c.PAF_ID DESC");
  return pafRead(preparedSelect(found));
}
