// kestrel-replay on a DXF drawing of N lines and 1000 block references with no clicks: the file
// read, then the whole drawing printed as the output's entities. Against the read alone; the
// peak of bytes held during the run against the bytes the drawing holds once read.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "bench/counting_allocator.h"
#include "bench/dxf_file.h"
#include "replay/scenario.h"
#include "sim/dxf/dxf_io.h"

namespace {

using kestrel::bench::gLive;
using kestrel::bench::gPeak;

// Counts what is written and keeps none of it.
class CountingBuf : public std::streambuf {
 public:
  std::uint64_t written = 0;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++written;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    written += static_cast<std::uint64_t>(n);
    return n;
  }
};

const std::string& ScenarioWith(std::int64_t lines) {
  static std::string path;
  static struct Cleanup {
    ~Cleanup() {
      if (!path.empty()) std::filesystem::remove(path);
    }
  } cleanup;
  path = (std::filesystem::temp_directory_path() /
          fmt::format("kestrel_replay_bench_{}_{}.json", ::getpid(), lines))
             .string();
  std::ofstream(path) << fmt::format(R"({{"drawing": {{"file": "{}"}}}})",
                                     kestrel::bench::DxfFileWith(lines));
  return path;
}

// Bytes the drawing of this file holds once read.
std::int64_t DrawingBytes(const std::string& dxf) {
  const std::int64_t live0 = gLive;
  kestrel::sim::Drawing d;
  (void)kestrel::sim::ReadDxf(dxf, d);
  (void)d.Extents();
  return gLive - live0;
}

void BM_ReplayPrintDrawing(benchmark::State& state) {
  const std::string& scenario = ScenarioWith(state.range(0));
  const std::int64_t drawing = DrawingBytes(kestrel::bench::DxfFileWith(state.range(0)));
  std::int64_t peak = 0;
  std::uint64_t written = 0;
  for (auto _ : state) {
    CountingBuf buf;
    std::ostream out(&buf);
    std::ostringstream err;
    const char* argv[] = {"kestrel-replay", scenario.c_str()};
    const std::int64_t live0 = gLive;
    kestrel::bench::ResetPeak();
    if (kestrel::replay::ReplayMain(2, argv, out, err) != 0) state.SkipWithError(err.str().c_str());
    peak = std::max(peak, gPeak - live0);
    written = buf.written;
  }
  state.counters["peak/drawing"] = static_cast<double>(peak) / static_cast<double>(drawing);
  state.counters["drawing_MB"] = static_cast<double>(drawing) / 1e6;
  state.counters["output_MB"] = static_cast<double>(written) / 1e6;
}

void BM_ReadAlone(benchmark::State& state) {
  const std::string& dxf = kestrel::bench::DxfFileWith(state.range(0));
  for (auto _ : state) {
    kestrel::sim::Drawing d;
    benchmark::DoNotOptimize(kestrel::sim::ReadDxf(dxf, d));
    (void)d.Extents();
  }
}

BENCHMARK(BM_ReplayPrintDrawing)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAlone)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
