#pragma once

// Plain-value forms of the inner loops of joining collinear lines. Same arithmetic as the point
// routines, so results agree bit for bit with the host-facing layer.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

#include "geometry/core/point_math.h"
#include "geometry/core/vec.h"

namespace kestrel::geo {

// The rounding a coordinate of magnitude 1 carries through the host's arithmetic, with margin:
// coordinates of magnitude M are taken to be this times max(1, M) uncertain.
inline constexpr double kCoordinateNoise = 64 * std::numeric_limits<double>::epsilon();

// max(1, the largest |x| or |y| of the points): what the rounding of their coordinates scales
// with.
[[nodiscard]] inline double CoordinateScale(std::initializer_list<Vec2> points) noexcept {
  double m = 1.0;
  for (const Vec2 p : points) m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
  return m;
}

// Whether segments a and b lie on one straight line: both ends of the shorter one lie within
// `tolerance` (drawing units, inclusive) of the infinite line through the longer one, the
// tolerance widened by the rounding that coordinates of their magnitude carry, as it grows along
// the line with the distance from the measuring piece. Gaps along the line do not matter. A
// segment of no length (in plan) has no direction and is joinable with nothing.
[[nodiscard]] inline bool SegmentsJoinable(Vec2 a1, Vec2 a2, Vec2 b1, Vec2 b2,
                                           double tolerance) noexcept {
  const double noise = kCoordinateNoise * CoordinateScale({a1, a2, b1, b2});
  const double la = PointDistance(a1, a2);
  const double lb = PointDistance(b1, b2);
  if (!(la > noise) || !(lb > noise)) return false;
  // The longer piece's direction carries the least rounding.
  const bool fromA = la >= lb;
  const Vec2 r1 = fromA ? a1 : b1;
  const Vec2 r2 = fromA ? a2 : b2;
  const Vec2 o1 = fromA ? b1 : a1;
  const Vec2 o2 = fromA ? b2 : a2;
  const double length = fromA ? la : lb;
  const Vec2 along = (r2 - r1) * (1.0 / length);
  const double reach = std::max(PointDistance(r1, o1), PointDistance(r1, o2));
  const double limit = tolerance + noise * (2.0 + 2.0 * reach / length);
  return std::fabs(Cross(along, o1 - r1)) <= limit && std::fabs(Cross(along, o2 - r1)) <= limit;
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

}  // namespace kestrel::geo
