// kestrel-batch over a whole drawing: a generated file of N lines and 1000 block references, read,
// cut at every block and written back. Wall time per run, with the share of reading, the work at
// the blocks and writing; the peak of bytes held, also against the file's size; the bytes of one
// entity's record; host calls per block. And the same job at 10^4 blocks with and without the
// host's undo history, which a batch run never uses. And the work with one layer and one
// definition against 300 of each: the work at a block should not grow with them.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "batch/batch.h"
#include "bench/counting_allocator.h"
#include "sim/dxf/dxf_io.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;

constexpr int kColumns = 40, kRows = 25;  // 1000 references, one per 100 x 100 cell
constexpr int kCells = kColumns * kRows;
constexpr int kCrossing = 4;  // lines through each block; the rest lie beside it

// The drawing for n lines and columns x rows references, written once per shape into the temporary
// directory, removed at exit. With `tables` above one, the lines lie on that many layers and the
// references use that many definitions (all of one shape), in turn.
const fs::path& DrawingWith(std::int64_t lines, int columns = kColumns, int rows = kRows,
                            int tables = 1) {
  static std::map<std::tuple<std::int64_t, int, int, int>, fs::path> files;
  static struct Cleanup {
    ~Cleanup() {
      for (const auto& [shape, path] : files) fs::remove(path);
    }
  } cleanup;
  const auto shape = std::make_tuple(lines, columns, rows, tables);
  if (const auto it = files.find(shape); it != files.end()) return it->second;
  const int cells = columns * rows;
  sim::Drawing d;
  std::vector<std::string> layers, blocks;
  for (int i = 0; i < tables; ++i) {
    layers.push_back(tables == 1 ? "WIRES" : fmt::format("WIRES-{:03}", i));
    blocks.push_back(tables == 1 ? "BOX" : fmt::format("BOX-{:03}", i));
    d.AddLayer(layers.back());
    const sim::SpaceId box = d.AddBlock(blocks.back());
    d.Add(box, sim::PolylineGeom{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true, 0});
    d.Add(box, sim::CircleGeom{{1, 0.5, 0}, 0.4});
  }
  std::size_t turn = 0;  // the layer of the next line
  const std::int64_t perCell = lines / cells;
  std::int64_t made = 0;
  for (int cell = 0; cell < cells; ++cell) {
    const int column = cell % columns, row = cell / columns;
    const double cx = 100.0 * column, cy = 100.0 * row;
    // Turned by 30 degrees, the outline spans about (4.25..7.6, 5..7.8) of the cell.
    d.Add(sim::kModelSpace, sim::InsertGeom{blocks[static_cast<std::size_t>(cell) % blocks.size()],
                                            {cx + 5, cy + 5, 0},
                                            1.5,
                                            1.5,
                                            1,
                                            std::numbers::pi / 6});
    for (std::int64_t j = 0; j < perCell && made < lines; ++j, ++made) {
      const std::string& layer = layers[turn++ % layers.size()];
      if (j < kCrossing) {
        const double y = cy + 6.0 + 0.4 * static_cast<double>(j);
        d.Add(sim::kModelSpace, sim::LineGeom{{cx, y, 0}, {cx + 12, y + 0.2, 0}}, layer);
      } else {
        const std::int64_t place = j % 32, rank = j / 32;
        const double x = cx + 3.0 * static_cast<double>(place);
        const double y = cy + 15.0 + 2.5 * static_cast<double>(rank);
        d.Add(sim::kModelSpace, sim::LineGeom{{x, y, 0}, {x + 2.5, y + 0.5, 0}}, layer);
      }
    }
  }
  const fs::path path =
      fs::temp_directory_path() /
      fmt::format("kestrel_batch_bench_{}_{}_{}_{}.dxf", ::getpid(), lines, cells, tables);
  sim::WriteDxf(d, path.string());
  return files.emplace(shape, path).first->second;
}

// Runs the job once per iteration, the output removed afterwards; `peak` is the most the runs held
// beyond what was held before each.
batch::Result RunMeasured(benchmark::State& state, const batch::Options& options,
                          std::int64_t& peak) {
  batch::Result last;
  for (auto _ : state) {
    const std::int64_t live0 = bench::gLive;
    bench::ResetPeak();
    last = batch::Run(options);
    peak = std::max(peak, bench::gPeak - live0);
  }
  fs::remove(*options.output);
  return last;
}

// The cut of `input` measured, with the phases' times and the host calls per block as counters.
batch::Result MeasureCut(benchmark::State& state, const fs::path& input) {
  batch::Options options;
  options.task = batch::Task::kCut;
  options.input = input;
  options.output = fs::path(options.input).replace_extension(".cut.dxf");
  std::int64_t peak = 0;
  const batch::Result last = RunMeasured(state, options, peak);
  if (last.used != std::size_t{kCells} || last.linesSplit == 0) {
    state.SkipWithError("the cut did not reach every block");
  }
  state.counters["read_s"] = last.readSeconds;
  state.counters["cut_s"] = last.workSeconds;
  state.counters["write_s"] = last.writeSeconds;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  // The most held against the file's size, and the drawing's record of one entity.
  state.counters["peak/file"] =
      static_cast<double>(peak) / static_cast<double>(fs::file_size(options.input));
  state.counters["record_B"] = sizeof(sim::Entity);
  state.counters["calls/block"] = static_cast<double>(last.hostCalls) /
                                  static_cast<double>(std::max<std::size_t>(last.used, 1));
  return last;
}

void BM_BatchCut(benchmark::State& state) {
  const batch::Result last = MeasureCut(state, DrawingWith(state.range(0)));
  state.counters["lines_cut"] = static_cast<double>(last.linesCut);
}

BENCHMARK(BM_BatchCut)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10^4 blocks in a 100 x 100 grid and 10^5 lines, cut with the host's undo history kept (1) as the
// interactive host keeps it, and without (0) as the batch runs. The peak is what the run holds at
// most beyond what was held before it.
void BM_BatchCutUndoHistory(benchmark::State& state) {
  constexpr int kSide = 100;
  batch::Options options;
  options.task = batch::Task::kCut;
  options.input = DrawingWith(100'000, kSide, kSide);
  options.output = fs::path(options.input).replace_extension(".cut.dxf");
  options.undoHistory = state.range(0) != 0;
  std::int64_t peak = 0;
  const batch::Result last = RunMeasured(state, options, peak);
  if (last.used != std::size_t{kSide} * kSide || last.linesSplit == 0) {
    state.SkipWithError("the cut did not reach every block");
  }
  state.counters["cut_s"] = last.workSeconds;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["lines_cut"] = static_cast<double>(last.linesCut);
}

BENCHMARK(BM_BatchCutUndoHistory)
    ->ArgName("history")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10^4 lines and 10^3 references, on one layer and of one definition, or spread over 300 layers
// and 300 definitions: the work phase (cut_s) should cost about the same, the drawing's tables
// read once for the run and looked up by name.
void BM_BatchCutTables(benchmark::State& state) {
  (void)MeasureCut(state, DrawingWith(10'000, kColumns, kRows, static_cast<int>(state.range(0))));
}

BENCHMARK(BM_BatchCutTables)
    ->ArgName("tables")
    ->Arg(1)
    ->Arg(300)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
