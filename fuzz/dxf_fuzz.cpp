// libFuzzer target for the DXF reader: whatever the bytes, reading either fails with DxfError or
// gives a drawing whose geometry is finite and which the kernel can measure.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/dxf/dxf_io.h"

namespace {

bool Finite(kestrel::sim::Vec3 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool Finite(const kestrel::sim::Geometry& geom) {
  using namespace kestrel::sim;
  return std::visit(
      [](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, LineGeom>) return Finite(g.start) && Finite(g.end);
        if constexpr (std::is_same_v<G, CircleGeom>)
          return Finite(g.center) && std::isfinite(g.radius);
        if constexpr (std::is_same_v<G, ArcGeom>) {
          return Finite(g.center) && std::isfinite(g.radius + g.startAngle + g.endAngle);
        }
        if constexpr (std::is_same_v<G, PolylineGeom>) {
          for (const Vec2& v : g.vertices) {
            if (!std::isfinite(v.x + v.y)) return false;
          }
          return std::isfinite(g.elevation);
        }
        if constexpr (std::is_same_v<G, TextGeom>)
          return Finite(g.position) && std::isfinite(g.height);
        if constexpr (std::is_same_v<G, InsertGeom>) {
          return Finite(g.at) && std::isfinite(g.sx + g.sy + g.sz + g.rotation);
        }
        if constexpr (std::is_same_v<G, AttdefGeom>)
          return Finite(g.position) && std::isfinite(g.height);
        return true;
      },
      geom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrel::sim::Drawing d;
  try {
    kestrel::sim::ReadDxfText(text, d, "fuzz");
  } catch (const kestrel::sim::DxfError&) {
    return 0;
  }
  for (std::size_t i = 0; i < d.entityCount(); ++i) {
    if (!Finite(d.entity(static_cast<kestrel::sim::EntityId>(i)).geom)) __builtin_trap();
  }
  (void)d.Extents();  // the kernel walks every reference, nested ones included
  return 0;
}
