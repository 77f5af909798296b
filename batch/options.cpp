// The command line of kestrel-batch.

#include <CLI/CLI.hpp>
#include <functional>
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

// The arguments after the program's name, with --name=value of an option that takes a value
// written as two arguments, so that an empty value is a value as it is after a space. A switch
// written with a value is refused here: the parser would take the value as its setting.
std::vector<std::string> SplitInlineValues(const CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::size_t eq = arg.find('=');
    const CLI::Option* option = nullptr;
    if (arg.starts_with("--") && eq != std::string_view::npos) {
      option = app.get_option_no_throw(std::string(arg.substr(0, eq)));
    }
    if (option == nullptr) {
      args.emplace_back(arg);
    } else if (option->get_expected_max() == 0) {
      Refuse(std::string(arg.substr(0, eq)) + " takes no value");
    } else {
      args.emplace_back(arg.substr(0, eq));
      args.emplace_back(arg.substr(eq + 1));
    }
  }
  return args;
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
  CLI::App app("kestrel-batch", "kestrel-batch");
  app.set_help_flag();  // the help is ours, and -h takes its turn among the other options
  app.allow_extras();   // an unknown option is told in our words, below
  app.positionals_at_end(false);
  std::vector<std::string> positional;
  app.add_option("arguments", positional);

  // Each spelling is its own option, so a refusal names the one that was written. The callbacks
  // run as each option is read, so "given twice" is told of the second one.
  const auto once = [](std::string_view name, bool& given) {
    if (given) Refuse(std::string(name) + " is given twice");
    given = true;
  };
  const auto flag = [&](const std::string& name, bool& set) {
    app.add_option(name,
                   [name, &set, once](const CLI::results_t&) {
                     once(name, set);
                     return true;
                   })
        ->expected(0)
        ->trigger_on_parse();
  };
  const auto valued = [&](const std::string& name, std::function<void(const std::string&)> take) {
    app.add_option(name,
                   [take = std::move(take)](const CLI::results_t& values) {
                     take(values.front());
                     return true;
                   })
        ->expected(1)
        ->trigger_on_parse();
  };
  for (const char* name : {"-h", "--help"}) flag(name, o.help);
  flag("--dry-run", o.dryRun);
  flag("--json", o.json);
  flag("--join-any", o.joinAny);
  flag("--no-marks", o.noMarks);
  for (std::string name : {"-o", "--output"}) {
    valued(name, [name, &o](const std::string& path) {
      if (o.output) Refuse(name + " is given twice");
      if (path.empty()) Refuse(name + " needs a file name");
      o.output = std::filesystem::path(path);
    });
  }
  bool blocksGiven = false, layersGiven = false;
  valued("--blocks", [&](const std::string& list) {
    once("--blocks", blocksGiven);
    o.blocks = Names("--blocks", list);
  });
  valued("--layers", [&](const std::string& list) {
    once("--layers", layersGiven);
    o.layers = Names("--layers", list);
  });

  const std::vector<std::string> args = SplitInlineValues(app, argc, argv);
  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ArgumentMismatch&) {
    // An option that takes a value takes the next argument whatever it is: only the last one
    // can lack it.
    Refuse(args.back() + " needs a value");
  } catch (const CLI::ParseError& e) {
    Refuse(e.what());
  }
  for (const std::string& extra : app.remaining()) {
    if (extra.size() >= 2 && extra.front() == '-') {
      Refuse("unknown option " + extra.substr(0, extra.find('=')) + " (see --help)");
    }
    positional.push_back(extra);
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
