#pragma once

// kestrel-batch: the cut and the join of one block, run at every block reference in model space of
// a DXF drawing, over the simulated host loaded from the file and through the same routines that
// the buttons call. A front end beside app/: it uses the geometry routines, not the form.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::batch {

enum class Task { kCut, kJoin };

struct Options {
  Task task = Task::kCut;
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;  // only a dry run goes without
  std::vector<std::string> blocks;              // block names to use; empty: every block
  std::vector<std::string> layers;  // layers of the references to use; empty: every layer
  bool dryRun = false;
  bool json = false;
  bool help = false;
  // The join: every collinear pair at each block, as the button does, not only the pieces a cut
  // of the batch left.
  bool joinAny = false;
  // The cut: no marks on the pieces (a later join then needs joinAny).
  bool noMarks = false;
  // The simulated host's undo history, which no run takes a step back in: off, unless the cost of
  // keeping one is to be measured.
  bool undoHistory = false;
};

// Arguments that cannot be followed or files that cannot be used. what() is one line; exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError for a missing or unknown task, option or value.
[[nodiscard]] Options ParseArguments(int argc, const char* const* argv);
[[nodiscard]] std::string_view HelpText();

enum class SkipReason {
  kNotInFilter,       // its block or its layer is not among those asked for
  kNoVisibleOutline,  // nothing of its block that the outline measures is on a visible layer
  kNestedOnly,        // its block holds only other blocks' references, which no outline measures
};
[[nodiscard]] std::string_view ReasonText(SkipReason reason);

struct Skipped {
  std::string handle, block, layer;
  SkipReason reason;
};

struct Result {
  std::size_t references = 0;  // block references in model space when the work began
  std::size_t used = 0;
  std::size_t cells =
      0;  // outlines worked at: one per plain reference used, every cell of an array
  std::vector<Skipped> skipped;  // in drawing order
  std::size_t linesCut = 0;      // lines shortened back to an outline, split ones included
  std::size_t linesSplit = 0;    // of those, the lines that became two
  std::size_t joins = 0;         // pairs of lines that became one
  // Lines the join gave back as they were before a cut of the batch: welded or lengthened.
  std::size_t linesRestored = 0;
  // Collinear pairs at a block that the join left because no cut of the batch separated them.
  std::size_t joinsLeft = 0;
  std::size_t linesLocked = 0;        // lines on locked layers, left as they are
  std::vector<std::string> warnings;  // the reader's, once each
  std::uint64_t hostCalls = 0;        // at the blocks, every member together
  double seconds = 0;                 // reading, the work and writing
  double readSeconds = 0, workSeconds = 0, writeSeconds = 0;
  bool written = false;
};

// Called after each block reference: how many are done of how many.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Reads the input, works at every block reference, writes the output unless it is a dry run.
// Throws UsageError when the input cannot be read, the output cannot be written (a file already
// at the output path then stays as it was) or a block named in the filter is not in the drawing;
// anything else that escapes is a failure inside.
[[nodiscard]] Result Run(const Options& options, const Progress& progress = {});

// The summary as a person reads it, and as one JSON object for scripts.
[[nodiscard]] std::string SummaryText(const Options& options, const Result& result);
[[nodiscard]] std::string SummaryJson(const Options& options, const Result& result);

// The program. The summary goes to out; a progress bar to err only when `terminal` (err is one);
// a usage error is one line on err and exit 2, a failure inside one line and exit 1.
int BatchMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool terminal);

}  // namespace kestrel::batch
