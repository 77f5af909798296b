#include "sim/qt/render.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/model/kernel.h"
#include "sim/view/view.h"

namespace kestrel::simqt {

namespace {

constexpr int kByBlock = 0;
constexpr int kByLayer = 256;
constexpr int kWhite = 7;
constexpr int kMaxNesting = 16;         // deeper (or cyclic) block references draw nothing more
constexpr double kMinTextPixels = 1.5;  // smaller texts are not legible; they are skipped
constexpr double kArcSagittaPixels = 0.25;
constexpr double kTextPixelSize = 48;  // the font is drawn at this size and scaled to the text

bool IsDark(const QColor& c) { return c.lightnessF() < 0.5; }

// What a nested entity takes from the reference that shows it.
struct Inherited {
  const std::string* layer = nullptr;  // replaces layer "0"; null at the top
  int color = kWhite;                  // what "by block" means here
};

class Renderer {
 public:
  Renderer(QPainter& painter, const sim::Drawing& drawing, const RenderOptions& options)
      : painter_(painter), drawing_(drawing), options_(options), font_(DrawingFont()) {
    font_.setPixelSize(static_cast<int>(kTextPixelSize));
    capHeight_ = QFontMetricsF(font_).capHeight();
    if (capHeight_ <= 0) capHeight_ = kTextPixelSize * 0.7;
  }

  void Entity(const sim::Entity& e, const QTransform& toScreen, const Inherited& from, int depth) {
    if (e.erased || !e.visible) return;
    const std::string& layerName =
        (from.layer != nullptr && e.layer == "0") ? *from.layer : e.layer.str();
    const sim::Layer* layer = drawing_.FindLayer(layerName);
    if (layer != nullptr && (!layer->on || layer->frozen)) return;
    int color = e.color;
    if (color == kByLayer) color = layer != nullptr ? layer->color : kWhite;
    if (color == kByBlock) color = from.color;
    SetPen(color);
    std::visit([&](const auto& g) { Draw(g, toScreen, layerName, color, depth); }, e.geom);
  }

 private:
  void SetPen(int color) {
    QPen pen(options_.ink ? *options_.ink : AciColor(color, options_.background));
    pen.setCosmetic(true);
    if (options_.highlight) {
      pen.setColor(pen.color().lighter(140));
      pen.setWidthF(2);
      pen.setStyle(Qt::DashLine);
    } else {
      pen.setWidthF(1);
    }
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
  }

  void Draw(const sim::LineGeom& g, const QTransform& t, const std::string&, int, int) {
    painter_.drawLine(t.map(QPointF(g.start.x, g.start.y)), t.map(QPointF(g.end.x, g.end.y)));
  }
  void Draw(const sim::CircleGeom& g, const QTransform& t, const std::string&, int, int) {
    Arc(g.center, g.radius, 0, 2 * std::numbers::pi, true, t);
  }
  void Draw(const sim::ArcGeom& g, const QTransform& t, const std::string&, int, int) {
    double sweep = std::fmod(g.endAngle - g.startAngle, 2 * std::numbers::pi);
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
    Arc(g.center, g.radius, g.startAngle, sweep, false, t);
  }
  void Draw(const sim::PolylineGeom& g, const QTransform& t, const std::string&, int, int) {
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(g.vertices.size()));
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
      poly << t.map(QPointF(g.vertices[i].x, g.vertices[i].y));
      // A segment with a bulge is an arc: its points between this vertex and the next.
      if (const auto arc = sim::ArcOfSegment(g, i)) {
        const bool forward = g.bulges[i] > 0;
        const int n = ArcSteps(arc->radius, arc->sweep, t);
        for (int k = 1; k < n; ++k) {
          const double f = static_cast<double>(k) / n;
          const double a = arc->start + arc->sweep * (forward ? f : 1 - f);
          poly << t.map(QPointF(arc->center.x + arc->radius * std::cos(a),
                                arc->center.y + arc->radius * std::sin(a)));
        }
      }
    }
    if (g.closed) {
      painter_.drawPolygon(poly);
    } else {
      painter_.drawPolyline(poly);
    }
  }
  void Draw(const sim::TextGeom& g, const QTransform& t, const std::string&, int, int) {
    Text(g.position, g.text, g.height, t);
  }
  // On its own an attribute definition shows its tag; in a reference, the reference's value
  // shows instead (drawn with the reference), or the default when it has none.
  void Draw(const sim::AttdefGeom& g, const QTransform& t, const std::string&, int, int) {
    if (reference_ == nullptr) return Text(g.position, g.tag, g.height, t);
    if (!g.constant) {
      for (const sim::AttributeValue& a : reference_->attributes) {
        if (a.tag == g.tag) return;
      }
    }
    Text(g.position, g.defaultText, g.height, t);
  }
  void Draw(const sim::InsertGeom& g, const QTransform& t, const std::string& layer, int color,
            int depth) {
    if (depth >= kMaxNesting) return;
    if (sim::IsArray(g)) {  // every cell, as a plain reference
      for (std::uint32_t row = 0; row < g.rows; ++row) {
        for (std::uint32_t column = 0; column < g.columns; ++column) {
          sim::InsertGeom cell = sim::CellOf(g, column, row);
          if (row > 0 || column > 0) cell.attributes.clear();  // the values show once
          Draw(cell, t, layer, color, depth);
        }
      }
      return;
    }
    const auto block = drawing_.FindBlock(g.block);
    if (!block) return;
    const sim::Space& space = drawing_.space(*block);
    QTransform place;
    place.translate(g.at.x, g.at.y);
    place.rotate(g.rotation * 180 / std::numbers::pi);
    place.scale(g.sx, g.sy);
    place.translate(-space.base.x, -space.base.y);
    const QTransform inner = place * t;
    const Inherited from{&layer, color};
    const sim::InsertGeom* outer = reference_;
    reference_ = &g;
    for (const sim::EntityId id : space.members)
      Entity(drawing_.entity(id), inner, from, depth + 1);
    reference_ = outer;
    if (g.attributes.empty()) return;
    SetPen(color);
    for (const sim::AttributeValue& a : g.attributes) {
      if (a.visible) Text(a.position, a.value, a.height, t);
    }
  }

  // Chords along an arc close enough that none strays a quarter pixel from it; none when the arc
  // has no size on the screen.
  static int ArcSteps(double r, double sweep, const QTransform& t) {
    const double pixels = r * std::sqrt(std::abs(t.determinant()));
    if (!(pixels > 0) || !std::isfinite(pixels)) return 0;
    const double step =
        pixels > kArcSagittaPixels ? 2 * std::acos(1 - kArcSagittaPixels / pixels) : sweep;
    return std::clamp(static_cast<int>(std::ceil(sweep / step)), 8, 2048);
  }
  void Arc(sim::Vec3 c, double r, double start, double sweep, bool closed, const QTransform& t) {
    const int n = ArcSteps(r, sweep, t);
    if (n == 0) return;
    QPolygonF poly;
    poly.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
      const double a = start + sweep * i / n;
      poly << t.map(QPointF(c.x + r * std::cos(a), c.y + r * std::sin(a)));
    }
    if (closed) {
      poly.removeLast();
      painter_.drawPolygon(poly);
    } else {
      painter_.drawPolyline(poly);
    }
  }

  // The text's height is its capital letters' height; the baseline starts at the position.
  void Text(sim::Vec3 at, const std::string& text, double height, const QTransform& t) {
    if (text.empty() || !(height > 0)) return;
    const double k = height / capHeight_;
    const QTransform local(k, 0, 0, -k, at.x, at.y);  // text space is y-down, the drawing y-up
    const QTransform full = local * t;
    if (capHeight_ * std::sqrt(std::abs(full.determinant())) < kMinTextPixels) return;
    painter_.save();
    painter_.setTransform(full, false);
    painter_.setFont(font_);
    QPen pen = painter_.pen();
    pen.setStyle(Qt::SolidLine);
    painter_.setPen(pen);
    painter_.drawText(QPointF(0, 0), QString::fromStdString(text));
    painter_.restore();
  }

  QPainter& painter_;
  const sim::Drawing& drawing_;
  const sim::InsertGeom* reference_ = nullptr;  // whose definition is being drawn
  const RenderOptions& options_;
  QFont font_;
  double capHeight_ = 0;
};

}  // namespace

QColor AciColor(int aci, const QColor& background) {
  const simview::Rgb c = simview::AciColor(aci, IsDark(background));
  return {c.r, c.g, c.b};
}

QFont DrawingFont() {
  QStringList families;
  const QStringList all = QFontDatabase::families();
  for (const char* name : {"DejaVu Sans", "Noto Sans", "Liberation Sans"}) {
    if (all.contains(QLatin1String(name))) {
      families << QLatin1String(name);
      break;
    }
  }
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  for (const char* name : {"Noto Sans CJK JP", "IPAPGothic", "IPAGothic"}) {
    if (japanese.contains(QLatin1String(name))) {
      families << QLatin1String(name);
      break;
    }
  }
  if (!japanese.isEmpty() && (families.isEmpty() || !japanese.contains(families.back())))
    families << japanese.front();
  QFont font;
  if (!families.isEmpty()) {
    font.setFamily(families.front());
    font.setFamilies(families);
  }
  return font;
}

void RenderDrawing(QPainter& painter, const sim::Drawing& drawing, const QTransform& worldToScreen,
                   const sim::Box& visible, const RenderOptions& options) {
  Renderer renderer(painter, drawing, options);
  const Inherited top;
  if (options.only != nullptr) {
    // A few marked entities: no need to ask the index about everything in view.
    for (const sim::EntityId id : *options.only) {
      if (id < drawing.entityCount() && drawing.entity(id).owner == sim::kModelSpace)
        renderer.Entity(drawing.entity(id), worldToScreen, top, 0);
    }
    return;
  }
  for (const sim::EntityId id : drawing.Query(visible)) {
    renderer.Entity(drawing.entity(id), worldToScreen, top, 0);
  }
}

}  // namespace kestrel::simqt
