#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/sys/np_osinf.h"

namespace {

// The name as the system's own tool reports it ("" when it cannot tell).
std::string idUserName() {
  FILE* pipe = popen("id -un 2>/dev/null", "r");
  if (pipe == nullptr) return "";
  std::string out;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
  int status = pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return status == 0 ? out : "";
}

TEST(NpOsinfTest, UserNameIsTheEffectiveUsersLoginName) {
  const std::string expected = idUserName();
  if (expected.empty()) GTEST_SKIP() << "id cannot name the user here";
  std::string name = "stale";
  ASSERT_TRUE(np_osinf_user(name));
  EXPECT_EQ(name, expected);

  ZrbString current = getCurrentUserName();
  EXPECT_FALSE(current.isNull());
  EXPECT_EQ(current.str(), expected.substr(0, 255));
  EXPECT_EQ(getCurrentUserName(), current) << "the second call answers from the cache";
}

// A user without an entry in the user database, as containers often run: the name is empty, not
// a stale one cached for another user.
TEST(NpOsinfTest, UserWithoutAnEntryHasAnEmptyName) {
  if (geteuid() != 0) GTEST_SKIP() << "switching the effective user needs root";
  const uid_t unknown = 2147480001;
  if (getpwuid(unknown) != nullptr) GTEST_SKIP() << "the test uid has an entry here";
  const ZrbString before = getCurrentUserName();
  ASSERT_EQ(seteuid(unknown), 0);
  std::string name = "stale";
  const bool found = np_osinf_user(name);
  const ZrbString current = getCurrentUserName();
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(name, "");
  EXPECT_FALSE(current.isNull());
  EXPECT_EQ(current.str(), "");
  EXPECT_EQ(getCurrentUserName(), before) << "back to the first user's name";
}

}  // namespace
