/*
 * Checks the path from a drawing to the screen and back: a view maps world points to pixels,
 * drawing flattens entities into strokes and labels through that view, and clicks or typed lines
 * turn into command input or answers to prompts. The drawing tests build a small drawing in
 * memory, collect what is emitted through DrawAll and compare it with pixel positions worked out
 * by hand. The flattening cases run as a parameterized suite over one fixed view in which a pixel
 * equals a world unit. The input tests need no view, because they hand world points straight to
 * the functions.
 */
#include "sim/view/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace kestrel::simview {
namespace {

// Allows for rounding in a few floating point steps. Sums and distances over a whole flattened
// circle use the looser 1e-6.
constexpr double kEps = 1e-9;

// A pixel is the middle of the area plus the distance from the view's centre times the scale, with
// y negated. For (-15, 7.5) that gives x = 100 + (-25)(4) = 0 and y = 50 - (-12.5)(4) = 100.
TEST(ViewTest, WorldAndScreenPointsCorrespond) {
  // A 200 x 100 area centred on (10, 20) at 4 pixels per unit.
  const View v{{10, 20}, 4, 200, 100};
  struct Case {
    Vec2 world, screen;
  } cases[] = {
      {{10, 20}, {100, 50}},   // the centre
      {{0, 20}, {60, 50}},     // left of it
      {{10, 30}, {100, 10}},   // above it: screen y grows downwards
      {{-15, 7.5}, {0, 100}},  // the bottom left corner
      {{35, 32.5}, {200, 0}},  // the top right corner
  };
  for (const Case& c : cases) {
    const Vec2 s = v.ToScreen(c.world);
    EXPECT_NEAR(s.x, c.screen.x, kEps) << c.world.x << "," << c.world.y;
    EXPECT_NEAR(s.y, c.screen.y, kEps) << c.world.x << "," << c.world.y;
    // The same pair is read backwards, so the two mappings must be inverses and not merely each
    // plausible.
    const Vec2 w = v.ToWorld(c.screen);
    EXPECT_NEAR(w.x, c.world.x, kEps);
    EXPECT_NEAR(w.y, c.world.y, kEps);
  }
  // 200 x 100 pixels at 4 per unit show 50 x 25 units, which is 25 and 12.5 to either side of (10,
  // 20). The minimum is the bottom left in world terms, although screen y runs the other way.
  const sim::Box visible = v.VisibleWorld();
  EXPECT_NEAR(visible.min.x, -15, kEps);
  EXPECT_NEAR(visible.min.y, 7.5, kEps);
  EXPECT_NEAR(visible.max.x, 35, kEps);
  EXPECT_NEAR(visible.max.y, 32.5, kEps);
  // The pick box has a fixed size in pixels, so its size in the world shrinks as the scale grows.
  EXPECT_NEAR(v.PickBoxWorld(), kPickBoxPixels / 4, kEps);
}

// The area is 200 x 100, so 180 x 90 pixels are used. The wide box allows 180 / 100 = 1.8 across
// and 90 / 10 = 9 upwards, and the smaller one is taken. A side of length zero sets no limit,
// which is why the vertical line gets 90 / 45 = 2. With both sides zero nothing sets a scale and
// the old one stays.
TEST(ViewTest, FittingZoomingAndPanning) {
  const View v{{0, 0}, 1, 200, 100};
  struct Case {
    const char* what;
    Vec2 a, b;
    Vec2 centre;
    double scale;
  } cases[] = {
      // 90 % of the area is used; the tighter side decides.
      {"wide box", {0, 0}, {100, 10}, {50, 5}, 1.8},
      {"tall box, corners swapped", {10, 50}, {0, 0}, {5, 25}, 1.8},
      {"horizontal line", {0, 0}, {180, 0}, {90, 0}, 1},
      {"vertical line", {0, 0}, {0, 45}, {0, 22.5}, 2},
      {"a point keeps the scale", {3, 4}, {3, 4}, {3, 4}, 1},
  };
  for (const Case& c : cases) {
    const View f = v.Fitted(c.a, c.b);
    EXPECT_NEAR(f.centre.x, c.centre.x, kEps) << c.what;
    EXPECT_NEAR(f.centre.y, c.centre.y, kEps) << c.what;
    EXPECT_NEAR(f.scale, c.scale, kEps) << c.what;
  }
  // The world point under the cursor stays there.
  const Vec2 pixel{150, 20};
  // Pixel (150, 20) is world (50, 30) here. It lies 50 pixels right of the middle, which is 20
  // units at 2.5 pixels per unit, so the centre has to move to x = 30 for the point to stay put.
  const Vec2 before = v.ToWorld(pixel);
  const Vec2 after = v.ZoomedAt(pixel, 2.5).ToWorld(pixel);
  EXPECT_NEAR(after.x, before.x, kEps);
  EXPECT_NEAR(after.y, before.y, kEps);
  // Dragging right and down moves the drawing with the cursor.
  const View p = v.PannedBy({10, 5});
  // The world point that was under the cursor is looked up in the panned view, where it must have
  // moved by exactly the drag: from (150, 20) to (160, 25).
  EXPECT_NEAR(p.ToScreen(before).x, pixel.x + 10, kEps);
  EXPECT_NEAR(p.ToScreen(before).y, pixel.y + 5, kEps);
  // A view that is not finite is no view.
  const View bad = v.With({NAN, 0}, 3);
  // One bad number rejects the whole change: the scale stays 1 although the 3 passed with the NaN
  // was usable.
  EXPECT_EQ(bad.centre.x, 0);
  EXPECT_EQ(bad.scale, 1);
  // A scale of zero must not get through, since mapping a pixel back to the world divides by it.
  EXPECT_GT(v.With({0, 0}, 0).scale, 0);
}

// Colour 7 turns with the background, white on dark and black on light, so it stays visible.
// Number 256 means "by layer", and without a layer at hand it comes out white on dark. From 10 on
// the numbers run through hues and shades: 10 is pure red, 11 the same red made paler, and 250 to
// 255 are greys.
TEST(ViewTest, AciColours) {
  struct Case {
    int aci;
    bool dark;
    Rgb rgb;
  } cases[] = {
      {1, true, {255, 0, 0}},  {5, true, {0, 0, 255}},       {7, true, {255, 255, 255}},
      {7, false, {0, 0, 0}},   {256, true, {255, 255, 255}}, {9, false, {192, 192, 192}},
      {10, true, {255, 0, 0}}, {11, true, {255, 128, 128}},  {30, true, {255, 128, 0}},
      {92, true, {0, 204, 0}}, {250, true, {51, 51, 51}},    {255, true, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    const Rgb got = AciColor(c.aci, c.dark);
    EXPECT_EQ(got, c.rgb) << c.aci << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  // The drawing's own background has to count as dark for colour 7 to be drawn white on it.
  EXPECT_TRUE(IsDark(kBackground));
  EXPECT_FALSE(IsDark({255, 255, 255}));
}

// Holds what one drawing pass emitted, in the order it came, so that a test can look at it
// afterwards.
struct Drawn {
  std::vector<Stroke> strokes;
  std::vector<Label> labels;
};

// Draw hands its output to two callbacks. They store copies, because a stroke or label is passed
// by reference and need not outlive the call.
Drawn DrawAll(const sim::Drawing& d, const View& v) {
  Drawn out;
  Draw(d, v,
       {[&](const Stroke& s) { out.strokes.push_back(s); },
        [&](const Label& l) { out.labels.push_back(l); }});
  return out;
}

// One drawing covers the three sources of colour: the line takes its layer's, the text has its
// own, and the circle takes that of the reference it is drawn through. The view puts world (x, y)
// at pixel (200 + 10(x - 10), 100 - 10y).
TEST(ViewTest, EntitiesBecomeStrokesAndLabelsInTheirColours) {
  sim::Drawing d;
  d.AddLayer("walls").color = 3;
  // The line on this layer would make a third stroke if the switch were ignored.
  d.AddLayer("hidden").on = false;
  const sim::EntityId line = d.Add(sim::kModelSpace, sim::LineGeom{{0, 0, 0}, {10, 0, 0}}, "walls");
  d.Add(sim::kModelSpace, sim::LineGeom{{0, 5, 0}, {10, 5, 0}}, "hidden");
  const sim::EntityId text = d.Add(sim::kModelSpace, sim::TextGeom{{1, 1, 0}, "A", 2});
  d.props(text).color = 1;
  // A block with a circle on layer "0" in colour "by block", placed at (20, 0) turned a quarter.
  const sim::SpaceId block = d.AddBlock("B", {1, 0, 0});
  const sim::EntityId inner = d.Add(block, sim::CircleGeom{{2, 0, 0}, 1});
  // Colour 0 is "by block": the circle has no colour until a reference places it.
  d.props(inner).color = 0;
  const sim::EntityId ref = d.Add(
      sim::kModelSpace, sim::InsertGeom{"B", {20, 0, 0}, 1, 1, 1, std::numbers::pi / 2}, "walls");
  // Blue, unlike the green of the reference's own layer, so the circle's colour shows which of the
  // two was passed down.
  d.props(ref).color = 5;
  (void)line;

  const View v{{10, 0}, 10, 400, 200};
  const Drawn drawn = DrawAll(d, v);
  ASSERT_EQ(drawn.strokes.size(), 2U);  // the line and the circle; the hidden layer is left out
  const Stroke* l = nullptr;
  const Stroke* c = nullptr;
  // Tells the strokes apart by their number of points, two for the line and more for the flattened
  // circle, so the order of drawing does not matter. The pointers stay valid because drawn is not
  // changed after this.
  for (const Stroke& s : drawn.strokes) (s.points.size() == 2 ? l : c) = &s;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(l->color, (Rgb{0, 255, 0}));  // by layer
  // World x of 0 and 10 become 200 - 100 = 100 and 200 + 0 = 200, and y = 0 is the middle row,
  // 100.
  EXPECT_NEAR(l->points[0].x, 100, kEps);
  EXPECT_NEAR(l->points[1].x, 200, kEps);
  EXPECT_NEAR(l->points[0].y, 100, kEps);
  // The circle's centre is 1 unit from the base point: turned a quarter, at (20, 1).
  EXPECT_EQ(c->color, (Rgb{0, 0, 255}));  // by block: the reference's
  EXPECT_TRUE(c->closed);
  // The mean of the points is the circle's centre only if they are evenly spaced and the first is
  // not repeated at the end; the closed flag stands for that last edge. World (20, 1) is pixel
  // (300, 90), and the radius of 1 is 10 pixels.
  double sx = 0, sy = 0;
  for (const Vec2& p : c->points) sx += p.x, sy += p.y;
  const auto n = static_cast<double>(c->points.size());
  EXPECT_NEAR(sx / n, 300, 1e-6);
  EXPECT_NEAR(sy / n, 90, 1e-6);
  for (const Vec2& p : c->points) EXPECT_NEAR(std::hypot(p.x - 300, p.y - 90), 10, 1e-6);
  ASSERT_EQ(drawn.labels.size(), 1U);
  EXPECT_EQ(drawn.labels[0].text, "A");
  EXPECT_EQ(drawn.labels[0].color, (Rgb{255, 0, 0}));
  // The text height scales like any length, 2 units to 20 pixels, and its place (1, 1) becomes
  // (200 - 90, 100 - 10) = (110, 90).
  EXPECT_NEAR(drawn.labels[0].height, 20, kEps);
  EXPECT_NEAR(drawn.labels[0].at.x, 110, kEps);
  EXPECT_NEAR(drawn.labels[0].at.y, 90, kEps);
  EXPECT_NEAR(drawn.labels[0].angle, 0, kEps);
  // Too small to read at a far zoom: left out.
  EXPECT_TRUE(DrawAll(d, {{10, 0}, 0.5, 400, 200}).labels.empty());
}

// The flattening through a view where a pixel is a unit: world (x, y) is pixel (x, 100 - y).
const View kUnitView{{50, 50}, 1, 100, 100};

// Lets the cases state what they expect in world coordinates, with the flip of y in one place.
Vec2 Pixel(Vec2 world) { return kUnitView.ToScreen(world); }

bool Near(Vec2 a, Vec2 b, double within) { return std::hypot(a.x - b.x, a.y - b.y) <= within; }

// Whether some point of the stroke lies within a pixel of the world point.
bool Passes(const Stroke& s, Vec2 world) {
  // Looks at the stored points and not at the edges between them. The middle of a straight edge is
  // therefore not found, while an arc passes if it was flattened finely enough to have a point
  // close by.
  for (const Vec2& p : s.points) {
    if (Near(p, Pixel(world), 1)) return true;
  }
  return false;
}

// Every point of the stroke on the circle of the world centre and radius.
bool OnCircle(const Stroke& s, Vec2 centre, double radius) {
  // Compares a pixel distance with a world radius, which works only because kUnitView has a scale
  // of 1. A stroke without points would pass, so the cases also check its ends.
  for (const Vec2& p : s.points) {
    const Vec2 c = Pixel(centre);
    if (std::abs(std::hypot(p.x - c.x, p.y - c.y) - radius) > 1e-6) return false;
  }
  return true;
}

// The line starts at the block's origin, so in an unturned reference its first point falls on the
// insertion point, which the cases rely on. The block is always named "B", and references find it
// by that name. The id is returned for cases that add more to the block.
sim::SpaceId LineBlock(sim::Drawing& d, const char* layer = "0") {
  const sim::SpaceId b = d.AddBlock("B");
  d.Add(b, sim::LineGeom{{0, 0, 0}, {10, 0, 0}}, layer);
  return b;
}

// A case is a pair of functions, one filling an empty drawing and one judging the result, so a new
// case needs no new test body.
struct FlatteningCase {
  const char* name;
  std::function<void(sim::Drawing&)> build;
  std::function<void(const Drawn&)> check;
};

// GoogleTest finds this by its name and argument type and prints the case's name in messages.
// Otherwise it would dump the bytes of the struct.
void PrintTo(const FlatteningCase& c, std::ostream* os) { *os << c.name; }

class FlatteningTest : public ::testing::TestWithParam<FlatteningCase> {};

// Each case starts from a new drawing, so blocks and layers of the same name do not meet.
TEST_P(FlatteningTest, GivesWhatThePersonSees) {
  sim::Drawing d;
  GetParam().build(d);
  GetParam().check(DrawAll(d, kUnitView));
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, FlatteningTest,
    ::testing::Values(
        FlatteningCase{
            "CounterClockwiseBulgeIsTheArcBelow",
            [](sim::Drawing& d) {
              // A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle.
              // Over the chord from x = 30 to 70 its radius is 20 and its centre (50, 50).
              // Travelling to the right, a counterclockwise arc runs below the chord. The second
              // bulge belongs to the last vertex and has no segment here, as the polyline is open.
              d.Add(sim::kModelSpace, sim::PolylineGeom{{{30, 50}, {70, 50}}, false, 0, {1, 0}});
            },
            [](const Drawn& got) {
              ASSERT_EQ(got.strokes.size(), 1U);
              const Stroke& s = got.strokes[0];
              EXPECT_FALSE(s.closed);
              // Shows that the arc was really divided; a bare chord has two points, and both lie
              // on the circle.
              EXPECT_GT(s.points.size(), 8U);
              EXPECT_TRUE(Near(s.points.front(), Pixel({30, 50}), kEps));
              EXPECT_TRUE(Near(s.points.back(), Pixel({70, 50}), kEps));
              EXPECT_TRUE(OnCircle(s, {50, 50}, 20));
              // Both half circles share the ends, the centre and the radius, so this point is what
              // tells the lower from the upper.
              EXPECT_TRUE(Passes(s, {50, 30}));
            }},
        FlatteningCase{
            "ClockwiseBulgeIsTheArcAbove",
            [](sim::Drawing& d) {
              // The same chord with the sign reversed: the arc now runs over (50, 70).
              d.Add(sim::kModelSpace, sim::PolylineGeom{{{30, 50}, {70, 50}}, false, 0, {-1, 0}});
            },
            [](const Drawn& got) {
              ASSERT_EQ(got.strokes.size(), 1U);
              const Stroke& s = got.strokes[0];
              EXPECT_TRUE(Near(s.points.front(), Pixel({30, 50}), kEps));
              EXPECT_TRUE(Near(s.points.back(), Pixel({70, 50}), kEps));
              EXPECT_TRUE(OnCircle(s, {50, 50}, 20));
              EXPECT_TRUE(Passes(s, {50, 70}));
            }},
        FlatteningCase{
            "ClosingSegmentBulgesToo",
            [](sim::Drawing& d) {
              // A straight edge along y = 50, then back over the half circle above.
              d.Add(sim::kModelSpace, sim::PolylineGeom{{{30, 50}, {70, 50}}, true, 0, {0, 1}});
            },
            [](const Drawn& got) {
              ASSERT_EQ(got.strokes.size(), 1U);
              const Stroke& s = got.strokes[0];
              EXPECT_TRUE(s.closed);
              // A straight edge adds no points between its vertices, so the second vertex comes
              // right after the first.
              EXPECT_TRUE(Near(s.points[0], Pixel({30, 50}), kEps));
              EXPECT_TRUE(Near(s.points[1], Pixel({70, 50}), kEps));
              // The closing edge runs to the left, from (70, 50) to (30, 50), so a positive bulge
              // now goes above the chord. An arc below would mean that the bulge was applied to
              // the wrong edge or direction.
              EXPECT_TRUE(Passes(s, {50, 70}));
              EXPECT_FALSE(Passes(s, {50, 30}));
            }},
        FlatteningCase{"StraightSegmentsKeepTheirVertices",
                       [](sim::Drawing& d) {
                         // Bulges of zero must not be treated as arcs: the three vertices come out
                         // as exactly three points.
                         d.Add(sim::kModelSpace,
                               sim::PolylineGeom{
                                   {{10, 10}, {20, 10}, {20, 30}}, false, 0, {0, 0, 0}});
                       },
                       [](const Drawn& got) {
                         ASSERT_EQ(got.strokes.size(), 1U);
                         ASSERT_EQ(got.strokes[0].points.size(), 3U);
                         EXPECT_TRUE(Near(got.strokes[0].points[2], Pixel({20, 30}), kEps));
                       }},
        FlatteningCase{"ArrayDrawsEveryCell",
                       [](sim::Drawing& d) {
                         LineBlock(d);
                         sim::InsertGeom g{"B", {10, 10, 0}};
                         g.columns() = 2;
                         g.rows() = 3;
                         g.columnSpacing() = 30;
                         g.rowSpacing() = 20;
                         d.Add(sim::kModelSpace, g);
                       },
                       [](const Drawn& got) {
                         // Two columns by three rows. The starts are x = 10 and 10 + 30, with y =
                         // 10, 10 + 20 and 10 + 40.
                         ASSERT_EQ(got.strokes.size(), 6U);
                         for (const Vec2 start : {Vec2{10, 10}, Vec2{40, 10}, Vec2{10, 30},
                                                  Vec2{40, 30}, Vec2{10, 50}, Vec2{40, 50}}) {
                           // Searches all strokes for the cell, so the order in which the cells
                           // are drawn is left open.
                           bool found = false;
                           for (const Stroke& s : got.strokes) {
                             found = found || (Near(s.points[0], Pixel(start), kEps) &&
                                               Near(s.points[1], Pixel(start + Vec2{10, 0}), kEps));
                           }
                           EXPECT_TRUE(found) << start.x << "," << start.y;
                         }
                       }},
        FlatteningCase{"ArrayShowsItsAttributeValuesOnce",
                       [](sim::Drawing& d) {
                         const sim::SpaceId b = LineBlock(d);
                         // The definition inside the block must not show through the reference;
                         // what is seen is the value the reference carries.
                         d.Add(b, sim::AttdefGeom{{0, 0, 0}, "TAG", "p", "v", false, 5});
                         sim::InsertGeom g{"B", {10, 10, 0}};
                         g.columns() = g.rows() = 2;
                         g.columnSpacing() = g.rowSpacing() = 30;
                         g.attributes().push_back({"TAG", "K-12", {10, 5, 0}, 5, true});
                         d.Add(sim::kModelSpace, g);
                       },
                       [](const Drawn& got) {
                         // The geometry repeats in the 2 x 2 cells, but the value belongs to the
                         // reference as a whole and gives one label, not four.
                         EXPECT_EQ(got.strokes.size(), 4U);
                         ASSERT_EQ(got.labels.size(), 1U);
                         EXPECT_EQ(got.labels[0].text, "K-12");
                       }},
        FlatteningCase{"LayerOffDrawsNothing",
                       [](sim::Drawing& d) {
                         // A line and a text together, because strokes and labels leave through
                         // separate callbacks and both have to respect the layer.
                         d.AddLayer("OFF").on = false;
                         d.Add(sim::kModelSpace, sim::LineGeom{{10, 10, 0}, {90, 90, 0}}, "OFF");
                         d.Add(sim::kModelSpace, sim::TextGeom{{10, 10, 0}, "A", 5}, "OFF");
                       },
                       [](const Drawn& got) {
                         EXPECT_TRUE(got.strokes.empty());
                         EXPECT_TRUE(got.labels.empty());
                       }},
        FlatteningCase{"FrozenLayerDrawsNothing",
                       [](sim::Drawing& d) {
                         // Frozen is a flag apart from on, which is left as it was, so this case
                         // fails if only on is looked at.
                         d.AddLayer("ICE").frozen = true;
                         d.Add(sim::kModelSpace, sim::CircleGeom{{50, 50, 0}, 20}, "ICE");
                       },
                       [](const Drawn& got) { EXPECT_TRUE(got.strokes.empty()); }},
        FlatteningCase{"BlockOnAnOffLayerHidesWhatIsOnLayerZero",
                       [](sim::Drawing& d) {
                         // The line in the block is on layer "0" and so takes the layer of its
                         // reference, which is off.
                         d.AddLayer("OFF").on = false;
                         LineBlock(d);
                         d.Add(sim::kModelSpace, sim::InsertGeom{"B", {10, 10, 0}}, "OFF");
                       },
                       [](const Drawn& got) { EXPECT_TRUE(got.strokes.empty()); }},
        FlatteningCase{"BlockEntityOnAnOffLayerIsHidden",
                       [](sim::Drawing& d) {
                         // The other way round: the reference is on a visible layer, but the line
                         // keeps the layer it was given, and that one is off.
                         d.AddLayer("OFF").on = false;
                         LineBlock(d, "OFF");
                         d.Add(sim::kModelSpace, sim::InsertGeom{"B", {10, 10, 0}});
                       },
                       [](const Drawn& got) { EXPECT_TRUE(got.strokes.empty()); }},
        FlatteningCase{"BlockThatHoldsItselfDrawsItsOwnOnce",
                       [](sim::Drawing& d) {
                         // Twice inside itself: followed, it would double at every level.
                         const sim::SpaceId b = LineBlock(d);
                         d.Add(b, sim::InsertGeom{"B", {0, 5, 0}});
                         d.Add(b, sim::InsertGeom{"B", {0, -5, 0}});
                         d.Add(sim::kModelSpace, sim::InsertGeom{"B", {10, 10, 0}});
                       },
                       [](const Drawn& got) {
                         // The outer reference draws the line once at (10, 10), and the two inner
                         // ones are not followed. This also shows that the drawing comes to an
                         // end.
                         ASSERT_EQ(got.strokes.size(), 1U);
                         EXPECT_TRUE(Near(got.strokes[0].points[0], Pixel({10, 10}), kEps));
                       }},
        FlatteningCase{
            "NestedBlocksFollowEveryPlacement",
            [](sim::Drawing& d) {
              // Offsets add up over the levels: x is 10 + 5 = 15, and y is 10 or 50 plus 0 or 20.
              // That makes four lines, two for each outer reference.
              LineBlock(d);
              const sim::SpaceId outer = d.AddBlock("OUTER");
              d.Add(outer, sim::InsertGeom{"B", {5, 0, 0}});
              d.Add(outer, sim::InsertGeom{"B", {5, 20, 0}});
              d.Add(sim::kModelSpace, sim::InsertGeom{"OUTER", {10, 10, 0}});
              d.Add(sim::kModelSpace, sim::InsertGeom{"OUTER", {10, 50, 0}});
            },
            [](const Drawn& got) {
              ASSERT_EQ(got.strokes.size(), 4U);
              for (const Vec2 start : {Vec2{15, 10}, Vec2{15, 30}, Vec2{15, 50}, Vec2{15, 70}}) {
                bool found = false;
                for (const Stroke& s : got.strokes) {
                  found = found || Near(s.points[0], Pixel(start), kEps);
                }
                EXPECT_TRUE(found) << start.x << "," << start.y;
              }
            }}),
    [](const auto& p) { return std::string(p.param.name); });

// Two or three numbers separated by commas make a point, with blanks allowed around them and z = 0
// if it is left out. An empty part, a fourth number, trailing letters or a value that is not
// finite rejects the whole text, so there is never a half-read point.
TEST(ViewTest, ParsePoint) {
  struct Case {
    const char* text;
    std::optional<Vec3> point;
  } cases[] = {
      {"1,2", Vec3{1, 2, 0}},      {" 1.5 , -2 , 3 ", Vec3{1.5, -2, 3}},
      {"+4,1e2", Vec3{4, 100, 0}}, {"1", std::nullopt},
      {"1,2,3,4", std::nullopt},   {"1,,2", std::nullopt},
      {"a,b", std::nullopt},       {"1,2x", std::nullopt},
      {"inf,1", std::nullopt},     {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = ParsePoint(c.text);
    // Stops the test on a mismatch, since the lines below read both optionals once got holds a
    // value.
    ASSERT_EQ(got.has_value(), c.point.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->x, c.point->x) << c.text;
      EXPECT_EQ(got->y, c.point->y) << c.text;
      EXPECT_EQ(got->z, c.point->z) << c.text;
    }
  }
  // Four decimals, rounded and not cut off, and padded with zeros for whole numbers.
  EXPECT_EQ(Coordinate(1.23456), "1.2346");
  EXPECT_EQ(Coordinate(-20), "-20.0000");
}

TEST(ViewTest, ASnappedClickTypesTheEntitysOwnPointWhereAPlaceIsAsked) {
  using K = sim::CommandPrompt::Kind;
  // Coordinate would shorten x to 0.3000 and move the line's end off the entity. SnappedInput has
  // to write enough digits for the same double to be read back.
  const Vec2 at{0.1 + 0.2, 2.0 / 3.0};  // neither has a short decimal form
  struct Case {
    const char* what;
    sim::CommandPrompt command;
    std::optional<std::string> typed;
    bool snaps;
  } cases[] = {
      {"a point: every digit",
       {"Specify first point:", K::kPoint, std::nullopt},
       "0.30000000000000004,0.6666666666666666",
       true},
      {"a distance: the length from the base",
       {"Specify radius:", K::kDistance, Vec3{3.3, 4.6666666666666666, 0}},
       "5",
       true},
      {"objects: the place picks",
       {"Select objects:", K::kObjects, std::nullopt},
       "0.30000000000000004,0.6666666666666666",
       false},
      {"no command asks for none", {"Command:", K::kCommand, std::nullopt}, std::nullopt, false},
      {"a count asks for none", {"Enter number:", K::kNumber, std::nullopt}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The distance case measures from its base: (3.3, 4.67) to (0.3, 0.67) is 3 across and 4 down,
    // so "5" is typed and not a point.
    EXPECT_EQ(SnappedInput(c.command, at), c.typed) << c.what;
    // Without a waiting prompt the command decides. Picking objects still types the place but
    // wants no snap, which could pull the click away from the object under the cursor.
    EXPECT_EQ(SnapWanted(c.command, nullptr), c.snaps) << c.what;
  }
  // A waiting prompt decides alone: a point or a corner, never an entity.
  const sim::CommandPrompt idle{"Command:", K::kCommand, std::nullopt};
  // The idle command wants no snap by itself, so a true here can only come from the prompt.
  for (const auto& [kind, snaps] : {std::pair{sim::PromptKind::kPoint, true},
                                    {sim::PromptKind::kCorner, true},
                                    {sim::PromptKind::kEntity, false},
                                    {sim::PromptKind::kSelection, false}}) {
    const sim::Prompt waiting{kind, "", std::nullopt};
    EXPECT_EQ(SnapWanted(idle, &waiting), snaps) << static_cast<int>(kind);
  }
}

// Click returns one of several things: text for the command line, an answer that ends the prompt,
// entities to add to a selection, or a message. The last argument is the pick distance in world
// units.
TEST(ViewTest, ClicksAndTypedLinesAnswerPrompts) {
  sim::Drawing d;
  const sim::EntityId line = d.Add(sim::kModelSpace, sim::LineGeom{{0, 0, 0}, {10, 0, 0}});
  // Picks give entity ids while a finished selection is answered with handles, so both are needed
  // for the comparisons below.
  const sim::Handle handle = d.entity(line).handle;
  using K = sim::CommandPrompt::Kind;
  const sim::CommandPrompt idle{"Command:", K::kCommand, std::nullopt};
  const sim::CommandPrompt point{"Specify point:", K::kPoint, std::nullopt};
  const sim::CommandPrompt distance{"Distance:", K::kDistance, Vec3{0, 0, 0}};

  // No prompt waits: the command line decides.
  EXPECT_FALSE(Click(d, idle, nullptr, {1, 1}, 0.5).commandInput);
  // A plain click is typed with four decimals, unlike a snapped one. For a distance it is the
  // length from the base: (3, 4) from the origin gives 5.
  EXPECT_EQ(Click(d, point, nullptr, {1, 2.5}, 0.5).commandInput, "1.0000,2.5000");
  EXPECT_EQ(Click(d, distance, nullptr, {3, 4}, 0.5).commandInput, "5.0000");

  const sim::Prompt getPoint{sim::PromptKind::kPoint, "", Vec3{0, 0, 0}};
  const ClickResult p = Click(d, idle, &getPoint, {2, 3}, 0.5);
  ASSERT_TRUE(p.answer);
  ASSERT_TRUE(std::holds_alternative<sim::PickPoint>(*p.answer));
  EXPECT_EQ(std::get<sim::PickPoint>(*p.answer).point.x, 2);
  EXPECT_EQ(std::get<sim::PickPoint>(*p.answer).point.y, 3);

  const sim::Prompt getEntity{sim::PromptKind::kEntity, "", std::nullopt};
  // The click is 0.2 from the line and so within 0.5. The next one is 3 away, gives no answer and
  // leaves the prompt waiting with a message.
  EXPECT_TRUE(Click(d, idle, &getEntity, {5, 0.2}, 0.5).answer);
  const ClickResult miss = Click(d, idle, &getEntity, {5, 3}, 0.5);
  EXPECT_FALSE(miss.answer);
  EXPECT_EQ(miss.message, "Nothing found");

  const sim::Prompt select{sim::PromptKind::kSelection, "", std::nullopt};
  // A selection grows click by click: the hit comes back in add and not as an answer. The caller
  // keeps the list and passes it to EnterAnswer when the person is done.
  const ClickResult add = Click(d, idle, &select, {5, 0.2}, 0.5);
  EXPECT_FALSE(add.answer);
  EXPECT_EQ(add.add, std::vector<sim::EntityId>{line});
  const sim::Answer done = EnterAnswer(d, select, {line});
  ASSERT_TRUE(std::holds_alternative<sim::SelectEntities>(done));
  EXPECT_EQ(std::get<sim::SelectEntities>(done).handles, std::vector<sim::Handle>{handle});
  // Enter has nothing to confirm at a point prompt, so it counts as a cancel.
  EXPECT_TRUE(std::holds_alternative<sim::Cancel>(EnterAnswer(d, getPoint, {})));

  // A typed point serves an entity prompt too, as the place to pick at. The selection prompt below
  // refuses the same kind of text.
  EXPECT_TRUE(std::holds_alternative<sim::PickPoint>(*Typed(getPoint, "1,2").answer));
  EXPECT_TRUE(std::holds_alternative<sim::PickEntityAt>(*Typed(getEntity, "5,0").answer));
  EXPECT_EQ(Typed(select, "1,2").message, "Invalid input: 1,2");
  EXPECT_EQ(Typed(getPoint, "here").message, "Invalid input: here");

  // The prompt's own words are shown if it has them; otherwise its kind supplies a default.
  EXPECT_EQ(PromptText(getPoint), "Specify point:");
  EXPECT_EQ(PromptText({sim::PromptKind::kCorner, "", std::nullopt}), "Specify opposite corner:");
  EXPECT_EQ(PromptText({sim::PromptKind::kEntity, "Pick a wall:", std::nullopt}), "Pick a wall:");
}

}  // namespace
}  // namespace kestrel::simview
