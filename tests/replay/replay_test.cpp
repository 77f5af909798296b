/*
 * Checks the replay from three sides: RunScenario and RunScenarioFile called directly, ReplayMain
 * called with string streams, and RunProgram given an argument string. Accepted scenarios are
 * compared with JSON through Mismatch, or as exact text where the printed form matters. Refused
 * ones are compared by the message of the ScenarioError, or by exit code 2 and the error output.
 * Scenario names and a table of invalid cases feed the parameterized tests, while the others build
 * their own input. Files written along the way go to temporary paths that hold the process id, so
 * runs side by side do not share them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/scenario.h"
#include "tests/replay/harness.h"
#include "tests/replay/scenario_names.h"
#include "tests/support/test_names.h"

namespace kestrel::replay {
namespace {

namespace fs = std::filesystem;
using match::Mismatch;
using match::ProgramResult;
using match::ReadJson;
using match::RunProgram;

// The parameter is a scenario's bare name. The tests add .json to it, and .expected.json where
// they need the expected file, so each name found in the folder goes through both tests below.
class ScenarioFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ScenarioFile, OutputMatchesExpected) {
  const fs::path dir = KESTREL_SCENARIOS;
  const fs::path scenario = dir / (GetParam() + ".json");
  // ScenarioNames looks only for .expected.json files, so an expected file whose scenario is
  // absent still gets here. It then fails with the path of the scenario that was looked for.
  ASSERT_TRUE(fs::exists(scenario)) << scenario;
  Json actual;
  try {
    // Only a ScenarioError becomes a failure with its own message here. Another exception leaves
    // the test body and is left to GoogleTest to report.
    actual = RunScenarioFile(scenario);
  } catch (const ScenarioError& e) {
    FAIL() << e.what();
  }
  const Json expected = ReadJson(dir / (GetParam() + ".expected.json"));
  // The order of the arguments matters. Mismatch walks the keys of its first argument, so output
  // fields that the expected file leaves out are ignored. Swapped, the expected file would have to
  // list each field of the output.
  EXPECT_EQ(Mismatch(expected, actual, ""), "") << actual.dump(2);
}

// The program prints its output as it goes; the text is the output's JSON printed whole.
TEST_P(ScenarioFile, PrintedTextIsTheOutputPrintedWhole) {
  const fs::path scenario = fs::path(KESTREL_SCENARIOS) / (GetParam() + ".json");
  const std::string file = scenario.string();
  // The pointer into file stays valid only while file lives and is unchanged, so the path is kept
  // in a named string instead of a temporary.
  const char* argv[] = {"kestrel-replay", file.c_str()};
  std::ostringstream out, err;
  ASSERT_EQ(ReplayMain(2, argv, out, err), 0) << err.str();
  // The scenario runs a second time here, so the comparison also needs two runs to give the same
  // output, entity handles included.
  const Json whole = RunScenarioFile(scenario);
  // The default handler of dump throws on text that is not valid UTF-8, while replace writes a
  // replacement character. The comparison is on exact text, so the indent of 2 and the one closing
  // line break are part of what is checked.
  EXPECT_EQ(out.str(), whole.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

// The folder is read when GoogleTest registers the tests, so a new pair of files is picked up
// without a change here. GoogleTest takes only letters, digits and underscores in a test name and
// wants each name once, hence the Sanitized names.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioFile,
                         ::testing::ValuesIn(ScenarioNames(KESTREL_SCENARIOS)),
                         [](const auto& row) { return kestrel::testing::Sanitized(row.param); });
// A missing folder, or one with no expected files, gives an empty list of names. GoogleTest would
// report a suite left without parameters as a failure; this line lets it pass with no tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScenarioFile);

// Mismatch returns an empty string for a match, so the tests compare its result with "" instead of
// a bool, and a failure then shows the path and both values.
TEST(SubsetMatch, NamesTheFirstDifference) {
  const Json actual = Json::parse(R"({"a": {"b": [1, 2.5], "c": "x"}, "d": true})");
  EXPECT_EQ(Mismatch(Json::parse(R"({"a": {"b": [1, 2.5]}})"), actual, ""), "");
  // Array lengths are compared before elements. With one element against two, the path therefore
  // stops at a.b and both arrays are printed whole, with no index.
  EXPECT_EQ(Mismatch(Json::parse(R"({"a": {"b": [1]}})"), actual, ""),
            "a.b: expected [1], got [1,2.5]");
  // 2.5000000000000004 reads as the next double above 2.5, so the smallest possible step up
  // already counts as a difference. The lengths agree here, and the path goes down to the element.
  EXPECT_EQ(Mismatch(Json::parse(R"({"a": {"b": [1, 2.5000000000000004]}})"), actual, ""),
            "a.b[1]: expected 2.5000000000000004, got 2.5");
  EXPECT_EQ(Mismatch(Json::parse(R"({"e": 1})"), actual, ""), "e: missing");
  // The JSON type does not treat the number 1 and the boolean true as equal, so a flag cannot
  // stand in for a number.
  EXPECT_EQ(Mismatch(Json::parse(R"({"d": 1})"), actual, ""), "d: expected 1, got true");
}

// One row of the table below. The name becomes part of a GoogleTest test name, so it must be
// unique among the rows and hold only letters, digits and underscores.
struct InvalidCase {
  const char* name;
  const char* scenario;
  const char* error;  // the one line that names the field; {dir} stands for the scenarios folder
};
// GoogleTest finds this overload by the argument's namespace. Without it, a parameter is printed
// as raw bytes, which here are pointer values that can change from run to run.
void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

// Each error is the full message, with list indexes counted from 0. Many rows sit just past a
// limit: 4294967296 is 2 to the power 32 and would turn into 0 if cut to 32 bits, and with a
// single click the only index an event may name is 0, hence "from 0 to 0". In BlockContainsItself,
// A inserts B and B inserts "a". The cycle is found although the case differs, and the message
// spells the name as it was defined.
const InvalidCase kInvalidCases[] = {
    {"UnknownTopLevelField", R"({"click": ["Button1"]})", "click: unknown field"},
    {"UnknownHostField", R"({"host": {"titel": "x"}})", "host.titel: unknown field"},
    {"WrongType", R"({"host": {"running": "yes"}})", "host.running: expected true or false"},
    {"WindowStateNotAnInteger", R"({"host": {"windowState": 2.5}})",
     "host.windowState: expected an integer"},
    {"WindowStateTooLarge", R"({"host": {"windowState": 4294967296}})",
     "host.windowState: expected an integer from -2147483648 to 2147483647"},
    {"FaultWithoutMember", R"({"host": {"faults": [{"call": 2}]}})",
     "host.faults[0].member: missing"},
    {"FaultCallZero", R"({"host": {"faults": [{"member": "Item", "call": 0}]}})",
     "host.faults[0].call: expected an integer from 1 to 1073741824"},
    {"BadPickPoint", R"({"user": [{"pickPoint": [1, 2]}, {"pickPoint": [1]}]})",
     "user[1].pickPoint: expected [x, y] or [x, y, z]"},
    {"PointWithText", R"({"user": [{"pickCorner": [1, "2"]}]})",
     "user[0].pickCorner: expected [x, y] or [x, y, z]"},
    {"TwoAnswersInOne", R"({"user": [{"pickPoint": [1, 2], "cancel": true}]})",
     "user[0]: expected exactly one of pickPoint, pickCorner, pickEntity, select, fileName, "
     "cancel"},
    {"UnknownAnswer", R"({"user": [{"pick": [1, 2]}]})", "user[0].pick: unknown field"},
    {"UnknownEntityId", R"({"user": [{"select": ["nope"]}]})",
     "user[0].select[0]: no entity with the id \"nope\""},
    {"UnlistedLayer",
     R"({"drawing": {"layers": [{"name": "0"}], "entities": [{"type": "line", "start": [0, 0], "end": [1, 0], "layer": "TEST"}]}})",
     "drawing.entities[0].layer: layer \"TEST\" is not in layers"},
    {"UndefinedBlock", R"({"drawing": {"entities": [{"type": "insert", "block": "SYM"}]}})",
     "drawing.entities[0].block: no block \"SYM\" in blocks"},
    {"BlockContainsItself",
     R"({"drawing": {"blocks": [{"name": "A", "entities": [{"type": "insert", "block": "B"}]}, {"name": "B", "entities": [{"type": "insert", "block": "a"}]}]}})",
     "drawing.blocks[1].entities[0].block: block \"A\" would contain itself"},
    {"BulgesNotOnePerVertex",
     R"({"drawing": {"entities": [{"type": "polyline", "vertices": [[0, 0], [1, 0]], "bulges": [1]}]}})",
     "drawing.entities[0].bulges: expected one bulge for every vertex"},
    {"ArrayOfNoColumns",
     R"({"drawing": {"blocks": [{"name": "A"}], "entities": [{"type": "insert", "block": "A", "columns": 0}]}})",
     "drawing.entities[0].columns: expected a whole number from 1 to 1000"},
    {"LockedNotABoolean", R"({"drawing": {"layers": [{"name": "W", "locked": 1}]}})",
     "drawing.layers[0].locked: expected true or false"},
    {"UnknownEntityType", R"({"drawing": {"entities": [{"type": "spline"}]}})",
     "drawing.entities[0].type: expected one of line, circle, arc, polyline, text, attdef, insert"},
    {"FieldOfAnotherType",
     R"({"drawing": {"entities": [{"type": "line", "start": [0, 0], "end": [1, 0], "radius": 1}]}})",
     "drawing.entities[0].radius: unknown field"},
    {"MissingGeometry", R"({"drawing": {"entities": [{"type": "circle", "center": [0, 0]}]}})",
     "drawing.entities[0].radius: missing"},
    {"IdInsideBlock",
     R"({"drawing": {"blocks": [{"name": "A", "entities": [{"id": "x", "type": "text"}]}]}})",
     "drawing.blocks[0].entities[0].id: unknown field"},
    {"DuplicateId",
     R"({"drawing": {"entities": [{"id": "a", "type": "text"}, {"id": "a", "type": "text"}]}})",
     "drawing.entities[1].id: the id \"a\" is given twice"},
    {"PolylineVertexIn3d",
     R"({"drawing": {"entities": [{"type": "polyline", "vertices": [[0, 0], [1, 0, 0]]}]}})",
     "drawing.entities[0].vertices[1]: expected [x, y]"},
    {"UnknownControl", R"({"clicks": ["Button1", "Button99"]})",
     "clicks[1]: no control \"Button99\" with a handler"},
    {"MemoHasNoHandler", R"({"clicks": ["Memo1"]})",
     "clicks[0]: no control \"Memo1\" with a handler"},
    {"EventOfMissingClick",
     R"({"clicks": ["Button1"], "events": [{"at": 5, "click": 1, "input": ""}]})",
     "events[0].click: expected an integer from 0 to 0"},
    {"EventWithoutAction", R"({"clicks": ["Button1"], "events": [{"at": 5}]})",
     "events[0]: expected exactly one of input, keyDown, keyUp, run, closeHost, deleteEntity"},
    {"OtherKey", R"({"clicks": ["Button1"], "events": [{"at": 5, "keyDown": "Enter"}]})",
     "events[0].keyDown: expected \"Escape\""},
    {"HostCommandNotText", R"({"clicks": [{"hostCommand": 1}]})",
     "clicks[0].hostCommand: expected a string"},
    {"HostCommandWithCombo", R"({"clicks": [{"hostCommand": "u", "combo": 0}]})",
     "clicks[0]: expected a control name, {\"combo\": ...}, {\"comboText\": ...} or "
     "{\"hostCommand\": ...}"},
    {"ComboItemMissingAtItsTime", R"({"clicks": [{"combo": "pdfFactory"}]})",
     "clicks[0].combo: ComboBox1 has no item \"pdfFactory\""},
    {"PickEntityBadHandle", R"({"user": [{"pickEntity": {"handle": "2G"}}]})",
     "user[0].pickEntity.handle: expected a hexadecimal handle such as \"2A\""},
    {"PickEntityAtAndHandle", R"({"user": [{"pickEntity": {"handle": "2A", "at": [0, 0]}}]})",
     "user[0].pickEntity: expected exactly one of at, handle"},
    {"SelectByNumber", R"({"user": [{"select": [42]}]})",
     "user[0].select[0]: expected an entity id or {\"handle\": \"2A\"}"},
    {"SelectHandleMisspelt", R"({"user": [{"select": [{"handel": "2A"}]}]})",
     "user[0].select[0].handel: unknown field"},
    {"DxfFileMissing", R"({"drawing": {"file": "no-such-file.dxf"}})",
     "drawing.file: {dir}/no-such-file.dxf: cannot be opened: No such file or directory"},
    {"DxfFileIsAFolder", R"({"drawing": {"file": "../drawings"}})",
     "drawing.file: {dir}/../drawings: is a folder, not a file"},
    {"DxfFileNotDxf", R"({"drawing": {"file": "button1.json"}})",
     "drawing.file: {dir}/button1.json, line 1: not a DXF file: it does not begin with a group "
     "code"},
    {"DxfFileNameEmpty", R"({"drawing": {"file": ""}})", "drawing.file: expected a file name"},
    {"BlockTheFileDefines",
     R"({"drawing": {"file": "../drawings/block_and_lines.dxf", "blocks": [{"name": "box"}]}})",
     "drawing.blocks[0].name: the block \"box\" is already defined by drawing.file"},
    {"EntityOnLayerNeitherGives",
     R"({"drawing": {"file": "../drawings/block_and_lines.dxf", "entities": [{"type": "text", "layer": "ROOF"}]}})",
     "drawing.entities[0].layer: layer \"ROOF\" is not in layers"},
    {"OutputUnknownField", R"({"output": {"drawingFile": "x.dxf"}})",
     "output.drawingFile: unknown field"},
    {"OutputNotAName", R"({"output": {"drawing": true}})", "output.drawing: expected a string"},
    {"OutputNameEmpty", R"({"output": {"drawing": ""}})", "output.drawing: expected a file name"},
};

// Takes whole rows as its parameter, so each invalid scenario is a test of its own and can be run
// alone by its name.
class InvalidScenario : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidScenario, IsRefusedNamingTheField) {
  const InvalidCase& c = GetParam();
  std::string error = c.error;
  // Only the first {dir} is replaced, and 5 is the length of that mark. The text put in must be
  // the very folder string given to RunScenario below, because the message holds the path as
  // joined: "../drawings" stays in it unresolved.
  if (const auto at = error.find("{dir}"); at != std::string::npos) {
    error.replace(at, 5, KESTREL_SCENARIOS);
  }
  try {
    (void)RunScenario(Json::parse(c.scenario), KESTREL_SCENARIOS);
    // Reached only when RunScenario returns without throwing. FAIL also leaves the test here.
    FAIL() << "accepted";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(std::string(e.what()), error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidScenario, ::testing::ValuesIn(kInvalidCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A scenario built in code can hold what JSON text cannot; no drawing or file may get it.
TEST(NonFiniteNumbers, AreRefusedNamingTheField) {
  // JSON text has no way to write infinity, and dump turns it into null. The values are therefore
  // passed to RunScenario as Json objects and do not go through text.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    // The braces decide the shape. A list whose elements are all pairs beginning with a string
    // becomes an object, and other lists become arrays, so {"radius", inf} is a field while {1.0,
    // -inf} is a point.
    Json scenario;
    const char* error;
  } cases[] = {
      {"Radius",
       {{"drawing", {{"entities", {{{"type", "circle"}, {"center", {0, 0}}, {"radius", inf}}}}}}},
       "drawing.entities[0].radius: expected a finite number"},
      {"Point",
       {{"user", {{{"pickPoint", {1.0, -inf}}}}}},
       "user[0].pickPoint: expected finite numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)RunScenario(c.scenario, KESTREL_SCENARIOS);
      // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and skip the
      // remaining cases.
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
      // One side has to be a std::string. With two C strings, EXPECT_EQ would compare addresses
      // instead of text.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// A chain of many blocks, each inserting the next, is read without running out of stack, and a
// cycle closed at its far end is still found.
TEST(NestedBlocks, ALongChainIsCheckedWithoutRecursion) {
  // Deep enough that a walk by recursion would run out of stack; the check follows the whole
  // chain before it comes back to the first block.
  constexpr int kBlocks = 30001;
  Json blocks = Json::array();
  for (int i = 0; i < kBlocks; ++i) {
    // Block i inserts block i + 1, and the last one, B30000, inserts B0 again. That single link
    // closes the cycle.
    const std::string next = "B" + std::to_string(i + 1 == kBlocks ? 0 : i + 1);
    blocks.push_back({{"name", "B" + std::to_string(i)},
                      {"entities", Json::array({{{"type", "insert"}, {"block", next}}})}});
  }
  const Json scenario = {
      {"drawing",
       {{"blocks", std::move(blocks)}, {"entities", {{{"type", "insert"}, {"block", "B0"}}}}}}};
  try {
    (void)RunScenario(scenario, KESTREL_SCENARIOS);
    FAIL() << "accepted";
  } catch (const ScenarioError& e) {
    // The 30001 blocks have the indexes 0 to 30000, so the message must name the insert in the
    // last one, where the chain comes back to B0, and not the block the walk began with.
    EXPECT_EQ(std::string(e.what()),
              "drawing.blocks[30000].entities[0].block: block \"B0\" would contain itself");
  }
}

// Nothing is caught here, so a refused scenario fails the calling test through its exception. The
// folder is the one from which relative drawing.file names are resolved.
Json RunText(const char* scenario) { return RunScenario(Json::parse(scenario), KESTREL_SCENARIOS); }

TEST(Replay, DefaultsAreThoseOfAnEntityDrawnByTheHost) {
  const Json out = RunText(R"({"drawing": {"entities": [
      {"id": "c", "type": "circle", "center": [1, 2], "radius": 0.1},
      {"type": "polyline", "vertices": [[0, 0], [1, 1]], "elevation": 2}]}})");
  // Only fields that the scenario left out, or gave in a shorter form, are of interest. The centre
  // [1, 2] gains a z of 0, and the elevation of 2 turns up as the third coordinate of both
  // vertices, so [1, 1] becomes [1, 1, 2].
  EXPECT_EQ(Mismatch(Json::parse(R"({"drawing": {"entities": [
      {"id": "c", "type": "circle", "center": [1, 2, 0], "radius": 0.1, "layer": "0",
       "color": 256, "linetype": "ByLayer", "visible": true},
      {"type": "polyline", "vertices": [[0, 0, 2], [1, 1, 2]], "closed": false}]}})"),
                     out, ""),
            "");
  // Mismatch cannot show that a field is absent, since it ignores extra keys, so the missing id is
  // checked on its own. contains is used because operator[] on a const Json requires the key to
  // exist.
  EXPECT_FALSE(out["drawing"]["entities"][1].contains("id"));
  EXPECT_NE(out["drawing"]["entities"][0]["handle"], out["drawing"]["entities"][1]["handle"]);
}

// Both events belong to click 0 and are due long after its handler has ended, as elapsedMs 0
// shows. They must still take effect before click 1: its memo is empty because the host is gone,
// and the drawing has lost w1. An event dropped at the end of its click would break one of these
// checks.
TEST(Replay, EventsAHandlerDidNotWaitForHappenBeforeTheNextClick) {
  const Json out = RunText(R"({
      "drawing": {"entities": [{"id": "w1", "type": "line", "start": [0, 0], "end": [1, 0]}]},
      "clicks": ["Button1", "Button1"],
      "events": [{"at": 60000, "click": 0, "deleteEntity": "w1"},
                 {"at": 50000, "click": 0, "closeHost": true}]})");
  EXPECT_EQ(out["steps"][0]["memo"].size(), 2u);
  EXPECT_EQ(out["steps"][0]["elapsedMs"], 0) << "no real or virtual time passes for Button1";
  EXPECT_EQ(out["steps"][1]["memo"], Json::array()) << "the host went away after the first click";
  EXPECT_EQ(out["drawing"]["entities"], Json::array());
}

// Texts that need escapes or are not UTF-8, and numbers of every shape, print in the program's
// output exactly as in the output's JSON.
TEST(Replay, PrintedEntitiesMatchTheirJsonWhateverTheyHold) {
  const fs::path dir = fs::temp_directory_path() / ("kestrel_print_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Json scenario = Json::parse(R"({
    "drawing": {
      "layers": [{"name": "0"}, {"name": "Wand \"A\" \\ \u00e9\u6f22"}, {"name": "tab\there"}],
      "blocks": [{"name": "S\u00dcM", "entities": [{"type": "line", "start": [0, 0], "end": [1, 0]}]}],
      "entities": [
        {"id": "w\u00f6", "type": "line", "start": [1e-7, -0.0], "end": [1e21, 123456789012345678],
         "layer": "Wand \"A\" \\ \u00e9\u6f22"},
        {"type": "text", "position": [0.1, 0.2], "text": "line\nbreak \u0001", "layer": "tab\there"},
        {"type": "polyline", "vertices": [[0, 0], [2.5, 1e-300]], "closed": true},
        {"type": "circle", "center": [5e-324, 1.7976931348623157e308], "radius": 3},
        {"type": "arc", "center": [0, 0], "radius": 1, "startAngle": 0, "endAngle": 4},
        {"type": "insert", "block": "S\u00dcM", "at": [1, 2], "scale": [2, -2], "rotation": 0.5}
      ]
    }
  })");
  const fs::path file = dir / "print.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement. Held open
  // in a variable, it could leave part of the text unwritten when ReplayMain reads the file.
  std::ofstream(file) << scenario.dump();
  const std::string path = file.string();
  const char* argv[] = {"kestrel-replay", path.c_str()};
  std::ostringstream out, err;
  ASSERT_EQ(ReplayMain(2, argv, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            RunScenarioFile(file).dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  fs::remove_all(dir);
}

TEST(Replay, DoublesReadBackToTheSameBits) {
  // Values such as 0.1 and 1/3 have no exact binary form and may need up to 17 significant digits
  // to read back unchanged. None of them is zero, so equality with == also means equal bits.
  const double tricky[] = {0.1, 1.0 / 3.0, 1e-300, 123456789.12345678, -2.5e17};
  Json entities = Json::array();
  for (double d : tricky) {
    // The start has two coordinates and the end three, so both forms of a point are covered. The
    // checks below read the last coordinate given in each, -d and d.
    entities.push_back({{"type", "line"}, {"start", {d, -d}}, {"end", {d, d, d}}});
  }
  const Json scenario = {{"drawing", {{"entities", entities}}}};
  const std::string printed = RunScenario(scenario, KESTREL_SCENARIOS).dump();
  const Json back = Json::parse(printed);
  for (std::size_t i = 0; i < std::size(tricky); ++i) {
    const Json& e = back["drawing"]["entities"][i];
    // EXPECT_EQ is exact. EXPECT_DOUBLE_EQ would accept a result a few steps away and hide a lost
    // digit.
    EXPECT_EQ(e["start"][1].get<double>(), -tricky[i]);
    EXPECT_EQ(e["end"][2].get<double>(), tricky[i]);
  }
}

// The program's forms: options in any order; anything else ends with exit 2 and the usage, before
// a scenario is read or a journal written. --demo is taken only where a runner takes it on.
TEST(ReplayProgram, ArgumentsAreTakenInAnyOrderOrRefusedWithTheUsage) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("kestrel_replay_args_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string scenario = (fs::path(KESTREL_SCENARIOS) / "button1.json").string();
  const std::string journal = (dir / "j.jsonl").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool withRunner;
    int code;
    // Has a default, so only the rows that expect the runner to be told of --demo give a fifth
    // value.
    bool demo = false;
  };
  const Case cases[] = {
      {"a scenario", {scenario}, false, 0},
      {"the journal first", {"--journal", journal, scenario}, false, 0},
      {"the journal last", {scenario, "--journal=" + journal}, false, 0},
      {"the demo for a runner", {scenario, "--demo"}, true, 0, true},
      {"the demo before the journal", {"--demo", "--journal", journal, scenario}, true, 0, true},
      {"the help", {"--help"}, false, 0},
      {"nothing", {}, false, 2},
      {"two scenarios", {scenario, scenario}, false, 2},
      {"a journal without its file", {scenario, "--journal"}, false, 2},
      {"two journals", {"--journal", journal, "--journal", journal, scenario}, false, 2},
      {"the demo without a runner", {"--demo", scenario}, false, 2},
      {"the demo twice", {"--demo", "--demo", scenario}, true, 2},
      {"a playback of two journals", {"--playback", journal, journal}, false, 2},
      {"a playback that records a journal",
       {"--playback", "--journal", journal, journal},
       false,
       2},
      {"the facts without a playback", {"--facts", scenario}, false, 2},
      {"an unknown option", {"--fast", scenario}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one journal path. A file left by an earlier accepted row would otherwise look as
    // if a refused row had written it. Removing a file that does not exist is no error.
    fs::remove(journal);
    std::vector<const char*> argv{"kestrel-replay"};
    // The loop variable must be a reference. The pointers then lead into the strings of the table,
    // which outlive the call, while a copy would be gone after each round.
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    // Stays empty until the runner is called, so the comparison at the end of the loop fails both
    // when the runner was not used and when it was given the wrong flag.
    std::optional<bool> demo;
    const Runner runner = [&](const fs::path& file, const std::shared_ptr<Journal>&, bool d) {
      demo = d;
      return RunScenarioFile(file);
    };
    std::ostringstream out, err;
    EXPECT_EQ(ReplayMain(static_cast<int>(argv.size()), argv.data(), out, err,
                         c.withRunner ? runner : Runner()),
              c.code)
        << err.str();
    // A refusal must leave no trace besides the usage: no output and no journal, even in rows
    // whose arguments name a valid scenario and journal, such as the one with two journals.
    if (c.code == 2) {
      EXPECT_NE(err.str().find("usage: kestrel-replay"), std::string::npos) << err.str();
      EXPECT_EQ(out.str(), "");
      EXPECT_FALSE(fs::exists(journal));
    }
    if (c.withRunner && c.code == 0) {
      EXPECT_EQ(demo, c.demo);
    }
  }
  fs::remove_all(dir);
}

TEST(ReplayProgram, RunsAScenarioAndRefusesABadOne) {
  const std::string dir = KESTREL_SCENARIOS;
  // RunProgram takes its arguments as one string, so the path is quoted to stay a single argument
  // when the folder's name holds a space.
  const ProgramResult ok = RunProgram("\"" + dir + "/button1.json\"");
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  // Json::parse throws on anything after the JSON value, so this also shows that the program
  // printed the output and nothing more.
  EXPECT_EQ(Mismatch(ReadJson(dir + "/button1.expected.json"), Json::parse(ok.out), ""), "");

  const fs::path bad = fs::path(::testing::TempDir()) /
                       ("kestrel_replay_bad_" + std::to_string(::getpid()) + ".json");
  // The first answer is valid and the second has one coordinate too many, so the message must
  // carry the index 1. The same file is overwritten for each bad input that follows.
  std::ofstream(bad) << R"({"user": [{"pickPoint": [1, 2]}, {"pickPoint": [1, 2, 3, 4]}]})";
  const ProgramResult refused = RunProgram("\"" + bad.string() + "\"");
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "user[1].pickPoint: expected [x, y] or [x, y, z]\n");

  std::ofstream(bad) << "{ not json";
  const ProgramResult garbage = RunProgram("\"" + bad.string() + "\"");
  EXPECT_EQ(garbage.code, 2);
  // The parser's own wording is not fixed here, only that the error takes exactly one line.
  EXPECT_EQ(std::count(garbage.err.begin(), garbage.err.end(), '\n'), 1) << garbage.err;

  // The JSON parser refuses a number beyond a double's range; that once ended the program.
  std::ofstream(bad) << R"({"user": [{"pickPoint": [1e400, 0]}]})";
  // 1e400 is above the largest double, about 1.8e308. The JSON library reports this as
  // out_of_range and not as parse_error, so code that catches only parse_error would miss it.
  const ProgramResult overflow = RunProgram("\"" + bad.string() + "\"");
  EXPECT_EQ(overflow.code, 2);
  EXPECT_NE(overflow.err.find("not valid JSON"), std::string::npos) << overflow.err;

  // Nesting deep enough to exhaust the stack of a recursive walk is refused while reading, and a
  // wrongly typed field inside a block is named instead of ending the program.
  const struct {
    // A std::string, since the first text is put together at run time. Its 100000 brackets are
    // balanced, so the depth is the only thing wrong with it and the refusal must come from the
    // limit of 64.
    std::string text;
    const char* error;
  } refusals[] = {
      {"{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "not valid JSON (nested deeper than 64 levels)"},
      {R"({"drawing": {"blocks": [{"name": "A", "entities": [{"type": 5}]}]}})",
       "drawing.blocks[0].entities[0].type: expected a string"},
  };
  for (const auto& r : refusals) {
    std::ofstream(bad, std::ios::trunc) << r.text;
    const ProgramResult result = RunProgram("\"" + bad.string() + "\"");
    EXPECT_EQ(result.code, 2) << r.error;
    EXPECT_NE(result.err.find(r.error), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  fs::remove(bad);

  // With no arguments the program must end with the usage exit code instead of waiting or
  // reporting success.
  EXPECT_EQ(RunProgram("").code, 2);
}

}  // namespace
}  // namespace kestrel::replay
