#pragma once

// Whether a drawing holds only finite numbers: the promise of the DXF reader that its tests and
// its fuzz target check. Free of any test framework, so that the fuzz target can use it too.

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <variant>

#include "sim/model/drawing.h"

namespace kestrel::sim::testing {

inline bool Finite(Vec3 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// No coordinate, size or angle in the drawing is NaN or infinite.
inline bool AllFinite(const Drawing& d) {
  for (std::size_t i = 0; i < d.entityCount(); ++i) {
    const bool ok = std::visit(
        [](const auto& g) {
          using G = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<G, LineGeom>) return Finite(g.start) && Finite(g.end);
          if constexpr (std::is_same_v<G, CircleGeom>)
            return Finite(g.center) && std::isfinite(g.radius);
          if constexpr (std::is_same_v<G, ArcGeom>) {
            return Finite(g.center) && std::isfinite(g.radius) && std::isfinite(g.startAngle) &&
                   std::isfinite(g.endAngle);
          }
          if constexpr (std::is_same_v<G, PolylineGeom>) {
            for (const Vec2& v : g.vertices) {
              if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
            }
            return std::isfinite(g.elevation);
          }
          if constexpr (std::is_same_v<G, TextGeom>)
            return Finite(g.position) && std::isfinite(g.height);
          if constexpr (std::is_same_v<G, InsertGeom>) {
            return Finite(g.at) && std::isfinite(g.sx()) && std::isfinite(g.sy()) &&
                   std::isfinite(g.sz()) && std::isfinite(g.rotation());
          }
          if constexpr (std::is_same_v<G, AttdefGeom>)
            return Finite(g.position) && std::isfinite(g.height);
          return true;
        },
        d.entity(static_cast<EntityId>(i)).geom);
    if (!ok) return false;
  }
  return true;
}

}  // namespace kestrel::sim::testing
