/*
 * Turns each queue call into one call on the metadata store and reports the outcome through the
 * return value and the log. A manager built without a store refuses each call with false or null
 * before error is touched, so an empty error can accompany a failure.
 */
#include "services/event_queue_manager_impl.h"

RepositoryEventQueueManagerImpl::RepositoryEventQueueManagerImpl(RepositoryDoor* repository)
    : repository_(repository),
      logger_(zrlogGetLogger("ZR.Repos.ReposAdmin.ReposEventQueue")),
      metadataStore_(repository != nullptr ? repository->newMetadataStore() : nullptr) {}

// Gives back the store reference; the repository is only forgotten, since it belongs to the
// caller.
RepositoryEventQueueManagerImpl::~RepositoryEventQueueManagerImpl() {
  if (metadataStore_ != nullptr) metadataStore_->release();
  repository_ = nullptr;
}

// Ends the object's life, so the manager must have been created with new and must not be used
// afterwards.
void RepositoryEventQueueManagerImpl::release() { delete this; }

bool RepositoryEventQueueManagerImpl::addEvent(const ZrbString& subject, int changeType,
                                               const ZrbString& other, const ZrbString& source,
                                               int& eventId, ZrbString& error) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->insertRepositoryEvent(subject, changeType, other, source, &eventId, error)) {
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error);
    return false;
  }
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Added EventId=%d to repository event queue", eventId);
  return true;
}

// The cursor is handed on unread and unreleased; null means a failed query or no store.
ReposDataAccessCursor* RepositoryEventQueueManagerImpl::getEventsSince(int reserved,
                                                                       double sinceTime,
                                                                       const ZrbString& source,
                                                                       ZrbString& error) {
  if (metadataStore_ == nullptr) return nullptr;
  ReposDataAccessCursor* events =
      metadataStore_->getRepositoryEvents(reserved, sinceTime, source, error);
  if (events == nullptr) ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error);
  return events;
}

bool RepositoryEventQueueManagerImpl::removeEvents(int beforeEventId, double beforeTime,
                                                   ZrbString& error) {
  if (metadataStore_ == nullptr) return false;
  if (!metadataStore_->removeRepositoryEvents(beforeEventId, beforeTime, error)) {
    ZR_LOG(logger_, ZR_LOG_ERROR, "%s", error);
    return false;
  }
  return true;
}
