#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/host_objects.h"

namespace kestrel {

// What a task learns about locked layers once an edit was refused: hosts refuse to change or
// delete an entity on a locked layer, and the tasks then leave the line as it is. Nothing is
// asked until a refusal, so lines on unlocked layers cost no call; each layer is asked once.
class LockedLayers {
 public:
  explicit LockedLayers(HostDocument doc) : doc_(std::move(doc)) {}

  // Whether the layer is locked (by name, as the entity gives it).
  [[nodiscard]] bool Locked(const std::string& layer);
  // After a refused edit of the line: true when its layer is locked, the line then counted as
  // left. `copy`, when given, is a copy the task made of the line before the refusal; on a locked
  // layer the host will not delete it either, so the layer is unlocked for that delete and locked
  // again.
  [[nodiscard]] bool Refused(const HostLine& line, const HostEntity* copy = nullptr);
  [[nodiscard]] bool Refused(const std::string& layer, const HostEntity* copy = nullptr);

  [[nodiscard]] std::int32_t left() const noexcept { return left_; }
  void Left() noexcept { ++left_; }

 private:
  HostDocument doc_;
  std::map<std::string, bool> locked_;
  std::int32_t left_ = 0;
};

}  // namespace kestrel
