// Reading DXF: a generated drawing of N lines and 1000 block references, read into the drawing
// database, against dxflib's bare parse of the same file (an adapter that keeps nothing). Time
// per entity shows as items per second; allocations, bytes allocated and the peak of bytes held
// per entity as counters.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <fmt/format.h>
#include <unistd.h>

#include "sim/dxf/dxf_io.h"

namespace {

std::atomic<std::uint64_t> gAllocations{0}, gBytes{0};
// Bytes held right now and the most held since the last reset: the memory a read needs.
std::atomic<std::int64_t> gLive{0}, gPeak{0};

void ResetPeak() { gPeak = gLive.load(); }

constexpr int kReferences = 1000;

// The file for n lines, written once per size into the temporary directory and removed at exit.
const std::string& FileWith(std::int64_t lines) {
  static std::map<std::int64_t, std::string> files;
  static struct Cleanup {
    ~Cleanup() {
      for (const auto& [n, path] : files) std::filesystem::remove(path);
    }
  } cleanup;
  auto it = files.find(lines);
  if (it != files.end()) return it->second;
  const std::string path = (std::filesystem::temp_directory_path() /
                            fmt::format("kestrel_dxf_bench_{}_{}.dxf", ::getpid(), lines))
                               .string();
  std::ofstream out(path, std::ios::binary);
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
  s += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n";
  s += "0\nLAYER\n2\nWIRES\n70\n0\n62\n1\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n";
  s += "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nSYM\n70\n0\n10\n0\n20\n0\n30\n0\n";
  s += "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n";
  s += "0\nCIRCLE\n8\n0\n10\n1\n20\n0.5\n30\n0\n40\n0.5\n";
  s +=
      "0\nLWPOLYLINE\n8\n0\n90\n4\n70\n1\n10\n0\n20\n0\n10\n2\n20\n0\n10\n2\n20\n1\n10\n0\n20\n1\n";
  s += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  out << s;
  std::string chunk;
  for (std::int64_t i = 0; i < lines; ++i) {
    const std::int64_t row = i / 1000;  // rows of a thousand
    const double x = static_cast<double>(i % 1000) * 3.25, y = static_cast<double>(row) * 1.5;
    fmt::format_to(std::back_inserter(chunk),
                   "0\nLINE\n5\n{:X}\n8\nWIRES\n10\n{}\n20\n{}\n30\n0.0\n11\n{}\n21\n{}\n31\n0.0\n",
                   i + 0x100, x, y, x + 2.875, y + 0.125);
    if (i % (lines / kReferences) == 0) {
      fmt::format_to(std::back_inserter(chunk),
                     "0\nINSERT\n8\n0\n2\nSYM\n10\n{}\n20\n{}\n30\n0.0\n41\n1.5\n42\n1.5\n50\n30\n",
                     x, y + 0.75);
    }
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << "0\nENDSEC\n0\nEOF\n";
  return files.emplace(lines, path).first->second;
}

void Report(benchmark::State& state, std::uint64_t allocations, std::uint64_t bytes,
            std::int64_t peak) {
  const double entities = static_cast<double>(state.range(0) + kReferences);
  state.SetItemsProcessed(
      static_cast<std::int64_t>(static_cast<double>(state.iterations()) * entities));
  const double runs = static_cast<double>(state.iterations());
  state.counters["allocs/entity"] = static_cast<double>(allocations) / runs / entities;
  state.counters["bytes/entity"] = static_cast<double>(bytes) / runs / entities;
  state.counters["peak/entity"] = static_cast<double>(peak) / entities;
}

// Runs `read` once per iteration and reports the allocations, bytes and peak of bytes held that it
// needed.
template <class Read>
void MeasureReads(benchmark::State& state, Read read) {
  std::uint64_t allocations = 0, bytes = 0;
  std::int64_t peak = 0;
  for (auto _ : state) {
    const std::uint64_t a0 = gAllocations, b0 = gBytes;
    const std::int64_t live0 = gLive;
    ResetPeak();
    read();
    allocations += gAllocations - a0;
    bytes += gBytes - b0;
    peak = std::max(peak, gPeak - live0);
  }
  Report(state, allocations, bytes, peak);
}

void BM_ReadDxf(benchmark::State& state) {
  const std::string& path = FileWith(state.range(0));
  MeasureReads(state, [&] {
    kestrel::sim::Drawing d;
    kestrel::sim::DxfReport r = kestrel::sim::ReadDxf(path, d);
    if (d.entityCount() != static_cast<std::size_t>(state.range(0) + kReferences + 3)) {
      state.SkipWithError("the drawing lacks entities");
    }
    benchmark::DoNotOptimize(r);
  });
}

struct Nothing : DL_CreationAdapter {};

void BM_DxflibBareParse(benchmark::State& state) {
  const std::string& path = FileWith(state.range(0));
  MeasureReads(state, [&] {
    DL_Dxf dxf;
    Nothing nothing;
    if (!dxf.in(path, &nothing)) state.SkipWithError("dxflib cannot open the file");
  });
}

BENCHMARK(BM_ReadDxf)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxflibBareParse)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

// Counting every allocation of the program, dxflib's included. GCC cannot see that these
// operators pair malloc with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) {
    const auto held = gLive.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                      static_cast<std::int64_t>(malloc_usable_size(p));
    for (std::int64_t peak = gPeak; held > peak && !gPeak.compare_exchange_weak(peak, held);) {
    }
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
