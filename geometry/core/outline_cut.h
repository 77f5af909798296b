#pragma once

// Where a point lies against a block outline, and how a line is cut back to it, on plain values.
// Points within a tolerance of the outline count as on it, the same way for every edge; the cut
// is decided from that three-way answer, never from an inside test alone.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

#include "geometry/core/point_math.h"
#include "geometry/core/vec.h"

namespace kestrel::geo {

enum class Side { kInside, kOn, kOutside };

// How far from the outline a point still counts as on it, relative to the magnitude of the
// outline's coordinates (at least 1): the rounding of crossings the host computes there.
inline constexpr double kOnOutlineNoise = 256 * std::numeric_limits<double>::epsilon();

[[nodiscard]] inline double OnOutlineTolerance(std::span<const Vec2> ring) noexcept {
  double m = 1.0;
  for (const Vec2 v : ring) m = std::max({m, std::fabs(v.x), std::fabs(v.y)});
  return kOnOutlineNoise * m;
}

// Planar distance from p to the segment a-b.
[[nodiscard]] inline double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b) noexcept {
  const Vec2 ab = b - a;
  const double len2 = Dot(ab, ab);
  const double t = len2 > 0 ? std::clamp(Dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
  return PointDistance(p, a + ab * t);
}

// The ring's vertices in order, the last joined back to the first.
[[nodiscard]] inline Side ClassifyPoint(Vec2 p, std::span<const Vec2> ring,
                                        double tolerance) noexcept {
  const std::size_t n = ring.size();
  if (n == 0) return Side::kOutside;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = ring[j], b = ring[i];
    if (DistanceToSegment(p, a, b) <= tolerance) return Side::kOn;
    // Crossings of the ray from p towards +x, each edge taken half-open in y.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > p.x) inside = !inside;
    }
  }
  return inside ? Side::kInside : Side::kOutside;
}

// What cutting a line back to an outline does with it, given the crossings the host found.
struct CutPlan {
  enum class Kind {
    kKeep,       // nothing of it lies inside, or nothing of it outside
    kMoveStart,  // the start lies inside: it moves to crossing `first`
    kMoveEnd,    // the end lies inside: it moves to crossing `first`
    kSplit,      // it runs through: it ends at crossing `first`, a copy starts at `second`
  } kind = Kind::kKeep;
  int first = -1;
  int second = -1;
};

// The crossings are taken in order of their distance from the start (of two at one distance the
// later one first); the stretches between consecutive points of start, crossings, end are
// inside, on or outside by their midpoints. What lies inside goes, what lies on the outline or
// outside stays; by convexity the inside is one stretch.
[[nodiscard]] inline CutPlan PlanCut(Vec2 start, Vec2 end, std::span<const Vec2> crossings,
                                     std::span<const Vec2> ring, double tolerance) {
  std::vector<int> order(crossings.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> d(crossings.size());
  for (std::size_t i = 0; i < crossings.size(); ++i) d[i] = PointDistance(start, crossings[i]);
  std::sort(order.begin(), order.end(), [&](int i, int j) {
    const double di = d[static_cast<std::size_t>(i)], dj = d[static_cast<std::size_t>(j)];
    return di < dj || (di == dj && i > j);
  });
  std::vector<Vec2> points{start};
  for (const int i : order) points.push_back(crossings[static_cast<std::size_t>(i)]);
  points.push_back(end);

  const std::size_t pieces = points.size() - 1;
  int firstIn = -1, lastIn = -1;
  std::vector<Side> sides(pieces);
  for (std::size_t k = 0; k < pieces; ++k) {
    sides[k] = ClassifyPoint((points[k] + points[k + 1]) * 0.5, ring, tolerance);
    if (sides[k] != Side::kInside) continue;
    if (firstIn < 0) firstIn = static_cast<int>(k);
    lastIn = static_cast<int>(k);
  }
  if (firstIn < 0) return {};
  const auto outside = [&](std::size_t from, std::size_t to) {
    return std::any_of(sides.begin() + static_cast<std::ptrdiff_t>(from),
                       sides.begin() + static_cast<std::ptrdiff_t>(to),
                       [](Side s) { return s == Side::kOutside; });
  };
  const bool before = outside(0, static_cast<std::size_t>(firstIn));
  const bool after = outside(static_cast<std::size_t>(lastIn) + 1, pieces);
  // Points 1..crossings are crossings: point k is crossing order[k - 1].
  const int entry = before ? order[static_cast<std::size_t>(firstIn) - 1] : -1;
  const int exit = after ? order[static_cast<std::size_t>(lastIn)] : -1;
  if (before && after) return {CutPlan::Kind::kSplit, entry, exit};
  if (before) return {CutPlan::Kind::kMoveEnd, entry, -1};
  if (after) return {CutPlan::Kind::kMoveStart, exit, -1};
  return {};
}

}  // namespace kestrel::geo
