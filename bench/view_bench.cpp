// The walk both host windows paint from: a screenful of lines, of bulged polylines and of array
// cells, each flattened into strokes; and a definition that holds itself several times, which
// costs what the definition's own entities cost. Arg: the count of entities (or of references
// to itself).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "sim/model/drawing.h"
#include "sim/view/view.h"

namespace {

using namespace kestrel;

const simview::View kScreen{{500, 500}, 0.8, 800, 800};

std::size_t Points(const sim::Drawing& d) {
  std::size_t points = 0;
  const simview::Sink sink{[&](const simview::Stroke& s) { points += s.points.size(); }, {}};
  simview::Draw(d, kScreen, sink);
  return points;
}

void Run(benchmark::State& state, const sim::Drawing& d) {
  std::size_t points = 0;
  for (auto _ : state) {
    points = Points(d);
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}

void BM_DrawLines(benchmark::State& state) {
  sim::Drawing d;
  const auto n = state.range(0);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t row = i / 1000;  // a thousand lines a row
    const double x = static_cast<double>(i % 1000), y = static_cast<double>(row);
    d.Add(sim::kModelSpace, sim::LineGeom{{x, y, 0}, {x + 5, y + 3, 0}});
  }
  Run(state, d);
}

void BM_DrawBulgedPolylines(benchmark::State& state) {
  sim::Drawing d;
  const auto n = state.range(0);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t row = i / 100;  // a hundred a row
    const double x = static_cast<double>(i % 100) * 10, y = static_cast<double>(row) * 10;
    d.Add(sim::kModelSpace,
          sim::PolylineGeom{{{x, y}, {x + 6, y}, {x + 6, y + 6}}, true, 0, {0.4, -0.4, 1}});
  }
  Run(state, d);
}

void BM_DrawArrayCells(benchmark::State& state) {
  sim::Drawing d;
  const sim::SpaceId b = d.AddBlock("CELL");
  d.Add(b, sim::LineGeom{{0, 0, 0}, {4, 0, 0}});
  d.Add(b, sim::CircleGeom{{2, 2, 0}, 2});
  sim::InsertGeom g{"CELL", {0, 0, 0}};
  g.columns() = 100;
  g.rows() = static_cast<std::uint32_t>(state.range(0) / 100);
  g.columnSpacing() = g.rowSpacing() = 10;
  d.Add(sim::kModelSpace, g);
  Run(state, d);
}

void BM_DrawBlockThatHoldsItself(benchmark::State& state) {
  sim::Drawing d;
  const sim::SpaceId b = d.AddBlock("B");
  d.Add(b, sim::LineGeom{{0, 0, 0}, {10, 0, 0}});
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    d.Add(b, sim::InsertGeom{"B", {0, static_cast<double>(i), 0}});
  }
  d.Add(sim::kModelSpace, sim::InsertGeom{"B", {500, 500, 0}});
  Run(state, d);
}

BENCHMARK(BM_DrawLines)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBulgedPolylines)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArrayCells)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBlockThatHoldsItself)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
