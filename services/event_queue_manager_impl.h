#ifndef ZORVANEX_SERVICES_EVENT_QUEUE_MANAGER_IMPL_H_
#define ZORVANEX_SERVICES_EVENT_QUEUE_MANAGER_IMPL_H_

#include "admin/repository_door.h"
#include "platform/log/zr_log.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "zorvanex/zr_event_queue.h"

// The event queue over a metadata store of its own, taken from the repository at construction
// and released with the manager. Each operation is one store operation; a failure's text (which
// the store puts into error) is logged at level 5.
class RepositoryEventQueueManagerImpl final : public RepositoryEventQueueManager {
 public:
  // repository is not owned and must outlive the manager; null gives a manager without a store.
  explicit RepositoryEventQueueManagerImpl(RepositoryDoor* repository);
  ~RepositoryEventQueueManagerImpl();
  RepositoryEventQueueManagerImpl(const RepositoryEventQueueManagerImpl&) = delete;
  RepositoryEventQueueManagerImpl& operator=(const RepositoryEventQueueManagerImpl&) = delete;

  void release() override;
  bool addEvent(const ZrbString& subject, int changeType, const ZrbString& other,
                const ZrbString& source, int& eventId, ZrbString& error) override;
  ReposDataAccessCursor* getEventsSince(int reserved, double sinceTime, const ZrbString& source,
                                        ZrbString& error) override;
  bool removeEvents(int beforeEventId, double beforeTime, ZrbString& error) override;

 private:
  RepositoryDoor* repository_;
  ZrLogger* logger_;
  MetadataRDAImpl* metadataStore_;
};

#endif  // ZORVANEX_SERVICES_EVENT_QUEUE_MANAGER_IMPL_H_
