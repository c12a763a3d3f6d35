/*
 * Checks the typed value ZrbDatavar: conversion between types, readers that return a plain value
 * and report success through a flag, typed NULLs and the boolean and type words. The conversion
 * tests are table driven: a row holds a start value, a target type and the outcome, and one loop
 * copies the value, converts the copy and compares. Two rules run through the tests: a failed
 * conversion leaves value and type as they were, and a NULL converts or reads without error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "zorvanex/zrb_datavar.h"

namespace {

// Builds the text shown when a check fails, with the type in front because values of different
// types can print alike: ZrbDatavar("12") gives "string 12", and a NULL gets the word NULL after
// its type.
std::string describe(const ZrbDatavar& v) {
  return std::string(zrbTypeToString(v.getType())) + (v.isNull() ? " NULL" : " ") +
         v.asString().str();
}

// One row of the matrix. The target is a plain int so that codes which name no type, such as 9 and
// -1, can be tried too.
struct ConversionCase {
  ZrbDatavar from;
  int to;
  bool ok;
  ZrbDatavar expected;  // the value after a successful conversion
};

TEST(ZrbDatavarSetType, ConversionMatrix) {
  // Fills the expected column of rows that must fail. The loop compares those with the start value
  // instead, so this value is never looked at.
  const ZrbDatavar unused;
  // Reals and dates lose their fraction toward zero on the way to an integer: 2.75 gives 2 and
  // -2.75 gives -2. The real 9223372036854775808.0 is 2^63, one more than INT64_MAX, so it must be
  // refused rather than wrapped. The empty string reads as false for a boolean but is no number,
  // so the same text succeeds for one target and fails for another.
  const ConversionCase cases[] = {
      // integer
      {ZrbDatavar(42), ZRB_TYPE_STRING, true, ZrbDatavar("42")},
      {ZrbDatavar(-7), ZRB_TYPE_REAL, true, ZrbDatavar(-7.0)},
      {ZrbDatavar(42), ZRB_TYPE_BOOLEAN, true, ZrbDatavar(true)},
      {ZrbDatavar(0), ZRB_TYPE_BOOLEAN, true, ZrbDatavar(false)},
      {ZrbDatavar(45000), ZRB_TYPE_DATE, true, ZrbDatavar(ZrbDate(45000))},
      {ZrbDatavar(INT64_MIN), ZRB_TYPE_STRING, true, ZrbDatavar("-9223372036854775808")},
      // real
      {ZrbDatavar(2.5), ZRB_TYPE_STRING, true, ZrbDatavar("2.5")},
      {ZrbDatavar(2.75), ZRB_TYPE_INTEGER, true, ZrbDatavar(2)},
      {ZrbDatavar(-2.75), ZRB_TYPE_INTEGER, true, ZrbDatavar(-2)},
      {ZrbDatavar(0.0), ZRB_TYPE_BOOLEAN, true, ZrbDatavar(false)},
      {ZrbDatavar(45000.25), ZRB_TYPE_DATE, true, ZrbDatavar(ZrbDate(45000.25))},
      {ZrbDatavar(1e300), ZRB_TYPE_INTEGER, false, unused},
      {ZrbDatavar(std::nan("")), ZRB_TYPE_INTEGER, false, unused},
      {ZrbDatavar(9223372036854775808.0), ZRB_TYPE_INTEGER, false, unused},
      // string
      {ZrbDatavar("12"), ZRB_TYPE_INTEGER, true, ZrbDatavar(12)},
      {ZrbDatavar(" 12 "), ZRB_TYPE_REAL, true, ZrbDatavar(12.0)},
      {ZrbDatavar("2.75"), ZRB_TYPE_INTEGER, true, ZrbDatavar(2)},
      {ZrbDatavar("1e3"), ZRB_TYPE_REAL, true, ZrbDatavar(1000.0)},
      {ZrbDatavar("yes"), ZRB_TYPE_BOOLEAN, true, ZrbDatavar(true)},
      {ZrbDatavar("12"), ZRB_TYPE_BOOLEAN, true, ZrbDatavar(true)},
      {ZrbDatavar(""), ZRB_TYPE_BOOLEAN, true, ZrbDatavar(false)},
      {ZrbDatavar("45000.5"), ZRB_TYPE_DATE, true, ZrbDatavar(ZrbDate(45000.5))},
      {ZrbDatavar("abc"), ZRB_TYPE_INTEGER, false, unused},
      {ZrbDatavar("abc"), ZRB_TYPE_REAL, false, unused},
      {ZrbDatavar("abc"), ZRB_TYPE_BOOLEAN, false, unused},
      {ZrbDatavar("abc"), ZRB_TYPE_DATE, false, unused},
      {ZrbDatavar(""), ZRB_TYPE_INTEGER, false, unused},
      {ZrbDatavar("99999999999999999999"), ZRB_TYPE_INTEGER, false, unused},
      // boolean
      {ZrbDatavar(true), ZRB_TYPE_INTEGER, true, ZrbDatavar(1)},
      {ZrbDatavar(false), ZRB_TYPE_REAL, true, ZrbDatavar(0.0)},
      {ZrbDatavar(true), ZRB_TYPE_STRING, true, ZrbDatavar("true")},
      {ZrbDatavar(true), ZRB_TYPE_DATE, false, unused},
      // date
      {ZrbDatavar(ZrbDate(45000.5)), ZRB_TYPE_REAL, true, ZrbDatavar(45000.5)},
      {ZrbDatavar(ZrbDate(45000.5)), ZRB_TYPE_STRING, true, ZrbDatavar("45000.5")},
      {ZrbDatavar(ZrbDate(45000.5)), ZRB_TYPE_INTEGER, true, ZrbDatavar(45000)},
      {ZrbDatavar(ZrbDate(45000.5)), ZRB_TYPE_BOOLEAN, false, unused},
      // NULLs keep being NULL, now of the new type
      {ZrbDatavar::nullOf(ZRB_TYPE_STRING), ZRB_TYPE_INTEGER, true,
       ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)},
      {ZrbDatavar(ZrbString()), ZRB_TYPE_DATE, true, ZrbDatavar::nullOf(ZRB_TYPE_DATE)},
      {ZrbDatavar(), ZRB_TYPE_STRING, true, ZrbDatavar::nullOf(ZRB_TYPE_STRING)},
      // same type, none, and codes outside the table
      {ZrbDatavar(5), ZRB_TYPE_INTEGER, true, ZrbDatavar(5)},
      {ZrbDatavar(5), ZRB_TYPE_NONE, true, ZrbDatavar()},
      {ZrbDatavar(5), 9, false, unused},
      {ZrbDatavar(5), -1, false, unused},
  };
  for (const ConversionCase& c : cases) {
    // Works on a copy, since a failed conversion is checked against the untouched c.from below.
    ZrbDatavar v = c.from;
    const std::string label = describe(c.from) + " -> " + zrbTypeToString(c.to);
    EXPECT_EQ(v.setType(c.to), c.ok) << label;
    if (c.ok) {
      EXPECT_EQ(v.getType(), c.to < 0 ? 0 : c.to) << label;
      EXPECT_TRUE(v == c.expected) << label << " gave " << describe(v);
    } else {
      // A refused conversion must change nothing. For the NaN row this also needs operator== to
      // hold between a NaN value and its copy, which plain double comparison would deny.
      EXPECT_TRUE(v == c.from) << label << " changed the value to " << describe(v);
      EXPECT_EQ(v.getType(), c.from.getType()) << label;
    }
  }
}

TEST(ZrbDatavarSetType, RealsSurviveTheTripThroughText) {
  // Values that break a short or careless text form: 1.0 / 3.0 needs up to 17 significant digits,
  // and denorm_min fails with a parser that treats underflow as an error.
  const double values[] = {0.1,
                           1.0 / 3.0,
                           -2.5e-300,
                           6.02214076e23,
                           123456789.123456789,
                           45321.999999999,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           -0.0};
  for (double d : values) {
    ZrbDatavar v(d);
    // ASSERT ends the test at the first failed conversion, because reading the value back would
    // mean nothing after it.
    ASSERT_TRUE(v.setType(ZRB_TYPE_STRING));
    ASSERT_TRUE(v.setType(ZRB_TYPE_REAL)) << v.asString().c_str();
    const double back = v.asDouble();
    // Compares the bytes because == calls 0.0 and -0.0 equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
  }
}

TEST(ZrbDatavarReaders, ReportWhetherTheValueReads) {
  // Starts as true so that the first failing read has to clear it.
  bool ok = true;
  EXPECT_EQ(ZrbDatavar("abc").asInt(&ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ZrbDatavar("abc").asDouble(&ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ZrbDatavar("abc").asDate(&ok).isNull());
  EXPECT_FALSE(ok);
  // The low 32 bits of 2^40 are all zero, so a silent cut to int would return 0 as well; only the
  // flag tells a refusal from a cut.
  EXPECT_EQ(ZrbDatavar(int64_t{1} << 40).asInt(&ok), 0);  // beyond int
  EXPECT_FALSE(ok);
  EXPECT_EQ(ZrbDatavar(int64_t{1} << 40).asInt64(&ok), int64_t{1} << 40);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ZrbDatavar("abc").asString(&ok), "abc");
  EXPECT_TRUE(ok);
  // A date has no boolean reading, in line with the matrix row that refuses the same conversion.
  EXPECT_FALSE(ZrbDatavar(ZrbDate(3)).asBool(&ok));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ZrbDatavar().asString(&ok).isNull());
  EXPECT_TRUE(ok);  // a NULL reads as empty with no error

  // Walks the type codes as consecutive integers, so a type added after ZRB_TYPE_DATE needs a new
  // upper end here.
  for (int type = ZRB_TYPE_NONE; type <= ZRB_TYPE_DATE; ++type) {
    const ZrbDatavar null = ZrbDatavar::nullOf(type);
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.getType(), type);
    // Cleared before the read, so the reader itself has to report success for a NULL.
    ok = false;
    EXPECT_EQ(null.asInt64(&ok), 0);
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_FALSE(null.asBool(&ok));
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(null.asDouble(&ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(null.asDate(&ok).isNull());
  }
}

TEST(ZrbDatavarNulls, TypedNullsKeepTheirType) {
  ZrbDatavar v(12.5);
  // Drops the value but not the type: a real set to NULL is still a real.
  v.setNull();
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(v.getType(), ZRB_TYPE_REAL);
  EXPECT_TRUE(ZrbDatavar(ZrbDate()).isNull());
  EXPECT_EQ(ZrbDatavar(ZrbDate()).getType(), ZRB_TYPE_DATE);
  EXPECT_TRUE(ZrbDatavar(static_cast<const char*>(nullptr)).isNull());
  // An empty string is a value, while the null pointer one line up makes a NULL.
  EXPECT_FALSE(ZrbDatavar("").isNull());
  EXPECT_TRUE(ZrbDatavar().isNull());

  // Equality needs the same type as well as the same content, and nothing is converted first:
  // integer 1 differs from true, and real 1.0 from the date 1.0. Unlike in SQL, two NULLs of one
  // type are equal.
  EXPECT_TRUE(ZrbDatavar::nullOf(ZRB_TYPE_INTEGER) == ZrbDatavar::nullOf(ZRB_TYPE_INTEGER));
  EXPECT_FALSE(ZrbDatavar::nullOf(ZRB_TYPE_INTEGER) == ZrbDatavar::nullOf(ZRB_TYPE_REAL));
  EXPECT_FALSE(ZrbDatavar::nullOf(ZRB_TYPE_INTEGER) == ZrbDatavar(0));
  EXPECT_FALSE(ZrbDatavar(1) == ZrbDatavar(true));
  EXPECT_FALSE(ZrbDatavar(1.0) == ZrbDatavar(ZrbDate(1.0)));
  EXPECT_FALSE(ZrbDatavar("a") == ZrbDatavar("A"));
}

TEST(ZrbDatavarBool, ReadsTheBooleanWordsIgnoringCaseAndBlanks) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  // Text that is no known word may still be a whole number, where nonzero means true: "-3" is
  // true, but "2.5" is refused. Blanks are dropped at the ends only, so "tru e" fails.
  const Case cases[] = {
      {"true", true, true},   {"TRUE", true, true},   {" True ", true, true},
      {"yes", true, true},    {"Y", true, true},      {"on", true, true},
      {"t", true, true},      {"1", true, true},      {"-3", true, true},
      {"false", true, false}, {"No", true, false},    {"n", true, false},
      {"OFF", true, false},   {"F", true, false},     {"0", true, false},
      {"", true, false},      {"   ", true, false},   {"maybe", false, false},
      {"2.5", false, false},  {"yess", false, false}, {"tru e", false, false},
  };
  for (const Case& c : cases) {
    // Set to the opposite of the expected flag, so a function that forgets to write it fails the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(zrbParseBool(c.text, &ok), c.value) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
    ok = !c.ok;
    // Reading through a ZrbDatavar must give the same answer as the parser called directly.
    EXPECT_EQ(ZrbDatavar(c.text).asBool(&ok), c.value) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
  }
}

TEST(ZrbType, NamesRoundTrip) {
  for (int type = ZRB_TYPE_NONE; type <= ZRB_TYPE_DATE; ++type)
    EXPECT_EQ(zrbTypeFromString(zrbTypeToString(type)), type) << type;
  struct Case {
    const char* word;
    int type;
  };
  const Case cases[] = {
      {" Integer ", ZRB_TYPE_INTEGER}, {"INT", ZRB_TYPE_INTEGER}, {"double", ZRB_TYPE_REAL},
      {"Float", ZRB_TYPE_REAL},        {"text", ZRB_TYPE_STRING}, {"bool", ZRB_TYPE_BOOLEAN},
      {"DateTime", ZRB_TYPE_DATE},     {"banana", ZRB_TYPE_NONE}, {"", ZRB_TYPE_NONE},
  };
  // An unknown word gives ZRB_TYPE_NONE, so a caller cannot tell it from the name of the none type
  // by the result alone.
  for (const Case& c : cases) EXPECT_EQ(zrbTypeFromString(c.word), c.type) << c.word;
  EXPECT_STREQ(zrbTypeToString(ZRB_TYPE_STRING), "string");
  // A code outside the table still gets a printable name, so it can go into a message without a
  // check first.
  EXPECT_STREQ(zrbTypeToString(17), "unknown");
}

}  // namespace
