#pragma once

// An R-tree over the bounds of model-space entities, so that selections are queries, not scans.
// Built packed from everything at once when a drawing is loaded; entities added, changed or
// erased after that go in and out one at a time.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::sim {

class SpatialIndex {
 public:
  SpatialIndex();
  ~SpatialIndex();
  SpatialIndex(const SpatialIndex&) = delete;
  SpatialIndex& operator=(const SpatialIndex&) = delete;

  // Replaces what the index holds with these, packed.
  void Pack(std::vector<std::pair<Box, EntityId>> values);
  void Insert(EntityId id, const Box& bounds);
  // Takes out the entity put in at exactly these bounds.
  void Remove(EntityId id, const Box& bounds);
  // Ids whose bounds meet the box, in increasing order.
  [[nodiscard]] std::vector<EntityId> Query(const Box& box) const;
  // The bounds of everything in the index; none when it is empty.
  [[nodiscard]] std::optional<Box> Bounds() const;
  [[nodiscard]] std::size_t size() const noexcept;

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
};

}  // namespace kestrel::sim
