/*
 * Turns a parsed scenario into a configured SimHost and, after the session, turns the host's state
 * back into JSON. The constructor collects a HostConfig, builds the host from it, and then applies
 * faults, spreadsheet, output path, drawing and user answers in that order, because later steps
 * need the host or the ids that earlier ones leave. Record copies the host's logs, while Finish
 * reports the end state and may also write the drawing, using the report kept from reading it.
 */
#include "sim/scenario/scenario_host.h"

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/demo.h"
#include "sim/scenario/scenario_read.h"

namespace kestrel::scenario {

ScenarioHost::ScenarioHost(const Json& scenario, const std::filesystem::path& baseDir, bool demo) {
  const Node root{scenario, ""};
  root.Object(kScenarioFields.begin(), kScenarioFields.end());

  // The readers below take the current config value as their fallback, so a field the scenario
  // omits keeps its demo or default value.
  sim::HostConfig config = demo ? sim::DemoHostConfig() : sim::HostConfig{};
  if (root.Has("host")) ReadHost(root.At("host"), config);
  if (root.Has("drawing")) {
    const Node drawing = root.At("drawing");
    // The file, layers, blocks and entities keys are accepted here but left to ReadDrawing, which
    // needs the host to exist.
    drawing.Object({"fullName", "open", "file", "layers", "blocks", "entities"});
    config.fullName = OptText(drawing, "fullName", config.fullName);
    config.documentOpen = OptBool(drawing, "open", config.documentOpen);
  }
  host_ = std::make_unique<sim::SimHost>(config);
  if (demo) sim::BuildDemoDrawing(*host_);
  // Set after the demo drawing is built, so that building it runs with no fault from the scenario
  // in place.
  if (root.Has("host")) ReadFaults(root.At("host"), *host_);

  if (root.Has("spreadsheet")) {
    const Node s = root.At("spreadsheet");
    s.Object({"running", "caption"});
    // Read before running is tested, so a caption of the wrong type is refused even when the
    // spreadsheet stays off.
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

  if (root.Has("drawing")) report_ = ReadDrawing(root.At("drawing"), baseDir, *host_, ids_);
  // Must follow ReadDrawing, which fills the ids that pickEntity and select look up. The answers
  // are queued in the order of the array.
  if (root.Has("user")) {
    for (sim::Answer& a : ReadUser(root.At("user"), ids_)) host_->script().Push(std::move(a));
  }
}

ScenarioHost::~ScenarioHost() = default;

Json ScenarioHost::Record() const {
  Json launched = Json::array();
  for (const sim::Launch& l : host_->launched()) {
    launched.push_back(Json::array({l.verb, l.program, l.args, l.dir, l.show}));
  }
  // Starting from an explicit object makes a session without calls print {} rather than null.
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
  // Any one of the three is enough, so cells left by a spreadsheet that has since stopped are
  // still reported.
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
      // Erased entities keep their place in the space's member list, so they have to be skipped
      // here.
      if (!e.erased) entities.push_back(EntityJson(e));
    }
  }
  out["drawing"] = {{"entities", std::move(entities)}};
  if (report_) out["warnings"] = report_->warnings;
  // Writing happens on each call to Finish, and a write that fails throws, so the caller then gets
  // no output value at all.
  if (outputDrawing_) {
    WriteDrawing(host_->drawing(), *outputDrawing_, report_);
    out["drawingFile"] = outputDrawing_->string();
  }
  return out;
}

Json ReadScenarioFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioError(file.string() + ": cannot be read");
  try {
    // A scenario is a few levels deep; a nesting beyond any use is refused before it can exhaust
    // the stack of whatever walks the value.
    const Json::parser_callback_t depthLimit = [&file](int depth, Json::parse_event_t,
                                                       const Json&) {
      // ScenarioError does not derive from Json::exception, so this message leaves the function
      // without being wrapped again by the catch below.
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

}  // namespace kestrel::scenario
