/*
 * Converts GUIDs between braced text and 16 bytes. Both directions keep the bytes in text order,
 * without the byte swapping of the first three fields found in a Win32 GUID on a little-endian
 * machine.
 */
#include "platform/guid.h"

#include <stdexcept>

namespace kestrel {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Guid Guid::Parse(std::string_view text) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') {
    throw std::invalid_argument("not a GUID: " + std::string(text));
  }
  Guid g;
  std::size_t byte = 0;
  for (std::size_t i = 1; i + 1 < text.size();) {
    if (text[i] == '-') {
      if (i != 9 && i != 14 && i != 19 && i != 24) throw std::invalid_argument("misplaced '-'");
      ++i;
      continue;
    }
    const int hi = HexValue(text[i]);
    // Stays in range, since i + 1 is at most the closing brace, which HexValue rejects.
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0 || byte >= g.bytes.size()) {
      throw std::invalid_argument("not a GUID: " + std::string(text));
    }
    // "7F" gives 7 * 16 + 15 = 127.
    g.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (byte != g.bytes.size()) throw std::invalid_argument("not a GUID: " + std::string(text));
  return g;
}

std::string Guid::ToString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens follow 4, 2, 2 and 2 bytes, giving 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  out += '}';
  return out;
}

}  // namespace kestrel
