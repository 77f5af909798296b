// Where the outline of a block reference lands on drawings as they come from the field: blocks
// whose base point is not the origin, geometry on layer "0" inside a block, lines that start a
// hair's breadth beside the outline, and a layer list the host refuses halfway.

#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/block_extents.h"
#include "geometry/core/outline_cut.h"
#include "tests/geometry/box_block.h"
#include "tests/geometry/line_scene.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel {
namespace {

using sim::Vec3;

using testing::Seg;

class Placement : public testing::LineScene {
 protected:
  // A 4 x 2 rectangle drawn at (5, 3)-(9, 5) of a definition whose base point is (5, 3): placed
  // at (10, 10) its outline is x 10..14, y 10..12, as the host draws it.
  sim::EntityId InsertBased(Vec3 at = {10, 10, 0}, std::string layer = "0",
                            std::string inner = "0") {
    if (!drawing().FindBlock("BASED")) {
      const sim::SpaceId def = drawing().AddBlock("BASED", {5, 3, 0});
      drawing().Add(def, sim::PolylineGeom{{{5, 3}, {9, 3}, {9, 5}, {5, 5}}, true},
                    std::move(inner));
    }
    return drawing().Add(sim::kModelSpace, sim::InsertGeom{"BASED", at}, std::move(layer));
  }
  const std::vector<Seg> kThrough = {{{0, 11, 0}, {20, 11, 0}}};
  const std::vector<Seg> kCut = {{{0, 11, 0}, {10, 11, 0}}, {{14, 11, 0}, {20, 11, 0}}};
};

TEST_F(Placement, OutlineIsPlacedRelativeToTheBasePoint) {
  const sim::EntityId block = InsertBased();
  Click(&TForm72::Button11Click, block);
  const auto outlines = Live<sim::PolylineGeom>();
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(outlines[0].vertices, (std::vector<sim::Vec2>{{10, 10}, {14, 10}, {14, 12}, {10, 12}}));
}

TEST_F(Placement, RotationAndScaleTurnAboutTheBasePoint) {
  drawing().AddBlock("BASED", {5, 3, 0});
  const sim::EntityId block = drawing().Add(
      sim::kModelSpace, sim::InsertGeom{"BASED", {10, 10, 0}, 2, 3, 1, std::numbers::pi / 2});
  drawing().Add(*drawing().FindBlock("BASED"), sim::PolylineGeom{{{5, 3}, {9, 3}, {9, 5}, {5, 5}}});
  Variant outline;
  const HostDocument doc = Document();
  const HostBlockReference ref =
      HostBlockReference::From(doc.HandleToObject(sim::HandleText(HandleOf(block))));
  BlockDefinitions defs(host.services());
  ASSERT_TRUE(BlockOutlineIntf(defs, doc, ref, outline, 0.0));
  // (x, y) relative to the base, scaled (2, 3), turned by 90 degrees: (-3y, 2x) + (10, 10).
  const double expected[] = {10, 10, 10, 18, 4, 18, 4, 10};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(outline.DoubleAt(k), expected[k], 1e-12) << k;
}

TEST_F(Placement, CutJoinAndSingleLineFollowTheBasePoint) {
  const sim::EntityId block = InsertBased();
  for (const Seg& s : kThrough) AddLine(s.start, s.end);
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Lines(), kCut);
  Click(&TForm72::Button22Click, block);
  EXPECT_EQ(Lines(), kThrough);

  // Button24 cuts the line it draws at the same place.
  drawing().Erase(drawing().space(sim::kModelSpace).members.back());
  host.At(150, [this] { host.TypeCommandInput("0,11"); });
  host.At(250, [this] { host.TypeCommandInput("20,11"); });
  form.Click("Button24");
  EXPECT_EQ(Lines(), kCut);
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
}

// Entities on layer "0" inside a block are shown with the reference's layer, as the host window
// draws them; a reference on a hidden layer shows nothing.
struct LayerCase {
  const char* name;
  const char* referenceLayer;
  const char* innerLayer;
  std::vector<const char*> hidden;
  bool outlined;
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class LayerZero : public Placement, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerZero, OutlineFollowsWhatTheHostShows) {
  const LayerCase& c = GetParam();
  drawing().AddLayer("SYMBOLS");
  drawing().AddLayer("INNER");
  for (const char* name : c.hidden) drawing().AddLayer(name).on = false;
  drawing().AddLayer("LINES");
  const sim::EntityId block = InsertBased({10, 10, 0}, c.referenceLayer, c.innerLayer);
  for (const Seg& s : kThrough) AddLine(s.start, s.end, "LINES");
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Lines(), c.outlined ? kCut : kThrough);

  // Button9 counts the exploded pieces by the same rule.
  Click(&TForm72::Button9Click, block);
  ASSERT_GE(memo().size(), 2u);
  EXPECT_EQ(memo()[1], c.outlined ? "cnt=1" : "cnt=0");
}

INSTANTIATE_TEST_SUITE_P(
    Layers, LayerZero,
    ::testing::Values(
        LayerCase{"layer 0 off, reference on a shown layer", "SYMBOLS", "0", {"0"}, true},
        LayerCase{"reference layer off", "SYMBOLS", "0", {"SYMBOLS"}, false},
        LayerCase{"own layer off", "SYMBOLS", "INNER", {"INNER"}, false},
        LayerCase{"own layer shown, layer 0 off", "SYMBOLS", "INNER", {"0"}, true},
        LayerCase{"reference on layer 0, layer 0 off", "0", "0", {"0"}, false},
        LayerCase{"all shown", "SYMBOLS", "0", {}, true}),
    testing::CaseName<LayerCase>);

// A refused look-up of a layer by name is answered by a walk over the whole collection, as the
// layer lists answered it; a refused walk or flag stops the task. Counting the geometry on the
// hidden layer as shown would cut at a larger outline.
struct RefusalCase {
  const char* name;
  std::vector<std::pair<const char*, int>> faults;
  bool cut;
  const char* status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LayerRefusal : public Placement, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LayerRefusal, NeverCountsHiddenGeometry) {
  const RefusalCase& c = GetParam();
  drawing().AddLayer("OFF").on = false;
  drawing().AddLayer("OTHER");
  const sim::SpaceId def = drawing().AddBlock("TWO");
  drawing().Add(def, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, true});
  drawing().Add(def, sim::PolylineGeom{{{0, 0}, {40, 0}, {40, 20}, {0, 20}}, true}, "OFF");
  const sim::EntityId block = drawing().Add(sim::kModelSpace, sim::InsertGeom{"TWO", {10, 10, 0}});
  for (const Seg& s : kThrough) AddLine(s.start, s.end);
  // Item: the definition by name, then layer "0" by name, then the walk (the definition's
  // members come through its enumerator).
  for (const auto& [member, nth] : c.faults) host.FailCall(member, nth);
  Click(&TForm72::Button21Click, block);
  EXPECT_EQ(Lines(), c.cut ? kCut : kThrough);
  if (c.cut) {
    EXPECT_EQ(form.Status.Text().rfind("Button21 stopped", 0), std::string::npos);
  } else {
    EXPECT_EQ(form.Status.Text(), c.status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LayerRefusal,
    ::testing::Values(RefusalCase{"nothing refused", {}, true, ""},
                      RefusalCase{"look-up refused, the walk answers", {{"Item", 2}}, true, ""},
                      RefusalCase{"look-up and walk refused",
                                  {{"Item", 2}, {"Item", 3}},
                                  false,
                                  "Button21 stopped: Item failed: injected fault"},
                      RefusalCase{"walk refused halfway",
                                  {{"Item", 2}, {"Item", 4}},
                                  false,
                                  "Button21 stopped: Item failed: injected fault"},
                      RefusalCase{"on flag refused",
                                  {{"LayerOn", 1}},
                                  false,
                                  "Button21 stopped: LayerOn failed: injected fault"}),
    testing::CaseName<RefusalCase>);

// A line that starts a few millionths outside the outline and ends inside it is cut back to the
// outline on every side alike; one lying along an edge is left alone on every side alike.
TEST_F(Placement, EdgeBandIsTheSameOnAllFourSides) {
  const sim::EntityId block = testing::InsertBox(drawing());  // x 10..14, y 10..12
  constexpr double d = 3e-6;
  struct Row {
    const char* name;
    Seg line;
    std::vector<Seg> after;
  };
  const Row rows[] = {
      {"left", {{10 - d, 11, 0}, {12, 11, 0}}, {{{10 - d, 11, 0}, {10, 11, 0}}}},
      {"right", {{14 + d, 11, 0}, {12, 11, 0}}, {{{14 + d, 11, 0}, {14, 11, 0}}}},
      {"bottom", {{12, 10 - d, 0}, {12, 11, 0}}, {{{12, 10 - d, 0}, {12, 10, 0}}}},
      {"top", {{12, 12 + d, 0}, {12, 11, 0}}, {{{12, 12 + d, 0}, {12, 12, 0}}}},
      {"along the bottom edge", {{8, 10, 0}, {16, 10, 0}}, {{{8, 10, 0}, {16, 10, 0}}}},
      {"along the top edge", {{8, 12, 0}, {16, 12, 0}}, {{{8, 12, 0}, {16, 12, 0}}}},
      {"along the left edge", {{10, 8, 0}, {10, 14, 0}}, {{{10, 8, 0}, {10, 14, 0}}}},
      {"along the right edge", {{14, 8, 0}, {14, 14, 0}}, {{{14, 8, 0}, {14, 14, 0}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AddLine(r.line.start, r.line.end);
    Click(&TForm72::Button21Click, block);
    EXPECT_EQ(Lines(), r.after);
    for (const sim::Entity& e : LiveEntities()) {
      if (std::holds_alternative<sim::LineGeom>(e.geom)) {
        drawing().Erase(*drawing().FindByHandle(e.handle));
      }
    }
  }
}

TEST(ClassifyPoint, OnTheOutlineWithinAToleranceThatScalesWithIt) {
  struct Row {
    const char* name;
    double offset;  // where the rectangle lies
    geo::Vec2 p;    // relative to its lower-left corner; the rectangle is 4 x 2
    geo::Side side;
  };
  const Row rows[] = {
      {"inside", 0, {2, 1}, geo::Side::kInside},
      {"on the left edge", 0, {0, 1}, geo::Side::kOn},
      {"on the right edge", 0, {4, 1}, geo::Side::kOn},
      {"on the top edge", 0, {2, 2}, geo::Side::kOn},
      {"on a corner", 0, {4, 2}, geo::Side::kOn},
      {"3e-6 left", 0, {-3e-6, 1}, geo::Side::kOutside},
      {"3e-6 inside the right edge", 0, {4 - 3e-6, 1}, geo::Side::kInside},
      {"beyond a corner on the edge's extension", 0, {5, 0}, geo::Side::kOutside},
      {"survey: 1e-10 off the edge is on it", 5.6e6, {4 + 1e-10, 1}, geo::Side::kOn},
      {"survey: 3e-6 off the edge is outside", 5.6e6, {4 + 3e-6, 1}, geo::Side::kOutside},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double o = r.offset;
    const geo::Vec2 ring[4] = {{o, o}, {o + 4, o}, {o + 4, o + 2}, {o, o + 2}};
    EXPECT_EQ(geo::ClassifyPoint({o + r.p.x, o + r.p.y}, ring, geo::OnOutlineTolerance(ring)),
              r.side);
  }
}

}  // namespace
}  // namespace kestrel
