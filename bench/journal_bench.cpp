// The call journal's cost: Button24 on the demo drawing (a line drawn with the host's command,
// merged and cut at two blocks: 182 host calls and the services around them) with no journal at
// all, with the journal's decorator in place but off, and with the journal on, writing its lines
// to a stream that keeps none of them.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>

#include "host/journal.h"
#include "replay/scenario.h"
#include "replay/session.h"

namespace {

using namespace kestrel;
using namespace kestrel::replay;

class DiscardBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

enum class Mode { kNone, kOff, kOn };

void Click(benchmark::State& state, Mode mode) {
  const std::filesystem::path dir = KESTREL_BENCH_REPLAY;
  const Json scenario = ReadScenarioFile(dir / "demo_button24.json");
  DiscardBuf buf;
  std::ostream discard(&buf);
  JsonLinesSink sink(discard, "journal_bench");
  for (auto _ : state) {
    state.PauseTiming();
    Scenario s(scenario, dir, true);
    const std::unique_ptr<HostSide> local = LocalHost(s.host(), false);
    std::shared_ptr<Journal> journal;
    if (mode != Mode::kNone) journal = Journal::Make(mode == Mode::kOn ? &sink : nullptr);
    state.ResumeTiming();
    Json out = RunSession(*local, s.clicks(), s.events(), s.live(), journal);
    benchmark::DoNotOptimize(out);
  }
}

void BM_ClickWithoutJournal(benchmark::State& state) { Click(state, Mode::kNone); }
void BM_ClickWithJournalOff(benchmark::State& state) { Click(state, Mode::kOff); }
void BM_ClickWithJournalOn(benchmark::State& state) { Click(state, Mode::kOn); }

BENCHMARK(BM_ClickWithoutJournal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickWithJournalOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickWithJournalOn)->Unit(benchmark::kMicrosecond);

}  // namespace
