// Cursor markers shared by the graph widget and the timeline window: a
// vertical line from the top of the painter's window down to a point, with a
// 13-pixel triangle at each end pointing at the line. Colours are ARGB
// (0xFFrrggbb).
#pragma once

#include "core/Types.h"

#include <QPoint>
#include <QRect>

class QPainter;

// Draws the line from (at.x, 0) to at and its two triangles; nothing when at
// lies outside the painter's window.
void DrawCursorMarker(QPainter* painter, const QPoint& at, U32 colour);
// Moves box (13 x 13, centred on a line end) down by half its width - 2 for
// the top end or half its width - 1 for the bottom end, then fills the
// triangle with its base on the box's top edge and its tip one pixel below
// the box (top), or its base on the bottom edge and its tip one pixel inside
// the top (bottom end).
void DrawCursorTriangle(QPainter* painter, QRect& box, U32 colour, bool top);
