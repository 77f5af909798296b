#pragma once

// Owners for the COM run time's resources: each frees what it holds, so no reference, string,
// variant or array is leaked on any path out of a call.

#include <oaidl.h>
#include <oleauto.h>
#include <unknwn.h>

#include <string>
#include <string_view>
#include <utility>

namespace kestrel::com {

// A reference-counted interface pointer: one reference owned, released on destruction.
template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  // Takes over a reference the caller already owns (an out-parameter just filled).
  static com_ptr Adopt(T* p) noexcept {
    com_ptr r;
    r.p_ = p;
    return r;
  }
  // Shares a pointer the caller does not own: adds a reference.
  static com_ptr Share(T* p) noexcept {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }
  com_ptr(const com_ptr& other) noexcept : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  com_ptr& operator=(com_ptr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~com_ptr() { Reset(); }

  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For an out-parameter: releases what is held, then gives the slot to fill.
  [[nodiscard]] T** Put() noexcept {
    Reset();
    return &p_;
  }
  // Hands the reference to the caller (an out-parameter of ours).
  [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }

  [[nodiscard]] T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // The same object under another interface; empty when refused (hr says why).
  template <class U>
  [[nodiscard]] com_ptr<U> As(REFIID iid, HRESULT* hr = nullptr) const {
    com_ptr<U> r;
    const HRESULT result =
        p_ == nullptr ? E_POINTER : p_->QueryInterface(iid, reinterpret_cast<void**>(r.Put()));
    if (hr != nullptr) *hr = result;
    if (FAILED(result)) r.Reset();
    return r;
  }

 private:
  T* p_ = nullptr;
};

// A BSTR, freed with SysFreeString.
class unique_bstr {
 public:
  unique_bstr() = default;
  explicit unique_bstr(std::wstring_view text);
  static unique_bstr FromUtf8(std::string_view text);
  static unique_bstr Adopt(BSTR b) noexcept {
    unique_bstr r;
    r.b_ = b;
    return r;
  }
  unique_bstr(const unique_bstr&) = delete;
  unique_bstr& operator=(const unique_bstr&) = delete;
  unique_bstr(unique_bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  unique_bstr& operator=(unique_bstr&& other) noexcept {
    std::swap(b_, other.b_);
    return *this;
  }
  ~unique_bstr() { SysFreeString(b_); }

  [[nodiscard]] BSTR get() const noexcept { return b_; }
  [[nodiscard]] BSTR Detach() noexcept { return std::exchange(b_, nullptr); }
  [[nodiscard]] std::string ToUtf8() const;

 private:
  BSTR b_ = nullptr;
};

// The UTF-8 text of a BSTR (a null BSTR is the empty text).
[[nodiscard]] std::string Utf8FromBstr(BSTR b);

// A VARIANT, cleared with VariantClear.
class unique_variant {
 public:
  unique_variant() noexcept { VariantInit(&v_); }
  unique_variant(const unique_variant&) = delete;
  unique_variant& operator=(const unique_variant&) = delete;
  unique_variant(unique_variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  unique_variant& operator=(unique_variant&& other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  ~unique_variant() { VariantClear(&v_); }

  [[nodiscard]] VARIANT& get() noexcept { return v_; }
  [[nodiscard]] const VARIANT& get() const noexcept { return v_; }
  // Clears what is held and gives the VARIANT to fill (an out-parameter).
  [[nodiscard]] VARIANT* Put() noexcept {
    VariantClear(&v_);
    return &v_;
  }
  // Moves the value into a VARIANT the caller owns (an out-parameter of ours).
  void MoveTo(VARIANT* out) noexcept {
    *out = v_;
    VariantInit(&v_);
  }

 private:
  VARIANT v_;
};

// A SAFEARRAY, destroyed with SafeArrayDestroy.
class unique_safearray {
 public:
  unique_safearray() = default;
  static unique_safearray Adopt(SAFEARRAY* a) noexcept {
    unique_safearray r;
    r.a_ = a;
    return r;
  }
  unique_safearray(const unique_safearray&) = delete;
  unique_safearray& operator=(const unique_safearray&) = delete;
  unique_safearray(unique_safearray&& other) noexcept : a_(std::exchange(other.a_, nullptr)) {}
  unique_safearray& operator=(unique_safearray&& other) noexcept {
    std::swap(a_, other.a_);
    return *this;
  }
  ~unique_safearray() {
    if (a_ != nullptr) SafeArrayDestroy(a_);
  }

  [[nodiscard]] SAFEARRAY* get() const noexcept { return a_; }
  [[nodiscard]] SAFEARRAY* Detach() noexcept { return std::exchange(a_, nullptr); }

 private:
  SAFEARRAY* a_ = nullptr;
};

}  // namespace kestrel::com
