#include "replay/scenario.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/form72.h"
#include "sim/dxf/dxf_io.h"
#include "sim/sim_host.h"

namespace kestrel::replay {

namespace {

using sim::Vec3;

// ---- Reading the scenario: every field checked, every unknown one refused. ----

[[noreturn]] void Fail(const std::string& path, const std::string& message) {
  throw ScenarioError((path.empty() ? std::string("scenario") : path) + ": " + message);
}

std::string Child(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}
std::string Index(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// One JSON value with the path that names it in messages.
struct Node {
  const Json& value;
  std::string path;

  [[nodiscard]] Node At(std::string_view key) const { return {value.at(key), Child(path, key)}; }
  [[nodiscard]] Node At(std::size_t i) const { return {value.at(i), Index(path, i)}; }
  [[nodiscard]] bool Has(std::string_view key) const { return value.contains(key); }

  // An object whose keys are all among `allowed`.
  const Node& Object(std::initializer_list<std::string_view> allowed) const {
    if (!value.is_object()) Fail(path, "expected an object");
    for (const auto& item : value.items()) {
      if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
        Fail(Child(path, item.key()), "unknown field");
      }
    }
    return *this;
  }
  [[nodiscard]] std::size_t ArraySize() const {
    if (!value.is_array()) Fail(path, "expected an array");
    return value.size();
  }
  [[nodiscard]] bool Bool() const {
    if (!value.is_boolean()) Fail(path, "expected true or false");
    return value.get<bool>();
  }
  [[nodiscard]] std::string Text() const {
    if (!value.is_string()) Fail(path, "expected a string");
    return value.get<std::string>();
  }
  // A scenario built in code may hold infinity; no drawing can hold it, nor a file take it.
  [[nodiscard]] double Number() const {
    if (!value.is_number()) Fail(path, "expected a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) Fail(path, "expected a finite number");
    return v;
  }
  [[nodiscard]] std::int64_t Integer(std::int64_t min, std::int64_t max) const {
    if (!value.is_number_integer()) Fail(path, "expected an integer");
    const bool negative = value.is_number_unsigned() ? false : value.get<std::int64_t>() < 0;
    if (!negative && value.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) {
      Fail(path, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    const std::int64_t v = value.get<std::int64_t>();
    if (v < min || v > max) {
      Fail(path, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return v;
  }
  [[nodiscard]] std::int32_t Int32() const {
    return static_cast<std::int32_t>(Integer(std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
  }
  [[nodiscard]] Vec3 Point() const {
    if (!value.is_array() || value.size() < 2 || value.size() > 3 ||
        !std::all_of(value.begin(), value.end(), [](const Json& c) { return c.is_number(); })) {
      Fail(path, "expected [x, y] or [x, y, z]");
    }
    const Vec3 p{value[0].get<double>(), value[1].get<double>(),
                 value.size() == 3 ? value[2].get<double>() : 0.0};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      Fail(path, "expected finite numbers");
    }
    return p;
  }
  [[nodiscard]] std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ArraySize(); ++i) out.push_back(At(i).Text());
    return out;
  }

  template <class T, class F>
  [[nodiscard]] T Get(std::string_view key, T fallback, F read) const {
    return Has(key) ? read(At(key)) : fallback;
  }
  [[nodiscard]] Node Required(std::string_view key) const {
    if (!Has(key)) Fail(Child(path, key), "missing");
    return At(key);
  }
};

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

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

bool IsControl(std::string_view name) {
  const auto& controls = TForm72::Controls();
  return std::any_of(controls.begin(), controls.end(),
                     [&](const ControlSpec& c) { return c.name == name && c.handler != nullptr; });
}

std::string ControlName(const Node& n) {
  const std::string name = n.Text();
  if (!IsControl(name)) Fail(n.path, "no control \"" + name + "\" with a handler");
  return name;
}

void ReadHost(const Node& host, sim::HostConfig& config) {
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
          device.papers.push_back({name, OptText(paper, "display", name)});
        }
      }
      config.plotDevices.push_back(std::move(device));
    }
  }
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
    const int call =
        f.Get("call", 1, [](const Node& c) { return static_cast<int>(c.Integer(1, 1 << 30)); });
    sim.FailCall(member, call);
  }
}

// What the building of the drawing needs to know across entities.
struct DrawingIds {
  std::map<std::string, sim::Handle> byId;
};

sim::Geometry ReadGeometry(const Node& e, const std::string& type, const sim::Drawing& drawing) {
  if (type == "line") {
    return sim::LineGeom{e.Required("start").Point(), e.Required("end").Point()};
  }
  if (type == "circle") {
    return sim::CircleGeom{e.Required("center").Point(), e.Required("radius").Number()};
  }
  if (type == "arc") {
    return sim::ArcGeom{e.Required("center").Point(), e.Required("radius").Number(),
                        e.Required("startAngle").Number(), e.Required("endAngle").Number()};
  }
  if (type == "polyline") {
    sim::PolylineGeom g;
    const Node vertices = e.Required("vertices");
    for (std::size_t i = 0; i < vertices.ArraySize(); ++i) {
      const Node v = vertices.At(i);
      if (!v.value.is_array() || v.value.size() != 2) Fail(v.path, "expected [x, y]");
      const Vec3 p = v.Point();
      g.vertices.push_back({p.x, p.y});
    }
    g.closed = OptBool(e, "closed", false);
    g.elevation = OptNumber(e, "elevation", 0);
    return g;
  }
  if (type == "text") {
    return sim::TextGeom{OptPoint(e, "position", {}), OptText(e, "text", ""),
                         OptNumber(e, "height", 2.5)};
  }
  if (type == "attdef") {
    return sim::AttdefGeom{OptPoint(e, "position", {}),   e.Required("tag").Text(),
                           OptText(e, "prompt", ""),      OptText(e, "text", ""),
                           OptBool(e, "constant", false), OptNumber(e, "height", 2.5)};
  }
  if (type == "insert") {
    sim::InsertGeom g;
    const Node block = e.Required("block");
    g.block = block.Text();
    if (!drawing.FindBlock(g.block)) Fail(block.path, "no block \"" + g.block + "\" in blocks");
    g.at = OptPoint(e, "at", {});
    if (e.Has("scale")) {
      const Node s = e.At("scale");
      if (s.value.is_number()) {
        g.sx = g.sy = g.sz = s.Number();
      } else {
        if (!s.value.is_array() || s.value.size() < 2 || s.value.size() > 3) {
          Fail(s.path, "expected a number, [sx, sy] or [sx, sy, sz]");
        }
        const Vec3 v = s.Point();
        g.sx = v.x;
        g.sy = v.y;
        g.sz = s.value.size() == 3 ? v.z : 1.0;
      }
    }
    g.rotation = OptNumber(e, "rotation", 0);
    return g;
  }
  Fail(Child(e.path, "type"), "expected one of line, circle, arc, polyline, text, attdef, insert");
}

void ReadEntity(const Node& e, sim::SpaceId space, sim::Drawing& drawing, DrawingIds& ids) {
  const bool modelSpace = space == sim::kModelSpace;
  std::vector<std::string_view> allowed{"type", "layer", "color", "linetype", "visible"};
  if (modelSpace) allowed.push_back("id");
  const std::string type = e.Required("type").Text();
  const std::map<std::string, std::vector<std::string_view>> kFields{
      {"line", {"start", "end"}},
      {"circle", {"center", "radius"}},
      {"arc", {"center", "radius", "startAngle", "endAngle"}},
      {"polyline", {"vertices", "closed", "elevation"}},
      {"text", {"position", "text", "height"}},
      {"attdef", {"position", "tag", "prompt", "text", "constant", "height"}},
      {"insert", {"block", "at", "scale", "rotation"}},
  };
  if (const auto it = kFields.find(type); it != kFields.end()) {
    allowed.insert(allowed.end(), it->second.begin(), it->second.end());
  }
  if (!e.value.is_object()) Fail(e.path, "expected an object");
  for (const auto& item : e.value.items()) {
    if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
      Fail(Child(e.path, item.key()), "unknown field");
    }
  }

  sim::Geometry geom = ReadGeometry(e, type, drawing);
  const std::string layer = OptText(e, "layer", "0");
  if (drawing.FindLayer(layer) == nullptr) {
    Fail(Child(e.path, "layer"), "layer \"" + layer + "\" is not in layers");
  }
  const sim::EntityId id = drawing.Add(space, std::move(geom), layer);
  sim::Entity& props = drawing.props(id);
  if (e.Has("color")) props.color = e.At("color").Int32();
  props.linetype = OptText(e, "linetype", props.linetype);
  props.visible = OptBool(e, "visible", props.visible);
  if (e.Has("id")) {
    const Node name = e.At("id");
    props.id = name.Text();
    if (!ids.byId.emplace(props.id, props.handle).second) {
      Fail(name.path, "the id \"" + props.id + "\" is given twice");
    }
  }
}

// A block that holds a reference to itself, directly or through others, has no extent and would
// never finish exploding: refused.
void CheckBlockCycles(const Node& blocks) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>>
      uses;  // name -> (block, path)
  std::vector<std::string> names;
  auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
  };
  for (std::size_t i = 0; i < blocks.ArraySize(); ++i) {
    const Node b = blocks.At(i);
    const std::string name = upper(b.At("name").Text());
    names.push_back(name);
    if (!b.Has("entities")) continue;
    const Node entities = b.At("entities");
    for (std::size_t j = 0; j < entities.ArraySize(); ++j) {
      const Node e = entities.At(j);
      if (e.value.is_object() && e.value.value("type", "") == "insert" && e.Has("block") &&
          e.value["block"].is_string()) {
        uses[name].emplace_back(upper(e.value["block"].get<std::string>()), Child(e.path, "block"));
      }
    }
  }
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::function<void(const std::string&)> visit = [&](const std::string& name) {
    state[name] = 1;
    for (const auto& [used, path] : uses[name]) {
      if (state[used] == 1) Fail(path, "block \"" + used + "\" would contain itself");
      if (state[used] == 0) visit(used);
    }
    state[name] = 2;
  };
  for (const std::string& name : names) {
    if (state[name] == 0) visit(name);
  }
}

// A file name the scenario gives, taken from the scenario's folder unless absolute.
std::filesystem::path FilePath(const Node& n, const std::filesystem::path& baseDir) {
  const std::string name = n.Text();
  if (name.empty()) Fail(n.path, "expected a file name");
  return baseDir / name;
}

// The drawing: the file's content first, then what the scenario adds on top of it. Returns what
// the reader reported about the file, which writing the drawing back needs.
std::optional<sim::DxfReport> ReadDrawing(const Node& drawing, const std::filesystem::path& baseDir,
                                          sim::SimHost& host, DrawingIds& ids) {
  sim::Drawing& d = host.drawing();
  std::optional<sim::DxfReport> report;
  std::vector<std::string> fileBlocks;
  if (drawing.Has("file")) {
    const Node file = drawing.At("file");
    const std::filesystem::path path = FilePath(file, baseDir);
    try {
      report = sim::ReadDxf(path.string(), d);
    } catch (const std::exception& e) {
      Fail(file.path, e.what());
    }
    for (sim::SpaceId s = 1; s < d.spaceCount(); ++s) fileBlocks.push_back(d.space(s).name);
  }
  if (drawing.Has("layers")) {
    const Node layers = drawing.At("layers");
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < layers.ArraySize(); ++i) {
      const Node l = layers.At(i);
      l.Object({"name", "on", "frozen"});
      const Node nameNode = l.Required("name");
      const std::string name = nameNode.Text();
      if (name.empty()) Fail(nameNode.path, "a layer needs a name");
      for (const std::string& s : seen) {
        if (SameName(s, name)) Fail(nameNode.path, "the layer \"" + name + "\" is given twice");
      }
      seen.push_back(name);
      sim::Layer& layer = d.AddLayer(name);
      // A layer the file already has keeps its flags unless the scenario gives them.
      layer.on = OptBool(l, "on", layer.on);
      layer.frozen = OptBool(l, "frozen", layer.frozen);
    }
  }
  if (drawing.Has("blocks")) {
    const Node blocks = drawing.At("blocks");
    // Names first, so that blocks may refer to each other in any order.
    std::vector<sim::SpaceId> spaces;
    for (std::size_t i = 0; i < blocks.ArraySize(); ++i) {
      const Node b = blocks.At(i);
      b.Object({"name", "base", "entities"});
      const Node nameNode = b.Required("name");
      const std::string name = nameNode.Text();
      if (name.empty() || name.front() == '*') Fail(nameNode.path, "not a block name");
      if (std::any_of(fileBlocks.begin(), fileBlocks.end(),
                      [&](const std::string& f) { return SameName(f, name); })) {
        Fail(nameNode.path, "the block \"" + name + "\" is already defined by drawing.file");
      }
      if (d.FindBlock(name)) Fail(nameNode.path, "the block \"" + name + "\" is given twice");
      spaces.push_back(d.AddBlock(name, OptPoint(b, "base", {})));
    }
    CheckBlockCycles(blocks);
    for (std::size_t i = 0; i < blocks.ArraySize(); ++i) {
      const Node b = blocks.At(i);
      if (!b.Has("entities")) continue;
      const Node entities = b.At("entities");
      for (std::size_t j = 0; j < entities.ArraySize(); ++j) {
        ReadEntity(entities.At(j), spaces[i], d, ids);
      }
    }
  }
  if (drawing.Has("entities")) {
    const Node entities = drawing.At("entities");
    for (std::size_t i = 0; i < entities.ArraySize(); ++i) {
      ReadEntity(entities.At(i), sim::kModelSpace, d, ids);
    }
  }
  return report;
}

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

// An entity id, or {"handle": "2A"}.
sim::Handle HandleOf(const Node& n, const DrawingIds& ids) {
  if (n.value.is_object()) return HandleOfObject(n);
  if (!n.value.is_string()) Fail(n.path, "expected an entity id or {\"handle\": \"2A\"}");
  return HandleOfId(n, ids);
}

std::vector<sim::Answer> ReadUser(const Node& user, const DrawingIds& ids) {
  std::vector<sim::Answer> answers;
  for (std::size_t i = 0; i < user.ArraySize(); ++i) {
    const Node a = user.At(i);
    a.Object({"pickPoint", "pickCorner", "pickEntity", "select", "fileName", "cancel"});
    if (a.value.size() != 1) {
      Fail(a.path,
           "expected exactly one of pickPoint, pickCorner, pickEntity, select, fileName, cancel");
    }
    const std::string key = a.value.begin().key();
    const Node v = a.At(key);
    if (key == "pickPoint" || key == "pickCorner") {
      answers.emplace_back(sim::PickPoint{v.Point()});
    } else if (key == "pickEntity") {
      if (v.value.is_object()) {
        v.Object({"at", "handle"});
        if (v.value.size() != 1) Fail(v.path, "expected exactly one of at, handle");
        if (v.Has("at")) {
          answers.emplace_back(sim::PickEntityAt{v.At("at").Point()});
        } else {
          answers.emplace_back(sim::PickEntity{HandleOfObject(v)});
        }
      } else if (v.value.is_string()) {
        answers.emplace_back(sim::PickEntity{HandleOfId(v, ids)});
      } else {
        Fail(v.path, "expected an entity id, {\"at\": [x, y]} or {\"handle\": \"2A\"}");
      }
    } else if (key == "select") {
      sim::SelectEntities s;
      for (std::size_t j = 0; j < v.ArraySize(); ++j) s.handles.push_back(HandleOf(v.At(j), ids));
      answers.emplace_back(std::move(s));
    } else if (key == "fileName") {
      answers.emplace_back(sim::ChooseFile{v.Text()});
    } else {
      if (!v.Bool()) Fail(v.path, "expected true");
      answers.emplace_back(sim::Cancel{});
    }
  }
  return answers;
}

// One click of the person: a control's handler, an item chosen or a text typed in ComboBox1.
struct Click {
  enum class Kind { kControl, kCombo, kComboText } kind;
  std::string text;    // control name, item text or typed text
  int itemIndex = -1;  // a combo choice given by position
  std::string path;
  Json given;
};

std::vector<Click> ReadClicks(const Node& clicks) {
  std::vector<Click> out;
  for (std::size_t i = 0; i < clicks.ArraySize(); ++i) {
    const Node c = clicks.At(i);
    Click click{Click::Kind::kControl, {}, -1, c.path, c.value};
    if (c.value.is_string()) {
      click.text = ControlName(c);
    } else {
      c.Object({"combo", "comboText"});
      if (c.value.size() != 1)
        Fail(c.path, "expected a control name, {\"combo\": ...} or {\"comboText\": ...}");
      if (c.Has("combo")) {
        const Node v = c.At("combo");
        click.kind = Click::Kind::kCombo;
        if (v.value.is_number_integer()) {
          click.itemIndex = static_cast<int>(v.Integer(0, 1 << 30));
        } else {
          click.text = v.Text();
        }
      } else {
        click.kind = Click::Kind::kComboText;
        click.text = c.At("comboText").Text();
      }
    }
    out.push_back(std::move(click));
  }
  return out;
}

struct Event {
  std::uint32_t at = 0;
  std::size_t click = 0;
  enum class Kind { kInput, kKeyDown, kKeyUp, kRun, kCloseHost, kDeleteEntity } kind;
  std::string text;
  sim::Handle handle = 0;
};

std::vector<Event> ReadEvents(const Node& events, std::size_t clickCount, const DrawingIds& ids) {
  std::vector<Event> out;
  for (std::size_t i = 0; i < events.ArraySize(); ++i) {
    const Node e = events.At(i);
    e.Object({"at", "click", "input", "keyDown", "keyUp", "run", "closeHost", "deleteEntity"});
    Event ev{};
    ev.at = static_cast<std::uint32_t>(e.Required("at").Integer(0, 1LL << 31));
    if (e.Has("click")) {
      const Node c = e.At("click");
      const auto last = static_cast<std::int64_t>(clickCount) - 1;
      if (clickCount == 0) Fail(c.path, "there are no clicks");
      ev.click = static_cast<std::size_t>(c.Integer(0, last));
    } else if (clickCount == 0) {
      Fail(e.path, "there are no clicks");
    }
    const std::size_t actions = e.value.size() - 1 - (e.Has("click") ? 1 : 0);
    if (actions != 1) {
      Fail(e.path, "expected exactly one of input, keyDown, keyUp, run, closeHost, deleteEntity");
    }
    if (e.Has("input")) {
      ev.kind = Event::Kind::kInput;
      ev.text = e.At("input").Text();
    } else if (e.Has("keyDown") || e.Has("keyUp")) {
      const bool down = e.Has("keyDown");
      const Node k = e.At(down ? "keyDown" : "keyUp");
      if (k.Text() != "Escape") Fail(k.path, "expected \"Escape\"");
      ev.kind = down ? Event::Kind::kKeyDown : Event::Kind::kKeyUp;
    } else if (e.Has("run")) {
      ev.kind = Event::Kind::kRun;
      ev.text = ControlName(e.At("run"));
    } else if (e.Has("closeHost")) {
      if (!e.At("closeHost").Bool()) Fail(Child(e.path, "closeHost"), "expected true");
      ev.kind = Event::Kind::kCloseHost;
    } else {
      ev.kind = Event::Kind::kDeleteEntity;
      ev.handle = HandleOf(e.At("deleteEntity"), ids);
    }
    out.push_back(std::move(ev));
  }
  // Events of one click fire in time order; those of equal time in the order given.
  std::stable_sort(out.begin(), out.end(),
                   [](const Event& a, const Event& b) { return a.at < b.at; });
  return out;
}

// ---- Writing what happened. ----

Json Coords(const Vec3& p) { return Json::array({p.x, p.y, p.z}); }

Json VariantJson(const Variant& v) {
  switch (v.type()) {
    case VarType::kEmpty:
    case VarType::kMissing:
      return nullptr;
    case VarType::kBool:
      return v.ToBool();
    case VarType::kInt16:
    case VarType::kInt32:
      return v.ToInt32();
    case VarType::kDouble:
      return v.ToDouble();
    case VarType::kText:
      return v.ToText();
    case VarType::kDispatch:
      return "(object)";
    default:
      break;
  }
  if (v.IsArray()) {
    Json out = Json::array();
    for (const Variant& e : v.Array().elements) out.push_back(VariantJson(e));
    return out;
  }
  return nullptr;
}

Json EntityJson(const sim::Entity& e) {
  Json j;
  j["handle"] = sim::HandleText(e.handle);
  if (!e.id.empty()) j["id"] = e.id;
  std::visit(
      [&j](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, sim::LineGeom>) {
          j["type"] = "line";
          j["start"] = Coords(g.start);
          j["end"] = Coords(g.end);
        } else if constexpr (std::is_same_v<G, sim::CircleGeom>) {
          j["type"] = "circle";
          j["center"] = Coords(g.center);
          j["radius"] = g.radius;
        } else if constexpr (std::is_same_v<G, sim::ArcGeom>) {
          j["type"] = "arc";
          j["center"] = Coords(g.center);
          j["radius"] = g.radius;
          j["startAngle"] = g.startAngle;
          j["endAngle"] = g.endAngle;
        } else if constexpr (std::is_same_v<G, sim::PolylineGeom>) {
          j["type"] = "polyline";
          Json vertices = Json::array();
          for (const sim::Vec2& v : g.vertices) vertices.push_back(Coords({v.x, v.y, g.elevation}));
          j["vertices"] = std::move(vertices);
          j["closed"] = g.closed;
        } else if constexpr (std::is_same_v<G, sim::TextGeom>) {
          j["type"] = "text";
          j["position"] = Coords(g.position);
          j["text"] = g.text;
          j["height"] = g.height;
        } else if constexpr (std::is_same_v<G, sim::AttdefGeom>) {
          j["type"] = "attdef";
          j["position"] = Coords(g.position);
          j["tag"] = g.tag;
          j["prompt"] = g.prompt;
          j["text"] = g.defaultText;
          j["constant"] = g.constant;
          j["height"] = g.height;
        } else if constexpr (std::is_same_v<G, sim::InsertGeom>) {
          j["type"] = "insert";
          j["block"] = g.block;
          j["at"] = Coords(g.at);
          j["scale"] = Json::array({g.sx, g.sy, g.sz});
          j["rotation"] = g.rotation;
        }
      },
      e.geom);
  j["layer"] = e.layer;
  j["color"] = e.color;
  j["linetype"] = e.linetype;
  j["visible"] = e.visible;
  return j;
}

template <class T>
std::vector<T> Since(const std::vector<T>& all, std::size_t from) {
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

// ---- Running it. ----

class Session {
 public:
  Session(std::unique_ptr<sim::SimHost> host, std::vector<Click> clicks, std::vector<Event> events)
      : host_(std::move(host)),
        form_(host_->services()),
        clicks_(std::move(clicks)),
        events_(std::move(events)) {
    form_.onWindowStateChange = [this](TWindowState s) {
      windowStates_.push_back(s == TWindowState::kMinimised ? "minimised" : "normal");
    };
    // A second handler clicked while one waits runs when the waiting one processes messages.
    host_->onProcessMessages = [this] { RunPendingClicks(); };
  }

  [[nodiscard]] sim::Drawing& drawing() { return host_->drawing(); }

  Json Run(bool spreadsheet) {
    Json steps = Json::array();
    for (std::size_t i = 0; i < clicks_.size(); ++i) steps.push_back(RunClick(i));
    Json out;
    out["steps"] = std::move(steps);
    Json zooms = Json::array();
    for (const auto& [a, b] : host_->zoomWindows())
      zooms.push_back(Json::array({Coords(a), Coords(b)}));
    out["host"] = {{"windowState", host_->windowState()},
                   {"foreground", host_->foreground()},
                   {"zoomWindows", std::move(zooms)}};
    Json settings = Json::array();
    for (const sim::LayoutSetting& s : host_->layoutSettings()) {
      Json row = Json::array({s.member});
      for (const Variant& v : s.values) row.push_back(VariantJson(v));
      settings.push_back(std::move(row));
    }
    out["layout"] = {{"settings", std::move(settings)}, {"previews", host_->previews()}};
    if (spreadsheet || host_->spreadsheetRunning() || !host_->spreadsheetCells().empty()) {
      Json cells = Json::object();
      for (const auto& [cell, value] : host_->spreadsheetCells()) cells[cell] = value;
      out["spreadsheet"] = {{"cells", std::move(cells)}};
    }
    Json entities = Json::array();
    const sim::Drawing& d = host_->drawing();
    for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
      const sim::Entity& e = d.entity(id);
      if (!e.erased) entities.push_back(EntityJson(e));
    }
    out["drawing"] = {{"entities", std::move(entities)}};
    return out;
  }

 private:
  void Apply(const Event& e) {
    switch (e.kind) {
      case Event::Kind::kInput:
        host_->TypeCommandInput(e.text);
        break;
      case Event::Kind::kKeyDown:
        host_->SetEscape(true);
        break;
      case Event::Kind::kKeyUp:
        host_->SetEscape(false);
        break;
      case Event::Kind::kRun:
        pendingClicks_.push_back(e.text);
        break;
      case Event::Kind::kCloseHost:
        host_->CloseHost();
        break;
      case Event::Kind::kDeleteEntity:
        host_->DeleteEntity(e.handle);
        break;
    }
  }

  void RunPendingClicks() {
    while (!pendingClicks_.empty()) {
      const std::string name = pendingClicks_.front();
      pendingClicks_.erase(pendingClicks_.begin());
      Guarded([&] { form_.Click(name); });
    }
  }

  // A failure that a handler lets through is what the framework would show; it is recorded.
  template <class F>
  void Guarded(F f) {
    try {
      f();
    } catch (const ScenarioError&) {
      throw;
    } catch (const std::exception& e) {
      failures_.push_back(e.what());
    }
  }

  Json RunClick(std::size_t index) {
    const Click& click = clicks_[index];
    const std::size_t messages = host_->hostMessages().size();
    const std::size_t boxes = host_->messageBoxes().size();
    const std::size_t commands = host_->commandsSent().size();
    const std::size_t launches = host_->launched().size();
    windowStates_.clear();
    failures_.clear();
    host_->ResetCalls();
    const std::uint32_t start = host_->now();

    // The click's timed input; what its handler did not wait for happens right after it.
    std::vector<std::pair<const Event*, std::shared_ptr<bool>>> due;
    for (const Event& e : events_) {
      if (e.click != index) continue;
      auto fired = std::make_shared<bool>(false);
      due.emplace_back(&e, fired);
      host_->At(e.at, [this, &e, fired] {
        if (*fired) return;
        *fired = true;
        Apply(e);
      });
    }

    Guarded([&] {
      switch (click.kind) {
        case Click::Kind::kControl:
          form_.Click(click.text);
          break;
        case Click::Kind::kCombo: {
          const auto& items = form_.ComboBox1.Items();
          int i = click.itemIndex;
          if (i < 0) {
            const auto it = std::find(items.begin(), items.end(), click.text);
            if (it == items.end()) {
              Fail(Child(click.path, "combo"), "ComboBox1 has no item \"" + click.text + "\"");
            }
            i = static_cast<int>(it - items.begin());
          } else if (i >= static_cast<int>(items.size())) {
            Fail(Child(click.path, "combo"),
                 "ComboBox1 has " + std::to_string(items.size()) + " items");
          }
          form_.ComboBox1.Choose(i);
          break;
        }
        case Click::Kind::kComboText:
          form_.ComboBox1.Type(click.text);
          break;
      }
    });
    const std::uint32_t elapsed = host_->now() - start;
    for (auto& [e, fired] : due) {
      if (*fired) continue;
      *fired = true;
      Apply(*e);
    }
    RunPendingClicks();

    Json step;
    step["click"] = click.given;
    step["memo"] = form_.Memo1.Lines();
    step["hostMessages"] = Since(host_->hostMessages(), messages);
    step["messageBoxes"] = Since(host_->messageBoxes(), boxes);
    step["windowStates"] = windowStates_;
    step["commandsSent"] = Since(host_->commandsSent(), commands);
    Json launched = Json::array();
    for (const sim::Launch& l : Since(host_->launched(), launches)) {
      launched.push_back(Json::array({l.verb, l.program, l.args, l.dir, l.show}));
    }
    step["launched"] = std::move(launched);
    step["combo"] = {{"items", form_.ComboBox1.Items()},
                     {"index", form_.ComboBox1.ItemIndex()},
                     {"text", form_.ComboBox1.Text()}};
    Json calls = Json::object();
    for (const auto& [member, count] : host_->calls()) calls[member] = count;
    step["calls"] = std::move(calls);
    step["elapsedMs"] = elapsed;
    if (!failures_.empty()) step["failures"] = failures_;
    return step;
  }

  std::unique_ptr<sim::SimHost> host_;
  TForm72 form_;
  std::vector<Click> clicks_;
  std::vector<Event> events_;
  std::vector<std::string> windowStates_;
  std::vector<std::string> failures_;
  std::vector<std::string> pendingClicks_;
};

}  // namespace

Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir) {
  const Node root{scenario, ""};
  root.Object({"host", "spreadsheet", "drawing", "user", "clicks", "events", "output"});

  sim::HostConfig config;
  if (root.Has("host")) ReadHost(root.At("host"), config);
  if (root.Has("drawing")) {
    const Node drawing = root.At("drawing");
    drawing.Object({"fullName", "open", "file", "layers", "blocks", "entities"});
    config.fullName = OptText(drawing, "fullName", config.fullName);
    config.documentOpen = OptBool(drawing, "open", config.documentOpen);
  }
  auto host = std::make_unique<sim::SimHost>(config);
  if (root.Has("host")) ReadFaults(root.At("host"), *host);

  bool spreadsheet = false;
  if (root.Has("spreadsheet")) {
    const Node s = root.At("spreadsheet");
    s.Object({"running", "caption"});
    const std::string caption = OptText(s, "caption", "Book1");
    if (OptBool(s, "running", true)) {
      host->StartSpreadsheet(caption);
      spreadsheet = true;
    }
  }

  // Where the drawing goes after the clicks; checked before anything runs.
  std::optional<std::filesystem::path> outputDrawing;
  if (root.Has("output")) {
    const Node output = root.At("output");
    output.Object({"drawing"});
    if (output.Has("drawing")) outputDrawing = FilePath(output.At("drawing"), baseDir);
  }

  DrawingIds ids;
  std::optional<sim::DxfReport> report;
  if (root.Has("drawing")) report = ReadDrawing(root.At("drawing"), baseDir, *host, ids);
  if (root.Has("user")) {
    for (sim::Answer& a : ReadUser(root.At("user"), ids)) host->script().Push(std::move(a));
  }
  std::vector<Click> clicks;
  if (root.Has("clicks")) clicks = ReadClicks(root.At("clicks"));
  std::vector<Event> events;
  if (root.Has("events")) events = ReadEvents(root.At("events"), clicks.size(), ids);

  Session session(std::move(host), std::move(clicks), std::move(events));
  Json out = session.Run(spreadsheet);
  if (report) out["warnings"] = report->warnings;
  if (outputDrawing) {
    // What the file read kept aside (entities the host does not model) is written back with it.
    // A write that fails leaves whatever was at the path as it was.
    try {
      sim::WriteDxf(session.drawing(), outputDrawing->string(),
                    report ? *report : sim::DxfReport{});
    } catch (const std::exception& e) {
      Fail("output.drawing", e.what());
    }
    out["drawingFile"] = outputDrawing->string();
  }
  return out;
}

Json RunScenarioFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(file.string() + ": cannot be read");
  Json scenario;
  try {
    scenario = Json::parse(in);
  } catch (const Json::exception& e) {
    // Not only syntax: a number beyond a double's range (1e400) is refused while parsing too.
    throw ScenarioError(file.string() + ": not valid JSON (" + e.what() + ")");
  }
  return RunScenario(scenario, file.parent_path());
}

int ReplayMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 2) {
    err << "usage: kestrel-replay SCENARIO.json\n";
    return 2;
  }
  try {
    // Texts from the host that are not valid UTF-8 are shown with replacement characters.
    out << RunScenarioFile(argv[1]).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
  } catch (const ScenarioError& e) {
    err << e.what() << '\n';
    return 2;
  }
}

}  // namespace kestrel::replay
