#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/base/zrb_uuid.h"
#include "zorvanex/zrb_date.h"

namespace {

TEST(ZrbDate, CountsDaysFromTheEpochWithTheTimeAsFraction) {
  struct Case {
    int year, month, day, hour, minute;
    double second;
    double days;
  };
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0},
      {1899, 12, 31, 0, 0, 0, 1},
      {1899, 12, 29, 0, 0, 0, -1},
      {1900, 1, 1, 0, 0, 0, 2},
      {1900, 3, 1, 0, 0, 0, 61},  // 1900 is not a leap year
      {1970, 1, 1, 0, 0, 0, 25569},
      {2000, 1, 1, 18, 0, 0, 36526.75},
      {2000, 2, 29, 0, 0, 0, 36585},
      {2024, 2, 29, 6, 0, 0, 45351.25},
      {2024, 1, 1, 12, 0, 30, 45292.5 + 30.0 / 86400},
      {2024, 13, 1, 0, 0, 0, 45658},  // month 13 is January of the next year
  };
  for (const Case& c : cases) {
    const ZrbDate d = ZrbDate::fromLocal(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_FALSE(d.isNull());
    EXPECT_DOUBLE_EQ(d.asDouble(), c.days) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(ZrbDate, NullDateReadsAsZero) {
  const ZrbDate d;
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(d.asDouble(), 0.0);
  EXPECT_FALSE(ZrbDate(0.0).isNull());
}

TEST(ZrbDate, TestClockReplacesTheRealOne) {
  ZrbDate::setClockForTesting([] { return 45123.5; });
  EXPECT_EQ(ZrbDate::currentDate().asDouble(), 45123.5);
  ZrbDate::setClockForTesting({});

  // Back on the real clock: the date lies between the local times read around it. time() may
  // lag the precise clock by a tick, so the window is widened by a second on each side: the
  // check is that the date is local time, not UTC or a stale value.
  const auto localNow = [] {
    const time_t t = time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    return ZrbDate::fromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec)
        .asDouble();
  };
  const double before = localNow() - 1.0 / 86400;
  const double now = ZrbDate::currentDate().asDouble();
  const double after = localNow() + 2.0 / 86400;
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(ZrbUuid, LowerCaseVersion4AndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = zrbGetUUID().str();
    ASSERT_EQ(id.size(), 36u);
    for (size_t p = 0; p < id.size(); ++p) {
      if (p == 8 || p == 13 || p == 18 || p == 23)
        ASSERT_EQ(id[p], '-') << id;
      else
        ASSERT_TRUE((id[p] >= '0' && id[p] <= '9') || (id[p] >= 'a' && id[p] <= 'f')) << id;
    }
    EXPECT_EQ(id[14], '4') << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// UUIDs come from random bytes taken a block at a time: a forked child must not hand out the
// bytes its parent holds still.
TEST(ZrbUuid, AForkedChildMakesOtherUuidsThanItsParent) {
  zrbGetUUID();  // the parent holds a block
  int channel[2];
  ASSERT_EQ(0, pipe(channel));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string id = zrbGetUUID().str();
    const ssize_t written = write(channel[1], id.data(), id.size());
    _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  close(channel[1]);
  const std::string mine = zrbGetUUID().str();
  char theirs[36] = {};
  ASSERT_EQ(36, read(channel[0], theirs, sizeof theirs));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_NE(mine, std::string(theirs, sizeof theirs));
}

}  // namespace
