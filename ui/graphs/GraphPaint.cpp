// Painting the plot widget's canvas.
#include "ui/graphs/GraphWidget.h"

#include "core/BaseTypes.h"
#include "core/ScaleStep.h"
#include "core/Units.h"
#include "core/ValueText.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "ui/graphs/CursorMarker.h"
#include "ui/graphs/GraphLabels.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// In 0xAARRGGBB order, the form that rgba() returns for the other colours handed to the marker and
// label functions.
constexpr U32 kCursorColor = 0xFF008080;
const QColor kZeroLineColor(0, 128, 0);
// Pixel coordinates stay far inside int; the painter clips them.
constexpr double kPixelLimit = 1 << 24;
// Samples of a pixel column read one by one before the graph scans them.
constexpr int kSamplesReadPerColumn = 32;

QColor GridColor()
{
  return ShadeColor(GetBaseColor(), 30);
}

QColor AxisColor()
{
  return ShadeColor(GetTextColor(true), 110);
}

int ToPixel(double v)
{
  // Rounds halves upwards on both sides of zero, 2.5 to 3 and -2.5 to -2, so neighbouring pixels
  // keep equal shares when a graph crosses the origin.
  return int(std::floor(std::clamp(v, -kPixelLimit, kPixelLimit) + 0.5));
}

int TruncPixel(double v)
{
  return int(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// A value as a 64-bit integer, saturated; NaN gives 0.
I64 ToInteger(double v)
{
  const double limit = 9.2233720368547758e18;  // 2^63
  // 2^63 itself does not fit a signed 64-bit integer, so the upper bound is the next double below
  // it. NaN is tested first because clamp would pass it through to the conversion.
  return std::isnan(v) ? 0 : I64(std::clamp(v, -limit, std::nextafter(limit, 0.0)));
}

double ColumnTime(const QTransform& toWorld, int x)
{
  // The y given here does not matter: MakeTransforms builds transforms without rotation or shear,
  // so time depends on x alone.
  return toWorld.map(QPointF(x, 0)).x();
}

// The first column whose time lies at or after t.
int ColumnAtOrAfter(const QTransform& toPixel, const QTransform& toWorld, double t)
{
  // The pixel transform gives a first guess, which rounding can put a column off. The two loops
  // then correct it against ColumnTime, the measure AddColumnLines itself uses. Four steps each
  // way are enough for rounding and keep the loops short when TruncPixel has clamped the guess.
  int x = TruncPixel(std::ceil(toPixel.map(QPointF(t, 0)).x()));
  for (int i = 0; i < 4 && ColumnTime(toWorld, x - 1) >= t; ++i)
    --x;
  for (int i = 0; i < 4 && ColumnTime(toWorld, x) < t; ++i)
    ++x;
  return x;
}

int ValueRow(const QTransform& toPixel, double value)
{
  return ToPixel(toPixel.map(QPointF(0, value)).y());
}

// The lines of a graph of at least two samples in columns first ... last:
// every column x spans, from its lowest to its highest row, the value held
// at the time of column x - 1 and every sample after it up to the time of
// column x. A column without a new sample shows the held value alone, so
// steps and flat stretches need no other lines, and the work is bounded by
// the number of columns: a few samples are read one by one, the samples of
// a column with many are left to the graph's scan.
void AddColumnLines(const CGraph& graph, const QTransform& toPixel, const QTransform& toWorld, int first, int last,
                    QVector<QLine>* lines)
{
  const I64 count = graph.GetCount();
  const double firstTime = double(graph.GetTime(0));
  const double lastTime = double(graph.GetNewestTime());
  // Columns that end before the first sample have nothing to show and are skipped at once.
  const int start = std::max(first, ColumnAtOrAfter(toPixel, toWorld, firstTime));
  // The newest sample at or before the previous column's time: -1 before
  // the data; while columns are scanned it is not known.
  const double startTime = ColumnTime(toWorld, start - 1);
  I64 held = startTime >= firstTime ? graph.FindIndex(ToSampleTime(startTime)) : -1;
  bool scanning = false;
  // While scanning, the newest sample at or before the previous column's
  // time: the next column's search starts there.
  U64 scannedTo = 0;
  I64 scannedIndex = -1;
  // The header has no increment because a flat run covers several columns in one pass. Each path
  // through the body must therefore move x on by itself, or the loop would not end.
  for (int x = start; x <= last;) {
    const double from = ColumnTime(toWorld, x - 1);
    // Past the newest sample there is no value to hold, so the graph ends here. The flat branch
    // below reads sample held + 1 and relies on this exit.
    if (from >= lastTime)
      break;
    const U64 to = ToSampleTime(ColumnTime(toWorld, x));
    double lo = 0;
    double hi = 0;
    bool flat = false;
    if (!scanning) {
      I64 newest = held;
      // Without a held value the range starts inverted, +inf to -inf, so the first sample read
      // sets both ends. If it is still inverted after reading, the column is empty.
      lo = held >= 0 ? graph.GetValue(held) : std::numeric_limits<double>::infinity();
      hi = held >= 0 ? lo : -lo;
      int read = 0;
      for (; read < kSamplesReadPerColumn && newest + 1 < count && graph.GetTime(newest + 1) <= to; ++read) {
        const double v = graph.GetValue(++newest);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      // The scan is needed only if the limit was reached and yet another sample belongs to this
      // column: 32 new samples are finished here, 33 are not. The range read so far is then
      // replaced by the scan's.
      scanning = read == kSamplesReadPerColumn && newest + 1 < count && graph.GetTime(newest + 1) <= to;
      // No sample was added and an older one is held, so the value is constant across this column.
      flat = newest == held && held >= 0;
      held = newest;
      if (!scanning && lo > hi) {
        ++x;  // nothing to show yet
        continue;
      }
    }
    // Once on, scanning stays on for the following columns, including those with few samples,
    // until one holds nothing but the held sample. In the meantime held is out of date and must
    // not be read.
    if (scanning) {
      // The column begins before the data, so there is no held value and the scan starts at sample
      // 0. A lone sample found there is a new one, which is why such a column does not count as
      // flat below.
      const bool before = from < firstTime;
      I64 loAt = -1;
      I64 hiAt = -1;
      const U64 fromTime = before ? graph.GetTime(0) : ToSampleTime(from);
      // The end of one column is the start of the next, so the last index usually fits and saves a
      // search. After a flat run the times differ and FindIndex is called again.
      const I64 i0 = scannedIndex >= 0 && scannedTo == fromTime ? scannedIndex : graph.FindIndex(fromTime);
      const I64 i1 = graph.ScanTo(i0, to, &loAt, &hiAt);
      scannedTo = to;
      scannedIndex = i1;
      if (loAt < 0 || hiAt < 0) {
        ++x;
        continue;
      }
      lo = graph.GetValue(loAt);
      hi = graph.GetValue(hiAt);
      // Both extremes first met at the column's newest sample: only the
      // held one is in the column.
      if (loAt == hiAt && !before && i1 == loAt) {
        // Brings held up to date before going back to reading samples one by one, which continues
        // from it.
        held = loAt;
        flat = true;
        scanning = false;
      }
    }
    if (flat) {
      // The held value stays until the column of the next sample.
      const int next = ColumnAtOrAfter(toPixel, toWorld, double(graph.GetTime(held + 1)));
      const int y = ValueRow(toPixel, lo);
      // At least x, so that the loop moves on even when rounding puts next too early, and at most
      // last. With x 10, next 15 and last 100, one line covers columns 10 ... 14 and the loop
      // resumes at 15.
      const int flatEnd = std::clamp(next - 1, x, last);
      *lines << QLine(x, y, flatEnd, y);
      x = flatEnd + 1;
      continue;
    }
    *lines << QLine(x, ValueRow(toPixel, hi), x, ValueRow(toPixel, lo));
    ++x;
  }
}

QString SampleText(const CGraph& graph, double value, int decimals)
{
  QString text;
  if (graph.valueType == BASE_TYPE_DOUBLE || graph.valueType == BASE_TYPE_FLOAT) {
    // Zero decimals does not mean a whole number here: it selects up to 10 significant digits,
    // without trailing zeros.
    text = decimals != 0 ? QString::number(value, 'f', decimals) : QString::number(value, 'g', 10);
  } else {
    // FormatValue takes a pointer to the raw value, so the double is first turned into an integer,
    // saturated at the 64-bit limits.
    const I64 whole = ToInteger(value);
    text = FormatValue(&whole, graph.valueType, 0, 0, true, false);
  }
  if (!graph.unit.isEmpty())
    text += QLatin1Char(' ') + graph.unit;
  return text;
}

}  // namespace

// Paints into the kept image and returns it. The return value shares its pixels with m_plotImage,
// so a caller that still holds it at the next paint makes QImage copy the pixels before they are
// painted over.
QImage CGraphWidget::RenderPlot()
{
  // Without a canvas the view is still updated, and the null image tells PaintPlot that there is
  // nothing to draw.
  if (m_canvas->width() <= 0 || m_canvas->height() <= 0) {
    UpdateAll();
    return QImage();
  }
  // The image is kept from paint to paint: no new pages for every paint.
  if (m_plotImage.size() != m_canvas->size())
    m_plotImage = QImage(m_canvas->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&m_plotImage);
  PaintPlotTo(&painter);
  // The painter has to let go of the image before it is returned: copying a QImage that is being
  // painted on makes a deep copy.
  painter.end();
  return m_plotImage;
}

void CGraphWidget::PaintPlot()
{
  // Read before rendering, because PaintPlotTo leaves the margin for the next paint in
  // m_view.leftMargin.
  const int margin = m_view.leftMargin;
  const QImage image = RenderPlot();
  if (image.isNull())
    return;
  QPainter painter(m_canvas);
  painter.drawImage(0, 0, image);
  // New value texts need another width: the plot moves at the next paint.
  if (m_view.leftMargin != margin)
    m_canvas->update();
}

void CGraphWidget::PaintPlotTo(QPainter* painter)
{
  // The view is brought up to date first; the rectangles and scales read below come from it.
  UpdateAll();
  const QRect canvas = m_canvas->rect();
  const QRect plot = GetPlotRect();
  painter->fillRect(canvas, GetBaseColor());
  painter->setFont(font());
  painter->setPen(GetTextColor(true));
  painter->setRenderHint(QPainter::Antialiasing, false);

  painter->setPen(GridColor());
  for (I64 y : m_view.valueGridLines)
    painter->drawLine(plot.left(), int(y), plot.right(), int(y));
  // The zero line needs data and an axis that reaches down to zero. With axisMin -50, 0.5 per
  // pixel and plot.bottom() 299 it lies at -100 + 300 = row 200. GridLines counts its rows from
  // the same formula, so the line falls on a grid row.
  if (m_view.axisMin <= kGraphEpsilon && m_view.dataEnd > 0) {
    int y = plot.bottom() + 1;
    if (m_view.axisMin <= 0 && m_view.valuePerPixel > 0)
      y = TruncPixel(m_view.axisMin / m_view.valuePerPixel + plot.bottom() + 1);
    painter->setPen(kZeroLineColor);
    painter->drawLine(plot.left(), y, plot.right(), y);
  }

  // The margin the value texts need moves the plot from the next paint on;
  // this one keeps the plot its transforms were made for.
  const int margin = m_view.leftMargin;
  DrawValueAxis(painter);
  const int nextMargin = m_view.leftMargin;
  m_view.leftMargin = margin;
  DrawTimeAxis(painter);
  if (m_view.drawPoints)
    DrawGraphPoints(painter);
  else
    DrawGraphs(painter);
  // From here on the order is the stacking order: value labels cover cursors and indicators, and
  // the selection lies over them all. The graphs are already below.
  DrawCursors(painter);
  DrawExpandIndicators(painter);
  DrawValueLabels(painter);
  // Just the horizontal extent of the selection counts; it is drawn from the top of the canvas
  // down to the time axis.
  if (!m_selection.isNull())
    DrawSelectionRect(painter, QRectF(m_selection.left(), 0, m_selection.width(), GetTimeAxisRect().top()));
  m_view.leftMargin = nextMargin;
}

bool CGraphWidget::IsCursorActive() const
{
  // Recalc sets both ends to 0 when no visible graph has samples, so equal ends mean no data.
  return m_view.dataEnd != m_view.dataStart && !m_cursorDragging;
}

// The mouse counts as hovering when its time lies within the data and the pointer is over the
// canvas but not over a shown legend. The pointer is asked for at each call, so the answer can
// change between two calls.
bool CGraphWidget::IsHoverActive() const
{
  if (m_view.dataEnd == m_view.dataStart)
    return false;
  if (m_view.mouseTime < m_view.dataStart || m_view.mouseTime > m_view.dataEnd)
    return false;
  const QPoint mouse = m_canvas->mapFromGlobal(QCursor::pos());
  if (!m_canvas->rect().contains(mouse))
    return false;
  return m_legend->isHidden() || !m_legend->geometry().contains(mouse);
}

QString CGraphWidget::GetValueText(double value) const
{
  QString text;
  // From one unit per division upwards, whole numbers tell the grid rows apart; below that,
  // fractions are needed.
  if (m_view.valuePerDiv >= 1) {
    text = FormatWithUnit(ToInteger(value), 2, true, false, UNIT_KIND_METRIC);
  } else {
    // Rounding in the row arithmetic can leave something like 1e-17 on the zero row, which would
    // be printed as such.
    text = QString::number(std::fabs(value) < kGraphEpsilon ? 0.0 : value, 'g', 4);
  }
  if (!m_view.commonUnit.isEmpty())
    text += QLatin1Char(' ') + m_view.commonUnit;
  return text;
}

void CGraphWidget::UpdateValueLabels()
{
  const bool hover = IsHoverActive();
  const double m = m_view.mouseTime;
  const double tp = m_view.timePerPixel;
  for (CGraph& graph : *m_graphs) {
    if (!graph.inUse)
      continue;
    // Cleared before the tests, so a graph that fails one keeps no old text. LayoutValueLabels and
    // DrawValueLabels take an empty list to mean no label.
    graph.labelTexts.clear();
    if (!hover || graph.GetCount() == 0 || !graph.labelShown || !graph.visible)
      continue;
    // The hover test covers the time range of the graphs together; this one graph may begin later
    // or end earlier.
    if (m < double(graph.GetTime(0)) || m > double(graph.GetNewestTime()))
      continue;
    // The window runs from half a pixel before the mouse to one pixel after it: 950 ... 1100 for
    // time 1000 and 100 per pixel. Its start is kept at 0 or above because sample times are
    // unsigned.
    const double value = graph.GetExtremeValue(ToSampleTime(std::max(m - tp / 2, 0.0)), ToSampleTime(m + tp));
    graph.labelTexts << SampleText(graph, value, labelDecimals);
  }
}

void CGraphWidget::LayoutValueLabels()
{
  // A null rectangle means not drawn, so labels of the last layout disappear unless they are
  // placed again below.
  for (CGraph& graph : *m_graphs)
    graph.labelRect = QRect();
  if (!IsHoverActive())
    return;
  // Boxes alternate sides so that neighbouring graphs' labels spread out.
  bool rightSide = true;
  QList<GraphLabelBox> right;
  QList<GraphLabelBox> left;
  for (int i = 0; i < GetGraphCount(); ++i) {
    const CGraph& graph = m_graphs->GetGraph(i);
    if (!graph.inUse || graph.GetCount() == 0 || !graph.labelShown || !graph.visible || graph.labelTexts.isEmpty())
      continue;
    GraphLabelBox box;
    box.graph = i;
    // May change rightSide when the box would leave the plot. The box is then listed under the
    // side it really took, and the next graph starts from the opposite one.
    box.rect = GetValueLabelRect(i, &rightSide);
    (rightSide ? right : left) << box;
    rightSide = !rightSide;
  }
  const QRect plot = GetPlotRect();
  // Each side is arranged by itself, as boxes on different sides do not compete for the same rows.
  // The graph index travels in the box, so the result does not depend on the order of the returned
  // list.
  for (const QList<GraphLabelBox>* side : {&right, &left}) {
    for (const GraphLabelBox& box : ArrangeLabelRects(*side, plot.top(), plot.bottom() - 4, 10))
      m_graphs->GetGraph(box.graph).labelRect = box.rect;
  }
}

QRect CGraphWidget::GetValueLabelRect(int index, bool* rightSide) const
{
  if (index < 0 || index >= GetGraphCount())
    return QRect();
  const CGraph& graph = m_graphs->GetGraph(index);
  const double m = m_view.mouseTime;
  const double tp = m_view.timePerPixel;
  // The same window as in UpdateValueLabels, so the box stands beside the value that its text
  // shows.
  const double value = graph.GetExtremeValue(ToSampleTime(std::max(m - tp / 2, 0.0)), ToSampleTime(m + tp));
  const QPointF mapped = m_toPixel.map(QPointF(m, value));
  const QPoint p(ToPixel(mapped.x()), ToPixel(mapped.y()));
  int longest = 0;
  for (const QString& line : graph.labelTexts)
    longest = std::max(longest, int(line.size()));
  const int w = m_digitWidth * longest;
  const int h = m_lineHeight * int(graph.labelTexts.size());
  // Both boxes measure w + 10 by h + 4. For a point at (100, 50), w 60 and h 16, the right one
  // spans x 112 ... 181 and the left one x 18 ... 87, both at y 56 ... 75.
  const QRect onRight(QPoint(p.x() + 12, p.y() + 6), QPoint(p.x() + w + 21, p.y() + h + 9));
  const QRect onLeft(QPoint(p.x() - w - 22, p.y() + 6), QPoint(p.x() - 13, p.y() + h + 9));
  const QRect plot = GetPlotRect();
  // The side asked for is tested and given up if it does not fit; the other side is then taken
  // without a test of its own. A null rightSide asks for the right and reports nothing back.
  bool right = rightSide ? *rightSide : true;
  if (right && onRight.right() > plot.right())
    right = false;
  else if (!right && onLeft.left() < plot.left())
    right = true;
  if (rightSide)
    *rightSide = right;
  return right ? onRight : onLeft;
}

QRect CGraphWidget::GetIndicatorRect(int index) const
{
  if (index < 0 || index >= GetGraphCount() || !IsHoverActive())
    return QRect();
  const CGraph& graph = m_graphs->GetGraph(index);
  const double m = m_view.mouseTime;
  if (!graph.inUse || !graph.visible || graph.GetCount() == 0)
    return QRect();
  if (m < double(graph.GetTime(0)) || m > double(graph.GetNewestTime()))
    return QRect();
  const double tp = m_view.timePerPixel;
  const double value = graph.GetExtremeValue(ToSampleTime(m - tp / 2), ToSampleTime(m + tp));
  const QPointF mapped = m_toPixel.map(QPointF(m, value));
  QRect box(0, 0, 8, 8);
  box.moveCenter(QPoint(ToPixel(mapped.x()), ToPixel(mapped.y())));
  const QRect canvas = m_canvas->rect();
  // A value above or below the visible range keeps its indicator at the canvas edge. There is no
  // such correction sideways.
  if (box.top() < canvas.top())
    box.moveTop(canvas.top());
  else if (box.bottom() > canvas.bottom())
    box.moveBottom(canvas.bottom());
  return box;
}

void CGraphWidget::DrawValueAxis(QPainter* painter)
{
  const QRect plot = GetPlotRect();
  const QRect strip = GetTimeAxisRect();
  const int fh = m_lineHeight;
  // Besides drawing, this method measures: the margin is built up again from the widest text.
  // PaintPlotTo saves the old value around the call, because the current paint must keep it.
  m_view.leftMargin = 0;
  painter->setPen(GetTextColor(true));
  for (I64 row : m_view.valueGridLines) {
    // The inverse of the pixel mapping: row plot.bottom() + 1 is visibleValueMin. With bottom 299,
    // 2 per pixel and a minimum of 0, row 250 stands for 100.
    const double value = double(plot.bottom() + 1 - row) * m_view.valuePerPixel + m_view.visibleValueMin;
    const QString text = GetValueText(value);
    m_view.leftMargin = std::max(m_view.leftMargin, m_digitWidth * int(text.size()) + 10);
    // The text is centred on its row, but moved so that it is neither cut off at the top nor runs
    // into the time axis.
    int y = std::max(int(row), fh / 2);
    y = std::min(y, strip.top() - fh / 2 - 2);
    painter->drawText(QRect(5, y - fh / 2, m_canvas->width(), fh), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

void CGraphWidget::DrawTimeAxis(QPainter* painter)
{
  const QRect strip = GetTimeAxisRect();
  painter->setPen(AxisColor());
  painter->setBrush(palette().brush(QPalette::Window));
  painter->drawRect(strip);
  painter->setBrush(Qt::NoBrush);
  const double tp = m_view.timePerPixel;
  // Written as a negation so that NaN is turned away as well.
  if (!(tp > 0))
    return;

  const int fh = m_lineHeight;
  // The cursor's column, computed in double: far outside the canvas it
  // would not fit an int, and the ticks are counted from it.
  double x0 = GetCursorX();
  if (m_view.cursorPos < 0)
    x0 = std::floor(m_toPixel.map(QPointF(m_view.cursorTime, 0)).x() + 0.5);
  // TimePerDiv gives 0 for Fit Width. The division is then the time covered by kTimeDivisionDigits
  // digit widths, rounded to a scale step below.
  double div = m_view.timePerDiv;
  if (div == 0)
    div = m_digitWidth * tp * GraphScale::kTimeDivisionDigits;
  U32 subTicks = 0;
  double step = RoundToScaleStep(div, false, &subTicks);
  if (step == 0)
    step = m_view.timePerDiv;
  if (!(step > 0))
    return;
  subTicks = std::max<U32>(subTicks, 2);
  const double p = step / tp;
  const double width = GraphView::VisibleWidth(m_view);
  const double count = std::ceil(width / step);
  // Bounds the tick loop: a NaN count or an absurdly small step draws no ticks instead of blocking
  // the paint.
  if (!(count >= 0) || count > 100000)
    return;
  // Ticks are numbered from the cursor, which is tick 0. A moving cursor starts at the last step
  // at or before the visible start: start 1000, cursor 5000 and step 1500 give -3. A fixed cursor
  // starts with its share of the steps to its left: 50 percent of 11 gives -5.
  double k0 = 0;
  if (m_view.cursorPos < 0)
    k0 = std::floor((m_view.visibleStart - m_view.cursorTime) / step);
  else
    k0 = std::trunc(-(m_view.cursorPos * count) / 100);

  const int tickTop = strip.top();
  const int longTick = int(0.33 * strip.height());
  const int shortTick = int(0.25 * strip.height());
  const int baseline = strip.height() / 3 + (strip.top() + strip.bottom()) / 2;
  const bool hasData = m_view.dataEnd != m_view.dataStart;
  const QColor gridColor = GridColor();
  const QColor axisColor = AxisColor();
  const QFontMetrics metrics = painter->fontMetrics();
  for (double k = k0; k <= k0 + count; ++k) {
    const int column = TruncPixel(k * p + x0);
    // No grid lines run through the margin with the value texts; the ticks on the strip are still
    // drawn there.
    if (column >= m_view.leftMargin) {
      painter->setPen(gridColor);
      painter->drawLine(column, 0, column, int(strip.top() - 0.4 * fh));
    }
    painter->setPen(axisColor);
    for (U32 j = 0; j < subTicks; ++j) {
      // Short ticks are counted from the truncated column of their long tick, so their distances
      // look the same within each division.
      const int x = TruncPixel(j * p / subTicks + column);
      painter->drawLine(x, tickTop, x, tickTop + (j == 0 ? longTick : shortTick));
    }
    const QString text = GetSignedTimeText(I64(k), step, hasData);
    if (!text.isEmpty())
      painter->drawText(QPoint(column - metrics.horizontalAdvance(text) / 2 + 1, baseline), text);
  }
}

void CGraphWidget::DrawGraphs(QPainter* painter)
{
  // Sample-and-hold steps, one line per column from its lowest to its
  // highest value (AddColumnLines).
  const QRect canvas = m_canvas->rect();
  const QRect strip = GetTimeAxisRect();
  const QRect plot = GetPlotRect();
  // If either scale is 0, MakeTransforms leaves identity transforms, which would draw times and
  // values as pixels.
  if (!(m_view.timePerPixel > 0) || !(m_view.valuePerPixel > 0))
    return;
  painter->save();
  // Keeps steep lines off the time axis. The restore at the end matters, since cursors and labels
  // are drawn with the same painter and must not be clipped.
  painter->setClipRect(QRect(canvas.left(), canvas.top(), canvas.width(), strip.top() - canvas.top()));
  const int xBegin = plot.left();
  const int xEnd = plot.left() + plot.width();
  QVector<QLine> lines;
  for (int gi = 0; gi < GetGraphCount(); ++gi) {
    const CGraph& graph = m_graphs->GetGraph(gi);
    const I64 count = graph.GetCount();
    if (!graph.visible || !graph.inUse || count == 0)
      continue;
    lines.clear();
    const double firstTime = double(graph.GetTime(0));
    if (count == 1) {
      const int y = ValueRow(m_toPixel, graph.GetValue(0));
      const int x1 = ToPixel(m_toPixel.map(QPointF(firstTime, 0)).x());
      // A lone sample has no successor to draw a step to, so it gets a line of 100000
      // microseconds, which is 100 pixels at 1000 per pixel.
      const int x2 = ToPixel(m_toPixel.map(QPointF(firstTime + 100000, 0)).x());
      lines << QLine(x1, y, x2, y);
    } else {
      AddColumnLines(graph, m_toPixel, m_toWorld, xBegin, xEnd, &lines);
    }
    if (!lines.isEmpty()) {
      painter->setPen(QPen(GetGraphColor(gi), 1));
      painter->drawLines(lines);
    }
  }
  painter->restore();
}

void CGraphWidget::DrawGraphPoints(QPainter* painter)
{
  if (!snapTime)
    return;
  const double tp = m_view.timePerPixel;
  if (!(tp > 0) || !(m_view.valuePerPixel > 0))
    return;
  const QRect plot = GetPlotRect();
  const int freq = GetSampleFreq();
  // Distance between samples in pixels: 1000 samples per second at 10 microseconds per pixel are
  // 100 pixels apart and get points of width 3. An unknown rate counts as 0 and gives the smallest
  // points.
  const double spacing = freq > 0 ? (1000000.0 / freq) / tp : 0;
  const int width = spacing < 5 ? 2 : spacing < 200 ? 3 : 5;
  const double start = std::max(ColumnTime(m_toWorld, plot.left()), m_view.dataStart);
  const double end = std::min(ColumnTime(m_toWorld, plot.left() + plot.width()), m_view.dataEnd);
  // One step per pixel, but not less than one microsecond: finer steps would snap to the same
  // sample times again.
  const double stride = std::max(tp, 1.0);
  painter->save();
  painter->setClipRect(plot.adjusted(0, -1, 0, 1));
  QVector<QPoint> points;
  for (int gi = 0; gi < GetGraphCount(); ++gi) {
    const CGraph& graph = m_graphs->GetGraph(gi);
    if (!graph.visible || !graph.inUse || graph.GetCount() == 0)
      continue;
    points.clear();
    U64 previous = 0;
    const double steps = std::ceil((end - start) / stride);
    for (double k = 0; k < steps; ++k) {
      // Computed from k instead of adding up strides, so rounding errors do not accumulate over a
      // wide plot.
      const double t = start + k * stride;
      const U64 s = snapTime(ToSampleTime(t));
      if (s == previous)
        continue;
      const double x = m_toPixel.map(QPointF(double(s), 0)).x();
      // Two pixels or more after the previous sample time, a sample can be seen by itself and gets
      // one point. Closer together, the lowest and highest value since the previous time stand for
      // the samples in between, so peaks are not lost.
      if (double(s) - double(previous) >= 2 * tp) {
        points << QPoint(ToPixel(x), ValueRow(m_toPixel, graph.GetValueAt(s)));
      } else {
        I64 lo = -1;
        I64 hi = -1;
        graph.GetMinMaxIndex(previous, s, &lo, &hi);
        if (lo >= 0 && hi >= 0) {
          points << QPoint(ToPixel(x), ValueRow(m_toPixel, graph.GetValue(lo)));
          points << QPoint(ToPixel(x), ValueRow(m_toPixel, graph.GetValue(hi)));
        }
      }
      previous = s;
    }
    if (!points.isEmpty()) {
      painter->setPen(QPen(GetGraphColor(gi), width));
      painter->drawPoints(points);
    }
  }
  painter->restore();
}

void CGraphWidget::DrawCursors(QPainter* painter)
{
  QList<QRect> drawn;
  const QRect strip = GetTimeAxisRect();
  const int cursorX = GetCursorX();
  const bool cursor = IsCursorActive();
  const U32 fill = ShadeColor(GetBaseColor(), 5).rgba();
  // The legend's area with 6 pixels around it, handed to the time labels to keep clear of. It is
  // null when the legend is hidden or, having no graphs, has no height.
  const QRect avoid = m_legend->isHidden() || m_legend->height() == 0
                        ? QRect()
                        : m_legend->geometry().adjusted(-6, -6, 6, 6);
  if (cursor)
    DrawCursorMarker(painter, QPoint(cursorX, strip.top()), kCursorColor);
  if (IsHoverActive()) {
    const U32 mouseColor = QApplication::palette().color(QPalette::Dark).rgba();
    const int mouseX = ToPixel(m_toPixel.map(QPointF(m_view.mouseTime, 0)).x());
    DrawCursorMarker(painter, QPoint(mouseX, strip.top()), mouseColor);
    // The mouse's label goes first and both calls share the drawn list, so the call for the cursor
    // can take the first label's place into account.
    DrawTimeLabel(painter, 1, m_view.cursorTime, m_view.mouseTime, mouseX, mouseColor, fill, avoid, &drawn);
  }
  if (cursor)
    DrawTimeLabel(painter, 0, m_view.cursorTime, m_view.mouseTime, cursorX, kCursorColor, fill, avoid, &drawn);
}

void CGraphWidget::DrawExpandIndicators(QPainter* painter)
{
  if (!IsHoverActive())
    return;
  for (int i = 0; i < GetGraphCount(); ++i) {
    const CGraph& graph = m_graphs->GetGraph(i);
    if (!graph.inUse || graph.GetCount() == 0)
      continue;
    const QRect box = GetIndicatorRect(i);
    // An indicator is drawn whether or not the graph's label is shown, and displays that state;
    // GetIndicatorRect returns null for hidden graphs and for times outside a graph's samples.
    if (!box.isNull())
      DrawExpandIndicator(box, painter, graph.labelShown);
  }
}

void CGraphWidget::DrawValueLabels(QPainter* painter)
{
  if (!IsHoverActive())
    return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < GetGraphCount(); ++i) {
    const CGraph& graph = m_graphs->GetGraph(i);
    if (!graph.inUse || !graph.labelShown || !graph.visible || graph.GetCount() == 0)
      continue;
    // Text and rectangle are set by two separate steps, UpdateValueLabels and LayoutValueLabels,
    // and a label needs both.
    if (graph.labelTexts.isEmpty() || graph.labelRect.isNull())
      continue;
    painter->setPen(GetGraphColor(i).darker(120));
    painter->setBrush(GetBaseColor());
    painter->drawRoundedRect(graph.labelRect, 3, 3);
    painter->setPen(GetTextColor(true));
    painter->drawText(graph.labelRect, Qt::AlignCenter, graph.labelTexts.join(QLatin1Char('\n')));
  }
  painter->restore();
}
