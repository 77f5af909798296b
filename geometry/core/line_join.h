#pragma once

// Plain-value forms of the inner loops of joining collinear lines and of the inside test used
// when cutting lines at a block outline. Same arithmetic as the point routines, so results agree
// bit for bit with the host-facing layer.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "geometry/core/point_math.h"
#include "geometry/core/vec.h"

namespace kestrel::geo {

// Whether both ends of segment b lie within `tolerance` (drawing units, inclusive) of the
// infinite line through segment a. Only a1 and a's direction (with LineAngle's axis snapping)
// take part, so the test is not symmetric in a and b; gaps along the line do not matter.
[[nodiscard]] inline bool SegmentsJoinable(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2,
                                           double tolerance) noexcept {
  const double ang = LineAngle(a1, a2);
  const Vec2 b1r = RotatePointAbout(a1, b1, -ang);
  const Vec2 b2r = RotatePointAbout(a1, b2, -ang);
  if (std::fabs(b1r.y - a1.y) > tolerance) return false;
  return std::fabs(b2r.y - a1.y) <= tolerance;
}

struct FarthestIndices {
  double distance = 0.0;  // 0 when every pair coincides; first and second are then unset (-1)
  int first = -1;
  int second = -1;
};

// The pair of the four points that lies farthest apart (planar), visiting (0,1), (0,2), (0,3),
// (1,2), (1,3), (2,3) in this order; a tie keeps the earlier pair.
[[nodiscard]] inline FarthestIndices FarthestPairOf(const std::array<Vec2, 4>& p) noexcept {
  FarthestIndices best;
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      const double d =
          PointDistance(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
      if (d > best.distance) best = {d, i, j};
    }
  }
  return best;
}

// The winding angle of a ring around p, in radians: about ±2π inside, about 0 outside. `ring`
// holds x, y pairs with the first vertex repeated at the end; edge e runs from vertex e to
// vertex e + 1 and contributes NormalizeAngle(LineAngle(p, We) − LineAngle(p, Ve)).
[[nodiscard]] inline double WindingAngle(Vec2 p, std::span<const double> ring,
                                         std::size_t edges) noexcept {
  double sum = 0.0;
  double previous = LineAngle(p, {ring[0], ring[1]});
  for (std::size_t e = 0; e < edges; ++e) {
    const double next = LineAngle(p, {ring[2 * e + 2], ring[2 * e + 3]});
    sum += NormalizeAngle(next - previous);
    previous = next;
  }
  return sum;
}

// A winding angle at least this large (radians, absolute) means inside.
inline constexpr double kInsideWinding = 0.01;

}  // namespace kestrel::geo
