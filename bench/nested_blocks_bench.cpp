// Definitions by name and nested references: building a chain of n blocks, each inserting the
// next, finds every block by name (linear in n through the index), and measuring a reference at
// the chain's head walks no deeper than the host follows. Arg: the number of blocks. Writing a
// drawing whose blocks fan out, each inserting the next twice, is linear in the levels, not in
// the 2^levels leaves a reference at the top stands for. Arg: the number of levels.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/dxf/dxf_io.h"
#include "sim/model/drawing.h"
#include "sim/model/kernel.h"

namespace {

using namespace kestrel::sim;

// Blocks are named by their place in the chain: "0", "1", ...; each inserts the next, found by
// name, one unit along.
void AddChain(Drawing& d, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) d.AddBlock(std::to_string(i));
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    d.Add(*d.FindBlock(std::to_string(i)),
          InsertGeom{std::to_string(i + 1), {1, 0, 0}});
  }
}

void BM_BuildChainOfBlocks(benchmark::State& state) {
  const auto n = state.range(0);
  for (auto _ : state) {
    Drawing d;
    AddChain(d, n);
    benchmark::DoNotOptimize(d.spaceCount());
  }
  state.SetComplexityN(n);
}

void BM_BoundsAtTheHeadOfAChain(benchmark::State& state) {
  const auto n = state.range(0);
  Drawing d;
  AddChain(d, n);
  const EntityId head = d.Add(kModelSpace, InsertGeom{"0", {}});
  for (auto _ : state) benchmark::DoNotOptimize(Bounds(d, d.entity(head)));
}

// Level i inserts level i + 1 twice, one unit apart; the last level holds one line; the model
// space one reference of level 0.
void FanOut(Drawing& d, std::int64_t levels) {
  for (std::int64_t i = 0; i <= levels; ++i) d.AddBlock("L" + std::to_string(i));
  for (std::int64_t i = 0; i < levels; ++i) {
    const SpaceId level = *d.FindBlock("L" + std::to_string(i));
    d.Add(level, InsertGeom{"L" + std::to_string(i + 1), {0, 0, 0}});
    d.Add(level, InsertGeom{"L" + std::to_string(i + 1), {1, 0, 0}});
  }
  d.Add(*d.FindBlock("L" + std::to_string(levels)), LineGeom{{0, 0, 0}, {1, 1, 0}});
  d.Add(kModelSpace, InsertGeom{"L0", {}});
}

void BM_WriteBlocksThatFanOut(benchmark::State& state) {
  const auto levels = state.range(0);
  Drawing d;
  FanOut(d, levels);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = DxfText(d);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(levels);
}

// The chain written as DXF and read back: every reference's block is found by name as it is read.
void BM_ReadChainOfBlocks(benchmark::State& state) {
  const auto n = state.range(0);
  Drawing d;
  AddChain(d, n);
  d.Add(kModelSpace, InsertGeom{"0", {}});
  const std::string text = DxfText(d);
  for (auto _ : state) {
    Drawing back;
    const DxfReport r = ReadDxfText(text, back);
    benchmark::DoNotOptimize(back.spaceCount());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetComplexityN(n);
}

BENCHMARK(BM_ReadChainOfBlocks)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_WriteBlocksThatFanOut)
    ->RangeMultiplier(2)
    ->Range(8, 64)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BuildChainOfBlocks)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BoundsAtTheHeadOfAChain)->Arg(100001)->Unit(benchmark::kMicrosecond);

}  // namespace
