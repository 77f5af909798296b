#include "sim/model/spatial_index.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <cmath>
#include <iterator>
#include <utility>

namespace kestrel::sim {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Value = std::pair<BBox, EntityId>;

BBox ToB(const Box& b) { return {{b.min.x, b.min.y}, {b.max.x, b.max.y}}; }

bool Finite(const Box& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y) && b.min.x <= b.max.x && b.min.y <= b.max.y;
}

}  // namespace

struct SpatialIndex::Tree {
  bgi::rtree<Value, bgi::rstar<16>> rtree;
};

SpatialIndex::SpatialIndex() : tree_(std::make_unique<Tree>()) {}
SpatialIndex::~SpatialIndex() = default;

void SpatialIndex::Set(EntityId id, std::optional<Box> bounds) {
  if (bounds && !Finite(*bounds)) bounds.reset();
  if (id >= boxes_.size()) {
    if (!bounds) return;
    boxes_.resize(static_cast<std::size_t>(id) + 1);
  }
  std::optional<Box>& held = boxes_[id];
  if (held) tree_->rtree.remove(Value{ToB(*held), id});
  held = bounds;
  if (held) tree_->rtree.insert(Value{ToB(*held), id});
}

std::vector<EntityId> SpatialIndex::Query(const Box& box) const {
  std::vector<EntityId> ids;
  tree_->rtree.query(
      bgi::intersects(ToB(box)),
      boost::make_function_output_iterator([&](const Value& v) { ids.push_back(v.second); }));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<Box> SpatialIndex::Bounds() const {
  if (tree_->rtree.empty()) return std::nullopt;
  const BBox b = tree_->rtree.bounds();
  return Box{{bg::get<bg::min_corner, 0>(b), bg::get<bg::min_corner, 1>(b)},
             {bg::get<bg::max_corner, 0>(b), bg::get<bg::max_corner, 1>(b)}};
}

std::size_t SpatialIndex::size() const noexcept { return tree_->rtree.size(); }

}  // namespace kestrel::sim
