// Selection: the filter language, polygons (crossing and window), the pick box, and what is
// selectable at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"
#include "tests/sim_model/shapes.h"

namespace kestrel::sim {
namespace {

using testing::Line;
using testing::Ref;

// Checks the drawing model's selection calls against small scenes whose answers can be worked out
// by hand. Wildcard patterns come first, because a Filter pairs a code with such a pattern. After
// that, SelectByPolygon, SelectInRect, SelectAtPoint and PickAtPoint run over entities in model
// space, and PointInPolygon is tested on bare points. Several polygon tests go through
// SelectSquare, which puts each question to both orientations of one square. Expected ids are
// compared as ordered vectors, so the order in which entities were added is part of the check.
TEST(Wildcard, Patterns) {
  struct Row {
    const char* pattern;
    const char* text;
    bool want;
  } rows[] = {
      {"LINE", "LINE", true},
      {"LINE", "line", true},
      {"LINE", "LINES", false},
      {"*LINE", "LWPOLYLINE", true},
      {"*LINE", "LINE", true},
      {"*LINE", "LINEX", false},
      {"TEXT,*LINE", "TEXT", true},
      {"TEXT,*LINE", "CIRCLE", false},
      {"0,TEST", "test", true},
      {"0,TEST", "0", true},
      {"0,TEST", "10", false},
      {"L?NE", "LANE", true},
      {"L?NE", "LNE", false},
      {"*", "", true},
      {"", "", true},
      {"", "A", false},
      {"A*B*C", "AxxBxxC", true},
      {"A*B*C", "AxxCxxB", false},
      {"*A*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
      {"#", "7", true},
      {"#", "x", false},
      {"@@", "Ab", true},
      {"@", "1", false},
      {".", "-", true},
      {".", "a", false},
      {"[AB]1", "b1", true},
      {"[A-C]", "D", false},
      {"[~A-C]", "D", true},
      {"~0", "0", false},
      {"~0", "WALLS", true},
      {"A`,B", "A,B", true},
      {"A`,B", "A", false},
      {"`*", "*", true},
      {"`*", "X", false},
      {"?", "\xE7\xB7\x9A", true},  // one character, three bytes
      {"\xE7\xB7\x9A*", "\xE7\xB7\x9A\xE5\x88\x86", true},
  };
  // The row with four starred A's against a long run of A's has no B to find, so a matcher that
  // retried every split of the run would work through a huge number of them before it could answer
  // false.
  for (const Row& r : rows) {
    EXPECT_EQ(WildcardMatch(r.pattern, r.text), r.want)
        << '"' << r.pattern << "\" vs \"" << r.text << '"';
  }
}

// Counter-clockwise, with the first corner not repeated at the end. The rows below rely on its
// sides lying at 0 and 10.
const std::vector<Vec2> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The selection over the square given counter-clockwise and clockwise must agree.
std::vector<EntityId> SelectSquare(const Drawing& d, PolygonMode mode, const Filter& f = {}) {
  const std::vector<Vec2> reversed(kSquare.rbegin(), kSquare.rend());
  std::vector<EntityId> ccw = SelectByPolygon(d, kSquare, mode, f);
  // EXPECT lets the run go on after a mismatch, so the caller still compares the counter-clockwise
  // result with its own expectation.
  EXPECT_EQ(SelectByPolygon(d, reversed, mode, f), ccw) << "orientation changed the result";
  return ccw;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty
// drawing.
struct Scene : ::testing::Test {
  Drawing d;
  EntityId Add(Geometry g, std::string layer = "0") {
    return d.Add(kModelSpace, std::move(g), std::move(layer));
  }
  std::vector<EntityId> Both(PolygonMode mode, const Filter& f = {}) {
    return SelectSquare(d, mode, f);
  }
};

// The pairs of a filter are joined by "and", the commas inside a pattern by "or". With layer
// "0,TEST" and type "TEXT,*LINE", the line on OTHER fails the first pair and the circle on TEST
// fails the second, which leaves the text, the line on 0 and the polyline.
TEST_F(Scene, FilterOnLayerAndTypeKeepsWhatSatisfiesEveryPair) {
  d.AddLayer("TEST");
  d.AddLayer("OTHER");
  const EntityId text = Add(TextGeom{{1, 1, 0}, "T", 1});
  const EntityId line0 = Add(Line(2, 2, 3, 3));
  const EntityId other = Add(Line(2, 4, 3, 4), "OTHER");
  const EntityId circle = Add(CircleGeom{{5, 5, 0}, 1}, "TEST");
  // The layer is written in lower case on purpose: "0,TEST" must still match it. The type pattern
  // *LINE reaches this entity as LWPOLYLINE.
  const EntityId poly = Add(PolylineGeom{{{6, 6}, {7, 7}}, false, 0}, "test");
  struct Row {
    const char* name;
    Filter f;
    std::vector<EntityId> want;
  } rows[] = {
      {"layer and type", {{{8, "0,TEST"}, {0, "TEXT,*LINE"}}}, {text, line0, poly}},
      {"no filter", {}, {text, line0, other, circle, poly}},
      {"type only", {{{0, "CIRCLE"}}}, {circle}},
      {"lower-case type", {{{0, "lwpolyline"}}}, {poly}},
      {"an unknown code keeps nothing", {{{62, "1"}}}, {}},
  };
  // Every entity lies well inside the square, so only the filter can drop one.
  for (const Row& r : rows) EXPECT_EQ(Both(PolygonMode::kCrossing, r.f), r.want) << r.name;
}

// Crossing asks whether the drawn shape touches the polygon's area or outline; window asks whether
// all of it lies within, the outline included. Only the curve of a circle counts: with radius 20
// around (5, 5) it passes clear of corners about 7.1 away, so neither mode finds it. The right
// half of the circle at (12, 5) with radius 3 stays at x 12 or more, while the left half reaches x
// 9. Text counts as a filled box, so one that surrounds the square is still crossed.
TEST(Polygon, CrossingAndWindowAtTheEdges) {
  struct Row {
    const char* name;
    Geometry g;
    bool crossing, window;
  } rows[] = {
      {"line inside", Line(2, 2, 8, 3), true, true},
      {"line through an edge", Line(5, 5, 15, 5), true, false},
      {"line right across", Line(-5, 5, 15, 5), true, false},
      {"line outside", Line(11, 0, 11, 10), false, false},
      {"line ending on the outline from outside", Line(-5, 5, 0, 5), true, false},
      {"line ending on the outline from inside", Line(5, 5, 10, 5), true, true},
      {"line along an edge", Line(2, 0, 8, 0), true, true},
      {"line touching a corner", Line(10, 10, 12, 12), true, false},
      {"circle inside", CircleGeom{{5, 5, 0}, 2}, true, true},
      {"circle around the polygon", CircleGeom{{5, 5, 0}, 20}, false, false},
      {"circle through an edge", CircleGeom{{10, 5, 0}, 2}, true, false},
      {"circle touching an edge", CircleGeom{{12, 5, 0}, 2}, true, false},
      {"arc whose circle would cross",
       ArcGeom{{12, 5, 0}, 3, -std::numbers::pi / 2, std::numbers::pi / 2}, false, false},
      {"arc crossing", ArcGeom{{12, 5, 0}, 3, std::numbers::pi / 2, 3 * std::numbers::pi / 2}, true,
       false},
      {"polyline around the polygon",
       PolylineGeom{{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, true, 0}, false, false},
      {"polyline inside", PolylineGeom{{{1, 1}, {9, 1}, {5, 9}}, true, 0}, true, true},
      {"text inside", TextGeom{{1, 1, 0}, "AB", 1}, true, true},
      {"text box around the polygon", TextGeom{{-1, -1, 0}, "ABCDEFGHIJ", 20}, true, false},
  };
  for (const Row& r : rows) {
    // A new drawing for each row, so that an empty result speaks of that row's entity alone.
    Drawing d;
    d.Add(kModelSpace, r.g);
    EXPECT_EQ(!SelectSquare(d, PolygonMode::kCrossing).empty(), r.crossing)
        << r.name << " crossing";
    EXPECT_EQ(!SelectSquare(d, PolygonMode::kWindow).empty(), r.window) << r.name << " window";
  }
}

TEST_F(Scene, ConcaveOutlineLeavesTheNotchOut) {
  // A U: the notch runs from (4, 4) up to the top between x 4 and 6.
  const std::vector<Vec2> u{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
  const EntityId bridge = Add(Line(2, 8, 8, 8));  // both ends inside, the middle in the notch
  const EntityId inArm = Add(Line(1, 1, 2, 9));
  const EntityId inNotch = Add(Line(5, 5, 5, 9));
  // Looking at end points alone would let the bridge through, since (2, 8) and (8, 8) both lie in
  // the arms. At y 8 it leaves the polygon between x 4 and 6, so window mode has to refuse it.
  EXPECT_EQ(SelectByPolygon(d, u, PolygonMode::kWindow), std::vector<EntityId>{inArm});
  // The line in the notch lies within the outline's bounding box but touches neither arm nor the
  // floor at y 4, so a test by bounds would wrongly add it here.
  EXPECT_EQ(SelectByPolygon(d, u, PolygonMode::kCrossing), (std::vector<EntityId>{bridge, inArm}));
  (void)inNotch;
}

// A reference is selected by its geometry, not by its bounds.
TEST_F(Scene, ReferencesAreSelectedByTheirGeometry) {
  const SpaceId l = d.AddBlock("ELL");
  d.Add(l, PolylineGeom{{{0, 0}, {10, 0}, {10, 10}}, false, 0});
  // The insertion point moves the block by 100, so the legs run from (100, 0) to (110, 0) and on
  // to (110, 10).
  const EntityId ref = Add(Ref("ELL", {100, 0, 0}));
  // Within the reference's bounds, x 100 to 110 and y 0 to 10, yet clear of both legs.
  const std::vector<Vec2> inTheBend{{101, 7}, {103, 7}, {103, 9}, {101, 9}};
  const std::vector<Vec2> onTheLeg{{104, -1}, {106, -1}, {106, 1}, {104, 1}};
  EXPECT_TRUE(SelectByPolygon(d, inTheBend, PolygonMode::kCrossing).empty());
  // The id returned is that of the reference in model space, not of the polyline inside the block.
  EXPECT_EQ(SelectByPolygon(d, onTheLeg, PolygonMode::kCrossing), std::vector<EntityId>{ref});
}

// Lines cut back to a turned block outline end exactly on it (where IntersectWith put them); a
// crossing selection over the same outline must find every piece, at any angle.
TEST(Polygon, CutPiecesEndingOnATurnedOutlineAreFound) {
  // Sixteen angles from 0.05 to 1.55 radians, just short of a quarter turn, so the sides are never
  // parallel to the horizontal lines.
  for (double angle = 0.05; angle < 1.6; angle += 0.1) {
    Drawing d;
    const double c = std::cos(angle), s = std::sin(angle);
    const Vec2 o{123.456, 78.9};
    // A 3 by 2 rectangle turned about o: the long side follows (c, s), the short one (-s, c).
    const std::vector<Vec2> outline{{o.x, o.y},
                                    {o.x + 3 * c, o.y + 3 * s},
                                    {o.x + 3 * c - 2 * s, o.y + 3 * s + 2 * c},
                                    {o.x - 2 * s, o.y + 2 * c}};
    const EntityId ring = d.Add(kModelSpace, PolylineGeom{outline, true, 0});
    std::size_t pieces = 0;
    // For these angles o is the lowest corner and the opposite one the highest, at 3s + 2c above
    // it. The small offset keeps the first line off the corner itself.
    for (double y = o.y + 0.013; y < o.y + 3 * s + 2 * c; y += 0.137) {
      const EntityId line = d.Add(kModelSpace, Line(0, y, 400, y));
      const std::vector<Vec3> cuts = IntersectWith(d, d.entity(line), d.entity(ring));
      if (cuts.size() != 2) continue;
      // The order of the cuts is not assumed. The left piece ends at the cut with the smaller x
      // and the right piece starts at the other, so the stretch inside the outline is gone.
      const bool firstNearer = cuts[0].x < cuts[1].x;
      d.SetGeometry(line, LineGeom{{0, y, 0}, firstNearer ? cuts[0] : cuts[1]});
      d.SetGeometry(d.Copy(line), LineGeom{firstNearer ? cuts[1] : cuts[0], {400, y, 0}});
      pieces += 2;
    }
    // The ring has to go before the window selection below, which has no type filter and could
    // count a ring that lies wholly on the outline.
    d.Erase(ring);
    // Guards against a vacuous pass: at least six lines must have been cut at this angle.
    ASSERT_GT(pieces, 10u);
    EXPECT_EQ(SelectByPolygon(d, outline, PolygonMode::kCrossing, {{{0, "LINE"}}}).size(), pieces)
        << "angle " << angle;
    // Each piece reaches out to x 0 or x 400, far beyond the outline, so none is wholly within it.
    EXPECT_TRUE(SelectByPolygon(d, outline, PolygonMode::kWindow).empty()) << "angle " << angle;
  }
}

// All six lines share the same coordinates, so only their layer, visibility, erasure or space can
// tell them apart. The polygon, the pick box and the rectangle must all apply the same rule.
TEST_F(Scene, OnlyLiveVisibleModelSpaceEntitiesOnShownLayersAreSelectable) {
  d.AddLayer("OFF").on = false;
  d.AddLayer("ICE").frozen = true;
  const EntityId shown = Add(Line(1, 1, 2, 2));
  Add(Line(1, 1, 2, 2), "OFF");
  Add(Line(1, 1, 2, 2), "ICE");
  d.props(Add(Line(1, 1, 2, 2))).visible = false;
  d.Erase(Add(Line(1, 1, 2, 2)));
  // This line exists only in a block definition that nothing references, so it has no place in
  // model space.
  d.Add(d.AddBlock("DEF"), Line(1, 1, 2, 2));
  EXPECT_EQ(Both(PolygonMode::kCrossing), std::vector<EntityId>{shown});
  EXPECT_EQ(SelectAtPoint(d, {1.5, 1.5}, 0.1, {}), std::vector<EntityId>{shown});
  EXPECT_EQ(SelectInRect(d, {{0, 0}, {3, 3}}, false, {}), std::vector<EntityId>{shown});
}

TEST_F(Scene, PickBoxIsASquareAroundThePoint) {
  const EntityId horizontal = Add(Line(0, 0.9, 10, 0.9));
  // Its nearest point to the origin is 1.8 / √2, about 1.27, away. A round reach of 1 would miss
  // it, but the square box from -1 to 1 contains (0.9, 0.9).
  const EntityId diagonal = Add(Line(-5, 1.8 + 5, 5, 1.8 - 5));  // passes (0.9, 0.9)
  const EntityId far = Add(Line(0, 1.1, 10, 1.1));
  EXPECT_EQ(SelectAtPoint(d, {0, 0}, 1, {}), (std::vector<EntityId>{horizontal, diagonal}));
  // The entities here are on layer 0, so the filter refuses both lines that the box touches.
  EXPECT_EQ(SelectAtPoint(d, {0, 0}, 1, {{{8, "OTHER"}}}), std::vector<EntityId>{});
  EXPECT_EQ(PickAtPoint(d, {0, 0}, 1), diagonal);  // the last drawn wins
  // At 1.2 the box also takes in the line at y 1.1, which was added last and so wins.
  EXPECT_EQ(PickAtPoint(d, {0, 0}, 1.2), far);
  EXPECT_EQ(PickAtPoint(d, {0, -5}, 1), std::nullopt);
  EXPECT_EQ(PickAtPoint(d, {3, 0.9}, 0), horizontal);  // a box of no size still finds the line
}

TEST_F(Scene, RectangleDragInEitherCornerOrder) {
  const EntityId inside = Add(Line(1, 1, 2, 2));
  const EntityId across = Add(Line(2, 2, 8, 8));
  const Box dragged{{5, 5}, {0, 0}};  // dragged from upper right to lower left
  // The flag chooses crossing. The box has its larger corner first and must be put in order,
  // giving 0 to 5 both ways; the second line runs on to (8, 8), so only crossing keeps it.
  EXPECT_EQ(SelectInRect(d, dragged, false, {}), std::vector<EntityId>{inside});
  EXPECT_EQ(SelectInRect(d, dragged, true, {}), (std::vector<EntityId>{inside, across}));
}

// The outline counts as inside: (2, 2) lies on the slanted edge x + y = 4, while (3, 3) is past
// it. The point (5, 0) is in line with the bottom edge but beyond its end, which catches a test
// that forgets the edge's extent. Repeating the first vertex adds an edge of no length and must
// change nothing.
TEST(PolygonInside, BothOrientationsAndTheOutline) {
  const std::vector<Vec2> tri{{0, 0}, {4, 0}, {0, 4}};
  const std::vector<Vec2> closedRepeat{{0, 0}, {4, 0}, {0, 4}, {0, 0}};
  struct Row {
    const char* name;
    Vec2 p;
    bool want;
  } rows[] = {
      {"inside", {1, 1}, true},   {"outside", {3, 3}, false},         {"on an edge", {2, 2}, true},
      {"a vertex", {4, 0}, true}, {"beyond a vertex", {5, 0}, false},
  };
  for (const Row& r : rows) {
    std::vector<Vec2> rev(tri.rbegin(), tri.rend());
    EXPECT_EQ(PointInPolygon(r.p, tri), r.want) << r.name;
    EXPECT_EQ(PointInPolygon(r.p, rev), r.want) << r.name << " reversed";
    EXPECT_EQ(PointInPolygon(r.p, closedRepeat), r.want) << r.name << " closed";
  }
  const std::vector<Vec2> tooFew{{0, 0}, {1, 1}};
  // Two points enclose no area, so even the point halfway between them is not inside.
  EXPECT_FALSE(PointInPolygon({0.5, 0.5}, tooFew));
}

}  // namespace
}  // namespace kestrel::sim
