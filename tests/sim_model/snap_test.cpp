// Object snaps of a person's picks: which point a pick near the drawing's entities lands on.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "shapes.h"
#include "sim/model/snap.h"

namespace kestrel::sim::testing {
namespace {

constexpr double kPi = std::numbers::pi;

// One of each shape, apart from each other:
//   a line (0,0)-(10,0); a line (20,0)-(20,10); a circle at (40,0) of radius 5; an arc at (60,0)
//   of radius 5 over the upper half; a polyline (80,0)-(90,0)-(90,10) whose first segment bulges
//   into a shallow arc below (half a unit deep); two lines crossing at (100,0); a hidden line and a
//   line on a layer that is off, both along y = 5 over x 0..10, which no pick may snap to.
class SnapTest : public ::testing::Test {
 protected:
  SnapTest() {
    d.Add(kModelSpace, Line(0, 0, 10, 0));
    d.Add(kModelSpace, Line(20, 0, 20, 10));
    d.Add(kModelSpace, CircleGeom{{40, 0, 0}, 5});
    d.Add(kModelSpace, ArcGeom{{60, 0, 0}, 5, 0, kPi});
    PolylineGeom bent{{{80, 0}, {90, 0}, {90, 10}}, false, 0};
    bent.bulges() = {0.1, 0, 0};
    d.Add(kModelSpace, bent);
    d.Add(kModelSpace, Line(100, -5, 100, 5));
    d.Add(kModelSpace, Line(95, 0, 105, 0));
    d.props(d.Add(kModelSpace, Line(0, 5, 10, 5))).visible = false;
    d.AddLayer("OFF").on = false;
    d.Add(kModelSpace, Line(0, 5, 10, 5), "OFF");
  }
  Drawing d;
};

struct SnapCase {
  const char* name;
  Vec2 cursor;
  std::optional<Vec2> from;
  SnapModes modes;
  std::optional<SnapKind> kind;  // none: no snap
  Vec2 point;
};

constexpr SnapModes kAll{};
constexpr SnapModes kNoEnds{false, true, true, true};
constexpr SnapModes kNone{false, false, false, false};
using K = SnapKind;

const SnapCase kCases[] = {
    {"end point of a line", {0.3, 0.2}, {}, kAll, K::kEnd, {0, 0}},
    {"mid point of a line", {5.2, 0.3}, {}, kAll, K::kMid, {5, 0}},
    {"nearest point on a line", {3, 0.4}, {}, kAll, K::kNearest, {3, 0}},
    {"an end within reach beats a closer nearest point", {9.5, 0.1}, {}, kAll, K::kEnd, {10, 0}},
    {"perpendicular foot from the base point",
     {3.2, 0.5},
     Vec2{3, 7},
     kAll,
     K::kPerpendicular,
     {3, 0}},
    {"a foot beyond the segment's end is no snap",
     {8.8, 0.3},
     Vec2{15, 5},
     kAll,
     K::kNearest,
     {8.8, 0}},
    {"end point snaps switched off", {0.3, 0.2}, {}, kNoEnds, K::kNearest, {0.3, 0}},
    {"every snap switched off", {0.3, 0.2}, {}, kNone, std::nullopt, {}},
    {"nothing within reach", {5, 2.5}, {}, kAll, std::nullopt, {}},
    {"nearest point on a circle", {40, 5.5}, {}, kAll, K::kNearest, {40, 5}},
    {"perpendicular onto a circle", {40.5, 4.8}, Vec2{40, 20}, kAll, K::kPerpendicular, {40, 5}},
    {"end point of an arc", {65.2, 0.2}, {}, kAll, K::kEnd, {65, 0}},
    {"mid point of an arc", {60.3, 5.4}, {}, kAll, K::kMid, {60, 5}},
    {"the circle an arc lies on is not the arc", {60, -5.3}, {}, kAll, std::nullopt, {}},
    {"end point of a bulged polyline segment", {80.3, -0.2}, {}, kAll, K::kEnd, {80, 0}},
    {"mid point of a bulged polyline segment", {85.1, -0.6}, {}, kAll, K::kMid, {85, -0.5}},
    {"a polyline's inner vertex", {90.2, 0.3}, {}, kAll, K::kEnd, {90, 0}},
    {"mid point of a straight polyline segment", {90.3, 5.1}, {}, kAll, K::kMid, {90, 5}},
    {"crossing lines share their mid point", {100.3, 0.2}, {}, kAll, K::kMid, {100, 0}},
    {"hidden and switched-off entities take no snap", {5.2, 5.3}, {}, kAll, std::nullopt, {}},
};

class SnapCases : public SnapTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapCases, LandsWhereAPersonExpects) {
  const SnapCase& c = GetParam();
  const auto snap = FindSnap(d, c.cursor, 1.0, c.from, c.modes);
  ASSERT_EQ(snap.has_value(), c.kind.has_value());
  if (!snap) return;
  EXPECT_EQ(snap->kind, *c.kind);
  EXPECT_NEAR(snap->point.x, c.point.x, 1e-9);
  EXPECT_NEAR(snap->point.y, c.point.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Picks, SnapCases, ::testing::ValuesIn(kCases), [](const auto& p) {
  std::string name;
  for (const char ch : std::string(p.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name;
});

// A snapped point on a straight entity is the entity's own coordinates, to the bit, so that a
// line drawn to it joins the one it meets.
TEST_F(SnapTest, EndAndMidPointsAreExact) {
  Drawing slanted;
  const Vec2 a{0.1, 0.7}, b{12.3456789, -3.14159};
  slanted.Add(kModelSpace, LineGeom{{a.x, a.y, 0}, {b.x, b.y, 0}});
  EXPECT_EQ(FindSnap(slanted, {a.x + 0.2, a.y}, 1.0)->point, a);
  EXPECT_EQ(FindSnap(slanted, {b.x, b.y - 0.3}, 1.0)->point, b);
  EXPECT_EQ(FindSnap(slanted, {(a.x + b.x) / 2 + 0.1, (a.y + b.y) / 2}, 1.0)->point,
            (Vec2{a.x + (b.x - a.x) * 0.5, a.y + (b.y - a.y) * 0.5}));
}

TEST_F(SnapTest, AnApertureThatIsNoSizeFindsNothing) {
  for (const double aperture : {0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(FindSnap(d, {0, 0}, aperture).has_value()) << aperture;
  }
}

}  // namespace
}  // namespace kestrel::sim::testing
