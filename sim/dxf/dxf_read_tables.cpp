// Reading the HEADER and TABLES sections: the header's variables, layers and line types.

#include <fmt/format.h>

#include "sim/dxf/dxf_reader.h"

namespace kestrel::sim::dxf {

// Reads header variables, layers and line types out of the pairs handed in. Header depends on pair
// order, since a value belongs to the variable last named by code 9. Layers go straight into the
// drawing, line types only into the report.
void Reader::Header(std::span<const Pair> obj) {
  std::string_view variable;
  for (const Pair& p : obj) {
    if (p.code == 9) {
      variable = Trim(p.value);
      continue;
    }
    if (variable == "$ACADVER" && p.code == 1) report_.version = std::string(Trim(p.value));
    if (variable == "$DWGCODEPAGE" && p.code == 3) report_.codePage = std::string(Trim(p.value));
    if (variable == "$HANDSEED" && p.code == 5) handSeed_ = ParseHandle(Trim(p.value));
    if (variable == "$EXTMIN" || variable == "$EXTMAX") {
      std::optional<Vec3>& at = variable == "$EXTMIN" ? extMin_ : extMax_;
      if (p.code == 10 || p.code == 20 || p.code == 30) {
        // Created at the first coordinate seen, so those the file leaves out stay 0.
        if (!at) at = Vec3{};
        const double v = Real(p);
        (p.code == 10 ? at->x : p.code == 20 ? at->y : at->z) = v;
      }
    }
  }
}

void Reader::LayerEntry(std::span<const Pair> obj) {
  const std::string name = Decode(TextOf(obj, 2));
  if (name.empty()) return;
  Layer& layer = d_.AddLayer(name);
  const auto color = static_cast<int>(IntOf(obj, 62, 256));
  // The sign carries the on/off state and the magnitude the color: -3 is an off layer of color 3.
  // Magnitudes outside 1 to 255, and a missing color, give 7.
  layer.on = color >= 0;
  layer.frozen = (IntOf(obj, 70, 0) & 1) != 0;
  layer.locked = (IntOf(obj, 70, 0) & 4) != 0;
  const int c = std::abs(color);
  layer.color = (c >= 1 && c <= 255) ? c : 7;
  std::string lt(TextOf(obj, 6, "BYLAYER"));
  if (const std::string u = AsciiUpperCase(lt); u == "BYLAYER" || u == "BYBLOCK") lt = "CONTINUOUS";
  lt = NormalizeLinetype(Decode(lt));
  // Tested again because an empty name passes the check above and NormalizeLinetype turns it into
  // ByLayer, which a layer cannot refer to.
  layer.linetype = (lt == "ByLayer" || lt == "ByBlock") ? "Continuous" : lt;
}

void Reader::LinetypeEntry(std::span<const Pair> obj) {
  DxfLinetype lt;
  lt.name = Decode(TextOf(obj, 2));
  lt.description = Decode(TextOf(obj, 3));
  lt.flags = static_cast<int>(IntOf(obj, 70, 0));
  const double length = RealOf(obj, 40, 0);
  lt.patternLength = std::isfinite(length) ? length : 0;
  for (const Pair& p : obj) {
    // Dashes past the first kMaxDashes are ignored.
    if (p.code != 49 || lt.dashes.size() >= kMaxDashes) continue;
    const double dash = Real(p);
    if (std::isfinite(dash) && std::abs(dash) <= kMaxMagnitude) lt.dashes.push_back(dash);
  }
  report_.linetypes.push_back(std::move(lt));
}

}  // namespace kestrel::sim::dxf
