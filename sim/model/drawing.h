#pragma once

// The simulated host's drawing database: entities, block definitions, layers. Plain C++ values,
// no automation types; the automation layer (sim/) exposes them through Dispatch objects, the DXF
// reader fills them, the geometry kernel (sim/model/kernel.h) measures them.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ascii.h"
#include "platform/vec.h"

namespace kestrel::sim {

// A name that many entities share (a layer, a line type, an attribute tag): the text is held
// once for the whole program and an entity carries a pointer to it, so a million lines on one
// layer hold the layer's name once. Reads like a const std::string.
class Name {
 public:
  Name() noexcept;
  Name(std::string_view text);  // NOLINT(google-explicit-constructor): a name is its text
  Name(const std::string& text) : Name(std::string_view(text)) {}  // NOLINT
  Name(const char* text) : Name(std::string_view(text)) {}         // NOLINT

  [[nodiscard]] const std::string& str() const noexcept { return *text_; }
  operator const std::string&() const noexcept { return *text_; }  // NOLINT
  operator std::string_view() const noexcept { return *text_; }    // NOLINT
  [[nodiscard]] bool empty() const noexcept { return text_->empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return text_->size(); }
  [[nodiscard]] const char* c_str() const noexcept { return text_->c_str(); }
  void clear() noexcept { *this = Name(); }

  // Equal texts share one copy, so equal names hold the same pointer.
  friend bool operator==(const Name& a, const Name& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const Name& a, std::string_view b) noexcept { return *a.text_ == b; }
  friend bool operator==(const Name& a, const std::string& b) noexcept { return *a.text_ == b; }
  friend bool operator==(const Name& a, const char* b) noexcept { return *a.text_ == b; }

 private:
  const std::string* text_;
};
std::ostream& operator<<(std::ostream& out, const Name& n);

// Points are the values the tool's geometry uses too, with their component-wise operators; the
// kernel's products, intersections and bounds are its own (sim/model/primitives.cpp), so that the
// simulated host stays an independent measure of the tool.
using kestrel::Vec2;
using kestrel::Vec3;

// The element type of a container, for OutOfLine's braced lists; none for other types.
template <class T>
struct ElementOf {
  struct None {};
  using type = None;
};
template <class T>
requires requires { typename T::value_type; }
struct ElementOf<T> {
  using type = typename T::value_type;
};

// A value held behind one pointer, and none at all while it is the default: what few entities
// have costs the others one pointer. Copies copy the value; equality compares values.
template <class T>
class OutOfLine {
 public:
  OutOfLine() noexcept = default;
  template <class U>
  requires(!std::same_as<std::remove_cvref_t<U>, OutOfLine> && std::constructible_from<T, U&&>)
      OutOfLine(U&& value)  // NOLINT(google-explicit-constructor): stands for its value
      : p_(std::make_unique<T>(std::forward<U>(value))) {
    Trim();
  }
  OutOfLine(std::initializer_list<typename ElementOf<T>::type> list)  // NOLINT: as above
      requires std::constructible_from<T, std::initializer_list<typename ElementOf<T>::type>>
      : OutOfLine(T(list)) {}
  OutOfLine(const OutOfLine& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  ~OutOfLine() = default;

  [[nodiscard]] const T& get() const noexcept { return p_ ? *p_ : Default(); }
  [[nodiscard]] T& edit() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  // Lets the pointer go when the value is the default again.
  void Trim() {
    if (p_ && *p_ == Default()) p_.reset();
  }
  [[nodiscard]] bool held() const noexcept { return p_ != nullptr; }
  friend bool operator==(const OutOfLine& a, const OutOfLine& b) { return a.get() == b.get(); }

 private:
  static const T& Default() noexcept {
    static const T value{};
    return value;
  }
  std::unique_ptr<T> p_;
};

struct LineGeom {
  Vec3 start, end;
  friend bool operator==(const LineGeom&, const LineGeom&) = default;
};
struct CircleGeom {
  Vec3 center;
  double radius = 0;
  friend bool operator==(const CircleGeom&, const CircleGeom&) = default;
};
// Counter-clockwise from startAngle to endAngle, radians.
struct ArcGeom {
  Vec3 center;
  double radius = 0, startAngle = 0, endAngle = 0;
  friend bool operator==(const ArcGeom&, const ArcGeom&) = default;
};
// Lightweight polyline: segments between 2D vertices at one elevation. A segment is straight
// unless its bulge (DXF group 42 of the vertex it starts at: the tangent of a quarter of the
// arc's included angle, positive counter-clockwise) is non-zero.
struct PolylineGeom {
  std::vector<Vec2> vertices;
  bool closed = false;
  double elevation = 0;
  OutOfLine<std::vector<double>> arcs{};  // the bulges, held only when some segment is an arc

  // One per vertex, or empty when every segment is straight.
  [[nodiscard]] const std::vector<double>& bulges() const noexcept { return arcs.get(); }
  [[nodiscard]] std::vector<double>& bulges() { return arcs.edit(); }
  friend bool operator==(const PolylineGeom&, const PolylineGeom&) = default;
};
struct TextGeom {
  Vec3 position;
  OutOfLine<std::string> words{};
  double height = 2.5;

  [[nodiscard]] const std::string& text() const noexcept { return words.get(); }
  [[nodiscard]] std::string& text() { return words.edit(); }
  friend bool operator==(const TextGeom&, const TextGeom&) = default;
};
// A block reference's value for one of its definition's attribute definitions, and where the
// reference shows it (world coordinates), as the drawing's file gave it.
struct AttributeValue {
  Name tag;
  std::string value;
  Vec3 position;
  double height = 2.5;
  bool visible = true;
  friend bool operator==(const AttributeValue&, const AttributeValue&) = default;
};
// What only some references have: a scale or a turn, attribute values, an array's cells.
struct InsertPlacement {
  double sx = 1, sy = 1, sz = 1;
  double rotation = 0;  // radians, counter-clockwise
  std::vector<AttributeValue> attributes{};
  // An array of references (DXF MINSERT): columns along the reference's X axis, rows along its
  // Y axis, spacings in drawing units before the rotation. 1 x 1 is a plain reference.
  std::uint32_t columns = 1, rows = 1;
  double columnSpacing = 0, rowSpacing = 0;
  friend bool operator==(const InsertPlacement&, const InsertPlacement&) = default;
};

// A block reference. Its definition's name and insertion point are held in place; the rest
// (InsertPlacement) behind one pointer, none for a plain reference of scale 1 and no turn, so a
// reference is no bigger than a line. Read the rest through the accessors of a const reference:
// those of a non-const one make room for it.
struct InsertGeom {
  Name block;  // the definition's name as the reference gives it (held once for all references)
  Vec3 at;
  OutOfLine<InsertPlacement> placement{};

  InsertGeom() = default;
  InsertGeom(Name name, Vec3 point, double xScale = 1, double yScale = 1, double zScale = 1,
             double turn = 0);

  [[nodiscard]] double sx() const noexcept { return placement.get().sx; }
  [[nodiscard]] double sy() const noexcept { return placement.get().sy; }
  [[nodiscard]] double sz() const noexcept { return placement.get().sz; }
  [[nodiscard]] double rotation() const noexcept { return placement.get().rotation; }
  [[nodiscard]] const std::vector<AttributeValue>& attributes() const noexcept {
    return placement.get().attributes;
  }
  [[nodiscard]] std::uint32_t columns() const noexcept { return placement.get().columns; }
  [[nodiscard]] std::uint32_t rows() const noexcept { return placement.get().rows; }
  [[nodiscard]] double columnSpacing() const noexcept { return placement.get().columnSpacing; }
  [[nodiscard]] double rowSpacing() const noexcept { return placement.get().rowSpacing; }
  [[nodiscard]] double& sx() { return placement.edit().sx; }
  [[nodiscard]] double& sy() { return placement.edit().sy; }
  [[nodiscard]] double& sz() { return placement.edit().sz; }
  [[nodiscard]] double& rotation() { return placement.edit().rotation; }
  [[nodiscard]] std::vector<AttributeValue>& attributes() { return placement.edit().attributes; }
  [[nodiscard]] std::uint32_t& columns() { return placement.edit().columns; }
  [[nodiscard]] std::uint32_t& rows() { return placement.edit().rows; }
  [[nodiscard]] double& columnSpacing() { return placement.edit().columnSpacing; }
  [[nodiscard]] double& rowSpacing() { return placement.edit().rowSpacing; }

  friend bool operator==(const InsertGeom&, const InsertGeom&) = default;
};
[[nodiscard]] inline bool IsArray(const InsertGeom& g) noexcept {
  return g.columns() > 1 || g.rows() > 1;
}
// What an attribute definition asks for and gives when nothing is entered.
struct AttdefTexts {
  Name prompt;
  Name defaultText;
  bool constant = false;
  friend bool operator==(const AttdefTexts&, const AttdefTexts&) = default;
};
struct AttdefGeom {
  Vec3 position;
  Name tag;
  OutOfLine<AttdefTexts> texts{};
  double height = 2.5;

  AttdefGeom() = default;
  AttdefGeom(Vec3 point, Name tagName, Name promptText = {}, Name defaultValue = {},
             bool isConstant = false, double textHeight = 2.5);

  [[nodiscard]] const Name& prompt() const noexcept { return texts.get().prompt; }
  [[nodiscard]] const Name& defaultText() const noexcept { return texts.get().defaultText; }
  [[nodiscard]] bool constant() const noexcept { return texts.get().constant; }
  [[nodiscard]] Name& prompt() { return texts.edit().prompt; }
  [[nodiscard]] Name& defaultText() { return texts.edit().defaultText; }
  [[nodiscard]] bool& constant() { return texts.edit().constant; }
  friend bool operator==(const AttdefGeom&, const AttdefGeom&) = default;
};

using Geometry =
    std::variant<LineGeom, CircleGeom, ArcGeom, PolylineGeom, TextGeom, InsertGeom, AttdefGeom>;

// Class names as the host reports them ("AcDbLine", ..., "AcDbMInsertBlock" for an array of
// references) and DXF type names ("LINE", ...).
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
  Geometry geom;
  Name layer = "0";
  Name linetype = "ByLayer";
  Name id;  // the scenario's own name, if it gave one
  SpaceId owner = kModelSpace;
  std::int32_t color = 256;    // by layer
  std::uint32_t position = 0;  // in the owner's members
  bool visible = true;
  bool erased = false;
  // The entity this one was made as a copy of, followed back to the first; none for an
  // original. A file's writer gives a copy the pairs its original was read with.
  std::optional<EntityId> copyOf{};
};

// The record is sized by the most common entity, the line, not by the largest geometry kind.
static_assert(sizeof(Entity) <= 112, "an entity's record grew");

struct Layer {
  std::string name;
  bool on = true;
  bool frozen = false;
  bool locked = false;  // entities on it cannot be changed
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
  // The same with the handle a file gives it; a handle already in use throws
  // std::invalid_argument. Handles given afterwards follow the highest handle in use.
  EntityId Add(SpaceId owner, Geometry geom, std::string layer, Handle handle);
  // Handles given from now on count from `next` (after a file's highest handle); the caller
  // sees that no handle in use is at or above it but those it gives new ones with Rehandle.
  void SetHandleSeed(Handle next);
  // The handle the next new entity gets.
  [[nodiscard]] Handle handleSeed() const noexcept;
  // Gives the entity the next handle (one whose handle clashed with another object's).
  void Rehandle(EntityId id);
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
  [[nodiscard]] Entity& props(EntityId id) {
    Changing(id);
    return entities_.at(id);
  }
  [[nodiscard]] std::size_t entityCount() const noexcept { return entities_.size(); }
  // None for a handle never given or an erased entity (the host no longer finds it).
  [[nodiscard]] std::optional<EntityId> FindByHandle(Handle h) const;
  // A space's live members without a scan: the host's Count and Item are asked for in loops.
  [[nodiscard]] std::size_t LiveCount(SpaceId space) const { return live_.at(space).count; }
  [[nodiscard]] EntityId LiveMember(SpaceId space, std::size_t position) const;

  // What has been added so far, and taking back everything added since: a file that turns out
  // unreadable halfway leaves the drawing as it was. Entities must not have been changed or
  // erased in between; layers get back their old properties.
  struct Additions {
    std::size_t entities = 0;
    std::vector<Layer> layers;
    struct SpaceMark {
      std::size_t members;
      std::string name;
      Vec3 base;
    };
    std::vector<SpaceMark> spaces;
    std::optional<Handle> nextHandle{};
  };
  [[nodiscard]] Additions Mark() const;
  void DropAdditions(const Additions& mark);
  // A definition made empty for a reference that came first gets its own spelling and base.
  void DefineBlock(SpaceId block, std::string name, Vec3 base);

  // From now on the entities of [from, to) keep the state they have now, each from its first
  // change on: a file's writer tells what a run changed without a copy of every entity read.
  void KeepOriginals(EntityId from, EntityId to);
  // That state of a kept entity changed since; none for one unchanged (or not kept).
  [[nodiscard]] const Entity* Original(EntityId id) const;

  // Room for this many entities in all, most of them in `space`: a file's entities are added
  // without the store moving again and again.
  void Reserve(std::size_t entities, SpaceId space);

  // Bounds of model space's live entities ("extmin"/"extmax"); none for an empty drawing.
  [[nodiscard]] std::optional<Box> Extents() const;
  // Live model-space entities whose bounds meet the box, in drawing order.
  [[nodiscard]] std::vector<EntityId> Query(const Box& box) const;

 private:
  void Indexed(EntityId id, bool add);
  void RefreshIndex() const;  // indexes new entities; measures references again if needed
  [[nodiscard]] std::optional<Box> IndexBox(const Entity& e) const;
  void Joined(SpaceId space, EntityId id);

  [[nodiscard]] Handle NewHandle(EntityId id);
  EntityId Append(SpaceId owner, Geometry geom, std::string layer, std::optional<Handle> handle);
  void Changing(EntityId id);

  std::vector<Entity> entities_;
  std::vector<Space> spaces_;
  // Handles are the id plus a constant until a file gives its own; from then on they are
  // counted from nextHandle_ and found through byHandle_: open addressing over entity ids, keyed
  // by each one's handle in entities_ (so an entity's handle is set before it goes in and changes
  // only once it is out), at most half the slots used. Four bytes a slot, where a map of handles
  // held some forty an entity.
  std::optional<Handle> nextHandle_;
  std::vector<EntityId> byHandle_;
  std::size_t handled_ = 0;                                       // ids in byHandle_
  [[nodiscard]] std::size_t HandleSlot(Handle h) const noexcept;  // where a search for h starts
  [[nodiscard]] std::optional<EntityId> Handled(Handle h) const noexcept;
  void PutHandle(EntityId id);
  void DropHandle(EntityId id);
  void RebuildHandles(std::size_t slots, EntityId below);  // keeps the ids below `below`
  std::vector<Layer> layers_;
  // Layers by name in any letter case: an entity's layer found without a walk over the table;
  // and each layer's name as entities hold it.
  std::unordered_map<std::string, std::size_t, IgnoreAsciiCaseHash, IgnoreAsciiCaseEqual>
      layerIndex_;
  std::vector<Name> layerNames_;
  // Block definitions by name in any letter case: found without a walk over the definitions.
  std::unordered_map<std::string, SpaceId, IgnoreAsciiCaseHash, IgnoreAsciiCaseEqual> blockIndex_;
  // The index holds the live model-space entities of ids below indexed_; those above it are
  // put in at the next question (all at once, packed, into an empty index).
  std::unique_ptr<SpatialIndex> index_;
  mutable EntityId indexed_ = 0;
  mutable bool referencesStale_ = false;  // a definition changed since references were measured
  // What the index holds for block references, whose bounds follow their definitions.
  mutable std::unordered_map<EntityId, Box> referenceBoxes_;
  // Per space: the live members counted over positions in `members` (a Fenwick tree), so that
  // Item(i) is a descent, not a scan, and the position of the last live member.
  struct LiveMembers {
    std::size_t count = 0;
    std::vector<std::uint32_t> tree;  // 1-based
    std::size_t last = 0;             // position of the last live member, if count > 0
    [[nodiscard]] std::size_t Select(std::size_t k) const;  // position of the k-th live member
    void Add(std::size_t position, int delta);
    void Append(bool live);
  };
  std::vector<LiveMembers> live_;
  std::vector<std::pair<EntityId, EntityId>> kept_;  // ranges whose originals are kept
  std::unordered_map<EntityId, Entity> originals_;
};

}  // namespace kestrel::sim
