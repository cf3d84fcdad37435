// The plot widget's view arithmetic.
#include "ui/graphs/GraphView.h"

#include "core/ScaleStep.h"
#include "core/ui/Drawing.h"
#include "ui/graphs/model/Graph.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

struct ScaleEntry {
  const char* text;
  double microsPerDiv;
};

// The order is part of the contract: IsFixedScale takes the entries up to kCoarsestFixed as fixed,
// and Text looks entries up by the same index. The last two have no time of their own and hold 0.
const ScaleEntry kScales[GraphScale::kCount] = {
  {"10 us / Div", 10},        {"20 us / Div", 20},         {"50 us / Div", 50},         {"100 us / Div", 100},
  {"200 us / Div", 200},      {"500 us / Div", 500},       {"1 ms / Div", 1000},        {"2 ms / Div", 2000},
  {"5 ms / Div", 5000},       {"10 ms / Div", 10000},      {"20 ms / Div", 20000},      {"50 ms / Div", 50000},
  {"100 ms / Div", 100000},   {"200 ms / Div", 200000},    {"500 ms / Div", 500000},    {"1 s / Div", 1000000},
  {"2 s / Div", 2000000},     {"5 s / Div", 5000000},      {"10 s / Div", 10000000},    {"Fit Width", 0},
  {"Continuous", 0},
};

// The scroll bar maps its range onto 2^32 - 1 units; the slider's travel
// from end to end is one unit less.
constexpr double kHalfRange = 2147483647.0;
constexpr double kFullRange = 4294967295.0;
constexpr double kSliderTravel = double(GraphScale::kSliderMax) - GraphScale::kSliderMin;

bool IsFixedScale(int index)
{
  return index >= 0 && index <= GraphScale::kCoarsestFixed;
}

// A double clamped into the int range first, so that NaN and huge values
// convert without undefined behaviour.
int ClampToInt(double v, int lo, int hi)
{
  if (!(v >= lo))
    return lo;
  if (v >= hi)
    return hi;
  return int(v);
}

// Smallest and largest value of samples i0 ... i1, in spans that the
// graph's min/max search takes at once.
void SpanMinMax(const CGraph& graph, I64 i0, I64 i1, double* lo, double* hi)
{
  // Spans include both ends and do not overlap: the next one starts right after last. The search
  // goes by time, so indices are turned into sample times first.
  for (I64 i = i0; i <= i1; i += CGraph::kMinMaxScanLimit) {
    const I64 last = std::min(i1, i + CGraph::kMinMaxScanLimit - 1);
    I64 minIndex = -1;
    I64 maxIndex = -1;
    graph.GetMinMaxIndex(graph.GetTime(i), graph.GetTime(last), &minIndex, &maxIndex);
    if (minIndex < 0 || maxIndex < 0)
      continue;
    *lo = std::min(*lo, graph.GetValue(minIndex));
    *hi = std::max(*hi, graph.GetValue(maxIndex));
  }
}

// The value range the fit modes work on: in mode 2 the samples in view,
// otherwise every sample's statistics.
void DataValueRange(GRAPH_VIEW& view, const std::vector<CGraph>& graphs)
{
  // An inverted range: the first value replaces both ends, and if no graph contributes, lo > hi
  // below selects 0 ... 1.
  double lo = HUGE_VAL;
  double hi = -HUGE_VAL;
  for (const CGraph& graph : graphs) {
    if (!graph.inUse || !graph.visible)
      continue;
    if (view.verticalFitMode != 2) {
      lo = std::min(lo, graph.minValue);
      hi = std::max(hi, graph.maxValue);
      continue;
    }
    if (graph.GetCount() == 0)
      continue;
    // The newest sample at or before the right edge; a negative index means that the graph begins
    // after the view.
    const I64 i1 = graph.FindIndex(ToSampleTime(view.visibleEnd));
    if (i1 < 0 || view.visibleEnd < 0)
      continue;
    // Starts with the sample held at the left edge, since its value is still visible there, or
    // with sample 0 if the view begins before the data.
    const I64 i0 = std::max<I64>(0, graph.FindIndex(ToSampleTime(view.visibleStart)));
    SpanMinMax(graph, i0, i1, &lo, &hi);
  }
  if (lo > hi) {
    lo = 0;
    hi = 1;
  }
  // Constant data would give an axis of no height and a scale of 0; a constant 5 becomes 5 ... 6.
  if (hi - lo < kGraphEpsilon)
    hi += 1;
  view.dataValueMin = lo;
  view.dataValueMax = hi;
}

void FitToDataRange(GRAPH_VIEW& view, int plotHeight)
{
  // There is no height to divide by. The zero division makes valuePerPixel 0, which MakeTransforms
  // and the drawing code recognise.
  if (plotHeight <= 0) {
    view.axisMin = view.axisMax = 0;
    view.valuePerDiv = 0;
    return;
  }
  view.axisMin = view.dataValueMin;
  view.axisMax = view.dataValueMax;
  // Chosen so that the data exactly fill the plot: a range of 100 over 200 pixels comes to 0.5 per
  // pixel.
  view.valuePerDiv = std::fabs(view.axisMax - view.axisMin) * GraphScale::kValueDivisionPixels / plotHeight;
}

}  // namespace

namespace GraphScale {

QString Text(int index)
{
  if (index < 0 || index >= kCount)
    return QString();
  return QString::fromLatin1(kScales[index].text);
}

double MicrosPerDiv(int index)
{
  return IsFixedScale(index) ? kScales[index].microsPerDiv : 0;
}

// Exponential, so that equal slider movements change the zoom by equal factors, from e^-4.4 at
// kSliderMin to e^17.6 at kSliderMax. SliderValueFor is the inverse.
double SliderTimePerPixel(int slider)
{
  // By the fraction of the slider's travel: the middle is e^6.6 exactly.
  return std::exp(((slider - double(kSliderMin)) / kSliderTravel - 0.2) * 22);
}

// Returns false and leaves *slider alone when q has no finite logarithm. Other values beyond the
// ends are clamped to the slider's range.
bool SliderValueFor(double q, int* slider)
{
  // ln(0) is -inf, and the widest data overflow the slider's range.
  if (!(q > 0) || !std::isfinite(q))
    return false;
  const double value = (std::log(q) / 22 + 0.2) * kSliderTravel + kSliderMin;
  *slider = ClampToInt(std::trunc(value), kSliderMin, kSliderMax);
  return true;
}

}  // namespace GraphScale

namespace GraphView {

QRect PlotRect(const GRAPH_VIEW& view, const QRect& canvas, int digitWidth)
{
  return QRect(QPoint(canvas.left() + view.leftMargin, canvas.top() + 1),
               QPoint(canvas.right() - 3, canvas.bottom() - 5 * digitWidth));
}

QRect TimeAxisRect(const QRect& canvas, int lineHeight)
{
  const int h = int(1.8 * lineHeight);
  // One pixel wider than the canvas on both sides, so the left and right borders of the strip fall
  // outside it.
  return QRect(canvas.left() - 1, canvas.top() + canvas.height() - h, canvas.width() + 2, h);
}

double TimePerPixel(const GRAPH_VIEW& view, int scaleIndex, int plotWidth, int digitWidth)
{
  // A fixed scale without a digit width would divide by zero, so it is treated like Fit Width.
  // Without data or plot width the result is 1.0, which keeps later divisions defined.
  if (scaleIndex == GraphScale::kFitWidth || (IsFixedScale(scaleIndex) && digitWidth <= 0)) {
    const double width = std::fabs(view.dataEnd - view.dataStart);
    if (width == 0 || plotWidth <= 0)
      return 1.0;
    return width / plotWidth;
  }
  if (IsFixedScale(scaleIndex))
    return GraphScale::MicrosPerDiv(scaleIndex) / (GraphScale::kTimeDivisionDigits * digitWidth);
  return GraphScale::SliderTimePerPixel(view.sliderValue);
}

double TimePerDiv(const GRAPH_VIEW& view, int scaleIndex, int digitWidth)
{
  if (scaleIndex == GraphScale::kFitWidth)
    return 0;
  if (IsFixedScale(scaleIndex))
    return GraphScale::MicrosPerDiv(scaleIndex);
  // Reads view.timePerPixel, so Recalc has to store that before it calls this function.
  const double div = RoundToScaleStep(view.timePerPixel * 2 * GraphScale::kTimeDivisionDigits * digitWidth, false,
                                      nullptr);
  return std::isfinite(div) ? std::trunc(div) : 0;
}

// The order of the steps matters, as each builds on the ones before: data end, time scale, visible
// times, value range (which in fit mode 2 depends on the visible times), value axis, and finally
// the value scale and grid rows.
void Recalc(GRAPH_VIEW& view, const std::vector<CGraph>& graphs, const GraphViewInput& in)
{
  view.dataStart = 0;
  view.dataEnd = 0;
  for (const CGraph& graph : graphs) {
    if (graph.inUse && graph.visible && graph.GetCount() > 0)
      view.dataEnd = std::max(view.dataEnd, double(graph.GetNewestTime()));
  }

  const QRect plot = PlotRect(view, in.canvas, in.digitWidth);
  const int plotWidth = std::max(plot.width(), 0);
  const int plotHeight = std::max(plot.height(), 0);
  view.timePerPixel = TimePerPixel(view, in.scaleIndex, plotWidth, in.digitWidth);
  view.timePerDiv = TimePerDiv(view, in.scaleIndex, in.digitWidth);

  view.visibleStart = view.scrollOffset + view.dataStart;
  // With a scroll offset of 5000, 10 per pixel and 800 pixels, the view runs from 5000 to 13000.
  view.visibleEnd = view.visibleStart + plotWidth * view.timePerPixel;
  view.scrollScale = ScrollScaleFor(view);

  DataValueRange(view, graphs);
  FitValueAxis(view, plotHeight);

  view.valuePerPixel = view.valuePerDiv / GraphScale::kValueDivisionPixels;
  view.visibleValueMin = view.axisMin + view.verticalOffset;
  view.visibleValueMax = view.visibleValueMin + plotHeight * view.valuePerPixel;
  view.valueGridLines = GridLines(view.axisMin, view.valuePerPixel, plot.top(), plot.bottom());
}

// Mode 2 fits the axis to the data exactly and mode 3 to whole round divisions. Other modes leave
// axisMin, axisMax and valuePerDiv as they are.
void FitValueAxis(GRAPH_VIEW& view, int plotHeight)
{
  if (view.verticalFitMode == 2) {
    FitToDataRange(view, plotHeight);
    return;
  }
  if (view.verticalFitMode != 3)
    return;
  // The number of whole divisions that fit the plot; with none, mode 3 falls back to the exact
  // fit.
  const int n = plotHeight / GraphScale::kValueDivisionPixels;
  const double lo = view.dataValueMin;
  const double hi = view.dataValueMax;
  double step = n > 0 ? RoundToScaleStep(std::fabs(hi - lo) / n, true, nullptr) : 0;
  if (!(step > 0) || !std::isfinite(step)) {
    FitToDataRange(view, plotHeight);
    return;
  }
  double first = std::floor(lo / step);
  double last = std::ceil(hi / step);
  // Rounding both ends outwards can take one division too many. With n 5, step 20 and data from 9
  // to 101, the axis runs from 0 to 6 steps, so a new step is requested starting from 20.5.
  if (last - first > n) {
    step = RoundToScaleStep(step + 0.5, true, nullptr);
    first = std::floor(lo / step);
    last = std::ceil(hi / step);
  }
  view.axisMin = first * step;
  view.axisMax = last * step;
  view.valuePerDiv = step;
}

QList<I64> GridLines(double axisMin, double valuePerPixel, int plotTop, int plotBottom)
{
  QList<I64> rows;
  // Rows are counted from the zero row, or from the bottom of the plot if the axis does not go
  // below zero.
  double y0 = plotBottom + 1;
  if (axisMin < 0 && valuePerPixel > 0)
    y0 = std::trunc(axisMin / valuePerPixel + plotBottom + 1);
  // A zero row far off the plot (or NaN) leaves no row to draw.
  if (!(std::fabs(y0) < 1e15))
    return rows;
  const I64 y = I64(y0);
  const I64 step = GraphScale::kValueDivisionPixels;
  // First k with y + k * step >= plotTop, rounded towards +inf.
  I64 k = plotTop - y;
  // Integer division truncates towards zero, so each sign needs its own form to round up. With a
  // step of 50, 120 gives 3 and -120 gives -2.
  k = k >= 0 ? (k + step - 1) / step : -(-k / step);
  for (I64 row = y + k * step; row <= I64(plotBottom) + 1; row += step)
    rows.append(row);
  return rows;
}

double ScrollRange(const GRAPH_VIEW& view)
{
  // A moving cursor, cursorPos below 0, adds one visible width: scroll times then run from one
  // width before dataStart up to dataEnd.
  double range = view.dataEnd - view.dataStart;
  if (view.cursorPos < 0)
    range += VisibleWidth(view);
  return range;
}

double ScrollScaleFor(const GRAPH_VIEW& view)
{
  const double range = ScrollRange(view);
  // Without a usable range the scale is 1.0, so ScrollPosToTime does not divide by zero.
  if (!(range > 0) || !std::isfinite(range))
    return 1.0;
  return kFullRange / range;
}

int TimeToScrollPos(const GRAPH_VIEW& view, double t)
{
  double u = t;
  if (view.cursorPos < 0)
    u += VisibleWidth(view);
  // dataStart lands on -2147483647 and the far end is clamped to kScrollMax. ScrollPosToTime
  // undoes this, apart from the fraction cut off here.
  const double pos = (u - view.dataStart) * view.scrollScale - kHalfRange;
  return ClampToInt(std::trunc(pos), GraphScale::kScrollMin, GraphScale::kScrollMax);
}

double ScrollPosToTime(const GRAPH_VIEW& view, int pos)
{
  if (view.scrollScale == 0)
    return 0;
  double t = (pos + kHalfRange) / view.scrollScale + view.dataStart;
  if (view.cursorPos < 0)
    t -= VisibleWidth(view);
  return t;
}

int ScrollSingleStep(const GRAPH_VIEW& view)
{
  // Five pixels of time, but at least 1, so that a step still moves the bar when the data are very
  // long.
  return ClampToInt(view.timePerPixel * view.scrollScale * 5, 1, GraphScale::kScrollMax);
}

int ScrollPageStep(const GRAPH_VIEW& view)
{
  return ClampToInt(VisibleWidth(view) * view.scrollScale, 0, GraphScale::kScrollMax);
}

double PageWidth(const GRAPH_VIEW& view)
{
  return std::round(VisibleWidth(view));
}

double PagedCursorTime(const GRAPH_VIEW& view, int pages)
{
  // Time and page width are rounded separately, so paging forward and back returns to the same
  // time. Cursor 1000.4 and width 500.3 give 2000 for two pages.
  return std::round(view.cursorTime) + pages * PageWidth(view);
}

int FixedCursorOffset(const GRAPH_VIEW& view, const QRect& plot)
{
  // cursorPos is a percentage of the plot width: 25 in a plot of 800 pixels gives 200. Negative
  // means a moving cursor, which has no offset.
  return view.cursorPos >= 0 ? plot.width() * view.cursorPos / 100 : 0;
}

void MakeTransforms(const GRAPH_VIEW& view, const QRect& plot, QTransform* toPixel, QTransform* toWorld)
{
  const double tp = view.timePerPixel;
  const double vp = view.valuePerPixel;
  if (tp == 0 || vp == 0) {
    *toPixel = QTransform();
    *toWorld = QTransform();
    return;
  }
  // visibleStart maps to column x0, which for a fixed cursor is the cursor's own column, and
  // visibleValueMin maps to row plot.bottom() + 1. The value scale is negative because pixel rows
  // grow downwards.
  const double x0 = plot.left() + FixedCursorOffset(view, plot);
  const double y0 = plot.bottom() + 1 + view.visibleValueMin / vp;
  *toPixel = QTransform(1 / tp, 0, 0, -1 / vp, x0 - view.visibleStart / tp, y0);
  *toWorld = QTransformFromScale(*toPixel);
}

int CursorX(const GRAPH_VIEW& view, const QRect& plot, const QTransform& toPixel)
{
  if (view.cursorPos >= 0)
    return plot.left() + FixedCursorOffset(view, plot);
  const double x = toPixel.map(QPointF(view.cursorTime, 0)).x();
  // QPointF::toPoint rounds; far-off columns are kept within int first.
  return qRound(std::max(-1e9, std::min(1e9, std::isnan(x) ? 0.0 : x)));
}

}  // namespace GraphView

// Stores a changed cursor time or mouse position as it reports it, so the same change is not
// reported twice. It stops at the first difference found; a second one stays pending for the next
// call.
bool GraphPaintedView::ChangedBeforeRecalc(const GRAPH_VIEW& now, bool scrollAtMax, bool mouseInside,
                                           const QPoint& mouse)
{
  if (now.cursorTime != cursorTime) {
    cursorTime = now.cursorTime;
    return true;
  }
  if (scrollAtMax)
    return true;
  if (mouseInside && mouse != mousePos) {
    mousePos = mouse;
    return true;
  }
  return false;
}

bool GraphPaintedView::ChangedAfterRecalc(const GRAPH_VIEW& now)
{
  // New data is painted only while its end can show: later batches far
  // beyond the visible end cost no paint.
  if (std::fabs(now.dataEnd - view.dataEnd) >= kGraphEpsilon && now.visibleEnd + now.timePerDiv > view.dataEnd) {
    view.dataStart = now.dataStart;
    view.dataEnd = now.dataEnd;
    return true;
  }
  if (std::fabs(now.mouseTime - mouseTime) >= kGraphEpsilon) {
    mouseTime = now.mouseTime;
    return true;
  }
  const auto same = [](double a, double b) { return std::fabs(a - b) < kGraphEpsilon; };
  // Scales per division, margin and modes are compared exactly, computed positions within
  // kGraphEpsilon. dataEnd is left out because the first test decides about it; listing it here
  // would bring back the paints which that test saves.
  if (now.valuePerDiv == view.valuePerDiv && now.timePerDiv == view.timePerDiv && now.leftMargin == view.leftMargin
      && now.verticalFitMode == view.verticalFitMode && now.drawPoints == view.drawPoints
      && now.cursorPos == view.cursorPos && same(now.dataStart, view.dataStart)
      && same(now.timePerPixel, view.timePerPixel) && same(now.valuePerPixel, view.valuePerPixel)
      && same(now.scrollOffset, view.scrollOffset) && same(now.verticalOffset, view.verticalOffset)
      && same(now.visibleStart, view.visibleStart) && same(now.visibleEnd, view.visibleEnd)
      && same(now.visibleValueMin, view.visibleValueMin) && same(now.visibleValueMax, view.visibleValueMax))
    return false;
  // Copied only when a paint follows, so small drifts add up against the last painted state and
  // are noticed in the end.
  view = now;
  return true;
}
