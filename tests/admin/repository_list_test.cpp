/*
 * Saves and loads the repository list and checks the exact bytes on disk, the entries that come
 * back, and what a refused or failed call leaves behind. Round trips go from entries through
 * writeRepositoryList to a file in a temporary folder and back through readRepositoryList. Other
 * tests hand-write the list text to reach forms the writer does not produce, or put something at
 * the path that cannot be read or replaced. Refusals are told apart by the RL code that starts the
 * error text, so those codes are part of what callers can rely on.
 */
#include "admin/repository_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/np_lex.h"
#include "tests/support/child_process.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace {

// Fills the five fields the list file can carry and leaves version, kind and status at their
// defaults. isDefault has no column in an entry's line: the file keeps it as a name in the keyword
// line.
RepositoryListEntry makeEntry(const char* name, const char* connection, const char* owner,
                              bool isFileBased, bool isDefault = false) {
  RepositoryListEntry entry;
  entry.name = name;
  entry.connection = connection;
  entry.owner = owner;
  entry.isFileBased = isFileBased;
  entry.isDefault = isDefault;
  return entry;
}

// Version, kind and status are compared with fixed values, not with the expected entry, because
// the file has no place for them: a loaded entry must show -1, 0 and an empty text. The size
// assertion returns from this helper alone, which keeps the loop inside both vectors, while the
// calling test goes on.
void expectSameEntries(const std::vector<RepositoryListEntry>& expected,
                       const std::vector<RepositoryListEntry>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(expected[i].name.str(), actual[i].name.str());
    EXPECT_EQ(expected[i].connection.str(), actual[i].connection.str());
    EXPECT_EQ(expected[i].owner.str(), actual[i].owner.str());
    EXPECT_EQ(expected[i].isFileBased, actual[i].isFileBased);
    EXPECT_EQ(expected[i].isDefault, actual[i].isDefault);
    EXPECT_EQ(-1, actual[i].version);
    EXPECT_EQ(0, actual[i].kind);
    EXPECT_TRUE(actual[i].status.isEmpty());
  }
}

TEST(RepositoryListFile, SavesExactBytesAndReadsThemBack) {
  TempDir dir;
  const std::string path = dir.file("repos.lst");
  // Between them the entries put '=', ';', quotes and a double blank inside values, where an
  // unquoted reader would split or shorten them. The flagged entry is the second, so the keyword
  // line cannot be right merely by naming the first.
  const std::vector<RepositoryListEntry> entries = {
      makeEntry("sales", "UID=x;PWD=a=b;ZRXTYPE=PGSQL", "", false),
      makeEntry("it's ours", "/data/my files/o'k.db", "", true, true),
      makeEntry("two  blanks", "conn = 'quoted'", "Own'er", false),
  };
  // Each entry line is name, connection, owner and type letter, with 'C' for connection text and
  // 'F' for a file. A quote inside a value is doubled, so conn = 'quoted' ends in three quotes:
  // two for the quote in the text and one closing the value.
  const std::string expected =
      "$defaultrepos='it''s ours'\r\n"
      "'sales'='UID=x;PWD=a=b;ZRXTYPE=PGSQL' '' 'C'\r\n"
      "'it''s ours'='/data/my files/o''k.db' '' 'F'\r\n"
      "'two  blanks'='conn = ''quoted''' 'Own''er' 'C'\r\n";

  ZrbString error;
  ASSERT_TRUE(writeRepositoryList(path, entries, error)) << error.str();
  EXPECT_EQ(expected, TempDir::read(path));
  EXPECT_EQ(std::vector<std::string>{"repos.lst"}, dir.names()) << "a temporary file was left";

  std::vector<RepositoryListEntry> read;
  ASSERT_TRUE(readRepositoryList(path, read, error)) << error.str();
  expectSameEntries(entries, read);
}

// The default is stored as one name, so the flags in memory may not survive a save. With both a
// and b flagged the file says $defaultrepos='b', and a comes back unflagged; with none flagged, a
// comes back as the default.
TEST(RepositoryListFile, KeywordLineNamesTheDefaultEntry) {
  struct Case {
    const char* label;
    std::vector<bool> flagged;
    const char* keywordLine;
    std::vector<bool> defaultAfterReload;
  };
  const Case cases[] = {
      {"none flagged: the first", {false, false}, "$defaultrepos='a'\r\n", {true, false}},
      {"second flagged", {false, true}, "$defaultrepos='b'\r\n", {false, true}},
      {"both flagged: the last", {true, true}, "$defaultrepos='b'\r\n", {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = dir.file("repos.lst");
    std::vector<RepositoryListEntry> entries = {makeEntry("a", "/a.db", "", true, c.flagged[0]),
                                                makeEntry("b", "/b.db", "", true, c.flagged[1])};
    ZrbString error;
    ASSERT_TRUE(writeRepositoryList(path, entries, error)) << error.str();
    const std::string bytes = TempDir::read(path);
    // Position 0, not just any match: the writer puts the keyword line ahead of the entries.
    EXPECT_EQ(0u, bytes.find(c.keywordLine)) << bytes;
    std::vector<RepositoryListEntry> read;
    ASSERT_TRUE(readRepositoryList(path, read, error)) << error.str();
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(c.defaultAfterReload[0], read[0].isDefault);
    EXPECT_EQ(c.defaultAfterReload[1], read[1].isDefault);
  }
}

// A missing list counts as an empty one: the read succeeds and does not create the file. Saving no
// entries gives a file of zero bytes, without a keyword line, since there is no name to put in it.
TEST(RepositoryListFile, EmptyAndMissingLists) {
  TempDir dir;
  const std::string path = dir.file("repos.lst");
  // The stale entry shows that the reader empties the caller's vector even when there is no file
  // to read.
  std::vector<RepositoryListEntry> read = {makeEntry("stale", "/x.db", "", true)};
  ZrbString error;
  EXPECT_TRUE(readRepositoryList(path, read, error));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  ASSERT_TRUE(writeRepositoryList(path, {}, error)) << error.str();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ("", TempDir::read(path));
  ASSERT_TRUE(readRepositoryList(path, read, error));
  EXPECT_TRUE(read.empty());
}

// F and C are recognised in either case. With any other third value tried here, an empty one or
// none at all, the connection is taken as an ODBC data source name and wrapped: Warehouse becomes
// DSN=Warehouse;ZRXTYPE=ODBC;. A missing owner reads as empty.
TEST(RepositoryListFile, ReadsTypeLettersAndOdbcDataSources) {
  struct Case {
    const char* line;
    const char* connection;
    const char* owner;
    bool isFileBased;
  };
  const Case cases[] = {
      {"'r'='/data/r.db' '' 'F'", "/data/r.db", "", true},
      {"'r'='/data/r.db' '' 'f'", "/data/r.db", "", true},
      {"'r'='HOST=h;ZRXTYPE=PGSQL' 'ops' 'C'", "HOST=h;ZRXTYPE=PGSQL", "ops", false},
      {"'r'='HOST=h;ZRXTYPE=PGSQL' 'ops' 'c'", "HOST=h;ZRXTYPE=PGSQL", "ops", false},
      {"'r'='Warehouse' 'ops'", "DSN=Warehouse;ZRXTYPE=ODBC;", "ops", false},
      {"'r'='Warehouse'", "DSN=Warehouse;ZRXTYPE=ODBC;", "", false},
      {"'r'='Warehouse' 'ops' 'X'", "DSN=Warehouse;ZRXTYPE=ODBC;", "ops", false},
      {"'r'='Warehouse' 'ops' ''", "DSN=Warehouse;ZRXTYPE=ODBC;", "ops", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const std::string path = dir.write("repos.lst", std::string(c.line) + "\r\n");
    std::vector<RepositoryListEntry> read;
    ZrbString error;
    ASSERT_TRUE(readRepositoryList(path, read, error)) << error.str();
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ("r", read[0].name.str());
    EXPECT_EQ(c.connection, read[0].connection.str());
    EXPECT_EQ(c.owner, read[0].owner.str());
    EXPECT_EQ(c.isFileBased, read[0].isFileBased);
    // Without a keyword line the reader flags nothing, even for a single entry; choosing the first
    // as default is the writer's doing.
    EXPECT_FALSE(read[0].isDefault);
  }
}

// Loading and saving rewrites an old ODBC line for good. WH_DSN is wrapped on load, and the save
// adds 'C', so the next load takes the text as it stands instead of wrapping it a second time. The
// keyword is read in mixed case and written in lower case.
TEST(RepositoryListFile, OdbcDefaultEntryIsSavedBackAsConnectionText) {
  TempDir dir;
  const std::string path =
      dir.write("repos.lst", "$DefaultRepos='Warehouse'\r\n'Warehouse'='WH_DSN' 'dbo'\r\n");
  std::vector<RepositoryListEntry> read;
  ZrbString error;
  ASSERT_TRUE(readRepositoryList(path, read, error)) << error.str();
  ASSERT_EQ(1u, read.size());
  EXPECT_TRUE(read[0].isDefault);
  EXPECT_FALSE(read[0].isFileBased);
  EXPECT_EQ("DSN=WH_DSN;ZRXTYPE=ODBC;", read[0].connection.str());

  ASSERT_TRUE(writeRepositoryList(path, read, error)) << error.str();
  EXPECT_EQ(
      "$defaultrepos='Warehouse'\r\n"
      "'Warehouse'='DSN=WH_DSN;ZRXTYPE=ODBC;' 'dbo' 'C'\r\n",
      TempDir::read(path));
}

// Names are matched with the default without regard to case, and duplicate names are kept as
// separate entries. The keyword line stands last here, so the flags must come out right even when
// the default is learned after the entries were read.
TEST(RepositoryListFile, EntriesSharingTheDefaultNameAreAllDefault) {
  TempDir dir;
  const std::string path =
      dir.write("repos.lst",
                "'twin'='/1.db' '' 'F'\r\n'TWIN'='/2.db' '' 'F'\r\n'other'='/3.db' '' 'F'\r\n"
                "$defaultrepos='Twin'\r\n");
  std::vector<RepositoryListEntry> read;
  ZrbString error;
  ASSERT_TRUE(readRepositoryList(path, read, error)) << error.str();
  ASSERT_EQ(3u, read.size());
  EXPECT_TRUE(read[0].isDefault);
  EXPECT_TRUE(read[1].isDefault);
  EXPECT_FALSE(read[2].isDefault);
}

// A failed read is not all or nothing: the vector keeps what was parsed before the bad line, and
// nothing after it, so the entry c in the first case is absent. Callers have to go by the return
// value, not by whether the vector has entries.
TEST(RepositoryListFile, BadLineNamesItsLineAndKeepsTheEntriesBeforeIt) {
  struct Case {
    const char* label;
    std::string content;
    const char* prefix;
    const char* line;  // the ", line N" the message must name, or null
    size_t entriesKept;
  };
  const std::string good = "$defaultrepos='a'\r\n'a'='/a.db' '' 'F'\r\n";
  const Case cases[] = {
      {"four values", good + "'b'='/b.db' '' 'F' 'extra'\r\n'c'='/c.db' '' 'F'\r\n",
       "RL1296:", ", line 3", 1},
      {"no value", good + "\r\n# a comment\r\n'b'=\r\n", "RL1297:", ", line 5", 1},
      {"unterminated quote", good + "'b'='/b.db\r\n", "RL1300:", ", line 3", 1},
      {"no equals sign", good + "'b' '/b.db'\r\n", "RL1299:", nullptr, 1},
      {"four values first", "'b'='1' '2' '3' '4'\r\n", "RL1296:", ", line 1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = dir.write("repos.lst", c.content);
    std::vector<RepositoryListEntry> read;
    ZrbString error;
    EXPECT_FALSE(readRepositoryList(path, read, error));
    EXPECT_TRUE(error.startsWith(c.prefix)) << error.str();
    if (c.line != nullptr) {
      EXPECT_NE(std::string::npos, error.find(path)) << error.str();
      EXPECT_NE(std::string::npos, error.find(c.line)) << error.str();
    }
    ASSERT_EQ(c.entriesKept, read.size());
    if (c.entriesKept > 0) {
      EXPECT_EQ("a", read[0].name.str());
    }
  }
}

// A folder at the path exists, so it must not pass for a missing list, which would read as empty
// and succeed. It has a code of its own, apart from the RL1333 given for pipes, devices and
// sockets.
TEST(RepositoryListFile, UnreadableListIsReported) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder.lst");
  std::vector<RepositoryListEntry> read;
  ZrbString error;
  EXPECT_FALSE(readRepositoryList(dir.file("folder.lst"), read, error));
  EXPECT_TRUE(error.startsWith("RL1301:")) << error.str();
}

// The list is read and written only as a regular file: a pipe, a device or a socket at its path
// is refused at once with RL1333, never read from (a pipe's writer would make the list) nor
// written into (a pipe's reader would get the passwords).
TEST(RepositoryListFile, APipeDeviceOrSocketAtThePathIsRefused) {
  TempDir dir;
  const std::string pipe = dir.file("pipe.lst");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socketPath = dir.file("socket.lst");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because the copy below adds no terminator: the zeroed address must keep at
  // least one zero byte after the path.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A reader of the pipe, to see whether anything is written into it.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets this open return although no writer has the pipe open; a blocking one would
  // hang the test here.
  ASSERT_GE(reader, 0);

  const std::vector<RepositoryListEntry> entries = {
      makeEntry("sales", "UID=u;PWD=secret;ZRXTYPE=PGSQL", "", false)};
  // /dev/null is here because it would otherwise look harmless: it reads as an empty list and
  // swallows a save without an error.
  for (const std::string& path : {pipe, socketPath, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // Opening a pipe can block for good, so the calls run in a child that can be given up on. The
    // lambda answers with a number because an expectation failing in another process would not
    // count in this one.
    const int result = resultInGuardedChild([&] {
      std::vector<RepositoryListEntry> read;
      ZrbString error;
      if (readRepositoryList(path, read, error)) return 1;
      if (!error.startsWith("RL1333:") || error.find(path) == std::string::npos) return 2;
      if (writeRepositoryList(path, entries, error)) return 3;
      if (!error.startsWith("RL1333:")) return 4;
      return 0;
    });
    EXPECT_EQ(0, result) << "1-4: a check failed; -1: the child waited for the pipe";
  }
  char byte;
  // With nothing in the pipe, read gives 0 when no writer has it open, or -1 when one does; a
  // result of 1 would mean a byte had arrived.
  EXPECT_GE(0, ::read(reader, &byte, 1)) << "something was written into the pipe";
  // lstat looks at what stands at the path itself: a save that renamed a temporary file over the
  // pipe or socket would have left a regular file there.
  struct stat info;
  ASSERT_EQ(0, ::lstat(pipe.c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(0, ::lstat(socketPath.c_str(), &info));
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ((std::vector<std::string>{"pipe.lst", "socket.lst"}), dir.names());
  ::close(reader);
  ::close(listening);

  // /dev/zero has no end, so a reader that went by reaching the end of the file would not return.
  std::vector<RepositoryListEntry> read;
  ZrbString error;
  EXPECT_FALSE(readRepositoryList("/dev/zero", read, error));
  EXPECT_TRUE(error.startsWith("RL1333:")) << error.str();
}

// A list larger than the lexer's bound is refused with RL1334 before any of it is read: a sparse
// file of a terabyte is refused as fast as one a byte past the bound.
TEST(RepositoryListFile, AListPastTheSizeBoundIsRefusedUnread) {
  TempDir dir;
  const std::string path = dir.write("repos.lst", "'a'='/a.db' '' 'F'\r\n");
  // truncate grows the file with a hole, so even the size of 1 << 40 bytes takes almost no disk
  // space. The valid entry at the start would land in the vector if parsing began before the size
  // check.
  for (off_t size : {static_cast<off_t>(kNpLexMaxFile) + 1, off_t{1} << 40}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(0, ::truncate(path.c_str(), size));
    std::vector<RepositoryListEntry> read;
    ZrbString error;
    EXPECT_FALSE(readRepositoryList(path, read, error));
    EXPECT_TRUE(error.startsWith("RL1334:")) << error.str();
    EXPECT_NE(std::string::npos, error.find(path)) << error.str();
    EXPECT_NE(std::string::npos, error.find(std::to_string(kNpLexMaxFile))) << error.str();
    EXPECT_TRUE(read.empty());
  }
}

// The list holds passwords: a save never leaves it readable by all nor writable by others than
// its owner, whatever bits the file it replaces had; narrower bits stay.
TEST(RepositoryListFile, ASavedListIsAtMostOwnerWriteGroupRead) {
  // With no umask in force, the modes found below come from the save itself and not from the
  // environment of the test run.
  ScopedUmask mask(0);
  const struct {
    int existing;  // -1: no list yet
    // The old bits masked with 0640, or 0600 for a new list. For example 0604 loses the read bit
    // of others and gives 0600, and 04640 loses its set-user-ID bit. 0400 stays 0400, and the save
    // still succeeds over a list its owner cannot write.
    mode_t expected;
  } cases[] = {{-1, 0600},   {0666, 0640}, {0777, 0640}, {0644, 0640}, {0660, 0640},
               {0604, 0600}, {0640, 0640}, {0600, 0600}, {0400, 0400}, {04640, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    TempDir dir;
    const std::string path = dir.file("repos.lst");
    if (c.existing >= 0) {
      dir.write("repos.lst", "'old'='/old.db' '' 'F'\r\n");
      ASSERT_EQ(0, ::chmod(path.c_str(), static_cast<mode_t>(c.existing)));
    }
    ZrbString error;
    ASSERT_TRUE(writeRepositoryList(path, {makeEntry("new", "PWD=secret", "", false)}, error))
        << error.str();
    EXPECT_EQ(c.expected, fileModeOf(path));
  }
}

// A save that cannot complete must leave the old list whole and say why.
TEST(RepositoryListFile, FailedSaveLeavesTheOldListWhole) {
  const std::vector<RepositoryListEntry> entries = {makeEntry("new", "/new.db", "", true)};
  {
    SCOPED_TRACE("temporary file cannot replace the list");
    TempDir dir;
    const std::string path = dir.file("repos.lst");
    // A file cannot be renamed over a folder, so the save fails at its last step, with the new
    // content already written elsewhere. The listing below then shows that the temporary file was
    // removed.
    std::filesystem::create_directory(path);
    dir.write("repos.lst/keep", "kept");
    ZrbString error;
    EXPECT_FALSE(writeRepositoryList(path, entries, error));
    EXPECT_TRUE(error.startsWith("RL1044:")) << error.str();
    EXPECT_NE(std::string::npos, error.find(path)) << error.str();
    EXPECT_EQ("kept", TempDir::read(path + "/keep"));
    EXPECT_EQ(std::vector<std::string>{"repos.lst"}, dir.names());
  }
  {
    // The saver does not create missing folders; the error must give the system's reason as well
    // as the code.
    SCOPED_TRACE("folder missing");
    TempDir dir;
    const std::string path = dir.file("missing/repos.lst");
    ZrbString error;
    EXPECT_FALSE(writeRepositoryList(path, entries, error));
    EXPECT_TRUE(error.startsWith("RL1044:")) << error.str();
    EXPECT_NE(std::string::npos, error.find("no such file or folder")) << error.str();
  }
}

// Every line is measured as the lexer measures it when it reads the file back (the blanks between
// values do not count): a line it holds is written, a longer one refuses the whole save before
// anything is written. The keyword line is measured too: it is the longer line when the default
// repository has a long name and a short connection.
TEST(RepositoryListFile, SaveRefusesLinesTheLexerWouldNotRead) {
  const size_t max = kNpLexMaxLine;
  const struct {
    const char* label;
    RepositoryListEntry entry;
    // The 11 bytes are 3 for 'x', 1 for '=', 2 quotes around the connection, 2 for the empty owner
    // and 3 for 'F'. The 16 are 14 for $defaultrepos= and 2 quotes. In the last case max / 2
    // quotes would fit as they are, but doubling brings them to about max before the rest of the
    // line is added, so the length has to be taken after escaping.
    bool saved;
  } cases[] = {
      // 'x'='<connection>' '' 'F' holds 11 bytes besides the connection.
      {"entry line at the limit", makeEntry("x", std::string(max - 11, 'c').c_str(), "", true),
       true},
      {"entry line a byte over", makeEntry("x", std::string(max - 10, 'c').c_str(), "", true),
       false},
      // $defaultrepos='<name>' holds 16 bytes besides the name; its entry line only 12.
      {"keyword line at the limit", makeEntry(std::string(max - 16, 'n').c_str(), "", "", false),
       true},
      {"keyword line a byte over", makeEntry(std::string(max - 15, 'n').c_str(), "", "", false),
       false},
      {"quotes doubled past the limit",
       makeEntry("q", "/q.db", std::string(max / 2, '\'').c_str(), true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string original = "$defaultrepos='old'\r\n'old'='/old.db' '' 'F'\r\n";
    const std::string path = dir.write("repos.lst", original);
    ZrbString error;
    const std::vector<RepositoryListEntry> entries = {c.entry};
    EXPECT_EQ(c.saved, writeRepositoryList(path, entries, error)) << error.str().substr(0, 200);
    EXPECT_EQ(std::vector<std::string>{"repos.lst"}, dir.names());
    if (!c.saved) {
      EXPECT_TRUE(error.startsWith("RL1332:")) << error.str().substr(0, 200);
      EXPECT_TRUE(original == TempDir::read(path)) << "the list file changed";
      continue;
    }
    std::vector<RepositoryListEntry> read;
    ASSERT_TRUE(readRepositoryList(path, read, error)) << error.str();
    // The entry was saved unflagged, but as the first of a list without a default it was named in
    // the keyword line, so it comes back flagged.
    RepositoryListEntry expected = c.entry;
    expected.isDefault = true;
    expectSameEntries({expected}, read);
  }
}

// A line break would end the entry's line early, and an entry named like the keyword would be read
// back as the keyword line, in whatever case it is written. Quotes, blanks and '=' are accepted
// because quoting carries them.
TEST(RepositoryListFile, ValuesThatWouldBreakTheFileAreRefused) {
  struct Case {
    const char* label;
    // Held as ZrbString and not as char pointers, so that the owner with a NUL inside keeps all 3
    // of its bytes.
    ZrbString name;
    ZrbString connection;
    ZrbString owner;
    const char* prefix;  // null: accepted
  };
  const Case cases[] = {
      {"quotes, blanks and '='", "a 'b' = c", "x='y'", "o'w", nullptr},
      {"CR in the name", "a\rb", "/a.db", "", "RL1330:"},
      {"LF in the connection", "a", "/a\n.db", "", "RL1330:"},
      {"NUL in the owner", "a", "/a.db", ZrbString(std::string("o\0w", 3)), "RL1330:"},
      {"the keyword as name", "$DefaultRepos", "/a.db", "", "RL1331:"},
      {"empty name", "", "/a.db", "", "RL1331:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ZrbString error;
    const bool accepted = checkRepositoryListValues(c.name, c.connection, c.owner, error);
    if (c.prefix == nullptr) {
      EXPECT_TRUE(accepted) << error.str();
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_TRUE(error.startsWith(c.prefix)) << error.str();
    }
  }
}

// The result has no enclosing quotes, so an empty value stays empty. Pairs already present are not
// taken as escaped: two quotes become four, and escaping a value twice would therefore change it.
// Double quotes and the bytes of UTF-8 letters pass through unchanged.
TEST(RepositoryListFile, EscapeQuotesDoublesOnlySingleQuotes) {
  EXPECT_EQ("", escapeQuotes("").str());
  EXPECT_EQ("''''", escapeQuotes("''").str());
  EXPECT_EQ("a''b\"c", escapeQuotes("a'b\"c").str());
  EXPECT_EQ("\xc3\xa9t\xc3\xa9''", escapeQuotes("\xc3\xa9t\xc3\xa9'").str());
}

}  // namespace
