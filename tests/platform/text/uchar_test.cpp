#include <gtest/gtest.h>

#include <string>

#include "platform/text/np_uchar.h"

namespace {

struct CharCase {
  const char* label;
  std::string text;  // the character under test, followed by the terminating NUL
  size_t step;       // bytes np_uchar_seek advances
  char32_t code;     // np_uchar_toint
};

const CharCase kCharCases[] = {
    {"ASCII", "a", 1, 0x61},
    {"two bytes", "\xC3\xA9", 2, 0xE9},
    {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
    {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
    {"lone continuation byte", "\x80", 1, kNpInvalidByteBase + 0x80},
    {"overlong slash", "\xC0\xAF", 1, kNpInvalidByteBase + 0xC0},
    {"overlong three-byte form", "\xE0\x80\xAF", 1, kNpInvalidByteBase + 0xE0},
    {"surrogate", "\xED\xA0\x80", 1, kNpInvalidByteBase + 0xED},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 1, kNpInvalidByteBase + 0xF4},
    {"cut short by the NUL", "\xE2\x82", 1, kNpInvalidByteBase + 0xE2},
    {"lead byte followed by ASCII",
     "\xC3"
     "A",
     1, kNpInvalidByteBase + 0xC3},
};

TEST(NpUcharTest, SeekAdvancesOneWholeCharacterAndToIntReadsIt) {
  for (const CharCase& c : kCharCases) {
    const char* start = c.text.c_str();
    const char* next = np_uchar_seek(start);
    ASSERT_NE(next, nullptr) << c.label;
    EXPECT_EQ(static_cast<size_t>(next - start), c.step) << c.label;
    EXPECT_EQ(np_uchar_toint(start), c.code) << c.label;
  }
  EXPECT_EQ(np_uchar_seek(""), nullptr);
  EXPECT_EQ(np_uchar_seek(nullptr), nullptr);
  EXPECT_EQ(np_uchar_toint(""), 0u);
}

TEST(NpUcharTest, WalkVisitsEveryCharacterAndStopsAtTheEnd) {
  // Mixed valid and broken bytes: the walk must cover every byte exactly once, never step past
  // the NUL and end with null.
  const std::string text = "A\xC3\xA9\x80\xE2\x82\xAC\xED\xA0\x80z\xF0\x9F\x98\x80\xE2\x82";
  const char32_t expected[] = {'A',
                               0xE9,
                               kNpInvalidByteBase + 0x80,
                               0x20AC,
                               kNpInvalidByteBase + 0xED,
                               kNpInvalidByteBase + 0xA0,
                               kNpInvalidByteBase + 0x80,
                               'z',
                               0x1F600,
                               kNpInvalidByteBase + 0xE2,
                               kNpInvalidByteBase + 0x82};
  size_t count = 0;
  const char* p = text.c_str();
  const char* last = p;
  for (; p != nullptr && *p != '\0'; p = np_uchar_seek(p)) {
    ASSERT_LT(count, std::size(expected));
    EXPECT_EQ(np_uchar_toint(p), expected[count]) << "character " << count;
    last = p;
    ++count;
  }
  EXPECT_EQ(count, std::size(expected));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, text.c_str() + text.size());
  EXPECT_EQ(np_uchar_seek(last), p);
  EXPECT_EQ(np_uchar_seek(p), nullptr);
}

TEST(NpUcharTest, InvalidBytesNeverEqualARealCharacter) {
  // The byte 0xE9 alone is not 'é' (U+00E9).
  EXPECT_NE(np_uchar_toint("\xE9"), np_uchar_toint("\xC3\xA9"));
}

TEST(NpUcharTest, SpaceIsUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    bool space;
  };
  const Case cases[] = {
      {" ", true},
      {"\t", true},
      {"\n", true},
      {"\r", true},
      {"\xC2\xA0", true},      // no-break space
      {"\xC2\x85", true},      // next line
      {"\xE2\x80\x83", true},  // em space
      {"\xE2\x80\xAF", true},  // narrow no-break space
      {"\xE2\x80\xA8", true},  // line separator
      {"\xE3\x80\x80", true},  // ideographic space
      {"a", false},
      {"\xE2\x80\x8B", false},  // zero width space is not white space
      {"\xA0", false},          // the bare byte is no character at all
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(np_uchar_isspace(c.text), c.space) << c.text;
}

TEST(NpUcharTest, AlphaIsALetterOfAnyScript) {
  struct Case {
    const char* text;
    bool letter;
  };
  const Case cases[] = {
      {"a", true},
      {"Z", true},
      {"\xC3\xA9", true},      // e acute
      {"\xCE\xB1", true},      // alpha
      {"\xD0\x96", true},      // Cyrillic zhe
      {"\xE4\xB8\xAD", true},  // CJK
      {"1", false},
      {"_", false},
      {"$", false},
      {" ", false},
      {"\xF0\x9F\x98\x80", false},  // emoji
      {"\xE9", false},              // invalid byte
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(np_uchar_isalpha(c.text), c.letter) << c.text;
  // Only the first character counts.
  EXPECT_TRUE(np_uchar_isalpha("a1"));
  EXPECT_FALSE(np_uchar_isalpha("1a"));
}

TEST(NpUtf8Test, ValidOnlyWhenEveryCharacterIsWellFormed) {
  EXPECT_TRUE(np_utf8_valid(""));
  EXPECT_TRUE(np_utf8_valid("plain"));
  EXPECT_TRUE(np_utf8_valid("Z\xC3\xBCrich \xE6\x95\xB0 \xF0\x9F\x98\x80"));
  EXPECT_TRUE(np_utf8_valid(std::string("nul\0inside", 10)));
  for (const CharCase& c : kCharCases) {
    EXPECT_EQ(np_utf8_valid(c.text), c.step > 1 || c.code < 0x80) << c.label;
  }
  // A sequence cut by the end of the view is invalid even if bytes follow in memory.
  const std::string full = "\xE2\x82\xAC";
  EXPECT_FALSE(np_utf8_valid(std::string_view(full.data(), 2)));
  NpUtf8Char cut = np_utf8_decode(std::string_view(full.data(), 2), 0);
  EXPECT_FALSE(cut.valid);
  EXPECT_EQ(cut.bytes, 1u);
}

}  // namespace
