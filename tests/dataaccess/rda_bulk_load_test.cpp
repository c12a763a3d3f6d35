// Bulk load through the data access: on a SQLite file (one reused INSERT), on PostgreSQL through
// the COPY loader, and on PostgreSQL with the loader turned off (the connection's INSERT batches).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/rda_long_text.h"
#include "platform/log/zr_log.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// One set-up the suite runs on. extraKeys goes into the connection settings, so one engine can
// appear twice with different behaviour, as PostgreSQL does here.
struct BulkEngine {
  const char* name;
  RdaEngine engine;
  const char* extraKeys;
  bool loaderOffered;  // isBulkLoadAvailable
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would show as raw bytes.
void PrintTo(const BulkEngine& engine, std::ostream* out) { *out << engine.name; }

// The database suite at the end picks entries 2 and 3 by index, so inserting an engine before them
// changes what that suite runs on.
constexpr BulkEngine kBulkEngines[] = {
    {"SqliteFile", RdaEngine::kSqliteFile, "", false},
    {"DacSqlite", RdaEngine::kDacSqlite, "", false},
    {"Postgres", RdaEngine::kDacPostgres, "", true},
    {"PostgresWithoutLoader", RdaEngine::kDacPostgres, "BULKLOAD=FALSE", false},
};

ReposColumnInfo column(const char* name) { return ReposColumnInfo{ZrbString(name), 0, 0, false}; }

// A frequency table FRQDST5 of the data access's owner and prefix, with FLD_ID required.
class RdaBulkLoadTest : public ::testing::TestWithParam<BulkEngine> {
 public:
  // A fatal failure in SetUp keeps GoogleTest from running the test body, which is why the tests
  // use dataAccess_ without checking it.
  void SetUp() override {
    place_ = RdaTestPlace::openForTest(GetParam().engine);
    if (place_ == nullptr) return;
    ZrbString error;
    dataAccess_ = place_->connect(GetParam().extraKeys, "PX", &error);
    ASSERT_NE(dataAccess_, nullptr) << error.str();
    std::string failure;
    // BIGSTR takes the chunks of long texts, which some tests load and one counts.
    ASSERT_TRUE(createCatalogTables(*dataAccess_, {"UCURID", "BIGSTR", "KEYVAL"}, &failure))
        << failure;
    ASSERT_TRUE(createFrequencyTable(dataAccess_->getTableName("FRQDST", true, 5).str()));
  }

  // Takes the full name, so that a table of the same shape can also be made in another schema. NOT
  // NULL on FLD_ID gives the tests a simple way to have a row refused by the engine: a null id.
  bool createFrequencyTable(const std::string& qualifiedName) {
    // PostgreSQL needs BIGINT because the tests load counts such as 5000000001, beyond its 32-bit
    // INTEGER; a SQLite INTEGER holds 64 bits as it is.
    const bool database = place_->isDac() && place_->engine() == RdaEngine::kDacPostgres;
    const std::string sql = "CREATE TABLE " + qualifiedName + " (FLD_ID INTEGER NOT NULL, FR_VAL " +
                            (database ? "VARCHAR(255)" : "VARCHAR") + ", FR_MC " +
                            (database ? "BIGINT" : "INTEGER") + ", FR_CNT " +
                            (database ? "BIGINT" : "INTEGER") + ")";
    const bool made = dataAccess_->paramExec(ZrbString(sql), nullptr);
    EXPECT_TRUE(made) << sql << ": " << lastError();
    return made;
  }

  // The bare name is for bulkLoadBegin, which has to find the owner's schema itself; the qualified
  // one is for SQL written in the tests.
  std::string frequencyTable() { return dataAccess_->getTableName("FRQDST", false, 5).str(); }
  std::string qualified() { return dataAccess_->getTableName("FRQDST", true, 5).str(); }

  // With the default of two rows a batch, a load of three rows has one full batch and one row left
  // over for bulkLoadEnd. The column list is passed by address and, being a member, lives through
  // the whole load.
  bool begin(int batchSize = 2) {
    return dataAccess_->bulkLoadBegin(batchSize, ZrbString(frequencyTable()), &columns_);
  }

  // FR_CNT is three times FR_MC, so swapped columns show in what is stored: a count of 2 gives
  // "2|6" at the end of the line. A null value is loaded as a NULL of string type, not as an empty
  // text.
  bool row(int field, const char* value, int64_t count) {
    const ZrbDatavar id(field),
        text = value == nullptr ? ZrbDatavar::nullOf(ZRB_TYPE_STRING) : ZrbDatavar(value);
    const ZrbDatavar mc(count), cnt(count * 3);
    return dataAccess_->bulkLoadRow({id, text, mc, cnt});
  }

  // Rows of the table as "FLD_ID|FR_VAL|FR_MC|FR_CNT", by FLD_ID.
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    // The cursor expands long-text references, so the lines show texts as they were loaded, not
    // what the column holds.
    ReposDataAccessCursor* cursor = dataAccess_->paramSelect(
        ZrbString("SELECT FLD_ID, FR_VAL, FR_MC, FR_CNT FROM " + qualified() + " ORDER BY FLD_ID"));
    EXPECT_NE(cursor, nullptr) << lastError();
    if (cursor == nullptr) return out;
    while (cursor->next() == kReposCursorRow) {
      std::string line;
      for (int c = 0; c < 4; ++c) {
        if (c > 0) line += '|';
        // NULL is spelled out to keep it apart from an empty text: "2|NULL|-7|-21" against
        // "2||-7|-21".
        line += cursor->isNull(c) ? "NULL" : cursor->getValue(c).asString().str();
      }
      out.push_back(std::move(line));
    }
    cursor->release();
    return out;
  }

  std::string lastError() { return dataAccess_->getLastError().str(); }

  std::unique_ptr<RdaTestPlace> place_;
  ReposDataAccessPtr dataAccess_;
  std::vector<ReposColumnInfo> columns_ = {column("FLD_ID"), column("FR_VAL"), column("FR_MC"),
                                           column("FR_CNT")};
};

TEST_P(RdaBulkLoadTest, RowsAreStoredWhenTheLoadCommits) {
  EXPECT_EQ(dataAccess_->isBulkLoadAvailable(), GetParam().loaderOffered);
  ASSERT_TRUE(begin()) << lastError();
  // Neither 5000000001 nor its triple fits in 32 bits, so a narrowing on the way to the table
  // would change the stored line.
  ASSERT_TRUE(row(1, "alpha", 5'000'000'001)) << lastError();
  // A short row is refused and the load goes on with the next one.
  const ZrbDatavar two(2);
  EXPECT_FALSE(dataAccess_->bulkLoadRow({two}));
  EXPECT_EQ(lastError(), "Num of insert values doesn't match column count");
  ASSERT_TRUE(row(2, nullptr, -7)) << lastError();
  // Tab and backslash have a meaning in COPY's text format and the quote in its CSV format, so a
  // loader that did not escape them would store another text or fail.
  ASSERT_TRUE(row(3, "tab\there \"quoted\" back\\slash", 0)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
  // The load opened this transaction itself, so its end closes it; compare the nested load further
  // down.
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_EQ(stored(), (std::vector<std::string>{
                          "1|alpha|5000000001|15000000003",
                          "2|NULL|-7|-21",
                          "3|tab\there \"quoted\" back\\slash|0|0",
                      }));
  // The load is over.
  EXPECT_FALSE(row(4, "late", 1));
  EXPECT_EQ(lastError(), "Bulk load not initialized");
  EXPECT_FALSE(dataAccess_->bulkLoadEnd(true));
  EXPECT_EQ(lastError(), "Bulk load not initialized");
}

// Every way a load ends other than a commit keeps its rows out of the table, also rows of batches
// the loader had already written.
TEST_P(RdaBulkLoadTest, ALoadEndedWithoutCommitStoresNothing) {
  struct Case {
    const char* name;
    bool endsWithRowFailure;  // the last row fails; the load is gone
    // Does the last step and returns 1 if it succeeded. The lambdas capture nothing, so they
    // convert to this plain pointer and reach the fixture through their argument; that works
    // because its members are public, as protected ones are out of reach through a reference to
    // the base class.
    int (*finish)(RdaBulkLoadTest&);
  };
  auto rowsOfThree = [](RdaBulkLoadTest& t) {
    for (int field = 1; field <= 3; ++field) {
      if (!t.row(field, "x", field)) return false;
    }
    return true;
  };
  const Case cases[] = {
      {"end without commit", false,
       [](RdaBulkLoadTest& t) { return t.dataAccess_->bulkLoadEnd(false) ? 1 : 0; }},
      {"a row the engine refuses", true,
       [](RdaBulkLoadTest& t) {
         // The null id breaks the NOT NULL of FLD_ID.
         const ZrbDatavar id = ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), mc(1);
         const ZrbDatavar value("v");
         // With a batch of one row the refusal comes with the row itself.
         return t.dataAccess_->bulkLoadRow({id, value, mc, mc}) ? 1 : 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One row a batch means that the three rows are not just waiting in a buffer when the load
    // ends: they have to be undone.
    ASSERT_TRUE(begin(1)) << lastError();
    ASSERT_TRUE(rowsOfThree(*this)) << lastError();
    const int result = c.finish(*this);
    EXPECT_EQ(result, c.endsWithRowFailure ? 0 : 1);
    if (c.endsWithRowFailure) {
      // Checked before the next call, which replaces the engine's reason with its own message.
      EXPECT_FALSE(lastError().empty());
      EXPECT_FALSE(row(4, "after", 1));
      EXPECT_EQ(lastError(), "Bulk load not initialized");
      EXPECT_FALSE(dataAccess_->bulkLoadEnd(true));
    }
    EXPECT_FALSE(dataAccess_->inTransaction());
    // The table is empty again after each case, so the cases can share it.
    EXPECT_TRUE(stored().empty());
  }
}

// A loaded text that begins as a reference does is kept as a long text, as a bound one is: each
// reads back as loaded, never as the text stored under the id it names.
TEST_P(RdaBulkLoadTest, TextsThatBeginAsAReferenceLoadAsWritten) {
  ZrbString secret;
  // A text of 70000 characters goes to long-text storage and secret receives its reference. Loaded
  // as data, that reference is the hardest case: if it were stored as it stands, reading it would
  // give the 70000 characters.
  ASSERT_TRUE(dataAccess_->writeBigString(ZrbString(std::string(70000, 's')), &secret, nullptr))
      << lastError();
  ASSERT_TRUE(secret.startsWith("_~_zorvanexRef_")) << secret.str();
  // The bare prefix, the prefix with a tail, a reference to a stored text, and one that carries an
  // id written by hand.
  const std::vector<std::string> texts = {"_~_zorvanexRef_", "_~_zorvanexRef_x", secret.str(),
                                          "_~_zorvanexRef_424242_~_"};
  ASSERT_TRUE(begin()) << lastError();
  int field = 0;
  for (const std::string& text : texts) ASSERT_TRUE(row(++field, text.c_str(), 1)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
  std::vector<std::string> expected;
  field = 0;
  for (const std::string& text : texts) {
    expected.push_back(std::to_string(++field) + "|" + text + "|1|3");
  }
  EXPECT_EQ(stored(), expected);
  // Each column holds a reference of its own (a leading character keeps the cursor from
  // expanding it).
  ReposCursorPtr columns(dataAccess_->paramSelect(
      ZrbString("SELECT 'x' || FR_VAL FROM " + qualified() + " ORDER BY FLD_ID")));
  ASSERT_NE(columns, nullptr) << lastError();
  for (const std::string& text : texts) {
    ASSERT_EQ(columns->next(), kReposCursorRow);
    // Drops the 'x' that the query put in front.
    const std::string held = columns->getString(0).str().substr(1);
    int id = 0;
    // The column must hold a reference, yet not the loaded one: the loaded text is itself stored
    // as a long text under another id, and expanding once gives it back.
    EXPECT_TRUE(rdaParseLongTextReference(held, &id)) << text << ": " << held;
    EXPECT_NE(held, secret.str());
  }
}

TEST_P(RdaBulkLoadTest, ARefusedFinishStoresNothingAndSaysWhy) {
  // Two rows do not fill a batch of 100, so a loader can hold both until the end and the refusal
  // may come as late as bulkLoadEnd.
  ASSERT_TRUE(begin(100)) << lastError();
  ASSERT_TRUE(row(1, "kept back", 1)) << lastError();
  const ZrbDatavar id = ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), mc(1), value("v");
  // The file refuses the row at once; a loader holding the row refuses it when it writes.
  if (dataAccess_->bulkLoadRow({id, value, mc, mc})) {
    // Reached where the bad row was accepted at first; the end must then report the failure
    // instead of a commit.
    EXPECT_FALSE(dataAccess_->bulkLoadEnd(true));
    EXPECT_FALSE(lastError().empty());
  }
  // On both paths the refusal takes the good first row with it.
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_TRUE(stored().empty());
}

TEST_P(RdaBulkLoadTest, ASecondBeginDiscardsTheOpenLoad) {
  // With one row a batch the first row has already been passed on when the second begin comes, so
  // discarding the load means undoing it.
  ASSERT_TRUE(begin(1)) << lastError();
  ASSERT_TRUE(row(1, "first load", 1)) << lastError();
  // Created after the first begin, so the warning it finds comes from the second one. That begin
  // still succeeds: an open load is reported, not treated as an error.
  LogCapture log;
  ASSERT_TRUE(begin(1)) << lastError();
  EXPECT_TRUE(log.contains("bulk load was still open", ZR_LOG_WARNING));
  ASSERT_TRUE(row(2, "second load", 2)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
  EXPECT_EQ(stored(), std::vector<std::string>{"2|second load|2|6"});
}

TEST_P(RdaBulkLoadTest, NamesThatAreNoIdentifiersAreRefused) {
  struct Case {
    // Null stands for the proper table name, which leaves the column as the sole reason for the
    // refusal.
    const char* table;
    const char* column;
  } cases[] = {
      {"FRQ;DROP", "FLD_ID"}, {"A.B.C", "FLD_ID"},  {".FRQDST5", "FLD_ID"},
      {nullptr, "FLD ID"},    {nullptr, "FLD\"ID"}, {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table == nullptr ? "" : c.table) + "/" + c.column);
    // The bad column comes second, so checking just the first name of the list would let it
    // through.
    std::vector<ReposColumnInfo> columns = {column("FR_VAL"), column(c.column)};
    const ZrbString table(c.table == nullptr ? frequencyTable() : std::string(c.table));
    EXPECT_FALSE(dataAccess_->bulkLoadBegin(10, table, &columns));
    EXPECT_TRUE(lastError().starts_with("RL1361:")) << lastError();
    // A refused begin must leave nothing behind: no open transaction, and no load that would take
    // the next row.
    EXPECT_FALSE(dataAccess_->inTransaction());
    EXPECT_FALSE(row(1, "x", 1));
  }
  std::vector<ReposColumnInfo> none;
  // An empty list is refused with a message of its own, without the RL1361 code that bad names
  // get.
  EXPECT_FALSE(dataAccess_->bulkLoadBegin(10, ZrbString(frequencyTable()), &none));
  EXPECT_EQ(lastError(), "Invalid bulk load column list");
  EXPECT_FALSE(dataAccess_->bulkLoadBegin(10, ZrbString(frequencyTable()), nullptr));
  EXPECT_FALSE(dataAccess_->inTransaction());
}

TEST_P(RdaBulkLoadTest, ALoadNestedInATransactionGoesWithIt) {
  ASSERT_TRUE(dataAccess_->beginTransaction(true, nullptr)) << lastError();
  ASSERT_TRUE(begin()) << lastError();
  ASSERT_TRUE(row(1, "inside", 1)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
  // Inside an outer transaction, ending the load with commit settles nothing yet. The outer one
  // stays open, and its rollback below removes the row that the load reported as stored.
  EXPECT_TRUE(dataAccess_->inTransaction());
  ASSERT_TRUE(dataAccess_->endTransaction(false));
  EXPECT_TRUE(stored().empty());
}

// A load runs in a transaction of its own: a statement of another thread waits for the load to
// end instead of running inside it, where the load's rollback would undo a row reported stored.
TEST_P(RdaBulkLoadTest, AnotherThreadWaitsForTheLoadToEnd) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "load committed" : "load discarded");
    // The first pass leaves the other thread's row in the table, and the second would count it
    // again without this.
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + qualified()), nullptr))
        << lastError();
    ASSERT_TRUE(begin(1)) << lastError();
    ASSERT_TRUE(row(1, "load", 1)) << lastError();
    std::promise<bool> done;
    std::future<bool> otherDone = done.get_future();
    std::thread other([&] {
      done.set_value(dataAccess_->paramExec(
          ZrbString("INSERT INTO " + qualified() +
                    " (FLD_ID, FR_VAL, FR_MC, FR_CNT) VALUES (2, 'other', 2, 6)"),
          nullptr));
    });
    // Long enough for the other thread to finish, were it let into the open load.
    const bool ranInside =
        otherDone.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    // Between starting the thread and joining it the checks are EXPECT: an ASSERT would return
    // from the test and destroy a joinable std::thread, which terminates the program.
    EXPECT_FALSE(ranInside);
    // The load has to end before the join, since the other thread is waiting for exactly that; the
    // other way round the test would hang.
    EXPECT_TRUE(dataAccess_->bulkLoadEnd(commit)) << lastError();
    other.join();
    EXPECT_TRUE(otherDone.get()) << lastError();
    EXPECT_FALSE(dataAccess_->inTransaction());
    // The other thread's row is there either way; the load's own row depends on commit alone.
    const std::vector<std::string> expected =
        commit ? std::vector<std::string>{"1|load|1|3", "2|other|2|6"}
               : std::vector<std::string>{"2|other|2|6"};
    EXPECT_EQ(stored(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaBulkLoadTest, ::testing::ValuesIn(kBulkEngines),
                         [](const ::testing::TestParamInfo<BulkEngine>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ within the suite.
                           return std::string(info.param.name);
                         });

// What only a database connection shows: the owner's schema, long texts, DdlScriptMode.
class RdaBulkLoadDatabaseTest : public RdaBulkLoadTest {};

TEST_P(RdaBulkLoadDatabaseTest, RowsLandInTheOwnersSchemaWhateverTheSearchPath) {
  // A table of the same name in another schema that the search path puts first.
  const std::string other = place_->schema() + "_OTHER";
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("CREATE SCHEMA " + other), nullptr)) << lastError();
  // From here on an unqualified FRQDST5 means the table in the other schema, so a load that passed
  // on the bare name would put its row there.
  const bool made = createFrequencyTable(other + "." + frequencyTable()) &&
                    dataAccess_->paramExec(ZrbString("SET search_path TO " + other), nullptr);
  if (made) {
    ASSERT_TRUE(begin()) << lastError();
    ASSERT_TRUE(row(1, "owner", 1)) << lastError();
    ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
    EXPECT_EQ(stored(), std::vector<std::string>{"1|owner|1|3"});
    // Starts at -1, so a count that was not written cannot pass for the expected 0.
    int elsewhere = -1;
    EXPECT_TRUE(dataAccess_->paramSingleton(
        ZrbString("SELECT COUNT(*) FROM " + other + "." + frequencyTable()), &elsewhere));
    EXPECT_EQ(elsewhere, 0);
  }
  dataAccess_->paramExec(ZrbString("DROP SCHEMA " + other + " CASCADE"), nullptr);
}

TEST_P(RdaBulkLoadDatabaseTest, LongTextsGoToChunksAsWhenBound) {
  // The lengths below are chosen around this limit: 255 at it, 600 well beyond it, and a short
  // one.
  ASSERT_EQ(dataAccess_->getMaxTextLength(), 255);
  const std::string inline255(255, 'i');
  std::string long600;
  // A running alphabet shows chunks joined in the wrong order, which 600 equal letters would hide.
  for (int i = 0; i < 600; ++i) long600 += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(begin()) << lastError();
  ASSERT_TRUE(row(1, inline255.c_str(), 1)) << lastError();
  ASSERT_TRUE(row(2, long600.c_str(), 2)) << lastError();
  ASSERT_TRUE(row(3, "short", 3)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
  EXPECT_EQ(stored(), (std::vector<std::string>{"1|" + inline255 + "|1|3", "2|" + long600 + "|2|6",
                                                "3|short|3|9"}));
  // The column holds the reference, not the text.
  int referenced = -1;
  // An underscore in LIKE matches any single character, so the pattern is wider than the prefix.
  // The plain text still cannot match: its second character is 'b', not '~'.
  ASSERT_TRUE(
      dataAccess_->paramSingleton(ZrbString("SELECT COUNT(*) FROM " + qualified() +
                                            " WHERE FLD_ID = 2 AND FR_VAL LIKE '_~_zorvanexRef_%'"),
                                  &referenced))
      << lastError();
  EXPECT_EQ(referenced, 1);
}

TEST_P(RdaBulkLoadDatabaseTest, ChunksOfALoadThatIsDiscardedGoToo) {
  std::string long600(600, 'z');
  ASSERT_TRUE(begin()) << lastError();
  ASSERT_TRUE(row(1, long600.c_str(), 1)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(false));
  int chunks = -1;
  ASSERT_TRUE(dataAccess_->paramSingleton(
      ZrbString("SELECT COUNT(*) FROM " + dataAccess_->getTableName("BIGSTR", true).str()),
      &chunks));
  // The row's chunks belong to the load's transaction; if they were written outside it, they would
  // stay behind with no row referring to them.
  EXPECT_EQ(chunks, 0);
}

TEST_P(RdaBulkLoadDatabaseTest, AValueTheDatabaseRefusesEndsTheLoad) {
  // With one row a batch the refusal comes from bulkLoadRow itself and not from a later call.
  ASSERT_TRUE(begin(1)) << lastError();
  ASSERT_TRUE(row(1, "fine", 1)) << lastError();
  // The explicit length of 7 keeps the zero byte and what follows it; built from the literal
  // alone, the string would end after "be". PostgreSQL does not accept a zero byte in a text.
  const ZrbDatavar id(2), withNul(ZrbString(std::string("be\0fore", 7))), count(1);
  EXPECT_FALSE(dataAccess_->bulkLoadRow({id, withNul, count, count}));
  EXPECT_FALSE(lastError().empty());
  EXPECT_FALSE(row(3, "after", 1));
  EXPECT_EQ(lastError(), "Bulk load not initialized");
  EXPECT_FALSE(dataAccess_->inTransaction());
  EXPECT_TRUE(stored().empty());
}

TEST_P(RdaBulkLoadDatabaseTest, ScriptModeStillStoresTheRows) {
  ScriptRecorder script;
  // While a callback is set, statements can go to a script instead of the database. Loaded rows
  // must not: they belong in the table, and the recorder has to stay empty.
  dataAccess_->setDDLCallback(&script);
  ASSERT_TRUE(begin()) << lastError();
  ASSERT_TRUE(row(1, "a", 1)) << lastError();
  ASSERT_TRUE(row(2, "b", 2)) << lastError();
  ASSERT_TRUE(row(3, "c", 3)) << lastError();
  // A long text's chunks go where its row goes.
  const std::string long600(600, 'q');
  ASSERT_TRUE(row(4, long600.c_str(), 4)) << lastError();
  ASSERT_TRUE(dataAccess_->bulkLoadEnd(true)) << lastError();
  // The recorder is a local object, so it is detached before it goes out of scope.
  dataAccess_->setDDLCallback(nullptr);
  EXPECT_TRUE(script.statements.empty());
  EXPECT_EQ(stored(),
            (std::vector<std::string>{"1|a|1|3", "2|b|2|6", "3|c|3|9", "4|" + long600 + "|4|12"}));
}

// Entries 2 and 3 are PostgreSQL with and without the loader. Deriving from the fixture shares its
// helpers but not its tests, so the suite runs just the tests written for RdaBulkLoadDatabaseTest.
INSTANTIATE_TEST_SUITE_P(Databases, RdaBulkLoadDatabaseTest,
                         ::testing::Values(kBulkEngines[2], kBulkEngines[3]),
                         [](const ::testing::TestParamInfo<BulkEngine>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
