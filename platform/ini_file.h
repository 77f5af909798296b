#pragma once

// A small ini file: sections of "key=value" lines, as the system's private-profile functions read
// and write them. Section and key names match without regard to ASCII letter case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class IniFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty one (Load returns false).
  bool Load(const std::string& path);

  [[nodiscard]] std::optional<std::string> ReadString(std::string_view section,
                                                      std::string_view key) const;
  // The value as a decimal 32-bit integer; fallback when absent or not exactly such a number.
  [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                         std::int32_t fallback) const;

  void WriteString(std::string_view section, std::string_view key, std::string value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

  // "[Section]" lines followed by one "key=value" line per key, in the order first seen.
  [[nodiscard]] std::string Text() const;
  // Writes Text() to the file; throws std::runtime_error naming the file when it cannot.
  void Save(const std::string& path) const;

 private:
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  static int OnPair(void* self, const char* section, const char* key, const char* value);

  Section* FindSection(std::string_view name);
  [[nodiscard]] const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

// Reads a decimal 32-bit integer: optional blanks around an optional sign and digits, nothing
// else. Out of range or anything else: nullopt.
[[nodiscard]] std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace kestrel
