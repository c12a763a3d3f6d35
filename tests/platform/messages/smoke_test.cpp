/*
 * Quick check that a known message renders with its catalogue prefix and number.
 */
#include <gtest/gtest.h>

#include "platform/messages/zrb_messages.h"

TEST(MessagesSmoke, RendersWithPrefix) {
  const ZrbString m = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1296, "x", 3);
  EXPECT_TRUE(m.startsWith("RL1296: ")) << m.c_str();
}
