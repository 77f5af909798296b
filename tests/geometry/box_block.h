#pragma once

// The block the cutting and joining tests cross: "BOX", 4 x 2, whose one closed polyline is its
// outline. Inserted at (10, 10) unrotated its outline is x 10..14, y 10..12, so axis-parallel
// lines at integer places cross it at exact points.

#include "sim/model/drawing.h"

namespace kestrel::testing {

// Inserts BOX at `at`, turned by `rotation` (radians, counter-clockwise); the definition is added
// with the first reference only.
inline sim::EntityId InsertBox(sim::Drawing& d, double rotation = 0.0, sim::Vec3 at = {10, 10, 0}) {
  if (!d.FindBlock("BOX")) {
    const sim::SpaceId box = d.AddBlock("BOX");
    d.Add(box, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, true});
    // The block's extents are measured from the drawing's extents on: a circle near the origin
    // keeps them around the definition's own geometry.
    d.Add(sim::kModelSpace, sim::CircleGeom{{-50, -50, 0}, 1});
  }
  return d.Add(sim::kModelSpace, sim::InsertGeom{"BOX", at, 1, 1, 1, rotation});
}

}  // namespace kestrel::testing
