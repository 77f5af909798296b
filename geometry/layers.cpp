#include "geometry/layers.h"

#include <exception>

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
