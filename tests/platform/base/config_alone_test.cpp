// Built without the log or the message catalogues: the configuration is the lowest library and
// reports to the layer above only through the listener that layer installs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/zrb_config.h"
#include "zorvanex/zr_config.h"

namespace {

// The recorders are free functions that cannot reach the fixture, so what they hear is kept in
// globals, which SetUp clears before each test.
std::vector<std::string> gReasons;
int gChanges = 0;

void recordChange() { ++gChanges; }
void recordReason(const std::string& reason) { gReasons.push_back(reason); }

class ConfigAloneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReasons.clear();
    gChanges = 0;
    // The process id keeps test processes that run at the same time from sharing a file.
    path_ = (std::filesystem::temp_directory_path() /
             ("zr-config-alone-" + std::to_string(::getpid()) + ".conf"))
                .string();
    std::ofstream(path_) << "NOT A KEY VALUE LINE\n";
    ::setenv("ZR_CONFIG_FILE", path_.c_str(), 1);
    zrConfigReload();
  }
  void TearDown() override {
    ::unsetenv("ZR_CONFIG_FILE");
    std::filesystem::remove(path_);
    // The listener goes before the reload, so nothing from the teardown reaches the recorders.
    zrbConfigSetListener({});
    zrConfigReload();
  }
  std::string path_;
};

TEST_F(ConfigAloneTest, ListenerHearsChangesAndEachFailedLoadOnce) {
  zrbConfigSetListener({&recordChange, &recordReason});
  // Overrides are accepted and announced, one change each, although the named file is malformed.
  ASSERT_EQ(zrConfigSet("SOME/KEY", "1"), 0);
  EXPECT_EQ(gChanges, 1);
  EXPECT_EQ(zrConfigUnset("SOME/KEY"), 0);
  EXPECT_EQ(gChanges, 2);

  EXPECT_EQ(zrbGetConfigOptions(), nullptr);
  EXPECT_EQ(zrbGetConfigOptions(), nullptr);  // the failed load is kept, not reported again
  ASSERT_EQ(gReasons.size(), 1u);
  EXPECT_NE(gReasons[0].find(path_ + ":1:"), std::string::npos) << gReasons[0];
}

TEST_F(ConfigAloneTest, FailureBeforeAnyListenerIsHandedToTheFirstOne) {
  zrbConfigSetListener({});
  EXPECT_EQ(zrbGetConfigOptions(), nullptr);
  EXPECT_TRUE(gReasons.empty());

  // Installing a listener delivers the kept reason at once, with no further lookup.
  const ZrbConfigListener previous = zrbConfigSetListener({&recordChange, &recordReason});
  EXPECT_EQ(previous.unavailable, nullptr);
  ASSERT_EQ(gReasons.size(), 1u);
  EXPECT_NE(gReasons[0].find(path_), std::string::npos);
  // Taking the listener out and putting it back must not deliver the same reason again.
  zrbConfigSetListener({});
  zrbConfigSetListener({&recordChange, &recordReason});
  EXPECT_EQ(gReasons.size(), 1u) << "a failure is handed over once";
}

}  // namespace
