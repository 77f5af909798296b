// Written and read back, a drawing is the same drawing: the same layers, blocks and entities,
// coordinates to the same bits, and what the host kept aside back in its place.

#include <bit>
#include <cmath>
#include <fstream>

#include <fmt/format.h>
#include <numbers>
#include <sstream>

#include <gmock/gmock.h>

#include "tests/sim_dxf/dxf_fixture.h"
#include "tests/sim_dxf/round_trip.h"

namespace kestrel::sim {
namespace {

using testing::CountsOf;

// Gives each test a write followed by a read through a file in the temporary directory of the
// fixture. The file name is fixed, so a second call in the same test replaces the first output.
class RoundTripTest : public testing::TempDirTest {
 protected:
  // Writes `d`, reads the file into `back` and returns what the read said.
  DxfReport WriteAndRead(const Drawing& d, Drawing& back, const DxfReport& kept = {}) {
    // The report of an earlier read goes to the writer as well, since the entities the host does
    // not model live there and not in the drawing. Without it only the content of the drawing is
    // written.
    WriteDxf(d, Path("out.dxf"), kept);
    return ReadDxf(Path("out.dxf"), back);
  }
};

TEST_F(RoundTripTest, EveryKindAndPropertyComesBack) {
  Drawing d;
  testing::BuildEverything(d);
  Drawing back;
  const DxfReport r = WriteAndRead(d, back);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  testing::ExpectSameDrawing(d, back);
}

TEST_F(RoundTripTest, NumbersReadBackToTheSameBits) {
  // Covers values that careless formatting would change: a negative zero, the smallest denormal,
  // and the next double after 1.0, which needs 17 significant digits (1.0000000000000002) to be
  // told from 1.
  const double values[] = {0.1,
                           1.0 / 3,
                           -0.0,
                           1e-300,
                           std::numeric_limits<double>::denorm_min(),
                           123456789.123456789,
                           std::nextafter(1.0, 2.0),
                           -987654321.0e3,
                           std::numbers::pi};
  Drawing d;
  // Each value yields one line that also carries its negative, a seventh and the triple. For -0.0
  // the start is (-0.0, 0.0, -0.0), so both signs of zero are tested.
  for (double v : values) d.Add(kModelSpace, LineGeom{{v, -v, v / 7}, {v * 3, 1, -v}});
  Drawing back;
  WriteAndRead(d, back);
  ASSERT_EQ(back.entityCount(), std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // The loop index serves as entity id in both drawings. This relies on ids counting up from
    // zero in the order of adding and on nothing else having been added, which the count above
    // supports.
    const auto& a = std::get<LineGeom>(d.entity(static_cast<EntityId>(i)).geom);
    const auto& b = std::get<LineGeom>(back.entity(static_cast<EntityId>(i)).geom);
    // The Y of the end is left out because it is the constant 1 in every line.
    for (auto [x, y] : {std::pair{a.start.x, b.start.x},
                        {a.start.y, b.start.y},
                        {a.start.z, b.start.z},
                        {a.end.x, b.end.x},
                        {a.end.z, b.end.z}}) {
      // Compared as bits because -0.0 == 0.0 holds for doubles, and a lost sign would pass.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y)) << x;
    }
  }
}

TEST_F(RoundTripTest, ErasedEntitiesAreNotWritten) {
  Drawing d;
  const EntityId gone = d.Add(kModelSpace, LineGeom{{0, 0, 0}, {1, 0, 0}});
  d.Add(kModelSpace, CircleGeom{{0, 0, 0}, 2});
  d.Erase(gone);
  Drawing back;
  WriteAndRead(d, back);
  // The whole map is compared, so a LINE entry of any count would fail the test, not just a wrong
  // number of circles.
  EXPECT_EQ(CountsOf(back, kModelSpace), (testing::Counts{{"CIRCLE", 1}}));
}

TEST_F(RoundTripTest, AFailedWriteKeepsTheOldFile) {
  { std::ofstream(Path("out.dxf")) << "old"; }
  Drawing d;
  // The drawing accepts the NaN; it is the writer that refuses it. The failure therefore comes
  // during the write, when a file of that name already exists.
  d.Add(kModelSpace, LineGeom{{std::nan(""), 0, 0}, {1, 0, 0}});
  EXPECT_THAT([&] { WriteDxf(d, Path("out.dxf")); },
              ::testing::ThrowsMessage<DxfError>(::testing::HasSubstr("not a finite number")));
  std::ifstream in(Path("out.dxf"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "old");
  // The default-constructed iterator is the end, so the distance is the number of entries in the
  // directory. One entry means that the failed write left no partial or temporary file beside the
  // old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// Every sample: read, write, read again gives the same drawing and keeps the same entities aside.
TEST_F(RoundTripTest, EverySampleSurvivesAWriteAndARead) {
  for (const auto& entry : std::filesystem::directory_iterator(testing::SamplesDir())) {
    if (entry.path().extension() != ".dxf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Drawing first, second;
    const DxfReport r1 = ReadDxf(entry.path().string(), first);
    // The first report is handed on, so that the entities kept aside are written too. Without it
    // the comparisons of skipped and keptAside below would fail for samples that have such
    // entities.
    const DxfReport r2 = WriteAndRead(first, second, r1);
    testing::ExpectSameDrawing(first, second);
    EXPECT_EQ(r2.skipped, r1.skipped);
    EXPECT_EQ(r2.paperSpace, r1.paperSpace);
    // Fatal, because the loop indexes both lists. A failure here also ends the test for the
    // samples not yet visited.
    ASSERT_EQ(r2.keptAside.size(), r1.keptAside.size());
    for (std::size_t i = 0; i < r1.keptAside.size(); ++i) {
      EXPECT_EQ(r2.keptAside[i].kind, r1.keptAside[i].kind);
      EXPECT_EQ(r2.keptAside[i].pairs, r1.keptAside[i].pairs) << r1.keptAside[i].kind;
      EXPECT_EQ(r2.keptAside[i].after, r1.keptAside[i].after);
    }
  }
}

TEST_F(RoundTripTest, AttributesGoWithTheirReference) {
  Drawing d;
  const DxfReport r =
      ReadDxf((testing::SamplesDir() / "multi_insert_with_attribs.dxf").string(), d);
  ASSERT_EQ(d.space(kModelSpace).members.size(), 1u);
  // The report still holds what was read along with the reference, so the writer has to notice
  // that the owner is gone.
  d.Erase(d.space(kModelSpace).members[0]);
  Drawing back;
  const DxfReport r2 = WriteAndRead(d, back, r);
  EXPECT_TRUE(CountsOf(back, kModelSpace).empty());
  // Attributes written on their own would be counted as skipped by the second read, which is how a
  // leftover would show.
  EXPECT_TRUE(r2.skipped.empty()) << "attributes written without their block reference";
}

TEST_F(RoundTripTest, EntitiesAddedAfterReadingFollowTheKeptOnes) {
  Drawing d;
  // The ELLIPSE is not modelled, so it is found in the report and not in the drawing. The circle
  // added next comes after it, and the text written must show that order.
  const DxfReport r = ReadDxfText(
      testing::DxfFile("0\nLINE\n11\n1\n0\nELLIPSE\n10\n0\n20\n0\n11\n2\n21\n0\n40\n0.5\n"), d);
  d.Add(kModelSpace, CircleGeom{{0, 0, 0}, 1});
  WriteDxf(d, Path("out.dxf"), r);
  std::ifstream in(Path("out.dxf"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  // The line breaks on both sides make the search match a whole line of the file; a bare LINE
  // would also be found inside POLYLINE.
  const auto line = s.find("\nLINE\n"), ellipse = s.find("\nELLIPSE\n"),
             circle = s.find("\nCIRCLE\n");
  ASSERT_NE(ellipse, std::string::npos);
  EXPECT_LT(line, ellipse);
  EXPECT_LT(ellipse, circle);
}

// A reference's attributes (ATTRIB) are read with their values and go with the reference:
// written back as the file gave them, and from their values for a copy made since.
TEST_F(RoundTripTest, AttributeValuesAreReadAndWrittenWithTheirReference) {
  const std::string block =
      "0\nBLOCK\n2\nSYM\n10\n1\n20\n2\n30\n0\n0\nATTDEF\n10\n0\n20\n0\n40\n2\n1\ndef\n"
      "2\nNAME\n3\nName?\n70\n0\n0\nENDBLK\n";
  // Group 66 with value 1 announces attributes, which run up to SEQEND. The first value holds an
  // escape that must be decoded, and the second attribute has group 70 set to 1, which makes it
  // invisible.
  const std::string ref =
      "0\nINSERT\n2\nSYM\n66\n1\n10\n5\n20\n6\n30\n0\n"
      "0\nATTRIB\n10\n4\n20\n4\n30\n0\n40\n2.5\n1\nK-12 \\U+00E9\n2\nNAME\n70\n0\n"
      "0\nATTRIB\n10\n4\n20\n1\n30\n0\n40\n1\n1\nhidden\n2\nNOTE\n70\n1\n0\nSEQEND\n";
  Drawing d;
  const DxfReport r = ReadDxfText(testing::DxfFile(ref, block), d);
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  EXPECT_TRUE(r.skipped.empty());
  const EntityId id = d.space(kModelSpace).members.at(0);
  // Flattens each attribute into one string, so that a single comparison covers tag, value,
  // position, height and visibility and a failure prints them all. The first one becomes
  // "NAME=K-12 é@4,4 h2.5 shown".
  auto valuesOf = [](const Drawing& dr, EntityId e) {
    std::vector<std::string> out;
    for (const AttributeValue& a : std::get<InsertGeom>(dr.entity(e).geom).attributes()) {
      out.push_back(fmt::format("{}={}@{},{} h{} {}", a.tag.str(), a.value, a.position.x,
                                a.position.y, a.height, a.visible ? "shown" : "hidden"));
    }
    return out;
  };
  const std::vector<std::string> expected = {"NAME=K-12 \u00e9@4,4 h2.5 shown",
                                             "NOTE=hidden@4,1 h1 hidden"};
  EXPECT_EQ(valuesOf(d, id), expected);
  EXPECT_EQ(d.space(*d.FindBlock("SYM")).base, (Vec3{1, 2, 0}));

  const EntityId copy = d.Copy(id);
  Drawing back;
  const DxfReport r2 = WriteAndRead(d, back, r);
  EXPECT_TRUE(r2.skipped.empty());
  ASSERT_EQ(back.space(kModelSpace).members.size(), 2u);
  EXPECT_EQ(valuesOf(back, back.space(kModelSpace).members[0]), expected);
  // The copy is compared with its source in d and not with the expected strings, so the test does
  // not fix what copying does to the values.
  EXPECT_EQ(valuesOf(back, back.space(kModelSpace).members[1]), valuesOf(d, copy));
  EXPECT_EQ(back.space(*back.FindBlock("SYM")).base, (Vec3{1, 2, 0}));
}

// Read from a file, the text comes a piece at a time; a long sequence (a polyline of many
// vertices) and the objects around it read as they do from memory.
TEST_F(RoundTripTest, AFileReadInPiecesGivesWhatTheTextGives) {
  std::string entities = "0\nPOLYLINE\n8\nWALL\n66\n1\n70\n1\n";
  for (int i = 0; i < 60000; ++i) {
    // The X value is the index, so a lost, repeated or reordered vertex shifts the rest. The
    // fraction .125 is exact in binary. At 30 to 34 bytes each, the vertices come to about 2 MB,
    // all in one sequence.
    entities += fmt::format("0\nVERTEX\n8\nWALL\n10\n{}\n20\n{}.125\n", i, i % 7);
  }
  entities += "0\nSEQEND\n";
  for (int i = 0; i < 20000; ++i) {
    entities += fmt::format("0\nLINE\n8\nL{}\n10\n{}\n20\n0\n11\n{}\n21\n1\n", i % 3, i, i);
  }
  const std::string text = testing::DxfFile(entities);
  ASSERT_GT(text.size(), 2u << 20);  // more than two pieces
  // Binary mode keeps the line ends as they are in the string, so both reads see the same bytes.
  std::ofstream(Path("big.dxf"), std::ios::binary) << text;
  Drawing fromFile, fromText;
  (void)ReadDxf(Path("big.dxf"), fromFile);
  (void)ReadDxfText(text, fromText);
  // One polyline and 20000 lines: the vertices belong to the polyline and do not count as
  // entities.
  ASSERT_EQ(fromFile.entityCount(), 20001u);
  testing::ExpectSameDrawing(fromFile, fromText);
}

}  // namespace
}  // namespace kestrel::sim
