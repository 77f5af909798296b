#pragma once

// Subset matching of replay output: what an expected file gives must be in the output as given.
// Shared by the replay tests and the Windows session tests, so it needs nothing but the JSON type.

#include <nlohmann/json.hpp>
#include <string>

namespace kestrel::replay::match {

// Every key that `expected` gives must match in `actual` (recursively); arrays match element by
// element and in length; numbers exactly. Returns where they differ, or "" when they match.
inline std::string Mismatch(const nlohmann::ordered_json& expected,
                            const nlohmann::ordered_json& actual, const std::string& path) {
  if (expected.is_object()) {
    if (!actual.is_object()) return path + ": expected an object, got " + actual.dump();
    for (const auto& item : expected.items()) {
      const std::string at = path.empty() ? item.key() : path + "." + item.key();
      if (!actual.contains(item.key())) return at + ": missing";
      if (std::string m = Mismatch(item.value(), actual.at(item.key()), at); !m.empty()) return m;
    }
    return {};
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) {
      return path + ": expected " + expected.dump() + ", got " + actual.dump();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      if (std::string m = Mismatch(expected[i], actual[i], at); !m.empty()) return m;
    }
    return {};
  }
  // Numbers compare by value, so 5 matches 5.0, and exactly, so 0.1 never matches
  // 0.10000000000000002.
  return expected == actual ? std::string()
                            : path + ": expected " + expected.dump() + ", got " + actual.dump();
}

}  // namespace kestrel::replay::match
