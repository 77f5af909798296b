#include "sim/qt/placement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace kestrel::simqt {

namespace {

// The parts of `screen` left of, right of, above and below `obstacle` kept `gap` away from it:
// anything clear of the obstacle lies wholly in one of them. Empty where there is no room.
std::array<QRect, 4> Bands(const QRect& screen, const QRect& obstacle, int gap) {
  if (!obstacle.isValid()) return {screen, QRect(), QRect(), QRect()};  // nothing in the way
  const int left = obstacle.left() - gap, right = obstacle.right() + gap;
  const int top = obstacle.top() - gap, bottom = obstacle.bottom() + gap;
  return {
      QRect(QPoint(screen.left(), screen.top()), QPoint(left - 1, screen.bottom())),
      QRect(QPoint(right + 1, screen.top()), QPoint(screen.right(), screen.bottom())),
      QRect(QPoint(screen.left(), screen.top()), QPoint(screen.right(), top - 1)),
      QRect(QPoint(screen.left(), bottom + 1), QPoint(screen.right(), screen.bottom())),
  };
}

std::int64_t Area(const QRect& r) { return r.isValid() ? std::int64_t{r.width()} * r.height() : 0; }

bool Holds(const QRect& r, QSize size) {
  return r.isValid() && r.width() >= size.width() && r.height() >= size.height();
}

// A rectangle of `size` inside `room` (which holds it), as near `target`'s centre as it can be.
QRect Nearest(const QRect& room, QSize size, const QRect& target) {
  const QPoint c = target.center();
  const int x = std::clamp(c.x() - size.width() / 2, room.left(), room.right() - size.width() + 1);
  const int y =
      std::clamp(c.y() - size.height() / 2, room.top(), room.bottom() - size.height() + 1);
  return {QPoint(x, y), size};
}

}  // namespace

QRect HostRoom(const QRect& screen, const QRect& tool, QSize minimum, int gap) {
  if (!tool.intersects(screen)) return screen;
  QRect best;
  for (const QRect& band : Bands(screen, tool, gap)) {
    if (Holds(band, minimum) && Area(band) > Area(best)) best = band;
  }
  return best.isValid() ? best : screen;
}

QRect SideRoom(const QRect& screen, const QRect& tool, const QRect& host, QSize wanted, QSize least,
               int gap) {
  wanted = wanted.boundedTo(screen.size());
  // Clear of both: inside one band of the tool and one band of the host at once.
  QRect best, bestFitting;
  long long bestDistance = 0;
  for (const QRect& a : Bands(screen, tool, gap)) {
    for (const QRect& b : Bands(screen, host, gap)) {
      const QRect room = a.intersected(b);
      if (!room.isValid()) continue;
      if (Holds(room, wanted)) {
        const QPoint d = Nearest(room, wanted, host).center() - host.center();
        const long long distance = std::llabs(d.x()) + std::llabs(d.y());
        if (!bestFitting.isValid() || distance < bestDistance) {
          bestFitting = room;
          bestDistance = distance;
        }
      } else if (Holds(room, least) && Area(room) > Area(best)) {
        best = room;
      }
    }
  }
  if (bestFitting.isValid()) return Nearest(bestFitting, wanted, host);
  if (best.isValid()) {
    const QSize size = wanted.boundedTo(best.size());
    return Nearest(best, size, host);
  }
  // No free room: over the host's lower right corner, where a drawing is least often looked at.
  const QRect inHost = host.intersected(screen);
  const QRect over = inHost.isValid() ? inHost : screen;
  return {QPoint(std::max(over.left(), over.right() - wanted.width() + 1),
                 std::max(over.top(), over.bottom() - wanted.height() + 1)),
          wanted};
}

}  // namespace kestrel::simqt
