/*
 * Checks ZrbString, which holds UTF-8 bytes, may be null as distinct from empty, and has to cope
 * with bytes that are not valid UTF-8. Tables of cases drive comparison, case mapping, number
 * parsing, trimming and truncation, and single checks after the loops cover the null string.
 * Operations on characters work by code point and treat an invalid byte as a unit of its own,
 * passing it on unchanged; exact comparison and length() work on bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "zorvanex/zrb_string.h"

namespace {

struct CompareCase {
  const char* a;
  const char* b;
  int ignoringCase;  // sign of compare(b, false)
  int exact;         // sign of compare(b, true)
};

// Reduces a comparison result to -1, 0 or 1, so the tests rely only on its sign and not on its
// size.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(ZrbStringCompare, IgnoresCaseByCodePointAndExactComparesBytes) {
  // Exact order follows the UTF-8 bytes: "Ä" is C3 84 and "ä" is C3 A4, so the capitals come
  // first. The lone byte C3 shows how the modes differ: as bytes it is a prefix of "Ä" and sorts
  // before it, but ignoring case it is an invalid byte and sorts after every character.
  const CompareCase cases[] = {
      {"abc", "ABC", 0, 1},
      {"ABC", "abd", -1, -1},
      {"a", "B", -1, 1},  // ignoring case a < b; as bytes 'a' (0x61) > 'B' (0x42)
      {"", "", 0, 0},
      {"", "a", -1, -1},
      {"abc", "ab", 1, 1},
      {"ÄÖÜ", "äöü", 0, -1},
      {"Ångström", "åNGSTRÖM", 0, -1},
      {"ΣΟΦΙΑ", "σοφια", 0, -1},
      {"ẞ", "ß", 0, 1},               // capital sharp s maps to the small one
      {"STRASSE", "straße", -1, -1},  // no one-to-many mapping: ss is not ß
      {"İ", "i", 0, 1},               // dotted capital I lowercases to plain i
      {"ı", "I", 1, 1},               // dotless i stays itself when lowercased
      {"a\xFF", "A\xFF", 0, 1},       // invalid bytes compare as themselves
      {"\xC3", "\xC3\x84", 1, -1},    // a cut sequence is not the character (sorts after it)
      // An invalid byte equals only itself, never the code point of the same number (U+00E4),
      // whichever case; it sorts after every character.
      {"\xE4", "\xC3\xA4", 1, 1},  // 0xE4 alone vs "ä"
      {"\xE4", "\xC3\x84", 1, 1},  // 0xE4 alone vs "Ä"
      {"x\xE4", "X\xE4", 0, 1},
      {"\xE4", "\xE5", -1, -1},
  };
  for (const CompareCase& c : cases) {
    const ZrbString a(c.a);
    EXPECT_EQ(sign(a.compare(c.b, false)), c.ignoringCase) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(a.compare(c.b, true)), c.exact) << c.a << " vs " << c.b;
    // Swapping the two sides must flip the sign; sorting with an order that breaks this rule gives
    // unpredictable results.
    EXPECT_EQ(sign(ZrbString(c.b).compare(c.a, false)), -c.ignoringCase) << c.b << " vs " << c.a;
  }
}

TEST(ZrbStringCompare, NullComparesAsEmptyButEqualsOnlyNull) {
  const ZrbString null;
  // compare() puts null and empty at the same place, while operator== below keeps them apart. A
  // result of 0 from compare() is therefore no proof that == holds.
  EXPECT_EQ(null.compare("", false), 0);
  EXPECT_EQ(null.compare("", true), 0);
  EXPECT_LT(null.compare("a", true), 0);
  EXPECT_TRUE(null == ZrbString());
  EXPECT_FALSE(null == ZrbString(""));
  EXPECT_FALSE(null == "");
  EXPECT_FALSE(null < ZrbString(""));
  EXPECT_TRUE(null < ZrbString("a"));
  EXPECT_TRUE(ZrbString("B") < ZrbString("a"));  // byte order
  EXPECT_TRUE(ZrbString("abc").equalsIgnoreCase("AbC"));
}

struct CaseMapCase {
  const char* in;
  const char* lower;
  const char* upper;
};

TEST(ZrbStringCaseMapping, MapsEachCodePointAndPassesInvalidBytesThrough) {
  // Some literals are split because a hex escape takes in every hex digit that follows: in "\xFFb"
  // the b would become part of the number. Valid letters next to invalid bytes are still mapped,
  // so the bad bytes must not stop the conversion.
  const CaseMapCase cases[] = {
      {"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
      {"ÀÉÎõü", "àéîõü", "ÀÉÎÕÜ"},
      {"Ωμέγα", "ωμέγα", "ΩΜΈΓΑ"},
      {"Жёлтый", "жёлтый", "ЖЁЛТЫЙ"},
      {"ß", "ß", "ß"},  // simple mapping: no upper-case form of one code point
      {"ẞ", "ß", "ẞ"},
      {"İ", "i", "İ"},
      {"ı", "ı", "I"},
      {"i", "i", "I"},  // no Turkish rule: i uppercases to plain I
      {"a\xFF"
       "b",
       "a\xFF"
       "b",
       "A\xFF"
       "B"},
      {"x\xC3", "x\xC3", "X\xC3"},  // sequence cut at the end
      {"\xC0\xAF"
       "a",
       "\xC0\xAF"
       "a",
       "\xC0\xAF"
       "A"},  // overlong form
      {"\xED\xA0\x80"
       "z",
       "\xED\xA0\x80"
       "z",
       "\xED\xA0\x80"
       "Z"},  // surrogate
      {"", "", ""},
  };
  for (const CaseMapCase& c : cases) {
    EXPECT_EQ(ZrbString(c.in).lowercase(), c.lower) << c.in;
    EXPECT_EQ(ZrbString(c.in).uppercase(), c.upper) << c.in;
  }
  // Mapping keeps null as null instead of turning it into an empty string.
  EXPECT_TRUE(ZrbString().lowercase().isNull());
  EXPECT_TRUE(ZrbString().uppercase().isNull());
  EXPECT_EQ(zrbToUpper(U'é'), U'É');
  EXPECT_EQ(zrbToLower(U'Z'), U'z');
}

// Serves both integer widths; where ok is false, the value column holds the 0 that the parser must
// return.
struct IntCase {
  const char* text;
  bool ok;
  int64_t value;
};

TEST(ZrbStringNumbers, ParsesTheWholeTextAsAnInteger) {
  // Blanks around the number and one sign are accepted, but anything left over refuses the whole
  // text: "12abc" gives 0 and not 12. One above INT64_MAX is refused as well, neither wrapped nor
  // cut to the maximum.
  const IntCase cases[] = {
      {"42", true, 42},
      {"  -17\t", true, -17},
      {"+7", true, 7},
      {"\n0\n", true, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"12abc", false, 0},
      {"1 2", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"0x10", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {"1.5", false, 0},
      {"+", false, 0},
  };
  for (const IntCase& c : cases) {
    // Starts as the opposite of the expected flag, so the parser has to write it on success and on
    // failure.
    bool ok = !c.ok;
    EXPECT_EQ(ZrbString(c.text).asInt64(&ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  bool ok = true;
  // A null string fails to parse here, whereas a NULL ZrbDatavar reads as 0 with success.
  EXPECT_EQ(ZrbString().asInt64(&ok), 0);
  EXPECT_FALSE(ok);
}

TEST(ZrbStringNumbers, IntRefusesValuesOutsideItsRange) {
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so the
  // literal with a minus would have a wider type. The rows sit on both limits and one step beyond
  // each.
  const IntCase cases[] = {
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
  };
  for (const IntCase& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(ZrbString(c.text).asInt(&ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

struct RealCase {
  const char* text;
  bool ok;
  double value;
};

TEST(ZrbStringNumbers, ParsesTheWholeTextAsARealWithoutLocale) {
  // The decimal sign is a point whatever the locale, so "1,5" is refused. "1e400" is beyond the
  // range of a double and gives 0 with a failure, not infinity. Hexadecimal reals, which strtod
  // would accept, are refused too.
  const RealCase cases[] = {
      {"1.5", true, 1.5},    {" -2.5e3 ", true, -2500}, {"+.5", true, 0.5},  {"7", true, 7},
      {"1e-3", true, 0.001}, {"1,5", false, 0},         {"1e400", false, 0}, {"abc", false, 0},
      {"", false, 0},        {"1.5x", false, 0},        {"0x1p3", false, 0}, {". 5", false, 0},
  };
  for (const RealCase& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(ZrbString(c.text).asDouble(&ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST(ZrbStringTrim, RemovesUnicodeBlanksAtTheEnds) {
  struct Case {
    const char* in;
    const char* both;
    const char* left;
    const char* right;
  };
  // Blanks inside the text stay, as in "a b". The em space and the ideographic space take three
  // bytes each in UTF-8, so trimming has to recognize whole characters, from the right end as
  // well.
  const Case cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\r\nx\n", "x", "x\n", "\t\r\nx"},
      {"\u2003x\u3000", "x", "x\u3000", "\u2003x"},  // em space, ideographic space
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\xFF ", "\xFF", "\xFF ", "\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZrbString(c.in).trim(), c.both) << c.in;
    EXPECT_EQ(ZrbString(c.in).trimLeft(), c.left) << c.in;
    EXPECT_EQ(ZrbString(c.in).trimRight(), c.right) << c.in;
  }
  EXPECT_TRUE(ZrbString().trim().isNull());
  // Text made only of blanks becomes empty but not null.
  EXPECT_FALSE(ZrbString("  ").trim().isNull());
}

TEST(ZrbStringTruncate, NeverSplitsACharacter) {
  struct Case {
    const char* in;
    size_t limit;
    const char* bytes;
    const char* chars;
  };
  // The same limit is applied once as bytes and once as characters. "€" takes three bytes, so a
  // limit of 2 bytes leaves nothing, while 2 characters give "€u". An invalid byte counts as one
  // character of one byte.
  const Case cases[] = {
      {"abcdef", 3, "abc", "abc"}, {"äbc", 1, "", "ä"},   {"äbc", 2, "ä", "äb"},
      {"aä", 2, "a", "aä"},        {"€uro", 2, "", "€u"}, {"€uro", 3, "€", "€ur"},
      {"😀x", 3, "", "😀x"},         {"😀x", 4, "😀", "😀x"},  {"\xFF\xFEz", 2, "\xFF\xFE", "\xFF\xFE"},
      {"abc", 10, "abc", "abc"},   {"abc", 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZrbString(c.in).truncateBytes(c.limit), c.bytes) << c.in << " " << c.limit;
    EXPECT_EQ(ZrbString(c.in).truncateChars(c.limit), c.chars) << c.in << " " << c.limit;
  }
  EXPECT_TRUE(ZrbString().truncateBytes(3).isNull());
}

TEST(ZrbStringBasics, LengthsNullnessAndAppending) {
  EXPECT_EQ(ZrbString("aä€😀").charCount(), 4u);
  // length() counts bytes: 1 + 2 + 3 + 4 for the four characters make 10.
  EXPECT_EQ(ZrbString("aä€😀").length(), 10u);
  EXPECT_EQ(ZrbString("\xFF\xFE").charCount(), 2u);
  // Counts the closing zero byte too, so "abc" needs 4 and a null string, whose c_str() is "",
  // still needs 1.
  EXPECT_EQ(ZrbString("abc").cStrSize(), 4u);
  EXPECT_EQ(ZrbString().cStrSize(), 1u);
  EXPECT_STREQ(ZrbString().c_str(), "");
  EXPECT_TRUE(ZrbString(static_cast<const char*>(nullptr)).isNull());
  EXPECT_TRUE(ZrbString().isEmpty());
  EXPECT_TRUE(ZrbString("").isEmpty());
  EXPECT_FALSE(ZrbString("").isNull());

  ZrbString s;
  s += 'a';
  EXPECT_EQ(s, "a");
  ZrbString t;
  t += std::string_view("");
  EXPECT_FALSE(t.isNull());  // appending makes a value, even an empty one
  EXPECT_EQ(ZrbString("ab") + "cd" + ZrbString("ef"), "abcdef");
  // Adding a null pointer adds nothing and does not turn the result into null.
  EXPECT_EQ(ZrbString("ab") + static_cast<const char*>(nullptr), "ab");

  EXPECT_EQ(ZrbString("abcdef").substr(2, 3), "cde");
  // A start beyond the end gives an empty string, where std::string::substr would throw.
  EXPECT_EQ(ZrbString("abc").substr(5), "");
  EXPECT_FALSE(ZrbString("abc").substr(5).isNull());
  EXPECT_EQ(ZrbString("abc").find("c"), 2u);
  EXPECT_EQ(ZrbString("abc").find("x"), ZrbString::npos);
  EXPECT_TRUE(ZrbString("abc").startsWith("ab"));
  EXPECT_TRUE(ZrbString("abc").endsWith("bc"));
}

}  // namespace
