#include "geometry/join_lines.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "geometry/core/line_join.h"
#include "geometry/locked_layers.h"

namespace kestrel {

namespace {

geo::Vec2 XY(const Variant& p) { return {p.DoubleAt(0), p.DoubleAt(1)}; }

// Two points of the same bounds whose doubles are the same bits (-0.0 is not 0.0).
bool SameBits(const Variant& a, const Variant& b) {
  if (!a.IsArray() || !b.IsArray()) return false;
  const VariantArray& x = a.Array();
  const VariantArray& y = b.Array();
  if (x.elementType != y.elementType || x.lowerBound != y.lowerBound ||
      x.elements.size() != y.elements.size()) {
    return false;
  }
  for (std::size_t i = 0; i < x.elements.size(); ++i) {
    const Variant& u = x.elements[i];
    const Variant& v = y.elements[i];
    if (u.type() != VarType::kDouble || v.type() != VarType::kDouble) return false;
    if (std::bit_cast<std::uint64_t>(u.ToDouble()) != std::bit_cast<std::uint64_t>(v.ToDouble())) {
      return false;
    }
  }
  return true;
}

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

// One member of the set as the joining reads it, each value once: the line, its end points, and
// (when it is first compared) its layer, line type and colour. A join keeps the survivor's new
// end points here, as it wrote them.
struct Member {
  HostLine line;
  Variant start, end;
  // Each end point still as the host gave it, not as a join wrote it.
  bool startAsRead = true, endAsRead = true;
  bool propertiesRead = false;
  std::string layer, linetype;
  std::int32_t color = 0;
  bool locked = false;  // on a locked layer: the host refused to change it
};

class Joiner {
 public:
  // The member at a position, as `item` gives it. The mark, when given, is started before the
  // first join.
  Joiner(std::function<HostEntity(std::int32_t)> item, bool compareProperties, UndoMark* mark,
         LockedLayers* locks = nullptr)
      : item_(std::move(item)), compareProperties_(compareProperties), mark_(mark), locks_(locks) {}

  // Joins member i into member j when they lie on one straight line (and, if asked, agree in
  // layer, line type and colour): j is stretched over both and i deleted. False leaves both
  // untouched. A join that does not complete gives j its old end points back.
  bool JoinPair(std::int32_t i, std::int32_t j) {
    Member& l1 = At(i);
    Member& l2 = At(j);
    if (!SegmentsJoinable(l1.start, l1.end, l2.start, l2.end, kJoinTolerance)) return false;
    if (compareProperties_ && !SameProperties(l1, l2)) return false;
    if (l1.locked || l2.locked) return false;
    // Fresh for every pair. When all four ends coincide there is no farthest pair: the survivor
    // keeps its own ends.
    Variant a = l2.start;
    Variant b = l2.end;
    FarthestPair(l1.start, l1.end, l2.start, l2.end, a, b);
    // An end point the survivor holds already, bit for bit as it was read, is not written
    // again: the other write and the refresh change the line all the same.
    Writes writes{true, true};
    if (l2.startAsRead && SameBits(a, l2.start)) {
      writes.start = false;
    } else if (l2.endAsRead && SameBits(b, l2.end)) {
      writes.end = false;
    }
    BeforeEdit(mark_);
    bool deleting = false;
    try {
      if (writes.start) l2.line.SetStartPoint(a);
      if (writes.end) l2.line.SetEndPoint(b);
      l2.line.Update();
      deleting = true;
      l1.line.Delete();
    } catch (const HostError&) {
      // The survivor refused its first write, or the other line its delete: on a locked layer
      // both stay as they were.
      Member& refused = deleting ? l1 : l2;
      if (deleting) Restore(l2, writes);
      if (locks_ != nullptr && (refused.propertiesRead ? locks_->Refused(refused.layer)
                                                       : locks_->Refused(refused.line))) {
        refused.locked = true;
        return false;
      }
      if (!deleting) Restore(l2, writes);
      throw;
    } catch (const std::exception&) {
      Restore(l2, writes);
      throw;
    }
    if (writes.start) l2.startAsRead = false;
    if (writes.end) l2.endAsRead = false;
    l2.start = std::move(a);
    l2.end = std::move(b);
    ++joined_;
    return true;
  }

  [[nodiscard]] int joined() const noexcept { return joined_; }

 private:
  Member& At(std::int32_t i) {
    auto& slot = members_[i];
    if (!slot) {
      Member m;
      // Every member is a line, asked by name: a member that is none fails at its end points.
      m.line = HostLine(item_(i).dispatch());
      m.start = m.line.StartPoint();
      m.end = m.line.EndPoint();
      slot = std::move(m);
    }
    return *slot;
  }

  static void ReadProperties(Member& m) {
    if (m.propertiesRead) return;
    m.layer = m.line.Layer();
    m.linetype = m.line.Linetype();
    m.color = m.line.Color();
    m.propertiesRead = true;
  }

  // Layer, line type (ordinal text compare) and colour.
  static bool SameProperties(Member& l1, Member& l2) {
    ReadProperties(l1);
    ReadProperties(l2);
    return l1.layer == l2.layer && l1.linetype == l2.linetype && l1.color == l2.color;
  }

  struct Writes {
    bool start, end;
  };

  // Best effort: each end point on its own, so one refused write does not keep the other back.
  // A point the join did not write is as it was.
  static void Restore(const Member& m, Writes writes) {
    if (writes.start) {
      try {
        m.line.SetStartPoint(m.start);
      } catch (const std::exception&) {
      }
    }
    if (writes.end) {
      try {
        m.line.SetEndPoint(m.end);
      } catch (const std::exception&) {
      }
    }
  }

  std::function<HostEntity(std::int32_t)> item_;
  bool compareProperties_;
  UndoMark* mark_;
  LockedLayers* locks_;
  std::map<std::int32_t, std::optional<Member>> members_;
  int joined_ = 0;
};

}  // namespace

int JoinCollinearLines(const HostSelectionSet& set, UndoMark* mark, LockedLayers* locks) {
  return JoinCollinearLines(AllItems(set), mark, locks);
}

int JoinCollinearLines(std::span<const HostEntity> lines, UndoMark* mark, LockedLayers* locks) {
  const auto n = static_cast<std::int32_t>(lines.size());
  if (n < 2) return 0;
  Joiner joiner([lines](std::int32_t i) { return lines[static_cast<std::size_t>(i)]; },
                /*compareProperties=*/true, mark, locks);
  // A deleted line keeps its place among the members, so later positions do not shift; a
  // deleted line always sits below the current outer position and is never looked at again.
  for (std::int32_t i = 0; i <= n - 2; ++i) {
    for (std::int32_t j = i + 1; j <= n - 1; ++j) {
      if (joiner.JoinPair(i, j)) break;
    }
  }
  return joiner.joined();
}

int JoinLinesInTurn(const HostSelectionSet& set, std::int32_t count, UndoMark* mark,
                    LockedLayers* locks) {
  const std::int32_t rounds = count - 1;
  Joiner joiner([&set](std::int32_t i) { return set.Item(i); }, /*compareProperties=*/false, mark,
                locks);
  for (std::int32_t i = 0; i < rounds; ++i) {
    const std::int32_t last = set.Count() - 1;
    for (std::int32_t j = i + 1; j <= last; ++j) {
      if (joiner.JoinPair(i, j)) break;
    }
  }
  return joiner.joined();
}

}  // namespace kestrel
