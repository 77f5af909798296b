#include "geometry/cut_lines.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "geometry/block_extents.h"
#include "geometry/core/outline_cut.h"
#include "geometry/locked_layers.h"
#include "geometry/point_ops.h"
#include "interact/select_entities.h"

namespace kestrel {

namespace {

geo::Vec2 XY(const Variant& p) { return {p.DoubleAt(0), p.DoubleAt(1)}; }

// Copies three elements of an intersection list into a work point, element by element.
void CopyPoint(const Variant& hits, std::int32_t from, Variant& point) {
  for (std::int32_t k = 0; k < 3; ++k) point.At(k) = Variant(hits.DoubleAt(from + k));
}

// Splits a line that crosses the outline twice: the line keeps its start up to the nearer cut,
// a copy runs from the farther cut to the old end. A split that does not complete leaves the
// line whole: without a copy, or (when the line's old end cannot be written back) as the copy.
// False: the line is on a locked layer and stays as it is, without the copy.
bool SplitLine(const HostLine& line, const Variant& end, const Variant& nearer,
               const Variant& farther, LockedLayers& locks) {
  const HostEntity copied = line.Copy();
  // A line's copy is a line: its start is written by name, with no cast.
  const HostLine copy(copied.dispatch());
  try {
    line.SetEndPoint(nearer);
  } catch (const HostError&) {
    bool locked = false;
    try {
      locked = locks.Refused(line, &copied);
    } catch (const std::exception&) {
    }
    if (locked) return false;
    DeleteTemporary(copied);  // the line was not changed
    throw;
  } catch (const std::exception&) {
    DeleteTemporary(copied);  // the line was not changed
    throw;
  }
  try {
    copy.SetStartPoint(farther);
  } catch (const std::exception&) {
    bool restored = false;
    try {
      line.SetEndPoint(end);
      restored = true;
    } catch (const std::exception&) {
    }
    // The copy still runs the whole length: it goes, or the shortened line goes.
    DeleteTemporary(restored ? copied : HostEntity(line.dispatch()));
    throw;
  }
  return true;
}

// Cuts the lines of the set, the first and then the rest of the walk, back to the outline;
// counts what it changed as it goes.
void CutLines(HostEntity firstLine, HostItemWalk& walk, const HostEntity& outlinePolyline,
              const Variant& outline, CutTally& tally, LockedLayers& locks) {
  std::vector<geo::Vec2> ring;
  for (std::int32_t k = 0; k + 1 <= outline.UpperBound(); k += 2) {
    ring.push_back({outline.DoubleAt(k), outline.DoubleAt(k + 1)});
  }
  const double tolerance = geo::OnOutlineTolerance(ring);
  // Work points the crossings of each line are copied into.
  Variant a = MakePoint3(0.0, 0.0, 0.0);
  Variant b = MakePoint3(0.0, 0.0, 0.0);
  for (std::optional<HostEntity> item = std::move(firstLine); item; item = walk.Next()) {
    // The filter let only lines in: each is asked by name, with no cast.
    const HostLine line(item->dispatch());
    const Variant hits = line.IntersectWith(outlinePolyline, 0);
    const std::int32_t high = hits.UpperBound();
    // No point, or three and more: the line stays as it is.
    if (high != 2 && high != 5) continue;
    CopyPoint(hits, 0, a);
    if (high == 5) CopyPoint(hits, 3, b);
    const Variant start = line.StartPoint();
    const Variant end = line.EndPoint();
    const geo::Vec2 crossings[2] = {XY(a), XY(b)};
    const geo::CutPlan plan =
        geo::PlanCut(XY(start), XY(end), std::span(crossings, high == 5 ? 2 : 1), ring, tolerance);
    const Variant& first = plan.first == 1 ? b : a;
    try {
      switch (plan.kind) {
        case geo::CutPlan::Kind::kKeep:
          continue;
        case geo::CutPlan::Kind::kMoveStart:
          line.SetStartPoint(first);
          break;
        case geo::CutPlan::Kind::kMoveEnd:
          line.SetEndPoint(first);
          break;
        case geo::CutPlan::Kind::kSplit:
          if (!SplitLine(line, end, first, plan.second == 1 ? b : a, locks)) continue;
          ++tally.split;
          break;
      }
    } catch (const HostError&) {
      // A refused first write changed nothing: on a locked layer the line is left as it is.
      if (plan.kind == geo::CutPlan::Kind::kSplit || !locks.Refused(line)) throw;
      continue;
    }
    ++tally.cut;
  }
}

}  // namespace

HostSelectionSet SelectLinesCrossing(const HostDocument& doc, const Variant& outline) {
  const TypeFilter filter = MakeTypeFilter({{0, "LINE"}});
  HostSelectionSet set = doc.ActiveSelectionSet();
  set.Clear();
  set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, CoordsTo3D(outline), filter.types,
                      filter.data);
  return set;
}

// An array's cell outlines: the first cell's moved along the reference's rotated axes by the
// spacings, row by row.
std::vector<Variant> CellOutlines(const HostBlockReference& blockRef, const Variant& first) {
  const std::int32_t columns = std::max(blockRef.Columns(), 1);
  const std::int32_t rows = std::max(blockRef.Rows(), 1);
  const double dc = blockRef.ColumnSpacing(), dr = blockRef.RowSpacing();
  const double rotation = blockRef.Rotation();
  const double c = std::cos(rotation), s = std::sin(rotation);
  std::vector<Variant> cells;
  cells.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t k = 0; k < columns; ++k) {
      const double ox = k * dc, oy = r * dr;
      const double dx = c * ox - s * oy, dy = s * ox + c * oy;
      std::vector<double> xy;
      for (std::int32_t i = 0; i + 1 <= first.UpperBound(); i += 2) {
        xy.push_back(first.DoubleAt(i) + dx);
        xy.push_back(first.DoubleAt(i + 1) + dy);
      }
      cells.push_back(MakeCoordList(xy));
    }
  }
  return cells;
}

namespace {

// Cuts the lines crossing one outline through a temporary polyline, gone again on every path.
void CutAtOutline(const HostDocument& doc, const Variant& outline, CutTally& tally, UndoMark* mark,
                  LockedLayers& locks) {
  const HostSelectionSet set = SelectLinesCrossing(doc, outline);
  // The set as selected: the polyline below does not join it.
  HostItemWalk walk(set);
  std::optional<HostEntity> first = walk.Next();
  if (!first) return;

  BeforeEdit(mark);
  const HostPolyline polyline = doc.ModelSpace().AddLightWeightPolyline(outline);
  // From its creation on, the temporary polyline goes on every path, also when closing or
  // hiding it fails; a failure ends the processing of the remaining lines.
  std::exception_ptr failure;
  try {
    polyline.SetClosed(true);
    polyline.SetVisible(false);
    CutLines(std::move(*first), walk, polyline, outline, tally, locks);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  DeleteTemporary(polyline);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

bool CutAtBlock(BlockDefinitions& defs, const HostDocument& doc, const HostBlockReference& blockRef,
                CutTally& tally, UndoMark* mark, bool array, Variant* outlineOut) {
  Variant first;
  if (!BlockOutlineIntf(defs, doc, blockRef, first, 0.0)) {
    defs.RethrowFailure();
    return false;
  }
  if (outlineOut != nullptr) *outlineOut = first;
  const int cutBefore = tally.cut;
  LockedLayers locks(doc);
  const std::vector<Variant> cells =
      array ? CellOutlines(blockRef, first) : std::vector<Variant>{first};
  std::exception_ptr failure;
  try {
    for (const Variant& outline : cells) {
      ++tally.cells;
      CutAtOutline(doc, outline, tally, mark, locks);
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  tally.locked += locks.left();
  if (tally.cut > cutBefore) ++tally.blocks;
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace kestrel
