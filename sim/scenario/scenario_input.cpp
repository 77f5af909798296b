// Reading the host's fields of a scenario: every field checked, every unknown one refused. The
// drawing is read in scenario_drawing.cpp.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/scenario_read.h"

namespace kestrel::scenario {

// An empty path stands for the root, which has no name of its own: a root that is not an object
// gives "scenario: expected an object".
[[noreturn]] void Fail(const std::string& path, const std::string& message) {
  throw ScenarioError((path.empty() ? std::string("scenario") : path) + ": " + message);
}

// The root's empty path adds no leading dot: "" with "user" gives "user", and "drawing" with
// "file" gives "drawing.file".
std::string Child(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}
// Indexes count from zero, so the fourth answer under "user" is "user[3]".
std::string Index(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// The fallback covers only an absent key. A key that is present with the wrong type fails, and so
// does an explicit null, as it counts as present. The three functions below behave the same way.
bool OptBool(const Node& n, std::string_view key, bool fallback) {
  return n.Get(key, fallback, [](const Node& c) { return c.Bool(); });
}
std::string OptText(const Node& n, std::string_view key, std::string fallback) {
  return n.Get(key, std::move(fallback), [](const Node& c) { return c.Text(); });
}
double OptNumber(const Node& n, std::string_view key, double fallback) {
  return n.Get(key, fallback, [](const Node& c) { return c.Number(); });
}
Vec3 OptPoint(const Node& n, std::string_view key, Vec3 fallback) {
  return n.Get(key, fallback, [](const Node& c) { return c.Point(); });
}

void ReadHost(const Node& host, sim::HostConfig& config) {
  // The faults key is allowed here but not read, because ReadFaults needs the host that is built
  // from this config.
  host.Object({"running", "title", "enabled", "registered", "windowState", "programPath", "history",
               "commandLine", "plotDevices", "plotStyleTables", "currentDevice", "faults"});
  config.running = OptBool(host, "running", config.running);
  config.title = OptText(host, "title", config.title);
  config.enabled = OptBool(host, "enabled", config.enabled);
  config.registered = OptBool(host, "registered", config.registered);
  if (host.Has("windowState")) config.windowState = host.At("windowState").Int32();
  config.programPath = OptText(host, "programPath", config.programPath);
  config.history = OptText(host, "history", config.history);
  config.commandLine = OptBool(host, "commandLine", config.commandLine);
  if (host.Has("plotDevices")) {
    const Node devices = host.At("plotDevices");
    // A given list replaces the devices already in the config instead of adding to them, so an
    // empty array leaves none.
    config.plotDevices.clear();
    for (std::size_t i = 0; i < devices.ArraySize(); ++i) {
      const Node d = devices.At(i);
      d.Object({"name", "papers"});
      sim::PlotDevice device{d.Required("name").Text(), {}};
      if (d.Has("papers")) {
        const Node papers = d.At("papers");
        for (std::size_t p = 0; p < papers.ArraySize(); ++p) {
          const Node paper = papers.At(p);
          paper.Object({"name", "display"});
          const std::string name = paper.Required("name").Text();
          // The display name falls back to the paper's name when the scenario gives none.
          device.papers.push_back({name, OptText(paper, "display", name)});
        }
      }
      config.plotDevices.push_back(std::move(device));
    }
  }
  // Like the devices, a given list replaces the whole earlier one.
  if (host.Has("plotStyleTables")) config.plotStyleTables = host.At("plotStyleTables").Texts();
  config.currentDevice = OptText(host, "currentDevice", config.currentDevice);
}

void ReadFaults(const Node& host, sim::SimHost& sim) {
  if (!host.Has("faults")) return;
  const Node faults = host.At("faults");
  for (std::size_t i = 0; i < faults.ArraySize(); ++i) {
    const Node f = faults.At(i);
    f.Object({"member", "call"});
    const std::string member = f.Required("member").Text();
    // Without "call" the number is 1. The upper bound, 1 << 30 or 1073741824, fits an int, so the
    // cast loses nothing, and zero or a negative number is refused.
    const int call =
        f.Get("call", 1, [](const Node& c) { return static_cast<int>(c.Integer(1, 1 << 30)); });
    sim.FailCall(member, call);
  }
}

std::filesystem::path FilePath(const Node& n, const std::filesystem::path& baseDir) {
  const std::string name = n.Text();
  // Joining an empty name to baseDir would give the folder itself, so it is refused before the
  // join.
  if (name.empty()) Fail(n.path, "expected a file name");
  return baseDir / name;
}

namespace {

// Finds only entities registered in ids, so the drawing must have been read first. An unknown id
// fails at the path of the node that used it.
sim::Handle HandleOfId(const Node& n, const DrawingIds& ids) {
  const std::string id = n.Text();
  const auto it = ids.byId.find(id);
  if (it == ids.byId.end()) Fail(n.path, "no entity with the id \"" + id + "\"");
  return it->second;
}

// {"handle": "2A"}: an entity by the host's own handle, as the output shows it. Entities read
// from a file have no ids. The handle may name an entity a click creates, so whether it names a
// live one is the host's question when the answer is used.
sim::Handle HandleOfObject(const Node& n) {
  n.Object({"handle"});
  const Node h = n.Required("handle");
  const std::optional<sim::Handle> handle = sim::ParseHandle(h.Text());
  if (!handle) Fail(h.path, "expected a hexadecimal handle such as \"2A\"");
  return *handle;
}

}  // namespace

sim::Handle HandleOf(const Node& n, const DrawingIds& ids) {
  // The JSON type picks the form: an object is a handle and a string is an id. Anything else is
  // refused here, so that the message can show both forms.
  if (n.value.is_object()) return HandleOfObject(n);
  if (!n.value.is_string()) Fail(n.path, "expected an entity id or {\"handle\": \"2A\"}");
  return HandleOfId(n, ids);
}

std::vector<sim::Answer> ReadUser(const Node& user, const DrawingIds& ids) {
  std::vector<sim::Answer> answers;
  for (std::size_t i = 0; i < user.ArraySize(); ++i) {
    const Node a = user.At(i);
    a.Object({"pickPoint", "pickCorner", "pickEntity", "select", "fileName", "cancel"});
    // With exactly one key, begin() below is certain to be the answer's kind. An empty object is
    // refused here as well, since it has no first key to read.
    if (a.value.size() != 1) {
      Fail(a.path,
           "expected exactly one of pickPoint, pickCorner, pickEntity, select, fileName, cancel");
    }
    const std::string key = a.value.begin().key();
    const Node v = a.At(key);
    if (key == "pickPoint" || key == "pickCorner") {
      answers.emplace_back(sim::PickPoint{v.Point()});
    } else if (key == "pickEntity") {
      // An object holds either a point or a handle, and a string is an id. This choice is made
      // here and not by HandleOf, which does not know the "at" form.
      if (v.value.is_object()) {
        v.Object({"at", "handle"});
        if (v.value.size() != 1) Fail(v.path, "expected exactly one of at, handle");
        if (v.Has("at")) {
          answers.emplace_back(sim::PickEntityAt{v.At("at").Point()});
        } else {
          // The object itself is passed, not its member, because HandleOfObject checks for and
          // reads the "handle" key.
          answers.emplace_back(sim::PickEntity{HandleOfObject(v)});
        }
      } else if (v.value.is_string()) {
        answers.emplace_back(sim::PickEntity{HandleOfId(v, ids)});
      } else {
        Fail(v.path, "expected an entity id, {\"at\": [x, y]} or {\"handle\": \"2A\"}");
      }
    } else if (key == "select") {
      sim::SelectEntities s;
      // An empty array gives an answer that selects no entities. One bad element fails the whole
      // scenario with its own path, such as "user[0].select[2]".
      for (std::size_t j = 0; j < v.ArraySize(); ++j) s.handles.push_back(HandleOf(v.At(j), ids));
      answers.emplace_back(std::move(s));
    } else if (key == "fileName") {
      answers.emplace_back(sim::ChooseFile{v.Text()});
    } else {
      // Object() above has limited the keys, so only cancel reaches this branch. False is refused
      // because an answer that cancels nothing has no meaning.
      if (!v.Bool()) Fail(v.path, "expected true");
      answers.emplace_back(sim::Cancel{});
    }
  }
  return answers;
}

}  // namespace kestrel::scenario
