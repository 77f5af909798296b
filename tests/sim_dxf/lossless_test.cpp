// A drawing read from a file is written back as that file with the drawing's changes and nothing
// else different: the same bytes when nothing changed; after lines are split and erased, the
// same objects but for LINEs (and $HANDSEED); XDATA set and read back; new text in the file's
// encoding; the file's handles on the entities.

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "sim/dxf/dxf_pairs.h"
#include "sim/model/kernel.h"
#include "tests/sim_dxf/dxf_fixture.h"
#include "tests/support/dxf_listing.h"

namespace kestrel::sim {
namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text's objects (from one group 0 to the next), each as its pairs, values trimmed.
std::vector<Pairs> Objects(std::string_view text) {
  std::vector<Pairs> objects;
  dxf::PairReader reader(text, "test");
  for (dxf::Pair p; reader.Next(p);) {
    if (p.code == 0) objects.emplace_back();
    if (!objects.empty()) objects.back().emplace_back(p.code, std::string(dxf::Trim(p.value)));
    if (p.code == 0 && dxf::Trim(p.value) == "EOF") break;
  }
  return objects;
}

bool IsLine(const Pairs& o) { return o.front().second == "LINE"; }

// What a LINE's copy must keep of its original: all but its handle, points and the groups that
// tie it to other objects.
Pairs Kept(const Pairs& line) {
  Pairs out;
  bool group = false;
  for (const auto& [code, value] : line) {
    if (code == 102) {
      group = value.starts_with('{');
      continue;
    }
    if (group || code == 5 || (code >= 10 && code <= 31 && code % 10 <= 1)) continue;
    out.emplace_back(code, value);
  }
  return out;
}

std::string HandleOf(const Pairs& o) {
  const int handle = o.front().second == "DIMSTYLE" ? 105 : 5;
  for (const auto& [code, value] : o) {
    if (code == handle) return value;
  }
  return {};
}

// The header without $HANDSEED's value.
Pairs WithoutSeed(Pairs o) {
  for (std::size_t i = 0; i + 1 < o.size(); ++i) {
    if (o[i].first == 9 && o[i].second == "$HANDSEED") o[i + 1].second.clear();
  }
  return o;
}

std::vector<std::string> AuditErrors(const std::string& file) {
  std::vector<std::string> errors;
  for (const std::string& row :
       testing::TheirListing(KESTREL_EZDXF_PYTHON, KESTREL_LIST_ENTITIES, file)) {
    if (row.starts_with("error")) errors.push_back(row);
  }
  return errors;
}

std::vector<std::string> Samples() {
  std::vector<std::string> files = {KESTREL_DEMO_DXF};
  for (const auto& f : std::filesystem::directory_iterator(testing::SamplesDir())) {
    if (f.path().extension() == ".dxf") files.push_back(f.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool HasDuplicateHandles(const std::string& file) {
  return file.ends_with("duplicate_handles.dxf");
}

// Each model-space line cut in two at its middle, the last one erased: what a cut and a join
// do to a drawing.
void CutLines(Drawing& d) {
  std::vector<EntityId> lines;
  for (EntityId id : d.space(kModelSpace).members) {
    if (!d.entity(id).erased && std::holds_alternative<LineGeom>(d.entity(id).geom)) {
      lines.push_back(id);
    }
  }
  if (lines.empty()) return;
  d.Erase(lines.back());
  lines.pop_back();
  for (EntityId id : lines) {
    const LineGeom g = std::get<LineGeom>(d.entity(id).geom);
    const Vec3 mid = (g.start + g.end) * 0.5;
    const EntityId piece = d.Copy(id);
    d.SetGeometry(id, LineGeom{g.start, mid});
    d.SetGeometry(piece, LineGeom{mid, g.end});
  }
}

class LosslessTest : public testing::TempDirTest {};

TEST_F(LosslessTest, AWriteWithoutChangesGivesTheFileByteForByte) {
  for (const std::string& file : Samples()) {
    if (HasDuplicateHandles(file)) continue;
    SCOPED_TRACE(file);
    Drawing d;
    const DxfReport r = ReadDxf(file, d);
    EXPECT_TRUE(DxfText(d, r) == Slurp(file));
  }
  // Line ends as the file has them, CR LF included.
  const std::string crlf =
      "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n5\r\n2A\r\n8\r\n0\r\n"
      "10\r\n0\r\n20\r\n0\r\n11\r\n1\r\n21\r\n1\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
  Drawing d;
  EXPECT_EQ(DxfText(d, ReadDxfText(crlf, d)), crlf);
}

TEST_F(LosslessTest, AfterACutOnlyLinesDiffer) {
  for (const std::string& file : Samples()) {
    SCOPED_TRACE(file);
    Drawing d;
    const DxfReport r = ReadDxf(file, d);
    CutLines(d);
    WriteDxf(d, Path("out.dxf"), r);
    const std::vector<Pairs> in = Objects(Slurp(file)), out = Objects(Slurp(Path("out.dxf")));
    std::vector<Pairs> inRest, outRest;
    std::copy_if(in.begin(), in.end(), std::back_inserter(inRest), std::not_fn(IsLine));
    std::copy_if(out.begin(), out.end(), std::back_inserter(outRest), std::not_fn(IsLine));
    ASSERT_EQ(inRest.size(), outRest.size());
    for (std::size_t i = 0; i < inRest.size(); ++i) {
      if (HasDuplicateHandles(file)) break;  // its lines are given handles of their own
      ASSERT_EQ(WithoutSeed(inRest[i]), WithoutSeed(outRest[i])) << "object " << i;
    }
    // Every line written keeps an input line's pairs; handles are unique.
    std::set<Pairs> originals;
    for (const Pairs& o : in) {
      if (IsLine(o)) originals.insert(Kept(o));
    }
    std::set<std::string> handles;
    for (const Pairs& o : out) {
      if (IsLine(o)) {
        EXPECT_TRUE(originals.contains(Kept(o))) << HandleOf(o);
      }
      if (const std::string h = HandleOf(o); !h.empty() && o.front().second != "SECTION") {
        EXPECT_TRUE(handles.insert(h).second) << "handle " << h << " written twice";
      }
    }
    // Read back, the drawing is the one written.
    Drawing back;
    const DxfReport r2 = ReadDxf(Path("out.dxf"), back);
    EXPECT_EQ(testing::CountsOf(back, kModelSpace), testing::CountsOf(d, kModelSpace));
    for (const std::string& w : r2.warnings) {
      EXPECT_THAT(w, ::testing::Not(::testing::HasSubstr("another object of the file")));
    }
  }
}

TEST_F(LosslessTest, EzdxfFindsNoNewErrorAfterACut) {
  if (std::string_view(KESTREL_EZDXF_PYTHON).empty()) {
    GTEST_SKIP() << "no python3 with ezdxf to audit the files written";
  }
  for (const std::string& file : Samples()) {
    SCOPED_TRACE(file);
    Drawing d;
    const DxfReport r = ReadDxf(file, d);
    CutLines(d);
    d.Add(kModelSpace, CircleGeom{{1, 2, 0}, 3}, "KESTREL_NEW");
    d.Add(kModelSpace, TextGeom{{0, 0, 0}, "Größe Ω", 2});
    WriteDxf(d, Path("out.dxf"), r);
    std::vector<std::string> added = AuditErrors(Path("out.dxf"));
    const std::vector<std::string> had = AuditErrors(file);
    std::erase_if(added, [&](const std::string& e) {
      return std::find(had.begin(), had.end(), e) != had.end();
    });
    EXPECT_THAT(added, ::testing::IsEmpty());
  }
}

TEST_F(LosslessTest, EntitiesHaveTheFilesHandles) {
  Drawing d;
  const DxfReport r = ReadDxf(KESTREL_DEMO_DXF, d);
  const std::optional<EntityId> lamp = d.FindByHandle(0x5A);
  ASSERT_TRUE(lamp);
  EXPECT_EQ(std::get<InsertGeom>(d.entity(*lamp).geom).block, "LAMP");
  // A new entity's handle follows the file's.
  const EntityId added = d.Add(kModelSpace, LineGeom{{0, 0, 0}, {1, 1, 0}});
  EXPECT_EQ(d.FindByHandle(d.entity(added).handle), added);
  for (EntityId id = 0; id < added; ++id) EXPECT_LT(d.entity(id).handle, d.entity(added).handle);

  // Duplicates: the first keeps its handle, the others get new ones, said in a warning.
  Drawing dup;
  const DxfReport rd = ReadDxf((testing::SamplesDir() / "duplicate_handles.dxf").string(), dup);
  EXPECT_THAT(rd.warnings,
              ::testing::Contains(::testing::HasSubstr("another object of the file has")));
  std::set<Handle> seen;
  for (EntityId id = 0; id < dup.entityCount(); ++id) {
    EXPECT_TRUE(seen.insert(dup.entity(id).handle).second);
  }
}

TEST_F(LosslessTest, XdataSetOnAnEntityIsReadBack) {
  Drawing d;
  const std::string file = (testing::SamplesDir() / "ezdxf_properties_R2018.dxf").string();
  const DxfReport r = ReadDxf(file, d);
  EntityId wall = 0;
  for (const auto& [id, apps] : r.xdata) {
    if (!apps.empty() && apps.front().application == "KESTREL_TEST") wall = id;
  }
  ASSERT_TRUE(r.xdata.contains(wall));
  const DxfXdata& asRead = r.xdata.at(wall).front();
  EXPECT_EQ(asRead.pairs, (Pairs{{1000, "wall"}, {1040, "2.5"}}));

  // Set on the line that has XDATA of that application (replaced) and on one without any
  // XDATA of a new application (registered).
  EntityId other = wall + 1;
  const DxfXdataEdits edits = {{wall, {"KESTREL_TEST", {{1000, "cut"}}}},
                               {other, {"KESTREL_CUT", {{1000, "piece"}, {1070, "2"}}}}};
  WriteDxf(d, Path("out.dxf"), r, edits);
  Drawing back;
  const DxfReport r2 = ReadDxf(Path("out.dxf"), back);
  ASSERT_TRUE(r2.xdata.contains(wall));
  ASSERT_TRUE(r2.xdata.contains(other));
  EXPECT_EQ(r2.xdata.at(wall).size(), 1u);
  EXPECT_EQ(r2.xdata.at(wall).front().pairs, (Pairs{{1000, "cut"}}));
  EXPECT_EQ(r2.xdata.at(other).back().application, "KESTREL_CUT");
  EXPECT_EQ(r2.xdata.at(other).back().pairs, (Pairs{{1000, "piece"}, {1070, "2"}}));
  bool registered = false;
  const std::vector<Pairs> objects = Objects(Slurp(Path("out.dxf")));
  for (const Pairs& o : objects) {
    registered =
        registered ||
        (o.front().second == "APPID" &&
         std::find(o.begin(), o.end(), std::pair<int, std::string>(2, "KESTREL_CUT")) != o.end());
  }
  EXPECT_TRUE(registered);

  // No pairs: the application's data goes, the entity's other groups stay.
  WriteDxf(d, Path("removed.dxf"), r, {{wall, {"KESTREL_TEST", {}}}});
  Drawing removed;
  const DxfReport r3 = ReadDxf(Path("removed.dxf"), removed);
  EXPECT_FALSE(r3.xdata.contains(wall));
  EXPECT_EQ(removed.entity(wall).layer, d.entity(wall).layer);
  EXPECT_EQ(removed.entity(wall).geom, d.entity(wall).geom);
}

// XDATA on entities the file did not have (a new circle, a split's piece) and on a drawing
// from no file.
TEST_F(LosslessTest, XdataSetOnNewEntitiesIsReadBack) {
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "read from a file" : "from no file");
    Drawing d;
    DxfReport r;
    if (fromFile) r = ReadDxf(KESTREL_DEMO_DXF, d);
    const EntityId line = d.Add(kModelSpace, LineGeom{{0, 0, 0}, {4, 0, 0}});
    const EntityId piece = d.Copy(line);
    const EntityId circle = d.Add(kModelSpace, CircleGeom{{1, 1, 0}, 2});
    const DxfXdata mark{"KESTREL_CUT", {{1000, "piece"}}};
    WriteDxf(d, Path("out.dxf"), r, {{piece, mark}, {circle, mark}});
    Drawing back;
    const DxfReport r2 = ReadDxf(Path("out.dxf"), back);
    int marked = 0;
    for (const auto& [id, apps] : r2.xdata) {
      for (const DxfXdata& x : apps)
        marked += x.application == "KESTREL_CUT" && x.pairs == mark.pairs;
    }
    EXPECT_EQ(marked, 2);
  }
}

TEST_F(LosslessTest, NewTextIsWrittenInTheFilesEncoding) {
  struct Case {
    const char* name;
    const char* version;
    const char* codePage;
    std::string_view written;
  };
  for (const Case& c : {Case{"R2018: UTF-8", "AC1032", "ANSI_1252",
                             "Gr\xC3\xB6\xC3\x9F"
                             "e \xCE\xA9"},
                        Case{"R2000 in 1252: its bytes, escapes beyond", "AC1015", "ANSI_1252",
                             "Gr\xF6\xDF"
                             "e \\U+03A9"},
                        Case{"R2000 in another code page: escapes", "AC1015", "ANSI_1251",
                             "Gr\\U+00F6\\U+00DFe \\U+03A9"}}) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n") + c.version +
                             "\n9\n$DWGCODEPAGE\n3\n" + c.codePage +
                             "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    Drawing d;
    const DxfReport r = ReadDxfText(text, d);
    d.Add(kModelSpace, TextGeom{{0, 0, 0}, "Größe Ω", 2});
    EXPECT_THAT(DxfText(d, r),
                ::testing::HasSubstr(std::string("\n") + std::string(c.written) + "\n"));
  }
}

// Blocks that fan out, each inserting the next twice: writing is linear in the drawing, not
// doubling with each level.
TEST_F(LosslessTest, NestedBlocksThatFanOutAreWrittenAtOnce) {
  constexpr int kLevels = 40;
  Drawing d;
  for (int level = kLevels; level >= 0; --level) {
    const SpaceId block = d.AddBlock("B" + std::to_string(level));
    if (level == kLevels) {
      d.Add(block, LineGeom{{0, 0, 0}, {1, 0, 0}});
      continue;
    }
    const std::string next = "B" + std::to_string(level + 1);
    d.Add(block, InsertGeom{next, {0, 0, 0}});
    d.Add(block, InsertGeom{next, {1, 0, 0}});
  }
  d.Add(kModelSpace, InsertGeom{"B0", {0, 0, 0}});
  WriteDxf(d, Path("nested.dxf"));
  Drawing back;
  const DxfReport r = ReadDxf(Path("nested.dxf"), back);
  EXPECT_EQ(back.spaceCount(), d.spaceCount());
  back.Add(kModelSpace, LineGeom{{5, 5, 0}, {6, 6, 0}});
  EXPECT_NO_THROW(WriteDxf(back, Path("again.dxf"), r));
}

// A chain of definitions far deeper than the host follows, each inserting the next one unit
// along: the header's extents are the host's own bounds of the reference at its head. Writing
// measures no deeper than the host does; a walk to the chain's end counted a line the host does
// not show, and at 100,000 definitions ran out of stack.
TEST_F(LosslessTest, ExtentsOfAChainDeeperThanTheHostFollows) {
  constexpr int kBlocks = 5000;
  Drawing d;
  for (int i = 0; i < kBlocks; ++i) d.AddBlock("C" + std::to_string(i));
  for (int i = 0; i + 1 < kBlocks; ++i) {
    d.Add(*d.FindBlock("C" + std::to_string(i)),
          InsertGeom{"C" + std::to_string(i + 1), {1, 0, 0}});
  }
  d.Add(*d.FindBlock("C2"), LineGeom{{0, 0, 0}, {1, 1, 0}});
  d.Add(*d.FindBlock("C" + std::to_string(kBlocks - 1)), LineGeom{{0, 0, 0}, {5, 5, 0}});
  const EntityId head = d.Add(kModelSpace, InsertGeom{"C0", {0, 0, 0}});
  const std::optional<Box> host = Bounds(d, d.entity(head));
  ASSERT_TRUE(host);

  const std::string text = DxfText(d);
  std::vector<double> header;
  for (const std::string_view name : {"$EXTMIN", "$EXTMAX"}) {
    const std::size_t at = text.find(std::string(name) + "\n");
    ASSERT_NE(at, std::string::npos) << name;
    std::istringstream in(text.substr(at + name.size() + 1));
    int code = 0;
    double x = 0, y = 0;
    in >> code >> x >> code >> y;
    header.insert(header.end(), {x, y});
  }
  EXPECT_EQ(header, (std::vector<double>{host->min.x, host->min.y, host->max.x, host->max.y}));
}

// A file of `lines` LINEs on layers WALLS and DOORS in turn, every one with its handle.
std::string LinesFile(int lines) {
  std::string text =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\nWALLS\n70\n0\n"
      "62\n7\n0\nLAYER\n2\nDOORS\n70\n0\n62\n3\n0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < lines; ++i) {
    text += "0\nLINE\n5\n" + HandleText(static_cast<Handle>(0x100 + i)) + "\n8\n" +
            (i % 2 == 0 ? "WALLS" : "DOORS") + "\n10\n" + std::to_string(i) + ".5\n20\n0\n30\n0\n" +
            "11\n" + std::to_string(i) + ".5\n21\n1.25\n31\n0\n";
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

EntityId FirstLine(const Drawing& d) { return d.space(kModelSpace).members.front(); }

// What a run does to the drawing's first line after the read, and whether the file written back
// must differ from the one read.
struct Edit {
  const char* name;
  void (*apply)(Drawing&);
  bool differs;
};

const Edit kEdits[] = {
    {"nothing", [](Drawing&) {}, false},
    {"points moved",
     [](Drawing& d) {
       d.SetGeometry(FirstLine(d), LineGeom{{0, 0, 0}, {9, 9, 0}});
     },
     true},
    {"points moved and moved back",
     [](Drawing& d) {
       const Geometry was = d.entity(FirstLine(d)).geom;
       d.SetGeometry(FirstLine(d), LineGeom{{0, 0, 0}, {9, 9, 0}});
       d.SetGeometry(FirstLine(d), was);
     },
     false},
    {"colour set", [](Drawing& d) { d.props(FirstLine(d)).color = 1; }, true},
    {"layer set and set back",
     [](Drawing& d) {
       d.props(FirstLine(d)).layer = "DOORS";
       d.props(FirstLine(d)).layer = "WALLS";
     },
     false},
    {"only looked at through props", [](Drawing& d) { (void)d.props(FirstLine(d)).color; }, false},
    {"erased", [](Drawing& d) { d.Erase(FirstLine(d)); }, true},
    {"erased and restored as it was",
     [](Drawing& d) {
       const Entity was = d.entity(FirstLine(d));
       d.Erase(FirstLine(d));
       d.Restore(FirstLine(d), was);
     },
     false},
    {"moved, then a later read that fails taken back",
     [](Drawing& d) {
       d.SetGeometry(FirstLine(d), LineGeom{{0, 0, 0}, {9, 9, 0}});
       EXPECT_THROW((void)ReadDxfText("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n", d), DxfError);
     },
     true},
};

// A run is told from the file by what the drawing holds now against what it was read as, for
// small files and for files large enough that the store is made room for as they are read.
TEST(LosslessEdits, TheFileWrittenBackDiffersExactlyWhenTheDrawingChanged) {
  for (const int lines : {3, 1100}) {
    const std::string text = LinesFile(lines);
    for (const Edit& edit : kEdits) {
      SCOPED_TRACE(std::string(edit.name) + ", lines: " + std::to_string(lines));
      Drawing d;
      const DxfReport r = ReadDxfText(text, d);
      ASSERT_EQ(d.LiveCount(kModelSpace), static_cast<std::size_t>(lines));
      edit.apply(d);
      const std::string out = DxfText(d, r);
      EXPECT_EQ(out != text, edit.differs);
      // What changed is written, and nothing else: the other lines keep their bytes.
      Drawing back;
      (void)ReadDxfText(out, back);
      ASSERT_EQ(back.entityCount(), d.LiveCount(kModelSpace));
      const Entity& last = back.entity(static_cast<EntityId>(back.entityCount() - 1));
      EXPECT_EQ(last.handle, static_cast<Handle>(0x100 + lines - 1));
      EXPECT_EQ(last.layer, lines % 2 == 1 ? "WALLS" : "DOORS");
      if (!d.entity(FirstLine(d)).erased) {
        EXPECT_EQ(back.entity(0).geom, d.entity(FirstLine(d)).geom);
        EXPECT_EQ(back.entity(0).color, d.entity(FirstLine(d)).color);
      }
    }
  }
}

// A drawing from no file is given handles from a fixed start; its $HANDSEED stays above every one
// of them, for a small drawing and one of more objects than the usual seed leaves room for.
TEST(NewFileHandles, TheSeedIsAboveEveryHandleWritten) {
  for (const int lines : {2, 0x10000}) {
    SCOPED_TRACE(lines);
    Drawing d;
    for (int i = 0; i < lines; ++i) {
      d.Add(kModelSpace, LineGeom{{0, static_cast<double>(i), 0}, {1, static_cast<double>(i), 0}});
    }
    const std::string text = DxfText(d);
    const std::string_view variable = "$HANDSEED\n  5\n";
    const std::size_t at = text.find(variable) + variable.size();
    ASSERT_NE(at, std::string::npos + variable.size());
    const Handle seed = ParseHandle(text.substr(at, text.find('\n', at) - at)).value_or(0);
    // Handles are given one after the other: the last one given is the seed's predecessor.
    auto given = [&](Handle h) {
      return text.find("\n  5\n" + HandleText(h) + "\n", at) != std::string::npos;
    };
    EXPECT_FALSE(given(seed));
    if (lines == 2) {
      EXPECT_EQ(seed, Handle{0xFFFF});  // as every such drawing has had it
    } else {
      EXPECT_TRUE(given(seed - 1));
    }
  }
}

}  // namespace
}  // namespace kestrel::sim
