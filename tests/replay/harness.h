#pragma once

// What the replay tests share: subset matching of output (tests/replay/json_match.h) and running
// the kestrel-replay program itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "replay/scenario.h"
#include "tests/replay/json_match.h"

namespace kestrel::replay::match {

inline Json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The executable: output on stdout and 0, or one line on stderr and 2.
struct ProgramResult {
  int code;
  std::string out, err;
};

// Captures go to files of this process's own, so test programs run side by side do not mix them.
inline ProgramResult RunProgram(const std::string& args) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir());
  const std::string tag = "kestrel_replay_" + std::to_string(::getpid());
  const std::filesystem::path out = dir / (tag + "_out.txt"), err = dir / (tag + "_err.txt");
  const std::string command = std::string("\"") + KESTREL_REPLAY_EXE + "\" " + args + " >\"" +
                              out.string() + "\" 2>\"" + err.string() + "\"";
  const int status = std::system(command.c_str());
  ProgramResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace kestrel::replay::match
