#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace kestrel {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareTextIgnoreCase, EqualOnlyWhenTextsDifferInCase) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"Layer1\t", "LAYER1\t", 0},
      {"\xC3\xA4rger", "\xC3\x84RGER", 0},                          // ärger / ÄRGER
      {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92", 0},                  // αβ / ΑΒ
      {"\xE9\x85\x8D\xE7\xB7\x9A", "\xE9\x85\x8D\xE7\xB7\x9A", 0},  // 配線
      {"", "", 0},
      {"a", "b", -1},
      {"b", "A", 1},  // letter order, not byte order ('b' > 'A' whatever the case)
      {"a", "ab", -1},
      {"a", "\xC3\xA1", -1},  // a / á: an accent is not a case
      {"Layer1", "Layer1\t", -1},
      {"\xEF\xBD\xB1", "\xE3\x82\xA2", 1},  // half-width / full-width katakana A differ
      {"\xFF", "\xFE", 1},                  // ill-formed bytes stay apart
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareTextIgnoreCaseLocale(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareTextIgnoreCaseLocale(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(CompareTextIgnoreCase, OrdersConsistently) {
  const std::vector<std::string> texts = {"a",  "A", "b", "B", "\xC3\xA1",     "ab",          "",
                                          "10", "9", "-", " ", "\xEF\xBD\xB1", "\xE3\x82\xA2"};
  for (const auto& x : texts) {
    for (const auto& y : texts) {
      const int xy = Sign(CompareTextIgnoreCaseLocale(x, y));
      EXPECT_EQ(xy, -Sign(CompareTextIgnoreCaseLocale(y, x))) << x << " / " << y;
      for (const auto& z : texts) {
        if (xy <= 0 && Sign(CompareTextIgnoreCaseLocale(y, z)) <= 0) {
          EXPECT_LE(CompareTextIgnoreCaseLocale(x, z), 0) << x << " / " << y << " / " << z;
        }
      }
    }
  }
}

TEST(AsciiUpperCaseTest, ChangesOnlyAsciiLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"acon2h-1", "ACON2H-1"},
      {"Mixed_Case z", "MIXED_CASE Z"},
      {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"},  // äö stay lower case
      {"\xE9\x85\x8D\xE7\xB7\x9A"
       "a\t",
       "\xE9\x85\x8D\xE7\xB7\x9A"
       "A\t"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AsciiUpperCase(in), out) << in;
}

TEST(Utf16LengthTest, CountsSixteenBitUnits) {
  const std::pair<std::string, int> cases[] = {
      {"", 0},
      {"Command Line", 12},
      {"\xE9\x85\x8D\xE7\xB7\x9A", 2},  // two BMP characters, three bytes each
      {"\xF0\x9F\x98\x80", 2},          // outside the BMP: a surrogate pair
      {"\xC3\xA9", 1},
      {"\xFF", 1},      // ill-formed byte: one replacement character
      {"\xE6\x97", 1},  // truncated sequence: one replacement character
      {"a\xE6\x97"
       "b",
       3},
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(Utf16Length(text), units) << text;
}

}  // namespace
}  // namespace kestrel
