/*
 * Checks how configuration values are layered, parsed, cached and handed out, through both the C++
 * snapshots and the C functions. ScopedConfig changes the environment and the overrides and puts
 * them back when it goes out of scope, while TempDir supplies the files. Most checks go through
 * value(), which asks for the current snapshot at each call, so a test sees the effect of the step
 * just before it. The options are shared by the whole process, so a change left behind by one test
 * would reach the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/zrb_config.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_config.h"

namespace {

// Every test starts from the built-in defaults: no configuration file, no ZREXEC_HOME.
class ConfigTest : public ::testing::Test {
 protected:
  // std::nullopt removes the variable, so a file or home set on the machine that runs the tests
  // cannot leak in.
  ConfigTest() { scope_.env("ZR_CONFIG_FILE", std::nullopt).env("ZREXEC_HOME", std::nullopt); }

  // Keeps three outcomes apart: "<unavailable>" when the options cannot be loaded, nullopt when
  // the key is unset or masked, otherwise the text. A check for nullopt therefore also proves that
  // the options did load.
  static std::optional<std::string> value(const char* key) {
    const auto options = zrbGetConfigOptions();
    if (!options) return std::string("<unavailable>");
    return options->get(key);
  }

  ScopedConfig scope_;
  TempDir dir_;
};

TEST_F(ConfigTest, BuiltInDefaults) {
  EXPECT_EQ(value("BASE/VALTORIN"), "true");
  EXPECT_EQ(value("base/valtorin"), "true");  // keys ignore case
  EXPECT_EQ(value("ZREXEC_HOME"), std::nullopt);
  // The old text shows that a failed getValue sets the string to null instead of leaving it alone.
  ZrbString text("stale");
  const auto options = zrbGetConfigOptions();
  ASSERT_NE(options, nullptr);
  EXPECT_FALSE(options->getValue("REPOS/TABLE_LIST_PATH", text));
  EXPECT_TRUE(text.isNull());
  EXPECT_TRUE(options->getValue("BASE/VALTORIN", text));
  EXPECT_EQ(text, "true");
  EXPECT_EQ(zrbGetConfigOptions("other"), nullptr);  // the process has one set of options
}

TEST_F(ConfigTest, LayersInPriorityOrder) {
  const std::string file = dir_.write("site.conf",
                                      "BASE/VALTORIN = false\n"
                                      "ZREXEC_HOME = /from/file\n"
                                      "REPOS/TABLE_LIST_PATH = /lists/repos.lst\n");
  // site.conf exists by now, but nothing names it yet, so its values must not show.
  scope_.env("ZREXEC_HOME", "/from/env");
  EXPECT_EQ(value("ZREXEC_HOME"), "/from/env");
  EXPECT_EQ(value("BASE/VALTORIN"), "true");

  scope_.env("ZR_CONFIG_FILE", file);
  EXPECT_EQ(value("ZREXEC_HOME"), "/from/file");  // the file wins over the environment
  EXPECT_EQ(value("BASE/VALTORIN"), "false");     // and over the defaults

  ASSERT_EQ(zrConfigSet("base/valtorin", "yes"), 0);
  EXPECT_EQ(value("BASE/VALTORIN"), "yes");  // an override wins over everything

  // Unset removes only the override, so the file's "false" comes back, not the built-in "true".
  ASSERT_EQ(zrConfigUnset("BASE/VALTORIN"), 0);
  EXPECT_EQ(value("BASE/VALTORIN"), "false");

  ASSERT_EQ(zrConfigMask("REPOS/TABLE_LIST_PATH"), 0);
  EXPECT_EQ(value("REPOS/TABLE_LIST_PATH"), std::nullopt);  // masked in every layer
  // This key has a value both in the file and in the defaults; the mask must hide the two of them.
  ASSERT_EQ(zrConfigMask("BASE/VALTORIN"), 0);
  EXPECT_EQ(value("BASE/VALTORIN"), std::nullopt);
  // Unset lifts a mask just as it removes a value.
  ASSERT_EQ(zrConfigUnset("REPOS/TABLE_LIST_PATH"), 0);
  EXPECT_EQ(value("REPOS/TABLE_LIST_PATH"), "/lists/repos.lst");
}

// The file under the home is optional, and its absence leaves the options available. A file named
// by ZR_CONFIG_FILE is different: when that one is missing, there are no options at all.
TEST_F(ConfigTest, HomeFileIsReadWhenPresent) {
  scope_.env("ZREXEC_HOME", dir_.path().string());
  EXPECT_EQ(value("REPOS/CREATE_SPEC_PATH"), std::nullopt);  // no file there: still available

  std::filesystem::create_directories(dir_.path() / "etc");
  dir_.write("etc/zorvanex.conf", "REPOS/CREATE_SPEC_PATH = spec.xml\n");
  EXPECT_EQ(value("REPOS/CREATE_SPEC_PATH"), std::nullopt);  // cached until reloaded
  zrConfigReload();
  EXPECT_EQ(value("REPOS/CREATE_SPEC_PATH"), "spec.xml");
  EXPECT_EQ(value("ZREXEC_HOME"), dir_.path().string());

  // A masked home names no file.
  scope_.mask("ZREXEC_HOME");
  EXPECT_EQ(value("REPOS/CREATE_SPEC_PATH"), std::nullopt);
  EXPECT_EQ(value("ZREXEC_HOME"), std::nullopt);
  scope_.unset("ZREXEC_HOME");

  // A home given by the host names the file as well.
  TempDir other;
  std::filesystem::create_directories(other.path() / "etc");
  other.write("etc/zorvanex.conf", "REPOS/CREATE_SPEC_PATH = other.xml\n");
  // The environment still names dir_, whose file says spec.xml. Reading other.xml proves that the
  // override decides where the file is looked for, not just what a lookup of ZREXEC_HOME returns.
  scope_.set("ZREXEC_HOME", other.path().string());
  EXPECT_EQ(value("REPOS/CREATE_SPEC_PATH"), "other.xml");
}

TEST_F(ConfigTest, FileSyntax) {
  const std::string file = dir_.write("syntax.conf",
                                      "# a comment\n"
                                      "; another comment\n"
                                      "\n"
                                      "plain = value with spaces  \r\n"
                                      "quoted = \"  kept blanks \"\n"
                                      "with_equals = a=b\n"
                                      "empty =\n"
                                      "[Repos]\n"
                                      "table_list_path = /x/list\n"
                                      "  [ base ]  \n"
                                      "REPOS_DDL_LINE_PREFIX = \"-- \"\n");
  scope_.env("ZR_CONFIG_FILE", file);
  // The blanks and the carriage return at the end of the line are trimmed; only quotes keep outer
  // blanks, as the next check shows.
  EXPECT_EQ(value("PLAIN"), "value with spaces");
  EXPECT_EQ(value("quoted"), "  kept blanks ");
  // Only the first equals sign divides key from value.
  EXPECT_EQ(value("WITH_EQUALS"), "a=b");
  // A key with nothing after the equals sign is set to an empty text, which is not the same as
  // unset.
  EXPECT_EQ(value("EMPTY"), "");
  EXPECT_EQ(value("REPOS/TABLE_LIST_PATH"), "/x/list");
  // A section name is joined to its keys with a slash, and the blanks around and inside the
  // brackets are dropped: "  [ base ]  " gives BASE/REPOS_DDL_LINE_PREFIX.
  EXPECT_EQ(value("BASE/REPOS_DDL_LINE_PREFIX"), "-- ");

  const auto options = zrbGetConfigOptions();
  ASSERT_NE(options, nullptr);
  // The prefix ignores case and must match from the start of the key, so
  // BASE/REPOS_DDL_LINE_PREFIX is not found. Keys come back in upper case, however the file wrote
  // them.
  const auto repos = options->entriesWithPrefix("repos/");
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0].first, "REPOS/TABLE_LIST_PATH");
}

TEST_F(ConfigTest, NamedFileThatIsMissingOrMalformedMakesOptionsUnavailable) {
  struct Case {
    const char* name;
    const char* content;  // null: the file is not created
    const char* reason;   // part of the logged reason
  };
  const Case cases[] = {
      {"missing.conf", nullptr, "cannot be opened"},
      {"noequals.conf", "GOOD = 1\nthis line has no equals sign\n", "noequals.conf:2"},
      {"section.conf", "[BASE\nX = 1\n", "section.conf:1"},
      {"emptysection.conf", "[  ]\n", "emptysection.conf:1"},
      {"quote.conf", "X = \"open\n", "quote.conf:1"},
      {"emptykey.conf", " = value\n", "emptykey.conf:1"},
  };
  for (const Case& c : cases) {
    const std::string path =
        c.content != nullptr ? dir_.write(c.name, c.content) : dir_.file(c.name);
    // A new capture for each file, begun before the file is named, so the count below covers this
    // load alone.
    LogCapture capture;
    scope_.env("ZR_CONFIG_FILE", path);
    EXPECT_EQ(zrbGetConfigOptions(), nullptr) << c.name;
    // The second lookup must answer from the kept failure; loading again would log the reason
    // twice and break the count below.
    EXPECT_EQ(zrbGetConfigOptions(), nullptr) << c.name;
    EXPECT_NE(zrbConfigLoadError().find(c.reason), std::string::npos)
        << c.name << ": " << zrbConfigLoadError();
    const auto errors = capture.containing(c.reason, 5);
    EXPECT_EQ(errors.size(), 1u) << c.name << ": the reason is logged once per load";
    char buffer[16];
    // This key has a built-in default, yet the lookup fails: unavailable options do not fall back
    // to the defaults.
    EXPECT_EQ(zrConfigGet("BASE/VALTORIN", buffer, sizeof buffer), -1);
  }

  // Mended and reloaded, the options are back.
  const std::string path = dir_.write("noequals.conf", "GOOD = 1\n");
  scope_.env("ZR_CONFIG_FILE", path);
  EXPECT_EQ(value("GOOD"), "1");
  EXPECT_EQ(zrbConfigLoadError(), "");
}

TEST_F(ConfigTest, TestSwitchMakesOptionsUnavailable) {
  {
    // The inner scope ends the switch, so the lookup after the block must find options again.
    ScopedConfig off;
    off.unavailable();
    EXPECT_EQ(zrbGetConfigOptions(), nullptr);
    EXPECT_FALSE(zrbConfigLoadError().empty());
  }
  EXPECT_NE(zrbGetConfigOptions(), nullptr);
}

// A change makes a new snapshot instead of altering the one already handed out, so a holder keeps
// reading consistent values.
TEST_F(ConfigTest, SnapshotStaysAsItWasWhileHeld) {
  scope_.set("K", "1");
  const auto before = zrbGetConfigOptions();
  scope_.set("K", "2");
  const auto after = zrbGetConfigOptions();
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(before->get("K"), "1");
  EXPECT_EQ(after->get("K"), "2");
  EXPECT_EQ(zrbGetConfigOptions(), after);  // unchanged options share one snapshot
}

TEST_F(ConfigTest, CApiArgumentsAndBuffers) {
  EXPECT_EQ(zrConfigSet(nullptr, "x"), -1);
  EXPECT_EQ(zrConfigSet("  ", "x"), -1);
  // A null value is refused; it does not count as an unset or a mask.
  EXPECT_EQ(zrConfigSet("K", nullptr), -1);
  EXPECT_EQ(zrConfigUnset(nullptr), -1);
  EXPECT_EQ(zrConfigMask(""), -1);
  EXPECT_EQ(zrConfigGet(nullptr, nullptr, 0), -1);

  scope_.set("K", "abcdef").set("U", "äb");
  char buffer[8] = "zzzzzzz";
  // The result is the full length, not the length copied: of "abcdef" a buffer of 4 takes "abc"
  // and the terminator, and 6 is returned. A result not below the buffer size thus means the text
  // was cut.
  EXPECT_EQ(zrConfigGet("k", buffer, 4), 6);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(zrConfigGet("K", nullptr, 0), 6);  // size query
  EXPECT_EQ(zrConfigGet("K", buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "abcdef");
  // In UTF-8 "äb" has 3 bytes, two of them for the first letter. A buffer of 2 has room for one
  // byte and the terminator, so nothing is copied.
  EXPECT_EQ(zrConfigGet("U", buffer, 2), 3);
  EXPECT_STREQ(buffer, "");  // the cut never splits a character
  EXPECT_EQ(zrConfigGet("NOT/SET", buffer, sizeof buffer), -1);
  // A null buffer is accepted only with size 0.
  EXPECT_EQ(zrConfigGet("K", nullptr, 4), -1);
}

TEST_F(ConfigTest, ScopedConfigPutsBackWhatItFound) {
  scope_.set("A", "outer").mask("B");
  {
    // Covers the three states to be put back: a key that had a value, one that was masked and one
    // that had no override.
    ScopedConfig inner{{"A", "inner"}, {"B", "set"}, {"C", "new"}};
    EXPECT_EQ(value("A"), "inner");
    EXPECT_EQ(value("B"), "set");
    EXPECT_EQ(value("C"), "new");
  }
  EXPECT_EQ(value("A"), "outer");
  EXPECT_EQ(value("B"), std::nullopt);
  EXPECT_EQ(value("C"), std::nullopt);
  // value() gives nullopt for a masked key and for an unset one, so the overrides themselves are
  // inspected to tell the two apart.
  const ZrbConfigOverrides overrides = zrbConfigGetOverrides();
  ASSERT_EQ(overrides.count("B"), 1u);
  EXPECT_EQ(overrides.at("B"), std::nullopt);  // still masked, not merely unset
}

TEST_F(ConfigTest, ConcurrentChangesAndLookups) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  const std::string file = dir_.write("c.conf", "FROM/FILE = yes\n");
  scope_.env("ZR_CONFIG_FILE", file);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      // Each thread writes a key of its own, so it must read back its last value whatever the
      // others do meanwhile.
      const std::string key = "THREAD/" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        const std::string v = std::to_string(i);
        zrConfigSet(key.c_str(), v.c_str());
        // Runs at rounds 0, 50 and so on to 250, six times a thread. The value set just before
        // must survive the reload, and no lookup may catch the file's or the default's value
        // missing.
        if (i % 50 == 0) zrConfigReload();
        const auto options = zrbGetConfigOptions();
        if (!options || options->get(key) != v || options->get("FROM/FILE") != "yes" ||
            options->get("BASE/VALTORIN") != "true")
          ++wrong;
        char buffer[16];
        if (zrConfigGet(key.c_str(), buffer, sizeof buffer) != static_cast<int>(v.size())) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
