#pragma once

// A whole session without a window: a scenario (the host, the drawing, the user's answers, the
// clicks and timed input) run through TForm72 against the simulated host, and what happened.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>

#include "sim/scenario/scenario_host.h"

namespace kestrel {
class Journal;
}  // namespace kestrel

namespace kestrel::replay {

// The host's half of a scenario, set up in sim/scenario for this runner and the host's server.
using scenario::Json;
using scenario::kMaxScenarioDepth;
using scenario::ReadScenarioFile;
using scenario::ScenarioError;
using scenario::ScenarioHost;

// Runs a scenario; relative file names in it are taken from baseDir. Throws ScenarioError.
[[nodiscard]] Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir);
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
