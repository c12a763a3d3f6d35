/*
 * Touches formatting, strings, typed values, UUIDs and the configuration options with a known
 * answer for each.
 */
#include <gtest/gtest.h>

#include "platform/base/zrb_config.h"
#include "platform/base/zrb_datavar.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"

TEST(BaseSmoke, EveryPieceAnswers) {
  EXPECT_EQ(zrbFormat("%-5s|%d|%g", "ab", 42, 0.5), "ab   |42|0.5");
  EXPECT_EQ(ZrbString("ÄB").lowercase(), "äb");
  EXPECT_EQ(ZrbDatavar("12").asInt(), 12);
  EXPECT_EQ(zrbGetUUID().length(), 36u);
  auto options = zrbGetConfigOptions();
  // Ends the test on null, before options is dereferenced.
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->get("base/valtorin").value_or(""), "true");
}
