#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/host_error.h"

namespace kestrel {

class Dispatch;  // host/dispatch.h: one automation object of the host
using DispatchPtr = std::shared_ptr<Dispatch>;

// The kinds of value a Variant holds, numbered as the automation run time numbers them.
enum class VarType : std::uint16_t {
  kEmpty = 0,
  kInt16 = 2,
  kInt32 = 3,
  kDouble = 5,
  kText = 8,
  kDispatch = 9,
  kMissing = 10,  // the "omitted optional parameter" marker
  kBool = 11,
  kVariant = 12,  // element type of an array whose elements are Variants of any kind
  kArray = 0x2000,
};

class Variant;

// A one-dimensional array with a lower bound and an element type; its elements are Variants.
struct VariantArray {
  VarType elementType = VarType::kVariant;
  std::int32_t lowerBound = 0;
  std::vector<Variant> elements;

  // Defined after Variant: the vector's size needs the complete element type.
  [[nodiscard]] std::int32_t upperBound() const noexcept;
};

// A value as the host exchanges it. Copies are deep, as the run time's variant copy is.
class Variant {
 public:
  struct Missing {};
  struct Bool16 {
    bool value;
  };

  Variant() = default;
  Variant(Missing) : value_(Missing{}) {}
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(Bool16{v}) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(DispatchPtr v) : value_(std::move(v)) {}
  Variant(VariantArray v);

  Variant(const Variant& other);
  // A moved-from Variant is empty, so it can still be copied, compared and converted. Out of
  // line: inlined, the standard variant's move trips a false uninitialised-use warning in some
  // compilers.
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() = default;

  [[nodiscard]] static Variant MissingParam() { return Variant(Missing{}); }

  // kArray for arrays (the element type is Array().elementType).
  [[nodiscard]] VarType type() const noexcept;
  [[nodiscard]] bool IsEmpty() const noexcept { return value_.index() == 0; }
  [[nodiscard]] bool IsMissing() const noexcept;
  [[nodiscard]] bool IsArray() const noexcept;
  [[nodiscard]] bool IsDispatch() const noexcept;
  [[nodiscard]] bool IsText() const noexcept;
  [[nodiscard]] bool IsNumber() const noexcept;  // 16- or 32-bit integer, double or boolean

  // Automation conversions. A number converts to double and text; a text that reads as a
  // number converts to double; anything else raises HostError(kTypeMismatch).
  [[nodiscard]] double ToDouble() const;
  [[nodiscard]] std::int32_t ToInt32() const;  // doubles round half to even, as the run time does
  [[nodiscard]] std::int16_t ToInt16() const;
  [[nodiscard]] bool ToBool() const;             // non-zero is true
  [[nodiscard]] std::string ToText() const;      // numbers in the general number format, '.'
  [[nodiscard]] DispatchPtr ToDispatch() const;  // an empty or other value is a type mismatch

  // Array access. Outside the bounds: HostError(kBadIndex); not an array: kTypeMismatch.
  [[nodiscard]] const VariantArray& Array() const;
  [[nodiscard]] VariantArray& Array();
  [[nodiscard]] std::int32_t LowerBound() const { return Array().lowerBound; }
  [[nodiscard]] std::int32_t UpperBound() const { return Array().upperBound(); }
  [[nodiscard]] const Variant& At(std::int32_t index) const;
  [[nodiscard]] Variant& At(std::int32_t index);
  // Shorthand for At(index).ToDouble(), the hot path of point arithmetic.
  [[nodiscard]] double DoubleAt(std::int32_t index) const { return At(index).ToDouble(); }

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  using Value = std::variant<std::monostate, Missing, std::int16_t, std::int32_t, double, Bool16,
                             std::string, DispatchPtr, std::unique_ptr<VariantArray>>;
  Value value_;
};

inline std::int32_t VariantArray::upperBound() const noexcept {
  return lowerBound + static_cast<std::int32_t>(elements.size()) - 1;
}

// A new array of the given element type and lower bound.
[[nodiscard]] Variant MakeArray(VarType elementType, std::int32_t lowerBound,
                                std::vector<Variant> elements);
// A Point3: bounds 0..2, element type double.
[[nodiscard]] Variant MakePoint3(double x, double y, double z);
// A CoordList: bounds 0..n-1, element type double.
[[nodiscard]] Variant MakeCoordList(std::initializer_list<double> values);
[[nodiscard]] Variant MakeCoordList(std::span<const double> values);
// The doubles of a numeric array, from the lower to the upper bound.
[[nodiscard]] std::vector<double> ToDoubles(const Variant& array);

}  // namespace kestrel
