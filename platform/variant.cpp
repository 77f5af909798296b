#include "platform/variant.h"

#include <cmath>
#include <limits>

#include "platform/number_format.h"

namespace kestrel {

namespace {

// Being noreturn, this can end a switch branch in a function that must return a value.
[[noreturn]] void Mismatch(const char* what) {
  throw HostError(HostErrorCode::kTypeMismatch, what, "type mismatch");
}

// Round half to even, as the run time converts doubles to integers.
template <class Int>
Int RoundToInt(double v, const char* what) {
  // NaN would pass both range tests below, as comparisons with it are false, and casting it to an
  // integer is undefined.
  if (!std::isfinite(v)) Mismatch(what);
  const double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
  // The rounded value is tested, not the original: for 16 bits, 32767.4 becomes 32767 and fits,
  // while 32767.5 becomes 32768 and overflows.
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max())) {
    throw HostError(HostErrorCode::kTypeMismatch, what, "overflow");
  }
  return static_cast<Int>(r);
}

}  // namespace

// The base class is initialised first, so member is still intact when the message is built and is
// moved from only afterwards.
HostError::HostError(HostErrorCode code, std::string member, const std::string& detail,
                     int argIndex)
    : std::runtime_error(member + (detail.empty() ? std::string() : ": " + detail)),
      code_(code),
      member_(std::move(member)),
      detail_(detail),
      argIndex_(argIndex) {}

Variant::Variant(VariantArray v) : value_(std::make_unique<VariantArray>(std::move(v))) {}

// An array is owned through a unique_ptr, so a copy gets a new array with its own copied elements,
// nested arrays included.
Variant::Variant(const Variant& other) {
  if (const auto* arr = std::get_if<std::unique_ptr<VariantArray>>(&other.value_)) {
    value_ = std::make_unique<VariantArray>(**arr);
  } else {
    std::visit(
        [this](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // The lambda is compiled for every alternative, and a unique_ptr cannot be copied, so
          // the assignment has to be left out for arrays.
          if constexpr (!std::is_same_v<T, std::unique_ptr<VariantArray>>) value_ = v;
        },
        other.value_);
  }
}

Variant::Variant(Variant&& other) noexcept : value_(std::move(other.value_)) {
  // A moved-from array alternative would keep a null pointer, which Array() and the copy
  // constructor dereference; resetting the source makes it an ordinary empty variant.
  other.value_.emplace<std::monostate>();
}

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test, moving a variant onto itself would empty it.
  if (this != &other) {
    value_ = std::move(other.value_);
    other.value_.emplace<std::monostate>();
  }
  return *this;
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is finished before the old value is released, so a throwing copy leaves this
    // variant unchanged, and the source may be an element of this variant's own array.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The case numbers are positions in value_'s list of alternatives. Reordering that list means
// changing this switch, the conversions below and IsNumber together.
VarType Variant::type() const noexcept {
  switch (value_.index()) {
    case 0:
      return VarType::kEmpty;
    case 1:
      return VarType::kMissing;
    case 2:
      return VarType::kInt16;
    case 3:
      return VarType::kInt32;
    case 4:
      return VarType::kDouble;
    case 5:
      return VarType::kBool;
    case 6:
      return VarType::kText;
    case 7:
      return VarType::kDispatch;
    default:
      return VarType::kArray;
  }
}

bool Variant::IsMissing() const noexcept { return std::holds_alternative<Missing>(value_); }
bool Variant::IsArray() const noexcept {
  return std::holds_alternative<std::unique_ptr<VariantArray>>(value_);
}
// A null dispatch pointer answers false here, although type() still reports kDispatch.
bool Variant::IsDispatch() const noexcept {
  const auto* d = std::get_if<DispatchPtr>(&value_);
  return d != nullptr && *d != nullptr;
}
bool Variant::IsText() const noexcept { return std::holds_alternative<std::string>(value_); }
bool Variant::IsNumber() const noexcept {
  const auto i = value_.index();
  return i >= 2 && i <= 5;
}

double Variant::ToDouble() const {
  switch (value_.index()) {
    case 0:
      return 0.0;  // an empty variant converts to zero
    case 2:
      return std::get<std::int16_t>(value_);
    case 3:
      return std::get<std::int32_t>(value_);
    case 4:
      return std::get<double>(value_);
    case 5:
      return std::get<Bool16>(value_).value ? -1.0 : 0.0;
    case 6: {
      double out = 0;
      // ParseNumber is called with its default '.' separator, so "1,5" is a mismatch whatever the
      // user's locale, and so is blank text.
      if (!ParseNumber(std::get<std::string>(value_), out)) Mismatch("ToDouble");
      return out;
    }
    default:
      Mismatch("ToDouble");
  }
}

std::int32_t Variant::ToInt32() const {
  switch (value_.index()) {
    case 2:
      return std::get<std::int16_t>(value_);
    case 3:
      return std::get<std::int32_t>(value_);
    case 5:
      return std::get<Bool16>(value_).value ? -1 : 0;
    default:
      // Empty, double and text values take this path: empty gives 0, and the text "2.5" gives 2
      // because ties go to the even number.
      return RoundToInt<std::int32_t>(ToDouble(), "ToInt32");
  }
}

std::int16_t Variant::ToInt16() const {
  if (const auto* v = std::get_if<std::int16_t>(&value_)) return *v;
  // A 32-bit value is range-checked on the way: 40000 throws an overflow instead of wrapping.
  return RoundToInt<std::int16_t>(ToDouble(), "ToInt16");
}

bool Variant::ToBool() const {
  if (const auto* b = std::get_if<Bool16>(&value_)) return b->value;
  return ToDouble() != 0.0;
}

std::string Variant::ToText() const {
  switch (value_.index()) {
    case 0:
      return {};
    case 2:
      return std::to_string(std::get<std::int16_t>(value_));
    case 3:
      return std::to_string(std::get<std::int32_t>(value_));
    case 4:
      // Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3"; the text may not
      // convert back to exactly the same double.
      return FormatGeneral(std::get<double>(value_));
    case 5:
      return std::get<Bool16>(value_).value ? "True" : "False";
    case 6:
      return std::get<std::string>(value_);
    default:
      Mismatch("ToText");
  }
}

DispatchPtr Variant::ToDispatch() const {
  const auto* d = std::get_if<DispatchPtr>(&value_);
  if (d == nullptr || *d == nullptr) Mismatch("ToDispatch");
  return *d;
}

const VariantArray& Variant::Array() const {
  const auto* a = std::get_if<std::unique_ptr<VariantArray>>(&value_);
  if (a == nullptr) Mismatch("Array");
  return **a;
}

VariantArray& Variant::Array() {
  auto* a = std::get_if<std::unique_ptr<VariantArray>>(&value_);
  if (a == nullptr) Mismatch("Array");
  return **a;
}

const Variant& Variant::At(std::int32_t index) const {
  const VariantArray& a = Array();
  // Subtracting in 64 bits avoids overflow at extreme bounds. With lower bound 1, index 3 gives
  // offset 2, and index 0 gives -1, which is refused.
  const std::int64_t offset = static_cast<std::int64_t>(index) - a.lowerBound;
  if (offset < 0 || offset >= static_cast<std::int64_t>(a.elements.size())) {
    throw HostError(HostErrorCode::kBadIndex, "At", "variant array index out of bounds");
  }
  return a.elements[static_cast<std::size_t>(offset)];
}

Variant& Variant::At(std::int32_t index) {
  // Reuses the const lookup and its bounds check; the cast restores the access this non-const
  // object already had.
  return const_cast<Variant&>(static_cast<const Variant&>(*this).At(index));
}

bool operator==(const Variant& a, const Variant& b) {
  // Values of different kinds are unequal even when their numbers agree: a 16-bit 5 does not equal
  // a 32-bit 5.
  if (a.value_.index() != b.value_.index()) return false;
  if (a.IsArray()) {
    const VariantArray& x = a.Array();
    const VariantArray& y = b.Array();
    return x.elementType == y.elementType && x.lowerBound == y.lowerBound &&
           x.elements == y.elements;
  }
  return std::visit(
      [&b](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, Variant::Missing>) {
          return true;
        } else if constexpr (std::is_same_v<T, Variant::Bool16>) {
          return v.value == std::get<T>(b.value_).value;
        } else if constexpr (std::is_same_v<T, std::unique_ptr<VariantArray>>) {
          return false;  // handled above
        } else {
          return v == std::get<T>(b.value_);
        }
      },
      a.value_);
}

// The element type is recorded as given; the elements are neither checked against it nor
// converted.
Variant MakeArray(VarType elementType, std::int32_t lowerBound, std::vector<Variant> elements) {
  return Variant(VariantArray{elementType, lowerBound, std::move(elements)});
}

Variant MakePoint3(double x, double y, double z) {
  return MakeArray(VarType::kDouble, 0, {Variant(x), Variant(y), Variant(z)});
}

Variant MakeCoordList(std::span<const double> values) {
  std::vector<Variant> elements;
  elements.reserve(values.size());
  for (double v : values) elements.emplace_back(v);
  return MakeArray(VarType::kDouble, 0, std::move(elements));
}

Variant MakeCoordList(std::initializer_list<double> values) {
  // The span only views the list's storage, which lasts until this call has copied the values.
  return MakeCoordList(std::span<const double>(values.begin(), values.size()));
}

std::vector<double> ToDoubles(const Variant& array) {
  const VariantArray& a = array.Array();
  std::vector<double> out;
  out.reserve(a.elements.size());
  for (const Variant& e : a.elements) out.push_back(e.ToDouble());
  return out;
}

}  // namespace kestrel
