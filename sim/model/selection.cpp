/*
 * Decides which entities of a drawing a polygon selects, either crossing (some part meets or lies
 * in it) or wholly inside. Every selection call ends in Select, which turns the polygon into a
 * Ring, asks the drawing for candidates by bounds, filters them and then tests exact geometry
 * through Meets. Meets breaks an entity into primitives, and each one adds its findings to a
 * single shared Lie, from which the answer is read at the end. Point picks and rectangles are
 * first turned into four-cornered polygons.
 */
#include <algorithm>
#include <cmath>

#include "sim/model/kernel.h"
#include "sim/model/primitives.h"

namespace kestrel::sim {
namespace {

using detail::Prim;
using detail::Ring;

// How a piece of geometry lies against a polygon: whether it meets the outline, whether some of
// it is inside, whether all of it is inside or on the outline.
struct Lie {
  // allInside starts true and one outside piece clears it for good, so it also holds when nothing
  // was examined; Meets has to rule that case out itself.
  bool touches = false, someInside = false, allInside = true;
  void Piece(bool inside) {
    someInside |= inside;
    allInside &= inside;
  }
};

// Splits the segment where it meets the outline; each piece between two meetings is wholly in or
// wholly out, so its midpoint decides.
void SegmentLie(const Ring& ring, Vec2 a, Vec2 b, Lie& lie) {
  std::vector<double> cuts;
  const std::size_t n = ring.v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const detail::SegMeet m = detail::MeetSegments(a, b, ring.v[i], ring.v[(i + 1) % n]);
    for (int k = 0; k < m.n; ++k) cuts.push_back(m.t[k]);
  }
  // Without a meeting the whole segment is on one side of the outline, so either end can stand for
  // it.
  if (cuts.empty()) {
    lie.Piece(detail::InsideOrOn(ring, a));
    return;
  }
  lie.touches = true;
  // The ends close the outer pieces: meetings at 0.25 and 0.75 give 0, 0.25, 0.75, 1, judged at
  // 0.125, 0.5 and 0.875.
  cuts.push_back(0);
  cuts.push_back(1);
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    // An outline vertex is met by both of its edges and gives the same cut twice; such an empty
    // piece must not be judged.
    if (cuts[i + 1] <= cuts[i]) continue;
    const double t = (cuts[i] + cuts[i + 1]) / 2;
    lie.Piece(detail::InsideOrOn(ring, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
  }
}

void PathLie(const Ring& ring, const Prim& p, Lie& lie) {
  const std::size_t n = p.pts.size();
  if (n == 0) return;
  auto at = [&](std::size_t i) { return Vec2{p.pts[i % n].x, p.pts[i % n].y}; };
  if (n == 1) {
    const bool in = detail::InsideOrOn(ring, at(0));
    lie.touches |= in;
    lie.Piece(in);
    return;
  }
  const std::size_t segments = p.closed && n > 2 ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) SegmentLie(ring, at(i), at(i + 1), lie);
  if (p.area && !lie.someInside) {
    // A polygon wholly inside a text box still finds the text.
    std::vector<Vec2> quad;
    for (std::size_t i = 0; i < n; ++i) quad.push_back(at(i));
    // One ring vertex is enough: if the outlines don't meet, the ring is wholly in or out of the
    // box, and if they do, touches already decides a crossing selection. allInside stays as the
    // segments left it.
    if (auto box = detail::MakeRing(quad)) lie.someInside = detail::InsideOrOn(*box, ring.v[0]);
  }
}

// An arc is split in its own frame where it meets the outline taken into that frame.
void ConicLie(const Ring& ring, const Prim& p, Lie& lie) {
  const Vec2 c{p.center.x, p.center.y};
  const std::optional<detail::Affine> inv = p.toWorld.Inverse();
  if (!inv) {  // squashed flat by a zero scale: judged by where its centre went
    lie.Piece(detail::InsideOrOn(ring, p.toWorld.Apply2(c)));
    return;
  }
  std::vector<double> cuts;  // angles from the start, in [0, sweep]
  const std::size_t n = ring.v.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Only the outline is taken into the arc's frame, where the curve is a true circle even if the
    // map stretches it to an ellipse; inside tests are still made in drawing coordinates, where
    // the ring's tolerance applies.
    const detail::CircleMeet m =
        detail::MeetCircle(inv->Apply2(ring.v[i]), inv->Apply2(ring.v[(i + 1) % n]), c, p.radius);
    for (int k = 0; k < m.n; ++k) {
      if (!detail::AngleOnSweep(m.angle[k], p.start, p.sweep, m.angleTol)) continue;
      double rel = std::fmod(m.angle[k] - p.start, detail::kTwoPi);
      if (rel < 0) rel += detail::kTwoPi;
      // An angle accepted by tolerance can fall just outside the sweep and is moved to the nearer
      // end. With a sweep of π/2, a rel slightly above π/2 becomes π/2, while one slightly below
      // 2π becomes 0.
      if (rel > p.sweep) rel = rel - p.sweep < detail::kTwoPi - rel ? p.sweep : 0;
      cuts.push_back(rel);
    }
  }
  auto inside = [&](double rel) {
    const double a = p.start + rel;
    return detail::InsideOrOn(
        ring, p.toWorld.Apply2({c.x + p.radius * std::cos(a), c.y + p.radius * std::sin(a)}));
  };
  // Must be read before the two ends are added, since after that cuts is never empty.
  lie.touches |= !cuts.empty();
  cuts.push_back(0);
  cuts.push_back(p.sweep);
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (cuts[i + 1] > cuts[i]) lie.Piece(inside((cuts[i] + cuts[i + 1]) / 2));
  }
}

bool Meets(const Drawing& d, const Entity& e, const Ring& ring, bool crossing) {
  Lie lie;
  bool any = false;
  detail::ForEachPrim(d, e, [&](const Prim& p) {
    any = true;
    if (p.kind == Prim::Kind::kConic) {
      ConicLie(ring, p, lie);
    } else {
      PathLie(ring, p, lie);
    }
  });
  // An entity without primitives would otherwise pass as wholly inside.
  if (!any) return false;
  return crossing ? lie.touches || lie.someInside : lie.allInside;
}

std::vector<EntityId> Select(const Drawing& d, std::span<const Vec2> polygon, bool crossing,
                             const Filter& f) {
  const std::optional<Ring> ring = detail::MakeRing(polygon);
  if (!ring) return {};
  const double tol = ring->tol;
  // Widened by the tolerance because a point that close to the outline counts as on it; the bare
  // bounds could drop such an entity before its geometry is tested.
  const Box probe{{ring->box.min.x - tol, ring->box.min.y - tol},
                  {ring->box.max.x + tol, ring->box.max.y + tol}};
  std::vector<EntityId> ids;
  for (EntityId id : d.Query(probe)) {
    const Entity& e = d.entity(id);
    if (Selectable(d, e, f) && Meets(d, e, *ring, crossing)) {
      // Ids keep the order of the query, which PickAtPoint relies on when it takes the last one.
      ids.push_back(id);
    }
  }
  return ids;
}

}  // namespace

bool Selectable(const Drawing& d, const Entity& e, const Filter& f) {
  if (e.erased || !e.visible || e.owner != kModelSpace) return false;
  // A layer that isn't found doesn't exclude the entity.
  if (const Layer* l = d.FindLayer(e.layer); l && (!l->on || l->frozen)) return false;
  return MatchesFilter(d, e, f);
}

bool PointInPolygon(Vec2 p, std::span<const Vec2> polygon) {
  const std::optional<Ring> ring = detail::MakeRing(polygon);
  return ring && detail::InsideOrOn(*ring, p);
}

bool EntityMeetsPolygon(const Drawing& d, const Entity& e, std::span<const Vec2> polygon,
                        PolygonMode mode) {
  const std::optional<Ring> ring = detail::MakeRing(polygon);
  return ring && Meets(d, e, *ring, mode == PolygonMode::kCrossing);
}

std::vector<EntityId> SelectByPolygon(const Drawing& d, std::span<const Vec2> polygon,
                                      PolygonMode mode, const Filter& f) {
  return Select(d, polygon, mode == PolygonMode::kCrossing, f);
}

std::vector<EntityId> SelectAtPoint(const Drawing& d, Vec2 p, double pickBox, const Filter& f) {
  // A pick box of no size still finds what passes through the point itself.
  const double h = std::max(std::fabs(pickBox),
                            detail::kRelTol * std::max({1.0, std::fabs(p.x), std::fabs(p.y)}));
  // h is half the side, so the square reaches h each way from p. At p = (5000000, 0) a zero
  // pickBox gives h = 0.000005.
  const Vec2 square[4] = {
      {p.x - h, p.y - h}, {p.x + h, p.y - h}, {p.x + h, p.y + h}, {p.x - h, p.y + h}};
  return Select(d, square, true, f);
}

std::optional<EntityId> PickAtPoint(const Drawing& d, Vec2 p, double pickBox) {
  const std::vector<EntityId> ids = SelectAtPoint(d, p, pickBox);
  if (ids.empty()) return std::nullopt;
  return ids.back();
}

std::vector<EntityId> SelectInRect(const Drawing& d, Box rect, bool crossing, const Filter& f) {
  // The rectangle may be given by any two opposite corners.
  const double x0 = std::min(rect.min.x, rect.max.x), x1 = std::max(rect.min.x, rect.max.x);
  const double y0 = std::min(rect.min.y, rect.max.y), y1 = std::max(rect.min.y, rect.max.y);
  const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return Select(d, corners, crossing, f);
}

}  // namespace kestrel::sim
