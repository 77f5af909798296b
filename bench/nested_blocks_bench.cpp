// Definitions by name and nested references: building a chain of n blocks, each inserting the
// next, finds every block by name (linear in n through the index), and measuring a reference at
// the chain's head walks no deeper than the host follows. Arg: the number of blocks.

#include <benchmark/benchmark.h>

#include <string>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"

namespace {

using namespace kestrel::sim;

// Blocks are named by their place in the chain: "0", "1", ...

void BM_BuildChainOfBlocks(benchmark::State& state) {
  const auto n = state.range(0);
  for (auto _ : state) {
    Drawing d;
    for (std::int64_t i = 0; i < n; ++i) d.AddBlock(std::to_string(i));
    for (std::int64_t i = 0; i + 1 < n; ++i) {
      d.Add(*d.FindBlock(std::to_string(i)),
            InsertGeom{.block = std::to_string(i + 1), .at = {1, 0, 0}});
    }
    benchmark::DoNotOptimize(d.spaceCount());
  }
  state.SetComplexityN(n);
}

void BM_BoundsAtTheHeadOfAChain(benchmark::State& state) {
  const auto n = state.range(0);
  Drawing d;
  for (std::int64_t i = 0; i < n; ++i) d.AddBlock(std::to_string(i));
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    d.Add(*d.FindBlock(std::to_string(i)),
          InsertGeom{.block = std::to_string(i + 1), .at = {1, 0, 0}});
  }
  const EntityId head = d.Add(kModelSpace, InsertGeom{.block = "0", .at = {}});
  for (auto _ : state) benchmark::DoNotOptimize(Bounds(d, d.entity(head)));
}

BENCHMARK(BM_BuildChainOfBlocks)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BoundsAtTheHeadOfAChain)->Arg(100001)->Unit(benchmark::kMicrosecond);

}  // namespace
