#include "replay/scenario.h"

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/journal.h"
#include "replay/playback.h"
#include "replay/session.h"
#include "sim/sim_host.h"

namespace kestrel::replay {

namespace {

class Local final : public HostSide {
 public:
  Local(ScenarioHost& host, bool entities) : host_(host), sim_(host.sim()), entities_(entities) {}

  Services& services() override { return sim_.services(); }
  std::uint32_t Now() override { return sim_.now(); }
  void At(std::uint32_t msFromNow, std::function<void()> action) override {
    sim_.At(msFromNow, std::move(action));
  }
  void OnProcessMessages(std::function<void()> action) override {
    sim_.onProcessMessages = std::move(action);
  }
  void TypeCommandInput(std::string_view text) override { sim_.TypeCommandInput(text); }
  void SetEscape(bool down) override { sim_.SetEscape(down); }
  void CloseHost() override { sim_.CloseHost(); }
  void DeleteEntity(sim::Handle handle) override { sim_.DeleteEntity(handle); }
  void ResetCalls() override { sim_.ResetCalls(); }
  Json Record() override { return host_.Record(); }
  Json Finish() override { return host_.Finish(entities_); }

 private:
  ScenarioHost& host_;
  sim::SimHost& sim_;
  bool entities_;
};

}  // namespace

namespace {

// "live" is read before the host's fields, as the scenario's first field after the check of all.
bool ReadLive(const Json& scenario) {
  const Node root{scenario, ""};
  root.Object(scenario::kScenarioFields.begin(), scenario::kScenarioFields.end());
  return OptBool(root, "live", false);
}

}  // namespace

Scenario::Scenario(const Json& scenario, const std::filesystem::path& baseDir, bool demo)
    : live_(ReadLive(scenario)), host_(scenario, baseDir, demo) {
  const Node root{scenario, ""};
  if (root.Has("clicks")) clicks_ = ReadClicks(root.At("clicks"));
  if (root.Has("events")) events_ = ReadEvents(root.At("events"), clicks_.size(), host_.ids());
}

std::unique_ptr<HostSide> LocalHost(ScenarioHost& host, bool entities) {
  return std::make_unique<Local>(host, entities);
}

Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir) {
  Scenario s(scenario, baseDir);
  const std::unique_ptr<HostSide> local = LocalHost(s.host());
  return RunSession(*local, s.clicks(), s.events(), s.live());
}

Json RunScenarioFile(const std::filesystem::path& file) {
  return RunScenario(ReadScenarioFile(file), file.parent_path());
}

namespace {

// A value as Json::dump(2) writes it, its lines after the first indented by `indent`.
void Dump(const Json& value, std::string_view indent, std::ostream& out) {
  const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  std::size_t from = 0;
  // Strings in the text are escaped, so every line break is one of the layout's.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    out.write(text.data() + from, static_cast<std::streamsize>(at + 1 - from));
    out << indent;
    from = at + 1;
  }
  out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

// Prints the output as Json::dump(2) would, key by key, the drawing's entities (left out of
// result: there may be a million) written as they are formatted.
void Print(const Json& result, const sim::Drawing& drawing, std::ostream& out) {
  const auto object = [&out](const Json& value, std::string_view indent, const auto& member) {
    if (value.empty()) {
      out << "{}";
      return;
    }
    const char* separator = "{\n";
    for (const auto& item : value.items()) {
      out << separator << indent << "  ";
      Dump(Json(item.key()), "", out);
      out << ": ";
      member(item.key(), item.value());
      separator = ",\n";
    }
    out << '\n' << indent << '}';
  };
  object(result, "", [&](const std::string& key, const Json& value) {
    if (key != "drawing" || !value.is_object()) return Dump(value, "  ", out);
    object(value, "  ", [&](const std::string& field, const Json& v) {
      if (field == "entities") return PrintEntities(drawing, out);
      Dump(v, "    ", out);
    });
  });
  out << '\n';
}

}  // namespace

namespace {

constexpr std::string_view kUsage =
    "usage: kestrel-replay [--journal JOURNAL.jsonl] SCENARIO.json\n"
    "       kestrel-replay --playback [--facts] JOURNAL.jsonl\n";

std::filesystem::path PathArg(const char* arg) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(arg)));
}

// The file name of argv[0], as the journal's first line names the program.
std::string ProgramName(const char* argv0) {
  std::string_view name(argv0 == nullptr ? "" : argv0);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name.empty() ? std::string("kestrel-replay") : std::string(name);
}

}  // namespace

int ReplayMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const Runner& run) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--playback") {
    const bool facts = args.size() == 3 && args[1] == "--facts";
    if (args.size() != (facts ? 3u : 2u)) {
      err << kUsage;
      return 2;
    }
    return PlaybackMain(PathArg(argv[facts ? 3 : 2]), facts, out, err);
  }
  std::optional<std::filesystem::path> journalFile;
  if (args.size() == 3 && args[0] == "--journal") {
    journalFile = PathArg(argv[2]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 1) {
    err << kUsage;
    return 2;
  }
  try {
    // Texts from the host that are not valid UTF-8 are shown with replacement characters.
    const std::filesystem::path file = PathArg(argv[argc - 1]);
    std::ofstream journalOut;
    std::optional<JsonLinesSink> sink;
    std::shared_ptr<Journal> journal;
    if (journalFile) {
      journalOut.open(*journalFile, std::ios::binary | std::ios::trunc);
      if (!journalOut) throw ScenarioError(journalFile->string() + ": cannot be written");
      // The program as it was started: kestrel-replay, or kestrel-replay.exe over COM.
      sink.emplace(journalOut, ProgramName(argv[0]));
      journal = Journal::Make(&*sink);
    }
    if (run) {
      out << run(file, journal).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
      Scenario s(ReadScenarioFile(file), file.parent_path());
      const std::unique_ptr<HostSide> local = LocalHost(s.host(), false);
      const Json result = RunSession(*local, s.clicks(), s.events(), s.live(), journal);
      Print(result, s.host().sim().drawing(), out);
    }
    return 0;
  } catch (const ScenarioError& e) {
    err << e.what() << '\n';
    return 2;
  } catch (const Json::exception& e) {
    // Every field is checked by type as it is read; this is the net under a check that was missed.
    err << argv[1] << ": not a valid scenario (" << e.what() << ")\n";
    return 2;
  }
}

int PlaybackMain(const std::filesystem::path& file, bool facts, std::ostream& out,
                 std::ostream& err) {
  try {
    const JournalFile journal = ReadJournal(file);
    if (facts) {
      out << HostFacts(journal).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
      return 0;
    }
    const PlaybackResult result = Play(journal);
    out << result.output.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    if (result.difference) {
      err << file.string() << ": " << *result.difference << '\n';
      return 1;
    }
    return 0;
  } catch (const JournalFileError& e) {
    err << e.what() << '\n';
    return 2;
  }
}

}  // namespace kestrel::replay
