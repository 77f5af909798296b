#pragma once

// Drawing the simulated host's drawing with a QPainter: what a person sees of model space.

#include <QColor>
#include <QFont>
#include <QTransform>
#include <optional>
#include <unordered_set>

#include "sim/model/drawing.h"
#include "sim/view/view.h"

class QPainter;

namespace kestrel::simqt {

// The colour of an AutoCAD Color Index against the background: 1 red, 2 yellow, 3 green, 4 cyan,
// 5 blue, 6 magenta, 7 white on a dark background and black on a light one, 8 and 9 greys,
// 10..249 the hue wheel, 250..255 greys. Anything else draws as 7.
[[nodiscard]] QColor AciColor(int aci, const QColor& background);

// Latin first, then a Japanese family, so that texts in the drawing never show empty boxes.
[[nodiscard]] QFont DrawingFont();

struct RenderOptions {
  QColor background{33, 40, 48};
  // Only these model-space entities, wherever they are; null: all the view shows.
  const std::unordered_set<sim::EntityId>* only = nullptr;
  bool highlight = false;  // dashed, wider and brighter: a pick or selection
  // Every entity in this one colour, as a monochrome plot style table plots it; none: their own.
  std::optional<QColor> ink = std::nullopt;
};

// Paints what the view shows of the drawing (simview::Draw: what is left out, what blocks, arrays
// and attributes show, which colour each takes) with the painter, in the painter's coordinates as
// the view's pixels.
void RenderDrawing(QPainter& painter, const sim::Drawing& drawing, const simview::View& view,
                   const RenderOptions& options = {});

}  // namespace kestrel::simqt
