// The reference data store's frame: its table set against the store's own description of the
// tables, the store a repository hands out, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "admin/repos_table_set_reader.h"
#include "admin/repository_impl.h"
#include "stores/refdata/refdata_tables.h"
#include "tests/stores/refdata/refdata_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/null_operations.h"
#include "tests/support/scoped_config.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/unique_name.h"
#include "zorvanex/zorvanex.h"

namespace {

// --- The table set ---------------------------------------------------------------------------

int zrbTypeOf(ColumnKind kind) {
  // Dates map to the real type because the store keeps them as numbers with a fraction. The switch
  // has no default, so a compiler can warn when a new kind is not handled, and the return after it
  // covers values outside the enumeration.
  switch (kind) {
    case ColumnKind::kInteger:
      return ZRB_TYPE_INTEGER;
    case ColumnKind::kText:
      return ZRB_TYPE_STRING;
    case ColumnKind::kDate:
      return ZRB_TYPE_REAL;
  }
  return ZRB_TYPE_NONE;
}

TEST(RefDataTableSetTest, TheTableSetCreatesTheTablesTheStoreDescribes) {
  ReposTableSetReader reader;
  ASSERT_TRUE(reader.open(ZrbString(ZR_TABLE_SET_FOLDER))) << reader.getErrorMessage().str();
  int sets = 0;
  ASSERT_TRUE(reader.load(&sets)) << reader.getErrorMessage().str();
  ReposTableSet refdata;
  // The loop ends as soon as the set is found, since refdata.name is empty until then. If no set
  // matches, the assertion below on the name fails before anything is compared.
  for (int index = 0; index < sets && refdata.name.isEmpty(); ++index) {
    ReposTableSet set;
    ASSERT_TRUE(reader.getTableSet(index, &set));
    if (set.name.str() == "REFDATA") refdata = set;
  }
  ASSERT_EQ(refdata.name.str(), "REFDATA");
  EXPECT_EQ(refdata.version, 2);
  // Must be fatal: the loop below indexes both lists with the same counter and would read past the
  // end of the shorter one.
  ASSERT_EQ(refdata.tables.size(), kRefDataTables.size());
  for (size_t t = 0; t < kRefDataTables.size(); ++t) {
    const StoreTable& described = *kRefDataTables[t];
    // Tables are paired by position, so the table set and kRefDataTables have to list them in the
    // same order. The same holds for the columns.
    const ReposXmlTableDef& created = refdata.tables[t];
    SCOPED_TRACE(described.key.key);
    EXPECT_EQ(created.name.str(), described.key.key);
    size_t c = 0;
    described.forEachColumn([&](const StoreColumn& column) {
      // A failed ASSERT here leaves the lambda, not the test. It keeps the next line from indexing
      // past the created columns, and further columns the table set lacks are reported one by one
      // as the walk goes on.
      ASSERT_LT(c, created.columns.size()) << column.name;
      const ReposXmlColumnDef& def = created.columns[c++];
      EXPECT_EQ(def.name.str(), column.name);
      EXPECT_EQ(def.type, zrbTypeOf(column.kind)) << column.name;
      EXPECT_EQ(def.length, column.width) << column.name;
      // The primary key flag must be set on the store's id column and on no other.
      EXPECT_EQ(def.primaryKey, column.name == described.idColumn) << column.name;
    });
    // The counter stops at the number of described columns that were matched, so a larger created
    // list means the table set has columns unknown to the store.
    EXPECT_EQ(c, created.columns.size()) << "columns the store does not describe";
  }
}

// --- The store as the repository hands it out ------------------------------------------------

class RefDataFrameTest : public RefDataStoreTest {};

TEST_P(RefDataFrameTest, EachCallOfTheRepositoryHandsOutAStoreOfItsOwn) {
  // Asks the repository directly instead of using the fixture's store(), because the ownership of
  // the returned stores is what is tested. The caller releases each of them.
  RefDataRepositoryDataAccess* first = repository().getRefDataDataAccess();
  ASSERT_NE(first, nullptr);
  RefDataRepositoryDataAccess* second = repository().getRefDataDataAccess();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  int ann = -1;
  // The account is committed before the first store is released, so the second store can be
  // expected to see it.
  ASSERT_TRUE(first->beginTransaction(false, nullptr));
  ASSERT_TRUE(first->insertAccount("ann", "", "", "", "", "", "", -1, &ann));
  ASSERT_TRUE(first->endTransaction(true));
  first->release();
  // The repository's data access stays open for the other store.
  EXPECT_EQ(cursorRows(second->getAccounts(ann, "", "", "", "", "", "")).size(), 1u);
  // Besides reading, the remaining store must still be able to write after the first one has gone.
  int role = -1;
  EXPECT_TRUE(second->insertRole("editor", "", "", &role));
  second->release();
  EXPECT_EQ(count("RDROLS"), 1);
}

// --- Failures --------------------------------------------------------------------------------

// A data-access call that fails leaves no row and no open transaction; the store answers false
// or null and logs at level 5.
TEST_P(RefDataFrameTest, AFailedCallLeavesNothingBehind) {
  struct Case {
    const char* call;
    bool insert;  // an insert (false: a select)
  };
  // The four insert cases fail at different depths: before the transaction opens, while the id is
  // drawn, while values are bound and while the statement runs. A select has no transaction or new
  // id, so it is made to fail while it is prepared and while it is bound.
  const std::vector<Case> cases = {
      {"beginTransaction", true},  {"getNextId", true}, {"paramExec", true}, {"bind", true},
      {"prepareStatement", false}, {"bind", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.insert ? " of an insert" : " of a select"));
    // Drops what the pass before injected, so that the failure seen belongs to this case alone.
    forwarding().clear();
    forwarding().failCall(c.call);
    // Made anew in each pass, so a line logged by an earlier case cannot satisfy the check for
    // this one.
    LogCapture log;
    if (c.insert) {
      // The value -5 is a marker that no insert hands out. Finding it unchanged shows that a
      // failed insert does not touch the caller's id, even when the id had been drawn before the
      // failure.
      int id = -5;
      EXPECT_FALSE(store().insertAccount("ann", "", "", "", "", "", "", 2, &id));
      EXPECT_EQ(id, -5);
      EXPECT_EQ(count("RDACTS"), 0);
    } else {
      EXPECT_EQ(store().getAccounts(-1, "ann", "", "", "", "", ""), nullptr);
    }
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_TRUE(noTransactionOpen());
  }
  forwarding().clear();
  // A query without filters goes through paramSelect and needs a failure of its own. Here the log
  // must hold exactly one line at level 5, so the failure is not reported twice.
  forwarding().failCall("paramSelect");
  LogCapture log;
  EXPECT_EQ(store().getEnabledDomainVersions(), nullptr);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

TEST_P(RefDataFrameTest, AFailedCommitAnswersFalseWithTheIdWritten) {
  std::string error;
  // The insert itself succeeds and the commit is what fails, which is the one step the cases above
  // do not reach.
  ASSERT_TRUE(refuseCommitsAfterInsert(dataAccess(), "RDACTS", &error)) << error;
  int id = -5;
  LogCapture log;
  EXPECT_FALSE(store().insertAccount("ann", "", "", "", "", "", "", -1, &id));
  // Unlike the failures before the commit, this one leaves a new id in the variable. Callers have
  // to go by the returned false and not by whether the id changed, for the row does not exist.
  EXPECT_GT(id, 0);
  EXPECT_FALSE(log.atLevel(5).empty());
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(count("RDACTS"), 0);
}

TEST_P(RefDataFrameTest, ARefusedVersionLeavesNoRowAlsoInTheCallersTransaction) {
  std::string error;
  // From here on inserts into RDDOVR are refused while other tables still accept theirs, which
  // lets the domain below go in and its version fail.
  ASSERT_TRUE(refuseStatements(dataAccess(), "RDDOVR", StoreStatementKind::kInsert, &error))
      << error;
  int version = -5;
  EXPECT_FALSE(store().insertDomainVersion(1, 1, "", "", "", "", -1, "", -1, kNoDate, &version));
  EXPECT_EQ(version, -5);
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(count("RDDOVR"), 0);

  // The domain and its version together: the version fails, so the caller's commit fails and
  // the domain is gone with it.
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  int domain = -1;
  EXPECT_TRUE(
      store().insertDomain("Colours", "", "", "", "", "", -1, "", -1, -1, kNoDate, "", &domain));
  EXPECT_FALSE(
      store().insertDomainVersion(domain, 1, "", "", "", "", -1, "", -1, kNoDate, nullptr));
  EXPECT_FALSE(store().endTransaction(true));
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(count("RDDOMS"), 0);
}

TEST_P(RefDataFrameTest, AMissingTableFailsWithoutAnOpenTransaction) {
  // Real failure of the engine in place of an injected one, so the error path is also run with a
  // statement the database rejects.
  run("DROP TABLE " + table("RDACTS"));
  LogCapture log;
  EXPECT_FALSE(store().insertAccount("ann", "", "", "", "", "", "", -1, nullptr));
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(store().getAccounts(-1, "ann", "", "", "", "", ""), nullptr);
  // The domain list shows the owner's name from the accounts, so the missing table breaks this
  // query too, although the domain tables are still there.
  EXPECT_EQ(cursorRows(store().getDomainList(-1, "", false)).size(), 0u);
  // Three calls fail above, the insert and two queries, and each has to log at least one line.
  EXPECT_GE(log.atLevel(5).size(), 3u);
}

// A filter longer than the inline text limit is compared as it is: nothing written to BIGSTR,
// nothing cut to the column's width.
TEST_P(RefDataFrameTest, ALongFilterIsComparedAsItIs) {
  const std::string name(300, 'n');
  // Counted before the long filter is used and compared at the end, so rows that were in BIGSTR
  // already do not matter.
  const int chunks = count("BIGSTR");
  ASSERT_TRUE(store().insertAccount("ann", "", "", "", "", "", "", -1, nullptr));
  // The row is given the first 50 characters of the 300. If the store cut the filter to 50 as
  // well, it would find this row, and the empty result expected below would turn into one row.
  const std::string cut = name.substr(0, 50);
  run("UPDATE " + table("RDACTS") + " SET ACTNAME=?", {ZrbString(cut)});
  EXPECT_TRUE(
      cursorRows(store().getAccounts(-1, ZrbString(name), kNone, kNone, kNone, kNone, kNone))
          .empty());
  // The counterpart that makes the empty result meaningful: the same query does find the row when
  // the filter equals the stored text.
  EXPECT_EQ(
      cursorRows(store().getAccounts(-1, ZrbString(cut), kNone, kNone, kNone, kNone, kNone)).size(),
      1u);
  EXPECT_EQ(count("BIGSTR"), chunks);
}

// Tables whose physical names hold the word WHERE (a table prefix "ELSEWHERE_"): the filters of a
// select still open a WHERE clause of their own.
TEST_P(RefDataFrameTest, TableNamesHoldingWhereDoNotTurnTheFirstFilterIntoAnAnd) {
  // A SQLite file is addressed by its path, while the other engines reuse the fixture's connection
  // text. The new repository thus shares the database and differs in its prefix.
  const ZrbString connection(GetParam() == RepositoryEngine::kSqliteFile
                                 ? "FILE=" + fresh_->file() + ";ZRXTYPE=SQLITE"
                                 : fresh_->connection());
  ZrReleasePtr<Repository> prefixed(
      fresh_->admin().openRepository(connection, ZrbString(fresh_->owner() + "ELSEWHERE_"), false));
  ASSERT_NE(prefixed, nullptr) << fresh_->admin().getErrorMessage().str();
  // The data access belongs to the repository object, so the reference is good for as long as
  // prefixed lives.
  ReposDataAccess& access = *static_cast<RepositoryImpl*>(prefixed.get())->dataAccess();
  const std::string accounts = access.getTableName("RDACTS", true).str();
  // Guards the point of the test: if the physical name did not contain the word, the queries below
  // would pass without proving anything.
  ASSERT_NE(accounts.find("WHERE"), std::string::npos) << accounts;
  // A failed assertion in here returns from the lambda and not from the test, so later statements
  // still run and report their own errors.
  const auto exec = [&](const std::string& sql, ReposValueList values) {
    ASSERT_TRUE(access.paramExec(ZrbString(sql), nullptr, values)) << access.getLastError().str();
  };
  // The table is made by hand with the two columns the test uses, which is why the expected row
  // below is as short as "2|bob".
  exec("CREATE TABLE " + accounts + " (ID INTEGER, ACTNAME VARCHAR(50))", {});
  exec("INSERT INTO " + accounts + " (ID, ACTNAME) VALUES (?,?)", {1, "ann"});
  exec("INSERT INTO " + accounts + " (ID, ACTNAME) VALUES (?,?)", {2, "bob"});
  {
    // The inner block ends the store's life before its table is dropped and before the repository
    // that owns the data access goes.
    std::unique_ptr<RefDataRDAImpl, ZrRelease> store(new RefDataRDAImpl(&access));
    // Two filters are given, so the statement needs one WHERE and one AND. If the store looked for
    // the word in the text built so far, the table name would count as a hit, the first filter
    // would start with AND, and the statement would be invalid.
    EXPECT_EQ(cursorRows(store->getAccounts(2, "bob", "", "", "", "", "")),
              std::vector<std::string>{"2|bob"});
    EXPECT_EQ(cursorRows(store->getAccounts(-1, "", "", "", "", "", "")).size(), 2u);
  }
  // The table lies under a prefix of its own and was created by this test, so the test also
  // removes it.
  exec("DROP TABLE " + accounts, {});
}

// The item tree's indexes came with the table set's second version: a repository that holds the
// first one gets them from an upgrade.
TEST_P(RefDataFrameTest, AnUpgradeFromTheFirstVersionAddsTheTreeIndexes) {
  // Table key and name suffix of the indexes that the second version of the table set brings.
  const std::vector<std::pair<std::string_view, std::string_view>> indexes = {
      {"RDITVR", "_TREE"}, {"RDDOIA", "_NODE"}, {"RDIAVR", "_ATTR"}, {"RDITVV", "_ATTR"}};
  const auto present = [&] {
    int found = 0;
    for (const auto& [key, suffix] : indexes) found += fresh_->hasIndex(key, suffix) ? 1 : 0;
    return found;
  };
  // Shows that a new repository already has the indexes; otherwise finding them after the upgrade
  // could not be told from a wrong lookup.
  EXPECT_EQ(present(), 4);
  for (const auto& [key, suffix] : indexes) ASSERT_TRUE(fresh_->dropIndex(key, suffix));
  ASSERT_EQ(present(), 0);
  // Together with the dropped indexes this puts the repository back into the state of version 1.
  // Without the changed number the upgrade would find the set up to date and have nothing to add.
  run("UPDATE " + table("INFO") + " SET I_VERS=1 WHERE I_TYPE='REFDATA'");
  // The store works through the forwarding data access, so it goes first, and both have to be gone
  // before the repository beneath them is closed and reopened.
  store_.reset();
  forwarding_.reset();
  // The repository reads its table sets from the folder the configuration names.
  ScopedConfig sets{{"REPOS/TABLE_LIST_PATH", ZR_TABLE_SET_FOLDER}};
  ASSERT_TRUE(fresh_->reopen(false));
  ASSERT_TRUE(repository().upgrade()) << repository().getErrorMessage().str();
  ASSERT_TRUE(fresh_->reopen(false));
  EXPECT_EQ(present(), 4);
  // The upgrade must also record the new version, or the next one would start from version 1
  // again.
  EXPECT_EQ(rows("SELECT I_VERS FROM " + table("INFO") + " WHERE I_TYPE='REFDATA'"),
            std::vector<std::string>{"2"});
}

// --- On a repository made without the table set ------------------------------------------------

// The repository lacks the store's tables: the store's error text names the table and gives the
// engine's reason after the general RL1584 text.
class RefDataWithoutTableSetTest : public FreshRepositoryTest {};

TEST_P(RefDataWithoutTableSetTest, AFailureNamesTheMissingTableAndTheEngineReason) {
  // Taken straight from a repository that has no store tables, and released by the pointer when
  // the test ends.
  ZrReleasePtr<RefDataRepositoryDataAccess> store(repository().getRefDataDataAccess());
  ASSERT_NE(store, nullptr);
  int id = -1;
  struct Case {
    const char* operation;
    const char* table;  // lower case: PostgreSQL folds the names it reports
    // Answers true when the operation failed, whichever way it reports that: false from an insert,
    // null from a query.
    std::function<bool(RefDataRepositoryDataAccess&)> fails;
  };
  const Case cases[] = {
      {"insertAccount", "rdacts",
       [&](auto& s) { return !s.insertAccount("a", "USER", "", "", "", "", "", -1, &id); }},
      {"insertRole", "rdrols", [&](auto& s) { return !s.insertRole("r", "", "", &id); }},
      {"getAccounts", "rdacts",
       [](auto& s) {
         // Wrapping the result means that a cursor returned against expectation is still released.
         return ReposCursorPtr(s.getAccounts(-1, "", "", "", "", "", "")) == nullptr;
       }},
  };
  // The reason is the engine's own wording, so it depends on the engine: PostgreSQL says that the
  // relation does not exist, SQLite that there is no such table.
  const std::string reason =
      fresh_->engine() == RepositoryEngine::kPostgres ? "does not exist" : "no such table";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The call has to come before the error text is read, since that text describes the store's
    // latest failure.
    ASSERT_TRUE(c.fails(*store));
    std::string text = store->getErrorMessage().str();
    EXPECT_TRUE(text.starts_with("RL1584:")) << text;
    // Lowered after the check for "RL1584:", which would no longer match as "rl1584:". The cast to
    // unsigned char is needed because std::tolower is undefined for negative values, and a plain
    // char can be negative.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(text.find(c.table), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
  }
}

// This suite has a fixture and an engine list of its own, so the instantiation at the end of the
// file does not cover it.
INSTANTIATE_TEST_SUITE_P(Engines, RefDataWithoutTableSetTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

// --- Without a data access -------------------------------------------------------------------

struct Operation {
  const char* name;
  std::function<bool(RefDataRepositoryDataAccess&)> fails;
  // The text expected in the log for a missing data access. The three calls of the base class
  // replace it with their RL1161 code.
  const char* nullLine = "Repository Data Access object is null";
  // Source file expected in the log line. A null pointer stands for the default that the test
  // passes along, refdata_domains.cpp, so the domain operations leave it out.
  const char* file = nullptr;
};

std::vector<Operation> refDataOperations() {
  using R = RefDataRepositoryDataAccess;
  // Static because the lambdas outlive this function and write ids through its address; a static
  // also needs no capture.
  static int i = 0;
  const char* kBase = "base_rda_impl.cpp";
  const char* kAccounts = "refdata_accounts.cpp";
  const char* kLanguages = "refdata_languages.cpp";
  const char* kItems = "refdata_items.cpp";
  const char* kLinks = "refdata_domain_links.cpp";
  const char* kNotes = "refdata_notes.cpp";
  // Repeats the default of nullLine, since the fields are filled by position and an entry that
  // names its file has to give the text before it.
  const char* kNull = "Repository Data Access object is null";
  // The leading "!" turns both a false and a null pointer into "failed". setDDLCallback returns
  // nothing, so its lambda yields true through the comma operator and the log line is what really
  // tests it. The argument values matter little, as the calls must stop before using them. An
  // operation added to the store belongs in this list together with the file that implements it.
  return {
      {"beginTransaction", [](R& r) { return !r.beginTransaction(false, nullptr); },
       "RL1161:", kBase},
      {"endTransaction", [](R& r) { return !r.endTransaction(true); }, "RL1161:", kBase},
      {"setDDLCallback", [](R& r) { return r.setDDLCallback(nullptr), true; }, "RL1161:", kBase},
      {"insertAccount", [](R& r) { return !r.insertAccount("a", "", "", "", "", "", "", 1, &i); },
       kNull, kAccounts},
      {"insertPermission", [](R& r) { return !r.insertPermission("R", "", 1, &i); }, kNull,
       kAccounts},
      {"insertRole", [](R& r) { return !r.insertRole("r", "", "", &i); }, kNull, kAccounts},
      {"insertDomainPermission", [](R& r) { return !r.insertDomainPermission(1, 2, 3); }, kNull,
       kAccounts},
      {"insertDomainVersionPermission",
       [](R& r) { return !r.insertDomainVersionPermission(1, 2, 3); }, kNull, kAccounts},
      {"insertDomainAccess", [](R& r) { return !r.insertDomainAccess(1, 2, 3); }, kNull, kAccounts},
      {"insertDomainAttributePermission",
       [](R& r) { return !r.insertDomainAttributePermission(1, 2, 3); }, kNull, kAccounts},
      {"insertItemPermission", [](R& r) { return !r.insertItemPermission(1, 2, 3); }, kNull,
       kAccounts},
      {"insertItemAttributePermission",
       [](R& r) { return !r.insertItemAttributePermission(1, 2, 3); }, kNull, kAccounts},
      {"getAccounts", [](R& r) { return !r.getAccounts(1, "", "", "", "", "", ""); }, kNull,
       kAccounts},
      {"getPermissions", [](R& r) { return !r.getPermissions(1, "", "", 1); }, kNull, kAccounts},
      {"getRoles", [](R& r) { return !r.getRoles(1, "", "", ""); }, kNull, kAccounts},
      {"getItemPermissions", [](R& r) { return !r.getItemPermissions(1, 2, 3); }, kNull, kAccounts},
      {"getDomainPermissions", [](R& r) { return !r.getDomainPermissions(1, 2, 3); }, kNull,
       kAccounts},
      {"getDomainVersionPermissions", [](R& r) { return !r.getDomainVersionPermissions(1, 2, 3); },
       kNull, kAccounts},
      {"getDomainAccess", [](R& r) { return !r.getDomainAccess(1, 2, 3); }, kNull, kAccounts},
      {"getDomainAttributePermissions",
       [](R& r) { return !r.getDomainAttributePermissions(1, 2, 3); }, kNull, kAccounts},
      {"getItemAttributePermissions", [](R& r) { return !r.getItemAttributePermissions(1, 2, 3); },
       kNull, kAccounts},
      {"insertAttribute", [](R& r) { return !r.insertAttribute("a", "", 1, "", 1, 1, 0, "", &i); },
       kNull, kLanguages},
      {"insertAttributeContentType",
       [](R& r) { return !r.insertAttributeContentType("c", "", &i); }, kNull, kLanguages},
      {"insertAttributeType", [](R& r) { return !r.insertAttributeType("t", "", &i); }, kNull,
       kLanguages},
      {"insertLanguage", [](R& r) { return !r.insertLanguage("l", "", &i); }, kNull, kLanguages},
      {"getAttributes", [](R& r) { return !r.getAttributes(1, "", ""); }, kNull, kLanguages},
      {"getUserAttributes", [](R& r) { return !r.getUserAttributes(1, "", ""); }, kNull,
       kLanguages},
      {"getAttributeContentTypes", [](R& r) { return !r.getAttributeContentTypes(1, "", ""); },
       kNull, kLanguages},
      {"getAttributeTypes", [](R& r) { return !r.getAttributeTypes(1, "", ""); }, kNull,
       kLanguages},
      {"getLanguages", [](R& r) { return !r.getLanguages(1, "", ""); }, kNull, kLanguages},
      {"insertDomain",
       [](R& r) { return !r.insertDomain("d", "", "", "", "", "", 1, "", 1, 1, kNoDate, "", &i); }},
      {"insertDomainVersion",
       [](R& r) { return !r.insertDomainVersion(1, 1, "", "", "", "", 1, "", 1, kNoDate, &i); }},
      {"getDomains",
       [](R& r) {
         return !r.getDomains(1, "", "", "", "", "", "", 1, "", 1, 1, kNoDate, "", kNoDate);
       }},
      {"getDomainList", [](R& r) { return !r.getDomainList(1, "", true); }},
      {"getDomainVersionKeys", [](R& r) { return !r.getDomainVersionKeys(1, 1); }},
      {"getDomainDetails", [](R& r) { return !r.getDomainDetails(1); }},
      {"getLatestDomainVersion", [](R& r) { return !r.getLatestDomainVersion(1); }},
      {"getDomainVersions",
       [](R& r) {
         return !r.getDomainVersions(1, 1, 1, "", "", "", "", 1, "", 1, kNoDate, kNoDate);
       }},
      {"getDomainVersionHistory", [](R& r) { return !r.getDomainVersionHistory(1, true); }},
      {"getEnabledDomainVersions", [](R& r) { return !r.getEnabledDomainVersions(); }},
      {"insertItem", [](R& r) { return !r.insertItem("k", "", "", "", "", 1, &i); }, kNull, kItems},
      {"insertItemVersion", [](R& r) { return !r.insertItemVersion(1, 1, 0, "", -1, &i); }, kNull,
       kItems},
      {"getItems", [](R& r) { return !r.getItems(1, "", "", "", "", "", 1); }, kNull, kItems},
      {"getItemChildren", [](R& r) { return !r.getItemChildren(1, -1); }, kNull, kItems},
      {"getDomainItemsWithAttributes", [](R& r) { return !r.getDomainItemsWithAttributes(1, 1); },
       kNull, kItems},
      {"insertDomainLanguage", [](R& r) { return !r.insertDomainLanguage(1, 1, &i); }, kNull,
       kLinks},
      {"getDomainAttributeValues",
       [](R& r) { return !r.getDomainAttributeValues(1, 1, "", "", 1); }, kNull, kLinks},
      {"getUsedDomainLanguages", [](R& r) { return !r.getUsedDomainLanguages(1, 1); }, kNull,
       kLinks},
      {"getUsedDomainAttributes", [](R& r) { return !r.getUsedDomainAttributes(-1, -1); }, kNull,
       kLinks},
      {"getDomainUserAttributeLanguages",
       [](R& r) { return !r.getDomainUserAttributeLanguages(1, 1); }, kNull, kLinks},
      {"insertNote", [](R& r) { return !r.insertNote(1, "", 1, "", "", 1, 1, &i); }, kNull, kNotes},
      {"getPublications", [](R& r) { return !r.getPublications(1, "", "", 1, 1, "", ""); }, kNull,
       kNotes},
      {"getPublicationNotes", [](R& r) { return !r.getPublicationNotes(1); }, kNull, kNotes},
      {"deleteDomains",
       [](R& r) {
         return !r.deleteDomains(1, "", "", "", "", "", "", 1, "", 1, 1, kNoDate, "", kNoDate);
       },
       kNull, "refdata_deletes.cpp"},
  };
}

TEST(RefDataNullTest, EveryOperationFailsWithoutADataAccess) {
  // The store accepts a null data access at construction; the failure is expected from the
  // operations, not from the constructor.
  std::unique_ptr<RefDataRDAImpl, ZrRelease> store(new RefDataRDAImpl(nullptr));
  // The operations take the interface, so the calls go through the same virtual methods that users
  // of the repository call.
  RefDataRepositoryDataAccess& access = *store;
  expectEachFailsWithoutDataAccess(access, refDataOperations(), "refdata_domains.cpp");
}

// Covers RefDataFrameTest alone. The table set and null tests are plain TEST cases that need no
// engine, and the suite without the table set has been instantiated above.
ZR_REFDATA_TEST_ENGINES(RefDataFrameTest);

}  // namespace
