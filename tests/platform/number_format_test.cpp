/*
 * Pins down how doubles become text and how text becomes doubles, with a chosen decimal separator.
 * Tables of named cases drive the general format, the format with three decimals and the parser. A
 * final test joins the two directions, reading back what the general format wrote. The parser
 * reports failure by its return value and then leaves the output variable alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/number_format.h"

namespace kestrel {
namespace {

struct FormatCase {
  const char* name;
  double value;
  const char* expected;
};

class FormatGeneralTest : public ::testing::TestWithParam<FormatCase> {};

// Values from 0.00001 up to 15 integer digits are written plainly, others with E and no plus sign
// or padding. Rounding to 15 digits comes before that choice: 999999999999999.9 rounds up to 16
// integer digits and so becomes 1E15. Trailing zeros are dropped, and negative zero loses its
// sign.
TEST_P(FormatGeneralTest, ShortestTextOfFifteenDigits) {
  EXPECT_EQ(FormatGeneral(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatGeneralTest,
    ::testing::Values(
        FormatCase{"Whole", 100, "100"}, FormatCase{"Zero", 0, "0"},
        FormatCase{"NegativeZeroHasNoSign", -0.0, "0"}, FormatCase{"Half", -0.5, "-0.5"},
        FormatCase{"Eighth", 0.125, "0.125"}, FormatCase{"RoundsAwayBinaryNoise", 0.1 + 0.2, "0.3"},
        FormatCase{"FifteenDigits", 123456789.012345, "123456789.012345"},
        FormatCase{"SixteenthDigitRounds", 0.1234567890123456, "0.123456789012346"},
        FormatCase{"LargestFixed", 999999999999999.0, "999999999999999"},
        FormatCase{"RoundsUpToSixteenIntegerDigits", 999999999999999.9, "1E15"},
        FormatCase{"TenToTheFifteen", 1e15, "1E15"},
        FormatCase{"LongInteger", 123456789012345678.0, "1.23456789012346E17"},
        FormatCase{"Large", 1.5e20, "1.5E20"}, FormatCase{"NegativeLarge", -2.5e300, "-2.5E300"},
        FormatCase{"SmallestFixed", 1e-5, "0.00001"},
        FormatCase{"SmallestFixedWithDigits", 1.25e-5, "0.0000125"},
        FormatCase{"RoundsUpToTheFixedRange", 9.9999999999999999e-6, "0.00001"},
        FormatCase{"JustBelowFixed", 9.99999999999e-6, "9.99999999999E-6"},
        FormatCase{"Micro", 1e-6, "1E-6"}, FormatCase{"NegativeMicro", -1.5e-6, "-1.5E-6"},
        FormatCase{"Tiny", 5e-324, "4.94065645841247E-324"},
        FormatCase{"Max", std::numeric_limits<double>::max(), "1.79769313486232E308"},
        FormatCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        FormatCase{"Infinity", std::numeric_limits<double>::infinity(), "INF"},
        FormatCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), "-INF"}),
    [](const auto& row) { return std::string(row.param.name); });

class FormatFixed3Test : public ::testing::TestWithParam<FormatCase> {};

// Here trailing zeros stay, and even 1e20 is written without an exponent. The sign is decided
// after rounding: -0.0004 becomes 0.000, not -0.000.
TEST_P(FormatFixed3Test, ThreeDecimalsRounded) {
  EXPECT_EQ(FormatFixed3(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixed3Test,
    ::testing::Values(FormatCase{"Whole", 100, "100.000"}, FormatCase{"Half", -0.5, "-0.500"},
                      FormatCase{"Eighth", 0.125, "0.125"},
                      FormatCase{"RoundsUp", 2.71828, "2.718"},
                      FormatCase{"RoundsAtFourthDecimal", 1.23456, "1.235"},
                      FormatCase{"BinaryBelowHalf", 1.0005, "1.000"},  // 1.000499999...
                      FormatCase{"NegativeZero", -0.0, "0.000"},
                      FormatCase{"RoundsToZeroWithoutSign", -0.0004, "0.000"},
                      FormatCase{"NoThousandsSeparator", 1234567.0, "1234567.000"},
                      FormatCase{"Large", 1e20, "100000000000000000000.000"},
                      FormatCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "NAN"}),
    [](const auto& row) { return std::string(row.param.name); });

// The separator also applies to the mantissa before an exponent. A whole number such as 1234 gets
// none in the general format, and thousands are not grouped in either.
TEST(NumberFormatSeparator, BothFormatsUseTheGivenSeparator) {
  EXPECT_EQ(FormatGeneral(-0.5, ','), "-0,5");
  EXPECT_EQ(FormatGeneral(1.5e20, ','), "1,5E20");
  EXPECT_EQ(FormatGeneral(1.25e-5, ','), "0,0000125");
  EXPECT_EQ(FormatGeneral(1234, ','), "1234");
  EXPECT_EQ(FormatFixed3(1234.5, ','), "1234,500");
}

struct ParseCase {
  const char* name;
  const char* text;
  double expected;
};

class ParseNumberAccepts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberAccepts, ReadsTheValue) {
  // No row expects -1, so a parser that returned true without storing a value would be caught.
  double out = -1;
  ASSERT_TRUE(ParseNumber(GetParam().text, out)) << GetParam().text;
  EXPECT_EQ(out, GetParam().expected);
  // -0.0 compares equal to 0.0, so only the sign bit can show that "-0" kept its sign and that
  // underflow gave a positive zero.
  EXPECT_EQ(std::signbit(out), std::signbit(GetParam().expected));
}

// Too small a value is accepted as zero, while too large a one is refused in the next test. A zero
// mantissa stays zero however large its exponent is, so the exponent alone must not cause a
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseNumberAccepts,
    ::testing::Values(
        ParseCase{"Integer", "42", 42}, ParseCase{"Decimal", "-0.5", -0.5},
        ParseCase{"PlusSign", "+3.25", 3.25}, ParseCase{"Blanks", " \t 7 \t", 7},
        ParseCase{"LeadingSeparator", ".5", 0.5}, ParseCase{"TrailingSeparator", "5.", 5},
        ParseCase{"Exponent", "1.5E20", 1.5e20}, ParseCase{"LowerExponent", "2e-3", 0.002},
        ParseCase{"SignedExponent", "2E+3", 2000}, ParseCase{"NegativeZero", "-0", -0.0},
        ParseCase{"LeadingZeros", "007.50", 7.5}, ParseCase{"Subnormal", "4.9e-324", 5e-324},
        ParseCase{"UnderflowIsZero", "1e-400", 0},
        ParseCase{"LongFractionUnderflow", "0.000000001e-400", 0},
        ParseCase{"ZeroWithHugeExponent", "0e99999999999999999999", 0},
        ParseCase{"ManyDigits", "123456789012345678901234567890", 1.2345678901234568e29}),
    [](const auto& row) { return std::string(row.param.name); });

// The whole text must be a number, apart from blanks around it. Forms that the C library's strtod
// would take, such as 0x10, inf and nan, are refused too.
TEST(ParseNumberRejects, GarbageAndOverflow) {
  const char* const bad[] = {"",
                             "   ",
                             "-",
                             "+",
                             ".",
                             "e5",
                             "1e",
                             "1e+",
                             "1.2.3",
                             "1,5",
                             "1 2",
                             "- 1",
                             "--1",
                             "0x10",
                             "inf",
                             "nan",
                             "1e400",
                             "-1e400",
                             "12abc",
                             "1.5E2 x",
                             "1_000",
                             "1e99999999999999999999",
                             "\xef\xbc\x91"};
  for (const char* text : bad) {
    // A recognisable value, so that a partial result such as the 12 of "12abc" would be seen if it
    // were stored.
    double out = 123;
    EXPECT_FALSE(ParseNumber(text, out)) << '"' << text << '"';
    EXPECT_EQ(out, 123) << "left untouched on failure: " << text;
  }
}

// The given separator replaces the point instead of joining it, so "1.5" is refused when a comma
// is asked for.
TEST(ParseNumberSeparator, OnlyTheGivenSeparatorCounts) {
  double out = 0;
  EXPECT_TRUE(ParseNumber("1,5", out, ','));
  EXPECT_EQ(out, 1.5);
  EXPECT_FALSE(ParseNumber("1.5", out, ','));
}

TEST(NumberFormatRoundTrip, GeneralTextReadsBackToFifteenDigits) {
  // The values lie on both sides of the switch to an exponent, so both forms are read back, with
  // either separator.
  for (double v : {0.1 + 0.2, -1.0 / 3, 2.0 / 3 * 1e20, 1e-5, 9.87654321e-7, 12345.678901234,
                   -4.2e-300, 6.02214076e23}) {
    for (char sep : {'.', ','}) {
      double back = 0;
      ASSERT_TRUE(ParseNumber(FormatGeneral(v, sep), back, sep)) << FormatGeneral(v, sep);
      // Equality would be too strict: 0.1 + 0.2 is written as 0.3, which reads back as a different
      // double. Rounding to 15 digits shifts a value by at most 5e-15 of its size, which the 1e-14
      // allows for.
      EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << FormatGeneral(v, sep);
    }
  }
}

}  // namespace
}  // namespace kestrel
