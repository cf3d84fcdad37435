// The timeline view's arithmetic without a widget: how the zoom slider and
// the scroll bars become the visible window of data space and the
// data-to-pixel transform, where the cursor's column is, which row a pixel
// hits, and how time positions become data x in the three time formats.
// Data x is time in the format's unit, data y is call levels (one level
// 1.0 high, growing upwards from the time axis).
#pragma once

#include "core/Types.h"

#include <QRect>
#include <QRectF>
#include <QTransform>

namespace TimelineTime {

// Data x of forward time position t (fractions allowed) with n trace entries
// fed: t itself for format 1; for formats 2 and 3 the trace store's cycles
// (or nanoseconds) of trace index n - t - 1, the overshoot beyond the newest
// entry added as InstCountToTimescale, 0 when the index lies outside the
// store.
double TimeToX(double t, U64 n, int format);
// The inverse: the time position at data x.
double XToTime(double x, U64 n, int format);

}  // namespace TimelineTime

struct TimelineScrollBar {
  bool shown = false;
  int minimum = -2147483647;
  int maximum = -2147483647;
  int pageStep = 1;
  int singleStep = 1;
};

struct TimelineView {
  static constexpr int kSliderMin = -2147483647;
  static constexpr int kSliderMax = 2147483647;
  static constexpr int kPlotMargin = 20;  // plot x1, and canvas width - x2

  // ---- Inputs ----
  QRect canvas;          // the canvas widget's rectangle
  QRectF extent;         // data space holding every block
  int cursorMode = -1;   // -1 movable, else the cursor's column in percent
  int timeFormat = 1;    // 1 instructions, 2 cycles, 3 nanoseconds
  double clockHz = 0;    // core clock for format 3; 0 unknown
  double levelHeight = 20;  // row height in pixels
  int slider = kSliderMin;  // zoom slider value
  int hValue = kSliderMin;  // horizontal scroll value (its minimum shows the newest end)
  int vValue = 0;           // vertical scroll value

  // ---- Derived by Update ----
  QRect plot;
  double zoomUnit = 0;  // data units per 50 pixels
  double xScale = 0;    // data units per pixel
  double yScale = 0;    // data units per pixel, vertically
  double division = 0;  // data units between major time-axis marks
  int subDivisions = 2;
  double scrollFactor = 0;  // horizontal scroll units per data unit
  QRectF visible;
  QTransform forward;  // data to pixel
  QTransform inverse;  // pixel to data
  QRectF canvasData;   // the canvas rectangle in data space

  // Zoom, division, scales and extent zeroed.
  void Reset();
  // Plot rectangle, zoom unit, division, scales, visible window, transforms
  // and the canvas in data space, from the inputs and the scroll factor.
  void Update();
  // The bars' ranges and steps for the current geometry; sets the scroll
  // factor (and hValue to the minimum, vValue to 0, when a bar is not shown).
  void ComputeScrollBars(TimelineScrollBar* h, TimelineScrollBar* v);

  static double ZoomUnitAt(int slider, int timeFormat, double clockHz);
  // The slider position (0 ... 4294967294, slider value + 2147483647) at
  // which one pixel covers u data units; false for u = 0.
  static bool SliderPositionFor(double u, int timeFormat, double clockHz, U32* position);

  QPointF ToData(const QPointF& pixel) const { return inverse.map(pixel); }
  QPointF ToPixel(const QPointF& data) const { return forward.map(data); }
  // The sample cursor's pixel column for its data x.
  int CursorColumn(double cursorX) const;

  // Horizontal scroll value that puts data x at the visible right edge, or
  // in the middle with centre in movable-cursor mode; limited to the range.
  int ScrollValueFor(double x, bool centre) const;
  // hValue moved by dx data units, limited to the bar's range.
  int ScrollValueBy(double dx, const TimelineScrollBar& h) const;
  // A scroll-bar action applied in the opposite direction to Qt's: the new
  // value of a bar with that value.
  static int ReversedActionValue(int action, int value, const TimelineScrollBar& bar);

  // The y of row r's bottom edge in data space; axisHeight in pixels.
  double RowY(int row, double axisHeight) const;
  // The row a data y lies in: the drawn rows; -1 below row 0, at or above
  // rows, or when the scale is 0.
  int HitRow(double dataY, double axisHeight, int rows) const;
  // Relative level of a row and back: rows run in reverse level order with
  // layout 1 ("Current Frame at Bottom").
  static int RowToLevel(int row, int levelsInUse, int layout);
};
