/*
 * Exercises the common frame of the data accesses through the SQLite back end: creation and its
 * failures, names and column lists, last-error handling, trace lines and locking. Most checks act
 * through the public interface and then compare the returned values or the records held by a
 * LogCapture. Where the interface does not show enough, a test casts to the implementation class
 * or installs a subclass as a probe. Configuration is read from scoped overrides, which the tests
 * put in place before the calls they are meant to influence. The locking tests run real threads
 * against one shared data access.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_sqlite.h"
#include "tests/dataaccess/rda_sqlite_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kLockDisabled = "Thread locking is disabled";
constexpr const char* kLockTraceLevelKey = "LOG/LEVEL/ZR.Repos.ReposAdmin.RDA.LockTrace";

// The cast is to a reference, so a data access not built on RDA_BaseImpl throws std::bad_cast
// instead of yielding a null pointer. The result refers to the same object and lives no longer
// than it.
RDA_BaseImpl& frameOf(ReposDataAccess& dataAccess) {
  return dynamic_cast<RDA_BaseImpl&>(dataAccess);
}

// Waits until the capture holds a record containing fragment; false when none came within a
// minute (the lock being waited for would then never have been contended).
bool waitForRecord(const LogCapture& capture, const std::string& fragment) {
  // The steady clock keeps the one-minute limit independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!capture.contains(fragment)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The blocks build on each other: the first creates existing.db and closes it at the end of its
// scope, the second opens it, and the failure table then relies on the file being there for its
// create case.
TEST(RdaFactoryTest, KindsPickTheBackEndAndFailuresCarryTheGeneralTextAndTheReason) {
  TempDir dir;
  const std::string existing = dir.file("existing.db");
  {
    ZrbString error;
    ReposDataAccessPtr made(createRepositoryDataAccess(kReposDataAccessCreateSqlite, existing,
                                                       ZrbString("IGNORED."), nullptr, &error));
    ASSERT_NE(made, nullptr) << error.str();
    EXPECT_FALSE(made->isDacBackEnd());
    EXPECT_EQ(made->getTableName("INFO", true).str(), "\"INFO\"") << "no prefix on a file";
    // The second init must be refused without harming the first, which the CREATE TABLE that
    // follows proves by still succeeding on the open file.
    EXPECT_FALSE(frameOf(*made).init(ZrbString(existing), ZrbString(""), false, nullptr))
        << "init runs once";
    EXPECT_TRUE(made->paramExec("CREATE TABLE STILL_OPEN (A INTEGER)", nullptr));
  }
  {
    ZrbString error;
    ReposDataAccessPtr opened(createRepositoryDataAccess(kReposDataAccessOpenSqlite, existing,
                                                         ZrbString(""), nullptr, &error));
    EXPECT_NE(opened, nullptr) << error.str();
  }

  // Each case fails for a different reason but must give the same general text, RL1584, in front.
  // The reason's own id has to appear both in the error string and in the log at error level.
  const struct {
    const char* what;
    int kind;
    std::string path;
    const char* reasonId;
  } failures[] = {
      {"create over an existing file", kReposDataAccessCreateSqlite, existing, "RL1284:"},
      {"open of a missing file", kReposDataAccessOpenSqlite, dir.file("missing.db"), "RL1285:"},
      {"database kind on a refused database system", kReposDataAccessDac,
       "ZRXTYPE=SQLITE;CREATE=TRUE;DBMSNAME=SAP;FILE=" + dir.file("refused.db"), "RL1541:"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.what);
    LogCapture capture;
    // The preset text makes sure that the factory really writes the error and that the checks do
    // not pass on a leftover.
    ZrbString error("untouched");
    EXPECT_EQ(
        createRepositoryDataAccess(failure.kind, failure.path, ZrbString(""), nullptr, &error),
        nullptr);
    EXPECT_THAT(error.str(), StartsWith("RL1584:"));
    EXPECT_THAT(error.str(), HasSubstr(failure.reasonId));
    EXPECT_TRUE(capture.contains(failure.reasonId, ZR_LOG_ERROR));
  }

  // With kind 3 the factory returns null and leaves the error string alone, so the caller sees its
  // own preset text. This differs from the failures above, which replace it.
  ZrbString error("untouched");
  EXPECT_EQ(createRepositoryDataAccess(3, existing, ZrbString(""), nullptr, &error), nullptr);
  EXPECT_EQ(error.str(), "untouched");
}

// Without configuration options the factory must return null, with RL292 in the error string and
// at the start of an error record.
TEST(RdaFactoryTest, MissingConfigurationOptionsFailTheFactory) {
  TempDir dir;
  ScopedConfig config;
  config.unavailable();
  LogCapture capture;
  ZrbString error;
  EXPECT_EQ(createSqliteRepositoryDataAccess(dir.file("repo.db"), nullptr, &error), nullptr);
  EXPECT_THAT(error.str(), HasSubstr("RL292:"));
  EXPECT_TRUE(capture.hasPrefix("RL292:", ZR_LOG_ERROR));
}

TEST(RdaFactoryTest, TableCreationSpecificationThatCannotBeReadIsLoggedAndIgnored) {
  TempDir dir;
  const std::string valid =
      dir.write("spec.xml",
                "<zorvanexdocument class=\"ZrCreateSpec\" version=\"1.0\"><dbtype name=\"*\">"
                "<schemaspec name=\"*\"><tablespec name=\"JOB\"><value>CREATE TABLE %t (%f)</value>"
                "</tablespec></schemaspec></dbtype></zorvanexdocument>");
  // The flag says whether an error record is expected. In all three cases the data access itself
  // must still be created, because an unreadable specification does not stop the creation.
  const struct {
    const char* what;
    std::string path;
    bool logged;
  } cases[] = {
      {"readable document", valid, false},
      {"missing file", dir.file("missing.xml"), true},
      {"not a document", dir.write("broken.xml", "<zorvanexdocument"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The path has to be in the configuration before the factory runs, and the capture has to be
    // listening by then too, since the record is expected from the creation.
    ScopedConfig config{{"REPOS/CREATE_SPEC_PATH", c.path}};
    LogCapture capture;
    ZrbString error;
    ReposDataAccessPtr dataAccess(
        createSqliteRepositoryDataAccess(dir.file(std::string(c.what) + ".db"), nullptr, &error));
    EXPECT_NE(dataAccess, nullptr) << error.str();
    // The two sides are both true for the readable document (no error records, logged is false)
    // and both false for the other two, so a single comparison covers both outcomes.
    EXPECT_EQ(capture.atLevel(ZR_LOG_ERROR).empty(), !c.logged);
  }
}

// A data access that shows which status callback its DDL and upgrades would report to.
class CallbackProbe : public RDA_Sqlite {
 public:
  // statusCallback_ is a member inherited from the back end, which a subclass can read where a
  // test cannot.
  RepositoryStatusCallback* statusCallback() const { return statusCallback_; }
};

// Answers false to each status question, the opposite of what the built-in callback is expected to
// answer, so the two can be told apart by their behaviour.
class StopCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return false; }
  void trace(const ZrbString&) override {}
};

TEST(RdaFactoryTest, StatusQuestionsGoToTheGivenCallbackOrToOneThatAlwaysGoesOn) {
  TempDir dir;
  StopCallback stop;
  const struct {
    const char* what;
    RepositoryStatusCallback* given;
    bool goesOn;
  } cases[] = {{"none given", nullptr, true}, {"the host's", &stop, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The smart pointer on the next line takes over the probe, and the raw pointer is kept only to
    // reach the probe's own method. It is valid as long as dataAccess lives.
    auto* probe = new CallbackProbe();
    ReposDataAccessPtr dataAccess(probe);
    ASSERT_TRUE(
        probe->init(ZrbString(dir.file(std::string(c.what) + ".db")), ZrbString(""), true, c.given))
        << probe->getLastError().str();
    ASSERT_NE(probe->statusCallback(), nullptr);
    // When no callback was given, the pointer only has to be non-null and its identity is not
    // checked. The status answer below then shows that the substitute goes on.
    if (c.given != nullptr) {
      EXPECT_EQ(probe->statusCallback(), c.given);
    }
    EXPECT_EQ(probe->statusCallback()->status(ZrbString("Creating table JOB")), c.goesOn);
  }
}

// Two texts are kept apart here: getErrorMessage returns the same general RL1584 text throughout,
// while getLastError holds the reason of the latest operation and is emptied by one that succeeds.
TEST_F(RdaSqliteTest, GeneralTextStaysFixedWhileLastErrorFollowsEachOperation) {
  const std::string general = dataAccess_->getErrorMessage().str();
  EXPECT_THAT(general, StartsWith("RL1584:"));

  LogCapture capture;
  EXPECT_EQ(dataAccess_->paramSelect("SELECT * FROM NO_SUCH_TABLE"), nullptr);
  EXPECT_EQ(dataAccess_->getErrorMessage().str(), general);
  const std::string reason = lastError();
  EXPECT_THAT(reason, HasSubstr("NO_SUCH_TABLE"));
  EXPECT_TRUE(capture.contains("NO_SUCH_TABLE", ZR_LOG_ERROR)) << "the reason is logged";

  EXPECT_TRUE(insertRow(1));
  EXPECT_TRUE(dataAccess_->getLastError().isEmpty()) << "a clean start clears the reason";
  EXPECT_EQ(dataAccess_->getErrorMessage().str(), general);
}

TEST_F(RdaSqliteTest, ConstantAnswersOfTheFile) {
  ZrbString prefix("unchanged");
  EXPECT_TRUE(dataAccess_->getPrefix(false, &prefix, nullptr));
  EXPECT_EQ(prefix.str(), "");
  // Both output pointers may be null, in which case the call still reports success.
  EXPECT_TRUE(dataAccess_->getPrefix(true, nullptr, nullptr));
  EXPECT_EQ(dataAccess_->getSchema().str(), "");
  EXPECT_EQ(dataAccess_->getIdentifierQuote().str(), "");
  EXPECT_EQ(dataAccess_->getMaxTextLength(), 65536);
  EXPECT_FALSE(dataAccess_->needsJoinParentheses());
  EXPECT_TRUE(dataAccess_->isSupportedDatabase());
  EXPECT_TRUE(dataAccess_->isConnectionType3());
  EXPECT_EQ(dataAccess_->getDacConnection(), nullptr);
  EXPECT_FALSE(dataAccess_->isBulkLoadAvailable());

  // An index of -1 adds no number, while 12 turns FRQDST into FRQDST12. Qualified names are put in
  // double quotes, and a quote inside the key is doubled, so ODD"KEY becomes "ODD""KEY".
  const struct {
    const char* key;
    bool qualified;
    int index;
    const char* name;
  } names[] = {
      {"UCURID", true, -1, "\"UCURID\""},
      {"FRQDST", false, 12, "FRQDST12"},
      {"FRQDST", true, 3, "\"FRQDST3\""},
      {"ODD\"KEY", true, -1, "\"ODD\"\"KEY\""},
  };
  for (const auto& name : names) {
    EXPECT_EQ(dataAccess_->getTableName(name.key, name.qualified, name.index).str(), name.name);
  }
  // The given text goes between "idx" and the number: "_cpd" and 7 give idx_cpd7.
  EXPECT_EQ(dataAccess_->getIndexName(7, ZrbString("_cpd")).str(), "idx_cpd7");
}

// An unknown key yields a bare "*", even when an alias is given, so the alias is not put in front
// of the star. For a known key the alias is repeated before each column.
TEST_F(RdaSqliteTest, ColumnListsComeFromTheCataloguesInOrder) {
  EXPECT_EQ(dataAccess_->getColumnList("UCURID").str(), "NI_KEY, NI_VAL");
  EXPECT_EQ(dataAccess_->getColumnList("UCURID", "u").str(), "u.NI_KEY, u.NI_VAL");
  EXPECT_EQ(dataAccess_->getColumnList("ucurid").str(), "*") << "table keys compare exactly";
  EXPECT_EQ(dataAccess_->getColumnList("NO_SUCH").str(), "*");
  EXPECT_EQ(dataAccess_->getColumnList("NO_SUCH", "x").str(), "*");
  EXPECT_THAT(dataAccess_->getColumnList("NCOALO", "n").str(),
              StartsWith("n.LO_ID, n.BUSNAME, n.ADDR"));

  // The metric placeholder row of the field table stands for its 24 metric columns.
  const std::string fields = dataAccess_->getColumnList("FLD", "f").str();
  EXPECT_THAT(fields, HasSubstr("f.FLD_ID, "));
  EXPECT_THAT(fields, HasSubstr("f.MET_0, f.MET_1, "));
  EXPECT_THAT(fields, HasSubstr("f.MET_23"));
  // A placeholder row that was not expanded could leave a null column name in the list, which this
  // check would catch.
  EXPECT_THAT(fields, ::testing::Not(HasSubstr("null")));
}

// The UUID has to come from the row whose I_TYPE is ZRREPOSITORY. A missing table and a table
// without that row both give an empty string and not an error.
TEST_F(RdaSqliteTest, RepositoryUuidIsTheIdentityRowOfInfo) {
  EXPECT_EQ(dataAccess_->getRepositoryUUID().str(), "") << "no INFO table";
  ASSERT_TRUE(
      dataAccess_->paramExec("CREATE TABLE INFO (I_TYPE VARCHAR, I_UUID VARCHAR)", nullptr));
  // This row carries a UUID under another type, so a lookup that simply took the first row of INFO
  // would return the wrong value and fail the next check.
  const ZrbDatavar setType("TABLESET"), setUuid("not-the-repository");
  ASSERT_TRUE(
      dataAccess_->paramExec("INSERT INTO INFO VALUES (?, ?)", nullptr, {setType, setUuid}));
  EXPECT_EQ(dataAccess_->getRepositoryUUID().str(), "") << "no repository row";
  const ZrbDatavar type("ZRREPOSITORY"), uuid("0f8e2d3c-uuid");
  ASSERT_TRUE(dataAccess_->paramExec("INSERT INTO INFO VALUES (?, ?)", nullptr, {type, uuid}));
  EXPECT_EQ(dataAccess_->getRepositoryUUID().str(), "0f8e2d3c-uuid");
}

TEST_F(RdaSqliteTest, TextsBelowTheLimitStayInlineAndPlainTextsAreNoReference) {
  // 65535 bytes and the terminating NUL fit the file's limit: no chunk table is needed.
  const ZrbString text(std::string(65535, 'x'));
  ZrbString stored, expanded, error;
  ASSERT_TRUE(dataAccess_->writeBigString(text, &stored, &error)) << error.str();
  EXPECT_EQ(stored, text);
  // Reading a text that is no reference returns false with RL57, yet the output still receives the
  // text itself, so a caller can go on with the value.
  EXPECT_FALSE(dataAccess_->readBigString(text, &expanded, &error));
  EXPECT_EQ(expanded, text);
  EXPECT_THAT(error.str(), StartsWith("RL57:"));
}

// The ids come from one rising counter, so creation order shows in them: the data access comes
// first, then the cursor, then the statement. Creating the last two in the other order would break
// the second comparison.
TEST_F(RdaSqliteTest, CursorsAndStatementsTakeTheirIdsFromTheOneCounter) {
  const int own = frameOf(*dataAccess_).getInstanceId();
  ReposCursorPtr cursor(dataAccess_->paramSelect("SELECT I FROM T"));
  ReposStatementPtr statement(dataAccess_->prepareStatement("SELECT S FROM T"));
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(statement, nullptr);
  const int cursorId = dynamic_cast<RDA_BaseCursorImpl&>(*cursor).getCursorId();
  const int statementId = dynamic_cast<RDA_BaseStatementImpl&>(*statement).getStatementId();
  EXPECT_GT(cursorId, own);
  EXPECT_GT(statementId, cursorId);
}

// Runs a fixed series of calls with tracing on, builds the lines they should leave, and compares
// only afterwards. The tags tie each line to its object, for example REPO5_CURS6 for cursor 6 of
// data access 5.
TEST_F(RdaSqliteTest, TraceLinesNameTheObjectAndTheOperation) {
  const std::string repo = "REPO" + std::to_string(frameOf(*dataAccess_).getInstanceId());
  const std::string insert = "INSERT INTO T (I) VALUES (?)";
  const std::string select = "SELECT I FROM T WHERE I = ?";
  const ZrbDatavar one(1);
  // Each entry pairs the full text of a line with its level: 1 for single operations and 2 for the
  // creation of a cursor or statement.
  std::vector<std::pair<std::string, int>> expected;
  LogCapture capture;
  {
    ScopedConfig config{{"LOG/LEVEL/ZR.Repos.ReposAdmin.RDA", "1"}};
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {one}));
    int count = 0;
    ASSERT_TRUE(dataAccess_->paramSingleton("SELECT COUNT(*) FROM T", &count));
    expected.insert(
        expected.end(),
        {{"RDA_Sqlite::paramExec_INT [" + repo + "] sql [" + insert + "]", 1},
         {"RDA_Sqlite::setParameter_INT [" + repo + "] sql [" + insert + "]", 1},
         {"RDA_Sqlite::paramSingleton_INT [" + repo + "] sql [SELECT COUNT(*) FROM T]", 1}});

    ReposCursorPtr cursor(dataAccess_->paramSelect(select, {one}));
    ASSERT_NE(cursor, nullptr);
    const std::string cursorTag =
        repo + "_CURS" + std::to_string(dynamic_cast<RDA_BaseCursorImpl&>(*cursor).getCursorId());
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    cursor->getNumCols();
    cursor->getColName(0);
    cursor->getString(0);
    cursor->cacheAll();
    // Dropping the cursor here, while the trace level is still in force, produces the release line
    // that is expected below.
    cursor.reset();
    expected.insert(expected.end(),
                    {{"RDA_Sqlite::paramSelect_INT [" + repo + "] sql [" + select + "]", 1},
                     {"RDA_SqliteCursor [" + cursorTag + "] sql [" + select + "]", 2}});
    // getValue_INT is in the list although the test never calls it by name. It is traced as part
    // of reading values from the live row.
    for (const char* operation : {"next_INT", "getNumCols_INT", "getColName_INT", "getString_INT",
                                  "getValue_INT", "cacheAll_INT", "release"}) {
      expected.emplace_back(std::string("RDA_SqliteCursor::") + operation + " [" + cursorTag + "]",
                            1);
    }

    ReposStatementPtr statement(dataAccess_->prepareStatement(select));
    ASSERT_NE(statement, nullptr);
    const std::string statementTag =
        repo + "_STMT" +
        std::to_string(dynamic_cast<RDA_BaseStatementImpl&>(*statement).getStatementId());
    statement->setParameterInfo(0, ZRB_TYPE_INTEGER, 0);
    ASSERT_TRUE(statement->setParameter(0, &one));
    statement->getErrorMessage();
    ASSERT_TRUE(statement->execute());
    ASSERT_TRUE(statement->setParameter(0, &one));
    ReposCursorPtr selected(statement->select());
    ASSERT_NE(selected, nullptr);
    // The statement is released while the cursor selected from it is still held, and its release
    // line has to be written before the configuration block ends.
    statement.reset();
    expected.emplace_back("RDA_SqliteStatement [" + statementTag + "] sql [" + select + "]", 2);
    for (const char* operation : {"setParameterInfo_INT", "setParameter_INT", "getErrorMessage_INT",
                                  "execute_INT", "select_INT", "release_INT"}) {
      expected.emplace_back(
          std::string("RDA_SqliteStatement::") + operation + " [" + statementTag + "]", 1);
    }
  }
  const std::vector<LogRecord> records = capture.records();
  // A matching record anywhere in the capture is enough, so neither the order of the lines nor
  // additional records matter. Text, level and logger name must all agree.
  for (const auto& [text, level] : expected) {
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const LogRecord& record) {
      return record.text == text && record.level == level &&
             record.logger == "ZR.Repos.ReposAdmin.RDA";
    })) << text;
  }

  // One level up only the creation lines are written.
  ScopedConfig config{{"LOG/LEVEL/ZR.Repos.ReposAdmin.RDA", "2"}};
  // Clearing removes the level 1 records of the first part, which would otherwise make the check
  // for no detail records fail.
  capture.clear();
  ReposCursorPtr cursor(dataAccess_->paramSelect(select, {one}));
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_TRUE(capture.hasPrefix("RDA_SqliteCursor [" + repo + "_CURS", ZR_LOG_INFO));
  EXPECT_TRUE(capture.atLevel(ZR_LOG_DETAIL).empty());

  const std::string file = dir_.file("traced.db");
  ZrbString error;
  ReposDataAccessPtr traced(createSqliteRepositoryDataAccess(file, nullptr, &error));
  ASSERT_NE(traced, nullptr) << error.str();
  const std::string tracedRepo = "REPO" + std::to_string(frameOf(*traced).getInstanceId());
  // The file is new, so both the general init step and the creation step must be traced, each with
  // the tag of the new data access and the path.
  for (const char* step : {"init_INT", "init_create"}) {
    EXPECT_TRUE(capture.hasPrefix(
        std::string("RDA_Sqlite::") + step + " [" + tracedRepo + "] file [" + file + "]",
        ZR_LOG_INFO))
        << step;
  }
}

// The readers of a live row trace each read of a number, whichever way it is read: an integer
// and a real column, each read as an integer, a real and a NULL test.
TEST_F(RdaSqliteTest, EveryReadOfANumberInALiveRowIsTracedOnce) {
  ASSERT_TRUE(dataAccess_->paramExec("CREATE TABLE R (I INTEGER, D FLOAT)", nullptr));
  ASSERT_TRUE(dataAccess_->paramExec("INSERT INTO R (I, D) VALUES (?, ?)", nullptr, {7, 2.5}));
  LogCapture capture;
  ScopedConfig config{{"LOG/LEVEL/ZR.Repos.ReposAdmin.RDA", "1"}};
  ReposCursorPtr cursor(dataAccess_->paramSelect("SELECT I, D FROM R"));
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  // Records from opening the cursor and stepping to the row are dropped, so that only the six
  // reads below are counted.
  capture.clear();
  EXPECT_EQ(cursor->getInt(0), 7);
  EXPECT_EQ(cursor->getDouble(0), 7.0);
  EXPECT_FALSE(cursor->isNull(0));
  // The expected value comes from ZrbDatavar's own conversion, so the test requires the live row
  // to convert 2.5 as that class does without fixing the result itself.
  EXPECT_EQ(cursor->getInt(1), ZrbDatavar(2.5).asInt());
  EXPECT_EQ(cursor->getDouble(1), 2.5);
  EXPECT_FALSE(cursor->isNull(1));
  const std::vector<LogRecord> records = capture.atLevel(ZR_LOG_DETAIL);
  const auto reads = std::count_if(records.begin(), records.end(), [](const LogRecord& record) {
    return record.text.starts_with("RDA_SqliteCursor::getValue_INT [");
  });
  // Two columns with three reads each make 2 * 3 = 6. A higher count would mean that one read is
  // traced twice, a lower one that some kind of read bypasses the trace.
  EXPECT_EQ(reads, 6);
}

// BASE/VALTORIN: missing, empty or reading as false switches locking off with one warning.
struct LockingCase {
  const char* what;
  const char* value;  // null: the key is masked
  bool enabled;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's label instead
// of the raw bytes of the struct.
void PrintTo(const LockingCase& c, std::ostream* out) { *out << c.what; }

class RdaLockingSwitchTest : public ::testing::TestWithParam<LockingCase> {};

// The setting must be in place before the factory runs, because the decision is made at init. A
// later operation must neither change it nor repeat the warning.
TEST_P(RdaLockingSwitchTest, DecidesLockingOncePerDataAccess) {
  const LockingCase& param = GetParam();
  ScopedConfig config;
  // A null value masks the key so that it counts as missing, which is a different case from a key
  // that is present with an empty value.
  if (param.value == nullptr) {
    config.mask("BASE/VALTORIN");
  } else {
    config.set("BASE/VALTORIN", param.value);
  }
  TempDir dir;
  LogCapture capture;
  ZrbString error;
  ReposDataAccessPtr dataAccess(
      createSqliteRepositoryDataAccess(dir.file("a.db"), nullptr, &error));
  ASSERT_NE(dataAccess, nullptr) << error.str();
  EXPECT_EQ(frameOf(*dataAccess).isLockingEnabled(), param.enabled);
  // Enabled locking must leave no warning and disabled locking exactly one, so a warning that is
  // repeated fails as well.
  EXPECT_EQ(capture.containing(kLockDisabled, ZR_LOG_WARNING).size(), param.enabled ? 0u : 1u);
  EXPECT_TRUE(dataAccess->paramExec("CREATE TABLE X (A INTEGER)", nullptr));
  EXPECT_EQ(capture.containing(kLockDisabled).size(), param.enabled ? 0u : 1u)
      << "decided once, at init";
}

INSTANTIATE_TEST_SUITE_P(
    Values, RdaLockingSwitchTest,
    ::testing::Values(LockingCase{"unset", nullptr, false}, LockingCase{"empty", "", false},
                      LockingCase{"false", "false", false}, LockingCase{"no", " No ", false},
                      LockingCase{"zero", "0", false}, LockingCase{"true", "true", true},
                      LockingCase{"one", "1", true}, LockingCase{"not a boolean", "maybe", true}),
    [](const ::testing::TestParamInfo<LockingCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "not a boolean"
      // becomes not_a_boolean. The names must also stay distinct within the suite.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// A data access that notes whether two threads were ever inside the back end at once.
class OverlapProbe : public RDA_Sqlite {
 public:
  bool overlapped() const { return overlapped_; }

 protected:
  RDA_BaseStatementImpl* newStatement_INT(const ZrbString& sql) override {
    // fetch_add returns the count from before the call, so anything but 0 means that another
    // thread is already between here and the fetch_sub. The flag is never reset, so a single
    // overlap is enough to be noticed.
    if (inside_.fetch_add(1) != 0) overlapped_ = true;
    // Giving up the processor while counted as inside makes an overlap more likely to show if the
    // lock does not keep the others out.
    std::this_thread::yield();
    RDA_BaseStatementImpl* result = RDA_Sqlite::newStatement_INT(sql);
    inside_.fetch_sub(1);
    return result;
  }

 private:
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
};

// Four threads insert through one data access, and each insert is expected to pass through the
// probe's newStatement_INT. The probe watches for overlap, while the row count shows that no
// insert was lost.
TEST(RdaLockTest, ThreadsNeverOverlapInsideTheBackEnd) {
  TempDir dir;
  LogCapture capture;
  auto* probe = new OverlapProbe();
  ReposDataAccessPtr dataAccess(probe);
  ASSERT_TRUE(probe->init(ZrbString(dir.file("threads.db")), ZrbString(""), true, nullptr))
      << probe->getLastError().str();
  // SQLite then no longer waits for the disk after each commit, which keeps the many single-row
  // inserts fast. Durability does not matter for a temporary file.
  ASSERT_TRUE(dataAccess->paramExec("PRAGMA synchronous = OFF", nullptr));
  ASSERT_TRUE(dataAccess->paramExec("CREATE TABLE T (THREAD INTEGER, N INTEGER)", nullptr));

  constexpr int kThreads = 4;
  constexpr int kRowsPerThread = 100;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop changes t while the threads run. Everything
    // else is captured by reference and outlives the threads, which are joined before the function
    // reads the results.
    threads.emplace_back([&, t] {
      const ZrbDatavar thread(t);
      for (int n = 0; n < kRowsPerThread; ++n) {
        const ZrbDatavar row(n);
        if (!dataAccess->paramExec("INSERT INTO T VALUES (?, ?)", nullptr, {thread, row})) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(probe->overlapped());
  int rows = 0;
  ASSERT_TRUE(dataAccess->paramSingleton("SELECT COUNT(*) FROM T", &rows));
  // All 4 * 100 = 400 rows must have arrived.
  EXPECT_EQ(rows, kThreads * kRowsPerThread);
  EXPECT_TRUE(capture.containing("deadlock").empty()) << "the trace is off at the default level";
}

TEST_F(RdaSqliteTest, TraceNamesTheHolderAWaitingCallerMeets) {
  ScopedConfig config{{kLockTraceLevelKey, "1"}};
  LogCapture capture;
  RDA_BaseImpl& frame = frameOf(*dataAccess_);
  ASSERT_TRUE(frame.isLockingEnabled());

  // Operations one after another never meet a holder.
  ASSERT_TRUE(insertRow(1));
  ASSERT_TRUE(insertRow(2));
  EXPECT_FALSE(capture.contains("potential deadlock"));

  // The name and number given here form the holder's tag, so the waiting thread's record must name
  // [TEST4242].
  frame.acquireLock("TEST", 4242);
  // This insert blocks on the lock held by the main thread, so it can finish only after
  // releaseLock below.
  std::thread waiter([&] { EXPECT_TRUE(insertRow(4)); });
  // Waiting for the record ensures that the other thread has reached the lock before the row count
  // is checked. Without it the count could be 2 simply because the thread had not started yet.
  EXPECT_TRUE(waitForRecord(capture, "potential deadlock with [TEST4242]"));
  EXPECT_EQ(committedRows(), 2) << "the waiting insert has not run";
  // The lock is recursive: a host callback run under it may call back on the same thread.
  EXPECT_TRUE(insertRow(3));
  // One release matches the one acquireLock above. The insert made under the lock has already
  // given back its own level, so the waiter can now proceed.
  frame.releaseLock();
  waiter.join();

  EXPECT_TRUE(capture.contains("no deadlock, freed by [", ZR_LOG_DETAIL));
  const std::vector<LogRecord> requests = capture.containing("lock requested by [REPO");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().logger, "ZR.Repos.ReposAdmin.RDA.LockTrace");
  // The two first rows, the one inserted under the lock and the one from the waiting thread make
  // four.
  EXPECT_EQ(committedRows(), 4);
}

TEST(RdaLockTest, WithLockingOffAnotherThreadIsNotHeldBack) {
  ScopedConfig config{{"BASE/VALTORIN", "false"}};
  TempDir dir;
  ZrbString error;
  ReposDataAccessPtr dataAccess(
      createSqliteRepositoryDataAccess(dir.file("a.db"), nullptr, &error));
  ASSERT_NE(dataAccess, nullptr) << error.str();
  RDA_BaseImpl& frame = frameOf(*dataAccess);
  frame.acquireLock("TEST", 1);
  // The async policy forces a separate thread. A deferred call would run only on get, and wait_for
  // would then never report it as ready.
  auto other = std::async(std::launch::async, [&] {
    return dataAccess->paramExec("CREATE TABLE X (A INTEGER)", nullptr);
  });
  // The result is stored and not asserted at once, so the lock is released in any case. If the
  // other thread were blocked, returning earlier would hang in the future's destructor, which
  // waits for the task.
  const bool finished = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  frame.releaseLock();
  EXPECT_TRUE(finished) << "the other thread waited for a lock that should not exist";
  EXPECT_TRUE(other.get());
}

}  // namespace
