// Button22: the lines that cross a block's outline are counted and joined again; with Button21
// this is a round trip that gives every cut line back its exact former span.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/geometry/box_block.h"
#include "tests/support/form_fixture.h"
#include "tests/support/test_names.h"

namespace kestrel {
namespace {

using sim::Vec3;

// Equality is memberwise and without tolerance, layer included, so a join that is off in the last
// bit or lands on another layer fails the comparison.
struct Seg {
  Vec3 start, end;
  std::string layer = "0";
  friend bool operator==(const Seg&, const Seg&) = default;
};
void PrintTo(const Seg& s, std::ostream* os) {
  char buf[220];
  // Seventeen significant digits tell any two doubles apart, so a last-bit difference shows in the
  // failure message. Six numbers of at most 24 characters and 17 of punctuation make 161, which
  // leaves 58 for the layer name before snprintf cuts it.
  std::snprintf(buf, sizeof buf, "(%.17g, %.17g, %.17g)-(%.17g, %.17g, %.17g) on %s", s.start.x,
                s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, s.layer.c_str());
  *os << buf;
}

class JoinAcross : public testing::FormFixture {
 protected:
  // The 4 x 2 block BOX at (10, 10).
  sim::Handle InsertBox(double rotation = 0.0, Vec3 at = {10, 10, 0}) {
    return HandleOf(testing::InsertBox(drawing(), rotation, at));
  }
  void Draw(const std::vector<Seg>& lines) {
    for (const Seg& s : lines) AddLine(s.start, s.end, s.layer);
  }
  // The block reference and any leftover outline are passed over, since they are not lines. The
  // order is that of the live entities, and tests that compare whole vectors depend on it.
  [[nodiscard]] std::vector<Seg> Lines() {
    std::vector<Seg> out;
    for (const sim::Entity& e : LiveEntities()) {
      if (const auto* g = std::get_if<sim::LineGeom>(&e.geom))
        out.push_back({g->start, g->end, e.layer});
    }
    return out;
  }
};

struct RoundTrip {
  const char* name;
  double rotation;
  std::vector<Seg> lines;
  Vec3 at = {10, 10, 0};
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class CutThenJoin : public JoinAcross, public ::testing::WithParamInterface<RoundTrip> {};

// For example, (0, 11)-(20, 11) through the box at x 10..14 is cut into 0..10 and 14..20, and the
// join must give 0..20 again. Button22 counts pieces, not joins, so its memo line is twice the
// number of lines drawn.
TEST_P(CutThenJoin, GivesEveryLineItsExactSpanBack) {
  const sim::Handle block = InsertBox(GetParam().rotation, GetParam().at);
  Draw(GetParam().lines);
  host.script().Push(sim::PickEntity{block});
  form.Button21Click();
  // This has to hold before the join: a line that was never cut would come back unchanged and
  // prove nothing.
  ASSERT_EQ(Lines().size(), 2 * GetParam().lines.size());  // every line was split

  host.script().Push(sim::PickEntity{block});
  form.Button22Click();
  EXPECT_EQ(memo(), (std::vector<std::string>{std::to_string(2 * GetParam().lines.size())}));
  // Direction counts here as well: a line returned with its ends swapped would fail, unlike in
  // RandomRoundTrip.
  EXPECT_EQ(Lines(), GetParam().lines);  // bit-exact end points, in the order drawn
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
  EXPECT_EQ(host.liveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, CutThenJoin,
    ::testing::Values(
        RoundTrip{"axis parallel", 0.0, {{{0, 11, 0}, {20, 11, 0}}, {{12, 30, 0}, {12, -4, 0}}}},
        RoundTrip{"rotated by 30 degrees",
                  std::numbers::pi / 6,
                  {{{0, 11, 0}, {30, 11, 0}},
                   {{-3.25, 7.5, 0}, {29.125, 16.75, 0}},
                   {{11.5, 0.3, 0}, {11.7, 25.1, 0}}}},
        // Nearly horizontal: its pieces must not look bent.
        RoundTrip{"near horizontal", 0.0, {{{0, 0, 0}, {100, 5e-6, 0}}}, {40, -1, 0}},
        RoundTrip{"survey coordinates",
                  0.4,
                  {{{499990.125, 5600010.5, 0}, {500031.75, 5600013.25, 0}},
                   {{500011.5, 5599990.0625, 0}, {500012.0, 5600031.125, 0}}},
                  {500010, 5600010, 0}}),
    testing::CaseName<RoundTrip>);

// Random lines through one rotated block, cut and joined back, near the origin and at the
// coordinates of survey drawings: every line must come back with its exact end points.
struct Offset {
  const char* name;
  double x, y;
};
void PrintTo(const Offset& o, std::ostream* os) { *os << o.name; }

class RandomRoundTrip : public JoinAcross, public ::testing::WithParamInterface<Offset> {};

TEST_P(RandomRoundTrip, RestoresEveryLine) {
  constexpr int kLines = 40;
  const Vec3 at{GetParam().x + 10, GetParam().y + 10, 0};
  const sim::Handle block = InsertBox(0.7, at);
  // The fixed seed and the generator's standardised sequence give the same draws on every run.
  std::mt19937 random(20261218);
  const auto uniform = [&](double lo, double hi) {
    // The generator yields 32-bit values, so dividing by 2^32 = 4294967296 gives a fraction from 0
    // up to but not including 1. The standard distributions are avoided because their results may
    // differ between libraries.
    return lo + (hi - lo) * (static_cast<double>(random()) / 4294967296.0);
  };
  std::vector<Seg> drawn;
  for (int i = 0; i < kLines; ++i) {
    // Through a point well inside the 4 x 2 box, both ends far outside it.
    const double u = uniform(0.5, 3.5), v = uniform(0.3, 1.7), angle = uniform(0, std::numbers::pi);
    // (u, v) is a point in the block's own axes, turned by 0.7 and moved to the insertion point.
    // The angle must equal the one given to InsertBox, or the point may fall outside the box.
    const double px = at.x + u * std::cos(0.7) - v * std::sin(0.7);
    const double py = at.y + u * std::sin(0.7) + v * std::cos(0.7);
    // The box's diagonal is sqrt(16 + 4), about 4.47, so going at least 5 either way from an inner
    // point ends outside it at every angle.
    const double back = uniform(5, 200), ahead = uniform(5, 200);
    drawn.push_back({{px - back * std::cos(angle), py - back * std::sin(angle), 0},
                     {px + ahead * std::cos(angle), py + ahead * std::sin(angle), 0}});
  }
  Draw(drawn);
  host.script().Push(sim::PickEntity{block});
  form.Button21Click();
  host.script().Push(sim::PickEntity{block});
  form.Button22Click();

  const std::vector<Seg> after = Lines();
  int lost = 0;
  for (const Seg& s : drawn) {
    // Either direction is accepted, as long as the end points themselves are exact.
    const Seg reversed{s.end, s.start, s.layer};
    if (std::find(after.begin(), after.end(), s) == after.end() &&
        std::find(after.begin(), after.end(), reversed) == after.end()) {
      ++lost;
    }
  }
  EXPECT_EQ(lost, 0) << "of " << kLines << " lines not restored";
  // Finding every drawn line is not enough, because a piece left over beside the restored lines
  // would show up only in this count.
  EXPECT_EQ(after.size(), drawn.size());
  EXPECT_TRUE(Live<sim::PolylineGeom>().empty());
}

// The farther from the origin, the coarser the doubles: neighbouring values lie about 9.3e-10
// apart at 5.6e6 and about 1.9e-9 apart at 1e7. Computed cut points are rounded accordingly, yet
// the outer ends must come back unchanged.
INSTANTIATE_TEST_SUITE_P(Offsets, RandomRoundTrip,
                         ::testing::Values(Offset{"origin", 0, 0}, Offset{"at 1e5", 1e5, 1e5},
                                           Offset{"survey", 5e5, 5.6e6},
                                           Offset{"at 1e7", 1e7, 1e7}),
                         testing::CaseName<Offset>);

struct AcrossCase {
  const char* name;
  std::vector<Seg> before;
  std::vector<std::string> memo;
  std::vector<Seg> after;
};
void PrintTo(const AcrossCase& c, std::ostream* os) { *os << c.name; }

class Button22Table : public JoinAcross, public ::testing::WithParamInterface<AcrossCase> {};

// The memo holds the count line alone, so what the form showed before the click is gone, in
// contrast to Button20, which appends.
TEST_P(Button22Table, CountsAndJoinsTheLinesAtTheBlock) {
  const sim::Handle block = InsertBox();
  Draw(GetParam().before);
  host.script().Push(sim::PickEntity{block});
  form.Button22Click();
  EXPECT_EQ(memo(), GetParam().memo);
  EXPECT_EQ(Lines(), GetParam().after);
  ExpectMinimisedAndRestored();
  ASSERT_EQ(host.script().prompts().size(), 1u);
  EXPECT_EQ(host.script().prompts()[0].text, "ブロックを選択");
}

// The gap from x 10 to 14 is the width of the box at y = 11, so each piece ends on the outline.
const std::vector<Seg> kPieces = {{{0, 11, 0}, {10, 11, 0}}, {{14, 11, 0}, {20, 11, 0}}};

// The memo counts lines at the block whether or not they join: the crossing pair and the pair on
// two layers both give 2 and stay as they were. In the last case 11..12 and 12.5..13 become
// 11..13, while the line at 30..40, though collinear, is away from the block and is neither
// counted nor joined.
INSTANTIATE_TEST_SUITE_P(
    Drawings, Button22Table,
    ::testing::Values(
        AcrossCase{"cut pieces joined", kPieces, {"2"}, {{{0, 11, 0}, {20, 11, 0}}}},
        AcrossCase{"crossing but not collinear",
                   {{{0, 11, 0}, {20, 11, 0}}, {{12, 0, 0}, {12, 20, 0}}},
                   {"2"},
                   {{{0, 11, 0}, {20, 11, 0}}, {{12, 0, 0}, {12, 20, 0}}}},
        AcrossCase{"collinear on different layers",
                   {{{0, 11, 0}, {10, 11, 0}, "A"}, {{14, 11, 0}, {20, 11, 0}, "B"}},
                   {"2"},
                   {{{0, 11, 0}, {10, 11, 0}, "A"}, {{14, 11, 0}, {20, 11, 0}, "B"}}},
        AcrossCase{
            "no line at the block", {{{0, 0, 0}, {5, 0, 0}}}, {"0"}, {{{0, 0, 0}, {5, 0, 0}}}},
        AcrossCase{
            "lines inside take part",
            {{{11, 11, 0}, {12, 11, 0}}, {{12.5, 11, 0}, {13, 11, 0}}, {{30, 11, 0}, {40, 11, 0}}},
            {"2"},
            {{{11, 11, 0}, {13, 11, 0}}, {{30, 11, 0}, {40, 11, 0}}}}),
    testing::CaseName<AcrossCase>);

TEST_F(JoinAcross, Button22EndsQuietlyWithoutABlock) {
  InsertBox();
  Draw(kPieces);
  // Draw has just added the pieces, so the last member of model space is a line and not the block
  // reference.
  const sim::Handle line = HandleOf(drawing().space(sim::kModelSpace).members.back());
  struct Row {
    const char* name;
    sim::Answer answer;
  };
  const Row rows[] = {{"cancelled", sim::Cancel{}}, {"a line picked", sim::PickEntity{line}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Cleared for each row so that the window check sees this click alone.
    windowStates.clear();
    // The old line must vanish even when no block is picked, and no count replaces it.
    form.Memo1.Add("old");
    host.script().Push(r.answer);
    form.Button22Click();
    EXPECT_TRUE(memo().empty());
    EXPECT_EQ(Lines(), kPieces);
    ExpectMinimisedAndRestored();
  }
}

// The count is written before any pair is compared, so it outlasts the failure. No error line
// joins it, both pieces keep their ends, and the window is still restored.
TEST_F(JoinAcross, Button22FailureKeepsTheCountLine) {
  const sim::Handle block = InsertBox();
  Draw(kPieces);
  host.FailCall("Linetype", 1);  // the property comparison of the first pair
  host.script().Push(sim::PickEntity{block});
  form.Button22Click();
  EXPECT_EQ(memo(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Lines(), kPieces);
  ExpectMinimisedAndRestored();
}

}  // namespace
}  // namespace kestrel
