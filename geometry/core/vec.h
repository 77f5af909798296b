#pragma once

// Plain point values for plane geometry, and the products and length the geometry routines build
// on. Coordinates are in drawing units. The values and their operators are the project's one
// point type (platform/vec.h), which the simulated host's drawing model holds too; what is
// computed from them here is the tool's own and stays in this namespace.

#include <cmath>

#include "platform/vec.h"

namespace kestrel::geo {

using kestrel::Vec2;
using kestrel::Vec3;

[[nodiscard]] constexpr double Dot(Vec2 a, Vec2 b) noexcept { return a.x * b.x + a.y * b.y; }
// z of the 3D cross product: > 0 when b turns counter-clockwise from a.
[[nodiscard]] constexpr double Cross(Vec2 a, Vec2 b) noexcept { return a.x * b.y - a.y * b.x; }
[[nodiscard]] inline double Length(Vec2 a) noexcept { return std::sqrt(a.y * a.y + a.x * a.x); }

}  // namespace kestrel::geo
