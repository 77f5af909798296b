// Reading DXF into the drawing. The text is checked whole first (sim/dxf/dxf_pairs.h), so a
// file that cannot be read leaves the drawing untouched. Then it is walked object by object
// (an object runs from one group code 0 to the next): the objects the host models are handed to
// dxflib, each followed by a closing group 0 so that dxflib reports it at once; everything else
// is kept aside as it is. dxflib never sees an object it does not need, so its handling of
// hatches, splines, leaders and the like cannot be reached from a file.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <span>
#include <sstream>

#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <fmt/format.h>

#include "platform/angles.h"
#include "platform/ascii.h"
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
// dxflib reads lines into a fixed buffer of DL_DXF_MAXLINE characters.
constexpr std::size_t kMaxFedValue = DL_DXF_MAXLINE - 24;
constexpr std::size_t kMaxDashes = 64;
constexpr int kMaxDropWarnings = 20;
// Closes the object before it, so that dxflib reports that object right away.
constexpr std::string_view kClosing = "0\nKESTREL_END_OF_OBJECT\n";

// The first value of a code within an object's own pairs (up to its next group 0).
const Pair* Find(std::span<const Pair> obj, int code) {
  for (std::size_t i = 0; i < obj.size(); ++i) {
    if (i > 0 && obj[i].code == 0) break;
    if (obj[i].code == 101) break;  // an embedded object follows
    if (obj[i].code == code) return &obj[i];
  }
  return nullptr;
}

double RealOf(std::span<const Pair> obj, int code, double fallback) {
  const Pair* p = Find(obj, code);
  if (!p) return fallback;
  return dxf::ParseReal(p->value).value_or(fallback);
}

std::int64_t IntOf(std::span<const Pair> obj, int code, std::int64_t fallback) {
  const Pair* p = Find(obj, code);
  if (!p) return fallback;
  return dxf::ParseInt(p->value).value_or(fallback);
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
bool HasBulge(std::span<const Pair> obj) {
  return std::any_of(obj.begin(), obj.end(), [](const Pair& p) {
    return p.code == 42 && dxf::ParseReal(p.value).value_or(0) != 0;
  });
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

struct Context {
  std::uint32_t line = 0;
  std::string_view kind;
  SpaceId space = kModelSpace;
  Plane plane = Plane::kFlat;
  bool visible = true;
  std::string text;  // group 1 of a TEXT, whole (dxflib's copy may be cut short)
};

class Reader;

// dxflib's side: turns the objects handed over into drawing entities.
class Builder : public DL_CreationAdapter {
 public:
  explicit Builder(Reader& r) : reader_(r) {}

  Context ctx;
  std::optional<EntityId> added;  // what the last object became
  std::optional<SpaceId> block;   // what the last BLOCK became; none: its entities are dropped
  bool paperBlock = false;

  void addLayer(const DL_LayerData& data) override;
  void addLinetype(const DL_LinetypeData& data) override;
  void addLinetypeDash(double length) override;
  void addBlock(const DL_BlockData& data) override;
  void setVariableVector(const std::string& key, double x, double y, double z, int) override;
  void setVariableString(const std::string& key, const std::string& value, int) override;
  void addLine(const DL_LineData& d) override;
  void addCircle(const DL_CircleData& d) override;
  void addArc(const DL_ArcData& d) override;
  void addPolyline(const DL_PolylineData& d) override;
  void addVertex(const DL_VertexData& d) override;
  void endEntity() override;
  void endSequence() override { endEntity(); }  // a POLYLINE without VERTEXes
  void addText(const DL_TextData& d) override;
  void addInsert(const DL_InsertData& d) override;

  std::optional<Vec3> extMin, extMax;

 private:
  void Add(Geometry g);
  Reader& reader_;
  bool inPolyline_ = false;
  PolylineGeom polyline_;
};

class Reader {
 public:
  Reader(std::string_view text, Drawing& d, std::string_view name)
      : text_(dxf::StripBom(text)), d_(d), name_(name), builder_(*this) {}

  DxfReport Run();

  // Shared with the builder.
  Drawing& drawing() { return d_; }
  DxfReport& report() { return report_; }
  void Warn(std::uint32_t line, std::string_view what);
  void Drop(std::uint32_t line, std::string_view kind, std::string_view why);
  std::string Decode(std::string_view raw);
  const std::string& LayerName(std::string_view raw);
  bool Defines(std::string_view block) const { return defined_.contains(AsciiUpperCase(block)); }
  std::set<std::string> filledBlocks;  // upper-case names whose BLOCK has been read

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
  };

  void Object(std::span<const Pair> obj);
  void EntityObject(std::span<const Pair> obj, std::string_view type, SpaceId space, bool paper);
  // Hands a modelled entity over; what it became shows in builder_.added, or in the index
  // returned when it had to be kept aside.
  std::optional<std::size_t> Modelled(std::span<const Pair> obj, std::string_view type,
                                      SpaceId space);
  void Attdef(std::span<const Pair> obj, SpaceId space, Plane plane);
  void EndSequence();
  std::size_t Keep(std::span<const Pair> obj, std::string_view kind, SpaceId space, bool paper,
                   bool attributesOf = false);
  void Feed(std::span<const Pair> obj, bool lwpolyline);
  bool Usable(std::span<const Pair> obj, std::string_view kind);
  void SetProps(EntityId id, std::span<const Pair> obj);

  std::string_view text_;
  Drawing& d_;
  std::string name_;
  DxfReport report_;
  Builder builder_;
  DL_Dxf dxf_;
  std::stringstream feed_;
  std::string feedText_;
  std::set<std::string> defined_;
  Section section_ = Section::kNone;
  std::optional<SpaceId> block_;
  bool inBlock_ = false, blockPaper_ = false;
  std::optional<Sequence> sequence_;
  int drops_ = 0;
  std::map<std::string, std::string, std::less<>> layerNames_;
};

// ---- Builder -------------------------------------------------------------------------------

void Builder::addLayer(const DL_LayerData& data) {
  const std::string name = reader_.Decode(data.name);
  if (name.empty()) return;
  const DL_Attributes a = getAttributes();
  Layer& layer = reader_.drawing().AddLayer(name);
  const int color = a.getColor();
  layer.on = color >= 0;
  layer.frozen = (data.flags & 1) != 0;
  const int c = std::abs(color);
  layer.color = (c >= 1 && c <= 255) ? c : 7;
  std::string lt = NormalizeLinetype(reader_.Decode(a.getLinetype()));
  layer.linetype = (lt == "ByLayer" || lt == "ByBlock") ? "Continuous" : lt;
}

void Builder::addLinetype(const DL_LinetypeData& data) {
  DxfLinetype lt;
  lt.name = reader_.Decode(data.name);
  lt.description = reader_.Decode(data.description);
  lt.flags = data.flags;
  lt.patternLength = std::isfinite(data.patternLength) ? data.patternLength : 0;
  reader_.report().linetypes.push_back(std::move(lt));
}

void Builder::addLinetypeDash(double length) {
  auto& types = reader_.report().linetypes;
  if (types.empty() || types.back().dashes.size() >= kMaxDashes || !std::isfinite(length) ||
      std::abs(length) > kMaxMagnitude) {
    return;
  }
  types.back().dashes.push_back(length);
}

void Builder::addBlock(const DL_BlockData& data) {
  const std::string name = reader_.Decode(data.name);
  const std::string upper = AsciiUpperCase(name);
  block.reset();
  paperBlock = false;
  if (upper.starts_with("*PAPER_SPACE") || upper == "$PAPER_SPACE") {
    paperBlock = true;
    block = kModelSpace;
    return;
  }
  if (upper == "*MODEL_SPACE" || upper == "$MODEL_SPACE") {
    block = kModelSpace;
    return;
  }
  if (!reader_.filledBlocks.insert(upper).second) {
    reader_.Warn(ctx.line,
                 fmt::format("block '{}' is defined again; the first definition is kept", name));
    return;
  }
  Vec3 base{data.bpx, data.bpy, data.bpz};
  for (double v : {base.x, base.y, base.z}) {
    if (!std::isfinite(v) || std::abs(v) > kMaxMagnitude) base = {};
  }
  block = reader_.drawing().AddBlock(name, base);
}

void Builder::setVariableVector(const std::string& key, double x, double y, double z, int) {
  if (key == "$EXTMIN") extMin = Vec3{x, y, z};
  if (key == "$EXTMAX") extMax = Vec3{x, y, z};
}

void Builder::setVariableString(const std::string& key, const std::string& value, int) {
  if (key == "$ACADVER") reader_.report().version = std::string(Trim(value));
}

void Builder::Add(Geometry g) {
  const DL_Attributes a = getAttributes();
  Drawing& d = reader_.drawing();
  const EntityId id = d.Add(ctx.space, std::move(g), reader_.LayerName(a.getLayer()));
  Entity& e = d.props(id);
  const int color = a.getColor();
  e.color = (color >= 0 && color <= 256) ? color : 256;
  e.linetype = NormalizeLinetype(reader_.Decode(a.getLinetype()));
  e.visible = ctx.visible;
  added = id;
}

void Builder::addLine(const DL_LineData& d) {
  Add(LineGeom{{d.x1, d.y1, d.z1}, {d.x2, d.y2, d.z2}});
}

void Builder::addCircle(const DL_CircleData& d) {
  if (!(d.radius > 0)) return reader_.Drop(ctx.line, ctx.kind, "its radius is not positive");
  Vec3 c{d.cx, d.cy, d.cz};
  if (ctx.plane == Plane::kMirrored) c = Mirror(c);
  Add(CircleGeom{c, d.radius});
}

void Builder::addArc(const DL_ArcData& d) {
  if (!(d.radius > 0)) return reader_.Drop(ctx.line, ctx.kind, "its radius is not positive");
  ArcGeom arc{
      {d.cx, d.cy, d.cz}, d.radius, d.angle1 * kRadiansPerDegree, d.angle2 * kRadiansPerDegree};
  if (ctx.plane == Plane::kMirrored) {
    // Seen from below, counter-clockwise runs the other way round.
    arc.center = Mirror(arc.center);
    const double start = std::numbers::pi - arc.endAngle;
    arc.endAngle = std::numbers::pi - arc.startAngle;
    arc.startAngle = start;
  }
  arc.startAngle = NormalizeAngle(arc.startAngle);
  arc.endAngle = NormalizeAngle(arc.endAngle);
  Add(std::move(arc));
}

void Builder::addPolyline(const DL_PolylineData& d) {
  inPolyline_ = true;
  polyline_ = {};
  polyline_.closed = (d.flags & 1) != 0;
  polyline_.elevation = getExtrusion() ? getExtrusion()->getElevation() : 0.0;
  if (!std::isfinite(polyline_.elevation)) polyline_.elevation = 0;
  if (ctx.plane == Plane::kMirrored) polyline_.elevation = -polyline_.elevation;
}

void Builder::addVertex(const DL_VertexData& d) {
  if (!inPolyline_) return;
  polyline_.vertices.push_back(ctx.plane == Plane::kMirrored ? Vec2{-d.x, d.y} : Vec2{d.x, d.y});
}

void Builder::endEntity() {
  if (!inPolyline_) return;
  inPolyline_ = false;
  if (polyline_.vertices.size() < 2) {
    return reader_.Drop(ctx.line, ctx.kind, "it has fewer than two vertices");
  }
  Add(std::move(polyline_));
}

void Builder::addText(const DL_TextData& d) {
  TextGeom t;
  t.position = {d.ipx, d.ipy, d.ipz};
  if (ctx.plane == Plane::kMirrored) t.position = Mirror(t.position);
  t.text = ctx.text;
  if (d.height > 0) t.height = d.height;
  Add(std::move(t));
}

void Builder::addInsert(const DL_InsertData& d) {
  InsertGeom g;
  g.block = reader_.Decode(d.name);
  if (g.block.empty()) return reader_.Drop(ctx.line, ctx.kind, "it names no block");
  if (d.sx == 0 || d.sy == 0 || d.sz == 0) {
    return reader_.Drop(ctx.line, ctx.kind, "a scale factor is zero");
  }
  g.at = {d.ipx, d.ipy, d.ipz};
  g.sx = d.sx;
  g.sy = d.sy;
  g.sz = d.sz;
  double rotation = d.angle * kRadiansPerDegree;
  if (ctx.plane == Plane::kMirrored) {
    g.at = Mirror(g.at);
    g.sx = -g.sx;
    g.sz = -g.sz;
    rotation = -rotation;
  }
  g.rotation = NormalizeAngle(rotation);
  Drawing& drawing = reader_.drawing();
  if (!drawing.FindBlock(g.block) && !reader_.Defines(g.block)) {
    reader_.Warn(ctx.line, fmt::format("block reference to '{}', which the file does not define; "
                                       "kept, referring to an empty definition",
                                       g.block));
    drawing.AddBlock(g.block);
  }
  if (d.cols > 1 || d.rows > 1) {
    reader_.Warn(ctx.line, fmt::format("block reference to '{}' is an array of {} x {}; the host "
                                       "keeps its first element only",
                                       g.block, std::max(d.cols, 1), std::max(d.rows, 1)));
  }
  Add(std::move(g));
}

// ---- Reader --------------------------------------------------------------------------------

void Reader::Warn(std::uint32_t line, std::string_view what) {
  report_.warnings.push_back(line ? fmt::format("{}, line {}: {}", name_, line, what)
                                  : fmt::format("{}: {}", name_, what));
}

void Reader::Drop(std::uint32_t line, std::string_view kind, std::string_view why) {
  if (++drops_ <= kMaxDropWarnings) Warn(line, fmt::format("{} dropped: {}", kind, why));
}

std::string Reader::Decode(std::string_view raw) { return DecodeDxfText(raw); }

const std::string& Reader::LayerName(std::string_view raw) {
  auto it = layerNames_.find(raw);
  if (it == layerNames_.end()) {
    std::string name = Decode(Trim(raw));
    if (name.empty()) name = "0";
    it = layerNames_.emplace(std::string(raw), std::move(name)).first;
  }
  return it->second;
}

void Reader::Feed(std::span<const Pair> obj, bool lwpolyline) {
  feedText_.clear();
  std::size_t vertices = 0;
  if (lwpolyline) {
    for (const Pair& p : obj) vertices += p.code == 10;
  }
  bool seenVertex = false, countGiven = false;
  std::size_t fed = 0;
  auto put = [&](int code, std::string_view value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    feedText_.append(digits, end);
    feedText_ += '\n';
    feedText_ += value.substr(0, kMaxFedValue);
    feedText_ += '\n';
    ++fed;
  };
  for (const Pair& p : obj) {
    if (p.code >= 1000 || p.code == 102 || p.code == 999) continue;  // extended data, groups
    if (lwpolyline) {
      // dxflib sizes its vertex table by group 90 and trusts it: give the true count, once,
      // before the first vertex, and no bulge before a vertex.
      if (p.code == 90) continue;
      if (p.code == 10 && !countGiven) {
        put(90, std::to_string(vertices));
        countGiven = true;
      }
      if (p.code == 10) seenVertex = true;
      if (p.code == 42 && !seenVertex) continue;
    }
    put(p.code, p.value);
  }
  if (lwpolyline && !countGiven) put(90, "0");
  feedText_ += kClosing;
  ++fed;
  builder_.added.reset();
  feed_.clear();
  feed_.str(feedText_);
  for (std::size_t i = 0; i < fed; ++i) dxf_.readDxfGroups(feed_, &builder_);
}

bool Reader::Usable(std::span<const Pair> obj, std::string_view kind) {
  for (const Pair& p : obj) {
    if (!((p.code >= 10 && p.code <= 59) || (p.code >= 210 && p.code <= 239))) continue;
    const double v = dxf::ParseReal(p.value).value_or(0);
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

void Reader::Attdef(std::span<const Pair> obj, SpaceId space, Plane plane) {
  AttdefGeom a;
  a.position = {RealOf(obj, 10, 0), RealOf(obj, 20, 0), RealOf(obj, 30, 0)};
  if (plane == Plane::kMirrored) a.position = Mirror(a.position);
  const double h = RealOf(obj, 40, 0);
  if (h > 0) a.height = h;
  if (const Pair* p = Find(obj, 1)) a.defaultText = Decode(p->value);
  if (const Pair* p = Find(obj, 2)) a.tag = Decode(Trim(p->value));
  if (const Pair* p = Find(obj, 3)) a.prompt = Decode(p->value);
  a.constant = (IntOf(obj, 70, 0) & 2) != 0;
  const EntityId id = d_.Add(space, std::move(a), "0");
  SetProps(id, obj);
  builder_.added = id;
}

std::optional<std::size_t> Reader::Modelled(std::span<const Pair> obj, std::string_view type,
                                            SpaceId space) {
  builder_.added.reset();
  if (!Usable(obj, type)) return std::nullopt;
  const Plane plane = type == "LINE" ? Plane::kFlat : PlaneOf(obj);
  if (plane == Plane::kTilted) {
    return Keep(obj, fmt::format("{} outside the XY plane", type), space, false);
  }
  if (type == "ATTDEF") {
    Attdef(obj, space, plane);
    return std::nullopt;
  }
  if (type == "LWPOLYLINE" && HasBulge(obj)) {
    return Keep(obj, "LWPOLYLINE with arcs", space, false);
  }
  builder_.ctx = Context{.line = obj.front().line,
                         .kind = type,
                         .space = space,
                         .plane = plane,
                         .visible = IntOf(obj, 60, 0) == 0,
                         .text = {}};
  if (type == "TEXT") {
    if (const Pair* p = Find(obj, 1)) builder_.ctx.text = Decode(p->value);
  }
  Feed(obj, type == "LWPOLYLINE");
  return std::nullopt;
}

void Reader::EndSequence() {
  if (!sequence_) return;
  Sequence s = std::move(*sequence_);
  sequence_.reset();
  const std::span<const Pair> all(s.pairs);
  if (!s.polyline) {
    if (s.attributes == 0) return;  // a lone SEQEND closes nothing worth keeping
    std::map<std::string, int>& count = s.paper ? report_.paperSpace : report_.skipped;
    if (s.target == Target::kEntity) {
      const std::size_t k = Keep(all, "ATTRIB", s.space, s.paper, true);
      report_.keptAside[k].after = s.entity;
      count["ATTRIB"] += s.attributes - 1;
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
  if (HasBulge(all)) {
    Keep(all, "POLYLINE with arcs", s.space, false);
    return;
  }
  builder_.ctx = Context{.line = own.front().line,
                         .kind = "POLYLINE",
                         .space = s.space,
                         .plane = plane,
                         .visible = IntOf(own, 60, 0) == 0,
                         .text = {}};
  // A closing SEQEND lets dxflib finish the polyline even when the file left it out.
  if (Trim(all.back().value) != "SEQEND" || all.back().code != 0) {
    s.pairs.push_back(Pair{0, "SEQEND", all.back().line});
  }
  Feed(s.pairs, false);
}

void Reader::EntityObject(std::span<const Pair> obj, std::string_view type, SpaceId space,
                          bool paper) {
  if (sequence_) {
    if ((type == "VERTEX" && sequence_->polyline) || (type == "ATTRIB" && !sequence_->polyline)) {
      sequence_->pairs.insert(sequence_->pairs.end(), obj.begin(), obj.end());
      sequence_->attributes += type == "ATTRIB";
      return;
    }
    if (type == "SEQEND") {
      sequence_->pairs.insert(sequence_->pairs.end(), obj.begin(), obj.end());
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
                         .paper = paper};
    return;
  }
  static constexpr std::string_view kModelled[] = {"LINE", "CIRCLE", "ARC",   "LWPOLYLINE",
                                                   "TEXT", "INSERT", "ATTDEF"};
  const bool modelled =
      std::find(std::begin(kModelled), std::end(kModelled), type) != std::end(kModelled);
  Target target = Target::kKept;
  std::size_t kept = 0;
  if (!modelled || paper) {
    kept = Keep(obj, type, space, paper);
  } else {
    if (const std::optional<std::size_t> k = Modelled(obj, type, space)) {
      kept = *k;
    } else {
      target = builder_.added ? Target::kEntity : Target::kDropped;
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
                         .entity = builder_.added.value_or(0),
                         .kept = kept};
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
    if (section_ == Section::kHeader) {
      builder_.ctx = Context{};
      builder_.ctx.line = obj.front().line;
      Feed(obj, false);  // the header variables follow the section name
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
      if (type == "LAYER" || type == "LTYPE") {
        builder_.ctx = Context{};
        builder_.ctx.line = obj.front().line;
        Feed(obj, false);
      }
      return;
    case Section::kBlocks:
      if (type == "BLOCK") {
        EndSequence();
        builder_.ctx = Context{};
        builder_.ctx.line = obj.front().line;
        builder_.block.reset();
        Feed(obj, false);
        inBlock_ = true;
        block_ = builder_.block;
        blockPaper_ = builder_.paperBlock;
        if (const Pair* name = Find(obj, 2); !name || Trim(name->value).empty()) {
          Warn(obj.front().line, "a block without a name; its entities are dropped");
        }
      } else if (type == "ENDBLK") {
        EndSequence();
        inBlock_ = false;
        block_.reset();
      } else if (inBlock_ && block_) {
        EntityObject(obj, type, *block_, blockPaper_);
      }
      return;
    case Section::kEntities:
      EntityObject(obj, type, kModelSpace, IntOf(obj, 67, 0) == 1);
      return;
    default:
      return;
  }
}

std::string CountsText(const std::map<std::string, int>& counts) {
  std::string s;
  for (const auto& [kind, n] : counts) {
    if (!s.empty()) s += ", ";
    s += fmt::format("{} {}", n, kind);
  }
  return s;
}

DxfReport Reader::Run() {
  const dxf::Summary summary = dxf::Validate(text_, name_);
  for (const std::string& b : summary.blocks) defined_.insert(AsciiUpperCase(Decode(Trim(b))));

  // dxflib keeps its parse state in the DL_Dxf object; in() starts it afresh.
  std::istringstream start("999\nKestrel\n");
  dxf_.in(start, &builder_);

  try {
    dxf::PairReader pairs(text_, name_);
    std::vector<Pair> obj;
    Pair p;
    while (pairs.Next(p)) {
      if (p.code == 999) continue;
      if (p.code == 0) {
        if (!obj.empty()) Object(obj);
        obj.clear();
        if (Trim(p.value) == "EOF") break;
      }
      obj.push_back(p);
    }
    EndSequence();
  } catch (const DxfError&) {
    throw;
  } catch (const std::exception& e) {
    throw DxfError(fmt::format("{}: cannot be read: {}", name_, e.what()));
  }

  if (builder_.extMin && builder_.extMax) {
    const Vec3 lo = *builder_.extMin, hi = *builder_.extMax;
    bool ok = lo.x <= hi.x && lo.y <= hi.y;
    for (double v : {lo.x, lo.y, hi.x, hi.y}) ok = ok && std::abs(v) <= kMaxMagnitude;
    if (ok) report_.headerExtents = Box{{lo.x, lo.y}, {hi.x, hi.y}};
  }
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
  return std::move(report_);
}

}  // namespace

DxfReport ReadDxfText(std::string_view text, Drawing& into, std::string_view name) {
  Reader reader(text, into, name);
  return reader.Run();
}

DxfReport ReadDxf(const std::string& path, Drawing& into) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw DxfError(fmt::format("{}: is a folder, not a file", path));
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw DxfError(fmt::format("{}: cannot be opened", path));
  // Read whole, in one piece: the text is walked twice and its pieces are referred to.
  const std::streamoff size = in.tellg();
  if (size < 0) throw DxfError(fmt::format("{}: cannot be read", path));
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) throw DxfError(fmt::format("{}: cannot be read", path));
  if (text.empty()) throw DxfError(fmt::format("{}: the file is empty", path));
  return ReadDxfText(text, into, path);
}

}  // namespace kestrel::sim
