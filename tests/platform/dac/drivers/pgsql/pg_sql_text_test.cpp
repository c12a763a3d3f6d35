#include "platform/dac/drivers/pgsql/pg_sql_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dac/drivers/pgsql/pg_driver.h"

namespace {

TEST(PgSqlTextTest, ServerMessagesBecomeOneLine) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"ERROR:  relation \"info\" does not exist\nLINE 1: SELECT I_TYPE FROM INFO\n"
       "                          ^\n",
       "ERROR:  relation \"info\" does not exist | LINE 1: SELECT I_TYPE FROM INFO"},
      {"ERROR:  duplicate key value\nDETAIL:  Key (id)=(1) already exists.\n",
       "ERROR:  duplicate key value | DETAIL:  Key (id)=(1) already exists."},
      {"connection to server failed: refused\n\tIs the server running?\r\n",
       "connection to server failed: refused | Is the server running?"},
      {"one line\n", "one line"},
      {"  \n\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pgOneLineText(c.text), c.line) << c.text;
}

TEST(PgSqlTextTest, MarkersBecomeNumberedParametersOutsideQuotedTextAndComments) {
  const struct {
    const char* sql;
    const char* expected;
    int markers;
  } cases[] = {
      {"SELECT A FROM T WHERE B = ? AND C = ?", "SELECT A FROM T WHERE B = $1 AND C = $2", 2},
      {"INSERT INTO T VALUES (?,?,?)", "INSERT INTO T VALUES ($1,$2,$3)", 3},
      {"SELECT '?', ? FROM T", "SELECT '?', $1 FROM T", 1},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
      {"SELECT \"odd?name\", ? FROM T", "SELECT \"odd?name\", $1 FROM T", 1},
      {"SELECT \"a\"\"?\" FROM T WHERE X = ?", "SELECT \"a\"\"?\" FROM T WHERE X = $1", 1},
      {"SELECT ? -- why?\n, ?", "SELECT $1 -- why?\n, $2", 2},
      {"SELECT /* a ? /* nested ? */ still ? */ ?", "SELECT /* a ? /* nested ? */ still ? */ $1",
       1},
      {"SELECT E'\\'?', ?", "SELECT E'\\'?', $1", 1},
      {"SELECT $$ ? $$, ?", "SELECT $$ ? $$, $1", 1},
      {"SELECT $tag$ ? $$ ? $tag$, ?", "SELECT $tag$ ? $$ ? $tag$, $1", 1},
      // A backslash in a standard literal is a plain character: the literal ends at the quote.
      {"SELECT 'a\\', ?", "SELECT 'a\\', $1", 1},
      {"SELECT A$B FROM T WHERE C = ?", "SELECT A$B FROM T WHERE C = $1", 1},
      {"SELECT 'unterminated ?", "SELECT 'unterminated ?", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    PgMarkedSql marked = pgTranslateMarkers(c.sql);
    EXPECT_EQ(marked.text, c.expected) << c.sql;
    EXPECT_EQ(marked.markerCount, c.markers) << c.sql;
    EXPECT_FALSE(marked.severalStatements) << c.sql;
  }
}

TEST(PgSqlTextTest, BackslashesEscapeInEveryLiteralWhenTheServerSaysSo) {
  PgMarkedSql marked = pgTranslateMarkers("SELECT 'a\\'?', ?", false);
  EXPECT_EQ(marked.text, "SELECT 'a\\'?', $1");
  EXPECT_EQ(marked.markerCount, 1);
}

TEST(PgSqlTextTest, SeveralStatementsAreToldApartFromATrailingSemicolon) {
  const struct {
    const char* sql;
    bool several;
  } cases[] = {
      {"SELECT 1;", false},
      {"SELECT 1;  \n -- done\n /* really */ ", false},
      {"SELECT ';' FROM T", false},
      {"SELECT \"a;b\" FROM T", false},
      {"SELECT 1 -- ; SELECT 2", false},
      {"SELECT 1; SELECT 2", true},
      {"SELECT 1;SELECT 2;", true},
      {"INSERT INTO T VALUES (1); DROP TABLE T", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pgTranslateMarkers(c.sql).severalStatements, c.several) << c.sql;
  }
}

TEST(PgSqlTextTest, CopyFieldsEscapeEveryByteThatEndsAFieldOrARow) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"plain", "plain"},
      {"tab\there", "tab\\there"},
      {"two\nlines\r\n", "two\\nlines\\r\\n"},
      {"back\\slash", "back\\\\slash"},
      {"\\N", "\\\\N"},  // the text \N, not a NULL
      {"quote ' and \"", "quote ' and \""},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"", ""},
      // Longer values, looked at eight bytes at a time: escapes on both sides of a word's edge,
      // control bytes that stay as they are, and bytes above 0x7F next to an escape.
      {"0123456\t89abcdef\nghijklmn\r", "0123456\\t89abcdef\\nghijklmn\\r"},
      {"\x01\x0B\x0C\x0E\x1F 01234567 \x7F\xFF\\\xC3\xA9 tail",
       "\x01\x0B\x0C\x0E\x1F 01234567 \x7F\xFF\\\\\xC3\xA9 tail"},
      {"\\\\\\\\\\\\\\\\\\", "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\"},
  };
  for (const auto& c : cases) {
    std::string row = "x";
    pgAppendCopyField(row, c.value);
    EXPECT_EQ(row, std::string("x") + c.expected) << c.value;
  }
}

// Long values are looked at sixteen, then eight bytes at a time: a byte that needs an escape,
// or one that only looks like it might (other control bytes, bytes above 0x7F), at every offset
// of values around those block sizes, alone and next to a second one at the other end.
TEST(PgSqlTextTest, CopyFieldsEscapeAtEveryOffsetOfLongValues) {
  // The four bytes COPY text takes escaped; every other byte goes as it is.
  const std::map<char, std::string> escapes = {
      {'\\', "\\\\"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}};
  const char specials[] = {'\\', '\t', '\n', '\r', '\x01', '\x0B', '\x0E', '\x7F', '\x80', '\xFF'};
  for (const size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 49u}) {
    for (size_t at = 0; at < length; ++at) {
      for (const char special : specials) {
        for (const char other : {'a', '\\'}) {
          std::string value(length, 'a');
          value[length - 1 - at] = other;
          value[at] = special;
          std::string expected = "x";
          for (const char c : value) {
            const auto escape = escapes.find(c);
            expected += escape != escapes.end() ? escape->second : std::string(1, c);
          }
          std::string row = "x";
          pgAppendCopyField(row, value);
          ASSERT_EQ(row, expected)
              << "length " << length << ", byte " << static_cast<int>(special) << " at " << at;
        }
      }
    }
  }
}

TEST(PgSqlTextTest, ValuesAreWrittenWithEveryDigit) {
  const struct {
    ZrbDatavar value;
    const char* expected;
  } cases[] = {
      {ZrbDatavar(static_cast<int64_t>(-9223372036854775807LL - 1)), "-9223372036854775808"},
      {ZrbDatavar(0.1), "0.1"},
      {ZrbDatavar(1.0 / 3.0), "0.3333333333333333"},
      {ZrbDatavar(45000.123456789), "45000.123456789"},
      {ZrbDatavar(1e300), "1e+300"},
      {ZrbDatavar(true), "1"},
      {ZrbDatavar("text ?"), "text ?"},
  };
  for (const auto& c : cases) {
    std::string out;
    pgAppendValueText(out, c.value);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(PgSqlTextTest, DialectWritesBareNamesAndTheServersTypes) {
  PgDialect dialect;
  EXPECT_EQ(dialect.typeWord(ZRB_TYPE_INTEGER, 0), "BIGINT") << "the system's integers are 64-bit";
  EXPECT_EQ(dialect.typeWord(ZRB_TYPE_REAL, 0), "DOUBLE PRECISION");
  EXPECT_EQ(dialect.typeWord(ZRB_TYPE_DATE, 0), "DOUBLE PRECISION");
  EXPECT_EQ(dialect.typeWord(ZRB_TYPE_STRING, 255), "VARCHAR(255)");
  EXPECT_EQ(dialect.typeWord(ZRB_TYPE_STRING, 0), "VARCHAR");
  EXPECT_EQ(dialect.tableName("OWNER", "PXT"), "OWNER.PXT");
  EXPECT_EQ(dialect.createTable("", "T", {"ID INTEGER NOT NULL", "S VARCHAR(4)"}, {"ID"}),
            "CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(4), PRIMARY KEY (ID))");
  // An index lives in its table's schema: created under its bare name, dropped qualified. The
  // table definition splits a qualified index name before it reaches the dialect.
  EXPECT_EQ(dialect.createIndex("OWNER", "PXT", "PX12", {"A", "B"}),
            "CREATE INDEX PX12 ON OWNER.PXT(A, B)");
  EXPECT_EQ(dialect.createIndex("OWNER", "PXT", "PX13", {"A"}, true),
            "CREATE UNIQUE INDEX PX13 ON OWNER.PXT(A)");
  // Dropping what is not there succeeds, so a drop-then-create script runs on an empty database.
  EXPECT_EQ(dialect.dropIndex("OWNER", "PXT", "PX12"), "DROP INDEX IF EXISTS OWNER.PX12");
  EXPECT_EQ(dialect.dropIndex("", "PXT", "PX12"), "DROP INDEX IF EXISTS PX12");
  EXPECT_EQ(dialect.dropTable("OWNER", "PXT"), "DROP TABLE IF EXISTS OWNER.PXT");
}

TEST(PgSqlTextTest, ColumnTypesReadBackFromTheCatalogue) {
  const struct {
    const char* typeName;
    int modifier;
    int type;
    int length;
  } cases[] = {
      {"int4", -1, ZRB_TYPE_INTEGER, 0},      {"int8", -1, ZRB_TYPE_INTEGER, 0},
      {"int2", -1, ZRB_TYPE_INTEGER, 0},      {"float8", -1, ZRB_TYPE_REAL, 0},
      {"float4", -1, ZRB_TYPE_REAL, 0},       {"numeric", 655366, ZRB_TYPE_REAL, 0},
      {"varchar", 259, ZRB_TYPE_STRING, 255}, {"varchar", -1, ZRB_TYPE_STRING, 0},
      {"bpchar", 14, ZRB_TYPE_STRING, 10},    {"text", -1, ZRB_TYPE_STRING, 0},
      {"bool", -1, ZRB_TYPE_BOOLEAN, 0},      {"timestamp", -1, ZRB_TYPE_STRING, 0},
  };
  for (const auto& c : cases) {
    int length = -1;
    EXPECT_EQ(pgColumnType(c.typeName, c.modifier, &length), c.type) << c.typeName;
    EXPECT_EQ(length, c.length) << c.typeName;
  }
}

}  // namespace
