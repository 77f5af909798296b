/*
 * Turns the walk that simview::Draw makes over a drawing into QPainter calls. RenderDrawing hands
 * that walk two callbacks, one for strokes and one for labels, both bound to a single local
 * Painter, which sets a fresh pen from the options before each item. AciColor and DrawingFont
 * supply colours and a font, and Painter measures that font once so that each label only needs
 * scaling.
 */
#include "sim/qt/render.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <numbers>

namespace kestrel::simqt {

namespace {

constexpr double kTextPixelSize = 48;  // the font is drawn at this size and scaled to the text

simview::Rgb RgbOf(const QColor& c) {
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

// Paints the strokes and labels of the drawing's walk.
class Painter {
 public:
  Painter(QPainter& painter, const RenderOptions& options)
      : painter_(painter), options_(options), font_(DrawingFont()) {
    // The size must be set before the metrics are taken, since Label divides by the capital height
    // measured at exactly this size.
    font_.setPixelSize(static_cast<int>(kTextPixelSize));
    capHeight_ = QFontMetricsF(font_).capHeight();
    // A font that reports no capital height would make Label divide by zero; 0.7 of the pixel
    // size, 33.6, stands in.
    if (capHeight_ <= 0) capHeight_ = kTextPixelSize * 0.7;
  }

  void Stroke(const simview::Stroke& s) {
    SetPen(s.color);
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(s.points.size()));
    for (const sim::Vec2& p : s.points) poly << QPointF(p.x, p.y);
    if (s.closed) {
      painter_.drawPolygon(poly);
    } else {
      painter_.drawPolyline(poly);
    }
  }

  // The label's height is its capital letters' height; the baseline starts at its point.
  void Label(const simview::Label& l) {
    SetPen(l.color);
    // With a measured capital height of 35, a label of height 7 gets k = 0.2.
    const double k = l.height / capHeight_;
    QTransform place;
    // Qt applies the last call first: the text is scaled, then turned, then moved to its point.
    place.translate(l.at.x, l.at.y);
    place.rotate(-l.angle * 180 / std::numbers::pi);  // the label's angle is counter-clockwise
    place.scale(k, k);
    painter_.save();
    // Passing true combines this with the transform the caller already set instead of replacing
    // it.
    painter_.setTransform(place, true);
    painter_.setFont(font_);
    QPen pen = painter_.pen();
    // A highlighted pen is dashed, which is for strokes; text keeps the brighter colour but a
    // solid style.
    pen.setStyle(Qt::SolidLine);
    painter_.setPen(pen);
    painter_.drawText(QPointF(0, 0), QString::fromStdString(l.text));
    painter_.restore();
  }

 private:
  void SetPen(simview::Rgb c) {
    QPen pen(options_.ink ? *options_.ink : QColor(c.r, c.g, c.b));
    // A cosmetic pen keeps its width in pixels whatever scale the painter has.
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

  QPainter& painter_;
  // Held by reference, so the options must outlive this object.
  const RenderOptions& options_;
  QFont font_;
  double capHeight_ = 0;
};

}  // namespace

QColor AciColor(int aci, const QColor& background) {
  const simview::Rgb c = simview::AciColor(aci, simview::IsDark(RgbOf(background)));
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
  // When no preferred Japanese family was found, the last entry is a Latin one or missing, so the
  // system's first Japanese family is added.
  if (!japanese.isEmpty() && (families.isEmpty() || !japanese.contains(families.back())))
    families << japanese.front();
  QFont font;
  if (!families.isEmpty()) {
    font.setFamily(families.front());
    font.setFamilies(families);
  }
  return font;
}

void RenderDrawing(QPainter& painter, const sim::Drawing& drawing, const simview::View& view,
                   const RenderOptions& options) {
  Painter paint(painter, options);
  const simview::Sink sink{[&](const simview::Stroke& s) { paint.Stroke(s); },
                           [&](const simview::Label& l) { paint.Label(l); }};
  simview::Draw(drawing, view, sink, options.only, RgbOf(options.background));
}

}  // namespace kestrel::simqt
