#pragma once

// Windows only: the system's 16-bit texts and the tool's UTF-8 ones.

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Ill-formed UTF-8 becomes the replacement character, as the system's conversion makes it.
[[nodiscard]] std::wstring WideFromUtf8(std::string_view utf8);
// Unpaired surrogates become the replacement character.
[[nodiscard]] std::string Utf8FromWide(std::wstring_view wide);

// A program's wide arguments in UTF-8, as argc and argv for a parser of char arguments.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, const wchar_t* const* argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  [[nodiscard]] int argc() const noexcept { return static_cast<int>(texts_.size()); }
  [[nodiscard]] const char* const* argv() const noexcept { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;  // into texts_, then a null as argv ends
};

}  // namespace kestrel
