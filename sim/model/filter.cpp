/*
 * Matches DXF type names and layer names against comma-separated wildcard patterns. WildcardMatch
 * decodes pattern and text to code points, cuts the pattern at unescaped commas and tries the
 * alternatives from left to right until one holds. Parse turns an alternative into tokens with
 * case already folded, and MatchTokens runs them over the text, folding only the text's side.
 * MatchesFilter applies this to the pairs of a filter. Nothing is cached, so patterns are parsed
 * again on each call.
 */
#include <algorithm>
#include <variant>

#include "sim/model/kernel.h"

namespace kestrel::sim {
namespace {

constexpr int kCodeType = 0;
constexpr int kCodeLayer = 8;

char32_t Fold(char32_t c) noexcept { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool IsDigit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
bool IsAlpha(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// UTF-8 to code points; a byte that starts no valid sequence stands for itself.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length, and 0 marks a byte that cannot lead. For
    // C3 A9 the length is 2, the payload 3, and (3 << 6) | 0x29 gives E9.
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; ok && k < len; ++k) {
      const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (n & 0xC0) == 0x80;
      c = (c << 6) | (n & 0x3F);
    }
    if (!ok) {
      out.push_back(b);
      // Advancing by one byte, not by len, lets the bytes after a broken lead be decoded on their
      // own.
      ++i;
    } else {
      out.push_back(c);
      i += static_cast<std::size_t>(len);
    }
  }
  return out;
}

// One position of a pattern: a character, a class of characters, or a run of any.
struct Token {
  enum class Kind { kChar, kAny, kDigit, kAlpha, kOther, kSet, kStar } kind = Kind::kChar;
  char32_t c = 0;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // kSet, folded
  bool negated = false;

  // Folds x but not c or ranges, so a token must be built with folded values, as Parse does; an
  // upper-case c would match nothing.
  [[nodiscard]] bool Matches(char32_t x) const {
    switch (kind) {
      case Kind::kChar:
        return Fold(x) == c;
      case Kind::kAny:
        return true;
      case Kind::kDigit:
        return IsDigit(x);
      case Kind::kAlpha:
        return IsAlpha(x);
      case Kind::kOther:
        return !IsDigit(x) && !IsAlpha(x);
      case Kind::kSet: {
        const char32_t f = Fold(x);
        const bool in = std::any_of(ranges.begin(), ranges.end(),
                                    [&](const auto& r) { return f >= r.first && f <= r.second; });
        return in != negated;
      }
      case Kind::kStar:
        // A star takes no single character by itself; MatchTokens handles it before calling here.
        return false;
    }
    return false;
  }
};

std::vector<Token> Parse(std::u32string_view p) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    Token t;
    const char32_t c = p[i];
    if (c == '`' && i + 1 < p.size()) {
      t.c = Fold(p[++i]);
    } else if (c == '*') {
      // Adjacent stars match the same texts as one, so "a**b" yields three tokens.
      if (!out.empty() && out.back().kind == Token::Kind::kStar) continue;
      t.kind = Token::Kind::kStar;
    } else if (c == '?') {
      t.kind = Token::Kind::kAny;
    } else if (c == '#') {
      t.kind = Token::Kind::kDigit;
    } else if (c == '@') {
      t.kind = Token::Kind::kAlpha;
    } else if (c == '.') {
      t.kind = Token::Kind::kOther;
    } else if (c == '[' && p.find(']', i + 2) != std::u32string_view::npos) {
      const std::size_t close = p.find(']', i + 2);  // "[]]" holds a ']'
      std::size_t k = i + 1;
      t.kind = Token::Kind::kSet;
      // A tilde negates only when something follows it inside the brackets: "[~]" is the set
      // holding a tilde.
      if (p[k] == '~' && k + 1 < close) {
        t.negated = true;
        ++k;
      }
      for (; k < close; ++k) {
        // A range needs a character on both sides of the hyphen before the bracket closes, so
        // "[a-]" holds 'a' and '-'.
        if (k + 2 < close && p[k + 1] == '-') {
          t.ranges.emplace_back(Fold(p[k]), Fold(p[k + 2]));
          k += 2;
        } else {
          t.ranges.emplace_back(Fold(p[k]), Fold(p[k]));
        }
      }
      i = close;
    } else {
      t.c = Fold(c);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Greedy with one step back to the last star: linear in practice, never exponential.
bool MatchTokens(const std::vector<Token>& toks, std::u32string_view text) {
  // starTok is the last star met, SIZE_MAX while there is none, and starText is where the text
  // after its run begins.
  std::size_t ti = 0, si = 0, starTok = SIZE_MAX, starText = 0;
  while (si < text.size()) {
    if (ti < toks.size() && toks[ti].kind == Token::Kind::kStar) {
      starTok = ti++;
      starText = si;
    } else if (ti < toks.size() && toks[ti].Matches(text[si])) {
      ++ti;
      ++si;
    } else if (starTok != SIZE_MAX) {
      // The last star takes one more character and matching resumes behind it. For "*b" on "abb",
      // the first 'b' uses up the tokens with text left over, so the star grows to "ab" and the
      // second 'b' ends the match.
      ti = starTok + 1;
      si = ++starText;
    } else {
      return false;
    }
  }
  while (ti < toks.size() && toks[ti].kind == Token::Kind::kStar) ++ti;
  return ti == toks.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  const std::u32string p = Decode(pattern), s = Decode(text);
  std::size_t begin = 0;
  // The round at i == p.size() closes the last alternative, which has no comma after it. An empty
  // pattern thus has one empty alternative, matching only empty text.
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i < p.size() && p[i] == '`') {
      ++i;  // an escaped comma separates nothing
      continue;
    }
    if (i < p.size() && p[i] != ',') continue;
    std::u32string_view alt(p.data() + begin, i - begin);
    begin = i + 1;
    const bool negated = !alt.empty() && alt.front() == '~';
    if (negated) alt.remove_prefix(1);
    // Alternatives are joined by "or", negated ones too: "~A,~B" holds for "A", because its second
    // alternative does.
    if (MatchTokens(Parse(alt), s) != negated) return true;
  }
  return false;
}

bool MatchesFilter(const Drawing& /*d*/, const Entity& e, const Filter& f) {
  // A filter without pairs passes every entity, since all_of is true on an empty range.
  return std::all_of(f.pairs.begin(), f.pairs.end(), [&](const auto& pair) {
    switch (pair.first) {
      case kCodeType:
        return WildcardMatch(pair.second, DxfTypeName(e.geom));
      case kCodeLayer:
        return WildcardMatch(pair.second, e.layer);
      default:
        return false;
    }
  });
}

}  // namespace kestrel::sim
