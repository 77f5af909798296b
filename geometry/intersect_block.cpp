#include "geometry/intersect_block.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/form72.h"
#include "geometry/point_ops.h"
#include "host/host_objects.h"
#include "host/undo_mark.h"

namespace kestrel {

double PointListSpan(const Variant& list, Variant& first, Variant& second) {
  // Three doubles per point, indexes taken from 0 whatever the low bound says.
  const std::int32_t n = (list.UpperBound() + 1) / 3;
  std::vector<Variant> points;
  points.reserve(n > 0 ? static_cast<std::size_t>(n) : 0U);
  for (std::int32_t k = 0; k < n; ++k) {
    points.push_back(
        MakePoint3(list.DoubleAt(3 * k), list.DoubleAt(3 * k + 1), list.DoubleAt(3 * k + 2)));
  }
  if (points.empty()) {
    throw HostError(HostErrorCode::kBadIndex, "PointListSpan", "no intersection point");
  }
  double best = 0.0;
  first = points[0];
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const double d = PointDistance(points[i], points[j]);
      if (d > best) {  // among equally distant pairs the first wins
        best = d;
        first = points[i];
        second = points[j];
      }
    }
  }
  return best;
}

void TForm72::Button20Click() {
  TaskStyle style;
  style.clearMemo = false;  // each click appends to what is there
  RunTask(
      [this](HostApplication& app) {
        try {
          const HostDocument doc = app.ActiveDocument();

          Variant line;
          Variant pickPoint;
          try {
            doc.Utility().GetEntity(line, pickPoint, "線分を選択");
          } catch (const std::exception&) {
            // A cancelled pick leaves the entity empty.
          }
          if (line.IsEmpty()) return;
          const std::string lineName = LateGet(line, "EntityName").ToText();
          Memo1.Add(lineName);
          if (lineName != "AcDbLine") return;

          Variant block;
          try {
            doc.Utility().GetEntity(block, pickPoint, "ブロックを選択");
          } catch (const std::exception&) {
          }
          if (block.IsEmpty()) return;
          const std::string blockName = LateGet(block, "EntityName").ToText();
          Memo1.Add(blockName);
          if (blockName != "AcDbBlockReference") return;
          Memo1.Add("true");

          const Variant hits = LateCall(block, "IntersectWith", line, std::int32_t{0});
          Memo1.Add(std::to_string(hits.LowerBound()));
          Memo1.Add(std::to_string(hits.UpperBound()));

          Variant first;
          Variant second;
          const bool twoPoints = PointListSpan(hits, first, second) > 0.0;
          UndoMark& mark = EditMark(doc);
          mark.Start();
          (void)doc.ModelSpace().AddCircle(first, 0.5);
          if (twoPoints) (void)doc.ModelSpace().AddCircle(second, 0.5);
        } catch (const std::exception&) {
          Memo1.Add("error");
        }
      },
      style);
}

}  // namespace kestrel
