#pragma once

#include <string>
#include <string_view>

#include "platform/ascii.h"  // AsciiUpperCase

namespace kestrel {

// Case-insensitive comparison under the user's locale rules (ICU's case folding); <0, 0, >0.
[[nodiscard]] int CompareTextIgnoreCaseLocale(std::string_view a, std::string_view b);
// UTF-16 length of a UTF-8 text (window text lengths are counted in 16-bit characters).
[[nodiscard]] int Utf16Length(std::string_view utf8);

}  // namespace kestrel
