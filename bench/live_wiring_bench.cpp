// Live wiring in a drawing of many lines: what a line drawn with the host's own command costs
// with the check box on against off (the reaction names the new line once and does nothing
// more), and what a block set on a wire costs (one cut, as Button21 at one block). Arg: the
// number of lines already in the drawing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "app/form72.h"
#include "bench/host_calls.h"
#include "sim/sim_host.h"

namespace {

using namespace kestrel;

void Build(sim::SimHost& host, std::int64_t lines) {
  sim::Drawing& d = host.drawing();
  const sim::SpaceId sym = d.AddBlock("SYM");
  d.Add(sym, sim::PolylineGeom{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true});
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(0, 100000);
  for (std::int64_t i = 0; i < lines; ++i) {
    const double x = pos(rng), y = pos(rng);
    d.Add(sim::kModelSpace, sim::LineGeom{{x, y, 0}, {x + 10, y, 0}});
  }
}

std::string Point(double x, double y) { return std::to_string(x) + "," + std::to_string(y); }

// One segment drawn with the host's line command, then the message pump's pass.
void DrawLine(benchmark::State& state, bool live) {
  sim::SimHost host;
  Build(host, state.range(0));
  TForm72 form(host.services(), host.objects());
  if (live) form.Click("CheckBox1");
  double y = -1000;
  int calls = 0, lines = 0;
  for (auto _ : state) {
    y -= 1;
    host.ResetCalls();
    for (const std::string& input :
         {std::string("line"), Point(0, y), Point(50, y), std::string()}) {
      host.TypeCommandInput(input);
    }
    form.LiveTick();
    calls += bench::TotalCalls(host);
    ++lines;
  }
  state.counters["host calls per line"] = lines > 0 ? static_cast<double>(calls) / lines : 0;
}

void BM_LineDrawnLiveOff(benchmark::State& state) { DrawLine(state, false); }
void BM_LineDrawnLiveOn(benchmark::State& state) { DrawLine(state, true); }

// A block set across a wire of its own each time: the insert, then the cut at one block.
void BM_BlockSetOnAWire(benchmark::State& state) {
  sim::SimHost host;
  Build(host, state.range(0));
  TForm72 form(host.services(), host.objects());
  form.Click("CheckBox1");
  double y = -1000;
  int calls = 0, blocks = 0;
  for (auto _ : state) {
    y -= 10;
    state.PauseTiming();
    host.drawing().Add(sim::kModelSpace, sim::LineGeom{{0, y + 2, 0}, {50, y + 2, 0}});
    state.ResumeTiming();
    host.ResetCalls();
    host.TypeCommandInput("insert SYM");
    host.TypeCommandInput(Point(20, y));
    form.LiveTick();
    calls += bench::TotalCalls(host);
    ++blocks;
  }
  state.counters["host calls per block"] = blocks > 0 ? static_cast<double>(calls) / blocks : 0;
}

}  // namespace

BENCHMARK(BM_LineDrawnLiveOff)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineDrawnLiveOn)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockSetOnAWire)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
