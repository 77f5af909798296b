/*
 * Stores the drawing's layers, blocks and entities by position, so an id is an index, and keeps
 * the handle table, live member counts and spatial index in step with them. New entities arrive
 * through Append or Copy, which give a handle and call Joined. Erasing only sets a flag, so ids
 * stay valid and Restore can bring an entity back. Changed geometry leaves the spatial index at
 * its old bounds and returns at its new ones, while new entities wait until Extents or Query calls
 * RefreshIndex. Mark and DropAdditions cut the drawing back to an earlier size.
 */
#include "sim/model/drawing.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <unordered_set>

#include "sim/model/kernel.h"
#include "sim/model/spatial_index.h"

namespace kestrel::sim {
namespace {

// Read with Geometry's index(), so both lists have to follow the order of its alternatives.
constexpr std::string_view kClassNames[] = {"AcDbLine",
                                            "AcDbCircle",
                                            "AcDbArc",
                                            "AcDbPolyline",
                                            "AcDbText",
                                            "AcDbBlockReference",
                                            "AcDbAttributeDefinition"};
constexpr std::string_view kDxfNames[] = {"LINE", "CIRCLE", "ARC",   "LWPOLYLINE",
                                          "TEXT", "INSERT", "ATTDEF"};
// These compare lengths only; two names in the wrong order would still compile.
static_assert(std::size(kClassNames) == std::variant_size_v<Geometry>);
static_assert(std::size(kDxfNames) == std::variant_size_v<Geometry>);

// Handles are given in the order entities are made, from this one on, so a handle is its
// entity's id plus this.
constexpr Handle kFirstHandle = 0x20;
// An empty slot of the handle index.
constexpr EntityId kNoEntity = std::numeric_limits<EntityId>::max();

// Every name's text, once. Never shrinks: names are few (layers, line types, tags).
struct NamePool {
  // Together with std::equal_to<>, is_transparent lets find take a string_view without building a
  // std::string for it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  // The pool is shared by the whole process, so names made on different threads meet here.
  std::mutex mutex;
  // A node-based set: its strings keep their addresses when it grows, and none is removed, so a
  // Name can hold a bare pointer to its text.
  std::unordered_set<std::string, Hash, std::equal_to<>> texts;
  static NamePool& Get() {
    static NamePool* pool = new NamePool;  // outlives every static drawing
    return *pool;
  }
  // Looked up before anything is made: nearly every name asked for is there already.
  const std::string* Intern(std::string_view text) {
    // Held over both the search and the insertion, so two threads asking for the same new text get
    // the same pointer.
    const std::lock_guard lock(mutex);
    if (const auto it = texts.find(text); it != texts.end()) return &*it;
    return &*texts.emplace(text).first;
  }
};

// Keeps the pointer after the first call, so later empty names need neither the lock nor a search.
const std::string* EmptyName() {
  static const std::string* empty = NamePool::Get().Intern("");
  return empty;
}

// What is held out of line is let go once it is the default again: most references have no
// scale, turn or attributes, most polylines no arcs.
void Trim(Geometry& g) {
  if (auto* ref = std::get_if<InsertGeom>(&g)) ref->placement.Trim();
  if (auto* poly = std::get_if<PolylineGeom>(&g)) poly->arcs.Trim();
  if (auto* text = std::get_if<TextGeom>(&g)) text->words.Trim();
  if (auto* attdef = std::get_if<AttdefGeom>(&g)) attdef->texts.Trim();
}

// Whether a box can go into the spatial index. Infinite or NaN corners fail, and so does an
// inverted box, such as one with min.x 5 and max.x 3.
bool Finite(const Box& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y) && b.min.x <= b.max.x && b.min.y <= b.max.y;
}

}  // namespace

Name::Name() noexcept : text_(EmptyName()) {}
// An empty text gets the same pointer as a default Name, without going through the pool's lock.
Name::Name(std::string_view text)
    : text_(text.empty() ? EmptyName() : NamePool::Get().Intern(text)) {}

std::ostream& operator<<(std::ostream& out, const Name& n) { return out << n.str(); }

InsertGeom::InsertGeom(Name name, Vec3 point, double xScale, double yScale, double zScale,
                       double turn)
    : block(std::move(name)), at(point) {
  // A plain reference at scale 1 with no turn leaves the placement untouched, in keeping with what
  // Trim does.
  if (xScale != 1 || yScale != 1 || zScale != 1 || turn != 0) {
    InsertPlacement& p = placement.edit();
    p.sx = xScale;
    p.sy = yScale;
    p.sz = zScale;
    p.rotation = turn;
  }
}

AttdefGeom::AttdefGeom(Vec3 point, Name tagName, Name promptText, Name defaultValue,
                       bool isConstant, double textHeight)
    : position(point),
      tag(std::move(tagName)),
      texts(AttdefTexts{std::move(promptText), std::move(defaultValue), isConstant}),
      height(textHeight) {}

// An array of references has a class name of its own, so it is tested before the table is used.
// DxfTypeName makes no such difference and gives INSERT for both.
std::string_view ClassName(const Geometry& g) {
  if (const auto* ref = std::get_if<InsertGeom>(&g); ref && IsArray(*ref)) {
    return "AcDbMInsertBlock";
  }
  return kClassNames[g.index()];
}
std::string_view DxfTypeName(const Geometry& g) { return kDxfNames[g.index()]; }

std::string HandleText(Handle h) {
  // A 64-bit value has at most 16 hexadecimal digits, so the conversion has room enough. to_chars
  // writes lower case, hence the change to capitals.
  char buf[17];
  const auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
  return AsciiUpperCase(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The whole text has to be hexadecimal digits, in either case: "2A" and "2a" give 42. from_chars
// knows no prefix, so "0x2A" stops at the x and is refused, as is a number too large for a Handle.
std::optional<Handle> ParseHandle(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Handle h = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), h, 16);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
  return h;
}

void Box::Extend(const Box& o) noexcept {
  min.x = std::min(min.x, o.min.x);
  min.y = std::min(min.y, o.min.y);
  max.x = std::max(max.x, o.max.x);
  max.y = std::max(max.y, o.max.y);
}

void Box::Extend(Vec2 p) noexcept {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
}

// A new drawing has layer "0" and the model space. Three things run in parallel from here on:
// layers_ with layerNames_, and spaces_ with live_, each pair sharing positions.
Drawing::Drawing() : index_(std::make_unique<SpatialIndex>()) {
  layers_.push_back(Layer{.name = "0"});
  layerIndex_.emplace(layers_.front().name, 0);
  layerNames_.emplace_back(layers_.front().name);
  spaces_.push_back(Space{.name = "*Model_Space", .base = {}, .members = {}});
  blockIndex_.emplace(AsciiUpperCase(spaces_.front().name), kModelSpace);
  live_.emplace_back();
}

// Defined where SpatialIndex is a complete type, which unique_ptr needs in order to destroy it.
Drawing::~Drawing() = default;

// Gives back the existing layer when the name is known. The reference points into layers_, so
// adding another layer may leave it dangling.
Layer& Drawing::AddLayer(std::string name) {
  if (name.empty()) throw std::invalid_argument("a layer needs a name");
  if (Layer* l = FindLayer(name)) return *l;
  // The size before the push is the position the new layer will have. The name is moved from last,
  // after the index and the name list have taken theirs.
  layerIndex_.emplace(name, layers_.size());
  layerNames_.emplace_back(name);
  layers_.push_back(Layer{.name = std::move(name)});
  return layers_.back();
}

Layer* Drawing::FindLayer(std::string_view name) {
  const auto it = layerIndex_.find(name);
  return it == layerIndex_.end() ? nullptr : &layers_[it->second];
}

const Layer* Drawing::FindLayer(std::string_view name) const {
  return const_cast<Drawing*>(this)->FindLayer(name);
}

// For a name already there the existing id is returned and `base` is ignored; DefineBlock is the
// way to change a definition.
SpaceId Drawing::AddBlock(std::string name, Vec3 base) {
  if (name.empty()) throw std::invalid_argument("a block needs a name");
  if (auto existing = FindBlock(name)) return *existing;
  const auto id = static_cast<SpaceId>(spaces_.size());
  blockIndex_.emplace(AsciiUpperCase(name), id);
  spaces_.push_back(Space{.name = std::move(name), .base = base, .members = {}});
  live_.emplace_back();
  return id;
}

// Renames a block or moves its base point without changing its id. The model space is refused.
void Drawing::DefineBlock(SpaceId block, std::string name, Vec3 base) {
  if (block == kModelSpace || name.empty()) throw std::invalid_argument("not a block definition");
  Space& s = spaces_.at(block);
  // Index keys are in upper case, so a change of case alone leaves the key as it is.
  if (!EqualsIgnoreAsciiCase(s.name, name)) {
    blockIndex_.erase(AsciiUpperCase(s.name));
    blockIndex_[AsciiUpperCase(name)] = block;
  }
  s.name = std::move(name);
  s.base = base;
}

std::optional<SpaceId> Drawing::FindBlock(std::string_view name) const {
  const auto it = blockIndex_.find(name);
  if (it == blockIndex_.end()) return std::nullopt;
  return it->second;
}

// Empty when the entity has no bounds or unusable ones. It then stays out of the spatial index,
// and Extents and Query do not see it.
std::optional<Box> Drawing::IndexBox(const Entity& e) const {
  std::optional<Box> b = Bounds(*this, e);
  if (b && !Finite(*b)) b.reset();
  return b;
}

// Takes an indexed entity out of the index (add false) or puts it back in at its present
// bounds (add true). Entities not indexed yet wait for the next question.
void Drawing::Indexed(EntityId id, bool add) {
  const Entity& e = entities_[id];
  // An erased entity is passed over, so callers take it out before setting the flag and put it
  // back after clearing it.
  if (e.owner != kModelSpace || id >= indexed_ || e.erased) return;
  const bool reference = std::holds_alternative<InsertGeom>(e.geom);
  if (!add) {
    if (reference) {
      // A reference's bounds depend on the block's contents, which may have changed since it was
      // inserted. It is removed with the box it went in with, since a box worked out now might
      // differ.
      if (auto it = referenceBoxes_.find(id); it != referenceBoxes_.end()) {
        index_->Remove(id, it->second);
        referenceBoxes_.erase(it);
      }
    } else if (const std::optional<Box> b = IndexBox(e)) {
      // Other kinds are removed with a box computed afresh, which matches the stored one only as
      // long as the geometry has not been replaced yet.
      index_->Remove(id, *b);
    }
    return;
  }
  if (const std::optional<Box> b = IndexBox(e)) {
    index_->Insert(id, *b);
    if (reference) referenceBoxes_[id] = *b;
  }
}

// Brings the spatial index up to date before a question is answered. Additions and changes inside
// blocks are left until then, so loading many entities does not pay for an insertion each time.
void Drawing::RefreshIndex() const {
  auto* self = const_cast<Drawing*>(this);
  const auto count = static_cast<EntityId>(entities_.size());
  const EntityId from = indexed_;
  // Into an empty index, or more new entities than it holds: everything at once, packed.
  if (from < count && index_->size() < count - from) {
    // With 100 boxes in the index, 150 new entities come this way, while 50 are inserted one at a
    // time below.
    indexed_ = count;
    referencesStale_ = false;
    referenceBoxes_.clear();
    std::vector<std::pair<Box, EntityId>> values;
    values.reserve(count);
    for (EntityId id : spaces_[kModelSpace].members) {
      const Entity& e = entities_[id];
      if (e.erased) continue;
      if (const std::optional<Box> b = IndexBox(e)) {
        values.emplace_back(*b, id);
        if (std::holds_alternative<InsertGeom>(e.geom)) referenceBoxes_[id] = *b;
      }
    }
    self->index_->Pack(std::move(values));
    return;
  }
  if (referencesStale_) {
    referencesStale_ = false;
    for (EntityId id : spaces_[kModelSpace].members) {
      // Members are listed in the order they were added, so ids rise and the rest are all new. The
      // loop at the end inserts those at their present bounds.
      if (id >= from) break;
      const Entity& e = entities_[id];
      if (e.erased || !std::holds_alternative<InsertGeom>(e.geom)) continue;
      // Out with the remembered box, then in with one computed from the block as it is now.
      self->Indexed(id, false);
      self->Indexed(id, true);
    }
  }
  // Raised before the loop, because Indexed ignores ids that are not below indexed_.
  indexed_ = count;
  for (EntityId id = from; id < count; ++id) self->Indexed(id, true);
}

// The entity goes into byHandle_ once it holds the handle (PutHandle).
Handle Drawing::NewHandle(EntityId id) {
  // Without a counter the handle follows from the id, entity 5 getting 0x25, and byHandle_ is not
  // needed. Once a counter is set, handles come from it and are entered in the table.
  if (!nextHandle_) return kFirstHandle + id;
  return (*nextHandle_)++;
}

std::size_t Drawing::HandleSlot(Handle h) const noexcept {
  // Fibonacci hashing: a file's handles, which mostly count up, spread over the slots.
  const int bits = std::countr_zero(byHandle_.size());
  // The top bits of the product are the slot: with 16 slots, bits is 4 and the shift of 60 leaves
  // 0 to 15. The number of slots has to be a power of two, which RebuildHandles sees to.
  return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

// Searches from the handle's home slot up to the first empty one. PutHandle keeps at least half
// the slots empty, so the search ends. Erased entities are found too, as their handles stay taken.
std::optional<EntityId> Drawing::Handled(Handle h) const noexcept {
  // Also covers a table that has no slots yet, where the mask would be useless.
  if (handled_ == 0) return std::nullopt;
  const std::size_t mask = byHandle_.size() - 1;
  for (std::size_t i = HandleSlot(h); byHandle_[i] != kNoEntity; i = (i + 1) & mask) {
    if (entities_[byHandle_[i]].handle == h) return byHandle_[i];
  }
  return std::nullopt;
}

void Drawing::PutHandle(EntityId id) {
  // Keeps the table at most half full: with 16 slots the ninth entry makes 18 > 16 and the table
  // grows to 32. An empty table starts at the minimum size in the same way.
  if (2 * (handled_ + 1) > byHandle_.size()) RebuildHandles(2 * byHandle_.size(), kNoEntity);
  const std::size_t mask = byHandle_.size() - 1;
  std::size_t i = HandleSlot(entities_[id].handle);
  while (byHandle_[i] != kNoEntity) i = (i + 1) & mask;
  byHandle_[i] = id;
  ++handled_;
}

// To be called while the entity still has its old handle, since the search starts from that
// handle's slot. An entity that was never entered is passed over.
void Drawing::DropHandle(EntityId id) {
  if (handled_ == 0) return;
  const std::size_t mask = byHandle_.size() - 1;
  std::size_t i = HandleSlot(entities_[id].handle);
  while (byHandle_[i] != id) {
    if (byHandle_[i] == kNoEntity) return;
    i = (i + 1) & mask;
  }
  // Those after it in its run move up where their search would no longer reach them.
  for (std::size_t j = (i + 1) & mask; byHandle_[j] != kNoEntity; j = (j + 1) & mask) {
    const std::size_t home = HandleSlot(entities_[byHandle_[j]].handle);
    // An entry may stay if its home lies after the hole i and no later than its own slot j, going
    // round the end of the table. With the hole at 3 and j at 5, home 4 stays and home 2 moves
    // into the hole. With the hole at 14 and j at 1, homes 15, 0 and 1 stay and 13 moves.
    const bool reachable = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (reachable) continue;
    byHandle_[i] = byHandle_[j];
    i = j;
  }
  byHandle_[i] = kNoEntity;
  --handled_;
}

// Enters anew the entities with ids under `below`; kNoEntity keeps them all. The ids are gathered
// first because assign clears the table.
void Drawing::RebuildHandles(std::size_t slots, EntityId below) {
  std::vector<EntityId> ids;
  ids.reserve(handled_);
  for (const EntityId id : byHandle_) {
    if (id != kNoEntity && id < below) ids.push_back(id);
  }
  // A power of two, as the mask and HandleSlot require, and at least twice the entries, so the
  // PutHandle calls below do not start another rebuild.
  byHandle_.assign(std::bit_ceil(std::max({slots, 2 * ids.size(), std::size_t{16}})), kNoEntity);
  handled_ = 0;
  for (const EntityId id : ids) PutHandle(id);
}

// Entities made before this keep the handles that follow from their ids and are not entered in the
// table. FindByHandle finds them by arithmetic.
void Drawing::SetHandleSeed(Handle next) { nextHandle_ = next; }

// The handle the next entity will get. Without a counter, three entities give 0x23, the same as
// NewHandle(3).
Handle Drawing::handleSeed() const noexcept {
  return nextHandle_ ? *nextHandle_ : kFirstHandle + entities_.size();
}

// Gives the entity the next handle of the count. Where no counter exists yet it starts beyond all
// the handles that follow from ids, so the new one cannot equal any of them.
void Drawing::Rehandle(EntityId id) {
  Entity& e = entities_.at(id);
  if (nextHandle_) {
    // Has to precede the write to e.handle, which is how the entry is found.
    DropHandle(id);
  } else {
    nextHandle_ = handleSeed();
  }
  e.handle = NewHandle(id);
  PutHandle(id);
}

EntityId Drawing::Add(SpaceId owner, Geometry geom, std::string layer, Handle handle) {
  // In use by a live or an erased entity: an erased one may come back with undo.
  const bool counted = handle >= kFirstHandle && handle - kFirstHandle < entities_.size() &&
                       entities_[handle - kFirstHandle].handle == handle;
  // Handles that follow from an id are not in the table, so both that test and the table search
  // are needed.
  if (handle == 0 || counted || Handled(handle)) {
    throw std::invalid_argument("the handle is in use");
  }
  // Started before Append, which enters an entity in the table only when there is a counter.
  if (!nextHandle_) nextHandle_ = handleSeed();
  const EntityId id = Append(owner, std::move(geom), std::move(layer), handle);
  // Keeps the counter past the given handle: after 0x100 with the counter at 0x24, the next is
  // 0x101.
  nextHandle_ = std::max(*nextHandle_, handle + 1);
  return id;
}

EntityId Drawing::Add(SpaceId owner, Geometry geom, std::string layer) {
  return Append(owner, std::move(geom), std::move(layer), std::nullopt);
}

EntityId Drawing::Append(SpaceId owner, Geometry geom, std::string layer,
                         std::optional<Handle> handle) {
  (void)spaces_.at(owner);  // an unknown space throws before anything is added
  const Layer& added = AddLayer(std::move(layer));
  // AddLayer returns a reference into layers_, and its distance from the start is the position of
  // the shared name.
  const Name layerName = layerNames_[static_cast<std::size_t>(&added - layers_.data())];
  const auto id = static_cast<EntityId>(entities_.size());
  Entity e;
  e.handle = NewHandle(id);  // a given handle still takes its turn of the count, as it always has
  if (handle) e.handle = *handle;
  e.owner = owner;
  e.geom = std::move(geom);
  Trim(e.geom);
  e.layer = layerName;
  entities_.push_back(std::move(e));
  if (nextHandle_) PutHandle(id);
  // Comes after the push, since Joined writes the entity's position among the members.
  Joined(owner, id);
  return id;
}

EntityId Drawing::Copy(EntityId source) {
  const Entity& src = entities_.at(source);
  if (src.erased) throw std::invalid_argument("the entity was erased");
  // A copy of its own before the push: growing entities_ may move the source and leave `src`
  // dangling.
  Entity copy = src;
  const auto id = static_cast<EntityId>(entities_.size());
  copy.handle = NewHandle(id);
  copy.id.clear();  // the scenario's name belongs to the original
  // A copy of a copy keeps pointing at the first: copy 7 to 12 and 12 to 20, and 20 still names 7.
  if (!copy.copyOf) copy.copyOf = source;
  entities_.push_back(std::move(copy));
  if (nextHandle_) PutHandle(id);
  Joined(entities_.back().owner, id);
  return id;
}

// From now on, Changing saves the first state of entities with ids from `from` up to but not
// including `to`. An empty range is ignored.
void Drawing::KeepOriginals(EntityId from, EntityId to) {
  if (from < to) kept_.emplace_back(from, to);
}

// Null when the entity has not changed since its range was kept, or is in no kept range.
const Entity* Drawing::Original(EntityId id) const {
  const auto it = originals_.find(id);
  return it == originals_.end() ? nullptr : &it->second;
}

// Has to run before a write. Only the first call for an entity saves anything, so Original keeps
// giving the state before the earliest change, however many follow.
void Drawing::Changing(EntityId id) {
  if (id >= entities_.size() || originals_.contains(id)) return;
  for (const auto& [from, to] : kept_) {
    if (id >= from && id < to) {
      originals_.emplace(id, entities_[id]);
      return;
    }
  }
}

// `entities` is the total to make room for, not the number to add. Asking for no more than there
// are does nothing.
void Drawing::Reserve(std::size_t entities, SpaceId space) {
  if (entities <= entities_.size()) return;
  const std::size_t more = entities - entities_.size();
  entities_.reserve(entities);
  // Sized for all the coming entries at half full, so the table does not double over and over
  // during a load.
  if (handled_ > 0) RebuildHandles(2 * (handled_ + more), kNoEntity);
  spaces_.at(space).members.reserve(spaces_[space].members.size() + more);
  live_[space].tree.reserve(live_[space].tree.size() + more);
}

void Drawing::SetGeometry(EntityId id, Geometry geom) {
  Entity& e = entities_.at(id);
  if (e.erased) throw std::invalid_argument("the entity was erased");
  Changing(id);
  // Needs the old geometry to find the entity's box, so it comes before the assignment, and the
  // insertion after it.
  Indexed(id, false);
  e.geom = std::move(geom);
  Trim(e.geom);
  Indexed(id, true);
  // A change inside a block moves the bounds of references to it. The flag has RefreshIndex work
  // those out again.
  if (e.owner != kModelSpace) referencesStale_ = true;
}

void Drawing::Erase(EntityId id) {
  Entity& e = entities_.at(id);
  // A second erase must not lower the live count again.
  if (e.erased) return;
  Changing(id);
  // Before the flag is set, because Indexed passes over erased entities and would leave the box
  // behind.
  Indexed(id, false);
  e.erased = true;
  if (e.owner != kModelSpace) referencesStale_ = true;
  LiveMembers& live = live_.at(e.owner);
  live.Add(e.position, -1);
  --live.count;
  // If the last live member went, the one now last has to be searched for. With none left, `last`
  // means nothing until a member joins or comes back.
  if (live.count > 0 && live.last == e.position) live.last = live.Select(live.count - 1);
}

// Gives the entity the saved state, erased or live, but keeps its handle, owner and position: the
// handle table and the member lists depend on those.
void Drawing::Restore(EntityId id, const Entity& state) {
  Changing(id);
  Entity& e = entities_.at(id);
  const bool wasLive = !e.erased;
  Indexed(id, false);  // at the bounds it has now
  const Handle handle = e.handle;
  const SpaceId owner = e.owner;
  const std::uint32_t position = e.position;
  e = state;
  e.handle = handle;
  e.owner = owner;
  e.position = position;
  if (const bool live = !e.erased; live != wasLive) {
    // Back in its old place among the members, not at the end.
    LiveMembers& members = live_.at(owner);
    members.Add(position, live ? 1 : -1);
    if (live) {
      // With no live members `last` is out of date, so the returning one takes it whatever its
      // position.
      if (members.count == 0 || position > members.last) members.last = position;
      ++members.count;
    } else {
      --members.count;
      if (members.count > 0 && members.last == position) {
        members.last = members.Select(members.count - 1);
      }
    }
  }
  // Inserts at the restored bounds, or does nothing if the restored state is erased.
  Indexed(id, true);
  if (owner != kModelSpace) referencesStale_ = true;
}

void Drawing::Joined(SpaceId space, EntityId id) {
  Space& s = spaces_[space];
  // The size before the push is the member's position, which stays the same for as long as the
  // entity exists.
  entities_[id].position = static_cast<std::uint32_t>(s.members.size());
  s.members.push_back(id);
  LiveMembers& live = live_.at(space);
  live.Append(true);
  // New members are live and stand at the end, so the last live one is known without a search.
  live.last = s.members.size() - 1;
  ++live.count;
  if (space != kModelSpace) referencesStale_ = true;
}

void Drawing::LiveMembers::Append(bool isLive) {
  // The new node covers (i - lowbit(i), i]: its own value and the nodes that end inside that.
  const std::size_t i = tree.size() + 1;
  std::uint32_t sum = isLive ? 1 : 0;
  // The lowest set bit of i. For i = 6 it is 2, so the loop adds node 5 alone and the new node
  // counts members 5 and 6.
  const std::size_t low = i & (~i + 1);
  for (std::size_t j = i - 1; j > i - low; j &= j - 1) sum += tree[j - 1];
  tree.push_back(sum);
}

// Goes through the nodes that cover the position: in a tree of 8, position 4 is node 5, and 5, 6
// and 8 change.
void Drawing::LiveMembers::Add(std::size_t position, int delta) {
  for (std::size_t i = position + 1; i <= tree.size(); i += i & (~i + 1)) {
    tree[i - 1] = static_cast<std::uint32_t>(static_cast<int>(tree[i - 1]) + delta);
  }
}

std::size_t Drawing::LiveMembers::Select(std::size_t k) const {
  // The smallest position whose live members up to and including it number k + 1.
  std::size_t pos = 0;
  // `k` counts from 0 and has to be below the live count. For members live, erased, live the tree
  // is 1, 1, 1: Select(1) starts with 2 remaining, steps over the first two positions, which hold
  // one, and returns 2.
  std::size_t remaining = k + 1;
  for (std::size_t step = std::bit_floor(tree.size()); step > 0; step >>= 1) {
    if (pos + step <= tree.size() && tree[pos + step - 1] < remaining) {
      pos += step;
      remaining -= tree[pos - 1];
    }
  }
  return pos;  // 0-based position of the member
}

// `position` counts live members only, from 0. The last one is answered from `last`, which spares
// the tree search when the newest member is asked for.
EntityId Drawing::LiveMember(SpaceId space, std::size_t position) const {
  const LiveMembers& live = live_.at(space);
  if (position >= live.count) throw std::out_of_range("no live member at that position");
  const std::size_t at = position + 1 == live.count ? live.last : live.Select(position);
  return spaces_[space].members[at];
}

// Entities and members are only counted, as additions go at the end. Layers, block names and base
// points can change in place, so they are copied.
Drawing::Additions Drawing::Mark() const {
  Additions mark{.entities = entities_.size(), .layers = layers_, .spaces = {}};
  for (const Space& s : spaces_) mark.spaces.push_back({s.members.size(), s.name, s.base});
  mark.nextHandle = nextHandle_;
  return mark;
}

// Cuts the drawing back to the mark. It does not undo changes to the entities that remain.
void Drawing::DropAdditions(const Additions& mark) {
  entities_.resize(mark.entities);
  std::erase_if(originals_, [&](const auto& o) { return o.first >= mark.entities; });
  for (auto& [from, to] : kept_) to = std::min(to, static_cast<EntityId>(mark.entities));
  std::erase_if(kept_, [](const auto& range) { return range.first >= range.second; });
  // Entries of dropped entities have to go before the table is searched again, since a search
  // reads the handle of each entity it passes.
  RebuildHandles(byHandle_.size(), static_cast<EntityId>(mark.entities));
  nextHandle_ = mark.nextHandle;
  layers_ = mark.layers;
  // The layers were replaced as a whole, so both lists that follow their positions are made anew.
  layerIndex_.clear();
  layerNames_.clear();
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layerIndex_.emplace(layers_[i].name, i);
    layerNames_.emplace_back(layers_[i].name);
  }
  spaces_.resize(mark.spaces.size());
  live_.resize(mark.spaces.size());
  blockIndex_.clear();
  for (std::size_t i = 0; i < spaces_.size(); ++i) {
    Space& s = spaces_[i];
    s.members.resize(mark.spaces[i].members);
    s.name = mark.spaces[i].name;
    blockIndex_.emplace(AsciiUpperCase(s.name), static_cast<SpaceId>(i));
    s.base = mark.spaces[i].base;
    // A Fenwick tree cut short still counts the members it keeps.
    LiveMembers& live = live_[i];
    live.tree.resize(s.members.size());
    live.count = 0;
    // Counted from the flags, since members that remain may have been erased or restored since the
    // mark.
    for (EntityId id : s.members) live.count += entities_[id].erased ? 0U : 1U;
    if (live.count > 0) live.last = live.Select(live.count - 1);
  }
  if (indexed_ > mark.entities) {
    // The index may hold boxes of entities that are gone and can no longer be taken out one by
    // one. It starts empty, and the next question fills it.
    index_ = std::make_unique<SpatialIndex>();
    indexed_ = 0;
    referenceBoxes_.clear();
  }
  referencesStale_ = true;
}

std::optional<EntityId> Drawing::FindByHandle(Handle h) const {
  std::optional<EntityId> id = Handled(h);
  // Not in the table, so the handle may be one that follows from an id: 0x25 would be entity 5.
  if (!id && h >= kFirstHandle && h - kFirstHandle < entities_.size()) {
    id = static_cast<EntityId>(h - kFirstHandle);
  }
  if (!id || *id >= entities_.size()) return std::nullopt;
  const Entity& e = entities_[*id];
  // The arithmetic gives only a candidate: that entity may have been given another handle. An
  // erased entity counts as not found.
  if (e.handle != h || e.erased) return std::nullopt;
  return id;
}

std::optional<Box> Drawing::Extents() const {
  // Without this, recent additions and references to changed blocks would be missing or at old
  // bounds.
  RefreshIndex();
  return index_->Bounds();
}

std::vector<EntityId> Drawing::Query(const Box& box) const {
  RefreshIndex();
  return index_->Query(box);
}

}  // namespace kestrel::sim
