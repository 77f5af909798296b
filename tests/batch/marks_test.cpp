// The batch's join welds only what its cut separated: each piece the cut changes or makes carries
// a mark of that cut, and a cut followed by a join gives back the input's lines exactly, also
// where lines had gaps at a block before the cut.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "batch/marks.h"
#include "tests/batch/batch_fixture.h"

namespace kestrel::batch::testing {
namespace {

using sim::InsertGeom, sim::LineGeom, sim::kModelSpace;
using Json = nlohmann::json;

struct Lines {
  std::vector<std::tuple<std::string, double, double, double, double>> ends;  // layer, x, y, x, y
  std::size_t marked = 0;  // lines carrying the batch's marks
};

Lines LinesOf(const std::string& file) {
  sim::Drawing d;
  const sim::DxfReport report = sim::ReadDxf(file, d);
  Lines found;
  for (const sim::EntityId id : d.space(kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    const auto* l = std::get_if<LineGeom>(&e.geom);
    if (l == nullptr || e.erased) continue;
    found.ends.emplace_back(e.layer, l->start.x, l->start.y, l->end.x, l->end.y);
    const auto x = report.xdata.find(id);
    if (x == report.xdata.end()) continue;
    found.marked += static_cast<std::size_t>(
        std::count_if(x->second.begin(), x->second.end(),
                      [](const sim::DxfXdata& a) { return a.application == kMarkApplication; }));
  }
  std::sort(found.ends.begin(), found.ends.end());
  return found;
}

// BOX is (0,0)-(2,1); FRAME (0,0)-(20,10), a drawing frame.
void Blocks(sim::Drawing& d) {
  d.Add(d.AddBlock("BOX"), sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  d.Add(d.AddBlock("FRAME"), sim::PolylineGeom{{{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true, 0});
}

struct MarkCase {
  const char* name;
  std::function<void(sim::Drawing&)> build;
  std::size_t cutChanged;  // lines the cut changed or made, each with a mark
  std::size_t joined;      // pairs the join welds
  std::size_t left;        // collinear pairs it leaves: no cut separated them
};

class BatchMarks : public TempDirTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(BatchMarks, ACutAndAJoinGiveBackTheInputsLinesExactly) {
  const MarkCase& c = GetParam();
  sim::Drawing d;
  Blocks(d);
  c.build(d);
  sim::WriteDxf(d, Path("in.dxf"));

  ASSERT_EQ(Batch({"cut", Path("in.dxf"), "-o", Path("cut.dxf")}).code, 0);
  EXPECT_EQ(LinesOf(Path("cut.dxf")).marked, c.cutChanged);
  const Outcome join = Batch({"join", Path("cut.dxf"), "-o", Path("back.dxf"), "--json"});
  ASSERT_EQ(join.code, 0) << join.err;
  const Json j = Json::parse(join.out);
  EXPECT_EQ(j["lines"]["joined"], c.joined);
  EXPECT_EQ(j["pairsLeft"], c.left);

  const Lines in = LinesOf(Path("in.dxf")), back = LinesOf(Path("back.dxf"));
  EXPECT_EQ(back.ends, in.ends) << "same count, same end points";
  EXPECT_EQ(back.marked, 0u) << "the lines made whole lose their marks";
  // The join that welds every collinear pair bridges what was apart before.
  if (c.left > 0) {
    ASSERT_EQ(Batch({"join", Path("cut.dxf"), "-o", Path("any.dxf"), "--join-any"}).code, 0);
    EXPECT_LT(LinesOf(Path("any.dxf")).ends.size(), in.ends.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, BatchMarks,
    ::testing::Values(
        // The wall stops at both sides of the door's opening, inside its outline.
        MarkCase{"a wall with a door opening",
                 [](sim::Drawing& d) {
                   d.Add(kModelSpace, InsertGeom{"BOX", {10, 10, 0}});
                   d.Add(kModelSpace, LineGeom{{0, 10.5, 0}, {10.5, 10.5, 0}}, "WALLS");
                   d.Add(kModelSpace, LineGeom{{11.5, 10.5, 0}, {20, 10.5, 0}}, "WALLS");
                   d.Add(kModelSpace, LineGeom{{10.2, 0, 0}, {10.2, 30, 0}}, "WIRES");
                 },
                 4, 1, 1},
        // Collinear strokes of lettering inside a frame that a border line crosses.
        MarkCase{"lettering strokes in a frame",
                 [](sim::Drawing& d) {
                   d.Add(kModelSpace, InsertGeom{"FRAME", {0, 0, 0}});
                   for (const double x : {2.0, 4.0, 6.0}) {
                     d.Add(kModelSpace, LineGeom{{x, 5, 0}, {x + 1, 5, 0}}, "TEXT");
                   }
                   d.Add(kModelSpace, LineGeom{{-5, 2, 0}, {25, 2, 0}}, "BORDER");
                 },
                 2, 1, 2},
        // Cut at two references in turn, welded back in the reverse order.
        MarkCase{"a line through two references",
                 [](sim::Drawing& d) {
                   d.Add(kModelSpace, InsertGeom{"BOX", {10, 10, 0}});
                   d.Add(kModelSpace, InsertGeom{"BOX", {30, 10, 0}});
                   d.Add(kModelSpace, LineGeom{{0, 10.5, 0}, {40.25, 10.5, 0}}, "WIRES");
                   d.Add(kModelSpace, LineGeom{{1.0 / 3, 10.7, 0}, {11, 10.7, 0}}, "WIRES");
                 },
                 4, 2, 0}),
    kestrel::testing::CaseName<MarkCase>);

using BatchMarksEdited = TempDirTest;

TEST_F(BatchMarksEdited, APieceErasedAfterTheCutLeavesItsPartnerAsItIs) {
  sim::Drawing d;
  Blocks(d);
  d.Add(kModelSpace, InsertGeom{"BOX", {10, 10, 0}});
  d.Add(kModelSpace, LineGeom{{0, 10.5, 0}, {20, 10.5, 0}}, "WIRES");
  sim::WriteDxf(d, Path("in.dxf"));
  ASSERT_EQ(Batch({"cut", Path("in.dxf"), "-o", Path("cut.dxf")}).code, 0);
  sim::Drawing cut;
  const sim::DxfReport report = sim::ReadDxf(Path("cut.dxf"), cut);
  for (const sim::EntityId id : cut.space(kModelSpace).members) {
    const auto* l = std::get_if<LineGeom>(&cut.entity(id).geom);
    if (l != nullptr && l->start.x > 10) cut.Erase(id);
  }
  sim::WriteDxf(cut, Path("edited.dxf"), report);
  const Outcome join = Batch({"join", Path("edited.dxf"), "-o", Path("back.dxf"), "--json"});
  ASSERT_EQ(join.code, 0) << join.err;
  EXPECT_EQ(Json::parse(join.out)["lines"]["joined"], 0);
  EXPECT_EQ(LinesOf(Path("back.dxf")).ends, LinesOf(Path("edited.dxf")).ends);
}

}  // namespace
}  // namespace kestrel::batch::testing
