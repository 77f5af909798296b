// The command line of kestrel-batch.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"

namespace kestrel::batch {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw UsageError(message); }

// NAME[,NAME...]: every name given, none of them empty.
std::vector<std::string> Names(std::string_view option, std::string_view list) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = list.find(',', from);
    const std::string_view name =
        list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (name.empty()) Refuse(std::string(option) + ": a name is empty");
    names.emplace_back(name);
    if (comma == std::string_view::npos) return names;
    from = comma + 1;
  }
}

}  // namespace

std::string_view HelpText() {
  return "usage: kestrel-batch cut|join IN.dxf -o OUT.dxf [options]\n"
         "\n"
         "At every block reference in model space, in drawing order:\n"
         "  cut   cuts every line that crosses the block's visible outline back to it\n"
         "  join  joins again the lines a cut of kestrel-batch split at the block\n"
         "\n"
         "The input is never written. The output is written beside OUT.dxf and moved over it.\n"
         "\n"
         "options:\n"
         "  -o, --output OUT.dxf     where the drawing goes (not the input)\n"
         "  --blocks NAME[,NAME...]  only references of these blocks\n"
         "  --layers NAME[,NAME...]  only references on these layers\n"
         "  --join-any               join: every collinear pair that crosses or lies inside\n"
         "                           the block's outline, cut by kestrel-batch or not\n"
         "  --no-marks               cut: leave no marks on the pieces (join them with\n"
         "                           --join-any)\n"
         "  --dry-run                change nothing, write no file: say what would be done\n"
         "  --json                   the summary as one JSON object\n"
         "  -h, --help               this text\n"
         "\n"
         "exit status: 0 done, 1 a failure inside, 2 arguments or files that cannot be used\n";
}

Options ParseArguments(int argc, const char* const* argv) {
  Options o;
  std::vector<std::string> positional;
  bool blocksGiven = false, layersGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || arg.front() != '-') {
      positional.emplace_back(arg);
      continue;
    }
    // --name=value or --name value
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    if (const std::size_t eq = arg.find('=');
        arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const auto value = [&]() -> std::string_view {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) Refuse(std::string(name) + " needs a value");
      return argv[++i];
    };
    const auto once = [&](bool& given) {
      if (given) Refuse(std::string(name) + " is given twice");
      given = true;
    };
    const auto flag = [&](bool& set) {
      if (inlineValue) Refuse(std::string(name) + " takes no value");
      once(set);
    };
    if (name == "-h" || name == "--help") {
      flag(o.help);
    } else if (name == "--dry-run") {
      flag(o.dryRun);
    } else if (name == "--json") {
      flag(o.json);
    } else if (name == "--join-any") {
      flag(o.joinAny);
    } else if (name == "--no-marks") {
      flag(o.noMarks);
    } else if (name == "-o" || name == "--output") {
      if (o.output) Refuse(std::string(name) + " is given twice");
      const std::string_view path = value();
      if (path.empty()) Refuse(std::string(name) + " needs a file name");
      o.output = std::filesystem::path(path);
    } else if (name == "--blocks") {
      once(blocksGiven);
      o.blocks = Names(name, value());
    } else if (name == "--layers") {
      once(layersGiven);
      o.layers = Names(name, value());
    } else {
      Refuse("unknown option " + std::string(name) + " (see --help)");
    }
  }
  if (o.help) return o;
  if (positional.empty()) Refuse("missing the task: cut or join (see --help)");
  if (positional[0] == "cut") {
    o.task = Task::kCut;
  } else if (positional[0] == "join") {
    o.task = Task::kJoin;
  } else {
    Refuse("unknown task \"" + positional[0] + "\": expected cut or join");
  }
  if (positional.size() < 2) Refuse("missing the input drawing");
  if (positional.size() > 2) Refuse("one input drawing only, given also " + positional[2]);
  o.input = positional[1];
  if (!o.output && !o.dryRun) Refuse("missing -o OUT.dxf");
  if (o.joinAny && o.task != Task::kJoin) Refuse("--join-any is an option of the join");
  if (o.noMarks && o.task != Task::kCut) Refuse("--no-marks is an option of the cut");
  return o;
}

}  // namespace kestrel::batch
