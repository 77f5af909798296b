#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geometry/layers.h"
#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// What one task reads about block definitions, each value once: the state of each layer it
// meets, and per definition its base point and the class, layer and box of its entities. A
// definition is found by name and a layer asked by name, so the reading does not grow with the
// drawing's tables. Definitions and layers do not change while a task cuts and joins lines, so
// every reference of a definition is placed from the same reading.
class BlockDefinitions {
 public:
  explicit BlockDefinitions(Services& services) : layers_(services) {}

  // The failure the last outline routine swallowed, if it gave false because of one.
  std::exception_ptr failure;
  void RethrowFailure() const {
    if (failure) std::rethrow_exception(failure);
  }

  // The visible extents of the first definition named `blockName`, in its own coordinates.
  // Entities on layer "0" are shown with the reference's layer, which `referenceLayer` reads;
  // a reference on a hidden layer shows nothing. `base`, when
  // given, receives the definition's base point. Throws.
  bool Extents(const HostDocument& doc, const std::string& blockName,
               const std::function<std::string()>& referenceLayer, Variant& lower, Variant& upper,
               Variant* base = nullptr);

 private:
  struct Member {
    HostEntity entity;
    bool contributing = false;
    std::string layer;  // read for the contributing classes only
    std::optional<std::pair<Variant, Variant>> box;
  };
  struct Definition {
    bool found = false;
    HostBlock block;
    std::optional<Variant> base;  // read when a reference is first placed
    std::vector<Member> members;
  };
  Definition& Find(const HostDocument& doc, const std::string& blockName);
  void Read(const HostBlock& def, Definition& found) const;

  std::optional<HostBlocks> blocks_;
  LayerStates layers_;
  std::map<std::string, Definition> definitions_;
};

// The visible geometry of one block definition in the block's own coordinates.
bool BlockDefExtents(Services& services, const HostDocument& doc, const std::string& blockName,
                     Variant& lower, Variant& upper);
// A block reference's outline: a CoordList 0..7 of four x, y corners, counter-clockwise in the
// block's frame (lower-left, lower-right, upper-right, upper-left).
bool BlockOutline(Services& services, const HostDocument& doc, const Variant& blockRef,
                  Variant& outline, double margin);
bool BlockOutlineIntf(Services& services, const HostDocument& doc,
                      const HostBlockReference& blockRef, Variant& outline, double margin);
// The same, reading each definition once per task; a swallowed failure is kept in `defs`.
bool BlockOutline(BlockDefinitions& defs, const HostDocument& doc, const Variant& blockRef,
                  Variant& outline, double margin);
bool BlockOutlineIntf(BlockDefinitions& defs, const HostDocument& doc,
                      const HostBlockReference& blockRef, Variant& outline, double margin);

// GetBoundingBox on a late-bound entity: both corners come back through by-reference arguments.
void LateBoundingBox(const Variant& entity, Variant& p, Variant& q);
// The milliseconds between two tick counts, as the tasks show them ("15msec").
[[nodiscard]] std::string ElapsedLine(std::uint32_t start, std::uint32_t end);
// A closed polyline through the outline's corners.
void AddClosedOutline(const HostDocument& doc, const Variant& outline);
// The axis-parallel rectangle with opposite corners p and q, from p counter-clockwise when p is
// the lower-left corner.
void AddClosedBox(const HostDocument& doc, const Variant& p, const Variant& q);
// The visible extents of a picked reference, measured on the pieces it explodes into, which are
// deleted again on every path; drawn as a closed box when some piece was shown. Shows the
// pieces' upper index and how many were measured.
void DrawExplodedExtents(LayerStates& layers, const HostDocument& doc, const Variant& entity,
                         const std::function<void(std::string)>& show);

}  // namespace kestrel
