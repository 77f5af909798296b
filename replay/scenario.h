#pragma once

// A whole session without a window: a scenario (the host, the drawing, the user's answers, the
// clicks and timed input) run through TForm72 against the simulated host, and what happened.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kestrel {
class Journal;
}  // namespace kestrel

namespace kestrel::replay {

using Json = nlohmann::ordered_json;

// A scenario that is not valid. what() is one line naming the field by its JSON path:
// "user[3].pickPoint: expected [x, y] or [x, y, z]".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deeply a scenario file may nest its arrays and objects; a real one needs fewer than ten.
inline constexpr int kMaxScenarioDepth = 64;

// Runs a scenario; relative file names in it are taken from baseDir. Throws ScenarioError.
[[nodiscard]] Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir);
// Reads a scenario file (JSON). Throws ScenarioError for an unreadable file or bad JSON.
[[nodiscard]] Json ReadScenarioFile(const std::filesystem::path& file);
// Reads the file, then runs it. Throws ScenarioError.
[[nodiscard]] Json RunScenarioFile(const std::filesystem::path& file);

// journal: null, or where the session's calls go (`--journal FILE`); demo: `--demo` was given.
using Runner = std::function<Json(const std::filesystem::path& file,
                                  const std::shared_ptr<Journal>& journal, bool demo)>;
// The program: `kestrel-replay [--journal J.jsonl] SCENARIO.json` (the file names in UTF-8).
// Prints the output JSON on out and returns 0, or one line on err and returns 2. The output is
// that of run when one is given, else of the scenario run in this process. With a runner the
// program also takes `--demo`, which it hands on.
// `kestrel-replay --playback [--facts] J.jsonl` plays a journal back (PlaybackMain).
int ReplayMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const Runner& run = {});
// Prints what the played session showed and returns 0 when the tool made exactly the journal's
// calls, 1 with a line naming the first that differs, 2 for a journal that cannot be played.
// facts: prints what the journal shows about the host instead (HostFacts).
int PlaybackMain(const std::filesystem::path& file, bool facts, std::ostream& out,
                 std::ostream& err);

}  // namespace kestrel::replay
