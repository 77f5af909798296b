#pragma once

// Short ways to write the geometry the drawing tests add: flat lines, unit-scaled references and
// axis-aligned closed rectangles.

#include <string>
#include <utility>

#include "sim/model/drawing.h"

namespace kestrel::sim::testing {

inline LineGeom Line(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y1, 0}};
}
inline InsertGeom Ref(std::string block, Vec3 at, double sx = 1, double sy = 1, double rot = 0) {
  return InsertGeom{std::move(block), at, sx, sy, 1, rot};
}
inline PolylineGeom Rect(double x0, double y0, double x1, double y1) {
  return PolylineGeom{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, 0};
}

}  // namespace kestrel::sim::testing
