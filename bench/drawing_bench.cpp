// The drawing database with many lines: filling it as a load does and indexing it (against a
// packed STR R-tree built from the same bounds, the fastest build there is), the memory it holds
// per line, and the host's Count and Item(Count - 1) of model space right after an erase.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/counting_allocator.h"
#include "sim/model/drawing.h"

namespace {

using namespace kestrel::sim;

constexpr double kSide = 100000;  // the square the lines are scattered over
constexpr double kLength = 20;    // longest line

std::vector<LineGeom> RandomLines(std::int64_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0, kSide), step(-kLength / 2, kLength / 2);
  std::vector<LineGeom> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const double x = pos(rng), y = pos(rng);
    lines.push_back({{x, y, 0}, {x + step(rng), y + step(rng), 0}});
  }
  return lines;
}

const std::vector<LineGeom>& Lines(std::int64_t n) {
  static std::vector<LineGeom> lines;
  if (static_cast<std::int64_t>(lines.size()) != n) lines = RandomLines(n);
  return lines;
}

// The drawing's lines added one by one; timed: the first question that needs the index.
void BM_IndexLoadedLines(benchmark::State& state) {
  const auto& lines = Lines(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<Drawing>();
    for (const LineGeom& g : lines) d->Add(kModelSpace, g, "WIRES");
    state.ResumeTiming();
    benchmark::DoNotOptimize(d->Extents());
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Filling and indexing together, as a load of a drawing costs.
void BM_LoadLines(benchmark::State& state) {
  const auto& lines = Lines(state.range(0));
  std::int64_t held = 0;
  for (auto _ : state) {
    const std::int64_t live0 = kestrel::bench::gLive;
    auto d = std::make_unique<Drawing>();
    for (const LineGeom& g : lines) d->Add(kModelSpace, g, "WIRES");
    benchmark::DoNotOptimize(d->Extents());
    held = kestrel::bench::gLive - live0;
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["held/line"] = static_cast<double>(held) / static_cast<double>(state.range(0));
}

// The baseline: bounds of the same lines, packed into a Boost R-tree at once (STR packing).
void BM_PackedStrTree(benchmark::State& state) {
  namespace bg = boost::geometry;
  namespace bgi = boost::geometry::index;
  using Point = bg::model::point<double, 2, bg::cs::cartesian>;
  using Value = std::pair<bg::model::box<Point>, std::uint32_t>;
  const auto& lines = Lines(state.range(0));
  for (auto _ : state) {
    std::vector<Value> values;
    values.reserve(lines.size());
    for (std::uint32_t i = 0; i < lines.size(); ++i) {
      const LineGeom& g = lines[i];
      values.push_back({{{std::min(g.start.x, g.end.x), std::min(g.start.y, g.end.y)},
                         {std::max(g.start.x, g.end.x), std::max(g.start.y, g.end.y)}},
                        i});
    }
    bgi::rtree<Value, bgi::rstar<16>> tree(values.begin(), values.end());
    benchmark::DoNotOptimize(tree.size());
    state.PauseTiming();
    values = {};
    tree.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What a task that erases a line and then asks for the newest entity costs: Erase, Count and
// Item(Count - 1), in a drawing of N lines, the erased line anywhere in it.
void BM_LastItemAfterErase(benchmark::State& state) {
  const auto& lines = Lines(state.range(0));
  Drawing d;
  std::vector<EntityId> ids;
  ids.reserve(lines.size());
  for (const LineGeom& g : lines) ids.push_back(d.Add(kModelSpace, g));
  (void)d.Extents();
  std::mt19937_64 rng(7);
  std::size_t next = 0;
  for (auto _ : state) {
    std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
    std::size_t k = pick(rng);
    while (d.entity(ids[k]).erased) k = (k + 1) % ids.size();
    d.Erase(ids[k]);
    ids.push_back(d.Add(kModelSpace, lines[next++ % lines.size()]));
    const std::size_t count = d.LiveCount(kModelSpace);
    benchmark::DoNotOptimize(d.LiveMember(kModelSpace, count - 1));
  }
}

BENCHMARK(BM_IndexLoadedLines)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLines)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedStrTree)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastItemAfterErase)->Arg(200'000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
