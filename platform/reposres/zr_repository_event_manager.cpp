/*
 * Passes object changes from the stores on to the callbacks a host registered, and gives the words
 * for change codes. The stores get one shared proxy, whose methods go through forward: it copies
 * the registration under the mutex, counts the call and runs the callback without the lock.
 * zrSetRepositoryEventManager swaps the registration and then waits on that count, so the host may
 * free the old context once it returns, unless it was called from within a callback.
 */
#include "platform/reposres/zr_repository_event_manager.h"

#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/log/zr_log.h"

namespace {

ZrLogger* eventsLogger() {
  static ZrLogger* const instance = zrlogGetLogger("ZR.Repos.ReposRes.Events");
  return instance;
}

// The host's callbacks and the calls running on them. A host may only free its context once no
// call is running on it, so replacing the registration waits for the running calls to end.
struct Registration {
  std::mutex mutex;
  std::condition_variable idle;
  std::optional<ZrRepositoryEventManager> host;
  int runningCalls = 0;
};

Registration& registration() {
  static Registration instance;
  return instance;
}

// How many forwarded calls this thread is inside: a host that re-registers from within its own
// callback must not wait for that callback to end.
thread_local int callDepth = 0;

void logHostFailure(const char* operation, const char* reason) {
  ZR_LOG(eventsLogger(), ZR_LOG_ERROR, "The host's repository event manager failed in %s: %s",
         operation, reason);
}

// Runs one callback of the registered manager, if any, keeping host exceptions inside.
template <typename Call>
void forward(const char* operation, Call call) {
  Registration& reg = registration();
  // A copy, because the registration may be replaced while the callback runs unlocked.
  ZrRepositoryEventManager host;
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    // The host may have unregistered since the caller fetched the proxy; the event is then
    // dropped.
    if (!reg.host) return;
    host = *reg.host;
    // Counted under the same lock as the copy. Otherwise a replacement could see zero between the
    // two and return while this call still uses the old context.
    ++reg.runningCalls;
  }
  ++callDepth;
  // Exceptions must end here: one that escaped would skip both decrements below, and a later
  // registration would wait forever.
  try {
    call(host);
  } catch (const std::exception& e) {
    logHostFailure(operation, e.what());
  } catch (...) {
    logHostFailure(operation, "an exception that is not a std::exception");
  }
  --callDepth;
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    --reg.runningCalls;
  }
  // Wakes all waiters, since several threads can be replacing the registration at once.
  reg.idle.notify_all();
}

class RepositoryEventManagerProxy final : public RepositoryEventManager {
 public:
  void postChange(const ZrbString& repositoryUuid, RepositoryEventChangeType changeType,
                  const ZrbString& typeName, int objectId, const ZrbString& key) override {
    forward("postChange", [&](const ZrRepositoryEventManager& host) {
      // A host may leave callbacks null. The text passed on is borrowed from the caller's strings,
      // so a host copies what it wants to keep.
      if (host.postChange == nullptr) return;
      host.postChange(host.context, repositoryUuid.c_str(), changeType, typeName.c_str(), objectId,
                      key.c_str());
    });
  }
  void postRename(const ZrbString& repositoryUuid, const ZrbString& typeName, int objectId,
                  const ZrbString& objectUuid, const ZrbString& oldName,
                  const ZrbString& newName) override {
    forward("postRename", [&](const ZrRepositoryEventManager& host) {
      if (host.postRename == nullptr) return;
      host.postRename(host.context, repositoryUuid.c_str(), typeName.c_str(), objectId,
                      objectUuid.c_str(), oldName.c_str(), newName.c_str());
    });
  }
  void postChangeByUri(const ZrbString& repositoryUuid, const ZrbString& uri,
                       RepositoryEventChangeType changeType, const ZrbString& identity) override {
    forward("postChangeByUri", [&](const ZrRepositoryEventManager& host) {
      if (host.postChangeByUri == nullptr) return;
      host.postChangeByUri(host.context, repositoryUuid.c_str(), uri.c_str(), changeType,
                           identity.c_str());
    });
  }
};

RepositoryEventManagerProxy proxy;

}  // namespace

RepositoryEventManager* getRepositoryEventManager() {
  Registration& reg = registration();
  std::lock_guard<std::mutex> lock(reg.mutex);
  return reg.host ? &proxy : nullptr;
}

int zrSetRepositoryEventManager(const ZrRepositoryEventManager* manager) {
  Registration& reg = registration();
  std::unique_lock<std::mutex> lock(reg.mutex);
  if (manager != nullptr) {
    reg.host = *manager;
  } else {
    reg.host.reset();
  }
  // Waiting releases the mutex, which lets running calls lower the count. Calls that already use
  // the new registration count as well, so the wait ends when no call at all is running.
  if (callDepth == 0) reg.idle.wait(lock, [&] { return reg.runningCalls == 0; });
  return 0;
}

bool getRepositoryEventChangeTypeString(int changeType, ZrbString& text) {
  static const char* const kWords[] = {"Created", "Deleted", "Modified", "Locked", "Unlocked"};
  // The code is the index, so the words must stay in code order: 3 gives "Locked", while -1 and 5
  // give "Unknown".
  if (changeType < 0 || changeType >= static_cast<int>(std::size(kWords))) {
    text = ZrbString("Unknown");
    return false;
  }
  text = ZrbString(kWords[changeType]);
  return true;
}
