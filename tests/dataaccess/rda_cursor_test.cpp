// Cursors on the three engines (a SQLite file, the same kind of file through the connection
// library, and PostgreSQL): live and cached results of every way of querying, the readers of a
// row, failures, and the in-memory cursors that copy or assemble results.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <future>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/rda_base_impl.h"
#include "dataaccess/repos_cache_cursor.h"
#include "dataaccess/repos_data_cursor.h"
#include "platform/base/zrb_format.h"
#include "tests/dataaccess/rda_engine_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Unique pointers for the in-memory cursors, which are ended through release() as well.
template <typename Cursor>
using MemoryCursorPtr = ZrReleasePtr<Cursor>;

// A value with its type, readable in a failure: "integer 12", "null real", "string 'abc'".
std::string describe(const ZrbDatavar& value) {
  const std::string type = zrbTypeToString(value.getType());
  if (value.isNull()) return "null " + type;
  if (value.getType() == ZRB_TYPE_REAL) return zrbFormat("real %.17g", value.asDouble());
  return type + " '" + value.asString().str() + "'";
}

// Expects every value reading of column to give the empty answers.
void expectEmptyValue(ReposDataAccessCursor& cursor, int column) {
  SCOPED_TRACE(column);
  EXPECT_EQ(cursor.getString(column).str(), "");
  EXPECT_EQ(cursor.getInt(column), 0);
  EXPECT_EQ(cursor.getDouble(column), 0.0);
  EXPECT_TRUE(cursor.isNull(column));
  EXPECT_TRUE(cursor.getValue(column).isNull());
}

// A column the cursor does not have: no name and an empty value without a type.
void expectNoColumn(ReposDataAccessCursor& cursor, int column) {
  SCOPED_TRACE(column);
  EXPECT_EQ(cursor.getColName(column).str(), "");
  expectEmptyValue(cursor, column);
  EXPECT_EQ(cursor.getValue(column).getType(), ZRB_TYPE_NONE);
}

// The readers of the current row agree with the value read whole.
void expectReadersAgree(ReposDataAccessCursor& cursor, int column) {
  SCOPED_TRACE(column);
  const ZrbDatavar whole = cursor.getValue(column);
  EXPECT_EQ(cursor.getInt(column), whole.asInt());
  EXPECT_EQ(cursor.getDouble(column), whole.asDouble());
  EXPECT_EQ(cursor.isNull(column), whole.isNull());
  EXPECT_EQ(cursor.getString(column).str(), whole.isNull() ? "" : whole.asString().str());
}

// A data access on each engine with the table T (I INTEGER, R FLOAT, S VARCHAR) holding the rows
// (1, 0.5, 'first') and (2, NULL, NULL). The database engines keep texts of 255 bytes or more in
// BIGSTR, so that long texts come back through cursors as references to expand.
class RdaCursorTest : public RdaEngineTest {
 protected:
  RdaCursorTest() { extraKeys_ = "MAXTEXTLEN=255"; }

  void SetUp() override {
    RdaEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    t_ = qualified("T");
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("CREATE TABLE " + t_ + " (I INTEGER, R FLOAT, S VARCHAR(40))"), nullptr))
        << lastError();
    const ZrbString insert("INSERT INTO " + t_ + " VALUES (?, ?, ?)");
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {1, 0.5, "first"})) << lastError();
    ASSERT_TRUE(dataAccess_->paramExec(
        insert, nullptr,
        {2, StatementParam::null(ZRB_TYPE_REAL), StatementParam::null(ZRB_TYPE_STRING)}))
        << lastError();
  }

  // A table name in the schema of the data access.
  std::string qualified(const std::string& name) {
    const std::string schema = dataAccess_->getSchema().str();
    return schema.empty() ? name : schema + "." + name;
  }

  ReposCursorPtr select(const std::string& sql, ReposValueList values = {}) {
    ReposCursorPtr cursor(dataAccess_->paramSelect(ZrbString(sql), values));
    EXPECT_NE(cursor, nullptr) << sql << ": " << lastError();
    return cursor;
  }
  ReposCursorPtr selectAll() { return select("SELECT I, R, S FROM " + t_ + " ORDER BY I"); }

  // Reads the two rows of T in order and checks them.
  static void expectRowsOfT(ReposDataAccessCursor& cursor) {
    ASSERT_EQ(cursor.getNumCols(), 3);
    EXPECT_EQ(cursor.getColName(0).str(), "I");
    EXPECT_EQ(cursor.getColName(2).str(), "S");
    ASSERT_EQ(cursor.next(), kReposCursorRow);
    EXPECT_EQ(describe(cursor.getValue(0)), describe(ZrbDatavar(1)));
    EXPECT_EQ(describe(cursor.getValue(1)), describe(ZrbDatavar(0.5)));
    EXPECT_EQ(cursor.getString(2).str(), "first");
    ASSERT_EQ(cursor.next(), kReposCursorRow);
    EXPECT_EQ(cursor.getInt(0), 2);
    EXPECT_TRUE(cursor.isNull(1));
    // A NULL read as text still tests as null.
    EXPECT_TRUE(cursor.getValue(2).isNull());
    EXPECT_EQ(cursor.getString(2).str(), "");
    EXPECT_EQ(cursor.next(), kReposCursorEnd);
  }

  std::string t_;
};

TEST_P(RdaCursorTest, LiveCursorGivesRowsThenTheEndThenErrors) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  expectRowsOfT(*cursor);
  EXPECT_EQ(cursor->next(), kReposCursorError) << "the library objects went at the end";
  EXPECT_EQ(lastError(), "") << "reading past the end is no failure of the engine";
  EXPECT_EQ(cursor->getNumCols(), 0);
  expectNoColumn(*cursor, 0);
  EXPECT_FALSE(cursor->cacheAll());

  ReposCursorPtr empty = select("SELECT I FROM " + t_ + " WHERE I = ?", {99});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getNumCols(), 1) << "an empty result still has its columns";
  EXPECT_EQ(empty->getColName(0).str(), "I");
  EXPECT_EQ(empty->next(), kReposCursorEnd);
  EXPECT_EQ(empty->next(), kReposCursorError);

  // Cached or copied, an empty result keeps its columns and gives the end again and again.
  ReposCursorPtr cachedEmpty = select("SELECT I FROM " + t_ + " WHERE I = ?", {99});
  ASSERT_NE(cachedEmpty, nullptr);
  ASSERT_TRUE(cachedEmpty->cacheAll());
  EXPECT_EQ(cachedEmpty->getNumCols(), 1);
  EXPECT_EQ(cachedEmpty->next(), kReposCursorEnd);
  EXPECT_EQ(cachedEmpty->next(), kReposCursorEnd);
  ReposCursorPtr source = select("SELECT I FROM " + t_ + " WHERE I = ?", {99});
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  EXPECT_TRUE(copy->cache(*source));
  EXPECT_EQ(copy->getColName(0).str(), "I");
  EXPECT_EQ(copy->next(), kReposCursorEnd);
  EXPECT_EQ(copy->next(), kReposCursorEnd);
}

// Column names come as the query gives them, and stay through caching and copying. PostgreSQL
// folds an unquoted name to lower case and the connection library gives its names in upper case,
// the case of every name of the repository; SQLite keeps a name as the query writes it.
TEST_P(RdaCursorTest, ColumnNamesStayThroughCachesAndCopies) {
  const std::string sql = "SELECT I, S AS TEXT_VALUE, R AS lower_alias, COUNT(*) AS N FROM " + t_ +
                          " GROUP BY I, S, R ORDER BY I";
  const bool postgres = GetParam() == RdaEngine::kDacPostgres;
  const std::vector<std::string> expected = {"I", "TEXT_VALUE",
                                             postgres ? "LOWER_ALIAS" : "lower_alias", "N"};
  auto names = [](ReposDataAccessCursor& cursor) {
    std::vector<std::string> found;
    for (int column = 0; column < cursor.getNumCols(); ++column) {
      found.push_back(cursor.getColName(column).str());
    }
    return found;
  };
  ReposCursorPtr live = select(sql);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(names(*live), expected) << "before the first row";
  ASSERT_EQ(live->next(), kReposCursorRow);
  EXPECT_EQ(names(*live), expected);
  ASSERT_TRUE(live->cacheAll());
  EXPECT_EQ(names(*live), expected) << "cached";
  ReposCursorPtr source = select(sql);
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  ASSERT_TRUE(copy->cache(*source));
  EXPECT_EQ(names(*copy), expected) << "copied";
  EXPECT_EQ(copy->getInt(3), 0) << "no row yet";
  ASSERT_EQ(copy->next(), kReposCursorRow);
  EXPECT_EQ(copy->getInt(3), 1);
}

// Two results of one data access are read in turn, with statements run between their rows, as
// a store reads one result while it looks up or writes the rows of another.
TEST_P(RdaCursorTest, ResultsAreReadInTurnWithStatementsBetweenTheirRows) {
  const std::string copies = qualified("T_COPY");
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("CREATE TABLE " + copies + " (I INTEGER)"), nullptr))
      << lastError();
  ReposCursorPtr first = selectAll();
  ReposCursorPtr second = select("SELECT I FROM " + t_ + " ORDER BY I DESC");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::vector<std::string> seen;
  for (int row = 0; row < 2; ++row) {
    ASSERT_EQ(first->next(), kReposCursorRow);
    ASSERT_EQ(second->next(), kReposCursorRow);
    int count = -1;
    ASSERT_TRUE(dataAccess_->paramSingleton(
        ZrbString("SELECT COUNT(*) FROM " + t_ + " WHERE I <= ?"), &count, {first->getInt(0)}))
        << lastError();
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + copies + " VALUES (?)"), nullptr,
                                       {second->getInt(0)}))
        << lastError();
    seen.push_back(zrbFormat("%d/%d/%d", first->getInt(0), second->getInt(0), count));
  }
  EXPECT_EQ(first->next(), kReposCursorEnd);
  EXPECT_EQ(second->next(), kReposCursorEnd);
  EXPECT_EQ(seen, (std::vector<std::string>{"1/2/1", "2/1/2"}));
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + copies + " ORDER BY I"),
            (std::vector<std::string>{"1", "2"}));
}

// Results of every way of querying read alike: a query without markers, one with markers, and a
// prepared statement's select (whose statement then belongs to the cursor).
TEST_P(RdaCursorTest, EveryWayOfQueryingGivesTheSameRows) {
  ReposCursorPtr plain = selectAll();
  ASSERT_NE(plain, nullptr);
  expectRowsOfT(*plain);

  ReposCursorPtr marked = select("SELECT I, R, S FROM " + t_ + " WHERE I >= ? ORDER BY I", {1});
  ASSERT_NE(marked, nullptr);
  expectRowsOfT(*marked);

  ReposStatementPtr statement(dataAccess_->prepareStatement(
      ZrbString("SELECT I, R, S FROM " + t_ + " WHERE I >= ? ORDER BY I")));
  ASSERT_NE(statement, nullptr) << lastError();
  const ZrbDatavar one(1);
  ASSERT_TRUE(statement->setParameter(0, &one)) << lastError();
  ReposCursorPtr prepared(statement->select());
  ASSERT_NE(prepared, nullptr) << lastError();
  // The statement is spent: it may only be released, before or after its cursor.
  EXPECT_FALSE(statement->setParameter(0, &one));
  EXPECT_THAT(lastError(), StartsWith("RL1161:"));
  EXPECT_EQ(statement->select(), nullptr);
  statement.reset();
  expectRowsOfT(*prepared);
  EXPECT_EQ(prepared->next(), kReposCursorError);

  // Cached after its first row, a result keeps the rest and walks it again.
  ReposCursorPtr cached = selectAll();
  ASSERT_NE(cached, nullptr);
  ASSERT_EQ(cached->next(), kReposCursorRow);
  expectNoColumn(*cached, 3);
  ASSERT_TRUE(cached->cacheAll());
  EXPECT_EQ(cached->next(), kReposCursorRow);
  EXPECT_EQ(cached->getInt(0), 2);
  EXPECT_EQ(cached->next(), kReposCursorEnd);
  EXPECT_EQ(cached->next(), kReposCursorRow) << "cached rows start again";
}

// The readers of the current row agree with the value read whole, whatever the type the engine
// gives an expression.
TEST_P(RdaCursorTest, TypedReadersAgreeWithTheValueReadWhole) {
  ReposCursorPtr cursor = select(
      "SELECT 12, 2.0, 2.5, '12', ' 7 ', 'abc', NULL, 9007199254740993, 1e20, '', -7, "
      "'\xC3\xA9t\xC3\xA9'");
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  ASSERT_EQ(cursor->getNumCols(), 12);
  for (int column = 0; column < cursor->getNumCols(); ++column) {
    expectReadersAgree(*cursor, column);
  }
  EXPECT_EQ(cursor->getInt(0), 12);
  EXPECT_EQ(cursor->getDouble(2), 2.5);
  EXPECT_EQ(cursor->getInt(3), 12) << "a text of digits reads as its number";
  EXPECT_TRUE(cursor->isNull(6));
  EXPECT_EQ(cursor->getString(7).str(), "9007199254740993") << "every digit of a 64-bit number";
  EXPECT_EQ(cursor->getDouble(8), 1e20);
  EXPECT_FALSE(cursor->isNull(9)) << "an empty text is no NULL";
  EXPECT_EQ(cursor->getInt(10), -7);
  EXPECT_EQ(cursor->getString(11).str(), "\xC3\xA9t\xC3\xA9");
}

// Values stored through statements come back with their type and every bit, from a live result,
// a cached one and a copy.
TEST_P(RdaCursorTest, StoredValuesComeBackWithTheirTypes) {
  const std::string v = qualified("V");
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("CREATE TABLE " + v + " (K INTEGER, BIG BIGINT, R FLOAT, S VARCHAR(2000))"),
      nullptr))
      << lastError();
  std::string longText;
  for (int i = 0; i < 700; ++i) longText += static_cast<char>('a' + i % 26);
  longText += "\xE2\x82\xAC";
  const bool file = GetParam() == RdaEngine::kSqliteFile;
  // The SQLite back end reads every column that is neither integer nor real as a text, a NULL
  // too; the connection library gives a NULL the type of its column.
  const ZrbDatavar nullInteger = ZrbDatavar::nullOf(file ? ZRB_TYPE_STRING : ZRB_TYPE_INTEGER);
  const ZrbDatavar nullReal = ZrbDatavar::nullOf(file ? ZRB_TYPE_STRING : ZRB_TYPE_REAL);
  const struct Case {
    const char* what;
    int column;  // 0 BIG, 1 R, 2 S
    StatementParam stored;
    ZrbDatavar expected;
  } cases[] = {
      {"largest 64-bit integer", 0, StatementParam::integer(std::numeric_limits<int64_t>::max()),
       ZrbDatavar(static_cast<long long>(std::numeric_limits<int64_t>::max()))},
      {"smallest 64-bit integer", 0, StatementParam::integer(std::numeric_limits<int64_t>::min()),
       ZrbDatavar(static_cast<long long>(std::numeric_limits<int64_t>::min()))},
      {"integer beyond int", 0, StatementParam::integer(4294967297LL), ZrbDatavar(4294967297LL)},
      {"NULL integer", 0, StatementParam::null(ZRB_TYPE_INTEGER), nullInteger},
      {"date and time as its real", 1, StatementParam::date(ZrbDate(45291.75)),
       ZrbDatavar(45291.75)},
      {"real without a short binary form", 1, 0.1, ZrbDatavar(0.1)},
      {"tiny negative real", 1, -1.5e-300, ZrbDatavar(-1.5e-300)},
      {"NULL real", 1, StatementParam::null(ZRB_TYPE_REAL), nullReal},
      {"multi-byte text", 2,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9D\x84\x9E \xE4\xB8\xAD",
       ZrbDatavar("Gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC \xF0\x9D\x84\x9E \xE4\xB8\xAD")},
      {"empty text", 2, "", ZrbDatavar("")},
      {"text of digits with blanks", 2, " 42 ", ZrbDatavar(" 42 ")},
      {"long text", 2, longText.c_str(), ZrbDatavar(longText.c_str())},
      {"NULL text", 2, StatementParam::null(ZRB_TYPE_STRING), ZrbDatavar::nullOf(ZRB_TYPE_STRING)},
  };
  const char* columns[] = {"BIG", "R", "S"};
  int key = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString(zrbFormat("INSERT INTO %s (K, %s) VALUES (?, ?)", v, columns[c.column])), nullptr,
        {key++, c.stored}))
        << c.what << ": " << lastError();
  }
  // The database engines keep the long text in chunks, its column holding a reference that the
  // cursors expand; the file keeps it whole.
  EXPECT_EQ(rows(*dataAccess_, "SELECT COUNT(*) FROM " + table("BIGSTR")) ==
                std::vector<std::string>{"0"},
            file);
  const std::string query = "SELECT BIG, R, S FROM " + v + " ORDER BY K";
  // Reads every case's row; the columns not stored in a row are NULL.
  auto expectCases = [&](ReposDataAccessCursor& cursor) {
    ASSERT_EQ(cursor.getNumCols(), 3);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(cursor.next(), kReposCursorRow);
      EXPECT_EQ(describe(cursor.getValue(c.column)), describe(c.expected));
      for (int column = 0; column < 3; ++column) {
        expectReadersAgree(cursor, column);
        if (column != c.column) {
          EXPECT_TRUE(cursor.isNull(column)) << columns[column];
        }
      }
    }
    EXPECT_EQ(cursor.next(), kReposCursorEnd);
  };
  {
    SCOPED_TRACE("live");
    ReposCursorPtr live = select(query);
    ASSERT_NE(live, nullptr);
    expectCases(*live);
  }
  ReposCursorPtr cached = select(query);
  ASSERT_NE(cached, nullptr);
  ASSERT_TRUE(cached->cacheAll()) << lastError();
  for (const char* pass : {"cached", "cached again"}) {
    SCOPED_TRACE(pass);
    expectCases(*cached);
  }
  ReposCursorPtr source = select(query);
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  ASSERT_TRUE(copy->cache(*source));
  source.reset();
  SCOPED_TRACE("copy");
  expectCases(*copy);
  EXPECT_EQ(lastError(), "") << "reading values is no failure";
}

// What one value reads as through every reader of a cursor: its type, null flag and bytes, and
// the text, integer, real and NULL test of the typed readers.
std::string readAll(ReposDataAccessCursor& cursor, int column) {
  return describe(cursor.getValue(column)) + " | text '" + cursor.getString(column).str() +
         "' | int " + std::to_string(cursor.getInt(column)) + " | real " +
         zrbFormat("%.17g", cursor.getDouble(column)) + " | null " +
         (cursor.isNull(column) ? "yes" : "no");
}

// Every row of a cursor read from its current position through every reader, after its names;
// rows are numbered from firstRow.
std::vector<std::string> readRows(ReposDataAccessCursor& cursor, int firstRow = 0) {
  std::vector<std::string> lines;
  const int columns = cursor.getNumCols();
  for (int column = 0; column < columns; ++column) {
    lines.push_back("column " + std::to_string(column) + " " + cursor.getColName(column).str());
  }
  for (int row = firstRow; cursor.next() == kReposCursorRow; ++row) {
    for (int column = 0; column < columns; ++column) {
      lines.push_back(zrbFormat("row %d column %d: ", row, column) + readAll(cursor, column));
    }
  }
  return lines;
}

// A copy of a result (as the stores hand out) and a cached result hand out every value the live
// result hands out, the same through every reader: each kind of column, NULLs of each, texts
// empty, multi-byte and long (kept in chunks on the database engines), numbers at their limits,
// and the values of expressions, which an engine types its own way.
TEST_P(RdaCursorTest, CopiesHandOutWhatTheLiveResultHandsOut) {
  const std::string w = qualified("W");
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("CREATE TABLE " + w + " (K INTEGER, BIG BIGINT, R FLOAT, S VARCHAR(2000))"),
      nullptr))
      << lastError();
  std::string longText;
  for (int i = 0; i < 600; ++i) longText += static_cast<char>('a' + i % 26);
  longText += "\xC3\xA9\xE2\x82\xAC";
  const struct Row {
    const char* what;
    StatementParam big;
    StatementParam real;
    StatementParam text;
  } rows[] = {
      {"small values", StatementParam::integer(1), 0.5, "first"},
      {"largest numbers", StatementParam::integer(std::numeric_limits<int64_t>::max()),
       std::numeric_limits<double>::max(), ""},
      {"smallest numbers", StatementParam::integer(std::numeric_limits<int64_t>::min()), -1.5e-300,
       "Gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD \xF0\x9D\x84\x9E"},
      {"NULLs", StatementParam::null(ZRB_TYPE_INTEGER), StatementParam::null(ZRB_TYPE_REAL),
       StatementParam::null(ZRB_TYPE_STRING)},
      {"long text", StatementParam::integer(4294967297LL), 0.1, longText.c_str()},
      {"digits as text", StatementParam::integer(-7), -0.0, " 42 "},
  };
  const ZrbString insert("INSERT INTO " + w + " (K, BIG, R, S) VALUES (?, ?, ?, ?)");
  int key = 0;
  for (const Row& row : rows) {
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {key++, row.big, row.real, row.text}))
        << row.what << ": " << lastError();
  }
  const std::string query =
      "SELECT K, BIG, R, S, K = 1 AS FLAG, K * 0.5 AS HALF, BIG + 0 AS SUM, S || '' AS JOINED, "
      "CAST(NULL AS INTEGER) AS NONE_SET FROM " +
      w + " ORDER BY K";
  ReposCursorPtr live = select(query);
  ASSERT_NE(live, nullptr);
  const std::vector<std::string> expected = readRows(*live);
  ASSERT_EQ(expected.size(), 9 + std::size(rows) * 9) << "every row of the live result";

  ReposCursorPtr source = select(query);
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  ASSERT_TRUE(copy->cache(*source)) << lastError();
  source.reset();
  ReposCursorPtr cached = select(query);
  ASSERT_NE(cached, nullptr);
  ASSERT_TRUE(cached->cacheAll()) << lastError();
  for (const char* pass : {"first", "again"}) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(readRows(*copy), expected) << "copied";
    EXPECT_EQ(readRows(*cached), expected) << "cached";
  }

  // A copy taken after the first row holds the rows after it.
  ReposCursorPtr started = select(query);
  ASSERT_NE(started, nullptr);
  ASSERT_EQ(started->next(), kReposCursorRow);
  MemoryCursorPtr<ReposCacheCursor> rest(new ReposCacheCursor());
  ASSERT_TRUE(rest->cache(*started)) << lastError();
  std::vector<std::string> expectedRest;
  for (const std::string& line : expected) {
    if (!line.starts_with("row 0 ")) expectedRest.push_back(line);
  }
  EXPECT_EQ(readRows(*rest, 1), expectedRest);
  EXPECT_EQ(lastError(), "") << "copying values is no failure";
}

// Reals come back with every bit whatever text the server would write them as: on PostgreSQL the
// data access's session is set up to round reals to 15 digits, as older servers do by default.
TEST_P(RdaCursorTest, RealsComeBackWithEveryBitWhateverTheServerRoundsTo) {
  ReposDataAccessPtr rounding =
      connectAgain(GetParam() == RdaEngine::kDacPostgres
                       ? extraKeys_ + ";CONNINFO={options='-c extra_float_digits=0'}"
                       : extraKeys_);
  ASSERT_NE(rounding, nullptr);
  const double reals[] = {0.1 + 0.2, 1.0 / 3, 45291.123456789012, -2.5e-310,
                          std::numeric_limits<double>::max()};
  const ZrbString insert("INSERT INTO " + t_ + " (I, R) VALUES (?, ?)");
  int key = 10;
  for (double real : reals) {
    ASSERT_TRUE(rounding->paramExec(insert, nullptr, {key++, real}))
        << rounding->getLastError().str();
  }
  ReposCursorPtr cursor(
      rounding->paramSelect(ZrbString("SELECT R, R * 1 FROM " + t_ + " WHERE I >= 10 ORDER BY I")));
  ASSERT_NE(cursor, nullptr) << rounding->getLastError().str();
  for (double real : reals) {
    SCOPED_TRACE(zrbFormat("%.17g", real));
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(describe(cursor->getValue(0)), describe(ZrbDatavar(real)));
    EXPECT_EQ(cursor->getDouble(1), real) << "a computed real";
  }
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

// A row is read under the data access's lock once, by next: its values are read while another
// thread holds the lock.
TEST_P(RdaCursorTest, ReadingTheCurrentRowWaitsForNoLock) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  RDA_BaseImpl& frame = dynamic_cast<RDA_BaseImpl&>(*dataAccess_);
  ASSERT_TRUE(frame.isLockingEnabled());
  std::promise<void> held;
  std::promise<void> done;
  std::thread holder([&] {
    frame.acquireLock("TEST", 7);
    held.set_value();
    done.get_future().wait();
    frame.releaseLock();
  });
  held.get_future().wait();
  auto reading = std::async(std::launch::async, [&] {
    return cursor->getInt(0) == 1 && cursor->getDouble(1) == 0.5 &&
           cursor->getString(2).str() == "first" && !cursor->isNull(2) &&
           cursor->getValue(0) == ZrbDatavar(1);
  });
  const bool finished = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  done.set_value();
  holder.join();
  EXPECT_TRUE(finished) << "a reader of the current row waited for the lock";
  EXPECT_TRUE(reading.get());
}

// Each text read from a live row is the caller's own: it keeps its bytes after the cursor moved
// on and after the result ended, whatever the text holds (multibyte UTF-8, nothing, a NULL, the
// look of a long-text reference without being one, a real reference, a number read as text).
TEST_P(RdaCursorTest, TextsReadFromALiveRowStayTheCallersAfterTheRowMoves) {
  const std::string u = qualified("U");
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("CREATE TABLE " + u + " (K INTEGER, S VARCHAR(2000), N INTEGER, R FLOAT)"),
      nullptr))
      << lastError();
  std::string longText(600, 'x');
  longText += "\xE2\x82\xAC end";
  const struct Row {
    const char* what;
    StatementParam text;
    std::string expected;
  } rows[] = {
      {"multibyte", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 over sixteen bytes",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 over sixteen bytes"},
      {"short", "ab", "ab"},
      {"empty", "", ""},
      {"NULL", StatementParam::null(ZRB_TYPE_STRING), ""},
      {"like a reference", "_~_ but no reference at all", "_~_ but no reference at all"},
      {"underscore", "_", "_"},
      {"long text kept in chunks", longText, longText},
  };
  const ZrbString insert("INSERT INTO " + u + " (K, S, N, R) VALUES (?, ?, ?, ?)");
  int key = 0;
  for (const Row& row : rows) {
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {key, row.text, key * 1000 + 7, key + 0.5}))
        << row.what << ": " << lastError();
    ++key;
  }
  ReposCursorPtr cursor = select("SELECT K, S, N, R FROM " + u + " ORDER BY K");
  ASSERT_NE(cursor, nullptr);
  std::vector<ZrbString> texts, numbers, reals;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(cursor->next(), kReposCursorRow) << lastError();
    texts.push_back(cursor->getString(1));
    numbers.push_back(cursor->getString(2));
    reals.push_back(cursor->getString(3));
    EXPECT_EQ(texts.back().str(), row.expected) << "read in its row";
  }
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
  cursor.reset();
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(texts[i].str(), rows[i].expected) << "after the rows moved on";
    EXPECT_FALSE(texts[i].isNull()) << "a NULL reads as an empty text";
    EXPECT_EQ(numbers[i].str(), std::to_string(static_cast<int>(i) * 1000 + 7));
    EXPECT_EQ(reals[i].asDouble(), static_cast<double>(i) + 0.5);
  }
}

TEST_P(RdaCursorTest, ColumnIndexesOutsideTheResultReadAsEmpty) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  expectEmptyValue(*cursor, 0);  // before the first row
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  for (int column : {-1, 3, 1000}) expectNoColumn(*cursor, column);
  ASSERT_TRUE(cursor->cacheAll());
  for (int column : {-1, 3, 1000}) expectNoColumn(*cursor, column);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  for (int column : {-1, 3, 1000}) expectNoColumn(*cursor, column);
}

TEST_P(RdaCursorTest, CachedCursorWalksItsRowsAgain) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(cursor->cacheAll());
  ASSERT_TRUE(cursor->cacheAll()) << "a second call finds it cached";
  // Every row is in memory: the table is free for another connection's writes.
  ReposDataAccessPtr other = connectAgain(extraKeys_);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->paramExec(ZrbString("INSERT INTO " + t_ + " (I) VALUES (3)"), nullptr))
      << other->getLastError().str();

  expectRowsOfT(*cursor);
  expectRowsOfT(*cursor);  // after the end, next starts again at the first row
}

TEST_P(RdaCursorTest, CacheAllKeepsTheRowsNotYetRead) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  ASSERT_TRUE(cursor->cacheAll());
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getInt(0), 2) << "the row already read is not cached";
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

// A cursor released part way, or read to its end, holds nothing of the engine: the same data
// access drops the table it read.
TEST_P(RdaCursorTest, AResultReleasedOrReadToItsEndHoldsNoStatement) {
  ReposCursorPtr partWay = selectAll();
  ASSERT_NE(partWay, nullptr);
  ASSERT_EQ(partWay->next(), kReposCursorRow);
  partWay.reset();
  ReposCursorPtr toTheEnd = selectAll();
  ASSERT_NE(toTheEnd, nullptr);
  expectRowsOfT(*toTheEnd);
  EXPECT_TRUE(dataAccess_->paramExec(ZrbString("DROP TABLE " + t_), nullptr)) << lastError();
}

// The second row of T makes the engine fail while its value is computed (integer overflow).
// SQLite computes a row when it is stepped to, in the order the rows were stored (rowid; a sort
// would compute them all at the first step). The connection library reads a PostgreSQL result
// whole when the query runs, so there the query itself fails.
TEST_P(RdaCursorTest, ResultFailingPartWayKeepsTheRowsReadAndSaysWhy) {
  const bool postgres = GetParam() == RdaEngine::kDacPostgres;
  const std::string failsAtSecondRow =
      "SELECT CASE WHEN I = 2 THEN abs(-9223372036854775806 - I) ELSE I END FROM " + t_ +
      (postgres ? " ORDER BY I" : " ORDER BY rowid");
  if (postgres) {
    EXPECT_EQ(dataAccess_->paramSelect(ZrbString(failsAtSecondRow)), nullptr);
    EXPECT_THAT(lastError(), HasSubstr("out of range"));
    return;
  }
  ReposCursorPtr live = select(failsAtSecondRow);
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(live->next(), kReposCursorRow);
  EXPECT_EQ(live->getInt(0), 1);
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(live->next(), kReposCursorError);
  EXPECT_THAT(lastError(), HasSubstr("integer overflow")) << "the reason is kept";

  ReposCursorPtr cached = select(failsAtSecondRow);
  ASSERT_NE(cached, nullptr);
  EXPECT_FALSE(cached->cacheAll());
  EXPECT_THAT(lastError(), HasSubstr("integer overflow"));
  EXPECT_FALSE(cached->cacheAll()) << "asked again, the rest is still not in memory";
  ASSERT_EQ(cached->next(), kReposCursorRow);
  EXPECT_EQ(cached->getInt(0), 1);
  EXPECT_EQ(cached->next(), kReposCursorEnd);

  ReposCursorPtr source = select(failsAtSecondRow);
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  EXPECT_FALSE(copy->cache(*source));
  ASSERT_EQ(copy->next(), kReposCursorRow);
  EXPECT_EQ(copy->getInt(0), 1);
  EXPECT_EQ(copy->next(), kReposCursorEnd);
}

// A result opened before a transaction is read on after it ends, committed or rolled back, and
// one opened inside it after it ends: a store reads a result while it writes each row's changes.
TEST_P(RdaCursorTest, ResultsStayReadableAcrossTransactions) {
  const std::string changes = qualified("T_CHANGES");
  ASSERT_TRUE(
      dataAccess_->paramExec(ZrbString("CREATE TABLE " + changes + " (I INTEGER)"), nullptr))
      << lastError();
  const ZrbString insert("INSERT INTO " + changes + " VALUES (?)");
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    ReposCursorPtr before = selectAll();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->next(), kReposCursorRow);
    ASSERT_TRUE(dataAccess_->beginTransaction(true)) << lastError();
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {before->getInt(0)})) << lastError();
    ReposCursorPtr inside = select("SELECT I FROM " + changes);
    ASSERT_NE(inside, nullptr);
    ASSERT_TRUE(dataAccess_->endTransaction(commit)) << lastError();
    ASSERT_EQ(before->next(), kReposCursorRow);
    EXPECT_EQ(before->getInt(0), 2);
    EXPECT_EQ(before->getString(2).str(), "");
    EXPECT_EQ(before->next(), kReposCursorEnd);
    // What a result opened inside gives after a rollback is the engine's business (the rows it
    // had read or none); it ends without an error.
    int step;
    while ((step = inside->next()) == kReposCursorRow) EXPECT_EQ(inside->getInt(0), 1);
    EXPECT_EQ(step, kReposCursorEnd) << lastError();
  }
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + changes), std::vector<std::string>{"1"});
}

// Two cursors of one data access are read on two threads at once, each row under the data
// access's lock.
TEST_P(RdaCursorTest, CursorsOfOneDataAccessAreReadOnTwoThreadsAtOnce) {
  ASSERT_TRUE(dataAccess_->beginTransaction(true)) << lastError();
  const ZrbString insert("INSERT INTO " + t_ + " VALUES (?, ?, ?)");
  constexpr int kRows = 300;
  for (int i = 3; i <= kRows; ++i) {
    ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {i, i / 4.0, zrbFormat("row %d", i)}))
        << lastError();
  }
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  const std::string sql = "SELECT I, R, S FROM " + t_ + " WHERE I > 2 ORDER BY I";
  ReposCursorPtr cursors[] = {select(sql), select(sql)};
  ASSERT_NE(cursors[0], nullptr);
  ASSERT_NE(cursors[1], nullptr);
  auto readAll = [&](ReposDataAccessCursor* cursor) {
    int good = 0;
    while (cursor->next() == kReposCursorRow) {
      const int i = cursor->getInt(0);
      if (cursor->getDouble(1) == i / 4.0 && cursor->getString(2).str() == zrbFormat("row %d", i) &&
          !cursor->isNull(2)) {
        ++good;
      }
    }
    return good;
  };
  auto other = std::async(std::launch::async, readAll, cursors[1].get());
  EXPECT_EQ(readAll(cursors[0].get()), kRows - 2);
  EXPECT_EQ(other.get(), kRows - 2);
}

// A query the engine refuses gives no cursor and says why.
TEST_P(RdaCursorTest, RefusedQueriesGiveNoCursor) {
  const struct Case {
    const char* what;
    std::string sql;
    const char* named;  // a word of the reason (the engines word it differently)
  } cases[] = {
      {"unknown column", "SELECT I, NO_SUCH_COLUMN FROM " + t_, "no_such_column"},
      {"unknown table", "SELECT I FROM " + qualified("NO_SUCH_TABLE"), "no_such_table"},
      {"broken text", "SELECT I FROM " + t_ + " WHERE AND", "syntax"},
  };
  // Inside a transaction, which goes on and commits what was written before.
  ASSERT_TRUE(dataAccess_->beginTransaction(true)) << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + t_ + " (I) VALUES (3)"), nullptr))
      << lastError();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dataAccess_->paramSelect(ZrbString(c.sql)), nullptr);
    std::string reason = lastError();
    for (char& ch : reason) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_THAT(reason, HasSubstr(c.named));
  }
  EXPECT_EQ(rows(*dataAccess_, "SELECT I FROM " + t_ + " ORDER BY I"),
            (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  ReposDataAccessPtr other = connectAgain(extraKeys_);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(rows(*other, "SELECT I FROM " + t_ + " ORDER BY I"),
            (std::vector<std::string>{"1", "2", "3"}));
}

TEST_P(RdaCursorTest, CopyOutlivesTheDataAccessThatMadeTheResult) {
  ReposCursorPtr source = selectAll();
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  ASSERT_TRUE(copy->cache(*source));
  source.reset();
  dataAccess_.reset();
  expectRowsOfT(*copy);
  expectRowsOfT(*copy);
  EXPECT_TRUE(copy->cacheAll());
}

TEST_P(RdaCursorTest, CopyOfAResultWithoutColumnsFails) {
  ReposCursorPtr update = select("UPDATE " + t_ + " SET I = I");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->getNumCols(), 0);
  EXPECT_FALSE(update->cacheAll()) << "nothing to cache";
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  EXPECT_FALSE(copy->cache(*update));
  EXPECT_EQ(copy->getNumCols(), 0);
  EXPECT_EQ(copy->next(), kReposCursorError);
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaCursorTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);

TEST(ReposDataCursorTest, FilledByCodeAndReadLikeAResult) {
  MemoryCursorPtr<ReposDataCursor> cursor(new ReposDataCursor());
  EXPECT_FALSE(cursor->setNumCols(0));
  EXPECT_EQ(cursor->next(), kReposCursorError) << "no columns";

  ASSERT_TRUE(cursor->setNumCols(2));
  cursor->setValue(0, ZrbDatavar(5));  // no row yet: nothing happens
  cursor->setColName(0, ZrbString("name"));
  cursor->setColName(1, ZrbString("field"));
  cursor->setColName(2, ZrbString("beyond"));
  EXPECT_EQ(cursor->addRow(), 1);
  cursor->setValue(0, ZrbDatavar("idx1"));
  cursor->setValue(1, ZrbDatavar("A, B"));
  cursor->setValue(2, ZrbDatavar("beyond"));
  EXPECT_EQ(cursor->addRow(), 2);
  cursor->setValue(0, ZrbDatavar(7));
  cursor->rewind();

  EXPECT_EQ(cursor->getNumCols(), 2);
  EXPECT_EQ(cursor->getColName(1).str(), "field");
  expectNoColumn(*cursor, 2);
  for (int column : {0, 1}) {  // no row before the first next
    expectEmptyValue(*cursor, column);
    EXPECT_EQ(cursor->getValue(column).getType(), ZRB_TYPE_NONE);
  }
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(cursor->getString(0).str(), "idx1");
    EXPECT_EQ(cursor->getString(1).str(), "A, B");
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(cursor->getInt(0), 7);
    EXPECT_DOUBLE_EQ(cursor->getDouble(0), 7.0);
    EXPECT_TRUE(cursor->isNull(1)) << "a value never set";
    EXPECT_EQ(cursor->next(), kReposCursorEnd);
  }

  cursor->clear();
  EXPECT_EQ(cursor->getNumCols(), 2) << "the column count stays";
  expectNoColumn(*cursor, 0);
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

// Every kind of value a cursor can hold comes back exactly as it was set, its type and null flag
// included, however often it is read, also after values before it were replaced; and a copy of
// the cursor holds the same values.
TEST(ReposDataCursorTest, EveryKindOfValueReadsBackAsSetAndCopiesAlike) {
  const std::string longText(5000, 'x');
  const std::string withNul("a\0b", 3);
  const ZrbDatavar values[] = {
      ZrbDatavar(),
      ZrbDatavar(true),
      ZrbDatavar(false),
      ZrbDatavar(static_cast<long long>(std::numeric_limits<int64_t>::min())),
      ZrbDatavar(static_cast<long long>(std::numeric_limits<int64_t>::max())),
      ZrbDatavar(-0.1),
      ZrbDatavar(std::numeric_limits<double>::quiet_NaN()),
      ZrbDatavar(ZrbDate(45291.75)),
      ZrbDatavar(ZrbDate()),
      ZrbDatavar(""),
      ZrbDatavar(ZrbString(withNul)),
      ZrbDatavar(ZrbString(longText)),
      ZrbDatavar("Gr\xC3\xBC\xC3\x9F"),
      ZrbDatavar::nullOf(ZRB_TYPE_BOOLEAN),
      ZrbDatavar::nullOf(ZRB_TYPE_INTEGER),
      ZrbDatavar::nullOf(ZRB_TYPE_REAL),
      ZrbDatavar::nullOf(ZRB_TYPE_STRING),
  };
  const int count = static_cast<int>(std::size(values));
  MemoryCursorPtr<ReposDataCursor> cursor(new ReposDataCursor());
  ASSERT_TRUE(cursor->setNumCols(count));
  for (int row = 0; row < 3; ++row) {
    cursor->addRow();
    // Texts set first and then replaced by the values, shorter and longer ones.
    for (int column = 0; column < count; ++column) cursor->setValue(column, ZrbDatavar("first"));
    for (int column = 0; column < count; ++column) cursor->setValue(column, values[column]);
  }
  cursor->rewind();
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  ASSERT_TRUE(copy->cache(*cursor));
  for (ReposDataAccessCursor* read : {static_cast<ReposDataAccessCursor*>(cursor.get()),
                                      static_cast<ReposDataAccessCursor*>(copy.get())}) {
    for (int pass = 0; pass < 2; ++pass) {
      int rows = 0;
      for (; read->next() == kReposCursorRow; ++rows) {
        for (int column = 0; column < count; ++column) {
          SCOPED_TRACE(describe(values[column]));
          for (int again = 0; again < 2; ++again) {
            const ZrbDatavar value = read->getValue(column);
            EXPECT_EQ(value.getType(), values[column].getType());
            EXPECT_EQ(value.isNull(), values[column].isNull());
            EXPECT_TRUE(value == values[column]) << describe(value);
            EXPECT_EQ(read->getString(column).str(),
                      values[column].isNull() ? std::string() : values[column].asString().str());
            EXPECT_EQ(read->isNull(column), values[column].isNull());
          }
        }
      }
      EXPECT_EQ(rows, 3);
    }
  }
}

}  // namespace
