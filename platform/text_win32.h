#pragma once

// Windows only: the system's 16-bit texts and the tool's UTF-8 ones.

#include <string>
#include <string_view>

namespace kestrel {

// Ill-formed UTF-8 becomes the replacement character, as the system's conversion makes it.
[[nodiscard]] std::wstring WideFromUtf8(std::string_view utf8);
// Unpaired surrogates become the replacement character.
[[nodiscard]] std::string Utf8FromWide(std::wstring_view wide);

}  // namespace kestrel
