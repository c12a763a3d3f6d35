#ifndef ZORVANEX_TESTS_SUPPORT_RECORDING_EVENT_MANAGER_H_
#define ZORVANEX_TESTS_SUPPORT_RECORDING_EVENT_MANAGER_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zorvanex/zr_repository_events.h"

// A host event manager that records every posting. It registers itself with
// zrSetRepositoryEventManager while it lives (one at a time) and removes the registration when
// destroyed.
class RecordingEventManager {
 public:
  enum class Kind { kChange, kRename, kChangeByUri };

  // One posting; the fields a kind does not carry stay empty (objectId and changeType -1).
  struct Event {
    Kind kind = Kind::kChange;
    std::string repositoryUuid;
    int changeType = -1;
    std::string typeName;
    int objectId = -1;
    std::string key;                           // postChange
    std::string objectUuid, oldName, newName;  // postRename
    std::string uri, identity;                 // postChangeByUri
  };

  // What a callback does after recording its event.
  enum class Failure { kNone, kStdException, kOtherException };

  RecordingEventManager();
  ~RecordingEventManager();
  RecordingEventManager(const RecordingEventManager&) = delete;
  RecordingEventManager& operator=(const RecordingEventManager&) = delete;

  std::vector<Event> events() const;
  void clear();
  // From now on every callback throws after recording (a std::runtime_error or an int).
  void failWith(Failure failure);
  // From now on every callback calls observer with its event once recorded (outside the lock), on
  // the thread that posts: a test looks there at what the poster has done by then.
  void observe(std::function<void(const Event&)> observer);

 private:
  static void postChange(void* context, const char* repositoryUuid, int changeType,
                         const char* typeName, int objectId, const char* key);
  static void postRename(void* context, const char* repositoryUuid, const char* typeName,
                         int objectId, const char* objectUuid, const char* oldName,
                         const char* newName);
  static void postChangeByUri(void* context, const char* repositoryUuid, const char* uri,
                              int changeType, const char* identity);
  void record(Event event);

  mutable std::mutex mutex_;
  std::vector<Event> events_;
  Failure failure_ = Failure::kNone;
  std::function<void(const Event&)> observer_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_RECORDING_EVENT_MANAGER_H_
