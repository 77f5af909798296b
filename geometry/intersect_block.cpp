#include "geometry/intersect_block.h"

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point_ops.h"
#include "host/host_objects.h"

namespace kestrel {

double PointListSpan(const Variant& list, Variant& first, Variant& second) {
  // Three doubles per point, indexes taken from 0 whatever the low bound says.
  const std::int32_t n = (list.UpperBound() + 1) / 3;
  std::vector<Variant> points;
  points.reserve(n > 0 ? static_cast<std::size_t>(n) : 0U);
  for (std::int32_t k = 0; k < n; ++k) {
    points.push_back(
        MakePoint3(list.DoubleAt(3 * k), list.DoubleAt(3 * k + 1), list.DoubleAt(3 * k + 2)));
  }
  if (points.empty()) {
    throw HostError(HostErrorCode::kBadIndex, "PointListSpan", "no intersection point");
  }
  double best = 0.0;
  first = points[0];
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const double d = PointDistance(points[i], points[j]);
      if (d > best) {  // among equally distant pairs the first wins
        best = d;
        first = points[i];
        second = points[j];
      }
    }
  }
  return best;
}

}  // namespace kestrel
