#pragma once

// Point and angle arithmetic on the host's own point values (Point3, CoordList), so that results
// go straight back to the host. A thin layer over geometry/core; a point lacking a required
// element, or one that is no number, fails with the run time's variant-array error (HostError).

#include "platform/variant.h"

namespace kestrel {

[[nodiscard]] Variant PolarPoint(const Variant& p, double angle, double distance);
[[nodiscard]] double PointDistance(const Variant& a, const Variant& b);
[[nodiscard]] double LineAngle(const Variant& from, const Variant& to);  // [0, 2π)
[[nodiscard]] Variant RotatePoint(const Variant& p, double angle);
[[nodiscard]] Variant RotatePointAbout(const Variant& centre, const Variant& p, double angle);
// The angle brought into [−π, π], both ends closed, as geo::NormalizeAngle brings it.
[[nodiscard]] double NormalizeAngle(double angle);
[[nodiscard]] Variant CoordsTo3D(const Variant& list2d);
[[nodiscard]] Variant SegmentEnvelope(const Variant& a, const Variant& b, double halfWidth);

}  // namespace kestrel
