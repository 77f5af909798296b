// Writing what happened: values, entities and the drawing as the output shows them.

#include <type_traits>
#include <variant>

#include "replay/scenario_internal.h"

namespace kestrel::replay {

Json Coords(const Vec3& p) { return Json::array({p.x, p.y, p.z}); }

// Types with no case here and no array content come out as null, so in the output they look the
// same as an empty value.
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
      // An object reference has no JSON form, so a fixed text marks its place.
      return "(object)";
    default:
      break;
  }
  // Elements are converted by the same function, so nested arrays stay nested. Starting from
  // Json::array() makes an empty one print as [] and not null.
  if (v.IsArray()) {
    Json out = Json::array();
    for (const Variant& e : v.Array().elements) out.push_back(VariantJson(e));
    return out;
  }
  return nullptr;
}

// Writes the fields that depend on the geometry between the identity and the properties shared by
// all entities.
Json EntityJson(const sim::Entity& e) {
  Json j;
  j["handle"] = sim::HandleText(e.handle);
  // Left out when the entity has no id; the handle is there in either case.
  if (!e.id.empty()) j["id"] = e.id;
  std::visit(
      [&j](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        // The lambda is compiled once for each geometry type, and if constexpr drops the branches
        // whose fields that type lacks. A type matching no branch would be written without "type".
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
          // Vertices are stored flat with one elevation for the whole polyline, which becomes each
          // z: vertex (1, 2) at elevation 5 is written as [1, 2, 5].
          for (const sim::Vec2& v : g.vertices) vertices.push_back(Coords({v.x, v.y, g.elevation}));
          j["vertices"] = std::move(vertices);
          j["closed"] = g.closed;
        } else if constexpr (std::is_same_v<G, sim::TextGeom>) {
          j["type"] = "text";
          j["position"] = Coords(g.position);
          j["text"] = g.text;
          j["height"] = g.height;
        } else if constexpr (std::is_same_v<G, sim::AttdefGeom>) {
          j["type"] = "attdef";
          j["position"] = Coords(g.position);
          j["tag"] = g.tag;
          j["prompt"] = g.prompt;
          // The default text shares the key "text" with text entities, so "type" is what tells
          // them apart.
          j["text"] = g.defaultText;
          j["constant"] = g.constant;
          j["height"] = g.height;
        } else if constexpr (std::is_same_v<G, sim::InsertGeom>) {
          j["type"] = "insert";
          j["block"] = g.block;
          j["at"] = Coords(g.at);
          j["scale"] = Json::array({g.sx, g.sy, g.sz});
          j["rotation"] = g.rotation;
        }
      },
      e.geom);
  j["layer"] = e.layer;
  j["color"] = e.color;
  j["linetype"] = e.linetype;
  j["visible"] = e.visible;
  return j;
}

}  // namespace kestrel::replay
