#include "geometry/point_ops.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/core/point_math.h"

namespace kestrel {

namespace {

// Elements are read by absolute index; a missing one fails with kBadIndex, one that is no number
// with kTypeMismatch, both raised by the array access itself.
geo::Vec2 ReadXY(const Variant& p) { return {p.DoubleAt(0), p.DoubleAt(1)}; }
geo::Vec3 ReadXYZ(const Variant& p) { return {p.DoubleAt(0), p.DoubleAt(1), p.DoubleAt(2)}; }

Variant ToPoint3(geo::Vec2 p) { return MakePoint3(p.x, p.y, 0.0); }
Variant ToPoint3(geo::Vec3 p) { return MakePoint3(p.x, p.y, p.z); }

}  // namespace

Variant PolarPoint(const Variant& p, double angle, double distance) {
  return ToPoint3(geo::PolarPoint(ReadXY(p), angle, distance));
}

double PointDistance(const Variant& a, const Variant& b) {
  return geo::PointDistance(ReadXY(a), ReadXY(b));
}

double LineAngle(const Variant& from, const Variant& to) {
  return geo::LineAngle(ReadXY(from), ReadXY(to));
}

Variant RotatePoint(const Variant& p, double angle) {
  return ToPoint3(geo::RotatePoint(ReadXYZ(p), angle));
}

Variant RotatePointAbout(const Variant& centre, const Variant& p, double angle) {
  return ToPoint3(geo::RotatePointAbout(ReadXY(centre), ReadXYZ(p), angle));
}

double NormalizeAngle(double angle) { return geo::NormalizeAngle(angle); }

Variant CoordsTo3D(const Variant& list2d) {
  // Truncating division of the count from index 0 to the high bound; only the paired elements
  // are read, so an unpaired last element is never converted.
  const std::int64_t n = (static_cast<std::int64_t>(list2d.UpperBound()) + 1) / 2;
  std::vector<double> xy;
  // Bounded by the element count: a list with a high low bound fails at index 0, it must not
  // first ask for memory its bound suggests.
  if (n > 0) xy.reserve(std::min(static_cast<std::size_t>(2 * n), list2d.Array().elements.size()));
  for (std::int64_t i = 0; i < 2 * n; ++i)
    xy.push_back(list2d.DoubleAt(static_cast<std::int32_t>(i)));
  return MakeCoordList(geo::CoordsTo3D(xy));
}

Variant SegmentEnvelope(const Variant& a, const Variant& b, double halfWidth) {
  const auto corners = geo::SegmentEnvelope(ReadXY(a), ReadXY(b), halfWidth);
  std::vector<double> out;
  out.reserve(12);
  for (const geo::Vec2& c : corners) {
    out.push_back(c.x);
    out.push_back(c.y);
    out.push_back(0.0);
  }
  return MakeCoordList(out);
}

}  // namespace kestrel
