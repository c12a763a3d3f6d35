// The repository event log (REVENT): actions on repository objects, written by each client
// instance (its source) and read by the others since a time. An event's write runs in a
// transaction of its own: a failed begin fails before the statement, and a failed commit is a
// failure. It goes on after no failure, so its transaction is a whole one (no savepoint per
// statement on a server). The removal is a single statement, atomic without a transaction.

#include "platform/base/zrb_format.h"
#include "platform/sys/np_osinf.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "stores/metadata/meta_tables.h"
#include "zorvanex/zrb_date.h"

bool MetadataRDAImpl::insertRepositoryEvent(const ZrbString& subject, int changeType,
                                            const ZrbString& other, const ZrbString& source,
                                            int* id, ZrbString& error) {
  if (!hasDataAccess()) return false;
  ZrbString action;
  getRepositoryEventChangeTypeString(changeType, action);  // "Unknown" for another code
  const double now = ZrbDate::currentDate().asDouble();
  int newId = 0;
  const bool stored = inWholeTransaction([&] {
    return insertWithId("REVENT",
                        "INSERT INTO %s (EVT_ID, EVT_SBJT, EVT_ACTN, EVT_TIME, EVT_USER, "
                        "EVT_OTHR, EVT_SRC) VALUES (?,?,?,?,?,?,?)",
                        kREVENT, {subject, action, now, getCurrentUserName(), other, source},
                        &newId);
  });
  if (!stored) {
    return failWithText(error,
                        zrbStringFormat("create repository event error: %s", getErrorMessage()));
  }
  if (id != nullptr) *id = newId;
  return true;
}

ReposDataAccessCursor* MetadataRDAImpl::getRepositoryEvents(int /*unused*/, double since,
                                                            const ZrbString& source,
                                                            ZrbString& error) {
  if (!hasDataAccess()) return nullptr;
  // Rows of the reader's own source and rows without a source are left out (NOT NULL = x is not
  // true); an event at exactly the given time is in.
  const TextCondition ownSource = textCondition(kREVENT, "EVT_SRC", source);
  ReposSqlBuilder query = selectAll(kREVENT);
  query.where("EVT_TIME >= ?", since)
      .whereAll("NOT " + ownSource.sql, ownSource.values)
      .append(" ORDER BY EVT_TIME, EVT_ID");
  if (!ownSource.readable) query.refuse();
  ReposDataAccessCursor* events = select(query);
  if (events == nullptr) {
    failWithText(error, zrbStringFormat("Error getting repository events since eventTime=%g: %s",
                                        since, getErrorMessage()));
  }
  return events;
}

bool MetadataRDAImpl::removeRepositoryEvents(int beforeId, double beforeTime, ZrbString& error) {
  if (!hasDataAccess()) return false;
  if (beforeId == 0 && beforeTime == 0.0) {
    return failWithText(
        error, ZrbString("Remove repository events cannot remove events when neither date or id "
                         "are specified."));
  }
  ReposSqlBuilder remove = statement("DELETE FROM %s", kREVENT);
  remove.where("EVT_ID < ?", beforeId, beforeId != 0)
      .where("EVT_TIME < ?", beforeTime, beforeTime != 0.0);
  int removed = 0;
  // One statement, whole or not at all by itself: it needs no transaction of its own (a caller's
  // takes it in), so a server sees one round trip, not a begin, the statement and a commit.
  if (!exec(remove, &removed)) {
    return failWithText(error,
                        zrbStringFormat("Error removing repository events: %s", getErrorMessage()));
  }
  logAt(ZR_LOG_INFO, zrbStringFormat("Removed %d repository events", removed));
  return true;
}
