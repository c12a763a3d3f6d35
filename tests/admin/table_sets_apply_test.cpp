// Applying XML table sets to a created repository in the create, delete, count and update modes,
// on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

// Given no sets it still yields a whole document, which the custom-error test uses to take a set
// out of the folder's reach.
std::string document(const std::string& sets) {
  return "<?xml version=\"1.0\"?>\n"
         "<zorvanexdocument class=\"ReposTableCreateSpec\" version=\"1.0\">\n" +
         sets + "</zorvanexdocument>\n";
}

// A statement that records in KEYVAL under key how many rows table holds at that moment.
std::string countProbe(const std::string& key, const std::string& table) {
  // The database counts while the statement runs, so the recorded number tells whether a table's
  // rows were loaded before or after that point. The cast makes the number a text, since V_VALUE
  // also takes texts such as those written by note.
  return "<stmt><sql>INSERT INTO $$KEYVAL$$ (V_KEY, V_VALUE) SELECT '" + key +
         "', CAST(COUNT(*) AS VARCHAR(10)) FROM $$" + table + "$$</sql></stmt>";
}

// A statement that records one value in KEYVAL.
std::string note(const std::string& key, const std::string& value) {
  // Key and value travel as statement parameters instead of SQL text, so parameter binding is
  // exercised too. Both are put into the XML as they are and must not hold markup characters.
  return "<stmt><sql>INSERT INTO $$KEYVAL$$ (V_KEY, V_VALUE) VALUES (?, ?)</sql>"
         "<param name=\"k\" type=\"string\">" +
         key + "</param><param name=\"v\" type=\"string\">" + value + "</param></stmt>";
}

// Runs against a repository made for the engine under test. Table sets reach it through the folder
// sets_, whose path is put into the configuration; a test writes sets with useSets, applies them
// in one of the modes, and reads the outcome back from the database.
class TableSetsTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    fresh_ = FreshRepository::create(GetParam(), &skipReason);
    if (fresh_ == nullptr) {
      // A null repository with a reason skips the test for this engine; without a reason it is a
      // failure. Both leave SetUp at once, and GoogleTest then does not run the test body.
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no fresh repository";
    }
    // The repository above was created before this path was set, so it has to be opened again
    // before the folder counts.
    config_.set("REPOS/TABLE_LIST_PATH", sets_.path().string());
  }

  // Writes the set files and opens the repository again, so that its reader sees them.
  void useSets(const std::string& file, const std::string& sets) {
    sets_.write(file, document(sets));
    // A fatal failure leaves this helper alone; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(fresh_->reopen(false)) << fresh_->admin().getErrorMessage().str();
  }
  // The flags select the mode: drop with create makes the tables, drop alone removes them, update
  // applies sets whose version is newer, and update with countOnly reports how many those are
  // without applying them.
  bool apply(bool drop, bool create, bool update, bool countOnly, int* count = nullptr) {
    return fresh_->impl().processXmlTables(drop, create, update, countOnly, count);
  }
  bool create() { return apply(true, true, false, false); }
  // An empty result means no such key was written. Comparing with a one-element list therefore
  // also shows that the statement left a single row.
  std::vector<std::string> keyval(const std::string& key) {
    return fresh_->rows("SELECT V_VALUE FROM " + fresh_->table("KEYVAL") + " WHERE V_KEY=?", {key});
  }
  std::vector<std::string> info(const std::string& type) {
    return fresh_->rows("SELECT I_VERS FROM " + fresh_->table("INFO") + " WHERE I_TYPE=?", {type});
  }
  // Relies on the query failing for a table that is missing; the number of rows read does not
  // matter.
  bool exists(const std::string& key) {
    int rows = 0;
    return fresh_->dataAccess().paramSingleton(
        ZrbString("SELECT COUNT(*) FROM " + fresh_->table(key)), &rows);
  }
  std::string lastError() { return fresh_->impl().getErrorMessage().str(); }

  std::unique_ptr<FreshRepository> fresh_;
  TempDir sets_;
  ScopedConfig config_;
};

TEST_P(TableSetsTest, CreateModeMakesTablesRowsAndRunsStatementsInOrder) {
  // The first row of TSA brings its own id, 5, and a value for EXTRA, a column the table does not
  // have, which is dropped. The second row asks for a generated id. The two sets differ in
  // insertdatafirst, and a probe in each one's post statements shows the effect.
  useSets("sets.xml",
          R"(<tableset name="first" version="1" insertdatafirst="true">
               <tabledef name="TSA">
                 <column name="ID" type="integer" primarykey="true"/>
                 <column name="NAME" type="string" length="20" isnullable="false"/>
                 <column name="NOTE" type="string" usemaxlength="true"/>
                 <column name="SCORE" type="real" indexnum="1"/>
                 <tablerows>
                   <row><value column="ID">5</value><value column="NAME">five</value>
                        <value column="SCORE">1.5</value><value column="EXTRA">ignored</value></row>
                   <row><value column="ID" generateid="true"/><value column="NAME">gen</value></row>
                 </tablerows>
               </tabledef>
               <pre><createrepos>)" +
              note("first.pre", "ran") + R"(</createrepos></pre>
               <post><createrepos>)" +
              countProbe("first.post", "TSA") + R"(</createrepos></post>
             </tableset>
             <tableset name="second" version="1">
               <tabledef name="TSB">
                 <column name="K" type="string" length="8" primarykey="true"/>
                 <tablerows><row><value column="K">b</value></row></tablerows>
               </tabledef>
               <post><createrepos>)" +
              countProbe("second.post", "TSB") + R"(</createrepos></post>
             </tableset>)");
  ASSERT_TRUE(create()) << lastError();

  EXPECT_EQ(keyval("first.pre"), std::vector<std::string>{"ran"});
  // With insertdatafirst the rows are there when the post statements run; without, after.
  EXPECT_EQ(keyval("first.post"), std::vector<std::string>{"2"});
  EXPECT_EQ(keyval("second.post"), std::vector<std::string>{"0"});
  // A row comes back as one text with its values joined by "|" and nulls written as NULL. The
  // generated id is 1, so that row sorts before the one with id 5.
  EXPECT_EQ(
      fresh_->rows("SELECT ID, NAME, NOTE, SCORE FROM " + fresh_->table("TSA") + " ORDER BY ID"),
      (std::vector<std::string>{"1|gen|NULL|NULL", "5|five|NULL|1.5"}));
  // The row is there now although the probe counted 0, so it was loaded after the post statements.
  EXPECT_EQ(fresh_->count("TSB"), 1);
  // The generated id came from the table's counter; create leaves the INFO rows to the initial
  // data, so only the version map knows the sets.
  ZrbDatavar next;
  // The counter gave 1 to the generated row and now gives 2: the explicit id 5 did not move it.
  ASSERT_TRUE(fresh_->dataAccess().getNextId("TSA", &next));
  EXPECT_EQ(next.asInt(), 2);
  EXPECT_TRUE(info("FIRST").empty());
  int version = 0;
  fresh_->impl().getTableSetVersion(ZrbString("FIRST"), &version, nullptr);
  EXPECT_EQ(version, 1);

  // Key, not null, an unlimited text and the index hold in the table made.
  const std::string tsa = fresh_->table("TSA");
  // Id 5 is already taken by the first default row, so the primary key has to refuse this one.
  EXPECT_FALSE(fresh_->dataAccess().paramExec(
      ZrbString("INSERT INTO " + tsa + " (ID, NAME) VALUES (5, 'again')"), nullptr));
  // Id 6 is free, so the refusal has to come from NAME, declared with isnullable="false".
  EXPECT_FALSE(fresh_->dataAccess().paramExec(
      ZrbString("INSERT INTO " + tsa + " (ID, NAME) VALUES (6, NULL)"), nullptr));
  // A string column falls back to a length of 255; with usemaxlength this one has to take 3,000
  // characters.
  EXPECT_TRUE(fresh_->exec("INSERT INTO " + tsa + " (ID, NAME, NOTE) VALUES (7, 'long', ?)",
                           {std::string(3000, 'n')}));
  ReposCursorPtr indexes(
      fresh_->dataAccess().getIndexes(fresh_->dataAccess().getTableName("TSA", false)));
  ASSERT_NE(indexes, nullptr) << fresh_->dataAccess().getLastError().str();
  bool scoreIndexed = false;
  // The listing may hold further indexes, such as one for the key, so a single match is enough.
  // Case is ignored because engines report names differently: PostgreSQL folds unquoted ones to
  // lower case.
  while (indexes->next() == kReposCursorRow)
    scoreIndexed |= indexes->getString(1).equalsIgnoreCase("SCORE");
  EXPECT_TRUE(scoreIndexed);
}

TEST_P(TableSetsTest, DeleteModeRunsDeleteStatementsAndDropsWithoutLoadingRows) {
  // insertdatafirst is on so that delete mode is tried with a set that asks for its rows early;
  // the mode must drop the table all the same.
  const std::string set =
      R"(<tableset name="gone" version="1" insertdatafirst="true">
           <tabledef name="TSG">
             <column name="ID" type="integer" primarykey="true"/>
             <tablerows><row><value column="ID">1</value></row></tablerows>
           </tabledef>
           <pre><deleterepos>)" +
      countProbe("gone.pre", "TSG") + R"(</deleterepos></pre>
           <post><deleterepos>)" +
      note("gone.post", "ran") + R"(</deleterepos></post>
         </tableset>)";
  useSets("gone.xml", set);
  ASSERT_TRUE(create()) << lastError();
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + fresh_->table("TSG") + " (ID) VALUES (2)"));

  ASSERT_TRUE(apply(true, false, false, false)) << lastError();
  // One row from create and one added by hand make 2, so the pre statement ran while the table
  // still stood. The single entry also shows that create mode left the deleterepos statements
  // alone.
  EXPECT_EQ(keyval("gone.pre"), std::vector<std::string>{"2"});
  EXPECT_EQ(keyval("gone.post"), std::vector<std::string>{"ran"});
  EXPECT_FALSE(exists("TSG"));
  EXPECT_TRUE(info("GONE").empty());
}

// A set counts when its file version is above the installed one, and a set not installed compares
// as 0. OLDER goes from 1 to 2 and FRESH from nothing to 1, which makes two. SAME is equal at 1,
// and ZERO at 0 is not above nothing.
TEST_P(TableSetsTest, CountAndUpdateAgreeAndUpdateRecordsNewSets) {
  // Installed: OLDER at 1 (file now 2), SAME at 1 (file 1). New: FRESH at 1, ZERO at 0.
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + fresh_->table("INFO") +
                           " (I_TYPE, I_VERS) VALUES ('OLDER', 1)"));
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + fresh_->table("INFO") +
                           " (I_TYPE, I_VERS) VALUES ('SAME', 1)"));
  useSets("sets.xml", R"(<tableset name="older" version="2"><post><updaterepos>)" +
                          note("older", "u") +
                          R"(</updaterepos></post></tableset>
             <tableset name="same" version="1"><post><updaterepos>)" +
                          note("same", "u") + R"(</updaterepos></post></tableset>
             <tableset name="fresh" version="1">
               <tabledef name="TSF"><column name="ID" type="integer" primarykey="true"/>
                 <tablerows><row><value column="ID">3</value></row></tablerows></tabledef>
             </tableset>
             <tableset name="zero" version="0"><post><updaterepos>)" +
                          note("zero", "u") + R"(</updaterepos></post></tableset>)");

  int count = -1;
  ASSERT_TRUE(apply(false, false, true, true, &count)) << lastError();
  EXPECT_EQ(count, 2);
  // Counting must not run the statements of a set that is due.
  EXPECT_TRUE(keyval("older").empty());

  count = -1;
  ASSERT_TRUE(apply(false, false, true, false, &count)) << lastError();
  // The applying run reports 0 and not the number of sets applied, so what happened is read from
  // KEYVAL and INFO below.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(keyval("older"), std::vector<std::string>{"u"});
  EXPECT_TRUE(keyval("same").empty());
  EXPECT_TRUE(keyval("zero").empty());
  // A set new to the repository gets its table and its default rows in update mode as well.
  EXPECT_EQ(fresh_->rows("SELECT ID FROM " + fresh_->table("TSF")), std::vector<std::string>{"3"});
  EXPECT_EQ(info("OLDER"), std::vector<std::string>{"2"});
  EXPECT_EQ(info("FRESH"), std::vector<std::string>{"1"});
  EXPECT_TRUE(info("ZERO").empty());

  // Opened again, nothing is left to apply.
  ASSERT_TRUE(fresh_->reopen(false));
  // INFO now has OLDER at 2 and FRESH at 1, equal to the files, so neither counts again.
  ASSERT_TRUE(apply(false, false, true, true, &count));
  EXPECT_EQ(count, 0);
}

TEST_P(TableSetsTest, UpdateModeAddsMissingColumnsAndReplacesRowsMarkedToBeDeleted) {
  useSets("v.xml", R"(<tableset name="grow" version="1">
        <tabledef name="TSU"><column name="ID" type="integer" primarykey="true"/>
          <tablerows deleteexisting="true"><row><value column="ID">1</value></row></tablerows>
        </tabledef></tableset>)");
  ASSERT_TRUE(create()) << lastError();
  // This row is not part of the set, so it shows whether the update really empties the table
  // first.
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + fresh_->table("TSU") + " (ID) VALUES (9)"));
  // Create mode does not write INFO rows for the sets, so the installed version is entered by
  // hand. At 1 it makes the file's version 2 an update of an existing set.
  ASSERT_TRUE(fresh_->exec("INSERT INTO " + fresh_->table("INFO") +
                           " (I_TYPE, I_VERS) VALUES ('GROW', 1)"));

  // Uses the same file name as before: under another name both files would be read and merged into
  // one set, and column ID would come up twice.
  useSets("v.xml", R"(<tableset name="grow" version="2">
        <tabledef name="TSU"><column name="ID" type="integer" primarykey="true"/>
          <column name="LABEL" type="string" length="10"/>
          <tablerows deleteexisting="true">
            <row><value column="ID">1</value><value column="LABEL">one</value></row>
          </tablerows>
        </tabledef></tableset>)");
  ASSERT_TRUE(apply(false, false, true, false)) << lastError();
  // Row 9 is gone and row 1 carries its label. Had the old rows stayed, inserting id 1 again would
  // have broken the key.
  EXPECT_EQ(fresh_->rows("SELECT ID, LABEL FROM " + fresh_->table("TSU")),
            std::vector<std::string>{"1|one"});
  EXPECT_EQ(info("GROW"), std::vector<std::string>{"2"});
}

// ignore goes into the set's attribute; applied is the result create() is expected to give.
struct CustomErrorCase {
  const char* name;
  bool ignore;
  bool applied;
};

TEST_P(TableSetsTest, FailingStatementsStopTheSetUnlessCustomErrorsAreIgnored) {
  for (const CustomErrorCase& c :
       {CustomErrorCase{"Stop", false, false}, CustomErrorCase{"Ignore", true, true}}) {
    SCOPED_TRACE(c.name);
    // The name also supplies the last letter of the table, TEs for strict and TEl for lenient, so
    // the two rounds do not share one.
    const std::string name = c.ignore ? "lenient" : "strict";
    // A failing statement, a macro that refers to itself (keys ignore case), and a default row
    // that breaks the key.
    useSets(name + ".xml", "<tableset name=\"" + name + "\" version=\"1\" ignorecustomerrors=\"" +
                               (c.ignore ? "true" : "false") + R"(">
               <macros><macro key="Loop" value="x%%LOOP%%"/></macros>
               <tabledef name="TE)" +
                               name.substr(0, 1) + R"(">
                 <column name="ID" type="integer" primarykey="true"/>
                 <tablerows><row><value column="ID">1</value></row>
                   <row><value column="ID">1</value></row></tablerows>
               </tabledef>
               <pre><createrepos>
                 <stmt><sql>INSERT INTO $$NOSUCHTABLE$$ (X) VALUES (1)</sql></stmt>
                 <stmt><sql>INSERT INTO $$KEYVAL$$ (V_KEY, V_VALUE) VALUES ('%%loop%%', 'x')</sql></stmt>
               </createrepos></pre>
               <post><createrepos>)" +
                               note(name + ".post", "ran") + "</createrepos></post></tableset>");
    // Started after useSets, so messages from opening the repository again are not captured.
    LogCapture log;
    EXPECT_EQ(create(), c.applied);
    EXPECT_EQ(keyval(name + ".post").size(), c.applied ? 1u : 0u);
    // The strict set ends at its first failing statement and does not reach the one with %%loop%%.
    // The lenient set goes on, so the macro error turns up in its log.
    EXPECT_EQ(log.hasPrefix("RL1687:", 5), c.ignore);
    if (c.ignore) {
      // Both default rows have id 1: the first goes in, the second breaks the key and is passed
      // over.
      EXPECT_EQ(fresh_->count("TE" + name.substr(0, 1)), 1);
    }
    // Takes the set out before the next round. Left in the folder, the strict set would be applied
    // again and would stop the lenient run too.
    sets_.write(name + ".xml", document(""));
  }
}

TEST_P(TableSetsTest, MarkersNameTablesAndMacrosInAnyCase) {
  // ##JOB## becomes the table's name, &&JOB&& the bare key JOB, and %%key%% finds the macro
  // written as "Key". The unknown %%other%% stays as it is. The ampersands are escaped because the
  // statement sits in XML.
  useSets("m.xml", R"(<tableset name="marks" version="1">
      <macros><macro key="Key" value="macro"/></macros>
      <post><createrepos>
        <stmt><sql>INSERT INTO $$KEYVAL$$ (V_KEY, V_VALUE) VALUES ('marks', '##JOB## &amp;&amp;JOB&amp;&amp; %%key%% %%other%%')</sql></stmt>
      </createrepos></post></tableset>)");
  ASSERT_TRUE(create()) << lastError();
  EXPECT_EQ(keyval("marks"),
            std::vector<std::string>{fresh_->dataAccess().getTableName("JOB", false).str() +
                                     " JOB macro %%other%%"});
}

TEST_P(TableSetsTest, TableMarkersGoOnAfterANameHoldingTheMarker) {
  // A table prefix holding "$$": each name made holds the marker again.
  const std::string connection = GetParam() == RepositoryEngine::kSqliteFile
                                     ? "ZRXTYPE=SQLITE;FILE=" + fresh_->file()
                                     : fresh_->connection();
  const std::string owner = fresh_->owner() + "X$$";
  ZrReleasePtr<Repository> prefixed(
      fresh_->admin().openRepository(ZrbString(connection), ZrbString(owner), false));
  ASSERT_NE(prefixed, nullptr) << fresh_->admin().getErrorMessage().str();
  // openRepository gives the interface, while expandMarkers is called on the implementation, so
  // the cast relies on the object being a RepositoryImpl.
  RepositoryImpl& impl = *static_cast<RepositoryImpl*>(prefixed.get());
  const std::string name = impl.dataAccess()->getTableName("JOB", true).str();
  // Without the marker inside the name the comparison below would prove nothing.
  ASSERT_NE(name.find("$$"), std::string::npos);
  ZrbString result;
  // Replaced text must not be searched again. The "$$" in the first name would otherwise pair up
  // with the marker that opens the second reference and garble it.
  ASSERT_TRUE(impl.expandMarkers(ZrbString("$$JOB$$ and $$JOB$$"), "$$", nullptr, true, true, true,
                                 result));
  EXPECT_EQ(result.str(), name + " and " + name);
  // An unclosed marker keeps what was replaced before it.
  ASSERT_TRUE(
      impl.expandMarkers(ZrbString("##JOB## ##JOB"), "##", nullptr, true, false, true, result));
  // This differs from expandMacros, which gives back the whole text as written when a marker is
  // unclosed: here the first ##JOB## is replaced and the rest is kept.
  EXPECT_EQ(result.str(), impl.dataAccess()->getTableName("JOB", false).str() + " ##JOB");
}

TEST_P(TableSetsTest, MacroMarkersRefuseSelfReferenceAndRunawayGrowth) {
  RepositoryImpl& impl = fresh_->impl();
  // One macro is passed by pointer instead of a map. Its value refers to "a" while its key is "A",
  // so the repetition has to be noticed whatever the case.
  const ReposMacroMap::value_type loop{ZrbString("A"), ZrbString("y%%a%%")};
  ZrbString result;
  EXPECT_FALSE(impl.expandMarkers(ZrbString("x %%A%%"), "%%", &loop, false, false, false, result));
  EXPECT_EQ(impl.getErrorMessage().str().substr(0, 7), "RL1687:");

  // One insertion is 600 x 1,024 = 614,400 bytes and the text asks for two, 1,228,800 together.
  // The macro does not refer to itself, so the refusal is for size and has its own message id.
  const ReposMacroMap::value_type big{ZrbString("B"), ZrbString(std::string(600 * 1024, 'b'))};
  EXPECT_FALSE(
      impl.expandMarkers(ZrbString("%%b%% %%B%%"), "%%", &big, false, false, false, result));
  EXPECT_EQ(impl.getErrorMessage().str().substr(0, 7), "RL1688:");

  const ReposMacroMap::value_type plain{ZrbString("C"), ZrbString("see")};
  ASSERT_TRUE(impl.expandMarkers(ZrbString("%%c%%-%%C%%-%%D%%"), "%%", &plain, false, false, false,
                                 result));
  // Both spellings of the key match, and the macro may be used twice in one text because its value
  // has been read to the end in between. %%D%% names no macro given here and stays.
  EXPECT_EQ(result.str(), "see-see-%%D%%");
}

// The tests above run once for each listed engine, so the skip in SetUp affects one engine without
// hiding the results of another.
INSTANTIATE_TEST_SUITE_P(Engines, TableSetsTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
