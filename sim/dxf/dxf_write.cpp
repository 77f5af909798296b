// Writing the drawing as DXF 2000. The tables, the block frame and the objects the format asks
// for are written as a minimal drawing of that version holds them; numbers of the drawing are
// written in the shortest form that reads back to the same bits.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/ascii.h"
#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/dxf/dxf_pairs.h"
#include "sim/model/kernel.h"
#include "sim/model/primitives.h"

namespace kestrel::sim {
namespace {

// The drawing keeps angles in radians while groups 50 and 51 hold degrees: an arc ending at pi/2
// is written with 51 = 90.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// The handles of the objects a drawing written from no file always has: its tables, the layout
// blocks and their records, the dictionaries and layouts of the version. Objects made while
// writing count from kFirstFree. Every fixed handle the writer gives is named here, and only here.
namespace fixed {
// Written as the layout reference (340) of the block records of ordinary blocks.
constexpr Handle kNone = 0x0;  // a reference to no object
// Tables.
constexpr Handle kBlockRecords = 0x1;
constexpr Handle kLayers = 0x2;
constexpr Handle kStyles = 0x3;
constexpr Handle kLinetypes = 0x5;
constexpr Handle kViews = 0x6;
constexpr Handle kUcs = 0x7;
constexpr Handle kViewports = 0x8;
constexpr Handle kAppids = 0x9;
constexpr Handle kDimstyles = 0xA;
// Dictionaries and the objects they name.
constexpr Handle kNamedObjects = 0xC;
constexpr Handle kGroups = 0xD;
constexpr Handle kPlotStyles = 0xE;
constexpr Handle kNormalPlotStyle = 0xF;
constexpr Handle kMlineStyles = 0x17;
constexpr Handle kStandardMlineStyle = 0x18;
constexpr Handle kPlotSettings = 0x19;
constexpr Handle kLayouts = 0x1A;
// Table records every drawing has.
constexpr Handle kLayer0 = 0x10;
constexpr Handle kAcadAppid = 0x12;
constexpr Handle kByBlock = 0x14;
constexpr Handle kByLayer = 0x15;
constexpr Handle kContinuous = 0x16;
// Goes out under group 105, since a DIMSTYLE record does not give its handle in group 5 like the
// other records.
constexpr Handle kStandardDimstyle = 0x27;
// The layouts: each one's block record, block, block end and layout object.
constexpr Handle kPaperSpaceRecord = 0x1B;
constexpr Handle kPaperSpaceBlock = 0x1C;
constexpr Handle kPaperSpaceEnd = 0x1D;
constexpr Handle kLayout1 = 0x1E;
constexpr Handle kModelSpaceRecord = 0x1F;
constexpr Handle kModelSpaceBlock = 0x20;
constexpr Handle kModelSpaceEnd = 0x21;
constexpr Handle kModelLayout = 0x22;
constexpr Handle kPaperSpace0Record = 0x23;
constexpr Handle kPaperSpace0Block = 0x24;
constexpr Handle kPaperSpace0End = 0x25;
constexpr Handle kLayout2 = 0x26;
// Lies above the highest fixed handle, 0x27, so the counter that starts here cannot give out a
// handle named above. A new fixed handle has to stay below it.
constexpr Handle kFirstFree = 0x30;
// $HANDSEED of such a drawing: above every handle it holds.
constexpr Handle kHandSeed = 0xFFFF;
}  // namespace fixed

// Group code/value lines into a text, codes right-aligned in three places unless the file
// written back has them otherwise.
class Sink {
 public:
  // The form for a drawing written from no file: padded codes, "\n" line ends and handles counted
  // from kFirstFree.
  Sink() = default;
  // The line end is kept as a view, so the string behind it has to outlive the sink. The count
  // goes on from next, and the caller reads next() back afterwards to carry it over to the
  // following sink.
  Sink(bool padded, std::string_view eol, Handle next) : padded_(padded), eol_(eol), next_(next) {}
  // A copy would carry its own handle counter, and the two sinks would then give the same handle
  // to different objects.
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Writes the value exactly as passed, with no encoding, so text of the drawing has to go through
  // EncodeDxfText first. Group(5, "1F") gives "  5", then "1F", each with the line end.
  void Group(int code, std::string_view value) {
    if (padded_) {
      // The width is a minimum: 5 becomes "  5" and 70 becomes " 70", while a code such as 1001
      // keeps its four digits.
      fmt::format_to(std::back_inserter(buffer_), "{:>3}", code);
    } else {
      fmt::format_to(std::back_inserter(buffer_), "{}", code);
    }
    buffer_ += eol_;
    buffer_ += value;
    buffer_ += eol_;
  }
  void Int(int code, std::int64_t value) { Group(code, fmt::format("{}", value)); }
  void Hex(int code, Handle value) { Group(code, HandleText(value)); }
  // An object with the next handle.
  void Object(std::string_view kind) { Object(kind, next_++); }
  // For objects whose handle is fixed or was reserved earlier with NextHandle. The counter does
  // not move here, so passing a number the counter has yet to reach would give that handle twice.
  void Object(std::string_view kind, Handle handle) {
    Group(0, kind);
    Hex(5, handle);
  }
  // Reserves a handle before its object is written, so that something written earlier can already
  // refer to it, as the root dictionary does with the variables' dictionary.
  Handle NextHandle() { return next_++; }
  // Lines as they are, code and value alternating.
  void Lines(std::initializer_list<std::pair<int, std::string_view>> groups) {
    for (const auto& [code, value] : groups) Group(code, value);
  }
  // Empties the text but leaves the handle counter alone, so next() gives the same answer before
  // and after this call.
  [[nodiscard]] std::string Take() { return std::exchange(buffer_, {}); }
  // The text written so far, and a part of it written again.
  [[nodiscard]] std::size_t size() const noexcept { return buffer_.size(); }
  // The new text may differ in length from the old one, which shifts everything behind it: offsets
  // taken earlier past this place no longer hold afterwards.
  void Overwrite(std::size_t at, std::size_t length, std::string_view text) {
    buffer_.replace(at, length, text);
  }
  [[nodiscard]] Handle next() const noexcept { return next_; }

 private:
  bool padded_ = true;
  std::string_view eol_ = "\n";
  std::string buffer_;
  // The handle the next object gets, not the last one given. When writing ends it is therefore
  // also the lowest value that can serve as a seed.
  Handle next_ = fixed::kFirstFree;
};

// How new entities are written into a file read before: its version's form, its code page.
struct FileStyle {
  // When false, Writer::Subclass writes nothing and Begin leaves out the owner reference (330).
  bool subclasses = true;  // R13 on: subclass markers and owners
  bool handles = true;
  std::string version, codePage;
  // Filled from the file's BLOCK_RECORD table. A space with no entry here has its entities written
  // without group 330.
  std::map<SpaceId, std::string> owners;  // block record handles
};

// Turns the drawing into group codes in one of two ways. Without a FileStyle, Run writes a
// complete file with handles counted by the sink. With one, the Patcher calls Write for a single
// entity, which then keeps its own handle and follows the version and code page of the file it
// goes into. The drawing, report, sink, style and XDATA are held by reference or pointer and must
// outlive the writer.
class Writer {
 public:
  Writer(const Drawing& d, const DxfReport& kept, Sink& out, const FileStyle* style = nullptr,
         const DxfXdataEdits* xdata = nullptr)
      : d_(d), kept_(kept), out_(out), style_(style), xdata_(xdata) {}

  // Writes the complete file and expects a sink nothing else has written to. It is meant for a
  // writer without a FileStyle, as the tables and objects are those of one fixed version.
  void Run();
  // Works without Run before it. In that case withAttributes_ is empty, and a reference's
  // attributes are written from the values the drawing holds.
  void Write(EntityId id);

 private:
  // Throws on infinity and NaN, unlike Decimal, which writes 0.0 for them: a coordinate has no
  // sensible substitute.
  void Real(int code, double v) const;
  void Point(int code, Vec3 p) const;
  void Decimal(int code, double v) const;
  // For text that comes from the drawing as UTF-8. With no style all characters outside printable
  // ASCII are escaped; with one, the file's version and code page decide what can stand as it is.
  void Text(int code, std::string_view utf8) const {
    out_.Group(code, style_ ? EncodeDxfText(utf8, style_->version, style_->codePage)
                            : EncodeDxfText(utf8));
  }
  void Header();
  void Tables();
  // One per table of the TABLES section, in the order they are written.
  void ViewportTable() const;
  void LinetypeTable() const;
  void LayerTable() const;
  // Returns the handle of the text style, which DimstyleTable refers to, so this table has to be
  // written first.
  Handle StyleTable() const;
  void EmptyTable(std::string_view name, Handle handle) const;
  void AppidTable() const;
  void DimstyleTable(Handle style) const;
  void BlockRecordTable() const;
  void TableHead(std::string_view name, Handle handle, int entries) const;
  void Record(std::string_view kind, Handle handle, std::string_view subclass) const;
  // A layout's block (no base given) sits at the origin.
  void BlockBegin(std::string_view name, Handle handle, bool paper, std::optional<Vec3> base,
                  int flags) const;
  void BlockEnd(Handle handle, bool paper) const;
  void Blocks();
  void Objects() const;
  // One per object of the OBJECTS section, in the order they are written.
  struct Variables {
    // Handles reserved by NamedObjects while the root dictionary is written, and used by
    // VariableDictionary once the objects themselves follow.
    Handle dictionary = 0, hideText = 0, dimAssoc = 0;
  };
  Variables NamedObjects() const;
  void GroupDictionary() const;
  void PlotStyles() const;
  void MlineStyles() const;
  void PlotSettingsDictionary() const;
  void LayoutDictionary() const;
  void Layouts() const;
  void VariableDictionary(const Variables& v) const;
  void Space(SpaceId space);
  // Markers belong to a complete new file and to files from R13 on; entities for an older file go
  // without them.
  void Subclass(std::string_view name) const {
    if (!style_ || style_->subclasses) out_.Group(100, name);
  }
  void WriteKept(const DxfKeptEntity& k) const;
  void Begin(const char* kind, const Entity& e, const char* subclass) const;
  void BeginCircle(const char* kind, const Entity& e, Vec3 center, double radius) const;
  void BeginText(const char* kind, const Entity& e, Vec3 at, double height,
                 std::string_view text) const;

  const Drawing& d_;
  const DxfReport& kept_;
  Sink& out_;
  // Null when a complete file is written; this is what Begin, Text, Subclass and the SEQEND branch
  // test to choose the form.
  const FileStyle* style_;
  const DxfXdataEdits* xdata_;
  // Kept-aside entities per space and per entity they follow (none: the start of the space).
  std::map<SpaceId, std::multimap<std::optional<EntityId>, std::size_t>> anchored_;
  // References whose attributes are among the kept-aside entities. Write gives them the
  // "attributes follow" flag but leaves the attributes to Space, otherwise they would appear
  // twice.
  std::set<EntityId> withAttributes_;
  std::size_t handSeedEnd_ = 0;  // where $HANDSEED's value ends in the text
};

void Writer::Real(int code, double v) const {
  // The throw leaves the sink half written, so its text must not be used after the exception.
  if (!std::isfinite(v)) {
    throw DxfError(fmt::format("a value of group code {} is not a finite number", code));
  }
  out_.Group(code, fmt::format("{}", v));  // shortest text that reads back to the same bits
}

// A number of the tables, written as a decimal with a point ("0.0", "0.75").
void Writer::Decimal(int code, double v) const {
  // fmt writes 2.0 as "2", which becomes "2.0" below. "0.75" already has its point, and "1e+20" is
  // left alone because of the exponent, as "1e+20.0" would not be a number.
  std::string text = fmt::format("{}", std::isfinite(v) ? v : 0.0);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out_.Group(code, text);
}

// The format puts the three coordinates of a point ten codes apart: code 11 gives x in 11, y in 21
// and z in 31.
void Writer::Point(int code, Vec3 p) const {
  Real(code, p.x);
  Real(code + 10, p.y);
  Real(code + 20, p.z);
}

// Model space's bounds for the header, each definition measured once at each depth: a
// reference's box is its definition's mapped at the corners, so that blocks inserting the next
// twice cost a look each instead of doubling with every level. References nested deeper than the
// host follows add nothing, as they add nothing to the host's own bounds.
class Extents {
 public:
  // One busy flag per space, all cleared at the start.
  explicit Extents(const Drawing& d) : d_(d), busy_(d.spaceCount()) {}

  // Empty when the space holds nothing with bounds. A result is stored per space and depth, so the
  // second reference to a block at the same depth is a lookup.
  std::optional<Box> Of(SpaceId space, std::size_t depth = 0) {
    // The depth is part of the key because the nesting limit cuts deeper levels off: the same
    // block may have a smaller box when it is reached further down.
    const auto key = std::make_pair(space, depth);
    if (const auto it = boxes_.find(key); it != boxes_.end()) return it->second;
    // Not stored in boxes_, since the box of this space is still being worked out further up the
    // call chain.
    if (busy_[space]) return std::nullopt;  // a block that holds itself
    busy_[space] = true;
    std::optional<Box> box;
    for (EntityId id : d_.space(space).members) {
      const Entity& e = d_.entity(id);
      // Erased entities stay in the member list, so whoever walks it has to pass over them.
      if (e.erased) continue;
      // References go through Reference, which reuses the stored box of the definition; everything
      // else is measured directly.
      const std::optional<Box> b = std::holds_alternative<InsertGeom>(e.geom)
                                       ? Reference(std::get<InsertGeom>(e.geom), depth)
                                       : Bounds(d_, e);
      if (!b) continue;
      if (box) {
        box->Extend(*b);
      } else {
        box = b;
      }
    }
    // Cleared so that the space can be measured again at another depth. Left set, later references
    // to it would count as a cycle and add nothing.
    busy_[space] = false;
    // An empty result is stored as well, so a block without bounds is not walked again at this
    // depth.
    boxes_.emplace(key, box);
    return box;
  }

 private:
  // Maps the box of the block through the reference and stretches it over the array. It gives
  // nothing for an unknown block, model space, a reference at the nesting limit or a block without
  // bounds.
  std::optional<Box> Reference(const InsertGeom& g, std::size_t depth) {
    const std::optional<SpaceId> block = d_.FindBlock(g.block);
    if (!block || *block == kModelSpace || depth >= detail::kMaxNesting) return std::nullopt;
    const std::optional<Box> inner = Of(*block, depth + 1);
    if (!inner) return std::nullopt;
    const detail::Affine m = detail::InsertMap(g, d_.space(*block).base);
    // The cells of an array lie along the reference's rotated axes.
    const double c = std::cos(g.rotation()), s = std::sin(g.rotation());
    // The offset of the last column from the first: 4 columns spaced 10 apart give 30. The cells
    // between lie inside the span, so the four outermost cells are enough.
    const double dx = g.columns() > 1 ? g.columnSpacing() * (g.columns() - 1) : 0;
    const double dy = g.rows() > 1 ? g.rowSpacing() * (g.rows() - 1) : 0;
    std::optional<Box> box;
    // All four corners are mapped because after a rotation or mirroring any of them can be the
    // outermost one. The result encloses the turned box and may be larger than the geometry
    // itself.
    for (const Vec2 corner : {inner->min, inner->max, Vec2{inner->min.x, inner->max.y},
                              Vec2{inner->max.x, inner->min.y}}) {
      const Vec2 p = m.Apply2(corner);
      for (const Vec2 cell : {Vec2{0, 0}, Vec2{dx, 0}, Vec2{0, dy}, Vec2{dx, dy}}) {
        // Turns the cell offset by the reference's rotation: at 90 degrees c is 0 and s is 1, so
        // the offset (30, 0) becomes (0, 30).
        const Vec2 q{p.x + c * cell.x - s * cell.y, p.y + s * cell.x + c * cell.y};
        if (box) {
          box->Extend(q);
        } else {
          box = Box{q, q};
        }
      }
    }
    return box;
  }

  const Drawing& d_;
  std::map<std::pair<SpaceId, std::size_t>, std::optional<Box>> boxes_;  // by definition, depth
  std::vector<bool> busy_;
};

void Writer::Header() {
  out_.Lines({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}});
  // How many handles the drawing needs is not known yet. The usual seed goes in here, and Run
  // replaces it at the end if the counter has passed it.
  out_.Hex(5, fixed::kHandSeed);
  // Subtracting 1 relies on the one-character line end of the default sink. With "\r\n" it would
  // point between the two characters.
  handSeedEnd_ = out_.size() - 1;                       // before the value's line end
  out_.Lines({{9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});  // every text beyond ASCII is escaped
  out_.Group(9, "$INSBASE");
  // An empty Vec3 is the origin, so $INSBASE is 0, 0, 0.
  Point(10, {});
  // Model space without anything measurable gets no $EXTMIN and $EXTMAX at all, rather than a
  // made-up box.
  if (const std::optional<Box> box = Extents(d_).Of(kModelSpace)) {
    out_.Group(9, "$EXTMIN");
    Point(10, {box->min.x, box->min.y, 0});
    out_.Group(9, "$EXTMAX");
    Point(10, {box->max.x, box->max.y, 0});
  }
  out_.Group(0, "ENDSEC");
}

void Writer::TableHead(std::string_view name, Handle handle, int entries) const {
  out_.Group(0, "TABLE");
  out_.Group(2, name);
  out_.Hex(5, handle);
  out_.Group(100, "AcDbSymbolTable");
  out_.Int(70, entries);
}

// Opens a table record with its handle and both subclass markers; the caller goes on with the name
// (group 2) and the fields of that record.
void Writer::Record(std::string_view kind, Handle handle, std::string_view subclass) const {
  out_.Object(kind, handle);
  out_.Group(100, "AcDbSymbolTableRecord");
  out_.Group(100, subclass);
}

void Writer::Tables() {
  out_.Lines({{0, "SECTION"}, {2, "TABLES"}});
  ViewportTable();
  LinetypeTable();
  LayerTable();
  // Kept for the dimension style further down, which names this text style by handle. That is why
  // the style table comes before DIMSTYLE.
  const Handle style = StyleTable();
  EmptyTable("VIEW", fixed::kViews);
  EmptyTable("UCS", fixed::kUcs);
  AppidTable();
  DimstyleTable(style);
  BlockRecordTable();
  out_.Group(0, "ENDSEC");
}

void Writer::ViewportTable() const {
  TableHead("VPORT", fixed::kViewports, 1);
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
}

// Line types: the three every drawing has, the file's own, then any other name in use.
void Writer::LinetypeTable() const {
  // The three standard types come first and the rest is appended. The list has to be complete
  // before the table head is written, because the head states its length.
  std::vector<DxfLinetype> types = {
      {"ByBlock", "", 0, 0, {}}, {"ByLayer", "", 0, 0, {}}, {"Continuous", "Solid line", 0, 0, {}}};
  // Names are compared in upper case, so a "Bylayer" from the file does not become a second record
  // beside "ByLayer".
  std::set<std::string> seen = {"BYBLOCK", "BYLAYER", "CONTINUOUS"};
  // The first definition of a name wins and empty names are dropped. The order of the calls below
  // therefore matters: the file's types, which have patterns, come before names merely in use.
  auto use = [&](const DxfLinetype& t) {
    if (!t.name.empty() && seen.insert(AsciiUpperCase(t.name)).second) types.push_back(t);
  };
  for (const DxfLinetype& t : kept_.linetypes) use(t);
  // A line type that a layer names but nothing defines still gets a record, though without dashes,
  // so that the name refers to something in the file.
  for (const Layer& l : d_.layers()) use({l.linetype, "", 0, 0, {}});
  std::unordered_set<const std::string*> inUse;  // names are shared: one look at each
  for (std::size_t i = 0; i < d_.entityCount(); ++i) {
    const Entity& e = d_.entity(static_cast<EntityId>(i));
    // The set compares addresses, not characters: entities sharing a name string cost one pointer
    // lookup each. Equal names at different addresses do no harm, as use() compares the names
    // themselves.
    if (!e.erased && inUse.insert(&e.linetype.str()).second) use({e.linetype, "", 0, 0, {}});
  }
  TableHead("LTYPE", fixed::kLinetypes, static_cast<int>(types.size()));
  for (const DxfLinetype& t : types) {
    const std::string name = EncodeDxfText(t.name);
    const std::string upper = AsciiUpperCase(name);
    // The three standard names get their fixed handles and the others take the next free one. As
    // seen lets each name into the list once, no fixed handle is given twice.
    const Handle handle = upper == "BYBLOCK"      ? fixed::kByBlock
                          : upper == "BYLAYER"    ? fixed::kByLayer
                          : upper == "CONTINUOUS" ? fixed::kContinuous
                                                  : out_.NextHandle();
    Record("LTYPE", handle, "AcDbLinetypeTableRecord");
    out_.Group(2, name);
    out_.Int(70, t.flags);
    Text(3, t.description);
    out_.Int(72, 65);
    // The count of dashes has to equal the number of 49 groups that follow, which is why both come
    // from t.dashes.
    out_.Int(73, static_cast<int>(t.dashes.size()));
    Decimal(40, t.patternLength);
    for (double dash : t.dashes) {
      Decimal(49, dash);
      out_.Int(74, 0);
    }
  }
  out_.Group(0, "ENDTAB");
}

void Writer::LayerTable() const {
  TableHead("LAYER", fixed::kLayers, static_cast<int>(d_.layers().size()));
  for (const Layer& l : d_.layers()) {
    // A layer needs a real colour number from 1 to 255. Anything else, such as 0 or 256, which for
    // entities mean by block and by layer, becomes 7.
    const int color = (l.color >= 1 && l.color <= 255) ? l.color : 7;
    const std::string name = EncodeDxfText(l.name);
    // Layer "0" has a fixed handle; every other layer takes the next one from the counter.
    Record("LAYER", name == "0" ? fixed::kLayer0 : out_.NextHandle(), "AcDbLayerTableRecord");
    out_.Group(2, name);
    // Bit 1 stands for frozen and bit 4 for locked, so a layer that is both gets 5.
    out_.Int(70, (l.frozen ? 1 : 0) | (l.locked ? 4 : 0));
    // The sign carries the on/off state: a red layer (1) that is switched off is written as -1.
    // This is why the colour must not be 0, which has no sign.
    out_.Int(62, l.on ? color : -color);
    Text(6, l.linetype);
    out_.Hex(390, fixed::kNormalPlotStyle);
  }
  out_.Group(0, "ENDTAB");
}

// The one text style; its handle is the dimension style's text style.
Handle Writer::StyleTable() const {
  TableHead("STYLE", fixed::kStyles, 1);
  // Reserved before the record is written because the number is needed twice: for the record and
  // as the return value.
  const Handle style = out_.NextHandle();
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
  return style;
}

void Writer::EmptyTable(std::string_view name, Handle handle) const {
  TableHead(name, handle, 0);
  out_.Group(0, "ENDTAB");
}

// ACAD, and the applications of the XDATA set.
void Writer::AppidTable() const {
  // A set, because many entities may carry data of one application while it is to be registered
  // once. Entries without pairs write no XDATA, so they register nothing.
  std::set<std::string> apps;
  if (xdata_) {
    for (const auto& [id, x] : *xdata_) {
      if (!x.pairs.empty() && !EqualsIgnoreAsciiCase(x.application, "ACAD")) {
        apps.insert(x.application);
      }
    }
  }
  // The 1 is ACAD, which is written separately below and was therefore left out of the set.
  TableHead("APPID", fixed::kAppids, 1 + static_cast<int>(apps.size()));
  Record("APPID", fixed::kAcadAppid, "AcDbRegAppTableRecord");
  out_.Lines({{2, "ACAD"}, {70, "0"}});
  for (const std::string& app : apps) {
    Record("APPID", out_.NextHandle(), "AcDbRegAppTableRecord");
    out_.Group(2, app);
    out_.Int(70, 0);
  }
  out_.Group(0, "ENDTAB");
}

void Writer::DimstyleTable(Handle style) const {
  TableHead("DIMSTYLE", fixed::kDimstyles, 1);
  // The record is spelled out here instead of going through Record, which would write its handle
  // as group 5 and not as 105.
  out_.Lines({{100, "AcDbDimStyleTable"}, {71, "0"}, {0, "DIMSTYLE"}});
  out_.Hex(105, fixed::kStandardDimstyle);
  out_.Lines({{100, "AcDbSymbolTableRecord"},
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
}

void Writer::BlockRecordTable() const {
  TableHead("BLOCK_RECORD", fixed::kBlockRecords, 1);
  // Each layout's record points to its layout object through 340, and Layouts points back through
  // 330. Both sides use the same fixed handles and have to stay paired.
  for (const auto& [name, handle, layout] :
       {std::tuple{"*Model_Space", fixed::kModelSpaceRecord, fixed::kModelLayout},
        std::tuple{"*Paper_Space", fixed::kPaperSpaceRecord, fixed::kLayout1},
        std::tuple{"*Paper_Space0", fixed::kPaperSpace0Record, fixed::kLayout2}}) {
    Record("BLOCK_RECORD", handle, "AcDbBlockTableRecord");
    out_.Group(2, name);
    out_.Hex(340, layout);
  }
  // Starts at 1 because the layout blocks above already cover model space. Blocks uses the same
  // range, so each record written here has its block there.
  for (SpaceId s = 1; s < d_.spaceCount(); ++s) {
    Record("BLOCK_RECORD", out_.NextHandle(), "AcDbBlockTableRecord");
    Text(2, d_.space(s).name);
    out_.Hex(340, fixed::kNone);  // no layout
  }
  out_.Group(0, "ENDTAB");
}

// Expects the name already encoded, since it goes out through Group twice, as group 2 and group 3.
// Each call needs a BlockEnd after the block's entities.
void Writer::BlockBegin(std::string_view name, Handle handle, bool paper, std::optional<Vec3> base,
                        int flags) const {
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

// The end of a block is an object with a handle of its own. Its paper flag should match the one
// given to BlockBegin.
void Writer::BlockEnd(Handle handle, bool paper) const {
  out_.Object("ENDBLK", handle);
  out_.Group(100, "AcDbEntity");
  if (paper) out_.Int(67, 1);
  out_.Group(8, "0");
  out_.Group(100, "AcDbBlockEnd");
}

void Writer::Blocks() {
  out_.Lines({{0, "SECTION"}, {2, "BLOCKS"}});
  for (const auto& [layout, begin, end, paper] :
       {std::tuple{"*Model_Space", fixed::kModelSpaceBlock, fixed::kModelSpaceEnd, false},
        std::tuple{"*Paper_Space", fixed::kPaperSpaceBlock, fixed::kPaperSpaceEnd, true},
        std::tuple{"*Paper_Space0", fixed::kPaperSpace0Block, fixed::kPaperSpace0End, false}}) {
    // The layout blocks are written empty: the entities of model space and paper space go into the
    // ENTITIES section.
    BlockBegin(layout, begin, paper, std::nullopt, 0);
    BlockEnd(end, paper);
  }
  for (SpaceId s = 1; s < d_.spaceCount(); ++s) {
    const sim::Space& block = d_.space(s);
    const std::string name = EncodeDxfText(block.name);
    // A leading asterisk marks a block without a user-given name, which the format flags with bit
    // 1: "*U3" gets 1 and "DOOR" gets 0.
    BlockBegin(name, out_.NextHandle(), false, block.base, name.starts_with('*') ? 1 : 0);
    Space(s);
    BlockEnd(out_.NextHandle(), false);
  }
  out_.Group(0, "ENDSEC");
}

// Writes what all entities share: type, handle, owner, layer, line type, colour and visibility,
// then the marker of the entity's own part. The caller must continue with the groups of that part.
void Writer::Begin(const char* kind, const Entity& e, const char* subclass) const {
  // The entity keeps its handle from the drawing when it goes into an existing file. The kind is
  // compared as a string_view because comparing char pointers would compare addresses.
  if (style_) {
    out_.Group(0, kind);
    // An attribute is an object of its own, with a handle of its own.
    if (style_->handles)
      out_.Hex(5, kind == std::string_view("ATTRIB") ? out_.NextHandle() : e.handle);
    if (style_->subclasses) {
      // A space whose block record was not found in the file leaves the owner group out instead of
      // naming a wrong one.
      if (const auto it = style_->owners.find(e.owner); it != style_->owners.end()) {
        out_.Group(330, it->second);
      }
    }
  } else {
    // In a complete new file the handle comes from the counter; the handle the entity has in the
    // drawing is not used.
    out_.Object(kind);
  }
  Subclass("AcDbEntity");
  Text(8, e.layer);
  // An empty line type name means the layer's own, which the format spells out as "ByLayer".
  Text(6, e.linetype.empty() ? std::string_view("ByLayer") : std::string_view(e.linetype));
  out_.Int(62, e.color);
  // Visible is what a missing group 60 means, so only hidden entities carry it.
  if (!e.visible) out_.Int(60, 1);
  Subclass(subclass);
}

// What a circle and an arc, or a text and an attribute definition, begin with alike.
void Writer::BeginCircle(const char* kind, const Entity& e, Vec3 center, double radius) const {
  // An arc begins with the full circle part and adds its angles under a second marker, AcDbArc,
  // which Write appends.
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

// Writes one entity by the type of its geometry, then its XDATA. Erased entities are not filtered
// here; the callers leave them out.
void Writer::Write(EntityId id) {
  const Entity& e = d_.entity(id);
  // XDATA given for the entity ends its own groups (before a reference's attributes).
  bool xdataDone = false;
  // Called early by the INSERT branch and otherwise at the end; xdataDone keeps it from running
  // twice. It returns quietly when no XDATA was given or the entry has no pairs.
  auto xdata = [&] {
    xdataDone = true;
    if (!xdata_) return;
    const auto it = xdata_->find(id);
    if (it == xdata_->end() || it->second.pairs.empty()) return;
    out_.Group(1001, it->second.application);
    // The values go out as they stand, without EncodeDxfText, so they already have to be in the
    // form the file uses.
    for (const auto& [code, value] : it->second.pairs) out_.Group(code, value);
  };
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
          Subclass("AcDbArc");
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
            // The list of bulges may be shorter than the list of vertices, hence the range check.
            // A straight segment has bulge 0, which is what a missing group 42 means.
            if (i < g.bulges().size() && g.bulges()[i] != 0) Real(42, g.bulges()[i]);
          }
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          BeginText("TEXT", e, g.position, g.height, g.text());
          // TEXT carries the AcDbText marker twice in this format, once before its position and
          // once after its text.
          Subclass("AcDbText");
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          // Attributes read from a file go back as the file gave them (kept aside); those of a
          // reference made since (a copy) are written from their values.
          const bool kept = withAttributes_.contains(id);
          Begin("INSERT", e, "AcDbBlockReference");
          // Group 66 announces that attributes follow. It is needed in both cases, whether they
          // come from the kept-aside entities or from the values below.
          if (kept || !g.attributes().empty()) out_.Int(66, 1);
          Text(2, g.block);
          Point(10, g.at);
          Real(41, g.sx());
          Real(42, g.sy());
          Real(43, g.sz());
          Real(50, g.rotation() * kDegreesPerRadian);
          // A plain single reference leaves the array groups out; one row or one column is what
          // their absence means.
          if (g.columns() > 1 || g.rows() > 1) {
            out_.Int(70, static_cast<int>(g.columns()));
            out_.Int(71, static_cast<int>(g.rows()));
            Real(44, g.columnSpacing());
            Real(45, g.rowSpacing());
          }
          // Has to come before the first ATTRIB: that starts a new object, and XDATA written after
          // it would belong to the attribute instead of the reference.
          xdata();
          // Leaves only the visitor, not Write. Kept attributes follow from Space, right after
          // this entity.
          if (kept || g.attributes().empty()) return;
          for (const AttributeValue& a : g.attributes()) {
            // Passing the reference itself gives the attribute its layer, colour, line type and
            // visibility; only position, height and text are its own.
            BeginText("ATTRIB", e, a.position, a.height, a.value);
            Subclass("AcDbAttribute");
            Text(2, a.tag);
            out_.Int(70, a.visible ? 0 : 1);
          }
          // SEQEND closes the list of attributes. In an existing file it takes a handle only if
          // that file uses handles at all.
          if (style_) {
            out_.Group(0, "SEQEND");
            if (style_->handles) out_.Hex(5, out_.NextHandle());
          } else {
            out_.Object("SEQEND");
          }
          Subclass("AcDbEntity");
          Text(8, e.layer);
        } else if constexpr (std::is_same_v<G, AttdefGeom>) {
          BeginText("ATTDEF", e, g.position, g.height, g.defaultText());
          Subclass("AcDbAttributeDefinition");
          Text(3, g.prompt());
          Text(2, g.tag);
          out_.Int(70, g.constant() ? 2 : 0);
        }
      },
      e.geom);
  if (!xdataDone) xdata();
}

// Writes the pairs of a kept-aside entity back in their order. One entry may hold several objects,
// as each group 0 in it starts another one.
void Writer::WriteKept(const DxfKeptEntity& k) const {
  for (std::size_t i = 0; i < k.pairs.size(); ++i) {
    const auto& [code, value] = k.pairs[i];
    if (code == 0) {
      out_.Object(EncodeDxfText(value));  // with a new handle
      continue;
    }
    // The one-argument form escapes everything outside printable ASCII, which suits the fixed code
    // page given in the header.
    out_.Group(code, EncodeDxfText(value));
    // An entity taken from a paper-space block goes to the paper space of ENTITIES.
    if (k.paperSpace && code == 100 && value == "AcDbEntity") {
      bool flagged = false;
      // Looks ahead to the next group 0, that is, through the rest of this one object, so that
      // group 67 is not written a second time when the entity already has it.
      for (std::size_t j = i + 1; j < k.pairs.size() && k.pairs[j].first != 0; ++j) {
        flagged = flagged || k.pairs[j].first == 67;
      }
      if (!flagged) out_.Int(67, 1);
    }
  }
}

// Interleaves the live entities of a space with the kept-aside ones, each after the entity it
// followed, so that the drawing order survives. It relies on anchored_, which Run fills first.
void Writer::Space(SpaceId space) {
  const auto found = anchored_.find(space);
  std::multimap<std::optional<EntityId>, std::size_t> none;
  const auto& anchored = found == anchored_.end() ? none : found->second;
  // Remembers which anchors were dealt with, whether or not anything was attached to them, so that
  // the last loop finds what is left over.
  std::set<std::optional<EntityId>> written;
  auto keptAfter = [&](std::optional<EntityId> anchor, bool ownerWritten) {
    written.insert(anchor);
    const auto [from, to] = anchored.equal_range(anchor);
    for (auto it = from; it != to; ++it) {
      const DxfKeptEntity& k = kept_.keptAside[it->second];
      // Attributes make no sense without their reference, so they vanish with it, while other kept
      // entities stay even if the entity they followed was erased.
      if (k.attributesOf && !ownerWritten) continue;  // its block reference is gone
      WriteKept(k);
    }
  };
  // An empty anchor stands for the start of the space, so these entities come before all members.
  keptAfter(std::nullopt, false);
  for (EntityId id : d_.space(space).members) {
    const bool live = !d_.entity(id).erased;
    if (live) Write(id);
    // Called for erased members too: what followed them is still written at this place, apart from
    // attributes.
    keptAfter(id, live);
  }
  // Anything whose anchor is not in this space any more goes at its end.
  for (const auto& [anchor, index] : anchored) {
    // Left-over attributes are dropped here, because the reference they belong to was not written
    // in this space.
    if (!written.contains(anchor) && !kept_.keptAside[index].attributesOf) {
      WriteKept(kept_.keptAside[index]);
    }
  }
}

void Writer::Run() {
  // Sorts the kept-aside entities by space and anchor before anything is written. Equal keys in a
  // multimap keep their insertion order, so several entities behind one anchor come out in the
  // report's order.
  for (std::size_t i = 0; i < kept_.keptAside.size(); ++i) {
    const DxfKeptEntity& k = kept_.keptAside[i];
    if (k.paperSpace) continue;
    // An entity whose space the drawing does not have goes to model space instead of being lost.
    const SpaceId space = k.space < d_.spaceCount() ? k.space : kModelSpace;
    anchored_[space].emplace(k.after, i);
    // Only attributes whose anchor is still a block reference count. Otherwise Write would
    // announce attributes for an entity that has none.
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
  // Paper-space entities were passed over in the loop above and follow model space here; WriteKept
  // sees to it that they carry the paper flag.
  for (const DxfKeptEntity& k : kept_.keptAside) {
    if (k.paperSpace) WriteKept(k);
  }
  out_.Group(0, "ENDSEC");
  Objects();
  out_.Group(0, "EOF");
  // A drawing of more objects than the usual seed leaves room for: the seed follows them.
  if (out_.next() > fixed::kHandSeed) {
    const std::size_t length = HandleText(fixed::kHandSeed).size();
    // Replaces "FFFF" by a longer value such as "10000", which moves all later text by a
    // character. It comes last because no offset is used after it.
    out_.Overwrite(handSeedEnd_ - length, length, HandleText(out_.next()));
  }
}

// The dictionaries and layouts a drawing of this version has.
void Writer::Objects() const {
  out_.Lines({{0, "SECTION"}, {2, "OBJECTS"}});
  // The root dictionary has to come first, as it reserves the handles that VariableDictionary uses
  // at the end.
  const Variables variables = NamedObjects();
  GroupDictionary();
  PlotStyles();
  MlineStyles();
  PlotSettingsDictionary();
  LayoutDictionary();
  Layouts();
  VariableDictionary(variables);
  out_.Group(0, "ENDSEC");
}

// The root dictionary; it names the variables' dictionary, whose handles it gives.
Writer::Variables Writer::NamedObjects() const {
  out_.Object("DICTIONARY", fixed::kNamedObjects);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}});
  for (const auto& [name, handle] :
       {std::pair{"ACAD_GROUP", fixed::kGroups}, std::pair{"ACAD_LAYOUT", fixed::kLayouts},
        std::pair{"ACAD_MLINESTYLE", fixed::kMlineStyles},
        std::pair{"ACAD_PLOTSETTINGS", fixed::kPlotSettings},
        std::pair{"ACAD_PLOTSTYLENAME", fixed::kPlotStyles}}) {
    out_.Group(3, name);
    out_.Hex(350, handle);
  }
  Variables v;
  // Reserved ahead of the objects. All three have to be used by VariableDictionary, or the
  // reference written below would lead nowhere.
  v.dictionary = out_.NextHandle();
  v.hideText = out_.NextHandle();
  v.dimAssoc = out_.NextHandle();
  out_.Lines({{3, "AcDbVariableDictionary"}});
  out_.Hex(350, v.dictionary);
  return v;
}

void Writer::GroupDictionary() const {
  out_.Object("DICTIONARY", fixed::kGroups);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}});
}

// The plot style dictionary and its default, "Normal".
void Writer::PlotStyles() const {
  out_.Object("ACDBDICTIONARYWDFLT", fixed::kPlotStyles);
  // "Normal" appears twice on purpose: as an entry of the dictionary (350) and as the default for
  // names it does not hold (340). Both give the same placeholder object.
  out_.Lines({{100, "AcDbDictionary"}, {281, "1"}, {3, "Normal"}});
  out_.Hex(350, fixed::kNormalPlotStyle);
  out_.Group(100, "AcDbDictionaryWithDefault");
  out_.Hex(340, fixed::kNormalPlotStyle);
  out_.Object("ACDBPLACEHOLDER", fixed::kNormalPlotStyle);
}

// The multiline style dictionary and its "Standard".
void Writer::MlineStyles() const {
  out_.Object("DICTIONARY", fixed::kMlineStyles);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}, {3, "Standard"}});
  out_.Hex(350, fixed::kStandardMlineStyle);
  out_.Object("MLINESTYLE", fixed::kStandardMlineStyle);
  // Group 71 states two line elements, and the two runs of 49, 62 and 6 after it are those
  // elements, at offsets 0.5 and -0.5. Adding an element means changing the count as well.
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
}

void Writer::PlotSettingsDictionary() const {
  out_.Object("DICTIONARY", fixed::kPlotSettings);
  out_.Lines({{100, "AcDbDictionary"}, {280, "0"}, {281, "1"}});
}

void Writer::LayoutDictionary() const {
  out_.Object("DICTIONARY", fixed::kLayouts);
  out_.Lines({{100, "AcDbDictionary"}, {281, "1"}});
  // The names and handles here have to agree with those in Layouts, which writes the objects these
  // entries point to.
  for (const auto& [name, handle] :
       {std::pair{"Layout1", fixed::kLayout1}, std::pair{"Layout2", fixed::kLayout2},
        std::pair{"Model", fixed::kModelLayout}}) {
    out_.Group(3, name);
    out_.Hex(350, handle);
  }
}

// The layout objects: the model's and two paper layouts.
void Writer::Layouts() const {
  // What differs between the three layouts; everything else is written alike. The limits hold x
  // and y in one string, separated by a bar.
  struct LayoutObject {
    Handle handle;
    std::string_view name, flags, order, limits, minExt, maxExt;
    Handle record;
    int plotType, paperUnits;
  };
  // Layout1 takes kFar as its minimum and kNear as its maximum. Such an inverted box encloses
  // nothing and stands for extents that were not computed.
  static constexpr std::string_view kFar = "100000000000000000000.0";
  static constexpr std::string_view kNear = "-100000000000000000000.0";
  for (const LayoutObject& l : {LayoutObject{fixed::kLayout1, "Layout1", "688", "1", "420.0|297.0",
                                             kFar, kNear, fixed::kPaperSpaceRecord, 5, 16},
                                LayoutObject{fixed::kModelLayout, "Model", "1712", "0", "12.0|9.0",
                                             "0.0", "0.0", fixed::kModelSpaceRecord, 0, 0},
                                LayoutObject{fixed::kLayout2, "Layout2", "688", "2", "12.0|9.0",
                                             "0.0", "0.0", fixed::kPaperSpace0Record, 5, 16}}) {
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
    // Splits "420.0|297.0" into 420.0 for group 11 and 297.0 for group 21. An entry without a bar
    // would put the whole string into both.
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
                {76, "0"}});
    // The other half of the link that BlockRecordTable writes with 340. It comes after the
    // AcDbLayout marker, so it belongs to that part.
    out_.Hex(330, l.record);
  }
}

// The variables' dictionary with its two variables.
void Writer::VariableDictionary(const Variables& v) const {
  // Uses exactly the handles NamedObjects reserved. The dictionary's entries point to the two
  // variable objects written right after it.
  out_.Object("DICTIONARY", v.dictionary);
  out_.Lines({{100, "AcDbDictionary"}, {281, "1"}, {3, "DIMASSOC"}});
  out_.Hex(350, v.dimAssoc);
  out_.Group(3, "HIDETEXT");
  out_.Hex(350, v.hideText);
  out_.Object("DICTIONARYVAR", v.hideText);
  out_.Lines({{100, "DictionaryVariables"}, {280, "0"}, {1, "2"}});
  out_.Object("DICTIONARYVAR", v.dimAssoc);
  out_.Lines({{100, "DictionaryVariables"}, {280, "0"}, {1, "1"}});
}

// ---- A drawing read from a file: the file with the drawing's changes ----------------------

// A table of the file: where its entry count is, where it ends, what it holds.
struct TableAt {
  // Stays false when the file has no such table. The patcher then adds no records, having no place
  // to put them.
  bool found = false;
  // Byte offsets into the file's text. Both stay 0 if the table has no group 70, which
  // Patcher::Record takes as "no count to raise".
  std::size_t countBegin = 0, countEnd = 0;  // the value of its group 70
  std::int64_t count = 0;
  // The offset of the ENDTAB pair's code line; records inserted there become the last ones of the
  // table.
  std::size_t end = 0;  // its ENDTAB
  std::string handle;
  std::set<std::string> names;  // upper case
};

// A layer record of the file: where its flags (group 70) and colour (62) are, and what they say.
struct LayerAt {
  // Empty when the record lacks the group. Such a layer's flags or colour are then not edited, as
  // there is no value to replace.
  std::optional<std::pair<std::size_t, std::size_t>> flags, color;  // the values' bytes
  std::int64_t flagsValue = 0, colorValue = 7;
};

// What the writer needs to know of the file's structure, from one pass over its pairs.
struct Structure {
  std::optional<std::pair<std::size_t, std::size_t>> handSeed;  // the value's bytes
  Handle handSeedValue = 0;
  // The highest handle found, not the one that comes last in the file. Zero means that no object
  // has a readable handle.
  Handle lastHandle = 0;
  TableAt layers, appids;
  std::map<std::string, LayerAt> layerRecords;      // upper-case name
  std::map<std::string, std::string> blockRecords;  // upper-case name: handle
  // Where new entities of a space go when none of the file's comes before them, and the end.
  std::optional<std::pair<std::size_t, std::size_t>> entities;
  // From the end of the block's header to its ENDBLK. The two offsets are equal until the end is
  // found.
  std::map<std::string, std::pair<std::size_t, std::size_t>> blocks;  // upper-case name
};

// Gathers pairs until the next group 0 and hands each finished object to take. The result holds
// offsets and copies of strings, and the offsets are valid for exactly this text.
Structure Scan(std::string_view text) {
  Structure st;
  dxf::PairReader reader(text, "drawing");
  std::vector<dxf::Pair> obj;
  std::string section, table, block;
  TableAt* current = nullptr;
  // Turns a value into its byte range by pointer distance, which works because the reader's values
  // are views into the text itself.
  auto value = [&](const dxf::Pair& p) {
    return std::pair<std::size_t, std::size_t>(
        static_cast<std::size_t>(p.value.data() - text.data()),
        static_cast<std::size_t>(p.value.data() - text.data()) + p.value.size());
  };
  auto first = [&](int code) -> const dxf::Pair* {
    for (const dxf::Pair& q : obj) {
      if (q.code == code) return &q;
    }
    return nullptr;
  };
  // Handles one complete object; end is the offset where the next one starts. The section, table
  // and block names captured outside carry the context from call to call.
  auto take = [&](std::size_t end) {
    const std::string_view type = dxf::Trim(obj.front().value);
    const dxf::Pair* name = first(2);
    const std::string upper = name ? AsciiUpperCase(dxf::Trim(name->value)) : std::string();
    if (type == "SECTION") {
      section = upper;
      // An empty range right behind the section's header, so new entities have a place even if the
      // section holds none. ENDSEC moves the second offset.
      if (section == "ENTITIES") st.entities = {end, end};
      if (section != "HEADER") return;
      std::string_view variable;
      // The header variables have no group 0 between them, so the entire header arrives as the
      // pairs of its SECTION object. Each group 9 names the variable for the values after it.
      for (const dxf::Pair& q : obj) {
        if (q.code == 9) variable = dxf::Trim(q.value);
        if (variable == "$HANDSEED" && q.code == 5) {
          st.handSeed = value(q);
          st.handSeedValue = ParseHandle(dxf::Trim(q.value)).value_or(0);
        }
      }
      return;
    }
    // In a DIMSTYLE, group 5 can be a block name, and one made of hex digits, such as "ACE", would
    // pass for a very high handle.
    const int handleCode = type == "DIMSTYLE" ? 105 : 5;  // 5: a block's name in R12
    for (const dxf::Pair& q : obj) {
      if (q.code != handleCode) continue;
      st.lastHandle = std::max(st.lastHandle, ParseHandle(dxf::Trim(q.value)).value_or(0));
      // Only the first group with that code is the object's handle, so the search ends there
      // whether or not it could be parsed.
      break;
    }
    if (type == "ENDSEC" && section == "ENTITIES" && st.entities)
      st.entities->second = obj.front().at;
    if (section == "TABLES") {
      if (type == "TABLE") {
        table = upper;
        // Only the tables the patcher may add records to are followed. For the others current
        // stays null and their records are passed over, apart from the block records below.
        current = table == "LAYER" ? &st.layers : table == "APPID" ? &st.appids : nullptr;
        if (current) {
          current->found = true;
          if (const dxf::Pair* c = first(70)) {
            std::tie(current->countBegin, current->countEnd) = value(*c);
            current->count = dxf::ParseInt(c->value).value_or(0);
          }
          if (const dxf::Pair* h = first(5)) current->handle = std::string(dxf::Trim(h->value));
        }
      } else if (type == "ENDTAB") {
        if (current) current->end = obj.front().at;
        current = nullptr;
        table.clear();
      } else if (current && type == table) {
        // Reached only when the record's type equals the table's name, so other objects inside the
        // table do not add names.
        current->names.insert(upper);
        if (current == &st.layers) {
          LayerAt& at = st.layerRecords[upper];
          if (const dxf::Pair* f = first(70)) {
            at.flags = value(*f);
            at.flagsValue = dxf::ParseInt(f->value).value_or(0);
          }
          if (const dxf::Pair* c = first(62)) {
            at.color = value(*c);
            // An unreadable colour counts as 7, the same number the patcher falls back to for a
            // layer colour out of range.
            at.colorValue = dxf::ParseInt(c->value).value_or(7);
          }
        }
      } else if (table == "BLOCK_RECORD" && type == "BLOCK_RECORD") {
        if (const dxf::Pair* h = first(5))
          st.blockRecords[upper] = std::string(dxf::Trim(h->value));
      }
    }
    if (section == "BLOCKS") {
      if (type == "BLOCK") {
        block = upper;
        // The range starts where the BLOCK object's own pairs stop, so entities added to an empty
        // block land between its header and ENDBLK. For a repeated name the first start is kept.
        st.blocks.try_emplace(block, end, end);
      } else if (type == "ENDBLK") {
        if (auto it = st.blocks.find(block);
            it != st.blocks.end() && it->second.first == it->second.second) {
          it->second.second = obj.front().at;
        }
      }
    }
  };
  dxf::Pair p;
  while (reader.Next(p)) {
    // Group 999 is a comment in DXF. Left in, it would be gathered among the groups of the object
    // around it.
    if (p.code == 999) continue;
    if (p.code == 0 && !obj.empty()) {
      take(p.at);
      obj.clear();
    }
    obj.push_back(p);
    // The object before EOF has been handled by now, since its turn came when this group 0 was
    // read. Whatever follows EOF is ignored.
    if (p.code == 0 && dxf::Trim(p.value) == "EOF") break;
  }
  return st;
}

// The form used for coordinates patched into an existing entity: 2 becomes "2.0", while "0.5" and
// "1e+20" stay. A value that is not finite throws instead of reaching the file.
std::string RealText(double v) {
  if (!std::isfinite(v)) throw DxfError("a coordinate is not a finite number");
  std::string text = fmt::format("{}", v);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// A number written where the file had `old`: right-aligned to its width when the file pads it.
std::string Respelt(std::string_view old, std::int64_t value) {
  std::string text = fmt::format("{}", value);
  // With the old value "    64", a new 68 becomes "    68" and keeps the column. A number longer
  // than the old text is written in full, without padding.
  if (!old.empty() && old.front() == ' ' && text.size() < old.size()) {
    text.insert(0, old.size() - text.size(), ' ');
  }
  return text;
}

// Writes a drawing back into the file it was read from by replacing only the stretches that
// changed. Run scans the text, collects edits for entities, layers, applications and the handle
// seed, then sorts and checks them; Emit and Size give a result only after that. Unchanged bytes,
// including content the drawing does not model, pass through untouched. The drawing, the report
// with its source and the XDATA must outlive the patcher.
class Patcher {
 public:
  // Dereferences the source at once, so the report must have one; both callers check kept.source
  // first. text_ is a view of the source's text, not a copy.
  Patcher(const Drawing& d, const DxfReport& r, const DxfXdataEdits& x)
      : d_(d), r_(r), x_(x), src_(*r.source), text_(src_.text) {}

  // Works out the edits to the file's text; Emit then gives the text written, in pieces (the
  // file's unchanged stretches as views of its text), Size its length.
  void Run();
  // Changes nothing in the patcher. The pieces are views that are valid while the patcher and the
  // source text exist.
  void Emit(const std::function<void(std::string_view)>& out) const;
  [[nodiscard]] std::size_t Size() const;

 private:
  // Offsets refer to the text as read, not as edited so far. Equal offsets make an insertion, and
  // an empty text makes a deletion.
  struct Edit {
    std::size_t begin, end;
    std::string text;
  };
  void Space(SpaceId space);
  // The entity as the file gave it.
  [[nodiscard]] const Entity& AsRead(EntityId id) const {
    // Without a stored earlier state the present entity stands in for it, so the comparison in
    // Changed finds no difference except possibly the handle.
    const Entity* original = d_.Original(id);
    return original ? *original : d_.entity(id);
  }
  [[nodiscard]] bool Changed(const Entity& e, const Entity& was,
                             const DxfSource::Entry& entry) const;
  std::string Patched(const Entity& e, const DxfSource::Entry& from, const Entity& was, bool copy,
                      const DxfXdata* xdata);
  std::string FromModel(EntityId id);
  void Line(std::string& out, int code, std::string_view codeLine, std::string_view value,
            std::string_view eol) const;
  void Record(TableAt& table, std::string text, int added);

  const Drawing& d_;
  const DxfReport& r_;
  const DxfXdataEdits& x_;
  const DxfSource& src_;
  std::string_view text_;
  Structure st_;
  FileStyle style_;
  bool padded_ = true;
  std::string eol_ = "\n";
  Handle next_ = 0;     // for objects the drawing gives no handle (attributes, table records)
  // Needed for the seed: entities bring handles from the drawing, which the counter next_ does not
  // see.
  Handle highest_ = 0;  // of the handles written new
  std::vector<Edit> edits_;
};

bool Patcher::Changed(const Entity& e, const Entity& was, const DxfSource::Entry& entry) const {
  // A file handle of 0 means the file gave the entity none, so a handle assigned by the drawing
  // does not count as a change.
  return (entry.fileHandle != 0 && e.handle != entry.fileHandle) || !(e.geom == was.geom) ||
         e.layer != was.layer || e.linetype != was.linetype || e.color != was.color ||
         e.visible != was.visible;
}

std::string Patcher::FromModel(EntityId id) {
  // Starts at next_ and gives the advanced counter back below, so attributes of several entities
  // do not share handles.
  Sink out(padded_, eol_, next_);
  Writer(d_, r_, out, &style_, &x_).Write(id);
  next_ = out.next();
  highest_ = std::max(highest_, d_.entity(id).handle);
  return out.Take();
}

// A pair in the file's own spelling: the code line as the file writes it, the line end.
void Patcher::Line(std::string& out, int code, std::string_view codeLine, std::string_view value,
                   std::string_view eol) const {
  // An added pair has no code line to imitate and takes the file's general form; a replaced one
  // keeps its code line to the letter, including its padding.
  if (codeLine.empty()) {
    out += padded_ ? fmt::format("{:>3}", code) : fmt::format("{}", code);
  } else {
    out += codeLine;
  }
  out += eol;
  out += value;
  out += eol;
}

// The entity's pairs as read, but for what the drawing changed: its handle, a LINE's points,
// its layer, colour, line type and visibility, one application's XDATA. A copy leaves out
// the groups that tie the original to other objects (reactors, extension dictionary).
std::string Patcher::Patched(const Entity& e, const DxfSource::Entry& from, const Entity& was,
                             bool copy, const DxfXdata* xdata) {
  const std::string_view obj = text_.substr(from.begin, from.end - from.begin);
  // The reader works on the entity's stretch alone, so the offsets of its pairs count from the
  // start of that stretch and not of the file.
  dxf::PairReader reader(obj, "entity");
  std::vector<dxf::Pair> pairs;
  for (dxf::Pair p; reader.Next(p);) pairs.push_back(p);
  const LineGeom* line = std::get_if<LineGeom>(&e.geom);
  // A copy gets its points written in any case, because the pairs it is made from carry those of
  // the line it was copied from.
  const bool geometry = line && (copy || !(e.geom == was.geom));
  std::string out;
  bool inGroup = false, handleDone = false, layerDone = false, skipApp = false;
  std::set<int> seen;
  std::size_t i = 0;
  // The untouched bytes of a pair, up to the start of the next one, line ends and spacing
  // included.
  auto raw = [&](std::size_t k) {
    const std::size_t end = k + 1 < pairs.size() ? pairs[k + 1].at : obj.size();
    return obj.substr(pairs[k].at, end - pairs[k].at);
  };
  auto codeLine = [&](std::size_t k) {
    const std::string_view r = raw(k);
    std::string_view c = r.substr(0, r.find('\n'));
    if (c.ends_with('\r')) c.remove_suffix(1);
    return c;
  };
  // Decided pair by pair, so that a replaced line ends like the one it replaces even in a file
  // that mixes line ends.
  auto eolOf = [&](std::size_t k) {
    return raw(k).find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  };
  auto encode = [&](std::string_view utf8) {
    return EncodeDxfText(utf8, style_.version, style_.codePage);
  };
  // Adds the properties that changed but have no group in the entity to overwrite. Colour 256 (by
  // layer) and visible are what missing groups mean, so these need no line.
  auto afterLayer = [&](std::size_t k) {
    const std::string_view eol = eolOf(k);
    if (e.color != was.color && !seen.contains(62) && e.color != 256) {
      Line(out, 62, "", fmt::format("{}", e.color), eol);
    }
    if (e.linetype != was.linetype && !seen.contains(6)) Line(out, 6, "", encode(e.linetype), eol);
    if (e.visible != was.visible && !seen.contains(60) && !e.visible) Line(out, 60, "", "1", eol);
  };
  // Which codes the object's own part holds, to know what must be added.
  std::size_t ownEnd = pairs.size();
  // Starts at 1 to pass the entity's own group 0; the next one ends its part. XDATA codes from
  // 1000 on are left out, as they say nothing about the entity's properties.
  for (std::size_t k = 1; k < pairs.size(); ++k) {
    if (pairs[k].code == 0) {
      ownEnd = k;
      break;
    }
    if (pairs[k].code < 1000) seen.insert(pairs[k].code);
  }
  const bool xdataEdit = xdata != nullptr;
  // The index is declared outside the loop because the last loop carries on from ownEnd with the
  // remaining objects.
  for (i = 0; i < ownEnd; ++i) {
    const dxf::Pair& p = pairs[i];
    const std::string_view eol = eolOf(i);
    // Group 102 brackets a list, opening with a value such as "{ACAD_REACTORS" and closing with
    // "}". In a copy both brackets and everything between them are dropped.
    if (copy && p.code == 102) {
      inGroup = dxf::Trim(p.value).starts_with('{');
      continue;
    }
    if (inGroup) continue;
    // Each 1001 decides anew: from the edited application's name on, all codes from 1000 up are
    // skipped until a 1001 with another name. XDATA of other applications stays as it was.
    if (p.code == 1001) skipApp = xdataEdit && dxf::Trim(p.value) == xdata->application;
    if (skipApp && p.code >= 1000) continue;
    std::optional<std::string> value;
    if (p.code == 5 && !handleDone) {
      handleDone = true;
      // A copy must not repeat the handle of the entity it is made from. Otherwise the file's
      // spelling stays unless the handle changed.
      if ((from.fileHandle != 0 && e.handle != from.fileHandle) || copy)
        value = HandleText(e.handle);
    } else if (geometry && p.code >= 10 && p.code <= 31 && p.code % 10 <= 1 && p.code < 40) {
      // The last digit picks the point and the tens digit the axis: 10 is the start's x, 21 the
      // end's y and 31 the end's z.
      const Vec3 v = p.code % 10 == 0 ? line->start : line->end;
      const int axis = p.code / 10;
      value = RealText(axis == 1 ? v.x : axis == 2 ? v.y : v.z);
    } else if (p.code == 8 && !layerDone && e.layer != was.layer) {
      value = encode(e.layer);
    } else if (p.code == 62 && e.color != was.color) {
      value = fmt::format("{}", e.color);
    } else if (p.code == 6 && e.linetype != was.linetype) {
      value = encode(e.linetype);
    } else if (p.code == 60 && e.visible != was.visible) {
      // Group 60 counts the other way round: 1 hides the entity and 0 shows it.
      value = e.visible ? "0" : "1";
    }
    if (value) {
      Line(out, p.code, codeLine(i), *value, eol);
    } else {
      out += raw(i);
    }
    if (geometry && (p.code == 20 || p.code == 21) && !seen.contains(p.code + 10)) {
      // A flat line may lack its z groups. If z is now other than 0, group 30 is added after 20,
      // or 31 after 21, so that the coordinates stay together.
      const double z = p.code == 20 ? line->start.z : line->end.z;
      if (z != 0) Line(out, p.code + 10, "", RealText(z), eol);
    }
    // Only the first group 8 is the layer. The missing properties go directly behind it, inside
    // the part common to all entities.
    if (p.code == 8 && !layerDone) {
      layerDone = true;
      afterLayer(i);
    }
  }
  // The new XDATA ends the entity's own part, before any objects that follow it in the same
  // stretch. An edit without pairs thus removes the application's data, since the old groups were
  // skipped above.
  if (xdataEdit && !xdata->pairs.empty()) {
    const std::string_view eol = pairs.empty() ? std::string_view("\n") : eolOf(0);
    Line(out, 1001, "", xdata->application, eol);
    for (const auto& [code, v] : xdata->pairs) Line(out, code, "", v, eol);
  }
  for (; i < pairs.size(); ++i) out += raw(i);
  // A file without handles writes none here, so the seed need not count this one.
  if (handleDone) highest_ = std::max(highest_, e.handle);
  return out;
}

// Produces the edits for one space: deletions, replacements and insertions. It calls Patched and
// FromModel, so st_, style_ and next_ have to be set before.
void Patcher::Space(SpaceId space) {
  std::optional<std::pair<std::size_t, std::size_t>> region;
  if (space == kModelSpace) {
    region = st_.entities;
  } else if (auto it = st_.blocks.find(AsciiUpperCase(d_.space(space).name));
             it != st_.blocks.end()) {
    // If the block is not found the region stays empty. That matters only when a new entity finds
    // no later entity of the file to go before.
    region = it->second;
  }
  // A new entity goes after what the file has between the entity before it and the next of the
  // file's: drawn after everything that was drawn before it.
  const std::vector<EntityId>& members = d_.space(space).members;
  std::vector<std::optional<std::size_t>> anchors(members.size());
  std::optional<std::size_t> next;
  if (region) next = region->second;
  // Walks backwards so that next is where the nearest following file entity begins. With A at
  // 100..200, a new N and B at 250..300, N gets 250; a new entity after B gets the end of the
  // region.
  for (std::size_t i = members.size(); i-- > 0;) {
    const DxfSource::Entry* entry = src_.Find(members[i]);
    // An entry without any bytes cannot be replaced in place, so such an entity is treated like a
    // new one.
    if (entry && entry->end > entry->begin) {
      next = entry->begin;
    } else {
      anchors[i] = next;
    }
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const EntityId id = members[i];
    const std::optional<std::size_t> anchor = anchors[i];
    const Entity& e = d_.entity(id);
    const DxfSource::Entry* entry = src_.Find(id);
    if (entry && entry->end > entry->begin) {
      const auto edit = x_.find(id);
      const DxfXdata* xdata = edit == x_.end() ? nullptr : &edit->second;
      const Entity& was = AsRead(id);
      if (e.erased) {
        // An empty replacement removes the entity's whole stretch from the file.
        edits_.push_back({entry->begin, entry->end, {}});
      } else if (xdata || Changed(e, was, *entry)) {
        // A line, or an entity whose geometry is unchanged, is patched group by group and keeps
        // what the drawing does not model. Other changed geometry is written anew from the
        // drawing's values.
        const bool patch = std::holds_alternative<LineGeom>(e.geom) || e.geom == was.geom;
        edits_.push_back({entry->begin, entry->end,
                          patch ? Patched(e, *entry, was, false, xdata) : FromModel(id)});
      }
      continue;
    }
    // Made and erased since the file was read, so it has no trace in the file to remove.
    if (e.erased) continue;
    if (!anchor) {
      throw DxfError(
          fmt::format("block '{}' is not in the file the drawing was read from; "
                      "its new entities cannot be written",
                      d_.space(space).name));
    }
    const DxfSource::Entry* original = e.copyOf ? src_.Find(*e.copyOf) : nullptr;
    const auto edit = x_.find(id);
    const DxfXdata* xdata = edit == x_.end() ? nullptr : &edit->second;
    std::string text;
    // A copied line is made from the pairs of its source, which carries over groups the drawing
    // does not hold. Both have to be lines, since Patched can rewrite no other geometry.
    if (original && original->end > original->begin && std::holds_alternative<LineGeom>(e.geom) &&
        std::holds_alternative<LineGeom>(AsRead(*e.copyOf).geom)) {
      text = Patched(e, *original, AsRead(*e.copyOf), true, xdata);
    } else {
      text = FromModel(id);
    }
    // Several new entities may share one anchor. They are pushed in member order, and the stable
    // sort in Run keeps them that way.
    edits_.push_back({*anchor, *anchor, std::move(text)});
  }
}

// New entries at the end of a table, its count raised.
void Patcher::Record(TableAt& table, std::string text, int added) {
  // Two separate edits at different places: the records go in before ENDTAB, and the count near
  // the table's head is replaced, for example 3 by 5 when two were added.
  edits_.push_back({table.end, table.end, std::move(text)});
  if (table.countEnd > table.countBegin) {
    edits_.push_back({table.countBegin, table.countEnd, fmt::format("{}", table.count + added)});
  }
}

// The order matters: the scan and the style come first, as everything after uses them; the counter
// passes from the entities to the layers to the applications; the seed comes once all handles are
// given out; sorting comes last.
void Patcher::Run() {
  st_ = Scan(text_);
  const std::string_view body = dxf::StripBom(text_);
  // Judged by the file's first code line behind any byte order mark: "  0" means padded, "0" means
  // not.
  padded_ = body.starts_with(' ');
  const std::size_t nl = body.find('\n');
  eol_ = nl != std::string_view::npos && nl > 0 && body[nl - 1] == '\r' ? "\r\n" : "\n";
  style_.version = r_.version;
  style_.codePage = r_.codePage;
  // Version names compare as text, so "AC1012" comes after "AC1009", which is R12. An unknown
  // version is treated as an old file without markers.
  style_.subclasses = !r_.version.empty() && r_.version > "AC1009";
  // A file in which no handle was found gets none in the new objects either.
  style_.handles = st_.lastHandle > 0;
  for (SpaceId s = 0; s < d_.spaceCount(); ++s) {
    // Model space is looked up under the format's own name for it, the other spaces under their
    // block names, in the upper case Scan stores.
    const std::string name = s == kModelSpace ? "*MODEL_SPACE" : AsciiUpperCase(d_.space(s).name);
    if (auto it = st_.blockRecords.find(name); it != st_.blockRecords.end()) {
      style_.owners[s] = it->second;
    }
  }
  // Has to be above the handles the drawing has given out as well as those in the file, as either
  // side may know higher ones than the other.
  next_ = std::max(d_.handleSeed(), st_.lastHandle + 1);
  for (SpaceId s = 0; s < d_.spaceCount(); ++s) Space(s);

  // Layers the drawing has that neither the file nor its reading made.
  std::set<std::string> known;
  for (const std::string& name : src_.layers) known.insert(AsciiUpperCase(name));
  Sink layers(padded_, eol_, next_);
  int addedLayers = 0;
  for (const Layer& l : d_.layers()) {
    const std::string upper = AsciiUpperCase(l.name);
    // Three reasons to add nothing: the layer was already there when the file was read, the table
    // has a record for it, or the file has no layer table to add to.
    if (known.contains(upper) || st_.layers.names.contains(upper) || !st_.layers.found) continue;
    layers.Group(0, "LAYER");
    if (style_.handles) layers.Hex(style_.subclasses ? 5 : 5, layers.NextHandle());
    if (style_.subclasses) {
      if (!st_.layers.handle.empty()) layers.Group(330, st_.layers.handle);
      layers.Group(100, "AcDbSymbolTableRecord");
      layers.Group(100, "AcDbLayerTableRecord");
    }
    layers.Group(2, EncodeDxfText(l.name, style_.version, style_.codePage));
    layers.Int(70, (l.frozen ? 1 : 0) | (l.locked ? 4 : 0));
    const int color = (l.color >= 1 && l.color <= 255) ? l.color : 7;
    layers.Int(62, l.on ? color : -color);
    layers.Group(6, EncodeDxfText(l.linetype, style_.version, style_.codePage));
    ++addedLayers;
  }
  // Layers of the file whose on, frozen or locked state or colour the drawing changed: those
  // values and no other are written anew, in the width the file gave them.
  for (const Layer& l : d_.layers()) {
    const auto it = st_.layerRecords.find(AsciiUpperCase(l.name));
    if (it == st_.layerRecords.end()) continue;
    const LayerAt& at = it->second;
    // Clears bits 1 and 4 and sets them from the drawing while the other bits stay. A file value
    // of 65 for a layer now thawed and locked becomes 64 + 4 = 68.
    const std::int64_t flags =
        (at.flagsValue & ~std::int64_t{5}) | (l.frozen ? 1 : 0) | (l.locked ? 4 : 0);
    if (at.flags && flags != at.flagsValue) {
      edits_.push_back(
          {at.flags->first, at.flags->second,
           Respelt(text_.substr(at.flags->first, at.flags->second - at.flags->first), flags)});
    }
    const std::int64_t magnitude = (l.color >= 1 && l.color <= 255) ? l.color : 7;
    const std::int64_t color = l.on ? magnitude : -magnitude;
    // The drawing's side is always a number from 1 to 255 or its negative, so a file colour of 0
    // or beyond 255 would look changed every time. It is left as the file has it.
    const bool colorRead = at.colorValue != 0 && std::abs(at.colorValue) <= 255;
    if (at.color && colorRead && color != at.colorValue) {
      edits_.push_back(
          {at.color->first, at.color->second,
           Respelt(text_.substr(at.color->first, at.color->second - at.color->first), color)});
    }
  }
  // Carries the counter on before the sink for the applications is made, or both tables would give
  // out the same handles.
  next_ = layers.next();
  if (addedLayers > 0) Record(st_.layers, layers.Take(), addedLayers);

  // Applications of the XDATA set that the file does not register.
  Sink appids(padded_, eol_, next_);
  std::set<std::string> registered = st_.appids.names;
  int addedApps = 0;
  for (const auto& [id, xdata] : x_) {
    // The insertion stands last in the condition, so a name is marked as registered only when its
    // record is written. Further entities with the same application then find it there.
    if (xdata.pairs.empty() || !st_.appids.found ||
        !registered.insert(AsciiUpperCase(xdata.application)).second) {
      continue;
    }
    appids.Group(0, "APPID");
    if (style_.handles) appids.Hex(5, appids.NextHandle());
    if (style_.subclasses) {
      if (!st_.appids.handle.empty()) appids.Group(330, st_.appids.handle);
      appids.Group(100, "AcDbSymbolTableRecord");
      appids.Group(100, "AcDbRegAppTableRecord");
    }
    appids.Group(2, xdata.application);
    appids.Int(70, 0);
    ++addedApps;
  }
  next_ = appids.next();
  if (addedApps > 0) Record(st_.appids, appids.Take(), addedApps);

  // A file without any edits stays as it is, seed included. A file that has no $HANDSEED does not
  // get one.
  if (!edits_.empty() && st_.handSeed && style_.handles) {
    // With 1A4 as the highest handle written, 1A3 next in the counter and 1A0 highest in the file,
    // the seed becomes 1A5. It is only ever raised.
    const Handle seed = std::max({highest_ + 1, next_, st_.lastHandle + 1});
    if (st_.handSeedValue < seed) {
      edits_.push_back({st_.handSeed->first, st_.handSeed->second, HandleText(seed)});
    }
  }

  // At equal starts an insertion sorts before a replacement because its end is smaller, so text
  // anchored at an entity goes in front of it. Stability keeps insertions at one place in the
  // order they were made.
  std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
    return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
  });
  std::size_t at = 0;
  for (const Edit& e : edits_) {
    // An edit may start where the last one ended, but not before. Emit depends on this, as its
    // stretches between edits would otherwise get a negative length.
    if (e.begin < at) throw DxfError("the drawing's changes overlap in the file");
    at = e.end;
  }
}

// Alternates unchanged stretches and replacement texts. Pieces may be empty, for instance between
// two edits that touch.
void Patcher::Emit(const std::function<void(std::string_view)>& out) const {
  std::size_t at = 0;
  for (const Edit& e : edits_) {
    out(text_.substr(at, e.begin - at));
    out(e.text);
    at = e.end;
  }
  // The rest after the last edit; without edits this is the complete file, byte for byte.
  out(text_.substr(at));
}

std::size_t Patcher::Size() const {
  // Kept unsigned by taking off the replaced bytes before adding the new ones: 1000 bytes with 50
  // replaced by 70 give 1020.
  std::size_t size = text_.size();
  for (const Edit& e : edits_) size = size - (e.end - e.begin) + e.text.size();
  return size;
}

}  // namespace

// Patches the text of the file the drawing came from if the report still has it, and otherwise
// writes a complete new file. Throws DxfError when a number is not finite or the changes cannot be
// placed.
std::string DxfText(const Drawing& drawing, const DxfReport& kept, const DxfXdataEdits& xdata) {
  if (kept.source) {
    Patcher patcher(drawing, kept, xdata);
    // Has to come before Size and Emit, which work from the edits it collects.
    patcher.Run();
    std::string text;
    text.reserve(patcher.Size());
    patcher.Emit([&](std::string_view piece) { text += piece; });
    return text;
  }
  Sink out;
  Writer(drawing, kept, out, nullptr, &xdata).Run();
  return out.Take();
}

void WriteDxf(const Drawing& drawing, const std::string& path, const DxfReport& kept,
              const DxfXdataEdits& xdata) {
  try {
    // A short write shows in the stream's error flag, which the replacement checks with its
    // reason before anything is moved over the target.
    if (kept.source) {
      // The file's unchanged stretches go from its text into the file: no second copy of it.
      Patcher patcher(drawing, kept, xdata);
      // Runs before the replacement of the target begins, so that changes that cannot be written
      // throw while the target is still untouched.
      patcher.Run();
      ReplaceFileSafely(path, [&](std::FILE* file) {
        patcher.Emit([&](std::string_view piece) {
          (void)std::fwrite(piece.data(), 1, piece.size(), file);
        });
      });
      return;
    }
    // The text is built in full before the target is opened for replacement, for the same reason.
    // As there is no source here, DxfText takes the branch that writes a new file.
    const std::string text = DxfText(drawing, kept, xdata);
    ReplaceFileSafely(
        path, [&](std::FILE* file) { (void)std::fwrite(text.data(), 1, text.size(), file); });
  } catch (const FileError& e) {
    throw DxfError(e.what());
  } catch (const DxfError& e) {
    // A message that already starts with the path is passed on unchanged, so the path does not
    // appear twice. Others, such as "a coordinate is not a finite number", get it in front.
    if (std::string_view(e.what()).starts_with(path)) throw;
    throw DxfError(fmt::format("{}: {}", path, e.what()));
  }
}

}  // namespace kestrel::sim
