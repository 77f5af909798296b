/*
 * Copies text into newly allocated BSTRs and reads it back as UTF-8, throwing std::bad_alloc when
 * an allocation fails.
 */
#include "host/com/com_owners.h"

#include <new>

#include "platform/text_win32.h"

namespace kestrel::com {

unique_bstr::unique_bstr(std::wstring_view text)
    : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
  if (b_ == nullptr) throw std::bad_alloc();
}

unique_bstr unique_bstr::FromUtf8(std::string_view text) { return unique_bstr(WideFromUtf8(text)); }

std::string unique_bstr::ToUtf8() const { return Utf8FromBstr(b_); }

std::string Utf8FromBstr(BSTR b) {
  if (b == nullptr) return {};
  // The length is the BSTR's stored one, so embedded null characters are kept.
  return Utf8FromWide(std::wstring_view(b, SysStringLen(b)));
}

}  // namespace kestrel::com
