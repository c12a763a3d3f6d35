/*
 * Exercises the SQLite layer against real database files and in-memory databases. Most tests go
 * through the database, statement and cursor objects: a database prepares statements or runs
 * queries, a statement takes bindings and opens cursors, and a cursor steps through the rows. The
 * run-failure and pool tests work one level lower, on a shared SqliteConnection with raw sqlite3
 * calls beside it, to reach states the upper objects do not expose. Recurring themes are which
 * outputs a failed call changes, how long bindings and row data stay valid, and when locks are
 * released.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite_engine.h"
#include "platform/sqlite/zr_sqlite.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a new file with an open connection and an empty table T, whose three columns are
// declared as integer, float and text. Tests that need a second connection open path_ again.
class SqliteLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("layer.db");
    database_.reset(createSqliteDatabase(path_));
    // When creation fails there is no database object to ask, so the reason is looked up by path.
    ASSERT_NE(database_, nullptr) << getSqliteErrorMessage(path_).str();
    ASSERT_TRUE(database_->execute("CREATE TABLE T (I INTEGER, R FLOAT, S VARCHAR)"))
        << database_->getErrorMessage().str();
  }

  // Counts the rows of T through the given connection, or through the fixture's own when none is
  // given. A failed query is reported with EXPECT, as a function that returns a value cannot use
  // ASSERT.
  int64_t count(SqliteDatabase* on = nullptr) {
    ZrbDatavar value;
    EXPECT_TRUE((on ? on : database_.get())->querySingleValue("SELECT COUNT(*) FROM T", &value));
    return value.asInt64();
  }

  TempDir dir_;
  std::string path_;
  // Declared after dir_ so that it is destroyed first: the connection is gone before the directory
  // object that holds its file.
  SqlitePtr<SqliteDatabase> database_;
};

TEST(SqliteOpenTest, CreateRefusesAnExistingFileAndLeavesItAlone) {
  TempDir dir;
  std::string path = dir.file("made.db");
  {
    // The inner block ends this connection before the second create, so the refusal is due to the
    // file being there and not to a lock held by an open connection.
    SqlitePtr<SqliteDatabase> first(createSqliteDatabase(path));
    ASSERT_NE(first, nullptr) << getSqliteErrorMessage(path).str();
    ASSERT_TRUE(first->execute("CREATE TABLE KEEP (A INTEGER)"));
    ASSERT_TRUE(first->execute("INSERT INTO KEEP VALUES (42)"));
  }
  EXPECT_TRUE(getSqliteErrorMessage(path).isEmpty());
  EXPECT_EQ(createSqliteDatabase(path), nullptr);
  EXPECT_FALSE(getSqliteErrorMessage(path).isEmpty());

  SqlitePtr<SqliteDatabase> reopened(openSqliteDatabase(path));
  ASSERT_NE(reopened, nullptr) << getSqliteErrorMessage(path).str();
  EXPECT_TRUE(getSqliteErrorMessage(path).isEmpty()) << "a success clears the reason";
  ZrbDatavar value;
  // Reading 42 back shows that the refused create neither emptied nor replaced the file.
  ASSERT_TRUE(reopened->querySingleValue("SELECT A FROM KEEP", &value));
  EXPECT_EQ(value.asInt(), 42);
}

TEST(SqliteOpenTest, OpenRefusesWhatIsNotAnExistingDatabase) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  // The text file has 2048 bytes because SQLite accepts an empty file as a new database. It needs
  // enough wrong content to be recognised as something else.
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing file", dir.file("missing.db")},
      {"text file", dir.write("text.db", std::string(2048, 'x'))},
      {"folder", dir.file("folder")},
      {"no path", ""},
  };
  for (const auto& c : cases) {
    // SQLite reads a file's header only when it first needs it, so opening the text file has to
    // include a real read for the refusal to come here and not at the first statement.
    EXPECT_EQ(openSqliteDatabase(c.path), nullptr) << c.what;
    EXPECT_FALSE(getSqliteErrorMessage(c.path).isEmpty()) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.db"))) << "open never creates";
  EXPECT_EQ(createSqliteDatabase(dir.file("no-such-folder/x.db")), nullptr);
  EXPECT_FALSE(getSqliteErrorMessage(dir.file("no-such-folder/x.db")).isEmpty());
}

// A name that looks like a URI with options is still a file of that name.
TEST(SqliteOpenTest, PathsAreNeverReadAsUris) {
  TempDir dir;
  std::filesystem::path before = std::filesystem::current_path();
  // The name must reach SQLite with "file:" at its very start to look like a URI, so it is used as
  // a relative path from inside the temporary directory.
  std::filesystem::current_path(dir.path());
  const std::string name = "file:odd.db?mode=memory";
  SqlitePtr<SqliteDatabase> created(createSqliteDatabase(name));
  ASSERT_NE(created, nullptr) << getSqliteErrorMessage(name).str();
  ASSERT_TRUE(created->execute("CREATE TABLE T (A INTEGER)"));
  // Had the name been read as a URI, "mode=memory" would have made a database that vanishes here,
  // and the later open would find no table T.
  created.reset();
  SqlitePtr<SqliteDatabase> opened(openSqliteDatabase(name));
  // A failed ASSERT leaves the test at once, so the working directory is put back before the
  // result of the open is checked.
  std::filesystem::current_path(before);
  ASSERT_NE(opened, nullptr) << getSqliteErrorMessage(name).str();
  EXPECT_TRUE(opened->execute("INSERT INTO T VALUES (1)")) << "the table lives in that file";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / name));
}

TEST(SqliteOpenTest, NewFilesUseARollbackJournal) {
  TempDir dir;
  std::string path = dir.file("journal.db");
  SqlitePtr<SqliteDatabase> database(createSqliteDatabase(path));
  ASSERT_NE(database, nullptr);
  ZrbDatavar mode;
  ASSERT_TRUE(database->querySingleValue("PRAGMA journal_mode", &mode));
  // "delete" is SQLite's name for the rollback journal that is removed at the end of each
  // transaction.
  EXPECT_EQ(mode.asString().str(), "delete");
}

TEST_F(SqliteLayerTest, ExecuteReportsRowsAffectedAndEngineCodes) {
  // Both outputs start at -1, a value no successful call gives, so an output that is not written
  // shows up.
  int rows = -1;
  int code = -1;
  ASSERT_TRUE(database_->execute("INSERT INTO T (I) VALUES (1), (2), (3)", &rows, &code));
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(code, kSqliteOk);
  ASSERT_TRUE(database_->execute("UPDATE T SET S = 'x' WHERE I > 1", &rows));
  EXPECT_EQ(rows, 2);
  // SQLite's own change counter is not touched by DDL and would still say 2 from the UPDATE. The
  // layer has to report 0 itself.
  ASSERT_TRUE(database_->execute("CREATE TABLE U (A INTEGER)", &rows));
  EXPECT_EQ(rows, 0) << "DDL changes no rows";
  EXPECT_FALSE(database_->execute("INSERT INTO NOWHERE VALUES (1)", &rows, &code));
  EXPECT_NE(code, kSqliteOk);
  EXPECT_EQ(database_->getErrorCode(), code);
  EXPECT_FALSE(database_->getErrorMessage().isEmpty());
}

TEST_F(SqliteLayerTest, OnlyOneStatementPerText) {
  const char* refused[] = {"INSERT INTO T (I) VALUES (1); INSERT INTO T (I) VALUES (2)",
                           "SELECT 1; SELECT 2", "", "  -- a comment only\n"};
  for (const char* sql : refused) {
    EXPECT_FALSE(database_->execute(sql)) << sql;
    EXPECT_FALSE(database_->getErrorMessage().isEmpty()) << sql;
    EXPECT_EQ(database_->prepare(sql), nullptr) << sql;
    EXPECT_EQ(database_->query(sql), nullptr) << sql;
  }
  // The first INSERT of the refused text is valid by itself. A count of 0 therefore shows that the
  // text is checked to its end before anything runs.
  EXPECT_EQ(count(), 0) << "no part of a refused text ran";
  // After the statement, blanks, comments and empty statements are allowed, since nothing in them
  // would be left out of the run.
  EXPECT_TRUE(database_->execute("INSERT INTO T (I) VALUES (1); -- done\n ;"))
      << database_->getErrorMessage().str();
  EXPECT_EQ(count(), 1);
}

TEST_F(SqliteLayerTest, BusyWhileAnotherConnectionHoldsTheWriteLock) {
  SqlitePtr<SqliteDatabase> other(openSqliteDatabase(path_));
  ASSERT_NE(other, nullptr);
  // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write and
  // leave the file free.
  ASSERT_TRUE(other->execute("BEGIN IMMEDIATE TRANSACTION"));
  // With no waiting time the lock conflict is returned immediately, so the test needs no second
  // thread and does not stall.
  database_->setBusyTimeout(0);
  int code = 0;
  EXPECT_FALSE(database_->execute("BEGIN IMMEDIATE TRANSACTION", nullptr, &code));
  EXPECT_EQ(code, kSqliteBusy);
  EXPECT_EQ(database_->getErrorCode(), kSqliteBusy);
  SqlitePtr<SqliteStatement> insert(database_->prepare("INSERT INTO T (I) VALUES (?)"));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->bindInt(0, 1));
  // code still holds the busy value from the failed BEGIN. It is cleared so that the check below
  // proves the statement wrote it again.
  code = 0;
  EXPECT_FALSE(insert->execute(nullptr, &code));
  EXPECT_EQ(code, kSqliteBusy);
  EXPECT_EQ(insert->getErrorCode(), kSqliteBusy);
  ASSERT_TRUE(other->execute("COMMIT TRANSACTION"));
  // Nothing is bound again: the value 1 from before the failure is inserted once the lock is free.
  EXPECT_TRUE(insert->execute(nullptr, &code)) << "the statement and its binding stay usable";
  EXPECT_EQ(code, kSqliteOk);
  // This also shows that the refused BEGIN left no transaction open on this connection, as SQLite
  // does not allow one inside another.
  EXPECT_TRUE(database_->execute("BEGIN IMMEDIATE TRANSACTION", nullptr, &code));
  EXPECT_EQ(code, kSqliteOk);
  EXPECT_TRUE(database_->execute("COMMIT TRANSACTION"));
}

TEST_F(SqliteLayerTest, BindRefusesMarkersOutOfRange) {
  SqlitePtr<SqliteStatement> insert(database_->prepare("INSERT INTO T (I, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  ASSERT_EQ(insert->getParameterCount(), 2);
  // Two markers make 0 and 1 the valid indexes, so 2 is the first one past the end. SQLite counts
  // from 1 and would accept 2, which makes this the value that reveals a wrong shift.
  for (int index : {-1, 2, 7}) {
    EXPECT_FALSE(insert->bindNull(index)) << index;
    EXPECT_FALSE(insert->bindInt(index, 1)) << index;
    EXPECT_FALSE(insert->bindDouble(index, 1.0)) << index;
    EXPECT_FALSE(insert->bindText(index, "x")) << index;
    EXPECT_FALSE(insert->getErrorMessage().isEmpty()) << index;
  }
  // Marker 0 is the first '?'.
  ASSERT_TRUE(insert->bindInt(0, 5));
  ASSERT_TRUE(insert->bindText(1, "five"));
  // The refused calls above left a message behind, so an empty one here shows that a successful
  // bind clears it.
  EXPECT_TRUE(insert->getErrorMessage().isEmpty());
  ASSERT_TRUE(insert->execute());
  ZrbDatavar value;
  ASSERT_TRUE(database_->querySingleValue("SELECT S FROM T WHERE I = 5", &value));
  EXPECT_EQ(value.asString().str(), "five");
}

TEST_F(SqliteLayerTest, ExecuteKeepsTheBindings) {
  SqlitePtr<SqliteStatement> insert(database_->prepare("INSERT INTO T (I, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  // Bound once, before the loop. Both rows must receive it, which is checked by the WHERE clause
  // of the sum.
  ASSERT_TRUE(insert->bindText(1, "same"));
  int rows = 0;
  // The second value is 2 to the power of 40, whose lower 32 bits are all zero. Cut to 32 bits it
  // would be stored as 0, and the sum would be 1.
  for (int64_t i : {int64_t{1}, int64_t{1} << 40}) {
    ASSERT_TRUE(insert->bindInt(0, i));
    ASSERT_TRUE(insert->execute(&rows)) << insert->getErrorMessage().str();
    EXPECT_EQ(rows, 1);
  }
  ZrbDatavar value;
  ASSERT_TRUE(database_->querySingleValue("SELECT SUM(I) FROM T WHERE S = 'same'", &value));
  EXPECT_EQ(value.asInt64(), 1 + (int64_t{1} << 40)) << "64-bit integers bind whole";
}

TEST_F(SqliteLayerTest, CursorGivesCodesTypesAndNulls) {
  ASSERT_TRUE(database_->execute("INSERT INTO T VALUES (1, 2.5, 'text'), (NULL, NULL, NULL)"));
  // SQLite sorts NULL below every other value, so descending order puts the row of NULLs second.
  SqlitePtr<SqliteCursor> cursor(database_->query("SELECT I, R, S FROM T ORDER BY I DESC"));
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->getColumnCount(), 3);
  EXPECT_EQ(cursor->getColumnName(1).str(), "R");
  EXPECT_EQ(cursor->getColumnDeclType(2).str(), "VARCHAR");
  EXPECT_TRUE(cursor->getColumnName(3).isNull());
  EXPECT_TRUE(cursor->isNull(0)) << "no current row yet";

  ASSERT_EQ(cursor->next(), kSqliteCursorRow);
  EXPECT_EQ(cursor->getColumnType(0), kSqliteColumnInteger);
  EXPECT_EQ(cursor->getInt(0), 1);
  EXPECT_EQ(cursor->getColumnType(1), kSqliteColumnReal);
  EXPECT_DOUBLE_EQ(cursor->getDouble(1), 2.5);
  EXPECT_EQ(cursor->getColumnType(2), kSqliteColumnText);
  EXPECT_EQ(cursor->getText(2).str(), "text");
  EXPECT_TRUE(cursor->isNull(5)) << "a column out of range reads as NULL";
  EXPECT_TRUE(cursor->getText(-1).isNull());

  ASSERT_EQ(cursor->next(), kSqliteCursorRow);
  for (int column = 0; column < 3; ++column) {
    EXPECT_TRUE(cursor->isNull(column));
    EXPECT_EQ(cursor->getColumnType(column), kSqliteColumnNull);
    EXPECT_TRUE(cursor->getText(column).isNull()) << "a NULL reads as a null text";
  }
  EXPECT_EQ(cursor->next(), kSqliteCursorEnd);
  // Calling sqlite3_step again after the end would restart the query, so the cursor has to
  // remember that it has finished.
  EXPECT_EQ(cursor->next(), kSqliteCursorEnd);
}

// The row a cursor hands out whole: each value as its reader gives it, the texts' bytes (a NUL
// inside included) unchanged while other columns of the row are read and converted, and no row
// before the first or after the last. A live cursor and one read into memory alike.
TEST_F(SqliteLayerTest, CurrentRowHoldsTheValuesOfTheRowUntilTheNextStep) {
  ASSERT_TRUE(database_->execute(
      "INSERT INTO T VALUES (7, 2.5, 'a' || char(0) || 'b'), (NULL, NULL, ''), (9, 1e300, '12')"));
  // S is selected twice so that column 4 can be converted to a number while the text of column 2
  // is being watched. The order by rowid keeps the rows as inserted.
  const char* select = "SELECT I, R, S, X'00FF', S FROM T ORDER BY rowid";
  const struct {
    const char* name;
    bool inMemory;
  } kinds[] = {{"live", false}, {"in memory", true}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    SqlitePtr<SqliteCursor> cursor(kind.inMemory ? database_->queryAll(select)
                                                 : database_->query(select));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->currentRow(), nullptr) << "no row before the first";

    ASSERT_EQ(cursor->next(), kSqliteCursorRow);
    const SqliteValue* row = cursor->currentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0].type, kSqliteColumnInteger);
    EXPECT_EQ(row[0].integer, 7);
    EXPECT_EQ(row[1].type, kSqliteColumnReal);
    EXPECT_DOUBLE_EQ(row[1].real, 2.5);
    EXPECT_EQ(row[2].type, kSqliteColumnText);
    // A view and not a copy: it points at the cursor's own bytes, so the comparison after the
    // conversions below shows whether they were moved or overwritten.
    const std::string_view text = row[2].text;
    EXPECT_EQ(text, std::string_view("a\0b", 3));
    EXPECT_EQ(row[3].type, kSqliteColumnBlob);
    // Readers of the same row, converting other columns, leave the text where it is.
    EXPECT_EQ(cursor->getText(3).str(), std::string("\0\xFF", 2));
    EXPECT_EQ(cursor->getText(0).str(), "7");
    // The text starts with a letter, so SQLite converts it to 0. The conversion happens in column
    // 4, leaving column 2 alone.
    EXPECT_EQ(cursor->getInt(4), 0);
    EXPECT_EQ(cursor->getText(2).str(), std::string("a\0b", 3));
    EXPECT_EQ(cursor->currentRow(), row);
    EXPECT_EQ(text, std::string_view("a\0b", 3));
    // In SQLite a conversion can make the type reported for a column unreliable. The types must
    // still agree after the number and text reads above.
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(row[column].type, cursor->getColumnType(column)) << column;
    }

    ASSERT_EQ(cursor->next(), kSqliteCursorRow);
    row = cursor->currentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0].type, kSqliteColumnNull);
    EXPECT_EQ(row[1].type, kSqliteColumnNull);
    EXPECT_EQ(row[2].type, kSqliteColumnText) << "an empty text is a text";
    EXPECT_TRUE(row[2].text.empty());

    ASSERT_EQ(cursor->next(), kSqliteCursorRow);
    row = cursor->currentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0].integer, 9);
    EXPECT_DOUBLE_EQ(row[1].real, 1e300);
    EXPECT_EQ(row[2].text, "12");
    EXPECT_EQ(cursor->getInt(2), 12) << "a text read as a number is converted by the engine";
    EXPECT_EQ(cursor->getDouble(0), 9.0);

    EXPECT_EQ(cursor->next(), kSqliteCursorEnd);
    EXPECT_EQ(cursor->currentRow(), nullptr) << "no row after the last";
  }
}

TEST_F(SqliteLayerTest, CursorReportsEngineErrorsWhileStepping) {
  // The smallest 64-bit integer has no positive counterpart, so abs() overflows. This is found
  // only when the row is computed, so the query itself opens without an error.
  SqlitePtr<SqliteCursor> cursor(database_->query("SELECT abs(-9223372036854775808)"));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->next(), kSqliteCursorError);
  EXPECT_FALSE(cursor->getErrorMessage().isEmpty());
  // The error stays: a further step must neither run the query again nor pass for a normal end.
  EXPECT_EQ(cursor->next(), kSqliteCursorError);
}

// A run that fails gives its own code and reason, even when another call on the connection failed
// between its step and the reading of the reason, and leaves its statement ready to run again;
// with or without the count of changed rows.
TEST(SqliteRunFailureTest, AFailedRunGivesItsOwnReasonWhateverTheConnectionDidSince) {
  TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(dir.file("runs.db").c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
      SQLITE_OK);
  // The raw db pointer stays in use beside the connection, so the test can cause errors that the
  // layer does not see.
  auto connection = std::make_shared<SqliteConnection>(db);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE U (I INTEGER UNIQUE); INSERT INTO U VALUES (1)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  SqliteOutcome outcome;
  SqliteStatementHandlePtr insert =
      sqlitePrepareOne(connection, "INSERT INTO U VALUES (?)", &outcome);
  ASSERT_NE(insert, nullptr) << outcome.message;
  sqlite3_stmt* stmt = insert->stmt();
  // Accepts only the failure of the insert itself: the primary constraint code, and a message that
  // names the UNIQUE rule.
  const auto isOwnReason = [](const SqliteOutcome& failed) {
    return failed.code == SQLITE_CONSTRAINT && failed.message.find("UNIQUE") != std::string::npos;
  };

  ASSERT_EQ(sqlite3_bind_int(stmt, 1, 1), SQLITE_OK);
  const int rc = sqlite3_step(stmt);
  // The low byte is the primary code, as SQLite may return an extended one: 2067, the unique
  // violation, gives 2067 & 0xff = 19, which is SQLITE_CONSTRAINT.
  ASSERT_EQ(rc & 0xff, SQLITE_CONSTRAINT);
  // Overwrites the connection's last error with one about a missing table. Reading the
  // connection's message now would blame the wrong statement, so the reason has to be recovered
  // from stmt and rc.
  ASSERT_NE(sqlite3_exec(db, "SELECT * FROM NOWHERE", nullptr, nullptr, nullptr), SQLITE_OK);
  outcome = sqliteStepFailure(stmt, rc);
  EXPECT_TRUE(isOwnReason(outcome)) << outcome.code << " " << outcome.message;

  int next = 2;
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "counted" : "not counted");
    int rows = -1;
    // Runs with a value that is already in the table: 1 from the bind above in the first pass, and
    // 2 from the successful run in the second. Each pass therefore begins with a failure.
    outcome = sqliteRunToEnd(stmt, counted ? &rows : nullptr);
    EXPECT_TRUE(isOwnReason(outcome)) << outcome.code << " " << outcome.message;
    if (counted) {
      EXPECT_EQ(rows, 0);
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this success
    // proves that the failed run reset it.
    ASSERT_EQ(sqlite3_bind_int(stmt, 1, next++), SQLITE_OK);
    outcome = sqliteRunToEnd(stmt, counted ? &rows : nullptr);
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    if (counted) {
      EXPECT_EQ(rows, 1);
    }
  }
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM U", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  // The original row 1 plus 2 and 3 from the two passes. The failed runs added nothing.
  EXPECT_EQ(sqlite3_column_int(count, 0), 3);
  sqlite3_finalize(count);
}

TEST_F(SqliteLayerTest, CursorOutlivesItsStatementAndDatabase) {
  ASSERT_TRUE(database_->execute("INSERT INTO T (I) VALUES (1), (2), (3)"));
  // Held as a plain pointer because the test destroys it by hand, ahead of the cursors made from
  // it.
  SqliteStatement* select = database_->prepare("SELECT I FROM T WHERE I >= ? ORDER BY I");
  ASSERT_NE(select, nullptr);
  ASSERT_TRUE(select->bindInt(0, 2));
  SqlitePtr<SqliteCursor> first(select->select());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->next(), kSqliteCursorRow);
  // Runs again with a new value while the first cursor reads.
  ASSERT_TRUE(select->bindInt(0, 1));
  SqlitePtr<SqliteCursor> second(select->select());
  ASSERT_NE(second, nullptr);
  // Statement and database both go while two cursors are open, one in the middle of its rows and
  // one not yet stepped. Each cursor has to keep alive what it reads from.
  select->destroy();
  database_.reset();

  // The row fetched before the teardown is still readable. This cursor keeps the lower bound 2,
  // although the statement was bound to 1 afterwards.
  EXPECT_EQ(first->getInt(0), 2);
  ASSERT_EQ(first->next(), kSqliteCursorRow);
  EXPECT_EQ(first->getInt(0), 3);
  EXPECT_EQ(first->next(), kSqliteCursorEnd);
  std::vector<int64_t> ids;
  while (second->next() == kSqliteCursorRow) ids.push_back(second->getInt(0));
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
}

// Bound texts belong to the engine statement a cursor reads: binding new ones for the next run
// leaves what an open cursor compares against alone, and texts not bound again carry over.
TEST_F(SqliteLayerTest, TextsBoundBeforeASelectStayWithItsCursor) {
  const std::string b(40, 'b');  // longer than any inline string storage
  const std::string c(40, 'c');
  SqlitePtr<SqliteStatement> insert(database_->prepare("INSERT INTO T (I, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  for (const auto& [i, s] : {std::pair<int, std::string>{1, "a"}, {2, b}, {3, b}, {4, c}}) {
    ASSERT_TRUE(insert->bindInt(0, i));
    ASSERT_TRUE(insert->bindText(1, s));
    ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  }
  SqlitePtr<SqliteStatement> select(
      database_->prepare("SELECT I FROM T WHERE S = ? AND I >= ? ORDER BY I"));
  ASSERT_NE(select, nullptr);
  ASSERT_TRUE(select->bindText(0, b));
  ASSERT_TRUE(select->bindInt(1, 0));
  SqlitePtr<SqliteCursor> first(select->select());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->next(), kSqliteCursorRow);
  EXPECT_EQ(first->getInt(0), 2);

  ASSERT_TRUE(select->bindInt(1, 3));  // the text stays b
  SqlitePtr<SqliteCursor> second(select->select());
  ASSERT_NE(second, nullptr);
  // The second cursor has not been stepped yet, so it would read the new text if it shared its
  // bindings with the statement.
  ASSERT_TRUE(select->bindText(0, c));
  SqlitePtr<SqliteCursor> third(select->select());
  ASSERT_NE(third, nullptr);

  auto rest = [](SqliteCursor* cursor) {
    std::vector<int64_t> ids;
    while (cursor->next() == kSqliteCursorRow) ids.push_back(cursor->getInt(0));
    return ids;
  };
  // The first cursor has already given row 2, so 3 is what remains.
  EXPECT_EQ(rest(first.get()), (std::vector<int64_t>{3}));
  EXPECT_EQ(rest(second.get()), (std::vector<int64_t>{3}));
  // Text c together with the bound 3 carried over from the second select leaves row 4.
  EXPECT_EQ(rest(third.get()), (std::vector<int64_t>{4}));
}

TEST_F(SqliteLayerTest, QueryAllReadsRowsIntoMemory) {
  ASSERT_TRUE(
      database_->execute("INSERT INTO T VALUES (1, 0.5, 'a'), (2, NULL, 'b'), (3, 1, 'c')"));
  SqlitePtr<SqliteCursor> all(database_->queryAll("SELECT I, R, S FROM T ORDER BY I"));
  ASSERT_NE(all, nullptr);
  // Nothing holds the file any more: a writer gets its lock at once.
  database_->setBusyTimeout(0);
  SqlitePtr<SqliteDatabase> writer(openSqliteDatabase(path_));
  ASSERT_NE(writer, nullptr);
  writer->setBusyTimeout(0);
  // With a rollback journal a writer cannot commit while another connection is still reading. With
  // no waiting time, a cursor that kept its read lock would make this DELETE fail.
  ASSERT_TRUE(writer->execute("DELETE FROM T")) << writer->getErrorMessage().str();

  std::vector<std::string> texts;
  while (all->next() == kSqliteCursorRow) texts.push_back(all->getText(2).str());
  // The rows are gone from the file by now, so these texts can only come from memory.
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(all->next(), kSqliteCursorEnd);

  ASSERT_TRUE(writer->execute("INSERT INTO T (I) VALUES (1), (2), (3)"));
  // The second argument limits the rows read: the table has three, and the cursor ends after two.
  SqlitePtr<SqliteCursor> two(database_->queryAll("SELECT I FROM T", 2));
  ASSERT_NE(two, nullptr);
  int rows = 0;
  while (two->next() == kSqliteCursorRow) ++rows;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(database_->queryAll("SELECT I FROM NOWHERE"), nullptr);
}

TEST_F(SqliteLayerTest, QuerySingleValueIsTypedAndFailsWithoutARow) {
  ASSERT_TRUE(database_->execute("INSERT INTO T VALUES (7, 1.8, NULL)"));
  const struct {
    const char* sql;
    int type;
  } cases[] = {{"SELECT I FROM T", ZRB_TYPE_INTEGER},
               {"SELECT R FROM T", ZRB_TYPE_REAL},
               {"SELECT 'x' || I FROM T", ZRB_TYPE_STRING}};
  for (const auto& c : cases) {
    ZrbDatavar value;
    ASSERT_TRUE(database_->querySingleValue(c.sql, &value)) << c.sql;
    EXPECT_EQ(value.getType(), c.type) << c.sql;
  }
  // The preset 5 makes it visible that a NULL result is written to the output. A row holding NULL
  // is a success, unlike the query without a row below, which fails and leaves its output alone.
  ZrbDatavar value(5);
  ASSERT_TRUE(database_->querySingleValue("SELECT S FROM T", &value));
  EXPECT_TRUE(value.isNull());
  ZrbDatavar untouched(5);
  EXPECT_FALSE(database_->querySingleValue("SELECT I FROM T WHERE I = 0", &untouched));
  EXPECT_FALSE(database_->getErrorMessage().isEmpty());
  EXPECT_EQ(untouched.asInt(), 5);
}

// Statements of queries and row changes are kept by the connection and handed out again for the
// same text; what a kept statement had bound never reaches its next user, and a change of the
// schema drops them all.
TEST(SqliteStatementPoolTest, KeptStatementsAreReusedCleanAndDroppedByASchemaChange) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  auto connection = std::make_shared<SqliteConnection>(db);
  SqliteOutcome outcome;
  // The handle ends when the lambda returns, after the statement has run, so a statement that can
  // be kept is back with the connection before the next line of the test.
  auto run = [&](const char* sql) {
    SqliteStatementHandlePtr handle = sqlitePrepareOne(connection, sql, &outcome);
    return handle != nullptr && sqliteRunToEnd(handle->stmt(), nullptr).ok();
  };
  ASSERT_TRUE(run("CREATE TABLE T (I INTEGER)"));
  // Gives 1 when the marker is unbound and 0 when it has a value, so the result itself tells
  // whether an old binding is still there.
  const std::string select = "SELECT ? IS NULL FROM (SELECT 1)";
  sqlite3_stmt* first = nullptr;
  {
    SqliteStatementHandlePtr handle = sqlitePrepareOne(connection, select, &outcome);
    ASSERT_NE(handle, nullptr) << outcome.message;
    first = handle->stmt();
    sqlite3_bind_int(first, 1, 7);
    // Stepped to its row but not to its end, so the statement is handed back in the middle of a
    // run and must be reset before it is used again.
    ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(first, 0), 0);
  }
  // The block's end gave the SELECT back. The count of 1 also shows that the CREATE TABLE run
  // before is not kept.
  EXPECT_EQ(connection->idleCount(), 1u);
  {
    SqliteStatementHandlePtr again = sqlitePrepareOne(connection, select, &outcome);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->stmt(), first) << "the kept statement serves the same text";
    EXPECT_EQ(connection->idleCount(), 0u) << "taken out while in use";
    ASSERT_EQ(sqlite3_step(again->stmt()), SQLITE_ROW) << "reset before it was kept";
    EXPECT_EQ(sqlite3_column_int(again->stmt(), 0), 1) << "the old binding is gone";
    // The same text prepared while the kept one is in use is a statement of its own.
    SqliteStatementHandlePtr second = sqlitePrepareOne(connection, select, &outcome);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->stmt(), again->stmt());
  }
  // Two statements with the same text were released at the end of the block, and only one of them
  // stays.
  EXPECT_EQ(connection->idleCount(), 1u) << "one kept per text";
  // The temporary handle ends with this line, so its statement counts as idle in the next check.
  ASSERT_NE(sqlitePrepareOne(connection, "SELECT I FROM T", &outcome), nullptr);
  EXPECT_EQ(connection->idleCount(), 2u);
  ASSERT_TRUE(run("DROP TABLE T"));
  EXPECT_EQ(connection->idleCount(), 0u);
  // The text must be prepared anew and fail here. A kept statement would be handed out and show
  // the missing table only when stepped.
  EXPECT_EQ(sqlitePrepareOne(connection, "SELECT I FROM T", &outcome), nullptr)
      << "a statement of a dropped table is not handed out again";
}

TEST(SqliteStatementPoolTest, OnlyTheNewestStatementsAreKept) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  auto connection = std::make_shared<SqliteConnection>(db);
  SqliteOutcome outcome;
  // Every number makes a different text, so five more statements are released than may be kept,
  // and the first five have to give way.
  for (size_t i = 0; i < SqliteConnection::kMaxIdleStatements + 5; ++i)
    ASSERT_NE(sqlitePrepareOne(connection, "SELECT " + std::to_string(i), &outcome), nullptr);
  EXPECT_EQ(connection->idleCount(), SqliteConnection::kMaxIdleStatements);
  SqliteStatementHandlePtr newest = sqlitePrepareOne(
      connection, "SELECT " + std::to_string(SqliteConnection::kMaxIdleStatements + 4), &outcome);
  // One fewer idle statement means that the newest text was served from the kept ones. Had it been
  // dropped and prepared again, the count would still be at the maximum.
  EXPECT_EQ(connection->idleCount(), SqliteConnection::kMaxIdleStatements - 1);
}

}  // namespace
