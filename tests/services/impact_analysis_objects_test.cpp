// Object analysis on created repositories: event-data documents, macros, the four analyses, the
// merge into IMPDEP (whole or not at all) and the one-time link of a table to its database.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/reposres/zr_resource_manager.h"
#include "services/impact_analysis_impl.h"
#include "tests/services/services_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/store_fault_injection.h"
#include "tests/support/store_forwarding_data_access.h"
#include "zorvanex/zr_metadata_store.h"
#include "zorvanex/zr_profile_store.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using Strings = std::vector<std::string>;
using ResourcePtr = ZrReleasePtr<ZrResource>;
using ListPtr = ZrReleasePtr<ZrResourceList>;
using ManagerPtr = ZrReleasePtr<ZrResourceManager>;

// "type:name" of every entry, sorted; the list is walked from its start.
Strings entriesOf(ZrResourceList& list) {
  Strings out;
  // A list carries its own reading position, so it is rewound first; after this helper it stands
  // at the end again.
  list.reset();
  while (list.next()) {
    out.push_back(list.getResource()->getType().str() + ":" + list.getResource()->getName().str());
  }
  std::sort(out.begin(), out.end());
  return out;
}
Strings entriesOf(ZrResourceList* list) {
  // Takes over the list and releases it on return, after the entries have been copied into
  // strings. A null list gives "null", which differs from the empty result of an empty list.
  const ListPtr owned(list);
  return list == nullptr ? Strings{"null"} : entriesOf(*list);
}

// Expected identities are built by the resource manager itself, so the tests compare identities
// without spelling out their format.
ZrbString fileIdentity(const std::string& path) {
  const ManagerPtr manager(createZrResourceManager());
  ZrbString name, identity;
  EXPECT_TRUE(manager->makeFileIdentity(path, name, identity)) << path;
  return identity;
}

// A resolver that answers every reference with a "Program" resource named after it.
class ProgramResolver final : public ZrResourceResolver {
 public:
  // Notes each reference and hands the caller a new resource to own. The identity contains the
  // reference, so different programs stay different resources although they share one name.
  ZrResource* resolveReference(const ZrbString& reference) override {
    references.push_back(reference.str());
    auto* resource = new ZrResourceImpl();
    resource->setName("program");
    resource->setType("Program");
    resource->setIdentity("PROGRAM|" + reference.str());
    return resource;
  }
  // Reports success without filling the outputs.
  bool resolveLocation(const ZrbString&, const ZrbString&, const ZrbString&, ZrbString&,
                       ZrbString&) override {
    return true;
  }
  // Holds the references in the order they were asked for, which the event test compares exactly.
  Strings references;
};

// Runs the analysis on a freshly created repository. The seed helpers write rows by SQL, the
// define helpers go through the profile store, and the tests then compare the dependencies the
// analysis reports and the rows it stored.
class ObjectAnalysisTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // After a skip or a failed base set-up there may be no repository to build the analysis on.
    if (IsSkipped() || HasFatalFailure()) return;
    analysis_.reset(new RepositoryImpactAnalysisImpl(&impl(), &dataAccess()));
  }

  // Makes the resource that stands for an object. Subject("Rule", 3) is named "Rule3", with id "3"
  // and uuid "U-3".
  ResourcePtr subject(const std::string& type, int id) {
    ResourcePtr made(analysis_->getObjectResource("repo", type, type + std::to_string(id),
                                                  std::to_string(id), "U-" + std::to_string(id)));
    EXPECT_NE(made, nullptr) << analysis_->getLastError().str();
    return made;
  }
  Strings dependencies(ZrResource& of) { return entriesOf(analysis_->getDependentResources(&of)); }
  // Reads the stored dependency pairs directly, so a test can show that a failed or needless merge
  // left the table exactly as it was.
  Strings dependencyRows() {
    Strings out = rows("SELECT RCS_ID, RCS_USED FROM " + table("IMPDEP"));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The ASSERT leaves only this helper: a failed statement marks the test as failed, but the
  // calling test goes on.
  void exec(const std::string& sql, ReposValueList values = {}) {
    ASSERT_TRUE(fresh_->exec(sql, values)) << sql;
  }
  // The "RU-" uuid is also what defineTableRule passes, so the rule row and a profile's reference
  // to it agree.
  void seedRule(int id, const std::string& name) {
    exec("INSERT INTO " + table("RULE") + " (RU_ID, RU_UUID, RU_DESC) VALUES (?,?,?)",
         {id, "RU-" + std::to_string(id), name});
  }
  // Uses the "CM-" uuid that the metric helpers of the profile job pass as well.
  void seedMetric(int id, const std::string& name) {
    exec("INSERT INTO " + table("CUSTM") + " (CM_ID, CM_UUID, CM_DESC) VALUES (?,?,?)",
         {id, "CM-" + std::to_string(id), name});
  }
  // The sequence number lets one rule hold the same metric more than once, which the duplicate
  // check in the rule test needs.
  void seedRuleMetric(int rule, int metric, int seq) {
    exec("INSERT INTO " + table("RUCMME") + " (RU_ID, CM_ID, RM_SEQ) VALUES (?,?,?)",
         {rule, metric, seq});
  }
  void seedRuleField(int rule, const std::string& field, int seq) {
    // The field itself is inserted only when it is missing, so several rules can name the same
    // field without a duplicate row.
    if (rows("SELECT FI_NAME FROM " + table("MFLD") + " WHERE FI_NAME = ?", {field}).empty())
      exec("INSERT INTO " + table("MFLD") + " (FI_NAME, FI_DESC) VALUES (?,?)", {field, "d"});
    exec("INSERT INTO " + table("RUFIME") + " (RU_ID, FI_NAME, RF_SEQ) VALUES (?,?,?)",
         {rule, field, seq});
  }
  // The document goes into the row unchecked, so a test can also store one that is not XML.
  void seedTaskEvent(int task, int rule, int seq, const std::string& data) {
    exec("INSERT INTO " + table("RULEVT") +
             " (JB_ID, RU_ID, EV_SEQ, EV_CODE, EV_DATA) VALUES "
             "(?,?,?,?,?)",
         {task, rule, seq, "E", data});
  }

  // Profile-job definitions written through the profile store, as a host defines a job.
  ProfileRepositoryDataAccess& profile() {
    // The profile store is fetched on first use and kept by the fixture; callers get a reference
    // they must not release.
    if (profile_ == nullptr) profile_.reset(repository().getProfileDataAccess());
    return *profile_;
  }
  int defineJob(const std::string& name) {
    const int job = profile().insertProfileJob(name, "", "U-" + name, 1.0, 1.0, "", "", 0);
    EXPECT_GT(job, 0) << profile().getErrorMessage().str();
    return job;
  }
  // A data source of the job; kind is the source's kind code ("N", "Y", "C" ...).
  int defineSource(int job, const std::string& name, const std::string& connection,
                   const std::string& kind) {
    const int source = profile().insertProfileJobDSN(job, name, connection, kind);
    EXPECT_GT(source, 0) << profile().getErrorMessage().str();
    return source;
  }
  // Passes blanks or zeros for what the tests do not vary. The file matters only to file-based
  // sources, so it is empty by default.
  int defineTable(int job, int source, const std::string& schema, const std::string& name,
                  const std::string& file = "") {
    const int made = profile().insertProfileJobTable(job, source, "", schema, name, "", "", "", 1,
                                                     file, "", "", 0, 0, 0, "", 0, 0, "");
    EXPECT_GT(made, 0) << profile().getErrorMessage().str();
    return made;
  }
  // A custom metric of the table; its id.
  int defineTableMetric(int job, int table, int metric) {
    const int made = profile().insertProfileJobTableMetric(job, table, metric, "m",
                                                           "CM-" + std::to_string(metric));
    EXPECT_GT(made, 0) << profile().getErrorMessage().str();
    return made;
  }
  // A field mapping of a table metric, naming a custom metric of its own.
  void defineMappedMetric(int job, int tableMetric, int table, int metric) {
    // The table metric is an id returned by defineTableMetric for the same table, while the last
    // metric is the custom metric that the mapping itself refers to.
    EXPECT_TRUE(profile().insertProfileJobTableMetricFieldMap(job, tableMetric, table, metric, "m",
                                                              "in", "out", "ZIP", "I"))
        << profile().getErrorMessage().str();
  }
  void defineTableRule(int job, int table, int rule) {
    EXPECT_GT(profile().insertProfileJobTableRule(job, table, rule, "r", 0, 0,
                                                  "RU-" + std::to_string(rule)),
              0)
        << profile().getErrorMessage().str();
  }
  // The host's own list given to the subject.
  void hostDependencies(ZrResource& of, const Strings& files) {
    // The given list becomes the whole dependency list of the resource, just as a host would set
    // it before any analysis has run.
    const ListPtr list(analysis_->createResourceList());
    for (const std::string& file : files) {
      const ResourcePtr made(analysis_->createResource(file, "File", fileIdentity("/" + file)));
      ASSERT_TRUE(list->addResource());
      // Index 0 is the entry that addResource has just made. The merge test fills three entries
      // this way and finds all three afterwards.
      list->setResource(0, made.get());
    }
    ASSERT_TRUE(analysis_->setResourceDependencies(&of, list.get()));
  }

  ZrReleasePtr<RepositoryImpactAnalysisImpl> analysis_;
  // Stays null until profile() is first called, so tests without profile jobs never open that
  // store.
  ZrReleasePtr<ProfileRepositoryDataAccess> profile_;
};

// Feeds each document into a list of its own and compares the resources it names. Afterwards it
// checks what the resolver was asked and that no password reached the stored identities.
TEST_P(ObjectAnalysisTest, EventDocumentsNameTheirResources) {
  ProgramResolver resolver;
  analysis_->setResourceResolver(&resolver);
  // The read flag tells a refused document from one that simply names nothing. Broken XML, a
  // document with an entity and one of 20 MB are refused, while an unknown root or a tablewrite
  // without a table is read and adds no entry.
  const struct {
    const char* label;
    std::string document;
    bool read;
    Strings expected;
  } cases[] = {
      {"progexec",
       "<progexec><path>/opt/bin/</path><prog>load.sh</prog></progexec>",
       true,
       {"File:load.sh"}},
      {"filelog",
       "<filelog><path>/logs</path><name>run.log</name><x>y</x></filelog>",
       true,
       {"File:run.log"}},
      {"tablewrite",
       "<tablewrite><table>orders</table><schema>s</schema><catalog>c</catalog>"
       "<connect>DSN=crm;UID=u;PWD=secret</connect></tablewrite>",
       true,
       {"Database:crm", "Table:orders"}},
      {"tablewrite without table", "<tablewrite><connect>DSN=crm</connect></tablewrite>", true, {}},
      {"kestjob",
       "<kestjob><jobname>/jobs/nightly.kjb</jobname></kestjob>",
       true,
       {"File:nightly.kjb"}},
      {"profile",
       "<profile><prog>prof.exe</prog><varfile>/v/vars.txt</varfile><logdir>/l/</logdir>"
       "<logfile>p.log</logfile></profile>",
       true,
       {"File:p.log", "File:vars.txt", "Program:program"}},
      {"kestravon by URI",
       "<kestravon><prog>/apps/kv</prog></kestravon>",
       true,
       {"Program:program"}},
      {"kestravon fallback",
       "<kestravon><prog>relative/kv.sh</prog></kestravon>",
       true,
       {"File:kv.sh"}},
      {"a repeated child, the later wins",
       "<kestjob><jobname>/a/first.kjb</jobname><jobname>/a/second.kjb</jobname></kestjob>",
       true,
       {"File:second.kjb"}},
      {"unknown root", "<other><path>/x</path><prog>y</prog></other>", true, {}},
      {"not XML", "<progexec><path>", false, {}},
      {"an entity",
       "<!DOCTYPE progexec [<!ENTITY e \"x\">]><progexec><path>/&e;/</path><prog>p</prog>"
       "</progexec>",
       false,
       {}},
      {"20 MB",
       "<kestjob><jobname>/j/" + std::string(20 << 20, 'a') + "</jobname></kestjob>",
       false,
       {}},
  };
  // Documents run in table order, which also fixes the order of the resolver's references checked
  // below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZrResourceListImpl list;
    EXPECT_EQ(c.read, analysis_->addResourcesFromEvent(list, c.document));
    EXPECT_EQ(c.expected, entriesOf(list));
  }
  // The resolver is asked only twice: for the profile program as written, and for the absolute
  // kestravon path turned into a file URI. The relative kestravon path is never asked about and
  // becomes a File resource instead.
  EXPECT_EQ((Strings{"prof.exe", "file:///apps/kv"}), resolver.references);
  // The tablewrite case carries a password in its connection string. The identities in the store
  // must not contain it.
  for (const std::string& identity : rows("SELECT RCS_IDTY FROM " + table("IMPRCS"))) {
    EXPECT_EQ(std::string::npos, identity.find("secret")) << identity;
  }
}

// A separator is added only between a directory that does not already end in one and the file
// name. A trailing backslash counts as well, so "C:\logs\" is joined as it stands, and an empty
// directory leaves the bare file name.
TEST_P(ObjectAnalysisTest, LogFilesJoinDirectoryAndNameWithOneSeparator) {
  const ManagerPtr manager(createZrResourceManager());
  const struct {
    const char* directory;
    const char* file;
    const char* path;  // null: no resource
  } cases[] = {
      {"/logs", "run.log", "/logs/run.log"},
      {"/logs/", "run.log", "/logs/run.log"},
      {"C:\\logs\\", "run.log", "C:\\logs\\run.log"},
      {"", "run.log", "run.log"},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + "|" + c.file);
    ZrbString name, type, identity;
    const bool made =
        analysis_->addLogFileResource(*manager, c.directory, c.file, name, type, identity);
    // With both parts empty there is nothing to name, so the call must answer false and the
    // outputs are not looked at.
    ASSERT_EQ(c.path != nullptr, made);
    if (!made) continue;
    EXPECT_EQ(c.file, name.str());
    EXPECT_EQ("File", type.str());
    // The identity must equal the one made from the joined path, which is how the join itself is
    // checked.
    EXPECT_EQ(fileIdentity(c.path), identity);
  }
}

// Needs no repository, since resolveMacros is static and looks only at configuration options.
TEST(ImpactAnalysisMacrosTest, ResolvesEveryMacroPassByPass) {
  // SUB contains another macro and so needs a second pass. SELF contains itself and would never
  // end without a limit on the passes.
  ScopedConfig config({{"LIN/ROOT", "/data"},
                       {"LIN/SUB", "%%LIN/ROOT%%/in"},
                       {"LIN/SELF", "x%%LIN/SELF%%"},
                       {"LIN/DB", "crm"}});
  // For "%%LIN/SUB%%/b" the first pass gives "%%LIN/ROOT%%/in/b" and the second "/data/in/b". A
  // missing option is replaced by nothing and ends the work with false, so in the NONE case the DB
  // macro behind it stays unresolved.
  const struct {
    const char* text;
    bool resolved;
    const char* out;  // null: left untouched
  } cases[] = {
      {"plain", false, nullptr},
      {"one %% only", false, nullptr},
      {"%%LIN/ROOT%%/a.txt", true, "/data/a.txt"},
      {"%%LIN/ROOT%%/%%LIN/DB%%", true, "/data/crm"},
      {"%%LIN/SUB%%/b", true, "/data/in/b"},
      {"%%%%tail", false, "tail"},  // an empty name is an option that does not exist
      {"%%LIN/NONE%%-%%LIN/DB%%", false, "-%%LIN/DB%%"},
      {"%%LIN/SELF%%", false, nullptr},  // checked below: the passes end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The marker shows that a text without a complete macro leaves the output alone.
    ZrbString out = "untouched";
    EXPECT_EQ(c.resolved, RepositoryImpactAnalysisImpl::resolveMacros(c.text, out));
    // Each pass puts one more x in front of the same macro: "x%%LIN/SELF%%", then
    // "xx%%LIN/SELF%%". When the passes run out, the output has one x for each allowed pass and
    // still holds the macro, and the answer is false.
    if (std::string(c.text) == "%%LIN/SELF%%") {
      EXPECT_EQ(std::string(RepositoryImpactAnalysisImpl::kMaxMacroPasses, 'x') + "%%LIN/SELF%%",
                out.str());
    } else {
      EXPECT_EQ(c.out == nullptr ? "untouched" : c.out, out.str());
    }
  }
}

// A resource whose identity contains a macro must list the resource that the macro stands for as
// one of its dependencies. Asking a second time must give the same list.
TEST_P(ObjectAnalysisTest, MacroIdentitiesNameTheResourceTheyResolveTo) {
  const ManagerPtr manager(createZrResourceManager());
  ZrbString databaseIdentity, tableIdentity;
  // The identity is built from the macro itself, so the stored owner keeps the macro and only its
  // dependency carries the resolved value.
  ASSERT_TRUE(manager->makeDatabaseIdentity("%%LIN/CONN%%", "PGSQL", databaseIdentity));
  ASSERT_TRUE(
      manager->makeTableIdentity("%%LIN/CONN%%", "PGSQL", "c", "s", "orders", tableIdentity));
  // The connection holds a password that must be dropped on the way. The 300 characters of LONG
  // make the identity longer than the 255 allowed below, so that case yields no resource.
  ScopedConfig config({{"LIN/CONN", "DSN=crm;UID=u;PWD=secret"},
                       {"LIN/DIR", "/data"},
                       {"LIN/LONG", std::string(300, 'p')}});
  // The order of the cases matters: the Database case stores the resource named "owner" that the
  // Table case is then linked to. A missing option, or an identity without a macro, adds nothing.
  const struct {
    const char* type;
    std::string identity;
    Strings expected;  // what the resource uses: its macro-resolved resource, if any, last
  } cases[] = {
      {"Database", databaseIdentity.str(), {"Database:DSN=crm;UID=u;"}},
      // The table is linked to the stored database of its (unresolved) DSN as well.
      {"Table", tableIdentity.str(), {"Database:owner", "Table:orders"}},
      {"File", "FILE|%%LIN/DIR%%/in.csv", {"File:in.csv"}},
      {"Report", "%%LIN/DIR%%/report", {"Report:report"}},
      {"File", "FILE|/%%LIN/LONG%%", {}},
      {"File", "FILE|/%%LIN/MISSING%%", {}},
      {"File", "FILE|/plain", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    // Each owner has the same name, so "Database:owner" in the expected lists can only be the
    // stored owner of the first case.
    const ResourcePtr owner(analysis_->createResource("owner", c.type, c.identity));
    ASSERT_NE(owner, nullptr) << analysis_->getLastError().str();
    const Strings listed = dependencies(*owner);
    EXPECT_EQ(c.expected, listed);
    // Found again rather than made twice.
    EXPECT_EQ(listed, dependencies(*owner));
  }
  for (const std::string& identity : rows("SELECT RCS_IDTY FROM " + table("IMPRCS"))) {
    EXPECT_EQ(std::string::npos, identity.find("secret")) << identity;
    // "FILE|/" plus 300 characters would be 306, so this also shows that the overlong identity was
    // left out and not stored.
    EXPECT_LE(identity.size(), 255u);
  }
}

// An analysis replaces what an earlier one recorded: entries appear once however often the rows
// repeat, and vanish when their rows do. Rule 3 needs no row of its own in the rule table for
// this.
TEST_P(ObjectAnalysisTest, ARuleDependsOnItsMetricsAndFieldsOnce) {
  seedMetric(7, "completeness");
  seedRuleMetric(3, 7, 1);
  seedRuleMetric(3, 7, 2);  // the same metric twice
  seedRuleField(3, "ZIP", 1);
  seedRuleField(3, "CITY", 2);
  const ResourcePtr rule = subject("Rule", 3);
  ASSERT_TRUE(analysis_->analyzeObject(rule.get(), "repo", "Rule", "3", "U-3"))
      << analysis_->getLastError().str();
  EXPECT_EQ((Strings{"CustomMetric:completeness", "Field:CITY", "Field:ZIP"}), dependencies(*rule));
  // Only the link between rule and field goes; the field itself remains in its table, yet it must
  // leave the list at the next analysis.
  exec("DELETE FROM " + table("RUFIME") + " WHERE FI_NAME = 'CITY'");
  ASSERT_TRUE(analysis_->analyzeObject(rule.get(), "repo", "Rule", "3", "U-3"));
  EXPECT_EQ((Strings{"CustomMetric:completeness", "Field:ZIP"}), dependencies(*rule));

  // A read that fails ends the analysis before anything is recorded.
  const Strings recorded = dependencyRows();
  {
    // The scope ends before the rows are compared, so the table is back by then.
    MovedTable moved(*this, "RUCMME");
    EXPECT_FALSE(analysis_->analyzeObject(rule.get(), "repo", "Rule", "3", "U-3"));
  }
  EXPECT_EQ(recorded, dependencyRows());
}

// Combines the two sources of a task's dependencies: the rules assigned to it and the documents of
// its rule events.
TEST_P(ObjectAnalysisTest, ATaskDependsOnItsRulesAndWhatTheirEventsName) {
  seedRule(5, "valid zip");
  exec("INSERT INTO " + table("JBRUME") + " (JB_ID, RU_ID) VALUES (?,?)", {40, 5});
  // One tablewrite event names two resources, the table and the database taken from its
  // connection.
  seedTaskEvent(40, 5, 1,
                "<tablewrite><table>orders</table><connect>DSN=crm</connect></tablewrite>");
  seedTaskEvent(40, 5, 2, "<progexec><path>/bin</path><prog>load.sh</prog></progexec>");
  // A document that cannot be read is passed over. It must neither fail the analysis nor cost the
  // task what the other events name.
  seedTaskEvent(40, 5, 3, "not xml at all");
  const ResourcePtr task = subject("Task", 40);
  ASSERT_TRUE(analysis_->analyzeObject(task.get(), "repo", "Task", "40", "U-40"))
      << analysis_->getLastError().str();
  EXPECT_EQ((Strings{"Database:crm", "File:load.sh", "Rule:valid zip", "Table:orders"}),
            dependencies(*task));
}

TEST_P(ObjectAnalysisTest, AnExplorationDependsOnItsTablesAndTheirDatabases) {
  exec("INSERT INTO " + table("MDBCON") + " (DB_ID, CON_CNSTR) VALUES (?,?)", {1, "DSN=crm"});
  // Both tables point to connection 1, so their shared database must be listed once and not once
  // for each table.
  for (const auto& [id, name] : std::map<int, std::string>{{11, "orders"}, {12, "lines"}}) {
    exec("INSERT INTO " + table("MTABLE") +
             " (TBL_ID, PRJ_ID, DB_ID, TBL_NM, TBL_SCH) VALUES "
             "(?,?,?,?,?)",
         {id, 9, 1, name, "sales"});
    exec("INSERT INTO " + table("MPJTBL") + " (PRJ_ID, TBL_ID) VALUES (?,?)", {9, id});
  }
  const ResourcePtr exploration = subject("DataExploration", 9);
  ASSERT_TRUE(analysis_->analyzeObject(exploration.get(), "repo", "DataExploration", "9", ""))
      << analysis_->getLastError().str();
  EXPECT_EQ((Strings{"Database:crm", "Table:lines", "Table:orders"}), dependencies(*exploration));
}

// Starts with a file the host added, analyses a full job, repeats that with unreadable tables,
// then shrinks the job. The host's entry must survive throughout while the analysis replaces its
// own.
TEST_P(ObjectAnalysisTest, AProfileJobDependsOnItsRulesTablesAndMetricsAndKeepsWhatTheHostAdded) {
  seedRule(5, "valid zip");
  seedMetric(7, "completeness");
  seedMetric(8, "freshness");
  seedMetric(9, "ranged");
  const int job = defineJob("nightly");
  const int crm = defineSource(job, "crm", "DSN=crm", "N");
  const int orders = defineTable(job, crm, "sales", "orders");
  const int lines = defineTable(job, crm, "sales", "lines");
  defineTableRule(job, orders, 5);
  defineTableMetric(job, lines, 7);
  // A global category: its metrics count, the category itself names no data.
  const int category = defineSource(job, "customers", "", "C");
  const int customers = defineTable(job, category, "", "customers");
  // The inner call attaches metric 8 to the table and returns the id of that link, under which the
  // mapping then names metric 9. Both metrics are expected in the list.
  defineMappedMetric(job, defineTableMetric(job, customers, 8), customers, 9);

  const ResourcePtr subjectJob = subject("ProfileJob", job);
  // Set before the first analysis, so the merge has to tell this entry from those it makes itself.
  hostDependencies(*subjectJob, {"notes.txt"});
  const std::string id = std::to_string(job);
  ASSERT_TRUE(analysis_->analyzeObject(subjectJob.get(), "repo", "ProfileJob", id, "U-nightly"))
      << analysis_->getLastError().str();
  // The "customers" table is absent because its source is a category, while its metrics
  // "freshness" and "ranged" are present.
  EXPECT_EQ(
      (Strings{"CustomMetric:completeness", "CustomMetric:freshness", "CustomMetric:ranged",
               "Database:crm", "File:notes.txt", "Rule:valid zip", "Table:lines", "Table:orders"}),
      dependencies(*subjectJob));

  // A read that fails, wherever it comes, ends the analysis before anything is recorded.
  const Strings recorded = dependencyRows();
  // The list includes the dependency table itself, since the analysis must read it to know what is
  // already recorded.
  for (const char* key : {"IMPDEP", "JTBLRU", "RULE", "JTABLE", "JTBLME", "JCMDMA", "CUSTM"}) {
    SCOPED_TRACE(key);
    {
      MovedTable moved(*this, key);
      EXPECT_FALSE(analysis_->analyzeObject(subjectJob.get(), "repo", "ProfileJob", id, ""));
      EXPECT_FALSE(analysis_->getLastError().isEmpty());
    }
    // Compared only after the inner scope has ended, because dependencyRows reads the dependency
    // table, which is moved away itself in the first pass.
    EXPECT_EQ(recorded, dependencyRows());
  }

  // Defined again with one table and nothing else: the rest of what the analysis made goes, the
  // host's file stays.
  ASSERT_TRUE(profile().deleteProfileJobDetails(job)) << profile().getErrorMessage().str();
  defineTable(job, defineSource(job, "crm", "DSN=crm", "N"), "sales", "orders");
  ASSERT_TRUE(analysis_->analyzeObject(subjectJob.get(), "repo", "ProfileJob", id, "U-nightly"))
      << analysis_->getLastError().str();
  EXPECT_EQ((Strings{"Database:crm", "File:notes.txt", "Table:orders"}), dependencies(*subjectJob));
}

// The kind code of the source decides whether a table counts as a database table, as a file or as
// no data at all. In no case does it make the analysis fail.
TEST_P(ObjectAnalysisTest, AProfileTableNamesDataByItsSourceKind) {
  seedMetric(7, "completeness");
  const struct {
    const char* kind;
    const char* connection;
    const char* file;
    Strings named;    // besides the table's custom metric, which every kind keeps
    const char* log;  // null: none expected
    // N, D and S name a table and its database. Y names a file, under the table's name and not the
    // file's, and needs a file name. C and unknown kinds name no data and leave a message.
    int level;
  } cases[] = {
      {"N", "DSN=crm", "", {"Database:crm", "Table:orders"}, nullptr, 0},
      {"D", "DSN=crm", "", {"Database:crm", "Table:orders"}, nullptr, 0},
      {"S", "DSN=crm", "", {"Database:crm", "Table:orders"}, nullptr, 0},
      {"Y", "", "/data/in.csv", {"File:orders"}, nullptr, 0},
      {"Y", "", "", {}, "Found file based table without filename for lineage of profile.", 4},
      {"C", "DSN=crm", "", {}, "Found table global category (Collection) in profile", 2},
      {"Q", "DSN=crm", "", {}, "Unable to determine Lineage DNS Type(\"Q\") for profile", 2},
      {"", "DSN=crm", "", {}, "Unable to determine Lineage DNS Type for profile", 2},
  };
  // Some of the expected messages are written at level 2, so the threshold of the lineage logger
  // is lowered to let them through.
  ScopedConfig config({{"LOG/LEVEL/ZR.Repos.ReposAdmin.Lineage", "2"}});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kind '") + c.kind + "' file '" + c.file + "'");
    // Each case gets a job of its own, so no dependencies carry over from the case before.
    const int job = defineJob("job" + std::to_string(++n));
    const int table =
        defineTable(job, defineSource(job, "crm", c.connection, c.kind), "sales", "orders", c.file);
    defineTableMetric(job, table, 7);
    const ResourcePtr subjectJob = subject("ProfileJob", job);
    LogCapture log;
    ASSERT_TRUE(
        analysis_->analyzeObject(subjectJob.get(), "repo", "ProfileJob", std::to_string(job), ""))
        << analysis_->getLastError().str();
    Strings expected = c.named;
    // The metric is expected for each kind, which shows that the kind affects only the data a
    // table names.
    expected.push_back("CustomMetric:completeness");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, dependencies(*subjectJob));
    if (c.log != nullptr) {
      EXPECT_TRUE(log.contains(c.log, c.level)) << c.log;
    }
  }
}

TEST_P(ObjectAnalysisTest, TypesWithoutAnAnalysisAnswerAsTheyShould) {
  // A dashboard can be a resource, but there is no analysis for that type.
  const ResourcePtr dashboard = subject("Dashboard", 1);
  LogCapture log;
  EXPECT_FALSE(analysis_->analyzeObject(dashboard.get(), "repo", "Dashboard", "1", ""));
  EXPECT_EQ("The object type Dashboard was not found to analyze", analysis_->getLastError().str());
  EXPECT_TRUE(log.contains("The object type Dashboard was not found to analyze", 5));
  // The type passed in decides, not that of the resource: "Source" is accepted for the same
  // dashboard and has nothing to record.
  EXPECT_TRUE(analysis_->analyzeObject(dashboard.get(), "repo", "Source", "1", ""));
  // A null resource is refused even with a type that can be analysed.
  EXPECT_FALSE(analysis_->analyzeObject(nullptr, "repo", "Rule", "1", ""));
  EXPECT_EQ(Strings{}, dependencyRows());
}

// Follows one resource through a first merge, an equal one, a failed one, a replacement and an
// empty list, checking the stored rows where they must not change.
TEST_P(ObjectAnalysisTest, TheMergeRecordsExactlyTheListWholeOrNotAtAll) {
  const ResourcePtr task = subject("Task", 1);
  const ListPtr list(analysis_->createResourceList());
  auto* own = static_cast<ZrResourceListImpl*>(list.get());
  for (const char* name : {"a", "b", "c"}) {
    const ResourcePtr made(analysis_->createResource(name, "File", std::string("F|") + name));
    ASSERT_TRUE(own->addResource());
    own->setResource(0, made.get());
  }
  // A host that walked its list to the end still has it merged whole.
  while (list->next()) {
  }
  ASSERT_TRUE(analysis_->setResourceDependencies(task.get(), list.get()));
  EXPECT_EQ((Strings{"File:a", "File:b", "File:c"}), dependencies(*task));

  // Forwards to the same store and counts the calls, so the second analysis object works on the
  // same data while its transactions can be seen.
  ForwardingDataAccess counted(&dataAccess());
  const ZrReleasePtr<RepositoryImpactAnalysisImpl> watched(
      new RepositoryImpactAnalysisImpl(&impl(), &counted));
  const Strings before = dependencyRows();
  ASSERT_TRUE(watched->setResourceDependencies(task.get(), list.get()));
  EXPECT_EQ(0, counted.calls("beginTransaction")) << "an equal list writes nothing";
  EXPECT_EQ(before, dependencyRows());

  // A refused insert takes the removals of the same merge back.
  const ListPtr other(analysis_->createResourceList());
  const ResourcePtr d(analysis_->createResource("d", "File", "F|d"));
  ASSERT_TRUE(other->addResource());
  other->setResource(0, d.get());
  std::string why;
  // Only inserts are refused, so the merge can remove a, b and c before adding d fails. The
  // unchanged rows below then prove that the removals were undone.
  ASSERT_TRUE(refuseStatements(dataAccess(), "IMPDEP", StoreStatementKind::kInsert, &why)) << why;
  EXPECT_FALSE(analysis_->setResourceDependencies(task.get(), other.get()));
  // The last error must carry the store's own reason, not just the fact of a failure.
  EXPECT_NE(std::string::npos, analysis_->getLastError().find("refused by the test"));
  EXPECT_EQ(before, dependencyRows());
  // Inserts must work again before the next merge, which repeats the refused one and now has to
  // succeed.
  ASSERT_TRUE(allowStatements(dataAccess(), "IMPDEP", StoreStatementKind::kInsert, &why)) << why;

  ASSERT_TRUE(analysis_->setResourceDependencies(task.get(), other.get()));
  EXPECT_EQ((Strings{"File:d"}), dependencies(*task));
  // An empty list is a valid list and clears the dependencies.
  const ListPtr empty(analysis_->createResourceList());
  ASSERT_TRUE(analysis_->setResourceDependencies(task.get(), empty.get()));
  EXPECT_EQ(Strings{}, dependencies(*task));
  // A null resource is answered with true here, unlike in analyzeObject, which refuses one.
  EXPECT_TRUE(analysis_->setResourceDependencies(nullptr, empty.get()));
}

// The link from a table to its database is tried once. Orders finds its database, while items does
// not and must stay without one even after that database appears.
TEST_P(ObjectAnalysisTest, ATableIsLinkedToItsDatabaseOnlyAtItsFirstAnalysis) {
  const ManagerPtr manager(createZrResourceManager());
  ZrbString first, later, databaseIdentity;
  ASSERT_TRUE(manager->makeTableIdentity("DSN=crm", "ODBC", "", "s", "orders", first));
  ASSERT_TRUE(manager->makeTableIdentity("DSN=erp", "ODBC", "", "s", "items", later));
  ASSERT_TRUE(manager->makeDatabaseIdentity("DSN=crm", "ODBC", databaseIdentity));
  // Only the crm database is stored at this point, so items has nothing to be linked to.
  const ResourcePtr crm(analysis_->createResource("crm", "Database", databaseIdentity));
  const ResourcePtr orders(analysis_->createResource("orders", "Table", first));
  const ResourcePtr items(analysis_->createResource("items", "Table", later));
  EXPECT_EQ((Strings{"Database:crm"}), dependencies(*orders));
  EXPECT_EQ(Strings{}, dependencies(*items)) << "its database is not stored";
  const ResourcePtr stamped(analysis_->getResource("Table", later));
  ASSERT_NE(stamped, nullptr);
  // The date is set although no database was found. The attempt counts as done, which is why the
  // later erp database changes nothing.
  EXPECT_NE(0.0, stamped->getAnalysisDate().asDouble());

  ZrbString erpIdentity;
  ASSERT_TRUE(manager->makeDatabaseIdentity("DSN=erp", "ODBC", erpIdentity));
  const ResourcePtr erp(analysis_->createResource("erp", "Database", erpIdentity));
  EXPECT_EQ(Strings{}, dependencies(*stamped)) << "never linked later";
}

// Every table an analysis reads, moved away by another program: the analysis fails with the
// engine's reason before it writes anything (on a SQLite file the statement this connection keeps
// meets the change at its first step, so the cursor a store hands back fails at its first next()),
// and succeeds again once the table is back.
TEST_P(ObjectAnalysisTest, AnUnreadableTableEndsTheAnalysisBeforeAnythingIsWritten) {
  // The seeds give each of the four object types at least one row in the tables it reads, so that
  // each analysis first succeeds and yields a known list.
  seedMetric(7, "cm");
  seedRuleMetric(3, 7, 1);
  seedRuleField(3, "f1", 1);
  seedRule(5, "valid zip");
  exec("INSERT INTO " + table("JBRUME") + " (JB_ID, RU_ID) VALUES (?,?)", {40, 5});
  seedTaskEvent(40, 5, 1, "<progexec><path>/bin/</path><prog>load.sh</prog></progexec>");
  exec("INSERT INTO " + table("MDBCON") + " (DB_ID, CON_CNSTR) VALUES (?,?)", {1, "DSN=crm"});
  exec("INSERT INTO " + table("MTABLE") + " (TBL_ID, PRJ_ID, DB_ID, TBL_NM, TBL_SCH) VALUES " +
           "(?,?,?,?,?)",
       {11, 9, 1, "orders", "sales"});
  exec("INSERT INTO " + table("MPJTBL") + " (PRJ_ID, TBL_ID) VALUES (?,?)", {9, 11});
  const int job = defineJob("nightly");
  const int orders = defineTable(job, defineSource(job, "crm", "DSN=crm", "N"), "sales", "lines");
  defineTableRule(job, orders, 5);
  // Metric 7 is used both by the table metric and by its mapping, and is expected once.
  defineMappedMetric(job, defineTableMetric(job, orders, 7), orders, 7);

  // One object for each analysis, with the dependencies it must show before a table is taken away
  // and again once it is back.
  const struct Object {
    const char* type;
    int id;
    Strings uses;
  } objects[] = {
      {"Rule", 3, {"CustomMetric:cm", "Field:f1"}},
      {"Task", 40, {"File:load.sh", "Rule:valid zip"}},
      {"DataExploration", 9, {"Database:crm", "Table:orders"}},
      {"ProfileJob", job, {"CustomMetric:cm", "Database:crm", "Rule:valid zip", "Table:lines"}},
  };
  std::map<std::string, ResourcePtr> subjects;
  // The subjects are looked up by type, so the loop below has to store a subject before it
  // analyses the object.
  const auto analyze = [&](const Object& object) {
    return analysis_->analyzeObject(subjects[object.type].get(), "repo", object.type,
                                    std::to_string(object.id), "");
  };
  for (const Object& object : objects) {
    subjects[object.type] = subject(object.type, object.id);
    ASSERT_TRUE(analyze(object)) << object.type << ": " << analysis_->getLastError().str();
    EXPECT_EQ(object.uses, dependencies(*subjects[object.type])) << object.type;
  }
  // A resource made by an analysis that fails later would leave the dependency rows unchanged, so
  // the resource table is compared as well.
  const auto storedResources = [&] {
    Strings out = rows("SELECT RCS_ID, RCS_TYPE, RCS_IDTY FROM " + table("IMPRCS"));
    std::sort(out.begin(), out.end());
    return out;
  };
  // Both snapshots are taken after all four analyses have succeeded, so a failed run has nothing
  // legitimate to add.
  const Strings resources = storedResources();
  const Strings recorded = dependencyRows();

  // Pairs each analysis with a table it reads. The custom metric table appears under both Rule and
  // ProfileJob because both go through it.
  const struct {
    const char* type;
    const char* table;
  } cases[] = {
      {"Rule", "RUCMME"},
      {"Rule", "CUSTM"},
      {"Rule", "RUFIME"},
      {"Rule", "MFLD"},
      {"Rule", "IMPRCS"},
      {"Rule", "IMPDEP"},
      {"Task", "JBRUME"},
      {"Task", "RULE"},
      {"Task", "RULEVT"},
      {"DataExploration", "MPJTBL"},
      {"DataExploration", "MTABLE"},
      {"DataExploration", "MDBCON"},
      {"ProfileJob", "JTBLRU"},
      {"ProfileJob", "JTABLE"},
      {"ProfileJob", "JDSN"},
      {"ProfileJob", "JTBLME"},
      {"ProfileJob", "JCMDMA"},
      {"ProfileJob", "CUSTM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " without " + c.table);
    // Compares the text and not the pointers. Each type in the cases must also occur among the
    // objects, since the result is used without a check for the end.
    const Object& object =
        *std::find_if(std::begin(objects), std::end(objects),
                      [&](const Object& o) { return c.type == std::string(o.type); });
    // The table's real name is looked up while the table is still in place. It and the error text
    // are lowered so that the case an engine uses in its messages does not matter.
    std::string physical = dataAccess().getTableName(c.table, false).str();
    std::transform(physical.begin(), physical.end(), physical.begin(), ::tolower);
    {
      MovedTable moved(*this, c.table, true);
      EXPECT_FALSE(analyze(object));
      std::string reason = analysis_->getLastError().str();
      std::transform(reason.begin(), reason.end(), reason.begin(), ::tolower);
      // Finding the table's name in the last error shows that the engine's reason for this very
      // table was passed on.
      EXPECT_NE(std::string::npos, reason.find(physical)) << reason;
    }
    // The scope has ended by now, which these reads need: the dependency and resource tables are
    // among those moved away.
    EXPECT_EQ(recorded, dependencyRows());
    EXPECT_EQ(resources, storedResources());
    // The same analysis object and subject must work again at once, without being made anew after
    // the failure.
    EXPECT_TRUE(analyze(object)) << analysis_->getLastError().str();
    EXPECT_EQ(object.uses, dependencies(*subjects[object.type]));
  }
}

// Each test of the fixture runs once for every engine in the list; the macro test above stands
// outside it.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectAnalysisTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
