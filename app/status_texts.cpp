#include "app/status_texts.h"

#include "platform/ascii.h"

namespace kestrel {

std::string Say(const StatusText& text, UiLanguage language,
                std::initializer_list<std::string_view> args) {
  const std::string_view pattern = language == UiLanguage::kJapanese ? text.japanese : text.english;
  std::string out;
  const auto* arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "{}") == 0 && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

UiLanguage ChooseLanguage(std::string_view setting, bool userInterfaceIsJapanese) {
  if (EqualsIgnoreAsciiCase(setting, "ja")) return UiLanguage::kJapanese;
  if (EqualsIgnoreAsciiCase(setting, "en")) return UiLanguage::kEnglish;
  return userInterfaceIsJapanese ? UiLanguage::kJapanese : UiLanguage::kEnglish;
}

}  // namespace kestrel
