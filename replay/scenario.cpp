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
#include "sim/demo.h"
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

ScenarioHost::ScenarioHost(const Json& scenario, const std::filesystem::path& baseDir, bool demo) {
  const Node root{scenario, ""};
  root.Object({"host", "spreadsheet", "drawing", "user", "clicks", "events", "output", "live"});
  live_ = OptBool(root, "live", false);

  sim::HostConfig config = demo ? sim::DemoHostConfig() : sim::HostConfig{};
  if (root.Has("host")) ReadHost(root.At("host"), config);
  if (root.Has("drawing")) {
    const Node drawing = root.At("drawing");
    drawing.Object({"fullName", "open", "file", "layers", "blocks", "entities"});
    config.fullName = OptText(drawing, "fullName", config.fullName);
    config.documentOpen = OptBool(drawing, "open", config.documentOpen);
  }
  host_ = std::make_unique<sim::SimHost>(config);
  if (demo) sim::BuildDemoDrawing(*host_);
  if (root.Has("host")) ReadFaults(root.At("host"), *host_);

  if (root.Has("spreadsheet")) {
    const Node s = root.At("spreadsheet");
    s.Object({"running", "caption"});
    const std::string caption = OptText(s, "caption", "Book1");
    if (OptBool(s, "running", true)) {
      host_->StartSpreadsheet(caption);
      spreadsheet_ = true;
    }
  }

  // Where the drawing goes after the clicks; checked before anything runs.
  if (root.Has("output")) {
    const Node output = root.At("output");
    output.Object({"drawing"});
    if (output.Has("drawing")) {
      std::optional<std::filesystem::path> input;
      if (root.Has("drawing") && root.At("drawing").Has("file")) {
        input = FilePath(root.At("drawing").At("file"), baseDir);
      }
      outputDrawing_ = OutputDrawingPath(output.At("drawing"), baseDir, input);
    }
  }

  DrawingIds ids;
  if (root.Has("drawing")) report_ = ReadDrawing(root.At("drawing"), baseDir, *host_, ids);
  if (root.Has("user")) {
    for (sim::Answer& a : ReadUser(root.At("user"), ids)) host_->script().Push(std::move(a));
  }
  if (root.Has("clicks")) clicks_ = ReadClicks(root.At("clicks"));
  if (root.Has("events")) events_ = ReadEvents(root.At("events"), clicks_.size(), ids);
}

ScenarioHost::~ScenarioHost() = default;

Json ScenarioHost::Record() const {
  Json launched = Json::array();
  for (const sim::Launch& l : host_->launched()) {
    launched.push_back(Json::array({l.verb, l.program, l.args, l.dir, l.show}));
  }
  Json calls = Json::object();
  for (const auto& [member, count] : host_->calls()) calls[member] = count;
  Json out;
  out["hostMessages"] = host_->hostMessages();
  out["messageBoxes"] = host_->messageBoxes();
  out["commandsSent"] = host_->commandsSent();
  out["launched"] = std::move(launched);
  out["calls"] = std::move(calls);
  out["history"] = host_->commandHistory();
  return out;
}

Json ScenarioHost::Finish(bool withEntities) {
  Json out = Json::object();
  Json zooms = Json::array();
  for (const auto& [a, b] : host_->zoomWindows())
    zooms.push_back(Json::array({Coords(a), Coords(b)}));
  out["host"] = {{"windowState", host_->windowState()},
                 {"foreground", host_->foreground()},
                 {"zoomWindows", std::move(zooms)}};
  Json settings = Json::array();
  for (const sim::LayoutSetting& s : host_->layoutSettings()) {
    Json row = Json::array({s.member});
    for (const Variant& v : s.values) row.push_back(VariantJson(v));
    settings.push_back(std::move(row));
  }
  out["layout"] = {{"settings", std::move(settings)}, {"previews", host_->previews()}};
  if (spreadsheet_ || host_->spreadsheetRunning() || !host_->spreadsheetCells().empty()) {
    Json cells = Json::object();
    for (const auto& [cell, value] : host_->spreadsheetCells()) cells[cell] = value;
    out["spreadsheet"] = {{"cells", std::move(cells)}};
  }
  Json entities = Json::array();
  const sim::Drawing& d = host_->drawing();
  if (withEntities) {
    for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
      const sim::Entity& e = d.entity(id);
      if (!e.erased) entities.push_back(EntityJson(e));
    }
  }
  out["drawing"] = {{"entities", std::move(entities)}};
  if (report_) out["warnings"] = report_->warnings;
  if (outputDrawing_) {
    WriteDrawing(host_->drawing(), *outputDrawing_, report_);
    out["drawingFile"] = outputDrawing_->string();
  }
  return out;
}

std::unique_ptr<HostSide> LocalHost(ScenarioHost& host, bool entities) {
  return std::make_unique<Local>(host, entities);
}

Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir) {
  ScenarioHost host(scenario, baseDir);
  const std::unique_ptr<HostSide> local = LocalHost(host);
  return RunSession(*local, host.clicks(), host.events(), host.live());
}

Json ReadScenarioFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(file.string() + ": cannot be read");
  try {
    // A scenario is a few levels deep; a nesting beyond any use is refused before it can exhaust
    // the stack of whatever walks the value.
    const Json::parser_callback_t depthLimit = [&file](int depth, Json::parse_event_t,
                                                       const Json&) {
      if (depth > kMaxScenarioDepth) {
        throw ScenarioError(file.string() + ": not valid JSON (nested deeper than " +
                            std::to_string(kMaxScenarioDepth) + " levels)");
      }
      return true;
    };
    return Json::parse(in, depthLimit);
  } catch (const Json::exception& e) {
    // Not only syntax: a number beyond a double's range (1e400) is refused while parsing too.
    throw ScenarioError(file.string() + ": not valid JSON (" + e.what() + ")");
  }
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
    "usage: kestrel-replay [--demo] [--journal JOURNAL.jsonl] SCENARIO.json\n"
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
  // --demo: the host and drawing of the run command come first; the scenario adds to them.
  const bool demo = !args.empty() && args[0] == "--demo";
  if (demo) args.erase(args.begin());
  std::optional<std::filesystem::path> journalFile;
  if (args.size() == 3 && args[0] == "--journal") {
    journalFile = PathArg(args[1].data());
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
      ScenarioHost host(ReadScenarioFile(file), file.parent_path(), demo);
      const std::unique_ptr<HostSide> local = LocalHost(host, false);
      const Json result = RunSession(*local, host.clicks(), host.events(), host.live(), journal);
      Print(result, host.sim().drawing(), out);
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
