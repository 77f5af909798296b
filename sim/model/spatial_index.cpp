#include "sim/model/spatial_index.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <iterator>

namespace kestrel::sim {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Value = std::pair<BBox, EntityId>;
using RTree = bgi::rtree<Value, bgi::rstar<16>>;

BBox ToB(const Box& b) { return {{b.min.x, b.min.y}, {b.max.x, b.max.y}}; }

}  // namespace

struct SpatialIndex::Tree {
  RTree rtree;
};

SpatialIndex::SpatialIndex() : tree_(std::make_unique<Tree>()) {}
SpatialIndex::~SpatialIndex() = default;

void SpatialIndex::Pack(std::vector<std::pair<Box, EntityId>> values) {
  std::vector<Value> packed;
  packed.reserve(values.size());
  for (const auto& [box, id] : values) packed.emplace_back(ToB(box), id);
  values = {};
  tree_->rtree = RTree(packed.begin(), packed.end());  // the packing constructor
}

void SpatialIndex::Insert(EntityId id, const Box& bounds) {
  tree_->rtree.insert(Value{ToB(bounds), id});
}

void SpatialIndex::Remove(EntityId id, const Box& bounds) {
  tree_->rtree.remove(Value{ToB(bounds), id});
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
