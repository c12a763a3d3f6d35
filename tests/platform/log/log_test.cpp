/*
 * Checks how a record travels from a logger or the C API to its outputs. A logger's threshold is
 * looked up in the LOG/LEVEL options by its dotted name; a record that passes goes to the
 * registered sinks and to a host callback, a log file or stderr. The tests change options through
 * the fixture's ScopedConfig and read records back through LogCapture, a file or a host context.
 * Options, loggers and the callback are shared by the whole process, so a test that sets one
 * directly also clears it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/zrb_config.h"
#include "platform/log/zr_log.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_log.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  // Neither variable is given a value, so the thresholds the tests expect, such as the default 4,
  // do not depend on the environment the tests are started from.
  LogTest() { scope_.env("ZR_CONFIG_FILE", std::nullopt).env("ZREXEC_HOME", std::nullopt); }
  ScopedConfig scope_;
};

TEST_F(LogTest, ThresholdsInheritFromTheNearestConfiguredAncestor) {
  EXPECT_EQ(zrlogGetLogger("ZR.Repos.ReposAdmin.RDA")->getLevel(), 4);  // the default

  // The third name is in lower case and must still match the logger "ZR.Repos.ReposAdmin.RDA":
  // option names are compared without regard to case.
  scope_.set("LOG/LEVEL", "3")
      .set("LOG/LEVEL/ZR.Repos", "2")
      .set("LOG/LEVEL/zr.repos.reposadmin.rda", "5")
      .set("LOG/LEVEL/Other.Bad", "not a level");
  struct Case {
    const char* logger;
    int level;
  };
  // The lookup climbs whole dotted parts. "ZR.Repos.ReposAdmin.RDA.Detail" has no setting, so its
  // parent's 5 applies; "ZR.Reposx" is no child of "ZR.Repos" and falls through to the 3 of plain
  // LOG/LEVEL, as does the empty name.
  const Case cases[] = {
      {"ZR.Repos.ReposAdmin.RDA", 5},
      {"ZR.Repos.ReposAdmin.RDA.Detail", 5},
      {"ZR.Repos.ReposAdmin", 2},
      {"ZR.Repos.ReposAdmin.RDAX", 2},  // a sibling whose name merely starts alike
      {"ZR.Repos", 2},
      {"zr.repos.other", 2},
      {"ZR.Reposx", 3},
      {"ZR", 3},
      {"Other.Bad", 3},  // an unreadable level is ignored
      {"", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(zrlogGetLogger(c.logger)->getLevel(), c.level) << c.logger;

  scope_.unset("LOG/LEVEL/ZR.Repos");
  EXPECT_EQ(zrlogGetLogger("ZR.Repos.ReposAdmin")->getLevel(), 3);  // changes apply at once
  // With the general setting unreadable too, nothing is left to inherit and the built-in default 4
  // applies, not the last good value 3.
  scope_.set("LOG/LEVEL", "junk");
  EXPECT_EQ(zrlogGetLogger("ZR.Repos.ReposAdmin")->getLevel(), 4);
}

TEST_F(LogTest, RecordsBelowTheThresholdAreNotWritten) {
  scope_.set("LOG/LEVEL/ZR.Test.Threshold", "3");
  ZrLogger* logger = zrlogGetLogger("ZR.Test.Threshold");
  LogCapture capture;
  // A threshold lets its own level through: with 3 set, levels 3, 4 and 5 arrive, which is why
  // record i below must carry level i + 3.
  for (int level = ZR_LOG_DETAIL; level <= ZR_LOG_ERROR; ++level)
    ZR_LOG(logger, level, "level %d", level);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    const int level = static_cast<int>(i) + 3;
    EXPECT_EQ(records[i].level, level);
    EXPECT_EQ(records[i].text, "level " + std::to_string(level));
    EXPECT_EQ(records[i].logger, "ZR.Test.Threshold");
    EXPECT_EQ(records[i].file, "log_test.cpp");
    EXPECT_GT(records[i].line, 0);
  }
  // isEnabled must agree with what was written: 2 is below the threshold, 3 is on it.
  EXPECT_FALSE(logger->isEnabled(2));
  EXPECT_TRUE(logger->isEnabled(3));
  // A null logger is a no-op rather than a crash.
  logMessage(nullptr, ZR_LOG_ERROR, "f", 1, "%s", "x");
}

TEST_F(LogTest, CompleteTextsAreWrittenUnchanged) {
  LogCapture capture;
  ZrLogger* logger = zrlogGetLogger("ZR.Test.Text");
  // Text that is already complete must not be formatted again. logText and zrLogWrite take such
  // text directly, and the macro passes it as the argument of "%s"; read as a format, "%s %d"
  // would ask for arguments that were not given.
  logger->logText(ZR_LOG_ERROR, "f.cpp", 3, "100% %s %d");
  ZR_LOG(logger, ZR_LOG_ERROR, "%s", "50% %n done");
  ASSERT_EQ(zrLogWrite("ZR.Test.Text", 5, "host %s text"), 0);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "100% %s %d");
  EXPECT_EQ(records[1].text, "50% %n done");
  EXPECT_EQ(records[2].text, "host %s text");
}

TEST_F(LogTest, RecordLinesAreAppendedToTheLogFile) {
  TempDir dir;
  // The file starts with a line of its own, so that opening it for writing instead of appending
  // would show.
  const std::string path = dir.write("zr.log", "earlier line\n");
  scope_.set("LOG/FILE", path);
  ZR_LOG(zrlogGetLogger("ZR.Test.File"), ZR_LOG_ERROR, "hello %d", 5);
  ZR_LOG(zrlogGetLogger("ZR.Test.File"), ZR_LOG_WARNING, "second");
  ZR_LOG(zrlogGetLogger("ZR.Test.File"), ZR_LOG_DETAIL, "not written");
  scope_.unset("LOG/FILE");
  ZR_LOG(zrlogGetLogger("ZR.Test.File"), ZR_LOG_ERROR, "to stderr, not the file");

  const std::string content = TempDir::read(path);
  // regex_match must cover the whole content, so the detail record, or the one logged after
  // LOG/FILE was unset, would fail the test as an extra line. The source line number is left open,
  // since it moves with every edit.
  const std::regex expected(
      "earlier line\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ERROR ZR\\.Test\\.File "
      "log_test\\.cpp:\\d+ hello 5\n"
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} WARNING ZR\\.Test\\.File "
      "log_test\\.cpp:\\d+ second\n");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

// Receives records for the host. The function is static so that it fits a plain function pointer,
// and the context pointer leads it back to the object; each record becomes one
// "logger|level|file|line|text" string.
struct HostRecords {
  std::vector<std::string> lines;
  static void receive(void* context, const char* logger, int level, const char* file, int line,
                      const char* text) {
    static_cast<HostRecords*>(context)->lines.push_back(std::string(logger) + "|" +
                                                        std::to_string(level) + "|" + file + "|" +
                                                        std::to_string(line) + "|" + text);
  }
};

TEST_F(LogTest, HostCallbackReplacesTheFileOutput) {
  TempDir dir;
  const std::string path = dir.file("zr.log");
  scope_.set("LOG/FILE", path);
  HostRecords host;
  // The log now holds a pointer to the local host object, so the callback must be taken out before
  // the test returns.
  ASSERT_EQ(zrLogSetCallback(&HostRecords::receive, &host), 0);
  ASSERT_EQ(zrLogWrite("ZR.Host", 4, "through the host"), 0);
  ASSERT_EQ(zrLogWrite("ZR.Host", 1, "below the threshold"), 0);
  ASSERT_EQ(zrLogSetCallback(nullptr, nullptr), 0);
  ASSERT_EQ(zrLogWrite("ZR.Host", 5, "to the file"), 0);

  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0], "ZR.Host|4|host|0|through the host");
  const std::string content = TempDir::read(path);
  EXPECT_EQ(content.find("through the host"), std::string::npos) << content;
  EXPECT_NE(content.find("to the file"), std::string::npos) << content;
}

void throwingCallback(void*, const char*, int, const char*, int, const char*) {
  throw std::runtime_error("host failure");
}

// A host callback that changes the options and checks a level while its record is written.
void reconfiguringCallback(void* context, const char*, int, const char*, int, const char*) {
  // Both calls go back into the configuration and the log while a record is being delivered; a
  // lock held across the callback would make them wait for themselves.
  zrConfigSet("LOG/LEVEL/ZR.Host.Inner", "1");
  *static_cast<int*>(context) = zrlogGetLogger("ZR.Host.Inner")->getLevel();
}

TEST_F(LogTest, HostCallbackFailuresAndReentryStayInside) {
  // The exception must end inside the log for both ways in, the C function and the macro, as
  // neither caller expects one.
  ASSERT_EQ(zrLogSetCallback(&throwingCallback, nullptr), 0);
  EXPECT_NO_THROW(zrLogWrite("ZR.Host", 5, "the host throws"));
  EXPECT_NO_THROW(ZR_LOG(zrlogGetLogger("ZR.Host"), ZR_LOG_ERROR, "%s", "again"));

  // Zero is outside the thresholds 1 to 6, so a level of at least 1 afterwards proves that the
  // callback ran and its level check returned.
  int level = 0;
  ASSERT_EQ(zrLogSetCallback(&reconfiguringCallback, &level), 0);
  EXPECT_EQ(zrLogWrite("ZR.Host", 5, "reconfigure inside"), 0);
  zrLogSetCallback(nullptr, nullptr);
  EXPECT_GE(level, 1);  // a level was read without waiting on the record being written
  EXPECT_EQ(zrlogGetLogger("ZR.Host.Inner")->getLevel(), 1);
  // The callback set this option directly and not through scope_, so the test removes it itself.
  zrConfigUnset("LOG/LEVEL/ZR.Host.Inner");
}

TEST_F(LogTest, CApiChecksItsArgumentsAndSetsLevels) {
  // Unlike an option, a level out of range is refused here and not clamped. A threshold may be 1
  // to 6, and a record needs a logger name, a text and a valid level.
  EXPECT_EQ(zrLogSetLevel("ZR.Api", 0), -1);
  EXPECT_EQ(zrLogSetLevel("ZR.Api", 7), -1);
  EXPECT_EQ(zrLogWrite(nullptr, 5, "x"), -1);
  EXPECT_EQ(zrLogWrite("ZR.Api", 5, nullptr), -1);
  EXPECT_EQ(zrLogWrite("ZR.Api", 9, "x"), -1);

  ASSERT_EQ(zrLogSetLevel("ZR.Api", 1), 0);
  EXPECT_EQ(zrlogGetLogger("ZR.Api.Child")->getLevel(), 1);
  // Null and the empty string both mean the general threshold, which loggers without a nearer
  // setting inherit.
  ASSERT_EQ(zrLogSetLevel(nullptr, 2), 0);
  EXPECT_EQ(zrlogGetLogger("ZR.Elsewhere")->getLevel(), 2);
  EXPECT_EQ(zrlogGetLogger("ZR.Api")->getLevel(), 1);  // its own setting stays
  ASSERT_EQ(zrLogSetLevel("", 5), 0);
  EXPECT_EQ(zrlogGetLogger("ZR.Elsewhere")->getLevel(), 5);
}

// The options and zrLogSetLevel take the same thresholds, 1 to 6; 6 silences the log, which is
// how a host turns it off.
TEST_F(LogTest, OptionsAndTheCApiShareOneRangeWhoseTopSilencesTheLog) {
  struct Case {
    const char* option;
    int threshold;
  };
  // Options are clamped into the range: "0" and "-4" become 1 and "9" becomes 6. Any threshold
  // read back from an option is therefore one that zrLogSetLevel accepts.
  const Case cases[] = {{"1", 1}, {"5", 5}, {"6", 6}, {"0", 1}, {"-4", 1}, {"9", 6}};
  for (const Case& c : cases) {
    scope_.set("LOG/LEVEL", c.option);
    const int threshold = zrlogGetLogger("ZR.Range")->getLevel();
    EXPECT_EQ(threshold, c.threshold) << "LOG/LEVEL=" << c.option;
    // With the option gone, the second reading can get its threshold from the C call alone.
    scope_.unset("LOG/LEVEL");
    EXPECT_EQ(zrLogSetLevel(nullptr, threshold), 0) << threshold;
    EXPECT_EQ(zrlogGetLogger("ZR.Range")->getLevel(), threshold);
  }

  LogCapture capture;
  ASSERT_EQ(zrLogSetLevel(nullptr, 6), 0);
  // A record held back by its threshold is no error, so the call still returns 0.
  ASSERT_EQ(zrLogWrite("ZR.Range", ZR_LOG_ERROR, "an error while the log is off"), 0);
  ZR_LOG(zrlogGetLogger("ZR.Range.Child"), ZR_LOG_ERROR, "%s", "another");
  EXPECT_TRUE(capture.records().empty());
  ASSERT_EQ(zrLogSetLevel(nullptr, 5), 0);
  ASSERT_EQ(zrLogWrite("ZR.Range", ZR_LOG_ERROR, "written again"), 0);
  EXPECT_EQ(capture.records().size(), 1u);
}

TEST_F(LogTest, RegistryHandsOutOneLoggerPerName) {
  ZrLogger* a = zrlogGetLogger("ZR.Test.Same");
  EXPECT_EQ(a, zrlogGetLogger("ZR.Test.Same"));
  EXPECT_NE(a, zrlogGetLogger("ZR.Test.Other"));
  EXPECT_EQ(a->getName(), "ZR.Test.Same");
}

TEST_F(LogTest, SinksStopReceivingOnceRemoved) {
  ZrLogger* logger = zrlogGetLogger("ZR.Test.Sinks");
  // Held by pointer so that it can be removed while the second capture is still in place.
  auto first = std::make_unique<LogCapture>();
  LogCapture second;
  ZR_LOG(logger, ZR_LOG_ERROR, "both");
  first.reset();
  ZR_LOG(logger, ZR_LOG_ERROR, "second only");
  EXPECT_TRUE(second.hasPrefix("both"));
  EXPECT_TRUE(second.hasPrefix("second only", ZR_LOG_ERROR));
  // The level must match exactly: the record "second only" is an error, so asking for warnings
  // finds nothing.
  EXPECT_EQ(second.withPrefix("second", ZR_LOG_WARNING).size(), 0u);
  second.clear();
  EXPECT_TRUE(second.records().empty());
}

// A sink that logs from inside the sink must neither deadlock nor recurse without end.
void loggingSink(void* context, const char*, int, const char*, int, const char*) {
  ++*static_cast<int*>(context);
  ZR_LOG(zrlogGetLogger("ZR.Test.Reentrant"), ZR_LOG_ERROR, "from the sink");
}

TEST_F(LogTest, SinkThatLogsDoesNotRecurseForever) {
  int calls = 0;
  const int id = zrlogAddSink(&loggingSink, &calls);
  ZR_LOG(zrlogGetLogger("ZR.Test.Reentrant"), ZR_LOG_ERROR, "start");
  zrlogRemoveSink(id);
  // One call is the outer record itself; the upper bound leaves room for a little nesting but none
  // for a loop.
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, 3);
  EXPECT_EQ(zrlogAddSink(nullptr, nullptr), -1);
}

TEST_F(LogTest, BrokenConfigurationFileIsLoggedWithoutDeadlock) {
  TempDir dir;
  const std::string bad = dir.write("bad.conf", "no equals here\n");
  LogCapture capture;
  // The capture exists before the broken file is named, so it also receives the failure that the
  // first level check sets off.
  scope_.env("ZR_CONFIG_FILE", bad);
  // The level check reads the options, whose failure is itself logged.
  ZR_LOG(zrlogGetLogger("ZR.Test.Broken"), ZR_LOG_ERROR, "still logging");
  EXPECT_TRUE(capture.hasPrefix("still logging", ZR_LOG_ERROR));
  EXPECT_TRUE(capture.contains("bad.conf:1", ZR_LOG_ERROR));
  EXPECT_EQ(zrlogGetLogger("ZR.Test.Broken")->getLevel(), 4);  // defaults while unavailable
}

TEST_F(LogTest, ConcurrentLoggersAndConfigurationChanges) {
  // Eight writers with 400 errors each must leave 3200 distinct records, however the options
  // change in the meantime.
  constexpr int kThreads = 8;
  constexpr int kRecords = 400;
  LogCapture capture;
  std::atomic<bool> done{false};
  // Levels flip between "everything" and "errors only" while the writers run; errors always pass.
  std::thread flipper([&done] {
    for (int i = 0; !done.load(); ++i) {
      // Even rounds set "5" and odd ones "1"; every tenth round also reloads the configuration, so
      // writers look levels up while the options are being replaced.
      zrConfigSet("LOG/LEVEL/ZR.Conc", (i % 2) ? "1" : "5");
      if (i % 10 == 0) zrConfigReload();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kRecords; ++i) {
        // Seven names per thread make 56 loggers, first asked for while other threads do the same,
        // so the registry is tested under contention as well.
        const std::string name = "ZR.Conc.T" + std::to_string(t) + ".L" + std::to_string(i % 7);
        ZrLogger* logger = zrlogGetLogger(name);
        ZR_LOG(logger, ZR_LOG_ERROR, "t%d r%d", t, i);
        ZR_LOG(logger, ZR_LOG_DETAIL, "detail t%d r%d", t, i);
      }
    });
  }
  for (std::thread& w : writers) w.join();
  // Set after the writers have been joined, so the levels keep flipping for as long as anything is
  // written.
  done = true;
  flipper.join();
  zrConfigUnset("LOG/LEVEL/ZR.Conc");

  const auto errors = capture.atLevel(ZR_LOG_ERROR);
  size_t ours = 0;
  // One mark per thread and record: a second hit is a duplicate, and the count afterwards finds
  // losses.
  std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kRecords, false));
  for (const LogRecord& r : errors) {
    int t = -1;
    int i = -1;
    // Errors that did not come from the writers do not fit the pattern and are passed over. The
    // range checks come before t and i are used as indexes.
    if (std::sscanf(r.text.c_str(), "t%d r%d", &t, &i) == 2 && t >= 0 && t < kThreads && i >= 0 &&
        i < kRecords) {
      EXPECT_FALSE(seen[t][i]) << r.text;
      seen[t][i] = true;
      ++ours;
    }
  }
  EXPECT_EQ(ours, static_cast<size_t>(kThreads * kRecords));
  // How many detail records got through depends on timing, so their number is not checked, just
  // that their text is whole.
  for (const LogRecord& r : capture.atLevel(ZR_LOG_DETAIL))
    EXPECT_TRUE(r.text.starts_with("detail")) << r.text;
}

}  // namespace
