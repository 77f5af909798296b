#include "geometry/join_lines.h"

#include <cstdint>
#include <string>

#include "app/form72.h"
#include "geometry/core/line_join.h"

namespace kestrel {

namespace {

geo::Vec2 XY(const Variant& p) { return {p.DoubleAt(0), p.DoubleAt(1)}; }

}  // namespace

bool SegmentsJoinable(const Variant& a1, const Variant& a2, const Variant& b1, const Variant& b2,
                      double tolerance) {
  const geo::Vec2 first = XY(a1);
  const geo::Vec2 firstEnd = XY(a2);
  const geo::Vec2 second = XY(b1);
  const geo::Vec2 secondEnd = XY(b2);
  // The second line's ends are whole points: their z travels through the rotation.
  (void)b1.DoubleAt(2);
  (void)b2.DoubleAt(2);
  return geo::SegmentsJoinable(first, firstEnd, second, secondEnd, tolerance);
}

double FarthestPair(const Variant& p0, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& outA, Variant& outB) {
  const Variant* points[4] = {&p0, &p1, &p2, &p3};
  const geo::FarthestIndices best = geo::FarthestPairOf({XY(p0), XY(p1), XY(p2), XY(p3)});
  if (best.first >= 0) {  // nothing is written when all four points coincide
    outA = *points[best.first];
    outB = *points[best.second];
  }
  return best.distance;
}

namespace {

// Layer, line type (ordinal text compare) and colour, read in this order for l1 then l2; the
// first difference ends the comparison.
bool SameProperties(const HostLine& l1, const HostLine& l2) {
  {
    const std::string layer1 = l1.Layer();
    if (layer1 != l2.Layer()) return false;
  }
  {
    const std::string linetype1 = l1.Linetype();
    if (linetype1 != l2.Linetype()) return false;
  }
  const std::int32_t color1 = l1.Color();
  return color1 == l2.Color();
}

// Joins l1 into l2 when they lie on one straight line (and, if asked, agree in layer, line type
// and colour): l2 is stretched over both and l1 deleted. False leaves both untouched.
bool JoinPair(const HostLine& l1, const HostLine& l2, bool compareProperties, UndoMark* mark) {
  {
    const Variant s1 = l1.StartPoint();
    const Variant e1 = l1.EndPoint();
    const Variant s2 = l2.StartPoint();
    const Variant e2 = l2.EndPoint();
    if (!SegmentsJoinable(s1, e1, s2, e2, kJoinTolerance)) return false;
  }
  if (compareProperties && !SameProperties(l1, l2)) return false;
  const Variant s1 = l1.StartPoint();
  const Variant e1 = l1.EndPoint();
  const Variant s2 = l2.StartPoint();
  const Variant e2 = l2.EndPoint();
  // Fresh for every pair. When all four ends coincide there is no farthest pair: the survivor
  // keeps its own ends.
  Variant a = s2;
  Variant b = e2;
  FarthestPair(s1, e1, s2, e2, a, b);
  BeforeEdit(mark);
  l2.SetStartPoint(a);
  l2.SetEndPoint(b);
  l2.Update();
  l1.Delete();
  return true;
}

}  // namespace

void JoinCollinearLines(const HostSelectionSet& set, UndoMark* mark) {
  const std::int32_t n = set.Count();
  if (n < 2) return;
  // A deleted line keeps its place in the set, so later positions do not shift; a deleted line
  // always sits below the current outer position and is never looked at again.
  for (std::int32_t i = 0; i <= n - 2; ++i) {
    const HostLine l1 = HostLine::From(set.Item(i));
    for (std::int32_t j = i + 1; j <= n - 1; ++j) {
      const HostLine l2 = HostLine::From(set.Item(j));
      if (JoinPair(l1, l2, /*compareProperties=*/true, mark)) break;
    }
  }
}

void TForm72::Button19Click() {
  RunTask([](HostApplication& app) {
    const TypeFilter filter = MakeTypeFilter({{0, "LINE"}});
    const HostDocument doc = app.ActiveDocument();
    const HostSelectionSet set = doc.ActiveSelectionSet();
    UndoMark mark(doc);
    set.Clear();
    set.SelectOnScreen(filter.types, filter.data);
    const std::int32_t count = set.Count();
    if (count < 2) return;
    const std::int32_t rounds = count - 1;
    for (std::int32_t i = 0; i < rounds; ++i) {
      const HostLine l1 = HostLine::From(set.Item(i));
      const std::int32_t last = set.Count() - 1;
      for (std::int32_t j = i + 1; j <= last; ++j) {
        const HostLine l2 = HostLine::From(set.Item(j));
        if (JoinPair(l1, l2, /*compareProperties=*/false, &mark)) break;
      }
    }
  });
}

}  // namespace kestrel
