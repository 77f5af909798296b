// Reading the scenario's drawing: the file, then the layers, blocks and entities given on top of
// it.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "sim/scenario/scenario_read.h"

namespace kestrel::scenario {

namespace {

// Builds the shape for one entity type from its fields. An insert is looked up in the drawing, so
// the block names must be in it before this runs. A type that matches no branch reaches the Fail
// at the end, which must not return.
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
      // A vertex has exactly two coordinates; the height is given once for the whole polyline, as
      // its elevation.
      if (!v.value.is_array() || v.value.size() != 2) Fail(v.path, "expected [x, y]");
      const Vec3 p = v.Point();
      g.vertices.push_back({p.x, p.y});
    }
    g.closed = OptBool(e, "closed", false);
    g.elevation = OptNumber(e, "elevation", 0);
    if (e.Has("bulges")) {
      const Node bulges = e.At("bulges");
      if (!bulges.value.is_array() || bulges.value.size() != g.vertices.size()) {
        Fail(bulges.path, "expected one bulge for every vertex");
      }
      for (std::size_t i = 0; i < bulges.ArraySize(); ++i)
        g.bulges().push_back(bulges.At(i).Number());
      // Bulges that are all zero describe straight segments, so they are dropped and the polyline
      // equals one given without bulges: [0, 0, 0] is cleared, while [0, 1, 0] is kept whole, one
      // value per vertex.
      if (std::all_of(g.bulges().begin(), g.bulges().end(), [](double b) { return b == 0; })) {
        g.bulges().clear();
      }
    }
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
    if (!drawing.FindBlock(g.block))
      Fail(block.path, "no block \"" + g.block.str() + "\" in blocks");
    g.at = OptPoint(e, "at", {});
    if (e.Has("scale")) {
      const Node s = e.At("scale");
      // A single number scales all three axes, so 2 gives 2, 2, 2. A pair leaves Z unscaled: [2,
      // 3] gives 2, 3, 1.
      if (s.value.is_number()) {
        g.sx() = g.sy() = g.sz() = s.Number();
      } else {
        if (!s.value.is_array() || s.value.size() < 2 || s.value.size() > 3) {
          Fail(s.path, "expected a number, [sx, sy] or [sx, sy, sz]");
        }
        const Vec3 v = s.Point();
        g.sx() = v.x;
        g.sy() = v.y;
        g.sz() = s.value.size() == 3 ? v.z : 1.0;
      }
    }
    g.rotation() = OptNumber(e, "rotation", 0);
    // An array of references: columns along its X axis, rows along its Y axis.
    for (const auto& [key, count] :
         {std::pair{"columns", &g.columns()}, std::pair{"rows", &g.rows()}}) {
      // A count that is not given keeps the value a new InsertGeom has.
      if (!e.Has(key)) continue;
      const Node n = e.At(key);
      const std::int32_t v = n.Int32();
      // The range is checked while the value is still signed; cast to unsigned first, -1 would
      // become 4294967295.
      if (v < 1 || v > 1000) Fail(n.path, "expected a whole number from 1 to 1000");
      *count = static_cast<std::uint32_t>(v);
    }
    g.columnSpacing() = OptNumber(e, "columnSpacing", 0);
    g.rowSpacing() = OptNumber(e, "rowSpacing", 0);
    return g;
  }
  Fail(Child(e.path, "type"), "expected one of line, circle, arc, polyline, text, attdef, insert");
}

// Reads one entity into a space. The field names, the geometry and the layer are all checked
// before Add, so an entity refused for one of these never enters the drawing; the optional
// properties are then set on the entity that was added.
void ReadEntity(const Node& e, sim::SpaceId space, sim::Drawing& drawing, DrawingIds& ids) {
  const bool modelSpace = space == sim::kModelSpace;
  std::vector<std::string_view> allowed{"type", "layer", "color", "linetype", "visible"};
  // Entities inside a block may not carry an id, so an id names a single model-space entity.
  if (modelSpace) allowed.push_back("id");
  const std::string type = e.Required("type").Text();
  const std::map<std::string, std::vector<std::string_view>> kFields{
      {"line", {"start", "end"}},
      {"circle", {"center", "radius"}},
      {"arc", {"center", "radius", "startAngle", "endAngle"}},
      {"polyline", {"vertices", "closed", "elevation", "bulges"}},
      {"text", {"position", "text", "height"}},
      {"attdef", {"position", "tag", "prompt", "text", "constant", "height"}},
      {"insert",
       {"block", "at", "scale", "rotation", "columns", "rows", "columnSpacing", "rowSpacing"}},
  };
  // A type missing from the table adds no fields here; ReadGeometry is what refuses it by name.
  if (const auto it = kFields.find(type); it != kFields.end()) {
    allowed.insert(allowed.end(), it->second.begin(), it->second.end());
  }
  e.Object(allowed.begin(), allowed.end());

  sim::Geometry geom = ReadGeometry(e, type, drawing);
  const std::string layer = OptText(e, "layer", "0");
  if (drawing.FindLayer(layer) == nullptr) {
    Fail(Child(e.path, "layer"), "layer \"" + layer + "\" is not in layers");
  }
  const sim::EntityId id = drawing.Add(space, std::move(geom), layer);
  sim::Entity& props = drawing.props(id);
  if (e.Has("color")) props.color = e.At("color").Int32();
  // The default is the value the entity got from Add, so a field left out changes nothing.
  props.linetype = OptText(e, "linetype", props.linetype);
  props.visible = OptBool(e, "visible", props.visible);
  if (e.Has("id")) {
    const Node name = e.At("id");
    props.id = name.Text();
    // emplace leaves an existing entry alone and returns false, which is how a second use of the
    // same id is noticed.
    if (!ids.byId.emplace(props.id, props.handle).second) {
      Fail(name.path, "the id \"" + props.id.str() + "\" is given twice");
    }
  }
}

// A block that holds a reference to itself, directly or through others, has no extent and would
// never finish exploding: refused.
void CheckBlockCycles(const Node& blocks) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>>
      uses;  // name -> (block, path)
  std::vector<std::string> names;
  for (std::size_t i = 0; i < blocks.ArraySize(); ++i) {
    const Node b = blocks.At(i);
    // Names and references are both upper-cased, so "Door" and "DOOR" are one block in this graph.
    const std::string name = AsciiUpperCase(b.At("name").Text());
    names.push_back(name);
    if (!b.Has("entities")) continue;
    const Node entities = b.At("entities");
    for (std::size_t j = 0; j < entities.ArraySize(); ++j) {
      const Node e = entities.At(j);
      // Only well-typed references count here; the entity itself is checked field by field
      // when it is read.
      if (e.value.is_object() && e.Has("type") && e.value["type"] == "insert" && e.Has("block") &&
          e.value["block"].is_string()) {
        uses[name].emplace_back(AsciiUpperCase(e.value["block"].get<std::string>()),
                                Child(e.path, "block"));
      }
    }
  }
  // Depth first with a stack of its own: a chain of many blocks each using the next is as deep.
  std::map<std::string, int> state;                        // 1 visiting, 2 done
  std::vector<std::pair<std::string, std::size_t>> stack;  // a block, and the next use to follow
  for (const std::string& root : names) {
    // A root already reached through an earlier block is done; the lookup gives 0 for a name not
    // yet seen.
    if (state[root] != 0) continue;
    state[root] = 1;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      // These references point into the stack, and the emplace_back below may move its storage.
      // That works because next is advanced before the push and neither is used after it. The list
      // in uses stays put, as a map does not move its values.
      auto& [name, next] = stack.back();
      const auto& used = uses[name];
      // All uses were followed without meeting this block again, so it is marked done and later
      // references to it are skipped.
      if (next == used.size()) {
        state[name] = 2;
        stack.pop_back();
        continue;
      }
      const auto& [block, path] = used[next++];
      // State 1 means the block is on the path being followed. If A uses B and B uses A, A and
      // then B are marked 1, and B's reference to A fails here, reported at the path of that
      // reference. A block that uses itself fails on its own first visit.
      if (state[block] == 1) Fail(path, "block \"" + block + "\" would contain itself");
      // A name that is not in this list, such as a block from the file, has no uses recorded and
      // is popped at once as a leaf.
      if (state[block] == 0) {
        state[block] = 1;
        stack.emplace_back(block, 0);
      }
    }
  }
}

}  // namespace

// Fills the host's drawing in an order that later steps rely on: the file, then layers, then
// blocks, then model-space entities, since an entity must name a layer and an insert a block that
// are already there. The ids given to entities are collected in ids. The result is empty when the
// scenario names no file.
std::optional<sim::DxfReport> ReadDrawing(const Node& drawing, const std::filesystem::path& baseDir,
                                          sim::SimHost& host, DrawingIds& ids) {
  sim::Drawing& d = host.drawing();
  std::optional<sim::DxfReport> report;
  std::vector<std::string> fileBlocks;
  if (drawing.Has("file")) {
    const Node file = drawing.At("file");
    const std::filesystem::path path = FilePath(file, baseDir);
    report = ReadDrawingFile(file, path, d);
    // Taken before the scenario adds its own blocks, so that a clash with the file can be told
    // from a name given twice in the scenario.
    for (sim::SpaceId s = 1; s < d.spaceCount(); ++s) fileBlocks.push_back(d.space(s).name);
  }
  if (drawing.Has("layers")) {
    const Node layers = drawing.At("layers");
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < layers.ArraySize(); ++i) {
      const Node l = layers.At(i);
      l.Object({"name", "on", "frozen", "locked"});
      const Node nameNode = l.Required("name");
      const std::string name = nameNode.Text();
      if (name.empty()) Fail(nameNode.path, "a layer needs a name");
      // Only the scenario's own list is compared here, so naming a layer that the file has is
      // allowed, while "Walls" and "WALLS" in one list are refused.
      for (const std::string& s : seen) {
        if (sim::EqualsIgnoreAsciiCase(s, name))
          Fail(nameNode.path, "the layer \"" + name + "\" is given twice");
      }
      seen.push_back(name);
      sim::Layer& layer = d.AddLayer(name);
      // A layer the file already has keeps its flags unless the scenario gives them.
      layer.on = OptBool(l, "on", layer.on);
      layer.frozen = OptBool(l, "frozen", layer.frozen);
      layer.locked = OptBool(l, "locked", layer.locked);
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
      // Names that start with an asterisk are reserved in DXF for spaces and anonymous blocks,
      // such as *Model_Space.
      if (name.empty() || name.front() == '*') Fail(nameNode.path, "not a block name");
      // This comes before the FindBlock test, which would find the file's blocks too and report
      // them as given twice.
      if (std::any_of(fileBlocks.begin(), fileBlocks.end(),
                      [&](const std::string& f) { return sim::EqualsIgnoreAsciiCase(f, name); })) {
        Fail(nameNode.path, "the block \"" + name + "\" is already defined by drawing.file");
      }
      if (d.FindBlock(name)) Fail(nameNode.path, "the block \"" + name + "\" is given twice");
      // Each pass either adds one space or fails, so spaces[i] belongs to blocks.At(i) in the
      // second loop.
      spaces.push_back(d.AddBlock(name, OptPoint(b, "base", {})));
    }
    // Runs once every name has been checked, because it reads the names without checking them, and
    // before any block receives its entities.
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
      // Read last, so these may insert any block defined above, whether from the file or the
      // scenario.
      ReadEntity(entities.At(i), sim::kModelSpace, d, ids);
    }
  }
  return report;
}

}  // namespace kestrel::scenario
