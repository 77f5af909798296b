/*
 * Shows a drawing in a widget and turns mouse and key input into callbacks for its owner. Pan and
 * zoom all end in `SetView`, which stores centre and scale and has the picture drawn afresh. The
 * mouse handlers keep the cursor and the pressed points, from which `UpdateHover` and `UpdateSnap`
 * work out what a click would take; `paintEvent` lays these over a cached picture of the drawing.
 * The owner has to call `Invalidate` after changing the drawing, since the cache by itself notices
 * only a different number of entities.
 */
#include "sim/qt/drawing_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "sim/model/kernel.h"
#include "sim/qt/render.h"
#include "sim/view/view.h"

namespace kestrel::simqt {

namespace {

constexpr double kPickBoxPixels = simview::kPickBoxPixels;
constexpr double kDragPixels = 4;    // a press and release farther apart is a drag
constexpr double kWheelStep = 1.2;   // zoom per wheel notch
constexpr double kNotch = 120;       // angle delta of one wheel notch
constexpr double kMarkerPixels = 6;  // half the snap marker's size

const QColor kWindowColor(80, 140, 255);
const QColor kCrossingColor(80, 220, 120);
const QColor kCursorColor(220, 220, 220);
const QColor kSnapColor(255, 200, 0);

// Made anew for each conversion from the widget's present size, so no stored frame can go stale
// when the widget is resized.
simview::View Frame(sim::Vec2 centre, double scale, const QWidget& w) {
  return {centre, scale, static_cast<double>(w.width()), static_cast<double>(w.height())};
}

sim::Vec2 V(QPointF p) { return {p.x(), p.y()}; }

double Distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

DrawingView::DrawingView(const sim::Drawing& drawing, QWidget* parent)
    : QWidget(parent), drawing_(drawing) {
  // Without tracking Qt reports moves only while a button is held, and the cross-hair, hover and
  // snap would stand still between clicks.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  // Qt no longer clears the background before painting, so `paintEvent` has to cover the whole
  // widget; the filled cache picture does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

void DrawingView::SetView(sim::Vec2 centre, double pixelsPerUnit) {
  // A NaN or infinity stored here would spread into every later conversion, and zooming or panning
  // from it could not bring the view back.
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(pixelsPerUnit)) return;
  const simview::View v = Frame(centre_, scale_, *this).With(centre, pixelsPerUnit);
  centre_ = v.centre;
  scale_ = v.scale;
  // Set by fits as well, as they pass through here. An empty drawing never gets this far from
  // `ZoomExtents`, so the next resize tries the fit again.
  viewChosen_ = true;
  Changed();
}

void DrawingView::ZoomToBox(sim::Vec2 a, sim::Vec2 b) {
  const simview::View v = Frame(centre_, scale_, *this).Fitted(a, b);
  SetView(v.centre, v.scale);
}

void DrawingView::ZoomExtents() {
  if (const auto all = simview::ShownExtents(drawing_)) ZoomToBox(all->min, all->max);
}

void DrawingView::ZoomAt(QPointF widgetPos, double factor) {
  const simview::View v = Frame(centre_, scale_, *this).ZoomedAt(V(widgetPos), factor);
  SetView(v.centre, v.scale);
}

void DrawingView::PanBy(QPointF pixels) {
  const simview::View v = Frame(centre_, scale_, *this).PannedBy(V(pixels));
  SetView(v.centre, v.scale);
}

QPointF DrawingView::ToWidget(sim::Vec2 world) const {
  const sim::Vec2 p = Frame(centre_, scale_, *this).ToScreen(world);
  return {p.x, p.y};
}

sim::Vec2 DrawingView::ToWorld(QPointF p) const {
  return Frame(centre_, scale_, *this).ToWorld(V(p));
}

sim::Box DrawingView::VisibleWorld() const { return Frame(centre_, scale_, *this).VisibleWorld(); }

// Pixels divided by pixels per unit: at a scale of 4 the result is a quarter of `kPickBoxPixels`,
// in drawing units.
double DrawingView::PickBoxWorld() const noexcept { return kPickBoxPixels / scale_; }

void DrawingView::SetMode(Mode mode, std::optional<sim::Vec2> base) {
  // Setting the same mode and base again must not cancel a drag that is under way.
  if (mode == mode_ && base == base_) return;
  mode_ = mode;
  base_ = base;
  // A press made under the old mode must not be completed under the new one: without `leftPress_`
  // the coming release reports nothing. This has to come before `UpdateHover`, which shows no
  // entity while a press is pending.
  leftPress_.reset();
  if (mode_ != Mode::kSelection) selected_.clear();
  UpdateHover();
  UpdateSnap();
  update();
}

void DrawingView::SetSelected(std::unordered_set<sim::EntityId> ids) {
  selected_ = std::move(ids);
  update();
}

void DrawingView::SetSelectionFilter(sim::Filter filter) {
  filter_ = std::move(filter);
  UpdateHover();
  update();
}

// Needed above all for edits that keep the number of entities, such as a move. Hover and snap are
// worked out again because what they referred to may have changed or gone.
void DrawingView::Invalidate() {
  cacheValid_ = false;
  UpdateHover();
  UpdateSnap();
  update();
}

void DrawingView::Changed() {
  Invalidate();
  if (onViewChanged) onViewChanged();
}

void DrawingView::SetSnapping(bool on) {
  snapping_ = on;
  UpdateSnap();
  update();
}

void DrawingView::SetCommandTakesPoints(bool takes) {
  if (takes == commandTakesPoints_) return;
  commandTakesPoints_ = takes;
  UpdateSnap();
  update();
}

bool DrawingView::PointWanted() const noexcept {
  return mode_ == Mode::kPoint || mode_ == Mode::kCorner ||
         (mode_ == Mode::kCommand && commandTakesPoints_);
}

void DrawingView::UpdateSnap() {
  // Cleared first, so that each early return below leaves no snap from an earlier position behind.
  snap_.reset();
  if (!snapping_ || !cursor_ || !PointWanted()) return;
  // The reach is fixed in pixels and converted to drawing units, so it covers less of the drawing
  // the closer the view is zoomed in.
  snap_ = sim::FindSnap(drawing_, ToWorld(*cursor_), simview::kSnapPixels / scale_, base_);
}

void DrawingView::DrawSnapMarker(QPainter& painter) const {
  if (!snap_) return;
  const QPointF p = ToWidget(snap_->point);
  const double m = kMarkerPixels;
  QPen pen(kSnapColor);
  pen.setCosmetic(true);
  pen.setWidthF(2);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (const std::vector<sim::Vec2>& stroke : simview::SnapMarker(snap_->kind, {p.x(), p.y()}, m)) {
    QPolygonF line;
    for (const sim::Vec2& q : stroke) line << QPointF(q.x, q.y);
    painter.drawPolyline(line);
  }
  const std::string_view name = simview::SnapName(snap_->kind);
  // Widget y grows downwards, so the text starts 10 pixels to the right of the point and 10 above
  // it. The length is passed because a `string_view` need not end in a zero.
  painter.drawText(p + QPointF(m + 4, -m - 4),
                   QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void DrawingView::UpdateHover() {
  hovered_.reset();
  // While the left button is down nothing is hovered, so no entity lights up under a selection
  // drag.
  if ((mode_ == Mode::kEntity || mode_ == Mode::kSelection) && cursor_ && !leftPress_) {
    const sim::Vec2 w = ToWorld(*cursor_);
    const sim::Filter none;
    const std::vector<sim::EntityId> under =
        sim::SelectAtPoint(drawing_, w, PickBoxWorld(), mode_ == Mode::kSelection ? filter_ : none);
    if (!under.empty()) hovered_ = under.back();  // the top one, as a pick takes it
  }
}

void DrawingView::paintEvent(QPaintEvent*) {
  RenderOptions options;
  const simview::View view = Frame(centre_, scale_, *this);
  // The cursor moves far more often than the drawing changes: the drawing is kept as a picture.
  const qreal ratio = devicePixelRatioF();
  // The cache is in device pixels to stay sharp: an 800 by 600 widget at ratio 1.5 gets 1200 by
  // 900. The ratio set on the pixmap lets the drawing code go on using widget coordinates.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (!cacheValid_ || cache_.size() != pixels || cachedEntities_ != drawing_.entityCount()) {
    cache_ = QPixmap(pixels);
    cache_.setDevicePixelRatio(ratio);
    cache_.fill(options.background);
    QPainter picture(&cache_);
    picture.setRenderHint(QPainter::Antialiasing);
    RenderDrawing(picture, drawing_, view, options);
    cacheValid_ = true;
    cachedEntities_ = drawing_.entityCount();
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, cache_);
  painter.setRenderHint(QPainter::Antialiasing);

  // A copy, so that the hovered entity can be added without joining the selection. `options.only`
  // points to it, so it has to live until the drawing below is done.
  std::unordered_set<sim::EntityId> marked = selected_;
  if (hovered_) marked.insert(*hovered_);
  if (!marked.empty()) {
    options.only = &marked;
    options.highlight = true;
    RenderDrawing(painter, drawing_, view, options);
  }

  // With the cursor outside, the drawing and its highlights are still painted, but no band,
  // cross-hair or marker.
  if (!cursor_) return;
  const QPointF c = *cursor_;
  // The rubber band ends where the click would land.
  const QPointF end = snap_ ? ToWidget(snap_->point) : c;
  QPen band(kCursorColor);
  band.setCosmetic(true);
  band.setStyle(Qt::DashLine);
  painter.setBrush(Qt::NoBrush);
  if (base_ && (mode_ == Mode::kPoint || mode_ == Mode::kCommand)) {
    painter.setPen(band);
    painter.drawLine(ToWidget(*base_), end);
  } else if (base_ && mode_ == Mode::kCorner) {
    painter.setPen(band);
    painter.drawRect(QRectF(ToWidget(*base_), end).normalized());
  }
  // The same distance and direction tests as in `mouseReleaseEvent`; they must stay alike so that
  // the rectangle shown is the selection that will be reported.
  if (mode_ == Mode::kSelection && leftPress_ && Distance(*leftPress_, c) > kDragPixels) {
    const bool crossing = c.x() < leftPress_->x();
    QColor edge = crossing ? kCrossingColor : kWindowColor;
    QPen pen(edge);
    pen.setCosmetic(true);
    pen.setStyle(crossing ? Qt::DashLine : Qt::SolidLine);
    QColor fill = edge;
    fill.setAlpha(50);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRect(QRectF(*leftPress_, c).normalized());
    painter.setBrush(Qt::NoBrush);
  }

  // The cross-hair cursor, with the pick box where an entity is asked for.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen cross(kCursorColor);
  cross.setCosmetic(true);
  painter.setPen(cross);
  painter.drawLine(QPointF(0, c.y()), QPointF(width(), c.y()));
  painter.drawLine(QPointF(c.x(), 0), QPointF(c.x(), height()));
  if (mode_ == Mode::kEntity || mode_ == Mode::kSelection) {
    painter.drawRect(QRectF(c.x() - kPickBoxPixels, c.y() - kPickBoxPixels, 2 * kPickBoxPixels,
                            2 * kPickBoxPixels));
  }
  DrawSnapMarker(painter);
}

void DrawingView::resizeEvent(QResizeEvent*) {
  // A window opens on the whole drawing unless someone chose a view before.
  if (!viewChosen_ && !size().isEmpty()) ZoomExtents();
  // Needed even when the view was not fitted: centre and scale stay, but a different size shows a
  // different part of the drawing.
  Changed();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  cursor_ = p;
  switch (event->button()) {
    case Qt::LeftButton:
      leftPress_ = p;
      UpdateHover();
      break;
    case Qt::MiddleButton:
    case Qt::RightButton:  // pans when dragged, answers Enter when only clicked
      panFrom_ = p;
      // Cleared at each press; the release reads it to tell a right click from a pan.
      panned_ = false;
      break;
    default:
      break;
  }
  update();
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  cursor_ = p;
  if (panFrom_ && (event->buttons() & (Qt::MiddleButton | Qt::RightButton))) {
    // The threshold counts only until the pan starts. Pressed at x = 100, a move to 103 does
    // nothing, one to 105 pans by the full 5 pixels, and a further one to 106 pans by 1.
    if (panned_ || Distance(*panFrom_, p) > kDragPixels) {
      panned_ = true;
      const QPointF from = *panFrom_;
      panFrom_ = p;
      PanBy(p - from);
    }
  }
  UpdateHover();
  UpdateSnap();
  update();
  // Comes after any pan, so the point reported belongs to the view as it now is.
  if (onCursor) onCursor(ToWorld(p));
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  cursor_ = p;
  // A release whose press was dropped, as by `SetMode`, reports nothing.
  if (event->button() == Qt::LeftButton && leftPress_) {
    const QPointF press = *leftPress_;
    // Reset before the callbacks run, so that a handler which changes the mode or repaints finds
    // no press pending.
    leftPress_.reset();
    // Only a selection knows drags; in the other modes a press and release far apart is still a
    // click, at the place of release.
    if (mode_ == Mode::kSelection && Distance(press, p) > kDragPixels) {
      const sim::Vec2 a = ToWorld(press), b = ToWorld(p);
      // A drag may start at any corner, so each axis is sorted to make `min` the smaller one.
      const sim::Box box{{std::min(a.x, b.x), std::min(a.y, b.y)},
                         {std::max(a.x, b.x), std::max(a.y, b.y)}};
      if (onDrag) onDrag(box, p.x() < press.x());
    } else if (onClick) {
      // The release may be at a place no move event reported, so the snap is found again for
      // exactly this point.
      UpdateSnap();
      onClick(snap_ ? snap_->point : ToWorld(p));
    }
  } else if (event->button() == Qt::MiddleButton) {
    panFrom_.reset();
  } else if (event->button() == Qt::RightButton) {
    const bool wasPan = panned_;
    panFrom_.reset();
    if (!wasPan && onEnter) onEnter();
  }
  // A callback may have changed the mode or the drawing, so the hover is worked out after it.
  UpdateHover();
  update();
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    ZoomExtents();
  } else {
    QWidget::mouseDoubleClickEvent(event);  // a second press of a quick double click
  }
}

void DrawingView::wheelEvent(QWheelEvent* event) {
  // One notch up zooms by 1.2, two by 1.44, one down by 1/1.2, about 0.83. Fine wheels send
  // fractions: a delta of 60 is half a notch, about 1.095. A purely sideways turn gives 0 and no
  // zoom.
  const double notches = event->angleDelta().y() / kNotch;
  if (notches != 0) ZoomAt(event->position(), std::pow(kWheelStep, notches));
  event->accept();
}

void DrawingView::keyPressEvent(QKeyEvent* event) {
  // The window's own handling first: typed text belongs to the command line.
  if (onKey && onKey(event)) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (onEnter) onEnter();
      return;
    case Qt::Key_Z:
      // Other modifiers are let through, so Ctrl+Z does not zoom but goes on to the base class.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier) {
        ZoomExtents();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void DrawingView::leaveEvent(QEvent*) {
  // A press or pan in progress is kept, so leaving the widget does not cancel a drag.
  cursor_.reset();
  hovered_.reset();
  snap_.reset();
  update();
}

}  // namespace kestrel::simqt
