// Joining collinear lines: the collinearity test, the farthest pair, and the two joiners (the
// routine that compares properties, Button19 that does not) over one table of drawings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/join_lines.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel {
namespace {

using testing::CaseName;

using sim::Vec3;

// A line as the tests compare it: its position in the drawing and its end points, bit-exact.
struct Seg {
  int position = -1;  // index of the piece it was made from
  Vec3 start, end;
  friend bool operator==(const Seg&, const Seg&) = default;
};
void PrintTo(const Seg& s, std::ostream* os) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "#%d (%.17g, %.17g, %.17g)-(%.17g, %.17g, %.17g)", s.position,
                s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z);
  *os << buf;
}

TEST(SegmentsJoinable, DecidesByTheInfiniteLineThroughTheLongerPiece) {
  struct Row {
    const char* name;
    Vec3 a1, a2, b1, b2;
    bool joinable;
  };
  const Row rows[] = {
      {"touching", {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}, true},
      {"gap", {0, 0, 0}, {2, 0, 0}, {7, 0, 0}, {9, 0, 0}, true},
      {"opposite direction", {0, 0, 0}, {10, 0, 0}, {8, 0, 0}, {2, 0, 0}, true},
      {"parallel 1e-8 off", {0, 0, 0}, {5, 0, 0}, {6, 1e-8, 0}, {9, 1e-8, 0}, false},
      {"parallel 1e-10 off", {0, 0, 0}, {5, 0, 0}, {6, 1e-10, 0}, {9, 1e-10, 0}, true},
      {"exactly the tolerance off", {0, 0, 0}, {5, 0, 0}, {6, 1e-9, 0}, {9, 1e-9, 0}, true},
      {"second end off only", {0, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 1e-8, 0}, false},
      {"crossing at an angle", {0, 0, 0}, {10, 0, 0}, {5, -5, 0}, {5, 5, 0}, false},
      {"diagonal collinear", {0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {-4, -4, 0}, true},
      {"z plays no part", {0, 0, 0}, {5, 0, 0}, {6, 0, 7}, {9, 0, -3}, true},
      // Pieces of one straight line join whatever its direction: no snapping to the axes.
      {"near-vertical collinear",
       {0, 0, 0},
       {0.000005, 100, 0},
       {0.00001, 200, 0},
       {0.000015, 300, 0},
       true},
      {"near-horizontal collinear",
       {0, 0, 0},
       {40, 2e-6, 0},
       {44, 2.2e-6, 0},
       {100, 5e-6, 0},
       true},
      {"near-horizontal bent by 1e-8",
       {0, 0, 0},
       {40, 2e-6, 0},
       {44, 2.2e-6, 0},
       {100, 5.01e-6, 0},
       false},
      // Measured from the longer piece, so the order of the two does not matter.
      {"short first piece", {0, 0, 0}, {1, 0, 0}, {2, 1e-10, 0}, {1000, 1e-9, 0}, true},
      // At survey coordinates the tolerance grows with the rounding the coordinates carry ...
      {"survey coordinates, cut points rounded",
       {500000.125, 5600000.25, 0},
       {500010.12500000006, 5600003.2500000009, 0},
       {500014.125, 5600004.4500000002, 0},
       {500040.125, 5600012.25, 0},
       true},
      // ... but not so far that lines a millimetre apart join.
      {"survey coordinates, 1e-3 apart",
       {500000.125, 5600000.25, 0},
       {500010.125, 5600003.25, 0},
       {500014.125, 5600004.451, 0},
       {500040.125, 5600012.251, 0},
       false},
      // A line of no length has no direction: joined with nothing, not even itself.
      {"zero length first", {3, 3, 0}, {3, 3, 0}, {3, 0, 0}, {3, 9, 0}, false},
      {"zero length second", {3, 0, 0}, {3, 9, 0}, {3, 3, 0}, {3, 3, 5}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(
        SegmentsJoinable(MakePoint3(r.a1.x, r.a1.y, r.a1.z), MakePoint3(r.a2.x, r.a2.y, r.a2.z),
                         MakePoint3(r.b1.x, r.b1.y, r.b1.z), MakePoint3(r.b2.x, r.b2.y, r.b2.z),
                         kJoinTolerance),
        r.joinable);
  }
}

TEST(SegmentsJoinable, SecondLineNeedsWholePoints) {
  const Variant flat = MakeCoordList({6, 0});
  EXPECT_THROW((void)SegmentsJoinable(MakePoint3(0, 0, 0), MakePoint3(5, 0, 0), flat,
                                      MakePoint3(9, 0, 0), kJoinTolerance),
               HostError);
}

TEST(FarthestPair, PicksTheFirstOfTheFarthestPairsWholePointsIncluded) {
  struct Row {
    const char* name;
    Vec3 p[4];
    double distance;
    int a, b;  // indexes of the expected pair; -1: outputs untouched
  };
  const Row rows[] = {
      {"outer ends of a chain", {{0, 0, 1}, {5, 0, 2}, {5, 0, 3}, {10, 0, 4}}, 10, 0, 3},
      {"from the second line", {{4, 0, 0}, {5, 0, 0}, {0, 0, 0}, {9, 0, 0}}, 9, 2, 3},
      {"tie keeps the earlier pair", {{0, 0, 0}, {4, 0, 0}, {0, 0, 5}, {2, 0, 0}}, 4, 0, 1},
      {"z ignored", {{0, 0, 0}, {0, 0, 50}, {3, 4, 0}, {0, 0, -9}}, 5, 0, 2},
      {"all coincide", {{2, 3, 0}, {2, 3, 0}, {2, 3, 1}, {2, 3, 0}}, 0, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Variant pts[4];
    for (int k = 0; k < 4; ++k) pts[k] = MakePoint3(r.p[k].x, r.p[k].y, r.p[k].z);
    Variant a("untouched");
    Variant b("untouched");
    EXPECT_DOUBLE_EQ(FarthestPair(pts[0], pts[1], pts[2], pts[3], a, b), r.distance);
    if (r.a < 0) {
      EXPECT_EQ(a, Variant("untouched"));
      EXPECT_EQ(b, Variant("untouched"));
    } else {
      EXPECT_EQ(a, pts[r.a]);
      EXPECT_EQ(b, pts[r.b]);
    }
  }
}

struct Piece {
  Vec3 start, end;
  std::string layer = "0";
  std::string linetype = "ByLayer";
  int color = 256;
};

struct JoinCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<Seg> joined;  // live lines afterwards, in drawing order
  std::optional<std::vector<Seg>> button =
      std::nullopt;  // Button19, where it differs (no property test)
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

const std::vector<JoinCase>& JoinCases() {
  static const std::vector<JoinCase> cases = {
      {"touching", {{{0, 0, 0}, {5, 0, 0}}, {{5, 0, 0}, {10, 0, 0}}}, {{1, {0, 0, 0}, {10, 0, 0}}}},
      {"gap", {{{0, 0, 0}, {2, 0, 0}}, {{7, 0, 0}, {9, 0, 0}}}, {{1, {0, 0, 0}, {9, 0, 0}}}},
      {"opposite direction overlap",
       {{{0, 0, 0}, {10, 0, 0}}, {{8, 0, 0}, {2, 0, 0}}},
       {{1, {0, 0, 0}, {10, 0, 0}}}},
      {"parallel 1e-8 apart",
       {{{0, 0, 0}, {5, 0, 0}}, {{6, 1e-8, 0}, {9, 1e-8, 0}}},
       {{0, {0, 0, 0}, {5, 0, 0}}, {1, {6, 1e-8, 0}, {9, 1e-8, 0}}}},
      {"parallel 1e-10 apart",
       {{{0, 0, 0}, {5, 0, 0}}, {{6, 1e-10, 0}, {9, 1e-10, 0}}},
       {{1, {0, 0, 0}, {9, 1e-10, 0}}}},
      {"three pieces survive at position 2",
       {{{0, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, {6, 0, 0}}, {{6, 0, 0}, {9, 0, 0}}},
       {{2, {0, 0, 0}, {9, 0, 0}}}},
      {"crossing line left alone",
       {{{0, 0, 0}, {5, 0, 0}}, {{3, -2, 0}, {3, 2, 0}}, {{5, 0, 0}, {10, 0, 0}}},
       {{1, {3, -2, 0}, {3, 2, 0}}, {2, {0, 0, 0}, {10, 0, 0}}}},
      {"near-vertical pair joined",
       {{{0, 0, 0}, {0.000005, 100, 0}}, {{0.00001, 200, 0}, {0.000015, 300, 0}}},
       {{1, {0, 0, 0}, {0.000015, 300, 0}}}},
      {"different layers",
       {{{0, 0, 0}, {5, 0, 0}, "A"}, {{5, 0, 0}, {10, 0, 0}, "B"}},
       {{0, {0, 0, 0}, {5, 0, 0}}, {1, {5, 0, 0}, {10, 0, 0}}},
       std::vector<Seg>{{1, {0, 0, 0}, {10, 0, 0}}}},
      {"different line types",
       {{{0, 0, 0}, {5, 0, 0}, "0", "DASHED"}, {{5, 0, 0}, {10, 0, 0}, "0", "dashed"}},
       {{0, {0, 0, 0}, {5, 0, 0}}, {1, {5, 0, 0}, {10, 0, 0}}},
       std::vector<Seg>{{1, {0, 0, 0}, {10, 0, 0}}}},
      {"different colours",
       {{{0, 0, 0}, {5, 0, 0}, "0", "ByLayer", 1}, {{5, 0, 0}, {10, 0, 0}, "0", "ByLayer", 2}},
       {{0, {0, 0, 0}, {5, 0, 0}}, {1, {5, 0, 0}, {10, 0, 0}}},
       std::vector<Seg>{{1, {0, 0, 0}, {10, 0, 0}}}},
      {"one line", {{{0, 0, 0}, {5, 0, 0}}}, {{0, {0, 0, 0}, {5, 0, 0}}}},
      // Lines of no length in plan are joined to nothing, and nothing of the earlier join at
      // positions 0 and 1 is carried over to them.
      {"coincident pair after a join",
       {{{0, 0, 0}, {5, 0, 0}},
        {{5, 0, 0}, {10, 0, 0}},
        {{20, 20, 1}, {20, 20, 1}},
        {{20, 20, 2}, {20, 20, 3}}},
       {{1, {0, 0, 0}, {10, 0, 0}}, {2, {20, 20, 1}, {20, 20, 1}}, {3, {20, 20, 2}, {20, 20, 3}}}},
      {"zero length on a vertical line",
       {{{3, 3, 0}, {3, 3, 0}}, {{3, 0, 0}, {3, 9, 0}}},
       {{0, {3, 3, 0}, {3, 3, 0}}, {1, {3, 0, 0}, {3, 9, 0}}}},
  };
  return cases;
}

class JoinTable : public testing::FormFixture, public ::testing::WithParamInterface<JoinCase> {
 protected:
  void SetUp() override {
    for (const Piece& p : GetParam().pieces) {
      const sim::EntityId id = AddLine(p.start, p.end, p.layer);
      drawing().props(id).linetype = p.linetype;
      drawing().props(id).color = p.color;
      ids.push_back(id);
      handles.push_back(HandleOf(id));
    }
  }
  [[nodiscard]] std::vector<Seg> LiveLines() {
    std::vector<Seg> out;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const sim::Entity& e = drawing().entity(ids[k]);
      if (e.erased) continue;
      const auto& g = std::get<sim::LineGeom>(e.geom);
      out.push_back({static_cast<int>(k), g.start, g.end});
    }
    return out;
  }

  std::vector<sim::EntityId> ids;
  std::vector<sim::Handle> handles;
};

TEST_P(JoinTable, JoinCollinearLinesComparesProperties) {
  {
    const HostSelectionSet set = Document().ActiveSelectionSet();
    set.Clear();
    host.script().Push(sim::SelectEntities{handles});
    set.SelectOnScreen();
    JoinCollinearLines(set);
  }
  EXPECT_EQ(LiveLines(), GetParam().joined);
  EXPECT_EQ(host.liveObjects(), 0);
}

TEST_P(JoinTable, Button19JoinsWhateverTheProperties) {
  host.script().Push(sim::SelectEntities{handles});
  form.Button19Click();
  EXPECT_EQ(LiveLines(), GetParam().button.value_or(GetParam().joined));
  EXPECT_TRUE(memo().empty());
  EXPECT_TRUE(windowStates.empty());  // the selection is made without minimising
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].kind, sim::PromptKind::kSelection);
}

INSTANTIATE_TEST_SUITE_P(Drawings, JoinTable, ::testing::ValuesIn(JoinCases()), CaseName<JoinCase>);

class JoinLines : public testing::FormFixture {
 protected:
  [[nodiscard]] HostSelectionSet FilledSet(const std::vector<sim::Handle>& hs) {
    HostSelectionSet set = Document().ActiveSelectionSet();
    set.Clear();
    host.script().Push(sim::SelectEntities{hs});
    set.SelectOnScreen();
    return set;
  }
};

TEST_F(JoinLines, OneJoinCostsTheseHostCalls) {
  struct Row {
    const char* name;
    Vec3 a1, a2, b1, b2;  // the line at position 0, then the survivor at 1
    int starts, ends;     // StartPoint and EndPoint calls: each line's read, then the writes
    Vec3 start, end;      // the survivor afterwards
    double endY;          // its end's y, whose sign the bits keep
  };
  // clang-format off
  const Row rows[] = {
      // An end the survivor holds already, as it read it, is not written again.
      {"the survivor keeps its end", {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}, 3, 2,
       {0, 0, 0}, {10, 0, 0}, 0.0},
      {"the survivor keeps its start", {0, 0, 0}, {12, 0, 0}, {0, 0, 0}, {5, 0, 0}, 2, 3,
       {0, 0, 0}, {12, 0, 0}, 0.0},
      {"both ends new", {0, 0, 0}, {10, 0, 0}, {2, 0, 0}, {8, 0, 0}, 3, 3,
       {0, 0, 0}, {10, 0, 0}, 0.0},
      // Over the other line: it holds both, and one is written all the same.
      {"the survivor holds both ends", {2, 0, 0}, {8, 0, 0}, {0, 0, 0}, {10, 0, 0}, 2, 3,
       {0, 0, 0}, {10, 0, 0}, 0.0},
      // -0.0 equals 0.0 but is another point's bits: the end is written.
      {"an end equal in value only", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {10, -0.0, 0}, 3, 3,
       {0, 0, 0}, {10, 0, 0}, 0.0},
      {"an end of the same bits", {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, -0.0, 0}, 3, 2,
       {0, 0, 0}, {10, -0.0, 0}, -0.0},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto a = AddLine(r.a1, r.a2);
    const auto b = AddLine(r.b1, r.b2);
    const HostSelectionSet set = FilledSet({HandleOf(a), HandleOf(b)});
    host.ResetCalls();
    EXPECT_EQ(JoinCollinearLines(set), 1);
    const auto& c = host.calls();
    EXPECT_EQ(c.at("StartPoint"), r.starts);
    EXPECT_EQ(c.at("EndPoint"), r.ends);
    EXPECT_EQ(c.at("Layer"), 2);
    EXPECT_EQ(c.at("Linetype"), 2);
    EXPECT_EQ(c.at("Color"), 2);
    EXPECT_EQ(c.at("Update"), 1);
    EXPECT_EQ(c.at("Delete"), 1);
    // Both members in one round trip of the set's enumerator.
    EXPECT_EQ(c.at("_NewEnum"), 1);
    EXPECT_EQ(c.at("Next"), 1);
    EXPECT_EQ(c.count("Count") + c.count("Item"), 0u);
    EXPECT_TRUE(drawing().entity(a).erased);
    const auto& g = std::get<sim::LineGeom>(drawing().entity(b).geom);
    EXPECT_EQ(g.start, r.start);
    EXPECT_EQ(g.end, r.end);
    EXPECT_EQ(std::signbit(g.end.y), std::signbit(r.endY));
    drawing().Erase(b);
  }
}

TEST_F(JoinLines, MemberThatIsNoLineFailsAndKeepsEarlierJoins) {
  const auto a = AddLine({0, 0, 0}, {5, 0, 0});
  const auto b = AddLine({5, 0, 0}, {10, 0, 0});
  const auto circle = drawing().Add(sim::kModelSpace, sim::CircleGeom{{20, 0, 0}, 1});
  const auto c = AddLine({10, 0, 0}, {12, 0, 0});
  const HostSelectionSet set = FilledSet({HandleOf(a), HandleOf(b), HandleOf(circle), HandleOf(c)});
  EXPECT_THROW(JoinCollinearLines(set), HostError);
  EXPECT_TRUE(drawing().entity(a).erased);
  const auto& g = std::get<sim::LineGeom>(drawing().entity(b).geom);
  EXPECT_EQ(g.start, (Vec3{0, 0, 0}));
  EXPECT_EQ(g.end, (Vec3{10, 0, 0}));
  EXPECT_FALSE(drawing().entity(c).erased);
}

TEST_F(JoinLines, Button19RereadsTheCountButKeepsItsRounds) {
  // A failure in the middle ends the click silently; the join before it stays.
  const auto a = AddLine({0, 0, 0}, {5, 0, 0});
  const auto b = AddLine({5, 0, 0}, {10, 0, 0});
  const auto c = AddLine({10, 0, 0}, {15, 0, 0});
  host.script().Push(sim::SelectEntities{{HandleOf(a), HandleOf(b), HandleOf(c)}});
  host.FailCall("Update", 2);
  form.Button19Click();
  EXPECT_TRUE(drawing().entity(a).erased);
  EXPECT_FALSE(drawing().entity(b).erased);
  EXPECT_FALSE(drawing().entity(c).erased);
  EXPECT_TRUE(memo().empty());
  // Count: once before the rounds and once before each of the two inner loops.
  EXPECT_EQ(host.calls().at("Count"), 3);
}

TEST_F(JoinLines, Button19WithoutHostTouchesNothing) {
  host.config().running = false;
  form.Memo1.Add("old");
  form.Button19Click();
  EXPECT_TRUE(memo().empty());
  EXPECT_TRUE(host.script().prompts().empty());
}

}  // namespace
}  // namespace kestrel
