// Polygon selection in a drawing of random short lines: through the R-tree against a scan of
// every entity (bounds first, then the same geometric test). Arg: the number of lines.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"

namespace {

using namespace kestrel::sim;

constexpr double kSide = 100000;  // the square the lines are scattered over
constexpr double kLength = 20;    // longest line

// One drawing per size, built once and shared by both benchmarks.
const Drawing& Lines(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<Drawing>> cache;
  auto& d = cache[n];
  if (!d) {
    d = std::make_unique<Drawing>();
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> pos(0, kSide), step(-kLength / 2, kLength / 2);
    for (std::int64_t i = 0; i < n; ++i) {
      const double x = pos(rng), y = pos(rng);
      d->Add(kModelSpace, LineGeom{{x, y, 0}, {x + step(rng), y + step(rng), 0}});
    }
  }
  return *d;
}

// A small turned quadrilateral near the middle, about 2% of the square across.
const std::vector<Vec2> kPolygon{{50000, 49000}, {51000, 50000}, {50000, 51250}, {48900, 50000}};
const Box kPolygonBox{{48900, 49000}, {51000, 51250}};

void BM_SelectByPolygonIndexed(benchmark::State& state) {
  const Drawing& d = Lines(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    const auto ids = SelectByPolygon(d, kPolygon, PolygonMode::kCrossing, {{{0, "LINE"}}});
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

void BM_SelectByPolygonScan(benchmark::State& state) {
  const Drawing& d = Lines(state.range(0));
  const Filter f{{{0, "LINE"}}};
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<EntityId> ids;
    for (EntityId id : d.space(kModelSpace).members) {
      const Entity& e = d.entity(id);
      if (e.erased || !e.visible || !MatchesFilter(d, e, f)) continue;
      const std::optional<Box> b = Bounds(d, e);
      if (b && b->Intersects(kPolygonBox) &&
          EntityMeetsPolygon(d, e, kPolygon, PolygonMode::kCrossing)) {
        ids.push_back(id);
      }
    }
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

BENCHMARK(BM_SelectByPolygonIndexed)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectByPolygonScan)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
