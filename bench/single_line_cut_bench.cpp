// Button24 in a large drawing against the simulated host: one line drawn along a row of block
// references, merged with the line it continues and cut at every block of the row. Time and host
// calls per click and per block cut.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/form72.h"
#include "bench/host_calls.h"
#include "sim/sim_host.h"

namespace {

using namespace kestrel;

constexpr int kRows = 400;
constexpr double kRowPitch = 10;  // rows lie far beyond each other's envelope

void BM_Button24(benchmark::State& state) {
  const auto blocksPerRow = static_cast<int>(state.range(0));
  const auto background = static_cast<int>(state.range(1));
  sim::SimHost host;
  sim::Drawing& d = host.drawing();
  const sim::SpaceId sym = d.AddBlock("SYM");
  d.Add(sym, sim::PolylineGeom{{{0, -1}, {2, -1}, {2, 1}, {0, 1}}, true, 0});
  for (int row = 0; row < kRows; ++row) {
    const double y = row * kRowPitch;
    d.Add(sim::kModelSpace, sim::LineGeom{{-10, y, 0}, {0, y, 0}});  // continued by the new line
    for (int b = 0; b < blocksPerRow; ++b) {
      d.Add(sim::kModelSpace, sim::InsertGeom{"SYM", {10.0 + 10.0 * b, y, 0}});
    }
  }
  // Short diagonal lines between the rows, which no envelope reaches.
  for (int i = 0; i < background; ++i) {
    const double x = (i % 1000) * 0.1, y = (i / 1000) % kRows * kRowPitch + 5;
    d.Add(sim::kModelSpace, sim::LineGeom{{x, y, 0}, {x + 0.05, y + 0.05, 0}});
  }
  TForm72 form(host.services(), host.objects());
  const std::string end = std::to_string(10.0 * (blocksPerRow + 1));

  int row = 0;
  int calls = 0;
  for (auto _ : state) {
    if (row == kRows) throw std::runtime_error("more iterations than rows");
    state.PauseTiming();
    const std::string y = std::to_string(row * kRowPitch);
    host.At(150, [&host, y] { host.TypeCommandInput("0," + y); });
    host.At(250,
            [&host, y, end] { host.TypeCommandInput(std::string(end).append(",").append(y)); });
    host.ResetCalls();
    state.ResumeTiming();

    form.Button24Click();

    state.PauseTiming();
    if (form.Memo1.Lines().size() != 2) throw std::runtime_error("no line was drawn");
    calls = kestrel::bench::TotalCalls(host);
    ++row;
    state.ResumeTiming();
  }
  state.counters["host_calls"] = calls;
  state.counters["calls_per_block"] = static_cast<double>(calls) / blocksPerRow;
  state.counters["us_per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * blocksPerRow * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Button24)
    ->ArgNames({"blocks", "background"})
    ->Args({4, 0})
    ->Args({4, 200000})
    ->Args({32, 200000})
    ->Iterations(kRows)
    ->Unit(benchmark::kMillisecond);

}  // namespace
