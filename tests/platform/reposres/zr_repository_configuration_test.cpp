/*
 * Checks how a repository name is resolved to its type, connection and owner. A lookup through the
 * manager draws on two sources: names registered at run time, which win, and a list file whose
 * path comes from the REPOS/REPOSITORY_LIST option. Both the registry and the options outlast a
 * single call, so the fixture resets the registry around each test and the tests set or mask the
 * option before looking names up. Bad list files must yield no entries and a logged message.
 */
#include "platform/reposres/zr_repository_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/text/np_lex.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

struct Found {
  int type;
  std::string connection;
  std::string owner;
};

// Looks a name up and copies its values into plain strings before releasing the configuration, so
// tests hold no pointer to it. An unknown name gives nullopt.
std::optional<Found> find(const char* name) {
  RepositoryConfigurationManager* manager = getRepositoryConfigurationManager();
  EXPECT_NE(manager, nullptr);
  RepositoryConfiguration* config = manager->findRepository(name);
  if (config == nullptr) return std::nullopt;
  Found found{config->getType(), config->getConnection().str(), config->getOwner().str()};
  config->release();
  return found;
}

// The registry is reached through free functions and shared by the whole process. Clearing it
// before and after keeps a name left by one test from answering a lookup in another.
class RepositoryConfigurationTest : public testing::Test {
 protected:
  void SetUp() override { zrClearRepositoryRegistry(); }
  void TearDown() override { zrClearRepositoryRegistry(); }

  TempDir dir_;
  ScopedConfig config_;
};

TEST_F(RepositoryConfigurationTest, RegisteredNamesAreFoundIgnoringCase) {
  config_.mask("REPOS/REPOSITORY_LIST");
  ASSERT_EQ(zrRegisterRepository("Sales", ZR_REPOSITORY_FILE, "/data/sales.db", nullptr), 0);
  ASSERT_EQ(zrRegisterRepository("Caf\xC3\xA9", ZR_REPOSITORY_DATABASE,
                                 "HOST=h;DATABASE=d;ZRXTYPE=PGSQL", "dq"),
            0);

  auto sales = find("SALES");
  ASSERT_TRUE(sales);
  EXPECT_EQ(sales->type, 0);
  EXPECT_EQ(sales->connection, "/data/sales.db");
  // The owner was registered as null and comes back as an empty text.
  EXPECT_EQ(sales->owner, "");
  // The lookup uses C3 89 where the name was registered with C3 A9, so folding only ASCII letters
  // would miss it.
  auto cafe = find("CAF\xC3\x89");
  ASSERT_TRUE(cafe);
  EXPECT_EQ(cafe->type, 1);
  EXPECT_EQ(cafe->connection, "HOST=h;DATABASE=d;ZRXTYPE=PGSQL");
  EXPECT_EQ(cafe->owner, "dq");
  // A leading part of a registered name is no match.
  EXPECT_FALSE(find("Sale"));
  EXPECT_FALSE(find(""));

  // Registering a name again replaces it; removing it forgets it.
  ASSERT_EQ(zrRegisterRepository("sales", ZR_REPOSITORY_DATABASE, "DSN=s;ZRXTYPE=ODBC;", "o"), 0);
  // Replacement ignores case as well: registering "sales" changed the entry made as "Sales"
  // instead of adding a second one.
  EXPECT_EQ(find("Sales")->connection, "DSN=s;ZRXTYPE=ODBC;");
  EXPECT_EQ(zrUnregisterRepository("SALES"), 0);
  EXPECT_FALSE(find("Sales"));
  // The name is already gone, and removing an unknown name reports -1.
  EXPECT_EQ(zrUnregisterRepository("Sales"), -1);
  EXPECT_TRUE(find("café"));
  EXPECT_EQ(zrClearRepositoryRegistry(), 0);
  EXPECT_FALSE(find("café"));
}

// Name and connection must be non-empty and the type must be 0 or 1; a null owner alone is no
// reason to refuse.
TEST_F(RepositoryConfigurationTest, RegistrationRefusesBadArguments) {
  EXPECT_EQ(zrRegisterRepository(nullptr, 0, "c", nullptr), -1);
  EXPECT_EQ(zrRegisterRepository("", 0, "c", nullptr), -1);
  EXPECT_EQ(zrRegisterRepository("n", 0, nullptr, nullptr), -1);
  EXPECT_EQ(zrRegisterRepository("n", 0, "", nullptr), -1);
  EXPECT_EQ(zrRegisterRepository("n", 2, "c", nullptr), -1);
  EXPECT_EQ(zrRegisterRepository("n", -1, "c", nullptr), -1);
  EXPECT_EQ(zrUnregisterRepository(nullptr), -1);
  config_.mask("REPOS/REPOSITORY_LIST");
  // The refused calls that used the name "n" must not have left an entry behind.
  EXPECT_FALSE(find("n"));
}

// The bytes the administration object writes for a list (quotes doubled, CR LF line ends).
const char kListFile[] =
    "$defaultrepos='Second'\r\n"
    "'First'='/data/first.db' '' 'F'\r\n"
    "'Second'='HOST=h;DATABASE=d;PWD=''x y'';ZRXTYPE=PGSQL' 'Owner' 'C'\r\n"
    "'It''s = mine'='C:\\repos\\it''s.db' '' 'F'\r\n"
    "'Odbc Entry'='legacy' 'dbo'\r\n"
    "'Bare'='bare-dsn'\r\n";

// The third value picks the type: F gives type 0 and C gives type 1, both with the connection
// taken as written. Without it the entry is type 1 and the value is a data source name, so
// 'legacy' becomes DSN=legacy;ZRXTYPE=ODBC;. Doubled quotes shrink to one, and an equals sign
// inside quotes belongs to the name, as in It's = mine.
TEST_F(RepositoryConfigurationTest, ListFileEntriesAreFound) {
  config_.set("REPOS/REPOSITORY_LIST", dir_.write("repos.lst", kListFile));
  const struct {
    const char* name;
    int type;
    const char* connection;
    const char* owner;
  } cases[] = {
      {"first", 0, "/data/first.db", ""},
      {"SECOND", 1, "HOST=h;DATABASE=d;PWD='x y';ZRXTYPE=PGSQL", "Owner"},
      {"it's = mine", 0, "C:\\repos\\it's.db", ""},
      {"odbc entry", 1, "DSN=legacy;ZRXTYPE=ODBC;", "dbo"},
      {"Bare", 1, "DSN=bare-dsn;ZRXTYPE=ODBC;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = find(c.name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, c.type);
    EXPECT_EQ(found->connection, c.connection);
    EXPECT_EQ(found->owner, c.owner);
  }
  EXPECT_FALSE(find("$defaultrepos")) << "the keyword line names no repository";
  EXPECT_FALSE(find("Third"));

  // A registered name wins over the file.
  ASSERT_EQ(zrRegisterRepository("First", ZR_REPOSITORY_FILE, "/elsewhere.db", nullptr), 0);
  EXPECT_EQ(find("first")->connection, "/elsewhere.db");
}

TEST_F(RepositoryConfigurationTest, TheFileIsReadAnewOnEveryLookup) {
  const std::string path = dir_.write("repos.lst", "'A'='/a.db' '' 'F'\r\n");
  config_.set("REPOS/REPOSITORY_LIST", path);
  EXPECT_TRUE(find("A"));
  // The path stays the same and only the contents change, so a list kept from the first lookup
  // would still find A and miss B.
  dir_.write("repos.lst", "'B'='/b.db' '' 'F'\r\n");
  EXPECT_FALSE(find("A"));
  EXPECT_TRUE(find("B"));
}

// One bad line voids the whole list: in unterminated_quote the line for A is well formed, yet A is
// not found because the line after it is broken.
TEST_F(RepositoryConfigurationTest, UnreadableListsListNothingAndSayWhy) {
  const struct {
    const char* label;
    const char* contents;  // null: the file does not exist
    const char* message;
  } cases[] = {
      {"missing", nullptr, "RL1301:"},
      {"unterminated_quote", "'A'='/a.db' '' 'F'\r\n'B'='/b.db\r\n", "RL1300:"},
      {"glued_quote", "'A'='/a.db'x '' 'F'\r\n", "RL1300:"},
      {"no_equals", "'A' '/a.db'\r\n", "RL1300:"},
      {"four_values", "'A'='/a.db' '' 'F' 'extra'\r\n", "RL1296:"},
      {"no_value", "'A'=\r\n", "RL1297:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = c.contents ? dir_.write(std::string(c.label) + ".lst", c.contents)
                                        : dir_.file("nowhere.lst");
    config_.set("REPOS/REPOSITORY_LIST", path);
    // A fresh capture per case keeps a message logged for an earlier file from satisfying this
    // one.
    LogCapture log;
    EXPECT_FALSE(find("A"));
    EXPECT_TRUE(log.hasPrefix(c.message, 4)) << c.message;
  }

  // Past the size bound (sparse: no disk used): refused before it is read.
  const std::string large = dir_.write("large.lst", "'A'='/a.db' '' 'F'\r\n");
  // Extending the file to one byte over the limit leaves its valid first line in place, so A could
  // be found if the size were not checked.
  ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(kNpLexMaxFile) + 1), 0);
  config_.set("REPOS/REPOSITORY_LIST", large);
  {
    LogCapture log;
    EXPECT_FALSE(find("A"));
    EXPECT_TRUE(log.hasPrefix("RL1334:", 4));
  }

  // A pipe: refused at once, never waited for (a child the alarm ends if it waits).
  const std::string pipe = dir_.file("pipe.lst");
  // Nothing writes to this pipe, and a plain blocking open for reading would wait for a writer.
  // The lookup runs in a child so that such a wait cannot hang the test run.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  config_.set("REPOS/REPOSITORY_LIST", pipe);
  EXPECT_EQ(resultInGuardedChild([] {
              LogCapture log;
              if (find("A")) return 1;
              return log.hasPrefix("RL1333:", 4) ? 0 : 2;
            }),
            0)
      << "1-2: a check failed; -1: the child waited for the pipe";
}

TEST_F(RepositoryConfigurationTest, WithoutOptionsOnlyRegisteredNamesAreKnown) {
  config_.set("REPOS/REPOSITORY_LIST", dir_.write("repos.lst", "'A'='/a.db' '' 'F'\r\n"));
  ASSERT_EQ(zrRegisterRepository("R", ZR_REPOSITORY_FILE, "/r.db", nullptr), 0);
  // The list file still exists, but its path can no longer be had from the options. The registry
  // does not depend on them, so R is still found.
  config_.unavailable();
  EXPECT_FALSE(find("A"));
  EXPECT_TRUE(find("R"));
}

TEST_F(RepositoryConfigurationTest, TheManagerOutlivesRelease) {
  config_.mask("REPOS/REPOSITORY_LIST");
  ASSERT_EQ(zrRegisterRepository("R", ZR_REPOSITORY_FILE, "/r.db", nullptr), 0);
  RepositoryConfigurationManager* manager = getRepositoryConfigurationManager();
  manager->release();
  // An equal pointer alone would not show that the object is still usable, so a lookup through the
  // pointer held since before release() follows.
  EXPECT_EQ(getRepositoryConfigurationManager(), manager);
  RepositoryConfiguration* config = manager->findRepository("r");
  ASSERT_NE(config, nullptr);
  config->release();
}

}  // namespace
