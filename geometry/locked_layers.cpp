#include "geometry/locked_layers.h"

#include <exception>

namespace kestrel {

namespace {

// Asked a second time when the host refuses: a copy left behind on a locked layer would stay
// there for good, so each step of taking it away gets a second chance.
template <class F>
auto Twice(F f) {
  try {
    return f();
  } catch (const HostError&) {
  }
  return f();
}

}  // namespace

bool LockedLayers::Locked(const std::string& layer) {
  if (const auto it = locked_.find(layer); it != locked_.end()) return it->second;
  const bool locked = Twice([&] { return doc_.Layers().Item(layer).Lock(); });
  locked_.emplace(layer, locked);
  return locked;
}

bool LockedLayers::Refused(const HostLine& line, const HostEntity* copy) {
  return Refused(Twice([&] { return line.Layer(); }), copy);
}

bool LockedLayers::Refused(const std::string& layer, const HostEntity* copy) {
  if (!Locked(layer)) return false;
  if (copy != nullptr) {
    const HostLayer l = Twice([&] { return doc_.Layers().Item(layer); });
    Twice([&] { l.SetLock(false); });
    std::exception_ptr failure;
    try {
      Twice([&] { copy->Delete(); });
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    Twice([&] { l.SetLock(true); });
    if (failure) std::rethrow_exception(failure);
  }
  ++left_;
  return true;
}

}  // namespace kestrel
