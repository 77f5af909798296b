#pragma once

// Point and angle arithmetic on plain values. Angles are doubles in radians, counter-clockwise
// from the positive X axis; lengths and tolerances are in drawing units. Everything here is
// planar: only x and y take part, and what happens to z is stated per routine.

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "geometry/core/vec.h"
#include "platform/angles.h"

namespace kestrel::geo {

// The axis directions as the doubles nearest to them; LineAngle returns exactly these values, and
// PolarPoint compares against exactly these values.
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kThreeHalfPi = 3 * kPi / 2;
using kestrel::kTwoPi;
inline constexpr double kQuarterPi = kPi / 4;
inline constexpr double kThreeQuarterPi = 3 * kPi / 4;
inline constexpr double kFiveQuarterPi = 5 * kPi / 4;

// A direction whose |dx| (then |dy|) is strictly below this counts as exactly vertical
// (horizontal). Absolute, in drawing units.
inline constexpr double kAxisTolerance = 0.00001;

// The diagonal factor of the segment envelope: an eight-decimal literal, deliberately not the
// exact square root of 2, so each corner lies w * 0.99999999832 from the segment's line.
inline constexpr double kEnvelopeDiagonal = 1.41421356;

// Up to this magnitude NormalizeAngle runs the plain loop of 2π steps (at most 32 of them);
// beyond it the angle is reduced through its sine and cosine, because adding 2π to a huge angle
// rounds back to the same angle and the loop would never end.
inline constexpr double kNormalizeLoopLimit = 64 * kPi;

// The point at `angle` and `distance` from `base`. The angle is compared exactly (no tolerance,
// no reduction) with 0 (either sign), π/2, π and 3π/2: there one coordinate is copied unchanged
// and the other moves by exactly `distance`. Any other angle uses cos/sin.
[[nodiscard]] inline Vec2 PolarPoint(Vec2 base, double angle, double distance) noexcept {
  if (angle == 0.0) return {base.x + distance, base.y};
  if (angle == kHalfPi) return {base.x, base.y + distance};
  if (angle == kPi) return {base.x - distance, base.y};
  if (angle == kThreeHalfPi) return {base.x, base.y - distance};
  return {base.x + std::cos(angle) * distance, base.y + std::sin(angle) * distance};
}

// Planar distance, >= 0; z takes no part.
[[nodiscard]] inline double PointDistance(Vec2 a, Vec2 b) noexcept { return Length(a - b); }

// Direction of `to` seen from `from`, in [0, 2π). |dx| < kAxisTolerance counts as vertical and is
// tested first (so coinciding points give 3π/2), then |dy| < kAxisTolerance as horizontal.
// NaN coordinates give NaN.
[[nodiscard]] inline double LineAngle(Vec2 from, Vec2 to) noexcept {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  if (std::fabs(dx) < kAxisTolerance) return from.y < to.y ? kHalfPi : kThreeHalfPi;
  if (std::fabs(dy) < kAxisTolerance) return from.x < to.x ? 0.0 : kPi;
  // Both |dx| and |dy| are at least the tolerance here, so the division is safe.
  const double t = std::fabs(std::atan(dy / dx));
  if (dx > 0 && dy > 0) return t;
  if (dx < 0 && dy > 0) return kPi - t;
  if (dx < 0 && dy < 0) return kPi + t;
  if (dx > 0 && dy < 0) return kTwoPi - t;
  return std::numeric_limits<double>::quiet_NaN();  // only reached through NaN
}

// Rotation about the origin; positive angles turn counter-clockwise. z is kept.
[[nodiscard]] inline Vec2 RotatePoint(Vec2 p, double angle) noexcept {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}
[[nodiscard]] inline Vec3 RotatePoint(Vec3 p, double angle) noexcept {
  const Vec2 r = RotatePoint(p.xy(), angle);
  return {r.x, r.y, p.z};
}

// Rotation about `centre`; z comes from the rotated point, never from the centre.
[[nodiscard]] inline Vec2 RotatePointAbout(Vec2 centre, Vec2 p, double angle) noexcept {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double u = p.x - centre.x;
  const double v = p.y - centre.y;
  return {centre.x + u * c - v * s, centre.y + u * s + v * c};
}
[[nodiscard]] inline Vec3 RotatePointAbout(Vec2 centre, Vec3 p, double angle) noexcept {
  const Vec2 r = RotatePointAbout(centre, p.xy(), angle);
  return {r.x, r.y, p.z};
}

// The angle brought into [−π, π], both ends closed: −π and π come back unchanged. For
// |angle| <= kNormalizeLoopLimit the result is that of adding (then subtracting) 2π step by step,
// each sum rounded; larger finite angles keep their exact direction. NaN and ±infinity give NaN.
[[nodiscard]] double NormalizeAngle(double angle) noexcept;

// Widens x, y pairs to x, y, 0 triples; a trailing unpaired value is dropped.
[[nodiscard]] std::vector<double> CoordsTo3D(std::span<const double> xy);

// The four corners, counter-clockwise, of the rectangle reaching `halfWidth` beyond each end of
// segment a-b and to each side of it: behind a on the left, behind a on the right, beyond b on the
// right, beyond b on the left (as seen along a->b). Their z is 0 by contract.
[[nodiscard]] inline std::array<Vec2, 4> SegmentEnvelope(Vec2 a, Vec2 b,
                                                         double halfWidth) noexcept {
  const double ang = LineAngle(a, b);
  const double d = halfWidth * kEnvelopeDiagonal;
  // The corner angles are deliberately left unnormalised.
  return {PolarPoint(a, ang + kThreeQuarterPi, d), PolarPoint(a, ang + kFiveQuarterPi, d),
          PolarPoint(b, ang - kQuarterPi, d), PolarPoint(b, ang + kQuarterPi, d)};
}

}  // namespace kestrel::geo
