// Point picking, entity creation and plot resources against the simulated host: time and host
// calls per click, and per item where a handler walks a collection (block definitions, entities
// around a pick, plot devices).

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "app/form72.h"
#include "bench/host_calls.h"
#include "sim/sim_host.h"

namespace {

using namespace kestrel;

using bench::TotalCalls;

// A prefix and a number, built by appending (GCC 12 misreads operator+ on a temporary here).
std::string Numbered(std::string prefix, int i) {
  prefix.append(std::to_string(i));
  return prefix;
}

// Gives the same answer at every prompt.
class SameAnswer final : public sim::User {
 public:
  explicit SameAnswer(sim::Answer answer) : answer_(std::move(answer)) {}
  sim::Answer Respond(const sim::Prompt&) override { return answer_; }

 private:
  sim::Answer answer_;
};

void Report(benchmark::State& state, int calls, double items) {
  state.counters["host_calls"] = calls;
  state.counters["calls_per_item"] = calls / items;
  state.counters["us_per_item"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * items * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times `click` alone: `prepare`, the reset of the host's call count and the check that Memo1
// ends with `lines` lines (else `failure` is thrown) stay out of the time. Reports the host calls
// of the last click over `items`.
template <class Prepare, class Click>
void MeasureClicks(benchmark::State& state, sim::SimHost& host, const TForm72& form,
                   std::size_t lines, const char* failure, double items, Prepare prepare,
                   Click click) {
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    host.ResetCalls();
    state.ResumeTiming();

    click();

    state.PauseTiming();
    if (form.Memo1.Lines().size() != lines) throw std::runtime_error(failure);
    calls = TotalCalls(host);
    state.ResumeTiming();
  }
  Report(state, calls, items);
}
template <class Click>
void MeasureClicks(benchmark::State& state, sim::SimHost& host, const TForm72& form,
                   std::size_t lines, const char* failure, double items, Click click) {
  MeasureClicks(
      state, host, form, lines, failure, items, [] {}, click);
}

// Button3: two picks (both at one point), a line, a circle and the two-corner call.
void BM_Button3(benchmark::State& state) {
  sim::SimHost host;
  TForm72 form(host.services(), host.objects());
  SameAnswer user(sim::PickPoint{{-0.5, 0.125, 0}});
  host.SetUser(&user);
  MeasureClicks(state, host, form, 2, "no point was picked", 1, [&form] { form.Button3Click(); });
}
BENCHMARK(BM_Button3)->Unit(benchmark::kMicrosecond);

// Button12: the wanted definition is the last of range(0) definitions, with four attribute
// definitions; the user places the paste in the second pass of the wait.
void BM_Button12(benchmark::State& state) {
  const auto definitions = static_cast<int>(state.range(0));
  sim::SimHost host;
  sim::Drawing& d = host.drawing();
  for (int i = 1; i < definitions; ++i) {
    const sim::SpaceId b = d.AddBlock(Numbered("B", i));
    d.Add(b, sim::LineGeom{{0, 0, 0}, {1, 0, 0}});
  }
  const sim::SpaceId wanted = d.AddBlock("acon2h-1");
  for (int k = 0; k < 4; ++k) {
    d.Add(wanted, sim::AttdefGeom{{0, k * 1.0, 0}, Numbered("TAG", k), "", "", k == 3});
  }
  TForm72 form(host.services(), host.objects());
  MeasureClicks(
      state, host, form, 3, "the block was not found", definitions,
      [&host] { host.At(150, [&host] { host.TypeCommandInput("5,5"); }); },
      [&form] { form.Button12Click(); });
}
BENCHMARK(BM_Button12)->ArgName("definitions")->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Button25: a block reference picked among range(0) background lines.
void BM_Button25(benchmark::State& state) {
  const auto background = static_cast<int>(state.range(0));
  sim::SimHost host;
  sim::Drawing& d = host.drawing();
  const sim::SpaceId sym = d.AddBlock("SYM");
  d.Add(sym, sim::LineGeom{{0, 0, 0}, {2, 0, 0}});
  for (int i = 0; i < background; ++i) {
    const int row = i / 1000;  // rows of a thousand
    const double x = (i % 1000) * 10.0, y = row * 10.0 + 5;
    d.Add(sim::kModelSpace, sim::LineGeom{{x, y, 0}, {x + 1, y + 1, 0}});
  }
  const sim::Handle ref =
      d.entity(d.Add(sim::kModelSpace, sim::InsertGeom{"SYM", {3, 0, 0}})).handle;
  TForm72 form(host.services(), host.objects());
  SameAnswer user(sim::PickEntity{ref});
  host.SetUser(&user);
  MeasureClicks(state, host, form, 1, "nothing was counted", 1, [&form] { form.Button25Click(); });
}
BENCHMARK(BM_Button25)->ArgName("background")->Arg(0)->Arg(200000)->Unit(benchmark::kMicrosecond);

// Button10 then ComboBox1Change: range(0) devices with eight papers each.
void BM_Button10AndChange(benchmark::State& state) {
  const auto devices = static_cast<int>(state.range(0));
  sim::HostConfig config;
  config.plotDevices.clear();
  for (int i = 0; i < devices; ++i) {
    sim::PlotDevice dev{Numbered("Device ", i), {}};
    for (int p = 0; p < 8; ++p) {
      dev.papers.push_back({Numbered("P", p), Numbered("Paper ", p)});
    }
    config.plotDevices.push_back(std::move(dev));
  }
  config.currentDevice = config.plotDevices.back().name;
  sim::SimHost host(config);
  TForm72 form(host.services(), host.objects());
  MeasureClicks(state, host, form, 9, "no papers were listed", devices, [&form, devices] {
    form.Button10Click();
    form.ComboBox1.Choose(devices - 1);
  });
}
BENCHMARK(BM_Button10AndChange)
    ->ArgName("devices")
    ->Arg(4)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
