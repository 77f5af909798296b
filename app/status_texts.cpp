/*
 * Builds status-line wording from the two-language table. Both Say overloads choose a pattern and
 * leave the filling in to Fill; the counted one puts the number in front of the caller's
 * arguments.
 */
#include "app/status_texts.h"

#include <span>
#include <vector>

#include "platform/ascii.h"

namespace kestrel {

namespace {

std::string Fill(const StatusText& text, UiLanguage language,
                 std::span<const std::string_view> args) {
  const std::string_view pattern = language == UiLanguage::kJapanese ? text.japanese : text.english;
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // An argument's own text is not scanned again, so a "{}" inside it stays. Once the arguments
    // run out, a "{}" is copied as it is, and surplus arguments are dropped.
    if (pattern.compare(i, 2, "{}") == 0 && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

std::string Say(const StatusText& text, UiLanguage language,
                std::initializer_list<std::string_view> args) {
  return Fill(text, language, {args.begin(), args.size()});
}

std::string Say(const CountedText& text, UiLanguage language, std::int64_t count,
                std::initializer_list<std::string_view> args) {
  const std::string number = std::to_string(count);
  std::vector<std::string_view> all{number};
  all.insert(all.end(), args.begin(), args.end());
  // Zero takes the form for other numbers, as in "0 pairs joined".
  return Fill(count == 1 ? text.one : text.other, language, all);
}

UiLanguage ChooseLanguage(std::string_view setting, bool userInterfaceIsJapanese) {
  if (EqualsIgnoreAsciiCase(setting, "ja")) return UiLanguage::kJapanese;
  if (EqualsIgnoreAsciiCase(setting, "en")) return UiLanguage::kEnglish;
  return userInterfaceIsJapanese ? UiLanguage::kJapanese : UiLanguage::kEnglish;
}

}  // namespace kestrel
