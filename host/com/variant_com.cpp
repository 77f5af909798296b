/*
 * Converts values both ways between Variant and COM's VARIANT, and GUIDs between bytes and struct.
 * ToComVariant and FromComVariant choose by the type tag and, for arrays, call ArrayToCom and
 * ArrayFromCom, which call them back for each element. Objects pass through the ObjectBridge
 * handed down through every level; the one defined here wraps and unwraps the host's own objects.
 * A kind with no counterpart ends in a ConversionError, and the owners free whatever was half
 * built.
 */
#include "host/com/variant_com.h"

#include <cstdint>
#include <vector>

#include "host/com/com_dispatch.h"

namespace kestrel::com {

namespace {

[[noreturn]] void Mismatch(const std::string& detail) {
  throw ConversionError(HostErrorCode::kTypeMismatch, detail);
}

// The failing HRESULT becomes the error's code unchanged, so callers can still tell COM's failures
// apart.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw ConversionError(static_cast<HostErrorCode>(hr), what);
}

// The element types a SAFEARRAY of ours may have; anything else is refused.
VARTYPE ElementVarType(VarType t) {
  switch (t) {
    case VarType::kInt16:
    case VarType::kInt32:
    case VarType::kDouble:
    case VarType::kText:
    case VarType::kDispatch:
    case VarType::kBool:
    case VarType::kVariant:
      return static_cast<VARTYPE>(t);
    default:
      Mismatch("an array of element type " + std::to_string(static_cast<int>(t)));
  }
}

// Where SafeArrayPutElement and SafeArrayGetElement take an element of a plain VARIANT's kind:
// strings and interfaces by their pointer, everything else by the address of the value.
void* ElementSlot(VARIANT& v, bool forPut) {
  // byref shares the union's storage with bstrVal, pdispVal and punkVal, so reading it yields the
  // pointer itself. A get needs the slot's address instead, because the pointer is written there.
  if (forPut && (v.vt == VT_BSTR || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)) return v.byref;
  return &v.llVal;  // the union's members all start here
}

unique_variant ArrayToCom(const VariantArray& array, const ObjectBridge& bridge) {
  const VARTYPE vt = ElementVarType(array.elementType);
  auto sa = unique_safearray::Adopt(
      SafeArrayCreateVector(vt, array.lowerBound, static_cast<ULONG>(array.elements.size())));
  if (!sa.get()) throw ConversionError(HostErrorCode::kFailed, "out of memory for an array");
  for (std::size_t i = 0; i < array.elements.size(); ++i) {
    unique_variant element = ToComVariant(array.elements[i], bridge);
    // Converts in place: an Int16 5 in an array of doubles becomes VT_R8 5.0. An array of VARIANTs
    // takes each element with its own type.
    if (vt != VT_VARIANT && element.get().vt != vt) {
      if (FAILED(VariantChangeType(&element.get(), &element.get(), 0, vt))) {
        Mismatch("array element " + std::to_string(i) + " is not of the array's type");
      }
    }
    // COM indexes start at the array's lower bound: with a bound of 1, element 0 goes to index 1.
    LONG index = array.lowerBound + static_cast<LONG>(i);
    void* slot = vt == VT_VARIANT ? &element.get() : ElementSlot(element.get(), true);
    // SafeArrayPutElement stores its own copy of a string or its own reference to an object, so
    // element still frees what it holds.
    Check(SafeArrayPutElement(sa.get(), &index, slot), "array element");
  }
  unique_variant out;
  out.get().vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  // The VARIANT now owns the array and destroys it when cleared; without the Detach it would be
  // destroyed twice.
  out.get().parray = sa.Detach();
  return out;
}

Variant ArrayFromCom(VARTYPE vt, SAFEARRAY* sa, const ObjectBridge& bridge) {
  VariantArray array;
  // With no descriptor to ask, the element type comes from the VARIANT's tag, and the result is an
  // empty array.
  if (sa == nullptr) {
    array.elementType = static_cast<VarType>(vt & VT_TYPEMASK);
    return Variant(std::move(array));
  }
  if (SafeArrayGetDim(sa) != 1) Mismatch("an array of more than one dimension");
  VARTYPE elementVt = VT_EMPTY;
  Check(SafeArrayGetVartype(sa, &elementVt), "array element type");
  LONG lower = 0;
  LONG upper = -1;
  Check(SafeArrayGetLBound(sa, 1, &lower), "array bounds");
  Check(SafeArrayGetUBound(sa, 1, &upper), "array bounds");
  array.lowerBound = lower;
  switch (elementVt) {
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_BOOL:
    case VT_VARIANT:
      array.elementType = static_cast<VarType>(elementVt);
      break;
    default:
      // Other element types read as Variants of their values.
      array.elementType = VarType::kVariant;
  }
  // Both bounds are inclusive: 1 to 3 makes three elements. An empty array has its upper bound one
  // below the lower, giving a count of 0 and no pass through the loop.
  array.elements.reserve(static_cast<std::size_t>(upper - lower + 1));
  for (LONG i = lower; i <= upper; ++i) {
    unique_variant element;
    if (elementVt == VT_VARIANT) {
      Check(SafeArrayGetElement(sa, &i, &element.get()), "array element");
    } else {
      Check(SafeArrayGetElement(sa, &i, ElementSlot(element.get(), false)), "array element");
      // Tagged only after the get succeeded: until then the VARIANT counts as empty, so a throw
      // frees nothing. Once tagged, its destructor frees the string or reference the get handed
      // out.
      element.get().vt = elementVt;
    }
    array.elements.push_back(FromComVariant(element.get(), bridge));
  }
  return Variant(std::move(array));
}

// Numbers of the kinds the tool does not use itself: a 32-bit integer where it fits, else double.
Variant OtherNumber(const VARIANT& value) {
  unique_variant converted;
  const VARTYPE vt = value.vt;
  const bool integral = vt == VT_I1 || vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 ||
                        vt == VT_I8 || vt == VT_UI8 || vt == VT_INT || vt == VT_UINT;
  // A VT_UI4 of 7 becomes an Int32, while 3000000000 overflows VT_I4 and falls through to double.
  // Fractional kinds such as VT_R4 skip this step, since VT_I4 would round 2.5.
  if (integral &&
      SUCCEEDED(VariantChangeType(&converted.get(), const_cast<VARIANT*>(&value), 0, VT_I4))) {
    return Variant(static_cast<std::int32_t>(converted.get().lVal));
  }
  if (SUCCEEDED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(&value), 0, VT_R8))) {
    return Variant(converted.get().dblVal);
  }
  Mismatch("a value of type " + std::to_string(vt));
}

class Client final : public ObjectBridge {
 public:
  DispatchPtr FromCom(IDispatch* object) const override {
    return object == nullptr ? DispatchPtr() : WrapDispatch(object);
  }
  com_ptr<IDispatch> ToCom(const DispatchPtr& object) const override {
    if (object == nullptr) return {};
    IDispatch* p = ComObjectOf(*object);
    if (p == nullptr) Mismatch("an object that is not the host's");
    // ToComVariant detaches this added reference into the VARIANT, whose clearing releases it; the
    // Dispatch's own is untouched.
    return com_ptr<IDispatch>::Share(p);
  }
};

}  // namespace

DispatchPtr ObjectOrNothing(const Variant& value) {
  try {
    return value.ToDispatch();
  } catch (const HostError&) {
    return nullptr;  // the host's "Nothing", or not an object at all
  }
}

const ObjectBridge& ClientBridge() {
  static const Client client;
  return client;
}

unique_variant ToComVariant(const Variant& value, const ObjectBridge& bridge) {
  unique_variant out;
  VARIANT& v = out.get();
  switch (value.type()) {
    case VarType::kEmpty:
      break;
    case VarType::kMissing:
      v.vt = VT_ERROR;
      // Automation's mark for an omitted optional argument; FromComVariant turns it back into a
      // missing parameter.
      v.scode = DISP_E_PARAMNOTFOUND;
      break;
    case VarType::kInt16:
      v.vt = VT_I2;
      v.iVal = value.ToInt16();
      break;
    case VarType::kInt32:
      v.vt = VT_I4;
      v.lVal = value.ToInt32();
      break;
    case VarType::kDouble:
      v.vt = VT_R8;
      v.dblVal = value.ToDouble();
      break;
    case VarType::kBool:
      v.vt = VT_BOOL;
      // VARIANT_TRUE is -1, all bits set, not 1.
      v.boolVal = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VarType::kText:
      // The string is made before the tag is set: if that throws, out is still VT_EMPTY and its
      // clearing touches no pointer. The object case below keeps the same order.
      v.bstrVal = unique_bstr::FromUtf8(value.ToText()).Detach();
      v.vt = VT_BSTR;
      break;
    case VarType::kDispatch:
      // A value without an object travels as VT_DISPATCH with a null pointer, not as VT_EMPTY.
      v.pdispVal = bridge.ToCom(ObjectOrNothing(value)).Detach();
      v.vt = VT_DISPATCH;
      break;
    case VarType::kArray:
      return ArrayToCom(value.Array(), bridge);
    default:
      Mismatch("a value of kind " + std::to_string(static_cast<int>(value.type())));
  }
  return out;
}

Variant FromComVariant(const VARIANT& value, const ObjectBridge& bridge) {
  // Flags are handled before the switch, whose cases match only plain types.
  if ((value.vt & VT_BYREF) != 0) {
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
      if (value.pvarVal == nullptr) Mismatch("a null reference");
      return FromComVariant(*value.pvarVal, bridge);
    }
    unique_variant direct;
    // VariantCopyInd makes a dereferenced copy, which direct frees after the conversion.
    Check(VariantCopyInd(&direct.get(), const_cast<VARIANT*>(&value)), "a reference");
    return FromComVariant(direct.get(), bridge);
  }
  if ((value.vt & VT_ARRAY) != 0) {
    return ArrayFromCom(static_cast<VARTYPE>(value.vt & VT_TYPEMASK), value.parray, bridge);
  }
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return Variant();
    case VT_ERROR:
      if (value.scode == DISP_E_PARAMNOTFOUND) return Variant::MissingParam();
      Mismatch("an error value");
    case VT_I2:
      return Variant(static_cast<std::int16_t>(value.iVal));
    case VT_I4:
      return Variant(static_cast<std::int32_t>(value.lVal));
    case VT_R8:
      return Variant(value.dblVal);
    case VT_BOOL:
      return Variant(value.boolVal != VARIANT_FALSE);
    case VT_BSTR:
      return Variant(Utf8FromBstr(value.bstrVal));
    case VT_DISPATCH:
      return Variant(bridge.FromCom(value.pdispVal));
    case VT_UNKNOWN: {
      if (value.punkVal == nullptr) return Variant(DispatchPtr());
      // The borrowed pointer gets a reference for the length of the query; object then holds the
      // IDispatch until the bridge has taken it.
      const auto object = com_ptr<IUnknown>::Share(value.punkVal).As<IDispatch>(IID_IDispatch);
      if (!object) Mismatch("an object without automation");
      return Variant(bridge.FromCom(object.get()));
    }
    default:
      return OtherNumber(value);
  }
}

GUID ToGuid(const Guid& id) {
  // The bytes are in the order a GUID is written, highest first, whatever the machine's byte
  // order: 00 02 04 00 gives Data1 0x00020400. Data4 is a byte array already and is copied as it
  // stands.
  const auto& b = id.bytes;
  GUID g{};
  g.Data1 = (static_cast<unsigned long>(b[0]) << 24) | (static_cast<unsigned long>(b[1]) << 16) |
            (static_cast<unsigned long>(b[2]) << 8) | b[3];
  g.Data2 = static_cast<unsigned short>((b[4] << 8) | b[5]);
  g.Data3 = static_cast<unsigned short>((b[6] << 8) | b[7]);
  for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

Guid FromGuid(const GUID& g) {
  Guid id;
  auto& b = id.bytes;
  // The exact inverse of ToGuid: the shifts run 24, 16, 8, 0, so 0x00020400 gives back 00 02 04
  // 00.
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (24 - 8 * i));
  b[4] = static_cast<std::uint8_t>(g.Data2 >> 8);
  b[5] = static_cast<std::uint8_t>(g.Data2);
  b[6] = static_cast<std::uint8_t>(g.Data3 >> 8);
  b[7] = static_cast<std::uint8_t>(g.Data3);
  for (std::size_t i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return id;
}

}  // namespace kestrel::com
