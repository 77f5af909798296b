/*
 * Reads a scenario from JSON, runs its clicks against the simulated host in this process, and
 * holds the command line program around that. Scenario reads the clicks before the events, because
 * the events refer back to them. Local puts the simulator behind HostSide, which is the only view
 * of the host that RunSession gets. ReplayMain takes one of three paths from its arguments:
 * playback of a journal, the caller's runner, or a local run whose result Print streams out with
 * the entities taken from the simulator's drawing. Bad arguments, scenarios and journals end as
 * text on err and exit code 2.
 */
#include "replay/scenario.h"

#include <CLI/CLI.hpp>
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

// Holds references into a ScenarioHost that it does not own, so that host has to outlive it.
class Local final : public HostSide {
 public:
  Local(ScenarioHost& host, bool entities) : host_(host), sim_(host.sim()), entities_(entities) {}

  Services& services() override { return sim_.services(); }
  ObjectFactory& objects() override { return sim_.objects(); }
  std::uint32_t Now() override { return sim_.now(); }
  void At(std::uint32_t msFromNow, std::function<void()> action) override {
    sim_.At(msFromNow, std::move(action));
  }
  void OnProcessMessages(std::function<void()> action) override {
    // There is one slot, so a new action replaces the last. Session fills it on construction and
    // clears it with an empty function on destruction, since its action captures the session.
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
  // Handed to Finish. ReplayMain passes false because Print writes the entities itself.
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
  // Needs clicks_ and the host's ids in place: ReadEvents checks each click index against the
  // number of clicks and resolves deleteEntity through the ids. A scenario with events but no
  // clicks gets a count of 0 here, and its first event is refused.
  if (root.Has("events")) events_ = ReadEvents(root.At("events"), clicks_.size(), host_.ids());
}

std::unique_ptr<HostSide> LocalHost(ScenarioHost& host, bool entities) {
  return std::make_unique<Local>(host, entities);
}

Json RunScenario(const Json& scenario, const std::filesystem::path& baseDir) {
  // Declared before local so that it is destroyed after it; local refers into its host.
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
  // With the default handler dump throws on text that is not valid UTF-8; replace substitutes the
  // bad bytes.
  const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  std::size_t from = 0;
  // Strings in the text are escaped, so every line break is one of the layout's.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    // Writes up to and including the line break, then the indent for the next line. With an indent
    // of two spaces, the closing brace of a nested object moves from column 0 to column 2, while
    // the first line stays as it is because it follows its key.
    out.write(text.data() + from, static_cast<std::streamsize>(at + 1 - from));
    out << indent;
    from = at + 1;
  }
  out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

// Prints the output as Json::dump(2) would, key by key, the drawing's entities (left out of
// result: there may be a million) written as they are formatted.
void Print(const Json& result, const sim::Drawing& drawing, std::ostream& out) {
  // Writes braces, keys and separators, and leaves each value to member, which must not end its
  // text with a line break. The opening brace travels in the first separator, so an empty object
  // has to be handled before the loop or it would print no opening brace.
  const auto object = [&out](const Json& value, std::string_view indent, const auto& member) {
    if (value.empty()) {
      out << "{}";
      return;
    }
    const char* separator = "{\n";
    for (const auto& item : value.items()) {
      out << separator << indent << "  ";
      // Going through Json quotes and escapes the key.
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
      // The value held under this key is ignored, but the key itself must be in the result, or no
      // entities are printed.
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
constexpr std::string_view kDemoUsage =
    "usage: kestrel-replay [--demo] [--journal JOURNAL.jsonl] SCENARIO.json\n"
    "       kestrel-replay --playback [--facts] JOURNAL.jsonl\n";

std::filesystem::path PathArg(const std::string& arg) {
  // The argument is UTF-8. Passing it as char8_t makes the path convert from that encoding; plain
  // char would be read in the platform's own narrow encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(arg.data()), arg.size()));
}

// The file name of argv[0], as the journal's first line names the program.
std::string ProgramName(const char* argv0) {
  // Both kinds of slash count on every platform: "C:\bin\kestrel-replay.exe" gives
  // "kestrel-replay.exe". A null argument, an empty one or one ending in a slash gives
  // "kestrel-replay".
  std::string_view name(argv0 == nullptr ? "" : argv0);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name.empty() ? std::string("kestrel-replay") : std::string(name);
}

struct Arguments {
  std::string file;  // the scenario, or with playback the journal played back
  std::optional<std::string> journal;
  bool playback = false;
  bool facts = false;
  bool demo = false;
};

// Throws CLI::ParseError for arguments that do not make one of the program's forms.
Arguments ParseArguments(int argc, const char* const* argv, bool takesDemo) {
  Arguments a;
  CLI::App app("kestrel-replay", "kestrel-replay");
  app.set_help_flag("-h,--help");
  // Makes a repeated option a parse error instead of letting one of the values win.
  const auto once = [](CLI::Option* option) {
    return option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  };
  std::string journalFile;
  app.add_option("file", a.file)->required();
  CLI::Option* journal = once(app.add_option("--journal", journalFile));
  CLI::Option* playback = once(app.add_flag("--playback", a.playback));
  once(app.add_flag("--facts", a.facts))->needs(playback);
  playback->excludes(journal);
  // Without a runner the flag is not declared at all, so giving it is a parse error like any
  // unknown option.
  if (takesDemo) once(app.add_flag("--demo", a.demo))->excludes(playback);
  app.parse(argc, argv);
  // Decided by whether the option was given, not by its text, so an empty name is not taken for a
  // missing option.
  if (journal->count() != 0) a.journal = journalFile;
  return a;
}

}  // namespace

int ReplayMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const Runner& run) {
  Arguments args;
  // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help would
  // print on err and return 2.
  try {
    args = ParseArguments(argc, argv, static_cast<bool>(run));
  } catch (const CLI::CallForHelp&) {
    out << (run ? kDemoUsage : kUsage);
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "kestrel-replay: " << e.what() << '\n' << (run ? kDemoUsage : kUsage);
    return 2;
  }
  if (args.playback) return PlaybackMain(PathArg(args.file), args.facts, out, err);
  std::optional<std::filesystem::path> journalFile;
  if (args.journal) journalFile = PathArg(*args.journal);
  try {
    // Texts from the host that are not valid UTF-8 are shown with replacement characters.
    const std::filesystem::path file = PathArg(args.file);
    // The order of these three matters: the sink writes to the stream and the journal points at
    // the sink, so destruction in reverse order drops each user before what it uses.
    std::ofstream journalOut;
    std::optional<JsonLinesSink> sink;
    std::shared_ptr<Journal> journal;
    if (journalFile) {
      // Opened before the scenario is read, so a scenario that is then refused has already emptied
      // an existing journal file. Binary mode keeps line breaks untranslated.
      journalOut.open(*journalFile, std::ios::binary | std::ios::trunc);
      if (!journalOut) throw ScenarioError(journalFile->string() + ": cannot be written");
      // The program as it was started: kestrel-replay, or kestrel-replay.exe over COM.
      sink.emplace(journalOut, ProgramName(argv[0]));
      journal = Journal::Make(&*sink);
    }
    if (run) {
      out << run(file, journal, args.demo).dump(2, ' ', false, Json::error_handler_t::replace)
          << '\n';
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
    err << args.file << ": not a valid scenario (" << e.what() << ")\n";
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
    // Printed before the difference is looked at, so exit code 1 still comes with the steps on
    // out.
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
