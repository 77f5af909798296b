/*
 * Keeps entity bounds in a Boost R-tree and answers which ids meet a box. Pack builds the whole
 * tree at once, Insert and Remove then change single entries, and Query and Bounds read the
 * result. An entry is a box and id pair, so a caller has to remember the bounds it inserted in
 * order to remove them.
 */
#include "sim/model/spatial_index.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/register/box.hpp>
#include <boost/geometry/geometries/register/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <iterator>

// The drawing's own points and boxes are what the tree holds, so that packing a loaded
// drawing copies nothing more.
BOOST_GEOMETRY_REGISTER_POINT_2D(kestrel::Vec2, double, cs::cartesian, x, y)
BOOST_GEOMETRY_REGISTER_BOX(kestrel::sim::Box, kestrel::Vec2, min, max)

namespace kestrel::sim {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Value = std::pair<Box, EntityId>;
using RTree = bgi::rtree<Value, bgi::rstar<16>>;

}  // namespace

struct SpatialIndex::Tree {
  RTree rtree;
};

SpatialIndex::SpatialIndex() : tree_(std::make_unique<Tree>()) {}
// Defined here, where Tree is complete, as unique_ptr needs that to delete it.
SpatialIndex::~SpatialIndex() = default;

void SpatialIndex::Pack(std::vector<std::pair<Box, EntityId>> values) {
  tree_->rtree = RTree(values.begin(), values.end());  // the packing constructor
}

void SpatialIndex::Insert(EntityId id, const Box& bounds) {
  tree_->rtree.insert(Value{bounds, id});
}

void SpatialIndex::Remove(EntityId id, const Box& bounds) {
  // Box and id must both match. With other bounds nothing is removed and the caller isn't told, so
  // an entity has to be removed with its old bounds before it is inserted with new ones.
  tree_->rtree.remove(Value{bounds, id});
}

std::vector<EntityId> SpatialIndex::Query(const Box& box) const {
  std::vector<EntityId> ids;
  tree_->rtree.query(bgi::intersects(box), boost::make_function_output_iterator(
                                               [&](const Value& v) { ids.push_back(v.second); }));
  // The tree yields matches in an order that depends on its layout.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<Box> SpatialIndex::Bounds() const {
  // An empty tree has no meaningful box to report.
  if (tree_->rtree.empty()) return std::nullopt;
  const auto b = tree_->rtree.bounds();
  return Box{{bg::get<bg::min_corner, 0>(b), bg::get<bg::min_corner, 1>(b)},
             {bg::get<bg::max_corner, 0>(b), bg::get<bg::max_corner, 1>(b)}};
}

std::size_t SpatialIndex::size() const noexcept { return tree_->rtree.size(); }

}  // namespace kestrel::sim
