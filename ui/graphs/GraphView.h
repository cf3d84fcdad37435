// The plot widget's view arithmetic without a widget: time scales and the
// continuous slider, the value axis and its fit modes, grid rows, the
// horizontal scroll mapping, the world-to-pixel transforms and the change
// test that decides whether the canvas must be painted again. Times are
// microseconds as double; the data time range always starts at 0.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTransform>

#include <vector>

class CGraph;

// Values closer to 0 than this count as 0.
constexpr double kGraphEpsilon = 1e-15;

// A time as the U64 the sample store searches by; times before 0 are 0.
inline U64 ToSampleTime(double t)
{
  if (!(t > 0))
    return 0;
  if (t >= 18446744073709551615.0)
    return ~U64(0);
  return U64(t);
}


namespace GraphScale {

constexpr int kCount = 21;
constexpr int kCoarsestFixed = 18;  // "10 s / Div"
constexpr int kFitWidth = 19;
constexpr int kContinuous = 20;
constexpr int kDefault = 15;  // "1 s / Div"
constexpr int kSliderMin = -2147483647;
constexpr int kSliderMax = 2147483647;
constexpr int kSliderSingleStep = 21474836;
constexpr int kSliderPageStep = 85899345;
constexpr int kScrollMin = -2147483647;
constexpr int kScrollMax = 2147483647;
constexpr int kValueDivisionPixels = 75;
constexpr int kTimeDivisionDigits = 18;  // a time division is 18 digit widths

// "10 us / Div" ... "10 s / Div", "Fit Width", "Continuous"; empty outside 0 ... 20.
QString Text(int index);
// µs per division of a fixed scale (0 ... 18); 0 otherwise.
double MicrosPerDiv(int index);
// µs per pixel at a slider value: e^((f - 0.2) * 22), f the fraction of the
// slider's travel (0 at its minimum, 0.5 at 0, 1 at its maximum).
double SliderTimePerPixel(int slider);
// The slider value at which a pixel covers q µs, clamped to the slider's
// range; false (value untouched) for q <= 0 or not finite.
bool SliderValueFor(double q, int* slider);

}  // namespace GraphScale

struct GRAPH_VIEW {
  double scrollOffset = 0;  // reference time R of the view
  double verticalOffset = 0;
  double visibleStart = 0;
  double visibleEnd = 0;
  double visibleValueMin = 0;
  double visibleValueMax = 0;
  double dataStart = 0;
  double dataEnd = 0;
  double axisMin = 0;
  double axisMax = 0;
  double dataValueMin = 0;
  double dataValueMax = 0;
  double timePerPixel = 0;
  double valuePerPixel = 0;
  double mouseTime = 0;   // 0 when the mouse has left the canvas
  double cursorTime = 0;  // whole microseconds
  double valuePerDiv = 0;
  double timePerDiv = 0;  // 0 in "Fit Width"
  bool drawPoints = false;
  QList<I64> valueGridLines;  // pixel rows
  QString commonUnit;
  int cursorPos = -1;  // -1 movable, else 0 ... 90 % of the plot width
  int leftMargin = 0;
  int sliderValue = 0;
  int verticalFitMode = 3;  // 1 fixed, 2 fit once, 3 automatic
  double scrollScale = 0;   // scroll units per µs
};

// What a recalculation needs besides the view and the graphs.
struct GraphViewInput {
  QRect canvas;
  int digitWidth = 5;
  int lineHeight = 5;
  int scaleIndex = GraphScale::kDefault;  // kContinuous without a time-scale box
};

namespace GraphView {

// Plot rectangle: canvas less the left margin, 1 row at the top, 3 columns
// at the right and 5 digit widths at the bottom.
QRect PlotRect(const GRAPH_VIEW& view, const QRect& canvas, int digitWidth);
// The time-axis strip at the canvas bottom, 1.8 line heights high.
QRect TimeAxisRect(const QRect& canvas, int lineHeight);
// µs per pixel by scale index (uses the data range and the slider value).
double TimePerPixel(const GRAPH_VIEW& view, int scaleIndex, int plotWidth, int digitWidth);
// µs per division (0 in "Fit Width").
double TimePerDiv(const GRAPH_VIEW& view, int scaleIndex, int digitWidth);
// Data range, scales, visible window, value axis by the fit mode, value per
// pixel and grid rows, in that order.
void Recalc(GRAPH_VIEW& view, const std::vector<CGraph>& graphs, const GraphViewInput& in);
// The value axis of fit modes 2 and 3 for a data value range on a plot of
// that height; mode 1 leaves the outputs alone.
void FitValueAxis(GRAPH_VIEW& view, int plotHeight);
// Rows of the horizontal grid lines, each once: from the zero row (or the
// row below the plot) in steps of 75 pixels within plot top ... bottom + 1.
QList<I64> GridLines(double axisMin, double valuePerPixel, int plotTop, int plotBottom);

// W, the visible width in µs.
inline double VisibleWidth(const GRAPH_VIEW& view)
{
  return view.visibleEnd - view.visibleStart;
}
// Scroll range S in µs (data width, plus W with a movable cursor), and the
// scroll scale it gives.
double ScrollRange(const GRAPH_VIEW& view);
double ScrollScaleFor(const GRAPH_VIEW& view);
int TimeToScrollPos(const GRAPH_VIEW& view, double t);
double ScrollPosToTime(const GRAPH_VIEW& view, int pos);
// Five pixels, 1 ... 2147483647; a visible width, 0 ... 2147483647.
int ScrollSingleStep(const GRAPH_VIEW& view);
int ScrollPageStep(const GRAPH_VIEW& view);
// Page Up and Page Down move by the visible width in whole µs; the cursor
// goes from its rounded time by pages (+1 up, -1 down) such widths.
double PageWidth(const GRAPH_VIEW& view);
double PagedCursorTime(const GRAPH_VIEW& view, int pages);

// World (µs, value) to pixel and back; identity when a scale is 0.
void MakeTransforms(const GRAPH_VIEW& view, const QRect& plot, QTransform* toPixel, QTransform* toWorld);
// Columns from the plot's left edge to a fixed cursor (0 while movable).
int FixedCursorOffset(const GRAPH_VIEW& view, const QRect& plot);
// The cursor's pixel column.
int CursorX(const GRAPH_VIEW& view, const QRect& plot, const QTransform& toPixel);

}  // namespace GraphView

// The view as last painted, for the change test.
struct GraphPaintedView {
  double cursorTime = 0;
  double mouseTime = 0;
  QPoint mousePos;
  GRAPH_VIEW view;

  // Before the recalculation: the cursor moved, the scroll bar stands at its
  // end, or the mouse moved inside the widget (each recorded).
  bool ChangedBeforeRecalc(const GRAPH_VIEW& now, bool scrollAtMax, bool mouseInside, const QPoint& mouse);
  // After it: new data ending near the visible end, a new mouse time, or any
  // visible quantity (the view then copied).
  bool ChangedAfterRecalc(const GRAPH_VIEW& now);
};
