/*
 * Exercises the planar point routines on Variant arrays, first for their results and then for the
 * errors they raise. The result tests pass points of doubles, integers or numeric text and compare
 * the returned arrays through ExpectPoint3 or directly against expected values. The failure tests
 * run deferred calls from a table, where too short an array or a shifted lower bound must give
 * kBadIndex, and a value that cannot be read as a number or array must give kTypeMismatch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/point_ops.h"

namespace kestrel {
namespace {

constexpr double kPi = std::numbers::pi;

// X and Y get a tolerance of 1e-15 because sine and cosine of multiples of pi round, while Z is
// compared exactly since the expected value is either zero or an input's own Z. A failed ASSERT
// leaves only this helper, so the calling test carries on.
void ExpectPoint3(const Variant& v, double x, double y, double z) {
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.Array().elementType, VarType::kDouble);
  ASSERT_EQ(v.LowerBound(), 0);
  ASSERT_EQ(v.UpperBound(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.At(i).type(), VarType::kDouble) << i;
  EXPECT_NEAR(v.DoubleAt(0), x, 1e-15);
  EXPECT_NEAR(v.DoubleAt(1), y, 1e-15);
  EXPECT_EQ(v.DoubleAt(2), z);
}

// A variant array as the host may hand it out: elements of any kind.
Variant Mixed(std::vector<Variant> elements, std::int32_t lowerBound = 0) {
  // The element type is kVariant, so each element keeps its own kind and the routine under test
  // has to convert it.
  return MakeArray(VarType::kVariant, lowerBound, std::move(elements));
}

TEST(PointOps, ResultsAreNewPoint3sWithEachRoutinesZ) {
  const Variant p = MakePoint3(1, 2, 7);
  const Variant moved = PolarPoint(p, 0.0, 3);
  ExpectPoint3(moved, 4, 2, 0);  // the base point's Z is not carried over
  EXPECT_EQ(moved, MakePoint3(4, 2, 0)) << "exactly";
  // Half a turn takes (1, 0) to (-1, about 1e-16), hence the tolerance on Y; Z stays 5.
  ExpectPoint3(RotatePoint(MakePoint3(1, 0, 5), kPi), -1, 0, 5);
  // Z of the rotated point, never of the centre.
  ExpectPoint3(RotatePointAbout(MakePoint3(1, 1, 9), MakePoint3(2, 1, 4), kPi), 0, 1, 4);
  EXPECT_EQ(p, MakePoint3(1, 2, 7)) << "inputs are left as they were";
}

TEST(PointOps, DistanceAndAngleIgnoreZ) {
  EXPECT_EQ(PointDistance(MakePoint3(0, 0, 100), MakePoint3(3, 4, -100)), 5.0);
  // With equal X and Y there is no direction, and the result is three quarters of a turn, not zero
  // or an error.
  EXPECT_EQ(LineAngle(MakePoint3(0, 0, 0), MakePoint3(0, 0, 9)), 3 * kPi / 2);
  // An X difference of 0.000009 counts as vertical: the true angle is about 1.8e-6 short of pi/2,
  // yet exactly pi/2 is expected.
  EXPECT_EQ(LineAngle(MakePoint3(0, 0, 0), MakePoint3(0.000009, 5, 0)), kPi / 2);
  EXPECT_EQ(NormalizeAngle(7), 7 - 2 * kPi);
}

TEST(PointOps, ElementsConvertAsTheRunTimeConverts) {
  // 16- and 32-bit integers and numeric text all read as doubles; only X and Y are read here.
  const Variant p = Mixed({Variant(std::int16_t{1}), Variant(std::int32_t{2})});
  ExpectPoint3(PolarPoint(p, kPi / 2, 3), 1, 5, 0);
  // Blanks around the digits are accepted, so the texts read as (3, 4), at distance 5 from the
  // origin.
  EXPECT_EQ(PointDistance(Mixed({Variant("3"), Variant(" 4 ")}), MakePoint3(0, 0, 0)), 5.0);
}

TEST(PointOps, CoordsTo3DWidensAndReadsOnlyPairedElements) {
  // Five elements make the pairs (1, 2) and (3, 4), each given a zero Z; the fifth is dropped.
  const Variant r = CoordsTo3D(MakeCoordList({1, 2, 3, 4, 5}));
  EXPECT_EQ(r, MakeCoordList({1, 2, 0, 3, 4, 0}));
  EXPECT_EQ(CoordsTo3D(MakeCoordList({})), MakeCoordList({}));
  // The unpaired trailing element is never read, so it need not be a number.
  EXPECT_EQ(CoordsTo3D(Mixed({Variant(1.0), Variant(2.0), Variant("x")})),
            MakeCoordList({1, 2, 0}));
}

TEST(PointOps, SegmentEnvelopeIsTwelveDoublesWithZeroZ) {
  const Variant r = SegmentEnvelope(MakePoint3(0, 0, 3), MakePoint3(10, 0, 3), 0.01);
  ASSERT_TRUE(r.IsArray());
  EXPECT_EQ(r.Array().elementType, VarType::kDouble);
  ASSERT_EQ(r.LowerBound(), 0);
  ASSERT_EQ(r.UpperBound(), 11);
  // Four corners, counter-clockwise from the upper left. The offset is 2e-11 less than the 0.01
  // passed in, and the tolerance of 0.5e-11 is tight enough to fail a plain 0.01.
  const double expected[] = {-0.00999999998, 0.00999999998,  0, -0.00999999998, -0.00999999998, 0,
                             10.00999999998, -0.00999999998, 0, 10.00999999998, 0.00999999998,  0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r.At(i).type(), VarType::kDouble) << i;
    EXPECT_NEAR(r.DoubleAt(i), expected[i], 0.5e-11) << i;
  }
}

struct FailureCase {
  const char* name;
  // Held as a callable so that the error is raised inside the test's try block, not while the
  // table is built.
  std::function<void()> call;
  HostErrorCode code;
};

class PointOpsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PointOpsFailure, RaisesTheVariantArrayError) {
  try {
    GetParam().call();
    // Reached only when the call returns normally; an exception other than HostError is not caught
    // here and fails the test through the framework.
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.code(), GetParam().code);
  }
}

// At namespace scope, so the captureless lambdas in the table can name it. Two elements suffice
// for PolarPoint but not for RotatePoint, which also reads Z.
const Variant kXY = MakeCoordList({1, 2});  // no element 2
const Variant kX = MakeCoordList({1});      // no element 1

// The row names become test names, so they must be unique and free of spaces. In
// CoordListElementNoNumber the text completes a pair and is therefore read, unlike an unpaired
// trailing element.
INSTANTIATE_TEST_SUITE_P(
    BadPoints, PointOpsFailure,
    ::testing::Values(
        FailureCase{"PolarPointWithoutY", [] { (void)PolarPoint(kX, 1, 1); },
                    HostErrorCode::kBadIndex},
        FailureCase{"DistanceWithoutY", [] { (void)PointDistance(kXY, kX); },
                    HostErrorCode::kBadIndex},
        FailureCase{"AngleWithoutY", [] { (void)LineAngle(kX, kXY); }, HostErrorCode::kBadIndex},
        FailureCase{"RotateWithoutZ", [] { (void)RotatePoint(kXY, 1); }, HostErrorCode::kBadIndex},
        FailureCase{"RotateAboutPointWithoutZ",
                    [] { (void)RotatePointAbout(MakePoint3(0, 0, 0), kXY, 1); },
                    HostErrorCode::kBadIndex},
        FailureCase{"RotateAboutCentreWithoutY",
                    [] { (void)RotatePointAbout(kX, MakePoint3(0, 0, 0), 1); },
                    HostErrorCode::kBadIndex},
        FailureCase{"EnvelopeWithoutY", [] { (void)SegmentEnvelope(kXY, kX, 1); },
                    HostErrorCode::kBadIndex},
        // Indices are absolute: a point whose bounds start at 1 has no X.
        FailureCase{"LowBoundOne",
                    [] {
                      (void)PolarPoint(Mixed({Variant(1.0), Variant(2.0), Variant(3.0)}, 1), 0, 1);
                    },
                    HostErrorCode::kBadIndex},
        FailureCase{"CoordListLowBoundOne",
                    [] {
                      (void)CoordsTo3D(Mixed({Variant(1.0), Variant(2.0)}, 1));
                    },
                    HostErrorCode::kBadIndex},
        FailureCase{"HugeLowBound", [] { (void)CoordsTo3D(Mixed({Variant(1.0)}, 1 << 30)); },
                    HostErrorCode::kBadIndex},
        FailureCase{"TextThatIsNoNumber",
                    [] {
                      (void)PointDistance(Mixed({Variant("one"), Variant(2.0)}), kXY);
                    },
                    HostErrorCode::kTypeMismatch},
        FailureCase{"OmittedMarkerElement",
                    [] {
                      (void)LineAngle(kXY, Mixed({Variant(1.0), Variant::MissingParam()}));
                    },
                    HostErrorCode::kTypeMismatch},
        FailureCase{"NotAnArray", [] { (void)RotatePoint(Variant(1.0), 1); },
                    HostErrorCode::kTypeMismatch},
        FailureCase{"CoordListElementNoNumber",
                    [] {
                      (void)CoordsTo3D(Mixed({Variant(1.0), Variant("y")}));
                    },
                    HostErrorCode::kTypeMismatch}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kestrel
