#pragma once

// A scenario in its two halves. The host's half (ScenarioHost, sim/scenario) is the simulated
// host set up as the scenario says; the tool's half (RunSession) is TForm72 with the clicks and
// the timed input.
// In kestrel-replay both live in one process; on Windows the host's half is a COM server in a
// process of its own and the tool reaches it only as it would reach the real host.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "replay/scenario_internal.h"

namespace kestrel {
class Journal;
}  // namespace kestrel

namespace kestrel::replay {

// The host as the session sees it from outside the tool: the services and the object factory the
// tool runs on, the virtual clock, the person's input to the host, and what the host recorded.
class HostSide {
 public:
  virtual ~HostSide() = default;

  [[nodiscard]] virtual Services& services() = 0;
  [[nodiscard]] virtual ObjectFactory& objects() = 0;

  // Virtual time: an action runs once the tool's sleeping has brought the clock to its time.
  [[nodiscard]] virtual std::uint32_t Now() = 0;
  virtual void At(std::uint32_t msFromNow, std::function<void()> action) = 0;
  // Run whenever the tool processes its pending messages.
  virtual void OnProcessMessages(std::function<void()> action) = 0;

  virtual void TypeCommandInput(std::string_view text) = 0;
  virtual void SetEscape(bool down) = 0;
  virtual void CloseHost() = 0;
  virtual void DeleteEntity(sim::Handle handle) = 0;

  virtual void ResetCalls() = 0;
  // Everything recorded so far: "hostMessages", "messageBoxes", "commandsSent", "launched" (from
  // the start of the session), "calls" (since ResetCalls) and "history" (the command history).
  [[nodiscard]] virtual Json Record() = 0;
  // The output's closing fields: "host", "layout", "spreadsheet", "drawing", "warnings",
  // "drawingFile" (the drawing is written to the scenario's output file).
  [[nodiscard]] virtual Json Finish() = 0;
};

// A whole scenario read and checked (throws ScenarioError): the host's half set up, and the
// tool's half (the clicks and the timed input) kept for the session.
class Scenario {
 public:
  // demo: as ScenarioHost's.
  Scenario(const Json& scenario, const std::filesystem::path& baseDir, bool demo = false);

  [[nodiscard]] ScenarioHost& host() { return host_; }
  [[nodiscard]] const std::vector<Click>& clicks() const { return clicks_; }
  [[nodiscard]] const std::vector<Event>& events() const { return events_; }
  // "live": CheckBox1 is turned on before the first click.
  [[nodiscard]] bool live() const { return live_; }

 private:
  bool live_;
  ScenarioHost host_;
  std::vector<Click> clicks_;
  std::vector<Event> events_;
};

// The tool's half: every click through TForm72 on the host's services, with its timed input.
// The output JSON: "steps", then the host's closing fields. live: CheckBox1 is clicked on before
// the first click, and the message pump passes after every timed input and every click. With a
// journal, every call the tool makes and every click goes into it.
[[nodiscard]] Json RunSession(HostSide& host, const std::vector<Click>& clicks,
                              const std::vector<Event>& events, bool live = false,
                              const std::shared_ptr<Journal>& journal = nullptr);

// A HostSide over a ScenarioHost in the same process. entities: as ScenarioHost::Finish's.
[[nodiscard]] std::unique_ptr<HostSide> LocalHost(ScenarioHost& host, bool entities = true);

}  // namespace kestrel::replay
