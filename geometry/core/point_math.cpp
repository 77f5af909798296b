#include "geometry/core/point_math.h"

namespace kestrel::geo {

double NormalizeAngle(double angle) noexcept {
  if (!std::isfinite(angle)) return std::numeric_limits<double>::quiet_NaN();
  // Beyond the limit 2π steps would drift (or never end), so the direction is taken from the
  // sine and cosine, whose argument reduction is exact; atan2 lands in [−π, π] directly.
  if (std::fabs(angle) > kNormalizeLoopLimit) return std::atan2(std::sin(angle), std::cos(angle));
  while (angle < -kPi) angle += kTwoPi;
  while (angle > kPi) angle -= kTwoPi;
  return angle;
}

std::vector<double> CoordsTo3D(std::span<const double> xy) {
  const std::size_t n = xy.size() / 2;
  std::vector<double> out(3 * n);  // z stays 0
  for (std::size_t k = 0; k < n; ++k) {
    out[3 * k] = xy[2 * k];
    out[3 * k + 1] = xy[2 * k + 1];
  }
  return out;
}

}  // namespace kestrel::geo
