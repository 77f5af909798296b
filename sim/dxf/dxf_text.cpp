// Text encodings of DXF files. Files before R2007 hold texts in a Windows code page, with
// characters outside it written as \U+XXXX escapes; later files hold UTF-8. The drawing holds
// UTF-8 only, and the writer escapes everything outside printable ASCII, which every reader
// understands whatever code page it assumes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/dxf/dxf_io.h"

namespace kestrel::sim {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones stay C1 controls.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One code point from UTF-8 at `i`, advancing `i`; nothing when the bytes there are not UTF-8
// (overlong forms, surrogates and truncated sequences included).
bool NextUtf8(std::string_view s, std::size_t& i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  int len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (i + static_cast<std::size_t>(len) > s.size()) return false;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(len);
  return true;
}

bool IsUtf8(std::string_view s) {
  char32_t c = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!NextUtf8(s, i, c)) return false;
  }
  return true;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The code unit of a \U+XXXX escape starting at `i`, if there is one.
bool EscapeAt(std::string_view s, std::size_t i, char32_t& unit) {
  if (i + 7 > s.size() || s[i] != '\\' || (s[i + 1] != 'U' && s[i + 1] != 'u') || s[i + 2] != '+') {
    return false;
  }
  unit = 0;
  for (std::size_t k = 3; k < 7; ++k) {
    const int d = HexDigit(s[i + k]);
    if (d < 0) return false;
    unit = unit * 16 + static_cast<char32_t>(d);
  }
  return true;
}

void AppendEscape(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

std::string DecodeDxfText(std::string_view raw) {
  std::string utf8;
  if (IsUtf8(raw)) {
    utf8.assign(raw);
  } else {
    utf8.reserve(raw.size() + raw.size() / 2);
    for (char ch : raw) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 0x80 && b < 0xA0) {
        AppendUtf8(utf8, kCp1252High[b - 0x80]);
      } else {
        AppendUtf8(utf8, b);
      }
    }
  }
  if (utf8.find('\\') == std::string::npos) return utf8;

  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t unit = 0;
    if (!EscapeAt(utf8, i, unit)) {
      out += utf8[i++];
      continue;
    }
    i += 7;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (EscapeAt(utf8, i, low) && low >= 0xDC00 && low <= 0xDFFF) {
        i += 7;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

std::string EncodeDxfText(std::string_view utf8) {
  // No version and no code page: every character beyond printable ASCII is escaped.
  return EncodeDxfText(utf8, {}, {});
}

std::string EncodeDxfText(std::string_view utf8, std::string_view version,
                          std::string_view codePage) {
  if (version >= "AC1021") return std::string(utf8);  // R2007 on: UTF-8
  const bool cp1252 = EqualsIgnoreAsciiCase(codePage, "ANSI_1252");
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    if (!NextUtf8(utf8, i, c)) {
      c = kReplacement;
      ++i;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    if (cp1252 && c >= 0xA0 && c <= 0xFF) {
      out += static_cast<char>(static_cast<unsigned char>(c));
      continue;
    }
    const auto* high =
        cp1252 ? std::find(kCp1252High.begin(), kCp1252High.end(), c) : kCp1252High.end();
    if (high != kCp1252High.end() && *high >= 0x100) {
      out += static_cast<char>(0x80 + (high - kCp1252High.begin()));
    } else if (c < 0x10000) {
      AppendEscape(out, c);
    } else {
      const char32_t v = c - 0x10000;
      AppendEscape(out, 0xD800 + (v >> 10));
      AppendEscape(out, 0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

}  // namespace kestrel::sim
