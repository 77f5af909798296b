/*
 * Keeps an ini file in memory as a list of sections, each with its own list of key and value
 * texts, and turns that list back into text. Loading passes pairs one by one to OnPair, which
 * stores them through the same read and write methods callers use, so one rule for matching names
 * holds throughout. Changes stay in sections_ until Save writes them out.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

#include "platform/ascii.h"

namespace kestrel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // from_chars accepts a minus but not a plus, so the plus is removed here. Without the check
  // after it, "+-5" would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that does not fit, so "12abc" and "1.5" are caught by the
  // end check and out-of-range digits by ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int IniFile::OnPair(void* self, const char* section, const char* key, const char* value) {
  auto& ini = *static_cast<IniFile*>(self);
  // The first occurrence of a key wins, as the private-profile functions read it; a continuation
  // line of a multi-line value arrives under the same key and is dropped with it.
  if (!ini.ReadString(section, key)) ini.WriteString(section, key, value);
  // inih takes a non-zero return as success; zero would mark the line as an error.
  return 1;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& s : sections_) {
    if (EqualsIgnoreAsciiCase(s.name, name)) return &s;
  }
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  return const_cast<IniFile*>(this)->FindSection(name);
}

std::optional<std::string> IniFile::ReadString(std::string_view section,
                                               std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  for (const Entry& e : s->entries) {
    if (EqualsIgnoreAsciiCase(e.key, key)) return e.value;
  }
  return std::nullopt;
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
  const std::optional<std::string> text = ReadString(section, key);
  if (!text) return fallback;
  return ParseInt32(*text).value_or(fallback);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string value) {
  Section* s = FindSection(section);
  // Adding a section can move the others in memory, so a Section pointer found earlier must not be
  // used after this.
  if (s == nullptr) s = &sections_.emplace_back(Section{std::string(section), {}});
  for (Entry& e : s->entries) {
    if (EqualsIgnoreAsciiCase(e.key, key)) {
      e.value = std::move(value);
      return;
    }
  }
  s->entries.push_back(Entry{std::string(key), std::move(value)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::string IniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    out += '[' + s.name + "]\r\n";
    for (const Entry& e : s.entries) out += e.key + '=' + e.value + "\r\n";
  }
  return out;
}

void IniFile::Save(const std::string& path) const {
  const std::string text = Text();
  // Binary mode keeps the line ends as built; text mode on Windows would turn "\r\n" into
  // "\r\r\n".
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so a late write failure shows in the check below.
  if (out) out.close();
  if (!out) throw std::runtime_error("Cannot write the file " + path);
}

}  // namespace kestrel
