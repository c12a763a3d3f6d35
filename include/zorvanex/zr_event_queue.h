#ifndef ZORVANEX_ZR_EVENT_QUEUE_H_
#define ZORVANEX_ZR_EVENT_QUEUE_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_string.h"

// The repository event log as a queue: hosts append events and read the events other sources
// raised since a time.
//
// Handed out by Repository::getEventQueueManager, new on every call, and ended with release()
// before the repository. One manager serves one caller at a time; several may work on one
// repository from several threads. A manager the repository could give no metadata store fails
// every operation at once, error untouched. Failures put their reason into error and log it at
// level 5 on "ZR.Repos.ReposAdmin.ReposEventQueue".
class RepositoryEventQueueManager {
 public:
  // Ends the manager and the store it holds.
  virtual void release() = 0;
  // Appends an event: what changed (subject), the change (a ZrRepositoryEventChangeType), a free
  // text and the source raising it, stamped with the time and the operating-system user, in a
  // transaction of its own. eventId receives the event's id.
  virtual bool addEvent(const ZrbString& subject, int changeType, const ZrbString& other,
                        const ZrbString& source, int& eventId, ZrbString& error) = 0;
  // Every column of the events at or after sinceTime (days since 1899-12-30) raised by a source
  // that is set and is not source, by time and then id; the caller releases the cursor. reserved
  // does not restrict the result. Null on failure.
  virtual ReposDataAccessCursor* getEventsSince(int reserved, double sinceTime,
                                                const ZrbString& source, ZrbString& error) = 0;
  // Removes the events below beforeEventId, before beforeTime, or (both given) below both; 0 for
  // either means no limit, and neither limit is refused. One transaction.
  virtual bool removeEvents(int beforeEventId, double beforeTime, ZrbString& error) = 0;

 protected:
  ~RepositoryEventQueueManager() = default;
};

#endif  // ZORVANEX_ZR_EVENT_QUEUE_H_
