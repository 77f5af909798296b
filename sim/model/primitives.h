#pragma once

// Internal to the model layer: entities broken into the primitives the kernel measures (paths of
// straight segments and circular arcs in their own frame), the affine maps of block references,
// and the tolerant segment and circle meeting tests shared by IntersectWith and selection.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/angles.h"
#include "sim/model/drawing.h"

namespace kestrel::sim::detail {

// Coordinates closer than this, relative to the magnitude of the coordinates involved, are one.
inline constexpr double kRelTol = 1e-12;
// Deeper nesting than this is treated as a reference cycle the walk cannot see.
inline constexpr std::size_t kMaxNesting = 64;
using kestrel::kTwoPi;

// p -> M * p + t in the plane; z -> sz * z + tz.
struct Affine {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0, sz = 1, tz = 0;
  bool identity = true;

  [[nodiscard]] Vec3 Apply(Vec3 p) const noexcept;
  [[nodiscard]] Vec2 Apply2(Vec2 p) const noexcept;
  [[nodiscard]] std::optional<Affine> Inverse() const noexcept;  // none when singular
  [[nodiscard]] double Det() const noexcept { return m00 * m11 - m01 * m10; }
};
[[nodiscard]] Affine Compose(const Affine& outer, const Affine& inner) noexcept;
// The map from a block definition's coordinates (relative to its base point) to the reference's.
[[nodiscard]] Affine InsertMap(const InsertGeom& g, Vec3 base) noexcept;

// One piece of an entity's geometry in drawing coordinates. A path is a run of straight segments
// (closed: the last vertex joins the first); `area` marks a text box, which a selection inside it
// also finds. A conic is an arc (or, `full`, a circle) in its own frame, mapped by toWorld.
struct Prim {
  enum class Kind { kPath, kConic } kind = Kind::kPath;
  std::span<const Vec3> pts;
  bool closed = false;
  bool area = false;
  Affine toWorld;
  Vec3 center;
  double radius = 0, start = 0, sweep = 0;
  bool full = false;
  // A piece of a polyline after the first of the same polyline: a point met at a vertex the
  // pieces share counts once. An arc segment of a polyline also gives its end vertices in
  // drawing coordinates, so a meeting there is at the vertex exactly.
  bool continues = false;
  bool segment = false;
  Vec3 from, to;
};

// The arc of a polyline segment from a to b with a non-zero bulge, in the polyline's frame:
// centre, radius, and the counter-clockwise start and sweep (from b when the bulge is negative,
// the arc then running clockwise from a).
struct BulgeArc {
  Vec2 center;
  double radius = 0, start = 0, sweep = 0;
};
[[nodiscard]] std::optional<BulgeArc> ArcOfBulge(Vec2 a, Vec2 b, double bulge) noexcept;
// Whether a polyline segment (the one starting at vertex i) is an arc.
[[nodiscard]] inline bool Bulged(const PolylineGeom& g, std::size_t i) noexcept {
  return i < g.bulges().size() && g.bulges()[i] != 0;
}
// The number of segments of a polyline: a closed one of two vertices closes only with an arc.
[[nodiscard]] std::size_t SegmentCount(const PolylineGeom& g) noexcept;
// One cell of an array of references, as a plain reference.
[[nodiscard]] InsertGeom ArrayCell(const InsertGeom& g, std::uint32_t column, std::uint32_t row);

// The primitives of an entity, in definition order for block references (nested ones followed,
// reference cycles and missing definitions contributing nothing).
void ForEachPrim(const Drawing& d, const Entity& e, const std::function<void(const Prim&)>& fn);

// The counter-clockwise sweep of an arc in [0, 2π]; equal or full-turn angles give the full circle.
[[nodiscard]] double ArcSweep(double start, double end) noexcept;
// Whether angle a lies on the sweep [start, start + sweep], with a tolerance in radians.
[[nodiscard]] bool AngleOnSweep(double a, double start, double sweep, double tol) noexcept;

// Where segment p-q meets segment a-b. n = 0: apart; 1: one point at t (on p-q) and u (on a-b),
// snapped to exactly 0 or 1 within the tolerance; 2: a collinear overlap from t[0] to t[1].
struct SegMeet {
  int n = 0;
  double t[2] = {0, 0};
  double u[2] = {0, 0};
};
[[nodiscard]] SegMeet MeetSegments(Vec2 p, Vec2 q, Vec2 a, Vec2 b) noexcept;

// Where segment p-q meets the circle (c, r): up to two parameters t on p-q in increasing order,
// one for a tangent; each with its angle on the circle.
struct CircleMeet {
  int n = 0;
  double t[2] = {0, 0};
  double angle[2] = {0, 0};
  double angleTol = 0;
};
[[nodiscard]] CircleMeet MeetCircle(Vec2 p, Vec2 q, Vec2 c, double r) noexcept;

// A polygon ring prepared for inside tests: vertices without the closing repeat, its bounds and a
// tolerance within which a point counts as on the outline.
struct Ring {
  std::vector<Vec2> v;
  Box box;
  double tol = 0;
};
[[nodiscard]] std::optional<Ring> MakeRing(std::span<const Vec2> polygon);
// Inside or on the outline; winding number, so both orientations agree.
[[nodiscard]] bool InsideOrOn(const Ring& ring, Vec2 p) noexcept;

}  // namespace kestrel::sim::detail
