/*
 * Checks how repository events travel from the internal manager to callbacks supplied by a host.
 * One registration is shared by the process: setting it makes getRepositoryEventManager() return a
 * manager, and setting null makes it return null again. Posts run the matching callback with the
 * host's context, skip missing callbacks and keep host exceptions from the poster. Removal must
 * wait for callbacks running on other threads, yet must also work from inside a callback.
 */
#include "platform/reposres/zr_repository_event_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"

namespace {

using Kind = RecordingEventManager::Kind;

TEST(ZrRepositoryEventManagerTest, NothingIsPostedWithoutAHostManager) {
  EXPECT_EQ(getRepositoryEventManager(), nullptr);
  {
    // The recorder is the registered host for as long as it lives, so the end of this block also
    // ends the registration.
    RecordingEventManager recorder;
    EXPECT_NE(getRepositoryEventManager(), nullptr);
  }
  EXPECT_EQ(getRepositoryEventManager(), nullptr);
}

TEST(ZrRepositoryEventManagerTest, PostingsReachTheHostWithTheirArguments) {
  RecordingEventManager recorder;
  RepositoryEventManager* manager = getRepositoryEventManager();
  ASSERT_NE(manager, nullptr);
  manager->postChange("repo-uuid", kChangeCreated, "Rule", 7, "rule-uuid");
  manager->postRename("repo-uuid", "DataExploration", 8, "prj-uuid", "Old", "New");
  manager->postChangeByUri("repo-uuid", "zrrepos:///a/b?type=Rule", kChangeDeleted,
                           "OBJECT||Rule|9|u");
  manager->postChange("repo-uuid", kChangeUnlocked, "Task", 3, ZrbString());

  const auto events = recorder.events();
  // Asserted rather than expected because the checks below index four events.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, Kind::kChange);
  EXPECT_EQ(events[0].repositoryUuid, "repo-uuid");
  EXPECT_EQ(events[0].changeType, kChangeCreated);
  EXPECT_EQ(events[0].typeName, "Rule");
  EXPECT_EQ(events[0].objectId, 7);
  EXPECT_EQ(events[0].key, "rule-uuid");
  EXPECT_EQ(events[1].kind, Kind::kRename);
  EXPECT_EQ(events[1].typeName, "DataExploration");
  EXPECT_EQ(events[1].objectId, 8);
  EXPECT_EQ(events[1].objectUuid, "prj-uuid");
  EXPECT_EQ(events[1].oldName, "Old");
  EXPECT_EQ(events[1].newName, "New");
  EXPECT_EQ(events[2].kind, Kind::kChangeByUri);
  EXPECT_EQ(events[2].uri, "zrrepos:///a/b?type=Rule");
  EXPECT_EQ(events[2].changeType, kChangeDeleted);
  EXPECT_EQ(events[2].identity, "OBJECT||Rule|9|u");
  EXPECT_EQ(events[3].changeType, kChangeUnlocked);
  EXPECT_EQ(events[3].key, "") << "a null key reaches the host as an empty text";
}

// A post must return normally even when the host throws, whether or not the exception derives from
// std::exception.
TEST(ZrRepositoryEventManagerTest, HostExceptionsAreCaughtAndLogged) {
  for (auto failure : {RecordingEventManager::Failure::kStdException,
                       RecordingEventManager::Failure::kOtherException}) {
    RecordingEventManager recorder;
    recorder.failWith(failure);
    LogCapture log;
    RepositoryEventManager* manager = getRepositoryEventManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_NO_THROW(manager->postChange("r", kChangeModified, "Rule", 1, "u"));
    EXPECT_NO_THROW(manager->postRename("r", "Rule", 1, "u", "a", "b"));
    EXPECT_NO_THROW(manager->postChangeByUri("r", "uri", kChangeDeleted, "id"));
    // All three posts were recorded, so a failure does not stop later posts from reaching the
    // host.
    EXPECT_EQ(recorder.events().size(), 3u);
    EXPECT_EQ(log.containing("event manager failed", 5).size(), 3u);
    // Only a std::exception carries a text that can be logged; for other types just the general
    // message is expected.
    if (failure == RecordingEventManager::Failure::kStdException) {
      EXPECT_TRUE(log.contains("recording manager failure", 5));
    }
  }
}

// Only the change callback is set. The rename and URI posts meet null pointers and must do
// nothing, so the counter ends at 1 from the last post.
TEST(ZrRepositoryEventManagerTest, MissingCallbacksAreSkipped) {
  int changes = 0;
  const ZrRepositoryEventManager onlyChanges{&changes,
                                             [](void* context, const char*, int, const char*, int,
                                                const char*) { ++*static_cast<int*>(context); },
                                             nullptr, nullptr};
  zrSetRepositoryEventManager(&onlyChanges);
  RepositoryEventManager* manager = getRepositoryEventManager();
  ASSERT_NE(manager, nullptr);
  manager->postRename("r", "Rule", 1, "u", "a", "b");
  manager->postChangeByUri("r", "uri", kChangeDeleted, "id");
  manager->postChange("r", kChangeLocked, "Rule", 1, "u");
  // Removed before the test returns, since the context points to a local counter.
  zrSetRepositoryEventManager(nullptr);
  EXPECT_EQ(changes, 1);
}

// The host may free its context as soon as the registration is replaced: replacing must wait
// for a callback that is still running.
TEST(ZrRepositoryEventManagerTest, RemovingTheManagerWaitsForRunningCalls) {
  // Handshake between the test and the blocked callback: entered reports that the callback is
  // running, and release lets it go on. finished is atomic because the remover reads it without
  // taking the mutex.
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    std::atomic<bool> finished{false};
  } gate;
  const ZrRepositoryEventManager blocking{
      &gate,
      [](void* context, const char*, int, const char*, int, const char*) {
        auto* g = static_cast<Gate*>(context);
        std::unique_lock<std::mutex> lock(g->mutex);
        g->entered = true;
        g->cv.notify_all();
        // Waiting gives up the mutex, which lets the test thread see entered and later set
        // release.
        g->cv.wait(lock, [&] { return g->release; });
        g->finished = true;
      },
      nullptr, nullptr};
  zrSetRepositoryEventManager(&blocking);
  RepositoryEventManager* manager = getRepositoryEventManager();
  ASSERT_NE(manager, nullptr);
  std::thread poster([&] { manager->postChange("r", kChangeCreated, "Rule", 1, "u"); });
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    // The remover may start only once the callback is running; otherwise the removal could come
    // first and there would be no call to wait for.
    gate.cv.wait(lock, [&] { return gate.entered; });
  }
  bool finishedWhenRemoved = false;
  std::thread remover([&] {
    zrSetRepositoryEventManager(nullptr);
    // Read right after the removal returns. If it returned while the callback was still blocked,
    // this stores false and the test fails.
    finishedWhenRemoved = gate.finished;
  });
  // Give the remover the chance to return early if it did not wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.release = true;
  }
  gate.cv.notify_all();
  // Joining puts the remover's write before the read below, so finishedWhenRemoved can be a plain
  // bool.
  remover.join();
  poster.join();
  EXPECT_TRUE(finishedWhenRemoved);
  EXPECT_EQ(getRepositoryEventManager(), nullptr);
}

// Removal waits for running calls, but here the running call is the one doing the removal. Waiting
// for itself would never end, so a call on the same thread must not be waited for.
TEST(ZrRepositoryEventManagerTest, AHostMayRemoveItselfFromInsideACallback) {
  int calls = 0;
  const ZrRepositoryEventManager selfRemoving{
      &calls,
      [](void* context, const char*, int, const char*, int, const char*) {
        ++*static_cast<int*>(context);
        zrSetRepositoryEventManager(nullptr);
      },
      nullptr, nullptr};
  zrSetRepositoryEventManager(&selfRemoving);
  getRepositoryEventManager()->postChange("r", kChangeCreated, "Rule", 1, "u");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(getRepositoryEventManager(), nullptr);
}

// Codes 0 to 4 have words. Outside that range the result is false, but the text is still filled
// in, with "Unknown".
TEST(ZrRepositoryEventManagerTest, ChangeTypeWords) {
  const struct {
    int code;
    const char* word;
    bool known;
  } cases[] = {{0, "Created", true},  {1, "Deleted", true},  {2, "Modified", true},
               {3, "Locked", true},   {4, "Unlocked", true}, {5, "Unknown", false},
               {-1, "Unknown", false}};
  for (const auto& c : cases) {
    ZrbString text;
    EXPECT_EQ(getRepositoryEventChangeTypeString(c.code, text), c.known) << c.code;
    EXPECT_EQ(text.str(), c.word);
    EXPECT_LE(text.length(), 32u) << "the event log keeps the word in 32 characters";
  }
}

}  // namespace
