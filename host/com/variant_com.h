#pragma once

// Variant <-> VARIANT, for every kind the host exchanges: the COM adapter's two directions share
// this, and differ only in how automation objects cross (the bridge).

#include <oaidl.h>

#include <stdexcept>
#include <string>

#include "host/com/com_owners.h"
#include "host/dispatch.h"

namespace kestrel::com {

// How an automation object crosses between a DispatchPtr and an IDispatch.
class ObjectBridge {
 public:
  virtual ~ObjectBridge() = default;
  [[nodiscard]] virtual DispatchPtr FromCom(IDispatch* object) const = 0;  // object may be null
  [[nodiscard]] virtual com_ptr<IDispatch> ToCom(const DispatchPtr& object) const = 0;
};

// A client's: an IDispatch becomes a Dispatch over it (host/com/com_dispatch.h); only such a
// Dispatch can go back to COM.
[[nodiscard]] const ObjectBridge& ClientBridge();

// A value the other side cannot take or give: the caller names the member and the argument.
class ConversionError : public std::runtime_error {
 public:
  ConversionError(HostErrorCode code, const std::string& detail)
      : std::runtime_error(detail), code_(code) {}
  [[nodiscard]] HostErrorCode code() const noexcept { return code_; }

 private:
  HostErrorCode code_;
};

// An empty Variant is VT_EMPTY, the omitted-parameter marker VT_ERROR with DISP_E_PARAMNOTFOUND,
// an array a one-dimensional SAFEARRAY of its element type with its lower bound.
[[nodiscard]] unique_variant ToComVariant(const Variant& value, const ObjectBridge& bridge);
// VT_BYREF values are read through; VT_NULL reads as empty, VT_UNKNOWN as the object's
// IDispatch; other numeric types as a 32-bit integer or a double. Throws ConversionError.
[[nodiscard]] Variant FromComVariant(const VARIANT& value, const ObjectBridge& bridge);

// The object a Variant holds; null for the host's "Nothing" and for any other kind of value.
[[nodiscard]] DispatchPtr ObjectOrNothing(const Variant& value);

// Interface identifiers in the system's layout and back.
[[nodiscard]] GUID ToGuid(const Guid& id);
[[nodiscard]] Guid FromGuid(const GUID& id);

}  // namespace kestrel::com
