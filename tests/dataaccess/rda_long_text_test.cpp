// Long texts on the three engines: the inline limit, BIGSTR chunks and references, and reading
// them back through every kind of cursor.

#include "dataaccess/rda_long_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_dac.h"
#include "dataaccess/repos_cache_cursor.h"
#include "tests/dataaccess/rda_engine_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

// ASCII text of n bytes that shows where each byte came from.
std::string asciiText(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

std::vector<size_t> sizesOf(const std::vector<std::string>& chunks) {
  std::vector<size_t> sizes;
  for (const std::string& chunk : chunks) sizes.push_back(chunk.size());
  return sizes;
}

// The database engines take MAX_TEXT_LEN 255 (the file keeps its 65536), so the same cases run at
// both limits.
class RdaLongTextTest : public RdaEngineTest {
 protected:
  RdaLongTextTest() { extraKeys_ = "MAXTEXTLEN=255"; }

  void SetUp() override {
    RdaEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    limit_ = dataAccess_->getMaxTextLength();
    ASSERT_EQ(limit_, isDac() ? 255 : 65536);
    const std::string schema = dataAccess_->getSchema().str();
    texts_ = schema.empty() ? "LTEXT" : schema + ".LTEXT";
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("CREATE TABLE " + texts_ + " (ID INTEGER, TXT VARCHAR(70000))"), nullptr))
        << lastError();
  }

  ZrbString write(const std::string& text) {
    ZrbString stored;
    ZrbString error;
    EXPECT_TRUE(dataAccess_->writeBigString(ZrbString(text), &stored, &error)) << error.str();
    return stored;
  }

  std::string read(const ZrbString& value) {
    ZrbString text;
    ZrbString error;
    EXPECT_TRUE(dataAccess_->readBigString(value, &text, &error)) << error.str();
    return text.str();
  }

  // The column as stored, without expansion: its length.
  int storedLength(int id) {
    const ZrbDatavar key(id);
    std::vector<std::string> found =
        rows(*dataAccess_, "SELECT LENGTH(TXT) FROM " + texts_ + " WHERE ID = ?", {key});
    return found.size() == 1 ? std::stoi(found[0]) : -1;
  }

  // The column as stored (a leading character keeps the cursor from expanding a reference).
  std::string storedText(int id) {
    const std::vector<std::string> found =
        rows(*dataAccess_, "SELECT 'x' || TXT FROM " + texts_ + " WHERE ID = ?", {id});
    return found.size() == 1 ? found[0].substr(1) : "(no row)";
  }

  // A row whose column holds text as it is, past the binding (as another client writes it); text
  // holds no quote.
  bool storeAsItIs(int id, const std::string& text) {
    return dataAccess_->paramExec(ZrbString("INSERT INTO " + texts_ + " (ID, TXT) VALUES (" +
                                            std::to_string(id) + ", '" + text + "')"),
                                  nullptr);
  }

  int limit_ = 0;
  std::string texts_;
};

TEST_P(RdaLongTextTest, TextsFromTheLimitOnGoToChunks) {
  const size_t limit = static_cast<size_t>(limit_);
  struct Case {
    size_t length;
    std::vector<size_t> chunks;  // empty: kept inline
  } cases[] = {
      {limit - 1, {}},
      {limit, {limit - 1, 1}},
      {2 * limit + 90, {limit - 1, limit - 1, 92}},  // 600 at 255: 254, 254, 92
      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text = asciiText(c.length);
    const ZrbString stored = write(text);
    if (c.chunks.empty()) {
      EXPECT_EQ(stored, ZrbString(text));
      continue;
    }
    EXPECT_TRUE(stored.startsWith("_~_zorvanexRef_")) << stored.str();
    EXPECT_TRUE(stored.endsWith("_~_")) << stored.str();
    EXPECT_EQ(sizesOf(chunksOf(stored)), c.chunks);
    EXPECT_EQ(read(stored), text);
  }
}

// Texts whose chunks end exactly at a chunk's size, or hold what the bulk path must escape or
// could take for something else (its NULL marker "\N", field and row separators, array syntax),
// come back byte for byte, and each chunk is stored as cut.
TEST_P(RdaLongTextTest, ChunkEdgesAndCharactersTheBulkPathEscapesRoundTrip) {
  const size_t chunk = static_cast<size_t>(limit_) - 1;
  auto repeated = [&](const std::string& piece) {
    std::string text;
    while (text.size() < 2 * chunk + 7) text += piece;
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    size_t chunks;  // 0: only a round trip is checked (multi-byte characters move the edges)
  } cases[] = {
      {"two whole chunks", asciiText(2 * chunk), 2},
      {"three whole chunks", asciiText(3 * chunk), 3},
      {"one byte past a whole chunk", asciiText(chunk + 1), 2},
      {"a chunk that is only the NULL marker", asciiText(chunk) + "\\N", 2},
      {"a chunk that ends in a backslash", asciiText(chunk - 1) + "\\" + asciiText(5), 2},
      {"separators and escapes", repeated("a\\b\tc\nd\re\\\\f\\N"), 0},
      {"quotes, braces and commas", repeated("\"q\" 'r' {s,t} [u;v] NULL, \"\","), 0},
      {"multi-byte characters",
       repeated("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87\\"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZrbString stored = write(c.text);
    ASSERT_TRUE(stored.startsWith("_~_zorvanexRef_")) << stored.str();
    const std::vector<std::string> chunks = chunksOf(stored);
    if (c.chunks != 0) {
      EXPECT_EQ(chunks.size(), c.chunks);
    }
    std::string joined;
    for (const std::string& piece : chunks) joined += piece;
    EXPECT_EQ(joined, c.text) << "the chunks as stored";
    EXPECT_EQ(read(stored), c.text);
  }
}

TEST_P(RdaLongTextTest, MultiByteCharactersStayWhole) {
  // The euro sign (three bytes) starts at byte limit - 2 of the first chunk: it stays there, and
  // that chunk exceeds limit - 1 bytes.
  const std::string text = asciiText(static_cast<size_t>(limit_) - 2) + "\xE2\x82\xAC" +
                           "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";
  const ZrbString stored = write(text);
  std::vector<std::string> chunks = chunksOf(stored);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), static_cast<size_t>(limit_) + 1);
  EXPECT_TRUE(chunks[0].ends_with("\xE2\x82\xAC"));
  EXPECT_EQ(chunks[1], "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(read(stored), text);
}

TEST_P(RdaLongTextTest, RoundTripsThroughStatementsAndCursors) {
  const std::string longText = asciiText(2 * static_cast<size_t>(limit_) + 90);
  const std::string shortText = "short text";
  const ZrbDatavar one(1), two(2), three(3);
  const ZrbDatavar longValue(longText.c_str()), shortValue(shortText.c_str());
  const ZrbString insert("INSERT INTO " + texts_ + " (ID, TXT) VALUES (?, ?)");
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {one, longValue})) << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {two, shortValue})) << lastError();
  ReposStatementPtr statement(dataAccess_->prepareStatement(insert));
  ASSERT_NE(statement, nullptr) << lastError();
  statement->setParameterInfo(0, ZRB_TYPE_INTEGER, 0);
  statement->setParameterInfo(1, ZRB_TYPE_STRING, 255);
  ASSERT_TRUE(statement->setParameter(0, &three));
  ASSERT_TRUE(statement->setParameter(1, &longValue));
  ASSERT_TRUE(statement->execute()) << lastError();
  statement.reset();

  // A database keeps the reference in the column; the file keeps texts whole (its binding never
  // chunks), and reads both back the same.
  EXPECT_EQ(storedLength(1) < 40, isDac());
  EXPECT_EQ(storedLength(3) < 40, isDac());
  EXPECT_EQ(storedLength(2), static_cast<int>(shortText.size()));

  const std::vector<std::string> expected = {"1|" + longText, "2|" + shortText, "3|" + longText};
  const ZrbString select("SELECT ID, TXT FROM " + texts_ + " ORDER BY ID");
  EXPECT_EQ(rows(*dataAccess_, select.str()), expected);  // live cursor

  ReposCursorPtr cached(dataAccess_->paramSelect(select));
  ASSERT_NE(cached, nullptr) << lastError();
  ASSERT_TRUE(cached->cacheAll());
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& row : expected) {
      ASSERT_EQ(cached->next(), kReposCursorRow);
      EXPECT_EQ(cached->getValue(0).asString().str() + "|" + cached->getValue(1).asString().str(),
                row);
    }
    EXPECT_EQ(cached->next(), kReposCursorEnd);
  }
  cached.reset();

  ReposCursorPtr source(dataAccess_->paramSelect(select));
  ASSERT_NE(source, nullptr) << lastError();
  ReposCursorPtr copy(new ReposCacheCursor());
  ASSERT_TRUE(static_cast<ReposCacheCursor*>(copy.get())->cache(*source));
  source.reset();
  for (const std::string& row : expected) {
    ASSERT_EQ(copy->next(), kReposCursorRow);
    EXPECT_EQ(copy->getString(0).str() + "|" + copy->getString(1).str(), row);
  }

  ReposStatementPtr query(
      dataAccess_->prepareStatement(ZrbString("SELECT TXT FROM " + texts_ + " WHERE ID = ?")));
  ASSERT_NE(query, nullptr) << lastError();
  ASSERT_TRUE(query->setParameter(0, &three));
  ReposCursorPtr fromStatement(query->select());
  ASSERT_NE(fromStatement, nullptr) << lastError();
  ASSERT_EQ(fromStatement->next(), kReposCursorRow);
  EXPECT_EQ(fromStatement->getString(0).str(), longText);
  // Reading plain texts is no failure: the last error stays empty.
  EXPECT_EQ(lastError(), "");
}

// A database binds a text of the limit or longer as a reference to its chunks; the file binds
// every text whole, however long.
TEST_P(RdaLongTextTest, DatabaseBindingChunksOnlyBeyondTheLimit) {
  const int limit = dataAccess_->getMaxTextLength();
  const ZrbDatavar one(1), two(2);
  const ZrbDatavar atLimit(asciiText(limit).c_str()), beyond(asciiText(limit + 1).c_str());
  const ZrbString insert("INSERT INTO " + texts_ + " (ID, TXT) VALUES (?, ?)");
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {one, atLimit})) << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(insert, nullptr, {two, beyond})) << lastError();
  EXPECT_EQ(storedLength(1), limit);
  if (isDac()) {
    EXPECT_LT(storedLength(2), 40);
  } else {
    EXPECT_EQ(storedLength(2), limit + 1);
  }
  EXPECT_EQ(rows(*dataAccess_, "SELECT TXT FROM " + texts_ + " ORDER BY ID"),
            (std::vector<std::string>{asciiText(limit), asciiText(limit + 1)}));
}

// A text a caller writes that begins as a reference does is kept as a long text of its own on
// every engine and every way of writing it: the column holds a reference the data access wrote,
// and the text reads back byte for byte, never as the text of another row (the file and a
// database alike expand a reference, and a missing id would read as an empty text).
TEST_P(RdaLongTextTest, TextsThatBeginAsAReferenceReadBackAsWritten) {
  const std::string secret = "another row's text " + asciiText(static_cast<size_t>(limit_));
  const ZrbString secretReference = write(secret);
  ASSERT_TRUE(secretReference.startsWith(std::string(kRdaLongTextPrefix)));
  const std::vector<std::string> texts = {
      std::string(kRdaLongTextPrefix),
      "_~_zorvanexRef_garbage \xC3\xA9",
      secretReference.str(),
      secretReference.str() + " and what follows",
      "_~_zorvanexRef_999999_~_",
      "_~_zorvanexRef__~_",
      "_~_zorvanexRef_1_~_" + asciiText(static_cast<size_t>(limit_)),
  };
  const ZrbString insertSql("INSERT INTO " + texts_ + " (ID, TXT) VALUES (?, ?)");
  struct Way {
    const char* name;
    std::function<bool(int id, const ZrbDatavar& text)> write;
  };
  ReposStatementPtr declared(dataAccess_->prepareStatement(insertSql));
  ReposStatementPtr listed(dataAccess_->prepareStatement(insertSql));
  ASSERT_TRUE(declared != nullptr && listed != nullptr) << lastError();
  declared->setParameterInfo(0, ZRB_TYPE_INTEGER, 0);
  declared->setParameterInfo(1, ZRB_TYPE_STRING, 255);
  const Way ways[] = {
      {"one-off execution",
       [&](int id, const ZrbDatavar& text) {
         return dataAccess_->paramExec(insertSql, nullptr, {id, text});
       }},
      {"prepared, one value at a time",
       [&](int id, const ZrbDatavar& text) {
         const ZrbDatavar key(id);
         return declared->setParameter(0, &key) && declared->setParameter(1, &text) &&
                declared->execute();
       }},
      {"prepared, all values at once",
       [&](int id, const ZrbDatavar& text) {
         return listed->executeWith({id, text});
       }},
      {"update",
       [&](int id, const ZrbDatavar& text) {
         return dataAccess_->paramExec(insertSql, nullptr, {id, "placeholder"}) &&
                dataAccess_->paramExec(ZrbString("UPDATE " + texts_ + " SET TXT = ? WHERE ID = ?"),
                                       nullptr, {text, id});
       }},
  };
  int id = 0;
  for (const Way& way : ways) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << way.name << ": " << text.substr(0, 40));
      ASSERT_TRUE(way.write(++id, ZrbDatavar(text.c_str()))) << lastError();
      EXPECT_EQ(rows(*dataAccess_, "SELECT TXT FROM " + texts_ + " WHERE ID = ?", {id}),
                std::vector<std::string>{text});
      const std::string stored = storedText(id);
      int storedId = 0;
      EXPECT_TRUE(rdaParseLongTextReference(stored, &storedId)) << stored;
      EXPECT_NE(ZrbString(stored), secretReference);
      EXPECT_EQ(read(ZrbString(stored)), text);
    }
  }
  // Every kind of cursor gives the texts as written.
  ReposCursorPtr cached(dataAccess_->paramSelect(
      ZrbString("SELECT TXT FROM " + texts_ + " WHERE ID <= ? ORDER BY ID"),
      {static_cast<int>(texts.size())}));
  ASSERT_NE(cached, nullptr) << lastError();
  ASSERT_TRUE(cached->cacheAll());
  ReposCursorPtr source(dataAccess_->paramSelect(
      ZrbString("SELECT TXT FROM " + texts_ + " WHERE ID <= ? ORDER BY ID"),
      {static_cast<int>(texts.size())}));
  ASSERT_NE(source, nullptr) << lastError();
  ReposCursorPtr copy(new ReposCacheCursor());
  ASSERT_TRUE(static_cast<ReposCacheCursor*>(copy.get())->cache(*source));
  for (const std::string& text : texts) {
    ASSERT_EQ(cached->next(), kReposCursorRow);
    EXPECT_EQ(cached->getValue(0).asString().str(), text);
    ASSERT_EQ(copy->next(), kReposCursorRow);
    EXPECT_EQ(copy->getString(0).str(), text);
  }
  // Stored for a column of the caller's own, the text comes back from its reference.
  for (const std::string& text : texts) {
    const ZrbString stored = write(text);
    EXPECT_TRUE(stored.startsWith(std::string(kRdaLongTextPrefix)));
    EXPECT_NE(stored, ZrbString(text));
    EXPECT_EQ(read(stored), text);
  }
  // A filter value is bound as it is: the secret's own row is found by its reference only.
  ASSERT_TRUE(storeAsItIs(1000, secretReference.str())) << lastError();
  EXPECT_EQ(rows(*dataAccess_, "SELECT ID FROM " + texts_ + " WHERE 'x' || TXT = ?",
                 {"x" + secretReference.str()}),
            std::vector<std::string>{"1000"});
}

TEST_P(RdaLongTextTest, ReadingValuesThatAreNoPlainReference) {
  const std::string seventeen = asciiText(static_cast<size_t>(limit_) + 5);
  // Make sure id 17 holds the text: take ids up to 16 first.
  ZrbDatavar first;
  ASSERT_TRUE(dataAccess_->getNextIds(ZrbString("BIGSTR"), 16, &first, nullptr)) << lastError();
  ASSERT_EQ(write(seventeen), ZrbString("_~_zorvanexRef_17_~_"));

  struct Case {
    const char* value;
    bool reference;
    const char* text;  // null: the text stored under 17
  } cases[] = {
      {"_~_zorvanexRef_17_~_", true, nullptr},
      {"_~_zorvanexRef_17_~_ and what follows", true, nullptr},
      {"_~_zorvanexRef_17", false, "_~_zorvanexRef_17"},
      {"_~_zorvanexRef_99999999999_~_", false, "_~_zorvanexRef_99999999999_~_"},
      {"plain text", false, "plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ZrbString text("untouched");
    ZrbString error;
    const bool ok = dataAccess_->readBigString(ZrbString(c.value), &text, &error);
    EXPECT_EQ(text.str(), c.text == nullptr ? seventeen : std::string(c.text));
    // A database gives a value that is no reference back as it is; the file calls it a failure.
    if (c.reference || isDac()) {
      EXPECT_TRUE(ok) << error.str();
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(error.startsWith("RL57:")) << error.str();
    }
  }
  // A reference whose id has no chunks (id 0 too) is no text: the read fails, naming the
  // reference and the chunk table, and the value stays.
  for (const char* value : {"_~_zorvanexRef_99_~_", "_~_zorvanexRef__~_"}) {
    SCOPED_TRACE(value);
    ZrbString text("untouched");
    ZrbString error;
    EXPECT_FALSE(dataAccess_->readBigString(ZrbString(value), &text, &error));
    EXPECT_EQ(text.str(), value);
    EXPECT_TRUE(error.startsWith("RL1961:")) << error.str();
    EXPECT_NE(error.str().find(value[15] == '_' ? "_~_zorvanexRef_0_~_" : value), std::string::npos)
        << error.str();
    EXPECT_NE(error.str().find(table("BIGSTR")), std::string::npos) << error.str();
  }
}

// A server takes the chunks of one text in one statement (its loader's COPY); the files take one
// prepared INSERT per chunk, a local call each.
TEST_P(RdaLongTextTest, ChunkStatementsPerText) {
  const std::string text = asciiText(3 * static_cast<size_t>(limit_));  // four chunks
  ZrbString stored;
  size_t inserts = 0;  // trace lines of a chunk INSERT (each value bound is one)
  {
    ScopedConfig config{{"LOG/LEVEL/ZR.Repos.ReposAdmin.RDA", "1"}};
    LogCapture capture;
    stored = write(text);
    for (const LogRecord& record : capture.containing("BIGSTR")) {
      if (record.text.find("INSERT") != std::string::npos) ++inserts;
    }
  }
  EXPECT_EQ(sizesOf(chunksOf(stored)).size(), 4u);
  EXPECT_EQ(read(stored), text);
  if (GetParam() == RdaEngine::kDacPostgres) {
    EXPECT_EQ(inserts, 0u) << "no INSERT per chunk";
  } else if (GetParam() == RdaEngine::kDacSqlite) {
    EXPECT_GE(inserts, 4u);
  }
}

// A cursor hands only references to the long-text reader: a plain text in a column, even one
// that merely looks like a reference (as another client may have stored it: the binding would keep
// it as a long text), reads as it is and leaves the last error empty (reading it through
// readBigString on the file would give RL57).
TEST_P(RdaLongTextTest, PlainTextsReadThroughACursorLeaveTheLastErrorEmpty) {
  const char* values[] = {"plain text", "_~_zorvanexRef_17", ""};
  int id = 0;
  for (const char* value : values) {
    ASSERT_TRUE(storeAsItIs(++id, value)) << lastError();
  }
  ReposCursorPtr cursor(
      dataAccess_->paramSelect(ZrbString("SELECT TXT FROM " + texts_ + " ORDER BY ID")));
  ASSERT_NE(cursor, nullptr) << lastError();
  for (const char* value : values) {
    SCOPED_TRACE(value);
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(cursor->getString(0).str(), value);
    EXPECT_EQ(lastError(), "");
  }
}

TEST_P(RdaLongTextTest, AReadWhoseChunkQueryFailsPartWayFailsAndKeepsTheValue) {
  const std::string text = asciiText(static_cast<size_t>(limit_) * 3);
  const ZrbString reference = write(text);
  ASSERT_EQ(chunksOf(reference).size(), 4u);
  ASSERT_TRUE(storeAsItIs(1, reference.str())) << lastError();
  // BIGSTR becomes a view whose second chunk cannot be computed: the engine fails when the
  // query reaches it (the file and its driver after the first row, PostgreSQL at once).
  const std::string schema = dataAccess_->getSchema().str();
  const std::string data = schema.empty() ? "BSDATA" : schema + ".BSDATA";
  const std::string failing = GetParam() == RdaEngine::kDacPostgres
                                  ? "CAST(1 / (BS_SEQ - 1) AS VARCHAR)"
                                  : "CAST(abs(-9223372036854775808) AS VARCHAR)";
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("CREATE TABLE " + data + " AS SELECT * FROM " + table("BIGSTR")), nullptr))
      << lastError();
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DROP TABLE " + table("BIGSTR")), nullptr))
      << lastError();
  ASSERT_TRUE(
      dataAccess_->paramExec(ZrbString("CREATE VIEW " + table("BIGSTR") +
                                       " AS SELECT BS_REFID, BS_SEQ, CASE WHEN BS_SEQ = 1 THEN " +
                                       failing + " ELSE BS_DATA END AS BS_DATA FROM " + data),
                             nullptr))
      << lastError();

  ZrbString read("untouched");
  ZrbString error;
  EXPECT_FALSE(dataAccess_->readBigString(reference, &read, &error));
  EXPECT_EQ(read, reference) << "the value, not a part of the text";
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(lastError(), error.str());

  // A cursor refuses the row: never a truncated text.
  ReposCursorPtr cursor(
      dataAccess_->paramSelect(ZrbString("SELECT TXT FROM " + texts_ + " WHERE ID = 1")));
  ASSERT_NE(cursor, nullptr) << lastError();
  EXPECT_EQ(cursor->next(), kReposCursorError);
  EXPECT_TRUE(lastError().starts_with("RL1962:")) << lastError();
  EXPECT_NE(lastError().find(error.str()), std::string::npos) << lastError();
}

// A reference whose chunks are not all there (all gone, the first, one in the middle) is no
// text: every way of reading it fails, naming the reference and the chunk table (and the column,
// for a cursor), and none hands out an empty or a cut text. The rows before it read as stored.
TEST_P(RdaLongTextTest, AReferenceWithMissingChunksFailsEveryRead) {
  const std::string text = asciiText(static_cast<size_t>(limit_) * 3);  // four chunks
  const std::string select = "SELECT ID, TXT FROM " + texts_ + " ORDER BY ID";
  const struct {
    const char* name;
    const char* deleted;  // the chunks deleted, as a condition on BS_SEQ
  } cases[] = {
      {"all chunks", "BS_SEQ >= 0"}, {"the first", "BS_SEQ = 0"}, {"one between", "BS_SEQ = 2"}};
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + texts_), nullptr));
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("INSERT INTO " + texts_ + " (ID, TXT) VALUES (?, ?)"), nullptr, {1, "before"}));
    const ZrbString reference = write(text);
    ASSERT_EQ(chunksOf(reference).size(), 4u);
    ASSERT_TRUE(storeAsItIs(++id + 1, reference.str())) << lastError();
    int refId = 0;
    ASSERT_TRUE(rdaParseLongTextReference(reference.view(), &refId));
    ASSERT_TRUE(dataAccess_->paramExec(
        ZrbString("DELETE FROM " + table("BIGSTR") + " WHERE BS_REFID = ? AND " + c.deleted),
        nullptr, {refId}))
        << lastError();
    auto namesTheText = [&](const std::string& error) {
      EXPECT_NE(error.find(reference.str()), std::string::npos) << error;
      EXPECT_NE(error.find(table("BIGSTR")), std::string::npos) << error;
    };

    ZrbString read("untouched");
    ZrbString error;
    EXPECT_FALSE(dataAccess_->readBigString(reference, &read, &error));
    EXPECT_EQ(read, reference);
    EXPECT_TRUE(error.startsWith("RL1961:")) << error.str();
    namesTheText(error.str());

    // A live cursor: the row before reads, the row with the reference is refused, and nothing
    // follows.
    ReposCursorPtr live(dataAccess_->paramSelect(ZrbString(select)));
    ASSERT_NE(live, nullptr) << lastError();
    ASSERT_EQ(live->next(), kReposCursorRow);
    EXPECT_EQ(live->getString(1).str(), "before");
    EXPECT_EQ(live->next(), kReposCursorError);
    EXPECT_TRUE(lastError().starts_with("RL1962:")) << lastError();
    EXPECT_NE(lastError().find("TXT"), std::string::npos) << lastError();
    namesTheText(lastError());
    EXPECT_EQ(live->next(), kReposCursorError);
    EXPECT_EQ(live->getString(1).str(), "");

    ReposCursorPtr cached(dataAccess_->paramSelect(ZrbString(select)));
    ASSERT_NE(cached, nullptr) << lastError();
    EXPECT_FALSE(cached->cacheAll());
    namesTheText(lastError());
    EXPECT_FALSE(cached->cacheAll());
    EXPECT_EQ(cached->next(), kReposCursorError);

    ReposCursorPtr copied(dataAccess_->paramSelect(ZrbString(select)));
    ASSERT_NE(copied, nullptr) << lastError();
    ReposRowSet rows;
    EXPECT_FALSE(static_cast<RDA_BaseCursorImpl*>(copied.get())->copyRows(rows));
    namesTheText(lastError());

    ReposCursorPtr source(dataAccess_->paramSelect(ZrbString(select)));
    ASSERT_NE(source, nullptr) << lastError();
    ReposCursorPtr copy(new ReposCacheCursor());
    EXPECT_FALSE(static_cast<ReposCacheCursor*>(copy.get())->cache(*source));
  }
}

TEST_P(RdaLongTextTest, ChunksGoBackWithARolledBackTransaction) {
  const std::string first = asciiText(static_cast<size_t>(limit_) + 10);
  const std::string second = "second " + asciiText(static_cast<size_t>(limit_));
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  const ZrbString discarded = write(first);
  ASSERT_TRUE(dataAccess_->endTransaction(false)) << lastError();
  // The id comes again, and only the new text's chunks lie under it.
  const ZrbString kept = write(second);
  EXPECT_EQ(kept, discarded);
  EXPECT_EQ(read(kept), second);
}

// Chunks join in sequence order whatever order the rows were stored in, multi-byte characters
// included.
TEST_P(RdaLongTextTest, ChunksJoinInSequenceOrder) {
  const struct {
    int sequence;
    const char* data;
  } stored[] = {{2, "third \xE2\x82\xAC"}, {0, "first "}, {3, " fourth"}, {1, "second "}};
  for (const auto& chunk : stored) {
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + table("BIGSTR") +
                                                 " (BS_REFID, BS_SEQ, BS_DATA) VALUES (?, ?, ?)"),
                                       nullptr, {900, chunk.sequence, chunk.data}))
        << lastError();
  }
  EXPECT_EQ(read(ZrbString("_~_zorvanexRef_900_~_")), "first second third \xE2\x82\xAC fourth");
}

// A long text is stored when its value is bound; when the row that would refer to it is not
// stored, its chunks go again: a failed run (outside and inside a transaction, prepared or
// one-off), a value bound over it, a statement released before its run.
TEST_P(RdaLongTextTest, RowsNeverStoredLeaveNoChunks) {
  ASSERT_TRUE(dataAccess_->paramExec(
      ZrbString("CREATE UNIQUE INDEX LTEXTID ON " + texts_ + " (ID)"), nullptr))
      << lastError();
  const std::string text = asciiText(static_cast<size_t>(limit_) * 2);  // three chunks
  const std::string other = "other " + text;
  const ZrbString insertSql("INSERT INTO " + texts_ + " (ID, TXT) VALUES (?, ?)");
  auto chunks = [&] {
    return std::stoi(rows(*dataAccess_, "SELECT COUNT(*) FROM " + table("BIGSTR"))[0]);
  };
  auto stored = [&](int id) {
    ReposCursorPtr cursor(
        dataAccess_->paramSelect(ZrbString("SELECT TXT FROM " + texts_ + " WHERE ID = ?"), {id}));
    EXPECT_NE(cursor, nullptr) << lastError();
    return cursor != nullptr && cursor->next() == kReposCursorRow ? cursor->getString(0).str()
                                                                  : std::string("(no row)");
  };
  ReposStatementPtr insert(dataAccess_->prepareStatement(insertSql));
  ASSERT_NE(insert, nullptr) << lastError();
  ASSERT_TRUE(insert->bindAll({1, text}) && insert->execute()) << lastError();
  const int kept = chunks();

  // ID 1 is taken: the row fails, and with it its text.
  ASSERT_TRUE(insert->bindAll({1, other}));
  EXPECT_FALSE(insert->execute());
  EXPECT_FALSE(lastError().empty()) << "the row's reason stays";
  EXPECT_EQ(chunks(), kept);
  EXPECT_FALSE(dataAccess_->paramExec(insertSql, nullptr, {1, other}));
  EXPECT_EQ(chunks(), kept);

  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  ASSERT_TRUE(insert->bindAll({1, other}));
  EXPECT_FALSE(insert->execute());
  ASSERT_TRUE(insert->bindAll({2, text}) && insert->execute()) << lastError();
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(chunks(), 2 * kept);

  // Bound over before the run: only the text of the row stored stays.
  ASSERT_TRUE(insert->bindAll({3, other}));
  ASSERT_TRUE(insert->bindAll({3, text}) && insert->execute()) << lastError();
  EXPECT_EQ(chunks(), 3 * kept);

  // Released before its run.
  ReposStatementPtr unused(dataAccess_->prepareStatement(insertSql));
  ASSERT_NE(unused, nullptr) << lastError();
  ASSERT_TRUE(unused->bindAll({4, other}));
  unused.reset();
  EXPECT_EQ(chunks(), 3 * kept);

  for (int id : {1, 2, 3}) EXPECT_EQ(stored(id), text) << id;
  EXPECT_EQ(stored(4), "(no row)");
}

// The long-text counter after a transaction is where one move per text leaves it, whatever a
// server reserves meanwhile: ids follow each other, the next text outside the transaction takes
// the next one, and a statement of the transaction that moves the counter itself holds.
TEST_P(RdaLongTextTest, IdsOfATransactionFollowTheCounter) {
  const std::string text = asciiText(static_cast<size_t>(limit_) + 5);
  auto idOf = [](const ZrbString& reference) {
    int id = 0;
    EXPECT_TRUE(rdaParseLongTextReference(reference.view(), &id)) << reference.str();
    return id;
  };
  auto counter = [&] {
    std::vector<std::string> value =
        rows(*dataAccess_, "SELECT NI_VAL FROM " + table("UCURID") + " WHERE NI_KEY = 'BIGSTR'");
    return value.size() == 1 ? std::stoi(value[0]) : -1;
  };
  const int before = idOf(write(text));

  // More texts than a server reserves at once, in one transaction.
  constexpr int kTexts = 130;
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  std::vector<int> ids;
  for (int i = 0; i < kTexts; ++i) ids.push_back(idOf(write(text)));
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  for (int i = 0; i < kTexts; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], before + 1 + i);
  EXPECT_EQ(counter(), before + kTexts);
  const int after = idOf(write(text));
  EXPECT_EQ(after, before + kTexts + 1);

  // The counter moved by a statement between two texts of one transaction (a statement that ran
  // before, so the data access may hold it prepared).
  const ZrbString move("UPDATE " + table("UCURID") + " SET NI_VAL = ? WHERE NI_KEY = 'BIGSTR'");
  ASSERT_TRUE(dataAccess_->paramExec(move, nullptr, {after})) << lastError();
  ASSERT_TRUE(dataAccess_->beginTransaction(false, nullptr)) << lastError();
  EXPECT_EQ(idOf(write(text)), after + 1);
  ASSERT_TRUE(dataAccess_->paramExec(move, nullptr, {after + 500})) << lastError();
  const ZrbString moved = write(text);
  EXPECT_EQ(idOf(moved), after + 501);
  ASSERT_TRUE(dataAccess_->endTransaction(true)) << lastError();
  EXPECT_EQ(counter(), after + 501);
  EXPECT_EQ(read(moved), text);
}

TEST_P(RdaLongTextTest, FailedWritesKeepTheTextAndSayWhy) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DROP TABLE " + table("BIGSTR")), nullptr))
      << lastError();
  const std::string text = asciiText(static_cast<size_t>(limit_) + 1);
  ZrbString stored;
  ZrbString error;
  EXPECT_FALSE(dataAccess_->writeBigString(ZrbString(text), &stored, &error));
  EXPECT_EQ(stored.str(), text);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(error, dataAccess_->getLastError());
  ZrbString read;
  EXPECT_FALSE(dataAccess_->readBigString(ZrbString("_~_zorvanexRef_1_~_"), &read, &error));
  EXPECT_EQ(read, ZrbString("_~_zorvanexRef_1_~_"));
}

INSTANTIATE_TEST_SUITE_P(Engines, RdaLongTextTest,
                         ::testing::Values(RdaEngine::kSqliteFile, RdaEngine::kDacSqlite,
                                           RdaEngine::kDacPostgres),
                         rdaEngineName);

// The limit of a database: what the connection reports, capped at 255 unless the DBMS code is
// 16, and a KEYVAL row over both.
class RdaTextLimitTest : public RdaEngineTest {
 protected:
  void storeLimit(const char* value) {
    const ZrbDatavar text(value);
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("INSERT INTO " + table("KEYVAL") +
                                                 " (V_KEY, V_VALUE) VALUES ('MAX_TEXT_LEN', ?)"),
                                       nullptr, {text}))
        << lastError();
  }
};

TEST_P(RdaTextLimitTest, ConnectionCapAndStoredOverride) {
  const bool postgres = GetParam() == RdaEngine::kDacPostgres;
  struct Case {
    const char* keys;
    const char* stored;  // null: no KEYVAL row
    int sqliteLimit;     // over the SQLite driver (reports 65536, code 16)
    int postgresLimit;   // over PostgreSQL (reports 10485760, code 12)
  } cases[] = {
      {"", nullptr, 65536, 255},
      {"MAXTEXTLEN=4000", nullptr, 4000, 255},
      {"MAXTEXTLEN=4000;DBMSCODE=16", nullptr, 4000, 4000},
      {"MAXTEXTLEN=4000;DBMSCODE=12", nullptr, 255, 255},
      {"MAXTEXTLEN=100", nullptr, 100, 100},
      {"MAXTEXTLEN=300", "4000", 4000, 4000},  // the stored limit counts on every code
      {"MAXTEXTLEN=300", "0", 300, 255},
      {"MAXTEXTLEN=300", "-5", 300, 255},
      {"MAXTEXTLEN=300", "many", 300, 255},
      {"MAXTEXTLEN=300", "1", 300, 255},  // too small for a chunk: ignored
      {"MAXTEXTLEN=300", "2", 2, 2},
      {"MAXTEXTLEN=300;DBMSCODE=9", "7", 255, 255},  // guarded chunks need 8
      {"MAXTEXTLEN=300;DBMSCODE=9", "8", 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << " / " << (c.stored ? c.stored : "no row"));
    ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + table("KEYVAL")), nullptr));
    if (c.stored != nullptr) storeLimit(c.stored);
    LogCapture log;
    ReposDataAccessPtr other = connectAgain(c.keys);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getMaxTextLength(), postgres ? c.postgresLimit : c.sqliteLimit);
    EXPECT_TRUE(log.atLevel(5).empty()) << log.atLevel(5).front().text;
  }
}

TEST_P(RdaTextLimitTest, AConnectionToANewDatabaseLogsNoError) {
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DROP TABLE " + table("KEYVAL")), nullptr));
  LogCapture log;
  ReposDataAccessPtr other = connectAgain("MAXTEXTLEN=300");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->getMaxTextLength(), GetParam() == RdaEngine::kDacPostgres ? 255 : 300);
  EXPECT_TRUE(log.atLevel(5).empty()) << log.atLevel(5).front().text;
  EXPECT_EQ(other->getLastError(), ZrbString());
}

TEST_P(RdaTextLimitTest, TheLimitIsStoredForLaterConnections) {
  // Creating the tables stored the fixture's limit; this database starts without one.
  ASSERT_TRUE(dataAccess_->paramExec(ZrbString("DELETE FROM " + table("KEYVAL")), nullptr));
  ReposDataAccessPtr writer = connectAgain("MAXTEXTLEN=300;DBMSCODE=16");
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->getMaxTextLength(), 300);
  // The table DDL stores the limit once the tables stand; it holds the lock when it does.
  ASSERT_TRUE(static_cast<RDA_DAC*>(writer.get())->writeMaxTextLength_INT())
      << writer->getLastError().str();
  ASSERT_TRUE(static_cast<RDA_DAC*>(writer.get())->writeMaxTextLength_INT())
      << writer->getLastError().str();
  EXPECT_EQ(rows(*dataAccess_, "SELECT V_KEY, V_VALUE FROM " + table("KEYVAL")),
            std::vector<std::string>{"MAX_TEXT_LEN|300"});
  ReposDataAccessPtr reader = connectAgain("MAXTEXTLEN=100;DBMSCODE=12");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->getMaxTextLength(), 300);
}

INSTANTIATE_TEST_SUITE_P(Databases, RdaTextLimitTest,
                         ::testing::Values(RdaEngine::kDacSqlite, RdaEngine::kDacPostgres),
                         rdaEngineName);

// DBMS code 9 trims white space at the edges of a stored text, so chunks are guarded there. The
// code is reached through the SQLite driver's override; its limit is the capped 255.
class RdaGuardedChunksTest : public RdaEngineTest {
 protected:
  RdaGuardedChunksTest() { extraKeys_ = "DBMSCODE=9"; }
};

TEST_P(RdaGuardedChunksTest, WhiteSpaceAtChunkEdgesIsGuarded) {
  ASSERT_EQ(dataAccess_->getMaxTextLength(), 255);
  struct Case {
    std::string text;
    std::vector<std::string> firstChunks;  // the first chunks as stored
  } cases[] = {
      // A text that begins with a space: the first chunk begins with a guard, which leaves room
      // for 251 characters.
      {" " + std::string(300, 'a'), {"_@_ " + std::string(250, 'a')}},
      // The 254th character is a space: the chunk closes early with a guard, the spaces open the
      // next one behind a guard of its own.
      {std::string(251, 'a') + "   " + std::string(100, 'b'),
       {std::string(251, 'a') + "_@_", "_@_   " + std::string(100, 'b')}},
      // The guard's own characters in the text come back as they were.
      {"x_@_y " + std::string(300, 'c') + " _@_", {"x_@_y " + std::string(248, 'c')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    ZrbString stored;
    ZrbString error;
    ASSERT_TRUE(dataAccess_->writeBigString(ZrbString(c.text), &stored, &error)) << error.str();
    std::vector<std::string> chunks = chunksOf(stored);
    ASSERT_GE(chunks.size(), c.firstChunks.size());
    for (size_t i = 0; i < c.firstChunks.size(); ++i) EXPECT_EQ(chunks[i], c.firstChunks[i]);
    for (const std::string& chunk : chunks) {
      EXPECT_LE(chunk.size(), 254u);
      EXPECT_NE(chunk.front(), ' ');
      EXPECT_NE(chunk.back(), ' ');
    }
    ZrbString text;
    ASSERT_TRUE(dataAccess_->readBigString(stored, &text, &error)) << error.str();
    EXPECT_EQ(text.str(), c.text);
  }
}

TEST_P(RdaGuardedChunksTest, TinyLimitsStillMakeProgress) {
  for (const char* keys : {"DBMSCODE=9;MAXTEXTLEN=1", "MAXTEXTLEN=1", "MAXTEXTLEN=2"}) {
    SCOPED_TRACE(keys);
    ReposDataAccessPtr tiny = connectAgain(keys);
    ASSERT_NE(tiny, nullptr);
    const std::string text = " a\xC3\xA9 b ";
    ZrbString stored;
    ZrbString error;
    ASSERT_TRUE(tiny->writeBigString(ZrbString(text), &stored, &error)) << error.str();
    ZrbString back;
    ASSERT_TRUE(tiny->readBigString(stored, &back, &error)) << error.str();
    EXPECT_EQ(back.str(), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, RdaGuardedChunksTest, ::testing::Values(RdaEngine::kDacSqlite),
                         rdaEngineName);

}  // namespace
