#pragma once

// An R-tree over the bounds of model-space entities, so that selections are queries, not scans.

#include <memory>
#include <optional>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::sim {

class SpatialIndex {
 public:
  SpatialIndex();
  ~SpatialIndex();
  SpatialIndex(const SpatialIndex&) = delete;
  SpatialIndex& operator=(const SpatialIndex&) = delete;

  // Puts the entity in at these bounds, moving it if it was in; none (or bounds that are not
  // finite) takes it out.
  void Set(EntityId id, std::optional<Box> bounds);
  void Remove(EntityId id) { Set(id, std::nullopt); }
  // Ids whose bounds meet the box, in increasing order.
  [[nodiscard]] std::vector<EntityId> Query(const Box& box) const;
  // The bounds of everything in the index; none when it is empty.
  [[nodiscard]] std::optional<Box> Bounds() const;
  [[nodiscard]] std::size_t size() const noexcept;

  // Set when a block definition changed: the references' bounds must be measured again.
  bool referencesStale = false;

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
  std::vector<std::optional<Box>> boxes_;  // by entity id: what the tree holds
};

}  // namespace kestrel::sim
