/*
 * Quick check that a formatted error reaches a capture and a detail record stays below the default
 * threshold.
 */
#include <gtest/gtest.h>

#include "platform/log/zr_log.h"
#include "tests/support/log_capture.h"

TEST(LogSmoke, CapturesAboveThreshold) {
  LogCapture capture;
  ZrLogger* logger = zrlogGetLogger("ZR.Test.Smoke");
  ZR_LOG(logger, ZR_LOG_ERROR, "value %d", 7);
  ZR_LOG(logger, ZR_LOG_DETAIL, "hidden %d", 8);
  EXPECT_TRUE(capture.hasPrefix("value 7", ZR_LOG_ERROR));
  EXPECT_FALSE(capture.contains("hidden"));
}
