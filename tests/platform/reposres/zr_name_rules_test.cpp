/*
 * Checks that finding and repairing bad names follow the same rules. Table names go through
 * isInvalidCharInName and getNormalizedNameValue, and the repaired name must then pass the first
 * check. Empty names stand apart: they are not flagged, yet no replacement is made.
 */
#include "platform/reposres/zr_name_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZrNameRulesTest, InvalidCharactersAreFoundAndReplaced) {
  const struct {
    // Held as std::string because a C string would end the NUL entry after 3 of its 8 bytes.
    std::string name;
    bool invalid;
    const char* normalized;
  } cases[] = {
      {"Customer check", false, "Customer check"},
      {"caf\xC3\xA9 \xE2\x82\xAC (v2) - #1, 50%", false, "caf\xC3\xA9 \xE2\x82\xAC (v2) - #1, 50%"},
      {"a/b", true, "a_b"},
      {"a\\b", true, "a_b"},
      {"x:*?\"<>|y", true, "x_______y"},
      {"tab\there", true, "tab_here"},
      {"line\nbreak", true, "line_break"},
      {std::string("nul\0byte", 8), true, "nul_byte"},
      {"del\x7F", true, "del_"},
      {"c1 \xC2\x85 control", true, "c1 _ control"},
      {"bad \xFF utf8 \xC3", true, "bad _ utf8 _"},
      {"/", true, "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isInvalidCharInName(c.name), c.invalid);
    ZrbString replacement;
    ASSERT_TRUE(getNormalizedNameValue(c.name, replacement));
    // The two bytes C2 85 form one control character and give one underscore.
    EXPECT_EQ(replacement.str(), c.normalized);
    EXPECT_FALSE(isInvalidCharInName(replacement));
  }
}

TEST(ZrNameRulesTest, EmptyNameHasNoReplacement) {
  EXPECT_FALSE(isInvalidCharInName(""));
  EXPECT_FALSE(isInvalidCharInName(ZrbString()));
  ZrbString replacement("untouched");
  EXPECT_FALSE(getNormalizedNameValue("", replacement));
  EXPECT_EQ(replacement.str(), "untouched");
}

}  // namespace
