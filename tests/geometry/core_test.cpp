/*
 * Checks the planar point helpers: moving a point by angle and distance, the angle and distance
 * between two points, rotation, folding an angle into -π..π, widening coordinate lists and the
 * rectangle around a segment. Results that must equal a given constant or keep a coordinate
 * untouched are compared bit for bit through SameBits, while those that pass through rounded
 * trigonometry get a small tolerance. NormalizeByLoop is the reference that NormalizeAngle has to
 * match up to a limit. The round trips feed one helper's result into its inverse, so they fail
 * when two helpers stop agreeing on direction or range.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "geometry/core/point_math.h"

namespace kestrel::geo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit-for-bit equality, so that -0.0 != 0.0 and a last-bit drift fails.
::testing::AssertionResult SameBits(double actual, double expected) {
  // Comparing the bits also lets a NaN match only the same NaN pattern, so the NaN tests below ask
  // std::isnan instead.
  if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected)) {
    return ::testing::AssertionSuccess();
  }
  // Hexfloat shows every bit; the default six digits would print two values that differ in the
  // last bit as the same number.
  return ::testing::AssertionFailure() << std::hexfloat << actual << " is not " << expected;
}

// The plain loop of repeated 2π steps, as the angle rule reads.
double NormalizeByLoop(double a) {
  while (a < -kPi) a += kTwoPi;
  while (a > kPi) a -= kTwoPi;
  // A NaN fails both comparisons and comes back as it is, but an infinity would never leave its
  // loop, so this takes finite angles of moderate size only.
  return a;
}

// The name becomes the test's suffix, so it must be unique within the table and hold only letters,
// digits and underscores.
struct PolarCase {
  const char* name;
  Vec2 base;
  double angle;
  double distance;
  Vec2 expected;
};

class PolarPointTest : public ::testing::TestWithParam<PolarCase> {};

TEST_P(PolarPointTest, AxisAnglesMoveOneCoordinateExactly) {
  const PolarCase& c = GetParam();
  const Vec2 r = PolarPoint(c.base, c.angle, c.distance);
  // At π/2 and distance 3, adding 3 * cos(π/2) ≈ 1.8e-16 to an x near 0.3 would shift it by about
  // three last-bit steps. On an x of 2 the same error would round away unseen, which is why the
  // table uses kOdd for the coordinate that must stay.
  EXPECT_TRUE(SameBits(r.x, c.expected.x)) << "x";
  EXPECT_TRUE(SameBits(r.y, c.expected.y)) << "y";
}

// 0.1 + 0.2 is not 0.3: a coordinate that went through cos(π/2) ≈ 6e-17 would show it.
constexpr double kOdd = 0.1 + 0.2;

INSTANTIATE_TEST_SUITE_P(
    Axes, PolarPointTest,
    ::testing::Values(PolarCase{"Zero", {1, 2}, 0.0, 3, {4, 2}},
                      PolarCase{"NegativeZero", {1, 2}, -0.0, 3, {4, 2}},
                      PolarCase{"HalfPiKeepsXBits", {kOdd, 2}, kHalfPi, 3, {kOdd, 5}},
                      PolarCase{"PiKeepsYBits", {1, kOdd}, kPi, 3, {-2, kOdd}},
                      PolarCase{"ThreeHalfPiKeepsXBits", {kOdd, 2}, kThreeHalfPi, 3, {kOdd, -1}},
                      PolarCase{"NegativeDistanceAtZero", {1, 2}, 0.0, -3, {-2, 2}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PolarPointGeneral, AnglesOffTheFourAxisValuesUseCosAndSin) {
  // 2π and −π/2 point along an axis but are not reduced: the general formula leaves a tiny
  // cross component instead of copying the coordinate.
  const Vec2 full = PolarPoint({kOdd, 0}, kTwoPi, 1);
  EXPECT_DOUBLE_EQ(full.x, kOdd + 1);
  // sin(2π) comes out near -2.4e-16 because kTwoPi is rounded; the base's y of 0 lets that
  // remainder survive the addition.
  EXPECT_NE(full.y, 0.0);
  EXPECT_NEAR(full.y, 0.0, 1e-15);
  const Vec2 down = PolarPoint({kOdd, 0}, -kHalfPi, 1);
  // Here cos(-π/2) ≈ 6e-17 is about one last-bit step at 0.3, just enough to change the bits.
  EXPECT_FALSE(SameBits(down.x, kOdd));
  EXPECT_NEAR(down.x, kOdd, 1e-15);
  EXPECT_DOUBLE_EQ(down.y, -1);
  // A distance of √2 at 45 degrees moves each coordinate by 1, from (1, 1) to (2, 2).
  const Vec2 diag = PolarPoint({1, 1}, kQuarterPi, std::sqrt(2.0));
  EXPECT_NEAR(diag.x, 2, 1e-15);
  EXPECT_NEAR(diag.y, 2, 1e-15);
}

// Expected angles run from 0 up to, but not including, 2π, unlike the -π..π range of
// NormalizeAngle.
struct AngleCase {
  const char* name;
  Vec2 from;
  Vec2 to;
  double expected;
};

class LineAngleTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(LineAngleTest, SnapsAndPicksTheQuadrant) {
  const AngleCase& c = GetParam();
  EXPECT_TRUE(SameBits(LineAngle(c.from, c.to), c.expected));
}

// When both differences are below the tolerance the vertical rule wins, and only a positive dy
// means up. Identical points have dy = 0 and so give 3π/2, as does (0.000009, 0), while
// (-0.000009, 0.000009) gives π/2.
INSTANTIATE_TEST_SUITE_P(
    Directions, LineAngleTest,
    ::testing::Values(AngleCase{"IdenticalPointsAreDown", {3, 4}, {3, 4}, kThreeHalfPi},
                      AngleCase{"NearlyVerticalUp", {0, 0}, {0.000009, 5}, kHalfPi},
                      AngleCase{"NearlyVerticalDown", {0, 0}, {0.000009, -5}, kThreeHalfPi},
                      AngleCase{"NearlyHorizontalLeft", {0, 0}, {-3, 0.000009}, kPi},
                      AngleCase{"NearlyHorizontalRight", {0, 0}, {3, -0.000009}, 0.0},
                      AngleCase{"ShortInXOnlyIsDown", {0, 0}, {0.000009, 0}, kThreeHalfPi},
                      AngleCase{"TinyInBothIsVertical", {0, 0}, {-0.000009, 0.000009}, kHalfPi},
                      AngleCase{"FirstQuadrant", {0, 0}, {1, 1}, kQuarterPi},
                      AngleCase{"SecondQuadrant", {0, 0}, {-1, 1}, kPi - kQuarterPi},
                      AngleCase{"ThirdQuadrant", {0, 0}, {-1, -1}, kPi + kQuarterPi},
                      AngleCase{"FourthQuadrant", {0, 0}, {1, -1}, kTwoPi - kQuarterPi},
                      AngleCase{"FromAnOffsetBase", {10, 20}, {11, 21}, kQuarterPi}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LineAngleEdges, QuadrantValuesMatchTheirMultiplesOfPi) {
  // 5 * kPi / 4 may round differently from kPi + kQuarterPi, so this form is compared within a few
  // last-bit steps instead of bit for bit.
  EXPECT_DOUBLE_EQ(LineAngle({0, 0}, {-1, -1}), 5 * kPi / 4);
  EXPECT_DOUBLE_EQ(LineAngle({0, 0}, {1, -1}), 7 * kPi / 4);
}

TEST(LineAngleEdges, ToleranceIsStrict) {
  // |dx| exactly at the tolerance is no longer vertical; |dy| likewise no longer horizontal.
  const double steep = LineAngle({0, 0}, {kAxisTolerance, 5});
  // Unsnapped, the angle falls short of π/2 by about kAxisTolerance / 5, far more than rounding,
  // so the strict comparisons can tell the two apart.
  EXPECT_NE(steep, kHalfPi);
  EXPECT_GT(steep, 0.0);
  EXPECT_LT(steep, kHalfPi);
  const double flat = LineAngle({0, 0}, {-5, kAxisTolerance});
  EXPECT_NE(flat, kPi);
  EXPECT_GT(flat, kHalfPi);
  EXPECT_LT(flat, kPi);
}

TEST(LineAngleEdges, NaNCoordinatesGiveNaN) {
  EXPECT_TRUE(std::isnan(LineAngle({0, 0}, {kNaN, kNaN})));
  // dx is a sound 1 here, so a NaN in a single coordinate has to be enough to spoil the result.
  EXPECT_TRUE(std::isnan(LineAngle({0, 0}, {1, kNaN})));
}

TEST(PointDistanceTest, IsPlanarAndSymmetric) {
  EXPECT_EQ(PointDistance({0, 0}, {3, 4}), 5.0);
  EXPECT_EQ(PointDistance({3, 4}, {0, 0}), 5.0);
  EXPECT_EQ(PointDistance({-1, -1}, {-1, -1}), 0.0);
  // 1e154 squared is 1e308, still below the largest double of about 1.8e308, so the distance must
  // come out finite and exact.
  EXPECT_EQ(PointDistance({1e154, 0}, {0, 0}), 1e154);
}

TEST(RotateTest, AboutTheOriginKeepsZ) {
  const Vec3 r = RotatePoint(Vec3{1, 0, 5}, kHalfPi);
  // kHalfPi is rounded, so its cosine is not quite 0 and x needs a tolerance, while its sine is
  // exactly 1 and y can be compared exactly.
  EXPECT_NEAR(r.x, 0, 1e-15);
  EXPECT_EQ(r.y, 1);
  EXPECT_EQ(r.z, 5);
  const Vec2 cw = RotatePoint(Vec2{0, 2}, -kHalfPi);
  EXPECT_NEAR(cw.x, 2, 1e-15);
  EXPECT_NEAR(cw.y, 0, 1e-15);
}

TEST(RotateTest, AboutACentreTakesZFromThePoint) {
  // The offset from the centre is (1, 0); half a turn makes it (-1, 0), so the point lands on (0,
  // 1).
  const Vec3 r = RotatePointAbout(Vec2{1, 1}, Vec3{2, 1, 4}, kPi);
  EXPECT_EQ(r.x, 0);
  EXPECT_NEAR(r.y, 1, 1e-15);
  EXPECT_EQ(r.z, 4);
  // A zero angle leaves the point where it was.
  const Vec2 same = RotatePointAbout(Vec2{-7, 3}, Vec2{2.5, -1.25}, 0.0);
  EXPECT_EQ(same, (Vec2{2.5, -1.25}));
}

TEST(RoundTrips, RotateAndRotateBack) {
  const Vec2 centre{12.5, -3};
  const Vec3 p{101.25, 47.5, -2};
  // Ten-degree steps over a full turn both ways, so the four axis directions are among the angles.
  for (int i = -36; i <= 36; ++i) {
    const double a = i * kPi / 18;
    const Vec3 back = RotatePoint(RotatePoint(p, a), -a);
    EXPECT_NEAR(back.x, p.x, 1e-12) << a;
    EXPECT_NEAR(back.y, p.y, 1e-12) << a;
    EXPECT_EQ(back.z, p.z);
    const Vec3 backAbout = RotatePointAbout(centre, RotatePointAbout(centre, p, a), -a);
    EXPECT_NEAR(backAbout.x, p.x, 1e-12) << a;
    EXPECT_NEAR(backAbout.y, p.y, 1e-12) << a;
    // Distance to the centre is preserved by every rotation.
    EXPECT_NEAR(PointDistance(centre, RotatePointAbout(centre, p.xy(), a)),
                PointDistance(centre, p.xy()), 1e-12);
  }
}

TEST(RoundTrips, PolarPointThenLineAngleGivesTheAngleBack) {
  const Vec2 base{-40, 25};
  for (int i = 0; i < 720; ++i) {
    // Half-degree steps that stop at 359.5 degrees: a full turn would come back from LineAngle as
    // 0 and not as 2π. The steps next to an axis lie about 0.087 off it at distance 10, and
    // snapping them would miss the angle by about 0.0087.
    const double a = i * kTwoPi / 720;
    const Vec2 p = PolarPoint(base, a, 10);
    EXPECT_NEAR(LineAngle(base, p), a, 1e-12) << i;
    EXPECT_NEAR(PointDistance(base, p), 10, 1e-12) << i;
  }
  // For the axis directions the way back is exact, and so is the coordinate left alone.
  for (const Vec2 to : {Vec2{kOdd, 9}, Vec2{kOdd, -9}, Vec2{9, kOdd}, Vec2{-9, kOdd}}) {
    // Each target shares one coordinate with this start, so the four lines point up, down, right
    // and left.
    const Vec2 from{kOdd, kOdd};
    const Vec2 p = PolarPoint(from, LineAngle(from, to), 2);
    EXPECT_TRUE(p.x == from.x || p.y == from.y);
    EXPECT_EQ(LineAngle(from, p), LineAngle(from, to));
  }
}

struct NormalizeCase {
  const char* name;
  double angle;
  double expected;
};

class NormalizeAngleTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeAngleTest, BringsIntoClosedRange) {
  EXPECT_TRUE(SameBits(NormalizeAngle(GetParam().angle), GetParam().expected));
}

// TwoSteps is written as two subtractions because each one rounds: 12.5 - 2π ≈ 6.217 is still
// above π, and the second step gives about -0.066. Both π and -π belong to the range and stay as
// they are.
INSTANTIATE_TEST_SUITE_P(Values, NormalizeAngleTest,
                         ::testing::Values(NormalizeCase{"Seven", 7, 7 - kTwoPi},
                                           NormalizeCase{"MinusSeven", -7, -7 + kTwoPi},
                                           NormalizeCase{"PiUnchanged", kPi, kPi},
                                           NormalizeCase{"MinusPiUnchanged", -kPi, -kPi},
                                           NormalizeCase{"ZeroKeepsSign", -0.0, -0.0},
                                           NormalizeCase{"ThreeHalfPi", kThreeHalfPi,
                                                         kThreeHalfPi - kTwoPi},
                                           NormalizeCase{"TwoSteps", 12.5, 12.5 - kTwoPi - kTwoPi}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NormalizeAngleLoop, BitIdenticalToTheStepLoopUpToTheLimit) {
  // These sit where the number of steps can change: at the limit, one bit past ±π, and at ±3π,
  // where one step lands next to the end of the range and the last bit decides whether another
  // follows.
  std::vector<double> angles = {kNormalizeLoopLimit,
                                -kNormalizeLoopLimit,
                                3 * kPi,
                                -3 * kPi,
                                std::nextafter(kPi, kInf),
                                std::nextafter(-kPi, -kInf),
                                std::nextafter(kNormalizeLoopLimit, 0.0)};
  // The added 1e-3 keeps the grid off round values; its middle entry tests 0.001 instead of 0.
  for (int i = -3999; i <= 3999; ++i) angles.push_back(i * (kNormalizeLoopLimit / 4000.0) + 1e-3);
  for (double a : angles) {
    EXPECT_TRUE(SameBits(NormalizeAngle(a), NormalizeByLoop(a))) << std::hexfloat << a;
  }
}

TEST(NormalizeAngleLoop, HugeAnglesEndInRangeAndKeepTheirDirection) {
  for (double a : {std::nextafter(kNormalizeLoopLimit, kInf), 1e3, -1e6, 123456.789, 1e15}) {
    const double r = NormalizeAngle(a);
    EXPECT_GE(r, -kPi) << a;
    EXPECT_LE(r, kPi) << a;
    // The direction is kept: the result is the same angle, not one drifted by rounded turns.
    EXPECT_NEAR(std::cos(r), std::cos(a), 1e-9) << a;
    // The cosine alone could not tell r from -r, so the sine is checked as well.
    EXPECT_NEAR(std::sin(r), std::sin(a), 1e-9) << a;
  }
  // Neighbouring doubles are so far apart at this size that taking off 2π changes nothing, so only
  // the range is asked for.
  for (double a :
       {1e300, -1e300, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
    const double r = NormalizeAngle(a);  // the step loop would never end here
    EXPECT_GE(r, -kPi) << a;
    EXPECT_LE(r, kPi) << a;
  }
}

TEST(NormalizeAngleLoop, NonFiniteGivesNaN) {
  for (double a : {kInf, -kInf, kNaN}) EXPECT_TRUE(std::isnan(NormalizeAngle(a))) << a;
}

// Each x, y pair gains a z of 0. Five values hold two pairs, so six numbers come out and the
// trailing 5 is dropped.
TEST(CoordsTo3DTest, WidensPairsAndDropsAnUnpairedValue) {
  const struct {
    const char* name;
    std::vector<double> in;
    std::vector<double> out;
  } cases[] = {
      {"Five", {1, 2, 3, 4, 5}, {1, 2, 0, 3, 4, 0}},
      {"Empty", {}, {}},
      {"One", {1}, {}},
      {"OnePair", {-1.5, 2.5}, {-1.5, 2.5, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(CoordsTo3D(c.in), c.out) << c.name;
}

TEST(SegmentEnvelopeTest, HorizontalSegmentToElevenDecimals) {
  const auto c = SegmentEnvelope({0, 0}, {10, 0}, 0.01);
  const Vec2 expected[] = {{-0.00999999998, 0.00999999998},
                           {-0.00999999998, -0.00999999998},
                           {10.00999999998, -0.00999999998},
                           {10.00999999998, 0.00999999998}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Half a unit in the eleventh decimal: the true 0.0099999999832 rounds to the listed
    // 0.00999999998.
    EXPECT_NEAR(c[i].x, expected[i].x, 0.5e-11) << i;
    EXPECT_NEAR(c[i].y, expected[i].y, 0.5e-11) << i;
  }
}

TEST(SegmentEnvelopeTest, UsesTheEightDecimalFactorNotTheSquareRootOfTwo) {
  // With the exact root the corner would sit at 0.01; the literal puts it 1.7e-11 short of it.
  const auto c = SegmentEnvelope({0, 0}, {10, 0}, 0.01);
  EXPECT_NEAR(c[0].y, 0.0099999999832, 1e-13);
  EXPECT_LT(c[0].y, 0.01 - 1e-11);
}

// Twice the signed area (shoelace); > 0 for a counter-clockwise ring.
double TwiceSignedArea(const std::array<Vec2, 4>& r) {
  double s = 0;
  // The modulo joins the last corner back to the first. A counter-clockwise unit square sums to 0
  // + 1 + 1 + 0 = 2, twice its area.
  for (std::size_t i = 0; i < r.size(); ++i) s += Cross(r[i], r[(i + 1) % r.size()]);
  return s;
}

TEST(SegmentEnvelopeTest, CounterClockwiseRectangleAroundEveryDirection) {
  const Vec2 a{5, -3};
  const double w = 0.5;
  const double k = kEnvelopeDiagonal / std::sqrt(2.0);  // corner offset per unit of w
  for (int i = 0; i < 72; ++i) {
    const double ang = i * kTwoPi / 72;
    const Vec2 b = PolarPoint(a, ang, 4);
    const auto r = SegmentEnvelope(a, b, w);
    // The rectangle is longer than the segment by w * k at both ends and reaches w * k to either
    // side. With w = 0.5 and k just under 1 that is nearly 5 by 1, so twice the area is close to
    // 10.
    EXPECT_NEAR(TwiceSignedArea(r), 2 * (4 + 2 * w * k) * (2 * w * k), 1e-9) << i;
    // Corner 0 is behind a, to the left of a->b; corner 2 beyond b, to the right.
    const Vec2 dir = b - a;
    EXPECT_LT(Dot(r[0] - a, dir), 0) << i;
    EXPECT_GT(Cross(dir, r[0] - a), 0) << i;
    EXPECT_GT(Dot(r[2] - b, dir), 0) << i;
    EXPECT_LT(Cross(dir, r[2] - b), 0) << i;
  }
}

}  // namespace
}  // namespace kestrel::geo
