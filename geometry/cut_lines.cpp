#include "geometry/cut_lines.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "app/form72.h"
#include "geometry/block_extents.h"
#include "geometry/core/line_join.h"
#include "geometry/point_ops.h"
#include "interact/select_entities.h"

namespace kestrel {

namespace {

// Two points closer than this (planar, drawing units) are one place.
constexpr double kSamePlaceTolerance = 1e-9;

[[nodiscard]] bool SamePlace(const Variant& p, const Variant& q) {
  return PointDistance(p, q) <= kSamePlaceTolerance;
}

// Copies three elements of an intersection list into a work point, element by element.
void CopyPoint(const Variant& hits, std::int32_t from, Variant& point) {
  for (std::int32_t k = 0; k < 3; ++k) point.At(k) = Variant(hits.DoubleAt(from + k));
}

// Splits a line that crosses the outline twice: the line keeps its start up to the nearer cut,
// a copy runs from the farther cut to the old end. When the split does not complete, the line
// gets its old end back and the copy goes, so no full-length duplicate stays in the drawing.
void SplitLine(const HostLine& line, const Variant& a, const Variant& b) {
  const HostEntity copied = line.Copy();
  bool endMoved = false;
  try {
    const HostLine copy = HostLine::From(copied);
    const double d1 = PointDistance(line.StartPoint(), a);
    const double d2 = PointDistance(line.StartPoint(), b);
    const Variant& nearer = d1 < d2 ? a : b;
    const Variant& farther = d1 < d2 ? b : a;
    endMoved = true;
    line.SetEndPoint(nearer);
    copy.SetStartPoint(farther);
  } catch (const std::exception&) {
    // Best effort: the copy still holds the line's old end point.
    bool restored = !endMoved;
    if (endMoved) {
      try {
        line.SetEndPoint(HostLine(copied.dispatch()).EndPoint());
        restored = true;
      } catch (const std::exception&) {
      }
    }
    if (restored) {  // never delete the only record of the piece beyond the cut
      try {
        copied.Delete();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

void CutLines(const HostSelectionSet& set, const HostEntity& outlinePolyline,
              const Variant& outline) {
  // Work points the crossings of each line are copied into.
  Variant a = MakePoint3(0.0, 0.0, 0.0);
  Variant b = MakePoint3(0.0, 0.0, 0.0);
  const std::int32_t count = set.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const HostLine line = HostLine::From(set.Item(i));
    const Variant hits = line.IntersectWith(outlinePolyline, 0);
    const std::int32_t high = hits.UpperBound();
    if (high == 5) {
      CopyPoint(hits, 0, a);
      CopyPoint(hits, 3, b);
      // A crossing at one of the line's own ends is where it only touches the outline: a split
      // there would leave a piece of no length in the drawing.
      const Variant start = line.StartPoint();
      const Variant end = line.EndPoint();
      const bool aAtEnd = SamePlace(a, start) || SamePlace(a, end);
      const bool bAtEnd = SamePlace(b, start) || SamePlace(b, end);
      if (aAtEnd && bAtEnd) continue;  // from edge to edge: the line lies inside
      if (aAtEnd || bAtEnd) {
        const Variant& touch = aAtEnd ? a : b;
        const Variant& cross = aAtEnd ? b : a;
        if (SamePlace(touch, start)) {
          line.SetStartPoint(cross);
        } else {
          line.SetEndPoint(cross);
        }
        continue;
      }
      SplitLine(line, a, b);
    } else if (high == 2) {
      CopyPoint(hits, 0, a);
      const Variant start = line.StartPoint();
      const Variant end = line.EndPoint();
      // Meeting the outline only at one of its own ends, the line just touches it there: moving
      // the other end onto that point would shrink the line to nothing.
      if (SamePlace(start, a) || SamePlace(end, a)) continue;
      if (PointInPolygon(start, outline)) {
        line.SetStartPoint(a);
      } else if (PointInPolygon(end, outline)) {
        line.SetEndPoint(a);
      }
    }
    // No point, or three and more: the line stays as it is.
  }
}

}  // namespace

bool PointInPolygon(const Variant& point, const Variant& polygon) {
  // The ring closed by repeating the first vertex after the last element.
  const std::int32_t h = polygon.UpperBound();
  std::vector<double> ring;
  ring.reserve(polygon.Array().elements.size() + 2);
  for (std::int32_t k = 0; k <= h; ++k) ring.push_back(polygon.DoubleAt(k));
  const double x0 = polygon.DoubleAt(0);
  const double y0 = polygon.DoubleAt(1);
  ring.push_back(x0);
  ring.push_back(y0);

  const std::int32_t edges = (h + 3) / 2 - 1;
  if (edges <= 0) return false;
  const geo::Vec2 p{point.DoubleAt(0), point.DoubleAt(1)};
  return std::abs(geo::WindingAngle(p, ring, static_cast<std::size_t>(edges))) >=
         geo::kInsideWinding;
}

void CutLinesAtBlock(Services& services, const HostDocument& doc, const std::string& handle,
                     UndoMark* mark) {
  try {
    const HostBlockReference blockRef = HostBlockReference::From(doc.HandleToObject(handle));
    Variant outline;
    if (!BlockOutlineIntf(services, doc, blockRef, outline, 0.0)) return;

    const TypeFilter filter = MakeTypeFilter({{0, "LINE"}});
    const HostSelectionSet set = doc.ActiveSelectionSet();
    set.Clear();
    set.SelectByPolygon(HostSelectionSet::kCrossingPolygon, CoordsTo3D(outline), filter.types,
                        filter.data);
    if (set.Count() <= 0) return;

    BeforeEdit(mark);
    const HostPolyline polyline = doc.ModelSpace().AddLightWeightPolyline(outline);
    // From its creation on, the temporary polyline goes on every path, also when closing or
    // hiding it fails.
    try {
      polyline.SetClosed(true);
      polyline.SetVisible(false);
      CutLines(set, polyline, outline);
    } catch (const std::exception&) {
      // A failure ends the processing of the remaining lines.
    }
    polyline.Delete();
  } catch (const std::exception&) {
    // Never lets a failure out: the caller goes on as if the cut had succeeded.
  }
}

void TForm72::Button21Click() {
  RunTask([this](HostApplication& app) {
    const HostDocument doc = app.ActiveDocument();
    MinimiseForInput();
    Variant entity;
    if (!PickBlockReference(doc, entity)) return;
    Memo1.Add(LateGet(entity, "Handle").ToText());
    UndoMark mark(doc);
    CutLinesAtBlock(services(), doc, LateGet(entity, "Handle").ToText(), &mark);
  });
}

}  // namespace kestrel
