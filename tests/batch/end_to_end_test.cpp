// kestrel-batch from the file to the file: the drawing it writes is the one a person gets by
// clicking the button at each block in turn, other readers see it so, and nothing else is touched.

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/batch/batch_fixture.h"
#include "tests/support/dxf_listing.h"

namespace kestrel::batch::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// A fresh plan file stands ready for each test, beside two records taken before the program runs:
// the file's text, to show later that it was not changed, and its references, whose handles name
// the blocks to click. The tests run the program on that file in this process and compare what it
// writes with a replay of clicks, with the geometry they work out themselves, or with the
// summary's exact words.
class BatchRun : public TempDirTest {
 protected:
  void SetUp() override {
    // The base comes first because the plan is written into its folder.
    TempDirTest::SetUp();
    plan_ = dir_ / "plan.dxf";
    WritePlan(plan_);
    planText_ = ReadText(plan_);
    // Read back from the file and not taken from the drawing in memory, so that the handles are
    // those a click in the replay must name.
    refs_ = ReferencesIn(plan_);
    // Positions 0 to 4 are written into the cases and tests below. With another count they would
    // mean other blocks, so a mismatch ends the test here, before its body runs.
    ASSERT_EQ(refs_.size(), 5u);
  }

  // The handles of the references at these positions in drawing order.
  [[nodiscard]] std::vector<std::string> Handles(const std::vector<int>& positions) const {
    std::vector<std::string> handles;
    handles.reserve(positions.size());
    // A position past the last reference throws instead of reading beyond the list.
    for (const int i : positions) handles.push_back(refs_.at(static_cast<std::size_t>(i)).handle);
    return handles;
  }

  fs::path plan_;
  std::string planText_;
  std::vector<Reference> refs_;
};

// One choice of references, told twice: as the options given to the batch, and as the positions a
// person would have to click for the same result.
struct FilterCase {
  const char* name;
  std::vector<std::string> filter;
  std::vector<int> used;  // the references a person would click, by position
};

// The fixture is already a test class, so the parameter comes in through the interface alone.
// SetUp runs for each case, and no case sees files of another.
class BatchFilters : public BatchRun, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(BatchFilters, CutAtEveryBlockIsButton21ClickedAtEachInTurn) {
  const FilterCase& c = GetParam();
  // The plain cut: the button leaves no marks.
  std::vector<std::string> args{"cut", plan_.string(), "-o", Path("batch.dxf"), "--no-marks"};
  // The filter goes after the fixed options; an empty one means every reference.
  args.insert(args.end(), c.filter.begin(), c.filter.end());
  const Outcome run = Batch(args);
  ASSERT_EQ(run.code, 0) << run.err;
  // No terminal is passed to Batch, so there is no progress bar either.
  EXPECT_EQ(run.err, "");
  // Clicking at a block without a visible outline changes nothing, as the batch skips it.
  EXPECT_EQ(ReadText(Path("batch.dxf")),
            ClickedAtEach("Button21", plan_, Handles(c.used), Path("clicked.dxf")));
  EXPECT_EQ(ReadText(plan_), planText_) << "the input is never written";
}

TEST_P(BatchFilters, JoinAtEveryBlockIsButton22ClickedAtEachInTurn) {
  const FilterCase& c = GetParam();
  // This cut takes no filter, so lines are split at every BOX and the filter of the case decides
  // only where they are joined again. The clicks use handles read from the plan, which works only
  // as long as the cut keeps the handles of the references.
  ASSERT_EQ(Batch({"cut", plan_.string(), "-o", Path("cut.dxf")}).code, 0);
  std::vector<std::string> args{"join", Path("cut.dxf"), "-o", Path("batch.dxf"), "--join-any"};
  args.insert(args.end(), c.filter.begin(), c.filter.end());
  const Outcome run = Batch(args);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadText(Path("batch.dxf")),
            ClickedAtEach("Button22", Path("cut.dxf"), Handles(c.used), Path("clicked.dxf")));
}

// Names are matched without regard to case, as box and group show, while names and layers must
// both fit: GHOST,BOX on layer 0 leaves BOX at 1 and GHOST at 2, but not the BOX references on
// SYMBOLS. Asking for box does not choose GROUP at 3, though it holds a BOX. The last case chooses
// nothing, and the run must still succeed and write what a replay without clicks writes.
INSTANTIATE_TEST_SUITE_P(
    Filters, BatchFilters,
    ::testing::Values(
        FilterCase{"every block", {}, {0, 1, 2, 3, 4}},
        FilterCase{"one block by name", {"--blocks", "box"}, {0, 1, 4}},
        FilterCase{"references on one layer", {"--layers=SYMBOLS"}, {0, 4}},
        FilterCase{"names and layers together", {"--blocks", "GHOST,BOX", "--layers", "0"}, {1, 2}},
        FilterCase{
            "a block with no reference", {"--blocks", "group,BOX", "--layers", "WIRES"}, {}}),
    kestrel::testing::CaseName<FilterCase>);

// The four corners of a BOX reference's outline in the drawing.
std::array<sim::Vec2, 4> BoxOutline(const sim::InsertGeom& g) {
  std::array<sim::Vec2, 4> corners{};
  // Counterclockwise from the insertion point; Depth relies on this direction.
  const std::array<sim::Vec2, 4> frame{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}};
  for (std::size_t k = 0; k < 4; ++k) {
    // Scale first, then turn, then move; another order gives another outline. For the reference at
    // (30,10), x1.5 and 30 degrees, the corner (2,0) becomes (3,0) and lands at about (32.6,
    // 11.5).
    const double x = frame[k].x * g.sx(), y = frame[k].y * g.sy();
    corners[k] = {g.at.x + x * std::cos(g.rotation()) - y * std::sin(g.rotation()),
                  g.at.y + x * std::sin(g.rotation()) + y * std::cos(g.rotation())};
  }
  return corners;
}

// How far inside the outline a point lies: positive inside, negative outside.
double Depth(const std::array<sim::Vec2, 4>& ring, sim::Vec2 p) {
  // Starts above every distance, so that the first edge sets it.
  double depth = INFINITY;
  for (std::size_t k = 0; k < 4; ++k) {
    const sim::Vec2 a = ring[k], b = ring[(k + 1) % 4];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // The cross product over the edge's length is the signed distance from the edge's line,
    // positive on its left, which is the inner side of a counterclockwise ring. The smallest of
    // the four decides, which holds for convex outlines only. In the box (10,10)-(12,11) the point
    // (11,10.5) has 0.5, 1, 0.5 and 1, so 0.5; the point (5,10.5) has -5 from the left edge.
    depth = std::min(depth, ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len);
  }
  return depth;
}

TEST_F(BatchRun, NoLineRunsIntoABlockAfterTheCutAndOtherReadersSeeTheSame) {
  const Outcome run = Batch({"cut", plan_.string(), "-o", Path("out.dxf")});
  ASSERT_EQ(run.code, 0) << run.err;
  sim::Drawing back;
  const sim::DxfReport report = sim::ReadDxf(Path("out.dxf"), back);
  EXPECT_THAT(report.warnings, ::testing::IsEmpty());

  // Every line either stays out of each BOX outline or lies wholly inside it.
  constexpr double kOnTheEdge = 1e-9;
  int lines = 0;
  for (const sim::EntityId id : back.space(sim::kModelSpace).members) {
    const auto* line = std::get_if<sim::LineGeom>(&back.entity(id).geom);
    if (line == nullptr || back.entity(id).erased) continue;
    ++lines;
    for (const Reference& ref : refs_) {
      // GROUP shows its box only through a nested reference, where the batch does not cut, so the
      // long line still runs through it.
      if (ref.insert.block != "BOX") continue;
      const auto ring = BoxOutline(ref.insert);
      bool inside = false, outside = false;
      // The 63 samples leave out both end points. A crossing shorter than a sixty-fourth of the
      // line can fall between two of them.
      for (int step = 1; step < 64; ++step) {
        const double t = step / 64.0;
        const double d = Depth(ring, {line->start.x + t * (line->end.x - line->start.x),
                                      line->start.y + t * (line->end.y - line->start.y)});
        // A cut piece ends on the outline, where rounding may put a point on either side; within
        // the tolerance a sample counts as neither.
        inside = inside || d > kOnTheEdge;
        outside = outside || d < -kOnTheEdge;
      }
      EXPECT_FALSE(inside && outside) << "a line from (" << line->start.x << ", " << line->start.y
                                      << ") crosses the block at " << ref.handle;
    }
  }
  // The long line is split at three boxes into 4 pieces, the upright one at x = 91 into 2, and the
  // other four lines stay single: 4 + 2 + 4 = 10.
  EXPECT_EQ(lines, 10) << "six lines, four of them split in two";

  const char* python = KESTREL_EZDXF_PYTHON;
  // This comes last because a skip leaves the test, and the checks above need no Python.
  if (std::string_view(python).empty()) GTEST_SKIP() << "no Python with ezdxf to read the file";
  EXPECT_EQ(sim::testing::Difference(
                sim::testing::TheirListing(python, KESTREL_LIST_ENTITIES, Path("out.dxf")),
                sim::testing::OurListing(back, report)),
            "");
}

TEST_F(BatchRun, SummaryCountsWhatWasDoneAndWhySomeBlocksWereNot) {
  const Outcome cut = Batch({"cut", plan_.string(), "-o", Path("cut.dxf"), "--json"});
  ASSERT_EQ(cut.code, 0) << cut.err;
  const Json j = Json::parse(cut.out);
  EXPECT_EQ(j["task"], "cut");
  EXPECT_EQ(j["references"], 5);
  EXPECT_EQ(j["used"], 3);
  // A line counts once for each reference that cuts it: the long line at three boxes, the upright
  // one at the big box, and the two with one end inside the first box make 6. Only the first four
  // of these leave a piece on both sides.
  EXPECT_EQ(j["lines"], Json::parse(R"({"cut": 6, "split": 4, "joined": 0})"));
  // The handles are spliced in from the plan as read, not written out here.
  EXPECT_EQ(j["skipped"], Json::parse(R"([
      {"handle": ")" + refs_[2].handle +
                                      R"(", "block": "GHOST", "layer": "0",
       "reason": "no visible outline"},
      {"handle": ")" + refs_[3].handle +
                                      R"(", "block": "GROUP", "layer": "0",
       "reason": "nested only"}])"));
  EXPECT_EQ(j["written"], true);
  EXPECT_EQ(j["output"], Path("cut.dxf"));
  EXPECT_GT(j["hostCalls"], 0);
  EXPECT_EQ(j["warnings"], Json::array());

  // Joining back across the same blocks makes one line of every split one again.
  const Outcome join = Batch({"join", Path("cut.dxf"), "-o", Path("join.dxf")});
  ASSERT_EQ(join.code, 0) << join.err;
  // The first line holds the time taken, so it is matched only at its start and end, and the rest
  // word for word. Its line break is kept with it, so that the rest begins at the second line.
  const std::string first = join.out.substr(0, join.out.find('\n') + 1);
  EXPECT_THAT(first, ::testing::StartsWith(Path("cut.dxf") + ": joined across 3 of 5 block "
                                                             "references ("));
  EXPECT_THAT(first, ::testing::EndsWith(" s)\n"));
  EXPECT_EQ(join.out.substr(first.size()),
            "  4 pairs of lines joined into one\n"
            "  2 skipped:\n"
            "    no visible outline: 1 (GHOST)\n"
            "    nested only: 1 (GROUP)\n"
            "written to " +
                Path("join.dxf") + "\n");
}

// What the summary says when no line changed, told apart from a count of changed lines. The
// drawing: BOX at (10,10) on SYMBOLS, BOX at (30,10), GHOST at (50,10), a line far from them all.
TEST_F(BatchRun, ARunThatChangedNoLineSaysSo) {
  sim::Drawing d;
  d.AddLayer("SYMBOLS");
  d.AddLayer("OFF").on = false;
  d.Add(d.AddBlock("BOX"), sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  d.Add(d.AddBlock("GHOST"), sim::LineGeom{{0, 0, 0}, {2, 1, 0}}, "OFF");
  d.Add(sim::kModelSpace, sim::InsertGeom{"BOX", {10, 10, 0}}, "SYMBOLS");
  d.Add(sim::kModelSpace, sim::InsertGeom{"BOX", {30, 10, 0}});
  d.Add(sim::kModelSpace, sim::InsertGeom{"GHOST", {50, 10, 0}});
  d.Add(sim::kModelSpace, sim::LineGeom{{0, 0, 0}, {5, 0, 0}});
  sim::WriteDxf(d, Path("quiet.dxf"));
  // The last case needs a drawing that is already cut, and the runs in the loop write none.
  ASSERT_EQ(Batch({"cut", plan_.string(), "-o", Path("cut.dxf")}).code, 0);
  const std::string quiet = Path("quiet.dxf"), plan = plan_.string(), cut = Path("cut.dxf");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;  // the summary's second line
  } cases[] = {
      {"a cut where no line crosses",
       {"cut", quiet},
       "  2 block references, no line crossed them\n"},
      {"one reference",
       {"cut", quiet, "--layers", "SYMBOLS"},
       "  1 block reference, no line crossed it\n"},
      {"no reference to cut at",
       {"cut", quiet, "--blocks", "GHOST"},
       "  no block reference to cut at: nothing cut\n"},
      {"a join with nothing to join", {"join", quiet}, "  nothing to join\n"},
      {"a cut that changed lines",
       {"cut", plan},
       "  6 lines cut back to an outline, 4 of them split in two\n"},
      {"a join that changed lines", {"join", cut}, "  4 pairs of lines joined into one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // Added to every case, so that none needs an output and the files stay the same from case to
    // case.
    args.emplace_back("--dry-run");
    const Outcome run = Batch(args);
    ASSERT_EQ(run.code, 0) << run.err;
    // The first line is passed over; the second is compared with its line break included.
    const std::size_t second = run.out.find('\n') + 1;
    EXPECT_EQ(run.out.substr(second, run.out.find('\n', second) + 1 - second), c.says);
  }
}

TEST_F(BatchRun, DryRunSaysWhatWouldBeDoneAndTouchesNoFile) {
  // With a file already at the target, a write would show in its text even though the list of
  // names stayed the same.
  std::ofstream(Path("out.dxf")) << "an older result";
  const std::vector<std::string> before = FilesIn(dir_);
  const Outcome dry = Batch({"cut", plan_.string(), "-o", Path("out.dxf"), "--dry-run", "--json"});
  ASSERT_EQ(dry.code, 0) << dry.err;
  const Json j = Json::parse(dry.out);
  EXPECT_EQ(j["dryRun"], true);
  EXPECT_EQ(j["written"], false);
  EXPECT_EQ(j["lines"]["cut"], 6) << "the work is done in memory all the same";
  EXPECT_EQ(FilesIn(dir_), before);
  EXPECT_EQ(ReadText(Path("out.dxf")), "an older result");
  EXPECT_EQ(ReadText(plan_), planText_);

  const Outcome words = Batch({"join", plan_.string(), "--dry-run"});
  ASSERT_EQ(words.code, 0) << words.err;
  // The line break in front requires the notice to stand on a line of its own.
  EXPECT_THAT(words.out, ::testing::EndsWith("\ndry run: nothing written\n"));
  EXPECT_EQ(FilesIn(dir_), before);
}

TEST_F(BatchRun, AnOlderOutputIsReplacedWholeAndNothingIsLeftBeside) {
  std::ofstream(Path("out.dxf")) << "an older result";
  ASSERT_EQ(Batch({"cut", plan_.string(), "-o", Path("out.dxf")}).code, 0);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"out.dxf", "plan.dxf"}));
  sim::Drawing back;
  EXPECT_NO_THROW((void)sim::ReadDxf(Path("out.dxf"), back));
}

// The output is made under a name no one can foresee and moved over the target: a link planted
// where the temporary file used to be made redirects nothing, and a file of that name, the input
// among them, is never touched.
TEST_F(BatchRun, NothingPlantedBesideTheOutputIsFollowedOrTouched) {
  const struct {
    const char* name;
    const char* input;  // copied from the plan, or the plan itself
    const char* link;   // a link to the plan at this name, or none
  } cases[] = {
      {"a link to the input at the old temporary's name", "plan.dxf", "out.dxf.kestrel-part"},
      {"an input named like the old temporary", "out.dxf.kestrel-part", nullptr},
      {"a link to the input at a hidden name", "plan.dxf", ".out.dxf.kestrel-part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so all but the plan is cleared first. FilesIn returns a finished
    // list, so removing files does not disturb the loop, and removing a link leaves the plan it
    // points to.
    for (const std::string& f : FilesIn(dir_)) {
      if (f != "plan.dxf") fs::remove(dir_ / f);
    }
    if (std::string_view(c.input) != "plan.dxf") fs::copy_file(plan_, dir_ / c.input);
    if (c.link) fs::create_symlink(plan_, dir_ / c.link);
    const std::vector<std::string> before = FilesIn(dir_);
    const Outcome run = Batch({"cut", Path(c.input), "-o", Path("out.dxf")});
    ASSERT_EQ(run.code, 0) << run.err;
    // Anything written through the link would show up here, in the plan's own text.
    EXPECT_EQ(ReadText(plan_), planText_);
    EXPECT_EQ(ReadText(dir_ / c.input), planText_);
    if (c.link) {
      // The link must still be a link with the same target, not replaced by a file.
      EXPECT_EQ(fs::read_symlink(dir_ / c.link), plan_);
    }
    std::vector<std::string> after = before;
    after.emplace_back("out.dxf");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FilesIn(dir_), after) << "the output and nothing else added";
    // Without this, a run that merely copied its input would pass all the checks above.
    EXPECT_NE(ReadText(Path("out.dxf")), planText_) << "the cut was written";
  }
}

TEST_F(BatchRun, TheReadersWarningsAreShownOnce) {
  // A line with a coordinate no drawing holds: dropped by the reader, with a warning.
  std::ofstream(Path("odd.dxf")) << sim::testing::DxfFile(
      "0\nLINE\n8\n0\n10\n1e300\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n");
  const Outcome words = Batch({"cut", Path("odd.dxf"), "--dry-run"});
  ASSERT_EQ(words.code, 0) << words.err;
  const Outcome json = Batch({"cut", Path("odd.dxf"), "--dry-run", "--json"});
  const Json warnings = Json::parse(json.out)["warnings"];
  // Exactly one: the second line is sound and must bring no warning.
  ASSERT_EQ(warnings.size(), 1u);
  const std::string warning = warnings[0];
  EXPECT_THAT(words.out, HasSubstr("  1 warning from reading the drawing:\n    " + warning + "\n"));
  // First and last place are the same only if the text occurs once. Were it absent both searches
  // would also agree, but the check above has already required it.
  EXPECT_EQ(words.out.find(warning), words.out.rfind(warning));
  EXPECT_EQ(words.err, "") << "warnings are part of the summary, not of standard error";
}

TEST_F(BatchRun, AProgressBarOnlyWhenStandardErrorIsATerminal) {
  const Outcome quiet = Batch({"cut", plan_.string(), "--dry-run"}, false);
  EXPECT_EQ(quiet.err, "");
  const Outcome shown = Batch({"cut", plan_.string(), "--dry-run"}, true);
  ASSERT_EQ(shown.code, 0);
  // The bar counts all five references, also the two that are skipped.
  EXPECT_THAT(shown.err, HasSubstr("100% 5/5 block references"));
  EXPECT_THAT(shown.err, ::testing::EndsWith("\r\033[K")) << "the bar is cleared at the end";
  // Compared from the first line break on, since the first line holds a time that differs between
  // runs.
  EXPECT_EQ(shown.out.substr(shown.out.find('\n')), quiet.out.substr(quiet.out.find('\n')))
      << "the summary is the same";
}

}  // namespace
}  // namespace kestrel::batch::testing
