#include "sim/model/snap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "sim/model/kernel.h"

namespace kestrel::sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// A segment shorter than this (drawing units) has no direction to project on.
constexpr double kDegenerate = 1e-12;

struct Segment {
  Vec2 a, b;
};
// Counter-clockwise from `start` through `sweep` radians (sweep in (0, 2π]); 2π is a circle.
struct Sweep {
  Vec2 centre;
  double radius = 0, start = 0, sweep = kTwoPi;
};

double Dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// [0, 2π)
double Normalised(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

bool WithinSweep(const Sweep& s, double angle) {
  return s.sweep >= kTwoPi || Normalised(angle - s.start) <= s.sweep;
}

Vec2 OnSweep(const Sweep& s, double angle) {
  return {s.centre.x + s.radius * std::cos(angle), s.centre.y + s.radius * std::sin(angle)};
}

// The parameter of p's projection on the segment's line: 0 at a, 1 at b; none when degenerate.
std::optional<double> Along(const Segment& s, Vec2 p) {
  const Vec2 d = s.b - s.a;
  const double len2 = d.x * d.x + d.y * d.y;
  if (len2 < kDegenerate * kDegenerate) return std::nullopt;
  return ((p.x - s.a.x) * d.x + (p.y - s.a.y) * d.y) / len2;
}

Vec2 At(const Segment& s, double t) { return s.a + (s.b - s.a) * t; }

// A bulged polyline segment from p to q as the arc it is (bulge: the tangent of a quarter of the
// included angle, positive counter-clockwise).
Sweep BulgeArc(Vec2 p, Vec2 q, double bulge) {
  const double chord = Dist(p, q);
  const Vec2 mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
  const Vec2 right{(q.y - p.y) / chord, -(q.x - p.x) / chord};
  const double included = 4 * std::atan(std::abs(bulge));
  const double radius = chord / (2 * std::sin(included / 2));
  const double sagitta = bulge * chord / 2;
  const double signedRadius = bulge > 0 ? radius : -radius;
  const Vec2 centre = mid + right * (sagitta - signedRadius);
  const double from = std::atan2(p.y - centre.y, p.x - centre.x);
  const double to = std::atan2(q.y - centre.y, q.x - centre.x);
  // Counter-clockwise from p to q for a positive bulge, from q to p for a negative one.
  const double start = bulge > 0 ? from : to;
  return {centre, radius, Normalised(start), included};
}

struct Shapes {
  std::vector<Segment> segments;
  std::vector<Sweep> sweeps;
};

Shapes ShapesOf(const Entity& e) {
  Shapes out;
  if (const auto* l = std::get_if<LineGeom>(&e.geom)) {
    out.segments.push_back({l->start.xy(), l->end.xy()});
  } else if (const auto* c = std::get_if<CircleGeom>(&e.geom)) {
    out.sweeps.push_back({c->center.xy(), c->radius, 0, kTwoPi});
  } else if (const auto* a = std::get_if<ArcGeom>(&e.geom)) {
    double sweep = Normalised(a->endAngle - a->startAngle);
    if (sweep == 0) sweep = kTwoPi;
    out.sweeps.push_back({a->center.xy(), a->radius, Normalised(a->startAngle), sweep});
  } else if (const auto* pl = std::get_if<PolylineGeom>(&e.geom)) {
    const std::size_t n = pl->vertices.size();
    const std::size_t segments = pl->closed ? n : (n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
      const Vec2 p = pl->vertices[i], q = pl->vertices[(i + 1) % n];
      const double bulge = i < pl->bulges().size() ? pl->bulges()[i] : 0;
      if (bulge != 0 && std::isfinite(bulge) && Dist(p, q) > kDegenerate) {
        out.sweeps.push_back(BulgeArc(p, q, bulge));
      } else {
        out.segments.push_back({p, q});
      }
    }
  }
  return out;
}

}  // namespace

std::optional<Snap> FindSnap(const Drawing& d, Vec2 cursor, double aperture,
                             std::optional<Vec2> from, SnapModes modes) {
  if (!(aperture > 0) || !std::isfinite(cursor.x) || !std::isfinite(cursor.y)) return std::nullopt;
  std::optional<Snap> best;
  double bestDistance = 0;
  const auto offer = [&](SnapKind kind, Vec2 p, EntityId id) {
    const double dist = Dist(p, cursor);
    if (!(dist <= aperture)) return;
    // Later entities come later: an equal one drawn last wins, as a pick takes the top one.
    if (best && (kind > best->kind || (kind == best->kind && dist > bestDistance))) return;
    best = Snap{kind, p, id};
    bestDistance = dist;
  };
  for (const EntityId id : SelectAtPoint(d, cursor, aperture)) {
    const Shapes shapes = ShapesOf(d.entity(id));
    for (const Segment& s : shapes.segments) {
      if (modes.end) {
        offer(SnapKind::kEnd, s.a, id);
        offer(SnapKind::kEnd, s.b, id);
      }
      if (modes.mid) offer(SnapKind::kMid, At(s, 0.5), id);
      if (modes.perpendicular && from) {
        const auto t = Along(s, *from);
        if (t && *t >= 0 && *t <= 1) offer(SnapKind::kPerpendicular, At(s, *t), id);
      }
      if (modes.nearest) {
        if (const auto t = Along(s, cursor)) {
          offer(SnapKind::kNearest, At(s, std::clamp(*t, 0.0, 1.0)), id);
        }
      }
    }
    for (const Sweep& s : shapes.sweeps) {
      if (!(s.radius > 0)) continue;
      if (s.sweep < kTwoPi) {
        if (modes.end) {
          offer(SnapKind::kEnd, OnSweep(s, s.start), id);
          offer(SnapKind::kEnd, OnSweep(s, s.start + s.sweep), id);
        }
        if (modes.mid) offer(SnapKind::kMid, OnSweep(s, s.start + s.sweep / 2), id);
      }
      if (modes.perpendicular && from && Dist(*from, s.centre) > kDegenerate) {
        // The line from `from` through the centre meets the circle at right angles twice.
        const double toward = std::atan2(from->y - s.centre.y, from->x - s.centre.x);
        for (const double a : {toward, toward + std::numbers::pi}) {
          if (WithinSweep(s, a)) offer(SnapKind::kPerpendicular, OnSweep(s, a), id);
        }
      }
      if (modes.nearest && Dist(cursor, s.centre) > kDegenerate) {
        const double a = std::atan2(cursor.y - s.centre.y, cursor.x - s.centre.x);
        if (WithinSweep(s, a)) offer(SnapKind::kNearest, OnSweep(s, a), id);
      }
    }
  }
  return best;
}

}  // namespace kestrel::sim
