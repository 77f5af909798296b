#include "sim/model/drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "sim/model/kernel.h"
#include "sim/model/spatial_index.h"

namespace kestrel::sim {
namespace {

constexpr std::string_view kClassNames[] = {"AcDbLine",
                                            "AcDbCircle",
                                            "AcDbArc",
                                            "AcDbPolyline",
                                            "AcDbText",
                                            "AcDbBlockReference",
                                            "AcDbAttributeDefinition"};
constexpr std::string_view kDxfNames[] = {"LINE", "CIRCLE", "ARC",   "LWPOLYLINE",
                                          "TEXT", "INSERT", "ATTDEF"};
static_assert(std::size(kClassNames) == std::variant_size_v<Geometry>);
static_assert(std::size(kDxfNames) == std::variant_size_v<Geometry>);

}  // namespace

std::string_view ClassName(const Geometry& g) { return kClassNames[g.index()]; }
std::string_view DxfTypeName(const Geometry& g) { return kDxfNames[g.index()]; }

std::string HandleText(Handle h) {
  char buf[17];
  const auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
  std::string s(buf, r.ptr);
  for (char& c : s) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  }
  return s;
}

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

Drawing::Drawing() : index_(std::make_unique<SpatialIndex>()) {
  layers_.push_back(Layer{.name = "0"});
  spaces_.push_back(Space{.name = "*Model_Space", .base = {}, .members = {}});
  live_.emplace_back();
}

Drawing::~Drawing() = default;

Layer& Drawing::AddLayer(std::string name) {
  if (name.empty()) throw std::invalid_argument("a layer needs a name");
  if (Layer* l = FindLayer(name)) return *l;
  layers_.push_back(Layer{.name = std::move(name)});
  return layers_.back();
}

Layer* Drawing::FindLayer(std::string_view name) {
  auto it = std::find_if(layers_.begin(), layers_.end(),
                         [&](const Layer& l) { return EqualsIgnoreAsciiCase(l.name, name); });
  return it == layers_.end() ? nullptr : &*it;
}

const Layer* Drawing::FindLayer(std::string_view name) const {
  return const_cast<Drawing*>(this)->FindLayer(name);
}

SpaceId Drawing::AddBlock(std::string name, Vec3 base) {
  if (name.empty()) throw std::invalid_argument("a block needs a name");
  if (auto existing = FindBlock(name)) return *existing;
  spaces_.push_back(Space{.name = std::move(name), .base = base, .members = {}});
  live_.emplace_back();
  return static_cast<SpaceId>(spaces_.size() - 1);
}

std::optional<SpaceId> Drawing::FindBlock(std::string_view name) const {
  for (std::size_t i = 0; i < spaces_.size(); ++i) {
    if (EqualsIgnoreAsciiCase(spaces_[i].name, name)) return static_cast<SpaceId>(i);
  }
  return std::nullopt;
}

void Drawing::Reindex(EntityId id) {
  const Entity& e = entities_[id];
  if (e.owner != kModelSpace) {
    index_->referencesStale = true;
    return;
  }
  if (e.erased) {
    index_->Remove(id);
  } else {
    index_->Set(id, Bounds(*this, e));
  }
}

void Drawing::RefreshIndex() const {
  if (!index_->referencesStale) return;
  index_->referencesStale = false;
  for (EntityId id : spaces_[kModelSpace].members) {
    const Entity& e = entities_[id];
    if (!e.erased && std::holds_alternative<InsertGeom>(e.geom)) index_->Set(id, Bounds(*this, e));
  }
}

EntityId Drawing::Add(SpaceId owner, Geometry geom, std::string layer) {
  Space& space = spaces_.at(owner);
  const std::string layerName = AddLayer(std::move(layer)).name;
  const auto id = static_cast<EntityId>(entities_.size());
  Entity e;
  e.handle = nextHandle_++;
  e.owner = owner;
  e.geom = std::move(geom);
  e.layer = layerName;
  entities_.push_back(std::move(e));
  byHandle_.emplace(entities_.back().handle, id);
  space.members.push_back(id);
  Joined(owner, id);
  Reindex(id);
  return id;
}

EntityId Drawing::Copy(EntityId source) {
  const Entity& src = entities_.at(source);
  if (src.erased) throw std::invalid_argument("the entity was erased");
  Entity copy = src;
  copy.handle = nextHandle_++;
  copy.id.clear();  // the scenario's name belongs to the original
  const auto id = static_cast<EntityId>(entities_.size());
  entities_.push_back(std::move(copy));
  byHandle_.emplace(entities_.back().handle, id);
  spaces_[entities_.back().owner].members.push_back(id);
  Joined(entities_.back().owner, id);
  Reindex(id);
  return id;
}

void Drawing::SetGeometry(EntityId id, Geometry geom) {
  Entity& e = entities_.at(id);
  if (e.erased) throw std::invalid_argument("the entity was erased");
  e.geom = std::move(geom);
  Reindex(id);
}

void Drawing::Erase(EntityId id) {
  Entity& e = entities_.at(id);
  if (e.erased) return;
  e.erased = true;
  LiveMembers& live = live_.at(e.owner);
  --live.count;
  live.stale = true;
  Reindex(id);
}

void Drawing::Restore(EntityId id, const Entity& state) {
  Entity& e = entities_.at(id);
  const bool wasErased = e.erased;
  const Handle handle = e.handle;
  const SpaceId owner = e.owner;
  e = state;
  e.handle = handle;
  e.owner = owner;
  AddLayer(e.layer);
  if (wasErased != e.erased) {
    LiveMembers& live = live_.at(owner);
    if (e.erased) {
      --live.count;
    } else {
      ++live.count;
    }
    // Back in its old place among the members, not at the end.
    live.stale = true;
  }
  Reindex(id);
}

void Drawing::Joined(SpaceId space, EntityId id) {
  LiveMembers& live = live_.at(space);
  ++live.count;
  if (!live.stale) live.ids.push_back(id);
}

EntityId Drawing::LiveMember(SpaceId space, std::size_t position) const {
  LiveMembers& live = live_.at(space);
  if (live.stale) {
    live.ids.clear();
    for (EntityId id : spaces_.at(space).members) {
      if (!entities_[id].erased) live.ids.push_back(id);
    }
    live.stale = false;
  }
  return live.ids.at(position);
}

std::optional<EntityId> Drawing::FindByHandle(Handle h) const {
  auto it = byHandle_.find(h);
  if (it == byHandle_.end() || entities_[it->second].erased) return std::nullopt;
  return it->second;
}

std::optional<Box> Drawing::Extents() const {
  RefreshIndex();
  return index_->Bounds();
}

std::vector<EntityId> Drawing::Query(const Box& box) const {
  RefreshIndex();
  return index_->Query(box);
}

}  // namespace kestrel::sim
