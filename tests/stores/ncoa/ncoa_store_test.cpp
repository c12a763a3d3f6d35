// The NCOA store object: what it does without a data access, its export column map, and the
// stores a repository hands out.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/stores/ncoa/ncoa_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/null_operations.h"
#include "tests/support/scoped_config.h"

namespace {

// Checks the store in two settings. The plain tests build a store over a null data access and
// expect each database operation to fail with its log line, while the export column map, held in
// the store itself, goes on working. The parameterized tests use the fixture's store, whose map is
// already built, against a real repository on each engine. They cover the map's layout, the
// setting of values, and the lifetime of stores that share one data access. Log captures tell a
// quiet answer from a reported failure.
class NcoaStoreTest : public NcoaStoreFixture {};

// One call to try on a store without a data access. The function answers true when the call
// failed, which is why most entries negate the result. The file stays null for entries that name
// no source file of their own.
struct Operation {
  const char* name;
  std::function<bool(NCOARepositoryDataAccess&)> fails;
  const char* nullLine = "Repository Data Access object is null";
  const char* file = nullptr;
};

std::vector<Operation> databaseOperations() {
  using N = NCOARepositoryDataAccess;
  // The lambdas capture nothing, so the arguments they share must be static: they run after this
  // function has returned. The one int takes every new id, and its value is not checked.
  static const ZrbString t("t");
  static const ZrbDate d;
  static int i = 0;
  constexpr const char* kNull = "Repository Data Access object is null";
  constexpr const char* kRuns = "ncoa_export_runs.cpp";
  constexpr const char* kPafs = "ncoa_pafs.cpp";
  constexpr const char* kPafLists = "ncoa_paf_lists.cpp";
  constexpr const char* kUpdates = "ncoa_updates.cpp";
  // The first three entries expect the RL1161 line of the base class instead of the null line. The
  // result of setDDLCallback is dropped and replaced by true, so for that entry only the log can
  // show a failure.
  return {
      {"beginTransaction", [](N& n) { return !n.beginTransaction(false, nullptr); },
       "RL1161:", "base_rda_impl.cpp"},
      {"endTransaction", [](N& n) { return !n.endTransaction(true); },
       "RL1161:", "base_rda_impl.cpp"},
      {"setDDLCallback", [](N& n) { return n.setDDLCallback(nullptr), true; },
       "RL1161:", "base_rda_impl.cpp"},
      {"insertListOwner",
       [](N& n) {
         return !n.insertListOwner(t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, 1, t, t, d, &i);
       }},
      {"insertLicensee",
       [](N& n) { return !n.insertLicensee(t, t, t, t, 1, t, t, t, t, t, t, t, d, &i); }},
      {"insertBroker",
       [](N& n) { return !n.insertBroker(t, t, t, t, t, t, t, t, t, t, t, t, 1, t, t, d, &i); }},
      {"insertExportRun", [](N& n) { return !n.insertExportRun(0, 1, &i); }, kNull, kRuns},
      {"getListOwner", [](N& n) { return !n.getListOwner(-1); }},
      {"getLicensee", [](N& n) { return !n.getLicensee(-1); }},
      {"getBroker", [](N& n) { return !n.getBroker(-1); }},
      {"getBrokersByType", [](N& n) { return !n.getBrokersByType(1); }},
      {"getExportRuns", [](N& n) { return !n.getExportRuns(d, d, ZrbString(), -1, -1, -1); }, kNull,
       kRuns},
      {"deleteListOwner", [](N& n) { return !n.deleteListOwner(1); }},
      {"deleteLicensee", [](N& n) { return !n.deleteLicensee(1); }},
      {"deleteBroker", [](N& n) { return !n.deleteBroker(1); }},
      {"insertPAFListOwner",
       [](N& n) {
         return !n.insertPAFListOwner(t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, 1, t, t, d, d, 1,
                                      1, &i);
       },
       kNull, kPafs},
      {"getPAFHistory", [](N& n) { return !n.getPAFHistory(1, true); }, kNull, kPafLists},
      {"getPAFBrokers", [](N& n) { return !n.getPAFBrokers(-1, -1, -1); }, kNull, kPafLists},
      {"updateBroker",
       [](N& n) { return !n.updateBroker(1, t, t, t, t, t, t, t, t, t, t, t, t, 1, t, t, d); },
       kNull, kUpdates},
      {"copyPAF", [](N& n) { return !n.copyPAF(1, &i); }, kNull, kPafs},
      {"deletePAF", [](N& n) { return !n.deletePAF(1); }, kNull, kPafs},
  };
}

TEST(NcoaStoreWithoutDataAccessTest, DatabaseOperationsFailWhileTheMapStillWorks) {
  ZrReleasePtr<NCOARDAImpl> store(new NCOARDAImpl(nullptr));
  // Building the map needs no data access, so it must succeed here too.
  ASSERT_TRUE(store->buildExportColumnMap());
  expectEachFailsWithoutDataAccess(static_cast<NCOARepositoryDataAccess&>(*store),
                                   databaseOperations(), "ncoa_parties.cpp");
  EXPECT_TRUE(store->getErrorMessage().isEmpty());
  // Opened only after the failing operations, so the check for no errors at the end covers the map
  // calls alone.
  LogCapture log;
  EXPECT_TRUE(store->setExportColumnValue(4, ZrbDatavar("x")));
  EXPECT_EQ(store->exportColumnMap()[4].value.asString().str(), "x");
  EXPECT_TRUE(store->clearExportColumnValues());
  EXPECT_TRUE(store->exportColumnMap()[4].value.isNull());
  EXPECT_TRUE(log.atLevel(5).empty());
}

// Each search logs twice: first the null line, then the RL1161 line for the cursor it did not get.
// The order matters, as the records are compared by position.
TEST(NcoaStoreWithoutDataAccessTest, ThePafSearchesAlsoReportTheMissingCursor) {
  ZrReleasePtr<NCOARDAImpl> store(new NCOARDAImpl(nullptr));
  const std::function<ReposDataAccessCursor*()> reads[] = {
      [&] { return store->getPAFsWithListOwner(1, -1, ZrbString(), -1, true); },
      [&] { return store->findPAFs(ZrbString(), ZrbString(), ZrbString(), ZrbString(), true, -1); },
  };
  for (const auto& read : reads) {
    LogCapture log;
    EXPECT_EQ(read(), nullptr);
    const std::vector<LogRecord> errors = log.atLevel(5);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, "Repository Data Access object is null");
    EXPECT_TRUE(errors[1].text.starts_with("RL1161:")) << errors[1].text;
  }
}

TEST_P(NcoaStoreTest, PafOperationsOnRowsThatAreNotThereAnswerQuietly) {
  LogCapture log;
  int newId = -1;
  // A copy of a missing row is a failure, though not a logged one, and the caller's id keeps its
  // -1. Deleting a missing licensee, below, counts as success.
  EXPECT_FALSE(store_->copyPAFBroker(1, &newId));
  EXPECT_EQ(newId, -1);
  EXPECT_TRUE(cursorRows(store_->getPAFsWithListOwner(1, -1, "", -1, false)).empty());
  EXPECT_TRUE(store_->deletePAFLicensee(1));
  EXPECT_TRUE(log.atLevel(5).empty());
  // The failed copy and the empty delete must not leave a transaction open behind them.
  EXPECT_FALSE(dataAccess().inTransaction());
}

TEST_P(NcoaStoreTest, TheMapHoldsTheRunColumnsThenTheStatisticsFields) {
  const std::vector<NCOAExportColumn>& map = store_->exportColumnMap();
  ASSERT_EQ(map.size(), 245u);
  struct Entry {
    int index;
    const char* name;
    int type;
    int length;
  };
  // Samples at both ends and around the change from run columns to statistics: 244 is the last
  // index of 245 entries. Only the text column has a length, the numbers have 0.
  const Entry entries[] = {{0, "RUN_ID", ZRB_TYPE_INTEGER, 0},
                           {3, "EX_DATE", ZRB_TYPE_REAL, 0},
                           {4, "PAFNCOA", ZRB_TYPE_STRING, 18},
                           {19, "RECSPROC", ZRB_TYPE_INTEGER, 0},
                           {244, "PROCS", ZRB_TYPE_INTEGER, 0}};
  for (const Entry& entry : entries) {
    const NCOAExportColumn& column = map[static_cast<size_t>(entry.index)];
    EXPECT_EQ(column.name.str(), entry.name) << entry.index;
    EXPECT_EQ(column.type, entry.type) << entry.index;
    EXPECT_EQ(column.length, entry.length) << entry.index;
    EXPECT_TRUE(column.value.isNull()) << entry.index;
  }
  // A second build succeeds without appending. The map is held by reference, so the size read next
  // is the store's current one, not that of a copy.
  EXPECT_TRUE(store_->buildExportColumnMap()) << "built once";
  EXPECT_EQ(map.size(), 245u);
}

TEST_P(NcoaStoreTest, SettingAValueNamesAMissingIndexAndWarnsOfALongText) {
  // The two nearest indexes outside the range 0 to 244.
  for (int index : {245, -1}) {
    LogCapture log;
    EXPECT_FALSE(store_->setExportColumnValue(index, ZrbDatavar(1)));
    EXPECT_TRUE(log.contains("Couldn't find column [" + std::to_string(index) + "]", 5)) << index;
  }
  ScopedConfig trace{{"LOG/LEVEL/ZR.Repos.ReposAdmin.BaseRDA", "1"}};
  struct Case {
    int index;
    ZrbDatavar value;
    bool warned;
  };
  // The first text is 4 + 10 + 1 + 3 = 18 characters and just fits; the second has 20 and warns.
  // Column 19 has length 0, so even the one character of "5" is too long, while the number 5 draws
  // no warning.
  const Case cases[] = {{4, ZrbDatavar("PAF-0123456789-ABC"), false},  // 18: the field's width
                        {4, ZrbDatavar("PAF-0123456789-ABCDE"), true},
                        {19, ZrbDatavar("5"), true},  // any text given to a number
                        {19, ZrbDatavar(5), false}};
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_TRUE(store_->setExportColumnValue(c.index, c.value));
    EXPECT_EQ(log.contains("too large", 4), c.warned) << c.value.asString().str();
    EXPECT_TRUE(log.contains("Column [" + store_->exportColumnMap()[c.index].name.str() +
                                 "] value [" + c.value.asString().str() + "]",
                             2));
    // The warning does not shorten or refuse the value: the 20 characters stay in the map.
    EXPECT_EQ(store_->exportColumnMap()[c.index].value, c.value) << "stored whole";
  }
}

TEST_P(NcoaStoreTest, TwoStoresKeepTheirOwnValues) {
  ZrReleasePtr<NCOARDAImpl> other(new NCOARDAImpl(forwarding_.get()));
  ASSERT_TRUE(other->buildExportColumnMap());
  ASSERT_TRUE(store_->setExportColumnValue(10, ZrbDatavar("mine")));
  EXPECT_TRUE(other->exportColumnMap()[10].value.isNull());
  // Releasing one store must not disturb the values of another over the same data access.
  other.reset();
  EXPECT_EQ(store_->exportColumnMap()[10].value.asString().str(), "mine");
}

TEST_P(NcoaStoreTest, TheRepositoryHandsOutStoresWithTheirMapBuilt) {
  ReleasedObject<NCOARepositoryDataAccess> first(repository().getNCOADataAccess());
  ReleasedObject<NCOARepositoryDataAccess> second(repository().getNCOADataAccess());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  // Index 244 is the last column, so this 7 must come back as the last field of the run read
  // through the second store.
  EXPECT_TRUE(first->setExportColumnValue(244, ZrbDatavar(7)));
  int run = -1;
  ASSERT_TRUE(first->insertExportRun(0, 3, &run));
  // The run was written by the store released here; everything below must work without it.
  first.reset();
  // The repository's data access stays open for the other store and the repository.
  int owner = -1;
  EXPECT_TRUE(second->insertListOwner("o", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                      0, "", "", ZrbDate(), &owner));
  const std::vector<std::string> runs =
      cursorRows(second->getExportRuns(ZrbDate(), ZrbDate(), ZrbString(), run, -1, -1));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].ends_with("|7"));
  ZrbString version;
  // A missing key still answers true, so this shows only that the repository can run a query after
  // the release.
  EXPECT_TRUE(repository().getKeyValue("NO_SUCH_KEY", version));
}

TEST_P(NcoaStoreTest, AStoreWhoseMapFailedToBuildIsHandedOutAllTheSame) {
  // How many entries the map gets before its build fails, and whether the export runs can still be
  // read with that many.
  struct Case {
    int entries;
    bool readsRuns;
  };
  for (const Case c : {Case{2, true}, Case{0, false}}) {
    SCOPED_TRACE(c.entries);
    NCOARDAImpl::failExportMapBuildForTesting(c.entries);
    LogCapture log;
    ReleasedObject<NCOARepositoryDataAccess> store(repository().getNCOADataAccess());
    // The setting is static and outlives the store, so it is switched off as soon as the store is
    // made, before an assertion can leave the test.
    NCOARDAImpl::failExportMapBuildForTesting(-1);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(log.hasPrefix("RL530:", 5));
    EXPECT_EQ(static_cast<NCOARDAImpl&>(*store).exportColumnMap().size(),
              static_cast<size_t>(c.entries));
    // With two entries the valid indexes are 0 and 1, and with none there are none, so index 2 is
    // missing in both cases.
    EXPECT_FALSE(store->setExportColumnValue(2, ZrbDatavar(1)));
    // The run needs the columns 0, 1 and 3: it fails and leaves nothing.
    EXPECT_FALSE(store->insertExportRun(0, 1, nullptr));
    EXPECT_FALSE(dataAccess().inTransaction());
    EXPECT_EQ(fresh_->count("NCOAEX"), 0);
    ReposCursorPtr runs(store->getExportRuns(ZrbDate(), ZrbDate(), ZrbString(), -1, -1, -1));
    // Two columns are enough to hand out a cursor; with no columns the read gives null and logs
    // RL763.
    EXPECT_EQ(runs != nullptr, c.readsRuns);
    EXPECT_EQ(log.hasPrefix("RL763:", 5), !c.readsRuns);
  }
}

ZR_NCOA_TEST_ENGINES(NcoaStoreTest);

}  // namespace
