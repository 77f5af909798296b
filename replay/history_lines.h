#pragma once

// The host's command history as lines, and what a click added to it: shared by the replay and
// the Windows session test, which read the same record of the host.

#include <cstddef>
#include <string>
#include <vector>

namespace kestrel::replay {

// The host's command history line by line; it joins its lines with CR LF.
inline std::vector<std::string> HistoryLines(const std::string& history) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= history.size() && !history.empty()) {
    const std::size_t cut = history.find("\r\n", start);
    out.push_back(history.substr(start, cut == std::string::npos ? cut : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 2;
  }
  return out;
}

// The lines after those the two have in common: a prompt that waited is answered on its line.
inline std::vector<std::string> NewLines(const std::vector<std::string>& before,
                                         const std::vector<std::string>& after) {
  std::size_t same = 0;
  while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
  return {after.begin() + static_cast<std::ptrdiff_t>(same), after.end()};
}

}  // namespace kestrel::replay
