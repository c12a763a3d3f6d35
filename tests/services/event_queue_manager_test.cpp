// The event queue manager on a created repository: events appended with their ids, read by other
// sources since a time, purged below an id, a time or both.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/event_queue_manager_impl.h"
#include "tests/services/services_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/store_fault_injection.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository_events.h"
#include "zorvanex/zrb_date.h"

namespace {

using Strings = std::vector<std::string>;
constexpr const char* kQueueLogger = "ZR.Repos.ReposAdmin.ReposEventQueue";

class EventQueueManagerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    queue_.reset(repository().getEventQueueManager());
    ASSERT_NE(queue_, nullptr);
  }
  void TearDown() override {
    ZrbDate::setClockForTesting({});
    ServiceTest::TearDown();
  }

  // Appends an event stamped at time; its id.
  int add(double time, const ZrbString& source, const char* subject = "s") {
    ZrbDate::setClockForTesting([time] { return time; });
    int id = -1;
    ZrbString error;
    EXPECT_TRUE(queue_->addEvent(subject, ZR_CHANGE_CREATED, "", source, id, error)) << error.str();
    return id;
  }
  // The ids a reader gets, in the order given.
  Strings read(double since, const char* source) {
    ZrbString error;
    ReposDataAccessCursor* events = queue_->getEventsSince(99, since, source, error);
    EXPECT_NE(events, nullptr) << error.str();
    Strings out;
    if (events == nullptr) return out;
    while (events->next() == kReposCursorRow) out.push_back(events->getString(0).str());
    events->release();
    return out;
  }
  Strings ids() { return rows("SELECT EVT_ID FROM " + table("REVENT") + " ORDER BY EVT_ID"); }

  ZrReleasePtr<RepositoryEventQueueManager> queue_;
};

TEST_P(EventQueueManagerTest, AnAddedEventGivesItsIdAndLogsIt) {
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  const int first = add(45000.25, "A", "Rule:1");
  const int second = add(45000.25, "A", "Rule:2");
  EXPECT_GT(second, first);
  EXPECT_EQ(ids(), (Strings{std::to_string(first), std::to_string(second)}));
  const auto records = log.withPrefix("Added EventId=", 1);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text,
            "Added EventId=" + std::to_string(first) + " to repository event queue");
  EXPECT_EQ(records[0].logger, kQueueLogger);
  EXPECT_EQ(records[1].text,
            "Added EventId=" + std::to_string(second) + " to repository event queue");
}

TEST_P(EventQueueManagerTest, ReadersGetOtherSourcesSinceATimeByTimeThenId) {
  const int b20 = add(20.0, "B");
  const int a20 = add(20.0, "A");
  const int b19 = add(19.5, "B");
  const int none = add(25.0, ZrbString());
  const int c30 = add(30.0, "C");
  const int b20again = add(20.0, "B");
  (void)a20;
  (void)b19;
  (void)none;
  EXPECT_EQ(read(20.0, "A"),
            (Strings{std::to_string(b20), std::to_string(b20again), std::to_string(c30)}));
  EXPECT_EQ(read(31.0, "A"), Strings{});
}

TEST_P(EventQueueManagerTest, EventsArePurgedBelowAnIdATimeOrBoth) {
  const struct {
    const char* label;
    int beforeId;
    double beforeTime;
    int left;  // events 1..12 at times 13 - id: those kept
  } cases[] = {
      {"below id 10", 10, 0.0, 3},
      {"before time 5", 0, 5.0, 8},
      {"below id 10 and before time 9", 10, 9.0, 7},
  };
  const std::string events = table("REVENT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fresh_->exec("DELETE FROM " + events);
    for (int id = 1; id <= 12; ++id) {
      fresh_->exec("INSERT INTO " + events +
                       " (EVT_ID, EVT_SBJT, EVT_ACTN, EVT_TIME, EVT_SRC) VALUES "
                       "(?, 's', 'Created', ?, 'A')",
                   {id, 13.0 - id});
    }
    ZrbString error;
    ASSERT_TRUE(queue_->removeEvents(c.beforeId, c.beforeTime, error)) << error.str();
    EXPECT_EQ(ids().size(), static_cast<size_t>(c.left));
  }
  LogCapture log;
  ZrbString error;
  EXPECT_FALSE(queue_->removeEvents(0, 0.0, error));
  EXPECT_EQ(error.str(),
            "Remove repository events cannot remove events when neither date or id are "
            "specified.");
  EXPECT_FALSE(log.containing(error.str(), 5).empty());
}

// A removal is one statement: inside a caller's transaction it goes back with that one, outside
// it stands at once.
TEST_P(EventQueueManagerTest, ARemovalGoesBackWithTheCallersTransaction) {
  const int first = add(10.0, "A");
  const int last = add(11.0, "A");
  ZrbString error;
  ASSERT_TRUE(dataAccess().beginTransaction()) << dataAccess().getLastError().str();
  EXPECT_TRUE(queue_->removeEvents(last + 1, 0.0, error)) << error.str();
  EXPECT_EQ(ids(), Strings{}) << "the transaction sees its own removal";
  ASSERT_TRUE(dataAccess().endTransaction(false)) << dataAccess().getLastError().str();
  EXPECT_EQ(ids(), (Strings{std::to_string(first), std::to_string(last)}));

  ASSERT_TRUE(queue_->removeEvents(last, 0.0, error)) << error.str();
  EXPECT_EQ(ids(), Strings{std::to_string(last)});
}

TEST_P(EventQueueManagerTest, FailuresPutTheReasonIntoErrorAndLogIt) {
  std::string why;
  ASSERT_TRUE(refuseStatements(dataAccess(), "REVENT", StoreStatementKind::kInsert, &why)) << why;
  LogCapture log;
  int id = -1;
  ZrbString error;
  EXPECT_FALSE(queue_->addEvent("s", ZR_CHANGE_CREATED, "", "A", id, error));
  EXPECT_TRUE(error.startsWith("create repository event error: ")) << error.str();
  bool logged = false;
  for (const LogRecord& record : log.atLevel(5)) {
    logged = logged || (record.logger == kQueueLogger && record.text == error.str());
  }
  EXPECT_TRUE(logged);

  MovedTable moved(*this, "REVENT");
  error = "";
  EXPECT_EQ(queue_->getEventsSince(0, 1.0, "A", error), nullptr);
  EXPECT_TRUE(error.startsWith("Error getting repository events since eventTime=1: "))
      << error.str();
  EXPECT_FALSE(queue_->removeEvents(5, 0.0, error));
}

TEST_P(EventQueueManagerTest, RepositoriesHandOutIndependentManagers) {
  ZrReleasePtr<RepositoryEventQueueManager> second(repository().getEventQueueManager());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second.get(), queue_.get());
  const int id = add(10.0, "A");
  ZrbString error;
  ReposDataAccessCursor* events = second->getEventsSince(0, 0.0, "B", error);
  ASSERT_NE(events, nullptr) << error.str();
  ASSERT_EQ(events->next(), kReposCursorRow);
  EXPECT_EQ(events->getInt(0), id);
  events->release();
}

INSTANTIATE_TEST_SUITE_P(Engines, EventQueueManagerTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

TEST(EventQueueManagerWithoutStoreTest, EveryOperationFailsAtOnceLeavingErrorAlone) {
  RepositoryEventQueueManagerImpl* queue = new RepositoryEventQueueManagerImpl(nullptr);
  LogCapture log;
  ZrbString error("untouched");
  int id = -1;
  EXPECT_FALSE(queue->addEvent("s", ZR_CHANGE_CREATED, "", "A", id, error));
  EXPECT_EQ(queue->getEventsSince(0, 0.0, "A", error), nullptr);
  EXPECT_FALSE(queue->removeEvents(1, 0.0, error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(log.records().empty());
  queue->release();
}

}  // namespace
