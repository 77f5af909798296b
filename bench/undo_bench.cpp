// The simulated host's undo history: taking a step of 1000 moved lines back and forward again in
// drawings of growing size (the cost should follow the step, not the drawing), and what
// recording costs each edit against an edit that is not recorded. Arg: the number of lines.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "sim/model/drawing.h"
#include "sim/model/undo_history.h"

namespace {

using namespace kestrel::sim;

constexpr std::int64_t kStepLines = 1000;

void Scatter(Drawing& d, std::int64_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> pos(0, 100000);
  for (std::int64_t i = 0; i < n; ++i) {
    const double x = pos(rng), y = pos(rng);
    d.Add(kModelSpace, LineGeom{{x, y, 0}, {x + 10, y + 5, 0}});
  }
}

void Move(Drawing& d, EntityId id) {
  LineGeom g = std::get<LineGeom>(d.entity(id).geom);
  g.end.x += 1;
  d.SetGeometry(id, g);
}

void BM_UndoRedoOfOneStep(benchmark::State& state) {
  Drawing d;
  Scatter(d, state.range(0));
  UndoHistory history(d);
  const UndoHistory::StepId step = history.Open();
  for (EntityId id = 0; id < kStepLines; ++id) {
    history.Changing(id);
    Move(d, id);
  }
  history.Close(step);
  for (auto _ : state) {
    benchmark::DoNotOptimize(history.Undo(1));
    benchmark::DoNotOptimize(history.Redo(1));
  }
  state.counters["lines in the step"] = static_cast<double>(kStepLines);
}

void BM_EditRecorded(benchmark::State& state) {
  Drawing d;
  Scatter(d, state.range(0));
  UndoHistory history(d);
  EntityId id = 0;
  for (auto _ : state) {
    history.Changing(id);
    Move(d, id);
    id = (id + 1) % static_cast<EntityId>(state.range(0));
  }
}

void BM_EditNotRecorded(benchmark::State& state) {
  Drawing d;
  Scatter(d, state.range(0));
  EntityId id = 0;
  for (auto _ : state) {
    Move(d, id);
    id = (id + 1) % static_cast<EntityId>(state.range(0));
  }
}

BENCHMARK(BM_UndoRedoOfOneStep)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditRecorded)->Arg(100'000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EditNotRecorded)->Arg(100'000)->Unit(benchmark::kNanosecond);

}  // namespace
