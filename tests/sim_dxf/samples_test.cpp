// Every shared sample drawing loads with the entities, blocks and layers it holds, and says what
// the host does not model.

#include <numbers>

#include <gmock/gmock.h>

#include "sim/model/kernel.h"
#include "tests/sim_dxf/dxf_fixture.h"

namespace kestrel::sim {
namespace {

using testing::BlocksOf;
using testing::Counts;
using testing::CountsOf;
using ::testing::HasSubstr;

// The defaults describe an ordinary layer, so a row spells out only what differs: {"DEFPOINTS",
// false} is switched off, {"Layer3", true, true} is on but frozen.
struct LayerState {
  std::string name;
  bool on = true;
  bool frozen = false;
};

// One row of the table: a file and what reading it must give. Counts, blocks and layers are
// compared in full, so an entity kind that is missing from a row is claimed to be absent from the
// file.
struct Sample {
  // Becomes the last part of the test name, so it must be unique in the table and consist of
  // letters, digits and underscores, as gtest demands.
  const char* name;
  const char* file;
  Counts model;
  std::map<std::string, Counts> blocks;
  // In the order the drawing lists them, since the test compares them by index.
  std::vector<LayerState> layers;
  Counts skipped;
  Counts paperSpace;
  std::vector<std::string> warnings;  // parts of the warnings expected, in any order
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Sample.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

// Polylines are counted as LWPOLYLINE whichever way the file stores them. Entities the host does
// not model appear twice, as counts in skipped and as text in the warning: DuplicateHandles has 7
// DIMENSION and 8 ELLIPSE in both. Designated initializers must follow the order of the members.
const Sample kSamples[] = {
    {.name = "R12WithUnicodeEscapes",
     .file = "ASCII_R12.dxf",
     .model = {{"INSERT", 1}, {"LINE", 2}},
     .blocks = {{"*U1", {{"TEXT", 1}}}},
     .layers = {{"0"}, {"\u039B\u0391\u0393\u0395\u03A1\u00C4\u00DC\u00D6"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "TrashBeyondEof",
     .file = "R12_with_trash_beyond_EOF.dxf",
     .model = {{"CIRCLE", 1}},
     .blocks = {},
     .layers = {{"0"}, {"Layer_is_a_required_tag"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "CustomBlocks",
     .file = "custom_blocks.dxf",
     .model = {{"CIRCLE", 1}, {"INSERT", 3}, {"LWPOLYLINE", 1}},
     .blocks = {{"CustomBlock1", {{"CIRCLE", 1}, {"LWPOLYLINE", 1}}}},
     .layers = {{"0"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "DuplicateHandles",
     .file = "duplicate_handles.dxf",
     .model = {{"LINE", 111}, {"TEXT", 19}},
     .blocks = {},
     .layers = {{"0"}, {"CK_LEVEL_1"}, {"DEFPOINTS", false}},
     .skipped = {{"DIMENSION", 7}, {"ELLIPSE", 8}},
     .paperSpace = {},
     .warnings = {"7 DIMENSION, 8 ELLIPSE"}},
    {.name = "NestedInserts",
     .file = "insert_bricscad_level_1.dxf",
     .model = {{"INSERT", 6}, {"LWPOLYLINE", 6}, {"TEXT", 12}},
     .blocks = {{"arrows", {{"LINE", 6}}}, {"arrows_lv1", {{"INSERT", 9}, {"TEXT", 18}}}},
     .layers = {{"0"}, {"Defpoints"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "ArcsAcrossZero",
     .file = "issue1106.dxf",
     .model = {{"ARC", 2}, {"CIRCLE", 3}, {"LINE", 5}},
     .blocks = {},
     .layers = {{"0"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "AttributeDefinitions",
     .file = "issue_1359_1.dxf",
     .model = {{"INSERT", 1}},
     .blocks = {{"_ArchTick", {{"LWPOLYLINE", 1}}},
                {"_DetailCallout", {{"ATTDEF", 2}, {"CIRCLE", 1}, {"LINE", 1}}},
                {"1", {{"CIRCLE", 1}, {"LWPOLYLINE", 1}}}},
     .layers = {{"0"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "ArrayWithAttributes",
     .file = "multi_insert_with_attribs.dxf",
     .model = {{"INSERT", 1}},
     .blocks = {{"FLAG", {{"ATTDEF", 3}, {"CIRCLE", 1}, {"LWPOLYLINE", 1}}}},
     .layers = {{"0"}, {"Defpoints"}, {"FLAGS"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "ArcsFlatReferencesAndALockedLayer",
     .file = "arcs_flat_refs_locked.dxf",
     .model = {{"INSERT", 4}, {"LINE", 2}},
     .blocks = {{"CHAIR", {{"LINE", 4}}},
                {"SINK", {{"LWPOLYLINE", 1}}},
                {"TUB", {{"LWPOLYLINE", 1}}}},
     .layers = {{"0"}, {"WALLS"}, {"WIRES"}},
     .skipped = {},
     .paperSpace = {},
     .warnings = {}},
    {.name = "PaperSpaceAndFrozenLayer",
     .file = "viewport_frozen_layers.dxf",
     .model = {{"TEXT", 4}},
     .blocks = {},
     .layers = {{"0"}, {"Layer1"}, {"Layer2"}, {"Layer3", true, true}, {"Defpoints"}},
     .skipped = {},
     .paperSpace = {{"TEXT", 3}, {"VIEWPORT", 4}},
     .warnings = {"paper space", "3 TEXT, 4 VIEWPORT"}},
    {.name = "WipeoutsAndMtext",
     .file = "wipeout_door.dxf",
     .model = {{"ARC", 2}, {"CIRCLE", 2}, {"INSERT", 2}, {"LINE", 136}, {"LWPOLYLINE", 2}},
     .blocks = {{"wipeout_door", {{"ARC", 1}, {"CIRCLE", 1}, {"LINE", 66}}}},
     .layers = {{"0"}, {"A.Wall_Internal"}},
     .skipped = {{"MTEXT", 4}, {"WIPEOUT", 2}},
     .paperSpace = {},
     .warnings = {"4 MTEXT, 2 WIPEOUT"}},
};

class SampleTest : public ::testing::TestWithParam<Sample> {
 protected:
  std::string PathOf(const Sample& s) const { return (testing::SamplesDir() / s.file).string(); }
};

// Runs once for each row of the table, on a fresh drawing, and checks the drawing first and then
// the report.
TEST_P(SampleTest, LoadsWhatTheFileHolds) {
  const Sample& s = GetParam();
  Drawing d;
  const DxfReport report = ReadDxf(PathOf(s), d);

  EXPECT_EQ(CountsOf(d, kModelSpace), s.model);
  EXPECT_EQ(BlocksOf(d), s.blocks);
  // Fatal, because the loop below uses the same index for both lists.
  ASSERT_EQ(d.layers().size(), s.layers.size());
  for (std::size_t i = 0; i < s.layers.size(); ++i) {
    EXPECT_EQ(d.layers()[i].name, s.layers[i].name);
    EXPECT_EQ(d.layers()[i].on, s.layers[i].on) << s.layers[i].name;
    EXPECT_EQ(d.layers()[i].frozen, s.layers[i].frozen) << s.layers[i].name;
  }
  EXPECT_EQ(report.skipped, s.skipped);
  EXPECT_EQ(report.paperSpace, s.paperSpace);
  // The warnings are joined into one text, so an expected part may stand in any of them. The two
  // parts for the paper space sample can come from one warning or from two.
  std::string all;
  for (const std::string& w : report.warnings) all += w + "\n";
  for (const std::string& w : s.warnings) EXPECT_THAT(all, HasSubstr(w));
  // With no parts expected the loop above checks nothing, so silence has to be required
  // separately. The joined text is compared, so that a failure prints the unexpected warnings.
  if (s.warnings.empty()) {
    EXPECT_EQ(all, "");
  }
  EXPECT_TRUE(testing::AllFinite(d));
}

// The generator names each case after its row instead of its index, for example
// Samples/SampleTest.LoadsWhatTheFileHolds/TrashBeyondEof.
INSTANTIATE_TEST_SUITE_P(Samples, SampleTest, ::testing::ValuesIn(kSamples),
                         [](const auto& row) { return std::string(row.param.name); });

// The geometry itself, where a sample pins a conversion: degrees to radians, counter-clockwise,
// and arcs whose start angle is negative in the file.
class SampleGeometryTest : public ::testing::Test {
 protected:
  DxfReport Read(const char* file) { return ReadDxf((testing::SamplesDir() / file).string(), d_); }
  // Picks the entities of one kind out of a space, in member order. They are returned as copies,
  // so a test may add to the drawing afterwards without disturbing them. Erased members are not
  // filtered out.
  template <typename G>
  std::vector<G> All(SpaceId space) const {
    std::vector<G> out;
    for (EntityId id : d_.space(space).members) {
      if (const G* g = std::get_if<G>(&d_.entity(id).geom)) out.push_back(*g);
    }
    return out;
  }
  // Filled by Read. gtest builds a new fixture for each test, so no entities carry over from one
  // test to another.
  Drawing d_;
};

constexpr double kAngleTol = 1e-12;

TEST_F(SampleGeometryTest, ReferenceRotationsBecomeRadians) {
  Read("custom_blocks.dxf");
  std::vector<double> rotations;
  for (const InsertGeom& g : All<InsertGeom>(kModelSpace)) rotations.push_back(g.rotation());
  ASSERT_EQ(rotations.size(), 3u);
  // Sorting frees the checks from the order of the references in the file.
  std::sort(rotations.begin(), rotations.end());
  EXPECT_NEAR(rotations[0], 0.0, kAngleTol);
  // The tolerance of 1e-4 radians is about 0.006 degrees, enough for an angle given here to two
  // decimals. 43.56 degrees is about 0.7603 radians.
  EXPECT_NEAR(rotations[1], 43.56 * std::numbers::pi / 180, 1e-4);
  EXPECT_NEAR(rotations[2], 325.32 * std::numbers::pi / 180, 1e-4);
}

// A start of -90 degrees has to come back as 270 degrees, that is 1.5π, and the sweep must stay
// the same.
TEST_F(SampleGeometryTest, NegativeStartAnglesAreFoldedIntoOneTurn) {
  Read("issue1106.dxf");
  const std::vector<ArcGeom> arcs = All<ArcGeom>(kModelSpace);
  ASSERT_EQ(arcs.size(), 2u);
  // -90° -> ~0° and ~0° -> 90°, both counter-clockwise, angles in [0, 2π).
  EXPECT_NEAR(arcs[0].startAngle, 1.5 * std::numbers::pi, 1e-9);
  // The end lies near zero, where folding may leave it just above 0 or just below 2π. Adding 1
  // before the remainder and taking it off again brings both close to 0: 2π - 1e-10 gives -1e-10.
  EXPECT_NEAR(std::fmod(arcs[0].endAngle + 1, 2 * std::numbers::pi) - 1, 0.0, 1e-9);
  EXPECT_NEAR(arcs[1].endAngle, 0.5 * std::numbers::pi, 1e-9);
  // The range is half open: 0 is allowed and a full 2π is not, so a direction has one
  // representation.
  for (const ArcGeom& a : arcs) {
    EXPECT_GE(a.startAngle, 0.0);
    EXPECT_LT(a.startAngle, 2 * std::numbers::pi);
    EXPECT_GE(a.endAngle, 0.0);
    EXPECT_LT(a.endAngle, 2 * std::numbers::pi);
  }
}

TEST_F(SampleGeometryTest, MirroredReferencesKeepTheirNegativeScale) {
  Read("insert_bricscad_level_1.dxf");
  const SpaceId lv1 = *d_.FindBlock("arrows_lv1");
  int mirrored = 0;
  // A reference is mirrored when exactly one of the two scales is negative. With both negative it
  // is merely turned by half a circle, and the comparison gives 0.
  for (const InsertGeom& g : All<InsertGeom>(lv1)) mirrored += (g.sx() < 0) != (g.sy() < 0);
  EXPECT_GT(mirrored, 0);
  for (const InsertGeom& g : All<InsertGeom>(kModelSpace)) EXPECT_EQ(g.block, "arrows_lv1");
}

TEST_F(SampleGeometryTest, AttributeDefinitionsCarryTagAndFlag) {
  Read("issue_1359_1.dxf");
  std::vector<std::string> tags;
  for (const AttdefGeom& a : All<AttdefGeom>(*d_.FindBlock("_DetailCallout"))) {
    tags.push_back(a.tag);
    EXPECT_FALSE(a.constant());
  }
  // The tags are compared without regard to order, and a third definition would fail the check.
  EXPECT_THAT(tags, ::testing::UnorderedElementsAre("VIEWNUMBER", "SHEETNUMBER"));
}

// The file stores the outline as a sequence of separate vertices. It must arrive as a single
// polyline that holds all four of them, with none left over as an entity of its own.
TEST_F(SampleGeometryTest, OldStylePolylineBecomesAClosedPolyline) {
  Read("multi_insert_with_attribs.dxf");
  const std::vector<PolylineGeom> p = All<PolylineGeom>(*d_.FindBlock("FLAG"));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].vertices.size(), 4u);
}

TEST_F(SampleGeometryTest, TheFlagArrayIsOneArrayOverAllItsCells) {
  Read("multi_insert_with_attribs.dxf");
  const std::vector<InsertGeom> refs = All<InsertGeom>(kModelSpace);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].columns(), 5u);
  EXPECT_EQ(refs[0].rows(), 5u);
  EXPECT_EQ(refs[0].columnSpacing(), 10);
  EXPECT_EQ(refs[0].rowSpacing(), 10);
  // The array is the sole reference in model space and comes first. The loop below adds cells to
  // the same space, but they are appended, so this id goes on meaning the array.
  const EntityId array = d_.space(kModelSpace).members[0];
  EXPECT_EQ(ClassName(d_.entity(array).geom), "AcDbMInsertBlock");
  // The array's box is the union of its cells' boxes, each cell a plain reference moved by
  // the spacings along the turned axes.
  const Box whole = *Bounds(d_, d_.entity(array));
  std::optional<Box> cells;
  const double c = std::cos(refs[0].rotation()), s = std::sin(refs[0].rotation());
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column) {
      InsertGeom one = refs[0];
      // With one column and one row left, the copy is a plain reference, and its box owes nothing
      // to the array code under test.
      one.columns() = one.rows() = 1;
      // Turns the cell offset (10 * column, 10 * row) by the rotation of the reference. Unturned,
      // column 2 of row 1 would move by (20, 10).
      one.at.x += c * 10 * column - s * 10 * row;
      one.at.y += s * 10 * column + c * 10 * row;
      const Box b = *Bounds(d_, d_.entity(d_.Add(kModelSpace, one)));
      // The first cell sets the box and the others extend it. Starting from a default box could
      // pull the origin into the union.
      if (cells) {
        cells->Extend(b);
      } else {
        cells = b;
      }
    }
  }
  EXPECT_NEAR(whole.min.x, cells->min.x, 1e-9);
  EXPECT_NEAR(whole.min.y, cells->min.y, 1e-9);
  EXPECT_NEAR(whole.max.x, cells->max.x, 1e-9);
  EXPECT_NEAR(whole.max.y, cells->max.y, 1e-9);
  // The first and last columns are 4 * 10 = 40 apart, so a box no wider than that cannot hold all
  // the cells. This guards against both computations agreeing on too small a box.
  EXPECT_GT(whole.max.x - whole.min.x, 40);
  // The block holds five entities, but its three attribute definitions yield nothing when
  // exploded, which leaves 2 for each cell and 50 in all.
  EXPECT_EQ(Explode(d_, array).size(), 25u * 2u) << "a circle and a polyline in each of 25 cells";
}

// Arcs of polylines (lightweight and old-style), a reference with a zero Z scale, one naming its
// block in other letters, and a locked layer.
TEST_F(SampleGeometryTest, ArcsFlatReferencesAndLocksAreRead) {
  const DxfReport r = Read("arcs_flat_refs_locked.dxf");
  EXPECT_TRUE(d_.FindLayer("WALLS")->locked);
  EXPECT_FALSE(d_.FindLayer("WIRES")->locked);
  // The rows follow the order of the references in the file, and the box is the one expected in
  // model space. Z is not given because it is not checked.
  struct Row {
    const char* block;
    Box want;
  } rows[] = {
      {"SINK", {{10, 0}, {12, 1}}},  // a half disc: the arc's box, not its chord's
      {"SINK", {{20, 0}, {22, 1}}},  // named "sink" in the file
      {"CHAIR", {{30, 0}, {31, 1}}},
      {"TUB", {{39, -1}, {43, 1}}},  // both short sides rounded
  };
  const std::vector<EntityId>& members = d_.space(kModelSpace).members;
  // Walks the members once, across all rows: lines are stepped over, and each row takes the next
  // reference. The search has no end check of its own and relies on the sample holding four
  // references for the four rows.
  std::size_t at = 0;
  for (const Row& row : rows) {
    while (!std::holds_alternative<InsertGeom>(d_.entity(members[at]).geom)) ++at;
    const Entity& e = d_.entity(members[at++]);
    // The name must come back in the spelling of the block definition, whatever letters the
    // reference used.
    EXPECT_EQ(std::get<InsertGeom>(e.geom).block, row.block);
    const std::optional<Box> b = Bounds(d_, e);
    // Fatal, because the box is dereferenced next. It also shows that the reference with a zero Z
    // scale still has bounds.
    ASSERT_TRUE(b) << row.block;
    EXPECT_NEAR(b->min.x, row.want.min.x, 1e-12) << row.block;
    EXPECT_NEAR(b->min.y, row.want.min.y, 1e-12) << row.block;
    EXPECT_NEAR(b->max.x, row.want.max.x, 1e-12) << row.block;
    EXPECT_NEAR(b->max.y, row.want.max.y, 1e-12) << row.block;
  }
  // The index counts all members, lines included, and not just references. std::get throws if the
  // third member is something else.
  EXPECT_EQ(std::get<InsertGeom>(d_.entity(members[2]).geom).sz(), 0) << "kept as the file gave it";
}

TEST_F(SampleGeometryTest, HeaderExtentsAreReported) {
  const DxfReport r = Read("issue1106.dxf");
  ASSERT_TRUE(r.headerExtents);
  // Exact comparison works here because the header value and the literal are both read as the
  // double nearest to the same decimal.
  EXPECT_EQ(r.headerExtents->min.x, -119.98);
  EXPECT_EQ(r.headerExtents->min.y, -985.0);
  EXPECT_EQ(r.headerExtents->max.x, 1005.0);
  EXPECT_EQ(r.version, "AC1009");
}

}  // namespace
}  // namespace kestrel::sim
