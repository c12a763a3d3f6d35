/*
 * Checks the PostgreSQL driver through the public connection classes against a live server, and
 * skips where none is available. PgDriverTest gives a test a schema of its own and a main
 * connection; tests open a second connection when they must prove what was committed, what is
 * locked or what another session changed. PgConnectTest needs no schema, as it checks only how
 * connection texts reach the server and what errors and logs reveal. Much of the rest concerns
 * transactions, which must stay usable after a failed statement, streamed cursor or bulk load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "tests/platform/dac/dac_conformance.h"
#include "tests/platform/dac/drivers/pgsql/pg_test_schema.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

using Rows = std::vector<std::vector<ZrbDatavar>>;

// Tables are created through the driver's own table definitions and named through table(), so
// tests using the same table name do not meet: their schemas differ.
class PgDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skipReason;
    std::string failure;
    schema_ = PgTestSchema::create(&skipReason, &failure);
    // Checked before the skip: create() returns null in both cases, and a server that is there but
    // fails must not pass as a skipped test.
    ASSERT_TRUE(failure.empty()) << failure;
    if (schema_ == nullptr) GTEST_SKIP() << skipReason;
    connection_ = connect();
    ASSERT_NE(connection_, nullptr);
  }

  // Opens a further session on the same schema. The check here does not end the test, since the
  // function returns a value, so callers test for null before using the result.
  DacPtr<DacConnection> connect(const std::string& extraKeys = "") {
    std::string error;
    DacPtr<DacConnection> connection = pgTestConnect(schema_->connectionText(extraKeys), &error);
    EXPECT_NE(connection, nullptr) << error;
    return connection;
  }

  std::string table(const std::string& name) const { return schema_->table(name); }
  DacConnection* connection() const { return connection_.get(); }

  // The ASSERT leaves only this function. A test that calls it is marked as failed but runs on to
  // its next line.
  static void execute(DacConnection* on, const std::string& sql) {
    ASSERT_TRUE(on->executeDirect(sql)) << sql << ": " << on->getErrorMessage().str();
  }
  void execute(const std::string& sql) { execute(connection(), sql); }

  static Rows query(DacConnection* on, const std::string& sql) { return dacQueryRows(on, sql); }
  Rows query(const std::string& sql) { return query(connection(), sql); }

  // Sorted by ID, so the result can be compared with a fixed list whatever order the server stores
  // the rows in.
  std::vector<int> ids(DacConnection* on, const std::string& name) {
    std::vector<int> out;
    for (const auto& row : query(on, "SELECT ID FROM " + table(name) + " ORDER BY ID")) {
      out.push_back(row[0].asInt());
    }
    return out;
  }

  // A table of the given columns (ID INTEGER key first) through a table definition.
  void createTable(const std::string& name,
                   const std::vector<std::pair<std::string, int>>& columns) {
    // An empty table name asks for a definition to be filled in, in place of one read from the
    // database; setName() then names the new table.
    DacPtr<DacTableDefinition> definition(
        connection()->getTableDefinition("", schema_->name(), ""));
    ASSERT_NE(definition, nullptr);
    ASSERT_TRUE(definition->setName(name));
    DacColumn* id = definition->addColumn("ID", ZRB_TYPE_INTEGER, 0);
    ASSERT_NE(id, nullptr);
    id->setPrimaryKey(true);
    id->setNotNull(true);
    for (const auto& [column, type] : columns) {
      ASSERT_NE(definition->addColumn(column, type, 0), nullptr) << column;
    }
    ZrbString sql = definition->getCreateSql();
    // A null string means that no statement could be built, with the reason in the definition
    // rather than the connection.
    ASSERT_FALSE(sql.isNull()) << definition->getErrorMessage().str();
    execute(sql.str());
  }

  // Declared before connection_, so it is destroyed after it: the session is closed before its
  // schema object goes.
  std::unique_ptr<PgTestSchema> schema_;
  DacPtr<DacConnection> connection_;
};

TEST_F(PgDriverTest, ReportsThePostgresCodesAndInformation) {
  EXPECT_EQ(connection()->getDbmsCode(), 12);
  EXPECT_EQ(connection()->getCapabilityCode(), 2);
  EXPECT_EQ(connection()->getIdentifierQuote().str(), "");
  // An empty quote and a null one are told apart: the driver answers that there is no quote
  // character, not that it has no answer.
  EXPECT_FALSE(connection()->getIdentifierQuote().isNull());
  const struct {
    int id;
    const char* expected;
  } infos[] = {{DAC_INFO_DBMS_NAME, "POSTGRESQL"},
               {DAC_INFO_MAX_NAME_LENGTH, "63"},
               {DAC_INFO_MAX_TEXT_LENGTH, "10485760"},
               {DAC_INFO_SECOND_CONNECTION, "0"}};
  for (const auto& info : infos) {
    ZrbDatavar value;
    ASSERT_TRUE(connection()->getInfo(info.id, &value)) << info.id;
    EXPECT_EQ(value.asString().str(), info.expected) << info.id;
  }

  // The capability code depends on the connection text: 2 with the COPY loader and 1 when
  // BULKLOAD=FALSE turns it off, while the DBMS code stays the same.
  DacPtr<DacConnection> plain = connect(";BULKLOAD=FALSE");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getCapabilityCode(), 1) << "no COPY loader";
  EXPECT_EQ(plain->getDbmsCode(), 12);
}

// PostgreSQL folds unquoted names to lower case, so the server holds "mixed_case" for the column
// created as "Mixed_Case". The driver has to give it back as "MIXED_CASE", for tables and for mere
// aliases alike.
TEST_F(PgDriverTest, NamesReadBackAreUpperCased) {
  createTable("NAMES", {{"Mixed_Case", ZRB_TYPE_STRING}});
  DacPtr<DacCursor> cursor(
      connection()->query("SELECT ID, mixed_case, 1 AS lower_alias FROM " + table("NAMES")));
  ASSERT_NE(cursor, nullptr) << connection()->getErrorMessage().str();
  EXPECT_EQ(cursor->getColumnName(0).str(), "ID");
  EXPECT_EQ(cursor->getColumnName(1).str(), "MIXED_CASE");
  EXPECT_EQ(cursor->getColumnName(2).str(), "LOWER_ALIAS");

  // Found by the name the system wrote, in any case.
  for (const char* name : {"NAMES", "names"}) {
    // The lookup must accept either case although the server knows the table only as "names".
    DacPtr<DacTableDefinition> definition(
        connection()->getTableDefinition(name, schema_->name(), ""));
    ASSERT_NE(definition, nullptr) << name;
    ASSERT_EQ(definition->getColumnCount(), 2);
    EXPECT_EQ(definition->getColumn(0)->getName().str(), "ID");
    EXPECT_EQ(definition->getColumn(1)->getName().str(), "MIXED_CASE");
  }
}

// The system goes on after failures it expects inside a transaction; the server would abort the
// whole transaction at the first one.
TEST_F(PgDriverTest, FailedStatementsInsideATransactionLeaveItUsable) {
  createTable("TX", {{"S", ZRB_TYPE_STRING}});
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("TX") + " (ID, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  // Returns the result of execute() without judging it, because the same helper serves inserts
  // that must succeed and the duplicate that must fail.
  auto insertRow = [&](int id) {
    EXPECT_TRUE(insert->setParameter(0, ZrbDatavar(id)));
    EXPECT_TRUE(insert->setParameter(1, ZrbDatavar("row")));
    return insert->execute();
  };

  // Each entry returns true if its statement succeeded, so false is the expected answer. A failure
  // may show at preparing, binding or executing, depending on the entry.
  const struct {
    const char* what;
    std::function<bool()> fail;
  } failures[] = {
      {"duplicate key through a prepared statement", [&] { return insertRow(1); }},
      {"direct statement on a missing table",
       [&] { return connection()->executeDirect("DELETE FROM " + table("NO_SUCH")); }},
      {"query on a missing table",
       [&] {
         DacPtr<DacCursor> cursor(connection()->query("SELECT * FROM " + table("NO_SUCH")));
         return cursor != nullptr;
       }},
      {"statement that does not parse",
       [&] {
         DacPtr<DacStatement> bad(connection()->prepare("SELEKT ? FROM " + table("TX")));
         return bad != nullptr;
       }},
      {"value the column type refuses",
       [&] {
         DacPtr<DacStatement> bad(
             connection()->prepare("UPDATE " + table("TX") + " SET ID = ? WHERE ID = 1"));
         return bad != nullptr && bad->setParameter(0, ZrbDatavar("not a number")) &&
                bad->execute();
       }},
  };

  ASSERT_TRUE(connection()->beginTransaction()) << connection()->getErrorMessage().str();
  // Row 1 must be there before the loop, since the first entry fails by inserting it again.
  ASSERT_TRUE(insertRow(1)) << insert->getErrorMessage().str();
  int id = 2;
  for (const auto& failure : failures) {
    EXPECT_FALSE(failure.fail()) << failure.what;
    // This insert is the proof: had the failure aborted the transaction, the server would refuse
    // it. It also reuses the prepared statement that failed on the duplicate key.
    ASSERT_TRUE(insertRow(id)) << "after " << failure.what << ": "
                               << insert->getErrorMessage().str();
    ++id;
  }
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();

  DacPtr<DacConnection> reader = connect();
  ASSERT_NE(reader, nullptr);
  // Five failures are each followed by an insert of ids 2 to 6, which with row 1 makes six rows. A
  // second session reads them, so they were really committed.
  EXPECT_EQ(ids(reader.get(), "TX"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A transaction begun whole sends its BEGIN, and a statement that lasts until the transaction
// ends (a transaction-scoped lock), ahead of its next statement, in that statement's round trip:
// the lock is held once the next statement ran, a failure of what went ahead fails that
// statement, and a transaction ended before any statement leaves nothing open. Another session
// tells whether the lock is held (pg_try_advisory_xact_lock answers at once).
TEST_F(PgDriverTest, AWholeTransactionSendsItsBeginAndLocksWithItsNextStatement) {
  createTable("AHEAD", {});
  // The lock must be probed from another session, because advisory locks can be taken repeatedly
  // by the session that holds them.
  DacPtr<DacConnection> other = connect();
  ASSERT_NE(other, nullptr);
  const std::string lock = "SELECT pg_advisory_xact_lock(4242)";
  // The probe runs outside a transaction, so a lock it does get is released as its own statement
  // ends and cannot disturb the next case.
  const auto otherGetsLock = [&] {
    Rows got = query(other.get(), "SELECT pg_try_advisory_xact_lock(4242)");
    return got.size() == 1 && got[0][0].asBool();
  };
  const std::string insert = "INSERT INTO " + table("AHEAD") + " (ID) VALUES ";
  // What follows the statement sent ahead: nothing, a plain statement, or a bulk loader whose COPY
  // must carry it just the same.
  enum class Next { kNone, kStatement, kLoader };
  const struct {
    const char* what;
    std::string ahead;  // run by executeUntilTransactionEnds after the begin
    Next next;
    bool commit;
    bool nextFails;
    std::vector<int> stored;  // the rows of AHEAD after the end
  } cases[] = {
      {"lock, then a statement, committed", lock, Next::kStatement, true, false, {1}},
      {"lock, then a statement, rolled back", lock, Next::kStatement, false, false, {}},
      {"lock, then a loader's COPY, committed", lock, Next::kLoader, true, false, {1}},
      {"lock and no statement", lock, Next::kNone, true, false, {}},
      {"a failing statement ahead",
       "SELECT no_such_function_here()",
       Next::kStatement,
       false,
       true,
       {}},
      {"a failing statement ahead of a COPY",
       "SELECT no_such_function_here()",
       Next::kLoader,
       false,
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears row 9, and row 1 where it was committed, left by the case before.
    execute("DELETE FROM " + table("AHEAD"));
    ASSERT_TRUE(connection()->beginWholeTransaction()) << connection()->getErrorMessage().str();
    // Succeeds even for the call to a missing function: the text is only kept here and has not met
    // the server yet.
    ASSERT_TRUE(connection()->executeUntilTransactionEnds(c.ahead))
        << connection()->getErrorMessage().str();
    // Stays true when nothing follows, which fits that case, as it expects no failure.
    bool ran = true;
    std::string why;
    if (c.next == Next::kStatement) {
      ran = connection()->executeDirect(insert + "(1)");
      why = connection()->getErrorMessage().str();
    } else if (c.next == Next::kLoader) {
      DacPtr<DacBulkLoader> loader(
          connection()->createBulkLoader("SELECT ID FROM " + table("AHEAD"), 0));
      ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
      // Any of the three steps may report the failure. The loader keeps its own error text, so the
      // reason is read from it and not from the connection.
      ran = loader->setValue(0, ZrbDatavar(1)) && loader->addRow() && loader->finish();
      why = loader->getErrorMessage().str();
    }
    EXPECT_EQ(ran, !c.nextFails) << why;
    if (c.nextFails) {
      // The message must name the missing function, which shows that the statement failed because
      // of what went ahead and not through a fault of its own.
      EXPECT_NE(why.find("no_such_function_here"), std::string::npos) << why;
    }
    // With no next statement neither the BEGIN nor the lock has been sent, so there is no lock to
    // look for.
    if (c.next != Next::kNone && !c.nextFails) {
      EXPECT_FALSE(otherGetsLock()) << "the lock went with the statement";
    }
    // The end must succeed even after a failure, when it is a rollback, and in the case where the
    // server has heard nothing of the transaction.
    EXPECT_TRUE(connection()->endTransaction(c.commit)) << connection()->getErrorMessage().str();
    EXPECT_TRUE(otherGetsLock()) << "the end released the lock";
    EXPECT_EQ(ids(other.get(), "AHEAD"), c.stored);
    // Nothing was left open: a statement of the session is committed at once.
    execute(insert + "(9)");
    // The other session can see row 9 only if it was committed by itself, so no transaction was
    // left open on the main connection.
    EXPECT_EQ(ids(other.get(), "AHEAD").back(), 9);
  }

  // In an ordinary transaction it runs at once, and its failure is its own.
  ASSERT_TRUE(connection()->beginTransaction());
  ASSERT_TRUE(connection()->executeUntilTransactionEnds(lock))
      << connection()->getErrorMessage().str();
  EXPECT_FALSE(otherGetsLock());
  // Unlike in a whole transaction, the error comes back from this very call. The insert after it
  // must still work.
  EXPECT_FALSE(connection()->executeUntilTransactionEnds("SELECT no_such_function_here()"));
  EXPECT_TRUE(connection()->executeDirect(insert + "(2)")) << connection()->getErrorMessage().str();
  EXPECT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
  EXPECT_TRUE(otherGetsLock());
  // Row 9 remains from the last case of the loop, and row 2 was committed just now.
  EXPECT_EQ(ids(other.get(), "AHEAD"), (std::vector<int>{2, 9}));
}

// Inside a transaction a statement travels with its savepoint in one pipeline: large values and
// large results must pass through it whole.
TEST_F(PgDriverTest, LargeValuesAndResultsPassInsideATransaction) {
  createTable("LARGE", {{"S", ZRB_TYPE_STRING}});
  // 4 << 20 is 4,194,304 characters, far more than is likely to go out in one write.
  const std::string big(4 << 20, 'b');
  ASSERT_TRUE(connection()->beginTransaction());
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("LARGE") + " (ID, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(1)));
  ASSERT_TRUE(insert->setParameter(1, ZrbDatavar(ZrbString(big))));
  ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  // 200,000 rows of 100 characters make about 20 MB coming back while the transaction is open. The
  // count and the last number show that the result was not cut.
  Rows many = query("SELECT n, repeat('x', 100) FROM generate_series(1, 200000) AS n");
  ASSERT_EQ(many.size(), 200000u);
  EXPECT_EQ(many.back()[0].asInt(), 200000);
  Rows stored = query("SELECT S FROM " + table("LARGE"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0].asString().length(), big.size());
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
}

// A streamed query reads its rows a batch at a time, in order, whether it is opened outside a
// transaction (its cursor held past the statement's own), inside an ordinary one (statements run
// between its batches) or inside one begun whole; a cursor released early is closed, one whose
// transaction ended is gone with it, and neither breaks the statements that follow.
TEST_F(PgDriverTest, AStreamedQueryReadsItsRowsInBatchesInAndOutOfTransactions) {
  // The text is n % 50 characters long, from 0 to 49, so rows differ in size and every fiftieth
  // has an empty text.
  const std::string numbers = "SELECT n, repeat('v', n % 50) FROM generate_series(1, 50000) AS n";
  // Reads to the end, returning the number of rows and their sum. Comparing n with the running
  // count catches a row that is lost, repeated or out of order at the edge of a batch.
  const auto readAll = [&](DacCursor* cursor, int64_t* sum) {
    int rows = 0;
    *sum = 0;
    int step;
    while ((step = cursor->next()) == DAC_CURSOR_ROW) {
      ++rows;
      const int64_t n = cursor->getValue(0).asInt64();
      EXPECT_EQ(n, rows);
      EXPECT_EQ(cursor->getValue(1).asString().length(), static_cast<size_t>(n % 50));
      *sum += n;
      // Other statements run between the batches.
      if (rows % 20000 == 0) {
        // Happens after rows 20,000 and 40,000, while the cursor is still open; the reading must
        // then go on where it stopped.
        EXPECT_EQ(query("SELECT 1").size(), 1u);
      }
    }
    // The loop ends on anything that is not a row, so this check tells a proper end from a read
    // error.
    EXPECT_EQ(step, DAC_CURSOR_END) << cursor->getErrorMessage().str();
    return rows;
  };
  enum Kind { kOutside, kOrdinary, kWhole };
  for (const Kind kind : {kOutside, kOrdinary, kWhole}) {
    SCOPED_TRACE(kind);
    if (kind == kOrdinary) {
      ASSERT_TRUE(connection()->beginTransaction());
    }
    if (kind == kWhole) {
      ASSERT_TRUE(connection()->beginWholeTransaction());
    }
    DacPtr<DacCursor> cursor(connection()->queryStreaming(numbers));
    ASSERT_NE(cursor, nullptr) << connection()->getErrorMessage().str();
    ASSERT_EQ(cursor->getColumnCount(), 2);
    int64_t sum = 0;
    EXPECT_EQ(readAll(cursor.get(), &sum), 50000);
    // 1 + 2 + ... + 50,000 is 1,250,025,000. The product before halving, 2,500,050,000, does not
    // fit in 32 bits, hence the int64_t.
    EXPECT_EQ(sum, int64_t{50000} * 50001 / 2);
    // Released before the transaction ends, so that the count of open cursors below does not
    // depend on the commit closing it.
    cursor.reset();
    if (kind != kOutside) {
      ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
    }
    // pg_cursors lists the open cursors of the asking session only, so the query has to run on the
    // connection that streamed. A count of 0 means the driver closed its own.
    EXPECT_EQ(query("SELECT count(*) FROM pg_cursors WHERE name LIKE 'zr_rows%'")[0][0].asInt(), 0);
  }

  // Released after a few rows: closed at once. Outliving its transaction: gone with it, and
  // releasing it later leaves a whole transaction begun since untouched.
  DacPtr<DacCursor> early(connection()->queryStreaming(numbers));
  ASSERT_NE(early, nullptr);
  // One row is read first, so the cursor is released in the middle of its result and not before it
  // started.
  ASSERT_EQ(early->next(), DAC_CURSOR_ROW);
  early.reset();
  EXPECT_EQ(query("SELECT count(*) FROM pg_cursors WHERE name LIKE 'zr_rows%'")[0][0].asInt(), 0);
  ASSERT_TRUE(connection()->beginTransaction());
  DacPtr<DacCursor> outlived(connection()->queryStreaming(numbers));
  ASSERT_NE(outlived, nullptr);
  ASSERT_TRUE(connection()->endTransaction(true));
  ASSERT_TRUE(connection()->beginWholeTransaction());
  // The server dropped this cursor when its transaction ended. An attempt to close it now would
  // fail and could spoil the new transaction, which the query and the commit below show to be
  // intact.
  outlived.reset();
  EXPECT_EQ(query("SELECT 2")[0][0].asInt(), 2);
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();

  // A text that is no single query, or one with markers, is refused.
  EXPECT_EQ(connection()->queryStreaming("SELECT 1; SELECT 2"), nullptr);
  // A streamed query takes its text as it stands and has no way to bind a value, so a marker
  // cannot be filled.
  EXPECT_EQ(connection()->queryStreaming("SELECT ?"), nullptr);
  EXPECT_EQ(connection()->queryStreaming("SELECT * FROM no_such_table"), nullptr);
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
}

// The server writes the statement's text and a caret under it, a detail or a hint on lines of
// their own: the driver's error texts keep them on one line, so a log record stays one line.
TEST_F(PgDriverTest, ServerErrorsAreOneLineWithTheirStatementAndDetail) {
  createTable("ONELINE", {{"S", ZRB_TYPE_STRING}});
  execute("INSERT INTO " + table("ONELINE") + " (ID, S) VALUES (1, 'a')");
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("ONELINE") + " (ID, S) VALUES (?, 'b')"));
  ASSERT_NE(insert, nullptr);
  // Each entry provokes one failure and returns the error text; parts are pieces that must all be
  // found in it. The " | " in them is what the driver puts where the server began a new line.
  const struct {
    const char* what;
    std::function<std::string()> fail;
    std::vector<std::string> parts;
  } failures[] = {
      {"direct statement on a missing table",
       [&] {
         EXPECT_FALSE(connection()->executeDirect("DELETE FROM " + table("NO_SUCH")));
         return connection()->getErrorMessage().str();
       },
       {"ERROR:", "does not exist | LINE 1: DELETE FROM "}},
      {"query that does not parse",
       [&] {
         DacPtr<DacCursor> cursor(connection()->query("SELEKT 1"));
         EXPECT_EQ(cursor, nullptr);
         return connection()->getErrorMessage().str();
       },
       {"syntax error", " | LINE 1: SELEKT 1"}},
      {"duplicate key through a prepared statement",
       [&] {
         EXPECT_TRUE(insert->setParameter(0, ZrbDatavar(1)));
         // The server names the key column in lower case in its detail, as it folded the name when
         // the table was created.
         EXPECT_FALSE(insert->execute());
         return insert->getErrorMessage().str();
       },
       {"duplicate key", " | DETAIL:  Key (id)=(1) already exists."}},
  };
  for (const auto& failure : failures) {
    const std::string text = failure.fail();
    EXPECT_EQ(text.find('\n'), std::string::npos) << failure.what << ": " << text;
    // The caret only points at a column of the line above it, so on a single line it would mean
    // nothing and must be gone.
    EXPECT_EQ(text.find('^'), std::string::npos) << failure.what << ": " << text;
    for (const std::string& part : failure.parts)
      EXPECT_NE(text.find(part), std::string::npos) << failure.what << ": " << text;
  }
}

TEST_F(PgDriverTest, AFailedCommitLeavesNoTransactionOpen) {
  // A deferred key is checked at COMMIT only, so the commit itself fails.
  execute("CREATE TABLE " + table("DEFERRED") +
          " (ID INTEGER, CONSTRAINT DEFERRED_ID UNIQUE (ID) DEFERRABLE INITIALLY DEFERRED)");
  // Both inserts of the same key succeed, as the constraint is checked late. The violation comes
  // up in endTransaction(true), which must return false and leave an error text.
  ASSERT_TRUE(connection()->beginTransaction());
  execute("INSERT INTO " + table("DEFERRED") + " (ID) VALUES (1)");
  execute("INSERT INTO " + table("DEFERRED") + " (ID) VALUES (1)");
  EXPECT_FALSE(connection()->endTransaction(true));
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());

  // Outside any transaction now: another session sees the next row at once.
  execute("INSERT INTO " + table("DEFERRED") + " (ID) VALUES (5)");
  DacPtr<DacConnection> reader = connect();
  ASSERT_NE(reader, nullptr);
  // Neither row with ID 1 was stored, as the failed commit undid the transaction. Row 5 is visible
  // to the reader, so it did not join a transaction still open.
  EXPECT_EQ(ids(reader.get(), "DEFERRED"), (std::vector<int>{5}));
  // A complete transaction afterwards shows that the connection's own idea of its state was reset
  // along with the server's.
  ASSERT_TRUE(connection()->beginTransaction());
  execute("INSERT INTO " + table("DEFERRED") + " (ID) VALUES (6)");
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
  EXPECT_EQ(ids(reader.get(), "DEFERRED"), (std::vector<int>{5, 6}));
}

TEST_F(PgDriverTest, TwoConnectionsSeeCommittedRowsOnly) {
  createTable("SHARED", {});
  DacPtr<DacConnection> other = connect();
  ASSERT_NE(other, nullptr);
  const std::string insert = "INSERT INTO " + table("SHARED") + " (ID) VALUES ";

  ASSERT_TRUE(connection()->beginTransaction());
  execute(insert + "(1)");
  EXPECT_EQ(ids(connection(), "SHARED"), (std::vector<int>{1})) << "a session sees its own rows";
  // Row 1 is not committed yet, so the second session must see an empty table.
  EXPECT_TRUE(ids(other.get(), "SHARED").empty());
  execute(other.get(), insert + "(2)");
  // PostgreSQL's default isolation takes a new snapshot for each statement, so row 2, committed by
  // the other session meanwhile, appears beside the transaction's own row 1.
  EXPECT_EQ(ids(connection(), "SHARED"), (std::vector<int>{1, 2}))
      << "a committed row of the other session is seen inside the transaction";
  ASSERT_TRUE(connection()->endTransaction(true));
  EXPECT_EQ(ids(other.get(), "SHARED"), (std::vector<int>{1, 2}));

  // The same from the other side: a row rolled back by the second session must never appear to the
  // first.
  ASSERT_TRUE(other->beginTransaction());
  execute(other.get(), insert + "(3)");
  ASSERT_TRUE(other->endTransaction(false));
  EXPECT_EQ(ids(connection(), "SHARED"), (std::vector<int>{1, 2})) << "rolled back";
}

// Texts that break naive quoting or COPY escaping, through bound values and through the loader.
TEST_F(PgDriverTest, AwkwardTextsRoundTripThroughBoundValuesAndCopy) {
  createTable("TEXTS", {{"S", ZRB_TYPE_STRING}});
  // In COPY's text format a tab ends a column, a line break ends a row, a backslash escapes and \N
  // stands for null, so these texts would change or split rows if sent raw. "?" and "$1" look like
  // parameter markers, and the empty text must not turn into a null.
  const std::string texts[] = {
      "it's \"quoted\"",
      "back\\slash \\\\ and \\N and \\t",
      "tab\there",
      "lines\nand\r\nreturns\r",
      "\xC3\xA9l\xC3\xA8ve \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
      "?",
      "$1",
      "",
      "  blanks around  ",
      "'); DROP TABLE TEXTS; --",
      std::string(100000, 'x') + "end",
  };
  // 11 texts, each stored twice: with IDs 0 to 10 through bound values and 1000 to 1010 through
  // the loader.
  const int count = static_cast<int>(std::size(texts));

  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("TEXTS") + " (ID, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  DacPtr<DacBulkLoader> loader(
      connection()->createBulkLoader("SELECT ID, S FROM " + table("TEXTS"), 4));
  ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
  // Both ways take turns on one connection. With batches of 4 the loader writes after its fourth
  // and eighth rows, and finish() writes the last three.
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(i)));
    ASSERT_TRUE(insert->setParameter(1, ZrbDatavar(ZrbString(texts[i]))));
    ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
    ASSERT_TRUE(loader->setValue(0, ZrbDatavar(1000 + i)));
    ASSERT_TRUE(loader->setValue(1, ZrbDatavar(ZrbString(texts[i]))));
    ASSERT_TRUE(loader->addRow()) << loader->getErrorMessage().str();
  }
  ASSERT_TRUE(loader->finish()) << loader->getErrorMessage().str();

  Rows rows = query("SELECT ID, S FROM " + table("TEXTS") + " ORDER BY ID");
  ASSERT_EQ(rows.size(), 2u * count);
  for (int i = 0; i < 2 * count; ++i) {
    // Ordering by ID puts the 11 bound rows before the 11 loaded ones, so the remainder finds the
    // text again: row 13 holds texts[2], as 13 % 11 is 2.
    const std::string& expected = texts[i % count];
    EXPECT_EQ(rows[i][1].asString().str(), expected) << "row " << rows[i][0].asInt();
    EXPECT_FALSE(rows[i][1].isNull()) << "row " << rows[i][0].asInt();
  }

  // Found again by a bound value: the comparison sees the same bytes.
  DacPtr<DacStatement> find(
      connection()->prepare("SELECT COUNT(*) FROM " + table("TEXTS") + " WHERE S = ?"));
  ASSERT_NE(find, nullptr);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(find->setParameter(0, ZrbDatavar(ZrbString(texts[i]))));
    DacPtr<DacCursor> cursor(find->select());
    ASSERT_NE(cursor, nullptr) << find->getErrorMessage().str();
    ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
    // Two matches, one from each way of storing. A text altered on either way would bring the
    // count down to 1.
    EXPECT_EQ(cursor->getValue(0).asInt(), 2) << i;
  }
}

TEST_F(PgDriverTest, TextsWithANulCharacterAreRefusedNotCut) {
  createTable("NUL", {{"S", ZRB_TYPE_STRING}});
  // The length is given because a string built from the literal alone would stop at the NUL and
  // hold just "before". 6 + 1 + 5 characters make 12.
  const ZrbString withNul(std::string("before\0after", 12));
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("NUL") + " (ID, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(1)));
  ASSERT_TRUE(insert->setParameter(1, ZrbDatavar(withNul)));
  // PostgreSQL cannot store a NUL in a text. The driver must report that and not send the part
  // before it.
  EXPECT_FALSE(insert->execute());
  EXPECT_FALSE(insert->getErrorMessage().isEmpty());

  DacPtr<DacBulkLoader> loader(
      connection()->createBulkLoader("SELECT ID, S FROM " + table("NUL"), 0));
  ASSERT_NE(loader, nullptr);
  ASSERT_TRUE(loader->setValue(0, ZrbDatavar(2)));
  ASSERT_TRUE(loader->setValue(1, ZrbDatavar(withNul)));
  EXPECT_FALSE(loader->addRow()) << "the row is refused as it is added";
  EXPECT_FALSE(loader->getErrorMessage().isEmpty());
  // A refused row spoils the load: finish() must not report success for a load that lacks a row
  // the caller tried to add.
  EXPECT_FALSE(loader->finish()) << "and the load with it";
  EXPECT_TRUE(query("SELECT ID FROM " + table("NUL")).empty()) << "nothing stored cut short";
}

TEST_F(PgDriverTest, NullsAndValuesOfEveryTypeRoundTrip) {
  createTable("TYPED", {{"I", ZRB_TYPE_INTEGER},
                        {"R", ZRB_TYPE_REAL},
                        {"S", ZRB_TYPE_STRING},
                        {"B", ZRB_TYPE_BOOLEAN},
                        {"D", ZRB_TYPE_DATE}});
  // The types the five columns are created with, in the order of the columns after ID; nulls and
  // declared parameters below take theirs from here.
  const int types[] = {ZRB_TYPE_INTEGER, ZRB_TYPE_REAL, ZRB_TYPE_STRING, ZRB_TYPE_BOOLEAN,
                       ZRB_TYPE_DATE};
  // How each column reads back: booleans are kept as text, dates as their day number.
  const int readTypes[] = {ZRB_TYPE_INTEGER, ZRB_TYPE_REAL, ZRB_TYPE_STRING, ZRB_TYPE_STRING,
                           ZRB_TYPE_REAL};
  const double day = 45678.123456789;  // a date with its time of day
  // 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 digits to survive as text. The
  // string "t" is also how PostgreSQL writes true, and it must still come back as a string.
  const ZrbDatavar values[] = {ZrbDatavar(static_cast<int64_t>(-2147483647)), ZrbDatavar(0.1 + 0.2),
                               ZrbDatavar("t"), ZrbDatavar(true), ZrbDatavar(ZrbDate(day))};

  const std::string columns = "SELECT ID, I, R, S, B, D FROM " + table("TYPED");
  DacPtr<DacStatement> insert(connection()->prepare(
      "INSERT INTO " + table("TYPED") + " (ID, I, R, S, B, D) VALUES (?, ?, ?, ?, ?, ?)"));
  ASSERT_NE(insert, nullptr);
  // Row 1: typed NULLs; row 2: NULLs without type, declared; row 3: values.
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(1)));
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(insert->setParameter(i + 1, ZrbDatavar::nullOf(types[i])));
  ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(2)));
  for (int i = 0; i < 5; ++i) {
    // A null without a type tells the driver nothing about its column, so the type is declared
    // first.
    ASSERT_TRUE(insert->describeParameter(i + 1, types[i], 0));
    ASSERT_TRUE(insert->setParameter(i + 1, ZrbDatavar()));
  }
  ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(3)));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(insert->setParameter(i + 1, values[i]));
  ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();

  // The same through COPY: row 11 NULLs set explicitly, row 12 columns left unset, row 13 values.
  DacPtr<DacBulkLoader> loader(connection()->createBulkLoader(columns, 2));
  // The batch size of 2 sends rows 11 and 12 together and leaves row 13 for finish(), so nulls and
  // values travel in different batches.
  ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
  ASSERT_TRUE(loader->setValue(0, ZrbDatavar(11)));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loader->setValue(i + 1, ZrbDatavar::nullOf(types[i])));
  ASSERT_TRUE(loader->addRow());
  ASSERT_TRUE(loader->setValue(0, ZrbDatavar(12)));
  ASSERT_TRUE(loader->addRow());
  ASSERT_TRUE(loader->setValue(0, ZrbDatavar(13)));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loader->setValue(i + 1, values[i]));
  ASSERT_TRUE(loader->addRow());
  ASSERT_TRUE(loader->finish()) << loader->getErrorMessage().str();

  Rows rows = query(columns + " ORDER BY ID");
  ASSERT_EQ(rows.size(), 6u);
  for (const auto& row : rows) {
    int id = row[0].asInt();
    // The last digit of the ID tells the kinds apart: 3 and 13 hold values, while 1, 2, 11 and 12
    // hold nulls.
    bool nulls = id % 10 != 3;
    for (int i = 0; i < 5; ++i) {
      const ZrbDatavar& value = row[i + 1];
      EXPECT_EQ(value.isNull(), nulls) << "row " << id << " column " << i;
      // Checked for null rows as well: a null read back still carries the type of its column.
      EXPECT_EQ(value.getType(), readTypes[i]) << "row " << id << " column " << i;
    }
    if (nulls) continue;
    EXPECT_EQ(row[1].asInt64(), -2147483647) << id;
    // Compared with plain equality on purpose. EXPECT_DOUBLE_EQ would accept a value a few units
    // off in the last place.
    EXPECT_EQ(row[2].asDouble(), 0.1 + 0.2) << id << ": reals keep every bit";
    EXPECT_EQ(row[3].asString().str(), "t") << id;
    EXPECT_TRUE(row[4].asBool()) << id;
    EXPECT_EQ(row[5].asDouble(), day) << id << ": dates keep their time of day";
  }
}

// The text holds seven question marks but only two markers, the one selected as B and the one
// after WHERE. The others sit in a string, a quoted name used twice, a block comment and a line
// comment. The line break ends the line comment, so the WHERE that follows counts.
TEST_F(PgDriverTest, MarkersInsideQuotedTextAndCommentsAreNotParameters) {
  DacPtr<DacStatement> statement(connection()->prepare(
      "SELECT '?' AS A, ? AS B, \"x?\".y AS C /* ? */ FROM (SELECT 'z' AS y) AS \"x?\" -- ?\n"
      "WHERE ? = 1"));
  ASSERT_NE(statement, nullptr) << connection()->getErrorMessage().str();
  ASSERT_TRUE(statement->setParameter(0, ZrbDatavar("bound")));
  ASSERT_TRUE(statement->setParameter(1, ZrbDatavar(1)));
  // The markers are numbered 0 and 1, so index 2 must be refused and not quietly dropped.
  EXPECT_FALSE(statement->setParameter(2, ZrbDatavar(1))) << "two markers only";
  DacPtr<DacCursor> cursor(statement->select());
  ASSERT_NE(cursor, nullptr) << statement->getErrorMessage().str();
  ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
  EXPECT_EQ(cursor->getValue(0).asString().str(), "?");
  EXPECT_EQ(cursor->getValue(1).asString().str(), "bound");
  EXPECT_EQ(cursor->getValue(2).asString().str(), "z");
}

TEST_F(PgDriverTest, ResultTypesMapToTheValueTypes) {
  Rows rows = query(
      "SELECT 1::smallint, 2::integer, 9007199254740993::bigint, 1.5::real, 2.25::double "
      "precision, 3.125::numeric, true, false, 'x'::text, 'y'::varchar(3), "
      "NULL::integer, NULL::double precision, NULL::boolean, NULL::text");
  ASSERT_EQ(rows.size(), 1u);
  const std::vector<ZrbDatavar>& row = rows[0];
  // One entry per selected column. A null text means that only the type is compared in the loop;
  // those columns are checked after it, the reals by value and the last four for being null.
  const struct {
    int type;
    const char* text;
  } expected[] = {{ZRB_TYPE_INTEGER, "1"},
                  {ZRB_TYPE_INTEGER, "2"},
                  {ZRB_TYPE_INTEGER, "9007199254740993"},
                  {ZRB_TYPE_REAL, nullptr},
                  {ZRB_TYPE_REAL, nullptr},
                  {ZRB_TYPE_REAL, nullptr},
                  {ZRB_TYPE_INTEGER, "1"},
                  {ZRB_TYPE_INTEGER, "0"},
                  {ZRB_TYPE_STRING, "x"},
                  {ZRB_TYPE_STRING, "y"},
                  {ZRB_TYPE_INTEGER, nullptr},
                  {ZRB_TYPE_REAL, nullptr},
                  {ZRB_TYPE_INTEGER, nullptr},
                  {ZRB_TYPE_STRING, nullptr}};
  ASSERT_EQ(row.size(), std::size(expected));
  for (size_t i = 0; i < row.size(); ++i) {
    // Booleans computed by a query come back as integers 1 and 0, and numeric comes back as a
    // real.
    EXPECT_EQ(row[i].getType(), expected[i].type) << "column " << i;
    if (expected[i].text != nullptr) {
      EXPECT_EQ(row[i].asString().str(), expected[i].text) << "column " << i;
    }
  }
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A detour through a
  // double would give 9007199254740992.
  EXPECT_EQ(row[2].asInt64(), 9007199254740993LL) << "every digit of a bigint";
  EXPECT_DOUBLE_EQ(row[3].asDouble(), 1.5);
  EXPECT_DOUBLE_EQ(row[4].asDouble(), 2.25);
  EXPECT_DOUBLE_EQ(row[5].asDouble(), 3.125);
  // Columns 10 to 13 are the typed nulls; the loop above has already checked that they kept their
  // types.
  for (size_t i = 10; i < row.size(); ++i) EXPECT_TRUE(row[i].isNull()) << i;
}

TEST_F(PgDriverTest, SchemaQualifiedIndexesStayInTheirSchema) {
  std::string skipReason;
  std::string failure;
  std::unique_ptr<PgTestSchema> second = PgTestSchema::create(&skipReason, &failure);
  // The fixture has already created one schema on this server, so getting none here is a failure
  // and not a reason to skip.
  ASSERT_NE(second, nullptr) << failure;

  // The same table and index names in two schemas.
  for (const std::string& schema : {schema_->name(), second->name()}) {
    DacPtr<DacTableDefinition> definition(connection()->getTableDefinition("", schema, ""));
    ASSERT_NE(definition, nullptr);
    ASSERT_TRUE(definition->setName("PXITEMS"));
    ASSERT_NE(definition->addColumn("ID", ZRB_TYPE_INTEGER, 0), nullptr);
    DacColumn* code = definition->addColumn("CODE", ZRB_TYPE_STRING, 12);
    ASSERT_NE(code, nullptr);
    // The column has to be marked as indexed before getCreateIndexSql() is asked for the
    // statement.
    code->setIndexed(true);
    execute(definition->getCreateSql().str());
    ZrbString index = definition->getCreateIndexSql(0, "PX310");
    ASSERT_FALSE(index.isNull()) << definition->getErrorMessage().str();
    execute(index.str());
  }

  // Lists the indexes of PXITEMS in one schema as "index:column". An index leaking in from the
  // other schema would show as a second "PX310:CODE".
  auto indexesOf = [&](const std::string& schema) {
    std::vector<std::string> found;
    DacPtr<DacCursor> info(connection()->getIndexInfo("PXITEMS", schema, ""));
    EXPECT_NE(info, nullptr) << connection()->getErrorMessage().str();
    while (info != nullptr && info->next() == DAC_CURSOR_ROW) {
      // Rows with 0 in this column are passed over. For the others column 5 gives the index name
      // and column 8 the name of the indexed column.
      if (info->getValue(6).asInt() == 0) continue;
      found.push_back(info->getValue(5).asString().str() + ":" +
                      info->getValue(8).asString().str());
    }
    return found;
  };
  EXPECT_EQ(indexesOf(schema_->name()), (std::vector<std::string>{"PX310:CODE"}));
  EXPECT_EQ(indexesOf(second->name()), (std::vector<std::string>{"PX310:CODE"}));

  DacPtr<DacTableDefinition> existing(
      connection()->getTableDefinition("PXITEMS", second->name(), ""));
  ASSERT_NE(existing, nullptr);
  // Column 1 is CODE, after ID. It is marked on this definition too, before the drop statement is
  // asked for.
  existing->getColumn(1)->setIndexed(true);
  // DROP INDEX in PostgreSQL names no table, so only the schema in the statement decides which of
  // the two PX310 indexes goes.
  ZrbString drop = existing->getDropIndexSql(0, "PX310");
  ASSERT_FALSE(drop.isNull()) << existing->getErrorMessage().str();
  execute(drop.str());
  EXPECT_TRUE(indexesOf(second->name()).empty());
  EXPECT_EQ(indexesOf(schema_->name()), (std::vector<std::string>{"PX310:CODE"}))
      << "the index of the other schema stays";
}

TEST_F(PgDriverTest, LoaderWritesEachBatchWithItsOwnCopy) {
  createTable("BATCHES", {{"S", ZRB_TYPE_STRING}});
  DacPtr<DacConnection> reader = connect();
  ASSERT_NE(reader, nullptr);
  DacPtr<DacBulkLoader> loader(
      connection()->createBulkLoader("SELECT ID, S FROM " + table("BATCHES"), 2));
  ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
  // With a batch size of 2, row 2 fills a batch and has it written, while row 3 stays in the
  // loader's buffer.
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(loader->setValue(0, ZrbDatavar(id)));
    ASSERT_TRUE(loader->addRow()) << loader->getErrorMessage().str();
    // No COPY stays open between rows: the session answers other statements meanwhile.
    EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("BATCHES")).size(), 1u);
  }
  // Read from another session: the first batch was committed by itself, although the load is not
  // finished and no transaction was begun.
  EXPECT_EQ(ids(reader.get(), "BATCHES"), (std::vector<int>{1, 2})) << "the full batch is stored";
  // Releasing the loader must not act as a finish. Row 3 is lost, but the batch already written
  // stays.
  loader.reset();
  EXPECT_EQ(ids(reader.get(), "BATCHES"), (std::vector<int>{1, 2}))
      << "release without finish drops the buffered row";
}

// A batch far larger than one piece of COPY data streams through a COPY that stays open between
// rows; statements run meanwhile on the same connection, and a batch dropped part way stores none
// of its rows, with or without a transaction around it.
TEST_F(PgDriverTest, LargeBatchesStreamAndGiveWayToOtherStatements) {
  createTable("STREAM", {{"S", ZRB_TYPE_STRING}});
  const std::string text(2000, 'x');  // about 1,000 rows to a piece
  const std::string select = "SELECT ID, S FROM " + table("STREAM");
  const std::string count = "SELECT COUNT(*) FROM " + table("STREAM");
  struct Case {
    const char* name;
    bool inTransaction;
  };
  for (const Case& c : {Case{"outside a transaction", false}, Case{"inside one", true}}) {
    SCOPED_TRACE(c.name);
    // The same table serves both cases, so the 3,000 rows of the first must go before the second
    // loads the same keys.
    execute("DELETE FROM " + table("STREAM"));
    if (c.inTransaction) {
      ASSERT_TRUE(connection()->beginTransaction());
    }
    // A batch size of 0 sets no limit, so the rows form one batch until finish().
    DacPtr<DacBulkLoader> loader(connection()->createBulkLoader(select, 0));
    ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
    for (int id = 1; id <= 3000; ++id) {
      ASSERT_TRUE(loader->setValue(0, ZrbDatavar(id)));
      ASSERT_TRUE(loader->setValue(1, ZrbDatavar(text)));
      ASSERT_TRUE(loader->addRow()) << loader->getErrorMessage().str();
      // True at rows 500, 1500 and 2500, about halfway through a piece: first before any piece is
      // full, then with pieces already sent and more rows waiting in the buffer.
      if (id % 1000 == 500) {
        const Rows rows = query(count);
        // Only the presence of an answer is checked, not the count in it, since the load is still
        // under way.
        ASSERT_EQ(rows.size(), 1u) << "the connection answers while the load is open";
      }
    }
    ASSERT_TRUE(loader->finish()) << loader->getErrorMessage().str();
    if (c.inTransaction) {
      ASSERT_TRUE(connection()->endTransaction(true));
    }
    EXPECT_EQ(query(count).at(0).at(0).asInt(), 3000);
    // Counting texts of full length shows that none was cut or joined where one piece of COPY data
    // ended and the next began.
    EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("STREAM") + " WHERE LENGTH(S) = 2000")
                  .at(0)
                  .at(0)
                  .asInt(),
              3000);

    // Dropped after several pieces went out and with no statement in between: nothing stays.
    execute("DELETE FROM " + table("STREAM"));
    if (c.inTransaction) {
      ASSERT_TRUE(connection()->beginTransaction());
    }
    DacPtr<DacBulkLoader> dropped(connection()->createBulkLoader(select, 0));
    ASSERT_NE(dropped, nullptr);
    // 2,500 rows fill about two pieces and leave some rows in the buffer, so both sent and unsent
    // rows have to disappear.
    for (int id = 1; id <= 2500; ++id) {
      ASSERT_TRUE(dropped->setValue(0, ZrbDatavar(id)));
      ASSERT_TRUE(dropped->setValue(1, ZrbDatavar(text)));
      ASSERT_TRUE(dropped->addRow());
    }
    // Dropped before the transaction is committed. The commit would keep the rows already sent if
    // releasing the loader did not undo them.
    dropped.reset();
    if (c.inTransaction) {
      ASSERT_TRUE(connection()->endTransaction(true));
    }
    EXPECT_EQ(query(count).at(0).at(0).asInt(), 0);
  }
}

TEST_F(PgDriverTest, AFailedBatchInsideATransactionLeavesItUsable) {
  createTable("TXLOAD", {});
  ASSERT_TRUE(connection()->beginTransaction());
  execute("INSERT INTO " + table("TXLOAD") + " (ID) VALUES (1)");
  DacPtr<DacBulkLoader> loader(
      connection()->createBulkLoader("SELECT ID FROM " + table("TXLOAD"), 0));
  ASSERT_NE(loader, nullptr);
  for (int id : {2, 1}) {  // 1 is taken
    ASSERT_TRUE(loader->setValue(0, ZrbDatavar(id)));
    // Adding the taken key succeeds because the rows are only gathered here; the server sees them
    // when finish() writes the batch.
    ASSERT_TRUE(loader->addRow());
  }
  EXPECT_FALSE(loader->finish());
  EXPECT_FALSE(loader->getErrorMessage().isEmpty());
  // Works only if the failed COPY was undone by itself and did not abort the surrounding
  // transaction.
  execute("INSERT INTO " + table("TXLOAD") + " (ID) VALUES (3)");
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
  // Row 2 is valid but shared its batch with the duplicate, so it is not stored. Row 1 from before
  // the load and row 3 from after it are.
  EXPECT_EQ(ids(connection(), "TXLOAD"), (std::vector<int>{1, 3}));
}

TEST_F(PgDriverTest, StatementsPreparedAgainAfterTheTableChangedSeeTheNewColumns) {
  createTable("GROWS", {{"A", ZRB_TYPE_INTEGER}});
  execute("INSERT INTO " + table("GROWS") + " (ID, A) VALUES (1, 2)");
  const std::string all = "SELECT * FROM " + table("GROWS");
  // Run once before the change, so that the connection has already met this very text when it is
  // used again below.
  EXPECT_EQ(query(all).at(0).size(), 2u);

  DacPtr<DacTableDefinition> definition(
      connection()->getTableDefinition("GROWS", schema_->name(), ""));
  ASSERT_NE(definition, nullptr);
  // Added to a definition read from the existing table, so getChangeSql() has a difference to turn
  // into a statement.
  ASSERT_NE(definition->addColumn("B", ZRB_TYPE_STRING, 5), nullptr);
  execute(definition->getChangeSql(0).str());
  Rows rows = query(all);
  ASSERT_EQ(rows.size(), 1u);
  // The same text as before must now give ID, A and B, and not the two columns it had when first
  // prepared.
  EXPECT_EQ(rows[0].size(), 3u);
}

// Another session changes the columns a kept statement returns: the server refuses the kept
// plan, and the statement is prepared again and reads the new columns, inside a transaction (which
// stays usable and commits) as outside one.
TEST_F(PgDriverTest, KeptStatementsFollowColumnsAnotherSessionChanged) {
  const struct {
    const char* what;
    bool recreate;  // drop and create the table again, else add a column
    bool inTransaction;
  } cases[] = {
      {"column added, no transaction", false, false},
      {"column added, inside a transaction", false, true},
      {"table recreated, no transaction", true, false},
      {"table recreated, inside a transaction", true, true},
  };
  DacPtr<DacConnection> other = connect();
  ASSERT_NE(other, nullptr);
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each case, SHAPE1 to SHAPE4, gives each its own query text, so no statement
    // kept from an earlier case is reused.
    const std::string shortName = "SHAPE" + std::to_string(++number);
    const std::string name = table(shortName);
    execute(other.get(), "CREATE TABLE " + name + " (ID INTEGER PRIMARY KEY, A INTEGER)");
    execute(other.get(), "INSERT INTO " + name + " (ID, A) VALUES (1, 2)");
    const std::string all = "SELECT * FROM " + name + " ORDER BY ID";
    // Held across the change, and kept by the connection for the one-off queries below.
    DacPtr<DacStatement> held(connection()->prepare(all));
    ASSERT_NE(held, nullptr) << connection()->getErrorMessage().str();
    // Running the query before the change makes the connection keep it with the old columns;
    // otherwise there would be nothing out of date to recover from.
    ASSERT_EQ(query(all), (Rows{{ZrbDatavar(1), ZrbDatavar(2)}}));

    if (c.recreate) {
      execute(other.get(), "DROP TABLE " + name);
      execute(other.get(), "CREATE TABLE " + name + " (ID INTEGER PRIMARY KEY, B VARCHAR(5))");
      execute(other.get(), "INSERT INTO " + name + " (ID, B) VALUES (1, 'new')");
    } else {
      execute(other.get(), "ALTER TABLE " + name + " ADD COLUMN B VARCHAR(5) DEFAULT 'new'");
    }
    // The recreated table has ID and B only, while the altered one has ID, A and B, its old row
    // taking 'new' from the default.
    const Rows expected = c.recreate ? Rows{{ZrbDatavar(1), ZrbDatavar("new")}}
                                     : Rows{{ZrbDatavar(1), ZrbDatavar(2), ZrbDatavar("new")}};

    if (c.inTransaction) {
      ASSERT_TRUE(connection()->beginTransaction());
    }
    // Sent inside the transaction where the case has one. The server's refusal of the old plan is
    // an error there, and must not abort the transaction.
    EXPECT_EQ(query(all), expected) << "the one-off query kept by text";
    DacPtr<DacCursor> cursor(held->select());
    ASSERT_NE(cursor, nullptr) << held->getErrorMessage().str();
    Rows heldRows;
    while (cursor->next() == DAC_CURSOR_ROW) {
      heldRows.emplace_back();
      // The number of columns is asked of the new cursor, since it differs from what the statement
      // had when it was prepared.
      for (int i = 0; i < cursor->getColumnCount(); ++i) {
        heldRows.back().push_back(cursor->getValue(i));
      }
    }
    EXPECT_EQ(heldRows, expected) << "the statement held across the change";
    cursor.reset();
    if (c.inTransaction) {
      // Shows that the transaction can still write after the two recoveries; the other session
      // then proves that it was committed.
      execute("INSERT INTO " + name + " (ID) VALUES (2)");
      ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
      EXPECT_EQ(ids(other.get(), shortName), (std::vector<int>{1, 2}));
    }
    // Only the first row is compared, because the cases with a transaction have added a second
    // one.
    EXPECT_EQ(query(all).at(0), expected.at(0)) << "and again, with no further change";
  }
}

TEST_F(PgDriverTest, StatementsOfOneConnectionRunFromSeveralThreads) {
  createTable("THREADS", {{"T", ZRB_TYPE_INTEGER}});
  constexpr int kThreads = 4;
  constexpr int kRows = 40;
  // Each thread gets its own pair of statements, as parameters are set on the statement and would
  // be mixed up if it were shared. What the threads share is the connection.
  std::vector<DacPtr<DacStatement>> inserts;
  std::vector<DacPtr<DacStatement>> counts;
  for (int t = 0; t < kThreads; ++t) {
    inserts.emplace_back(
        connection()->prepare("INSERT INTO " + table("THREADS") + " (ID, T) VALUES (?, ?)"));
    counts.emplace_back(
        connection()->prepare("SELECT COUNT(*) FROM " + table("THREADS") + " WHERE T = ?"));
    ASSERT_NE(inserts.back(), nullptr);
    ASSERT_NE(counts.back(), nullptr);
  }
  // Each thread counts in its own element, so no lock is needed. The counts are read only after
  // the threads have been joined.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by copy, since the loop changes it while the thread is starting.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRows; ++i) {
        // IDs do not collide, as a thread has fewer than 1,000 rows: row 5 of thread 2 gets 2005.
        bool ok = inserts[t]->setParameter(0, ZrbDatavar(t * 1000 + i)) &&
                  inserts[t]->setParameter(1, ZrbDatavar(t)) && inserts[t]->execute() &&
                  counts[t]->setParameter(0, ZrbDatavar(t));
        DacPtr<DacCursor> cursor(ok ? counts[t]->select() : nullptr);
        // After inserting row i a thread must find exactly i + 1 rows with its own number,
        // whatever the other threads have stored by then.
        if (cursor == nullptr || cursor->next() != DAC_CURSOR_ROW ||
            cursor->getValue(0).asInt() != i + 1) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  // 4 threads with 40 rows each make 160.
  EXPECT_EQ(query("SELECT COUNT(*) FROM " + table("THREADS")).at(0).at(0).asInt(),
            kThreads * kRows);
}

// Only parses the text that names the server, so that tests can build connection texts of their
// own from its parts.
class PgConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string server = pgTestServerText();
    if (server.empty()) GTEST_SKIP() << "ZR_TEST_PG names no PostgreSQL server";
    std::string error;
    ASSERT_TRUE(DacConnectionText::parse(server, &server_, &error)) << error;
  }

  // A key that the server text lacks gives an empty string, which then goes into the texts below
  // as an empty value.
  std::string key(const char* name) const { return server_.get(name).value_or(""); }

  DacConnectionText server_;
};

TEST_F(PgConnectTest, KeysReachTheServerAsValuesNeverAsConnectionSyntax) {
  const std::string host = key("HOST");
  const std::string port = key("PORT");
  const std::string database = key("DATABASE");
  const std::string user = key("UID");
  const std::string conninfo = "host=" + host + " port=" + port + " user=" + user;
  // Braces let a value hold semicolons, spaces and equals signs. In the fourth case libpq could
  // take a database name with an equals sign for a whole conninfo; the host and port beside it
  // lead nowhere, so a connection would show that the name had been expanded.
  const struct {
    std::string text;
    bool connects;
  } cases[] = {
      {"ZRXTYPE=PGSQL;CONNINFO={" + conninfo + " dbname=" + database + "}", true},
      // Keys after CONNINFO override its parts.
      {"ZRXTYPE=PGSQL;CONNINFO={" + conninfo + " dbname=nosuchdb};DATABASE=" + database, true},
      // A connect timeout long enough for a loaded machine: the key is checked, not the time.
      {"ZRXTYPE=PGSQL;HOST=" + host + ";PORT=" + port + ";UID=" + user + ";DATABASE=" + database +
           ";CONNECT_TIMEOUT=120;SSLMODE=disable;PWD={odd ; = ' password}",
       true},
      // A database name holding a whole conninfo is only a name, of no database.
      {"ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=1;DATABASE={" + conninfo + " dbname=" + database + "}",
       false},
      {"ZRXTYPE=PGSQL;HOST=" + host + ";PORT=" + port + ";UID=" + user +
           ";DATABASE=no_such_database",
       false},
  };
  for (const auto& c : cases) {
    std::string error;
    DacPtr<DacConnection> connection = pgTestConnect(c.text, &error);
    EXPECT_EQ(connection != nullptr, c.connects) << c.text << ": " << error;
    if (connection != nullptr) {
      // A connection object alone is not enough: a statement must run on it, so the server has
      // really accepted the session.
      EXPECT_TRUE(connection->executeDirect("SELECT 1")) << connection->getErrorMessage().str();
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(PgConnectTest, PasswordsNeverReachLogsOrErrors) {
  // Sets the log level for the ZR.Dac area while the test runs, so that connection attempts are
  // recorded and there is something to search.
  ScopedConfig config{{"LOG/LEVEL/ZR.Dac", "1"}};
  LogCapture log;
  // Three ways for the password to come in and the attempt to fail: as a key with no server
  // answering, inside a CONNINFO, and with the server itself refusing the database.
  const std::string texts[] = {
      // Nothing listens on port 1 of the loopback.
      "ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=1;UID=" + key("UID") + ";PWD=topsecret",
      "ZRXTYPE=PGSQL;CONNINFO={host=127.0.0.1 port=1 password=topsecret}",
      "ZRXTYPE=PGSQL;HOST=" + key("HOST") + ";PORT=" + key("PORT") +
          ";DATABASE=no_such_database;PWD=topsecret",
  };
  for (const std::string& text : texts) {
    std::string error;
    EXPECT_EQ(pgTestConnect(text, &error), nullptr) << text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("topsecret"), std::string::npos) << error;
  }
  // Without this check the next one would also pass on an empty log and prove nothing.
  EXPECT_FALSE(log.records().empty()) << "the attempts are logged";
  EXPECT_FALSE(log.contains("topsecret"));
}

}  // namespace
