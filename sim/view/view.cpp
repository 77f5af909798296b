/*
 * Turns a drawing into strokes and labels in pixels, converts between drawing units and pixels,
 * and works out what a click, a typed line or Enter means while a prompt or command waits. Draw
 * builds one affine map from the View and hands each entity to a Flattener, which settles layer
 * and colour, follows block references with composed maps and passes finished shapes to the Sink's
 * callbacks. Views are changed by copy: fitting, zooming and panning all end in With, which
 * refuses non-finite values and bounds the scale. The input functions keep no state; they return
 * answers, command text or messages for the caller to act on.
 */
#include "sim/view/view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <variant>

#include "sim/model/kernel.h"

namespace kestrel::simview {

namespace {

// This and kByLayer are markers rather than colours; Entity replaces them before anything reaches
// AciColor.
constexpr int kByBlock = 0;
constexpr int kByLayer = 256;
constexpr int kWhite = 7;
constexpr int kMaxNesting = 16;         // deeper block references draw nothing more
constexpr double kMinTextPixels = 1.5;  // smaller texts are not legible; they are skipped
constexpr double kArcSagittaPixels = 0.25;
constexpr double kFitMargin = 0.05;  // of the area on each side when fitting a rectangle
constexpr double kMinScale = 1e-9;   // pixels per unit, so that a view never degenerates
constexpr double kMaxScale = 1e9;
constexpr int kCoordinateDecimals = 4;

// World to screen as x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  [[nodiscard]] Vec2 Map(double x, double y) const noexcept {
    return {a * x + c * y + e, b * x + d * y + f};
  }
  // Its absolute value's square root serves as the mean length scale: a block scaled 4 by 1 counts
  // as 2. It is negative at the top level, because the view flips y, so callers take the absolute
  // value first.
  [[nodiscard]] double Determinant() const noexcept { return a * d - b * c; }
  // This after inner: inner's result mapped by this.
  [[nodiscard]] Affine After(const Affine& inner) const noexcept {
    // The inner offset is scaled by the outer map too: with an outer scale of 2, an inner shift of
    // 3 becomes 6 before the outer shift is added.
    return {a * inner.a + c * inner.b,     b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,     b * inner.c + d * inner.d,
            a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
};

// Hue in degrees from 0, saturation and value from 0 to 1. Hue 30 with both at 1 gives c = 1, hp =
// 0.5 and x = 0.5, thus 255, 128, 0.
Rgb FromHsv(double h, double s, double v) {
  const double c = v * s;
  const double hp = std::fmod(h / 60.0, 6.0);
  const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) {
    r = c, g = x;
  } else if (hp < 2) {
    r = x, g = c;
  } else if (hp < 3) {
    g = c, b = x;
  } else if (hp < 4) {
    g = x, b = c;
  } else if (hp < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  const double m = v - c;
  const auto byte = [](double u) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(u * 255), 0L, 255L));
  };
  return {byte(r + m), byte(g + m), byte(b + m)};
}

// What a nested entity takes from the reference that shows it.
struct Inherited {
  const std::string* layer = nullptr;  // replaces layer "0"; null at the top
  int color = kWhite;                  // what "by block" means here
};

// Keeps references to the drawing and the sink, so both must outlive it. Place restores reference_
// and path_ before it returns, so one instance can take any number of top-level entities in turn.
class Flattener {
 public:
  Flattener(const sim::Drawing& drawing, const Sink& sink, Rgb background)
      : drawing_(drawing), sink_(sink), dark_(IsDark(background)) {}

  void Entity(const sim::Entity& e, const Affine& t, const Inherited& from, int depth) {
    if (e.erased || !e.visible) return;
    // The replaced name also decides visibility: an entity on layer "0" inside a block disappears
    // when the reference's layer is off or frozen.
    const std::string& layerName =
        (from.layer != nullptr && e.layer == "0") ? *from.layer : e.layer.str();
    const sim::Layer* layer = drawing_.FindLayer(layerName);
    // A layer the drawing does not know hides nothing, and its "by layer" colour is white.
    if (layer != nullptr && (!layer->on || layer->frozen)) return;
    int color = e.color;
    // By layer is resolved before by block, so a layer whose own colour is 0 still ends with the
    // reference's colour.
    if (color == kByLayer) color = layer != nullptr ? layer->color : kWhite;
    if (color == kByBlock) color = from.color;
    // The geometry's type selects the Draw overload, so a new kind of geometry needs an overload
    // here.
    std::visit([&](const auto& g) { Draw(g, t, layerName, color, depth); }, e.geom);
  }

 private:
  Rgb Color(int aci) const { return AciColor(aci, dark_); }

  void Draw(const sim::LineGeom& g, const Affine& t, const std::string&, int color, int) {
    if (!sink_.stroke) return;
    sink_.stroke({{t.Map(g.start.x, g.start.y), t.Map(g.end.x, g.end.y)}, false, Color(color)});
  }
  void Draw(const sim::CircleGeom& g, const Affine& t, const std::string&, int color, int) {
    Arc({g.center.x, g.center.y}, g.radius, 0, 2 * std::numbers::pi, true, t, color);
  }
  void Draw(const sim::ArcGeom& g, const Affine& t, const std::string&, int color, int) {
    // fmod keeps the sign, so a negative sweep gets one turn added: from 270 to 90 degrees is
    // -180, then 180. Equal angles become a full turn, not an empty arc.
    double sweep = std::fmod(g.endAngle - g.startAngle, 2 * std::numbers::pi);
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
    Arc({g.center.x, g.center.y}, g.radius, g.startAngle, sweep, false, t, color);
  }
  void Draw(const sim::PolylineGeom& g, const Affine& t, const std::string&, int color, int) {
    if (!sink_.stroke) return;
    Stroke s{{}, g.closed, Color(color)};
    s.points.reserve(g.vertices.size());
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
      s.points.push_back(t.Map(g.vertices[i].x, g.vertices[i].y));
      // A segment with a bulge is an arc: its points between this vertex and the next.
      if (const auto arc = sim::ArcOfSegment(g, i)) {
        const bool forward = g.bulges()[i] > 0;
        const int n = ArcSteps(arc->radius, arc->sweep, t);
        // Only the inner points are added, since both ends are vertices of the polyline. When the
        // arc has no size on screen n is 0, and the segment stays a straight chord.
        for (int k = 1; k < n; ++k) {
          const double f = static_cast<double>(k) / n;
          // A bulge that is not positive runs the arc from its far end: with n = 8 the first inner
          // point lies at 7/8 of the sweep. Otherwise the points would jump to the wrong end and
          // back.
          const double a = arc->start + arc->sweep * (forward ? f : 1 - f);
          s.points.push_back(t.Map(arc->center.x + arc->radius * std::cos(a),
                                   arc->center.y + arc->radius * std::sin(a)));
        }
      }
    }
    sink_.stroke(s);
  }
  void Draw(const sim::TextGeom& g, const Affine& t, const std::string&, int color, int) {
    Text(g.position, g.text(), g.height, t, color);
  }
  void Draw(const sim::AttdefGeom& g, const Affine& t, const std::string&, int color, int) {
    // Outside any reference the tag is shown. Inside one, a constant definition shows its default
    // text, and another does so only if the reference has no value with its tag.
    if (reference_ == nullptr) return Text(g.position, g.tag, g.height, t, color);
    if (!g.constant()) {
      for (const sim::AttributeValue& a : reference_->attributes()) {
        if (a.tag == g.tag) return;  // the reference's value shows instead
      }
    }
    Text(g.position, g.defaultText(), g.height, t, color);
  }
  void Draw(const sim::InsertGeom& g, const Affine& t, const std::string& layer, int color,
            int depth) {
    if (!sim::IsArray(g)) return Place(g, t, layer, color, depth, true);
    // Every cell as a plain reference; the reference's values show once, and in no cell does
    // the definition's default show instead of them.
    for (std::uint32_t row = 0; row < g.rows(); ++row) {
      for (std::uint32_t column = 0; column < g.columns(); ++column) {
        Place(sim::CellOf(g, column, row), t, layer, color, depth, row == 0 && column == 0);
      }
    }
  }

  void Place(const sim::InsertGeom& g, const Affine& t, const std::string& layer, int color,
             int depth, bool values) {
    // Top-level references have depth 0, so those at depths 0 to 15 are drawn. This return and the
    // next also leave out the reference's attribute values.
    if (depth >= kMaxNesting) return;
    const auto block = drawing_.FindBlock(g.block);
    // A definition already being drawn would draw itself again and again.
    if (!block || *block == sim::kModelSpace ||
        std::find(path_.begin(), path_.end(), *block) != path_.end())
      return;
    const sim::Space& space = drawing_.space(*block);
    const double cr = std::cos(g.rotation()), sr = std::sin(g.rotation());
    // Moved to the base point, scaled, rotated, placed at the insertion point.
    Affine place{cr * g.sx(), sr * g.sx(), -sr * g.sy(), cr * g.sy(), 0, 0};
    // The offsets are still 0 here, so Map only scales and rotates the base point. With base (1,
    // 0), scale 2, no rotation and insertion at (10, 5), this is (-2, 0), the offset becomes (8,
    // 5), and the base point lands on (10, 5).
    const Vec2 base = place.Map(-space.base.x, -space.base.y);
    place.e = base.x + g.at.x;
    place.f = base.y + g.at.y;
    const Affine inner = t.After(place);
    // Holds a pointer to the caller's layer name, which stays alive throughout the loop below.
    const Inherited from{&layer, color};
    const sim::InsertGeom* outer = reference_;
    // Nested attribute definitions look up their values in the innermost reference, so the outer
    // one is saved and put back for the siblings that follow.
    reference_ = &g;
    path_.push_back(*block);
    for (const sim::EntityId id : space.members) {
      Entity(drawing_.entity(id), inner, from, depth + 1);
    }
    path_.pop_back();
    reference_ = outer;
    if (!values) return;
    // The values are mapped by t and not by inner: their positions lie in the space that holds the
    // reference, already outside the block's scale and rotation.
    for (const sim::AttributeValue& a : g.attributes()) {
      if (a.visible) Text(a.position, a.value, a.height, t, color);
    }
  }

  // Chords along an arc close enough that none strays a quarter pixel from it; none when the arc
  // has no size on the screen.
  static int ArcSteps(double r, double sweep, const Affine& t) {
    const double pixels = r * std::sqrt(std::abs(t.Determinant()));
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(pixels > 0) || !std::isfinite(pixels)) return 0;
    // A chord over the angle s strays r (1 - cos(s / 2)) from its arc, which is solved here for s.
    // At a radius of 100 pixels the step is about 0.1415 radians, so a full circle takes 45
    // chords. A radius of a quarter pixel or less gives one step, raised to 8 below.
    const double step =
        pixels > kArcSagittaPixels ? 2 * std::acos(1 - kArcSagittaPixels / pixels) : sweep;
    return std::clamp(static_cast<int>(std::ceil(sweep / step)), 8, 2048);
  }

  void Arc(Vec2 c, double r, double start, double sweep, bool closed, const Affine& t, int color) {
    if (!sink_.stroke) return;
    const int n = ArcSteps(r, sweep, t);
    if (n == 0) return;
    Stroke s{{}, closed, Color(color)};
    s.points.reserve(static_cast<std::size_t>(n) + 1);
    // An open arc gets n + 1 points so that both its ends are drawn; a closed one gets n.
    for (int i = 0; i <= n; ++i) {
      if (closed && i == n) break;  // the closing chord is the stroke's own
      const double a = start + sweep * i / n;
      s.points.push_back(t.Map(c.x + r * std::cos(a), c.y + r * std::sin(a)));
    }
    sink_.stroke(s);
  }

  // The text's height is its capital letters' height; the baseline starts at the position.
  void Text(Vec3 at, const std::string& text, double height, const Affine& t, int color) {
    if (!sink_.label || text.empty() || !(height > 0)) return;
    const double pixels = height * std::sqrt(std::abs(t.Determinant()));
    if (!(pixels >= kMinTextPixels) || !std::isfinite(pixels)) return;
    const Vec2 p = t.Map(at.x, at.y);
    // A step of one unit along x is mapped too, so the label turns with rotated and mirrored
    // references.
    const Vec2 along = t.Map(at.x + 1, at.y);
    // Screen y grows downwards: the angle a person sees is measured the other way.
    const double angle = std::atan2(-(along.y - p.y), along.x - p.x);
    sink_.label({p, pixels, angle, text, Color(color)});
  }

  const sim::Drawing& drawing_;
  const Sink& sink_;
  bool dark_;
  const sim::InsertGeom* reference_ = nullptr;  // whose definition is being drawn
  std::vector<sim::SpaceId> path_;              // the definitions being drawn, outermost first
};

}  // namespace

bool IsDark(Rgb c) {
  // HSL lightness: the mean of the largest and smallest component.
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  // The mean is compared without halving: kBackground has 48 + 33 = 81 and is dark, while a sum of
  // exactly 255 is light.
  return hi + lo < 255;
}

Rgb AciColor(int aci, bool darkBackground) {
  switch (aci) {
    case 1:
      return {255, 0, 0};
    case 2:
      return {255, 255, 0};
    case 3:
      return {0, 255, 0};
    case 4:
      return {0, 255, 255};
    case 5:
      return {0, 0, 255};
    case 6:
      return {255, 0, 255};
    case 8:
      return {128, 128, 128};
    case 9:
      return {192, 192, 192};
    default:
      break;
  }
  if (aci >= 10 && aci <= 249) {
    // Ten shades per hue, 15 degrees apart: even ones saturated, odd ones pale, darker in pairs.
    static constexpr double kValue[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    // Index 10 gives 0 degrees and 240 gives 345. Index 43 has hue 45 and shade 3: saturation 0.5
    // and value 0.8.
    const int hue = (aci / 10 - 1) * 15;
    const int shade = aci % 10;
    return FromHsv(hue, shade % 2 == 0 ? 1.0 : 0.5, kValue[shade / 2]);
  }
  if (aci >= 250 && aci <= 255) {
    static constexpr std::uint8_t kGrey[6] = {51, 80, 105, 130, 190, 255};
    const std::uint8_t g = kGrey[aci - 250];
    return {g, g, g};
  }
  // Reached by 7 and by every number outside the cases above, such as 0, 256 or a negative one.
  return darkBackground ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

// The centre lands in the middle of the area. At scale 2 in 800 x 600 pixels around the origin,
// world (10, 10) is pixel (420, 280). Draw writes the same map as a matrix, so a change here must
// be made there too, or clicks miss what is drawn.
Vec2 View::ToScreen(Vec2 world) const noexcept {
  return {(world.x - centre.x) * scale + width / 2.0, height / 2.0 - (world.y - centre.y) * scale};
}

// The exact inverse of ToScreen; the scale must not be 0.
Vec2 View::ToWorld(Vec2 p) const noexcept {
  return {(p.x - width / 2.0) / scale + centre.x, centre.y - (p.y - height / 2.0) / scale};
}

// The bottom left pixel is the box's lowest corner, since pixel y grows downwards.
sim::Box View::VisibleWorld() const noexcept { return {ToWorld({0, height}), ToWorld({width, 0})}; }

// Shrinks as the view zooms in: at 10 pixels per unit it is 0.5 units.
double View::PickBoxWorld() const noexcept { return kPickBoxPixels / scale; }

View View::With(Vec2 newCentre, double newScale) const noexcept {
  if (!std::isfinite(newCentre.x) || !std::isfinite(newCentre.y) || !std::isfinite(newScale))
    return *this;
  View v = *this;
  v.centre = newCentre;
  // A scale of zero or less becomes kMinScale, which keeps the divisions in ToWorld and
  // PickBoxWorld defined.
  v.scale = std::clamp(newScale, kMinScale, kMaxScale);
  return v;
}

View View::Fitted(Vec2 a, Vec2 b) const noexcept {
  const double w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
  const double usableW = width * (1 - 2 * kFitMargin), usableH = height * (1 - 2 * kFitMargin);
  double s = scale;
  // The tighter direction wins: a 100 x 10 rectangle in 1000 x 500 pixels gets min(9, 45) = 9. A
  // flat rectangle uses its one extent, and a single point keeps the scale and is only centred.
  if (w > 0 && h > 0) {
    s = std::min(usableW / w, usableH / h);
  } else if (w > 0) {
    s = usableW / w;
  } else if (h > 0) {
    s = usableH / h;
  }
  return With({(a.x + b.x) / 2, (a.y + b.y) / 2}, s);
}

View View::ZoomedAt(Vec2 pixel, double factor) const noexcept {
  const Vec2 before = ToWorld(pixel);
  // Clamped before the new centre is worked out. If only With did it, the centre would belong to
  // another scale, and the drawing would slide at the zoom limits.
  const double s = std::clamp(scale * factor, kMinScale, kMaxScale);
  // The same world point stays under the pixel.
  return With({before.x - (pixel.x - width / 2.0) / s, before.y + (pixel.y - height / 2.0) / s}, s);
}

View View::PannedBy(Vec2 pixels) const noexcept {
  // The drawing follows the drag: 50 pixels to the right at scale 2 move the centre 25 units to
  // the left. The y sign differs because pixel y runs downwards.
  return With({centre.x - pixels.x / scale, centre.y + pixels.y / scale}, scale);
}

// Applies the same test as Flattener::Entity does at the top level, where layer "0" is not
// replaced; the two must agree, or the extents would not match what is drawn.
bool Shown(const sim::Drawing& d, const sim::Entity& e) {
  if (e.erased || !e.visible) return false;
  const sim::Layer* layer = d.FindLayer(e.layer);
  return layer == nullptr || (layer->on && !layer->frozen);
}

std::optional<sim::Box> ShownExtents(const sim::Drawing& d) {
  std::optional<sim::Box> all;
  for (const sim::EntityId id : d.space(sim::kModelSpace).members) {
    const sim::Entity& e = d.entity(id);
    if (!Shown(d, e)) continue;
    const auto box = sim::Bounds(d, e);
    // Entities without bounds are skipped, so the result is also none when nothing shown has any.
    if (!box) continue;
    if (all) {
      all->Extend(*box);
    } else {
      all = box;
    }
  }
  return all;
}

void Draw(const sim::Drawing& drawing, const View& view, const Sink& sink,
          const std::unordered_set<sim::EntityId>* only, Rgb background) {
  Flattener flattener(drawing, sink, background);
  // The negative y factor turns the drawing's upward y into the pixels' downward one. Shapes are
  // not clipped, so points may lie outside the pixel area.
  const Affine t{view.scale,
                 0,
                 0,
                 -view.scale,
                 view.width / 2.0 - view.centre.x * view.scale,
                 view.height / 2.0 + view.centre.y * view.scale};
  // With no reference above, "by block" draws as white, which is colour 7 and follows the
  // background.
  const Inherited top;
  if (only != nullptr) {
    for (const sim::EntityId id : *only) {
      // Ids beyond the drawing and entities owned by a block are passed over. The set has no
      // order, so neither has the drawing of its entities, and the visible area is not tested
      // here.
      if (id < drawing.entityCount() && drawing.entity(id).owner == sim::kModelSpace)
        flattener.Entity(drawing.entity(id), t, top, 0);
    }
    return;
  }
  for (const sim::EntityId id : drawing.Query(view.VisibleWorld())) {
    flattener.Entity(drawing.entity(id), t, top, 0);
  }
}

std::string PromptText(const sim::Prompt& prompt) {
  if (!prompt.text.empty()) return prompt.text;
  switch (prompt.kind) {
    case sim::PromptKind::kPoint:
      return "Specify point:";
    case sim::PromptKind::kCorner:
      return "Specify opposite corner:";
    case sim::PromptKind::kEntity:
      return "Select object:";
    case sim::PromptKind::kSelection:
      return "Select objects:";
    case sim::PromptKind::kFileName:
      return "Select file";
  }
  return {};
}

std::string Coordinate(double v) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", kCoordinateDecimals, v);
  // snprintf returns the length the whole text would need, which for huge values exceeds the
  // buffer; 63 is what fits before the terminator. 2.5 becomes "2.5000".
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(std::min<int>(n, 63))) : "0";
}

bool SnapWanted(const sim::CommandPrompt& command, const sim::Prompt* waiting) {
  // A waiting prompt takes precedence over the command line's own, as it does in Click.
  if (waiting != nullptr) {
    return waiting->kind == sim::PromptKind::kPoint || waiting->kind == sim::PromptKind::kCorner;
  }
  return command.kind == sim::CommandPrompt::Kind::kPoint ||
         command.kind == sim::CommandPrompt::Kind::kDistance;
}

std::string_view SnapName(sim::SnapKind kind) {
  switch (kind) {
    case sim::SnapKind::kEnd:
      return "Endpoint";
    case sim::SnapKind::kMid:
      return "Midpoint";
    case sim::SnapKind::kPerpendicular:
      return "Perpendicular";
    case sim::SnapKind::kNearest:
      return "Nearest";
  }
  return {};
}

std::optional<std::string> SnappedInput(const sim::CommandPrompt& command, Vec2 at) {
  using K = sim::CommandPrompt::Kind;
  const auto exact = [](double v) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double;
    // Coordinate would round to four decimals and move the point off the entity.
    const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), v);
    return ec == std::errc() ? std::string(text, end) : Coordinate(v);
  };
  if (command.kind == K::kCommand || command.kind == K::kNumber) return std::nullopt;
  // From base (0, 0) a snap at (3, 4) types "5". A distance without a base falls through and types
  // the point itself.
  if (command.kind == K::kDistance && command.base) {
    return exact(std::hypot(at.x - command.base->x, at.y - command.base->y));
  }
  return exact(at.x) + "," + exact(at.y);
}

std::vector<std::vector<Vec2>> SnapMarker(sim::SnapKind kind, Vec2 at, double half) {
  const double x = at.x, y = at.y, m = half;
  switch (kind) {
    case sim::SnapKind::kEnd:
      return {{{x - m, y - m}, {x + m, y - m}, {x + m, y + m}, {x - m, y + m}, {x - m, y - m}}};
    case sim::SnapKind::kMid:
      return {{{x, y - m}, {x + m, y + m}, {x - m, y + m}, {x, y - m}}};
    case sim::SnapKind::kPerpendicular:
      // Two strokes: the corner's long legs, then a small square of side `half` set into it at the
      // lower left.
      return {{{x + m, y + m}, {x - m, y + m}, {x - m, y - m}}, {{x - m, y}, {x, y}, {x, y + m}}};
    case sim::SnapKind::kNearest:
      return {{{x - m, y - m}, {x + m, y - m}, {x - m, y + m}, {x + m, y + m}, {x - m, y - m}}};
  }
  return {};
}

std::string_view SnappingMessage(bool on) { return on ? "Object snaps on" : "Object snaps off"; }

std::optional<Vec3> ParsePoint(std::string_view text) {
  double v[3] = {0, 0, 0};
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    // Refuses a fourth number and empty parts, as in "1,,2" or "1,2,".
    if (count == 3 || part.empty()) return std::nullopt;
    // from_chars does not accept a leading plus sign.
    if (part.front() == '+') part.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The end must be reached, so "1x" is refused; from_chars also reads "inf" and "nan", which
    // the finite test stops.
    if (error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
      return std::nullopt;
    v[count++] = value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // One number is no point; a missing z stays 0.
  if (count < 2) return std::nullopt;
  return Vec3{v[0], v[1], v[2]};
}

ClickResult Click(const sim::Drawing& drawing, const sim::CommandPrompt& command,
                  const sim::Prompt* waiting, Vec2 world, double pickBox) {
  ClickResult r;
  if (waiting == nullptr) {
    using K = sim::CommandPrompt::Kind;
    if (command.kind == K::kCommand || command.kind == K::kNumber) return r;  // no place asked
    if (command.kind == K::kDistance && command.base) {
      r.commandInput = Coordinate(std::hypot(world.x - command.base->x, world.y - command.base->y));
    } else {
      // Rounded to four decimals, unlike a snapped click: (12.5, 3) types "12.5000,3.0000".
      r.commandInput = Coordinate(world.x) + "," + Coordinate(world.y);
    }
    return r;
  }
  const Vec3 at{world.x, world.y, 0};
  switch (waiting->kind) {
    case sim::PromptKind::kPoint:
    case sim::PromptKind::kCorner:
      r.answer = sim::PickPoint{at};
      break;
    case sim::PromptKind::kEntity:
      // As the host's own pick: a click on nothing asks again.
      if (sim::PickAtPoint(drawing, world, pickBox)) {
        // The answer carries the clicked point and not the entity found; the pick above only
        // decides whether there is something to answer with.
        r.answer = sim::PickEntityAt{at};
      } else {
        r.message = "Nothing found";
      }
      break;
    case sim::PromptKind::kSelection: {
      // The top entity under the pick box that the selection may take.
      const std::vector<sim::EntityId> under =
          sim::SelectAtPoint(drawing, world, pickBox, sim::Filter{waiting->filter});
      // No answer is set, so the prompt goes on waiting while the selection grows; EnterAnswer
      // later ends it.
      if (!under.empty()) r.add.push_back(under.back());
      break;
    }
    case sim::PromptKind::kFileName:
      break;
  }
  return r;
}

TypedResult Typed(const sim::Prompt& waiting, std::string_view text) {
  TypedResult r;
  const auto point = ParsePoint(text);
  // Selection and file name prompts refuse even a well-formed point. An empty line would also end
  // here as invalid, so the caller must deal with Enter first.
  if (!point || waiting.kind == sim::PromptKind::kSelection ||
      waiting.kind == sim::PromptKind::kFileName) {
    r.message = "Invalid input: " + std::string(text);
  } else if (waiting.kind == sim::PromptKind::kEntity) {
    r.answer = sim::PickEntityAt{*point};
  } else {
    r.answer = sim::PickPoint{*point};
  }
  return r;
}

sim::Answer EnterAnswer(const sim::Drawing& drawing, const sim::Prompt& waiting,
                        const std::vector<sim::EntityId>& chosen) {
  if (waiting.kind != sim::PromptKind::kSelection) return sim::Cancel{};  // an empty answer
  sim::SelectEntities selection;
  // Ids become handles in the order they were chosen, and each must be valid in this drawing. With
  // nothing chosen the answer is an empty selection, not a Cancel.
  for (const sim::EntityId id : chosen) selection.handles.push_back(drawing.entity(id).handle);
  return selection;
}

}  // namespace kestrel::simview
