// Where a line meets a block reference's geometry: the span of the intersection list and
// Button20, which appends to Memo1 and marks the farthest intersections with circles.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/intersect_block.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel {
namespace {

using testing::CaseName;
using testing::Sanitized;

using sim::Vec3;

// Distance is measured in x and y alone: (0, 0, 0) and (3, 4, 9) span sqrt(9 + 16) = 5, while two
// points apart in z only span 0. A span of 0 counts as no pair, so a single point or coincident
// points set first to point 0 and leave second as it was.
TEST(PointListSpan, FarthestPairFirstWinsTies) {
  struct Row {
    const char* name;
    std::vector<double> list;
    double span;
    int first, second;  // point indexes; second -1: left untouched
  };
  // In the four-point row x runs 1, 0, 10, 5: points 0 and 2 span 9, but points 1 and 2 span 10
  // and win. In the tie row pairs 0-1 and 0-2 both span 2, and 0-1 stays. The last row has five
  // numbers, so 9, 9 lacks a z and forms no point.
  const Row rows[] = {
      {"one point", {1, 2, 3}, 0, 0, -1},
      {"two points", {0, 0, 0, 3, 4, 9}, 5, 0, 1},
      {"four points, middle pair farthest", {1, 0, 0, 0, 0, 0, 10, 0, 0, 5, 0, 0}, 10, 1, 2},
      {"tie keeps the first pair", {0, 0, 0, 2, 0, 0, 2, 0, 5}, 2, 0, 1},
      {"apart in z only", {1, 1, 0, 1, 1, 5}, 0, 0, -1},
      {"coincident", {4, 4, 1, 4, 4, 1, 4, 4, 1}, 0, 0, -1},
      {"unpaired tail ignored", {1, 2, 3, 9, 9}, 0, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The marker text tells an output that was not written from one that was set to a point, which
    // the rows with second = -1 depend on.
    Variant first("untouched");
    Variant second("untouched");
    EXPECT_DOUBLE_EQ(PointListSpan(MakeCoordList(r.list), first, second), r.span);
    auto point = [&](int k) {
      const auto at = 3 * static_cast<std::size_t>(k);
      return MakePoint3(r.list[at], r.list[at + 1], r.list[at + 2]);
    };
    EXPECT_EQ(first, point(r.first));
    EXPECT_EQ(second, r.second < 0 ? Variant("untouched") : point(r.second));
  }
}

TEST(PointListSpan, PointsAreNewDoubleArraysAndAnEmptyListFails) {
  Variant first, second;
  // Integers go in and doubles must come out, which shows that the points are built anew with
  // bounds 0..2 and not handed on with the list's element type.
  const Variant ints =
      MakeArray(VarType::kVariant, 0,
                {Variant(std::int32_t{1}), Variant(std::int32_t{2}), Variant(std::int32_t{3})});
  (void)PointListSpan(ints, first, second);
  EXPECT_EQ(first.At(0).type(), VarType::kDouble);
  EXPECT_EQ(first.LowerBound(), 0);
  EXPECT_EQ(first.UpperBound(), 2);

  EXPECT_THROW((void)PointListSpan(MakeCoordList({}), first, second), HostError);
  // Indexes count from 0 whatever the low bound says.
  EXPECT_THROW((void)PointListSpan(
                   MakeArray(VarType::kDouble, 1, {Variant(1.0), Variant(2.0), Variant(3.0)}),
                   first, second),
               HostError);
}

// Three blocks side by side: BOX (a closed 4 x 2 polyline) at (10, 10), BARS (the same with two
// inner bars) at (30, 10), TWIN (one bar drawn twice) at (50, 10).
class Button20Test : public testing::FormFixture {
 protected:
  // With its insertion point added, BOX covers x 10..14 and y 10..12, and BARS covers x 30..34
  // with bars at x 31 and 33. Along y = 11, intoBox starts inside BOX and leaves it once at x =
  // 14, throughBars meets x 30, 31, 33 and 34, and throughTwin meets x = 50 twice. The line at y =
  // -5 touches no block. Moving any of this changes the expected memo numbers and markers below.
  Button20Test() {
    const sim::SpaceId box = drawing().AddBlock("BOX");
    drawing().Add(box, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, true});
    const sim::SpaceId bars = drawing().AddBlock("BARS");
    drawing().Add(bars, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, true});
    drawing().Add(bars, sim::LineGeom{{1, 0, 0}, {1, 2, 0}});
    drawing().Add(bars, sim::LineGeom{{3, 0, 0}, {3, 2, 0}});
    const sim::SpaceId twin = drawing().AddBlock("TWIN");
    drawing().Add(twin, sim::LineGeom{{0, 0, 0}, {0, 2, 0}});
    drawing().Add(twin, sim::LineGeom{{0, 0, 0}, {0, 2, 0}});
    boxRef = HandleOf(drawing().Add(sim::kModelSpace, sim::InsertGeom{"BOX", {10, 10, 0}}));
    barsRef = HandleOf(drawing().Add(sim::kModelSpace, sim::InsertGeom{"BARS", {30, 10, 0}}));
    twinRef = HandleOf(drawing().Add(sim::kModelSpace, sim::InsertGeom{"TWIN", {50, 10, 0}}));
    intoBox = HandleOf(AddLine({12, 11, 0}, {20, 11, 0}));
    throughBars = HandleOf(AddLine({25, 11, 0}, {40, 11, 0}));
    throughTwin = HandleOf(AddLine({45, 11, 0}, {55, 11, 0}));
    missing = HandleOf(AddLine({0, -5, 0}, {5, -5, 0}));
    circle = HandleOf(drawing().Add(sim::kModelSpace, sim::CircleGeom{{0, 30, 0}, 1}));
  }
  // Radius 0.5 picks out the circles that Button20 draws. The circle added by the constructor has
  // radius 1, so it is not counted as a marker.
  [[nodiscard]] std::vector<Vec3> Markers() {
    std::vector<Vec3> out;
    for (const sim::CircleGeom& c : Live<sim::CircleGeom>()) {
      if (c.radius == 0.5) out.push_back(c.center);
    }
    return out;
  }

  // The entities a case picks, named by member.
 public:
  // These are public because PickCases() forms pointers to them from outside the class.
  sim::Handle boxRef = 0, barsRef = 0, twinRef = 0, intoBox = 0, throughBars = 0, throughTwin = 0,
              missing = 0, circle = 0;
};

// Handles exist only once a fixture has been constructed, whereas the table is shared by all
// cases. A case therefore names its entities by pointer to member, and the test resolves them
// against its own fixture.
struct PickCase {
  const char* name;
  sim::Handle Button20Test::*line;
  sim::Handle Button20Test::*block;  // null: Esc at the block prompt
  std::vector<std::string> memo;     // appended after "Memo1"
  std::vector<Vec3> markers;         // ordered by x
};
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

// These four lines come before the number that varies, which is the highest index of the
// coordinate list: three numbers per point, counted from 0. One point gives 2, two give 5 and four
// give 11; an empty list gives -1 and is followed by "error".
std::vector<std::string> Found(std::vector<std::string> tail) {
  std::vector<std::string> m = {"AcDbLine", "AcDbBlockReference", "true", "0"};
  m.insert(m.end(), tail.begin(), tail.end());
  return m;
}

// Being local to the function, the table is built at the first call and is thus ready whenever the
// suite's instantiation asks for it.
const std::vector<PickCase>& PickCases() {
  static const std::vector<PickCase> cases = {
      {"one point", &Button20Test::intoBox, &Button20Test::boxRef, Found({"2"}), {{14, 11, 0}}},
      {"four points",
       &Button20Test::throughBars,
       &Button20Test::barsRef,
       Found({"11"}),
       {{30, 11, 0}, {34, 11, 0}}},
      {"coincident points",
       &Button20Test::throughTwin,
       &Button20Test::twinRef,
       Found({"5"}),
       {{50, 11, 0}}},
      {"line misses the block",
       &Button20Test::missing,
       &Button20Test::boxRef,
       Found({"-1", "error"}),
       {}},
      {"second pick a line",
       &Button20Test::intoBox,
       &Button20Test::intoBox,
       {"AcDbLine", "AcDbLine"},
       {}},
      {"first pick a circle", &Button20Test::circle, nullptr, {"AcDbCircle"}, {}},
      {"Esc at the block prompt", &Button20Test::intoBox, nullptr, {"AcDbLine"}, {}},
  };
  return cases;
}

class Button20Picks : public Button20Test, public ::testing::WithParamInterface<PickCase> {};

TEST_P(Button20Picks, AppendWhatWasFoundAndMarkTheFarthestPoints) {
  const PickCase& c = GetParam();
  host.script().Push(sim::PickEntity{this->*c.line});
  // A case without a block still queues an answer, a cancel. For the circle case the memo ends
  // after the first name, as it does after Esc at the block prompt.
  if (c.block != nullptr) {
    host.script().Push(sim::PickEntity{this->*c.block});
  } else {
    host.script().Push(sim::Cancel{});
  }
  form.Button20Click();
  std::vector<std::string> expected = {"Memo1"};  // never cleared
  expected.insert(expected.end(), c.memo.begin(), c.memo.end());
  EXPECT_EQ(memo(), expected);
  // Sorting by x makes the comparison independent of the order in which the circles were drawn.
  // Four points still give two markers, at the outer x 30 and 34, and coincident points give one.
  std::vector<Vec3> markers = Markers();
  std::sort(markers.begin(), markers.end(), [](const Vec3& a, const Vec3& b) { return a.x < b.x; });
  EXPECT_EQ(markers, c.markers);
  EXPECT_TRUE(windowStates.empty());  // the picks are made without minimising
}

INSTANTIATE_TEST_SUITE_P(Drawings, Button20Picks, ::testing::ValuesIn(PickCases()),
                         CaseName<PickCase>);

TEST_F(Button20Test, PromptsInOrderAndCancelAtFirstWritesNothing) {
  host.script().Push(sim::Cancel{});
  form.Button20Click();
  EXPECT_EQ(memo(), (std::vector<std::string>{"Memo1"}));
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].text, "線分を選択");

  host.script().Push(sim::PickEntity{intoBox});
  host.script().Push(sim::PickEntity{boxRef});
  form.Button20Click();
  // Prompts add up over both clicks: one from the cancelled click and two from this one, so index
  // 2 is the block prompt.
  ASSERT_EQ(host.script().prompts().size(), 3u);
  EXPECT_EQ(host.script().prompts()[2].text, "ブロックを選択");
  // "Memo1" plus five lines: both entity names, "true", "0" and "2". The cancelled click added
  // none.
  EXPECT_EQ(memo().size(), 6u);  // the second click appended to the first
}

// The memo shows how far the click came: lines written before the refused call stay, and "error"
// follows them. A refused IntersectWith leaves no index numbers, whereas a refused AddCircle comes
// after "0" and "2".
struct RefusalCase {
  const char* member;
  std::vector<std::string> memo;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.member; }

class Button20Refusals : public Button20Test, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Button20Refusals, WriteError) {
  // The 1 refuses the first call of that member. For EntityName this is the line's own name, so
  // "error" is the sole line added.
  host.FailCall(GetParam().member, 1);
  host.script().Push(sim::PickEntity{intoBox});
  host.script().Push(sim::PickEntity{boxRef});
  form.Button20Click();
  EXPECT_EQ(memo(), GetParam().memo);
  EXPECT_TRUE(Markers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, Button20Refusals,
    ::testing::Values(
        RefusalCase{"IntersectWith", {"Memo1", "AcDbLine", "AcDbBlockReference", "true", "error"}},
        RefusalCase{"AddCircle",
                    {"Memo1", "AcDbLine", "AcDbBlockReference", "true", "0", "2", "error"}},
        RefusalCase{"EntityName", {"Memo1", "error"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return Sanitized(row.param.member); });

// No answers are queued, and the memo must not even get "error", unlike after a refused call.
TEST_F(Button20Test, WithoutHostWritesNothing) {
  host.config().running = false;
  form.Button20Click();
  EXPECT_EQ(memo(), (std::vector<std::string>{"Memo1"}));
}

}  // namespace
}  // namespace kestrel
