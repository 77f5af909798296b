#pragma once

// The reader of DXF text, shared by the files that read its sections: dxf_read.cpp walks the text
// object by object and hands each to the section it belongs to (dxf_read_tables.cpp for HEADER
// and TABLES, dxf_read_blocks.cpp for BLOCKS, dxf_read_entities.cpp for the entities of BLOCKS and
// ENTITIES). Not for use outside sim/dxf.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/angles.h"
#include "platform/ascii.h"
#include "sim/dxf/dxf_io.h"
#include "sim/dxf/dxf_pairs.h"

namespace kestrel::sim::dxf {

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
inline const Pair* Find(std::span<const Pair> obj, int code) {
  for (std::size_t i = 0; i < obj.size(); ++i) {
    if (i > 0 && obj[i].code == 0) break;
    if (obj[i].code == 101) break;  // an embedded object follows
    if (obj[i].code == code) return &obj[i];
  }
  return nullptr;
}

inline std::string_view TextOf(std::span<const Pair> obj, int code,
                               std::string_view fallback = "") {
  const Pair* p = Find(obj, code);
  return p ? p->value : fallback;
}

// A number's value as the checker parsed it; a code that holds text is parsed here.
inline double Real(const Pair& p, double fallback = 0) {
  if (dxf::TypeOf(p.code) == dxf::ValueType::kReal) return p.real;
  return dxf::ParseReal(p.value).value_or(fallback);
}

inline std::int64_t Int(const Pair& p, std::int64_t fallback) {
  if (dxf::TypeOf(p.code) == dxf::ValueType::kInt) return p.integer;
  return dxf::ParseInt(p.value).value_or(fallback);
}

inline double RealOf(std::span<const Pair> obj, int code, double fallback) {
  const Pair* p = Find(obj, code);
  return p ? Real(*p, fallback) : fallback;
}

inline std::int64_t IntOf(std::span<const Pair> obj, int code, std::int64_t fallback) {
  const Pair* p = Find(obj, code);
  return p ? Int(*p, fallback) : fallback;
}

// Radians in [0, 2π): arc angles and rotations as read into the drawing. (The point routines'
// NormalizeAngle gives [−π, π].)
inline double NormalizeAngle0To2Pi(double radians) {
  double a = std::fmod(radians, kTwoPi);
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi) a = 0;
  return a;
}

inline std::string NormalizeLinetype(std::string name) {
  const std::string u = AsciiUpperCase(name);
  if (u.empty() || u == "BYLAYER") return "ByLayer";
  if (u == "BYBLOCK") return "ByBlock";
  return name;
}

inline bool IsHandleCode(int code) {
  return code == 5 || code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399) ||
         (code >= 480 && code <= 481);
}

// An array of references is modelled up to this many cells a side and in all: each cell is
// measured, intersected and exploded on its own.
constexpr std::int64_t kMaxArraySide = 32767;
constexpr std::int64_t kMaxArrayCells = 1 << 16;

inline std::int64_t ArrayCells(std::span<const Pair> obj) {
  const std::int64_t cols = std::clamp<std::int64_t>(IntOf(obj, 70, 1), 1, kMaxArraySide);
  const std::int64_t rows = std::clamp<std::int64_t>(IntOf(obj, 71, 1), 1, kMaxArraySide);
  return cols * rows;
}

enum class Plane { kFlat, kMirrored, kTilted };

// The entity's extrusion direction: the usual +Z, -Z (a mirrored copy), or anything else.
inline Plane PlaneOf(std::span<const Pair> obj) {
  const double x = RealOf(obj, 210, 0), y = RealOf(obj, 220, 0), z = RealOf(obj, 230, 1);
  constexpr double kTol = 1e-12;
  if (std::abs(x) > kTol || std::abs(y) > kTol) return Plane::kTilted;
  if (std::abs(z - 1) <= kTol) return Plane::kFlat;
  if (std::abs(z + 1) <= kTol) return Plane::kMirrored;
  return Plane::kTilted;
}

// Coordinates of an entity seen along -Z, in world coordinates.
inline Vec3 Mirror(Vec3 p) { return {-p.x, p.y, -p.z}; }

// A polyline seen along -Z: mirrored, its arcs turn the other way. Bulges that are all zero
// are no bulges.
inline void MirrorPolyline(PolylineGeom& g, Plane plane) {
  if (plane == Plane::kMirrored) {
    g.elevation = -g.elevation;
    for (Vec2& v : g.vertices) v.x = -v.x;
    if (g.arcs.held()) {
      for (double& b : g.bulges()) b = -b;
    }
  }
  const std::vector<double>& bulges = std::as_const(g).bulges();
  if (std::all_of(bulges.begin(), bulges.end(), [](double b) { return b == 0; })) g.arcs = {};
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

inline Vec3 PointOf(std::span<const Pair> obj, int code) {
  return {RealOf(obj, code, 0), RealOf(obj, code + 10, 0), RealOf(obj, code + 20, 0)};
}

}  // namespace kestrel::sim::dxf
