// BlockOutlineIntf over a large block definition against the simulated host: time and host
// calls per definition entity, with every layer visible (no layer test) and with one layer off.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>

#include "bench/host_calls.h"
#include "geometry/block_extents.h"
#include "host/host_objects.h"
#include "sim/sim_host.h"

namespace {

using namespace kestrel;

// Builds one definition of n mixed entities and one reference to it, all outside the timed loop,
// so that only the outline's computation is measured. The second argument chooses whether a layer
// is switched off.
void BM_BlockOutlineIntf(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const bool withHiddenLayer = state.range(1) != 0;
  sim::SimHost host;
  sim::Drawing& d = host.drawing();
  if (withHiddenLayer) d.AddLayer("Hidden").on = false;
  const sim::SpaceId big = d.AddBlock("BIG");
  for (std::int32_t i = 0; i < n; ++i) {
    // Integer division: entity 2345 lands at x = 345, y = 2.
    const std::int32_t row = i / 1000;  // rows of a thousand
    const double x = i % 1000, y = row;
    // Each multiple of 10 is also a multiple of 5, so the entities on the hidden layer are all
    // lines: a tenth of the definition, half of its lines.
    const std::string layer = (withHiddenLayer && i % 10 == 0) ? "Hidden" : "0";
    switch (i % 5) {
      case 0:
        d.Add(big, sim::LineGeom{{x, y, 0}, {x + 1, y + 1, 0}}, layer);
        break;
      case 1:
        d.Add(big, sim::CircleGeom{{x, y, 0}, 0.5}, layer);
        break;
      case 2:
        d.Add(big, sim::ArcGeom{{x, y, 0}, 0.5, 0, 1.5}, layer);
        break;
      case 3:
        d.Add(big, sim::PolylineGeom{{{x, y}, {x + 1, y}, {x + 1, y + 1}}, false, 0}, layer);
        break;
      default:
        d.Add(big, sim::TextGeom{{x, y, 0}, "T"}, layer);
        break;
    }
  }
  const sim::Handle h =
      d.entity(d.Add(sim::kModelSpace, sim::InsertGeom{"BIG", {10, 10, 0}})).handle;
  const HostDocument doc = HostApplication(host.application()).ActiveDocument();
  const HostBlockReference ref = HostBlockReference::From(doc.HandleToObject(sim::HandleText(h)));

  int calls = 0;
  for (auto _ : state) {
    // Reset in each run, so the count read below covers a single run and needs no division by the
    // iterations.
    host.ResetCalls();
    Variant outline;
    BlockDefinitions defs(host.services());  // read afresh, as each task reads it
    // If RethrowFailure returns, the throw after it still ends the run, so a missing outline can't
    // be timed as a result.
    if (!BlockOutlineIntf(defs, doc, ref, outline, 0.0)) {
      defs.RethrowFailure();
      throw std::runtime_error("no outline");
    }
    benchmark::DoNotOptimize(outline);
    state.PauseTiming();
    calls = kestrel::bench::TotalCalls(host);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["host_calls"] = calls;
  state.counters["calls_per_entity"] = static_cast<double>(calls) / n;
  // The rate is entities per second; inverted, it gives seconds per entity: 100000 entities in 0.5
  // s show as 5 us.
  state.counters["time_per_entity"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The first two pairs differ only in size, the last two only in the hidden layer.
BENCHMARK(BM_BlockOutlineIntf)
    ->ArgNames({"entities", "hidden_layer"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
