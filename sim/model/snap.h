#pragma once

// Object snaps for a person's picks: a pick near an entity lands exactly on it, at its end, its
// middle, the foot of a perpendicular from the point the pick measures from, or the nearest
// point on it. A plain function over the drawing, so that every window of the simulated host
// snaps alike.

#include <optional>

#include "sim/model/drawing.h"

namespace kestrel::sim {

// In the order a pick prefers them when several are within reach.
enum class SnapKind { kEnd, kMid, kPerpendicular, kNearest };

struct SnapModes {
  bool end = true, mid = true, perpendicular = true, nearest = true;
};

struct Snap {
  SnapKind kind = SnapKind::kNearest;
  Vec2 point;
  EntityId entity = 0;
};

// The snap for a pick at `cursor` among the lines, arcs, circles and polylines (straight and
// bulged segments) that a selection may take (live, visible, model space, layer on and thawed)
// and that pass within `aperture` (drawing units, > 0) of it. An end or mid point within the
// aperture wins over a perpendicular foot, which wins over the nearest point; within one kind the
// point closest to the cursor, then the entity drawn last. The perpendicular foot is taken from
// `from` onto a segment (between its ends), or an arc or circle (within its sweep). None when
// nothing enabled is within the aperture.
[[nodiscard]] std::optional<Snap> FindSnap(const Drawing& d, Vec2 cursor, double aperture,
                                           std::optional<Vec2> from = std::nullopt,
                                           SnapModes modes = {});

}  // namespace kestrel::sim
