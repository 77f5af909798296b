// kestrel-batch at arrays of references and beside locked layers: the cut works at every cell of
// an array and leaves lines on locked layers as they are, as Button21 clicked at each reference
// does, and the summary counts both.

#include <gmock/gmock.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "tests/batch/batch_fixture.h"

namespace kestrel::batch::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// BOX (0,0)-(2,1) as a 3 x 2 array 5 and 4 apart at the origin, and plain at (20,0). A wire runs
// along the first row of cells and on to the plain box; a second wire on the locked layer WALLS
// crosses the first cell; a third, on WIRES, crosses the second row's middle cell.
void BuildArrayPlan(sim::Drawing& d) {
  using sim::LineGeom, sim::kModelSpace;
  d.AddLayer("WIRES");
  d.AddLayer("WALLS").locked = true;
  const sim::SpaceId box = d.AddBlock("BOX");
  d.Add(box, sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  sim::InsertGeom array{"BOX", {0, 0, 0}};
  array.columns() = 3;
  array.rows() = 2;
  array.columnSpacing() = 5;
  array.rowSpacing() = 4;
  d.Add(kModelSpace, array);
  d.Add(kModelSpace, sim::InsertGeom{"BOX", {20, 0, 0}});
  d.Add(kModelSpace, LineGeom{{-1, 0.5, 0}, {13, 0.5, 0}}, "WIRES");
  d.Add(kModelSpace, LineGeom{{1, -1, 0}, {1, 2, 0}}, "WALLS");
  d.Add(kModelSpace, LineGeom{{6, 3, 0}, {6, 6, 0}}, "WIRES");
}

class BatchArrays : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    plan_ = dir_ / "array.dxf";
    sim::Drawing d;
    BuildArrayPlan(d);
    sim::WriteDxf(d, plan_.string());
  }
  fs::path plan_;
};

TEST_F(BatchArrays, CutsAtEveryCellAndLeavesLockedLinesAsButton21Does) {
  const Outcome run =
      Batch({"cut", plan_.string(), "-o", Path("batch.dxf"), "--json", "--no-marks"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["used"], 2);
  EXPECT_EQ(j["cells"], 7);
  // The first wire at the three cells of the first row, the third at one cell of the second.
  EXPECT_EQ(j["lines"], Json::parse(R"({"cut": 4, "split": 4, "joined": 0})"));
  EXPECT_EQ(j["linesOnLockedLayers"], 1);

  std::vector<std::string> handles;
  for (const Reference& r : ReferencesIn(plan_)) handles.push_back(r.handle);
  EXPECT_EQ(ReadText(Path("batch.dxf")),
            ClickedAtEach("Button21", plan_, handles, Path("clicked.dxf")));

  sim::Drawing back;
  (void)sim::ReadDxf(Path("batch.dxf"), back);
  int arrays = 0, lockedLines = 0;
  for (const sim::EntityId id : back.space(sim::kModelSpace).members) {
    const sim::Entity& e = back.entity(id);
    if (const auto* g = std::get_if<sim::InsertGeom>(&e.geom)) arrays += sim::IsArray(*g);
    if (const auto* l = std::get_if<sim::LineGeom>(&e.geom); l && e.layer == "WALLS") {
      ++lockedLines;
      EXPECT_EQ(l->start, (sim::Vec3{1, -1, 0}));
      EXPECT_EQ(l->end, (sim::Vec3{1, 2, 0}));
    }
  }
  EXPECT_EQ(arrays, 1) << "the array stays an array";
  EXPECT_EQ(lockedLines, 1);
  EXPECT_TRUE(back.FindLayer("WALLS")->locked);

  const Outcome text = Batch({"cut", plan_.string(), "--dry-run"});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("cut at 2 of 2 block references (7 cells)"));
  EXPECT_THAT(text.out, HasSubstr("  1 line on a locked layer left as it is\n"));
}

TEST_F(BatchArrays, AJoinAfterTheCutJoinsAtEveryCellAsButton22Does) {
  ASSERT_EQ(Batch({"cut", plan_.string(), "-o", Path("cut.dxf")}).code, 0);
  const Outcome run =
      Batch({"join", Path("cut.dxf"), "-o", Path("join.dxf"), "--json", "--join-any"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["cells"], 7);
  EXPECT_EQ(j["lines"]["joined"], 4) << "every split line is one again";
  std::vector<std::string> handles;
  for (const Reference& r : ReferencesIn(Path("cut.dxf"))) handles.push_back(r.handle);
  EXPECT_EQ(ReadText(Path("join.dxf")),
            ClickedAtEach("Button22", Path("cut.dxf"), handles, Path("clicked.dxf")));
  sim::Drawing plan, back;
  (void)sim::ReadDxf(plan_.string(), plan);
  (void)sim::ReadDxf(Path("join.dxf"), back);
  EXPECT_EQ(sim::testing::CountsOf(back, sim::kModelSpace),
            sim::testing::CountsOf(plan, sim::kModelSpace));
}

TEST_F(BatchArrays, TheMarkedJoinGivesBackTheLinesCutAtEveryCell) {
  ASSERT_EQ(Batch({"cut", plan_.string(), "-o", Path("cut.dxf")}).code, 0);
  const Outcome run = Batch({"join", Path("cut.dxf"), "-o", Path("join.dxf"), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["cells"], 7);
  EXPECT_EQ(j["lines"]["joined"], 4);
  const auto lines = [](const std::string& file) {
    sim::Drawing d;
    (void)sim::ReadDxf(file, d);
    std::vector<std::pair<sim::Vec3, sim::Vec3>> found;
    for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
      const auto* l = std::get_if<sim::LineGeom>(&d.entity(id).geom);
      if (l != nullptr && !d.entity(id).erased) found.emplace_back(l->start, l->end);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first.x, a.first.y, a.second.x, a.second.y) <
             std::tie(b.first.x, b.first.y, b.second.x, b.second.y);
    });
    return found;
  };
  EXPECT_EQ(lines(Path("join.dxf")), lines(plan_.string()));
}

TEST_F(BatchArrays, JoinLeavesLockedLinesAsTheyAre) {
  ASSERT_EQ(Batch({"cut", plan_.string(), "-o", Path("cut.dxf")}).code, 0);
  // Split lines on a layer locked after the cut are joined by nobody.
  sim::Drawing cut;
  const sim::DxfReport report = sim::ReadDxf(Path("cut.dxf"), cut);
  cut.FindLayer("WIRES")->locked = true;
  sim::WriteDxf(cut, Path("locked.dxf"), report);
  const Outcome run = Batch({"join", Path("locked.dxf"), "-o", Path("join.dxf"), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["lines"]["joined"], 0);
  EXPECT_GT(j["linesOnLockedLayers"], 0);
  sim::Drawing back;
  (void)sim::ReadDxf(Path("join.dxf"), back);
  EXPECT_EQ(sim::testing::CountsOf(back, sim::kModelSpace),
            sim::testing::CountsOf(cut, sim::kModelSpace));
}

TEST_F(BatchArrays, TheFlagArrayIsCutAtAsTwentyFiveCellsAndWrittenAsOneArray) {
  const std::string input =
      (fs::path(KESTREL_DXF_SAMPLES) / "multi_insert_with_attribs.dxf").string();
  const Outcome run = Batch({"cut", input, "-o", Path("flags.dxf"), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json j = Json::parse(run.out);
  EXPECT_EQ(j["used"], 1);
  EXPECT_EQ(j["cells"], 25);
  EXPECT_EQ(j["warnings"], Json::array());
  const std::vector<Reference> refs = ReferencesIn(Path("flags.dxf"));
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].insert.columns(), 5u);
  EXPECT_EQ(refs[0].insert.rows(), 5u);
  EXPECT_EQ(refs[0].insert.columnSpacing(), 10);
  EXPECT_EQ(refs[0].insert.rowSpacing(), 10);
}

TEST_F(BatchArrays, ArcsFlatReferencesAndALockedLayerOfASample) {
  const std::string input = (fs::path(KESTREL_DXF_SAMPLES) / "arcs_flat_refs_locked.dxf").string();
  const Outcome run = Batch({"cut", input, "-o", Path("out.dxf"), "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Json j = Json::parse(run.out);
  // Every reference shows an outline: the half disc and the rounded tub by their arcs, the flat
  // chair, and the sink named in other letters.
  EXPECT_EQ(j["used"], 4);
  EXPECT_EQ(j["skipped"], Json::array());
  EXPECT_EQ(j["lines"], Json::parse(R"({"cut": 4, "split": 4, "joined": 0})"));
  EXPECT_EQ(j["linesOnLockedLayers"], 1);
}

}  // namespace
}  // namespace kestrel::batch::testing
