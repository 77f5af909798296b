// kestrel-batch writes the input drawing back with only its lines changed: a run that changes
// nothing gives the input's bytes, and a cut followed by a join gives back the input's lines.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/batch/batch_fixture.h"

namespace kestrel::batch::testing {
namespace {

class WriteBack : public TempDirTest {};

TEST_F(WriteBack, ARunThatChangesNothingWritesTheInputsBytes) {
  // Drawings where no line crosses a block reference, and a cut of a layer nothing is on.
  struct Case {
    std::string input;
    std::vector<std::string> options;
  };
  const fs::path samples = sim::testing::SamplesDir();
  for (const Case& c : {Case{(samples / "custom_blocks.dxf").string(), {"cut"}},
                        Case{(samples / "multi_insert_with_attribs.dxf").string(), {"cut"}},
                        Case{(samples / "issue_1359_1.dxf").string(), {"cut"}},
                        Case{(samples / "ezdxf_properties_R12.dxf").string(), {"join"}},
                        Case{KESTREL_DEMO_DXF, {"cut", "--layers", "NO_SUCH_LAYER"}}}) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args = c.options;
    args.insert(args.begin() + 1, c.input);
    args.insert(args.end(), {"-o", Path("out.dxf")});
    const Outcome run = Batch(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(ReadText(Path("out.dxf")) == ReadText(c.input)) << run.out;
  }
}

// Lines that each run right through a box, so every gap the cut makes is one the join closes.
TEST_F(WriteBack, ACutAndAJoinGiveBackTheInputsLines) {
  sim::Drawing d;
  const sim::SpaceId box = d.AddBlock("BOX");
  d.Add(box, sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  d.Add(sim::kModelSpace, sim::InsertGeom{"BOX", {10, 10, 0}});
  d.Add(sim::kModelSpace, sim::InsertGeom{"BOX", {30, 10, 0}});
  d.Add(sim::kModelSpace, sim::LineGeom{{0, 10.5, 0}, {40, 10.5, 0}}, "WIRES");
  d.Add(sim::kModelSpace, sim::LineGeom{{11, 0, 0}, {11, 20, 0}}, "WIRES");
  d.Add(sim::kModelSpace, sim::LineGeom{{0, 30, 0}, {40, 30, 0}});  // meets no block
  sim::WriteDxf(d, Path("in.dxf"));

  ASSERT_EQ(Batch({"cut", Path("in.dxf"), "-o", Path("cut.dxf")}).code, 0);
  ASSERT_NE(ReadText(Path("cut.dxf")), ReadText(Path("in.dxf")));
  const Outcome join = Batch({"join", Path("cut.dxf"), "-o", Path("back.dxf")});
  ASSERT_EQ(join.code, 0) << join.err;

  auto lines = [](const std::string& file) {
    sim::Drawing drawing;
    (void)sim::ReadDxf(file, drawing);
    std::vector<std::array<double, 4>> found;
    for (const sim::EntityId id : drawing.space(sim::kModelSpace).members) {
      const auto* l = std::get_if<sim::LineGeom>(&drawing.entity(id).geom);
      if (l == nullptr || drawing.entity(id).erased) continue;
      std::array<double, 4> ends{l->start.x, l->start.y, l->end.x, l->end.y};
      if (std::tie(ends[2], ends[3]) < std::tie(ends[0], ends[1])) {
        ends = {ends[2], ends[3], ends[0], ends[1]};
      }
      for (double& v : ends) v = std::round(v * 1e9) / 1e9;
      found.push_back(ends);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(lines(Path("back.dxf")), lines(Path("in.dxf")));
}

}  // namespace
}  // namespace kestrel::batch::testing
