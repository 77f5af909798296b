#pragma once

// ASCII letter case, the only case names of layers, blocks, members and ini keys ignore: a-z and
// A-Z pair up, every other byte (UTF-8 sequences included) stays as it is. Header-only, so the
// drawing model and the DXF reader use it without linking the platform library.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

[[nodiscard]] constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper-cases the ASCII letters a-z only; every other character is kept.
[[nodiscard]] inline std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

[[nodiscard]] constexpr bool EqualsIgnoreAsciiCase(std::string_view a,
                                                   std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Hashing and equality for maps keyed by names that ignore letter case; transparent, so a
// string_view finds a std::string key without a copy made to look it up.
struct IgnoreAsciiCaseHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
    std::size_t h = 14695981039346656037ULL;  // FNV-1a over the upper-cased bytes
    for (char c : text) {
      h ^= static_cast<unsigned char>(AsciiUpper(c));
      h *= 1099511628211ULL;
    }
    return h;
  }
};
struct IgnoreAsciiCaseEqual {
  using is_transparent = void;
  [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    return EqualsIgnoreAsciiCase(a, b);
  }
};

// Orders as the lower-cased texts would order.
[[nodiscard]] constexpr bool LessIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
}

}  // namespace kestrel
