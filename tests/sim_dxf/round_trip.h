/*
 * Fills a drawing with varied sample content and compares two drawings, so that a test can write
 * one, read it back and check the pair. The comparison goes through the layers, then the spaces,
 * then the unerased entities of each space, and ends in a check of the geometry chosen by its
 * kind. Things are paired by position, so order counts as well as content. Coordinates, sizes and
 * scales must agree bit for bit, while angles get a small tolerance. Differences show up as gtest
 * failures, not as a return value.
 */
#pragma once

// A drawing with one of everything the host models, and the comparison of two drawings that a
// round trip must leave equal.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <numbers>

#include "sim/dxf/dxf_io.h"

namespace kestrel::sim::testing {

// The values are picked to differ from one another and from plain zeros and ones where it matters,
// so that a dropped or swapped field shows in the comparison.
inline void BuildEverything(Drawing& d) {
  Layer& off = d.AddLayer("OFF");
  off.on = false;
  off.color = 3;
  Layer& ice = d.AddLayer("ICE");
  ice.frozen = true;
  ice.linetype = "DASHED";
  d.AddLayer("\u914D\u7DDA");  // Japanese layer name

  const SpaceId sym = d.AddBlock("SYM", {0.5, -0.25, 0});
  d.Add(sym, LineGeom{{0, 0, 0}, {2, 0, 0}});
  d.Add(sym, CircleGeom{{1, 0.5, 0}, 0.5});
  d.Add(sym, ArcGeom{{0, 0, 0}, 1, 0, std::numbers::pi / 2});
  d.Add(sym, PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  d.Add(sym, TextGeom{{0, 0, 0}, "K1", 2.5});
  d.Add(sym, AttdefGeom{{0, 1, 0}, "NAME", "Name?", "n/a", false, 1.5});
  // Unlike NAME, this one is constant and has an empty prompt, so both states of the flag and an
  // empty string go through the file.
  d.Add(sym, AttdefGeom{{0, 2, 0}, "KIND", "", "X", true, 1});
  const SpaceId anonymous = d.AddBlock("*U7");
  d.Add(anonymous, LineGeom{{0, 0, 0}, {0, 1, 0}}, "ICE");

  const EntityId wire = d.Add(kModelSpace, LineGeom{{-5, 0.5, 0}, {5, 0.1, 0.3}}, "\u914D\u7DDA");
  d.props(wire).color = 1;
  d.props(wire).linetype = "Continuous";
  d.props(wire).visible = false;
  // A third has no exact decimal form, so the radius returns to the same bits only if enough
  // digits are written.
  d.Add(kModelSpace, CircleGeom{{3, 4, 0}, 1.0 / 3});
  // The arc starts at 5.5 and ends at 0.25 radians, so it passes through zero. A reader or writer
  // that sorted the two angles would turn it into the rest of the circle.
  const EntityId arc = d.Add(kModelSpace, ArcGeom{{1, 1, 0}, 2, 5.5, 0.25}, "OFF");
  d.props(arc).color = 0;
  d.props(arc).linetype = "ByBlock";
  d.Add(kModelSpace, PolylineGeom{{{0, 0}, {1e-7, 3}, {-2, 1e6}}, false, 2.75});
  d.Add(kModelSpace,
        TextGeom{{7, 8, 0}, "\u65E5\u672C\u8A9E \u039B\u0391 \u00C4\u00DC\u00D6 \u20AC", 3.5});
  // The three scales all differ and X is negative, so neither a lost mirror nor swapped axes can
  // go unnoticed.
  d.Add(kModelSpace, InsertGeom{"SYM", {10, 20, 0}, -1, 2.5, 1, 0.7});
  d.Add(kModelSpace, InsertGeom{"*U7", {0, 0, 0}, 1, 1, 1, 0});
}

// Comparing the representation is stricter than ==: 0.0 and -0.0 count as different, and a NaN
// equals a NaN with the same bits.
inline void ExpectSameBits(double a, double b) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << a << " vs " << b;
}
inline void ExpectSameBits(Vec3 a, Vec3 b) {
  ExpectSameBits(a.x, b.x);
  ExpectSameBits(a.y, b.y);
  ExpectSameBits(a.z, b.z);
}
// Angles pass through degrees in the file: the last bit may differ.
inline void ExpectSameAngle(double a, double b) { EXPECT_NEAR(a, b, 1e-14) << a << " vs " << b; }

inline void ExpectSameGeometry(const Geometry& ga, const Geometry& gb) {
  // Must come first and must be fatal: the visitor takes the alternative of ga out of gb, and
  // std::get throws when the kinds differ.
  ASSERT_EQ(ga.index(), gb.index());
  std::visit(
      [&](const auto& a) {
        using G = std::decay_t<decltype(a)>;
        const G& b = std::get<G>(gb);
        if constexpr (std::is_same_v<G, LineGeom>) {
          ExpectSameBits(a.start, b.start);
          ExpectSameBits(a.end, b.end);
        } else if constexpr (std::is_same_v<G, CircleGeom>) {
          ExpectSameBits(a.center, b.center);
          ExpectSameBits(a.radius, b.radius);
        } else if constexpr (std::is_same_v<G, ArcGeom>) {
          ExpectSameBits(a.center, b.center);
          ExpectSameBits(a.radius, b.radius);
          ExpectSameAngle(a.startAngle, b.startAngle);
          ExpectSameAngle(a.endAngle, b.endAngle);
        } else if constexpr (std::is_same_v<G, PolylineGeom>) {
          // A fatal check here leaves just the lambda, which is enough to keep the loop from
          // indexing past the shorter list.
          ASSERT_EQ(a.vertices.size(), b.vertices.size());
          for (std::size_t i = 0; i < a.vertices.size(); ++i) {
            ExpectSameBits(a.vertices[i].x, b.vertices[i].x);
            ExpectSameBits(a.vertices[i].y, b.vertices[i].y);
          }
          EXPECT_EQ(a.closed, b.closed);
          ExpectSameBits(a.elevation, b.elevation);
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          ExpectSameBits(a.position, b.position);
          EXPECT_EQ(a.text(), b.text());
          ExpectSameBits(a.height, b.height);
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          EXPECT_EQ(a.block, b.block);
          ExpectSameBits(a.at, b.at);
          ExpectSameBits(a.sx(), b.sx());
          ExpectSameBits(a.sy(), b.sy());
          ExpectSameBits(a.sz(), b.sz());
          ExpectSameAngle(a.rotation(), b.rotation());
        } else if constexpr (std::is_same_v<G, AttdefGeom>) {
          ExpectSameBits(a.position, b.position);
          EXPECT_EQ(a.tag, b.tag);
          EXPECT_EQ(a.prompt(), b.prompt());
          EXPECT_EQ(a.defaultText(), b.defaultText());
          EXPECT_EQ(a.constant(), b.constant());
          ExpectSameBits(a.height, b.height);
        }
      },
      ga);
}

// An erased entity can still be listed in its space, so the members are filtered by the flag. The
// order of the remaining ones is kept, and the comparison depends on it.
inline std::vector<EntityId> Live(const Drawing& d, SpaceId s) {
  std::vector<EntityId> ids;
  for (EntityId id : d.space(s).members) {
    if (!d.entity(id).erased) ids.push_back(id);
  }
  return ids;
}

inline void ExpectSameDrawing(const Drawing& a, const Drawing& b) {
  ASSERT_EQ(a.layers().size(), b.layers().size());
  for (std::size_t i = 0; i < a.layers().size(); ++i) {
    const Layer &la = a.layers()[i], &lb = b.layers()[i];
    EXPECT_EQ(la.name, lb.name);
    EXPECT_EQ(la.on, lb.on) << la.name;
    EXPECT_EQ(la.frozen, lb.frozen) << la.name;
    EXPECT_EQ(la.color, lb.color) << la.name;
    EXPECT_EQ(la.linetype, lb.linetype) << la.name;
  }
  ASSERT_EQ(a.spaceCount(), b.spaceCount());
  for (SpaceId s = 0; s < a.spaceCount(); ++s) {
    SCOPED_TRACE(a.space(s).name);
    EXPECT_EQ(a.space(s).name, b.space(s).name);
    ExpectSameBits(a.space(s).base, b.space(s).base);
    // Ids are not compared. A drawing with erased entities may number the rest differently after a
    // round trip, so the n-th live entity of one is matched with the n-th of the other.
    const std::vector<EntityId> ea = Live(a, s), eb = Live(b, s);
    ASSERT_EQ(ea.size(), eb.size());
    for (std::size_t i = 0; i < ea.size(); ++i) {
      const Entity &x = a.entity(ea[i]), &y = b.entity(eb[i]);
      // The geometry checks print bare values; this trace adds the kind and position of the
      // entity, inside the trace that names the space.
      SCOPED_TRACE(std::string(DxfTypeName(x.geom)) + " #" + std::to_string(i));
      ExpectSameGeometry(x.geom, y.geom);
      EXPECT_EQ(x.layer, y.layer);
      EXPECT_EQ(x.linetype, y.linetype);
      EXPECT_EQ(x.color, y.color);
      EXPECT_EQ(x.visible, y.visible);
    }
  }
}

}  // namespace kestrel::sim::testing
