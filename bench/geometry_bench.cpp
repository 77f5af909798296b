// Cost of the plane arithmetic: the plain-value routines that inner loops use, and the Variant
// layer that the host's points pass through. Later geometry adds its cases here.

#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/core/point_math.h"
#include "geometry/point_ops.h"

namespace {

using namespace kestrel;

// A fixed ring of points in every direction, so the branches of LineAngle all take part.
std::vector<geo::Vec2> Ring(int n) {
  std::vector<geo::Vec2> out;
  out.reserve(static_cast<std::size_t>(n));
  // Angles step by a full turn over n: with n = 256, i = 64 is a quarter turn. The centre (3, 4)
  // is also the base point that the angle, distance and envelope cases measure from.
  for (int i = 0; i < n; ++i) out.push_back(geo::PolarPoint({3, 4}, i * geo::kTwoPi / n, 10));
  return out;
}

void BM_CorePolarPoint(benchmark::State& state) {
  const auto ring = Ring(256);
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division, which works because 256 is a power of two: i =
    // 256 reads point 0 again. A ring of another size needs another mask.
    const geo::Vec2 p = ring[i & 255];
    benchmark::DoNotOptimize(geo::PolarPoint(p, static_cast<double>(i & 255) * 0.01, 2.5));
    // Stepped on its own line because i is read twice above; an i++ inside the call would leave
    // the order of the two reads open.
    ++i;
  }
}
BENCHMARK(BM_CorePolarPoint);

void BM_CoreLineAngle(benchmark::State& state) {
  const auto ring = Ring(256);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(geo::LineAngle({3, 4}, ring[i++ & 255]));
}
BENCHMARK(BM_CoreLineAngle);

void BM_CorePointDistance(benchmark::State& state) {
  const auto ring = Ring(256);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(geo::PointDistance({3, 4}, ring[i++ & 255]));
}
BENCHMARK(BM_CorePointDistance);

void BM_CoreRotatePointAbout(benchmark::State& state) {
  const auto ring = Ring(256);
  std::size_t i = 0;
  for (auto _ : state) {
    // Only x comes from the ring; y stays 0 and z stays 2, while the angle runs from 0 to 2.55
    // radians.
    benchmark::DoNotOptimize(geo::RotatePointAbout({1, 1}, geo::Vec3{ring[i & 255].x, 0, 2},
                                                   static_cast<double>(i & 255) * 0.01));
    ++i;
  }
}
BENCHMARK(BM_CoreRotatePointAbout);

// Typical angles (a few turns) take the step loop; huge ones the exact reduction.
void BM_CoreNormalizeAngle(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  double a = 0;
  for (auto _ : state) {
    a += 0.37;
    // Sweeps a from -20 to 20, about three turns either way, so both signs are covered. With
    // Arg(1000000) the same sweep reaches 20 million radians.
    if (a > 20) a = -20;
    benchmark::DoNotOptimize(geo::NormalizeAngle(a * scale));
  }
}
BENCHMARK(BM_CoreNormalizeAngle)->Arg(1)->Arg(1000000);

void BM_CoreSegmentEnvelope(benchmark::State& state) {
  const auto ring = Ring(256);
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(geo::SegmentEnvelope({3, 4}, ring[i++ & 255], 0.01));
}
BENCHMARK(BM_CoreSegmentEnvelope);

void BM_CoreCoordsTo3D(benchmark::State& state) {
  // Two doubles per point: Arg(1024) makes 2048 values, and items per second then counts points,
  // not coordinates.
  const std::vector<double> xy(static_cast<std::size_t>(state.range(0)) * 2, 1.5);
  for (auto _ : state) benchmark::DoNotOptimize(geo::CoordsTo3D(xy));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CoreCoordsTo3D)->Arg(4)->Arg(1024);

// The points of Ring at z = 0, wrapped before any timing starts, so the loops pay for unpacking a
// Variant argument but not for making it.
std::vector<Variant> VariantRing(int n) {
  std::vector<Variant> out;
  for (const geo::Vec2& p : Ring(n)) out.push_back(MakePoint3(p.x, p.y, 0));
  return out;
}

void BM_VariantPolarPoint(benchmark::State& state) {
  const auto ring = VariantRing(256);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PolarPoint(ring[i & 255], static_cast<double>(i & 255) * 0.01, 2.5));
    ++i;
  }
}
BENCHMARK(BM_VariantPolarPoint);

void BM_VariantLineAngle(benchmark::State& state) {
  const auto ring = VariantRing(256);
  const Variant base = MakePoint3(3, 4, 0);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(LineAngle(base, ring[i++ & 255]));
}
BENCHMARK(BM_VariantLineAngle);

// Unlike the core case, this turns whole ring points by a fixed 0.3 radians, so the two times do
// not compare like with like.
void BM_VariantRotatePointAbout(benchmark::State& state) {
  const auto ring = VariantRing(256);
  const Variant centre = MakePoint3(1, 1, 0);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(RotatePointAbout(centre, ring[i++ & 255], 0.3));
}
BENCHMARK(BM_VariantRotatePointAbout);

// Takes the same base, points and last argument as BM_CoreSegmentEnvelope, so the difference
// between the two times is the cost of the Variant layer.
void BM_VariantSegmentEnvelope(benchmark::State& state) {
  const auto ring = VariantRing(256);
  const Variant base = MakePoint3(3, 4, 0);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SegmentEnvelope(base, ring[i++ & 255], 0.01));
}
BENCHMARK(BM_VariantSegmentEnvelope);

void BM_VariantCoordsTo3D(benchmark::State& state) {
  const std::vector<double> xy(static_cast<std::size_t>(state.range(0)) * 2, 1.5);
  // Built once outside the loop, so packing the coordinates is not timed, only the conversion.
  const Variant list = MakeCoordList(xy);
  for (auto _ : state) benchmark::DoNotOptimize(CoordsTo3D(list));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VariantCoordsTo3D)->Arg(4)->Arg(1024);

}  // namespace
