// Store inserts whose new id is drawn from a counter that has reached the int maximum, through the
// stores a repository hands out, on a SQLite file and on PostgreSQL. The next id does not fit an
// id column: every insert fails with RL1345 and writes no row (never one with a wrapped or zero
// id), however often it is tried.

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "platform/log/zr_log.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "zorvanex/zorvanex.h"

namespace {

// One store insert that draws its id through the store kit: the counter it draws from, the table
// it writes, and the call (true when the store reports a stored row).
struct CountedInsert {
  const char* name;
  const char* counter;
  const char* table;
  bool (*insert)(Repository&, int attempt);
};

void PrintTo(const CountedInsert& row, std::ostream* out) { *out << row.name; }

std::string caseName(
    const ::testing::TestParamInfo<std::tuple<RepositoryEngine, CountedInsert>>& info) {
  return freshRepositoryName({std::get<0>(info.param), info.index}) + "_" +
         std::get<1>(info.param).name;
}

// A distinct name per attempt: a second insert is refused for its id, never for its name.
ZrbString nameOf(const char* stem, int attempt) {
  return ZrbString(std::string(stem) + std::to_string(attempt));
}

// The store of Getter, released when the call returns.
template <typename Store, Store* (Repository::*Getter)(), typename Call>
auto withStore(Repository& repository, Call call) {
  ZrReleasePtr<Store> store((repository.*Getter)());
  EXPECT_NE(store, nullptr);
  return store == nullptr ? false : call(*store);
}

constexpr int kUntouched = -7;

const CountedInsert kCountedInserts[] = {
    {"MonitorTask", "MJOB", "MJOB",
     [](Repository& r, int attempt) {
       return withStore<MonitorRepositoryDataAccess, &Repository::getMonitorDataAccess>(
           r, [&](MonitorRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored = store.insertTask(nameOf("task", attempt), nameOf("T", attempt),
                                                  "user", 0, "", "", &id);
             EXPECT_EQ(kUntouched, id) << "an id handed out for a refused task";
             return stored;
           });
     }},
    {"MonitorThreshold", "THRHLD", "THRHLD",
     [](Repository& r, int attempt) {
       return withStore<MonitorRepositoryDataAccess, &Repository::getMonitorDataAccess>(
           r, [&](MonitorRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored =
                 store.insertThreshold(nameOf("threshold", attempt), "", "user", "", 0, 0, nullptr,
                                       nullptr, nullptr, nullptr, &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"MonitorCustomMetric", "CUSTM", "CUSTM",
     [](Repository& r, int attempt) {
       return withStore<MonitorRepositoryDataAccess, &Repository::getMonitorDataAccess>(
           r, [&](MonitorRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored =
                 store.insertCustomMetric(nameOf("metric", attempt), "", "x", "", &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"MonitorDimension", "DIMENS", "DIMENS",
     [](Repository& r, int attempt) {
       return withStore<MonitorRepositoryDataAccess, &Repository::getMonitorDataAccess>(
           r, [&](MonitorRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored =
                 store.insertDimension(nameOf("dimension", attempt), "", "user", "", 0, &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"ExplorerProject", "MPRJ", "MPRJ",
     [](Repository& r, int attempt) {
       return withStore<ExplorerRepositoryDataAccess, &Repository::getExplorerDataAccess>(
           r, [&](ExplorerRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored =
                 store.insertProject(nameOf("project", attempt), "", "user", "", 0, &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"CommonRule", "RULE", "RULE",
     [](Repository& r, int attempt) {
       return withStore<CommonRepositoryDataAccess, &Repository::getCommonDataAccess>(
           r, [&](CommonRepositoryDataAccess& store) {
             return store.insertRule(nameOf("rule", attempt), "T", "x", "", "", "user", "", 0, "",
                                     "") > 0;
           });
     }},
    {"CommonCustomMetric", "CUSTM", "CUSTM",
     [](Repository& r, int attempt) {
       return withStore<CommonRepositoryDataAccess, &Repository::getCommonDataAccess>(
           r, [&](CommonRepositoryDataAccess& store) {
             return store.insertCustomMetric(nameOf("metric", attempt), "", "x", "") > 0;
           });
     }},
    {"CommonNoteCategory", "NOTCAT", "NOTCAT",
     [](Repository& r, int attempt) {
       return withStore<CommonRepositoryDataAccess, &Repository::getCommonDataAccess>(
           r, [&](CommonRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored = store.insertNoteCategory(nameOf("category", attempt), &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"MetadataFolder", "FOLDER", "FOLDER",
     [](Repository& r, int attempt) {
       return withStore<MetadataRepositoryDataAccess, &Repository::getMetadataDataAccess>(
           r, [&](MetadataRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored = store.insertFolder(0, nameOf("folder", attempt), &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"ProfileJob", "JSETUP", "JSETUP",
     [](Repository& r, int attempt) {
       return withStore<ProfileRepositoryDataAccess, &Repository::getProfileDataAccess>(
           r, [&](ProfileRepositoryDataAccess& store) {
             return store.insertProfileJob(nameOf("job", attempt), "", "", 1.0, 1.0, "user", "user",
                                           0) > 0;
           });
     }},
    {"ProfileReport", "REPORT", "REPORT",
     [](Repository& r, int attempt) {
       return withStore<ProfileRepositoryDataAccess, &Repository::getProfileDataAccess>(
           r, [&](ProfileRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored =
                 store.insertReport(0, 0, nameOf("report", attempt), 1.0, "user", &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"RefDataItem", "RDDOIT", "RDDOIT",
     [](Repository& r, int attempt) {
       return withStore<RefDataRepositoryDataAccess, &Repository::getRefDataDataAccess>(
           r, [&](RefDataRepositoryDataAccess& store) {
             int id = kUntouched;
             const bool stored =
                 store.insertItem(nameOf("key", attempt), "value", "Y", "Y", "G", 0, &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
    {"NcoaListOwner", "NCOALO", "NCOALO",
     [](Repository& r, int attempt) {
       return withStore<NCOARepositoryDataAccess, &Repository::getNCOADataAccess>(
           r, [&](NCOARepositoryDataAccess& store) {
             int id = kUntouched;
             const ZrbString none("");
             const bool stored = store.insertListOwner(
                 nameOf("owner", attempt), none, none, none, none, none, none, none, none, none,
                 none, none, none, none, none, 0, none, none, ZrbDate::currentDate(), &id);
             EXPECT_EQ(kUntouched, id);
             return stored;
           });
     }},
};

class CounterAtIntMaxTest
    : public ::testing::TestWithParam<std::tuple<RepositoryEngine, CountedInsert>> {
 protected:
  void SetUp() override {
    std::string skipReason;
    // With the shipped table sets: the reference-data tables are one of them.
    fresh_ = FreshRepository::create(std::get<0>(GetParam()), &skipReason, ZR_TABLE_SET_FOLDER);
    if (fresh_ == nullptr && !skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_NE(fresh_, nullptr);
  }

  // Reserves every id of counter up to the int maximum, as a host reserving a block would.
  void pushCounterToIntMax(const char* counter) {
    Repository& repository = *fresh_->repository();
    int current = 0;
    ZrbString error;
    ASSERT_TRUE(repository.getNextId(counter, &current, &error)) << error.str();
    const int rest = std::numeric_limits<int>::max() - current;
    int first = 0;
    ASSERT_TRUE(repository.getNextIdBlock(counter, rest, &first, &error)) << error.str();
    ASSERT_EQ(current + 1, first);
    int past = 0;
    EXPECT_FALSE(repository.getNextId(counter, &past, &error));
    EXPECT_TRUE(error.startsWith("RL1345:")) << error.str();
  }

  std::unique_ptr<FreshRepository> fresh_;
};

TEST_P(CounterAtIntMaxTest, InsertFailsWithoutWritingARow) {
  const CountedInsert& insert = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(pushCounterToIntMax(insert.counter));
  const int before = fresh_->count(insert.table);
  ASSERT_GE(before, 0);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    LogCapture log;
    EXPECT_FALSE(insert.insert(*fresh_->repository(), attempt));
    EXPECT_TRUE(log.hasPrefix("RL1345:", ZR_LOG_ERROR));
    EXPECT_EQ(before, fresh_->count(insert.table)) << "a row written without an id of its own";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CounterAtIntMaxTest,
                         ::testing::Combine(::testing::ValuesIn(kFreshRepositoryEngines),
                                            ::testing::ValuesIn(kCountedInserts)),
                         caseName);

}  // namespace
