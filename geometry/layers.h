#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host_objects.h"
#include "platform/services.h"

namespace kestrel {

// A list of layer keys (name + tab), unsorted, duplicates allowed; IndexOf and Contains compare
// without regard to letter case under the user's locale.
class LayerList {
 public:
  explicit LayerList(Services& services) : services_(services) {}
  void Clear() { entries_.clear(); }
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  [[nodiscard]] int IndexOf(std::string_view key) const;
  // Whether a layer is listed, by its name as the drawing gives it: the tab is added here.
  [[nodiscard]] bool Contains(std::string_view name) const;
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

// The on and frozen flags of the layers a task meets, each layer asked once, by name, so that a
// task costs the same however many layers the drawing holds. Names match without regard to
// letter case, as the layer lists match them. When the collection refuses a name, every answer
// from then on comes from one walk over the whole collection, as the lists would give it.
class LayerStates {
 public:
  explicit LayerStates(Services& services) : services_(services) {}
  // Off or frozen. A layer the drawing lacks is not hidden (it is on no hidden-layer list).
  [[nodiscard]] bool Hidden(const HostDocument& doc, const std::string& name);
  // On and not frozen. A layer the drawing lacks is not shown (it is on no visible-layer list).
  [[nodiscard]] bool Shown(const HostDocument& doc, const std::string& name);

 private:
  struct State {
    std::string name;
    bool hidden = false;
  };
  // The layer's state, or nothing for a layer the drawing lacks.
  std::optional<bool> HiddenFlag(const HostDocument& doc, const std::string& name);
  [[nodiscard]] const State* Known(const std::vector<State>& states, std::string_view name) const;
  void Walk(const HostLayers& layers);

  Services& services_;
  std::optional<HostLayers> layers_;
  std::unordered_map<std::string, std::optional<bool>> asked_;  // by the name as asked
  std::vector<State> seen_;                                     // layers found, as named
  std::optional<std::vector<State>> walked_;                    // the whole collection
};

}  // namespace kestrel
