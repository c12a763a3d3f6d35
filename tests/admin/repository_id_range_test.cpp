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
bool withStore(Repository& repository, Call call) {
  ZrReleasePtr<Store> store((repository.*Getter)());
  EXPECT_NE(store, nullptr);
  return store != nullptr && call(*store);
}

// An insert that hands its new id out through a pointer: a refused insert leaves it alone.
template <typename Store, Store* (Repository::*Getter)(), typename Call>
bool withOutId(Repository& repository, Call call) {
  return withStore<Store, Getter>(repository, [&](Store& store) {
    int id = -7;
    const bool stored = call(store, &id);
    EXPECT_EQ(-7, id) << "an id handed out for a refused row";
    return stored;
  });
}

using Monitor = MonitorRepositoryDataAccess;
using Common = CommonRepositoryDataAccess;
using Profile = ProfileRepositoryDataAccess;

const CountedInsert kCountedInserts[] = {
    {"MonitorTask", "MJOB", "MJOB",
     [](Repository& r, int n) {
       return withOutId<Monitor, &Repository::getMonitorDataAccess>(r, [&](Monitor& s, int* id) {
         return s.insertTask(nameOf("task", n), nameOf("T", n), "user", 0, "", "", id);
       });
     }},
    {"MonitorThreshold", "THRHLD", "THRHLD",
     [](Repository& r, int n) {
       return withOutId<Monitor, &Repository::getMonitorDataAccess>(r, [&](Monitor& s, int* id) {
         return s.insertThreshold(nameOf("threshold", n), "", "user", "", 0, 0, nullptr, nullptr,
                                  nullptr, nullptr, id);
       });
     }},
    {"MonitorCustomMetric", "CUSTM", "CUSTM",
     [](Repository& r, int n) {
       return withOutId<Monitor, &Repository::getMonitorDataAccess>(r, [&](Monitor& s, int* id) {
         return s.insertCustomMetric(nameOf("metric", n), "", "x", "", id);
       });
     }},
    {"MonitorDimension", "DIMENS", "DIMENS",
     [](Repository& r, int n) {
       return withOutId<Monitor, &Repository::getMonitorDataAccess>(r, [&](Monitor& s, int* id) {
         return s.insertDimension(nameOf("dimension", n), "", "user", "", 0, id);
       });
     }},
    {"ExplorerProject", "MPRJ", "MPRJ",
     [](Repository& r, int n) {
       return withOutId<ExplorerRepositoryDataAccess, &Repository::getExplorerDataAccess>(
           r, [&](ExplorerRepositoryDataAccess& s, int* id) {
             return s.insertProject(nameOf("project", n), "", "user", "", 0, id);
           });
     }},
    {"CommonRule", "RULE", "RULE",
     [](Repository& r, int n) {
       return withStore<Common, &Repository::getCommonDataAccess>(r, [&](Common& s) {
         return s.insertRule(nameOf("rule", n), "T", "x", "", "", "user", "", 0, "", "") > 0;
       });
     }},
    {"CommonCustomMetric", "CUSTM", "CUSTM",
     [](Repository& r, int n) {
       return withStore<Common, &Repository::getCommonDataAccess>(r, [&](Common& s) {
         return s.insertCustomMetric(nameOf("metric", n), "", "x", "") > 0;
       });
     }},
    {"CommonNoteCategory", "NOTCAT", "NOTCAT",
     [](Repository& r, int n) {
       return withOutId<Common, &Repository::getCommonDataAccess>(
           r, [&](Common& s, int* id) { return s.insertNoteCategory(nameOf("category", n), id); });
     }},
    {"MetadataFolder", "FOLDER", "FOLDER",
     [](Repository& r, int n) {
       return withOutId<MetadataRepositoryDataAccess, &Repository::getMetadataDataAccess>(
           r, [&](MetadataRepositoryDataAccess& s, int* id) {
             return s.insertFolder(0, nameOf("folder", n), id);
           });
     }},
    {"ProfileJob", "JSETUP", "JSETUP",
     [](Repository& r, int n) {
       return withStore<Profile, &Repository::getProfileDataAccess>(r, [&](Profile& s) {
         return s.insertProfileJob(nameOf("job", n), "", "", 1.0, 1.0, "user", "user", 0) > 0;
       });
     }},
    {"ProfileReport", "REPORT", "REPORT",
     [](Repository& r, int n) {
       return withOutId<Profile, &Repository::getProfileDataAccess>(r, [&](Profile& s, int* id) {
         return s.insertReport(0, 0, nameOf("report", n), 1.0, "user", id);
       });
     }},
    {"RefDataItem", "RDDOIT", "RDDOIT",
     [](Repository& r, int n) {
       return withOutId<RefDataRepositoryDataAccess, &Repository::getRefDataDataAccess>(
           r, [&](RefDataRepositoryDataAccess& s, int* id) {
             return s.insertItem(nameOf("key", n), "value", "Y", "Y", "G", 0, id);
           });
     }},
    {"NcoaListOwner", "NCOALO", "NCOALO",
     [](Repository& r, int n) {
       return withOutId<NCOARepositoryDataAccess, &Repository::getNCOADataAccess>(
           r, [&](NCOARepositoryDataAccess& s, int* id) {
             const ZrbString none("");
             return s.insertListOwner(nameOf("owner", n), none, none, none, none, none, none, none,
                                      none, none, none, none, none, none, none, 0, none, none,
                                      ZrbDate::currentDate(), id);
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
