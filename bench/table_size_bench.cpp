// The host calls of one click on the demo drawing as its layer and block tables grow: the demo's
// own 4 layers or 300, its own 3 block definitions or 300. Over COM each call costs
// milliseconds, so a click must cost the same calls however large the tables are:
// calls_beyond_smallest is the click's calls less those of the same click with one of each.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/form72.h"
#include "bench/host_calls.h"
#include "sim/demo.h"
#include "sim/sim_host.h"

namespace {

using namespace kestrel;

struct Click {
  void (TForm72::*handler)();
  std::function<void(sim::SimHost&)> prepare;  // the person's part
};

// Kept out of line: GCC's inlined copy of the answer variant warns of overlaps it cannot have.
[[gnu::noinline]] void PickAt(sim::SimHost& host, double x, double y) {
  host.script().Push(sim::PickEntityAt{{x, y, 0}});
}

// The clicks of bench/replay's demo scenarios: a pick at a connector, at a lamp, a line drawn.
const std::map<std::string, Click>& Clicks() {
  static const std::map<std::string, Click> clicks = {
      {"Button21", {&TForm72::Button21Click, [](sim::SimHost& h) { PickAt(h, 50, 22.9); }}},
      {"Button22", {&TForm72::Button22Click, [](sim::SimHost& h) { PickAt(h, 30, 93); }}},
      {"Button11", {&TForm72::Button11Click, [](sim::SimHost& h) { PickAt(h, 50, 22.9); }}},
      {"Button9", {&TForm72::Button9Click, [](sim::SimHost& h) { PickAt(h, 50, 22.9); }}},
      {"Button24",
       {&TForm72::Button24Click,
        [](sim::SimHost& h) {
          h.At(150, [&h] { h.TypeCommandInput("10,20"); });
          h.At(250, [&h] { h.TypeCommandInput("190,20"); });
        }}},
  };
  return clicks;
}

std::string ExtraName(int i) {
  std::string name = "EXTRA-";
  name.append(std::to_string(i));
  return name;
}

// The demo drawing with `layers` layers and `definitions` definitions more than it has: each
// extra layer on and thawed, each extra definition one line, referenced nowhere.
int CallsOf(const Click& click, int layers, int definitions) {
  sim::SimHost host(sim::DemoHostConfig());
  sim::BuildDemoDrawing(host);
  sim::Drawing& d = host.drawing();
  for (int i = 0; i < layers; ++i) d.AddLayer(ExtraName(i));
  for (int i = 0; i < definitions; ++i) {
    const sim::SpaceId def = d.AddBlock(ExtraName(i));
    d.Add(def, sim::LineGeom{{0, 0, 0}, {1, 1, 0}});
  }
  TForm72 form(host.services(), host.objects());
  click.prepare(host);
  host.ResetCalls();
  (form.*click.handler)();
  if (!form.Status.Text().empty() && form.Status.Text().find("stopped") != std::string::npos) {
    throw std::runtime_error(form.Status.Text());
  }
  return bench::TotalCalls(host);
}

void BM_ClickCalls(benchmark::State& state, const std::string& name) {
  const Click& click = Clicks().at(name);
  const auto layers = static_cast<int>(state.range(0));
  const auto definitions = static_cast<int>(state.range(1));
  const int smallest = CallsOf(click, 0, 0);
  int calls = 0;
  for (auto _ : state) calls = CallsOf(click, layers, definitions);
  state.counters["host_calls"] = calls;
  state.counters["calls_beyond_smallest"] = calls - smallest;
}

// The demo holds 4 layers and 3 definitions; these make 300 of each.
void TableSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"extra_layers", "extra_definitions"});
  for (const int layers : {0, 296}) {
    for (const int definitions : {0, 297}) b->Args({layers, definitions});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ClickCalls, Button21, std::string("Button21"))->Apply(TableSizes);
BENCHMARK_CAPTURE(BM_ClickCalls, Button22, std::string("Button22"))->Apply(TableSizes);
BENCHMARK_CAPTURE(BM_ClickCalls, Button24, std::string("Button24"))->Apply(TableSizes);
BENCHMARK_CAPTURE(BM_ClickCalls, Button11, std::string("Button11"))->Apply(TableSizes);
BENCHMARK_CAPTURE(BM_ClickCalls, Button9, std::string("Button9"))->Apply(TableSizes);

}  // namespace
