#include "platform/text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace kestrel {

namespace {

// Secondary strength: letters and accents count, letter case (and width) does not.
const icu::Collator* LocaleCollator() {
  static const std::unique_ptr<icu::Collator> collator = [] {
    // With no locale set (C or POSIX) ICU's default orders upper case before all lower case,
    // which is byte order, not the user's; the language-neutral root order stands in for it.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  return collator.get();
}

bool IsWellFormedUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareTextIgnoreCaseLocale(std::string_view a, std::string_view b) {
  const auto ua =
      icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())));
  const auto ub =
      icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())));
  icu::UnicodeString fa = ua;
  icu::UnicodeString fb = ub;
  fa.foldCase(U_FOLD_CASE_DEFAULT);
  fb.foldCase(U_FOLD_CASE_DEFAULT);
  if (fa == fb) {
    // Ill-formed UTF-8 reads as U+FFFD, which would make different bytes look alike.
    if (a != b && (!IsWellFormedUtf8(a) || !IsWellFormedUtf8(b))) return Sign(a.compare(b));
    return 0;
  }
  // Equal only when the case-folded texts are equal; otherwise ordered by the locale's rules, and
  // texts the locale does not tell apart (such as full- and half-width forms) by code point.
  if (const icu::Collator* collator = LocaleCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compare(ua, ub, status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  }
  return Sign(fa.compareCodePointOrder(fb));
}

int Utf16Length(std::string_view utf8) {
  // An ill-formed sequence counts as the one replacement character a conversion would put there.
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  int units = 0;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(p, i, length, c);
    units += c < 0 ? 1 : U16_LENGTH(c);
  }
  return units;
}

}  // namespace kestrel
