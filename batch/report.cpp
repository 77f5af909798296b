// What kestrel-batch tells: the summary in words or as JSON, the progress bar, the exit status.

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "batch/batch.h"

namespace kestrel::batch {

namespace {

using Json = nlohmann::ordered_json;

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// "DOOR x2, LOGO": the blocks of the references skipped for one reason, in first-seen order.
std::string BlockNames(const std::vector<const Skipped*>& skipped) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const Skipped* s : skipped) {
    const auto it = std::find_if(counts.begin(), counts.end(),
                                 [&](const auto& c) { return c.first == s->block; });
    if (it == counts.end()) {
      counts.emplace_back(s->block, 1);
    } else {
      ++it->second;
    }
  }
  std::string text;
  for (const auto& [block, n] : counts) {
    if (!text.empty()) text += ", ";
    text += n == 1 ? block : fmt::format("{} x{}", block, n);
  }
  return text;
}

// Redraws one line of err in place, only when the shown share changes.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  void Show(std::size_t done, std::size_t total) {
    constexpr int kWidth = 30;
    const int filled = total == 0 ? kWidth : static_cast<int>(kWidth * done / total);
    const int percent = total == 0 ? 100 : static_cast<int>(100 * done / total);
    if (percent == shown_) return;
    shown_ = percent;
    err_ << '\r' << '[' << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] "
         << fmt::format("{:3}% {}/{} block references", percent, done, total) << std::flush;
    drawn_ = true;
  }
  // Clears the bar, so that what follows starts on a clean line.
  ~ProgressBar() {
    if (drawn_) err_ << "\r\033[K" << std::flush;
  }

 private:
  std::ostream& err_;
  int shown_ = -1;
  bool drawn_ = false;
};

}  // namespace

std::string SummaryText(const Options& options, const Result& r) {
  const bool cut = options.task == Task::kCut;
  // Arrays of references count their cells apart.
  const std::string cells =
      r.cells != r.used ? fmt::format(" ({})", Plural(r.cells, "cell", "cells")) : "";
  std::string s = fmt::format(
      "{}: {} {} of {}{} ({:.2f} s)\n", options.input.string(), cut ? "cut at" : "joined across",
      r.used, Plural(r.references, "block reference", "block references"), cells, r.seconds);
  // A run that changed no line says so in words, not as a count of nothing.
  if (cut && r.linesCut > 0) {
    s += fmt::format("  {} cut back to an outline, {} of them split in two\n",
                     Plural(r.linesCut, "line", "lines"), r.linesSplit);
  } else if (cut && r.linesLocked > 0) {
    // Lines did cross, on locked layers: the line below says so.
  } else if (cut) {
    s += r.used == 0 ? std::string("  no block reference to cut at: nothing cut\n")
                     : fmt::format("  {}, no line crossed {}\n",
                                   Plural(r.used, "block reference", "block references"),
                                   r.used == 1 ? "it" : "them");
  } else if (r.joins > 0) {
    s += fmt::format("  {} joined into one\n", Plural(r.joins, "pair of lines", "pairs of lines"));
  } else {
    s += "  nothing to join\n";
  }
  if (!cut && r.joinsLeft > 0) {
    s += fmt::format("  {} left as {}: no cut of kestrel-batch separated {}\n",
                     Plural(r.joinsLeft, "collinear pair", "collinear pairs"),
                     r.joinsLeft == 1 ? "it was" : "they were", r.joinsLeft == 1 ? "it" : "them");
  }
  if (r.linesLocked > 0) {
    s += r.linesLocked == 1
             ? "  1 line on a locked layer left as it is\n"
             : fmt::format("  {} lines on locked layers left as they are\n", r.linesLocked);
  }
  if (!r.skipped.empty()) {
    s += fmt::format("  {} skipped:\n", r.skipped.size());
    for (const SkipReason reason :
         {SkipReason::kNoVisibleOutline, SkipReason::kNestedOnly, SkipReason::kNotInFilter}) {
      std::vector<const Skipped*> these;
      for (const Skipped& k : r.skipped) {
        if (k.reason == reason) these.push_back(&k);
      }
      if (these.empty()) continue;
      s += fmt::format("    {}: {} ({})\n", ReasonText(reason), these.size(), BlockNames(these));
    }
  }
  if (!r.warnings.empty()) {
    s += fmt::format("  {} from reading the drawing:\n",
                     Plural(r.warnings.size(), "warning", "warnings"));
    for (const std::string& w : r.warnings) s += "    " + w + "\n";
  }
  if (options.dryRun) {
    s += "dry run: nothing written\n";
  } else if (r.written) {
    s += "written to " + options.output->string() + "\n";
  }
  return s;
}

std::string SummaryJson(const Options& options, const Result& r) {
  Json skipped = Json::array();
  for (const Skipped& k : r.skipped) {
    skipped.push_back({{"handle", k.handle},
                       {"block", k.block},
                       {"layer", k.layer},
                       {"reason", ReasonText(k.reason)}});
  }
  Json j;
  j["task"] = options.task == Task::kCut ? "cut" : "join";
  j["input"] = options.input.string();
  j["output"] = options.output ? Json(options.output->string()) : Json(nullptr);
  j["dryRun"] = options.dryRun;
  j["written"] = r.written;
  j["references"] = r.references;
  j["used"] = r.used;
  j["cells"] = r.cells;
  j["skipped"] = std::move(skipped);
  j["lines"] = {{"cut", r.linesCut}, {"split", r.linesSplit}, {"joined", r.joins}};
  j["linesOnLockedLayers"] = r.linesLocked;  // left as they are
  // Collinear pairs the join left because no cut of the batch separated them.
  j["pairsLeft"] = r.joinsLeft;
  // Lines the join gave back as they were before a cut of the batch, welded or lengthened.
  j["linesRestored"] = r.linesRestored;
  j["hostCalls"] = r.hostCalls;
  j["seconds"] = std::round(r.seconds * 1000.0) / 1000.0;
  j["warnings"] = r.warnings;
  // Texts from the file that are not valid UTF-8 are shown with replacement characters.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

int BatchMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool terminal) {
  try {
    const Options options = ParseArguments(argc, argv);
    if (options.help) {
      out << HelpText();
      return 0;
    }
    Result result;
    {
      ProgressBar bar(err);
      Progress progress;
      if (terminal)
        progress = [&bar](std::size_t done, std::size_t total) { bar.Show(done, total); };
      result = Run(options, progress);
    }
    out << (options.json ? SummaryJson(options, result) : SummaryText(options, result));
    return 0;
  } catch (const UsageError& e) {
    err << "kestrel-batch: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "kestrel-batch: a failure inside, nothing written: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kestrel::batch
