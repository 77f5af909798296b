/*
 * Lists a drawing as sorted text lines from two sources and reports where they disagree.
 * OurListing formats the layers, blocks and entities of a Drawing, and adds what the DxfReport
 * kept aside; TheirListing runs a Python script and collects the lines it prints. Difference takes
 * both results and returns the lines found on one side only. Both listings must be sorted the same
 * way before they get there, and a format change in Describe needs the same change in the script.
 */
#pragma once

// A drawing listed one line per layer and entity, by our reader and by another one (ezdxf, through
// tests/sim_dxf/list_entities.py), in one format, so that two listings of a file can be compared.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "sim/dxf/dxf_io.h"

namespace kestrel::sim::testing {

inline std::string Num(double v) { return fmt::format("{:.17g}", v); }
inline std::string Pt(Vec3 p) { return Num(p.x) + " " + Num(p.y) + " " + Num(p.z); }
// The writer's own conversion, so that both listings show the degrees the file holds.
inline double Degrees(double radians) { return radians * (180.0 / std::numbers::pi); }

// Only the insert branch prints `attributes`; the other kinds ignore it.
inline std::string Describe(const Entity& e, int attributes) {
  std::string head = fmt::format("{} layer={} color={} linetype={} visible={}", DxfTypeName(e.geom),
                                 e.layer, e.color, e.linetype, e.visible ? 1 : 0);
  // With `if constexpr` each geometry type compiles just its own branch, so a branch may use
  // fields the other types lack.
  return std::visit(
      [&](const auto& g) -> std::string {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, LineGeom>) {
          return head + " " + Pt(g.start) + " " + Pt(g.end);
        } else if constexpr (std::is_same_v<G, CircleGeom>) {
          return head + " " + Pt(g.center) + " " + Num(g.radius);
        } else if constexpr (std::is_same_v<G, ArcGeom>) {
          return head + " " + Pt(g.center) + " " + Num(g.radius) + " " +
                 Num(Degrees(g.startAngle)) + " " + Num(Degrees(g.endAngle));
        } else if constexpr (std::is_same_v<G, PolylineGeom>) {
          std::string s =
              fmt::format("{} closed={} elevation={}", head, g.closed ? 1 : 0, Num(g.elevation));
          std::string v;
          // The separator goes in front of each vertex but the first: (0,0) and (1,2) give "0 0 1
          // 2".
          for (const Vec2& p : g.vertices) v += (v.empty() ? "" : " ") + Num(p.x) + " " + Num(p.y);
          return s + " " + v;
        } else if constexpr (std::is_same_v<G, TextGeom>) {
          return head + " " + Pt(g.position) + " " + Num(g.height) + " " + g.text();
        } else if constexpr (std::is_same_v<G, InsertGeom>) {
          return fmt::format("{} {} {} {} {} {} {} attributes={}", head, g.block.str(), Pt(g.at),
                             Num(g.sx()), Num(g.sy()), Num(g.sz()), Num(Degrees(g.rotation())),
                             attributes);
        } else {
          // The last branch takes whatever type is left, so a new geometry kind without these
          // members fails to compile here.
          return fmt::format("{} {} {} {}|{}|{} constant={}", head, Pt(g.position), Num(g.height),
                             g.tag, g.prompt(), g.defaultText(), g.constant() ? 1 : 0);
        }
      },
      e.geom);
}

// Our side of the listing, in the lister's format.
inline std::vector<std::string> OurListing(const Drawing& d, const DxfReport& kept) {
  std::vector<std::string> lines;
  for (const Layer& l : d.layers()) {
    lines.push_back(fmt::format("layer {} on={} frozen={} color={} linetype={}", l.name,
                                l.on ? 1 : 0, l.frozen ? 1 : 0, l.color, l.linetype));
  }
  // Counts ATTRIB records per entity, keyed by the entity that the kept record follows. It is
  // filled before the entity loop, where looking up an id with no entry yields 0.
  std::map<EntityId, int> attributes;
  for (const DxfKeptEntity& k : kept.keptAside) {
    if (!k.attributesOf || !k.after) continue;
    // The comparison adds 0 or 1, so a run with two ATTRIB records and a closing SEQEND adds 2.
    for (const auto& [code, value] : k.pairs)
      attributes[*k.after] += code == 0 && value == "ATTRIB";
  }
  for (SpaceId s = 0; s < d.spaceCount(); ++s) {
    const std::string& space = d.space(s).name;
    // Model space gets no header line of its own; every other space is listed as a block with its
    // base point.
    if (s != kModelSpace) lines.push_back("block " + space + " " + Pt(d.space(s).base));
    for (EntityId id : d.space(s).members) {
      if (!d.entity(id).erased)
        lines.push_back(space + " " + Describe(d.entity(id), attributes[id]));
    }
  }
  // Kept entities that are not attribute runs appear by the value of their first pair alone, so
  // `pairs` must not be empty.
  for (const DxfKeptEntity& k : kept.keptAside) {
    if (k.attributesOf) continue;
    const std::string space = k.paperSpace ? "*Paper_Space" : d.space(k.space).name;
    lines.push_back(space + " " + k.pairs.front().second);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// `python` runs the lister `script` on the file.
inline std::vector<std::string> TheirListing(std::string_view python, std::string_view script,
                                             const std::string& file) {
  // Standard error is merged into the output, so a message from a failing script becomes a line
  // and shows up in Difference.
  const std::string command = fmt::format("'{}' '{}' '{}' 2>&1", python, script, file);
  // The deleter closes the pipe on every return path, and is not called when popen gave null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  if (!pipe) return lines;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) {
    // One fgets call returns at most 4095 characters, so a longer line arrives in pieces and is
    // joined until its newline comes.
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines only one side lists; both empty when the listings agree.
inline std::string Difference(std::vector<std::string> theirs,
                              const std::vector<std::string>& ours) {
  // ezdxf adds the layer "Defpoints" to every drawing it opens that lacks one.
  const auto isDefpoints = [](const std::string& l) { return l.starts_with("layer Defpoints "); };
  // The layer is dropped from their side only when ours lacks it; if we list it too, it is
  // compared like any other. Removing lines keeps the order.
  if (std::none_of(ours.begin(), ours.end(), isDefpoints)) std::erase_if(theirs, isDefpoints);
  std::vector<std::string> onlyTheirs, onlyOurs;
  // set_difference needs sorted input and respects repeats: a line they have three times and we
  // have twice is reported once.
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                      std::back_inserter(onlyTheirs));
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                      std::back_inserter(onlyOurs));
  std::string s;
  for (const std::string& l : onlyTheirs) s += "only ezdxf: " + l + "\n";
  for (const std::string& l : onlyOurs) s += "only ours:  " + l + "\n";
  return s;
}

}  // namespace kestrel::sim::testing
