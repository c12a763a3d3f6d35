/*
 * Drives SQLite through the connection library: connection texts, transactions, lock conflicts,
 * generated DDL and the reading back of tables and indexes. Most tests build a text with
 * textFor(), open it and work on a file in the fixture's folder. Where a lock must be held by
 * somebody else, or a file judged without the library, a second handle is opened on the same file
 * straight through the SQLite layer. The trait test at the end opens no database and only compares
 * answers by system code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/dac/builtin/dac_builtin.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/dac/dac_driver.h"
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"
#include "platform/sqlite/zr_sqlite.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

// Connections and cursors are locals of the test bodies, so they are closed before dir_ is
// destroyed.
class DacSqliteTest : public ::testing::Test {
 protected:
  // extra is appended as it is and must bring its own leading semicolon. An empty extra leaves
  // CREATE out, so the file has to exist already.
  std::string textFor(const std::string& file, const std::string& extra = ";CREATE=TRUE") const {
    return "FILE=" + dacConnectionTextValue(file) + ";ZRXTYPE=SQLITE" + extra;
  }

  // A connection for a text, failing the test when there is none.
  DacPtr<DacConnection> connect(const std::string& text) {
    DacPtr<DacDataSource> source(dacCreateDataSource());
    ZrbString name;
    EXPECT_TRUE(source->connect(text, &name)) << source->getErrorMessage().str();
    // The data source goes away when this function returns; the connection stays usable without
    // it.
    DacPtr<DacConnection> connection(source->getConnection(name.view()));
    EXPECT_NE(connection, nullptr) << source->getErrorMessage().str();
    return connection;
  }

  // PRAGMA table_info and the stored CREATE statement of a table, read through the SQLite layer.
  std::vector<std::string> describe(const std::string& file, const std::string& table) {
    SqlitePtr<SqliteDatabase> database(openSqliteDatabase(file));
    EXPECT_NE(database, nullptr) << getSqliteErrorMessage(file).str();
    std::vector<std::string> lines;
    // ASSERT cannot be used in a function that returns a value, so the null handle has to be
    // caught here by hand.
    if (database == nullptr) return lines;
    // notnull is a keyword of SQLite, hence the quotes around that column name.
    SqlitePtr<SqliteCursor> info(database->query(
        "SELECT name, type, \"notnull\", pk FROM pragma_table_info('" + table + "')"));
    while (info->next() == kSqliteCursorRow) {
      // One line for each column, with name, type, not-null flag and place in the primary key,
      // such as "J_ID INTEGER 1 1".
      lines.push_back(info->getText(0).str() + " " + info->getText(1).str() + " " +
                      info->getText(2).str() + " " + info->getText(3).str());
    }
    ZrbDatavar sql;
    EXPECT_TRUE(database->querySingleValue(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'", &sql));
    // The CREATE text comes last, so a table of five columns gives six lines.
    lines.push_back(sql.asString().str());
    return lines;
  }

  TempDir dir_;
};

TEST_F(DacSqliteTest, ConnectRefusesTextsItCannotServeAndMasksPasswords) {
  ScopedConfig config{{"LOG/LEVEL/ZR.Dac", "1"}};
  // The capture has to start before the first connect, because the log is searched for the
  // password after the loop.
  LogCapture log;
  const std::string missing = dir_.file("missing.db");
  // Each text holds the password and fails for another reason. In the last one the password stands
  // before the value that does not parse, so masking has to work on a malformed text too.
  const std::string cases[] = {
      "FILE=x.db;PWD=topsecret",                          // no driver named
      "ZRXTYPE=NOSUCH;PWD=topsecret",                     // unknown driver
      "ZRXTYPE=SQLITE;PWD=topsecret",                     // no file
      textFor(missing, ";PWD=topsecret"),                 // missing file without CREATE
      textFor(missing, ";CREATE=perhaps;PWD=topsecret"),  // not a boolean
      textFor(missing, ";CREATE=TRUE;DBMSCODE=x;PWD=topsecret"),
      textFor(missing, ";CREATE=TRUE;BUSYTIMEOUT=-1;PWD=topsecret"),
      "ZRXTYPE=SQLITE;PWD=topsecret;FILE={unterminated",
  };
  for (const std::string& text : cases) {
    DacPtr<DacDataSource> source(dacCreateDataSource());
    ZrbString name;
    EXPECT_FALSE(source->connect(text, &name)) << text;
    std::string error = source->getErrorMessage().str();
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find("topsecret"), std::string::npos) << error;
  }
  // Two of the texts say CREATE=TRUE and fail only for a bad value in a later key, so a refused
  // connect must not leave a new file behind.
  EXPECT_FALSE(std::filesystem::exists(missing)) << "nothing was created";
  // Without this check an empty log would pass the search below; the mask proves that a text was
  // logged.
  EXPECT_TRUE(log.contains("****"));
  for (const LogRecord& record : log.records()) {
    EXPECT_EQ(record.text.find("topsecret"), std::string::npos) << record.text;
  }

  DacPtr<DacDataSource> source(dacCreateDataSource());
  EXPECT_EQ(source->getConnection("DAC1"), nullptr) << "no connection under that name";
  EXPECT_FALSE(source->getErrorMessage().isEmpty());
}

TEST_F(DacSqliteTest, AnswersCodesAndInformationOfTheEngineOrOfTheOverrides) {
  const struct {
    const char* extra;
    int dbms;
    int capability;
    const char* name;
    int maxName;
    int maxText;
  } cases[] = {
      {"", kDacDbmsSqlite, kDacCapabilityEmbedded, "SQLITE", 0, 65536},
      {";DBMSCODE=14;CAPABILITY=2;DBMSNAME=Other;MAXTEXTLEN=255;MAXNAMELEN=30", 14, 2, "Other", 30,
       255},
  };
  // Both rows use the same file. The second opens what the first created, and its overrides change
  // the answers, not the engine: the identifier quote and the second-connection answer stay the
  // same.
  for (const auto& c : cases) {
    DacPtr<DacConnection> connection =
        connect(textFor(dir_.file("info.db"), std::string(";CREATE=TRUE") + c.extra));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->getDbmsCode(), c.dbms) << c.extra;
    EXPECT_EQ(connection->getCapabilityCode(), c.capability) << c.extra;
    EXPECT_EQ(connection->getIdentifierQuote().str(), "\"");
    ZrbDatavar value;
    ASSERT_TRUE(connection->getInfo(DAC_INFO_DBMS_NAME, &value));
    EXPECT_EQ(value.asString().str(), c.name);
    ASSERT_TRUE(connection->getInfo(DAC_INFO_MAX_NAME_LENGTH, &value));
    EXPECT_EQ(value.asInt(), c.maxName);
    ASSERT_TRUE(connection->getInfo(DAC_INFO_MAX_TEXT_LENGTH, &value));
    EXPECT_EQ(value.asInt(), c.maxText);
    ASSERT_TRUE(connection->getInfo(DAC_INFO_SECOND_CONNECTION, &value));
    EXPECT_EQ(value.asInt(), 0);
  }
}

TEST_F(DacSqliteTest, CreateTrueOpensOrCreatesAndPlainFileMustExist) {
  const std::string file = dir_.file("repo.db");
  {
    // The key and its value are in lower case here, which must work like CREATE=TRUE. The block
    // closes this connection before the file is opened again.
    DacPtr<DacConnection> created = connect(textFor(file, ";create=true"));
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->executeDirect("CREATE TABLE KEEP (A INTEGER)"));
    ASSERT_TRUE(created->executeDirect("INSERT INTO KEEP VALUES (1)"));
  }
  // The empty text has no CREATE and relies on the file being there; with CREATE=TRUE the stored
  // row shows that the file was not made anew.
  for (const char* extra : {";CREATE=TRUE", ""}) {
    DacPtr<DacConnection> opened = connect(textFor(file, extra));
    ASSERT_NE(opened, nullptr);
    DacPtr<DacCursor> cursor(opened->query("SELECT A FROM KEEP"));
    ASSERT_NE(cursor, nullptr) << extra;
    ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW) << "an existing file is opened, not replaced";
  }
  // SQLite opens a file without reading its header, so a file of plain text is noticed only at the
  // first access. The connect itself must report it, even with CREATE=TRUE.
  const std::string notDatabase = dir_.write("text.db", std::string(4096, 't'));
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  EXPECT_FALSE(source->connect(textFor(notDatabase), &name));
  EXPECT_FALSE(source->getErrorMessage().isEmpty());
}

TEST_F(DacSqliteTest, SecondConnectionsOfOneNameAreSessionsOfTheirOwn) {
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  ASSERT_TRUE(source->connect(textFor(dir_.file("two.db")), &name));
  // Two calls with one name must give two sessions; if they shared one, the second would see the
  // uncommitted row below.
  DacPtr<DacConnection> first(source->getConnection(name.view()));
  DacPtr<DacConnection> second(source->getConnection(name.view()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  source.reset();  // connections outlive their data source
  ASSERT_TRUE(first->executeDirect("CREATE TABLE T (A INTEGER)"));
  ASSERT_TRUE(first->beginTransaction());
  ASSERT_TRUE(first->executeDirect("INSERT INTO T VALUES (1)"));
  DacPtr<DacCursor> cursor(second->query("SELECT COUNT(*) FROM T"));
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
  EXPECT_EQ(cursor->getValue(0).asInt(), 0) << "the other session does not see uncommitted rows";
  // The open read would keep the commit out, as FailedCommitLeavesNoEngineTransactionOpen shows.
  cursor.reset();
  ASSERT_TRUE(first->endTransaction(true));
  first->addRef();
  // The arrow calls the connection's own counted release(), which balances the addRef() above. A
  // dot would call the release() of DacPtr and give up the pointer instead.
  first->release();  // one reference still held
  EXPECT_TRUE(first->executeDirect("INSERT INTO T VALUES (2)"));
}

TEST_F(DacSqliteTest, BeginFailsBusyWhileAnotherConnectionWritesAndCanBeRetried) {
  const std::string file = dir_.file("busy.db");
  // With no busy timeout the begin fails at once. Waiting would be no use, since the lock is held
  // by this same thread.
  DacPtr<DacConnection> connection = connect(textFor(file, ";CREATE=TRUE;BUSYTIMEOUT=0"));
  ASSERT_NE(connection, nullptr);
  SqlitePtr<SqliteDatabase> writer(openSqliteDatabase(file));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->execute("BEGIN IMMEDIATE TRANSACTION"));
  // A deferred BEGIN would succeed here, because SQLite then takes no lock until the first access.
  // The refusal shows that beginTransaction() asks for the write lock straight away.
  EXPECT_FALSE(connection->beginTransaction());
  EXPECT_FALSE(connection->getErrorMessage().isEmpty());
  EXPECT_TRUE(connection->lockConflict()) << "the writer holds the lock the begin needs";
  EXPECT_FALSE(connection->endTransaction(true)) << "the failed begin left no depth behind";
  // The last failure decides: this one has another cause, so the flag set by the begin must be
  // gone.
  EXPECT_FALSE(connection->lockConflict()) << "an end without a begin is no lock's failure";
  ASSERT_TRUE(writer->execute("COMMIT TRANSACTION"));
  EXPECT_TRUE(connection->beginTransaction()) << connection->getErrorMessage().str();
  EXPECT_FALSE(connection->lockConflict());
  EXPECT_TRUE(connection->endTransaction(true));
}

// A statement, a direct run or a streamed query that fails for the lock another connection holds
// says so; one that fails for anything else does not, and the next success clears it.
TEST_F(DacSqliteTest, AFailureForAnotherConnectionsLockIsToldApart) {
  const std::string file = dir_.file("conflict.db");
  DacPtr<DacConnection> connection = connect(textFor(file, ";CREATE=TRUE;BUSYTIMEOUT=0"));
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE T (A INTEGER NOT NULL)"));
  // With two rows, a cursor that has read one of them is still in the middle of its query, which
  // the drop case below needs.
  ASSERT_TRUE(connection->executeDirect("INSERT INTO T VALUES (0), (0)"));
  DacPtr<DacStatement> insert(connection->prepare("INSERT INTO T VALUES (?)"));
  ASSERT_NE(insert, nullptr) << connection->getErrorMessage().str();
  SqlitePtr<SqliteDatabase> writer(openSqliteDatabase(file));
  ASSERT_NE(writer, nullptr);
  // A streamed query reads its first row when asked: it fails at the open or at that row.
  DacPtr<DacCursor> streamed;
  // Runs a query as far as its first row. A refused open and an error at that row both count as
  // failure, while an empty result would count as success. The cursor stays open in streamed for
  // the caller to ask or close.
  const auto stream = [&](const char* sql) {
    streamed.reset(connection->queryStreaming(sql));
    return streamed != nullptr && streamed->next() != DAC_CURSOR_ERROR;
  };
  // A refused open leaves no cursor to ask, so the connection answers then; otherwise the cursor
  // that failed does.
  const auto streamLockConflict = [&] {
    return streamed == nullptr ? connection->lockConflict() : streamed->lockConflict();
  };
  // Each case pairs an action that must fail with the object that has to explain the failure: the
  // statement, the connection or the streamed cursor. locked doubles as the expected answer of
  // lockConflict().
  const struct {
    const char* name;
    bool locked;  // another connection holds the file exclusively meanwhile
    std::function<bool()> run;
    std::function<bool()> lockConflict;
  } cases[] = {
      {"a statement, the file locked", true,
       [&] { return insert->setParameter(0, ZrbDatavar(1)) && insert->execute(); },
       [&] { return insert->lockConflict(); }},
      {"a statement refused by a constraint", false,
       [&] {
         // A typed null breaks the NOT NULL of column A, a failure that has nothing to do with
         // locks.
         return insert->setParameter(0, ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)) && insert->execute();
       },
       [&] { return insert->lockConflict(); }},
      {"a direct run, the file locked", true,
       [&] { return connection->executeDirect("INSERT INTO T VALUES (2)"); },
       [&] { return connection->lockConflict(); }},
      {"a direct run of a table that is not there", false,
       [&] { return connection->executeDirect("INSERT INTO MISSING VALUES (2)"); },
       [&] { return connection->lockConflict(); }},
      {"a streamed query, the file locked", true, [&] { return stream("SELECT A FROM T"); },
       [&] { return streamLockConflict(); }},
      {"a streamed query of a table that is not there", false,
       [&] { return stream("SELECT A FROM MISSING"); }, [&] { return streamLockConflict(); }},
      // The engine refuses the drop for a statement of the same connection, which no wait frees.
      {"a drop of a table the connection's own open cursor reads", false,
       [&] {
         EXPECT_TRUE(stream("SELECT A FROM T"));
         const bool dropped = connection->executeDirect("DROP TABLE T");
         // The engine's message speaks of a lock here too, so the words alone do not tell the
         // cases apart. SQLite reports a conflict within one connection under a code of its own,
         // SQLITE_LOCKED, and not as SQLITE_BUSY.
         EXPECT_NE(connection->getErrorMessage().str().find("database table is locked"),
                   std::string::npos)
             << connection->getErrorMessage().str();
         // The cursor is closed before lockConflict() is asked, so the connection's answer has to
         // survive that.
         streamed.reset();
         return dropped;
       },
       [&] { return connection->lockConflict(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.locked) {
      // EXCLUSIVE is needed for the streamed query: an IMMEDIATE transaction would still let other
      // connections read.
      ASSERT_TRUE(writer->execute("BEGIN EXCLUSIVE TRANSACTION"));
    }
    EXPECT_FALSE(c.run());
    // Asked while the lock is still held and before anything else runs on the connection, as the
    // next success would clear the answer.
    EXPECT_EQ(c.lockConflict(), c.locked);
    if (c.locked) {
      ASSERT_TRUE(writer->execute("ROLLBACK TRANSACTION"));
    }
  }
  // Replaces the null that the constraint case left bound; with it the insert would fail again.
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(3)));
  EXPECT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  EXPECT_FALSE(insert->lockConflict());
}

TEST_F(DacSqliteTest, FailedCommitLeavesNoEngineTransactionOpen) {
  const std::string file = dir_.file("commit.db");
  DacPtr<DacConnection> connection = connect(textFor(file, ";CREATE=TRUE;BUSYTIMEOUT=0"));
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE T (A INTEGER)"));
  SqlitePtr<SqliteDatabase> reader(openSqliteDatabase(file));
  ASSERT_NE(reader, nullptr);
  // A plain BEGIN takes no lock yet. The shared lock comes with the first row read below, so that
  // step cannot be left out.
  ASSERT_TRUE(reader->execute("BEGIN TRANSACTION"));
  SqlitePtr<SqliteCursor> holding(reader->query("SELECT COUNT(*) FROM T"));
  ASSERT_EQ(holding->next(), kSqliteCursorRow);  // the reader now holds the file shared

  // A reader does not stop a write transaction from starting or from inserting. The two collide
  // only at the commit, which needs the file to itself.
  ASSERT_TRUE(connection->beginTransaction());
  ASSERT_TRUE(connection->executeDirect("INSERT INTO T VALUES (1)"));
  EXPECT_FALSE(connection->endTransaction(true)) << "the reader keeps the commit out";
  EXPECT_FALSE(connection->getErrorMessage().isEmpty());
  EXPECT_TRUE(connection->lockConflict()) << connection->getErrorMessage().str();

  // An unfinished cursor would keep the shared lock beyond the reader's COMMIT, and the second try
  // would then fail as well.
  holding.reset();
  ASSERT_TRUE(reader->execute("COMMIT TRANSACTION"));
  // Had the engine transaction stayed open, this begin would be refused.
  ASSERT_TRUE(connection->beginTransaction()) << connection->getErrorMessage().str();
  ASSERT_TRUE(connection->executeDirect("INSERT INTO T VALUES (2)"));
  ASSERT_TRUE(connection->endTransaction(true)) << connection->getErrorMessage().str();
  ZrbDatavar sum;
  ASSERT_TRUE(reader->querySingleValue("SELECT SUM(A) FROM T", &sum));
  // Only the row with 2 may count; had the row of the failed commit survived, the sum would be 3.
  EXPECT_EQ(sum.asInt(), 2) << "the row of the failed commit is gone";
}

// The statements are compared letter by letter, down to the two spaces before PRIMARY KEY. The
// first two definitions only produce text; the last one is also run.
TEST_F(DacSqliteTest, DdlIsWrittenAsTheDirectBackEndWritesIt) {
  DacPtr<DacConnection> connection = connect(textFor(dir_.file("ddl.db")));
  ASSERT_NE(connection, nullptr);
  // An empty table name gives a blank definition to fill in, whereas a name looks up a table that
  // exists.
  DacPtr<DacTableDefinition> fldset(connection->getTableDefinition("", "", ""));
  ASSERT_TRUE(fldset->setName("FLDSET"));
  fldset->addColumn("FS_ID", ZRB_TYPE_INTEGER, 0)->setPrimaryKey(true);
  fldset->addColumn("FS_DESC", ZRB_TYPE_STRING, 255)->setIndexed(true);
  // The length of 255 is dropped: the column becomes a plain VARCHAR.
  EXPECT_EQ(fldset->getCreateSql().str(),
            "CREATE TABLE \"FLDSET\" (FS_ID INTEGER, FS_DESC VARCHAR,  PRIMARY KEY (FS_ID))");
  // The 0 counts indexed columns, not all columns: FS_DESC is column 1 but the first one marked as
  // indexed. getColumnSql() below takes the column's own number.
  EXPECT_EQ(fldset->getCreateIndexSql(0, "idx146").str(), "CREATE INDEX idx146 ON FLDSET(FS_DESC)");
  EXPECT_EQ(fldset->getDropIndexSql(0, "idx146").str(), "DROP INDEX IF EXISTS idx146");
  EXPECT_EQ(fldset->getDropSql().str(), "DROP TABLE IF EXISTS \"FLDSET\"");
  EXPECT_EQ(fldset->getColumnSql(1).str(), "VARCHAR");

  DacPtr<DacTableDefinition> trig(connection->getTableDefinition("", "", ""));
  ASSERT_TRUE(trig->setName("TRIG"));
  const struct {
    const char* name;
    int type;
  } columns[] = {{"EX_ID", ZRB_TYPE_INTEGER},  {"RU_ID", ZRB_TYPE_INTEGER},
                 {"TR_CNT", ZRB_TYPE_INTEGER}, {"TR_AT", ZRB_TYPE_DATE},
                 {"TR_OK", ZRB_TYPE_BOOLEAN},  {"TR_VAL", ZRB_TYPE_REAL}};
  // A date and a real both become FLOAT, and a boolean becomes VARCHAR.
  for (const auto& c : columns) trig->addColumn(c.name, c.type, 0);
  // The two marked columns do not get indexes of their own here; getExtraIndexSql() puts them
  // together in one, in column order.
  trig->getColumn(0)->setCompoundMember(true);
  trig->getColumn(1)->setCompoundMember(true);
  trig->getColumn(2)->setNotNull(true);
  EXPECT_EQ(trig->getCreateSql().str(),
            "CREATE TABLE \"TRIG\" (EX_ID INTEGER, RU_ID INTEGER, TR_CNT INTEGER NOT NULL, "
            "TR_AT FLOAT, TR_OK VARCHAR, TR_VAL FLOAT)");
  EXPECT_EQ(trig->getExtraIndexSql("idx_cpd1").str(),
            "CREATE INDEX idx_cpd1 ON TRIG(EX_ID, RU_ID)");
  // A type text replaces the type word of its column.
  ASSERT_TRUE(trig->getColumn(3)->setTypeText("TIMESTAMP(6) WITH TIME ZONE"));
  EXPECT_EQ(trig->getColumnSql(3).str(), "TIMESTAMP(6) WITH TIME ZONE");
  EXPECT_NE(trig->getCreateSql().str().find("TR_AT TIMESTAMP(6) WITH TIME ZONE,"),
            std::string::npos);

  // Names that are keywords or hold '$' are quoted; a schema goes on the index name.
  DacPtr<DacTableDefinition> odd(connection->getTableDefinition("", "main", ""));
  ASSERT_TRUE(odd->setName("ORDER"));
  odd->addColumn("GROUP", ZRB_TYPE_STRING, 0)->setIndexed(true);
  odd->addColumn("A$B", ZRB_TYPE_INTEGER, 0);
  EXPECT_EQ(odd->getCreateSql().str(),
            "CREATE TABLE \"main\".\"ORDER\" (\"GROUP\" VARCHAR, \"A$B\" INTEGER)");
  // SQLite takes the schema on the index name and allows none on the table name, which it looks up
  // in the index's schema.
  EXPECT_EQ(odd->getCreateIndexSql(0, "IX1").str(),
            "CREATE INDEX main.IX1 ON \"ORDER\"(\"GROUP\")");
  // Running both statements proves that the engine accepts the quoted names. The schema main
  // exists in every SQLite database.
  ASSERT_TRUE(connection->executeDirect(odd->getCreateSql().str()));
  ASSERT_TRUE(connection->executeDirect(odd->getCreateIndexSql(0, "IX1").str()))
      << connection->getErrorMessage().str();
}

TEST_F(DacSqliteTest, AddedNotNullColumnGetsADefaultOfItsType) {
  DacPtr<DacConnection> connection = connect(textFor(dir_.file("alter.db")));
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE \"T\" (A INTEGER)"));
  // The row is there before the columns are added, so each new NOT NULL column must supply a value
  // for it through its DEFAULT.
  ASSERT_TRUE(connection->executeDirect("INSERT INTO T VALUES (1)"));
  DacPtr<DacTableDefinition> table(connection->getTableDefinition("t", "", ""));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getName().str(), "T") << "found ignoring case, named as stored";
  const struct {
    const char* name;
    int type;
    const char* sql;
  } cases[] = {
      {"N", ZRB_TYPE_INTEGER, "ALTER TABLE \"T\" ADD COLUMN N INTEGER NOT NULL DEFAULT 0"},
      {"R", ZRB_TYPE_REAL, "ALTER TABLE \"T\" ADD COLUMN R FLOAT NOT NULL DEFAULT 0"},
      {"S", ZRB_TYPE_STRING, "ALTER TABLE \"T\" ADD COLUMN S VARCHAR NOT NULL DEFAULT ''"},
  };
  for (const auto& c : cases) table->addColumn(c.name, c.type, 0)->setNotNull(true);
  DacColumn* key = table->addColumn("K", ZRB_TYPE_INTEGER, 0);
  key->setPrimaryKey(true);
  // The three cases and the key make four changes. Column A was read from the database and is not
  // one of them.
  ASSERT_EQ(table->getChangeCount(), 4);
  for (int i = 0; i < 3; ++i) {
    // Changes are numbered in the order the columns were added, so change i belongs to case i.
    EXPECT_EQ(table->getChangeSql(i).str(), cases[i].sql);
    ASSERT_TRUE(connection->executeDirect(table->getChangeSql(i).str()))
        << connection->getErrorMessage().str();
  }
  EXPECT_TRUE(table->getChangeSql(3).isNull()) << "a key column cannot be added";
  // The refusal shows twice: a null text instead of a statement, and a message on the definition
  // rather than on the connection.
  EXPECT_FALSE(table->getErrorMessage().isEmpty());
  DacPtr<DacCursor> cursor(connection->query("SELECT N, R, S FROM T"));
  ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
  EXPECT_EQ(cursor->getValue(0).asInt(), 0);
  // The default is written as 0, but the FLOAT column gives it back as a real.
  EXPECT_EQ(cursor->getValue(1).getType(), ZRB_TYPE_REAL);
  EXPECT_EQ(cursor->getValue(2).asString().str(), "");
}

// A file made through the connection library reads back as one made by the direct back end's
// own statements.
TEST_F(DacSqliteTest, TablesReadBackAsTheDirectBackEndMakesThem) {
  const std::string direct = dir_.file("direct.db");
  {
    // The block closes this handle before describe() opens the file again.
    SqlitePtr<SqliteDatabase> database(createSqliteDatabase(direct));
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->execute(
        "CREATE TABLE \"JOBX\" (J_ID INTEGER NOT NULL, J_NAME VARCHAR, J_WHEN FLOAT, "
        "J_SCORE FLOAT, J_ON VARCHAR,  PRIMARY KEY (J_ID))"));
  }
  const std::string viaDac = dir_.file("dac.db");
  {
    DacPtr<DacConnection> connection = connect(textFor(viaDac));
    DacPtr<DacTableDefinition> table(connection->getTableDefinition("", "", ""));
    ASSERT_TRUE(table->setName("JOBX"));
    DacColumn* id = table->addColumn("J_ID", ZRB_TYPE_INTEGER, 0);
    id->setNotNull(true);
    id->setPrimaryKey(true);
    table->addColumn("J_NAME", ZRB_TYPE_STRING, 255);
    table->addColumn("J_WHEN", ZRB_TYPE_DATE, 0);
    table->addColumn("J_SCORE", ZRB_TYPE_REAL, 0);
    table->addColumn("J_ON", ZRB_TYPE_BOOLEAN, 0);
    ASSERT_TRUE(connection->executeDirect(table->getCreateSql().str()))
        << connection->getErrorMessage().str();
  }
  std::vector<std::string> expected = describe(direct, "JOBX");
  // Five columns and the CREATE text. The size is checked first so that expected[0] exists.
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(expected[0], "J_ID INTEGER 1 1");
  // The last line compared is the stored CREATE statement, so a difference in spacing alone fails
  // the test.
  EXPECT_EQ(describe(viaDac, "JOBX"), expected);
}

TEST_F(DacSqliteTest, IndexInformationFollowsTheStatisticsLayout) {
  DacPtr<DacConnection> connection = connect(textFor(dir_.file("stats.db")));
  // K is a text key, so SQLite builds an index for it, as it does for the UNIQUE column U. An
  // INTEGER PRIMARY KEY would have none. Only UX and IX are made by a statement.
  for (const char* sql : {"CREATE TABLE T (K VARCHAR PRIMARY KEY, U VARCHAR UNIQUE, A INTEGER, "
                          "B INTEGER)",
                          "CREATE UNIQUE INDEX UX ON T(A)", "CREATE INDEX IX ON T(B, A)"}) {
    ASSERT_TRUE(connection->executeDirect(sql)) << connection->getErrorMessage().str();
  }
  DacPtr<DacCursor> info(connection->getIndexInfo("T", "", ""));
  ASSERT_NE(info, nullptr);
  // These are the columns of the ODBC SQLStatistics result, in its order; the numbers passed to
  // getValue() below are places in this list.
  const char* names[] = {"TABLE_CAT",       "TABLE_SCHEM", "TABLE_NAME",  "NON_UNIQUE",
                         "INDEX_QUALIFIER", "INDEX_NAME",  "TYPE",        "ORDINAL_POSITION",
                         "COLUMN_NAME",     "ASC_OR_DESC", "CARDINALITY", "PAGES",
                         "FILTER_CONDITION"};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(info->getColumnName(i).str(), names[i]);
  ASSERT_EQ(info->next(), DAC_CURSOR_ROW);
  EXPECT_EQ(info->getValue(6).asInt(), 0) << "the statistics row comes first";
  EXPECT_EQ(info->getValue(2).asString().str(), "T");
  EXPECT_TRUE(info->getValue(5).isNull());
  // Keys and UNIQUE constraints have engine-made indexes, which are not listed.
  const struct {
    int nonUnique;
    const char* index;
    int position;
    const char* column;
  } rows[] = {{0, "UX", 1, "A"}, {1, "IX", 1, "B"}, {1, "IX", 2, "A"}};
  // An index takes one row for each of its columns, with positions from 1: IX on (B, A) gives B at
  // 1 and A at 2.
  for (const auto& row : rows) {
    ASSERT_EQ(info->next(), DAC_CURSOR_ROW);
    EXPECT_EQ(info->getValue(3).asInt(), row.nonUnique);
    EXPECT_EQ(info->getValue(5).asString().str(), row.index);
    EXPECT_EQ(info->getValue(6).asInt(), 3);
    EXPECT_EQ(info->getValue(7).asInt(), row.position);
    EXPECT_EQ(info->getValue(8).asString().str(), row.column);
  }
  EXPECT_EQ(info->next(), DAC_CURSOR_END);

  // The last argument asks for unique indexes only, which leaves UX with its single column.
  DacPtr<DacCursor> unique(connection->getIndexInfo("T", "", "", true));
  // The statistics row has type 0 and adds nothing to the count, so one index row gives 1.
  int indexRows = 0;
  while (unique->next() == DAC_CURSOR_ROW) indexRows += unique->getValue(6).asInt() != 0;
  EXPECT_EQ(indexRows, 1);
  EXPECT_EQ(connection->getIndexInfo("T", "", "other"), nullptr) << "no catalogs in a file";
}

TEST_F(DacSqliteTest, RegistryFindsBuiltInDriversAndRefusesDuplicates) {
  // Registering here keeps the test from relying on an earlier one that happened to connect.
  dacRegisterBuiltInDrivers();
  // The lower-case name must find the driver that connection texts call SQLITE.
  EXPECT_NE(dacFindDriver("sqlite"), nullptr);
  EXPECT_EQ(dacFindDriver("NOSUCH"), nullptr);
  std::string error;
  // This is a new driver object; it is refused because its name is already taken.
  EXPECT_FALSE(dacRegisterDriver(dacCreateSqliteDriver(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(dacRegisterDriver(nullptr, &error));
}

}  // namespace

namespace {

// What each database system does that the data access must allow for, asked by trait.
TEST(DacTraitTest, EachDatabaseSystemAnswersItsTraits) {
  // Each named trait appears once with a system that has it and once with one that lacks it, so an
  // answer that ignored the system would fail. The last row asks for a trait number that does not
  // exist and expects false.
  const struct {
    int dbmsCode;
    int trait;
    bool has;
  } cases[] = {
      {kDacDbmsSqlite, DAC_TRAIT_LOCKS_WHOLE_DATABASE, true},
      {kDacDbmsSqlite, DAC_TRAIT_WIDE_TEXT_COLUMNS, true},
      {kDacDbmsSqlite, DAC_TRAIT_DATA_CHANGING_WITH, false},
      {kDacDbmsPostgres, DAC_TRAIT_DATA_CHANGING_WITH, true},
      {kDacDbmsPostgres, DAC_TRAIT_LOCKS_WHOLE_DATABASE, false},
      {kDacDbmsPostgres, DAC_TRAIT_WIDE_TEXT_COLUMNS, false},
      {1, DAC_TRAIT_JOIN_PARENTHESES, true},
      {kDacDbmsPostgres, DAC_TRAIT_JOIN_PARENTHESES, false},
      {9, DAC_TRAIT_TRIMS_TEXT_EDGES, true},
      {kDacDbmsSqlite, DAC_TRAIT_TRIMS_TEXT_EDGES, false},
      {14, DAC_TRAIT_PRIMARY_INDEX, true},
      {kDacDbmsPostgres, DAC_TRAIT_PRIMARY_INDEX, false},
      {kDacDbmsPostgres, DAC_TRAIT_FOLDS_NAMES_TO_LOWER, true},
      {kDacDbmsSqlite, DAC_TRAIT_FOLDS_NAMES_TO_LOWER, false},
      {kDacDbmsPostgres, DAC_TRAIT_ADVISORY_XACT_LOCKS, true},
      {kDacDbmsSqlite, DAC_TRAIT_ADVISORY_XACT_LOCKS, false},
      {kDacDbmsSqlite, 999, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dacDbmsHasTrait(c.dbmsCode, c.trait), c.has) << c.dbmsCode << " " << c.trait;
  }
}

}  // namespace
