#include "replay/scenario.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/form72.h"
#include "replay/scenario_internal.h"
#include "sim/dxf/dxf_io.h"
#include "sim/sim_host.h"

namespace kestrel::replay {

namespace {

// ---- Running it. ----

// The host's command history line by line; it joins its lines with CR LF.
std::vector<std::string> Lines(const std::string& history) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= history.size() && !history.empty()) {
    const std::size_t cut = history.find("\r\n", start);
    out.push_back(history.substr(start, cut == std::string::npos ? cut : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 2;
  }
  return out;
}

// The lines after those the two have in common: a prompt that waited is answered on its line.
std::vector<std::string> NewLines(const std::vector<std::string>& before,
                                  const std::vector<std::string>& after) {
  std::size_t same = 0;
  while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
  return {after.begin() + static_cast<std::ptrdiff_t>(same), after.end()};
}

class Session {
 public:
  Session(std::unique_ptr<sim::SimHost> host, std::vector<Click> clicks, std::vector<Event> events)
      : host_(std::move(host)),
        form_(host_->services()),
        clicks_(std::move(clicks)),
        events_(std::move(events)) {
    form_.onWindowStateChange = [this](TWindowState s) {
      windowStates_.push_back(s == TWindowState::kMinimised ? "minimised" : "normal");
    };
    // Every text the status line showed, a nested task's included.
    form_.Status.onChange = [this] {
      if (!form_.Status.Text().empty()) statuses_.push_back(form_.Status.Text());
    };
    // A second handler clicked while one waits runs when the waiting one processes messages.
    host_->onProcessMessages = [this] { RunPendingClicks(); };
  }

  [[nodiscard]] sim::Drawing& drawing() { return host_->drawing(); }

  Json Run(bool spreadsheet) {
    Json steps = Json::array();
    for (std::size_t i = 0; i < clicks_.size(); ++i) steps.push_back(RunClick(i));
    Json out;
    out["steps"] = std::move(steps);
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
    if (spreadsheet || host_->spreadsheetRunning() || !host_->spreadsheetCells().empty()) {
      Json cells = Json::object();
      for (const auto& [cell, value] : host_->spreadsheetCells()) cells[cell] = value;
      out["spreadsheet"] = {{"cells", std::move(cells)}};
    }
    // The entities are filled in (or printed) once everything else is there.
    out["drawing"] = {{"entities", Json::array()}};
    return out;
  }

 private:
  void Apply(const Event& e) {
    switch (e.kind) {
      case Event::Kind::kInput:
        host_->TypeCommandInput(e.text);
        break;
      case Event::Kind::kKeyDown:
        host_->SetEscape(true);
        break;
      case Event::Kind::kKeyUp:
        host_->SetEscape(false);
        break;
      case Event::Kind::kRun:
        pendingClicks_.push_back(e.text);
        break;
      case Event::Kind::kCloseHost:
        host_->CloseHost();
        break;
      case Event::Kind::kDeleteEntity:
        host_->DeleteEntity(e.handle);
        break;
    }
  }

  void RunPendingClicks() {
    while (!pendingClicks_.empty()) {
      const std::string name = pendingClicks_.front();
      pendingClicks_.erase(pendingClicks_.begin());
      Guarded([&] { form_.Click(name); });
    }
  }

  // A failure that a handler lets through is what the framework would show; it is recorded.
  template <class F>
  void Guarded(F f) {
    try {
      f();
    } catch (const ScenarioError&) {
      throw;
    } catch (const std::exception& e) {
      failures_.push_back(e.what());
    }
  }

  Json RunClick(std::size_t index) {
    const Click& click = clicks_[index];
    const std::size_t messages = host_->hostMessages().size();
    const std::size_t boxes = host_->messageBoxes().size();
    const std::size_t commands = host_->commandsSent().size();
    const std::size_t launches = host_->launched().size();
    const std::vector<std::string> historyBefore = Lines(host_->commandHistory());
    windowStates_.clear();
    statuses_.clear();
    failures_.clear();
    host_->ResetCalls();
    const std::uint32_t start = host_->now();

    // The click's timed input; what its handler did not wait for happens right after it.
    std::vector<std::pair<const Event*, std::shared_ptr<bool>>> due;
    for (const Event& e : events_) {
      if (e.click != index) continue;
      auto fired = std::make_shared<bool>(false);
      due.emplace_back(&e, fired);
      host_->At(e.at, [this, &e, fired] {
        if (*fired) return;
        *fired = true;
        Apply(e);
      });
    }

    Guarded([&] {
      switch (click.kind) {
        case Click::Kind::kControl:
          form_.Click(click.text);
          break;
        case Click::Kind::kCombo: {
          const auto& items = form_.ComboBox1.Items();
          int i = click.itemIndex;
          if (i < 0) {
            const auto it = std::find(items.begin(), items.end(), click.text);
            if (it == items.end()) {
              Fail(Child(click.path, "combo"), "ComboBox1 has no item \"" + click.text + "\"");
            }
            i = static_cast<int>(it - items.begin());
          } else if (i >= static_cast<int>(items.size())) {
            Fail(Child(click.path, "combo"),
                 "ComboBox1 has " + std::to_string(items.size()) + " items");
          }
          form_.ComboBox1.Choose(i);
          break;
        }
        case Click::Kind::kComboText:
          form_.ComboBox1.Type(click.text);
          break;
        case Click::Kind::kHostCommand:
          host_->TypeCommandInput(click.text);
          break;
      }
    });
    const std::uint32_t elapsed = host_->now() - start;
    for (auto& [e, fired] : due) {
      if (*fired) continue;
      *fired = true;
      Apply(*e);
    }
    RunPendingClicks();

    Json step;
    step["click"] = click.given;
    step["memo"] = form_.Memo1.Lines();
    step["hostMessages"] = Since(host_->hostMessages(), messages);
    if (click.kind == Click::Kind::kHostCommand) {
      // What the host's command line said: the lines it added to the history.
      step["hostMessages"] = NewLines(historyBefore, Lines(host_->commandHistory()));
    }
    step["messageBoxes"] = Since(host_->messageBoxes(), boxes);
    step["windowStates"] = windowStates_;
    step["commandsSent"] = Since(host_->commandsSent(), commands);
    Json launched = Json::array();
    for (const sim::Launch& l : Since(host_->launched(), launches)) {
      launched.push_back(Json::array({l.verb, l.program, l.args, l.dir, l.show}));
    }
    step["launched"] = std::move(launched);
    step["combo"] = {{"items", form_.ComboBox1.Items()},
                     {"index", form_.ComboBox1.ItemIndex()},
                     {"text", form_.ComboBox1.Text()}};
    Json calls = Json::object();
    for (const auto& [member, count] : host_->calls()) calls[member] = count;
    step["calls"] = std::move(calls);
    step["elapsedMs"] = elapsed;
    if (!statuses_.empty()) step["status"] = statuses_;
    if (!failures_.empty()) step["failures"] = failures_;
    return step;
  }

  std::unique_ptr<sim::SimHost> host_;
  TForm72 form_;
  std::vector<Click> clicks_;
  std::vector<Event> events_;
  std::vector<std::string> windowStates_;
  std::vector<std::string> statuses_;
  std::vector<std::string> failures_;
  std::vector<std::string> pendingClicks_;
};

}  // namespace

namespace {

// What a run leaves: the output without the drawing's entities, and the session that holds them.
struct Ran {
  Json out;
  std::unique_ptr<Session> session;
};

Ran Run(const Json& scenario, const std::filesystem::path& baseDir) {
  const Node root{scenario, ""};
  root.Object({"host", "spreadsheet", "drawing", "user", "clicks", "events", "output"});

  sim::HostConfig config;
  if (root.Has("host")) ReadHost(root.At("host"), config);
  if (root.Has("drawing")) {
    const Node drawing = root.At("drawing");
    drawing.Object({"fullName", "open", "file", "layers", "blocks", "entities"});
    config.fullName = OptText(drawing, "fullName", config.fullName);
    config.documentOpen = OptBool(drawing, "open", config.documentOpen);
  }
  auto host = std::make_unique<sim::SimHost>(config);
  if (root.Has("host")) ReadFaults(root.At("host"), *host);

  bool spreadsheet = false;
  if (root.Has("spreadsheet")) {
    const Node s = root.At("spreadsheet");
    s.Object({"running", "caption"});
    const std::string caption = OptText(s, "caption", "Book1");
    if (OptBool(s, "running", true)) {
      host->StartSpreadsheet(caption);
      spreadsheet = true;
    }
  }

  // Where the drawing goes after the clicks; checked before anything runs.
  std::optional<std::filesystem::path> outputDrawing;
  if (root.Has("output")) {
    const Node output = root.At("output");
    output.Object({"drawing"});
    if (output.Has("drawing")) outputDrawing = FilePath(output.At("drawing"), baseDir);
  }

  DrawingIds ids;
  std::optional<sim::DxfReport> report;
  if (root.Has("drawing")) report = ReadDrawing(root.At("drawing"), baseDir, *host, ids);
  if (root.Has("user")) {
    for (sim::Answer& a : ReadUser(root.At("user"), ids)) host->script().Push(std::move(a));
  }
  std::vector<Click> clicks;
  if (root.Has("clicks")) clicks = ReadClicks(root.At("clicks"));
  std::vector<Event> events;
  if (root.Has("events")) events = ReadEvents(root.At("events"), clicks.size(), ids);

  auto session = std::make_unique<Session>(std::move(host), std::move(clicks), std::move(events));
  Json out = session->Run(spreadsheet);
  if (report) out["warnings"] = report->warnings;
  if (outputDrawing) {
    // What the file read kept aside (entities the host does not model) is written back with it.
    // A write that fails leaves whatever was at the path as it was.
    try {
      sim::WriteDxf(session->drawing(), outputDrawing->string(),
                    report ? *report : sim::DxfReport{});
    } catch (const std::exception& e) {
      Fail("output.drawing", e.what());
    }
    out["drawingFile"] = outputDrawing->string();
  }
  return {std::move(out), std::move(session)};
}

Json ReadScenarioFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(file.string() + ": cannot be read");
  Json scenario;
  try {
    scenario = Json::parse(in);
  } catch (const Json::exception& e) {
    // Not only syntax: a number beyond a double's range (1e400) is refused while parsing too.
    throw ScenarioError(file.string() + ": not valid JSON (" + e.what() + ")");
  }
  return scenario;
}

// Prints the output as Json::dump(2) would, the entities written as they are formatted.
void Print(Ran& ran, std::ostream& out) {
  const std::string text = ran.out.dump(2, ' ', false, Json::error_handler_t::replace);
  static constexpr std::string_view kEntities = "\n  \"drawing\": {\n    \"entities\": []";
  const std::size_t at = text.find(kEntities);
  if (at == std::string::npos) throw std::logic_error("the output has no drawing");
  const std::size_t array = at + kEntities.size() - 2;
  out.write(text.data(), static_cast<std::streamsize>(array));
  PrintEntities(ran.session->drawing(), out);
  out.write(text.data() + array + 2, static_cast<std::streamsize>(text.size() - array - 2));
  out << '\n';
}

}  // namespace

Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir) {
  Ran ran = Run(scenario, baseDir);
  Json& entities = ran.out["drawing"]["entities"];
  const sim::Drawing& d = ran.session->drawing();
  for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    if (!e.erased) entities.push_back(EntityJson(e));
  }
  return std::move(ran.out);
}

Json RunScenarioFile(const std::filesystem::path& file) {
  return RunScenario(ReadScenarioFile(file), file.parent_path());
}

int ReplayMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 2) {
    err << "usage: kestrel-replay SCENARIO.json\n";
    return 2;
  }
  try {
    // Texts from the host that are not valid UTF-8 are shown with replacement characters.
    const std::filesystem::path file = argv[1];
    Ran ran = Run(ReadScenarioFile(file), file.parent_path());
    Print(ran, out);
    return 0;
  } catch (const ScenarioError& e) {
    err << e.what() << '\n';
    return 2;
  }
}

}  // namespace kestrel::replay
