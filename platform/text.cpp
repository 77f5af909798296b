/*
 * Upper-cases ASCII letters alone; other bytes, UTF-8 sequences among them, stay unchanged.
 */
#include "platform/text.h"

namespace kestrel {

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace kestrel
