#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/variant.h"
#include "tests/support/host_errors.h"

namespace kestrel {
namespace {

using testing::ErrorOf;

struct ToDoubleCase {
  const char* name;
  Variant value;
  double expected;
};

TEST(VariantConversion, NumbersAndNumericTextConvertToDouble) {
  // True converts to -1, not 1. A value holding nothing gives 0, whereas empty text is refused
  // (see EverythingElseIsATypeMismatch). Text may have blanks around it and an exponent.
  const ToDoubleCase cases[] = {
      {"Int16", Variant(std::int16_t{-7}), -7},
      {"Int32", Variant(std::int32_t{100000}), 100000},
      {"Double", Variant(2.5), 2.5},
      {"True", Variant(true), -1},
      {"False", Variant(false), 0},
      {"Empty", Variant(), 0},
      {"Text", Variant("12.5"), 12.5},
      {"TextWithBlanksAndExponent", Variant("  -1.5E3 "), -1500},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.ToDouble(), c.expected) << c.name;
}

TEST(VariantConversion, NumbersConvertToText) {
  // The lowest 32-bit value is spelled -2147483647 - 1 because 2147483648 does not fit a 32-bit
  // int. The double 0.1 + 0.2 is slightly above 0.3, so "0.3" needs fewer digits than an exact
  // round trip would print.
  const std::pair<Variant, std::string> cases[] = {
      {Variant(std::int16_t{-7}), "-7"},
      {Variant(std::int32_t{-2147483647 - 1}), "-2147483648"},
      {Variant(0.1 + 0.2), "0.3"},
      {Variant(1.5e20), "1.5E20"},
      {Variant(-0.5), "-0.5"},
      {Variant(true), "True"},
      {Variant(), ""},
      {Variant("as is"), "as is"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(v.ToText(), text);
}

TEST(VariantConversion, IntegersRoundHalfToEvenAndOverflowIsAnError) {
  const std::pair<double, std::int32_t> cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2147483647.4, 2147483647}};
  for (const auto& [d, i] : cases) EXPECT_EQ(Variant(d).ToInt32(), i) << d;
  // Text is parsed as a number first and then rounded by the same rule: the tie 41.5 goes to the
  // even 42.
  EXPECT_EQ(Variant("41.5").ToInt32(), 42);
  EXPECT_EQ(Variant(32767.0).ToInt16(), 32767);
  // A tie at the upper limit goes to the even neighbour, 2147483648, which no longer fits;
  // 2147483647.4 above still rounds down into range. The 16-bit case is the same with 32767.5 and
  // 32768.
  EXPECT_EQ(ErrorOf([] { (void)Variant(2147483647.5).ToInt32(); }), HostErrorCode::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant(32767.5).ToInt16(); }), HostErrorCode::kTypeMismatch);
  EXPECT_EQ(ErrorOf([] { (void)Variant(std::numeric_limits<double>::quiet_NaN()).ToInt32(); }),
            HostErrorCode::kTypeMismatch);
}

TEST(VariantConversion, EverythingElseIsATypeMismatch) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"GarbageText", [] { (void)Variant("12abc").ToDouble(); }},
      {"EmptyText", [] { (void)Variant("").ToDouble(); }},
      {"Missing", [] { (void)Variant::MissingParam().ToDouble(); }},
      {"ArrayToDouble", [] { (void)MakePoint3(1, 2, 3).ToDouble(); }},
      {"ArrayToText", [] { (void)MakePoint3(1, 2, 3).ToText(); }},
      {"NullDispatch", [] { (void)Variant(DispatchPtr()).ToDispatch(); }},
      {"NumberToDispatch", [] { (void)Variant(1.0).ToDispatch(); }},
      {"NotAnArray", [] { (void)Variant(1.0).At(0); }},
  };
  for (const auto& [name, f] : cases) EXPECT_EQ(ErrorOf(f), HostErrorCode::kTypeMismatch) << name;
}

TEST(VariantArrays, AccessOutsideTheBoundsIsABadIndex) {
  const Variant a = MakeArray(VarType::kDouble, 1, {Variant(10.0), Variant(20.0)});
  EXPECT_EQ(a.LowerBound(), 1);
  EXPECT_EQ(a.UpperBound(), 2);
  EXPECT_EQ(a.DoubleAt(1), 10);
  EXPECT_EQ(a.DoubleAt(2), 20);
  // The valid indices are 1 and 2, so 0 is outside although it would suit a zero-based array. The
  // extremes catch a check that subtracts the lower bound in 32 bits, where the minimum minus 1
  // overflows.
  for (std::int32_t i : {0, 3, -1, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max()}) {
    EXPECT_EQ(ErrorOf([&] { (void)a.At(i); }), HostErrorCode::kBadIndex) << i;
  }
  // An empty list has bounds 0 to -1, so even index 0 is refused.
  const Variant empty = MakeCoordList({});
  EXPECT_EQ(empty.UpperBound(), -1);
  EXPECT_EQ(ErrorOf([&] { (void)empty.At(0); }), HostErrorCode::kBadIndex);
}

TEST(VariantArrays, CopiesAreDeep) {
  Variant inner = MakeCoordList({1, 2});
  Variant outer = MakeArray(VarType::kVariant, 0, {inner, Variant("t")});
  Variant copy = outer;
  // Writes through two levels of the copy: a copy that shared the nested array would change outer
  // as well.
  copy.At(0).At(1) = Variant(99.0);
  copy.At(1) = Variant("changed");
  EXPECT_EQ(outer.At(0).DoubleAt(1), 2);
  EXPECT_EQ(outer.At(1).ToText(), "t");
  EXPECT_NE(copy, outer);

  Variant assigned = MakePoint3(0, 0, 0);
  // Assignment over a value that already holds an array must replace it and share nothing with
  // outer, which the write to element 0 then shows.
  assigned = outer;
  EXPECT_EQ(assigned, outer);
  assigned.At(0).At(0) = Variant(-1.0);
  EXPECT_EQ(outer.At(0).DoubleAt(0), 1);

  Variant& self = assigned;
  assigned = self;  // self-assignment keeps the value
  EXPECT_EQ(assigned.At(0).DoubleAt(0), -1);
}

TEST(VariantArrays, AMovedFromArrayIsEmptyAndStaysUsable) {
  Variant a = MakePoint3(1, 2, 3);
  Variant b = std::move(a);
  EXPECT_EQ(b, MakePoint3(1, 2, 3));
  // The moved-from value must still copy, compare and convert without touching freed storage.
  EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move)
  const Variant c = a;
  EXPECT_EQ(c, Variant());
  // The value is no longer an array, so the error is a type mismatch and not a bad index.
  EXPECT_EQ(ErrorOf([&] { (void)a.At(0); }), HostErrorCode::kTypeMismatch);
  Variant d = MakePoint3(4, 5, 6);
  // Move assignment onto a value that still owns an array, unlike the move construction above.
  b = std::move(d);
  EXPECT_EQ(b, MakePoint3(4, 5, 6));
  EXPECT_TRUE(d.IsEmpty());  // NOLINT(bugprone-use-after-move)
}

TEST(VariantArrays, PointAndCoordListHelpers) {
  const Variant p = MakePoint3(1.5, -2, 3);
  EXPECT_EQ(p.type(), VarType::kArray);
  EXPECT_EQ(p.Array().elementType, VarType::kDouble);
  EXPECT_EQ(p.LowerBound(), 0);
  EXPECT_EQ(p.UpperBound(), 2);
  EXPECT_EQ(ToDoubles(p), (std::vector<double>{1.5, -2, 3}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.At(i).type(), VarType::kDouble);

  const std::vector<double> values{1, 2, 3, 4, 5};
  const Variant l = MakeCoordList(values);
  EXPECT_EQ(l.Array().elementType, VarType::kDouble);
  EXPECT_EQ(l.LowerBound(), 0);
  EXPECT_EQ(l.UpperBound(), 4);
  EXPECT_EQ(ToDoubles(l), values);
  EXPECT_EQ(l, MakeCoordList({1, 2, 3, 4, 5}));
}

TEST(VariantEquality, KindBoundsAndElementTypeAllCount) {
  EXPECT_NE(Variant(std::int16_t{1}), Variant(std::int32_t{1}));
  EXPECT_NE(Variant(1.0), Variant("1"));
  EXPECT_EQ(Variant::MissingParam(), Variant::MissingParam());
  EXPECT_NE(Variant::MissingParam(), Variant());
  // These two arrays differ only in their lower bound, the next pair only in the declared element
  // type; the elements themselves are equal.
  EXPECT_NE(MakeArray(VarType::kDouble, 1, {Variant(1.0)}),
            MakeArray(VarType::kDouble, 0, {Variant(1.0)}));
  EXPECT_NE(MakeArray(VarType::kVariant, 0, {Variant(1.0)}), MakeCoordList({1}));
  EXPECT_NE(MakeCoordList({1, 2}), MakeCoordList({1, 2, 0}));
}

}  // namespace
}  // namespace kestrel
