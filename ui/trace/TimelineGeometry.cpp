/*
 * Turns the zoom slider and scroll values into the visible window of data space and the transforms
 * between data and pixels, and converts time positions to data x and back. Update and
 * ComputeScrollBars feed each other: Update places the window with the scroll factor,
 * ComputeScrollBars derives that factor from the window and scales Update left behind. After a
 * change of extent, canvas or zoom, Update has to run, then ComputeScrollBars, then Update again
 * so that the window uses the new factor. The hit, cursor and scroll-value methods read what these
 * two stored.
 */
#include "ui/trace/TimelineGeometry.h"

#include "core/EnumTable.h"
#include "core/ScaleStep.h"
#include "core/TraceStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSliderSpan = 4294967295.0;  // slider and scroll units from end to end
constexpr double kZoomExponentSpan = 28;      // the zoom unit runs from e^0 to e^28
constexpr int kPlotBottomMargin = 4;
constexpr int kScrollPixels = 10;  // one horizontal single step

// The limits are tested in double because casting a double outside int's range is undefined. The
// negated test also sends NaN to lo.
int ClampToInt(double v, int lo, int hi)
{
  if (!(v > lo))
    return lo;
  if (v >= hi)
    return hi;
  return int(v);
}

bool IsTimeFormat(int format)
{
  return format == TIMESTAMP_FORMAT_CYCLES || format == TIMESTAMP_FORMAT_TIME;
}

}  // namespace

namespace TimelineTime {

double TimeToX(double t, U64 n, int format)
{
  if (!IsTimeFormat(format))
    return t;
  // Trace indexes count back from the newest entry. With n = 10, t = 9.5 gives -0.5: index 0 is
  // looked up and half an instruction is added.
  double index = double(n) - t - 1;
  double overshoot = 0;
  if (index < 0) {
    overshoot = -index;
    index = 0;
  }
  // The oldest end is not extrapolated.
  if (index >= double(n))
    index = double(n) - 1;
  // Also catches NaN, and n = 0, where the clamp above leaves -1.
  if (!(index >= 0) || index >= double(g_TraceStore.instructions.Count))
    return 0;
  double x = 0;
  InstIndexToTimescale(index, format, false, &x, nullptr);
  return x + InstCountToTimescale(overshoot, format);
}

double XToTime(double x, U64 n, int format)
{
  if (!IsTimeFormat(format))
    return x;
  return double(n) - TimescaleToInstIndex(x, format) - 1;
}

}  // namespace TimelineTime

void TimelineView::Reset()
{
  zoomUnit = 0;
  division = 0;
  xScale = 0;
  yScale = 0;
  extent = QRectF();
}

double TimelineView::ZoomUnitAt(int slider, int timeFormat, double clockHz)
{
  // The sum is taken in double, as int would overflow: the slider's range becomes 0 to 4294967294.
  double unit = std::exp((double(slider) + double(kSliderMax)) * kZoomExponentSpan / kSliderSpan);
  if (timeFormat == TIMESTAMP_FORMAT_TIME && clockHz != 0)
    unit *= 1e9 / clockHz;
  return unit;
}

bool TimelineView::SliderPositionFor(double u, int timeFormat, double clockHz, U32* position)
{
  if (u == 0)
    return false;
  if (timeFormat == TIMESTAMP_FORMAT_TIME && clockHz != 0)
    u *= clockHz / 1e9;
  // The zoom unit spans 50 pixels, hence 50 * u: one data unit per pixel gives ln 50 = 3.91, a
  // position near 600 million. A negative u yields NaN and ends at 0.
  const double p = std::log(50 * u) * kSliderSpan / kZoomExponentSpan;
  U32 result;
  if (p >= kSliderSpan)
    result = 4294967294u;
  else if (!(p >= 0))
    result = 0;
  else
    result = U32(p);
  if (position)
    *position = result;
  return true;
}

void TimelineView::Update()
{
  // QRect's right() is the last column, so width is one less than the pixel count: 726 for 727
  // pixels.
  const int width = canvas.right() - canvas.left();
  const int height = canvas.bottom() - canvas.top();
  plot = QRect(QPoint(kPlotMargin, 0), QPoint(width - kPlotMargin, height - kPlotBottomMargin));

  zoomUnit = ZoomUnitAt(slider, timeFormat, clockHz);
  U32 step = 2;
  division = RoundToScaleStep(4 * zoomUnit, false, &step);
  if (division < 1e-15)
    division = 4 * zoomUnit;
  subDivisions = std::max<int>(2, int(step));

  xScale = zoomUnit / 50;
  yScale = levelHeight != 0 ? 1 / levelHeight : 1;

  // At the minimum hValue the offset is 0 and the window ends at the newest data; higher values
  // move it to older data.
  const double offset = scrollFactor != 0 ? (double(hValue) + double(kSliderMax)) / scrollFactor : 0;
  const double right = extent.right() - offset;
  // A canvas narrower or lower than the margins shows nothing.
  const double visibleWidth = std::max(0, plot.right() - plot.left() + 1) * xScale;
  const double visibleHeight = std::max(0, plot.bottom() - plot.top() + 1) * yScale;
  visible = QRectF(right - visibleWidth, vValue * yScale, visibleWidth, visibleHeight);

  forward.reset();
  forward.translate(plot.left(), plot.top());
  // Puts the window's right edge at the cursor column to within a pixel: with 727 pixels and mode
  // 50 the shift is -343, so the edge falls on 364 beside column 363.
  if (cursorMode != -1)
    forward.translate(((width + 1) * (cursorMode - 100)) / 100 + kPlotMargin, 0);
  // Qt applies the last call to a point first: shift by the window's corner, then scale and flip
  // y, then move into the plot.
  forward.scale(xScale != 0 ? 1 / xScale : 1, yScale != 0 ? -1 / yScale : -1);
  forward.translate(-visible.x(), -(visible.y() + visible.height()));
  inverse = forward.inverted();

  canvasData = inverse.mapRect(QRectF(canvas));
}

void TimelineView::ComputeScrollBars(TimelineScrollBar* h, TimelineScrollBar* v)
{
  TimelineScrollBar hb;
  // With a fixed cursor the whole extent can pass under it, so the window's width is not
  // subtracted.
  const double hRange = extent.width() - (cursorMode == -1 ? visible.width() : 0);
  hb.shown = hRange > 0;
  if (hb.shown) {
    scrollFactor = kSliderSpan / hRange;
    hb.minimum = kSliderMin;
    hb.maximum = kSliderMax;
    hb.pageStep = ClampToInt(visible.width() * scrollFactor, 1, kSliderMax);
    hb.singleStep = ClampToInt(xScale * scrollFactor * kScrollPixels, 1, kSliderMax);
  } else {
    scrollFactor = 1;
    hValue = kSliderMin;
  }

  TimelineScrollBar vb;
  const double vRange = extent.height() - visible.height();
  vb.shown = vRange > 0;
  vb.minimum = 0;
  vb.maximum = 0;
  vb.singleStep = std::max(1, int(levelHeight));
  vb.pageStep = std::max(1, plot.height());
  if (vb.shown)
    vb.maximum = ClampToInt(vRange / (yScale != 0 ? yScale : 1) + 1, 0, kSliderMax);
  else
    vValue = 0;

  if (h)
    *h = hb;
  if (v)
    *v = vb;
}

int TimelineView::CursorColumn(double cursorX) const
{
  if (cursorMode != -1)
    return canvas.left() + ((canvas.right() - canvas.left() + 1) * cursorMode) / 100;
  // A cursor far beyond the canvas still gives a column that callers can
  // subtract from and compare without overflow.
  constexpr int kColumnLimit = 1 << 30;
  return ClampToInt(std::floor(forward.map(QPointF(cursorX, 0)).x() + 0.5), -kColumnLimit, kColumnLimit);
}

int TimelineView::ScrollValueFor(double x, bool centre) const
{
  // Solves Update's offset for hValue; centring puts the right edge half a window newer than x.
  double distance = extent.right() - x;
  if (centre && cursorMode == -1)
    distance -= visible.width() / 2;
  return ClampToInt(std::floor(distance * scrollFactor - double(kSliderMax)), kSliderMin, kSliderMax);
}

int TimelineView::ScrollValueBy(double dx, const TimelineScrollBar& h) const
{
  if (!(std::fabs(dx) > 0))
    return hValue;
  return ClampToInt(double(hValue) + scrollFactor * dx, h.minimum, h.maximum);
}

int TimelineView::ReversedActionValue(int action, int value, const TimelineScrollBar& bar)
{
  // Held in double so that a step near int's limits cannot overflow before the clamp.
  double v = value;
  switch (action) {
    case 1: v -= bar.singleStep; break;  // single step add
    case 2: v += bar.singleStep; break;  // single step sub
    case 3: v -= bar.pageStep; break;    // page step add
    case 4: v += bar.pageStep; break;    // page step sub
    case 5: v = bar.maximum; break;      // to minimum
    case 6: v = bar.minimum; break;      // to maximum
    default: return value;
  }
  return ClampToInt(v, bar.minimum, bar.maximum);
}

double TimelineView::RowY(int row, double axisHeight) const
{
  return std::floor(axisHeight) * yScale + row;
}

int TimelineView::HitRow(double dataY, double axisHeight, int rows) const
{
  if (levelHeight == 0 || yScale == 0)
    return -1;
  const double row = std::floor(dataY - std::floor(axisHeight) * yScale);
  if (!(row >= 0) || row >= rows)
    return -1;
  return int(row);
}

int TimelineView::RowToLevel(int row, int levelsInUse, int layout)
{
  // The mapping is its own inverse: with 3 levels, row 0 gives level 2 and 2 gives 0.
  if (layout == 1)
    return levelsInUse - 1 - row;
  return row;
}
