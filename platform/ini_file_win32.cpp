// Windows: the file is read by the system's private-profile functions themselves.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/text_win32.h"

namespace kestrel {

namespace {

// A private-profile list of texts, each ended by a null, the list by a second null. The
// functions answer size - 2 when the buffer was too small.
template <class Fill>
std::vector<std::wstring> ReadList(Fill fill) {
  std::vector<wchar_t> buffer(4096);
  for (;;) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n + 2 < buffer.size()) {
      std::vector<std::wstring> items;
      for (const wchar_t* p = buffer.data(); *p != L'\0'; p += items.back().size() + 1) {
        items.emplace_back(p);
      }
      return items;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool IniFile::Load(const std::string& path) {
  sections_.clear();
  // A name without a folder would be looked for in the system's folder.
  const std::wstring relative = WideFromUtf8(path);
  std::wstring full(MAX_PATH * 4, L'\0');
  const DWORD length =
      GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  const auto names = ReadList([&](wchar_t* buffer, DWORD size) {
    return GetPrivateProfileSectionNamesW(buffer, size, full.c_str());
  });
  for (const std::wstring& name : names) {
    const auto lines = ReadList([&](wchar_t* buffer, DWORD size) {
      return GetPrivateProfileSectionW(name.c_str(), buffer, size, full.c_str());
    });
    const std::string section = Utf8FromWide(name);
    for (const std::wstring& line : lines) {
      const std::size_t equals = line.find(L'=');
      if (equals == std::wstring::npos || line[0] == L';') continue;
      OnPair(this, section.c_str(), Utf8FromWide(line.substr(0, equals)).c_str(),
             Utf8FromWide(line.substr(equals + 1)).c_str());
    }
  }
  return true;
}

}  // namespace kestrel
