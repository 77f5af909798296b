// Writing what happened: values, entities and the drawing as the output shows them.

#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <type_traits>
#include <variant>

#include "sim/scenario/scenario_read.h"

namespace kestrel::scenario {

// Three numbers are written even for a flat point, so (1, 2) read from a scenario comes out with a
// z of 0.
Json Coords(const Vec3& p) { return Json::array({p.x, p.y, p.z}); }

// Scalars are handled by the switch and arrays after it, since arrays are recognised by IsArray()
// and not by one type value. A type that neither covers becomes null, the same as an empty value.
Json VariantJson(const Variant& v) {
  switch (v.type()) {
    case VarType::kEmpty:
    case VarType::kMissing:
      return nullptr;
    case VarType::kBool:
      return v.ToBool();
    case VarType::kInt16:
    case VarType::kInt32:
      return v.ToInt32();
    case VarType::kDouble:
      return v.ToDouble();
    case VarType::kText:
      return v.ToText();
    case VarType::kDispatch:
      // An object reference has no JSON value, so a fixed text marks that one was passed.
      return "(object)";
    default:
      break;
  }
  if (v.IsArray()) {
    Json out = Json::array();
    // Elements go through the same conversion, so nested arrays keep their shape.
    for (const Variant& e : v.Array().elements) out.push_back(VariantJson(e));
    return out;
  }
  return nullptr;
}

// Json is an ordered type, so fields print in the order they are assigned here. EntityPrinter
// writes the same fields by hand: a field added, moved or made conditional here needs the same
// change there, or the two texts differ.
Json EntityJson(const sim::Entity& e) {
  Json j;
  j["handle"] = sim::HandleText(e.handle);
  if (!e.id.empty()) j["id"] = e.id;
  std::visit(
      [&j](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        // A geometry that matches no branch would still get the common fields but no "type".
        if constexpr (std::is_same_v<G, sim::LineGeom>) {
          j["type"] = "line";
          j["start"] = Coords(g.start);
          j["end"] = Coords(g.end);
        } else if constexpr (std::is_same_v<G, sim::CircleGeom>) {
          j["type"] = "circle";
          j["center"] = Coords(g.center);
          j["radius"] = g.radius;
        } else if constexpr (std::is_same_v<G, sim::ArcGeom>) {
          j["type"] = "arc";
          j["center"] = Coords(g.center);
          j["radius"] = g.radius;
          j["startAngle"] = g.startAngle;
          j["endAngle"] = g.endAngle;
        } else if constexpr (std::is_same_v<G, sim::PolylineGeom>) {
          j["type"] = "polyline";
          Json vertices = Json::array();
          // Vertices are stored in two dimensions with one elevation for the whole polyline, which
          // is repeated as the z of each: (1, 2) at elevation 5 becomes [1, 2, 5].
          for (const sim::Vec2& v : g.vertices) vertices.push_back(Coords({v.x, v.y, g.elevation}));
          j["vertices"] = std::move(vertices);
          j["closed"] = g.closed;
          // Left out when there are none, so readers of the output must treat the key as optional.
          if (!g.bulges().empty()) j["bulges"] = g.bulges();
        } else if constexpr (std::is_same_v<G, sim::TextGeom>) {
          j["type"] = "text";
          j["position"] = Coords(g.position);
          j["text"] = g.text();
          j["height"] = g.height;
        } else if constexpr (std::is_same_v<G, sim::AttdefGeom>) {
          j["type"] = "attdef";
          j["position"] = Coords(g.position);
          j["tag"] = g.tag;
          j["prompt"] = g.prompt();
          j["text"] = g.defaultText();
          j["constant"] = g.constant();
          j["height"] = g.height;
        } else if constexpr (std::is_same_v<G, sim::InsertGeom>) {
          j["type"] = "insert";
          j["block"] = g.block.str();
          j["at"] = Coords(g.at);
          j["scale"] = Json::array({g.sx(), g.sy(), g.sz()});
          j["rotation"] = g.rotation();
          // The grid fields appear only for an insert that is an array; a single insert omits all
          // four.
          if (sim::IsArray(g)) {
            j["columns"] = g.columns();
            j["rows"] = g.rows();
            j["columnSpacing"] = g.columnSpacing();
            j["rowSpacing"] = g.rowSpacing();
          }
        }
      },
      e.geom);
  j["layer"] = e.layer;
  j["color"] = e.color;
  j["linetype"] = e.linetype;
  j["visible"] = e.visible;
  return j;
}

namespace {

// The drawing's entities as the output prints them, written straight to text: the same text
// that the entities' JSON objects print as inside the output (indented two spaces a level,
// at the depth of drawing.entities), without building a JSON tree per entity.
class EntityPrinter {
 public:
  // Keeps a reference, so the string must outlive the printer. No position in the text is
  // remembered, which lets PrintEntities empty the string between entities.
  explicit EntityPrinter(std::string& out) : out_(out) {}

  void Print(const sim::Entity& e) {
    out_ += "      {\n";
    // Reset for each entity, so that its first key gets no comma in front.
    first_ = true;
    Key("handle");
    String(sim::HandleText(e.handle));
    if (!e.id.empty()) {
      Key("id");
      String(e.id);
    }
    // Overload resolution picks the Geometry function for the stored type, so each alternative of
    // the variant needs a match.
    std::visit([this](const auto& g) { Geometry(g); }, e.geom);
    Key("layer");
    String(e.layer);
    Key("color");
    Int(e.color);
    Key("linetype");
    String(e.linetype);
    Key("visible");
    out_ += e.visible ? "true" : "false";
    out_ += "\n      }";
  }

 private:
  void Geometry(const sim::LineGeom& g) {
    Type("line");
    Point("start", g.start);
    Point("end", g.end);
  }
  void Geometry(const sim::CircleGeom& g) {
    Type("circle");
    Point("center", g.center);
    Number("radius", g.radius);
  }
  void Geometry(const sim::ArcGeom& g) {
    Type("arc");
    Point("center", g.center);
    Number("radius", g.radius);
    Number("startAngle", g.startAngle);
    Number("endAngle", g.endAngle);
  }
  void Geometry(const sim::PolylineGeom& g) {
    Type("polyline");
    Key("vertices");
    // The JSON printer writes an empty array as [] on one line, so this case cannot share the
    // multi-line form below.
    if (g.vertices.empty()) {
      out_ += "[]";
    } else {
      out_ += "[\n";
      for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        if (i > 0) out_ += ",\n";
        out_ += "          ";
        // The vertex's bracket stands at column 10, two deeper than the "vertices" key at column
        // 8, and its numbers at column 12.
        Triple({g.vertices[i].x, g.vertices[i].y, g.elevation}, 10);
      }
      out_ += "\n        ]";
    }
    Key("closed");
    out_ += g.closed ? "true" : "false";
    if (g.bulges().empty()) return;
    Key("bulges");
    out_ += "[\n";
    for (std::size_t i = 0; i < g.bulges().size(); ++i) {
      if (i > 0) out_ += ",\n";
      out_ += "          ";
      Double(g.bulges()[i]);
    }
    out_ += "\n        ]";
  }
  void Geometry(const sim::TextGeom& g) {
    Type("text");
    Point("position", g.position);
    Key("text");
    String(g.text());
    Number("height", g.height);
  }
  void Geometry(const sim::AttdefGeom& g) {
    Type("attdef");
    Point("position", g.position);
    Key("tag");
    String(g.tag);
    Key("prompt");
    String(g.prompt());
    Key("text");
    String(g.defaultText());
    Key("constant");
    out_ += g.constant() ? "true" : "false";
    Number("height", g.height);
  }
  void Geometry(const sim::InsertGeom& g) {
    Type("insert");
    Key("block");
    String(g.block);
    Point("at", g.at);
    Key("scale");
    Triple({g.sx(), g.sy(), g.sz()}, 8);
    Number("rotation", g.rotation());
    if (!sim::IsArray(g)) return;
    Key("columns");
    Int(g.columns());
    Key("rows");
    Int(g.rows());
    Number("columnSpacing", g.columnSpacing());
    Number("rowSpacing", g.rowSpacing());
  }

  void Key(std::string_view key) {
    // The comma is written before a key and not after a value, so no value needs to know whether
    // another follows and none is left trailing.
    if (!first_) out_ += ",\n";
    first_ = false;
    out_ += "        \"";
    out_ += key;  // the keys are plain ASCII
    out_ += "\": ";
  }
  void Type(std::string_view type) {
    Key("type");
    // Written without escaping, which holds because the callers pass fixed plain words.
    out_ += '"';
    out_ += type;
    out_ += '"';
  }
  void Point(std::string_view key, const Vec3& p) {
    Key(key);
    Triple({p.x, p.y, p.z}, 8);
  }
  void Number(std::string_view key, double v) {
    Key(key);
    Double(v);
  }
  // An array of three numbers whose opening bracket stands at `indent`.
  void Triple(std::array<double, 3> v, int indent) {
    // Must hold at least indent + 2 spaces, as substr returns fewer without complaint when it runs
    // short. The deepest use, a vertex at indent 10, takes 12.
    const std::string_view pad = "              ";
    out_ += "[\n";
    for (std::size_t i = 0; i < 3; ++i) {
      if (i > 0) out_ += ",\n";
      out_ += pad.substr(0, static_cast<std::size_t>(indent) + 2);
      Double(v[i]);
    }
    out_ += '\n';
    out_ += pad.substr(0, static_cast<std::size_t>(indent));
    out_ += ']';
  }
  void Double(double v) {
    // JSON has no form for infinity or NaN, and the library's printer also gives null for them.
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    std::array<char, 64> buf{};
    // The library's own number formatting is used so that the digits match its printer: 2 comes
    // out as 2.0. It adds no terminating null, so the length comes from the returned end.
    char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
    out_.append(buf.data(), static_cast<std::size_t>(end - buf.data()));
  }
  void Int(std::int64_t v) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and its error code needs no check.
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out_.append(buf.data(), r.ptr);
  }
  void String(std::string_view s) {
    // Printable ASCII without quotes or backslashes needs no escaping and is copied as it is. Any
    // other byte, including those of valid UTF-8, sends the whole string to the slower path.
    const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {  // escapes and text that is not UTF-8 as the JSON printer gives them
      // The replace handler substitutes invalid bytes, where the default one would throw in the
      // middle of the output.
      out_ += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
    out_ += '"';
    out_ += s;
    out_ += '"';
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace

void PrintEntities(const sim::Drawing& d, std::ostream& out) {
  // Limits the buffer to about one mebibyte plus the last entity, however large the drawing is.
  constexpr std::size_t kFlushAt = 1 << 20;
  std::string text;
  EntityPrinter printer(text);
  bool any = false;
  for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    if (e.erased) continue;
    // The opening bracket waits for the first live entity, so a space whose members are all erased
    // prints []. The flag is needed because the text may be empty again after a flush, when a
    // comma is still due.
    text += any ? ",\n" : "[\n";
    any = true;
    printer.Print(e);
    if (text.size() >= kFlushAt) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  text += any ? "\n    ]" : "[]";
  // Writes what has gathered since the last flush, which is at least the closing bracket.
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace kestrel::scenario
