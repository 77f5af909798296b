// Writing the drawing as DXF 2000 through dxflib's writer. The tables and the block frame come
// from dxflib; the entities are written group by group, because dxflib's own entity writers
// round coordinates to 16 decimals and the drawing must read back to the same bits.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <system_error>

#include <dl_dxf.h>
#include <dl_writer_ascii.h>
#include <fmt/format.h>

#include "platform/ascii.h"
#include "sim/dxf/dxf_io.h"
#include "sim/dxf/dxf_pairs.h"

namespace kestrel::sim {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

class Writer {
 public:
  Writer(const Drawing& d, const DxfReport& kept, DL_Dxf& dxf, DL_WriterA& dw)
      : d_(d), kept_(kept), dxf_(dxf), dw_(dw) {}

  void Run();

 private:
  void Real(int code, double v) const;
  void Point(int code, Vec3 p) const;
  void Text(int code, std::string_view utf8) const { dw_.dxfString(code, EncodeDxfText(utf8)); }
  void Header();
  void Tables();
  void Blocks();
  void Space(SpaceId space);
  void Write(EntityId id);
  void WriteKept(const DxfKeptEntity& k) const;
  void Begin(const char* kind, const Entity& e, const char* subclass) const;
  void BeginCircle(const char* kind, const Entity& e, Vec3 center, double radius) const;
  void BeginText(const char* kind, const Entity& e, Vec3 at, double height,
                 std::string_view text) const;

  const Drawing& d_;
  const DxfReport& kept_;
  DL_Dxf& dxf_;
  DL_WriterA& dw_;
  // Kept-aside entities per space and per entity they follow (none: the start of the space).
  std::map<SpaceId, std::multimap<std::optional<EntityId>, std::size_t>> anchored_;
  std::set<EntityId> withAttributes_;
};

void Writer::Real(int code, double v) const {
  if (!std::isfinite(v)) {
    throw DxfError(fmt::format("a value of group code {} is not a finite number", code));
  }
  dw_.dxfString(code, fmt::format("{}", v));  // shortest text that reads back to the same bits
}

void Writer::Point(int code, Vec3 p) const {
  Real(code, p.x);
  Real(code + 10, p.y);
  Real(code + 20, p.z);
}

void Writer::Header() {
  dxf_.writeHeader(dw_);
  dw_.dxfString(9, "$DWGCODEPAGE");
  dw_.dxfString(3, "ANSI_1252");  // every text beyond ASCII is escaped, so any code page reads it
  dw_.dxfString(9, "$INSBASE");
  Point(10, {});
  if (const std::optional<Box> box = d_.Extents()) {
    dw_.dxfString(9, "$EXTMIN");
    Point(10, {box->min.x, box->min.y, 0});
    dw_.dxfString(9, "$EXTMAX");
    Point(10, {box->max.x, box->max.y, 0});
  }
  dw_.sectionEnd();
}

void Writer::Tables() {
  dw_.sectionTables();
  dxf_.writeVPort(dw_);

  // Line types: the three every drawing has, the file's own, then any other name in use.
  std::vector<DxfLinetype> types = {
      {"ByBlock", "", 0, 0, {}}, {"ByLayer", "", 0, 0, {}}, {"Continuous", "Solid line", 0, 0, {}}};
  std::set<std::string> seen = {"BYBLOCK", "BYLAYER", "CONTINUOUS"};
  auto use = [&](const DxfLinetype& t) {
    if (!t.name.empty() && seen.insert(AsciiUpperCase(t.name)).second) types.push_back(t);
  };
  for (const DxfLinetype& t : kept_.linetypes) use(t);
  for (const Layer& l : d_.layers()) use({l.linetype, "", 0, 0, {}});
  for (std::size_t i = 0; i < d_.entityCount(); ++i) {
    const Entity& e = d_.entity(static_cast<EntityId>(i));
    if (!e.erased) use({e.linetype, "", 0, 0, {}});
  }
  dw_.tableLinetypes(static_cast<int>(types.size()));
  for (DxfLinetype& t : types) {
    dxf_.writeLinetype(
        dw_, DL_LinetypeData(EncodeDxfText(t.name), EncodeDxfText(t.description), t.flags,
                             static_cast<int>(t.dashes.size()), t.patternLength, t.dashes.data()));
  }
  dw_.tableEnd();

  dw_.tableLayers(static_cast<int>(d_.layers().size()));
  for (const Layer& l : d_.layers()) {
    const int color = (l.color >= 1 && l.color <= 255) ? l.color : 7;
    dxf_.writeLayer(dw_, DL_LayerData(EncodeDxfText(l.name), l.frozen ? 1 : 0),
                    DL_Attributes("", l.on ? color : -color, -1, EncodeDxfText(l.linetype), 1.0));
  }
  dw_.tableEnd();

  dw_.tableStyle(1);
  dxf_.writeStyle(dw_, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
  dw_.tableEnd();
  dxf_.writeView(dw_);
  dxf_.writeUcs(dw_);
  dw_.tableAppid(1);
  dxf_.writeAppid(dw_, "ACAD");
  dw_.tableEnd();
  dxf_.writeDimStyle(dw_, 2.5, 1.25, 0.625, 0.625, 2.5);
  dxf_.writeBlockRecord(dw_);
  for (SpaceId s = 1; s < d_.spaceCount(); ++s) {
    dxf_.writeBlockRecord(dw_, EncodeDxfText(d_.space(s).name));
  }
  dw_.tableEnd();
  dw_.sectionEnd();
}

void Writer::Blocks() {
  dw_.sectionBlocks();
  for (const char* layout : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
    dxf_.writeBlock(dw_, DL_BlockData(layout, 0, 0.0, 0.0, 0.0));
    dxf_.writeEndBlock(dw_, layout);
  }
  for (SpaceId s = 1; s < d_.spaceCount(); ++s) {
    const sim::Space& block = d_.space(s);
    const std::string name = EncodeDxfText(block.name);
    dw_.sectionBlockEntry();
    dw_.dxfString(2, name);
    dw_.dxfInt(70, name.starts_with('*') ? 1 : 0);  // an anonymous block
    Point(10, block.base);
    dw_.dxfString(3, name);
    dw_.dxfString(1, "");
    Space(s);
    dxf_.writeEndBlock(dw_, name);
  }
  dw_.sectionEnd();
}

void Writer::Begin(const char* kind, const Entity& e, const char* subclass) const {
  dw_.entity(kind);
  // Layer, line type, colour and visibility only: dxflib's entityAttributes also writes a line
  // type scale through dxfReal, which flushes the file on every number.
  dw_.dxfString(100, "AcDbEntity");
  dw_.dxfString(8, EncodeDxfText(e.layer));
  dw_.dxfString(6, EncodeDxfText(e.linetype.empty() ? "ByLayer" : e.linetype));
  dw_.dxfInt(62, e.color);
  if (!e.visible) dw_.dxfInt(60, 1);
  dw_.dxfString(100, subclass);
}

// What a circle and an arc, or a text and an attribute definition, begin with alike.
void Writer::BeginCircle(const char* kind, const Entity& e, Vec3 center, double radius) const {
  Begin(kind, e, "AcDbCircle");
  Point(10, center);
  Real(40, radius);
}

void Writer::BeginText(const char* kind, const Entity& e, Vec3 at, double height,
                       std::string_view text) const {
  Begin(kind, e, "AcDbText");
  Point(10, at);
  Real(40, height);
  Text(1, text);
}

void Writer::Write(EntityId id) {
  const Entity& e = d_.entity(id);
  std::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, LineGeom>) {
          Begin("LINE", e, "AcDbLine");
          Point(10, g.start);
          Point(11, g.end);
        } else if constexpr (std::is_same_v<G, CircleGeom>) {
          BeginCircle("CIRCLE", e, g.center, g.radius);
        } else if constexpr (std::is_same_v<G, ArcGeom>) {
          BeginCircle("ARC", e, g.center, g.radius);
          dw_.dxfString(100, "AcDbArc");
          Real(50, g.startAngle * kDegreesPerRadian);
          Real(51, g.endAngle * kDegreesPerRadian);
        } else if constexpr (std::is_same_v<G, PolylineGeom>) {
          Begin("LWPOLYLINE", e, "AcDbPolyline");
          dw_.dxfInt(90, static_cast<int>(g.vertices.size()));
          dw_.dxfInt(70, g.closed ? 1 : 0);
          Real(38, g.elevation);
          for (const Vec2& v : g.vertices) {
            Real(10, v.x);
            Real(20, v.y);
          }
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          BeginText("TEXT", e, g.position, g.height, g.text);
          dw_.dxfString(100, "AcDbText");
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          Begin("INSERT", e, "AcDbBlockReference");
          if (withAttributes_.contains(id)) dw_.dxfInt(66, 1);
          Text(2, g.block);
          Point(10, g.at);
          Real(41, g.sx);
          Real(42, g.sy);
          Real(43, g.sz);
          Real(50, g.rotation * kDegreesPerRadian);
        } else if constexpr (std::is_same_v<G, AttdefGeom>) {
          BeginText("ATTDEF", e, g.position, g.height, g.defaultText);
          dw_.dxfString(100, "AcDbAttributeDefinition");
          Text(3, g.prompt);
          Text(2, g.tag);
          dw_.dxfInt(70, g.constant ? 2 : 0);
        }
      },
      e.geom);
}

void Writer::WriteKept(const DxfKeptEntity& k) const {
  for (std::size_t i = 0; i < k.pairs.size(); ++i) {
    const auto& [code, value] = k.pairs[i];
    if (code == 0) {
      dw_.entity(EncodeDxfText(value).c_str());  // with a new handle
      continue;
    }
    dw_.dxfString(code, EncodeDxfText(value));
    // An entity taken from a paper-space block goes to the paper space of ENTITIES.
    if (k.paperSpace && code == 100 && value == "AcDbEntity") {
      bool flagged = false;
      for (std::size_t j = i + 1; j < k.pairs.size() && k.pairs[j].first != 0; ++j) {
        flagged = flagged || k.pairs[j].first == 67;
      }
      if (!flagged) dw_.dxfInt(67, 1);
    }
  }
}

void Writer::Space(SpaceId space) {
  const auto found = anchored_.find(space);
  std::multimap<std::optional<EntityId>, std::size_t> none;
  const auto& anchored = found == anchored_.end() ? none : found->second;
  std::set<std::optional<EntityId>> written;
  auto keptAfter = [&](std::optional<EntityId> anchor, bool ownerWritten) {
    written.insert(anchor);
    const auto [from, to] = anchored.equal_range(anchor);
    for (auto it = from; it != to; ++it) {
      const DxfKeptEntity& k = kept_.keptAside[it->second];
      if (k.attributesOf && !ownerWritten) continue;  // its block reference is gone
      WriteKept(k);
    }
  };
  keptAfter(std::nullopt, false);
  for (EntityId id : d_.space(space).members) {
    const bool live = !d_.entity(id).erased;
    if (live) Write(id);
    keptAfter(id, live);
  }
  // Anything whose anchor is not in this space any more goes at its end.
  for (const auto& [anchor, index] : anchored) {
    if (!written.contains(anchor) && !kept_.keptAside[index].attributesOf) {
      WriteKept(kept_.keptAside[index]);
    }
  }
}

void Writer::Run() {
  for (std::size_t i = 0; i < kept_.keptAside.size(); ++i) {
    const DxfKeptEntity& k = kept_.keptAside[i];
    if (k.paperSpace) continue;
    const SpaceId space = k.space < d_.spaceCount() ? k.space : kModelSpace;
    anchored_[space].emplace(k.after, i);
    if (k.attributesOf && k.after && *k.after < d_.entityCount() &&
        std::holds_alternative<InsertGeom>(d_.entity(*k.after).geom)) {
      withAttributes_.insert(*k.after);
    }
  }
  Header();
  Tables();
  Blocks();
  dw_.sectionEntities();
  Space(kModelSpace);
  for (const DxfKeptEntity& k : kept_.keptAside) {
    if (k.paperSpace) WriteKept(k);
  }
  dw_.sectionEnd();
  dxf_.writeObjects(dw_);
  dxf_.writeObjectsEnd(dw_);
  dw_.dxfEOF();
}

}  // namespace

void WriteDxf(const Drawing& drawing, const std::string& path, const DxfReport& kept) {
  // Written beside the target and moved over it at the end, so that a failed write never
  // leaves half a drawing where a whole one was.
  const std::string temp = path + ".kestrel-part";
  try {
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> dw(dxf.out(temp.c_str(), DL_VERSION_2000));
    if (!dw || dw->openFailed()) throw DxfError(fmt::format("{}: cannot be written", path));
    Writer(drawing, kept, dxf, *dw).Run();
    dw->close();
    if (dw->openFailed()) throw DxfError(fmt::format("{}: writing failed", path));
  } catch (const DxfError& e) {
    std::remove(temp.c_str());
    if (std::string_view(e.what()).starts_with(path)) throw;
    throw DxfError(fmt::format("{}: {}", path, e.what()));
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw DxfError(fmt::format("{}: cannot be written: {}", path, ec.message()));
  }
}

}  // namespace kestrel::sim
