/*
 * Turns the entities of the model space that are not erased into strings a test can compare as a
 * plain vector. Snapshot walks the member list in its stored order and writes the common
 * properties, then hands the geometry to GeometryText, whose visitor picks the layout by the type
 * the variant holds.
 */
#pragma once

// The live model space as text, one line per entity in drawing order: handle, class, every
// property and every coordinate to the bit. Two drawings that read the same are the same.

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::testing {

namespace detail {

// Seventeen significant digits give different finite doubles different texts, so 0.1 reads
// 0.10000000000000001. The longest such text has 24 characters, which fits the buffer with its
// terminator.
inline std::string Num(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}
inline std::string Pt(const sim::Vec3& p) {
  return "(" + Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + ")";
}

inline std::string GeometryText(const sim::Geometry& geom) {
  struct Visitor {
    std::string operator()(const sim::LineGeom& g) const { return Pt(g.start) + Pt(g.end); }
    std::string operator()(const sim::CircleGeom& g) const { return Pt(g.center) + Num(g.radius); }
    std::string operator()(const sim::ArcGeom& g) const {
      return Pt(g.center) + Num(g.radius) + " " + Num(g.startAngle) + " " + Num(g.endAngle);
    }
    std::string operator()(const sim::PolylineGeom& g) const {
      std::string s = g.closed ? "closed" : "open";
      for (const sim::Vec2& v : g.vertices) s += " " + Num(v.x) + "," + Num(v.y);
      return s + " z" + Num(g.elevation);
    }
    std::string operator()(const sim::TextGeom& g) const {
      return Pt(g.position) + g.text() + " " + Num(g.height);
    }
    std::string operator()(const sim::InsertGeom& g) const {
      return g.block.str() + Pt(g.at) + Num(g.sx()) + "," + Num(g.sy()) + "," + Num(g.sz()) + " " +
             Num(g.rotation());
    }
    std::string operator()(const sim::AttdefGeom& g) const {
      return Pt(g.position) + g.tag.str() + (g.constant() ? " constant" : "");
    }
  };
  // The visitor has to accept each alternative of the variant, so a new geometry kind without an
  // overload stops the build here.
  return std::visit(Visitor{}, geom);
}

}  // namespace detail

[[nodiscard]] inline std::vector<std::string> Snapshot(const sim::Drawing& d) {
  std::vector<std::string> out;
  for (sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    // Erased entities can still be in the member list; skipping them makes an erase show as a
    // missing line.
    if (e.erased) continue;
    out.push_back(sim::HandleText(e.handle) + " " + std::string(sim::ClassName(e.geom)) + " " +
                  e.layer.str() + " " + e.linetype.str() + " " + std::to_string(e.color) +
                  (e.visible ? " " : " hidden ") + detail::GeometryText(e.geom));
  }
  return out;
}

}  // namespace kestrel::testing
