/*
 * Turns the repository's three kinds of event callback into Event values and stores them in the
 * order they are recorded. The static callbacks get the object back from the context pointer
 * registered by the constructor, fill in the fields their kind carries and pass the event to
 * record. There it is stored first, then shown to the observer, and last the chosen failure is
 * thrown. One mutex guards the events, the failure and the observer, since postings may come from
 * other threads than the test's.
 */
#include "tests/support/recording_event_manager.h"

#include <stdexcept>
#include <utility>

RecordingEventManager::RecordingEventManager() {
  const ZrRepositoryEventManager callbacks{this, postChange, postRename, postChangeByUri};
  zrSetRepositoryEventManager(&callbacks);
}

RecordingEventManager::~RecordingEventManager() { zrSetRepositoryEventManager(nullptr); }

std::vector<RecordingEventManager::Event> RecordingEventManager::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

void RecordingEventManager::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

void RecordingEventManager::failWith(Failure failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = failure;
}

void RecordingEventManager::observe(std::function<void(const Event&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

// Copies the failure and the observer under the lock and uses them after it is released. The mutex
// is not recursive, so an observer that calls events() or clear() would deadlock if it ran inside
// the block.
void RecordingEventManager::record(Event event) {
  Failure failure;
  std::function<void(const Event&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    failure = failure_;
    observer = observer_;
  }
  if (observer) observer(event);
  if (failure == Failure::kStdException) throw std::runtime_error("recording manager failure");
  // An int does not derive from std::exception, so a poster that catches only that type lets this
  // one through.
  if (failure == Failure::kOtherException) throw 42;
}

void RecordingEventManager::postChange(void* context, const char* repositoryUuid, int changeType,
                                       const char* typeName, int objectId, const char* key) {
  // The event holds its own copies of the strings, so it stays valid after the poster's pointers
  // are gone.
  Event event;
  event.kind = Kind::kChange;
  event.repositoryUuid = repositoryUuid;
  event.changeType = changeType;
  event.typeName = typeName;
  event.objectId = objectId;
  event.key = key;
  static_cast<RecordingEventManager*>(context)->record(std::move(event));
}

void RecordingEventManager::postRename(void* context, const char* repositoryUuid,
                                       const char* typeName, int objectId, const char* objectUuid,
                                       const char* oldName, const char* newName) {
  Event event;
  event.kind = Kind::kRename;
  event.repositoryUuid = repositoryUuid;
  event.typeName = typeName;
  event.objectId = objectId;
  event.objectUuid = objectUuid;
  event.oldName = oldName;
  event.newName = newName;
  static_cast<RecordingEventManager*>(context)->record(std::move(event));
}

void RecordingEventManager::postChangeByUri(void* context, const char* repositoryUuid,
                                            const char* uri, int changeType, const char* identity) {
  Event event;
  event.kind = Kind::kChangeByUri;
  event.repositoryUuid = repositoryUuid;
  event.changeType = changeType;
  event.uri = uri;
  event.identity = identity;
  static_cast<RecordingEventManager*>(context)->record(std::move(event));
}
