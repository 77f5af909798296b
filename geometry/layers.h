#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// A list of layer keys (name + tab), unsorted, duplicates allowed; IndexOf compares without
// regard to letter case under the user's locale.
class LayerList {
 public:
  explicit LayerList(Services& services) : services_(services) {}
  void Clear() { entries_.clear(); }
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  [[nodiscard]] int IndexOf(std::string_view key) const;
  [[nodiscard]] int Count() const noexcept { return static_cast<int>(entries_.size()); }
  [[nodiscard]] const std::vector<std::string>& entries() const noexcept { return entries_; }

 private:
  Services& services_;
  std::vector<std::string> entries_;
};

int ListHiddenLayers(const HostDocument& doc, LayerList& list);
// The same, letting a failure out: a list cut short would make hidden geometry count as visible.
void ListHiddenLayersOrThrow(const HostDocument& doc, LayerList& list);
void ListVisibleLayers(const HostDocument& doc, LayerList& list);

}  // namespace kestrel
