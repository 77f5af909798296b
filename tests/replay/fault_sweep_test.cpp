// Every scenario of the suite that changes the drawing, run again with each host call of each
// click refused once: the session ends normally, no temporary entity stays, no stretch of a line
// that the finished task kept is lost, no two lines come to lie on top of each other, and a task
// that stopped says so in its status line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "replay/scenario.h"
#include "tests/replay/harness.h"
#include "tests/replay/scenario_names.h"

namespace kestrel::replay {
namespace {

namespace fs = std::filesystem;

struct P {
  double x, y;
};

struct Segment {
  P a, b;
};

P XY(const Json& point) { return {point[0].get<double>(), point[1].get<double>()}; }

std::vector<Segment> LinesOf(const Json& out) {
  std::vector<Segment> lines;
  for (const Json& e : out["drawing"]["entities"]) {
    if (e["type"] == "line") lines.push_back({XY(e["start"]), XY(e["end"])});
  }
  return lines;
}

// Everything but lines, as comparable text (handles and ids left out). A polyline counts by its
// vertices alone: one whose closing or colouring was refused is the task's own result, half made.
std::multiset<std::string> OthersOf(const Json& out) {
  std::multiset<std::string> others;
  for (Json e : out["drawing"]["entities"]) {
    if (e["type"] == "line") continue;
    if (e["type"] == "polyline" && e["visible"] == true) {
      e = {{"type", "polyline"}, {"vertices", e["vertices"]}};
    }
    e.erase("handle");
    e.erase("id");
    others.insert(e.dump());
  }
  return others;
}

double Scale(const std::vector<Segment>& lines) {
  double m = 1;
  for (const Segment& s : lines)
    m = std::max({m, std::fabs(s.a.x), std::fabs(s.a.y), std::fabs(s.b.x), std::fabs(s.b.y)});
  return m;
}

double DistanceToSegment(P p, const Segment& s) {
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

bool Covered(P p, const std::vector<Segment>& lines, double tol) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const Segment& s) { return DistanceToSegment(p, s) <= tol; });
}

// Pairs of lines that lie on one straight line and share a stretch of some length.
int OverlappingPairs(const std::vector<Segment>& lines, double tol) {
  int pairs = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const Segment& s = lines[i];
      const Segment& o = lines[j];
      const double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
      if (len <= tol) continue;
      const double ux = (s.b.x - s.a.x) / len, uy = (s.b.y - s.a.y) / len;
      const auto off = [&](P p) { return std::fabs((p.x - s.a.x) * uy - (p.y - s.a.y) * ux); };
      if (off(o.a) > tol || off(o.b) > tol) continue;
      const auto along = [&](P p) { return (p.x - s.a.x) * ux + (p.y - s.a.y) * uy; };
      const double lo = std::max(0.0, std::min(along(o.a), along(o.b)));
      const double hi = std::min(len, std::max(along(o.a), along(o.b)));
      if (hi - lo > tol) ++pairs;
    }
  }
  return pairs;
}

struct Damage {
  int runs = 0;
  int damaged = 0;
  std::vector<std::string> examples;
};

// What one faulted run left behind, against the drawing before the faulted click and after the
// clean run.
std::string Inspect(const Json& before, const Json& clean, const Json& faulted, std::size_t click,
                    const std::string& member, int call) {
  for (const Json& step : faulted["steps"]) {
    if (step.contains("failures")) return "a failure left the handler: " + step["failures"].dump();
  }
  const std::vector<Segment> drawn = LinesOf(before);
  const std::vector<Segment> kept = LinesOf(clean);
  const std::vector<Segment> now = LinesOf(faulted);
  const double tol = 1e-9 * Scale(drawn);

  // Entities other than lines: each one as before the clicks or as the clean run left it.
  const std::multiset<std::string> was = OthersOf(before), good = OthersOf(clean);
  const std::multiset<std::string> is = OthersOf(faulted);
  for (const std::string& e : std::set<std::string>(is.begin(), is.end())) {
    if (is.count(e) > std::max(was.count(e), good.count(e))) return "an entity stayed: " + e;
  }
  // Every stretch of a drawn line that the finished task kept is still there.
  for (const Segment& s : drawn) {
    for (int k = 0; k <= 64; ++k) {
      const double t = k / 64.0;
      const P p{s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)};
      if (Covered(p, kept, tol) && !Covered(p, now, tol)) return "a stretch of a line was lost";
    }
  }
  if (OverlappingPairs(now, tol) >
      std::max(OverlappingPairs(drawn, tol), OverlappingPairs(kept, tol))) {
    return "two lines lie on top of each other";
  }
  // A click that left the drawing otherwise than the clean run did says that it stopped; one that
  // found no usable host (the click's first attaching calls refused) ends silently, as it always
  // has, and tasks that report their failures themselves ("ERROR" box, "error" line) keep doing so.
  const Json& step = faulted["steps"][click];
  if (step.contains("messageBoxes") && !step["messageBoxes"].empty()) return {};
  const Json& memo = step["memo"];
  if (std::find(memo.begin(), memo.end(), Json("error")) != memo.end()) return {};
  if ((member == "WindowState" || member == "HWND") && call == 1) return {};
  const bool changedOutcome = faulted["drawing"] != clean["drawing"];
  const bool said = step.contains("status") &&
                    std::any_of(step["status"].begin(), step["status"].end(), [](const Json& t) {
                      return t.get<std::string>().find(" stopped: ") != std::string::npos;
                    });
  if (changedOutcome && !said) return "the drawing differs but no status says the task stopped";
  return {};
}

TEST(FaultSweep, EveryRefusedCallLeavesTheDrawingWhole) {
  Damage total;
  int scenarios = 0;
  for (const std::string& name : ScenarioNames(KESTREL_SCENARIOS)) {
    const std::string path = (fs::path(KESTREL_SCENARIOS) / (name + ".json")).string();
    Json scenario = match::ReadJson(path);
    if (!scenario.contains("clicks") || scenario.contains("output")) continue;
    // The host's undo and redo replay whatever history the refused click left (a refused mark
    // leaves single steps), so what they give afterwards is not that task's result alone. The
    // host's other commands are the person's edits, and with live wiring on each is followed by
    // Kestrel's reaction, whose calls are refused here like a task's.
    if (std::any_of(scenario["clicks"].begin(), scenario["clicks"].end(), [&](const Json& c) {
          if (!c.is_object() || !c.contains("hostCommand")) return false;
          if (!scenario.value("live", false)) return true;
          const std::string command = c["hostCommand"].get<std::string>();
          const std::string word = command.substr(0, command.find(' '));
          return word == "u" || word == "undo" || word == "redo" || word.empty();
        }))
      continue;
    const fs::path dir = fs::path(path).parent_path();
    Json still = scenario;
    still["clicks"] = Json::array();
    still.erase("events");
    Json before, clean;
    try {
      before = RunScenario(still, dir);
      clean = RunScenario(scenario, dir);
    } catch (const ScenarioError&) {
      continue;  // scenarios that are meant to be refused
    }
    if (before["drawing"] == clean["drawing"]) continue;  // changes nothing
    ++scenarios;

    Json faultsGiven = Json::array();
    if (scenario.contains("host") && scenario["host"].contains("faults"))
      faultsGiven = scenario["host"]["faults"];
    std::map<std::string, int> earlier;  // calls of each member in the clicks before
    // Live wiring's switch before the first click calls the host too.
    if (clean.contains("setup")) {
      for (const auto& [member, count] : clean["setup"]["calls"].items()) {
        earlier[member] = count.get<int>();
      }
    }
    for (std::size_t click = 0; click < clean["steps"].size(); ++click) {
      const Json& calls = clean["steps"][click]["calls"];
      // The drawing as the clicks before this one left it.
      Json upTo = scenario;
      upTo["clicks"] = Json::array();
      for (std::size_t c = 0; c < click; ++c) upTo["clicks"].push_back(scenario["clicks"][c]);
      if (upTo.contains("events")) {
        Json events = Json::array();
        for (const Json& e : scenario["events"]) {
          if (e["click"].get<std::size_t>() < click) events.push_back(e);
        }
        upTo["events"] = events;
      }
      const Json beforeClick = click == 0 ? before : RunScenario(upTo, dir);
      for (const auto& [member, count] : calls.items()) {
        for (int k = 1; k <= count.get<int>(); ++k) {
          Json faulted = scenario;
          Json faults = faultsGiven;
          faults.push_back({{"member", member}, {"call", earlier[member] + k}});
          faulted["host"]["faults"] = faults;
          ++total.runs;
          std::string damage;
          try {
            damage = Inspect(beforeClick, clean, RunScenario(faulted, dir), click, member, k);
          } catch (const std::exception& e) {
            damage = std::string("the session did not end normally: ") + e.what();
          }
          if (damage.empty()) continue;
          ++total.damaged;
          if (total.examples.size() < 40) {
            std::string example = fs::path(path).stem().string();
            example += " click " + std::to_string(click) + ", " + member;
            example += " call " + std::to_string(k) + ": " + damage;
            total.examples.push_back(std::move(example));
          }
        }
      }
      for (const auto& [member, count] : calls.items()) earlier[member] += count.get<int>();
    }
  }
  std::string list;
  for (const std::string& e : total.examples) list += "\n  " + e;
  EXPECT_EQ(total.damaged, 0) << "of " << total.runs << " faulted runs over " << scenarios
                              << " scenarios:" << list;
  EXPECT_GT(total.runs, 100);
}

}  // namespace
}  // namespace kestrel::replay
