// The impact analysis on created repositories: resources found and made, the graph walked both
// ways, the host's resolver, the removals (whole or not at all) and the factory.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/impact_analysis_impl.h"
#include "tests/services/services_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/secret_leaks.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_forwarding_data_access.h"
#include "zorvanex/zr_metadata_store.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using Strings = std::vector<std::string>;
using ResourcePtr = ZrReleasePtr<ZrResource>;
using ListPtr = ZrReleasePtr<ZrResourceList>;
constexpr const char* kLogger = "ZR.Repos.ReposAdmin.Lineage";
constexpr const char* kStillUsed = "The resource could not be deleted.  It is still a dependency.";

// "type:name" of every entry of a list, sorted; the list is released.
Strings entries(ZrResourceList* list) {
  const ListPtr owned(list);
  Strings out;
  if (list == nullptr) return {"null"};
  while (list->next()) {
    ZrResource* r = list->getResource();
    out.push_back(r->getType().str() + ":" + r->getName().str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A resolver that records its calls, refuses the types it is told to, renames and locates by
// name, and throws for the names it is told to.
class RecordingResolver final : public ZrResourceResolver {
 public:
  ZrResource* resolveReference(const ZrbString&) override { return nullptr; }
  bool resolveLocation(const ZrbString& name, const ZrbString&, const ZrbString& type,
                       ZrbString& outName, ZrbString& outLocation) override {
    calls.push_back(type.str() + ":" + name.str());
    if (throwFor == name.str()) throw std::runtime_error("resolver broke");
    if (const auto renamed = renames.find(name.str()); renamed != renames.end())
      outName = renamed->second;
    outLocation = "loc/" + name.str();
    return std::find(refused.begin(), refused.end(), type.str()) == refused.end();
  }

  Strings calls;
  Strings refused;
  std::map<std::string, std::string> renames;
  std::string throwFor;
};

// A data reference with fixed texts, or one whose getters throw.
class FixedReference final : public ZrDataReference {
 public:
  FixedReference(std::string dsn, std::string table, bool throws = false)
      : dsn_(std::move(dsn)), table_(std::move(table)), throws_(throws) {}
  ZrbString getDsn() override {
    if (throws_) throw std::runtime_error("reference broke");
    return dsn_;
  }
  ZrbString getDsnType() override { return "PGSQL"; }
  ZrbString getCatalog() override { return "cat"; }
  ZrbString getSchema() override { return "sales"; }
  ZrbString getTableName() override { return table_; }

 private:
  std::string dsn_;
  std::string table_;
  bool throws_;
};

class ImpactAnalysisTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    analysis_.reset(repository().getImpactAnalysis());
    ASSERT_NE(analysis_, nullptr);
    store_.reset(repository().getMetadataDataAccess());
    ASSERT_NE(store_, nullptr);
  }

  // A stored resource, made through the analysis.
  ResourcePtr make(const std::string& type, const std::string& name) {
    ResourcePtr made(analysis_->createResource(name, type, type + "|" + name));
    EXPECT_NE(made, nullptr) << type << ":" << name << " " << analysis_->getLastError().str();
    return made;
  }
  static int id(ZrResource& r) { return r.getId().asInt(); }
  void uses(ZrResource& user, ZrResource& used) {
    ASSERT_TRUE(store_->insertDependency(id(user), id(used)));
  }
  // The lineage fixture: a task using a database, a table and a file; a rule using the same table
  // and a custom metric; a second table nobody uses.
  struct Graph {
    ResourcePtr task, rule, database, sales, file, metric, orphan;
  };
  Graph graph() {
    Graph g{make("Task", "load"),   make("Rule", "valid"),   make("Database", "crm"),
            make("Table", "sales"), make("File", "run.log"), make("CustomMetric", "m1"),
            make("Table", "orphan")};
    for (ZrResource* used : {g.database.get(), g.sales.get(), g.file.get()}) uses(*g.task, *used);
    uses(*g.rule, *g.sales);
    uses(*g.rule, *g.metric);
    return g;
  }
  Strings resourceRows() {
    Strings out = rows("SELECT RCS_TYPE, RCS_NM FROM " + table("IMPRCS"));
    std::sort(out.begin(), out.end());
    return out;
  }
  Strings dependencyRows() {
    Strings out = rows("SELECT RCS_ID, RCS_USED FROM " + table("IMPDEP"));
    std::sort(out.begin(), out.end());
    return out;
  }
  double storedDate(ZrResource& r) {
    const Strings date =
        rows("SELECT RCS_ADAT FROM " + table("IMPRCS") + " WHERE RCS_ID = ?", {id(r)});
    return date.size() == 1 && !date[0].empty() ? std::stod(date[0]) : 0.0;
  }

  // How many resources of type are listed; no identity or name of them holds a run of runs.
  int listedWithoutRuns(const char* type, const SecretRuns& runs) {
    const ListPtr list(analysis_->getResourcesByType(type));
    int listed = 0;
    for (; list != nullptr && list->next(); ++listed) {
      ZrResource& r = *list->getResource();
      EXPECT_EQ("", runs.leakedIn(r.getIdentity().view())) << r.getIdentity().str();
      EXPECT_EQ("", runs.leakedIn(r.getName().view())) << r.getName().str();
    }
    return listed;
  }
  // No stored resource row and no log record holds a run of runs.
  void expectStoredWithoutRuns(const SecretRuns& runs, const LogCapture& log) {
    for (const std::string& row :
         rows("SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE FROM " + table("IMPRCS")))
      EXPECT_EQ("", runs.leakedIn(row)) << row;
    for (const LogRecord& record : log.records())
      EXPECT_EQ("", runs.leakedIn(record.text)) << record.text;
  }
  static std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  ZrReleasePtr<RepositoryImpactAnalysis> analysis_;
  ZrReleasePtr<MetadataRepositoryDataAccess> store_;
};

TEST_P(ImpactAnalysisTest, GetResourceOfAnAbsentPairIsNullAndLeavesTheLastErrorAlone) {
  EXPECT_FALSE(analysis_->renameResource("File", "nowhere", "x"));
  const ZrbString earlier = analysis_->getLastError();
  EXPECT_EQ("The impact resource could not be found to rename.", earlier.str());
  EXPECT_EQ(nullptr, analysis_->getResource("File", "FILE|/absent"));
  const ResourcePtr stored = make("File", "present");
  EXPECT_EQ(nullptr, analysis_->getResource("Table", "File|present")) << "the type counts";
  EXPECT_EQ(earlier, analysis_->getLastError());
}

TEST_P(ImpactAnalysisTest, CreateResourceStoresEachPairOnceUnderItsFirstName) {
  const std::string long300(300, 'x');
  const struct {
    const char* label;
    std::string name;
    std::string identity;
  } cases[] = {
      {"quotes", "O'Brien \"main\"", "FILE|/data/O'Brien \"main\".csv"},
      {"percent", "100% done", "FILE|/data/%%NOTMACRO%/100%.csv"},
      {"non-ASCII", "Übersicht €", "FILE|/daten/Übersicht €.csv"},
      {"300 bytes", long300, "FILE|/" + long300},
  };
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    const ResourcePtr first(analysis_->createResource(c.name, "File", c.identity));
    ASSERT_NE(first, nullptr) << analysis_->getLastError().str();
    const ResourcePtr again(analysis_->createResource("another name", "File", c.identity));
    ASSERT_NE(again, nullptr) << analysis_->getLastError().str();
    EXPECT_EQ(first->getId(), again->getId());
    EXPECT_EQ(c.name, again->getName().str()) << "the stored name is kept";
    EXPECT_EQ(c.identity, again->getIdentity().str());
    EXPECT_EQ("File", again->getType().str());
    EXPECT_EQ(1u, log.containing("Creating File resource named", 1).size());
    const ResourcePtr found(analysis_->getResource("File", c.identity));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(first->getId(), found->getId());
  }
  EXPECT_EQ(4u, rows("SELECT RCS_ID FROM " + table("IMPRCS")).size());
}

TEST_P(ImpactAnalysisTest, ObjectResourcesAreMadeOnceAndNeedAnIdOrUuid) {
  const ResourcePtr made(analysis_->getObjectResource("repo", "Task", "load", "12", "U-12"));
  ASSERT_NE(made, nullptr) << analysis_->getLastError().str();
  EXPECT_EQ("Task", made->getType().str());
  EXPECT_EQ("load", made->getName().str());
  const ResourcePtr existing(analysis_->getObjectResource("repo", "Task", "renamed", "12", "U-12"));
  ASSERT_NE(existing, nullptr);
  EXPECT_EQ(made->getId(), existing->getId());
  EXPECT_EQ("load", existing->getName().str());
  EXPECT_EQ(nullptr, analysis_->getObjectResource("repo", "Task", "none", "", ""));
  EXPECT_EQ(1u, rows("SELECT RCS_ID FROM " + table("IMPRCS")).size());
}

TEST_P(ImpactAnalysisTest, DataResourcesAreDatabasesWithoutATableAndTablesWithOne) {
  FixedReference database("DSN=crm;UID=sa;PWD=secret", "");
  FixedReference sales("DSN=crm;UID=sa;PWD=secret", "orders");
  const ResourcePtr db(analysis_->getDataResource(&database));
  const ResourcePtr orders(analysis_->getDataResource(&sales));
  ASSERT_NE(db, nullptr) << analysis_->getLastError().str();
  ASSERT_NE(orders, nullptr) << analysis_->getLastError().str();
  EXPECT_EQ("Database", db->getType().str());
  EXPECT_EQ("", db->getName().str()) << "named by the empty table name";
  EXPECT_EQ("Table", orders->getType().str());
  EXPECT_EQ("orders", orders->getName().str());
  EXPECT_NE(db->getIdentity(), orders->getIdentity());
  for (const ZrbString& identity : {db->getIdentity(), orders->getIdentity()}) {
    EXPECT_EQ(std::string::npos, identity.find("secret")) << identity.str();
  }
  const ResourcePtr again(analysis_->getDataResource(&sales));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(orders->getId(), again->getId());

  FixedReference broken("DSN=crm", "orders", true);
  LogCapture log;
  EXPECT_EQ(nullptr, analysis_->getDataResource(&broken));
  EXPECT_EQ(nullptr, analysis_->getDataResource(nullptr));
  EXPECT_FALSE(log.atLevel(5).empty());
  EXPECT_EQ(2u, rows("SELECT RCS_ID FROM " + table("IMPRCS")).size());
}

// Connection texts with a password in every form: those libpq reads where identities kept them
// before (an sslpassword, a password holding an unquoted blank), and those they always left out.
// Each names a host of its own.
struct PasswordDsn {
  const char* label;
  const char* dsn;
  std::vector<std::string> secrets;
};
const PasswordDsn kPasswordDsns[] = {
    {"sslpassword", "ZRXTYPE=PGSQL;CONNINFO={host=h1 sslpassword=Pe2Uj9Cx4Nq6}", {"Pe2Uj9Cx4Nq6"}},
    {"sslpassword of a URI",
     "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h2/db?sslpassword=Ng3Qv8Ej5Ti2}",
     {"Ng3Qv8Ej5Ti2"}},
    {"unquoted blank in a password",
     "ZRXTYPE=PGSQL;CONNINFO={host=h3 password=ab Ya5Ko1Zt8Bs3}",
     {"ab Ya5Ko1Zt8Bs3", "Ya5Ko1Zt8Bs3"}},
    {"PWD", "ZRXTYPE=PGSQL;HOST=h4;UID=u;PWD=Wq4Lm8Rt2Xc6", {"Wq4Lm8Rt2Xc6"}},
    {"password setting",
     "ZRXTYPE=PGSQL;CONNINFO={host=h5 password=Hd7Fk2Sp9Zn4 dbname=d}",
     {"Hd7Fk2Sp9Zn4"}},
    {"escaped blank in a password",
     "ZRXTYPE=PGSQL;CONNINFO={host=h6 password=ab\\ Jt6Vb3Ny8Qm1}",
     {"ab Jt6Vb3Ny8Qm1", "Jt6Vb3Ny8Qm1"}},
    {"user part of a URI",
     "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Bx5Gr9Tc2Mw7@h7/db}",
     {"Bx5Gr9Tc2Mw7"}},
    {"encoded key of a URI",
     "ZRXTYPE=PGSQL;CONNINFO={postgresql://h8/db?pass%77ord=Kc8Dn4Hv6Pq3}",
     {"Kc8Dn4Hv6Pq3"}},
};

// The document of an event that wrote table orders through dsn.
std::string tableWritten(const std::string& dsn) {
  return "<tablewrite><table>orders</table><schema>sales</schema><catalog>cat</catalog><connect>" +
         dsn + "</connect></tablewrite>";
}

// No piece of a password reaches a data resource, whether a host asks for it or an analysis names
// it by its DSN: not its identity, not its name, not the stored row, not a log record and, for a
// SQLite file, not a byte of the file.
TEST_P(ImpactAnalysisTest, DataResourcesKeepNoPieceOfAPassword) {
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  auto& impl = static_cast<RepositoryImpactAnalysisImpl&>(*analysis_);
  std::vector<std::string> secrets;
  for (const PasswordDsn& c : kPasswordDsns) {
    SCOPED_TRACE(c.label);
    secrets.insert(secrets.end(), c.secrets.begin(), c.secrets.end());
    ZrResourceListImpl named;
    ASSERT_TRUE(impl.addResourcesFromEvent(named, tableWritten(c.dsn)));
    ASSERT_EQ(2u, named.size()) << analysis_->getLastError().str();
    FixedReference database(c.dsn, "");
    FixedReference orders(c.dsn, "orders");
    const ResourcePtr db(analysis_->getDataResource(&database));
    const ResourcePtr ordersTable(analysis_->getDataResource(&orders));
    ASSERT_NE(db, nullptr) << analysis_->getLastError().str();
    ASSERT_NE(ordersTable, nullptr) << analysis_->getLastError().str();
    Strings ids = {named.at(0).getId().str(), named.at(1).getId().str()};
    std::sort(ids.begin(), ids.end());
    Strings found = {db->getId().str(), ordersTable->getId().str()};
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, ids) << "the analysis and the host find the same resources";
    for (const ZrbString& text : {db->getIdentity(), db->getName(), ordersTable->getIdentity()})
      EXPECT_EQ("", leakedSecretRun(text.view(), c.secrets)) << text.str();
  }
  const SecretRuns runs(secrets);
  for (const char* type : {"Database", "Table"})
    EXPECT_EQ(static_cast<int>(std::size(kPasswordDsns)), listedWithoutRuns(type, runs)) << type;
  expectStoredWithoutRuns(runs, log);
  if (fresh_->engine() == RepositoryEngine::kSqliteFile) {
    const std::string bytes = fileBytes(fresh_->file());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ("", runs.leakedIn(bytes));
  }
}

// A resource stored under an identity the earlier rules made of a DSN, holding a password, is
// found by the identity the DSN has now, whether a host asks for it or an analysis names it: no
// second row is made, it keeps its id and its links, and its identity and the name its DSN gave
// it lose the password.
TEST_P(ImpactAnalysisTest, AResourceStoredUnderAnEarlierIdentityIsRenewedNotMadeAgain) {
  const struct {
    const PasswordDsn& dsn;
    std::string earlier;  // the DSN as the earlier rules kept it
    std::string current;  // as it is kept now
  } cases[] = {
      {kPasswordDsns[0], "ZRXTYPE=PGSQL;CONNINFO={host=h1 sslpassword=Pe2Uj9Cx4Nq6}",
       "ZRXTYPE=PGSQL;CONNINFO={host=h1}"},
      {kPasswordDsns[1], "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h2/db?sslpassword=Ng3Qv8Ej5Ti2}",
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h2/db}"},
      {kPasswordDsns[2], "ZRXTYPE=PGSQL;CONNINFO={host=h3 Ya5Ko1Zt8Bs3}",
       "ZRXTYPE=PGSQL;CONNINFO={host=h3}"},
  };
  auto& impl = static_cast<RepositoryImpactAnalysisImpl&>(*analysis_);
  // What a resource found is: its id, identity and name.
  const auto seen = [](ZrResource* r) {
    return r == nullptr ? Strings{"null"}
                        : Strings{r->getId().str(), r->getIdentity().str(), r->getName().str()};
  };
  // The host's lookup, and an analysis reading the DSN from an event document: what the database
  // and the table found are.
  using Find = std::function<std::vector<Strings>(const std::string& dsn)>;
  const struct {
    const char* label;
    Find find;
  } routes[] = {
      {"host",
       [&](const std::string& dsn) {
         FixedReference database(dsn, "");
         FixedReference orders(dsn, "orders");
         const ResourcePtr db(analysis_->getDataResource(&database));
         const ResourcePtr ordersTable(analysis_->getDataResource(&orders));
         return std::vector<Strings>{seen(db.get()), seen(ordersTable.get())};
       }},
      {"analysis",
       [&](const std::string& dsn) {
         ZrResourceListImpl named;
         std::vector<Strings> found(2, Strings{"null"});
         EXPECT_TRUE(impl.addResourcesFromEvent(named, tableWritten(dsn)));
         for (size_t i = 0; i < named.size(); ++i) {
           const bool isDatabase = named.at(i).getType().str() == "Database";
           found[isDatabase ? 0 : 1] = seen(&named.at(i));
         }
         return found;
       }},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.label);
    ASSERT_TRUE(analysis_->removeAllResources());
    int next = 9000;
    std::vector<std::string> secrets;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.dsn.label);
      secrets.insert(secrets.end(), c.dsn.secrets.begin(), c.dsn.secrets.end());
      // The rows as the earlier rules wrote them: the database named by its DSN by an analysis,
      // the table used by a task.
      const int database = ++next;
      const int orders = ++next;
      const std::string insert = "INSERT INTO " + table("IMPRCS") +
                                 " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)";
      run(insert, {database, c.earlier, "DB|PGSQL|" + c.earlier, "Database"});
      run(insert, {orders, "orders", "TABLE|PGSQL|" + c.earlier + "|cat|sales|orders", "Table"});
      const ResourcePtr task = make("Task", c.dsn.label);
      run("INSERT INTO " + table("IMPDEP") + " (RCS_ID, RCS_USED) VALUES (?,?)",
          {orders, id(*task)});

      const std::vector<Strings> expected = {
          {std::to_string(database), "DB|PGSQL|" + c.current, c.current},
          {std::to_string(orders), "TABLE|PGSQL|" + c.current + "|cat|sales|orders", "orders"}};
      EXPECT_EQ(expected, route.find(c.dsn.dsn)) << analysis_->getLastError().str();
      EXPECT_EQ(expected, route.find(c.dsn.dsn)) << "found again, the same rows";
      const ResourcePtr byIdentity(analysis_->getResource("Database", "DB|PGSQL|" + c.current));
      EXPECT_EQ(expected[0], seen(byIdentity.get()));
      const ResourcePtr ordersTable(analysis_->getResource("Table", expected[1][1]));
      ASSERT_NE(ordersTable, nullptr);
      EXPECT_EQ(Strings{"Task:" + std::string(c.dsn.label)},
                entries(analysis_->getUsedByResources(ordersTable.get())));
    }
    const SecretRuns runs(secrets);
    const Strings stored = rows("SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE FROM " +
                                table("IMPRCS") + " WHERE RCS_TYPE <> 'Task'");
    EXPECT_EQ(2 * std::size(cases), stored.size()) << "no second row";
    for (const std::string& row : stored) EXPECT_EQ("", runs.leakedIn(row)) << row;
    const ListPtr databases(analysis_->getResourcesByType("Database"));
    size_t listed = 0;
    for (; databases->next(); ++listed)
      EXPECT_EQ("", runs.leakedIn(databases->getResource()->getIdentity().view()));
    EXPECT_EQ(std::size(cases), listed);
  }
}

// A database stored as the rules before the one reading of secrets stored it, its identity or its
// name holding a password, is found by what its DSN gives now, by a host and by an analysis: the
// same row, its identity and its name without the password.
TEST_P(ImpactAnalysisTest, ADatabaseStoredUnderAnEarlierNameIsRenewedNotMadeAgain) {
  const struct {
    const char* dsn;
    const char* earlierIdentity;
    const char* earlierName;
    const char* identity;
    const char* name;
  } cases[] = {
      // The identity left the password out; the name was the DATABASE value as written.
      {"ZRXTYPE=PGSQL;HOST=i41;DATABASE={d password=Dp9Nm4Tz1Kb6}",
       "DB|PGSQL|ZRXTYPE=PGSQL;HOST=i41;DATABASE={d}", "d password=Dp9Nm4Tz1Kb6@i41",
       "DB|PGSQL|ZRXTYPE=PGSQL;HOST=i41;DATABASE={d}", "d@i41"},
      // Both kept the PWD of a value no driver reads.
      {"ZRXTYPE=PGSQL;DSN={Driver=x;Server=i42;PWD=Od7Yc2Qh5Wn8}",
       "DB|PGSQL|ZRXTYPE=PGSQL;DSN={Driver=x;Server=i42;PWD=Od7Yc2Qh5Wn8}",
       "Driver=x;Server=i42;PWD=Od7Yc2Qh5Wn8", "DB|PGSQL|ZRXTYPE=PGSQL;DSN={Driver=x;Server=i42}",
       "Driver=x;Server=i42"},
  };
  auto& impl = static_cast<RepositoryImpactAnalysisImpl&>(*analysis_);
  for (const bool byAnalysis : {false, true}) {
    SCOPED_TRACE(byAnalysis ? "analysis" : "host");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.dsn);
      ASSERT_TRUE(analysis_->removeAllResources());
      run("INSERT INTO " + table("IMPRCS") +
              " (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE) VALUES (?,?,?,?)",
          {9100, c.earlierName, c.earlierIdentity, "Database"});
      for (int round = 0; round < 2; ++round) {
        if (byAnalysis) {
          ZrResourceListImpl named;
          ASSERT_TRUE(impl.addResourcesFromEvent(named, tableWritten(c.dsn)))
              << analysis_->getLastError().str();
        } else {
          FixedReference database(c.dsn, "");
          ASSERT_NE(nullptr, ResourcePtr(analysis_->getDataResource(&database)))
              << analysis_->getLastError().str();
        }
        EXPECT_EQ((Strings{"9100|" + std::string(c.name) + "|" + c.identity}),
                  rows("SELECT RCS_ID, RCS_NM, RCS_IDTY FROM " + table("IMPRCS") +
                       " WHERE RCS_TYPE = 'Database'"));
      }
    }
  }
}

// Passwords in the values no driver reads and in the values a display name is made of: each in its
// own host, with the name its database gets. A host's reference and an analysis keep none of them.
struct NestedPasswordDsn {
  PasswordDsn dsn;
  const char* displayName;  // of the database an analysis names
};
const NestedPasswordDsn kNestedPasswordDsns[] = {
    {{"DATABASE holding a password setting",
      "ZRXTYPE=PGSQL;HOST=i21;DATABASE={d password=Dp9Nm4Tz1Kb6}",
      {"Dp9Nm4Tz1Kb6"}},
     "d@i21"},
    {{"DATABASE holding a URI", "ZRXTYPE=PGSQL;HOST=i31;DATABASE={postgresql://u:pw@h/d}", {"pw"}},
     "postgresql://u@h/d@i31"},
    {{"FILE holding a URI", "FILE={postgresql://u:Ya5Ko1Zt8Bs3@h32/d}", {"Ya5Ko1Zt8Bs3"}},
     "postgresql://u@h32/d"},
    {{"DSN holding a password setting", "DSN={crm password=Cm4Rt7Yp2Ks9};UID=u", {"Cm4Rt7Yp2Ks9"}},
     "crm"},
    {{"FILE holding a password setting", "FILE={f24.db password=Fq6Wn1Zb8Td3}", {"Fq6Wn1Zb8Td3"}},
     "f24.db"},
    {{"PWD in a DSN no driver reads",
      "ZRXTYPE=ODBC;DSN={Driver=x;Server=i22;PWD=Od7Yc2Qh5Wn8}",
      {"Od7Yc2Qh5Wn8"}},
     "Driver=x;Server=i22"},
    {{"PWD after a bare name", "DSN={a;PWD=Ae3Vk9Mx2Lq7}", {"Ae3Vk9Mx2Lq7"}}, "a"},
    {{"pwd in OPTIONS", "ZRXTYPE=PGSQL;HOST=i25;OPTIONS={pwd=Op5Jd8Ns1Gh4}", {"Op5Jd8Ns1Gh4"}},
     "ZRXTYPE=PGSQL;HOST=i25;OPTIONS={}"},
    {{"Pwd in a CONNINFO no driver reads",
      "CONNINFO={Server=i23 Pwd=Sv2Bt6Kc9Rm3}",
      {"Sv2Bt6Kc9Rm3"}},
     "CONNINFO={Server=i23}"},
    {{"unquoted blank, no type",
      "CONNINFO={host=i26 password=ab Yb6Ko2Zt9Bs4}",
      {"ab Yb6Ko2Zt9Bs4"}},
     "CONNINFO={host=i26}"},
    {{"unquoted blank under SQLITE",
      "ZRXTYPE=SQLITE;CONNINFO={host=i27 password=ab Hk4Pz7Wd2Nf5}",
      {"ab Hk4Pz7Wd2Nf5"}},
     "ZRXTYPE=SQLITE;CONNINFO={host=i27}"},
    {{"unquoted blank in OPTIONS",
      "ZRXTYPE=PGSQL;HOST=i28;OPTIONS={password=ab Qm8Xs3Lv6Cj1}",
      {"ab Qm8Xs3Lv6Cj1"}},
     "ZRXTYPE=PGSQL;HOST=i28;OPTIONS={}"},
    {{"blank first, unquoted blank",
      "ZRXTYPE=PGSQL;CONNINFO={ host=i29 password=a Ut5Gy9Bn2Ew7}",
      {"a Ut5Gy9Bn2Ew7"}},
     "ZRXTYPE=PGSQL;CONNINFO={ host=i29}"},
    {{"password holding ';', unbraced",
      "ZRXTYPE=PGSQL;HOST=i30;PwD=Qz9Xk7;Wv3Jp8",
      {"Qz9Xk7;Wv3Jp8", "Wv3Jp8"}},
     "ZRXTYPE=PGSQL;HOST=i30;"},
    {{"URI password holding '@' and '/', unclosed brace",
      "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Gz9@Xk7/Wv3Jp4@i34/db;UID=u",
      {"Gz9@Xk7/Wv3Jp4"}},
     "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@i34/db;UID=u"},
    {{"escaped quotes in a quoted password",
      "ZRXTYPE=PGSQL;CONNINFO={host=i35 password='Tq9 \\'Xk7\\' Wv3Jp8'}",
      {"Tq9 'Xk7' Wv3Jp8", "Tq9 \\'Xk7\\' Wv3Jp8"}},
     "ZRXTYPE=PGSQL;CONNINFO={host=i35}"},
};

// What the masking hides is never stored, returned or logged: a host's reference and an analysis
// of an exploration whose project's table lives on the connection keep no piece of the password,
// in the identities and names they return, the resources listed by type, the rows stored, the log
// (level 1) and, for a SQLite file, the file's bytes.
TEST_P(ImpactAnalysisTest, NoPieceOfAPasswordTheMaskingHidesIsStoredReturnedOrLogged) {
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  std::vector<std::string> secrets;
  std::vector<PasswordDsn> all;
  for (const NestedPasswordDsn& c : kNestedPasswordDsns) all.push_back(c.dsn);
  all.insert(all.end(), std::begin(kPasswordDsns), std::end(kPasswordDsns));
  int number = 0;
  for (const PasswordDsn& c : all) {
    SCOPED_TRACE(c.label);
    ++number;
    secrets.insert(secrets.end(), c.secrets.begin(), c.secrets.end());
    // The project's table lives on a connection with the text.
    const int project = 500 + number;
    const int tableId = 700 + number;
    run("INSERT INTO " + table("MDBCON") + " (DB_ID, CON_CNSTR) VALUES (?,?)", {number, c.dsn});
    run("INSERT INTO " + table("MTABLE") +
            " (TBL_ID, PRJ_ID, DB_ID, TBL_NM, TBL_SCH) VALUES (?,?,?,?,?)",
        {tableId, project, number, "orders", "sales"});
    run("INSERT INTO " + table("MPJTBL") + " (PRJ_ID, TBL_ID) VALUES (?,?)", {project, tableId});
    const ResourcePtr exploration(analysis_->getObjectResource("repo", "DataExploration",
                                                               "explore" + std::to_string(number),
                                                               std::to_string(project), ""));
    ASSERT_NE(exploration, nullptr) << analysis_->getLastError().str();
    ASSERT_TRUE(analysis_->analyzeObject(exploration.get(), "repo", "DataExploration",
                                         std::to_string(project), ""))
        << analysis_->getLastError().str();
    const ListPtr used(analysis_->getDependentResources(exploration.get()));
    ASSERT_NE(used, nullptr);
    Strings types;
    while (used->next()) {
      ZrResource& r = *used->getResource();
      types.push_back(r.getType().str());
      EXPECT_EQ("", leakedSecretRun(r.getIdentity().view(), c.secrets)) << r.getIdentity().str();
      EXPECT_EQ("", leakedSecretRun(r.getName().view(), c.secrets)) << r.getName().str();
      if (number <= static_cast<int>(std::size(kNestedPasswordDsns)) &&
          types.back() == "Database") {
        EXPECT_EQ(kNestedPasswordDsns[number - 1].displayName, r.getName().str());
      }
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ((Strings{"Database", "Table"}), types);
    // A host's reference to the same data, after the analysis named it.
    FixedReference database(c.dsn, "");
    FixedReference orders(c.dsn, "orders");
    const ResourcePtr db(analysis_->getDataResource(&database));
    const ResourcePtr ordersTable(analysis_->getDataResource(&orders));
    ASSERT_NE(db, nullptr) << analysis_->getLastError().str();
    ASSERT_NE(ordersTable, nullptr) << analysis_->getLastError().str();
    for (ZrResource* r : {db.get(), ordersTable.get()}) {
      EXPECT_EQ("", leakedSecretRun(r->getIdentity().view(), c.secrets)) << r->getIdentity().str();
      EXPECT_EQ("", leakedSecretRun(r->getName().view(), c.secrets)) << r->getName().str();
    }
  }
  const SecretRuns runs(secrets);
  for (const char* type : {"Database", "Table"})
    EXPECT_GE(listedWithoutRuns(type, runs), static_cast<int>(all.size())) << type;
  EXPECT_FALSE(log.containing("Creating Database resource named", 1).empty());
  expectStoredWithoutRuns(runs, log);
  if (fresh_->engine() == RepositoryEngine::kSqliteFile) {
    // The project's rows hold the texts as given: the file is looked at once they are gone and
    // the file is written anew without their pages.
    run("DELETE FROM " + table("MDBCON"));
    run("VACUUM");
    analysis_.reset();
    store_.reset();
    for (const std::string& path : {fresh_->file(), fresh_->file() + "-wal"})
      EXPECT_EQ("", runs.leakedIn(fileBytes(path))) << path;
  }
}

TEST_P(ImpactAnalysisTest, WalksWhatAResourceUsesAndWhatUsesIt) {
  const Graph g = graph();
  const struct {
    const char* label;
    ZrResourceList* list;
    Strings expected;
  } cases[] = {
      {"used by the table",
       analysis_->getUsedByResources(g.sales.get()),
       {"Rule:valid", "Task:load"}},
      {"used by the database", analysis_->getUsedByResources(g.database.get()), {"Task:load"}},
      {"used by the task", analysis_->getUsedByResources(g.task.get()), {}},
      {"the task's dependents",
       analysis_->getDependentResources(g.task.get()),
       {"Database:crm", "File:run.log", "Table:sales"}},
      {"the rule's dependents",
       analysis_->getDependentResources(g.rule.get()),
       {"CustomMetric:m1", "Table:sales"}},
      {"the table's dependents", analysis_->getDependentResources(g.sales.get()), {}},
      {"the task's tables",
       analysis_->getDependentResourcesByType(g.task.get(), "Table"),
       {"Table:sales"}},
      {"the rule's files", analysis_->getDependentResourcesByType(g.rule.get(), "File"), {}},
      {"every table", analysis_->getResourcesByType("Table"), {"Table:orphan", "Table:sales"}},
      {"no such type", analysis_->getResourcesByType("Nothing"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, entries(c.list)) << c.label;

  // A missing resource gives an empty list and a clear reason.
  EXPECT_EQ(Strings{}, entries(analysis_->getDependentResources(nullptr)));
  EXPECT_TRUE(analysis_->getLastError().startsWith("RL1161:"));
}

TEST_P(ImpactAnalysisTest, ANewResourceIsWhatReadingItsRowBackGives) {
  const struct {
    const char* label;
    std::string name;
    std::string type;
    std::string identity;
  } cases[] = {
      {"plain file", "run.log", "File", "FILE|/logs/run.log"},
      {"table, resolved by its type", "sales", "Table", "TABLE|crm.sales"},
      {"empty name", "", "File", "FILE|/unnamed"},
      {"macro in the identity", "m", "File", "FILE|%%ROOT%%/m.csv"},
      {"blanks kept", "  padded  ", "File", "FILE|/padded  "},
      {"non-ASCII", "Übersicht €", "File", "FILE|/daten/Übersicht €.csv"},
      {"long texts", std::string(5000, 'n'), "File", "FILE|/" + std::string(5000, 'i')},
  };
  RecordingResolver resolver;
  resolver.refused = {"File"};
  resolver.renames = {{"run.log", "Run log"}};
  analysis_->setResourceResolver(&resolver);
  const auto seen = [](ZrResource& r) {
    return Strings{r.getId().str(),
                   r.getName().str(),
                   r.getIdentity().str(),
                   r.getType().str(),
                   r.getLocation().str(),
                   std::to_string(r.getAnalysisDate().asDouble()),
                   r.isResolved() ? "resolved" : "unresolved",
                   r.hasMacro() ? "macro" : "plain"};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ResourcePtr made(analysis_->createResource(c.name, c.type, c.identity));
    ASSERT_NE(made, nullptr) << analysis_->getLastError().str();
    const ResourcePtr read(analysis_->getResource(c.type, c.identity));
    ASSERT_NE(read, nullptr) << analysis_->getLastError().str();
    EXPECT_EQ(seen(*read), seen(*made));
    const ListPtr listed(analysis_->getResourcesByType(c.type));
    ZrResource* entry = nullptr;
    while (listed->next()) {
      if (listed->getResource()->getId() == made->getId()) entry = listed->getResource();
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(seen(*entry), seen(*made));
  }
}

TEST_P(ImpactAnalysisTest, ListsGiveEveryColumnOfTheRow) {
  const Graph g = graph();
  ASSERT_TRUE(analysis_->setResourceAnalysisDate(g.sales.get(), ZrbDate(45123.25)));
  const ListPtr list(analysis_->getDependentResourcesByType(g.rule.get(), "Table"));
  ASSERT_TRUE(list->next());
  ZrResource& sales = *list->getResource();
  EXPECT_EQ(g.sales->getId(), sales.getId());
  EXPECT_EQ("Table|sales", sales.getIdentity().str());
  EXPECT_EQ(45123.25, sales.getAnalysisDate().asDouble());
  EXPECT_EQ(0.0, g.task->getAnalysisDate().asDouble()) << "never analysed";
  EXPECT_TRUE(sales.isResolved());
  EXPECT_TRUE(sales.getLocation().isEmpty()) << "no resolver: no location";
  EXPECT_FALSE(list->next());
}

TEST_P(ImpactAnalysisTest, TheResolverDecidesLocationsAndNamesInMemoryOnly) {
  const Graph g = graph();
  const ResourcePtr macro(analysis_->createResource("m", "File", "FILE|%%ROOT%%/run.log"));
  ASSERT_NE(macro, nullptr);
  EXPECT_TRUE(macro->hasMacro());
  EXPECT_FALSE(g.file->hasMacro());

  RecordingResolver resolver;
  resolver.refused = {"File", "Database", "Table"};
  resolver.renames = {{"sales", "Sales (renamed)"}};
  analysis_->setResourceResolver(&resolver);
  analysis_->setResourceResolver(nullptr);  // leaves the installed one
  const ListPtr list(analysis_->getDependentResources(g.task.get()));
  std::map<std::string, ZrResource*> byType;
  while (list->next()) byType[list->getResource()->getType().str()] = list->getResource();
  ASSERT_EQ(3u, byType.size());
  EXPECT_FALSE(byType["File"]->isResolved());
  EXPECT_TRUE(byType["Database"]->isResolved()) << "databases stay resolved";
  EXPECT_TRUE(byType["Table"]->isResolved()) << "tables stay resolved";
  EXPECT_EQ("loc/run.log", byType["File"]->getLocation().str());
  EXPECT_EQ("Sales (renamed)", byType["Table"]->getName().str());
  EXPECT_EQ(3u, resolver.calls.size());
  EXPECT_EQ((Strings{"sales"}),
            rows("SELECT RCS_NM FROM " + table("IMPRCS") + " WHERE RCS_ID = ?", {id(*g.sales)}))
      << "the stored name stays";

  resolver.throwFor = "run.log";
  LogCapture log;
  const ResourcePtr file(analysis_->getResource("File", "File|run.log"));
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->isResolved());
  EXPECT_TRUE(file->getLocation().isEmpty());
  EXPECT_EQ(1u, log.containing("resolver failed", 5).size());
}

TEST_P(ImpactAnalysisTest, RemoveResourceIfNotUsedRefusesLinkedResourcesEitherWay) {
  const Graph g = graph();
  const Strings before = resourceRows();
  for (ZrResource* linked : {g.sales.get(), g.task.get()}) {  // used, and using
    SCOPED_TRACE(linked->getName().str());
    EXPECT_FALSE(analysis_->removeResourceIfNotUsed(linked));
    EXPECT_EQ(kStillUsed, analysis_->getLastError().str());
    EXPECT_FALSE(analysis_->deleteResource(linked));
  }
  EXPECT_EQ(before, resourceRows());

  // Unlinked: the row goes, and with it every other resource no dependency names.
  const ResourcePtr loose = make("File", "loose");
  EXPECT_TRUE(analysis_->deleteResource(loose.get()));
  EXPECT_EQ((Strings{"CustomMetric|m1", "Database|crm", "File|run.log", "Rule|valid", "Table|sales",
                     "Task|load"}),
            resourceRows());
  // Not stored: nothing to do.
  EXPECT_TRUE(analysis_->removeResourceIfNotUsed(loose.get()));
  EXPECT_FALSE(analysis_->removeResourceIfNotUsed(nullptr));
  EXPECT_TRUE(analysis_->getLastError().startsWith("RL1161:"));
}

TEST_P(ImpactAnalysisTest, RemoveUnusedResourcesRemovesOnlyUnlinkedOnesInOneStatement) {
  ForwardingDataAccess counted(&dataAccess());
  const ZrReleasePtr<RepositoryImpactAnalysisImpl> analysis(
      new RepositoryImpactAnalysisImpl(&impl(), &counted));
  const Graph g = graph();
  const Strings linked = dependencyRows();
  EXPECT_TRUE(analysis->removeUnusedResources());
  EXPECT_EQ(6u, resourceRows().size()) << "only the orphan table went";
  EXPECT_EQ(nullptr, analysis_->getResource("Table", "Table|orphan"));
  counted.clear();
  EXPECT_TRUE(analysis->removeUnusedResources()) << "nothing to remove";
  EXPECT_EQ(0, counted.calls("beginTransaction"));
  EXPECT_EQ(1u, counted.statements().size());
  EXPECT_EQ(linked, dependencyRows());
}

TEST_P(ImpactAnalysisTest, RenameDateAndDependentRemovalChangeTheStoredRows) {
  const Graph g = graph();
  EXPECT_TRUE(analysis_->renameResource("Table", "Table|sales", "Sales 2024"));
  const ResourcePtr renamed(analysis_->getResource("Table", "Table|sales"));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ("Sales 2024", renamed->getName().str());

  ASSERT_TRUE(analysis_->setResourceAnalysisDate(g.task.get(), ZrbDate(45000.0)));
  EXPECT_EQ(45000.0, storedDate(*g.task));
  EXPECT_TRUE(analysis_->removeDependentResources(g.task.get()));
  EXPECT_EQ(0.0, storedDate(*g.task));
  EXPECT_EQ(Strings{}, entries(analysis_->getDependentResources(g.task.get())));
  EXPECT_EQ((Strings{"CustomMetric:m1", "Table:Sales 2024"}),
            entries(analysis_->getDependentResources(g.rule.get())));

  const ZrReleasePtr<ZrResourceImpl> absent(new ZrResourceImpl());
  absent->setType("File");
  absent->setIdentity("File|never stored");
  EXPECT_FALSE(analysis_->removeDependentResources(absent.get()));
  EXPECT_FALSE(analysis_->removeDependentResources(nullptr));
  EXPECT_FALSE(analysis_->reservedQuery());
}

TEST_P(ImpactAnalysisTest, RemoveAllResourcesEmptiesBothTables) {
  const Graph g = graph();
  EXPECT_TRUE(analysis_->removeAllResources());
  EXPECT_EQ(Strings{}, resourceRows());
  EXPECT_EQ(Strings{}, dependencyRows());
}

TEST_P(ImpactAnalysisTest, ARefusedStatementLeavesTheGraphAsItWas) {
  const Graph g = graph();
  ASSERT_TRUE(analysis_->setResourceAnalysisDate(g.task.get(), ZrbDate(45000.0)));
  const Strings resources = resourceRows();
  const Strings dependencies = dependencyRows();
  std::string why;

  ASSERT_TRUE(refuseStatements(dataAccess(), "IMPRCS", StoreStatementKind::kDelete, &why)) << why;
  LogCapture log;
  EXPECT_FALSE(analysis_->removeUnusedResources());
  EXPECT_NE(std::string::npos, analysis_->getLastError().find("refused by the test"));
  EXPECT_FALSE(log.containing(analysis_->getLastError().str(), 5).empty());
  EXPECT_EQ(resources, resourceRows());
  EXPECT_FALSE(analysis_->removeAllResources());
  EXPECT_NE(std::string::npos, analysis_->getLastError().find("refused by the test"));
  EXPECT_EQ(dependencies, dependencyRows()) << "the dependencies deleted first are back";
  EXPECT_EQ(resources, resourceRows());
  ASSERT_TRUE(allowStatements(dataAccess(), "IMPRCS", StoreStatementKind::kDelete, &why)) << why;

  ASSERT_TRUE(refuseStatements(dataAccess(), "IMPDEP", StoreStatementKind::kDelete, &why)) << why;
  analysis_->renameResource("File", "nowhere", "x");  // an earlier reason, to be replaced
  EXPECT_FALSE(analysis_->removeDependentResources(g.task.get()));
  EXPECT_NE(std::string::npos, analysis_->getLastError().find("refused by the test"));
  EXPECT_EQ(45000.0, storedDate(*g.task)) << "the date reset was rolled back";
  EXPECT_EQ(dependencies, dependencyRows());
}

// A new resource's lookup, id and row are written in one transaction: a failure at any step
// leaves no row and the id counter where it was, the connection goes on, and the same creation
// then stores the row under the id the failed one would have taken.
TEST_P(ImpactAnalysisTest, AFailedCreationLeavesNoRowAndTheCounterWhereItWas) {
  const ResourcePtr first = make("File", "first");  // the IMPRCS counter row exists from here
  const std::string counter = "SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY = 'IMPRCS'";
  std::string why;
  const struct Fault {
    const char* what;
    std::function<bool(std::string*)> plant;
    std::function<bool(std::string*)> remove;  // none: the fault stays (run last)
  } faults[] = {
      {"the INSERT refused",
       [&](std::string* e) {
         return refuseStatements(dataAccess(), "IMPRCS", StoreStatementKind::kInsert, e);
       },
       [&](std::string* e) {
         return allowStatements(dataAccess(), "IMPRCS", StoreStatementKind::kInsert, e);
       }},
      {"the id counter's move refused",
       [&](std::string* e) {
         return refuseStatements(dataAccess(), "UCURID", StoreStatementKind::kUpdate, e);
       },
       [&](std::string* e) {
         return allowStatements(dataAccess(), "UCURID", StoreStatementKind::kUpdate, e);
       }},
      {"the commit refused",
       [&](std::string* e) { return refuseCommitsAfterInsert(dataAccess(), "IMPRCS", e); },
       nullptr},
  };
  int made = 0;
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    const std::string name = "made" + std::to_string(++made);
    const Strings resources = resourceRows();
    const Strings counted = rows(counter);
    ASSERT_TRUE(fault.plant(&why)) << why;
    EXPECT_EQ(nullptr, analysis_->createResource(name, "File", "File|" + name));
    EXPECT_FALSE(analysis_->getLastError().isEmpty());
    EXPECT_EQ(resources, resourceRows());
    EXPECT_EQ(counted, rows(counter));
    const ResourcePtr stored(analysis_->getResource("File", "File|first"));
    ASSERT_NE(stored, nullptr) << "the connection reads on: " << analysis_->getLastError().str();
    if (!fault.remove) continue;
    ASSERT_TRUE(fault.remove(&why)) << why;
    const ResourcePtr again(analysis_->createResource(name, "File", "File|" + name));
    ASSERT_NE(again, nullptr) << analysis_->getLastError().str();
    EXPECT_EQ(std::stoi(counted.at(0)) + 1, id(*again));
  }
}

TEST_P(ImpactAnalysisTest, EachCallHandsOutAWorkingAnalysisOfItsOwn) {
  const ZrReleasePtr<RepositoryImpactAnalysis> second(repository().getImpactAnalysis());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second.get(), analysis_.get());
  const ResourcePtr made = make("File", "shared");
  const ResourcePtr seen(second->getResource("File", "File|shared"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(made->getId(), seen->getId());
  const ListPtr empty(second->createResourceList());
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->next());
}

INSTANTIATE_TEST_SUITE_P(Engines, ImpactAnalysisTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

TEST(ImpactAnalysisWithoutRepositoryTest, RemovalsAnswerTrueAndLookupsNothing) {
  const ZrReleasePtr<RepositoryImpactAnalysisImpl> analysis(
      new RepositoryImpactAnalysisImpl(nullptr, nullptr));
  EXPECT_TRUE(analysis->removeUnusedResources());
  EXPECT_TRUE(analysis->removeAllResources());
  EXPECT_TRUE(analysis->removeResourceIfNotUsed(nullptr));
  EXPECT_FALSE(analysis->renameResource("File", "x", "y"));
  EXPECT_FALSE(analysis->removeDependentResources(nullptr));
  EXPECT_EQ(nullptr, analysis->getResource("File", "x"));
  EXPECT_EQ(nullptr, analysis->createResource("x", "File", "x"));
  EXPECT_EQ(Strings{}, entries(analysis->getResourcesByType("File")));
  EXPECT_TRUE(analysis->getLastError().isEmpty());
}

}  // namespace
