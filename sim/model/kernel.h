#pragma once

// The simulated host's geometry kernel: what the host computes for the tool (bounding boxes,
// IntersectWith, Explode, selection by polygon, point and rectangle). Pure functions over the
// drawing database; all angles in radians, counter-clockwise. Points are the project's shared
// value type; everything measured here is computed by the kernel itself, never by geometry/.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/model/drawing.h"

namespace kestrel::sim {

// 2D bounds of an entity in drawing coordinates: an arc by its actual sweep, a text or attribute
// definition approximately (position to position + (0.6 * height * characters, height)), a block
// reference from its definition under scale, rotation and insertion (nested references followed,
// all layers included). None when there is nothing to measure (an empty block, a missing one, a
// coordinate that is not a finite number).
[[nodiscard]] std::optional<Box> Bounds(const Drawing& d, const Entity& e);

struct Box3 {
  Vec3 min, max;
};
// The same with Z: what the host's GetBoundingBox returns.
[[nodiscard]] std::optional<Box3> BoundingBox(const Drawing& d, const Entity& e);

// The points where two entities' geometry meets, nothing extended. One of them must be a line; the
// other a line, circle, arc, lightweight polyline or block reference (its definition transformed,
// in definition order, nested references followed; texts and attribute definitions contribute
// nothing). Symmetric in its arguments. Empty when they do not meet; coincident collinear lines
// meet nowhere (no single point), lines meeting end to end meet there. Points come along a
// polyline in segment order (a vertex the line passes through once), two points on one circle or
// arc in the line's direction; a point's Z is the line's there. A line's end lying on the other
// geometry within a tiny tolerance meets it at exactly that end. Throws std::invalid_argument for
// an unsupported pair (neither a line, or a line and a text or attribute definition).
[[nodiscard]] std::vector<Vec3> IntersectWith(const Drawing& d, const Entity& a, const Entity& b);

// Copies of a block reference's definition entities, in definition order, as new entities of the
// reference's own space (model space for the tool) in drawing coordinates, each keeping its
// source's layer ("0" stays "0"), colour, line type and visibility; the reference itself stays.
// Nested references become references placed by both placements; attribute definitions are
// dropped. Circles and arcs take the radius scaled by |sx| (exact for scales of one magnitude).
// Throws std::invalid_argument when the entity is not a live block reference.
std::vector<EntityId> Explode(Drawing& d, EntityId insert);

// The arc of a polyline's segment from vertex i to the next, when its bulge is not zero (none for
// a straight segment or one of no length): centre, radius, and the counter-clockwise sweep from
// `start`, which is the angle of vertex i for a positive bulge and of the next vertex otherwise.
struct SegmentArc {
  Vec2 center;
  double radius = 0, start = 0, sweep = 0;
};
[[nodiscard]] std::optional<SegmentArc> ArcOfSegment(const PolylineGeom& g, std::size_t i);
// The segments of a polyline: a closed one of two vertices closes only with an arc.
[[nodiscard]] std::size_t SegmentsOf(const PolylineGeom& g) noexcept;
// One cell of an array of references as a plain reference: moved by the spacings along the
// reference's turned axes.
[[nodiscard]] InsertGeom CellOf(const InsertGeom& array, std::uint32_t column, std::uint32_t row);

// Selection.
enum class PolygonMode { kWindow = 6, kCrossing = 7 };

// Filter pairs: group code 0 is the DXF type name ("LINE", "INSERT", ...), 8 the layer name; each
// text is a wildcard pattern. Every pair must hold; an unknown code matches nothing.
struct Filter {
  std::vector<std::pair<int, std::string>> pairs;
};

// Comma separates alternatives, `*` any run, `?` one character, `#` one digit, `@` one letter,
// `.` one character that is neither, `[abc]`/`[a-z]`/`[~abc]` one of (or none of) a set, a
// backquote takes the next character literally, a leading `~` negates its alternative; ASCII
// letters compare without regard to case. Characters are Unicode code points of UTF-8 text.
[[nodiscard]] bool WildcardMatch(std::string_view pattern, std::string_view text);
[[nodiscard]] bool MatchesFilter(const Drawing& d, const Entity& e, const Filter& f);

// Whether a selection may take the entity: live, visible, in model space, on a layer that is on
// and not frozen, and passing the filter.
[[nodiscard]] bool Selectable(const Drawing& d, const Entity& e, const Filter& f = {});

// Only entities Selectable() takes are selected; results in drawing order. A polygon needs three
// vertices (a repeated closing vertex is ignored); fewer, or one that is not finite, selects
// nothing. Crossing: the entity's geometry lies inside the polygon or meets one of its edges
// (touching counts, within a tiny tolerance, so a line ending exactly on the outline is found).
// Window: wholly inside (touching the outline counts as inside). A block reference is judged by its
// definition's geometry placed in the drawing; a text or attribute definition by its box, which
// also counts as met when the polygon lies inside it.
[[nodiscard]] std::vector<EntityId> SelectByPolygon(const Drawing& d, std::span<const Vec2> polygon,
                                                    PolygonMode mode, const Filter& f = {});
// The geometric test of SelectByPolygon for one entity, whatever its layer, space or flags.
[[nodiscard]] bool EntityMeetsPolygon(const Drawing& d, const Entity& e,
                                      std::span<const Vec2> polygon, PolygonMode mode);
// Every entity whose geometry passes within the square of half-size pickBox around p.
[[nodiscard]] std::vector<EntityId> SelectAtPoint(const Drawing& d, Vec2 p, double pickBox,
                                                  const Filter& f = {});
// The last-drawn entity at the point, if any. (Not named PickEntity: that is the user's answer
// type in sim_host.h, in this namespace.)
[[nodiscard]] std::optional<EntityId> PickAtPoint(const Drawing& d, Vec2 p, double pickBox);
// A person's window (wholly inside) or crossing (meets) drag.
[[nodiscard]] std::vector<EntityId> SelectInRect(const Drawing& d, Box rect, bool crossing,
                                                 const Filter& f = {});

// Inside test by winding number, the same on both orientations; points on the outline count as
// inside. The closing vertex may be repeated.
[[nodiscard]] bool PointInPolygon(Vec2 p, std::span<const Vec2> polygon);

}  // namespace kestrel::sim
