// Drawing shared by the views: tree expanders, rubber-band selections,
// grouped counters, progress bars, image padding and the inverse of a view's
// scale. Painter pens and brushes set here stay set.
#pragma once

#include "core/Types.h"

#include <QBrush>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QTransform>

class QColor;
class QImage;
class QPainter;

void DrawExpandIndicator(const QRect& r, QPainter* p, bool expanded);
// Only a rectangle of positive width and height is drawn.
void DrawSelectionRect(QPainter* p, const QRectF& r);

// A count right-aligned in r, in groups of three digits with half a digit's
// gap between groups, lowest group first in the list.
struct CountGroup {
  QRect rect;  // the group's text is drawn left-aligned in it
  QString text;
};
QList<CountGroup> LayoutGroupedCount(U64 value, const QRect& r, int digitWidth);
void DrawGroupedCount(U64 value, QPainter* p, const QRect& r, int digitWidth, bool bold);

// 0xFFFFFFFF stands for the colour preference (or the base colour).
const QRgb kDefaultProgressColor = 0xFFFFFFFF;
// A horizontal bar from start: progress, then what remains, fading into the
// background.
QBrush MakeProgressBrush(int start, int width, float fraction, QRgb progress, QRgb remaining,
                         QRgb background);

// Widens the image by 10 pixels of the colour on the left.
void PadImageLeft(QImage& image, const QColor& fill);
// The inverse of a pure scale-and-offset transform; the identity for a
// vanishing scale.
QTransform QTransformFromScale(const QTransform& t);
