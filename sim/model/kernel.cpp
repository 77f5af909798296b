#include "sim/model/kernel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <variant>

#include "sim/model/primitives.h"

namespace kestrel::sim {
namespace {

using detail::Affine;
using detail::Prim;

struct Acc {
  std::optional<Box3> box;
  bool broken = false;  // a coordinate that is no number: nothing can be measured
  void Add(Vec3 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      broken = true;
      return;
    }
    if (!box) {
      box = Box3{p, p};
      return;
    }
    box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y), std::min(box->min.z, p.z)};
    box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y), std::max(box->max.z, p.z)};
  }
};

Vec2 OnCircle(Vec3 c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

// An arc or circle under an affine map is an elliptical arc: its extremes in X lie at the angles
// where the mapped tangent is vertical, atan2(m01, m00) and opposite; in Y at atan2(m11, m10).
void AddConic(const Prim& p, Acc& acc) {
  const Affine& m = p.toWorld;
  const double z = m.identity ? p.center.z : m.sz * p.center.z + m.tz;
  const Vec2 c = m.Apply2({p.center.x, p.center.y});
  const double hx = p.radius * std::hypot(m.m00, m.m01);
  const double hy = p.radius * std::hypot(m.m10, m.m11);
  if (p.full) {
    acc.Add({c.x - hx, c.y - hy, z});
    acc.Add({c.x + hx, c.y + hy, z});
    return;
  }
  for (double a : {p.start, p.start + p.sweep}) {
    const Vec2 w = m.Apply2(OnCircle(p.center, p.radius, a));
    acc.Add({w.x, w.y, z});
  }
  const double ax = std::atan2(m.m01, m.m00), ay = std::atan2(m.m11, m.m10);
  const double pi = detail::kTwoPi / 2;
  auto on = [&](double a) { return detail::AngleOnSweep(a, p.start, p.sweep, 0); };
  if (on(ax)) acc.Add({c.x + hx, c.y, z});
  if (on(ax + pi)) acc.Add({c.x - hx, c.y, z});
  if (on(ay)) acc.Add({c.x, c.y + hy, z});
  if (on(ay + pi)) acc.Add({c.x, c.y - hy, z});
}

// Intersections of the probe line with one primitive, appended in the primitive's own order.
// Points are taken along the probe (its parameter survives the affine maps), on a polyline's
// vertex exactly when the probe passes through one, on the probe's end exactly when it ends on
// the geometry.
void MeetPrim(const LineGeom& probe, const Prim& p, std::vector<Vec3>& out, std::size_t& first) {
  if (!p.continues) first = out.size();
  // A vertex shared by two segments (or a crossing of the path with itself) counts once.
  auto add = [&](const Vec3& x) {
    const bool seen = std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                  [&](const Vec3& o) { return o.x == x.x && o.y == x.y; });
    if (!seen) out.push_back(x);
  };
  const Vec2 P{probe.start.x, probe.start.y}, Q{probe.end.x, probe.end.y};
  auto along = [&](double t) -> Vec3 {
    if (t == 0) return probe.start;
    if (t == 1) return probe.end;
    return {P.x + t * (Q.x - P.x), P.y + t * (Q.y - P.y),
            probe.start.z + t * (probe.end.z - probe.start.z)};
  };
  if (p.kind == Prim::Kind::kPath) {
    if (p.area) return;  // text contributes nothing
    const std::size_t n = p.pts.size();
    if (n < 2) return;
    const std::size_t segments = p.closed && n > 2 ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const Vec3 a = p.pts[i], b = p.pts[(i + 1) % n];
      const detail::SegMeet m = detail::MeetSegments(P, Q, {a.x, a.y}, {b.x, b.y});
      if (m.n != 1) continue;  // apart, or overlapping along a stretch: no single point
      Vec3 x = along(m.t[0]);
      if (m.u[0] == 0 || m.u[0] == 1) {
        const Vec3& v = m.u[0] == 0 ? a : b;
        x.x = v.x;
        x.y = v.y;
      }
      add(x);
    }
    return;
  }
  const std::optional<Affine> inv = p.toWorld.Inverse();
  if (!inv) return;  // squashed flat by a zero scale
  const detail::CircleMeet m =
      detail::MeetCircle(inv->Apply2(P), inv->Apply2(Q), {p.center.x, p.center.y}, p.radius);
  for (int i = 0; i < m.n; ++i) {
    if (!p.full && !detail::AngleOnSweep(m.angle[i], p.start, p.sweep, m.angleTol)) continue;
    Vec3 x = along(m.t[i]);
    if (p.segment) {  // at an end of a polyline's arc: on its vertex exactly
      for (const Vec3& v : {p.from, p.to}) {
        const double tol =
            detail::kRelTol * 16 * std::max({std::fabs(v.x), std::fabs(v.y), p.radius, 1.0});
        if (std::fabs(x.x - v.x) <= tol && std::fabs(x.y - v.y) <= tol) {
          x.x = v.x;
          x.y = v.y;
        }
      }
      add(x);
    } else {
      out.push_back(x);
    }
  }
}

bool IsText(const Entity& e) {
  return std::holds_alternative<TextGeom>(e.geom) || std::holds_alternative<AttdefGeom>(e.geom);
}

double NormalAngle(double a) {
  a = std::fmod(a, detail::kTwoPi);
  return a < 0 ? a + detail::kTwoPi : a;
}

// The direction a definition angle takes under the map.
double MapAngle(const Affine& m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return NormalAngle(std::atan2(m.m10 * c + m.m11 * s, m.m00 * c + m.m01 * s));
}

// A nested reference's own placement composed with the outer one. Exact for outer scales of one
// magnitude (mirrors included); a non-uniform outer scale keeps the axes of the nested block.
InsertGeom ComposeInsert(const InsertGeom& outer, const Affine& map, const InsertGeom& inner) {
  InsertGeom g = inner;
  g.at = map.Apply(inner.at);
  g.sz() = outer.sz() * inner.sz();
  const double s = std::fabs(outer.sx());
  if (std::fabs(outer.sy()) == s) {
    const bool fx = outer.sx() < 0, fy = outer.sy() < 0;
    const double pi = detail::kTwoPi / 2;
    g.sx() = s * inner.sx();
    g.sy() = s * inner.sy();
    if (fx == fy) {
      g.rotation() = outer.rotation() + inner.rotation() + (fx ? pi : 0);
    } else {
      g.rotation() = outer.rotation() - inner.rotation() + (fx ? pi : 0);
      g.sy() = -g.sy();
    }
  } else {
    g.sx() = outer.sx() * inner.sx();
    g.sy() = outer.sy() * inner.sy();
    g.rotation() = outer.rotation() + inner.rotation();
  }
  return g;
}

std::optional<Geometry> MapGeometry(const Geometry& src, const InsertGeom& ref, const Affine& m) {
  const double radiusScale = std::fabs(ref.sx());
  return std::visit(
      [&](const auto& g) -> std::optional<Geometry> {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, LineGeom>) {
          return LineGeom{m.Apply(g.start), m.Apply(g.end)};
        } else if constexpr (std::is_same_v<G, CircleGeom>) {
          return CircleGeom{m.Apply(g.center), g.radius * radiusScale};
        } else if constexpr (std::is_same_v<G, ArcGeom>) {
          ArcGeom a{m.Apply(g.center), g.radius * radiusScale, 0, 0};
          const bool full = detail::ArcSweep(g.startAngle, g.endAngle) >= detail::kTwoPi;
          const double s = MapAngle(m, g.startAngle);
          if (full) {
            a.startAngle = s;
            a.endAngle = s + detail::kTwoPi;
          } else if (m.Det() < 0) {  // a mirror turns the sweep round
            a.startAngle = MapAngle(m, g.endAngle);
            a.endAngle = s;
          } else {
            a.startAngle = s;
            a.endAngle = MapAngle(m, g.endAngle);
          }
          return a;
        } else if constexpr (std::is_same_v<G, PolylineGeom>) {
          PolylineGeom p{{}, g.closed, m.identity ? g.elevation : m.sz * g.elevation + m.tz};
          p.vertices.reserve(g.vertices.size());
          for (const Vec2& v : g.vertices) p.vertices.push_back(m.Apply2(v));
          p.arcs = g.arcs;
          if (m.Det() < 0 && p.arcs.held()) {  // a mirror turns every arc round
            for (double& b : p.bulges()) b = -b;
          }
          return p;
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          return TextGeom{m.Apply(g.position), g.text(), g.height * std::fabs(ref.sy())};
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          return ComposeInsert(ref, m, g);
        } else {
          return std::nullopt;  // attribute definitions belong to the definition only
        }
      },
      src);
}

}  // namespace

namespace {

void AddPrim(const Prim& p, Acc& acc) {
  if (p.kind == Prim::Kind::kConic) {
    AddConic(p, acc);
  } else {
    for (const Vec3& v : p.pts) acc.Add(v);
  }
}

// Whether the map keeps the axes (a scale, a mirror, a quarter turn, up to rounding): the box of
// what it maps is then the map of the box.
bool KeepsAxes(const Affine& m) {
  if (m.identity) return true;
  const double along = std::max(std::fabs(m.m00), std::fabs(m.m11));
  const double across = std::max(std::fabs(m.m01), std::fabs(m.m10));
  return across <= detail::kRelTol * along || along <= detail::kRelTol * across;
}

// Boxes of block definitions in their own coordinates, by definition and nesting depth, for one
// measure: definitions that use others several times are measured once each, not once per use.
using DefinitionBoxes = std::map<std::pair<SpaceId, std::size_t>, Acc>;

void AddEntity(const Drawing& d, const Entity& e, const Affine& map, std::vector<SpaceId>& path,
               DefinitionBoxes& memo, Acc& acc);

void AddReference(const Drawing& d, const InsertGeom& g, const Affine& map,
                  std::vector<SpaceId>& path, DefinitionBoxes& memo, Acc& acc) {
  if (IsArray(g)) {
    for (std::uint32_t r = 0; r < g.rows(); ++r) {
      for (std::uint32_t c = 0; c < g.columns(); ++c) {
        AddReference(d, detail::ArrayCell(g, c, r), map, path, memo, acc);
      }
    }
    return;
  }
  const std::optional<SpaceId> block = d.FindBlock(g.block);
  if (!block || *block == kModelSpace || path.size() >= detail::kMaxNesting ||
      std::find(path.begin(), path.end(), *block) != path.end()) {
    return;
  }
  const Space& def = d.space(*block);
  const Affine inner = detail::Compose(map, detail::InsertMap(g, def.base));
  auto walk = [&](const Affine& m, Acc& into) {
    path.push_back(*block);
    for (EntityId id : def.members) {
      const Entity& child = d.entity(id);
      if (!child.erased) AddEntity(d, child, m, path, memo, into);
    }
    path.pop_back();
  };
  if (!KeepsAxes(inner)) {
    walk(inner, acc);
    return;
  }
  const auto key = std::make_pair(*block, path.size());
  auto it = memo.find(key);
  if (it == memo.end()) {
    Acc local;
    walk(Affine{}, local);
    it = memo.emplace(key, local).first;
  }
  const Acc& local = it->second;
  acc.broken = acc.broken || local.broken;
  if (!local.box) return;
  const Box3& b = *local.box;
  for (const double x : {b.min.x, b.max.x}) {
    for (const double y : {b.min.y, b.max.y}) {
      for (const double z : {b.min.z, b.max.z}) acc.Add(inner.Apply({x, y, z}));
    }
  }
}

void AddEntity(const Drawing& d, const Entity& e, const Affine& map, std::vector<SpaceId>& path,
               DefinitionBoxes& memo, Acc& acc) {
  if (const auto* g = std::get_if<InsertGeom>(&e.geom)) {
    AddReference(d, *g, map, path, memo, acc);
    return;
  }
  detail::ForEachPrim(d, e, [&](const Prim& p) {
    if (map.identity) return AddPrim(p, acc);
    // Into the reference's frame: a path's points mapped, a conic's map composed.
    Prim q = p;
    std::vector<Vec3> pts;
    if (p.kind == Prim::Kind::kPath) {
      pts.reserve(p.pts.size());
      for (const Vec3& v : p.pts) pts.push_back(map.Apply(v));
      q.pts = pts;
    } else {
      q.toWorld = detail::Compose(map, p.toWorld);
    }
    AddPrim(q, acc);
  });
}

}  // namespace

std::optional<Box3> BoundingBox(const Drawing& d, const Entity& e) {
  Acc acc;
  DefinitionBoxes memo;
  std::vector<SpaceId> path{e.owner};
  AddEntity(d, e, Affine{}, path, memo, acc);
  if (acc.broken) return std::nullopt;
  return acc.box;
}

std::optional<Box> Bounds(const Drawing& d, const Entity& e) {
  const std::optional<Box3> b = BoundingBox(d, e);
  if (!b) return std::nullopt;
  return Box{{b->min.x, b->min.y}, {b->max.x, b->max.y}};
}

std::vector<Vec3> IntersectWith(const Drawing& d, const Entity& a, const Entity& b) {
  const bool aLine = std::holds_alternative<LineGeom>(a.geom);
  const bool bLine = std::holds_alternative<LineGeom>(b.geom);
  if (!aLine && !bLine) throw std::invalid_argument("IntersectWith needs a line");
  // The probe is the line; of two lines the earlier-drawn one, so that the order of the
  // arguments cannot change a single bit of the answer.
  const bool aProbe = aLine && (!bLine || a.handle <= b.handle);
  const Entity& probe = aProbe ? a : b;
  const Entity& other = aProbe ? b : a;
  if (IsText(other)) throw std::invalid_argument("IntersectWith of a line and a text");
  const LineGeom& line = std::get<LineGeom>(probe.geom);
  std::vector<Vec3> points;
  std::size_t first = 0;
  detail::ForEachPrim(d, other, [&](const Prim& p) { MeetPrim(line, p, points, first); });
  return points;
}

std::optional<SegmentArc> ArcOfSegment(const PolylineGeom& g, std::size_t i) {
  const std::size_t n = g.vertices.size();
  if (!detail::Bulged(g, i) || n < 2 || i >= SegmentsOf(g)) return std::nullopt;
  const auto arc = detail::ArcOfBulge(g.vertices[i], g.vertices[(i + 1) % n], g.bulges()[i]);
  if (!arc) return std::nullopt;
  return SegmentArc{arc->center, arc->radius, arc->start, arc->sweep};
}

std::size_t SegmentsOf(const PolylineGeom& g) noexcept { return detail::SegmentCount(g); }

InsertGeom CellOf(const InsertGeom& array, std::uint32_t column, std::uint32_t row) {
  return detail::ArrayCell(array, column, row);
}

std::vector<EntityId> Explode(Drawing& d, EntityId insert) {
  const Entity& e = d.entity(insert);
  if (e.erased || !std::holds_alternative<InsertGeom>(e.geom)) {
    throw std::invalid_argument("only a block reference explodes");
  }
  const InsertGeom whole = std::get<InsertGeom>(e.geom);
  const SpaceId owner = e.owner;
  const std::optional<SpaceId> block = d.FindBlock(whole.block);
  if (!block || *block == kModelSpace || *block == owner) return {};
  const std::vector<EntityId> members = d.space(*block).members;  // Add may grow the tables
  std::vector<EntityId> made;
  // An array gives every cell's entities, row by row.
  for (std::uint32_t row = 0; row < whole.rows(); ++row) {
    for (std::uint32_t column = 0; column < whole.columns(); ++column) {
      const InsertGeom ref = detail::ArrayCell(whole, column, row);
      const Affine m = detail::InsertMap(ref, d.space(*block).base);
      for (EntityId id : members) {
        const Entity src = d.entity(id);
        if (src.erased) continue;
        std::optional<Geometry> g = MapGeometry(src.geom, ref, m);
        if (!g) continue;
        const EntityId n = d.Add(owner, std::move(*g), src.layer);
        Entity& p = d.props(n);
        p.color = src.color;
        p.linetype = src.linetype;
        p.visible = src.visible;
        made.push_back(n);
      }
    }
  }
  return made;
}

}  // namespace kestrel::sim
