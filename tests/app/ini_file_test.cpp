/*
 * Checks the strict integer parser against a table of texts, then an ini file held in memory. The
 * ini test writes entries in mixed case and compares the whole text, then reads single values
 * back. No file on disk is involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/ini_file.h"

namespace kestrel {
namespace {

struct IntCase {
  const char* name;
  const char* text;
  std::optional<std::int32_t> value;
};
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

// The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int, and
// the minus sign is not part of the literal.
const IntCase kIntCases[] = {
    {"Zero", "0", 0},
    {"Negative", "-300", -300},
    {"PlusSign", "+12", 12},
    {"Blanks", " \t42 ", 42},
    {"Largest", "2147483647", 2147483647},
    {"Smallest", "-2147483648", -2147483647 - 1},
    {"TooLarge", "2147483648", std::nullopt},
    {"TooSmall", "-2147483649", std::nullopt},
    {"Empty", "", std::nullopt},
    {"SignOnly", "-", std::nullopt},
    {"TwoSigns", "+-5", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"TrailingLetters", "12abc", std::nullopt},
    {"InnerBlank", "1 2", std::nullopt},
    {"Decimal", "1.5", std::nullopt},
};

class ParseInt32Test : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseInt32Test, ReadsDecimalIntegersOnly) {
  EXPECT_EQ(ParseInt32(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseInt32Test, ::testing::ValuesIn(kIntCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Names match without regard to case, and the first spelling is kept: writing "left" under "Form"
// changes the existing Left from 1 to 3 without moving it.
TEST(IniFile, WritesSectionsAndKeysInFirstSeenOrderAndUpdatesInPlace) {
  IniFile ini;
  ini.WriteInteger("Form", "Left", 1);
  ini.WriteString("Other", "k", "v");
  ini.WriteInteger("form", "TOP", -2);
  ini.WriteInteger("Form", "left", 3);
  EXPECT_EQ(ini.Text(), "[Form]\r\nLeft=3\r\nTOP=-2\r\n[Other]\r\nk=v\r\n");
  EXPECT_EQ(ini.ReadInteger("FORM", "top", 0), -2);
  EXPECT_EQ(ini.ReadInteger("Form", "Missing", 9), 9);
  EXPECT_EQ(ini.ReadString("Nope", "k"), std::nullopt);
}

}  // namespace
}  // namespace kestrel
