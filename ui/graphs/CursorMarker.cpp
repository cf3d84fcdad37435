/*
 * Draws the marker as a plain line plus two filled triangles, placing a box for each end and
 * restoring the painter's state after each step.
 */
#include "ui/graphs/CursorMarker.h"

#include <QColor>
#include <QPainter>
#include <QPolygon>

namespace {

constexpr int kTriangleSize = 13;

}  // namespace

void DrawCursorTriangle(QPainter* painter, QRect& box, U32 colour, bool top)
{
  if (!painter)
    return;
  // A width of 13 moves the box 4 or 5 down: the top one, centred on 0, then spans -2 to 10, and
  // the bottom one's tip lands on the marked point.
  box.translate(0, box.width() / 2 - (top ? 2 : 1));
  const int middle = box.center().x();
  QPolygon triangle;
  if (top)
    triangle << box.topLeft() << box.topRight() << QPoint(middle, box.bottom() + 1);
  else
    triangle << box.bottomLeft() << box.bottomRight() << QPoint(middle, box.top() + 1);
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor::fromRgba(colour));
  painter->drawPolygon(triangle);
  painter->restore();
}

void DrawCursorMarker(QPainter* painter, const QPoint& at, U32 colour)
{
  if (!painter || !painter->window().contains(at))
    return;
  painter->save();
  painter->setPen(QColor::fromRgba(colour));
  painter->drawLine(QPoint(at.x(), 0), at);
  painter->restore();
  QRect box(0, 0, kTriangleSize, kTriangleSize);
  box.moveCenter(QPoint(at.x(), 0));
  DrawCursorTriangle(painter, box, colour, true);
  // Centred anew, because the call above moved the box through its reference.
  box.moveCenter(at);
  DrawCursorTriangle(painter, box, colour, false);
}
