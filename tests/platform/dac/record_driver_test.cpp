/*
 * Runs SQL through connections opened with ZRXTYPE=RECORD, then compares what the driver noted
 * down with what the engine beneath it did. Further keys in the connection text skip definitions,
 * change the answered codes or make a commit fail. The fixture's record_ holds the driver whose
 * log the tests read, so a test that wants only part of its statements clears the log first.
 */
#include <gtest/gtest.h>

#include "platform/dac/dac.h"
#include "tests/platform/dac/dac_record_driver.h"

namespace {

class DacRecordDriverTest : public ::testing::Test {
 protected:
  DacPtr<DacConnection> connect(const std::string& text) {
    DacPtr<DacDataSource> source(dacCreateDataSource());
    ZrbString name;
    // The function returns a value, so it cannot use ASSERT, and a failed connect is only noted
    // before the next lines run.
    EXPECT_TRUE(source->connect(text, &name)) << source->getErrorMessage().str();
    DacPtr<DacConnection> connection(source->getConnection(name.view()));
    EXPECT_NE(connection, nullptr);
    return connection;
  }

  // As a member it is set up before a test's body and destroyed after it, so connections held as
  // locals are let go first.
  ScopedDacRecordDriver record_;
};

TEST_F(DacRecordDriverTest, RecordsEveryStatementWithItsValues) {
  DacPtr<DacConnection> connection = connect("ZRXTYPE=RECORD");
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE T (A INTEGER, B VARCHAR)"));
  DacPtr<DacStatement> insert(connection->prepare("INSERT INTO T (A, B) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(5)));
  ASSERT_TRUE(insert->setParameter(1, ZrbDatavar()));
  ASSERT_TRUE(insert->execute());
  // Only the first parameter is bound again; the statement is executed a second time without a new
  // prepare().
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(true)));
  ASSERT_TRUE(insert->execute());

  std::vector<DacRecordedCall> calls = record_.driver().calls();
  // The CREATE and the two executions make three calls; prepare() adds none. The list is taken
  // before the SELECT below.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].sql, "CREATE TABLE T (A INTEGER, B VARCHAR)");
  EXPECT_TRUE(calls[0].ran);
  EXPECT_EQ(calls[1].sql, "INSERT INTO T (A, B) VALUES (?, ?)");
  ASSERT_EQ(calls[1].parameters.size(), 2u);
  EXPECT_EQ(calls[1].parameters[0].asInt(), 5);
  EXPECT_TRUE(calls[1].parameters[1].isNull());
  EXPECT_EQ(calls[2].parameters[0].getType(), ZRB_TYPE_INTEGER) << "a boolean binds as 1";
  EXPECT_EQ(calls[2].parameters[0].asInt(), 1);
  DacPtr<DacCursor> rows(connection->query("SELECT COUNT(*) FROM T"));
  ASSERT_EQ(rows->next(), DAC_CURSOR_ROW);
  EXPECT_EQ(rows->getValue(0).asInt(), 2) << "statements run on the wrapped engine";
}

TEST_F(DacRecordDriverTest, SkipDdlRecordsDefinitionsWithoutRunningThem) {
  DacPtr<DacConnection> connection = connect("ZRXTYPE=RECORD;SKIPDDL=TRUE");
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE T (A INTEGER)"));
  DacPtr<DacStatement> index(connection->prepare("CREATE INDEX I ON T(A)"));
  ASSERT_NE(index, nullptr) << "the table does not exist, yet DDL is accepted";
  ASSERT_TRUE(index->execute());
  // Unlike the two definitions, this statement does reach the engine, and fails there.
  EXPECT_FALSE(connection->executeDirect("INSERT INTO T VALUES (1)")) << "T was never made";
  std::vector<DacRecordedCall> calls = record_.driver().calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[0].ran);
  EXPECT_EQ(calls[1].sql, "CREATE INDEX I ON T(A)");
  EXPECT_FALSE(calls[1].ran);
  // ran is true although the insert failed: it tells that the engine was given the statement, not
  // that it succeeded.
  EXPECT_TRUE(calls[2].ran);
}

TEST_F(DacRecordDriverTest, AnswersConfiguredCodes) {
  DacPtr<DacConnection> connection =
      connect("ZRXTYPE=RECORD;DBMSCODE=14;CAPABILITY=2;MAXTEXTLEN=200;MAXNAMELEN=30");
  EXPECT_EQ(connection->getDbmsCode(), 14);
  EXPECT_EQ(connection->getCapabilityCode(), 2);
  ZrbDatavar value;
  ASSERT_TRUE(connection->getInfo(DAC_INFO_MAX_TEXT_LENGTH, &value));
  EXPECT_EQ(value.asInt(), 200);
  ASSERT_TRUE(connection->getInfo(DAC_INFO_MAX_NAME_LENGTH, &value));
  EXPECT_EQ(value.asInt(), 30);
  ASSERT_TRUE(connection->getInfo(DAC_INFO_DBMS_NAME, &value));
  EXPECT_EQ(value.asString().str(), "RECORD");
  EXPECT_EQ(connection->getIdentifierQuote().str(), "\"");
}

TEST_F(DacRecordDriverTest, FailingCommitRollsBack) {
  DacPtr<DacConnection> connection = connect("ZRXTYPE=RECORD;FAILON=COMMIT");
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE T (A INTEGER)"));
  ASSERT_TRUE(connection->beginTransaction());
  ASSERT_TRUE(connection->executeDirect("INSERT INTO T VALUES (1)"));
  EXPECT_FALSE(connection->endTransaction(true));
  EXPECT_NE(connection->getErrorMessage().str().find("COMMIT"), std::string::npos);
  ASSERT_TRUE(connection->beginTransaction()) << "no transaction was left open";
  ASSERT_TRUE(connection->endTransaction(false));
  DacPtr<DacCursor> rows(connection->query("SELECT COUNT(*) FROM T"));
  ASSERT_EQ(rows->next(), DAC_CURSOR_ROW);
  // The failed commit must already have undone the insert. The begin that succeeded in between
  // shows that the later rollback closed a new, empty transaction and not the one with the row.
  EXPECT_EQ(rows->getValue(0).asInt(), 0);
}

TEST_F(DacRecordDriverTest, GenericBulkLoadWritesEachBatchInOneTransaction) {
  DacPtr<DacConnection> connection = connect("ZRXTYPE=RECORD;CAPABILITY=2");
  ASSERT_TRUE(connection->executeDirect("CREATE TABLE T (A INTEGER, B FLOAT)"));
  // Drops the CREATE TABLE from the log, so that the list compared below starts with the loader's
  // own BEGIN.
  record_.driver().clear();
  // The batch size is 2, so rows 1 and 2 fill the first transaction, and row 3 waits until
  // finish() writes it in a second one.
  DacPtr<DacBulkLoader> loader(connection->createBulkLoader("SELECT \"A\", \"B\" FROM \"T\"", 2));
  ASSERT_NE(loader, nullptr) << connection->getErrorMessage().str();
  for (int a = 1; a <= 3; ++a) {
    ASSERT_TRUE(loader->setValue(0, ZrbDatavar(a)));
    ASSERT_TRUE(loader->setValue(1, ZrbDatavar(a / 2.0)));
    ASSERT_TRUE(loader->addRow());
  }
  ASSERT_TRUE(loader->finish());
  // The column names lose the quotes they had in the SELECT, while the table name keeps them.
  const std::string insert = "INSERT INTO \"T\" (A, B) VALUES (?, ?)";
  EXPECT_EQ(
      record_.driver().statements(),
      (std::vector<std::string>{"BEGIN", insert, insert, "COMMIT", "BEGIN", insert, "COMMIT"}));
}

}  // namespace
