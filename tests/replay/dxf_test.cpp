// Sessions on drawings read from DXF files, with the resulting drawing written out.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "replay/scenario.h"
#include "sim/dxf/dxf_io.h"
#include "tests/replay/harness.h"

namespace kestrel::replay {
namespace {

namespace fs = std::filesystem;
using match::Mismatch;
using match::ReadJson;
using match::ReadText;
using match::RunProgram;

const fs::path kScenarios = KESTREL_SCENARIOS;
const fs::path kBlockAndLines = fs::path(KESTREL_REPLAY_DRAWINGS) / "block_and_lines.dxf";

Json Coords(const sim::Vec3& p) { return Json::array({p.x, p.y, p.z}); }

// Model space of a drawing read back, in the fields the replay output gives them.
Json ModelSpaceJson(const sim::Drawing& d) {
  // Entities come out in the order of the space's member list, which the comparisons depend on.
  Json out = Json::array();
  for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    // An erased entity keeps its place in the member list, so it has to be skipped here.
    if (e.erased) continue;
    Json j = {{"layer", e.layer}, {"color", e.color}, {"linetype", e.linetype}};
    if (const auto* line = std::get_if<sim::LineGeom>(&e.geom)) {
      j["type"] = "line";
      j["start"] = Coords(line->start);
      j["end"] = Coords(line->end);
    } else if (const auto* insert = std::get_if<sim::InsertGeom>(&e.geom)) {
      j["type"] = "insert";
      j["block"] = insert->block;
      j["at"] = Coords(insert->at);
    } else {
      // Other kinds give only their layer, colour and linetype, without geometry.
      j["type"] = "other";
    }
    out.push_back(std::move(j));
  }
  return out;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator returns entries in no fixed order, so the names are sorted to be
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Every test gets a folder of its own for what it writes, removed afterwards.
class DxfSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test name keeps
    // tests of one program apart.
    dir_ = fs::path(::testing::TempDir()) /
           ("kestrel_replay_dxf_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that never reached TearDown may have left under the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(DxfSession, ProgramRunsATaskOnTheFileAndWritesTheResult) {
  Json scenario = ReadJson(kScenarios / "dxf_cut_at_block.json");
  scenario["drawing"]["file"] = kBlockAndLines.string();  // absolute: read from where it is
  scenario["output"] = {{"drawing", "result.dxf"}};       // relative: beside the scenario
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the program opens it.
  std::ofstream(dir_ / "session.json") << scenario.dump();

  // The quotes keep a folder name with blanks in it together as one argument.
  const match::ProgramResult run = RunProgram("\"" + (dir_ / "session.json").string() + "\"");
  // Stops here on failure and shows the error output, since what follows parses the output as
  // JSON.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Json out = Json::parse(run.out);
  EXPECT_EQ(Mismatch(ReadJson(kScenarios / "dxf_cut_at_block.expected.json"), out, ""), "");
  const fs::path written = dir_ / "result.dxf";
  EXPECT_EQ(out["drawingFile"], written.string());

  // The file holds what the output says the drawing became: the lines cut back to the block.
  sim::Drawing back;
  // Reads into a fresh drawing, so the entities compared below can only come from the file.
  const sim::DxfReport report = sim::ReadDxf(written.string(), back);
  EXPECT_EQ(report.warnings, std::vector<std::string>{});
  EXPECT_EQ(Mismatch(ModelSpaceJson(back), out["drawing"]["entities"], ""), "");
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"result.dxf", "session.json"}))
      << "nothing left behind beside the result";
}

TEST_F(DxfSession, ScenarioAddsToTheFileAndNamesItsEntitiesByHandle) {
  // The raw string is closed and reopened around the path, which goes into the JSON unescaped and
  // so must hold no quote or backslash.
  const Json scenario = Json::parse(R"({
      "drawing": {
        "file": ")" + kBlockAndLines.string() +
                                    R"(",
        "layers": [{"name": "NEW"}],
        "entities": [
          {"id": "b2", "type": "insert", "block": "box", "at": [0, 20], "layer": "NEW"},
          {"id": "w2", "type": "line", "start": [0, 22], "end": [10, 22], "layer": "WALL"}]},
      "user": [{"pickEntity": {"handle": "21"}}],
      "clicks": ["Button21"],
      "events": [{"at": 0, "deleteEntity": {"handle": "24"}}]})");
  const Json out = RunScenario(scenario, dir_);
  EXPECT_EQ(Mismatch(Json::parse(R"({
      "steps": [{"memo": ["21"]}],
      "drawing": {"entities": [
        {"handle": "21", "type": "insert"},
        {"handle": "22", "start": [0, 13, 0], "end": [10, 13, 0]},
        {"handle": "23"},
        {"id": "b2", "block": "box", "layer": "NEW"},
        {"id": "w2", "start": [0, 22, 0], "layer": "WALL"},
        {"type": "line", "start": [16, 13, 0], "end": [30, 13, 0], "layer": "WALL"}]},
      "warnings": []})"),
                     out, ""),
            "");
  EXPECT_FALSE(out.contains("drawingFile")) << "no output was asked for";
}

TEST_F(DxfSession, ALayerTheFileHasKeepsItsFlagsUnlessTheScenarioGivesThem) {
  // The fixture with WALL switched off (a negative colour in the layer table).
  std::string text = ReadText(kBlockAndLines);
  // Must match the fixture's layer record to the letter, group codes and blanks included; the
  // check below stops the test if the fixture has changed.
  const std::string on = "  2\nWALL\n 70\n0\n 62\n7\n";
  const auto at = text.find(on);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, on.size(), "  2\nWALL\n 70\n0\n 62\n-7\n");
  std::ofstream(dir_ / "wall_off.dxf") << text;

  // Button21 leaves lines on a layer that is off alone.
  const struct {
    const char* name;
    // Merged into the layers read from the file. The second case gives a flag other than "on", so
    // WALL stays off and its line uncut.
    const char* layers;
    double wallEnd;
  } cases[] = {
      {"NotGiven", "[]", 30},
      {"OtherFlagGiven", R"([{"name": "wall", "frozen": false}])", 30},
      {"SwitchedOn", R"([{"name": "WALL", "on": true}])", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json scenario = Json::parse(R"({"drawing": {"file": "wall_off.dxf"},
        "user": [{"pickEntity": {"handle": "21"}}], "clicks": ["Button21"]})");
    scenario["drawing"]["layers"] = Json::parse(c.layers);
    const Json out = RunScenario(scenario, dir_);
    EXPECT_EQ(out["drawing"]["entities"][1]["end"], Json::array({c.wallEnd, 13, 0}));
  }
}

TEST_F(DxfSession, WarningsAreReportedAndWhatWasKeptAsideIsWrittenBack) {
  // An entity the host does not model, one the reader drops, and a line.
  std::ofstream(dir_ / "in.dxf") << "0\nSECTION\n2\nENTITIES\n"
                                    "0\nMTEXT\n8\n0\n10\n1\n20\n1\n1\nnote\n"
                                    "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n-1\n"
                                    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n"
                                    "0\nENDSEC\n0\nEOF\n";
  const Json out = RunScenario(
      Json::parse(R"({"drawing": {"file": "in.dxf"}, "output": {"drawing": "out.dxf"}})"), dir_);
  const std::string in = (dir_ / "in.dxf").string();
  // The dropped entity is reported first, with its line, and the kept ones after it as a count for
  // each type.
  EXPECT_EQ(out["warnings"],
            Json::array({in + ", line 15: CIRCLE dropped: its radius is not positive",
                         in + ": kept aside, the host does not model them: 1 MTEXT; they are "
                              "written back unchanged"}));

  sim::Drawing back;
  const sim::DxfReport report = sim::ReadDxf((dir_ / "out.dxf").string(), back);
  // The reader sets MTEXT aside again on the second reading, which proves it was written back.
  // CIRCLE is not in the map: it was dropped for good.
  EXPECT_EQ(report.skipped, (std::map<std::string, int>{{"MTEXT", 1}}));
  EXPECT_EQ(
      Mismatch(Json::parse(R"([{"type": "line", "end": [1, 0, 0]}])"), ModelSpaceJson(back), ""),
      "");
}

// Places output.drawing cannot go, found before the first click: the run stops with exit 2 and
// one line, the drawing read stays as it was and nothing is added to or taken from the folder.
TEST_F(DxfSession, AnOutputThatCannotBeWrittenIsRefusedBeforeTheClicks) {
  const struct {
    const char* name;
    // Joined to the test's folder unless absolute. The cases reach the drawing read by its own
    // name, a symbolic link, a detour through a folder and a hard link.
    const char* target;
    const char* says;  // after "output.drawing: TARGET: "
  } cases[] = {
      {"FolderMissing", "missing/result.dxf", "cannot be written: the folder"},
      {"TargetIsAFolder", "folder", "cannot be written: is a folder"},
      {"TargetIsAFifo", "pipe", "cannot be written: is a FIFO"},
      {"TargetLinksToAFifo", "pipe-link.dxf", "cannot be written: is a FIFO"},
      {"TargetIsADevice", "/dev/null", "cannot be written: is a device"},
      {"TheDrawingRead", "in.dxf", "is the drawing read (drawing.file); it is never written"},
      {"TheDrawingReadThroughALink", "link.dxf", "is the drawing read"},
      {"TheDrawingReadByALongerWay", "folder/../in.dxf", "is the drawing read"},
      {"TheDrawingReadByASecondName", "hard.dxf", "is the drawing read"},
  };
  fs::copy_file(kBlockAndLines, dir_ / "in.dxf");
  fs::create_directory(dir_ / "folder");
  // Opening a FIFO for writing waits until someone reads from it, so the kind of target has to be
  // found out before it is opened, or the run would hang here.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "pipe", dir_ / "pipe-link.dxf");
  fs::create_symlink(dir_ / "in.dxf", dir_ / "link.dxf");
  // A hard link is a second name with no path to resolve back to in.dxf, so comparing paths is not
  // enough to recognise it: the files themselves have to be compared.
  fs::create_hard_link(dir_ / "in.dxf", dir_ / "hard.dxf");
  const std::string input = ReadText(dir_ / "in.dxf");
  // Taken once all the links and folders are in place, so any later difference comes from a run.
  const std::vector<std::string> before = FilesIn(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message names the joined path as it is, without tidying it: "folder/../in.dxf" keeps its
    // detour.
    const fs::path target = fs::path(c.target).is_absolute() ? fs::path(c.target) : dir_ / c.target;
    // The JSON library reads a list of pairs that each start with a string as an object, and other
    // lists as arrays. That is why "user" has one more level of braces, for an array holding one
    // object.
    const Json scenario = {{"drawing", {{"file", "in.dxf"}}},
                           {"user", {{{"pickEntity", {{"handle", "21"}}}}}},
                           {"clicks", {"Button21"}},
                           {"output", {{"drawing", c.target}}}};
    try {
      (void)RunScenario(scenario, dir_);
      // Reached only if the run did not throw. An exception of another type is not caught below
      // and fails the test too.
      ADD_FAILURE() << "reported as written";
    } catch (const ScenarioError& e) {
      const std::string what = e.what();
      // Only the start is compared, because several of the expected texts break off before the
      // message ends.
      EXPECT_TRUE(what.starts_with("output.drawing: " + target.string() + ": " + c.says)) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    EXPECT_EQ(FilesIn(dir_), before) << "nothing added or removed";
    EXPECT_EQ(ReadText(dir_ / "in.dxf"), input);
    // The list of names would not show a pipe replaced by an ordinary file of the same name, so
    // its kind is checked as well.
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  }
}

// The drawing goes to a new file of a name no one can foresee, moved over the target: a link or a
// folder planted at the name the temporary file had before redirects nothing and stops nothing.
TEST_F(DxfSession, NothingPlantedBesideTheTargetIsFollowedOrTouched) {
  fs::copy_file(kBlockAndLines, dir_ / "in.dxf");
  // Writing through this link would overwrite the drawing being read, which the comparison with
  // the input after the loop would show.
  fs::create_symlink(dir_ / "in.dxf", dir_ / "result.dxf.kestrel-part");
  fs::create_directory(dir_ / "other.dxf.kestrel-part");
  // An ordinary file that already exists is replaced. This text is no drawing, so the reading back
  // below would fail if it were still there.
  std::ofstream(dir_ / "result.dxf") << "the old drawing";
  const std::string input = ReadText(dir_ / "in.dxf");
  for (const char* target : {"result.dxf", "other.dxf"}) {
    SCOPED_TRACE(target);
    // No clicks are given: the run only reads the drawing and writes it out.
    const Json scenario = {{"drawing", {{"file", "in.dxf"}}}, {"output", {{"drawing", target}}}};
    EXPECT_NO_THROW((void)RunScenario(scenario, dir_));
    sim::Drawing back;
    EXPECT_NO_THROW((void)sim::ReadDxf((dir_ / target).string(), back));
  }
  EXPECT_EQ(ReadText(dir_ / "in.dxf"), input);
  // The link must still be there and point where it did, neither replaced nor removed.
  EXPECT_EQ(fs::read_symlink(dir_ / "result.dxf.kestrel-part"), dir_ / "in.dxf");
  // The only new name is other.dxf, so the temporary file is gone from the folder after both runs.
  EXPECT_EQ(FilesIn(dir_),
            (std::vector<std::string>{"in.dxf", "other.dxf", "other.dxf.kestrel-part", "result.dxf",
                                      "result.dxf.kestrel-part"}));
}

}  // namespace
}  // namespace kestrel::replay
