#pragma once

// Running one of the programs as a person does, with its standard output and error captured.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrel::testing {

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProgramResult {
  int code;
  std::string out, err;
};

// `args` as a shell gives them. Captures go to files of this process's own, so test programs run
// side by side do not mix them.
inline ProgramResult RunProgram(const std::string& program, const std::string& args) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir());
  const std::string tag = "kestrel_program_" + std::to_string(::getpid());
  const std::filesystem::path out = dir / (tag + "_out.txt"), err = dir / (tag + "_err.txt");
  const std::string command =
      "\"" + program + "\" " + args + " >\"" + out.string() + "\" 2>\"" + err.string() + "\"";
  const int status = std::system(command.c_str());
  ProgramResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace kestrel::testing
