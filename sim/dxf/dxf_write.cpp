// Writing the drawing as DXF 2000. The tables, the block frame and the objects the format asks
// for are written as a minimal drawing of that version holds them; numbers of the drawing are
// written in the shortest form that reads back to the same bits.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/ascii.h"
#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/dxf/dxf_pairs.h"

namespace kestrel::sim {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Group code/value lines into a file, through a buffer.
class Sink {
 public:
  explicit Sink(std::FILE* file) : file_(file) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Group(int code, std::string_view value) {
    fmt::format_to(std::back_inserter(buffer_), "{:>3}\n", code);
    buffer_ += value;
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) Flush();
  }
  void Int(int code, std::int64_t value) { Group(code, fmt::format("{}", value)); }
  void Hex(int code, unsigned value) { Group(code, fmt::format("{:X}", value)); }
  // An object with the next handle.
  void Object(std::string_view kind) { Object(kind, next_++); }
  void Object(std::string_view kind, unsigned handle) {
    Group(0, kind);
    Hex(5, handle);
  }
  unsigned NextHandle() { return next_++; }
  // Lines as they are, code and value alternating.
  void Lines(std::initializer_list<std::pair<int, std::string_view>> groups) {
    for (const auto& [code, value] : groups) Group(code, value);
  }
  void Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
  }
  [[nodiscard]] bool failed() const noexcept { return failed_; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
  unsigned next_ = 0x30;  // handles below are the fixed ones of the tables and layouts
  bool failed_ = false;
};

class Writer {
 public:
  Writer(const Drawing& d, const DxfReport& kept, Sink& out) : d_(d), kept_(kept), out_(out) {}

  void Run();

 private:
  void Real(int code, double v) const;
  void Point(int code, Vec3 p) const;
  void Decimal(int code, double v) const;
  void Text(int code, std::string_view utf8) const { out_.Group(code, EncodeDxfText(utf8)); }
  void Header();
  void Tables();
  void TableHead(std::string_view name, unsigned handle, int entries) const;
  void Record(std::string_view kind, unsigned handle, std::string_view subclass) const;
  // A layout's block (no base given) sits at the origin.
  void BlockBegin(std::string_view name, unsigned handle, bool paper, std::optional<Vec3> base,
                  int flags) const;
  void BlockEnd(unsigned handle, bool paper) const;
  void Blocks();
  void Objects() const;
  void Space(SpaceId space);
  void Write(EntityId id);
  void WriteKept(const DxfKeptEntity& k) const;
  void Begin(const char* kind, const Entity& e, const char* subclass) const;
  void BeginCircle(const char* kind, const Entity& e, Vec3 center, double radius) const;
  void BeginText(const char* kind, const Entity& e, Vec3 at, double height,
                 std::string_view text) const;

  const Drawing& d_;
  const DxfReport& kept_;
  Sink& out_;
  // Kept-aside entities per space and per entity they follow (none: the start of the space).
  std::map<SpaceId, std::multimap<std::optional<EntityId>, std::size_t>> anchored_;
  std::set<EntityId> withAttributes_;
};

void Writer::Real(int code, double v) const {
  if (!std::isfinite(v)) {
    throw DxfError(fmt::format("a value of group code {} is not a finite number", code));
  }
  out_.Group(code, fmt::format("{}", v));  // shortest text that reads back to the same bits
}

// A number of the tables, written as a decimal with a point ("0.0", "0.75").
void Writer::Decimal(int code, double v) const {
  std::string text = fmt::format("{}", std::isfinite(v) ? v : 0.0);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out_.Group(code, text);
}

void Writer::Point(int code, Vec3 p) const {
  Real(code, p.x);
  Real(code + 10, p.y);
  Real(code + 20, p.z);
}

void Writer::Header() {
  out_.Lines({{0, "SECTION"},
              {2, "HEADER"},
              {9, "$ACADVER"},
              {1, "AC1015"},
              {9, "$HANDSEED"},
              {5, "FFFF"}});
  out_.Lines({{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});  // every text beyond ASCII is escaped
  out_.Group(9, "$INSBASE");
  Point(10, {});
  if (const std::optional<Box> box = d_.Extents()) {
    out_.Group(9, "$EXTMIN");
    Point(10, {box->min.x, box->min.y, 0});
    out_.Group(9, "$EXTMAX");
    Point(10, {box->max.x, box->max.y, 0});
  }
  out_.Group(0, "ENDSEC");
}

void Writer::TableHead(std::string_view name, unsigned handle, int entries) const {
  out_.Group(0, "TABLE");
  out_.Group(2, name);
  out_.Hex(5, handle);
  out_.Group(100, "AcDbSymbolTable");
  out_.Int(70, entries);
}

void Writer::Record(std::string_view kind, unsigned handle, std::string_view subclass) const {
  out_.Object(kind, handle);
  out_.Group(100, "AcDbSymbolTableRecord");
  out_.Group(100, subclass);
}

void Writer::Tables() {
  out_.Lines({{0, "SECTION"}, {2, "TABLES"}});
  TableHead("VPORT", 0x8, 1);
  Record("VPORT", out_.NextHandle(), "AcDbViewportTableRecord");
  out_.Lines({{2, "*Active"},
              {70, "0"},
              {10, "0.0"},
              {20, "0.0"},
              {11, "1.0"},
              {21, "1.0"},
              {12, "286.3055555555554861"},
              {22, "148.5"},
              {13, "0.0"},
              {23, "0.0"},
              {14, "10.0"},
              {24, "10.0"},
              {15, "10.0"},
              {25, "10.0"},
              {16, "0.0"},
              {26, "0.0"},
              {36, "1.0"},
              {17, "0.0"},
              {27, "0.0"},
              {37, "0.0"},
              {40, "297.0"},
              {41, "1.92798353909465"},
              {42, "50.0"},
              {43, "0.0"},
              {44, "0.0"},
              {50, "0.0"},
              {51, "0.0"},
              {71, "0"},
              {72, "100"},
              {73, "1"},
              {74, "3"},
              {75, "1"},
              {76, "1"},
              {77, "0"},
              {78, "0"},
              {281, "0"},
              {65, "1"},
              {110, "0.0"},
              {120, "0.0"},
              {130, "0.0"},
              {111, "1.0"},
              {121, "0.0"},
              {131, "0.0"},
              {112, "0.0"},
              {122, "1.0"},
              {132, "0.0"},
              {79, "0"},
              {146, "0.0"}});
  out_.Group(0, "ENDTAB");

  // Line types: the three every drawing has, the file's own, then any other name in use.
  std::vector<DxfLinetype> types = {
      {"ByBlock", "", 0, 0, {}}, {"ByLayer", "", 0, 0, {}}, {"Continuous", "Solid line", 0, 0, {}}};
  std::set<std::string> seen = {"BYBLOCK", "BYLAYER", "CONTINUOUS"};
  auto use = [&](const DxfLinetype& t) {
    if (!t.name.empty() && seen.insert(AsciiUpperCase(t.name)).second) types.push_back(t);
  };
  for (const DxfLinetype& t : kept_.linetypes) use(t);
  for (const Layer& l : d_.layers()) use({l.linetype, "", 0, 0, {}});
  std::unordered_set<const std::string*> inUse;  // names are shared: one look at each
  for (std::size_t i = 0; i < d_.entityCount(); ++i) {
    const Entity& e = d_.entity(static_cast<EntityId>(i));
    if (!e.erased && inUse.insert(&e.linetype.str()).second) use({e.linetype, "", 0, 0, {}});
  }
  TableHead("LTYPE", 0x5, static_cast<int>(types.size()));
  for (const DxfLinetype& t : types) {
    const std::string name = EncodeDxfText(t.name);
    const std::string upper = AsciiUpperCase(name);
    const unsigned handle = upper == "BYBLOCK"      ? 0x14
                            : upper == "BYLAYER"    ? 0x15
                            : upper == "CONTINUOUS" ? 0x16
                                                    : out_.NextHandle();
    Record("LTYPE", handle, "AcDbLinetypeTableRecord");
    out_.Group(2, name);
    out_.Int(70, t.flags);
    Text(3, t.description);
    out_.Int(72, 65);
    out_.Int(73, static_cast<int>(t.dashes.size()));
    Decimal(40, t.patternLength);
    for (double dash : t.dashes) {
      Decimal(49, dash);
      out_.Int(74, 0);
    }
  }
  out_.Group(0, "ENDTAB");

  TableHead("LAYER", 0x2, static_cast<int>(d_.layers().size()));
  for (const Layer& l : d_.layers()) {
    const int color = (l.color >= 1 && l.color <= 255) ? l.color : 7;
    const std::string name = EncodeDxfText(l.name);
    Record("LAYER", name == "0" ? 0x10 : out_.NextHandle(), "AcDbLayerTableRecord");
    out_.Group(2, name);
    out_.Int(70, (l.frozen ? 1 : 0) | (l.locked ? 4 : 0));
    out_.Int(62, l.on ? color : -color);
    Text(6, l.linetype);
    out_.Group(390, "F");
  }
  out_.Group(0, "ENDTAB");

  TableHead("STYLE", 0x3, 1);
  const unsigned style = out_.NextHandle();
  Record("STYLE", style, "AcDbTextStyleTableRecord");
  out_.Lines({{2, "Standard"},
              {70, "0"},
              {40, "0.0"},
              {41, "1.0"},
              {50, "0.0"},
              {71, "0"},
              {42, "2.5"},
              {3, ""},
              {4, ""},
              {1001, "ACAD"},
              {1000, "txt"},
              {1071, "0"}});
  out_.Group(0, "ENDTAB");
  TableHead("VIEW", 0x6, 0);
  out_.Group(0, "ENDTAB");
  TableHead("UCS", 0x7, 0);
  out_.Group(0, "ENDTAB");
  TableHead("APPID", 0x9, 1);
  Record("APPID", 0x12, "AcDbRegAppTableRecord");
  out_.Lines({{2, "ACAD"}, {70, "0"}});
  out_.Group(0, "ENDTAB");
  TableHead("DIMSTYLE", 0xA, 1);
  out_.Lines({{100, "AcDbDimStyleTable"},
              {71, "0"},
              {0, "DIMSTYLE"},
              {105, "27"},
              {100, "AcDbSymbolTableRecord"},
              {100, "AcDbDimStyleTableRecord"},
              {2, "Standard"},
              {41, "2.5"},
              {42, "0.625"},
              {43, "3.75"},
              {44, "1.25"},
              {70, "0"},
              {73, "0"},
              {74, "0"},
              {77, "1"},
              {78, "8"},
              {140, "2.5"},
              {141, "2.5"},
              {143, "0.03937007874016"},
              {147, "0.625"},
              {171, "3"},
              {172, "1"},
              {271, "2"},
              {272, "2"},
              {274, "3"},
              {278, "44"},
              {283, "0"},
              {284, "8"}});
  out_.Hex(340, style);  // the dimension text's style
  out_.Group(0, "ENDTAB");

  TableHead("BLOCK_RECORD", 0x1, 1);
  for (const auto& [name, handle, layout] :
       {std::tuple{"*Model_Space", 0x1Fu, "22"}, std::tuple{"*Paper_Space", 0x1Bu, "1E"},
        std::tuple{"*Paper_Space0", 0x23u, "26"}}) {
    Record("BLOCK_RECORD", handle, "AcDbBlockTableRecord");
    out_.Group(2, name);
    out_.Group(340, layout);
  }
  for (SpaceId s = 1; s < d_.spaceCount(); ++s) {
    Record("BLOCK_RECORD", out_.NextHandle(), "AcDbBlockTableRecord");
    Text(2, d_.space(s).name);
    out_.Group(340, "0");
  }
  out_.Group(0, "ENDTAB");
  out_.Group(0, "ENDSEC");
}

void Writer::BlockBegin(std::string_view name, unsigned handle, bool paper,
                        std::optional<Vec3> base, int flags) const {
  out_.Object("BLOCK", handle);
  out_.Group(100, "AcDbEntity");
  if (paper) out_.Int(67, 1);
  out_.Group(8, "0");
  out_.Group(100, "AcDbBlockBegin");
  out_.Group(2, name);
  out_.Int(70, flags);
  if (base) {
    Point(10, *base);
  } else {
    out_.Lines({{10, "0.0"}, {20, "0.0"}, {30, "0.0"}});
  }
  out_.Group(3, name);
  out_.Group(1, "");
}

void Writer::BlockEnd(unsigned handle, bool paper) const {
  out_.Object("ENDBLK", handle);
  out_.Group(100, "AcDbEntity");
  if (paper) out_.Int(67, 1);
  out_.Group(8, "0");
  out_.Group(100, "AcDbBlockEnd");
}

void Writer::Blocks() {
  out_.Lines({{0, "SECTION"}, {2, "BLOCKS"}});
  for (const auto& [layout, begin, end, paper] :
       {std::tuple{"*Model_Space", 0x20u, 0x21u, false},
        std::tuple{"*Paper_Space", 0x1Cu, 0x1Du, true},
        std::tuple{"*Paper_Space0", 0x24u, 0x25u, false}}) {
    BlockBegin(layout, begin, paper, std::nullopt, 0);
    BlockEnd(end, paper);
  }
  for (SpaceId s = 1; s < d_.spaceCount(); ++s) {
    const sim::Space& block = d_.space(s);
    const std::string name = EncodeDxfText(block.name);
    BlockBegin(name, out_.NextHandle(), false, block.base, name.starts_with('*') ? 1 : 0);
    Space(s);
    BlockEnd(out_.NextHandle(), false);
  }
  out_.Group(0, "ENDSEC");
}

void Writer::Begin(const char* kind, const Entity& e, const char* subclass) const {
  out_.Object(kind);
  out_.Group(100, "AcDbEntity");
  Text(8, e.layer);
  Text(6, e.linetype.empty() ? std::string_view("ByLayer") : std::string_view(e.linetype));
  out_.Int(62, e.color);
  if (!e.visible) out_.Int(60, 1);
  out_.Group(100, subclass);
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
          out_.Group(100, "AcDbArc");
          Real(50, g.startAngle * kDegreesPerRadian);
          Real(51, g.endAngle * kDegreesPerRadian);
        } else if constexpr (std::is_same_v<G, PolylineGeom>) {
          Begin("LWPOLYLINE", e, "AcDbPolyline");
          out_.Int(90, static_cast<int>(g.vertices.size()));
          out_.Int(70, g.closed ? 1 : 0);
          Real(38, g.elevation);
          for (std::size_t i = 0; i < g.vertices.size(); ++i) {
            Real(10, g.vertices[i].x);
            Real(20, g.vertices[i].y);
            if (i < g.bulges.size() && g.bulges[i] != 0) Real(42, g.bulges[i]);
          }
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          BeginText("TEXT", e, g.position, g.height, g.text);
          out_.Group(100, "AcDbText");
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          // Attributes read from a file go back as the file gave them (kept aside); those of a
          // reference made since (a copy) are written from their values.
          const bool kept = withAttributes_.contains(id);
          Begin("INSERT", e, "AcDbBlockReference");
          if (kept || !g.attributes.empty()) out_.Int(66, 1);
          Text(2, g.block);
          Point(10, g.at);
          Real(41, g.sx);
          Real(42, g.sy);
          Real(43, g.sz);
          Real(50, g.rotation * kDegreesPerRadian);
          if (g.columns > 1 || g.rows > 1) {
            out_.Int(70, static_cast<int>(g.columns));
            out_.Int(71, static_cast<int>(g.rows));
            Real(44, g.columnSpacing);
            Real(45, g.rowSpacing);
          }
          if (kept || g.attributes.empty()) return;
          for (const AttributeValue& a : g.attributes) {
            BeginText("ATTRIB", e, a.position, a.height, a.value);
            out_.Group(100, "AcDbAttribute");
            Text(2, a.tag);
            out_.Int(70, a.visible ? 0 : 1);
          }
          out_.Object("SEQEND");
          out_.Group(100, "AcDbEntity");
          Text(8, e.layer);
        } else if constexpr (std::is_same_v<G, AttdefGeom>) {
          BeginText("ATTDEF", e, g.position, g.height, g.defaultText);
          out_.Group(100, "AcDbAttributeDefinition");
          Text(3, g.prompt);
          Text(2, g.tag);
          out_.Int(70, g.constant ? 2 : 0);
        }
      },
      e.geom);
}

void Writer::WriteKept(const DxfKeptEntity& k) const {
  for (std::size_t i = 0; i < k.pairs.size(); ++i) {
    const auto& [code, value] = k.pairs[i];
    if (code == 0) {
      out_.Object(EncodeDxfText(value));  // with a new handle
      continue;
    }
    out_.Group(code, EncodeDxfText(value));
    // An entity taken from a paper-space block goes to the paper space of ENTITIES.
    if (k.paperSpace && code == 100 && value == "AcDbEntity") {
      bool flagged = false;
      for (std::size_t j = i + 1; j < k.pairs.size() && k.pairs[j].first != 0; ++j) {
        flagged = flagged || k.pairs[j].first == 67;
      }
      if (!flagged) out_.Int(67, 1);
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
  out_.Lines({{0, "SECTION"}, {2, "ENTITIES"}});
  Space(kModelSpace);
  for (const DxfKeptEntity& k : kept_.keptAside) {
    if (k.paperSpace) WriteKept(k);
  }
  out_.Group(0, "ENDSEC");
  Objects();
  out_.Group(0, "EOF");
}

// The dictionaries and layouts a drawing of this version has.
void Writer::Objects() const {
  out_.Lines({{0, "SECTION"}, {2, "OBJECTS"}});
  out_.Object("DICTIONARY", 0xC);
  out_.Lines({{100, "AcDbDictionary"},
              {280, "0"},
              {281, "1"},
              {3, "ACAD_GROUP"},
              {350, "D"},
              {3, "ACAD_LAYOUT"},
              {350, "1A"},
              {3, "ACAD_MLINESTYLE"},
              {350, "17"},
              {3, "ACAD_PLOTSETTINGS"},
              {350, "19"},
              {3, "ACAD_PLOTSTYLENAME"},
              {350, "E"}});
  const unsigned variables = out_.NextHandle();
  const unsigned hideText = out_.NextHandle(), dimAssoc = out_.NextHandle();
  out_.Lines({{3, "AcDbVariableDictionary"}});
  out_.Hex(350, variables);
  out_.Object("DICTIONARY", 0xD);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}});
  out_.Object("ACDBDICTIONARYWDFLT", 0xE);
  out_.Lines({{100, "AcDbDictionary"},
              {281, "1"},
              {3, "Normal"},
              {350, "F"},
              {100, "AcDbDictionaryWithDefault"},
              {340, "F"}});
  out_.Object("ACDBPLACEHOLDER", 0xF);
  out_.Object("DICTIONARY", 0x17);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}, {3, "Standard"}, {350, "18"}});
  out_.Object("MLINESTYLE", 0x18);
  out_.Lines({{100, "AcDbMlineStyle"},
              {2, "STANDARD"},
              {70, "0"},
              {3, ""},
              {62, "256"},
              {51, "90.0"},
              {52, "90.0"},
              {71, "2"},
              {49, "0.5"},
              {62, "256"},
              {6, "BYLAYER"},
              {49, "-0.5"},
              {62, "256"},
              {6, "BYLAYER"}});
  out_.Object("DICTIONARY", 0x19);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}});
  out_.Object("DICTIONARY", 0x1A);
  out_.Lines({{100, "AcDbDictionary"},
              {281, "1"},
              {3, "Layout1"},
              {350, "1E"},
              {3, "Layout2"},
              {350, "26"},
              {3, "Model"},
              {350, "22"}});
  struct LayoutObject {
    unsigned handle;
    std::string_view name, flags, order, limits, minExt, maxExt, record;
    int plotType, paperUnits;
  };
  static constexpr std::string_view kFar = "100000000000000000000.0";
  static constexpr std::string_view kNear = "-100000000000000000000.0";
  for (const LayoutObject& l :
       {LayoutObject{0x1E, "Layout1", "688", "1", "420.0|297.0", kFar, kNear, "1B", 5, 16},
        LayoutObject{0x22, "Model", "1712", "0", "12.0|9.0", "0.0", "0.0", "1F", 0, 0},
        LayoutObject{0x26, "Layout2", "688", "2", "12.0|9.0", "0.0", "0.0", "23", 5, 16}}) {
    out_.Object("LAYOUT", l.handle);
    out_.Lines({{100, "AcDbPlotSettings"}, {1, ""}, {2, "none_device"}, {4, ""}, {6, ""}});
    for (int code = 40; code <= 49; ++code) out_.Group(code, "0.0");
    out_.Lines({{140, "0.0"},
                {141, "0.0"},
                {142, "1.0"},
                {143, "1.0"},
                {70, l.flags},
                {72, "0"},
                {73, "0"}});
    out_.Int(74, l.plotType);
    out_.Group(7, "");
    out_.Int(75, l.paperUnits);
    out_.Lines({{147, "1.0"},
                {148, "0.0"},
                {149, "0.0"},
                {100, "AcDbLayout"},
                {1, l.name},
                {70, "1"},
                {71, l.order},
                {10, "0.0"},
                {20, "0.0"}});
    const std::size_t bar = l.limits.find('|');
    out_.Group(11, l.limits.substr(0, bar));
    out_.Group(21, l.limits.substr(bar + 1));
    out_.Lines({{12, "0.0"}, {22, "0.0"}, {32, "0.0"}});
    for (int code : {14, 24, 34}) out_.Group(code, l.minExt);
    for (int code : {15, 25, 35}) out_.Group(code, l.maxExt);
    out_.Lines({{146, "0.0"},
                {13, "0.0"},
                {23, "0.0"},
                {33, "0.0"},
                {16, "1.0"},
                {26, "0.0"},
                {36, "0.0"},
                {17, "0.0"},
                {27, "1.0"},
                {37, "0.0"},
                {76, "0"},
                {330, l.record}});
  }
  out_.Object("DICTIONARY", variables);
  out_.Lines({{100, "AcDbDictionary"}, {281, "1"}, {3, "DIMASSOC"}});
  out_.Hex(350, dimAssoc);
  out_.Group(3, "HIDETEXT");
  out_.Hex(350, hideText);
  out_.Object("DICTIONARYVAR", hideText);
  out_.Lines({{100, "DictionaryVariables"}, {280, "0"}, {1, "2"}});
  out_.Object("DICTIONARYVAR", dimAssoc);
  out_.Lines({{100, "DictionaryVariables"}, {280, "0"}, {1, "1"}});
  out_.Group(0, "ENDSEC");
}

}  // namespace

void WriteDxf(const Drawing& drawing, const std::string& path, const DxfReport& kept) {
  try {
    ReplaceFileSafely(path, [&](std::FILE* file) {
      Sink out(file);
      Writer(drawing, kept, out).Run();
      out.Flush();
    });
  } catch (const FileError& e) {
    throw DxfError(e.what());
  } catch (const DxfError& e) {
    if (std::string_view(e.what()).starts_with(path)) throw;
    throw DxfError(fmt::format("{}: {}", path, e.what()));
  }
}

}  // namespace kestrel::sim
