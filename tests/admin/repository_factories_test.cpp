// Every store and service a repository hands out, on the three routes a host opens a repository
// by: a SQLite file opened directly, the same file through the connection library, PostgreSQL.
// Each getter makes a new object on every call; an object released leaves the others working;
// stores of one repository used from two threads share its data access without failing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "stores/common/common_rdaimpl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"
#include "zorvanex/zorvanex.h"

namespace {

struct FactoryRoute {
  const char* name;
  RepositoryEngine engine;
  bool throughConnectionLibrary;  // a file reopened through the connection library
};

const FactoryRoute kFactoryRoutes[] = {
    {"FileDirect", RepositoryEngine::kSqliteFile, false},
    {"FileThroughConnectionLibrary", RepositoryEngine::kSqliteFile, true},
    {"Postgres", RepositoryEngine::kPostgres, false},
};

void PrintTo(const FactoryRoute& route, std::ostream* out) { *out << route.name; }
std::string factoryRouteName(const ::testing::TestParamInfo<FactoryRoute>& info) {
  return info.param.name;
}

// Walks a cursor to its end and releases it; the rows read, or -1 when there was no cursor or
// the walk failed.
int rowsOf(ReposDataAccessCursor* cursor) {
  if (cursor == nullptr) return -1;
  int rows = 0;
  int step = 0;
  while ((step = cursor->next()) == kReposCursorRow) ++rows;
  cursor->release();
  return step == kReposCursorEnd ? rows : -1;
}

// One getter of Repository: the object it hands out is used by one real operation (true when the
// operation did its work) and ended by its own release.
struct Factory {
  const char* getter;
  std::function<void*(Repository&)> get;
  std::function<bool(void*)> use;
  std::function<void(void*)> release;
};

template <typename T>
Factory factory(const char* getter, T* (Repository::*get)(), std::function<bool(T&)> use) {
  return Factory{getter, [get](Repository& r) -> void* { return (r.*get)(); },
                 [use](void* made) { return use(*static_cast<T*>(made)); },
                 [](void* made) { static_cast<T*>(made)->release(); }};
}

std::vector<Factory> factories() {
  const ZrbString none;
  const ZrbDate noDate;
  return {
      // The seed data's note category.
      factory<CommonRepositoryDataAccess>(
          "getCommonDataAccess", &Repository::getCommonDataAccess,
          [](CommonRepositoryDataAccess& s) { return rowsOf(s.getNoteCategories()) >= 1; }),
      factory<MetadataRepositoryDataAccess>("getMetadataDataAccess",
                                            &Repository::getMetadataDataAccess,
                                            [](MetadataRepositoryDataAccess& s) {
                                              return rowsOf(s.getResourcesOfType("Field")) == 0;
                                            }),
      factory<ExplorerRepositoryDataAccess>(
          "getExplorerDataAccess", &Repository::getExplorerDataAccess,
          [](ExplorerRepositoryDataAccess& s) { return rowsOf(s.getProjects()) == 0; }),
      factory<MonitorRepositoryDataAccess>(
          "getMonitorDataAccess", &Repository::getMonitorDataAccess,
          [](MonitorRepositoryDataAccess& s) { return rowsOf(s.getTasks()) == 0; }),
      factory<NCOARepositoryDataAccess>(
          "getNCOADataAccess", &Repository::getNCOADataAccess,
          [](NCOARepositoryDataAccess& s) { return rowsOf(s.getListOwner(-1)) == 0; }),
      factory<RefDataRepositoryDataAccess>(
          "getRefDataDataAccess", &Repository::getRefDataDataAccess,
          [none, noDate](RefDataRepositoryDataAccess& s) {
            return rowsOf(s.getDomains(-1, none, none, none, none, none, none, -1, none, -1, -1,
                                       noDate, none, noDate)) == 0;
          }),
      factory<ProfileRepositoryDataAccess>(
          "getProfileDataAccess", &Repository::getProfileDataAccess,
          [](ProfileRepositoryDataAccess& s) { return s.getJobCount(1) == 0; }),
      // The shared folder, made on the first call and found on the next, is listed in the root.
      factory<RepositoryFolderManager>("getFolderManager", &Repository::getFolderManager,
                                       [](RepositoryFolderManager& m) {
                                         int shared = -1;
                                         return m.getOrphanedObjectsFolderId(shared) &&
                                                shared > 0 && rowsOf(m.getChildFolders(0)) == 1;
                                       }),
      factory<RepositoryEventQueueManager>(
          "getEventQueueManager", &Repository::getEventQueueManager,
          [](RepositoryEventQueueManager& m) {
            ZrbString error;
            return rowsOf(m.getEventsSince(0, 0.0, "factory test", error)) >= 0;
          }),
      factory<RepositoryImpactAnalysis>(
          "getImpactAnalysis", &Repository::getImpactAnalysis,
          [](RepositoryImpactAnalysis& a) {
            ZrResource* made = a.createResource("CUSTNO", "Field", "factory://CUSTNO");
            if (made == nullptr) return false;
            made->release();
            ZrResource* found = a.getResource("Field", "factory://CUSTNO");
            const bool ok = found != nullptr && found->getName().str() == "CUSTNO";
            if (found != nullptr) found->release();
            return ok && a.removeAllResources();
          }),
      factory<FieldMappingAdminObject>("getFieldMappingAdmin", &Repository::getFieldMappingAdmin,
                                       [](FieldMappingAdminObject& a) {
                                         ZrbString error;
                                         return rowsOf(a.listMappings(&error)) == 0;
                                       }),
      // A path naming no folder is looked up through the folder manager and refused with a text.
      factory<RepositoryImportExportManager>(
          "getImportExportManager", &Repository::getImportExportManager,
          [](RepositoryImportExportManager& m) {
            ZrbString error;
            return !m.deleteObjectByPath("/No such folder/No such task", "Task", error) &&
                   !error.isEmpty();
          }),
  };
}

class RepositoryFactoriesTest : public ::testing::TestWithParam<FactoryRoute> {
 protected:
  void SetUp() override {
    std::string skipReason;
    // The table sets the library ships (the reference data tables among them); a file in
    // memory-backed storage, since the threads commit thousands of times.
    fresh_ = FreshRepository::create(GetParam().engine, &skipReason, ZR_TABLE_SET_FOLDER,
                                     /*memoryBacked=*/true);
    if (fresh_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no fresh repository";
    }
    if (GetParam().throughConnectionLibrary) {
      ScopedConfig throughLibrary{{"REPOS/FORCE_FILE_BASED", "false"},
                                  {"REPOS/TABLE_LIST_PATH", ZR_TABLE_SET_FOLDER}};
      ASSERT_TRUE(fresh_->reopen(true)) << fresh_->admin().getErrorMessage().str();
    }
    int isDatabase = -1;
    repository().getRepositoryType(&isDatabase, nullptr, nullptr, nullptr);
    ASSERT_EQ(
        GetParam().engine == RepositoryEngine::kPostgres || GetParam().throughConnectionLibrary ? 1
                                                                                                : 0,
        isDatabase);
  }

  Repository& repository() { return *fresh_->repository(); }

  std::unique_ptr<FreshRepository> fresh_;
};

// Two calls give two objects; the first is used and released, and the second still works after
// it; both are released before the repository (the sanitizer's leak check sees the rest).
TEST_P(RepositoryFactoriesTest, EachCallHandsOutAnObjectOfItsOwn) {
  for (const Factory& f : factories()) {
    SCOPED_TRACE(f.getter);
    void* first = f.get(repository());
    ASSERT_NE(first, nullptr) << repository().getErrorMessage().str();
    void* second = f.get(repository());
    ASSERT_NE(second, nullptr) << repository().getErrorMessage().str();
    EXPECT_NE(first, second);
    EXPECT_TRUE(f.use(first));
    f.release(first);
    EXPECT_TRUE(f.use(second)) << "the other object works on after one is released";
    f.release(second);
  }
  ZrbString value;
  EXPECT_TRUE(repository().setKeyValue("AFTER_STORES", "kept"));
  EXPECT_TRUE(repository().getKeyValue("AFTER_STORES", value));
  EXPECT_EQ("kept", value.str()) << "the repository works on once its stores are gone";
}

// Two threads, each with a common store of its own over the one repository, write and read back
// settings of their own; none fails and every value reads back as written.
TEST_P(RepositoryFactoriesTest, TwoThreadsKeepSettingsThroughStoresOfTheirOwn) {
  constexpr int kPairs = 1000;
  struct Outcome {
    int failures = 0;
    int wrongValues = 0;
  };
  const auto work = [this](const std::string& prefix, Outcome* outcome) {
    ZrReleasePtr<CommonRepositoryDataAccess> store(repository().getCommonDataAccess());
    if (store == nullptr) {
      outcome->failures = kPairs;
      return;
    }
    auto& common = static_cast<CommonRDAImpl&>(*store);
    for (int i = 0; i < kPairs; ++i) {
      const std::string key = prefix + std::to_string(i % 50);
      const std::string value = prefix + "=" + std::to_string(i);
      ZrbString read;
      if (!common.setKeyValue(key.c_str(), value.c_str()) ||
          !common.getKeyValue(key.c_str(), &read)) {
        ++outcome->failures;
      } else if (read.str() != value) {
        ++outcome->wrongValues;
      }
    }
  };
  Outcome left, right;
  std::thread a(work, "LEFT_", &left);
  std::thread b(work, "RIGHT_", &right);
  a.join();
  b.join();
  EXPECT_EQ(0, left.failures);
  EXPECT_EQ(0, left.wrongValues);
  EXPECT_EQ(0, right.failures);
  EXPECT_EQ(0, right.wrongValues);
  ZrbString value;
  ASSERT_TRUE(repository().getKeyValue("RIGHT_49", value));
  EXPECT_EQ("RIGHT_=999", value.str());
}

// A thread inside a store transaction holds the repository until it ends it: a second thread's
// write through a store of its own waits for the commit instead of failing or slipping into the
// open transaction.
TEST_P(RepositoryFactoriesTest, AWriterWaitsForAnotherThreadsTransaction) {
  ZrReleasePtr<CommonRepositoryDataAccess> holder(repository().getCommonDataAccess());
  ZrReleasePtr<CommonRepositoryDataAccess> waiter(repository().getCommonDataAccess());
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(waiter, nullptr);
  std::atomic<bool> began{false};
  std::atomic<bool> ending{false};
  bool holderOk = false;
  std::thread inTransaction([&] {
    auto& common = static_cast<CommonRDAImpl&>(*holder);
    holderOk = common.beginTransaction(false, nullptr);
    began = true;
    // Long enough for the other thread to reach its write while the transaction is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holderOk = common.setKeyValue("TURN", "holder") && holderOk;
    ending = true;
    holderOk = common.endTransaction(true) && holderOk;
  });
  while (!began) std::this_thread::yield();
  const bool waiterOk = static_cast<CommonRDAImpl&>(*waiter).setKeyValue("TURN", "waiter");
  const bool waitedForTheEnd = ending;
  inTransaction.join();
  EXPECT_TRUE(holderOk) << holder->getErrorMessage().str();
  EXPECT_TRUE(waiterOk) << waiter->getErrorMessage().str();
  EXPECT_TRUE(waitedForTheEnd) << "the write ran inside the other thread's transaction";
  ZrbString value;
  ASSERT_TRUE(repository().getKeyValue("TURN", value));
  EXPECT_EQ("waiter", value.str());
}

INSTANTIATE_TEST_SUITE_P(Routes, RepositoryFactoriesTest, ::testing::ValuesIn(kFactoryRoutes),
                         factoryRouteName);

}  // namespace
