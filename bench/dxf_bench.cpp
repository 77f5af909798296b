// Reading DXF: a generated drawing of N lines and 1000 block references, read into the drawing
// database, against dxflib's bare parse of the same file (an adapter that keeps nothing). Time
// per entity shows as items per second; allocations, bytes allocated, the peak of bytes held
// while reading and the bytes the drawing holds afterwards, per entity, as counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include "bench/counting_allocator.h"
#include "bench/dxf_file.h"
#include "sim/dxf/dxf_io.h"

namespace {

using kestrel::bench::DxfFileWith;
using kestrel::bench::gAllocations;
using kestrel::bench::gBytes;
using kestrel::bench::gLive;
using kestrel::bench::gPeak;
using kestrel::bench::kReferences;

void Report(benchmark::State& state, std::uint64_t allocations, std::uint64_t bytes,
            std::int64_t peak, std::int64_t held) {
  const double entities = static_cast<double>(state.range(0) + kReferences);
  state.SetItemsProcessed(
      static_cast<std::int64_t>(static_cast<double>(state.iterations()) * entities));
  const double runs = static_cast<double>(state.iterations());
  state.counters["allocs/entity"] = static_cast<double>(allocations) / runs / entities;
  state.counters["bytes/entity"] = static_cast<double>(bytes) / runs / entities;
  state.counters["peak/entity"] = static_cast<double>(peak) / entities;
  if (held > 0) state.counters["held/entity"] = static_cast<double>(held) / entities;
}

// Runs `read` once per iteration and reports the allocations, bytes and peak of bytes held that it
// needed; `read` returns the bytes it leaves held (0 when it keeps nothing).
template <class Read>
void MeasureReads(benchmark::State& state, Read read) {
  std::uint64_t allocations = 0, bytes = 0;
  std::int64_t peak = 0, held = 0;
  for (auto _ : state) {
    const std::uint64_t a0 = gAllocations, b0 = gBytes;
    const std::int64_t live0 = gLive;
    kestrel::bench::ResetPeak();
    held = read(live0);
    allocations += gAllocations - a0;
    bytes += gBytes - b0;
    peak = std::max(peak, gPeak - live0);
  }
  Report(state, allocations, bytes, peak, held);
}

void BM_ReadDxf(benchmark::State& state) {
  const std::string& path = DxfFileWith(state.range(0));
  MeasureReads(state, [&](std::int64_t live0) {
    kestrel::sim::Drawing d;
    kestrel::sim::DxfReport r = kestrel::sim::ReadDxf(path, d);
    if (d.entityCount() != static_cast<std::size_t>(state.range(0) + kReferences + 3)) {
      state.SkipWithError("the drawing lacks entities");
    }
    (void)d.Extents();  // the index is complete
    benchmark::DoNotOptimize(r);
    return std::int64_t{gLive - live0};
  });
}

// Writing a drawing read from a file back with every hundredth line split in two: the file's
// bytes copied around the changed lines, so time follows the file's size.
void BM_WriteDxfBack(benchmark::State& state) {
  const std::string& path = DxfFileWith(state.range(0));
  kestrel::sim::Drawing d;
  const kestrel::sim::DxfReport r = kestrel::sim::ReadDxf(path, d);
  const std::vector<kestrel::sim::EntityId> members = d.space(kestrel::sim::kModelSpace).members;
  for (std::size_t i = 0; i < members.size(); i += 100) {
    const kestrel::sim::Entity& e = d.entity(members[i]);
    const auto* line = std::get_if<kestrel::sim::LineGeom>(&e.geom);
    if (line == nullptr) continue;
    const kestrel::sim::LineGeom g = *line;
    const kestrel::sim::Vec3 mid = (g.start + g.end) * 0.5;
    const kestrel::sim::EntityId piece = d.Copy(members[i]);
    d.SetGeometry(members[i], kestrel::sim::LineGeom{g.start, mid});
    d.SetGeometry(piece, kestrel::sim::LineGeom{mid, g.end});
  }
  for (auto _ : state) {
    std::string text = kestrel::sim::DxfText(d, r);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + kReferences));
}
BENCHMARK(BM_WriteDxfBack)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

struct Nothing : DL_CreationAdapter {};

void BM_DxflibBareParse(benchmark::State& state) {
  const std::string& path = DxfFileWith(state.range(0));
  MeasureReads(state, [&](std::int64_t) {
    DL_Dxf dxf;
    Nothing nothing;
    if (!dxf.in(path, &nothing)) state.SkipWithError("dxflib cannot open the file");
    return std::int64_t{0};
  });
}

BENCHMARK(BM_ReadDxf)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxflibBareParse)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
