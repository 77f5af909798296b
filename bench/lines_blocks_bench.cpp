// Cutting lines at a block and joining collinear pieces on the simulated host: time and host
// calls per line, and that the work per line does not grow with the drawing around the block.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/form72.h"
#include "bench/host_calls.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "host/host_objects.h"
#include "sim/sim_host.h"

namespace {

using kestrel::sim::Vec3;

// A 100 x 100 block at the origin; `crossing` horizontal lines run right through it and `far`
// other lines lie well away from it. Built once per benchmark: Reset undoes a cut.
struct CutDrawing {
  std::unique_ptr<kestrel::sim::SimHost> host = std::make_unique<kestrel::sim::SimHost>();
  std::string handle;
  std::vector<std::pair<kestrel::sim::EntityId, kestrel::sim::LineGeom>> crossingLines;
  std::size_t built = 0;  // entities before the first cut

  CutDrawing(std::int64_t crossing, std::int64_t far) {
    kestrel::sim::Drawing& d = host->drawing();
    const kestrel::sim::SpaceId box = d.AddBlock("BOX");
    d.Add(box, kestrel::sim::PolylineGeom{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true});
    // Keeps the drawing's extents around the definition's own geometry.
    d.Add(kestrel::sim::kModelSpace, kestrel::sim::CircleGeom{{-20, -20, 0}, 1});
    const auto ref = d.Add(kestrel::sim::kModelSpace, kestrel::sim::InsertGeom{"BOX", {0, 0, 0}});
    handle = kestrel::sim::HandleText(d.entity(ref).handle);
    for (std::int64_t k = 0; k < crossing; ++k) {
      const double y = 100.0 * (static_cast<double>(k) + 0.5) / static_cast<double>(crossing);
      const kestrel::sim::LineGeom line{{-10, y, 0}, {110, y, 0}};
      crossingLines.emplace_back(d.Add(kestrel::sim::kModelSpace, line), line);
    }
    for (std::int64_t k = 0; k < far; ++k) {
      const double x = 1000.0 + static_cast<double>(k % 1000) * 10.0;
      const std::int64_t row = k / 1000;  // rows of a thousand
      const double y = 1000.0 + static_cast<double>(row) * 10.0;
      d.Add(kestrel::sim::kModelSpace, kestrel::sim::LineGeom{{x, y, 0}, {x + 5, y, 0}});
    }
    built = d.entityCount();
    Settle();
  }

  // The crossing lines get their whole length back and the pieces a cut added go.
  void Reset() {
    kestrel::sim::Drawing& d = host->drawing();
    for (const auto& [id, line] : crossingLines) d.SetGeometry(id, line);
    for (std::size_t id = built; id < d.entityCount(); ++id) {
      d.Erase(static_cast<kestrel::sim::EntityId>(id));
    }
    Settle();
  }

 private:
  // The simulated host indexes its drawing and its member lists lazily: bring both up to date
  // here, outside the timing.
  void Settle() {
    const kestrel::sim::Drawing& d = host->drawing();
    (void)d.Extents();
    (void)d.LiveMember(kestrel::sim::kModelSpace, 0);
  }
};

using kestrel::bench::TotalCalls;

void Cut(benchmark::State& state, std::int64_t crossing, std::int64_t far) {
  CutDrawing drawing(crossing, far);
  const kestrel::HostDocument doc =
      kestrel::HostApplication(drawing.host->application()).ActiveDocument();
  double calls = 0;
  for (auto _ : state) {
    // Undoing the cut stays outside the timing.
    state.PauseTiming();
    drawing.Reset();
    drawing.host->ResetCalls();
    state.ResumeTiming();
    kestrel::CutLinesAtBlock(drawing.host->services(), doc, drawing.handle);
    state.PauseTiming();
    calls = TotalCalls(*drawing.host);
    state.ResumeTiming();
  }
  state.counters["time_per_line"] = benchmark::Counter(
      static_cast<double>(crossing),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["host_calls_per_line"] = calls / static_cast<double>(crossing);
}

// Lines crossing one block.
void BM_CutLinesAtBlock(benchmark::State& state) { Cut(state, state.range(0), 0); }
BENCHMARK(BM_CutLinesAtBlock)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same block and 100 crossing lines among 10^3 and 10^5 lines far away.
void BM_CutLinesAmongFarLines(benchmark::State& state) { Cut(state, 100, state.range(0)); }
BENCHMARK(BM_CutLinesAmongFarLines)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Pieces of one line, touching end to end, joined into the last piece.
void BM_JoinCollinearLines(benchmark::State& state) {
  const std::int64_t pieces = state.range(0);
  double calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<kestrel::sim::SimHost>();
    std::vector<kestrel::sim::Handle> handles;
    for (std::int64_t k = 0; k < pieces; ++k) {
      const double x = static_cast<double>(k);
      const auto id = host->drawing().Add(kestrel::sim::kModelSpace,
                                          kestrel::sim::LineGeom{{x, 0, 0}, {x + 1, 0, 0}});
      handles.push_back(host->drawing().entity(id).handle);
    }
    auto set = std::make_unique<kestrel::HostSelectionSet>(
        kestrel::HostApplication(host->application()).ActiveDocument().ActiveSelectionSet());
    host->script().Push(kestrel::sim::SelectEntities{handles});
    set->SelectOnScreen();
    host->ResetCalls();
    state.ResumeTiming();
    kestrel::JoinCollinearLines(*set);
    state.PauseTiming();
    calls = TotalCalls(*host);
    set.reset();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["time_per_line"] = benchmark::Counter(
      static_cast<double>(pieces),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["host_calls_per_line"] = calls / static_cast<double>(pieces);
}
BENCHMARK(BM_JoinCollinearLines)->Arg(1000)->Unit(benchmark::kMillisecond);

// Button22 after Button21 has cut N lines at the block: 2N pieces joined back into N lines.
void BM_Button22AfterCut(benchmark::State& state) {
  const std::int64_t lines = state.range(0);
  // Every fresh drawing gives the block the same handle.
  const kestrel::sim::Answer pick =
      kestrel::sim::PickEntity{*kestrel::sim::ParseHandle(CutDrawing(0, 0).handle)};
  double calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CutDrawing drawing(lines, 0);
    kestrel::TForm72 form(drawing.host->services(), drawing.host->objects());
    drawing.host->script().Push(pick);
    form.Button21Click();
    drawing.host->script().Push(pick);
    drawing.host->ResetCalls();
    state.ResumeTiming();
    form.Button22Click();
    state.PauseTiming();
    calls = TotalCalls(*drawing.host);
    if (form.Status.Text() != std::to_string(lines) + " pairs joined")
      state.SkipWithError("the pieces were not joined");
    state.ResumeTiming();
  }
  state.counters["host_calls"] = calls;
  state.counters["host_calls_per_line"] = calls / static_cast<double>(lines);
}
BENCHMARK(BM_Button22AfterCut)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
