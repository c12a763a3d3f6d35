// Every file the library writes for a caller (the schema report, a DDL script, an XML document
// such as a table export) replaces its target through a temporary file of its own: a link at the
// target or beside it is never written through, and a replaced file keeps its permission bits.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "admin/ddl_callback.h"
#include "admin/repository_list.h"
#include "admin/schema_report.h"
#include "platform/fio/np_fio.h"
#include "platform/xml/zr_dom.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_schema_report.h"

namespace {

namespace fs = std::filesystem;

struct Writer {
  const char* label;
  std::function<bool(const std::string& path)> write;
  std::string expected;  // the text the target holds afterwards
};

std::vector<Writer> writers() {
  std::vector<Writer> all;
  all.push_back({"schema report",
                 [](const std::string& path) {
                   return writeRepositorySchemaInfo(path.c_str(), true, false, true) == 0;
                 },
                 buildRepositorySchemaReport(true, false, true)});
  all.push_back({"DDL script",
                 [](const std::string& path) {
                   DDLCB script;
                   ZrbString error;
                   if (!script.open(path, error)) return false;
                   script.writeDDL("CREATE TABLE A (X INTEGER)");
                   return script.close(error);
                 },
                 "CREATE TABLE A (X INTEGER)\n"});
  all.push_back({"XML document",
                 [](const std::string& path) {
                   ZrDom dom;
                   return dom.createDocument("export") && dom.createFile(path);
                 },
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export/>\n"});
  return all;
}

TEST(ReplacedFiles, NoLinkIsFollowedAndPermissionsAreKept) {
  struct Case {
    const char* label;
    bool linkAsTarget;
    bool linkAtTemporaryName;
    int existingMode;  // -1: no file at the target
    mode_t expectedMode;
  };
  ScopedUmask mask(022);
  const Case cases[] = {
      {"new file", false, false, -1, 0644},
      {"private file kept private", false, false, 0600, 0600},
      {"link as the target", true, false, -1, 0644},
      {"link at the old temporary name", false, true, 0640, 0640},
  };
  for (const Writer& writer : writers()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.label) + ": " + c.label);
      TempDir dir;
      const std::string target = dir.file("out.txt");
      const std::string victim = dir.write("victim", "someone else's file");
      ASSERT_EQ(0, ::chmod(victim.c_str(), 0444));
      if (c.existingMode >= 0) {
        dir.write("out.txt", std::string(50000, 'o'));
        ASSERT_EQ(0, ::chmod(target.c_str(), static_cast<mode_t>(c.existingMode)));
      }
      if (c.linkAsTarget) fs::create_symlink(victim, target);
      if (c.linkAtTemporaryName) fs::create_symlink(victim, target + ".t");
      std::vector<std::string> expectedNames = dir.names();
      if (std::find(expectedNames.begin(), expectedNames.end(), "out.txt") == expectedNames.end())
        expectedNames.push_back("out.txt");
      std::sort(expectedNames.begin(), expectedNames.end());

      ASSERT_TRUE(writer.write(target));
      EXPECT_EQ(writer.expected, TempDir::read(target));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
      EXPECT_EQ(c.expectedMode, fileModeOf(target));
      EXPECT_EQ("someone else's file", TempDir::read(victim));
      EXPECT_EQ(0444u, fileModeOf(victim));
      EXPECT_EQ(expectedNames, dir.names());
    }
  }
}

// A DDL script takes the place of an older file only once it is ended: until then, and when it
// cannot be written, the older file stays whole.
TEST(ReplacedFiles, AnOlderScriptStaysUntilTheNewOneIsEnded) {
  TempDir dir;
  const std::string target = dir.write("create.sql", "older script\n");
  DDLCB script;
  ZrbString error;
  ASSERT_TRUE(script.open(target, error)) << error.str();
  script.writeDDL(std::string(200000, 'x'));
  EXPECT_EQ("older script\n", TempDir::read(target));
  fs::remove(target);
  fs::create_directory(target);  // the place is taken: the script cannot be put there
  EXPECT_FALSE(script.close(error));
  EXPECT_EQ(std::vector<std::string>{"create.sql"}, dir.names());
  EXPECT_TRUE(fs::is_empty(target));
}

// The temporaries beside a target named out.txt.
std::vector<std::string> temporariesIn(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.names())
    if (name.rfind("out.txt.tmp-", 0) == 0) found.push_back(name);
  return found;
}

// Saves killed before their end leave their temporaries (the list's hold its passwords): killed
// at random moments of saves run without pause (seeded: ZR_TEST_SEED repeats a run) and, last,
// once right after the temporary is made. The next save removes every one of them, but not the
// temporary of a save under way in another process all along, which then ends well.
TEST(ReplacedFiles, TheNextSaveRemovesWhatKilledSavesLeft) {
  const char* given = std::getenv("ZR_TEST_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  std::cout << "ZR_TEST_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);

  std::vector<Writer> all = writers();
  all.push_back({"repository list",
                 [](const std::string& path) {
                   std::vector<RepositoryListEntry> entries(200);
                   for (size_t i = 0; i < entries.size(); ++i) {
                     entries[i].name = ZrbString("r" + std::to_string(i));
                     entries[i].connection = "UID=u;PWD=secret;ZRXTYPE=PGSQL";
                   }
                   ZrbString error;
                   return writeRepositoryList(path, entries, error);
                 },
                 ""});
  for (const Writer& writer : all) {
    SCOPED_TRACE(writer.label);
    TempDir dir;
    const std::string target = dir.file("out.txt");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      NpFioReplacement replacement;
      bool ok = np_fio_replace_open(target, replacement) == ZR_FIO_OK &&
                np_fio_puts(replacement.file(), "live") == ZR_FIO_OK;
      (void)!::write(ready[1], ok ? "y" : "n", 1);
      char ignored;
      (void)!::read(release[0], &ignored, 1);
      ok = ok && np_fio_replace_commit(replacement) == ZR_FIO_OK;
      _exit(ok ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 'n';
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    size_t left = 0;
    for (int kill = 0; kill < 12; ++kill) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (;;) writer.write(target);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      ::kill(child, SIGKILL);
      ASSERT_EQ(::waitpid(child, nullptr, 0), child);
      left = std::max(left, temporariesIn(dir).size());
    }
    const pid_t aimed = ::fork();
    ASSERT_GE(aimed, 0);
    if (aimed == 0) {
      NpFioReplacement replacement;
      if (np_fio_replace_open(target, replacement) == ZR_FIO_OK)
        np_fio_puts(replacement.file(), "PWD=secret");
      ::raise(SIGKILL);
    }
    ASSERT_EQ(::waitpid(aimed, nullptr, 0), aimed);
    ASSERT_GE(temporariesIn(dir).size(), 2u) << "the aimed kill left its temporary";
    std::cout << writer.label << ": up to " << std::max(left, temporariesIn(dir).size()) - 1
              << " temporaries of killed saves at once" << std::endl;

    ASSERT_TRUE(writer.write(target));
    const std::vector<std::string> after = temporariesIn(dir);
    ASSERT_EQ(after.size(), 1u) << "only the live save's temporary stays";
    EXPECT_NE(after[0].find("-" + std::to_string(live) + "-"), std::string::npos) << after[0];

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    ::close(ready[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the live save ended well";
    EXPECT_EQ(TempDir::read(target), "live");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
  }
}

}  // namespace
