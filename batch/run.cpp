// The work at every block reference: the simulated host loaded from the file, the routines of the
// cut and the join called at each reference, the drawing written back.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "batch/batch.h"
#include "batch/marks.h"
#include "geometry/block_extents.h"
#include "geometry/core/line_join.h"
#include "geometry/cut_lines.h"
#include "geometry/join_lines.h"
#include "geometry/locked_layers.h"
#include "host/host_objects.h"
#include "sim/dxf/drawing_file.h"
#include "sim/dxf/dxf_io.h"
#include "sim/model/kernel.h"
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

// Whether p lies on the segment from a to b, within the rounding of a cut's intersection.
bool OnSegment(const sim::LineGeom& g, const sim::Vec3& p) {
  const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
  const double length = std::hypot(dx, dy);
  const double scale = 1.0 + std::max({std::abs(g.start.x), std::abs(g.start.y), std::abs(g.end.x),
                                       std::abs(g.end.y)});
  const double tolerance = 1e-9 * scale;
  if (!(length > tolerance)) return false;
  const double along = ((p.x - g.start.x) * dx + (p.y - g.start.y) * dy) / length;
  const double across = std::abs((p.x - g.start.x) * dy - (p.y - g.start.y) * dx) / length;
  return across <= tolerance && along >= -tolerance && along <= length + tolerance;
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
    for (const auto& [id, applications] : report_.xdata) {
      for (const sim::DxfXdata& x : applications) {
        if (!sim::EqualsIgnoreAsciiCase(x.application, kMarkApplication)) continue;
        if (auto cuts = ParseMarks(x)) marks_[id] = std::move(*cuts);
      }
    }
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
    // A line cut at several references is whole again once its last cut is undone first: a
    // piece that a later reference's weld gave back is welded at the earlier one now.
    for (bool again = !joinedAt_.empty(); again;) {
      again = false;
      for (const std::string& handle : joinedAt_) {
        again = Weld(PiecesOf(handle), false) > 0 || again;
      }
    }
    CountLeft();
    for (const auto& [member, count] : host_.calls()) {
      result_.hostCalls += static_cast<std::uint64_t>(count);
    }
  }

  void Write(const fs::path& output) {
    try {
      sim::DxfXdataEdits edits;
      for (const sim::EntityId id : touched_) {
        if (drawing_.entity(id).erased) continue;
        const auto it = marks_.find(id);
        edits[id] = MarkXdata(it == marks_.end() ? std::vector<CutRecord>{} : it->second);
      }
      sim::WriteDxf(drawing_, output.string(), report_, edits);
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
        const auto before = Marking() ? LinesAt(id) : decltype(LinesAt(id)){};
        const sim::EntityId firstNew = static_cast<sim::EntityId>(drawing_.entityCount());
        outlined =
            CutAtBlock(defs, doc, HostBlockReference::From(reference), tally, nullptr, array);
        result_.linesCut += static_cast<std::size_t>(tally.cut);
        result_.linesSplit += static_cast<std::size_t>(tally.split);
        result_.linesLocked += static_cast<std::size_t>(tally.locked);
        cells = static_cast<std::size_t>(std::max(tally.cells, 1));
        if (Marking()) Mark(handle, before, firstNew);
      } else if (!options_.joinAny) {
        outlined = JoinMarked(doc, defs, reference, handle, array);
        if (outlined && array) {
          cells = std::get<sim::InsertGeom>(drawing_.entity(id).geom).columns() *
                  std::get<sim::InsertGeom>(drawing_.entity(id).geom).rows();
        }
      } else if (array) {
        LockedLayers locks(doc);
        std::int32_t selected = 0;
        if (const auto joined =
                JoinAcrossArray(defs, doc, reference.AsVariant(), nullptr, &locks, selected)) {
          outlined = true;
          result_.joins += static_cast<std::size_t>(*joined);
          cells = std::get<sim::InsertGeom>(drawing_.entity(id).geom).columns() *
                  std::get<sim::InsertGeom>(drawing_.entity(id).geom).rows();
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

  [[nodiscard]] bool Marking() const { return options_.task == Task::kCut && !options_.noMarks; }

  // The lines the cut at a reference may change: those that meet its bounds, as they are now.
  [[nodiscard]] std::vector<std::pair<sim::EntityId, sim::LineGeom>> LinesAt(
      sim::EntityId reference) const {
    std::vector<std::pair<sim::EntityId, sim::LineGeom>> lines;
    const std::optional<sim::Box> box = sim::Bounds(drawing_, drawing_.entity(reference));
    if (!box) return lines;
    for (const sim::EntityId id : drawing_.Query(*box)) {
      if (const auto* g = std::get_if<sim::LineGeom>(&drawing_.entity(id).geom)) {
        lines.emplace_back(id, *g);
      }
    }
    return lines;
  }

  // After the cut at one reference: every line it changed or made gets that cut on top of its
  // marks, with the line it was cut from. A new piece is one of a changed line's old extent.
  void Mark(const std::string& reference,
            const std::vector<std::pair<sim::EntityId, sim::LineGeom>>& before,
            sim::EntityId firstNew) {
    std::vector<std::pair<sim::EntityId, sim::LineGeom>> changed;
    for (const auto& [id, old] : before) {
      const sim::Entity& e = drawing_.entity(id);
      if (e.erased) {
        marks_.erase(id);
      } else if (!(std::get<sim::LineGeom>(e.geom) == old)) {
        changed.emplace_back(id, old);
      }
    }
    std::vector<sim::EntityId> made;
    for (sim::EntityId id = firstNew; id < drawing_.entityCount(); ++id) {
      const sim::Entity& e = drawing_.entity(id);
      if (!e.erased && e.owner == sim::kModelSpace &&
          std::holds_alternative<sim::LineGeom>(e.geom)) {
        made.push_back(id);
      }
    }
    // Each new piece with the changed line it came from.
    std::map<sim::EntityId, std::vector<sim::EntityId>> piecesOf;
    for (const sim::EntityId id : made) {
      const sim::LineGeom g = std::get<sim::LineGeom>(drawing_.entity(id).geom);
      for (const auto& [from, old] : changed) {
        if (OnSegment(old, g.start) && OnSegment(old, g.end)) {
          piecesOf[from].push_back(id);
          break;
        }
      }
    }
    for (const auto& [id, old] : changed) {
      const std::vector<sim::EntityId>& others = piecesOf[id];
      const CutRecord cut{reference, old.start, old.end, static_cast<int>(1 + others.size())};
      for (const sim::EntityId piece : others) {
        marks_[piece] = marks_[id];
        marks_[piece].push_back(cut);
        touched_.insert(piece);
      }
      marks_[id].push_back(cut);
      touched_.insert(id);
    }
  }

  // The pieces whose last cut was at this reference, grouped by the line they were cut from.
  [[nodiscard]] std::map<std::array<double, 6>, std::vector<sim::EntityId>> PiecesOf(
      const std::string& reference) const {
    std::map<std::array<double, 6>, std::vector<sim::EntityId>> pieces;
    for (const auto& [id, cuts] : marks_) {
      if (cuts.empty() || drawing_.entity(id).erased ||
          !sim::EqualsIgnoreAsciiCase(cuts.back().reference, reference)) {
        continue;
      }
      const CutRecord& c = cuts.back();
      pieces[{c.start.x, c.start.y, c.start.z, c.end.x, c.end.y, c.end.z}].push_back(id);
    }
    return pieces;
  }

  [[nodiscard]] static bool SameLook(const sim::Entity& a, const sim::Entity& b) {
    return sim::EqualsIgnoreAsciiCase(a.layer, b.layer) &&
           sim::EqualsIgnoreAsciiCase(a.linetype, b.linetype) && a.color == b.color;
  }

  // The join of what the batch's cut at this reference separated: the pieces of each line are
  // one line again, the line as it was before that cut, and lose that cut's mark. Collinear
  // pairs at the block that no such cut separated are counted and left.
  bool JoinMarked(const HostDocument& doc, BlockDefinitions& defs, const HostObject& reference,
                  const std::string& handle, bool array) {
    if (array) {
      Variant outline;
      if (!BlockOutline(defs, doc, reference.AsVariant(), outline, 0.0)) return false;
    } else {
      const std::optional<HostSelectionSet> set =
          SelectAcrossBlock(defs, doc, reference.AsVariant());
      if (!set) return false;
      Remember(*set);
    }
    joinedAt_.push_back(handle);
    (void)Weld(PiecesOf(handle), true);
    return true;
  }

  // Welds each line's pieces; the number of lines made whole.
  std::size_t Weld(const std::map<std::array<double, 6>, std::vector<sim::EntityId>>& pieces,
                   bool countLocked) {
    std::size_t welded = 0;
    for (const auto& [line, ids] : pieces) {
      // A line whose pieces are not all there any more (one erased since) stays as it is.
      if (static_cast<int>(ids.size()) != marks_.at(ids.front()).back().pieces) continue;
      const sim::LineGeom whole{{line[0], line[1], line[2]}, {line[3], line[4], line[5]}};
      bool intact = true, locked = false;
      for (const sim::EntityId id : ids) {
        const sim::Entity& e = drawing_.entity(id);
        const auto& g = std::get<sim::LineGeom>(e.geom);
        // A piece moved or restyled since the cut is the user's: it stays as it is.
        intact = intact && SameLook(e, drawing_.entity(ids.front())) && OnSegment(whole, g.start) &&
                 OnSegment(whole, g.end);
        const sim::Layer* layer = drawing_.FindLayer(e.layer);
        locked = locked || (layer != nullptr && layer->locked);
      }
      if (locked) {
        if (countLocked) result_.linesLocked += ids.size();
        continue;
      }
      if (!intact) continue;
      // The line read from the file keeps its handle; its copies go.
      sim::EntityId keep = ids.front();
      for (const sim::EntityId id : ids) {
        if (!drawing_.entity(id).copyOf && drawing_.entity(keep).copyOf) keep = id;
      }
      drawing_.SetGeometry(keep, whole);
      for (const sim::EntityId id : ids) {
        touched_.insert(id);
        if (id == keep) continue;
        drawing_.Erase(id);
        marks_.erase(id);
      }
      std::vector<CutRecord>& cuts = marks_[keep];
      cuts.pop_back();
      if (cuts.empty()) marks_.erase(keep);
      result_.joins += ids.size() - 1;
      result_.linesRestored += 1;
      ++welded;
    }
    return welded;
  }

  // The lines of a reference's selection, kept to count once every weld is done.
  void Remember(const HostSelectionSet& set) {
    std::vector<sim::EntityId> lines;
    const std::int32_t count = set.Count();
    for (std::int32_t i = 0; i < count; ++i) {
      const std::optional<sim::Handle> h = sim::ParseHandle(set.Item(i).Handle());
      if (!h) continue;
      const std::optional<sim::EntityId> id = drawing_.FindByHandle(*h);
      if (id && std::holds_alternative<sim::LineGeom>(drawing_.entity(*id).geom)) {
        lines.push_back(*id);
      }
    }
    selections_.push_back(std::move(lines));
  }

  // What the plain join would still weld at each reference: lines joinable in a chain make one
  // line of each chain, a pair fewer than the lines.
  void CountLeft() {
    const auto xy = [](const sim::Vec3& p) { return geo::Vec2{p.x, p.y}; };
    for (const std::vector<sim::EntityId>& selected : selections_) {
      std::vector<sim::EntityId> lines;
      for (const sim::EntityId id : selected) {
        if (!drawing_.entity(id).erased) lines.push_back(id);
      }
      std::vector<std::size_t> root(lines.size());
      for (std::size_t i = 0; i < root.size(); ++i) root[i] = i;
      const auto find = [&](std::size_t i) {
        while (root[i] != i) i = root[i] = root[root[i]];
        return i;
      };
      for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t k = i + 1; k < lines.size(); ++k) {
          const sim::Entity& a = drawing_.entity(lines[i]);
          const sim::Entity& b = drawing_.entity(lines[k]);
          const auto& ga = std::get<sim::LineGeom>(a.geom);
          const auto& gb = std::get<sim::LineGeom>(b.geom);
          if (!SameLook(a, b) || !geo::SegmentsJoinable(xy(ga.start), xy(ga.end), xy(gb.start),
                                                        xy(gb.end), kJoinTolerance)) {
            continue;
          }
          const std::size_t ra = find(i), rb = find(k);
          if (ra == rb) continue;
          root[ra] = rb;
          ++result_.joinsLeft;
        }
      }
    }
  }

  const Options& options_;
  Result& result_;
  sim::SimHost host_;
  sim::Drawing& drawing_;
  sim::DxfReport report_;
  std::map<sim::EntityId, std::vector<CutRecord>>
      marks_;                                           // the batch's cuts each line went through
  std::vector<std::vector<sim::EntityId>> selections_;  // the lines at each plain reference
  std::vector<std::string> joinedAt_;                   // references the marked join worked at
  std::set<sim::EntityId> touched_;                     // lines whose marks change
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
