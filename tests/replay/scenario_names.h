#pragma once

// The scenarios of a folder, found when the tests run: NAME.json beside NAME.expected.json.
// Shared by the replay tests and the Windows session tests, so it needs only the standard library.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::replay {

inline std::vector<std::string> ScenarioNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(dir)) return names;
  const std::string suffix = ".expected.json";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > suffix.size() && file.ends_with(suffix)) {
      names.push_back(file.substr(0, file.size() - suffix.size()));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrel::replay
