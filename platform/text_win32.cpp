#include "platform/text_win32.h"

#include <windows.h>

#include "platform/text.h"

namespace kestrel {

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

bool IsWellFormedUtf8(std::string_view s) {
  return s.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                          static_cast<int>(s.size()), nullptr, 0) > 0;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), units);
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const* argv) {
  for (int i = 0; i < argc; ++i) texts_.push_back(Utf8FromWide(argv[i]));
  for (const std::string& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}

int CompareTextIgnoreCaseLocale(std::string_view a, std::string_view b) {
  const std::wstring wa = WideFromUtf8(a);
  const std::wstring wb = WideFromUtf8(b);
  // Ordered by letters and accents under the user's rules; texts the locale's order does not
  // tell apart by those (case, width and kana type) are then ordered by code unit.
  const DWORD flags =
      NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE | NORM_LINGUISTIC_CASING;
  const int r =
      CompareStringEx(LOCALE_NAME_USER_DEFAULT, flags, wa.data(), static_cast<int>(wa.size()),
                      wb.data(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
  if (r == CSTR_LESS_THAN) return -1;
  if (r == CSTR_GREATER_THAN) return 1;
  // Equal only when the texts differ in case alone: the locale's order also ignores some
  // characters (control characters among them), and ill-formed UTF-8 reads as U+FFFD.
  if (a != b && (!IsWellFormedUtf8(a) || !IsWellFormedUtf8(b))) return Sign(a.compare(b));
  const int ordinal = CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                           static_cast<int>(wb.size()), TRUE);
  return ordinal == CSTR_EQUAL ? 0 : ordinal == CSTR_LESS_THAN ? -1 : 1;
}

int Utf16Length(std::string_view utf8) { return static_cast<int>(WideFromUtf8(utf8).size()); }

}  // namespace kestrel
