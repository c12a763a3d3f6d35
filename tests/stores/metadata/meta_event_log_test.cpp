// The repository event log of the metadata store on a real repository: events are written with
// the user and action, read back by other sources since a time, and purged below an id, a time or
// both.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/np_osinf.h"
#include "tests/stores/metadata/meta_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/scoped_test_clock.h"
#include "zorvanex/zrb_date.h"

namespace {

using Strings = std::vector<std::string>;

// The helpers split the work: seedDescendingTimes() and ids() go straight to the table with SQL,
// while read() goes through the store, so the store is checked against rows it did not write and
// writes it did not report itself.
class MetaEventLogTest : public MetaStoreTest {
 protected:
  StoreTables tables() const override { return {"INFO", "REVENT"}; }
  // Events with ids 1..6 at the times 9..4 (id n at 10 - n), all from source "A".
  void seedDescendingTimes() {
    // Ids rise while times fall, so a purge by id and a purge by time hit opposite ends of the
    // table and cannot be mistaken for each other.
    for (int id = 1; id <= 6; ++id)
      run("INSERT INTO " + table("REVENT") +
              " (EVT_ID, EVT_SBJT, EVT_ACTN, EVT_TIME, EVT_SRC) VALUES (?, 's', 'Created', ?, 'A')",
          {id, 10.0 - id});
  }
  Strings ids() { return query("SELECT EVT_ID FROM " + table("REVENT") + " ORDER BY EVT_ID"); }
  // The ids of the events a reader gets, in the order given.
  Strings read(double since, const char* source) {
    ZrbString error;
    ReposCursorPtr events(store_->getRepositoryEvents(0, since, source, error));
    EXPECT_NE(events, nullptr) << error.str();
    Strings out;
    // EXPECT_NE records a failure but carries on, so this return keeps the loop below from using a
    // null cursor.
    if (events == nullptr) return out;
    while (events->next() == kReposCursorRow) out.push_back(events->getString(0).str());
    return out;
  }
};

TEST_P(MetaEventLogTest, EventsAreWrittenWithTheUserAndTheAction) {
  // The clock is set to one known time so that EVT_TIME can be compared as exact text, and so that
  // both events share it.
  const ScopedTestClock clock(45100.5);
  int first = 0, second = 0;
  ZrbString error;
  ASSERT_TRUE(store_->insertRepositoryEvent("Rule:1", kChangeLocked, "", "A", &first, error));
  ASSERT_TRUE(
      store_->insertRepositoryEvent("Rule:1", kChangeModified, "new name", "A", &second, error));
  EXPECT_GT(second, first) << "the same instant, increasing ids";
  // The user is not an argument of insertRepositoryEvent; the store has to find it, and the row is
  // expected to hold this same name.
  const std::string user = getCurrentUserName().str();
  // The first event was given an empty detail, which shows as nothing between the two bars before
  // the source.
  EXPECT_EQ(query("SELECT EVT_ID, EVT_SBJT, EVT_ACTN, EVT_TIME, EVT_USER, EVT_OTHR, EVT_SRC FROM " +
                  table("REVENT") + " ORDER BY EVT_ID"),
            (Strings{std::to_string(first) + "|Rule:1|Locked|45100.5|" + user + "||A",
                     std::to_string(second) + "|Rule:1|Modified|45100.5|" + user + "|new name|A"}));
}

TEST_P(MetaEventLogTest, AFailedWriteReportsItAndLeavesNoRow) {
  struct Case {
    const char* name;
    const char* operation;  // a failing data-access call, or null for a refused commit
  };
  // The cases follow the steps of one insert: take an id, open the transaction, run the statement,
  // commit.
  const Case cases[] = {
      {"the id", "getNextId"},
      {"the begin", "beginWholeTransaction"},
      {"the insert", "paramExec"},
      {"the commit", nullptr},
  };
  for (const Case& c : cases) {
    forwarding_->clear();
    if (c.operation != nullptr)
      forwarding_->failCall(c.operation);
    else
      refuseCommits("REVENT");
    LogCapture log;
    ZrbString error;
    // The marker -1 shows whether the out parameter was written. It must survive even when the id
    // was drawn and a later step failed, so a caller cannot pick up the id of an event that does
    // not exist.
    int id = -1;
    EXPECT_FALSE(store_->insertRepositoryEvent("s", kChangeCreated, "", "A", &id, error)) << c.name;
    EXPECT_EQ(id, -1) << c.name;
    EXPECT_TRUE(error.startsWith("create repository event error: "))
        << c.name << ": " << error.str();
    EXPECT_TRUE(log.hasPrefix(error.str(), 5)) << c.name;
    // In the commit case the insert itself went through, so an empty table here means that it was
    // rolled back.
    EXPECT_TRUE(ids().empty()) << c.name;
    // The null check has to come first, because the commit case has no operation name and a
    // std::string must not be built from null.
    if (c.operation != nullptr && std::string(c.operation) == "beginWholeTransaction") {
      EXPECT_EQ(forwarding_->calls("paramExec"), 0) << "nothing runs outside a transaction";
    }
  }
}

TEST_P(MetaEventLogTest, ReadersSeeOtherSourcesSinceATimeInOrder) {
  const std::string events = table("REVENT");
  // Equal times come back by id, whatever the order of writing.
  const struct {
    int id;
    double time;
    const char* source;  // null: no source
  } rows[] = {{9, 20.0, "B"}, {7, 20.0, "B"},     {8, 20.0, "A"},
              {5, 19.5, "B"}, {4, 25.0, nullptr}, {3, 30.0, "C"}};
  // Ids 9 and 7 share a time and are written in falling order, and the lowest id, 3, has the
  // latest time, so neither insertion order nor plain id order would give the expected lists.
  for (const auto& row : rows) {
    const StatementParam source =
        row.source != nullptr ? StatementParam(row.source) : StatementParam::null(ZRB_TYPE_STRING);
    run("INSERT INTO " + events +
            " (EVT_ID, EVT_SBJT, EVT_ACTN, EVT_TIME, EVT_SRC) VALUES (?, 's', 'Created', ?, ?)",
        {row.id, row.time, source});
  }
  // Event 5 at 19.5 is too early, 8 is the reader's own and 4 has no source. That leaves 7 and 9
  // at 20.0, ordered by id, then 3 at 30.0.
  EXPECT_EQ(read(20.0, "A"), (Strings{"7", "9", "3"})) << "the exact time is in; own and NULL "
                                                          "sources out";
  EXPECT_EQ(read(0.0, "B"), (Strings{"8", "3"}));
  // No match is still a valid cursor without rows; read() would report a null one as a failure.
  EXPECT_EQ(read(31.0, "A"), Strings{});

  forwarding_->failCall("paramSelect");
  ZrbString error;
  LogCapture log;
  EXPECT_EQ(store_->getRepositoryEvents(0, 20.5, "A", error), nullptr);
  EXPECT_TRUE(error.startsWith("Error getting repository events since eventTime=20.5: "))
      << error.str();
  EXPECT_TRUE(log.hasPrefix(error.str(), 5));
}

TEST_P(MetaEventLogTest, EventsArePurgedBelowAnIdATimeOrBoth) {
  // A limit of 0 means that this limit is not set.
  struct Case {
    const char* name;
    int beforeId;
    double beforeTime;
    Strings left;
  };
  // Both limits are exclusive and combine with AND. Before 6.0, id 4 at exactly 6.0 stays and ids
  // 5 and 6 go. With id below 5 and time before 7.0, id 3 at 7.0 stays and only id 4 at 6.0 goes.
  const Case cases[] = {
      {"below an id", 5, 0.0, {"5", "6"}},
      {"before a time", 0, 6.0, {"1", "2", "3", "4"}},
      {"below both", 5, 7.0, {"1", "2", "3", "5", "6"}},
  };
  for (const Case& c : cases) {
    run("DELETE FROM " + table("REVENT"));
    seedDescendingTimes();
    // The removal count is logged at level 2, so the log level is set to 1 to let it through.
    ScopedConfig config({{"LOG/LEVEL", "1"}});
    LogCapture log;
    ZrbString error;
    ASSERT_TRUE(store_->removeRepositoryEvents(c.beforeId, c.beforeTime, error)) << c.name;
    EXPECT_EQ(ids(), c.left) << c.name;
    EXPECT_TRUE(
        log.hasPrefix("Removed " + std::to_string(6 - c.left.size()) + " repository events", 2))
        << c.name;
  }

  run("DELETE FROM " + table("REVENT"));
  seedDescendingTimes();
  ZrbString error;
  LogCapture log;
  // With neither limit set, the condition would cover the whole table, so the call is refused
  // instead of emptying it.
  EXPECT_FALSE(store_->removeRepositoryEvents(0, 0.0, error));
  EXPECT_EQ(error.str(),
            "Remove repository events cannot remove events when neither date or id are "
            "specified.");
  EXPECT_TRUE(log.hasPrefix(error.str(), 5));
  EXPECT_EQ(ids().size(), 6u);

  // Here the limit is valid and ids 1 and 2 would match, so the failure comes from the DELETE
  // statement and not from the argument check above.
  refuse("REVENT", StoreStatementKind::kDelete);
  EXPECT_FALSE(store_->removeRepositoryEvents(3, 0.0, error));
  EXPECT_TRUE(error.startsWith("Error removing repository events: ")) << error.str();
  EXPECT_EQ(ids().size(), 6u);
}

// TEST_P only defines the test bodies; without an instantiation of the suite none of them would
// run.
ZR_STORE_TEST_ENGINES(MetaEventLogTest);

}  // namespace
