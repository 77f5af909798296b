// Cutting lines back to a block reference's outline, the winding-angle inside test, Button21.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "geometry/core/outline_cut.h"
#include "geometry/cut_lines.h"
#include "tests/geometry/box_block.h"
#include "tests/geometry/line_scene.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel {
namespace {

using testing::CaseName;

using sim::Vec2;
using sim::Vec3;

using testing::Seg;

// ---- The inside test of the cut ---------------------------------------------------------

struct InsideRow {
  // Shown only in the failure trace, so it may hold spaces.
  const char* name;
  Vec2 point;  // in the square's own frame
  geo::Side side;
};

// Checks every row against the 4 x 4 square placed by a rotation about the origin and a move,
// on both ring orientations, at the tolerance the cut uses.
void CheckSquare(const std::vector<InsideRow>& rows, double rotation, Vec2 move) {
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  // Turns the point counter-clockwise about the origin first and moves it afterwards; the test
  // points go through the same mapping as the corners, so each expected side holds for every
  // placement.
  auto place = [&](Vec2 p) { return Vec2{p.x * c - p.y * s + move.x, p.x * s + p.y * c + move.y}; };
  const Vec2 corners[4] = {place({0, 0}), place({4, 0}), place({4, 4}), place({0, 4})};
  for (const bool reversed : {false, true}) {
    std::vector<geo::Vec2> ring;
    for (int k = 0; k < 4; ++k) {
      // Index 3 - k reads the corners from the back, starting at (0, 4), which makes the ring
      // clockwise.
      const Vec2& v = corners[reversed ? 3 - k : k];
      ring.push_back({v.x, v.y});
    }
    // The tolerance has to absorb the rounding of rotated edge points, yet stay below 0.001, since
    // the rows at that distance from an edge must still count as inside or outside.
    const double tolerance = geo::OnOutlineTolerance(ring);
    for (const InsideRow& r : rows) {
      SCOPED_TRACE(::testing::Message()
                   << r.name << (reversed ? ", clockwise" : ", counter-clockwise") << ", rotation "
                   << rotation);
      const Vec2 p = place(r.point);
      EXPECT_EQ(geo::ClassifyPoint({p.x, p.y}, ring, tolerance), r.side);
    }
  }
}

const std::vector<InsideRow>& SquareRows() {
  using geo::Side;
  // Pairs of rows 0.001 to either side bracket each edge. The point (6, 0) lies on the bottom
  // edge's line but past its end, so a test that measured the distance to the line and not to the
  // segment would wrongly call it on the outline.
  static const std::vector<InsideRow> rows = {
      {"centre", {2, 2}, Side::kInside},
      {"near a corner inside", {0.01, 0.01}, Side::kInside},
      {"beside the right edge", {5, 2}, Side::kOutside},
      {"below and left", {-1, -1}, Side::kOutside},
      {"far away", {100, 100}, Side::kOutside},
      {"just inside the bottom edge", {2, 0.001}, Side::kInside},
      {"just below the bottom edge", {2, -0.001}, Side::kOutside},
      {"just inside the right edge", {3.999, 2}, Side::kInside},
      {"just beyond the right edge", {4.001, 2}, Side::kOutside},
      {"just inside the top edge", {2, 3.999}, Side::kInside},
      {"just above the top edge", {2, 4.001}, Side::kOutside},
      {"just inside the left edge", {0.001, 2}, Side::kInside},
      {"just beyond the left edge", {-0.001, 2}, Side::kOutside},
      {"on the extension of an edge", {6, 0}, Side::kOutside},
      {"on the bottom edge", {2, 0}, Side::kOn},
      {"at a corner", {4, 4}, Side::kOn},
  };
  return rows;
}

TEST(OutlineInside, SquareOutlineBothOrientations) { CheckSquare(SquareRows(), 0.0, {0, 0}); }

TEST(OutlineInside, RotatedOutlineBothOrientations) {
  // At 30 degrees and at 2.5 radians no edge is parallel to an axis, so the points on the outline
  // carry rounding errors that the unrotated square does not have.
  CheckSquare(SquareRows(), std::numbers::pi / 6, {10, -3});
  CheckSquare(SquareRows(), 2.5, {-7, 4});
}

TEST(OutlineInside, AnEmptyRingHoldsNoPoint) {
  const std::vector<geo::Vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // The same point is asked of a real ring first, which shows that the missing corners alone
  // change the answer.
  EXPECT_EQ(geo::ClassifyPoint({1, 1}, square, 0.0), geo::Side::kInside);
  EXPECT_EQ(geo::ClassifyPoint({1, 1}, {}, 0.0), geo::Side::kOutside);
}

// ---- Cutting at a block ---------------------------------------------------------------------

// Lines against the 4 x 2 block BOX.
class CutFixture : public testing::FormFixture {
 protected:
  // The qualified call is needed because a plain InsertBox in here would find this method and not
  // the shared helper. In this namespace testing means kestrel::testing, so GoogleTest's own names
  // are written with a leading ::.
  sim::EntityId InsertBox(double rotation = 0.0, Vec3 at = {10, 10, 0}) {
    return testing::InsertBox(drawing(), rotation, at);
  }
  [[nodiscard]] std::vector<Seg> Lines() {
    std::vector<Seg> out;
    for (const sim::LineGeom& g : Live<sim::LineGeom>()) out.push_back({g.start, g.end});
    return out;
  }
  // Cuts at the reference with that handle, as Button21 does with the picked one.
  bool CutAt(const HostDocument& doc, const std::string& handle) {
    // Definitions and tally are made afresh for each call, so one cut in a test cannot lean on
    // what an earlier one stored.
    BlockDefinitions defs(host.services());
    CutTally tally;
    return CutAtBlock(defs, doc, HostBlockReference::From(doc.HandleToObject(handle)), tally);
  }
  // The document is a temporary that is gone when the statement ends, so tests can ask for zero
  // live host objects right afterwards.
  void Cut(sim::EntityId block) { (void)CutAt(Document(), sim::HandleText(HandleOf(block))); }
  // The outline inside BOX's definition is not counted, so tests with the block in place can still
  // expect no polylines at all.
  [[nodiscard]] std::size_t Polylines() { return Live<sim::PolylineGeom>().size(); }
};

// One drawing before and after a single cut. The lines are compared in order and exactly, which
// works because every crossing in the table falls on an exact coordinate.
struct CutCase {
  const char* name;
  std::vector<Seg> before;
  std::vector<Seg> after;  // live lines in drawing order: the originals, then the copies
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CutCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CutCase>& CutCases() {
  // The original keeps its start and is cut back to the first crossing met from there, and the
  // copy takes the rest. From x = 0 to 20 the original ends at 10 and the copy runs 14 to 20;
  // drawn from 20 to 0 the original ends at 14 and the copy runs 10 to 0. Copies follow all
  // originals, so in the last case the two new pieces come sixth and seventh.
  static const std::vector<CutCase> cases = {
      {"through, both ends outside",
       {{{0, 11, 0}, {20, 11, 0}}},
       {{{0, 11, 0}, {10, 11, 0}}, {{14, 11, 0}, {20, 11, 0}}}},
      {"through, reversed",
       {{{20, 11, 0}, {0, 11, 0}}},
       {{{20, 11, 0}, {14, 11, 0}}, {{10, 11, 0}, {0, 11, 0}}}},
      {"vertical through",
       {{{12, 0, 0}, {12, 20, 0}}},
       {{{12, 0, 0}, {12, 10, 0}}, {{12, 12, 0}, {12, 20, 0}}}},
      {"start inside", {{{12, 11, 0}, {20, 11, 0}}}, {{{14, 11, 0}, {20, 11, 0}}}},
      {"end inside", {{{0, 11, 0}, {12, 11, 0}}}, {{{0, 11, 0}, {10, 11, 0}}}},
      {"wholly inside", {{{11, 11, 0}, {13, 11, 0}}}, {{{11, 11, 0}, {13, 11, 0}}}},
      {"away from the block", {{{0, 0, 0}, {5, 0, 0}}}, {{{0, 0, 0}, {5, 0, 0}}}},
      {"several lines, each on its own",
       {{{0, 11, 0}, {20, 11, 0}},
        {{12, 11.5, 0}, {12, 30, 0}},
        {{0, 0, 0}, {5, 0, 0}},
        {{11, 10.5, 0}, {13, 10.5, 0}},
        {{12, -5, 0}, {12, 25, 0}}},
       {{{0, 11, 0}, {10, 11, 0}},
        {{12, 12, 0}, {12, 30, 0}},
        {{0, 0, 0}, {5, 0, 0}},
        {{11, 10.5, 0}, {13, 10.5, 0}},
        {{12, -5, 0}, {12, 10, 0}},
        {{14, 11, 0}, {20, 11, 0}},
        {{12, 12, 0}, {12, 25, 0}}}},
  };
  return cases;
}

class CutTable : public CutFixture, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTable, CutsBackToTheOutlineAndLeavesNoPolyline) {
  const auto block = InsertBox();
  for (const Seg& s : GetParam().before) AddLine(s.start, s.end);
  // Counted before the cut, so the later comparison shows that the temporary outline is gone.
  const std::size_t polylines = Polylines();
  Cut(block);
  EXPECT_EQ(Lines(), GetParam().after);
  EXPECT_EQ(Polylines(), polylines);
  EXPECT_FALSE(drawing().entity(block).erased);
  // Every host object taken during the cut must have been released by now.
  EXPECT_EQ(host.liveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, CutTable, ::testing::ValuesIn(CutCases()), CaseName<CutCase>);

// Where the horizontal y = yLine meets the outline of the 4 x 2 block rotated by r at (10, 10),
// from first principles: the two crossings ordered by x.
std::pair<double, double> Crossings(double r, double yLine) {
  const double c = std::cos(r);
  const double s = std::sin(r);
  // Corners in ring order: from the insertion point 4 along the direction (c, s), then 2 along its
  // left normal (-s, c), then back down that side.
  const Vec2 k[4] = {{10, 10},
                     {10 + 4 * c, 10 + 4 * s},
                     {10 + 4 * c - 2 * s, 10 + 4 * s + 2 * c},
                     {10 - 2 * s, 10 + 2 * c}};
  std::vector<double> xs;
  for (int e = 0; e < 4; ++e) {
    const Vec2 a = k[e];
    const Vec2 b = k[(e + 1) % 4];
    // Both ends strictly on the same side mean no crossing. The line must miss the corners: a
    // corner at yLine would be counted for both of its edges, and an edge lying on the line would
    // divide by zero below.
    if ((a.y - yLine) * (b.y - yLine) > 0) continue;
    xs.push_back(a.x + (b.x - a.x) * (yLine - a.y) / (b.y - a.y));
  }
  // A line through a convex outline that misses the corners crosses exactly two edges.
  EXPECT_EQ(xs.size(), 2u);
  return {std::min(xs[0], xs[1]), std::max(xs[0], xs[1])};
}

TEST_F(CutFixture, RotatedBlockCutsFollowTheSlantedEdges) {
  // At 30 degrees the corners lie at y = 10, 12, 13.73 and 11.73, so the heights 11 and 11.5 used
  // below miss all of them.
  const double r = std::numbers::pi / 6;
  const auto block = InsertBox(r);
  AddLine({0, 11, 0}, {30, 11, 0});       // through
  AddLine({30, 11.5, 0}, {11, 11.5, 0});  // end inside
  Cut(block);
  // At y = 11 the crossings are about x = 9.42, on the short edge from the last corner, and x =
  // 11.73, on the long lower edge.
  const auto [x1, x2] = Crossings(r, 11);
  // The second line comes in from x = 30, so it is trimmed at the right-hand crossing, about
  // 12.60. Its end at x = 11 lies inside, because the left-hand crossing is near 9.13.
  const double x4 = Crossings(r, 11.5).second;
  const std::vector<Seg> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // Original lines first, then the copy made from the one that ran right through.
  const Vec3 expected[3][2] = {
      {{0, 11, 0}, {x1, 11, 0}}, {{30, 11.5, 0}, {x4, 11.5, 0}}, {{x2, 11, 0}, {30, 11, 0}}};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(lines[k].start.x, expected[k][0].x, 1e-12);
    EXPECT_NEAR(lines[k].start.y, expected[k][0].y, 1e-12);
    EXPECT_NEAR(lines[k].end.x, expected[k][1].x, 1e-12);
    EXPECT_NEAR(lines[k].end.y, expected[k][1].y, 1e-12);
  }
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
}

// A line that meets the outline only at one of its own ends stays as drawn, from inside or
// from outside, whichever end touches; the inside test alone would count some edge points as
// outside and shrink an inside line onto its touching end.
TEST_F(CutFixture, LineTouchingTheOutlineAtAnEndStaysAsDrawn) {
  struct Row {
    const char* name;
    Vec2 touching, other;  // in the block's own frame: the end on an edge, the other end
  };
  const Row rows[] = {
      {"bottom edge from inside", {2, 0}, {2, 1}},   {"right edge from inside", {4, 1}, {3, 1}},
      {"top edge from inside", {2, 2}, {2, 1}},      {"left edge from inside", {0, 1}, {1, 1}},
      {"bottom edge from outside", {2, 0}, {2, -3}}, {"right edge from outside", {4, 1}, {7, 1}},
      {"top edge from outside", {2, 2}, {2, 5}},     {"left edge from outside", {0, 1}, {-3, 1}},
  };
  for (const double rotation : {0.0, std::numbers::pi / 6, 2.5}) {
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    // Turns about the block's insertion point (10, 10), so a row's point stays on the same edge at
    // every rotation.
    auto place = [&](Vec2 p) { return Vec3{p.x * c - p.y * s + 10, p.x * s + p.y * c + 10, 0}; };
    const auto block = InsertBox(rotation);
    for (const bool touchingFirst : {true, false}) {
      for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << r.name << ", rotation " << rotation
                     << (touchingFirst ? ", touching start" : ", touching end"));
        const Seg line = touchingFirst ? Seg{place(r.touching), place(r.other)}
                                       : Seg{place(r.other), place(r.touching)};
        const auto id = AddLine(line.start, line.end);
        Cut(block);
        // Exact equality: the ends must not even be rewritten with a computed crossing that
        // differs in the last bit. A single entry also shows that no copy was made.
        EXPECT_EQ(Lines(), std::vector<Seg>{line});
        EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
        // Takes the line away so that the next row again finds its own line alone.
        drawing().Erase(id);
      }
    }
    // The next rotation inserts its own reference, so only one stands in the drawing at a time.
    drawing().Erase(block);
  }
}

// A line whose two crossings include one of its own ends only touches the outline there:
// it is trimmed to the other crossing, or left alone when it runs from edge to edge, and no
// piece of no length is made.
TEST_F(CutFixture, CrossingAtAnEndTrimsWithoutACopy) {
  struct Row {
    const char* name;
    Seg line, expected;
  };
  // The line from 0 to 14 crosses at 10 and 14; 14 is its own end, so it shrinks to 0..10 with
  // nothing left for a copy. From 10 to 20 the near crossing is its own start, and 14..20 remains.
  // The vertical line from y = 10 to 12 has both crossings at its ends and stays whole.
  const Row rows[] = {
      {"through, ending on the far edge", {{0, 11, 0}, {14, 11, 0}}, {{0, 11, 0}, {10, 11, 0}}},
      {"same, drawn the other way", {{14, 11, 0}, {0, 11, 0}}, {{10, 11, 0}, {0, 11, 0}}},
      {"from the near edge out the far", {{10, 11, 0}, {20, 11, 0}}, {{14, 11, 0}, {20, 11, 0}}},
      {"edge to edge inside", {{12, 10, 0}, {12, 12, 0}}, {{12, 10, 0}, {12, 12, 0}}},
  };
  const auto block = InsertBox();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto id = AddLine(r.line.start, r.line.end);
    Cut(block);
    EXPECT_EQ(Lines(), std::vector<Seg>{r.expected});
    EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
    drawing().Erase(id);
  }
}

TEST_F(CutFixture, CopyCarriesTheLinesProperties) {
  const auto block = InsertBox();
  const auto line = AddLine({0, 11, 0}, {20, 11, 0}, "WALL");
  drawing().props(line).color = 3;
  drawing().props(line).linetype = "DASHED";
  Cut(block);
  // New entities go to the end of model space, and the copy is made after the temporary outline,
  // so it is the last member.
  const auto& members = drawing().space(sim::kModelSpace).members;
  const sim::Entity& copy = drawing().entity(members.back());
  // Stops here if the last member is no line, since the checks after it would then describe some
  // other entity.
  ASSERT_TRUE(std::holds_alternative<sim::LineGeom>(copy.geom));
  EXPECT_NE(copy.handle, HandleOf(line));
  EXPECT_EQ(copy.layer, "WALL");
  EXPECT_EQ(copy.color, 3);
  EXPECT_EQ(copy.linetype, "DASHED");
}

TEST_F(CutFixture, OneSplitCostsTheseHostCalls) {
  const auto block = InsertBox();
  AddLine({0, 11, 0}, {20, 11, 0});
  // Reset after the scene is built, so that only the calls of the cut are counted.
  host.ResetCalls();
  Cut(block);
  const auto& c = host.calls();
  // Looking up a name that was never called throws and fails the test, so a missing call is
  // noticed as well as an extra one.
  EXPECT_EQ(c.at("SelectByPolygon"), 1);
  EXPECT_EQ(c.at("AddLightWeightPolyline"), 1);
  EXPECT_EQ(c.at("Closed"), 1);
  EXPECT_EQ(c.at("Visible"), 1);
  EXPECT_EQ(c.at("IntersectWith"), 1);
  EXPECT_EQ(c.at("Copy"), 1);
  // Both ends read once, the line's new end and the copy's new start written.
  EXPECT_EQ(c.at("StartPoint"), 2);
  EXPECT_EQ(c.at("EndPoint"), 2);
  EXPECT_EQ(c.at("Delete"), 1);  // the temporary polyline only
}

TEST_F(CutFixture, NothingSelectedMakesNoPolyline) {
  const auto block = InsertBox();
  AddLine({0, 0, 0}, {5, 0, 0});
  host.ResetCalls();
  Cut(block);
  // A name that was never called has no entry, so this asks for its count instead of using at().
  EXPECT_EQ(host.calls().count("AddLightWeightPolyline"), 0u);
}

TEST_F(CutFixture, HandleOfNoBlockReferenceIsRefusedAndChangesNothing) {
  const auto line = AddLine({0, 11, 0}, {20, 11, 0});
  InsertBox();
  const HostDocument doc = Document();
  // The handle is valid but belongs to a line, while the next one belongs to no entity in the
  // drawing.
  EXPECT_THROW((void)CutAt(doc, sim::HandleText(HandleOf(line))), HostError);
  EXPECT_THROW((void)CutAt(doc, "FFFFFF"), HostError);
  EXPECT_EQ(Lines(), (std::vector<Seg>{{{0, 11, 0}, {20, 11, 0}}}));
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
}

// The caller learns whether there was an outline to cut at, also when no line was near it.
TEST_F(CutFixture, CutAtBlockSaysWhetherTheReferenceShowedAnOutline) {
  struct Row {
    const char* name;
    const char* layer;
    // Whether a line is drawn into the block, what CutAtBlock must return, and how many lines the
    // tally must count. The frozen row keeps the last two apart from the first: a line is there,
    // but no outline to cut at.
    bool crossed;
    bool outlined;
    int cut;
  };
  const Row rows[] = {
      {"crossed by a line", "0", true, true, 1},
      {"with no line near", "0", false, true, 0},
      {"on a frozen layer", "ICE", true, false, 0},
  };
  // The rows add their references directly and need the definition to exist; this one stands far
  // from all their lines.
  InsertBox(0.0, {-100, -100, 0});  // defines BOX
  drawing().AddLayer("ICE").frozen = true;
  const HostDocument doc = Document();
  BlockDefinitions defs(host.services());
  double x = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const sim::EntityId ref =
        drawing().Add(sim::kModelSpace, sim::InsertGeom{"BOX", {x, 10, 0}, 1, 1, 1, 0}, r.layer);
    // Starts 5 left of the reference and ends inside it, since the block spans x to x + 4. The cut
    // is therefore a plain trim without a copy and counts as one.
    if (r.crossed) AddLine({x - 5, 11, 0}, {x + 2, 11, 0});
    CutTally tally;
    EXPECT_EQ(
        CutAtBlock(defs, doc,
                   HostBlockReference::From(doc.HandleToObject(sim::HandleText(HandleOf(ref)))),
                   tally),
        r.outlined);
    EXPECT_EQ(tally.cut, r.cut);
    // Spaces the references 100 apart, so a line left over from an earlier row cannot reach the
    // next block.
    x += 100;
  }
  EXPECT_EQ(Polylines(), 0u);  // no temporary outline stays
}

// A refused host call in the middle of the work: no duplicated or shortened line, no temporary
// polyline; the failure is let out to the caller once the drawing is whole again.
struct FaultCase {
  const char* name;
  const char* member;
  // Which call of that member is refused, counted from 1. For StartPoint the first call reads the
  // line's start and the second writes the copy's.
  int nth;
  std::vector<Seg> before;
  std::vector<Seg> after;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FaultCase>& FaultCases() {
  static const std::vector<Seg> through = {{{0, 11, 0}, {20, 11, 0}}};
  static const std::vector<Seg> two = {{{0, 11, 0}, {20, 11, 0}}, {{12, 0, 0}, {12, 20, 0}}};
  // What survives depends on where the failure falls. If the first line's split fails halfway,
  // that line is restored and the second is never touched, so both stay as drawn. If the second
  // line's intersection is refused, the first split was already complete and stays, with its copy
  // from 14 to 20 at the end.
  static const std::vector<FaultCase> cases = {
      {"copys start write refused", "StartPoint", 2, through, through},
      {"start read refused", "StartPoint", 1, through, through},
      {"lines end write refused", "EndPoint", 1, through, through},
      {"copy refused", "Copy", 1, through, through},
      {"failed split ends the run", "StartPoint", 2, two, two},
      {"second intersection refused",
       "IntersectWith",
       2,
       two,
       {{{0, 11, 0}, {10, 11, 0}}, {{12, 0, 0}, {12, 20, 0}}, {{14, 11, 0}, {20, 11, 0}}}},
      {"hiding the outline refused", "Visible", 1, through, through},
      {"closing the outline refused", "Closed", 1, through, through},
  };
  return cases;
}

class CutFaults : public CutFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CutFaults, LeaveTheDrawingWhole) {
  const auto block = InsertBox();
  for (const Seg& s : GetParam().before) AddLine(s.start, s.end);
  // Armed only once the scene stands, so the refusal hits the cut.
  host.FailCall(GetParam().member, GetParam().nth);
  EXPECT_THROW(Cut(block), HostError);
  EXPECT_EQ(Lines(), GetParam().after);
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  // Host objects must be released on the way out of the exception too.
  EXPECT_EQ(host.liveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, CutFaults, ::testing::ValuesIn(FaultCases()),
                         CaseName<FaultCase>);

// ---- Button21 ----------------------------------------------------------------------------

TEST_F(CutFixture, Button21WritesJustTheHandleAndCuts) {
  const auto block = InsertBox();
  AddLine({0, 11, 0}, {20, 11, 0});
  // The answer is queued first because the click asks for the pick and runs to its end before
  // returning.
  host.script().Push(sim::PickEntity{HandleOf(block)});
  form.Button21Click();
  EXPECT_EQ(memo(), (std::vector<std::string>{sim::HandleText(HandleOf(block))}));
  EXPECT_EQ(Lines(), (std::vector<Seg>{{{0, 11, 0}, {10, 11, 0}}, {{14, 11, 0}, {20, 11, 0}}}));
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  ExpectMinimisedAndRestored();
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].text, "ブロックを選択");
}

// A cancelled prompt and a pick of the wrong kind must look alike from outside: memo cleared,
// window restored, drawing unchanged, and no exception let out of the click.
TEST_F(CutFixture, Button21EndsQuietlyWithoutABlock) {
  const auto block = InsertBox();
  const auto line = AddLine({0, 11, 0}, {20, 11, 0});
  struct Row {
    const char* name;
    sim::Answer answer;
  };
  const Row rows[] = {{"cancelled", sim::Cancel{}},
                      {"a line picked", sim::PickEntity{HandleOf(line)}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Forgets the previous row's window changes, so the check below sees this click only.
    windowStates.clear();
    // Old text in the memo shows that the click clears it even when no handle gets written.
    form.Memo1.Add("old");
    host.script().Push(r.answer);
    form.Button21Click();
    EXPECT_TRUE(memo().empty());
    EXPECT_EQ(Lines(), (std::vector<Seg>{{{0, 11, 0}, {20, 11, 0}}}));
    ExpectMinimisedAndRestored();
  }
  (void)block;
}

TEST_F(CutFixture, Button21WithoutHostClearsMemoOnly) {
  host.config().running = false;
  form.Memo1.Add("old");
  form.Button21Click();
  EXPECT_TRUE(memo().empty());
  // With no host running the click ends before the window is minimised, so no state change is
  // recorded.
  EXPECT_TRUE(windowStates.empty());
}

}  // namespace
}  // namespace kestrel
