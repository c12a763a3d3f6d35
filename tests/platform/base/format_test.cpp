/*
 * Checks the printf-like formatter, whose arguments carry their own type, so a wrong or missing
 * one yields the marker <?> instead of undefined behaviour. Expected texts come from two sources:
 * fixed tables where the rules differ from C or C leaves them open, and snprintf, called with the
 * same format and value, where the output must match the C library exactly. Other tests bound the
 * output size for huge widths and check appending to a text that already has content.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/base/zrb_format.h"

namespace {

// The row holds the finished text because the calls differ in number and type of arguments, so
// they cannot share one call in the loop.
struct FormatCase {
  std::string got;
  const char* want;
};

TEST(ZrbFormat, SpecifiersWidthsAndFlags) {
  // Width and precision of strings count characters, not bytes: "ä" is two bytes but gets four
  // blanks under %5s, and %.2s keeps "äö". The size of an integer comes from the argument, so a
  // plain %d prints INT64_MIN in full. A negative width passed for * means left alignment, as in
  // C: -4 with the value 1 gives "1   ".
  const FormatCase cases[] = {
      {zrbFormat("%-15s|", "abc"), "abc            |"},
      {zrbFormat("%15s|", "abc"), "            abc|"},
      {zrbFormat("%-10s|%-12s|", "a", "b"), "a         |b           |"},
      {zrbFormat("%d", 42), "42"},
      {zrbFormat("%d", -42), "-42"},
      {zrbFormat("%i", 7), "7"},
      {zrbFormat("%5d|%-5d|", 42, 42), "   42|42   |"},
      {zrbFormat("%05d", -42), "-0042"},
      {zrbFormat("%+d % d", 5, 5), "+5  5"},
      {zrbFormat("%.3d", 7), "007"},
      {zrbFormat("%.0d", 0), ""},
      {zrbFormat("%08.3d", 7), "     007"},  // a precision turns zero padding off
      {zrbFormat("%ld %lld %hd %zu", 1L, 2LL, static_cast<short>(3), size_t{4}), "1 2 3 4"},
      {zrbFormat("%d", INT64_MIN), "-9223372036854775808"},
      {zrbFormat("%u", 4000000000u), "4000000000"},
      {zrbFormat("%x %X %#x %o %#o", 255, 255, 255, 8, 8), "ff FF 0xff 10 010"},
      {zrbFormat("%#x", 0), "0"},
      {zrbFormat("%c%c", 'O', 'K'), "OK"},
      {zrbFormat("%c", 0x20AC), "€"},
      {zrbFormat("%f", 3.14159), "3.141590"},
      {zrbFormat("%.2f|%8.3f|%-8.1f|", 2.5, 3.14159, -1.25), "2.50|   3.142|-1.2    |"},
      {zrbFormat("%e", 12345.678), "1.234568e+04"},
      {zrbFormat("%E", 0.000123), "1.230000E-04"},
      {zrbFormat("%f", 3), "3.000000"},  // an integer for a real conversion is converted
      {zrbFormat("%%"), "%"},
      {zrbFormat("100%% of %d", 3), "100% of 3"},
      {zrbFormat("%s=%S", "key", ZrbString("value")), "key=value"},
      {zrbFormat("%s", std::string("std")), "std"},
      {zrbFormat("%s", std::string_view("view")), "view"},
      {zrbFormat("%S", ZrbString("")), ""},
      {zrbFormat("[%5S]", ZrbString("")), "[     ]"},
      {zrbFormat("%s", static_cast<const char*>(nullptr)), "(null)"},
      {zrbFormat("%S", ZrbString()), "(null)"},
      {zrbFormat("%s", nullptr), "(null)"},
      {zrbFormat("%.2s", "äöü"), "äö"},
      {zrbFormat("%5s|", "ä"), "    ä|"},
      {zrbFormat("%-4s|", "€"), "€   |"},
      {zrbFormat("%*d|", 5, 42), "   42|"},
      {zrbFormat("%-*d|", 4, 1), "1   |"},
      {zrbFormat("%*d|", -4, 1), "1   |"},
      {zrbFormat("%.*f", 2, 3.14159), "3.14"},
      {zrbFormat("%.*s", 2, "abcdef"), "ab"},
      {zrbFormat("%p", static_cast<const void*>(nullptr)), "(nil)"},
      {zrbFormat("no conversions"), "no conversions"},
      {zrbFormat(""), ""},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ZrbFormat, PointersRenderInHex) {
  int x = 0;
  char expected[32];
  // The address changes from run to run and C leaves the look of %p to the library, so the
  // expected text is made here.
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&x));
  EXPECT_EQ(zrbFormat("%p", static_cast<const void*>(&x)), expected);
}

TEST(ZrbFormat, MismatchedMissingAndUnknownConversionsRenderAMarker) {
  // The marker takes the place of the converted text and still obeys the width: %5d with a string
  // gives two blanks and then the three characters of <?>. A bad argument for * spoils its whole
  // conversion, which renders one marker. An unknown conversion uses up no argument, so in "%y %d"
  // the 4 goes to %d.
  const FormatCase cases[] = {
      {zrbFormat("%d", "text"), "<?>"},
      {zrbFormat("%s", 42), "<?>"},
      {zrbFormat("%S", 4.5), "<?>"},
      {zrbFormat("%d", 2.5), "<?>"},  // a real is not silently cut to an integer
      {zrbFormat("%d"), "<?>"},
      {zrbFormat("%d %s", 1), "1 <?>"},
      {zrbFormat("%s %d %s", "a"), "a <?> <?>"},
      {zrbFormat("%5d|", "x"), "  <?>|"},
      {zrbFormat("%*d", "x", 5), "<?>"},
      {zrbFormat("%.*s", 1.5, "abc"), "<?>"},
      {zrbFormat("%c", "abc"), "<?>"},
      {zrbFormat("%c", -1), "<?>"},
      {zrbFormat("%p", 5), "<?>"},
      {zrbFormat("%f", "1.5"), "<?>"},
      {zrbFormat("%d", 1, 2, 3), "1"},  // extra arguments are ignored
      {zrbFormat("%y %d", 4), "%y 4"},  // unknown conversion copied, argument kept
      {zrbFormat("%n%d", 4), "%n4"},    // %n never writes anywhere
      {zrbFormat("end %"), "end %"},
      {zrbFormat("end %-5"), "end %-5"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ZrbFormat, HugeWidthsAreBounded) {
  // 1 << 30 would ask for about a gigabyte of blanks. Only an upper bound is checked, so the exact
  // limit may change below it; the same holds for a width or precision written in the format.
  EXPECT_LE(zrbFormat("%*d", 1 << 30, 1).size(), 10000u);
  EXPECT_LE(zrbFormat("%999999999d", 1).size(), 10000u);
  EXPECT_LE(zrbFormat("%.999999999f", 1.0).size(), 10000u);
}

TEST(ZrbFormat, AppendsToExistingText) {
  std::string out = "prefix ";
  const ZrbFormatArg args[] = {ZrbFormatArg(3)};
  // Adds to the end of out, so the text already there must survive.
  zrbFormatTo(out, "%d", args);
  EXPECT_EQ(out, "prefix 3");
  EXPECT_EQ(zrbStringFormat("%s-%d", "a", 1), ZrbString("a-1"));
}

// The real conversions must print exactly what the C library prints (in the C locale, which a
// test program keeps since it never calls setlocale).
TEST(ZrbFormat, RealsMatchTheCLibrary) {
  // Includes the points where %g changes style: 100000.0 prints as 100000 but 1000000.0 as 1e+06,
  // and 0.0001 stays as it is while 0.00001 becomes 1e-05.
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           1.0,
                           -1.5,
                           3.14159265358979,
                           100000.0,
                           1000000.0,
                           9.9999995,
                           0.0001,
                           0.00001,
                           1e-5,
                           123456789.0,
                           1e21,
                           1e-300,
                           2.5,
                           0.125,
                           1.0 / 3.0,
                           6.02214076e23,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  const char* formats[] = {"%g",     "%G",    "%.3g",  "%.0g",  "%#g",   "%.10g", "%12g",
                           "%-12g|", "%+g",   "% g",   "%012g", "%f",    "%.0f",  "%#.0f",
                           "%.3f",   "%e",    "%.0e",  "%#.0e", "%.12e", "%E",    "%010.2f",
                           "%+.1e",  "%#.3g", "%.17g", "%F"};
  for (const char* format : formats) {
    for (double v : values) {
      // The longest text is the largest double under %f: 309 digits, a point and 6 decimals make
      // 316 characters. A larger precision in the formats may need a larger buffer.
      char expected[512];
      std::snprintf(expected, sizeof expected, format, v);
      EXPECT_EQ(zrbFormat(format, v), expected) << format << " with " << expected;
    }
  }
}

// A value that rounds up to the next power of ten keeps its trailing zeros under '#', as the C
// standard says (some C libraries drop them, so this is not compared with snprintf).
TEST(ZrbFormat, AlternateGKeepsZerosAfterRoundingUp) {
  // At six significant digits 999999.5 rounds to 1000000, whose exponent 6 reaches the precision,
  // so %g switches to exponent style. The choice must therefore use the exponent after rounding;
  // with the one before, 5, the result would be 1000000. instead.
  EXPECT_EQ(zrbFormat("%#g", 999999.5), "1.00000e+06");
  EXPECT_EQ(zrbFormat("%g", 999999.5), "1e+06");
  EXPECT_EQ(zrbFormat("%#.3g", 999.5), "1.00e+03");
}

TEST(ZrbFormat, IntegersMatchTheCLibrary) {
  // INT64_MIN has no positive counterpart in 64 bits, so code that simply negates a negative value
  // would overflow on it.
  const long long values[] = {0, 1, -1, 42, -42, 255, 65535, 1234567890123LL, INT64_MAX, INT64_MIN};
  // With %.0lld the value 0 prints no digits at all, a C rule that is easy to lose.
  const char* formats[] = {"%lld",  "%5lld",  "%-5lld|", "%05lld",  "%+lld",
                           "% lld", "%.3lld", "%.0lld",  "%8.4lld", "%-+8lld|"};
  for (const char* format : formats) {
    for (long long v : values) {
      char expected[128];
      std::snprintf(expected, sizeof expected, format, v);
      EXPECT_EQ(zrbFormat(format, v), expected) << format << " with " << v;
    }
  }
  const unsigned long long unsignedValues[] = {0, 1, 255, 4096, UINT64_MAX};
  // The 0x prefix counts toward the width, so %#010llx prints 255 as 0x000000ff. Zero gets no 0x
  // prefix.
  const char* unsignedFormats[] = {"%llu",  "%llx",   "%llX",     "%#llx", "%llo",
                                   "%#llo", "%08llx", "%#010llx", "%.5llx"};
  for (const char* format : unsignedFormats) {
    for (unsigned long long v : unsignedValues) {
      char expected[128];
      std::snprintf(expected, sizeof expected, format, v);
      EXPECT_EQ(zrbFormat(format, v), expected) << format << " with " << v;
    }
  }
}

}  // namespace
