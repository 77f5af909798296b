#pragma once

// The drawing area of the host window: the drawing in a pannable, zoomable view, the cursor's
// world coordinates, and the gestures of the host's prompts (a pick, a rubber band from a base
// point, a pick box with the entity under it highlighted, window and crossing drags).

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <unordered_set>

#include "sim/model/drawing.h"
#include "sim/model/kernel.h"
#include "sim/model/snap.h"

namespace kestrel::simqt {

class DrawingView : public QWidget {
 public:
  // What a left click means now.
  enum class Mode {
    kCommand,    // a point for the running command (or nothing when none runs)
    kPoint,      // a point; a rubber line from the base point when there is one
    kCorner,     // the other corner of a rectangle from the base point
    kEntity,     // one entity under the pick box
    kSelection,  // entities: a click adds one, a drag right selects a window, left a crossing
  };

  explicit DrawingView(const sim::Drawing& drawing, QWidget* parent = nullptr);

  // The view: the world point at the widget's centre and the pixels per drawing unit.
  void SetView(sim::Vec2 centre, double pixelsPerUnit);
  [[nodiscard]] sim::Vec2 centre() const noexcept { return centre_; }
  [[nodiscard]] double scale() const noexcept { return scale_; }
  // Fits the rectangle (any two opposite corners) into the widget with a small margin.
  void ZoomToBox(sim::Vec2 a, sim::Vec2 b);
  // Fits everything that is drawn; an empty drawing keeps the view.
  void ZoomExtents();
  // Zooms by factor keeping the world point under the widget position where it is.
  void ZoomAt(QPointF widgetPos, double factor);
  void PanBy(QPointF pixels);

  [[nodiscard]] QPointF ToWidget(sim::Vec2 world) const;
  [[nodiscard]] sim::Vec2 ToWorld(QPointF widgetPos) const;
  [[nodiscard]] sim::Box VisibleWorld() const;
  // Half the side of the pick box in drawing units (a fixed size on screen).
  [[nodiscard]] double PickBoxWorld() const noexcept;

  // The drawing changed: draw it afresh at the next paint.
  void Invalidate();

  void SetMode(Mode mode, std::optional<sim::Vec2> base = std::nullopt);
  [[nodiscard]] Mode mode() const noexcept { return mode_; }
  // Entities drawn highlighted (a selection being built).
  void SetSelected(std::unordered_set<sim::EntityId> ids);
  // What a selection may take (kSelection); the hover shows only entities that pass it.
  void SetSelectionFilter(sim::Filter filter);
  // Object snaps (on unless the person turns them off) for the picks that ask for a point:
  // kPoint, kCorner, and kCommand while the running command takes a point or a distance.
  void SetSnapping(bool on);
  [[nodiscard]] bool snapping() const noexcept { return snapping_; }
  void SetCommandTakesPoints(bool takes);
  // Where a click at the cursor would land now, marked in the view; none: where it is.
  [[nodiscard]] const std::optional<sim::Snap>& snap() const noexcept { return snap_; }

  // The entity that a pick at the cursor would take, in kEntity mode.
  [[nodiscard]] std::optional<sim::EntityId> hovered() const noexcept { return hovered_; }

  std::function<void(sim::Vec2)> onClick;  // a left click without a drag; at the snap, if any
  std::function<void(sim::Box, bool crossing)> onDrag;  // a selection drag (kSelection)
  std::function<void()> onEnter;                        // Enter, or a right click without a drag
  std::function<void(sim::Vec2)> onCursor;              // the cursor moved (world point)
  std::function<void()> onViewChanged;                  // pan or zoom
  std::function<bool(QKeyEvent*)> onKey;                // other keys; true when taken

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Changed();
  void UpdateHover();
  void UpdateSnap();
  [[nodiscard]] bool PointWanted() const noexcept;
  void DrawSnapMarker(QPainter& painter) const;

  const sim::Drawing& drawing_;
  QPixmap cache_;  // the drawing without the cursor, highlights and rubber bands
  bool cacheValid_ = false;
  std::size_t cachedEntities_ = 0;
  sim::Vec2 centre_{0, 0};
  double scale_ = 1;
  Mode mode_ = Mode::kCommand;
  std::optional<sim::Vec2> base_;
  std::unordered_set<sim::EntityId> selected_;
  sim::Filter filter_;
  std::optional<sim::EntityId> hovered_;
  bool snapping_ = true;
  bool commandTakesPoints_ = false;
  std::optional<sim::Snap> snap_;
  std::optional<QPointF> cursor_;
  std::optional<QPointF> leftPress_, panFrom_;
  bool panned_ = false;
  bool viewChosen_ = false;
};

}  // namespace kestrel::simqt
