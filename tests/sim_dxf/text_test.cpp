// Texts of DXF files in and out of UTF-8.

#include <gtest/gtest.h>

#include "sim/dxf/dxf_io.h"

namespace kestrel::sim {
namespace {

// Runs DecodeDxfText and EncodeDxfText over tables of raw and UTF-8 strings, then checks that
// decoding undoes encoding. Decoding accepts UTF-8, single code page bytes and \U+ escapes, while
// encoding writes printable ASCII and escapes alone. A row's name goes into its failure message,
// so a broken row can be told from its neighbours.
TEST(DecodeDxfText, ConvertsCodePageBytesAndEscapes) {
  const struct {
    const char* name;
    std::string raw;
    std::string utf8;
  } cases[] = {
      {"Ascii", "Layer_1", "Layer_1"},
      {"Utf8StaysAsItIs", "\u914D\u7DDA \u00C4", "\u914D\u7DDA \u00C4"},
      {"Cp1252Letters", "\xC4\xDC\xD6", "\u00C4\u00DC\u00D6"},
      {"Cp1252Euro", "\x80 5", "\u20AC 5"},
      {"Cp1252Quotes", "\x93x\x94", "\u201Cx\u201D"},
      {"Escapes", "\\U+039B\\U+0391", "\u039B\u0391"},
      {"LowerCaseEscape", "\\u+03b1", "\u03B1"},
      {"EscapesBesideCp1252", "\\U+039B\xC4", "\u039B\u00C4"},
      {"SurrogatePair", "\\U+D83D\\U+DE00", "\U0001F600"},
      {"LoneSurrogate", "\\U+D83Dx", "\uFFFDx"},
      {"NotAnEscape", "\\U+12G4 \\U+12", "\\U+12G4 \\U+12"},
      {"EscapedNul", "a\\U+0000b", "a\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeDxfText(c.raw), c.utf8) << c.name;
}

// A character above U+FFFF takes two escapes: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
// give D83D and lower ten DE00.
TEST(EncodeDxfText, EscapesAllButPrintableAscii) {
  const struct {
    const char* name;
    std::string utf8;
    std::string raw;
  } cases[] = {
      {"Ascii", "A-1 (x)", "A-1 (x)"},
      {"Greek", "\u039B", "\\U+039B"},
      {"Latin1", "\u00E4", "\\U+00E4"},
      {"BeyondTheBasicPlane", "\U0001F600", "\\U+D83D\\U+DE00"},
      {"LineBreakCannotEndTheValue", "a\nb\r", "a\\U+000Ab\\U+000D"},
      {"InvalidUtf8", "a\xFF", "a\\U+FFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeDxfText(c.utf8), c.raw) << c.name;
}

TEST(DxfText, EncodingThenDecodingGivesTheTextBack) {
  // The backslash in the last text begins no escape, so it has to survive both directions
  // unchanged.
  for (const std::string s : {"", "plain", "\u914D\u7DDA\u30D6\u30ED\u30C3\u30AF",
                              "\u00C4\u20AC\U0001F600", "tab\there", "back\\slash"}) {
    EXPECT_EQ(DecodeDxfText(EncodeDxfText(s)), s);
  }
}

}  // namespace
}  // namespace kestrel::sim
