// The plot widget's label layout: hover value boxes spread apart
// vertically, time boxes that avoid the legend and each other, and the
// time-axis texts relative to the cursor.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QRect>
#include <QString>

class QPainter;

struct GraphLabelBox {
  int graph = -1;
  QRect rect;
};

// Spreads the boxes within top ... bottom so that they keep at least
// spacing pixels apart, moving the outermost ones first; the result holds
// every box once (bottom-most first).
QList<GraphLabelBox> ArrangeLabelRects(const QList<GraphLabelBox>& boxes, int top, int bottom, int spacing);

// "+" or "-" and the duration of |k| steps of step µs; k = 0 gives "" with
// data and "0" without.
QString GetSignedTimeText(I64 k, double step, bool hasData);

// A time box at (x + 12, 6): mode 0 the cursor's time, mode 1 the mouse's
// time and its distance from the cursor (ref). Moved left of the marker at
// the right edge and below avoid when it covers it; nothing drawn when it
// would cover a box of drawn. Colours ARGB. Answers the box (null when none
// was drawn) and appends it to drawn.
QRect DrawTimeLabel(QPainter* painter, int mode, double time, double ref, int x, U32 border, U32 fill,
                    const QRect& avoid, QList<QRect>* drawn);
