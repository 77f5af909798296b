#include "geometry/layers.h"

#include <exception>
#include <utility>

#include "platform/text.h"

namespace kestrel {

namespace {
constexpr char kKeyEnd = '\t';  // every key ends in a tab, stored and looked up alike
}  // namespace

int LayerList::IndexOf(std::string_view key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (services_.CompareTextIgnoreCase(entries_[i], key) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool LayerList::Contains(std::string_view name) const {
  std::string key(name);
  key += kKeyEnd;
  return IndexOf(key) >= 0;
}

void ListHiddenLayersOrThrow(const HostDocument& doc, LayerList& list) {
  list.Clear();
  const HostLayers layers = doc.Layers();
  const std::int32_t n = layers.Count();
  for (std::int32_t i = 0; i < n; ++i) {
    const HostLayer layer = layers.Item(i);
    // Frozen is asked only of a layer that is on.
    if (!layer.LayerOn() || layer.Freeze()) list.Add(layer.Name() + kKeyEnd);
  }
}

int ListHiddenLayers(const HostDocument& doc, LayerList& list) {
  try {
    ListHiddenLayersOrThrow(doc, list);
  } catch (const std::exception&) {
    // What was listed before the failure still counts.
  }
  return list.Count();
}

const LayerStates::State* LayerStates::Known(const std::vector<State>& states,
                                             std::string_view name) const {
  for (const State& s : states) {
    if (services_.CompareTextIgnoreCase(s.name, name) == 0) return &s;
  }
  return nullptr;
}

// Frozen is asked only of a layer that is on, as the hidden-layer list asks it.
void LayerStates::Walk(const HostLayers& layers) {
  std::vector<State> all;
  const std::int32_t n = layers.Count();
  for (std::int32_t i = 0; i < n; ++i) {
    const HostLayer layer = layers.Item(i);
    const bool hidden = !layer.LayerOn() || layer.Freeze();
    all.push_back({layer.Name(), hidden});
  }
  walked_ = std::move(all);
}

std::optional<bool> LayerStates::HiddenFlag(const HostDocument& doc, const std::string& name) {
  if (const auto it = asked_.find(name); it != asked_.end()) return it->second;
  std::optional<bool> flag;
  if (walked_) {
    if (const State* w = Known(*walked_, name)) flag = w->hidden;
  } else if (const State* known = Known(seen_, name)) {
    flag = known->hidden;
  } else {
    if (!layers_) layers_ = doc.Layers();
    std::optional<HostLayer> layer;
    try {
      layer = layers_->Item(name);
    } catch (const HostError&) {
      // Not a layer of the drawing, or a refusal: the walk tells which, as the lists would.
    }
    if (layer) {
      flag = !layer->LayerOn() || layer->Freeze();
      seen_.push_back({name, *flag});
    } else {
      Walk(*layers_);
      if (const State* w = Known(*walked_, name)) flag = w->hidden;
    }
  }
  asked_.emplace(name, flag);
  return flag;
}

bool LayerStates::Hidden(const HostDocument& doc, const std::string& name) {
  return HiddenFlag(doc, name).value_or(false);
}

bool LayerStates::Shown(const HostDocument& doc, const std::string& name) {
  const std::optional<bool> hidden = HiddenFlag(doc, name);
  return hidden && !*hidden;
}

void ListVisibleLayers(const HostDocument& doc, LayerList& list) {
  list.Clear();
  const HostLayers layers = doc.Layers();
  const std::int32_t n = layers.Count();
  for (std::int32_t i = 0; i < n; ++i) {
    const HostLayer layer = layers.Item(i);
    if (layer.Freeze()) continue;
    if (layer.LayerOn()) list.Add(AsciiUpperCase(layer.Name()) + kKeyEnd);
  }
}

}  // namespace kestrel
