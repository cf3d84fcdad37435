/*
 * Clamps the wanted corner into the area, then tries the four sides of the widened obstacle if the
 * panel still touches it.
 */
#include "ui/graphs/model/OverlayPlacement.h"

#include <algorithm>
#include <climits>

namespace OverlayPlacement {

namespace {

// p moved so that a panel there lies inside the area where it fits.
QPoint KeptInside(const QRect& area, const QSize& panel, QPoint p)
{
  // QRect's right() is the last pixel inside, hence the + 1: an area of 0 to 99 lets a panel 30
  // wide start at 70 at most. A panel too large for the area is held at its left or top edge.
  p.setX(std::max(area.left(), std::min(p.x(), area.right() + 1 - panel.width())));
  p.setY(std::max(area.top(), std::min(p.y(), area.bottom() + 1 - panel.height())));
  return p;
}

}  // namespace

QPoint PlaceClearOf(const QRect& area, const QSize& panel, const QPoint& wanted, const QRect& obstacle, int gap)
{
  const QPoint inside = KeptInside(area, panel, wanted);
  const QRect keepOut = obstacle.adjusted(-gap, -gap, gap, gap);
  if (obstacle.isEmpty() || !keepOut.intersects(QRect(inside, panel)))
    return inside;
  const QPoint beside[] = {
    {keepOut.left() - panel.width(), inside.y()},
    {inside.x(), keepOut.bottom() + 1},
    {keepOut.right() + 1, inside.y()},
    {inside.x(), keepOut.top() - panel.height()},
  };
  QPoint best = beside[1];
  int bestDistance = INT_MAX;
  for (const QPoint& p : beside) {
    const QRect placed(p, panel);
    if (!area.contains(placed) || keepOut.intersects(placed))
      continue;
    const int distance = (p - wanted).manhattanLength();
    // On equal distances the earlier entry in the list wins.
    if (distance < bestDistance) {
      best = p;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace OverlayPlacement
