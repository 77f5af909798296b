#pragma once

// What the kestrel-batch tests share: a plan with blocks of every kind the batch meets, the program
// run in this process, and the same clicks made one block at a time through kestrel-replay.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "replay/scenario.h"
#include "sim/dxf/dxf_io.h"
#include "tests/sim_dxf/dxf_fixture.h"
#include "tests/support/program.h"
#include "tests/support/test_names.h"

namespace kestrel::batch::testing {

namespace fs = std::filesystem;
using kestrel::testing::ReadText;
using sim::testing::TempDirTest;

// BOX is the rectangle (0,0)-(2,1) in its own frame, so its outline at a reference is that
// rectangle scaled, turned and moved there. GHOST holds only a line on a layer that is off, GROUP
// only a reference of BOX. The references, in drawing order:
//   0 BOX at (10,10) on SYMBOLS    1 BOX at (30,10), x1.5, 30 degrees, on 0
//   2 GHOST at (50,10) on 0        3 GROUP at (70,10) on 0    4 BOX at (90,10), x2, on SYMBOLS
inline void BuildPlan(sim::Drawing& d) {
  using sim::LineGeom, sim::InsertGeom, sim::kModelSpace;
  d.AddLayer("WIRES");
  d.AddLayer("SYMBOLS");
  d.AddLayer("OFF").on = false;
  const sim::SpaceId box = d.AddBlock("BOX");
  d.Add(box, sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
  const sim::SpaceId ghost = d.AddBlock("GHOST");
  d.Add(ghost, LineGeom{{0, 0, 0}, {2, 1, 0}}, "OFF");
  const sim::SpaceId group = d.AddBlock("GROUP");
  d.Add(group, InsertGeom{"BOX", {0, 0, 0}});

  d.Add(kModelSpace, InsertGeom{"BOX", {10, 10, 0}}, "SYMBOLS");
  d.Add(kModelSpace, InsertGeom{"BOX", {30, 10, 0}, 1.5, 1.5, 1, std::numbers::pi / 6});
  d.Add(kModelSpace, InsertGeom{"GHOST", {50, 10, 0}});
  d.Add(kModelSpace, InsertGeom{"GROUP", {70, 10, 0}});
  d.Add(kModelSpace, InsertGeom{"BOX", {90, 10, 0}, 2, 2, 1, 0}, "SYMBOLS");

  d.Add(kModelSpace, LineGeom{{0, 10.5, 0}, {100, 10.5, 0}}, "WIRES");      // through every block
  d.Add(kModelSpace, LineGeom{{11, 10.25, 0}, {11, 5, 0}}, "WIRES");        // starts inside
  d.Add(kModelSpace, LineGeom{{5, 10.75, 0}, {11.5, 10.75, 0}}, "WIRES");   // ends inside
  d.Add(kModelSpace, LineGeom{{10.5, 10.2, 0}, {11.5, 10.8, 0}}, "WIRES");  // wholly inside
  d.Add(kModelSpace, LineGeom{{91, 0, 0}, {91, 20, 0}});                    // across the big box
  d.Add(kModelSpace, LineGeom{{0, 0, 0}, {5, 0, 0}}, "WIRES");              // far from all
  d.Add(kModelSpace, sim::CircleGeom{{11, 10.5, 0}, 3}, "WIRES");           // not a line
}

inline void WritePlan(const fs::path& file) {
  sim::Drawing d;
  BuildPlan(d);
  sim::WriteDxf(d, file.string());
}

// The block references of a drawing file, in drawing order, with the handles the host gives them.
struct Reference {
  std::string handle;
  sim::InsertGeom insert;
};
inline std::vector<Reference> ReferencesIn(const fs::path& file) {
  sim::Drawing d;
  (void)sim::ReadDxf(file.string(), d);
  std::vector<Reference> refs;
  for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    if (const auto* insert = std::get_if<sim::InsertGeom>(&e.geom); insert && !e.erased) {
      refs.push_back({sim::HandleText(e.handle), *insert});
    }
  }
  return refs;
}

struct Outcome {
  int code;
  std::string out, err;
};

// The program in this process, stderr a terminal or not.
inline Outcome Batch(const std::vector<std::string>& args, bool terminal = false) {
  std::vector<const char*> argv{"kestrel-batch"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = BatchMain(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
  return {code, out.str(), err.str()};
}

// The drawing file kestrel-replay writes after a person picks each of these references in turn and
// clicks `button` after each pick.
inline std::string ClickedAtEach(const std::string& button, const fs::path& input,
                                 const std::vector<std::string>& handles, const fs::path& output) {
  replay::Json scenario;
  scenario["drawing"]["file"] = input.string();
  scenario["user"] = replay::Json::array();
  scenario["clicks"] = replay::Json::array();
  for (const std::string& h : handles) {
    scenario["user"].push_back({{"pickEntity", {{"handle", h}}}});
    scenario["clicks"].push_back(button);
  }
  scenario["output"]["drawing"] = output.string();
  (void)replay::RunScenario(scenario, output.parent_path());
  return ReadText(output);
}

// The files of a folder, by name.
inline std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrel::batch::testing
