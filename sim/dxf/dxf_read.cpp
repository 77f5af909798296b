// Reading DXF into the drawing, in one pass over the text: every pair is checked as it is read
// (sim/dxf/dxf_pairs.h) and the text is walked object by object (an object runs from one group
// code 0 to the next). The objects the host models become entities; everything else is kept
// aside as it is. A file that turns out unreadable halfway takes back what it added, so the
// drawing is left as it was.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/angles.h"
#include "platform/ascii.h"
#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/dxf/dxf_pairs.h"

namespace kestrel::sim {
namespace {

using dxf::Pair;
using dxf::Trim;

// Beyond this a coordinate, size or angle is taken as corrupt: the geometry kernel squares
// coordinates, and 1e15 squared still leaves room for sums.
constexpr double kMaxMagnitude = 1e15;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr std::size_t kMaxDashes = 64;
constexpr int kMaxDropWarnings = 20;
// Entities whose handle another object took first hold one from here until the file's last
// handle is known; a file's own handle this high counts as taken.
constexpr Handle kProvisionalHandle = Handle{1} << 62;
// After this many objects of ENTITIES the store is made room for the rest of the file.
constexpr std::size_t kEstimateAfter = 1024;

// The first value of a code within an object's own pairs (up to its next group 0).
const Pair* Find(std::span<const Pair> obj, int code) {
  for (std::size_t i = 0; i < obj.size(); ++i) {
    if (i > 0 && obj[i].code == 0) break;
    if (obj[i].code == 101) break;  // an embedded object follows
    if (obj[i].code == code) return &obj[i];
  }
  return nullptr;
}

std::string_view TextOf(std::span<const Pair> obj, int code, std::string_view fallback = "") {
  const Pair* p = Find(obj, code);
  return p ? p->value : fallback;
}

// A number's value as the checker parsed it; a code that holds text is parsed here.
double Real(const Pair& p, double fallback = 0) {
  if (dxf::TypeOf(p.code) == dxf::ValueType::kReal) return p.real;
  return dxf::ParseReal(p.value).value_or(fallback);
}

std::int64_t Int(const Pair& p, std::int64_t fallback) {
  if (dxf::TypeOf(p.code) == dxf::ValueType::kInt) return p.integer;
  return dxf::ParseInt(p.value).value_or(fallback);
}

double RealOf(std::span<const Pair> obj, int code, double fallback) {
  const Pair* p = Find(obj, code);
  return p ? Real(*p, fallback) : fallback;
}

std::int64_t IntOf(std::span<const Pair> obj, int code, std::int64_t fallback) {
  const Pair* p = Find(obj, code);
  return p ? Int(*p, fallback) : fallback;
}

// Radians in [0, 2π).
double NormalizeAngle(double radians) {
  double a = std::fmod(radians, kTwoPi);
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi) a = 0;
  return a;
}

std::string NormalizeLinetype(std::string name) {
  const std::string u = AsciiUpperCase(name);
  if (u.empty() || u == "BYLAYER") return "ByLayer";
  if (u == "BYBLOCK") return "ByBlock";
  return name;
}

bool IsHandleCode(int code) {
  return code == 5 || code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399) ||
         (code >= 480 && code <= 481);
}

// Whether any vertex of a polyline has a bulge, which makes its segment an arc.
// An array of references is modelled up to this many cells a side and in all: each cell is
// measured, intersected and exploded on its own.
constexpr std::int64_t kMaxArraySide = 32767;
constexpr std::int64_t kMaxArrayCells = 1 << 16;

std::int64_t ArrayCells(std::span<const Pair> obj) {
  const std::int64_t cols = std::clamp<std::int64_t>(IntOf(obj, 70, 1), 1, kMaxArraySide);
  const std::int64_t rows = std::clamp<std::int64_t>(IntOf(obj, 71, 1), 1, kMaxArraySide);
  return cols * rows;
}

enum class Plane { kFlat, kMirrored, kTilted };

// The entity's extrusion direction: the usual +Z, -Z (a mirrored copy), or anything else.
Plane PlaneOf(std::span<const Pair> obj) {
  const double x = RealOf(obj, 210, 0), y = RealOf(obj, 220, 0), z = RealOf(obj, 230, 1);
  constexpr double kTol = 1e-12;
  if (std::abs(x) > kTol || std::abs(y) > kTol) return Plane::kTilted;
  if (std::abs(z - 1) <= kTol) return Plane::kFlat;
  if (std::abs(z + 1) <= kTol) return Plane::kMirrored;
  return Plane::kTilted;
}

// Coordinates of an entity seen along -Z, in world coordinates.
Vec3 Mirror(Vec3 p) { return {-p.x, p.y, -p.z}; }

// A polyline seen along -Z: mirrored, its arcs turn the other way. Bulges that are all zero
// are no bulges.
void MirrorPolyline(PolylineGeom& g, Plane plane) {
  if (plane == Plane::kMirrored) {
    g.elevation = -g.elevation;
    for (Vec2& v : g.vertices) v.x = -v.x;
    for (double& b : g.bulges) b = -b;
  }
  if (std::all_of(g.bulges.begin(), g.bulges.end(), [](double b) { return b == 0; })) {
    g.bulges.clear();
  }
}

class Reader {
 public:
  Reader(Drawing& d, std::string_view name, std::shared_ptr<DxfSource> source)
      : d_(d), name_(name), source_(std::move(source)) {
    source_->firstEntity = static_cast<EntityId>(d_.entityCount());
    initialSeed_ = d_.handleSeed();
  }

  DxfReport Run(dxf::PairReader& pairs);

 private:
  enum class Section { kNone, kHeader, kTables, kBlocks, kEntities, kOther };
  enum class Target { kNone, kEntity, kKept, kDropped };
  struct Sequence {  // POLYLINE with its VERTEXes, or a reference's ATTRIBs, up to SEQEND
    bool polyline = true;
    std::vector<Pair> pairs;
    std::size_t ownEnd = 0;  // end of the POLYLINE's own pairs
    SpaceId space = kModelSpace;
    bool paper = false;
    int attributes = 0;
    Target target = Target::kNone;
    EntityId entity = 0;
    std::size_t kept = 0;
    std::size_t begin = 0, end = 0;  // bytes of the text up to here
    std::optional<Handle> handle{};
    bool handleTaken = false;
  };

  void Warn(std::uint32_t line, std::string_view what);
  void Drop(std::uint32_t line, std::string_view kind, std::string_view why);
  static std::string Decode(std::string_view raw) { return DecodeDxfText(raw); }
  const std::string& LayerName(std::string_view raw);

  void Object(std::span<const Pair> obj);
  void Header(std::span<const Pair> obj);
  void LayerEntry(std::span<const Pair> obj);
  void LinetypeEntry(std::span<const Pair> obj);
  void Block(std::span<const Pair> obj);
  void EntityObject(std::span<const Pair> obj, std::string_view type, SpaceId space, bool paper);
  // Makes a modelled entity; what it became shows in added_, or in the index returned when it
  // had to be kept aside.
  std::optional<std::size_t> Modelled(std::span<const Pair> obj, std::string_view type,
                                      SpaceId space);
  void Line(std::span<const Pair> obj, SpaceId space);
  void Circle(std::span<const Pair> obj, std::string_view type, SpaceId space, Plane plane);
  void LwPolyline(std::span<const Pair> obj, SpaceId space, Plane plane);
  void Text(std::span<const Pair> obj, SpaceId space, Plane plane);
  void Insert(std::span<const Pair> obj, SpaceId space, Plane plane);
  void Attdef(std::span<const Pair> obj, SpaceId space, Plane plane);
  void Polyline(std::span<const Pair> own, std::span<const Pair> all, SpaceId space, Plane plane);
  EntityId Add(std::span<const Pair> obj, SpaceId space, Geometry g);
  void EndSequence();
  void Ended(Sequence& s);
  void Attributes(std::span<const Pair> sequence, EntityId reference);
  std::size_t Keep(std::span<const Pair> obj, std::string_view kind, SpaceId space, bool paper,
                   bool attributesOf = false);
  bool Usable(std::span<const Pair> obj, std::string_view kind);
  void SetProps(EntityId id, std::span<const Pair> obj);
  EntityId AddEntity(SpaceId space, Geometry g, std::string_view layer);
  void Record(EntityId id, std::span<const Pair> obj, std::size_t begin, std::size_t end);
  void ObjectHandle(std::span<const Pair> obj);
  void Finish();
  // Room for the entities the rest of the file holds, estimated at byte `at` of ENTITIES.
  void Reserve(std::size_t at);

  Drawing& d_;
  std::string name_;
  DxfReport report_;
  std::optional<EntityId> added_;       // what the last object became
  std::set<std::string> filledBlocks_;  // upper-case names whose BLOCK has been read
  // References to blocks not defined yet, by upper-case name: the warning, said at the end if
  // the file never defines them.
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::string>>> undefined_;
  Section section_ = Section::kNone;
  std::optional<SpaceId> block_;
  bool inBlock_ = false, blockPaper_ = false;
  std::optional<Sequence> sequence_;
  int drops_ = 0;
  std::map<std::string, std::string, std::less<>> layerNames_;
  std::optional<Vec3> extMin_, extMax_;
  // References this reader made, named as the file names them: at the end each takes its
  // definition's own spelling, as hosts match block names without regard to case.
  std::vector<EntityId> references_;
  // The text as read, and of the object in hand where it ends and the handle it gives that no
  // object before took.
  std::shared_ptr<DxfSource> source_;
  std::size_t objEnd_ = 0;
  std::optional<Handle> objHandle_;
  bool objHandleTaken_ = false;
  std::unordered_set<Handle> handles_;  // every object's, tables' and entities' alike
  Handle lastHandle_ = 0;
  Handle initialSeed_ = 0;
  std::optional<Handle> handSeed_;
  std::optional<std::pair<std::size_t, std::size_t>> range_;  // of the sequence ending
  // Entities to be given a handle at the end, with the handle another object took first.
  std::vector<std::pair<EntityId, std::optional<Handle>>> rehandle_;
  // Where ENTITIES began and how many objects it has held so far: from the first ones, the
  // rest of the file's size tells how many entities are to come.
  std::size_t entitiesAt_ = 0, entitiesSeen_ = 0;
};

void Reader::Warn(std::uint32_t line, std::string_view what) {
  report_.warnings.push_back(line ? fmt::format("{}, line {}: {}", name_, line, what)
                                  : fmt::format("{}: {}", name_, what));
}

void Reader::Drop(std::uint32_t line, std::string_view kind, std::string_view why) {
  if (++drops_ <= kMaxDropWarnings) Warn(line, fmt::format("{} dropped: {}", kind, why));
}

const std::string& Reader::LayerName(std::string_view raw) {
  auto it = layerNames_.find(raw);
  if (it == layerNames_.end()) {
    std::string name = Decode(Trim(raw));
    it = layerNames_.emplace(std::string(raw), name.empty() ? std::string(1, '0') : std::move(name))
             .first;
  }
  return it->second;
}

// ---- Header and tables ---------------------------------------------------------------------

void Reader::Header(std::span<const Pair> obj) {
  std::string_view variable;
  for (const Pair& p : obj) {
    if (p.code == 9) {
      variable = Trim(p.value);
      continue;
    }
    if (variable == "$ACADVER" && p.code == 1) report_.version = std::string(Trim(p.value));
    if (variable == "$DWGCODEPAGE" && p.code == 3) report_.codePage = std::string(Trim(p.value));
    if (variable == "$HANDSEED" && p.code == 5) handSeed_ = ParseHandle(Trim(p.value));
    if (variable == "$EXTMIN" || variable == "$EXTMAX") {
      std::optional<Vec3>& at = variable == "$EXTMIN" ? extMin_ : extMax_;
      if (p.code == 10 || p.code == 20 || p.code == 30) {
        if (!at) at = Vec3{};
        const double v = Real(p);
        (p.code == 10 ? at->x : p.code == 20 ? at->y : at->z) = v;
      }
    }
  }
}

void Reader::LayerEntry(std::span<const Pair> obj) {
  const std::string name = Decode(TextOf(obj, 2));
  if (name.empty()) return;
  Layer& layer = d_.AddLayer(name);
  const auto color = static_cast<int>(IntOf(obj, 62, 256));
  layer.on = color >= 0;
  layer.frozen = (IntOf(obj, 70, 0) & 1) != 0;
  layer.locked = (IntOf(obj, 70, 0) & 4) != 0;
  const int c = std::abs(color);
  layer.color = (c >= 1 && c <= 255) ? c : 7;
  std::string lt(TextOf(obj, 6, "BYLAYER"));
  if (const std::string u = AsciiUpperCase(lt); u == "BYLAYER" || u == "BYBLOCK") lt = "CONTINUOUS";
  lt = NormalizeLinetype(Decode(lt));
  layer.linetype = (lt == "ByLayer" || lt == "ByBlock") ? "Continuous" : lt;
}

void Reader::LinetypeEntry(std::span<const Pair> obj) {
  DxfLinetype lt;
  lt.name = Decode(TextOf(obj, 2));
  lt.description = Decode(TextOf(obj, 3));
  lt.flags = static_cast<int>(IntOf(obj, 70, 0));
  const double length = RealOf(obj, 40, 0);
  lt.patternLength = std::isfinite(length) ? length : 0;
  for (const Pair& p : obj) {
    if (p.code != 49 || lt.dashes.size() >= kMaxDashes) continue;
    const double dash = Real(p);
    if (std::isfinite(dash) && std::abs(dash) <= kMaxMagnitude) lt.dashes.push_back(dash);
  }
  report_.linetypes.push_back(std::move(lt));
}

void Reader::Block(std::span<const Pair> obj) {
  inBlock_ = true;
  block_.reset();
  blockPaper_ = false;
  const std::string name = Decode(TextOf(obj, 2));
  if (Trim(name).empty()) {
    Warn(obj.front().line, "a block without a name; its entities are dropped");
    return;
  }
  const std::string upper = AsciiUpperCase(name);
  if (upper.starts_with("*PAPER_SPACE") || upper == "$PAPER_SPACE") {
    blockPaper_ = true;
    block_ = kModelSpace;
    return;
  }
  if (upper == "*MODEL_SPACE" || upper == "$MODEL_SPACE") {
    block_ = kModelSpace;
    return;
  }
  if (!filledBlocks_.insert(upper).second) {
    Warn(obj.front().line,
         fmt::format("block '{}' is defined again; the first definition is kept", name));
    return;
  }
  Vec3 base{RealOf(obj, 10, 0), RealOf(obj, 20, 0), RealOf(obj, 30, 0)};
  for (double v : {base.x, base.y, base.z}) {
    if (!std::isfinite(v) || std::abs(v) > kMaxMagnitude) base = {};
  }
  if (const std::optional<SpaceId> known = d_.FindBlock(name)) {
    // Referred to before its definition: the empty definition made then is this one.
    undefined_.erase(upper);
    d_.DefineBlock(*known, name, base);
    block_ = known;
    return;
  }
  block_ = d_.AddBlock(name, base);
}

// ---- Entities ------------------------------------------------------------------------------

void Reader::SetProps(EntityId id, std::span<const Pair> obj) {
  sim::Entity& e = d_.props(id);
  const Pair* layer = Find(obj, 8);
  e.layer = d_.AddLayer(LayerName(layer ? layer->value : "0")).name;
  const std::int64_t color = IntOf(obj, 62, 256);
  e.color = (color >= 0 && color <= 256) ? static_cast<std::int32_t>(color) : 256;
  const Pair* lt = Find(obj, 6);
  e.linetype = NormalizeLinetype(lt ? Decode(Trim(lt->value)) : "");
  e.visible = IntOf(obj, 60, 0) == 0;
}

// With the file's handle; one another object took first, or none, is given at the end.
EntityId Reader::AddEntity(SpaceId space, Geometry g, std::string_view layer) {
  const bool own = objHandle_ && !objHandleTaken_;
  const Handle h = own ? *objHandle_ : kProvisionalHandle + rehandle_.size();
  const EntityId id = d_.Add(space, std::move(g), std::string(layer), h);
  if (!own) rehandle_.emplace_back(id, objHandleTaken_ ? objHandle_ : std::nullopt);
  return id;
}

void Reader::Record(EntityId id, std::span<const Pair> obj, std::size_t begin, std::size_t end) {
  const std::size_t at = id - source_->firstEntity;
  if (source_->entries.size() <= at) source_->entries.resize(at + 1);
  DxfSource::Entry& entry = source_->entries[at];
  entry.begin = begin;
  entry.end = end;
  entry.fileHandle = objHandle_;
  std::vector<DxfXdata> xdata;
  for (const Pair& p : obj) {
    if (p.code == 1001) {
      xdata.push_back({std::string(Trim(p.value)), {}});
    } else if (p.code >= 1000 && !xdata.empty()) {
      xdata.back().pairs.emplace_back(p.code, std::string(p.value));
    }
  }
  if (!xdata.empty()) report_.xdata[id] = std::move(xdata);
}

// The object's handle (group 5, or 105 in a dimension style), and whether an object before
// took it.
void Reader::ObjectHandle(std::span<const Pair> obj) {
  objHandle_.reset();
  objHandleTaken_ = false;
  const std::string_view type = Trim(obj.front().value);
  if (section_ == Section::kHeader || type == "SECTION") return;
  // A dimension style's group 5 is a block's name in the oldest files.
  const int code = type == "DIMSTYLE" ? 105 : 5;
  for (const Pair& p : obj) {
    if (p.code != code) continue;
    objHandle_ = ParseHandle(Trim(p.value));
    if (objHandle_ == 0) objHandle_.reset();
    if (!objHandle_) return;
    lastHandle_ = std::max(lastHandle_, *objHandle_);
    objHandleTaken_ = *objHandle_ >= kProvisionalHandle || !handles_.insert(*objHandle_).second;
    return;
  }
}

EntityId Reader::Add(std::span<const Pair> obj, SpaceId space, Geometry g) {
  const Pair* layer = Find(obj, 8);
  const EntityId id = AddEntity(space, std::move(g), LayerName(layer ? layer->value : "0"));
  if (range_) {
    Record(id, obj, range_->first, range_->second);
  } else {
    Record(id, obj, obj.front().at, objEnd_);
  }
  Entity& e = d_.props(id);
  const std::int64_t color = IntOf(obj, 62, 256);
  e.color = (color >= 0 && color <= 256) ? static_cast<std::int32_t>(color) : 256;
  const Pair* lt = Find(obj, 6);
  if (lt) e.linetype = NormalizeLinetype(Decode(lt->value));
  e.visible = IntOf(obj, 60, 0) == 0;
  added_ = id;
  return id;
}

Vec3 PointOf(std::span<const Pair> obj, int code) {
  return {RealOf(obj, code, 0), RealOf(obj, code + 10, 0), RealOf(obj, code + 20, 0)};
}

void Reader::Line(std::span<const Pair> obj, SpaceId space) {
  Add(obj, space, LineGeom{PointOf(obj, 10), PointOf(obj, 11)});
}

void Reader::Circle(std::span<const Pair> obj, std::string_view type, SpaceId space, Plane plane) {
  const double radius = RealOf(obj, 40, 0);
  if (!(radius > 0)) return Drop(obj.front().line, type, "its radius is not positive");
  Vec3 c = PointOf(obj, 10);
  if (type == "CIRCLE") {
    if (plane == Plane::kMirrored) c = Mirror(c);
    Add(obj, space, CircleGeom{c, radius});
    return;
  }
  ArcGeom arc{c, radius, RealOf(obj, 50, 0) * kRadiansPerDegree,
              RealOf(obj, 51, 0) * kRadiansPerDegree};
  if (plane == Plane::kMirrored) {
    // Seen from below, counter-clockwise runs the other way round.
    arc.center = Mirror(arc.center);
    const double start = std::numbers::pi - arc.endAngle;
    arc.endAngle = std::numbers::pi - arc.startAngle;
    arc.startAngle = start;
  }
  arc.startAngle = NormalizeAngle(arc.startAngle);
  arc.endAngle = NormalizeAngle(arc.endAngle);
  Add(obj, space, arc);
}

void Reader::LwPolyline(std::span<const Pair> obj, SpaceId space, Plane plane) {
  PolylineGeom g;
  g.closed = (IntOf(obj, 70, 0) & 1) != 0;
  g.elevation = RealOf(obj, 38, 0);
  if (!std::isfinite(g.elevation)) g.elevation = 0;
  for (const Pair& p : obj) {
    if (p.code == 10) {
      g.vertices.push_back({Real(p), 0});
      g.bulges.push_back(0);
    }
    if (p.code == 20 && !g.vertices.empty()) {
      g.vertices.back().y = Real(p);
    }
    // A bulge belongs to the vertex before it: the segment that starts there.
    if (p.code == 42 && !g.bulges.empty()) g.bulges.back() = Real(p);
  }
  MirrorPolyline(g, plane);
  if (g.vertices.size() < 2) {
    return Drop(obj.front().line, "LWPOLYLINE", "it has fewer than two vertices");
  }
  Add(obj, space, std::move(g));
}

void Reader::Polyline(std::span<const Pair> own, std::span<const Pair> all, SpaceId space,
                      Plane plane) {
  PolylineGeom g;
  g.closed = (IntOf(own, 70, 0) & 1) != 0;
  g.elevation = RealOf(own, 30, 0);
  if (!std::isfinite(g.elevation)) g.elevation = 0;
  for (std::size_t i = own.size(); i < all.size(); ++i) {
    if (all[i].code != 0 || Trim(all[i].value) != "VERTEX") continue;
    const std::span<const Pair> vertex = all.subspan(i);
    g.vertices.push_back({RealOf(vertex, 10, 0), RealOf(vertex, 20, 0)});
    g.bulges.push_back(RealOf(vertex, 42, 0));
  }
  MirrorPolyline(g, plane);
  if (g.vertices.size() < 2) {
    return Drop(own.front().line, "POLYLINE", "it has fewer than two vertices");
  }
  Add(own, space, std::move(g));
}

void Reader::Text(std::span<const Pair> obj, SpaceId space, Plane plane) {
  TextGeom t;
  t.position = PointOf(obj, 10);
  if (plane == Plane::kMirrored) t.position = Mirror(t.position);
  if (const Pair* p = Find(obj, 1)) t.text = Decode(p->value);
  const double h = RealOf(obj, 40, 2.5);
  if (h > 0) t.height = h;
  Add(obj, space, std::move(t));
}

void Reader::Insert(std::span<const Pair> obj, SpaceId space, Plane plane) {
  const std::uint32_t line = obj.front().line;
  InsertGeom g;
  g.block = Decode(TextOf(obj, 2));
  if (g.block.empty()) return Drop(line, "INSERT", "it names no block");
  g.sx = RealOf(obj, 41, 1);
  g.sy = RealOf(obj, 42, 1);
  g.sz = RealOf(obj, 43, 1);
  // A zero Z scale is how some programs write flat references: kept, the outline uses X and Y.
  if (g.sx == 0 || g.sy == 0) return Drop(line, "INSERT", "a scale factor is zero");
  g.at = PointOf(obj, 10);
  double rotation = RealOf(obj, 50, 0) * kRadiansPerDegree;
  if (plane == Plane::kMirrored) {
    g.at = Mirror(g.at);
    g.sx = -g.sx;
    g.sz = -g.sz;
    rotation = -rotation;
  }
  g.rotation = NormalizeAngle(rotation);
  const auto cols = IntOf(obj, 70, 1), rows = IntOf(obj, 71, 1);
  if (cols > 1 || rows > 1) {
    g.columns = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cols, 1, kMaxArraySide));
    g.rows = static_cast<std::uint32_t>(std::clamp<std::int64_t>(rows, 1, kMaxArraySide));
    g.columnSpacing = RealOf(obj, 44, 0);
    g.rowSpacing = RealOf(obj, 45, 0);
    if (plane == Plane::kMirrored) g.columnSpacing = -g.columnSpacing;
  }
  if (!d_.FindBlock(g.block)) {
    // An empty definition stands in; the warning holds its place among the others and is said
    // at the end unless the file defines the block further on.
    d_.AddBlock(g.block);
    report_.warnings.emplace_back();
    undefined_[AsciiUpperCase(g.block)].emplace_back(
        report_.warnings.size() - 1,
        fmt::format("{}, line {}: block reference to '{}', which the file does not define; kept, "
                    "referring to an empty definition",
                    name_, line, g.block));
  }
  references_.push_back(Add(obj, space, std::move(g)));
}

void Reader::Attdef(std::span<const Pair> obj, SpaceId space, Plane plane) {
  AttdefGeom a;
  a.position = PointOf(obj, 10);
  if (plane == Plane::kMirrored) a.position = Mirror(a.position);
  const double h = RealOf(obj, 40, 0);
  if (h > 0) a.height = h;
  if (const Pair* p = Find(obj, 1)) a.defaultText = Decode(p->value);
  if (const Pair* p = Find(obj, 2)) a.tag = Decode(Trim(p->value));
  if (const Pair* p = Find(obj, 3)) a.prompt = Decode(p->value);
  a.constant = (IntOf(obj, 70, 0) & 2) != 0;
  const EntityId id = AddEntity(space, a, "0");
  Record(id, obj, obj.front().at, objEnd_);
  SetProps(id, obj);
  added_ = id;
}

bool Reader::Usable(std::span<const Pair> obj, std::string_view kind) {
  for (const Pair& p : obj) {
    if (!((p.code >= 10 && p.code <= 59) || (p.code >= 210 && p.code <= 239))) continue;
    const double v = Real(p);
    if (!std::isfinite(v) || std::abs(v) > kMaxMagnitude) {
      Drop(p.line, kind,
           fmt::format("group code {} holds {}, not a usable number", p.code, Trim(p.value)));
      return false;
    }
  }
  return true;
}

std::size_t Reader::Keep(std::span<const Pair> obj, std::string_view kind, SpaceId space,
                         bool paper, bool attributesOf) {
  DxfKeptEntity k;
  k.kind = std::string(kind);
  k.line = static_cast<int>(obj.empty() ? 0 : obj.front().line);
  k.space = space;
  k.paperSpace = paper;
  k.attributesOf = attributesOf;
  if (!paper) {
    const auto& members = d_.space(space).members;
    if (!members.empty()) k.after = members.back();
  }
  bool inGroup = false;  // a 102 "{..." group: references to objects that are not written
  for (const Pair& p : obj) {
    if (p.code == 102) {
      inGroup = Trim(p.value).starts_with('{');
      continue;
    }
    if (inGroup || IsHandleCode(p.code) || p.code == 999) continue;
    k.pairs.emplace_back(p.code, p.code == 0 ? std::string(Trim(p.value)) : Decode(p.value));
  }
  std::map<std::string, int>& count = paper ? report_.paperSpace : report_.skipped;
  ++count[k.kind];
  report_.keptAside.push_back(std::move(k));
  return report_.keptAside.size() - 1;
}

std::optional<std::size_t> Reader::Modelled(std::span<const Pair> obj, std::string_view type,
                                            SpaceId space) {
  added_.reset();
  if (!Usable(obj, type)) return std::nullopt;
  if (type == "LINE") {
    Line(obj, space);
    return std::nullopt;
  }
  const Plane plane = PlaneOf(obj);
  if (plane == Plane::kTilted) {
    return Keep(obj, fmt::format("{} outside the XY plane", type), space, false);
  }
  if (type == "INSERT" && ArrayCells(obj) > kMaxArrayCells) {
    return Keep(obj, "INSERT array of more cells than the host models", space, false);
  }
  if (type == "ATTDEF") {
    Attdef(obj, space, plane);
  } else if (type == "CIRCLE" || type == "ARC") {
    Circle(obj, type, space, plane);
  } else if (type == "LWPOLYLINE") {
    LwPolyline(obj, space, plane);
  } else if (type == "TEXT") {
    Text(obj, space, plane);
  } else if (type == "INSERT") {
    Insert(obj, space, plane);
  }
  return std::nullopt;
}

void Reader::Attributes(std::span<const Pair> sequence, EntityId reference) {
  InsertGeom g = std::get<InsertGeom>(d_.entity(reference).geom);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence[i].code != 0 || Trim(sequence[i].value) != "ATTRIB") continue;
    const std::span<const Pair> obj = sequence.subspan(i);
    AttributeValue a;
    a.tag = Decode(Trim(TextOf(obj, 2)));
    a.value = Decode(TextOf(obj, 1));
    a.position = PointOf(obj, 10);
    if (PlaneOf(obj) == Plane::kMirrored) a.position = Mirror(a.position);
    const double h = RealOf(obj, 40, 0);
    if (h > 0) a.height = h;
    a.visible = (IntOf(obj, 70, 0) & 1) == 0 && IntOf(obj, 60, 0) == 0;
    bool usable = std::isfinite(a.height) && a.height <= kMaxMagnitude;
    for (double v : {a.position.x, a.position.y, a.position.z}) {
      usable = usable && std::isfinite(v) && std::abs(v) <= kMaxMagnitude;
    }
    if (usable) g.attributes.push_back(std::move(a));
  }
  if (!g.attributes.empty()) d_.SetGeometry(reference, std::move(g));
}

void Reader::EndSequence() {
  if (!sequence_) return;
  Sequence s = std::move(*sequence_);
  sequence_.reset();
  // What the sequence becomes has the sequence's handle and bytes, not the object's in hand.
  const auto handle = objHandle_;
  const bool taken = objHandleTaken_;
  objHandle_ = s.handle;
  objHandleTaken_ = s.handleTaken;
  range_ = {s.begin, s.end};
  Ended(s);
  range_.reset();
  objHandle_ = handle;
  objHandleTaken_ = taken;
}

void Reader::Ended(Sequence& s) {
  const std::span<const Pair> all(s.pairs);
  if (!s.polyline) {
    if (s.attributes == 0) return;  // a lone SEQEND closes nothing worth keeping
    std::map<std::string, int>& count = s.paper ? report_.paperSpace : report_.skipped;
    if (s.target == Target::kEntity) {
      // The values go with the reference; the groups as the file gave them are written back.
      const std::size_t k = Keep(all, "ATTRIB", s.space, s.paper, true);
      report_.keptAside[k].after = s.entity;
      if (--count["ATTRIB"] == 0) count.erase("ATTRIB");
      Attributes(all, s.entity);
      source_->entries[s.entity - source_->firstEntity].end = s.end;
    } else if (s.target == Target::kKept) {
      DxfKeptEntity& owner = report_.keptAside[s.kept];
      for (const Pair& p : all) {
        if (IsHandleCode(p.code) || p.code == 102 || p.code == 999) continue;
        owner.pairs.emplace_back(p.code,
                                 p.code == 0 ? std::string(Trim(p.value)) : Decode(p.value));
      }
      count["ATTRIB"] += s.attributes;
    }
    return;
  }
  const std::span<const Pair> own = all.first(s.ownEnd);
  if (s.paper) {
    Keep(all, "POLYLINE", s.space, true);
    return;
  }
  const std::int64_t flags = IntOf(own, 70, 0);
  if ((flags & (8 | 16 | 64)) != 0) {  // 3D polylines and meshes
    Keep(all, "POLYLINE (3D or mesh)", s.space, false);
    return;
  }
  if (!Usable(all, "POLYLINE")) return;
  const Plane plane = PlaneOf(own);
  if (plane == Plane::kTilted) {
    Keep(all, "POLYLINE outside the XY plane", s.space, false);
    return;
  }
  Polyline(own, all, s.space, plane);
}

void Reader::EntityObject(std::span<const Pair> obj, std::string_view type, SpaceId space,
                          bool paper) {
  if (sequence_) {
    if ((type == "VERTEX" && sequence_->polyline) || (type == "ATTRIB" && !sequence_->polyline)) {
      sequence_->pairs.insert(sequence_->pairs.end(), obj.begin(), obj.end());
      sequence_->end = objEnd_;
      sequence_->attributes += type == "ATTRIB";
      return;
    }
    if (type == "SEQEND") {
      sequence_->pairs.insert(sequence_->pairs.end(), obj.begin(), obj.end());
      sequence_->end = objEnd_;
      EndSequence();
      return;
    }
    EndSequence();  // SEQEND missing: the sequence ends where something else begins
  }
  if (type == "VERTEX" || type == "SEQEND") {
    Drop(obj.front().line, type, "it belongs to no POLYLINE or block reference");
    return;
  }
  if (type == "POLYLINE") {
    sequence_ = Sequence{.polyline = true,
                         .pairs = {obj.begin(), obj.end()},
                         .ownEnd = obj.size(),
                         .space = space,
                         .paper = paper,
                         .begin = obj.front().at,
                         .end = objEnd_,
                         .handle = objHandle_,
                         .handleTaken = objHandleTaken_};
    return;
  }
  static constexpr std::string_view kModelled[] = {"LINE", "CIRCLE", "ARC",   "LWPOLYLINE",
                                                   "TEXT", "INSERT", "ATTDEF"};
  const bool modelled =
      std::find(std::begin(kModelled), std::end(kModelled), type) != std::end(kModelled);
  Target target = Target::kKept;
  std::size_t kept = 0;
  added_.reset();
  if (!modelled || paper) {
    kept = Keep(obj, type, space, paper);
  } else {
    if (const std::optional<std::size_t> k = Modelled(obj, type, space)) {
      kept = *k;
    } else {
      target = added_ ? Target::kEntity : Target::kDropped;
    }
  }
  if (type == "INSERT" && IntOf(obj, 66, 0) == 1) {
    sequence_ = Sequence{.polyline = false,
                         .pairs = {},
                         .ownEnd = 0,
                         .space = space,
                         .paper = paper,
                         .attributes = 0,
                         .target = target,
                         .entity = added_.value_or(0),
                         .kept = kept,
                         .begin = obj.front().at,
                         .end = objEnd_};
  }
}

void Reader::Object(std::span<const Pair> obj) {
  const std::string_view type = Trim(obj.front().value);
  if (type == "SECTION") {
    const Pair* name = Find(obj, 2);
    const std::string_view s = name ? Trim(name->value) : "";
    section_ = s == "HEADER"     ? Section::kHeader
               : s == "TABLES"   ? Section::kTables
               : s == "BLOCKS"   ? Section::kBlocks
               : s == "ENTITIES" ? Section::kEntities
                                 : Section::kOther;
    if (section_ == Section::kHeader) Header(obj);  // the variables follow the section name
    if (section_ == Section::kEntities) {
      entitiesAt_ = objEnd_;
      entitiesSeen_ = 0;
    }
    return;
  }
  if (type == "ENDSEC") {
    EndSequence();
    section_ = Section::kNone;
    inBlock_ = false;
    return;
  }
  switch (section_) {
    case Section::kTables:
      if (type == "LAYER") LayerEntry(obj);
      if (type == "LTYPE") LinetypeEntry(obj);
      return;
    case Section::kBlocks:
      if (type == "BLOCK") {
        EndSequence();
        Block(obj);
      } else if (type == "ENDBLK") {
        EndSequence();
        inBlock_ = false;
        block_.reset();
      } else if (inBlock_ && block_) {
        EntityObject(obj, type, *block_, blockPaper_);
      }
      return;
    case Section::kEntities:
      if (++entitiesSeen_ == kEstimateAfter) Reserve(obj.front().at);
      EntityObject(obj, type, kModelSpace, IntOf(obj, 67, 0) == 1);
      return;
    default:
      return;
  }
}

void Reader::Reserve(std::size_t at) {
  const std::size_t perObject = std::max<std::size_t>((at - entitiesAt_) / entitiesSeen_, 1);
  const std::size_t rest = (source_->text.size() - std::min(at, source_->text.size())) / perObject;
  const std::size_t more = rest + rest / 16;  // a few to spare for those a little shorter
  d_.Reserve(d_.entityCount() + more, kModelSpace);
  source_->entries.reserve(d_.entityCount() + more - source_->firstEntity);
}

std::string CountsText(const std::map<std::string, int>& counts) {
  std::string s;
  for (const auto& [kind, n] : counts) {
    if (!s.empty()) s += ", ";
    s += fmt::format("{} {}", n, kind);
  }
  return s;
}

void Reader::Finish() {
  for (const EntityId id : references_) {
    const auto& g = std::get<InsertGeom>(d_.entity(id).geom);
    const std::optional<SpaceId> def = d_.FindBlock(g.block);
    if (!def || d_.space(*def).name == g.block) continue;
    InsertGeom named = g;
    named.block = d_.space(*def).name;
    d_.SetGeometry(id, std::move(named));
  }
  // New handles follow every handle of the file, whatever its $HANDSEED says; a file without
  // handles gets those the drawing would have given.
  d_.SetHandleSeed(lastHandle_ == 0 ? initialSeed_
                                    : std::max(handSeed_.value_or(0), lastHandle_ + 1));
  for (const auto& [id, taken] : rehandle_) {
    d_.Rehandle(id);
    if (!taken) continue;
    Warn(0, fmt::format("{} with handle {}: another object of the file has that handle; it is "
                        "given handle {}",
                        DxfTypeName(d_.entity(id).geom), HandleText(*taken),
                        HandleText(d_.entity(id).handle)));
  }
  d_.KeepOriginals(source_->firstEntity,
                   source_->firstEntity + static_cast<EntityId>(source_->entries.size()));
  for (const Layer& l : d_.layers()) source_->layers.push_back(l.name);
  if (extMin_ && extMax_) {
    const Vec3 lo = *extMin_, hi = *extMax_;
    bool ok = lo.x <= hi.x && lo.y <= hi.y;
    for (double v : {lo.x, lo.y, hi.x, hi.y}) ok = ok && std::abs(v) <= kMaxMagnitude;
    if (ok) report_.headerExtents = Box{{lo.x, lo.y}, {hi.x, hi.y}};
  }
  // References to blocks the file never defined are said where they were read.
  for (auto& [upper, refs] : undefined_) {
    for (auto& [index, warning] : refs) report_.warnings[index] = std::move(warning);
  }
  std::erase_if(report_.warnings, [](const std::string& w) { return w.empty(); });
  if (drops_ > kMaxDropWarnings) {
    Warn(0, fmt::format("{} more entities dropped", drops_ - kMaxDropWarnings));
  }
  if (!report_.skipped.empty()) {
    Warn(0, fmt::format("kept aside, the host does not model them: {}; they are written back "
                        "unchanged",
                        CountsText(report_.skipped)));
  }
  if (!report_.paperSpace.empty()) {
    Warn(0, fmt::format("kept aside from paper space, the host models model space only: {}; "
                        "they are written back unchanged",
                        CountsText(report_.paperSpace)));
  }
}

DxfReport Reader::Run(dxf::PairReader& pairs) {
  if (pairs.StartsWith("AutoCAD Binary DXF")) {
    dxf::Fail(name_, 0, "binary DXF is not supported; save the drawing as ASCII DXF");
  }
  const Drawing::Additions before = d_.Mark();
  try {
    dxf::Checker checker(name_);
    std::vector<Pair> obj;
    Pair p;
    bool eof = false;
    while (!eof) {
      // What the object and the sequence in hand refer to stays where the reader can see it.
      const char* held = nullptr;
      if (sequence_ && !sequence_->pairs.empty()) held = sequence_->pairs.front().value.data();
      if (!obj.empty() && (held == nullptr || obj.front().value.data() < held)) {
        held = obj.front().value.data();
      }
      pairs.Hold(held);
      if (!pairs.Next(p)) checker.End(pairs.line());
      if (pairs.Moved()) {
        for (Pair& q : obj) pairs.Rebase(q.value);
        if (sequence_) {
          for (Pair& q : sequence_->pairs) pairs.Rebase(q.value);
        }
      }
      eof = checker.Take(p);
      if (p.code == 999) continue;
      if (p.code == 0) {
        if (!obj.empty()) {
          objEnd_ = p.at;
          ObjectHandle(obj);
          Object(obj);
        }
        obj.clear();
      }
      obj.push_back(p);
    }
    EndSequence();
  } catch (const DxfError&) {
    d_.DropAdditions(before);
    throw;
  } catch (const std::exception& e) {
    d_.DropAdditions(before);
    throw DxfError(fmt::format("{}: cannot be read: {}", name_, e.what()));
  }
  Finish();
  report_.source = std::move(source_);
  return std::move(report_);
}

}  // namespace

DxfReport ReadDxfText(std::string_view text, Drawing& into, std::string_view name) {
  auto source = std::make_shared<DxfSource>();
  source->text = std::string(text);
  dxf::PairReader pairs(source->text, name);
  return Reader(into, name, std::move(source)).Run(pairs);
}

DxfReport ReadDxf(const std::string& path, Drawing& into) {
  FileHandle file(nullptr, &std::fclose);
  try {
    file = OpenToRead(path);
  } catch (const FileError& e) {
    throw DxfError(e.what());
  }
  // The text is kept whole: the drawing is written back as it, changes applied.
  auto source = std::make_shared<DxfSource>();
  std::string& text = source->text;
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + kPiece);
    const std::size_t got = std::fread(text.data() + had, 1, kPiece, file.get());
    text.resize(had + got);
    if (got == 0) break;
  }
  if (std::ferror(file.get())) throw DxfError(fmt::format("{}: cannot be read", path));
  dxf::PairReader pairs(text, path);
  if (pairs.Empty()) throw DxfError(fmt::format("{}: the file is empty", path));
  return Reader(into, path, std::move(source)).Run(pairs);
}

}  // namespace kestrel::sim
