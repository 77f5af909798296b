#pragma once

// The host's half of a scenario: the simulated host set up as the scenario says (its window and
// settings, the drawing, the calls that fail, the person's answers to the host's prompts) and
// what it recorded. The tool's half (the clicks and the timed input) is read by whoever runs the
// tool; the host's server in a process of its own needs only this half.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/dxf/dxf_io.h"
#include "sim/sim_host.h"

namespace kestrel::scenario {

using Json = nlohmann::ordered_json;

// A scenario that is not valid. what() is one line naming the field by its JSON path:
// "user[3].pickPoint: expected [x, y] or [x, y, z]".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deeply a scenario file may nest its arrays and objects; a real one needs fewer than ten.
inline constexpr int kMaxScenarioDepth = 64;

// The fields of a whole scenario, both halves' (the host's half refuses any other).
inline constexpr std::array<std::string_view, 8> kScenarioFields = {
    "host", "spreadsheet", "drawing", "user", "clicks", "events", "output", "live"};

// Reads a scenario file (JSON). Throws ScenarioError for an unreadable file or bad JSON.
[[nodiscard]] Json ReadScenarioFile(const std::filesystem::path& file);

// The scenario's ids of the entities it adds to the drawing, with their handles.
struct DrawingIds {
  std::map<std::string, sim::Handle> byId;
};

// Reads and checks the host's fields of the scenario (throws ScenarioError) and sets the
// simulated host up.
class ScenarioHost {
 public:
  // demo: the host and drawing that the run command opens come first; the scenario adds to them.
  ScenarioHost(const Json& scenario, const std::filesystem::path& baseDir, bool demo = false);
  ~ScenarioHost();
  ScenarioHost(const ScenarioHost&) = delete;
  ScenarioHost& operator=(const ScenarioHost&) = delete;

  [[nodiscard]] sim::SimHost& sim() { return *host_; }
  // The entities the scenario names by id, for the tool's half that names them too.
  [[nodiscard]] const DrawingIds& ids() const { return ids_; }
  // The spreadsheet the scenario starts, with no host needed for it.
  [[nodiscard]] bool spreadsheet() const { return spreadsheet_; }

  // Everything recorded so far: "hostMessages", "messageBoxes", "commandsSent", "launched" (from
  // the start of the session), "calls" (since the host's ResetCalls) and "history" (the command
  // history).
  [[nodiscard]] Json Record() const;
  // The output's closing fields: "host", "layout", "spreadsheet", "drawing", "warnings",
  // "drawingFile" (the drawing is written to the scenario's output file).
  // entities: false leaves drawing.entities empty, for a caller that prints them itself.
  [[nodiscard]] Json Finish(bool entities = true);

 private:
  std::unique_ptr<sim::SimHost> host_;
  DrawingIds ids_;
  bool spreadsheet_ = false;
  std::optional<sim::DxfReport> report_;
  std::optional<std::filesystem::path> outputDrawing_;
};

}  // namespace kestrel::scenario
