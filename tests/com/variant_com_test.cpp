// Variant <-> VARIANT: every kind the host exchanges goes over and comes back the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/com/com_dispatch.h"
#include "host/com/variant_com.h"
#include "sim/com/dispatch_server.h"
#include "tests/com/com_fixture.h"
#include "tests/support/host_errors.h"

namespace kestrel::com {
namespace {

using testing::ComFixture;

struct RoundTrip {
  const char* name;
  Variant value;
  // The exact type tag expected after conversion; for arrays it is VT_ARRAY combined with the
  // element type.
  VARTYPE vt;
  // The index of the first element, which must survive the crossing: four doubles from 1 run 1 to
  // 4, and five variants from -1 run -1 to 3.
  LONG lowerBound = 0;  // arrays only
};
void PrintTo(const RoundTrip& row, std::ostream* os) { *os << row.name; }

// Makes an array of variants that each hold text, hence VT_ARRAY with VT_VARIANT. The TextArray
// row uses kText instead and expects VT_BSTR elements.
Variant Texts(std::initializer_list<const char*> texts) {
  std::vector<Variant> v;
  for (const char* t : texts) v.emplace_back(t);
  return MakeArray(VarType::kVariant, 0, std::move(v));
}

// The rows favour edges: the lowest Int16, the highest Int32, empty arrays, arrays within arrays,
// and a character that needs two UTF-16 units. The text with a null inside is built with its
// length, 3, since a plain literal would end at the null.
std::vector<RoundTrip> RoundTrips() {
  return {
      {"Empty", Variant(), VT_EMPTY},
      {"OmittedParameter", Variant::MissingParam(), VT_ERROR},
      {"Int16", Variant(std::int16_t{-32768}), VT_I2},
      {"Int32", Variant(std::int32_t{2147483647}), VT_I4},
      {"Double", Variant(-0.1), VT_R8},
      {"True", Variant(true), VT_BOOL},
      {"False", Variant(false), VT_BOOL},
      {"AsciiText", Variant("LINE"), VT_BSTR},
      {"EmptyText", Variant(""), VT_BSTR},
      {"JapaneseText", Variant("\xE3\x83\x96\xE3\x83\xAD\xE3\x83\x83\xE3\x82\xAF\xE3\x82\x92"),
       VT_BSTR},
      {"TextOutsideTheBmp", Variant("\xF0\x9F\x98\x80 x"), VT_BSTR},
      {"TextWithNull", Variant(std::string("a\0b", 3)), VT_BSTR},
      {"Point3", MakePoint3(1.5, -2, 1e300), VT_ARRAY | VT_R8},
      {"CoordListFromOne", MakeArray(VarType::kDouble, 1, {0.0, 1.0, 2.0, 3.0}), VT_ARRAY | VT_R8,
       1},
      {"FilterTypes", MakeArray(VarType::kInt16, 0, {std::int16_t{0}, std::int16_t{8}}),
       VT_ARRAY | VT_I2},
      {"FilterData", Texts({"LINE,INSERT", "TEST*"}), VT_ARRAY | VT_VARIANT},
      {"MixedVariants",
       MakeArray(VarType::kVariant, -1,
                 {Variant(std::int32_t{7}), Variant("x"), Variant(true), Variant(), Variant(2.5)}),
       VT_ARRAY | VT_VARIANT, -1},
      {"NestedArrays",
       MakeArray(VarType::kVariant, 0,
                 {MakePoint3(0, 0, 0), Texts({"2A", "2B"}), MakeArray(VarType::kVariant, 0, {})}),
       VT_ARRAY | VT_VARIANT},
      {"EmptyDoubleArray", MakeArray(VarType::kDouble, 0, {}), VT_ARRAY | VT_R8},
      {"Int32Array", MakeArray(VarType::kInt32, 0, {std::int32_t{1}, std::int32_t{-1}}),
       VT_ARRAY | VT_I4},
      {"TextArray", MakeArray(VarType::kText, 0, {Variant("a"), Variant("")}), VT_ARRAY | VT_BSTR},
  };
}

class VariantRoundTrip : public ComFixture, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(VariantRoundTrip, ComesBackTheSame) {
  const RoundTrip& c = GetParam();
  const unique_variant v = ToComVariant(c.value, ClientBridge());
  // Stops the test on a wrong tag, because the checks below choose union members by it.
  ASSERT_EQ(v.get().vt, c.vt);
  if ((c.vt & VT_ARRAY) != 0) {
    LONG lower = 0;
    ASSERT_TRUE(SUCCEEDED(SafeArrayGetLBound(v.get().parray, 1, &lower)));
    EXPECT_EQ(lower, c.lowerBound);
    // Variant arrays are flat lists, so the SAFEARRAY must have one dimension.
    EXPECT_EQ(SafeArrayGetDim(v.get().parray), 1u);
  }
  EXPECT_EQ(FromComVariant(v.get(), ClientBridge()), c.value);
  // A reference to it reads as the value itself.
  unique_variant copy;
  // pvarVal needs a VARIANT that is not const, so the reference points at a copy. VariantCopy
  // duplicates strings and arrays, and copy frees its own.
  ASSERT_TRUE(SUCCEEDED(VariantCopy(&copy.get(), const_cast<VARIANT*>(&v.get()))));
  // Left without a VariantClear: it only borrows copy, which must outlive it.
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &copy.get();
  EXPECT_EQ(FromComVariant(reference, ClientBridge()), c.value);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VariantRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ComFixture, ScalarsTakeTheRunTimesOwnForms) {
  // VARIANT_TRUE is -1 with all bits set, so a C++ true stored as 1 would fail here.
  EXPECT_EQ(ToComVariant(Variant(true), ClientBridge()).get().boolVal, VARIANT_TRUE);
  // Automation marks an omitted optional argument as VT_ERROR with this code, not as an empty
  // value.
  EXPECT_EQ(ToComVariant(Variant::MissingParam(), ClientBridge()).get().scode,
            DISP_E_PARAMNOTFOUND);
  const unique_variant text = ToComVariant(Variant("\xE9\x85\x8D\xE7\xB7\x9A"), ClientBridge());
  // Six UTF-8 bytes become two UTF-16 units. Taking the length from the BSTR itself also catches a
  // stray character at the end.
  EXPECT_EQ(std::wstring(text.get().bstrVal, SysStringLen(text.get().bstrVal)), L"\u914D\u7DDA");
}

// Values only the other side makes: what the tool reads from them.
struct Reading {
  const char* name;
  VARTYPE vt;
  // Sets only the union member; the test has already set vt. The Null row has nothing to fill in.
  void (*fill)(VARIANT&);
  Variant expected;
};
void PrintTo(const Reading& row, std::ostream* os) { *os << row.name; }

// Variant has fewer number types than VARIANT, so values widen: a byte of 200 and an unsigned 7
// become Int32, and a float becomes a double. Two to the 40th does not fit Int32 and becomes the
// double 1099511627776, which is exact.
const Reading kReadings[] = {
    {"Null", VT_NULL, [](VARIANT&) {}, Variant()},
    {"Single", VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }, Variant(1.5)},
    {"Byte", VT_UI1, [](VARIANT& v) { v.bVal = 200; }, Variant(std::int32_t{200})},
    {"UnsignedInt", VT_UI4, [](VARIANT& v) { v.ulVal = 7; }, Variant(std::int32_t{7})},
    {"Int64BeyondInt32", VT_I8, [](VARIANT& v) { v.llVal = std::int64_t{1} << 40; },
     Variant(1099511627776.0)},
    {"ReferenceToDouble", VT_BYREF | VT_R8,
     [](VARIANT& v) {
       // Static because the VARIANT keeps the address after this function returns, and the
       // conversion reads it later.
       static double d = 4.25;
       v.pdblVal = &d;
     },
     Variant(4.25)},
};

class VariantReading : public ComFixture, public ::testing::WithParamInterface<Reading> {};

TEST_P(VariantReading, GivesTheValue) {
  // Needs no clearing, since the rows hold plain numbers or a borrowed pointer and own no memory.
  VARIANT v;
  VariantInit(&v);
  v.vt = GetParam().vt;
  GetParam().fill(v);
  EXPECT_EQ(FromComVariant(v, ClientBridge()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VariantReading, ::testing::ValuesIn(kReadings),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ComFixture, ValuesWithoutAVariantFormAreTypeMismatches) {
  VARIANT error;
  VariantInit(&error);
  error.vt = VT_ERROR;
  // VT_ERROR alone does not mean an omitted parameter: with a scode other than
  // DISP_E_PARAMNOTFOUND it has to be refused.
  error.scode = E_FAIL;
  // Each bound is an element count and then a lower index, so this is a 2 by 2 matrix, which a
  // one-dimensional Variant array cannot hold.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  unique_variant matrix;
  matrix.get().parray = SafeArrayCreate(VT_R8, 2, bounds);
  // Once the tag is set, matrix owns the array and frees it on destruction.
  matrix.get().vt = VT_ARRAY | VT_R8;
  for (const VARIANT* v : {&error, &matrix.get()}) {
    try {
      (void)FromComVariant(*v, ClientBridge());
      // Reached only if nothing was thrown; it does not end the loop, so the other value is still
      // tried.
      ADD_FAILURE() << "converted vt " << v->vt;
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.code(), HostErrorCode::kTypeMismatch);
    }
  }
  // A client can hand the host only the host's own objects.
  const auto local = std::make_shared<testing::Recorder>();
  EXPECT_THROW((void)ToComVariant(Variant(DispatchPtr(local)), ClientBridge()), ConversionError);
}

TEST_F(ComFixture, ObjectsCrossAsTheSameComObject) {
  const auto served = sim::ServeDispatch(std::make_shared<testing::Recorder>());
  const DispatchPtr client = WrapDispatch(served.get());
  {
    const unique_variant v = ToComVariant(Variant(client), ClientBridge());
    ASSERT_EQ(v.get().vt, VT_DISPATCH);
    // Pointer equality, because converting a wrapped object must unwrap it and not serve the
    // wrapper as a new COM object.
    EXPECT_EQ(v.get().pdispVal, served.get());
    const Variant back = FromComVariant(v.get(), ClientBridge());
    EXPECT_EQ(ComObjectOf(*back.ToDispatch()), served.get());
    // An object held as its basic interface is still one the tool can call by name.
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    // Borrowed without AddRef, so this VARIANT must not be cleared; that would release a reference
    // it does not hold.
    unknown.punkVal = served.get();
    EXPECT_EQ(ComObjectOf(*FromComVariant(unknown, ClientBridge()).ToDispatch()), served.get());
    // The host's "Nothing".
    const unique_variant nothing = ToComVariant(Variant(DispatchPtr()), ClientBridge());
    // Nothing keeps the object type with a null pointer, which sets it apart from an empty
    // variant, VT_EMPTY.
    EXPECT_EQ(nothing.get().vt, VT_DISPATCH);
    EXPECT_EQ(nothing.get().pdispVal, nullptr);
  }
}

}  // namespace
}  // namespace kestrel::com
