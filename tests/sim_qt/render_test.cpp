// What the host window draws of a drawing: colours, visibility, block placement.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <numbers>
#include <ostream>

#include "sim/qt/render.h"

namespace kestrel::simqt {
namespace {

// Tests the drawing renderer by pixels: each scene builds a small drawing in memory, Render paints
// it into an image, and a probe looks for a colour near a world point or for bare background. The
// view is fixed, so world (x, y) lands on pixel (2x, 200 - 2y), and the probes and the text tests
// repeat that arithmetic by hand. Changing the size or scale therefore means changing them too.
// Scenes are rows of a parameter table whose builders use the Line, LineBlock and Insert helpers.
// The text tests count reddish pixels in a height band instead, since the shape of glyphs depends
// on the font.
constexpr int kSize = 200;  // pixels; the world 0..100 at 2 pixels a unit, y up
const QColor kBackground(33, 40, 48);

QImage Render(const sim::Drawing& d) {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before anything is painted. The probes
  // compare against this same colour.
  image.fill(kBackground);
  // Declared after the image, so that the painter is destroyed before the image it paints on.
  QPainter painter(&image);
  const simview::View view{{50, 50}, 2, kSize, kSize};
  RenderDrawing(painter, d, view, RenderOptions{kBackground});
  return image;
}

// Whether a pixel of the colour lies within a pixel of the world point.
bool DrawnNear(const QImage& image, sim::Vec2 world, const QColor& color) {
  // World (50, 50) becomes pixel (100, 100). World y 0 gives row 200, one past the last, so edge
  // probes depend on the validity check below and on the neighbouring rows.
  const int px = static_cast<int>(world.x * 2), py = kSize - static_cast<int>(world.y * 2);
  for (int y = py - 1; y <= py + 1; ++y) {
    for (int x = px - 1; x <= px + 1; ++x) {
      // The match is exact: a pixel blended with the background by smoothing does not count, but
      // one pure pixel among the nine is enough.
      if (image.valid(x, y) && image.pixelColor(x, y) == color) return true;
    }
  }
  return false;
}

bool OnlyBackgroundNear(const QImage& image, sim::Vec2 world) {
  const int px = static_cast<int>(world.x * 2), py = kSize - static_cast<int>(world.y * 2);
  for (int y = py - 1; y <= py + 1; ++y) {
    for (int x = px - 1; x <= px + 1; ++x) {
      // Pixels outside the image are skipped, so a probe has to lie within the world 0..100 for a
      // true result to mean anything.
      if (image.valid(x, y) && image.pixelColor(x, y) != kBackground) return false;
    }
  }
  return true;
}

bool Blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != kBackground) return false;
    }
  }
  return true;
}

// Adds a flat line at z 0 and returns its id, so that a scene can go on to hide, erase or recolour
// it. The default colour 256 means by layer; 0 means by block. The default space is the model
// space; LineBlock passes a block's space instead.
sim::EntityId Line(sim::Drawing& d, sim::Vec2 a, sim::Vec2 b, const char* layer = "0",
                   int color = 256, sim::SpaceId space = sim::kModelSpace) {
  const sim::EntityId id = d.Add(space, sim::LineGeom{{a.x, a.y, 0}, {b.x, b.y, 0}}, layer);
  d.props(id).color = color;
  return id;
}

struct ColourCase {
  const char* name;
  int aci;
  QColor background, expected;
};

// GoogleTest finds this by the type's namespace and prints the case's name in failures instead of
// the raw bytes of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class AciColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(AciColourTest, IndexGivesTheColour) {
  const ColourCase& c = GetParam();
  // The background is an argument because index 7 depends on it: white on the dark background,
  // black on white.
  EXPECT_EQ(AciColor(c.aci, c.background), c.expected);
}

const QColor kWhite(255, 255, 255), kBlack(0, 0, 0);
INSTANTIATE_TEST_SUITE_P(
    Indexes, AciColourTest,
    ::testing::Values(ColourCase{"Red", 1, kBackground, {255, 0, 0}},
                      ColourCase{"Yellow", 2, kBackground, {255, 255, 0}},
                      ColourCase{"Green", 3, kBackground, {0, 255, 0}},
                      ColourCase{"Cyan", 4, kBackground, {0, 255, 255}},
                      ColourCase{"Blue", 5, kBackground, {0, 0, 255}},
                      ColourCase{"Magenta", 6, kBackground, {255, 0, 255}},
                      ColourCase{"WhiteOnDark", 7, kBackground, kWhite},
                      ColourCase{"BlackOnLight", 7, kWhite, kBlack},
                      ColourCase{"HueWheelStartsAtRed", 10, kBackground, {255, 0, 0}},
                      ColourCase{"OutOfRangeDrawsAsSeven", 300, kBackground, kWhite}),
    [](const auto& p) { return std::string(p.param.name); });

// A drawing, a world point, and the colour expected there; none: nothing is drawn there, and
// where the probe is left at (0, 0) nothing is drawn anywhere.
struct SceneCase {
  // Becomes the end of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Receives an empty drawing that belongs to this case alone, so no scene sees another's layers,
  // blocks or entities.
  std::function<void(sim::Drawing&)> build;
  sim::Vec2 probe;
  std::optional<QColor> expected;
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class RenderTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(RenderTest, DrawsWhatAPersonShouldSee) {
  const SceneCase& c = GetParam();
  sim::Drawing d;
  c.build(d);
  const QImage image = Render(d);
  if (c.expected) {
    EXPECT_TRUE(DrawnNear(image, c.probe, *c.expected));
  } else if (c.probe == sim::Vec2{}) {
    EXPECT_TRUE(Blank(image));
  } else {
    EXPECT_TRUE(OnlyBackgroundNear(image, c.probe));
  }
}

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

// A block "B" with a line from (0, 0) to (10, 0) on the given layer and colour.
sim::SpaceId LineBlock(sim::Drawing& d, const char* layer = "0", int color = 256) {
  const sim::SpaceId b = d.AddBlock("B");
  // The line goes into the block's own space, so it shows only through a reference. On layer "0"
  // it follows the reference's layer; on another layer it keeps its own.
  Line(d, {0, 0}, {10, 0}, layer, color, b);
  return b;
}

sim::EntityId Insert(sim::Drawing& d, const char* block, sim::Vec2 at, double scale,
                     double rotation, const char* layer = "0") {
  // The one scale serves x and y while z stays 1. The rotation is in radians about the insertion
  // point.
  return d.Add(sim::kModelSpace, sim::InsertGeom{block, {at.x, at.y, 0}, scale, scale, 1, rotation},
               layer);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RenderTest,
    ::testing::Values(
        SceneCase{"LineInItsColour",
                  [](sim::Drawing& d) {
                    Line(d, {10, 50}, {90, 50}, "0", 1);
                  },
                  {50, 50},
                  kRed},
        SceneCase{"ByLayerTakesTheLayersColour",
                  [](sim::Drawing& d) {
                    // The line keeps colour 256, so green can only come from index 3 on its layer.
                    d.AddLayer("TEST").color = 3;
                    Line(d, {10, 50}, {90, 50}, "TEST");
                  },
                  {50, 50},
                  kGreen},
        SceneCase{"LayerOffDrawsNothing",
                  [](sim::Drawing& d) {
                    d.AddLayer("OFF").on = false;
                    // The line has a visible colour of its own, so a blank image is due to the
                    // layer being off.
                    Line(d, {10, 50}, {90, 50}, "OFF", 1);
                  },
                  {},
                  std::nullopt},
        SceneCase{"FrozenLayerDrawsNothing",
                  [](sim::Drawing& d) {
                    d.AddLayer("ICE").frozen = true;
                    d.Add(sim::kModelSpace, sim::CircleGeom{{50, 50, 0}, 20}, "ICE");
                  },
                  {},
                  std::nullopt},
        SceneCase{"InvisibleDrawsNothing",
                  [](sim::Drawing& d) {
                    d.props(Line(d, {10, 50}, {90, 50})).visible = false;
                  },
                  {},
                  std::nullopt},
        SceneCase{"ErasedDrawsNothing",
                  [](sim::Drawing& d) {
                    d.Erase(Line(d, {10, 50}, {90, 50}));
                  },
                  {},
                  std::nullopt},
        SceneCase{"ArcDrawsItsSweep",
                  [](sim::Drawing& d) {
                    // A quarter circle from (70, 50) to (50, 70). The probe is its middle at 45
                    // degrees, about (64.1, 64.1), which is pixel (128, 72).
                    d.Add(sim::kModelSpace, sim::ArcGeom{{50, 50, 0}, 20, 0, std::numbers::pi / 2});
                    // Addresses the arc as entity 0, which relies on it being the first entity
                    // added to the drawing.
                    d.props(sim::EntityId{0}).color = 5;
                  },
                  {50 + 20 * std::numbers::sqrt2 / 2, 50 + 20 * std::numbers::sqrt2 / 2},
                  kBlue},
        SceneCase{"ArcLeavesTheRestOfItsCircle",
                  [](sim::Drawing& d) {
                    // The probe (30, 50) is the point at 180 degrees on the same circle, which
                    // would be coloured if the sweep were ignored.
                    d.Add(sim::kModelSpace, sim::ArcGeom{{50, 50, 0}, 20, 0, std::numbers::pi / 2});
                    d.props(sim::EntityId{0}).color = 5;
                  },
                  {30, 50},
                  std::nullopt},
        SceneCase{"ClosedPolylineDrawsItsClosingEdge",
                  [](sim::Drawing& d) {
                    // The four points give the bottom, right and top edges. Only the closing edge
                    // from (20, 80) back to (20, 20) passes the probe at (20, 50).
                    const sim::EntityId id =
                        d.Add(sim::kModelSpace,
                              sim::PolylineGeom{{{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true, 0});
                    d.props(id).color = 1;
                  },
                  {20, 50},
                  kRed},
        SceneCase{"BlockIsPlacedScaledAndRotated",
                  [](sim::Drawing& d) {
                    LineBlock(d, "0", 1);
                    // The line of length 10 becomes 20 and turns upright. Without the scale it
                    // would end at y 40, short of the probe at y 45.
                    Insert(d, "B", {50, 30}, 2, std::numbers::pi / 2);  // up to (50, 50)
                  },
                  {50, 45},
                  kRed},
        SceneCase{"NestedBlockFollowsBothPlacements",
                  [](sim::Drawing& d) {
                    LineBlock(d, "0", 1);
                    const sim::SpaceId outer = d.AddBlock("OUTER");
                    // Placed in the outer block's space, so its offset of 5 adds to the outer
                    // reference's 40.
                    d.Add(outer, sim::InsertGeom{"B", {5, 0, 0}, 1, 1, 1, 0});
                    Insert(d, "OUTER", {40, 60}, 1, 0);  // the line from (45, 60) to (55, 60)
                  },
                  {50, 60},
                  kRed},
        SceneCase{"BlockEntityOnLayerZeroHidesWithTheReferencesLayer",
                  [](sim::Drawing& d) {
                    d.AddLayer("OFF").on = false;
                    LineBlock(d, "0", 1);
                    // The line is on layer "0" and the reference on the layer that is off, so the
                    // line has to take over the reference's layer to vanish.
                    Insert(d, "B", {40, 60}, 1, 0, "OFF");
                  },
                  {},
                  std::nullopt},
        SceneCase{"BlockEntityOnAnOffLayerIsHidden",
                  [](sim::Drawing& d) {
                    d.AddLayer("OFF").on = false;
                    // The reverse of the case before: the reference's layer is on, but the line's
                    // own layer still hides it.
                    LineBlock(d, "OFF", 1);
                    Insert(d, "B", {40, 60}, 1, 0);
                  },
                  {},
                  std::nullopt},
        SceneCase{"ByBlockTakesTheReferencesColour",
                  [](sim::Drawing& d) {
                    // Colour 0 defers to the reference, whose colour is set to 3 on the next line.
                    LineBlock(d, "0", 0);
                    d.props(Insert(d, "B", {40, 60}, 1, 0)).color = 3;
                  },
                  {45, 60},
                  kGreen},
        SceneCase{"ByLayerInsideABlockOnLayerZeroTakesTheReferencesLayer",
                  [](sim::Drawing& d) {
                    d.AddLayer("TEST").color = 3;
                    LineBlock(d, "0", 256);
                    Insert(d, "B", {40, 60}, 1, 0, "TEST");
                  },
                  {45, 60},
                  kGreen},
        SceneCase{"ABulgedSegmentDrawsItsArc",
                  [](sim::Drawing& d) {
                    // Counter-clockwise from (30, 50) to (70, 50): the half circle below.
                    const sim::EntityId id =
                        d.Add(sim::kModelSpace,
                              sim::PolylineGeom{{{30, 50}, {70, 50}}, false, 0, {1, 0}});
                    // A bulge is the tangent of a quarter of the arc's angle, so 1 gives 180
                    // degrees: radius 20 about (50, 50), with its lowest point at the probe (50,
                    // 30).
                    d.props(id).color = 1;
                  },
                  {50, 30},
                  kRed},
        SceneCase{"ABulgedSegmentDrawsNoChord",
                  [](sim::Drawing& d) {
                    // The same arc, probed at the middle of the straight line between its ends, 20
                    // units away from the curve.
                    const sim::EntityId id =
                        d.Add(sim::kModelSpace,
                              sim::PolylineGeom{{{30, 50}, {70, 50}}, false, 0, {1, 0}});
                    d.props(id).color = 1;
                  },
                  {50, 50},
                  std::nullopt},
        SceneCase{"AnArrayDrawsEveryCell",
                  [](sim::Drawing& d) {
                    LineBlock(d, "0", 1);
                    sim::InsertGeom g{"B", {10, 10, 0}};
                    // The cells start at (10, 10), (40, 10), (10, 50) and (40, 50). The probe (45,
                    // 50) lies on the last one's line, so both the column and the row spacing have
                    // to be applied.
                    g.columns() = g.rows() = 2;
                    g.columnSpacing() = 30;
                    g.rowSpacing() = 40;
                    d.Add(sim::kModelSpace, g);
                  },
                  {45, 50},
                  kRed},
        SceneCase{"ABlockThatHoldsItselfDrawsOnlyWhatItHas",
                  [](sim::Drawing& d) {
                    const sim::SpaceId b = LineBlock(d, "0", 1);
                    // The block now refers to itself, so following references without a stop would
                    // never end. The scene passes only if drawing finishes and the line from (40,
                    // 60) to (50, 60) is still there.
                    d.Add(b, sim::InsertGeom{"B", {0, 0, 0}, 1, 1, 1, 0});
                    Insert(d, "B", {40, 60}, 1, 0);
                  },
                  {45, 60},
                  kRed}),
    [](const auto& p) { return std::string(p.param.name); });

// An attribute definition shows its tag, and a text its string, upright at its height.
TEST(RenderTextTest, AttributeDefinitionShowsItsTagAndTextItsString) {
  for (const bool attdef : {true, false}) {
    sim::Drawing d;
    const sim::EntityId id =
        attdef ? d.Add(sim::kModelSpace, sim::AttdefGeom{{20, 40, 0}, "TAG", "p", "v", false, 10})
               : d.Add(sim::kModelSpace, sim::TextGeom{{20, 40, 0}, "TAG", 10});
    d.props(id).color = 1;
    const QImage image = Render(d);
    // Red pixels fill the band of the capitals (y 40..50) and nothing lies far below it.
    int inside = 0, below = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Takes in smoothed glyph edges that are at least about half red; the background's red of
        // 33 stays well below the limit.
        if (image.pixelColor(x, y).red() < 128) continue;
        // Undoes the view's mapping: row 120 is y 40, the baseline, and row 100 is y 50, the top
        // of the capitals.
        const double wy = (kSize - y) / 2.0;
        if (wy >= 39 && wy <= 51) ++inside;
        // Text drawn upside down would hang from the baseline towards y 30 and be counted here.
        // The gap from 37 to 39 leaves room for smoothing.
        if (wy < 37) ++below;
      }
    }
    EXPECT_GT(inside, 40) << attdef;
    EXPECT_EQ(below, 0) << attdef;
  }
}

// Red pixels in the band of capitals at world height y .. y + 10.
int RedInBand(const QImage& image, double y) {
  int n = 0;
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      const double wy = (kSize - py) / 2.0;
      // One unit of slack at each end, two pixels, as in the test above. The bands from 40 and
      // from 70 do not overlap.
      if (image.pixelColor(px, py).red() >= 128 && wy >= y - 1 && wy <= y + 11) ++n;
    }
  }
  return n;
}

// In a block reference an attribute shows the reference's value where the reference puts it,
// not the definition's tag; without a value for it, the definition's default shows.
TEST(RenderTextTest, ReferenceShowsItsAttributeValuesNotTheTags) {
  for (const bool withValue : {true, false}) {
    sim::Drawing d;
    const sim::SpaceId b = d.AddBlock("B");
    // At the block's origin, so through the reference it lands at (20, 40), in the lower band.
    d.Add(b, sim::AttdefGeom{{0, 0, 0}, "TAG", "p", "v", false, 10});
    sim::InsertGeom ref{"B", {20, 40, 0}};
    // The value's position is in world coordinates, not relative to the insertion point: added to
    // the reference's y of 40, its 70 would fall outside the image.
    if (withValue) ref.attributes().push_back({"TAG", "K-12", {20, 70, 0}, 10, true});
    d.props(d.Add(sim::kModelSpace, ref)).color = 1;
    const QImage image = Render(d);
    // Both bands are checked on each pass, so text that appears twice, or in the wrong one of the
    // two places, fails as well as text that is absent.
    EXPECT_EQ(RedInBand(image, 40) > 40, !withValue) << withValue;
    EXPECT_EQ(RedInBand(image, 70) > 40, withValue) << withValue;
  }
}

}  // namespace
}  // namespace kestrel::simqt
