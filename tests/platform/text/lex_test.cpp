#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/text/np_lex.h"
#include "tests/support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

struct ListEntry {
  std::string name;
  std::string connection;
  std::string owner;
  bool fileBased;
};

std::string doubledQuotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// The repository-list file exactly as the administration object writes it.
std::string writerBytes(const std::string& defaultName, const std::vector<ListEntry>& entries) {
  std::string out = "$defaultrepos='" + doubledQuotes(defaultName) + "'\r\n";
  for (const ListEntry& e : entries) {
    out += "'" + doubledQuotes(e.name) + "'='" + doubledQuotes(e.connection) + "' '" +
           doubledQuotes(e.owner) + "'" + (e.fileBased ? " 'F'" : " 'C'") + "\r\n";
  }
  return out;
}

struct ReadLine {
  int lineNumber;
  Strings words;
  Strings values;
};

// Reads every line; the result of the call that ended the reading goes to finalResult.
std::vector<ReadLine> readAll(const std::string& path, int& finalResult) {
  std::vector<ReadLine> lines;
  NpLexState state;
  finalResult = np_lex_init(state, path);
  if (finalResult != NP_LEX_OK) return lines;
  while ((finalResult = np_lex_line(state)) == NP_LEX_OK) {
    NpLexSplit split;
    EXPECT_EQ(np_lex_split(state, split), NP_LEX_OK) << "line " << np_lex_lineno(state);
    lines.push_back({np_lex_lineno(state), split.words, split.values});
  }
  np_lex_clean(state);
  return lines;
}

TEST(NpLexTest, ReadsBackEveryValueTheListWriterWrites) {
  const std::vector<ListEntry> entries = {
      {"sales", "FILE=/data/sales.db;CREATE=TRUE;ZRXTYPE=SQLITE", "", true},
      {"it's", "DSN=o'brien;UID=x", "o'wner", false},
      {"''", "'", "'''", false},
      {"a=b", "HOST=db;PORT=5432;CONNINFO={a=1 b=2}", "=", false},
      {"  spaced name  ", "  leading and trailing  ", " ", false},
      {"back\\slash", "C:\\data\\repo\\file.db", "\\", true},
      {"Z\xC3\xBCrich \xE6\x95\xB0\xE6\x8D\xAE", "/tmp/\xE2\x82\xAC/r.db", "\xC3\x9F", true},
      {"", "", "", false},
      {"#not a comment", "\"double\" quotes", "tab\there", false},
      {"multi\r\nline", "first\nsecond", "cr\ronly", true},
      {"$defaultrepos", "F", "C", false},
  };
  TempDir dir;
  std::string path = dir.write("repos.lst", writerBytes("it's", entries));
  int result = -1;
  std::vector<ReadLine> lines = readAll(path, result);
  EXPECT_EQ(result, NP_LEX_END);
  ASSERT_EQ(lines.size(), entries.size() + 1);
  EXPECT_EQ(lines[0].words, Strings{"$defaultrepos"});
  EXPECT_EQ(lines[0].values, Strings{"it's"});
  for (size_t i = 0; i < entries.size(); ++i) {
    const ListEntry& e = entries[i];
    const ReadLine& line = lines[i + 1];
    EXPECT_EQ(line.words, Strings{e.name}) << i;
    EXPECT_EQ(line.values, (Strings{e.connection, e.owner, e.fileBased ? "F" : "C"})) << i;
  }
  // Line numbers are those of the file, counting the breaks inside quoted values.
  EXPECT_EQ(lines[1].lineNumber, 2);
  EXPECT_EQ(lines[10].lineNumber, 11);
  EXPECT_EQ(lines[11].lineNumber, 14);
}

TEST(NpLexTest, EmptyListFileHasNoLines) {
  TempDir dir;
  int result = -1;
  EXPECT_TRUE(readAll(dir.write("empty.lst", ""), result).empty());
  EXPECT_EQ(result, NP_LEX_END);
}

TEST(NpLexTest, AcceptsHandWrittenFiles) {
  // Byte order mark, LF line ends, comments, blank lines, unquoted words, double quotes, '='
  // without blanks or with several, and a last line without a line end.
  const std::string text =
      "\xEF\xBB\xBF# repositories of this host\n"
      "\n"
      "   \t\n"
      "  $defaultrepos = 'main'\n"
      "   # indented comment 'with an unclosed quote\n"
      "my old repo = legacydsn owner\r\n"
      "'main'=\"FILE=/x.db\"\"q\" 'dbo' F\n"
      "'v'= a#b 'x'\n"
      "\"mixed 'quotes'\"='it''s'";
  TempDir dir;
  int result = -1;
  std::vector<ReadLine> lines = readAll(dir.write("hand.lst", text), result);
  EXPECT_EQ(result, NP_LEX_END);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].lineNumber, 4);
  EXPECT_EQ(lines[0].words, Strings{"$defaultrepos"});
  EXPECT_EQ(lines[0].values, Strings{"main"});
  EXPECT_EQ(lines[1].lineNumber, 6);
  EXPECT_EQ(lines[1].words, (Strings{"my", "old", "repo"}));
  EXPECT_EQ(lines[1].values, (Strings{"legacydsn", "owner"}));
  EXPECT_EQ(lines[2].words, Strings{"main"});
  EXPECT_EQ(lines[2].values, (Strings{"FILE=/x.db\"q", "dbo", "F"}));
  EXPECT_EQ(lines[3].values, (Strings{"a#b", "x"}));
  EXPECT_EQ(lines[4].lineNumber, 9);
  EXPECT_EQ(lines[4].words, Strings{"mixed 'quotes'"});
  EXPECT_EQ(lines[4].values, Strings{"it's"});
}

TEST(NpLexTest, ReportsSyntaxErrorsWithTheirLine) {
  struct Case {
    const char* label;
    std::string text;
    int result;
    int line;
    size_t goodLines;  // lines read before the error
  };
  const Case cases[] = {
      {"unterminated quote", "'a'='b\r\n", NP_LEX_SYNTAX, 1, 0},
      {"unterminated quote on a later line", "'a'='b'\r\n\r\n'c'='d' 'e\r\n", NP_LEX_SYNTAX, 3, 1},
      {"unterminated double quote", "'a'=\"b\r\n", NP_LEX_SYNTAX, 1, 0},
      {"text glued to a closing quote", "'ab'c='d'\r\n", NP_LEX_SYNTAX, 1, 0},
      {"quote glued to a word", "'a'='b'\nab'c'='d'\n", NP_LEX_SYNTAX, 2, 1},
      {"text glued to a later closing quote", "'a'='b''c' 'd'x\n", NP_LEX_SYNTAX, 1, 0},
      {"line too long", "'a'='" + std::string(kNpLexMaxLine, 'x') + "'\n", NP_LEX_NO_MEMORY, 1, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.write("bad.lst", c.text);
    NpLexState state;
    ASSERT_EQ(np_lex_init(state, path), NP_LEX_OK) << c.label;
    size_t good = 0;
    int result;
    while ((result = np_lex_line(state)) == NP_LEX_OK) ++good;
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(np_lex_lineno(state), c.line) << c.label;
    EXPECT_EQ(good, c.goodLines) << c.label;
    EXPECT_TRUE(state.tokens().empty()) << c.label;
    EXPECT_EQ(np_lex_line(state), c.result) << c.label << ": the failure sticks";
    np_lex_clean(state);
  }
}

TEST(NpLexTest, SplitNeedsANameAndOneEqualsSign) {
  struct Case {
    const char* line;
    int result;
    Strings words;
    Strings values;
  };
  const Case cases[] = {
      {"'a'='b' 'c' 'd' 'e'", NP_LEX_OK, {"a"}, {"b", "c", "d", "e"}},
      {"'a'=", NP_LEX_OK, {"a"}, {}},
      {"'a'='='", NP_LEX_OK, {"a"}, {"="}},
      {"'='='x'", NP_LEX_OK, {"="}, {"x"}},
      {"'a' 'b'", NP_LEX_SYNTAX, {}, {}},
      {"='x'", NP_LEX_SYNTAX, {}, {}},
      {"'a'='b'='c'", NP_LEX_SYNTAX, {}, {}},
      {"'a'=='b'", NP_LEX_SYNTAX, {}, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    NpLexState state;
    ASSERT_EQ(np_lex_init(state, dir.write("one.lst", c.line)), NP_LEX_OK);
    ASSERT_EQ(np_lex_line(state), NP_LEX_OK) << c.line;
    NpLexSplit split{{"stale"}, {"stale"}};
    EXPECT_EQ(np_lex_split(state, split), c.result) << c.line;
    EXPECT_EQ(split.words, c.words) << c.line;
    EXPECT_EQ(split.values, c.values) << c.line;
  }
}

TEST(NpLexTest, OpenFailures) {
  TempDir dir;
  const std::string cases[] = {dir.file("absent.lst"), dir.file("absent/repos.lst"),
                               dir.path().string(), ""};
  for (const std::string& path : cases) {
    NpLexState state;
    EXPECT_EQ(np_lex_init(state, path), NP_LEX_OPEN) << path;
    EXPECT_EQ(np_lex_line(state), NP_LEX_OPEN) << path;
  }
  NpLexState never;
  EXPECT_EQ(np_lex_line(never), NP_LEX_OPEN);
}

// Only a regular file is read: a pipe, a device or a socket is refused by the open itself, which
// never waits for a pipe's writer.
TEST(NpLexTest, OnlyARegularFileIsRead) {
  TempDir dir;
  const std::string pipe = dir.file("pipe.lst");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Held open for writing here, so that an open waiting for a writer would not wait for ever.
  const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  for (const std::string& path : {pipe, std::string("/dev/null"), std::string("/dev/zero")}) {
    NpLexState state;
    const int opened = np_lex_init(state, path);
    EXPECT_EQ(opened, NP_LEX_NOT_REGULAR) << path;
    // Read on only when refused: reading the pipe would wait for a line that never comes.
    if (opened == NP_LEX_NOT_REGULAR) {
      EXPECT_EQ(np_lex_line(state), NP_LEX_OPEN) << path;
    }
  }
  ::close(writer);
}

// A file of more than kNpLexMaxFile bytes is refused before any of it is read (sparse files: no
// disk is used); one that grows past the bound while it is read is refused when the bound is
// passed.
TEST(NpLexTest, AFileLargerThanTheBoundIsRefused) {
  TempDir dir;
  const std::string path = dir.write("big.lst", "'a'='1'\n");
  const off_t bound = static_cast<off_t>(kNpLexMaxFile);
  for (const auto& [size, expected] :
       {std::pair<off_t, int>{bound, NP_LEX_OK}, std::pair<off_t, int>{bound + 1, NP_LEX_TOO_LARGE},
        std::pair<off_t, int>{off_t{1} << 40, NP_LEX_TOO_LARGE}}) {
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    NpLexState state;
    EXPECT_EQ(np_lex_init(state, path), expected) << size;
  }

  const std::string growing = dir.write("growing.lst", "#");
  NpLexState state;
  ASSERT_EQ(np_lex_init(state, growing), NP_LEX_OK);
  // The rest of the comment, zeros, past the bound.
  ASSERT_EQ(::truncate(growing.c_str(), bound + 1), 0);
  EXPECT_EQ(np_lex_line(state), NP_LEX_TOO_LARGE);
  EXPECT_EQ(np_lex_line(state), NP_LEX_TOO_LARGE);
}

TEST(NpLexTest, ReadErrorIsReported) {
  // Reading the process's own memory at offset 0 fails with an I/O error.
  NpLexState state;
  if (np_lex_init(state, "/proc/self/mem") != NP_LEX_OK) GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_EQ(np_lex_line(state), NP_LEX_READ);
  EXPECT_EQ(np_lex_line(state), NP_LEX_READ);
}

TEST(NpLexTest, CleanEndsReadingAndInitStartsAnew) {
  TempDir dir;
  std::string first = dir.write("first.lst", "'a'='1'\n'b'='2'\n");
  std::string second = dir.write("second.lst", "'c'='3'\n");
  NpLexState state;
  ASSERT_EQ(np_lex_init(state, first), NP_LEX_OK);
  ASSERT_EQ(np_lex_line(state), NP_LEX_OK);
  // A new init closes the first file and starts at the top of the second.
  ASSERT_EQ(np_lex_init(state, second), NP_LEX_OK);
  ASSERT_EQ(np_lex_line(state), NP_LEX_OK);
  NpLexSplit split;
  ASSERT_EQ(np_lex_split(state, split), NP_LEX_OK);
  EXPECT_EQ(split.words, Strings{"c"});
  EXPECT_EQ(np_lex_lineno(state), 1);
  EXPECT_EQ(np_lex_line(state), NP_LEX_END);
  EXPECT_EQ(np_lex_line(state), NP_LEX_END);
  np_lex_clean(state);
  np_lex_clean(state);
  EXPECT_EQ(np_lex_line(state), NP_LEX_OPEN);
  EXPECT_TRUE(state.tokens().empty());
}

}  // namespace
