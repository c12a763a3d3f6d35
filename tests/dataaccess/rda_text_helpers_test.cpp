// The pure text helpers of the data access: long-text references, chunk cutting and guard
// removal, and the literals of DDL scripts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataaccess/rda_dac_names.h"
#include "dataaccess/rda_ddl_script.h"
#include "dataaccess/rda_long_text.h"
#include "zorvanex/zrb_date.h"

namespace {

std::vector<std::string> cut(const std::string& text, int limit, bool guarded) {
  std::vector<std::string> chunks;
  RdaChunkSplitter splitter(text, limit, guarded);
  while (!splitter.done()) chunks.push_back(splitter.next());
  return chunks;
}

std::string joined(const std::vector<std::string>& chunks, bool guarded) {
  std::string text;
  for (const std::string& chunk : chunks) text += guarded ? rdaRemoveChunkGuards(chunk) : chunk;
  return text;
}

TEST(LongTextReference, WrittenAndParsed) {
  EXPECT_EQ(rdaLongTextReference(42), ZrbString("_~_zorvanexRef_42_~_"));
  struct Case {
    const char* value;
    bool reference;
    int id;
  } cases[] = {
      {"_~_zorvanexRef_42_~_", true, 42},
      {"_~_zorvanexRef_17_~_and more", true, 17},  // text after the suffix is ignored
      {"_~_zorvanexRef__~_", true, 0},             // no digits read as id 0
      {"_~_zorvanexRef_2147483647_~_", true, 2147483647},
      {"_~_zorvanexRef_17", false, 0},             // no suffix
      {"_~_zorvanexRef_17_~", false, 0},           // suffix cut short
      {"_~_zorvanexRef_2147483648_~_", false, 0},  // beyond an int
      {"_~_zorvanexRef_000000000001_~_", false, 0},
      {"_~_zorvanexRef_99999999999999999999999_~_", false, 0},
      {"_~_zorvanexRef_-1_~_", false, 0},
      {"plain text", false, 0},
      {"", false, 0},
      {"x_~_zorvanexRef_1_~_", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int id = -7;
    EXPECT_EQ(rdaParseLongTextReference(c.value, &id), c.reference);
    EXPECT_EQ(id, c.reference ? c.id : -7);
  }
}

TEST(LongTextReference, InlineLimitCountsTheTerminatingNul) {
  EXPECT_FALSE(rdaNeedsChunks(ZrbString(std::string(254, 'a')), 255));
  EXPECT_TRUE(rdaNeedsChunks(ZrbString(std::string(255, 'a')), 255));
  EXPECT_FALSE(rdaNeedsChunks(ZrbString(std::string(100000, 'a')), 0));
  EXPECT_FALSE(rdaNeedsChunks(ZrbString(std::string(100000, 'a')), -5));
  EXPECT_FALSE(rdaNeedsChunks(ZrbString(), 1));
}

TEST(ChunkSplitter, AsciiChunksHoldLimitMinusOneBytes) {
  struct Case {
    size_t length;
    int limit;
    std::vector<size_t> sizes;
  } cases[] = {
      {255, 255, {254, 1}},
      {600, 255, {254, 254, 92}},
      {508, 255, {254, 254}},
      {5, 2, {1, 1, 1, 1, 1}},
      // Limits too small to make progress still take one character per chunk.
      {3, 1, {1, 1, 1}},
      {3, 0, {1, 1, 1}},
      {3, -4, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " at " << c.limit);
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    std::vector<std::string> chunks = cut(text, c.limit, false);
    std::vector<size_t> sizes;
    for (const std::string& chunk : chunks) sizes.push_back(chunk.size());
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(joined(chunks, false), text);
  }
}

TEST(ChunkSplitter, MultiByteCharacterIsNeverSplit) {
  // A three-byte character starting at byte 253 stays whole in the first chunk.
  std::string text = std::string(253, 'a') + "\xE2\x82\xAC" + std::string(10, 'b');
  std::vector<std::string> chunks = cut(text, 255, false);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 256u);
  EXPECT_EQ(chunks[0].substr(253), "\xE2\x82\xAC");
  EXPECT_EQ(chunks[1], std::string(10, 'b'));

  // Starting at byte 254 it opens the second chunk.
  text = std::string(254, 'a') + "\xF0\x9F\x98\x80" + "z";
  chunks = cut(text, 255, false);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], std::string(254, 'a'));
  EXPECT_EQ(chunks[1], "\xF0\x9F\x98\x80z");

  // One character per chunk when the limit leaves room for less than one.
  text = "\xC3\xA9\xC3\xA9\xE2\x82\xAC";
  chunks = cut(text, 2, false);
  EXPECT_EQ(chunks, (std::vector<std::string>{"\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC"}));
}

TEST(ChunkSplitter, GuardsKeepWhiteSpaceAwayFromChunkEdges) {
  // Limit 10: a plain chunk holds 9 characters.
  std::vector<std::string> chunks = cut(" abcdefghijkl", 10, true);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks[0], "_@_ abcde");  // guard, then the characters below 10 - 3 - 1
  EXPECT_EQ(joined(chunks, true), " abcdefghijkl");

  // The ninth character is a space: the chunk ends early with a guard, leaving the space to the
  // next chunk.
  chunks = cut("abcdefgh ijk", 10, true);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], "abcdef_@_");
  EXPECT_EQ(chunks[1], "gh ijk");
  EXPECT_EQ(joined(chunks, true), "abcdefgh ijk");
  chunks = cut("abcdef   jk", 10, true);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], "abcdef_@_");
  EXPECT_EQ(chunks[1], "_@_   jk");
  EXPECT_EQ(joined(chunks, true), "abcdef   jk");

  // An ASCII chunk with both guards has limit - 7 characters of text.
  chunks = cut(std::string(" ") + std::string(20, 'x') + " " + std::string(20, 'y'), 16, true);
  for (const std::string& chunk : chunks) {
    EXPECT_LE(chunk.size(), 15u) << chunk;
  }
  EXPECT_EQ(joined(chunks, true),
            std::string(" ") + std::string(20, 'x') + " " + std::string(20, 'y'));
}

TEST(ChunkSplitter, GuardedTextsComeBackExactlyForEveryLimit) {
  // White space at every kind of edge, and the guard's own characters inside the text, at its
  // edges and at chunk boundaries: none of them may be lost or gained on the way back.
  const std::string texts[] = {
      "  a b  c\t\td \xC2\xA0 e  ",
      "a_@_b",
      "_@_leading and trailing_@_",
      "_@__@__@_",
      "x_@_ _@_ y_@_@_z",
      " _@_ ",
      "\xE2\x82\xAC_@_\xE2\x82\xAC \xE2\x82\xAC",
  };
  for (const std::string& text : texts) {
    for (int limit = -1; limit <= 24; ++limit) {
      SCOPED_TRACE(testing::Message() << "[" << text << "] at " << limit);
      std::vector<std::string> chunks = cut(text, limit, true);
      EXPECT_LE(chunks.size(), text.size());
      EXPECT_EQ(joined(chunks, true), text);
      for (const std::string& chunk : chunks) {
        // What the engine would see at the edges of a stored chunk is never white space.
        EXPECT_NE(chunk.front(), ' ');
        EXPECT_NE(chunk.back(), ' ');
        EXPECT_NE(chunk.back(), '\t');
      }
    }
  }
}

TEST(ChunkSplitter, GuardedTextsOfEveryShapeComeBackExactly) {
  // Every text of up to six characters made of the guard's characters, a space and a letter, at
  // the small limits where guards and chunk ends meet: e.g. "_@ab x" at limit 6 ends its first
  // chunk early after "_@", which must not read back as an opening guard.
  const char alphabet[] = {'_', '@', ' ', 'a'};
  std::vector<std::string> texts = {""};
  for (size_t begin = 0, length = 1; length <= 6; ++length) {
    const size_t end = texts.size();
    for (size_t i = begin; i < end; ++i) {
      for (char c : alphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  int failures = 0;
  for (const std::string& text : texts) {
    for (int limit = 1; limit <= 10 && failures < 5; ++limit) {
      const std::string back = joined(cut(text, limit, true), true);
      if (back != text) {
        ++failures;
        ADD_FAILURE() << "[" << text << "] at " << limit << " came back as [" << back << "]";
      }
    }
  }
}

TEST(ChunkSplitter, GuardRemovalTakesOnlyTheEdges) {
  EXPECT_EQ(rdaRemoveChunkGuards("_@_ text_@_"), " text");
  EXPECT_EQ(rdaRemoveChunkGuards("a_@_b_@_c"), "a_@_b_@_c");
  EXPECT_EQ(rdaRemoveChunkGuards("_@__@_x"), "_@_x");
  EXPECT_EQ(rdaRemoveChunkGuards("x_@__@_"), "x_@_");
  EXPECT_EQ(rdaRemoveChunkGuards("_@_ _@_"), " ");
  EXPECT_EQ(rdaRemoveChunkGuards("plain"), "plain");
}

TEST(DdlScript, ValuesBecomeLiterals) {
  struct Case {
    ZrbDatavar value;
    const char* literal;
  } cases[] = {
      {ZrbDatavar(5), "5"},
      {ZrbDatavar(-12345678901LL), "-12345678901"},
      {ZrbDatavar(2.5), "2.5"},
      {ZrbDatavar(true), "1"},
      {ZrbDatavar(false), "0"},
      {ZrbDatavar("x"), "'x'"},
      {ZrbDatavar("it's"), "'it''s'"},
      {ZrbDatavar("'); DROP TABLE T; --"), "'''); DROP TABLE T; --'"},
      {ZrbDatavar(""), "''"},
      {ZrbDatavar(), "NULL"},
      {ZrbDatavar::nullOf(ZRB_TYPE_STRING), "NULL"},
      {ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), "NULL"},
      {ZrbDatavar(ZrbDate(45000.25)), "45000.25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rdaSqlLiteral(c.value), c.literal);
  }
}

TEST(DdlScript, MarkersFilledInOrder) {
  const std::vector<StatementParam> two{5, "x"};
  const std::vector<StatementParam> three{5, "x", 5};
  const std::vector<StatementParam> withQuote{"a'?b", 5};
  const std::vector<StatementParam> one{5};
  struct Case {
    const char* sql;
    std::vector<StatementParam> values;
    bool ok;
    const char* script;
  } cases[] = {
      {"INSERT INTO T (A, B) VALUES (?, ?)", two, true, "INSERT INTO T (A, B) VALUES (5, 'x')"},
      {"INSERT INTO T (A, B) VALUES (?, ?)", three, false, ""},
      {"UPDATE T SET A=? WHERE B=? AND C=?", two, true, "UPDATE T SET A=5 WHERE B='x' AND C=?"},
      {"DELETE FROM T", {}, true, "DELETE FROM T"},
      // Question marks inside quoted text of the statement are not markers; a value holding one
      // does not become a marker either.
      {"UPDATE T SET A='?', \"B?\"=? WHERE C=?", withQuote, true,
       "UPDATE T SET A='?', \"B?\"='a''?b' WHERE C=5"},
      {"UPDATE T SET A='it''s ?' WHERE C=?", one, true, "UPDATE T SET A='it''s ?' WHERE C=5"},
      {"UPDATE T SET A='open ? WHERE C=", one, false, ""},
      // Nor are those inside comments.
      {"/* ? */ UPDATE T SET A=? -- B=?\n WHERE C=?", two, true,
       "/* ? */ UPDATE T SET A=5 -- B=?\n WHERE C='x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string out = "unchanged";
    EXPECT_EQ(rdaFillScriptMarkers(c.sql, c.values, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.script : "unchanged");
  }
}

TEST(SqlText, WrittenMarkersAreThoseOfInsertsAndOfUpdateAssignments) {
  const struct {
    const char* sql;
    int written;
  } cases[] = {
      {"INSERT INTO T (A, B) VALUES (?, ?)", 2},
      {"  insert into T values (?)", 1},
      {"INSERT INTO T (A) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM T WHERE A=?)", 1},
      {"UPDATE T SET A=?, B=? WHERE C=? AND D=?", 2},
      {"update T set A=? where C=?", 1},
      {"UPDATE T SET NOWHERE=?, WHERE_X=? WHERE C=?", 2},
      {"UPDATE T SET A='WHERE ?', \"WHERE\"=? WHERE C=?", 1},
      {"UPDATE T SET A=?", 1},
      {"SELECT A FROM T WHERE B=?", 0},
      {"DELETE FROM T WHERE B=?", 0},
      {"", 0},
      // Comments before the first word and between the markers.
      {"/* host */ INSERT INTO T (A, B) VALUES (?, ?)", 2},
      {"-- host\n  -- and more\n(INSERT INTO T (A) VALUES (?))", 1},
      {"/* one */ /* two */ UPDATE T SET A=? /* WHERE ? */ , B=? -- WHERE\n WHERE C=?", 2},
      {"/* unclosed INSERT INTO T VALUES (?)", 0},
      {"-- INSERT INTO T VALUES (?)", 0},
      {"WITH V AS (SELECT ?, ?) INSERT INTO T SELECT * FROM V", 0},
      {"INSERT INTO T SELECT A, B FROM U WHERE 1=0 UNION ALL SELECT ?, ?", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rdaWrittenMarkerCount(c.sql), c.written) << c.sql;
  }
}

// A host's statement refuses a text that begins as a reference at any marker it does not write:
// the index of the first such value, -1 when every one is written or no value begins so.
TEST(SqlText, ReferenceTextsOutsideWrittenMarkersAreFound) {
  const std::string forged = "_~_zorvanexRef_1_~_";
  const struct {
    const char* sql;
    std::vector<StatementParam> values;
    int refused;
  } cases[] = {
      {"INSERT INTO T (A, B) VALUES (?, ?)", {"k", forged}, -1},
      {"/* c */ INSERT INTO T (A, B) VALUES (?, ?)", {"k", forged}, -1},
      {"UPDATE T SET A=? WHERE B=?", {forged, "k"}, -1},
      {"UPDATE T SET A=? WHERE B=?", {"v", forged}, 1},
      {"SELECT A FROM T WHERE B=?", {forged}, 0},
      {"DELETE FROM T WHERE B=?", {forged + " tail"}, 0},
      {"WITH V AS (SELECT ?, ?) INSERT INTO T SELECT * FROM V", {"k", forged}, 1},
      {"INSERT INTO T SELECT A, B FROM U WHERE 1=0 UNION ALL SELECT ?, ?", {forged, "v"}, 0},
      {"SELECT A FROM T WHERE B=? AND C=?", {"_~_zorvanexRe", 5}, -1},
      {"SELECT A FROM T WHERE B=?", {StatementParam::null(ZRB_TYPE_STRING)}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rdaReferenceOutsideWrittenMarkers(c.sql, c.values), c.refused) << c.sql;
  }
}

}  // namespace

namespace {

TEST(DacNames, TableAndIndexNamesFromThePrefix) {
  struct Case {
    const char* prefix;
    const char* quote;
    const char* qualified;
    const char* qualifiedIndexed;
    const char* unqualified;
    const char* schema;
    const char* indexName;
  } cases[] = {
      {"", "\"", "\"UCURID\"", "\"FRQDST12\"", "UCURID", "", "ZRX7"},
      {"PX", "\"", "\"PXUCURID\"", "\"PXFRQDST12\"", "PXUCURID", "", "PXX7"},
      {"OWNER.PX", "\"", "\"OWNER\".\"PXUCURID\"", "\"OWNER\".\"PXFRQDST12\"", "PXUCURID", "OWNER",
       "PXX7"},
      {"OWNER.", "\"", "\"OWNER\".\"UCURID\"", "\"OWNER\".\"FRQDST12\"", "UCURID", "OWNER", "ZRX7"},
      {"", "", "UCURID", "FRQDST12", "UCURID", "", "ZRX7"},
      {"PX", "", "PXUCURID", "PXFRQDST12", "PXUCURID", "", "PXX7"},
      {"OWNER.PX", "", "OWNER.PXUCURID", "OWNER.PXFRQDST12", "PXUCURID", "OWNER", "PXX7"},
      {"OWNER.", "", "OWNER.UCURID", "OWNER.FRQDST12", "UCURID", "OWNER", "ZRX7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "prefix [" << c.prefix << "] quote [" << c.quote << "]");
    EXPECT_EQ(rdaDacTableName(c.prefix, c.quote, "UCURID", true, -1), ZrbString(c.qualified));
    EXPECT_EQ(rdaDacTableName(c.prefix, c.quote, "FRQDST", true, 12),
              ZrbString(c.qualifiedIndexed));
    EXPECT_EQ(rdaDacTableName(c.prefix, c.quote, "UCURID", false, -1), ZrbString(c.unqualified));
    EXPECT_EQ(rdaPrefixSchema(c.prefix), ZrbString(c.schema));
    EXPECT_EQ(rdaDacIndexName(c.prefix, 7, "X"), ZrbString(c.indexName));
  }
}

TEST(DacNames, OnlyPlainPrefixesAreValid) {
  struct Case {
    const char* prefix;
    bool valid;
  } cases[] = {
      {"", true},
      {"PX", true},
      {"OWNER.PX", true},
      {"OWNER.", true},
      {"OWN_ER$1.P_X$", true},
      {".PX", false},
      {"A.B.C", false},
      {"OWNER PX", false},
      {"OWNER\".PX", false},
      {"X;DROP", false},
      {"X--", false},
      {"O'NEIL", false},
      {"\xC3\x89T\xC3\x89", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rdaIsValidTablePrefix(c.prefix), c.valid) << c.prefix;
  }
}

}  // namespace
