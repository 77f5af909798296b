// The work at every block reference: the simulated host loaded from the file, the routines of the
// cut and the join called at each reference, the drawing written back.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "batch/batch.h"
#include "geometry/block_extents.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "geometry/locked_layers.h"
#include "host/host_objects.h"
#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/sim_host.h"

namespace kestrel::batch {

namespace {

namespace fs = std::filesystem;

// The output may not be the input under another name, and must be a place a drawing can be
// written to: known before the drawing is read, not after the work.
void CheckOutput(const fs::path& input, const fs::path& output) {
  if (sim::SameFile(input, output)) {
    throw UsageError(output.string() + ": is the input drawing; it is never written");
  }
  try {
    sim::CheckReplaceable(output.string());
  } catch (const sim::FileError& e) {
    throw UsageError(e.what());
  }
}

bool InFilter(const std::vector<std::string>& names, const std::string& name) {
  return names.empty() || std::any_of(names.begin(), names.end(), [&](const std::string& n) {
           return sim::EqualsIgnoreAsciiCase(n, name);
         });
}

// Why a reference's block gives no outline, from what its definition holds.
SkipReason NoOutlineReason(const sim::Drawing& d, const std::string& block) {
  const std::optional<sim::SpaceId> space = d.FindBlock(block);
  if (!space) return SkipReason::kNoVisibleOutline;
  bool nested = false;
  for (const sim::EntityId id : d.space(*space).members) {
    const sim::Entity& e = d.entity(id);
    if (e.erased) continue;
    if (std::holds_alternative<sim::InsertGeom>(e.geom)) {
      nested = true;
    } else if (std::holds_alternative<sim::LineGeom>(e.geom) ||
               std::holds_alternative<sim::CircleGeom>(e.geom) ||
               std::holds_alternative<sim::ArcGeom>(e.geom) ||
               std::holds_alternative<sim::PolylineGeom>(e.geom)) {
      return SkipReason::kNoVisibleOutline;  // measured, but on hidden layers
    }
  }
  return nested ? SkipReason::kNestedOnly : SkipReason::kNoVisibleOutline;
}

class Job {
 public:
  Job(const Options& options, Result& result)
      : options_(options), result_(result), host_(HostFor(options)), drawing_(host_.drawing()) {}

  void Load() {
    try {
      report_ = sim::ReadDxf(options_.input.string(), drawing_);
    } catch (const sim::DxfError& e) {
      throw UsageError(e.what());
    }
    CheckBlockNames();
    for (const std::string& w : report_.warnings) {
      if (std::find(result_.warnings.begin(), result_.warnings.end(), w) ==
          result_.warnings.end()) {
        result_.warnings.push_back(w);
      }
    }
  }

  void Work(const Progress& progress) {
    // The references as they are now: the work adds and removes lines only.
    std::vector<sim::EntityId> references;
    for (const sim::EntityId id : drawing_.space(sim::kModelSpace).members) {
      const sim::Entity& e = drawing_.entity(id);
      if (!e.erased && std::holds_alternative<sim::InsertGeom>(e.geom)) references.push_back(id);
    }
    result_.references = references.size();
    const HostDocument doc = HostApplication(host_.application()).ActiveDocument();
    host_.ResetCalls();
    // Layer states and definitions are read once for the whole run: the work changes neither.
    BlockDefinitions defs(host_.services());
    for (std::size_t i = 0; i < references.size(); ++i) {
      At(doc, defs, references[i]);
      if (progress) progress(i + 1, references.size());
    }
    for (const auto& [member, count] : host_.calls()) {
      result_.hostCalls += static_cast<std::uint64_t>(count);
    }
  }

  void Write(const fs::path& output) {
    try {
      sim::WriteDxf(drawing_, output.string(), report_);
    } catch (const sim::DxfError& e) {
      throw UsageError(e.what());
    }
    result_.written = true;
  }

 private:
  static sim::HostConfig HostFor(const Options& options) {
    sim::HostConfig config;
    config.undoHistory = options.undoHistory;
    return config;
  }

  // A name in --blocks that no definition of the drawing has is a mistake, not an empty filter.
  void CheckBlockNames() const {
    std::vector<std::string> unknown;
    for (const std::string& name : options_.blocks) {
      const std::optional<sim::SpaceId> space = drawing_.FindBlock(name);
      if (!space || *space == sim::kModelSpace) unknown.push_back('"' + name + '"');
    }
    if (unknown.empty()) return;
    std::string names;
    for (const std::string& n : unknown) names += (names.empty() ? "" : ", ") + n;
    throw UsageError(fmt::format("--blocks: the drawing has no {} {}",
                                 unknown.size() == 1 ? "block" : "blocks", names));
  }

  void At(const HostDocument& doc, BlockDefinitions& defs, sim::EntityId id) {
    const sim::Entity& e = drawing_.entity(id);
    const std::string handle = sim::HandleText(e.handle);
    const std::string block = std::get<sim::InsertGeom>(e.geom).block;
    const std::string layer = e.layer;
    // The drawing tells an array from a plain reference, as the class name would.
    const bool array = sim::IsArray(std::get<sim::InsertGeom>(e.geom));
    if (!InFilter(options_.blocks, block) || !InFilter(options_.layers, layer)) {
      result_.skipped.push_back({handle, block, layer, SkipReason::kNotInFilter});
      return;
    }
    try {
      const HostObject reference = doc.HandleToObject(handle);
      bool outlined = false;
      std::size_t cells = 1;
      if (options_.task == Task::kCut) {
        CutTally tally;
        outlined =
            CutAtBlock(defs, doc, HostBlockReference::From(reference), tally, nullptr, array);
        result_.linesCut += static_cast<std::size_t>(tally.cut);
        result_.linesSplit += static_cast<std::size_t>(tally.split);
        result_.linesLocked += static_cast<std::size_t>(tally.locked);
        cells = static_cast<std::size_t>(std::max(tally.cells, 1));
      } else if (array) {
        LockedLayers locks(doc);
        std::int32_t selected = 0;
        if (const auto joined =
                JoinAcrossArray(defs, doc, reference.AsVariant(), nullptr, &locks, selected)) {
          outlined = true;
          result_.joins += static_cast<std::size_t>(*joined);
          cells = std::get<sim::InsertGeom>(drawing_.entity(id).geom).columns *
                  std::get<sim::InsertGeom>(drawing_.entity(id).geom).rows;
        }
        result_.linesLocked += static_cast<std::size_t>(locks.left());
      } else if (const auto set = SelectAcrossBlock(defs, doc, reference.AsVariant())) {
        outlined = true;
        LockedLayers locks(doc);
        result_.joins += static_cast<std::size_t>(JoinCollinearLines(*set, nullptr, &locks));
        result_.linesLocked += static_cast<std::size_t>(locks.left());
      }
      if (!outlined) {
        defs.RethrowFailure();
        result_.skipped.push_back({handle, block, layer, NoOutlineReason(drawing_, block)});
        return;
      }
      ++result_.used;
      result_.cells += cells;
    } catch (const std::exception& failure) {
      throw std::runtime_error("at the block reference " + handle + " (" + block +
                               "): " + failure.what());
    }
  }

  const Options& options_;
  Result& result_;
  sim::SimHost host_;
  sim::Drawing& drawing_;
  sim::DxfReport report_;
};

}  // namespace

std::string_view ReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNotInFilter:
      return "not in the filter";
    case SkipReason::kNoVisibleOutline:
      return "no visible outline";
    case SkipReason::kNestedOnly:
      return "nested only";
  }
  return "";
}

Result Run(const Options& options, const Progress& progress) {
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  const Clock::time_point start = Clock::now();
  if (options.output) CheckOutput(options.input, *options.output);
  Result result;
  Job job(options, result);
  job.Load();
  result.readSeconds = since(start);
  const Clock::time_point work = Clock::now();
  job.Work(progress);
  result.workSeconds = since(work);
  if (!options.dryRun) {
    const Clock::time_point write = Clock::now();
    job.Write(*options.output);
    result.writeSeconds = since(write);
  }
  result.seconds = since(start);
  return result;
}

}  // namespace kestrel::batch
