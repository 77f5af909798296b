#pragma once

// The IUnknown part of a COM object of ours: the casts to IUnknown and to its one interface, and
// the reference count.

#include <unknwn.h>

#include <atomic>

namespace kestrel::com {

enum class ComLifetime {
  kDeletedAtLastRelease,  // made with new; the last Release deletes it
  kOwnedElsewhere,        // lives as long as its owner; COM's references only keep count
};

// Self is the object's own class (the last Release deletes a Self), Interface the COM interface
// it implements with iid as its identifier. The object starts with one reference, its maker's.
// A class that answers more casts overrides QueryInterface and asks this one first.
template <class Self, class Interface, const IID& iid,
          ComLifetime lifetime = ComLifetime::kDeletedAtLastRelease>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (asked != IID_IUnknown && asked != iid) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --references_;
    if constexpr (lifetime == ComLifetime::kDeletedAtLastRelease) {
      if (n == 0) delete static_cast<Self*>(this);
    }
    return n;
  }
  // A new reference unless the last one is already gone (the object is on its way out).
  bool AddRefIfAlive() noexcept {
    ULONG n = references_.load();
    while (n != 0) {
      if (references_.compare_exchange_weak(n, n + 1)) return true;
    }
    return false;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace kestrel::com
