#pragma once

// What the replay tests share: subset matching of output (tests/replay/json_match.h) and running
// the kestrel-replay program itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "replay/scenario.h"
#include "tests/replay/json_match.h"
#include "tests/support/program.h"

namespace kestrel::replay::match {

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
