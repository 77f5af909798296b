// Files that cannot be read fail with the file and the line named, and leave the drawing as it
// was; bad entities in a readable file are dropped with a warning, never turned into geometry
// the kernel cannot use.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gmock/gmock.h>

#include "sim/dxf/drawing_file.h"
#include "tests/sim_dxf/dxf_fixture.h"
#include "tests/support/program.h"

namespace kestrel::sim {
namespace {

using kestrel::testing::ReadText;
using testing::CountsOf;
using testing::DxfFile;
using ::testing::HasSubstr;

// Feeds broken DXF text to the reader and checks for one of two outcomes: a DxfError, or a
// finished read whose report carries warnings. Two case tables drive parameterised tests that
// compare the message, its line number and what the drawing then holds. Many texts are built by
// DxfFile, so the expected line numbers depend on the lines it puts ahead of the content. Other
// tests use real files in a temporary directory, for errors on opening and for writes that fail.
// kLine is a valid LINE of 16 text lines, and CutInsideEntities counts on that length: 4 + 16 =
// 20.
const std::string kLine = "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";

struct Unreadable {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters
  // and digits.
  const char* name;
  std::string text;
  const char* message;  // part of the message, after "<memory>, line N: "
  int line;             // 0: no line named
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Unreadable; a
// failure then prints the case name instead of the raw struct.
void PrintTo(const Unreadable& u, std::ostream* os) { *os << u.name; }

const Unreadable kUnreadable[] = {
    {"Empty", "", "not a DXF file", 0},
    {"PlainText", "hello world\nsecond line\n", "not a DXF file", 1},
    {"Binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), "binary DXF", 0},
    {"FirstObjectNotASection", "0\nLINE\n0\nEOF\n", "not a DXF file", 1},
    {"CodeWithoutValue", "0\nSECTION\n2\nENTITIES\n0", "truncated", 5},
    {"CutInsideEntities", "0\nSECTION\n2\nENTITIES\n" + kLine, "inside section ENTITIES", 20},
    {"NoEof", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", "without EOF", 6},
    {"EofInsideSection", "0\nSECTION\n2\nENTITIES\n0\nEOF\n", "EOF inside section ENTITIES", 5},
    {"SectionWithoutName", "0\nSECTION\n8\nX\n0\nENDSEC\n0\nEOF\n", "section name", 3},
    {"DataBeforeFirstEntity", "0\nSECTION\n2\nENTITIES\n10\n1.0\n0\nENDSEC\n0\nEOF\n",
     "group code 10 out of place", 5},
    {"DataOutsideSections", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n8\n0\n0\nEOF\n",
     "group code 8 out of place", 7},
    {"SectionInsideSection", "0\nSECTION\n2\nENTITIES\n0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n0\nEOF\n",
     "SECTION inside section ENTITIES", 5},
    {"BlockInsideBlock", DxfFile("", "0\nBLOCK\n2\nA\n0\nBLOCK\n2\nB\n0\nENDBLK\n0\nENDBLK\n"),
     "BLOCK inside the block", 9},
    {"EndblkWithoutBlock", DxfFile("", "0\nENDBLK\n"), "ENDBLK without BLOCK", 5},
    {"EntityOutsideBlock", DxfFile("", kLine), "outside any block", 5},
    {"BlockInEntities", DxfFile("0\nBLOCK\n2\nA\n"), "BLOCK out of place", 5},
    {"EntryOutsideTable", DxfFile("", "", "0\nLAYER\n2\nX\n"), "outside any table", 5},
    {"NotANumber", DxfFile("0\nLINE\n10\nabc\n"), "group code 10 needs a number, found 'abc'", 7},
    {"IntegerTooLarge", DxfFile("0\nLINE\n62\n99999999999\n"), "group code 62 needs an integer", 7},
    {"CodeNotANumber", DxfFile("0\nLINE\nxx\n1\n"), "a group code expected, found 'xx'", 7},
    {"CodeOutOfRange", DxfFile("0\nLINE\n5000\n1\n"), "group code 5000 is out of range", 7},
    {"NegativeCode", DxfFile("0\nLINE\n-1\n1\n"), "group code -1 is out of range", 7},
    {"EntityWithoutType", DxfFile("0\n\n"), "without an object type", 5},
};

class UnreadableTest : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableTest, FailsNamingFileAndLineAndLeavesTheDrawingAlone) {
  const Unreadable& u = GetParam();
  Drawing d;
  try {
    ReadDxfText(u.text, d, "plan.dxf");
    FAIL() << "read without complaint";
  } catch (const DxfError& e) {
    const std::string where =
        u.line ? "plan.dxf, line " + std::to_string(u.line) + ": " : "plan.dxf: ";
    EXPECT_THAT(e.what(), ::testing::StartsWith(where));
    EXPECT_THAT(e.what(), HasSubstr(u.message));
  }
  // A fresh drawing has one space and one layer. Some cases fail after a block or an entity has
  // begun, as BlockInsideBlock does within A, so these counts show that nothing half read stays
  // behind.
  EXPECT_EQ(d.entityCount(), 0u);
  EXPECT_EQ(d.spaceCount(), 1u);
  EXPECT_EQ(d.layers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BadFiles, UnreadableTest, ::testing::ValuesIn(kUnreadable),
                         [](const auto& row) { return std::string(row.param.name); });

class FileErrorTest : public testing::TempDirTest {};

TEST_F(FileErrorTest, MissingFileDirectoryAndEmptyFileAreNamed) {
  Drawing d;
  EXPECT_THAT([&] { ReadDxf(Path("absent.dxf"), d); },
              ::testing::ThrowsMessage<DxfError>(HasSubstr("absent.dxf: cannot be opened")));
  // The test's own directory serves as the folder that is wrongly given as a file.
  EXPECT_THAT([&] { ReadDxf(dir_.string(), d); },
              ::testing::ThrowsMessage<DxfError>(HasSubstr("is a folder")));
  std::ofstream(Path("empty.dxf")).close();
  EXPECT_THAT([&] { ReadDxf(Path("empty.dxf"), d); },
              ::testing::ThrowsMessage<DxfError>(HasSubstr("empty.dxf: the file is empty")));
}

// A drawing is written whole or not at all: the new file is made beside the target and only moved
// over it once complete, so a write that stops keeps the old file and leaves nothing beside it.
TEST_F(FileErrorTest, AWriteThatStopsKeepsTheOldFileAndLeavesNothingBeside) {
  // The temporary stream is closed at the end of this statement, so the old text is on disk before
  // the replacement starts.
  std::ofstream(Path("out.dxf")) << "the old drawing";
  std::vector<std::filesystem::path> during;
  // Directory order is unspecified, so the lists compared whole here hold a single file; with
  // more, the names would need sorting first.
  const auto files = [&] {
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path());
    return names;
  };
  EXPECT_THAT(
      [&] {
        ReplaceFileSafely(Path("out.dxf"), [&](std::FILE* file) {
          std::fputs("half a dr", file);
          // The listing is taken inside the callback because the second file exists only while the
          // write is running.
          during = files();
          throw DxfError("stopped");
        });
      },
      ::testing::ThrowsMessage<DxfError>("stopped"));
  EXPECT_EQ(ReadText(Path("out.dxf")), "the old drawing");
  EXPECT_EQ(files(), std::vector<std::filesystem::path>{Path("out.dxf")});
  ASSERT_EQ(during.size(), 2u) << "the new file is in the target's folder";

  ReplaceFileSafely(Path("out.dxf"), [](std::FILE* file) { std::fputs("the new drawing", file); });
  EXPECT_EQ(ReadText(Path("out.dxf")), "the new drawing");
  EXPECT_EQ(files(), std::vector<std::filesystem::path>{Path("out.dxf")});
}

TEST_F(FileErrorTest, UnwritablePlaceIsAnErrorAndLeavesNothingBehind) {
  Drawing d;
  d.Add(kModelSpace, LineGeom{{0, 0, 0}, {1, 1, 0}});
  EXPECT_THROW(WriteDxf(d, Path("no/such/dir/out.dxf")), DxfError);
  // An empty directory also shows that the writer did not create the missing parent folders.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

// Entities that a readable file holds but the host cannot use.
struct BadEntity {
  const char* name;
  std::string entities;
  const char* warning;
  int line;  // of the entity, or of the value that spoils it
};

void PrintTo(const BadEntity& b, std::ostream* os) { *os << b.name; }

// Only the start point's x varies. It is pasted in as text, so a case can hold a number that no
// double can represent, such as 1e999.
std::string Line(const std::string& x1) {
  return "0\nLINE\n10\n" + x1 + "\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
}

const BadEntity kBadEntities[] = {
    {"NaN", Line("nan"), "LINE dropped: group code 10 holds nan", 19},
    {"Infinity", Line("inf"), "LINE dropped: group code 10 holds inf", 19},
    {"Huge", Line("1e308"), "LINE dropped: group code 10 holds 1e308", 19},
    {"Overflowing", Line("1e999"), "LINE dropped: group code 10 holds 1e999", 19},
    {"NegativeOverflow", Line("-1e400"), "LINE dropped", 19},
    {"NegativeRadius", "0\nCIRCLE\n10\n0\n20\n0\n40\n-1\n",
     "CIRCLE dropped: its radius is not positive", 17},
    {"ZeroRadiusArc", "0\nARC\n10\n0\n20\n0\n40\n0\n50\n0\n51\n90\n", "ARC dropped: its radius",
     17},
    {"ZeroScale", "0\nINSERT\n2\nB\n10\n0\n20\n0\n41\n0\n",
     "INSERT dropped: a scale factor is zero", 17},
    {"OneVertex", "0\nLWPOLYLINE\n90\n1\n10\n0\n20\n0\n",
     "LWPOLYLINE dropped: it has fewer than two", 17},
    {"StrayVertex", "0\nVERTEX\n10\n0\n20\n0\n", "VERTEX dropped: it belongs to no POLYLINE", 17},
    {"HugeAngle", "0\nARC\n10\n0\n20\n0\n40\n1\n50\n1e300\n51\n90\n", "ARC dropped: group code 50",
     25},
};

class BadEntityTest : public ::testing::TestWithParam<BadEntity> {};

TEST_P(BadEntityTest, IsDroppedWithAWarningAndTheRestIsRead) {
  const BadEntity& b = GetParam();
  Drawing d;
  // Block B is defined so that ZeroScale's INSERT has a real target and its scale is the only
  // fault. The good kLine comes after the bad entity, which shows that reading carries on past it.
  const DxfReport r = ReadDxfText(DxfFile(b.entities + kLine, "0\nBLOCK\n2\nB\n0\nENDBLK\n"), d);
  EXPECT_EQ(CountsOf(d, kModelSpace), (testing::Counts{{"LINE", 1}}));
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_THAT(r.warnings[0], HasSubstr("<memory>, line " + std::to_string(b.line) + ": "));
  EXPECT_THAT(r.warnings[0], HasSubstr(b.warning));
  EXPECT_TRUE(testing::AllFinite(d));
}

INSTANTIATE_TEST_SUITE_P(BadEntities, BadEntityTest, ::testing::ValuesIn(kBadEntities),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DroppedEntities, WarningsStopAfterTwentyWithACount) {
  std::string many;
  for (int i = 0; i < 25; ++i) many += Line("nan");
  Drawing d;
  const DxfReport r = ReadDxfText(DxfFile(many), d);
  // Twenty warnings name an entity each and the last one sums up the rest: 25 - 20 = 5.
  ASSERT_EQ(r.warnings.size(), 21u);
  EXPECT_THAT(r.warnings.back(), HasSubstr("5 more entities dropped"));
}

// dxflib sizes its vertex table by group 90 and writes through it without checking; the reader
// gives it the true count, so a lying count neither overflows nor loses vertices.
TEST(PolylineCounts, ALyingVertexCountIsReplacedByTheTrueOne) {
  // The polyline below has three vertices, and none of these counts is relied on: Twice gives 1
  // and then 7. BulgeBeforeVertex puts a group 42 ahead of the first vertex, where there is no
  // vertex yet for it to belong to.
  const struct {
    const char* name;
    std::string groups;
  } cases[] = {
      {"TooLarge", "90\n2000000000\n"}, {"TooSmall", "90\n1\n"},
      {"Negative", "90\n-5\n"},         {"Missing", ""},
      {"Twice", "90\n1\n90\n7\n"},      {"BulgeBeforeVertex", "90\n3\n42\n0\n"},
  };
  for (const auto& c : cases) {
    Drawing d;
    ReadDxfText(
        DxfFile("0\nLWPOLYLINE\n" + c.groups + "70\n1\n10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n3\n"),
        d);
    ASSERT_EQ(d.entityCount(), 1u) << c.name;
    const auto& p = std::get<PolylineGeom>(d.entity(0).geom);
    // The vertices are compared in order and in full, so a lost, added or shifted one fails. Group
    // 70 with value 1 is what makes the polyline closed.
    EXPECT_EQ(p.vertices, (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 3}})) << c.name;
    EXPECT_TRUE(p.closed) << c.name;
  }
}

TEST(MissingDefinition, ReferenceIsKeptToAnEmptyDefinitionAndNamed) {
  Drawing d;
  const DxfReport r = ReadDxfText(DxfFile("0\nINSERT\n2\nNOPE\n10\n1\n20\n2\n"), d, "plan.dxf");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0],
            "plan.dxf, line 5: block reference to 'NOPE', which the file does not define; kept, "
            "referring to an empty definition");
  // The missing block is really created, so the kept reference can be looked up like any other.
  const std::optional<SpaceId> block = d.FindBlock("NOPE");
  ASSERT_TRUE(block);
  EXPECT_TRUE(d.space(*block).members.empty());
  EXPECT_EQ(CountsOf(d, kModelSpace), (testing::Counts{{"INSERT", 1}}));
}

// OUTER refers to 'inner' before INNER is defined, so a name can be called missing only once the
// blocks have been read. The match ignores case, and the block keeps the spelling of its
// definition.
TEST(MissingDefinition, ADefinitionLaterInTheFileIsNotMissing) {
  Drawing d;
  const DxfReport r =
      ReadDxfText(DxfFile("",
                          "0\nBLOCK\n2\nOUTER\n0\nINSERT\n2\ninner\n0\nENDBLK\n"
                          "0\nBLOCK\n2\nINNER\n10\n5\n20\n6\n0\nLINE\n11\n1\n0\nENDBLK\n"),
                  d);
  EXPECT_TRUE(r.warnings.empty());
  // The block gives no group 30, so the z of its base point is 0.
  EXPECT_EQ(d.space(*d.FindBlock("INNER")).base, (Vec3{5, 6, 0}));
  EXPECT_EQ(testing::BlocksOf(d), (std::map<std::string, testing::Counts>{
                                      {"OUTER", {{"INSERT", 1}}}, {"INNER", {{"LINE", 1}}}}));
}

// The names 'A' and 'a' count as the same block. The second body is dropped whole: its CIRCLE is
// neither merged into A nor put elsewhere among the blocks, and the warning uses the spelling of
// the repeated definition.
TEST(DuplicateDefinition, TheFirstIsKept) {
  Drawing d;
  const DxfReport r = ReadDxfText(
      DxfFile("",
              "0\nBLOCK\n2\nA\n0\nLINE\n0\nENDBLK\n0\nBLOCK\n2\na\n0\nCIRCLE\n40\n1\n0\nENDBLK\n"),
      d);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_THAT(r.warnings[0], HasSubstr("block 'a' is defined again"));
  EXPECT_EQ(testing::BlocksOf(d), (std::map<std::string, testing::Counts>{{"A", {{"LINE", 1}}}}));
}

}  // namespace
}  // namespace kestrel::sim
