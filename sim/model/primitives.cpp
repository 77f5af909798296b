/*
 * Breaks entities down into primitives and supplies the plane geometry for measuring them.
 * ForEachPrim starts Walk, which follows block references recursively, composing their maps on the
 * way down, and hands the callback paths already in drawing coordinates, or conics in their own
 * frame together with the map to the drawing. The remaining functions build and invert those maps,
 * turn bulges into arcs, intersect segments and circles, and test points against a polygon.
 * Tolerances for distances grow with the size of the coordinates involved.
 */
#include "sim/model/primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace kestrel::sim::detail {
namespace {

// Text boxes are this wide per character, in units of the text height.
constexpr double kCharWidth = 0.6;

// The kernel's own products, not the tool's geometry: the simulated host measures the tool.
double Cross(Vec2 a, Vec2 b) noexcept { return a.x * b.y - a.y * b.x; }
double Dot(Vec2 a, Vec2 b) noexcept { return a.x * b.x + a.y * b.y; }
Vec2 Sub(Vec2 a, Vec2 b) noexcept { return {a.x - b.x, a.y - b.y}; }
// Supplies the coordinate size by which kRelTol is multiplied, since rounding errors grow with the
// coordinates.
double MaxAbs(std::initializer_list<Vec2> pts) noexcept {
  double m = 0;
  for (const Vec2& p : pts) m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
  return m;
}

// Snaps a parameter within eps of an end onto it; none when it lies outside [−eps, 1 + eps].
std::optional<double> OnUnit(double t, double eps) noexcept {
  // Written as a negated test so that a NaN parameter is rejected too.
  if (!(t >= -eps && t <= 1 + eps)) return std::nullopt;
  // Ends come back as exactly 0 or 1, so callers can compare with == and use the end point itself
  // instead of a rounded one.
  if (t <= eps) return 0.0;
  if (t >= 1 - eps) return 1.0;
  return t;
}

// The parameter of the point of segment a-b nearest to p, and its distance.
std::pair<double, double> Nearest(Vec2 p, Vec2 a, Vec2 b) noexcept {
  const Vec2 d = Sub(b, a);
  const double l2 = Dot(d, d);
  // A segment of no length gives u = 0, its point a, without dividing by zero.
  double u = l2 > 0 ? Dot(Sub(p, a), d) / l2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  const Vec2 f{a.x + u * d.x, a.y + u * d.y};
  return {u, std::hypot(p.x - f.x, p.y - f.y)};
}

std::size_t CodePoints(std::string_view s) noexcept {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter adds one.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void TextBox(const Affine& map, Vec3 pos, double height, std::size_t chars,
             const std::function<void(const Prim&)>& fn) {
  // Four characters of height 2.5 give a width of 0.6 * 2.5 * 4 = 6.
  const double w = kCharWidth * height * static_cast<double>(chars);
  const Vec3 corners[4] = {map.Apply(pos), map.Apply({pos.x + w, pos.y, pos.z}),
                           map.Apply({pos.x + w, pos.y + height, pos.z}),
                           map.Apply({pos.x, pos.y + height, pos.z})};
  Prim p;
  // pts only views this local array, so the callback must not keep it after returning. The same
  // holds for the other paths made here.
  p.pts = corners;
  p.closed = true;
  p.area = true;
  fn(p);
}

// A polyline with arcs: runs of straight segments as paths, each arc segment as a conic in the
// polyline's frame. `pts` holds the vertices in drawing coordinates.
void BulgedPolyline(const PolylineGeom& g, const Affine& map, std::vector<Vec3>& pts,
                    const std::function<void(const Prim&)>& fn) {
  const std::size_t n = g.vertices.size();
  const std::size_t segments = SegmentCount(g);
  if (segments == n) pts.push_back(pts.front());  // the closing segment ends at the first vertex
  bool first = true;
  auto emit = [&](Prim& p) {
    // Marks the later pieces as belonging to the same polyline, which lets MeetPrim count a vertex
    // shared by two pieces once.
    p.continues = !first;
    first = false;
    fn(p);
  };
  std::size_t runStart = 0;
  auto flush = [&](std::size_t end) {  // the straight segments from runStart up to vertex end
    if (end > runStart) {
      Prim p;
      // A run of k segments needs k + 1 points. With five open vertices and an arc on segment 2,
      // the pieces are points 0 to 2, the arc, then points 3 to 4.
      p.pts = std::span<const Vec3>(pts).subspan(runStart, end - runStart + 1);
      emit(p);
    }
  };
  for (std::size_t i = 0; i < segments; ++i) {
    if (!Bulged(g, i)) continue;
    flush(i);
    runStart = i + 1;
    const Vec2 a = g.vertices[i], b = g.vertices[(i + 1) % n];
    const std::optional<BulgeArc> arc = ArcOfBulge(a, b, g.bulges()[i]);
    if (!arc) {  // both ends at one point: a point, as a straight segment of no length
      Prim p;
      p.pts = std::span<const Vec3>(pts).subspan(i, 2);
      emit(p);
      continue;
    }
    Prim p;
    p.kind = Prim::Kind::kConic;
    p.toWorld = map;
    // The centre stays in the polyline's frame and goes through toWorld later, while from and to
    // below are already mapped.
    p.center = {arc->center.x, arc->center.y, g.elevation};
    p.radius = arc->radius;
    p.start = arc->start;
    p.sweep = arc->sweep;
    p.segment = true;
    p.from = pts[i];
    p.to = pts[i + 1];
    emit(p);
  }
  flush(segments);
  if (first && !pts.empty()) {  // nothing emitted: a polyline of one point
    Prim p;
    p.pts = std::span<const Vec3>(pts).first(1);
    fn(p);
  }
}

// path lists the spaces being expanded, from the entity's owner down to the current block. It
// serves both as depth counter and as guard against blocks that contain themselves.
void Walk(const Drawing& d, const Entity& e, const Affine& map, std::vector<SpaceId>& path,
          const std::function<void(const Prim&)>& fn) {
  std::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, LineGeom>) {
          const Vec3 pts[2] = {map.Apply(g.start), map.Apply(g.end)};
          Prim p;
          p.pts = pts;
          fn(p);
        } else if constexpr (std::is_same_v<G, CircleGeom> || std::is_same_v<G, ArcGeom>) {
          Prim p;
          p.kind = Prim::Kind::kConic;
          p.toWorld = map;
          p.center = g.center;
          p.radius = std::fabs(g.radius);
          if constexpr (std::is_same_v<G, ArcGeom>) {
            p.start = g.startAngle;
            // Equal start and end angles give a whole turn, so such an arc is passed on as full.
            p.sweep = ArcSweep(g.startAngle, g.endAngle);
            p.full = p.sweep >= kTwoPi;
          } else {
            p.sweep = kTwoPi;
            p.full = true;
          }
          fn(p);
        } else if constexpr (std::is_same_v<G, PolylineGeom>) {
          std::vector<Vec3> pts;
          // The spare slot is for the closing vertex that BulgedPolyline may append.
          pts.reserve(g.vertices.size() + 1);
          for (const Vec2& v : g.vertices) pts.push_back(map.Apply({v.x, v.y, g.elevation}));
          if (g.bulges().empty()) {
            Prim p;
            p.pts = pts;
            p.closed = g.closed;
            fn(p);
          } else {
            BulgedPolyline(g, map, pts, fn);
          }
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          TextBox(map, g.position, g.height, CodePoints(g.text()), fn);
        } else if constexpr (std::is_same_v<G, AttdefGeom>) {
          TextBox(map, g.position, g.height, CodePoints(g.tag), fn);
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          if (g.columns() > 1 || g.rows() > 1) {
            for (std::uint32_t r = 0; r < g.rows(); ++r) {
              for (std::uint32_t c = 0; c < g.columns(); ++c) {
                Entity cell;
                // The cell has one row and one column, so the recursive call takes the
                // single-reference branch below.
                cell.geom = ArrayCell(g, c, r);
                Walk(d, cell, map, path, fn);
              }
            }
            return;
          }
          const std::optional<SpaceId> block = d.FindBlock(g.block);
          // A missing block, model space, too deep a nesting or a block already on the path
          // contributes nothing, and the walk goes on with the next entity.
          if (!block || *block == kModelSpace || path.size() >= kMaxNesting ||
              std::find(path.begin(), path.end(), *block) != path.end()) {
            return;
          }
          const Space& def = d.space(*block);
          const Affine inner = Compose(map, InsertMap(g, def.base));
          path.push_back(*block);
          for (EntityId m : def.members) {
            const Entity& child = d.entity(m);
            if (!child.erased) Walk(d, child, inner, path, fn);
          }
          // Removing the block again lets a sibling reference use the same definition.
          path.pop_back();
        }
      },
      e.geom);
}

}  // namespace

Vec3 Affine::Apply(Vec3 p) const noexcept {
  if (identity) return p;
  return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty, sz * p.z + tz};
}

Vec2 Affine::Apply2(Vec2 p) const noexcept {
  if (identity) return p;
  return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty};
}

std::optional<Affine> Affine::Inverse() const noexcept {
  if (identity) return *this;
  const double det = Det();
  // A zero determinant means the map flattens the plane, and MeetPrim then skips the primitive.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Affine r;
  r.identity = false;
  r.m00 = m11 / det;
  r.m01 = -m01 / det;
  r.m10 = -m10 / det;
  r.m11 = m00 / det;
  // Undoing w = L * p + t gives p = L^-1 * w - L^-1 * t, so the new shift needs the inverted
  // matrix computed first.
  r.tx = -(r.m00 * tx + r.m01 * ty);
  r.ty = -(r.m10 * tx + r.m11 * ty);
  // With a zero Z scale r keeps its default Z terms, and the XY inverse remains usable.
  if (sz != 0) {
    r.sz = 1 / sz;
    r.tz = -tz / sz;
  }
  return r;
}

// The result applies inner first, then outer. An outer scale of 2 over an inner shift of 3 in X
// gives tx = 6, so x goes to 2x + 6.
Affine Compose(const Affine& outer, const Affine& inner) noexcept {
  if (outer.identity) return inner;
  if (inner.identity) return outer;
  Affine r;
  r.identity = false;
  r.m00 = outer.m00 * inner.m00 + outer.m01 * inner.m10;
  r.m01 = outer.m00 * inner.m01 + outer.m01 * inner.m11;
  r.m10 = outer.m10 * inner.m00 + outer.m11 * inner.m10;
  r.m11 = outer.m10 * inner.m01 + outer.m11 * inner.m11;
  r.tx = outer.m00 * inner.tx + outer.m01 * inner.ty + outer.tx;
  r.ty = outer.m10 * inner.tx + outer.m11 * inner.ty + outer.ty;
  r.sz = outer.sz * inner.sz;
  r.tz = outer.sz * inner.tz + outer.tz;
  return r;
}

Affine InsertMap(const InsertGeom& g, Vec3 base) noexcept {
  Affine r;
  // Returning the identity lets coordinates pass through unchanged, with no rounding from sine and
  // cosine.
  if (g.rotation() == 0 && g.sx() == 1 && g.sy() == 1 && g.sz() == 1 && g.at == Vec3{} &&
      base == Vec3{}) {
    return r;
  }
  const double c = std::cos(g.rotation()), s = std::sin(g.rotation());
  r.identity = false;
  r.m00 = c * g.sx();
  r.m01 = -s * g.sy();
  r.m10 = s * g.sx();
  r.m11 = c * g.sy();
  // The shift is chosen so that the base point lands on g.at. With base x = 1, scale 2, no
  // rotation and at.x = 10, tx is 8 and the base goes to 2 + 8 = 10.
  r.tx = g.at.x - (r.m00 * base.x + r.m01 * base.y);
  r.ty = g.at.y - (r.m10 * base.x + r.m11 * base.y);
  r.sz = g.sz();
  r.tz = g.at.z - g.sz() * base.z;
  return r;
}

void ForEachPrim(const Drawing& d, const Entity& e, const std::function<void(const Prim&)>& fn) {
  // Starting with the owner keeps a reference that sits inside its own block from being expanded.
  std::vector<SpaceId> path{e.owner};
  Walk(d, e, Affine{}, path, fn);
}

// The bulge is the tangent of a quarter of the sweep, positive for a counter-clockwise arc from a
// to b. From (0,0) to (2,0) with bulge 1 the centre is (1,0), the radius 1 and the sweep pi,
// starting at angle pi and passing through (1,-1).
std::optional<BulgeArc> ArcOfBulge(Vec2 a, Vec2 b, double bulge) noexcept {
  const Vec2 d = Sub(b, a);
  const double chord = std::hypot(d.x, d.y);
  if (chord == 0 || bulge == 0 || !std::isfinite(bulge)) return std::nullopt;
  // The centre lies off the chord's midpoint along its left normal by (1 - b^2) / (4b) of
  // the chord: on the midpoint for a half circle.
  const double k = (1 - bulge * bulge) / (4 * bulge);
  BulgeArc arc;
  arc.center = {(a.x + b.x) / 2 - k * d.y, (a.y + b.y) / 2 + k * d.x};
  arc.radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
  arc.sweep = 4 * std::atan(std::fabs(bulge));
  // Sweeps are stored counter-clockwise, so a clockwise arc is described from its far end b.
  const Vec2 from = bulge > 0 ? a : b;
  arc.start = std::atan2(from.y - arc.center.y, from.x - arc.center.x);
  return arc;
}

std::size_t SegmentCount(const PolylineGeom& g) noexcept {
  const std::size_t n = g.vertices.size();
  if (n < 2) return 0;
  // Closing two vertices with a straight segment would only retrace the first one, so that needs a
  // bulge on the last vertex.
  return g.closed && (n > 2 || Bulged(g, n - 1)) ? n : n - 1;
}

InsertGeom ArrayCell(const InsertGeom& g, std::uint32_t column, std::uint32_t row) {
  InsertGeom cell = g;
  cell.columns() = cell.rows() = 1;
  // The offsets below read the spacings from g, because the cell's own are cleared here.
  cell.columnSpacing() = cell.rowSpacing() = 0;
  // Spacings run along the reference's rotated axes, unscaled.
  const double dx = column * g.columnSpacing(), dy = row * g.rowSpacing();
  const double c = std::cos(g.rotation()), s = std::sin(g.rotation());
  // With a quarter turn and a column spacing of 5, column 2 moves the cell by 10 along Y.
  cell.at.x += c * dx - s * dy;
  cell.at.y += s * dx + c * dy;
  return cell;
}

// Gives the counter-clockwise sweep in (0, 2 pi], or 0 for angles that are not finite. From 5.5 to
// 0.5 the difference is -5, which becomes about 1.283.
double ArcSweep(double start, double end) noexcept {
  double s = end - start;
  if (!std::isfinite(s)) return 0;
  s = std::fmod(s, kTwoPi);
  if (s < 0) s += kTwoPi;
  return s == 0 ? kTwoPi : s;
}

bool AngleOnSweep(double a, double start, double sweep, double tol) noexcept {
  if (sweep >= kTwoPi) return true;
  double rel = std::fmod(a - start, kTwoPi);
  if (rel < 0) rel += kTwoPi;
  // The second test accepts an angle just short of start, which wraps to nearly a whole turn.
  return rel <= sweep + tol || rel >= kTwoPi - tol;
}

// n is 0 when the segments are apart, 1 for a single point and 2 for the ends of a shared stretch.
// t runs along p-q and u along a-b.
SegMeet MeetSegments(Vec2 p, Vec2 q, Vec2 a, Vec2 b) noexcept {
  SegMeet m;
  const double tol = kRelTol * MaxAbs({p, q, a, b});
  const Vec2 d1 = Sub(q, p), d2 = Sub(b, a);
  const double l1 = std::hypot(d1.x, d1.y), l2 = std::hypot(d2.x, d2.y);
  // Segments of no length are settled first, since the code below divides by both lengths.
  if (l1 == 0 || l2 == 0) {
    // A point against a segment (or a point).
    if (l1 == 0) {
      const auto [u, dist] = Nearest(p, a, b);
      if (dist <= tol) {
        m.n = 1;
        m.u[0] = l2 == 0 ? 0 : OnUnit(u, tol / l2).value_or(u);
      }
    } else {
      const auto [t, dist] = Nearest(a, p, q);
      if (dist <= tol) {
        m.n = 1;
        m.t[0] = OnUnit(t, tol / l1).value_or(t);
      }
    }
    return m;
  }
  // Turns the distance tolerance into parameter units, which differ with the two lengths.
  const double epsT = tol / l1, epsU = tol / l2;
  const double denom = Cross(d1, d2);
  const Vec2 ap = Sub(a, p);
  // The cross product is l1 * l2 times the sine of the angle between them, so this compares the
  // angle whatever the lengths.
  if (std::fabs(denom) <= kRelTol * l1 * l2) {
    if (std::fabs(Cross(d1, ap)) / l1 > tol) return m;  // parallel, apart
    const double ta = Dot(ap, d1) / (l1 * l1), tb = Dot(Sub(b, p), d1) / (l1 * l1);
    // Clips a-b's projection to p-q. For (0,0)-(4,0) and (2,0)-(6,0), ta is 0.5 and tb 1.5, so the
    // shared stretch runs from t = 0.5 to 1.
    const double lo = std::max(0.0, std::min(ta, tb)), hi = std::min(1.0, std::max(ta, tb));
    if (hi < lo - epsT) return m;
    auto uOf = [&](double t) {
      const Vec2 x{p.x + t * d1.x, p.y + t * d1.y};
      return std::clamp(Dot(Sub(x, a), d2) / (l2 * l2), 0.0, 1.0);
    };
    if (hi - lo <= epsT) {  // end to end: one point
      m.n = 1;
      // lo may exceed hi by up to epsT across a tiny gap, so the middle is taken.
      m.t[0] = OnUnit(std::clamp((lo + hi) / 2, 0.0, 1.0), epsT).value_or(lo);
      m.u[0] = OnUnit(uOf(m.t[0]), epsU).value_or(uOf(m.t[0]));
      return m;
    }
    m.n = 2;
    m.t[0] = lo;
    m.t[1] = hi;
    m.u[0] = uOf(lo);
    m.u[1] = uOf(hi);
    return m;
  }
  // Crossing p + t * d1 = a + u * d2 with d2 removes u, and crossing it with d1 removes t. For
  // (0,0)-(4,0) and (1,-1)-(1,1), denom is 8, t = 2/8 and u = 4/8.
  const auto t = OnUnit(Cross(ap, d2) / denom, epsT);
  const auto u = OnUnit(Cross(ap, d1) / denom, epsU);
  if (!t || !u) return m;
  m.n = 1;
  m.t[0] = *t;
  m.u[0] = *u;
  return m;
}

CircleMeet MeetCircle(Vec2 p, Vec2 q, Vec2 c, double r) noexcept {
  CircleMeet m;
  r = std::fabs(r);
  const double tol = kRelTol * (MaxAbs({p, q, c}) + r);
  // The distance tolerance as an angle at the centre. A circle of no radius has no meaningful
  // angle, so there every angle is accepted.
  m.angleTol = r > 0 ? tol / r : std::numeric_limits<double>::infinity();
  const Vec2 d = Sub(q, p);
  const double l2 = Dot(d, d);
  auto add = [&](double t) {
    const Vec2 x{p.x + t * d.x, p.y + t * d.y};
    m.t[m.n] = t;
    m.angle[m.n] = std::atan2(x.y - c.y, x.x - c.x);
    ++m.n;
  };
  if (l2 == 0) {
    if (std::fabs(std::hypot(p.x - c.x, p.y - c.y) - r) <= tol) add(0);
    return m;
  }
  const double l = std::sqrt(l2), eps = tol / l;
  // t0 is the foot of the perpendicular from the centre and h its distance. It may lie outside 0
  // to 1 while the segment still meets the circle.
  const double t0 = Dot(Sub(c, p), d) / l2;
  const double h = std::hypot(p.x + t0 * d.x - c.x, p.y + t0 * d.y - c.y);
  if (h > r + tol) return m;
  if (std::fabs(h - r) <= tol) {  // tangent
    if (auto t = OnUnit(t0, eps)) add(*t);
    return m;
  }
  // Past the two tests above h is less than r, so the root is real; the factored form loses less
  // precision than r * r - h * h. For (0,3)-(10,3) and radius 5 about (5,0), h is 3 and s 0.4,
  // giving t = 0.1 and 0.9.
  const double s = std::sqrt((r - h) * (r + h)) / l;
  for (double t : {t0 - s, t0 + s}) {
    if (auto snapped = OnUnit(t, eps)) add(*snapped);
  }
  return m;
}

std::optional<Ring> MakeRing(std::span<const Vec2> polygon) {
  Ring ring;
  ring.v.assign(polygon.begin(), polygon.end());
  while (ring.v.size() > 1 && ring.v.back() == ring.v.front()) ring.v.pop_back();
  // Checked after the repeated closing vertices are gone, so a triangle given as four points
  // passes and a closed two-point outline does not.
  if (ring.v.size() < 3) return std::nullopt;
  ring.box = {ring.v.front(), ring.v.front()};
  for (const Vec2& p : ring.v) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    ring.box.Extend(p);
  }
  const double size = std::max({std::fabs(ring.box.min.x), std::fabs(ring.box.min.y),
                                std::fabs(ring.box.max.x), std::fabs(ring.box.max.y)});
  ring.tol = kRelTol * size;
  return ring;
}

bool InsideOrOn(const Ring& ring, Vec2 p) noexcept {
  // A point with larger coordinates than the ring widens the tolerance to match its own rounding.
  const double tol = std::max(ring.tol, kRelTol * MaxAbs({p}));
  if (p.x < ring.box.min.x - tol || p.x > ring.box.max.x + tol || p.y < ring.box.min.y - tol ||
      p.y > ring.box.max.y + tol) {
    return false;
  }
  const std::size_t n = ring.v.size();
  int winding = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = ring.v[i], b = ring.v[(i + 1) % n];
    // The outline is tested before the winding number, which alone would give edge points
    // differing answers.
    if (Nearest(p, a, b).second <= tol) return true;
    const double side = Cross(Sub(b, a), Sub(p, a));
    // An edge counts when it goes from at or below p to above it, or back. The half-open rule
    // makes a vertex level with p count once and leaves out horizontal edges.
    if (a.y <= p.y) {
      if (b.y > p.y && side > 0) ++winding;
    } else if (b.y <= p.y && side < 0) {
      --winding;
    }
  }
  return winding != 0;
}

}  // namespace kestrel::sim::detail
