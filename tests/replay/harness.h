#pragma once

// What the replay tests share: subset matching of output (what an expected file gives must be in
// the output as given) and running the kestrel-replay program itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "replay/scenario.h"
#include "tests/support/program.h"

namespace kestrel::replay::match {

// Every key that `expected` gives must match in `actual` (recursively); arrays match element by
// element and in length; numbers exactly. Returns where they differ, or "" when they match.
inline std::string Mismatch(const Json& expected, const Json& actual, const std::string& path) {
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

inline Json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

using testing::ProgramResult;
using testing::ReadText;

// The executable: output on stdout and 0, or one line on stderr and 2.
inline ProgramResult RunProgram(const std::string& args) {
  return testing::RunProgram(KESTREL_REPLAY_EXE, args);
}

}  // namespace kestrel::replay::match
