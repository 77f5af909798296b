// The geometry kernel against exact geometry: bounding boxes, IntersectWith, Explode.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"
#include "tests/sim_model/expect_geometry.h"
#include "tests/sim_model/shapes.h"

namespace kestrel::sim {
namespace {

// Checks bounds, intersections and exploding against coordinates worked out by hand. Most tests
// share a fixture that starts with one block, SYM, and adds entities to model space, passing them
// on by id. References are placed with scale, turn, mirroring and nesting, so each expected value
// comes from scaling first, then turning, then moving to the insertion point. Intersection lists
// are compared point by point, so their order is part of what is promised. The last test ties the
// parts together: the pieces of an exploded reference must measure and intersect as the reference
// did.
constexpr double kPi = std::numbers::pi;
// An absolute tolerance for results that went through sine, cosine or square root. Values reached
// by plain products of short binary fractions are compared exactly instead.
constexpr double kNear = 1e-12;

using testing::Line;
using testing::Rect;
using testing::Ref;

using testing::ExpectBox;
using testing::ExpectPoints;

// A block "SYM": the rectangle (0,0)-(2,1) as a closed polyline, and a text.
struct SymDrawing : ::testing::Test {
  // Has to stay above sym: members are initialised in the order they are declared, and sym's
  // initialiser calls AddBlock on this drawing.
  Drawing d;
  SpaceId sym = d.AddBlock("SYM");
  SymDrawing() {
    d.Add(sym, Rect(0, 0, 2, 1));
    // At height 0.5 the two characters cover 0.6 by 0.5, inside the 2 by 1 rectangle, so the text
    // never widens the bounds expected of SYM.
    d.Add(sym, TextGeom{{0, 0, 0}, "K1", 0.5});
  }
  EntityId Add(Geometry g) { return d.Add(kModelSpace, std::move(g)); }
  // Entity references last only until the next Add, so take them at the call.
  std::optional<Box> BoundsOf(EntityId id) const { return Bounds(d, d.entity(id)); }
  // Takes ids, so calls may nest Add in both arguments: both additions are finished before either
  // entity is looked up. IntersectWith throws for pairs it does not support, and that passes
  // through.
  std::vector<Vec3> Meet(EntityId a, EntityId b) const {
    return IntersectWith(d, d.entity(a), d.entity(b));
  }
};

TEST_F(SymDrawing, BoundsOfEveryKind) {
  const SpaceId hollow = d.AddBlock("HOLLOW");
  const SpaceId nested = d.AddBlock("NESTED");
  // SYM doubled and moved gives (5, 0) to (9, 2). The half turn in the table then takes it to (-9,
  // -2) to (-5, 0), which shows the outer placement applied after the inner one.
  d.Add(nested, Ref("SYM", {5, 0, 0}, 2, 2));
  const SpaceId circ = d.AddBlock("CIRC");
  d.Add(circ, CircleGeom{{0, 0, 0}, 1});
  const SpaceId arc = d.AddBlock("ARC");
  // A quarter arc tells whether the sweep itself is placed: half a turn puts it in the third
  // quadrant and mirroring in x in the second, where a whole circle would look the same.
  d.Add(arc, ArcGeom{{0, 0, 0}, 1, 0, kPi / 2});
  // The arc from 315 to 45 degrees starts and ends at x = s, yet its box reaches x = 1, because
  // the sweep passes angle 0.
  const double s = std::sqrt(0.5);
  struct Row {
    const char* name;
    Geometry g;
    // For text the expected width is 0.6 times the height for each character: "ABC" at height 2 is
    // 3.6 wide and ends at 4.6. Characters count, not bytes, so the six-byte row is 1.2 wide. An
    // attribute definition is measured by its tag.
    Box want;
  } rows[] = {
      {"line", Line(3, -1, -2, 4), {{-2, -1}, {3, 4}}},
      {"circle", CircleGeom{{1, 2, 0}, 3}, {{-2, -1}, {4, 5}}},
      {"arc in one quadrant",
       ArcGeom{{0, 0, 0}, 2, kPi / 6, kPi / 3},
       {{2 * std::cos(kPi / 3), 2 * std::sin(kPi / 6)},
        {2 * std::cos(kPi / 6), 2 * std::sin(kPi / 3)}}},
      {"arc sweeping across 0", ArcGeom{{0, 0, 0}, 1, 7 * kPi / 4, kPi / 4}, {{s, -s}, {1, s}}},
      {"arc given as a full turn", ArcGeom{{0, 0, 0}, 1, 0, 2 * kPi}, {{-1, -1}, {1, 1}}},
      {"open polyline", PolylineGeom{{{0, 0}, {4, -1}, {2, 3}}, false, 0}, {{0, -1}, {4, 3}}},
      {"text", TextGeom{{1, 1, 0}, "ABC", 2}, {{1, 1}, {1 + 0.6 * 2 * 3, 3}}},
      {"text of multibyte characters",
       TextGeom{{0, 0, 0}, "\xE7\xB7\x9A\xE5\x88\x86", 1},
       {{0, 0}, {1.2, 1}}},
      {"attdef", AttdefGeom{{2, 0, 0}, "NAME", "", "", false, 1}, {{2, 0}, {2 + 0.6 * 4, 1}}},
      {"reference", Ref("SYM", {10, 10, 0}), {{10, 10}, {12, 11}}},
      {"reference mirrored", Ref("SYM", {10, 10, 0}, -1), {{8, 10}, {10, 11}}},
      {"reference rotated", Ref("SYM", {10, 10, 0}, 1, 1, kPi / 2), {{9, 10}, {10, 12}}},
      {"nested reference", Ref("NESTED", {0, 0, 0}, 1, 1, kPi), {{-9, -2}, {-5, 0}}},
      {"circle scaled unevenly then turned",
       Ref("CIRC", {0, 0, 0}, 2, 1, kPi / 2),
       {{-1, -2}, {1, 2}}},
      {"arc turned half a turn", Ref("ARC", {0, 0, 0}, 1, 1, kPi), {{-1, -1}, {0, 0}}},
      {"arc mirrored", Ref("ARC", {0, 0, 0}, -1, 1), {{-1, 0}, {0, 1}}},
  };
  for (const Row& r : rows) ExpectBox(BoundsOf(Add(r.g)), r.want, r.name);
  // A block that is empty and one that is not defined both give no box, rather than an empty box
  // at the insertion point.
  EXPECT_EQ(BoundsOf(Add(Ref("HOLLOW", {}))), std::nullopt);
  EXPECT_EQ(BoundsOf(Add(Ref("MISSING", {}))), std::nullopt);
  (void)hollow;
}

TEST_F(SymDrawing, BoundsCoverHiddenLayersAndTheBasePoint) {
  d.AddLayer("OFF").on = false;
  // The base point is what lands on the insertion point: the line from (1, 1) to (3, 1) becomes
  // (0, 0) to (2, 0) and then (10, 0) to (12, 0). Its layer is off, yet it still counts.
  const SpaceId b = d.AddBlock("BASED", {1, 1, 0});
  d.Add(b, Line(1, 1, 3, 1), "OFF");
  ExpectBox(BoundsOf(Add(Ref("BASED", {10, 0, 0}))), {{10, 0}, {12, 0}}, "base point at insertion");
}

TEST_F(SymDrawing, BoundingBoxCarriesZ) {
  const SpaceId b = d.AddBlock("TALL");
  d.Add(b, LineGeom{{0, 0, 1}, {1, 0, 3}});
  InsertGeom g = Ref("TALL", {0, 0, 10});
  // Heights scale before the insertion's z is added: 10 + 2 * 1 = 12 and 10 + 2 * 3 = 16.
  g.sz() = 2;
  const auto box = BoundingBox(d, d.entity(Add(g)));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->min.z, 12);
  EXPECT_EQ(box->max.z, 16);
  // A polyline has a single elevation for all its vertices, so its box is flat at z = 4.
  const auto pl = BoundingBox(d, d.entity(Add(PolylineGeom{{{0, 0}, {1, 1}}, false, 4})));
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->min.z, 4);
  EXPECT_EQ(pl->max.z, 4);
}

TEST_F(SymDrawing, ReferenceCyclesMeasureWithoutEnd) {
  const SpaceId a = d.AddBlock("A"), b = d.AddBlock("B");
  d.Add(a, Line(0, 0, 1, 0));
  d.Add(a, Ref("B", {}));
  // The offset of 1 in y makes the cycle visible. If B's reference back to A were followed even
  // once, the box would reach y = 1 and the probe at x = 0.5 would meet a second line there.
  d.Add(b, Ref("A", {0, 1, 0}));
  // A holds B, whose reference back to A is a cycle and draws nothing.
  ExpectBox(BoundsOf(Add(Ref("A", {}))), {{0, 0}, {1, 0}}, "cycle");
  ExpectPoints(Meet(Add(Line(0.5, -1, 0.5, 2)), Add(Ref("A", {}))), {{0.5, 0}}, "cycle");
}

// The line y = 12 against SYM scaled 2, turned a quarter and inserted at (10, 10): its
// rectangle lies at x 8..10, y 10..14.
TEST_F(SymDrawing, LineMeetsRotatedScaledReferenceInOutlineOrder) {
  const EntityId ref = Add(Ref("SYM", {10, 10, 0}, 2, 2, kPi / 2));
  const EntityId line = Add(Line(0, 12, 20, 12));
  // The line comes from x = 0 and reaches x = 8 first, but the answer starts at 10: the outline's
  // first side lands there, and points follow the sides. Swapping the arguments does not change
  // this.
  ExpectPoints(Meet(line, ref), {{10, 12}, {8, 12}}, "line first");
  ExpectPoints(Meet(ref, line), {{10, 12}, {8, 12}}, "reference first");
}

TEST_F(SymDrawing, IntersectionsWithReferencesUnderEveryPlacement) {
  const SpaceId seg = d.AddBlock("SEG");
  d.Add(seg, Line(0, 0, 4, 0));
  const SpaceId circ = d.AddBlock("CIRC");
  d.Add(circ, CircleGeom{{0, 0, 0}, 1});
  // Doubled in x, this text lies across the probe at y = 0.5, and the row still expects only the
  // two points of the ellipse. Text inside a block is passed over, unlike text given directly.
  d.Add(circ, TextGeom{{-5, 0, 0}, "NOTHING", 1});
  const SpaceId outer = d.AddBlock("OUTER");
  d.Add(outer, Ref("SYM", {0, 0, 0}));
  // The second SYM stands at x 3 to 5. Both points of the first come before those of the second,
  // and within each the right side comes before the left: 2, 0, 5, 3.
  d.Add(outer, Ref("SYM", {3, 0, 0}));
  // At y = 0.5 on the circle scaled 2 by 1, the cosine is √3/2, so x is ±√3. In the flattened row
  // a scale of 0 leaves no area, and no point is expected although the line passes through the
  // remaining stroke.
  const double r3 = std::sqrt(3.0);
  struct Row {
    const char* name;
    InsertGeom ref;
    LineGeom line;
    std::vector<Vec2> want;
  } rows[] = {
      // SEG halved and turned 30° runs from (1, 2) to (1 + √3, 3).
      {"turned 30 degrees",
       Ref("SEG", {1, 2, 0}, 0.5, 0.5, kPi / 6),
       Line(1 + r3 / 2, 0, 1 + r3 / 2, 5),
       {{1 + r3 / 2, 2.5}}},
      {"circle scaled 2 by 1 is an ellipse",
       Ref("CIRC", {0, 0, 0}, 2, 1),
       Line(-5, 0.5, 5, 0.5),
       {{-r3, 0.5}, {r3, 0.5}}},
      {"mirrored", Ref("SYM", {0, 0, 0}, -1, 1), Line(-3, 0.5, 3, 0.5), {{-2, 0.5}, {0, 0.5}}},
      {"nested in definition order",
       Ref("OUTER", {0, 10, 0}),
       Line(-1, 10.5, 6, 10.5),
       {{2, 10.5}, {0, 10.5}, {5, 10.5}, {3, 10.5}}},
      {"missing the geometry", Ref("SYM", {0, 0, 0}), Line(-3, 5, 3, 5), {}},
      {"squashed flat", Ref("CIRC", {0, 0, 0}, 0, 1), Line(-5, 0.5, 5, 0.5), {}},
  };
  for (const Row& r : rows) {
    const EntityId ref = Add(r.ref);
    const EntityId line = Add(r.line);
    ExpectPoints(Meet(line, ref), r.want, r.name);
  }
}

TEST_F(SymDrawing, ArcsMetOnceTwiceOrNotAtAll) {
  const double h = std::sqrt(0.5);
  // Putting y = 1.2 - x into x² + y² = 1 gives x = (1.2 ± √0.56) / 2, about 0.974 and 0.226. Both
  // lie on the quarter arc. The line starts at x = 1.2, so the larger one is met first.
  const double x1 = (1.2 - std::sqrt(0.56)) / 2, x2 = (1.2 + std::sqrt(0.56)) / 2;
  // The quarter arc of radius 1 from 0 to π/2 about the origin.
  const EntityId arc = Add(ArcGeom{{0, 0, 0}, 1, 0, kPi / 2});
  struct Row {
    const char* name;
    LineGeom line;
    std::vector<Vec2> want;
  } rows[] = {
      {"once from the centre", Line(0, 0, 2, 2), {{h, h}}},
      {"twice across the sweep", Line(1.2, 0, 0, 1.2), {{x2, 1.2 - x2}, {x1, 1.2 - x1}}},
      {"circle met only outside the sweep", Line(-2, -0.5, 2, -0.5), {}},
      {"one of the circle's two points on the sweep",
       Line(-2, 0.5, 2, 0.5),
       {{std::sqrt(0.75), 0.5}}},
      {"tangent in the middle", Line(std::sqrt(2.0), 0, 0, std::sqrt(2.0)), {{h, h}}},
      {"through the arc's end point", Line(-1, 1, 1, 1), {{0, 1}}},
      {"ending short of it", Line(0, 0, 0.5, 0.5), {}},
      {"ending exactly on it", Line(0, 0, 1, 0), {{1, 0}}},
  };
  // Every row uses the same arc. Points on the full circle count only within the sweep: y = 0.5
  // meets the circle at x = ±0.866, and only the positive one remains.
  for (const Row& r : rows) ExpectPoints(Meet(Add(r.line), arc), r.want, r.name);
}

TEST_F(SymDrawing, LinesAgainstLinesAndPolylines) {
  const EntityId square = Add(Rect(0, 0, 2, 2));
  // The square without its last corner and closing side. The line at y = 1 meets it once at x = 2,
  // where the closed square gives a second point at x = 0.
  const EntityId open = Add(PolylineGeom{{{0, 0}, {2, 0}, {2, 2}}, false, 0});
  // Collinear lines that overlap share no single point and give none, while those touching at (2,
  // 0) give that one. The same rule explains the line along a side of the square: that side adds
  // nothing, and its neighbours supply the two corners.
  const EntityId seg = Add(Line(0, 0, 2, 0));
  const EntityId circle = Add(CircleGeom{{0, 0, 0}, 1});
  struct Row {
    const char* name;
    LineGeom line;
    EntityId other;
    std::vector<Vec2> want;
  } rows[] = {
      {"crossing lines", Line(1, -1, 1, 1), seg, {{1, 0}}},
      {"parallel lines", Line(0, 1, 2, 1), seg, {}},
      {"collinear overlapping lines meet nowhere", Line(1, 0, 3, 0), seg, {}},
      {"collinear lines end to end", Line(2, 0, 3, 0), seg, {{2, 0}}},
      {"a line ending on the other's inside", Line(1, 0, 1, 3), seg, {{1, 0}}},
      {"line crossing a closed polyline twice", Line(-1, 1, 3, 1), square, {{2, 1}, {0, 1}}},
      {"shared corner reported once", Line(-1, -1, 3, 3), square, {{0, 0}, {2, 2}}},
      {"open polyline vertex reported once", Line(1, -1, 3, 1), open, {{2, 0}}},
      {"open polyline lacks the closing side", Line(-1, 1, 3, 1), open, {{2, 1}}},
      {"line ending exactly on the outline", Line(-1, 1, 0, 1), square, {{0, 1}}},
      {"line running along one side", Line(-1, 0, 3, 0), square, {{2, 0}, {0, 0}}},
      {"tangent to a circle", Line(-2, 1, 2, 1), circle, {{0, 1}}},
      {"secant of a circle in line order", Line(2, 0, -2, 0), circle, {{1, 0}, {-1, 0}}},
  };
  for (const Row& r : rows) {
    const EntityId line = Add(r.line);
    ExpectPoints(Meet(line, r.other), r.want, r.name);
    const std::vector<Vec3> back = Meet(r.other, line);
    const std::vector<Vec3> there = Meet(line, r.other);
    ASSERT_EQ(back.size(), there.size()) << r.name;
    // Exact equality, not a tolerance: swapping the arguments must give the very same numbers in
    // the same order.
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], there[i]) << r.name;
  }
}

// A cut piece of a line ends exactly where IntersectWith said; asking again finds that end.
TEST_F(SymDrawing, EndPointOnTheOutlineIsFoundAgain) {
  // A 2 by 1 rectangle turned 30 degrees. Its slanted sides give cuts that rounding can leave a
  // hair off the outline, which an upright rectangle would not show.
  const EntityId outline = Add(PolylineGeom{{{10, 10},
                                             {10 + std::sqrt(3.0), 11},
                                             {9.5 + std::sqrt(3.0), 11 + std::sqrt(0.75)},
                                             {9.5, 10 + std::sqrt(0.75)}},
                                            true,
                                            0});
  const EntityId line = d.Add(kModelSpace, Line(0, 10.7, 30, 10.7));
  const std::vector<Vec3> cuts = Meet(line, outline);
  ASSERT_EQ(cuts.size(), 2u);
  // Outline order puts the cut at x about 11.21 first and the one at about 9.60 second, so cuts[1]
  // is the nearer one. The shortened line touches the outline there and never reaches the other
  // cut.
  d.SetGeometry(line, LineGeom{{0, 10.7, 0}, cuts[1]});
  const std::vector<Vec3> again = Meet(line, outline);
  ASSERT_EQ(again.size(), 1u);
  // The end must come back unchanged. A newly computed point that differed in its last bit would
  // let the line drift each time it is cut again.
  EXPECT_EQ(again[0], cuts[1]);
}

TEST_F(SymDrawing, UnsupportedPairsThrow) {
  const EntityId circle = Add(CircleGeom{{0, 0, 0}, 1});
  const EntityId ref = Add(Ref("SYM", {}));
  const EntityId text = Add(TextGeom{{0, 0, 0}, "T", 1});
  const EntityId line = Add(Line(0, 0, 1, 1));
  // Each of these pairs is refused with an exception, not an empty list, so a caller can tell
  // "cannot be computed" from "do not meet". A line paired with a text entity is refused in either
  // order.
  EXPECT_THROW((void)Meet(circle, ref), std::invalid_argument);
  EXPECT_THROW((void)Meet(ref, ref), std::invalid_argument);
  EXPECT_THROW((void)Meet(line, text), std::invalid_argument);
  EXPECT_THROW((void)Meet(text, line), std::invalid_argument);
}

TEST_F(SymDrawing, ExplodeCopiesTheDefinitionIntoDrawingCoordinates) {
  d.AddLayer("RED").color = 1;
  const SpaceId b = d.AddBlock("PARTS", {1, 0, 0});
  const EntityId src = d.Add(b, Line(1, 0, 2, 0), "RED");
  // Differs from the colour of layer RED, so the check below shows that the piece keeps the
  // entity's own colour and does not take the layer's.
  d.props(src).color = 3;
  d.props(src).linetype = "DASHED";
  d.Add(b, CircleGeom{{1, 1, 0}, 0.5});
  d.Add(b, ArcGeom{{1, 0, 0}, 1, 0, kPi / 2});
  d.Add(b, AttdefGeom{{0, 0, 0}, "TAG", "", "", false, 1});
  d.Add(b, TextGeom{{1, 0, 0}, "T", 1});
  d.Add(b, Ref("SYM", {1, 0, 0}, 1, 1, kPi / 2));
  // Each point is moved by the base point (1, 0), doubled, turned a quarter and moved to (10, 0).
  // The circle's centre (1, 1) goes to (0, 1), (0, 2), (-2, 0) and at last (8, 0).
  const EntityId ref = d.Add(kModelSpace, Ref("PARTS", {10, 0, 0}, 2, 2, kPi / 2), "TEST");
  // Counted after the reference was added. Explode leaves the reference in place, so the total
  // must grow by exactly the five pieces.
  const std::size_t before = d.space(kModelSpace).members.size();

  const std::vector<EntityId> made = Explode(d, ref);
  ASSERT_EQ(made.size(), 5u);  // the attribute definition is dropped
  EXPECT_FALSE(d.entity(ref).erased);
  EXPECT_EQ(d.space(kModelSpace).members.size(), before + 5);
  const char* kinds[] = {"LINE", "CIRCLE", "ARC", "TEXT", "INSERT"};
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(DxfTypeName(d.entity(made[i]).geom), kinds[i]);
    EXPECT_EQ(d.entity(made[i]).owner, kModelSpace);
  }
  // This reference into the drawing is good only until something is added, so the checks that use
  // it come before the second Explode.
  const Entity& line = d.entity(made[0]);
  EXPECT_EQ(line.layer, "RED");
  EXPECT_EQ(line.color, 3);
  EXPECT_EQ(line.linetype, "DASHED");
  EXPECT_EQ(d.entity(made[1]).layer, "0");  // "0" stays "0", not the reference's layer
  const auto& lg = std::get<LineGeom>(line.geom);
  EXPECT_NEAR(lg.start.x, 10, kNear);
  EXPECT_NEAR(lg.start.y, 0, kNear);
  EXPECT_NEAR(lg.end.x, 10, kNear);
  EXPECT_NEAR(lg.end.y, 2, kNear);
  const auto& cg = std::get<CircleGeom>(d.entity(made[1]).geom);
  EXPECT_EQ(cg.radius, 1);
  EXPECT_NEAR(cg.center.x, 8, kNear);
  const auto& ag = std::get<ArcGeom>(d.entity(made[2]).geom);
  // Turning the reference adds to both angles, so the arc from 0 to π/2 now runs from π/2 to π.
  // The nested reference likewise adds its own quarter turn to the outer one.
  EXPECT_NEAR(ag.startAngle, kPi / 2, kNear);
  EXPECT_NEAR(ag.endAngle, kPi, kNear);
  EXPECT_EQ(std::get<TextGeom>(d.entity(made[3]).geom).height, 2);
  const auto& ig = std::get<InsertGeom>(d.entity(made[4]).geom);
  EXPECT_EQ(ig.block, "SYM");
  EXPECT_NEAR(ig.rotation(), kPi, kNear);
  EXPECT_EQ(ig.sx(), 2);
  EXPECT_THROW(Explode(d, made[0]), std::invalid_argument);
  // An uneven scale keeps circles circles, with the radius scaled by |sx|.
  const std::vector<EntityId> uneven = Explode(d, d.Add(kModelSpace, Ref("PARTS", {}, -3, 1)));
  // The radius 0.5 times |-3| is 1.5. Here the piece departs from what the reference draws, since
  // the circle under that scale is really an ellipse.
  EXPECT_EQ(std::get<CircleGeom>(d.entity(uneven[1]).geom).radius, 1.5);
}

// Exploding keeps the geometry where it was: the pieces measure and meet a line as the
// reference did, under every kind of placement.
TEST_F(SymDrawing, ExplodedPiecesMatchTheReference) {
  const SpaceId b = d.AddBlock("MIX");
  d.Add(b, Line(-1, -1, 2, 0.5));
  d.Add(b, CircleGeom{{0.5, 0.5, 0}, 0.75});
  d.Add(b, ArcGeom{{0, 0, 0}, 1.5, kPi / 3, 7 * kPi / 4});
  d.Add(b, PolylineGeom{{{0, 0}, {1, 2}, {-1, 1}}, true, 0});
  d.Add(b, Ref("SYM", {0.5, -0.5, 0}, 1, 1, 0.3));
  struct Row {
    const char* name;
    InsertGeom ref;
  } rows[] = {
      {"plain", Ref("MIX", {3, 4, 0})},
      {"scaled and turned", Ref("MIX", {3, 4, 0}, 1.5, 1.5, 0.7)},
      {"mirrored in x", Ref("MIX", {-2, 1, 0}, -2, 2, 1.1)},
      {"mirrored in y", Ref("MIX", {-2, 1, 0}, 1, -1, -0.4)},
      {"turned half round by two mirrors", Ref("MIX", {0, 0, 0}, -1, -1, 0.2)},
  };
  for (const Row& r : rows) {
    const EntityId ref = d.Add(kModelSpace, r.ref);
    const EntityId probe = d.Add(kModelSpace, Line(-6, -5.5, 9, 8.3));
    std::vector<Vec3> pieces;
    std::optional<Box> box;
    // Explode has added all its pieces before the loop starts, and nothing is added inside it, so
    // the entity references taken here stay good.
    for (EntityId id : Explode(d, ref)) {
      const Entity& e = d.entity(id);
      if (auto pb = Bounds(d, e)) {
        if (box) {
          box->Extend(*pb);
        } else {
          box = pb;
        }
      }
      // Points are gathered piece by piece in the order Explode returned them, which has to be the
      // order in which the reference reports its own.
      for (const Vec3& p : IntersectWith(d, d.entity(probe), e)) pieces.push_back(p);
    }
    const Box whole = *Bounds(d, d.entity(ref));
    ExpectBox(box, whole, r.name);
    const std::vector<Vec3> direct = IntersectWith(d, d.entity(probe), d.entity(ref));
    std::vector<Vec2> want;
    want.reserve(direct.size());
    // Drops z, because ExpectPoints compares a Vec3 result with plane points.
    for (const Vec3& p : direct) want.push_back({p.x, p.y});
    // Without this a probe that missed everything would pass, as two empty lists agree.
    ASSERT_FALSE(want.empty()) << r.name;
    ExpectPoints(pieces, want, r.name);
  }
}

}  // namespace
}  // namespace kestrel::sim
