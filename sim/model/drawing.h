#pragma once

// The simulated host's drawing database: entities, block definitions, layers. Plain C++ values,
// no automation types; the automation layer (sim/) exposes them through Dispatch objects, the DXF
// reader fills them, the geometry kernel (sim/model/kernel.h) measures them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ascii.h"

namespace kestrel::sim {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec2 {
  double x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct LineGeom {
  Vec3 start, end;
};
struct CircleGeom {
  Vec3 center;
  double radius = 0;
};
// Counter-clockwise from startAngle to endAngle, radians.
struct ArcGeom {
  Vec3 center;
  double radius = 0, startAngle = 0, endAngle = 0;
};
// Lightweight polyline: straight segments between 2D vertices at one elevation.
struct PolylineGeom {
  std::vector<Vec2> vertices;
  bool closed = false;
  double elevation = 0;
};
struct TextGeom {
  Vec3 position;
  std::string text;
  double height = 2.5;
};
struct InsertGeom {
  std::string block;  // the definition's name as the reference gives it
  Vec3 at;
  double sx = 1, sy = 1, sz = 1;
  double rotation = 0;  // radians, counter-clockwise
};
struct AttdefGeom {
  Vec3 position;
  std::string tag;
  std::string prompt;
  std::string defaultText;
  bool constant = false;
  double height = 2.5;
};

using Geometry =
    std::variant<LineGeom, CircleGeom, ArcGeom, PolylineGeom, TextGeom, InsertGeom, AttdefGeom>;

// Class names as the host reports them ("AcDbLine", ...) and DXF type names ("LINE", ...).
[[nodiscard]] std::string_view ClassName(const Geometry& g);
[[nodiscard]] std::string_view DxfTypeName(const Geometry& g);

using Handle = std::uint64_t;  // shown as upper-case hexadecimal without leading zeros
[[nodiscard]] std::string HandleText(Handle h);
[[nodiscard]] std::optional<Handle> ParseHandle(std::string_view text);

// Names (layers, blocks, the host's own keywords) compare without regard to ASCII letter case.
using kestrel::EqualsIgnoreAsciiCase;

using EntityId = std::uint32_t;  // index into the drawing's entity table, never reused
using SpaceId = std::uint32_t;   // 0 is model space; block definitions follow
inline constexpr SpaceId kModelSpace = 0;

struct Entity {
  Handle handle = 0;
  SpaceId owner = kModelSpace;
  Geometry geom;
  std::string layer = "0";
  std::string linetype = "ByLayer";
  std::int32_t color = 256;  // by layer
  bool visible = true;
  bool erased = false;
  std::string id;  // the scenario's own name, if it gave one
};

struct Layer {
  std::string name;
  bool on = true;
  bool frozen = false;
  std::int32_t color = 7;
  std::string linetype = "Continuous";
};

struct Space {
  std::string name;  // "*Model_Space" for model space
  Vec3 base;
  std::vector<EntityId> members;  // in drawing order, erased ones included
};

// An axis-aligned rectangle in the XY plane.
struct Box {
  Vec2 min, max;
  [[nodiscard]] bool Intersects(const Box& o) const noexcept {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  void Extend(const Box& o) noexcept;
  void Extend(Vec2 p) noexcept;
};

class SpatialIndex;  // sim/model/spatial_index.h: R-tree over model-space entity bounds

// The drawing: entities in one table, model space and block definitions as ordered member lists,
// layers. Names of layers and blocks are matched without regard to ASCII letter case. Geometry
// changes go through SetGeometry/Add/Erase so that the spatial index stays current.
class Drawing {
 public:
  Drawing();  // layer "0", an empty model space
  ~Drawing();
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // Layers. AddLayer of an existing name returns the existing layer; an empty name throws
  // std::invalid_argument. The reference lasts until the next layer is added.
  Layer& AddLayer(std::string name);
  [[nodiscard]] Layer* FindLayer(std::string_view name);
  [[nodiscard]] const Layer* FindLayer(std::string_view name) const;
  [[nodiscard]] const std::vector<Layer>& layers() const noexcept { return layers_; }

  // Block definitions; model space is space 0. AddBlock of an existing name returns that one.
  SpaceId AddBlock(std::string name, Vec3 base = {});
  [[nodiscard]] std::optional<SpaceId> FindBlock(std::string_view name) const;
  [[nodiscard]] const Space& space(SpaceId id) const { return spaces_.at(id); }
  [[nodiscard]] std::size_t spaceCount() const noexcept { return spaces_.size(); }

  // Entities. Add gives the next handle; the layer is created if the drawing lacks it, and an
  // existing layer's own spelling is kept. Copy and SetGeometry of an erased entity throw
  // std::invalid_argument; erasing twice does nothing more.
  EntityId Add(SpaceId owner, Geometry geom, std::string layer = "0");
  EntityId Copy(EntityId source);  // same properties and geometry, same space, new handle
  void SetGeometry(EntityId id, Geometry geom);
  void Erase(EntityId id);
  // Puts an entity back into a state it had before (the host's undo and redo): properties,
  // geometry and the erased flag; the handle and the owner stay as they are.
  void Restore(EntityId id, const Entity& state);
  // The reference lasts until the next entity is added.
  [[nodiscard]] const Entity& entity(EntityId id) const { return entities_.at(id); }
  // Non-geometric properties (layer, colour, line type, visibility, id) may be edited here; the
  // owner, handle, geometry and erased flag only through the calls above.
  [[nodiscard]] Entity& props(EntityId id) { return entities_.at(id); }
  [[nodiscard]] std::size_t entityCount() const noexcept { return entities_.size(); }
  // None for a handle never given or an erased entity (the host no longer finds it).
  [[nodiscard]] std::optional<EntityId> FindByHandle(Handle h) const;
  // A space's live members without a scan: the host's Count and Item are asked for in loops.
  [[nodiscard]] std::size_t LiveCount(SpaceId space) const { return live_.at(space).count; }
  [[nodiscard]] EntityId LiveMember(SpaceId space, std::size_t position) const;

  // Bounds of model space's live entities ("extmin"/"extmax"); none for an empty drawing.
  [[nodiscard]] std::optional<Box> Extents() const;
  // Live model-space entities whose bounds meet the box, in drawing order.
  [[nodiscard]] std::vector<EntityId> Query(const Box& box) const;

 private:
  void Reindex(EntityId id);
  void RefreshIndex() const;  // measures references again after their definitions changed

  std::vector<Entity> entities_;
  std::vector<Space> spaces_;
  std::vector<Layer> layers_;
  std::unordered_map<Handle, EntityId> byHandle_;
  Handle nextHandle_ = 0x20;
  std::unique_ptr<SpatialIndex> index_;
  // Per space: the live count, and the live members compacted lazily after an erase.
  struct LiveMembers {
    std::size_t count = 0;
    bool stale = false;
    std::vector<EntityId> ids;
  };
  mutable std::vector<LiveMembers> live_;
  void Joined(SpaceId space, EntityId id);
};

}  // namespace kestrel::sim
