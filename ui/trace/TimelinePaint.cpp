// Painting of the timeline canvas: context bands, the time axis with its
// grid, the blocks (fill, instruction marks, outline, label), the cursor
// lines with their label boxes and the selection band. At most one block per
// pixel column and level is drawn, so the cost follows the canvas width and
// the visible depth, not the size of the trace.

#include "ui/trace/TimelineWindow.h"

#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Drawing.h"
#include "core/ui/Fonts.h"
#include "ui/graphs/CursorMarker.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinLabelWidth = 8;       // pixels a block needs for its name
constexpr int kMarkSpacing = 10;        // pixels per instruction below which marks stop
// The limit counts steps in each direction, so one block gets at most 2000 marks however far it
// extends.
constexpr int kMarkSteps = 1000;        // marks from each side of a block
constexpr int kMaxDivisions = 1000;
constexpr int kMaxBandPlotWidth = 100000;
constexpr int kLabelOffset = 12;        // label box from its cursor column
constexpr int kLabelTop = 6;
constexpr U32 kSampleCursorColour = 0xFF008080;
constexpr U32 kReferenceColour = 0xFF003070;
const QColor kOutlineColour(40, 40, 40);
const QColor kFlaggedFill(255, 215, 121);
const QColor kReferenceFill(253, 253, 255);
const QColor kBandEven(242, 248, 255);
const QColor kBandOdd(246, 255, 255);

// The values are bit positions in the tooltip preference: a preference of 6 (binary 110) shows the
// hover and reference boxes but not the sample one. Renumbering them would change what a stored
// preference means.
enum LabelKind { kLabelSample = 0, kLabelHover = 1, kLabelReference = 2 };

bool IsFlaggedFunction(const TimelineBlock& b)
{
  if (!b.HasFunction())
    return false;
  const TIMELINE_FUNCTION* f = TimelineStore_GetFunction(b.function);
  return f && f->enteredAtStart;
}

// "No block" (the cleared selection or cursor block) has no function and no length.
bool IsRealBlock(const TimelineBlock& b)
{
  return b.HasFunction() || b.begin != b.end;
}

QString TimeFormatTitle(int format)
{
  if (format == 1)
    return QStringLiteral("Instruction");
  if (format == 2)
    return QStringLiteral("Cycle");
  return QStringLiteral("Time");
}

// A marker that cannot be fetched counts as position 0, which the callers turn into the last
// instruction.
I64 ReferenceAt(I64 position)
{
  const auto* r = static_cast<const I64*>(ChunkArray_GetItem(&g_TraceStore.markers, position));
  return r ? *r : 0;
}

// Far-off columns are limited so that they stay integers.
int ColumnOf(const TimelineView& view, double x)
{
  return int(std::clamp(std::floor(view.ToPixel(QPointF(x, 0)).x()), -1e9, 1e9));
}

// A block's pixel rectangle cut a little outside the canvas: what lies
// further out, rounded corners included, is never seen, and painting huge
// coordinates is slow.
QRectF CutToCanvas(const QRectF& r, const QRect& canvas)
{
  // The margin has to exceed the corner radius of height / 3, so that the corners made by the cut
  // stay out of sight. A block 18 pixels high is cut 20 pixels outside the canvas, and its radius
  // is 6.
  const double margin = r.height() + 2;
  return r.intersected(QRectF(canvas).adjusted(-margin, -margin, margin, margin));
}

}  // namespace

// ---- Metrics ----

int CTimelineWindow::PaintFontHeight() const
{
  // A cached height of zero means there is none yet; the canvas font is then measured, or the
  // default font while there is no canvas.
  if (m_fontHeight)
    return int(m_fontHeight);
  return QFontMetrics(m_form.canvas ? m_form.canvas->font() : QFont()).height();
}

int CTimelineWindow::PaintDigitWidth() const
{
  if (m_digitWidth)
    return int(m_digitWidth);
  return QFontMetrics(m_form.canvas ? m_form.canvas->font() : QFont()).horizontalAdvance(QLatin1Char('0'));
}

// The height is fractional, for example 28.8 pixels for a font height of 16. With time stamps off
// one pixel remains, so the row layout and the clipping in OnPaint work the same way with or
// without an axis.
double CTimelineWindow::AxisHeight() const
{
  if (GetPrefValue(PREF_TIMESTAMP_FORMAT) == 0)
    return 1;
  return 1.8 * PaintFontHeight();
}

// First pixel row of the axis. For a canvas 400 rows high and an axis of 28.8 this is floor(371.2)
// = 371.
int CTimelineWindow::AxisTop(const QRect& canvas) const
{
  const int height = canvas.bottom() - canvas.top() + 1;
  return int(std::floor(height - AxisHeight()));
}

// ---- Paint pass ----

bool CTimelineWindow::OnPaint(QWidget* widget)
{
  if (!widget || widget != m_form.canvas)
    return false;
  const QRect canvas = m_form.canvas->rect();
  // While the menu is open the hover position stays frozen at the place where it was opened, even
  // if the pointer moves on.
  if (!m_menuOpen) {
    // The inner max keeps the upper limit from falling below the lower one on a very narrow
    // canvas, which std::clamp does not allow. With left 0 and right 5 the limits would otherwise
    // be 5 and 0.
    const int column = std::clamp(m_pointer.x(), canvas.left() + 5, std::max(canvas.left() + 5, canvas.right() - 5));
    m_hoverX = m_view.ToData(QPointF(column, 0)).x();
  }
  // DrawBlockOutline refills this list during the pass, so its entries describe what this paint
  // put on the canvas.
  m_drawnBlocks.clear();

  QPainter p(m_form.canvas);
  p.fillRect(canvas, GetBaseColor());

  std::vector<VisibleBlock> blocks;
  CollectVisibleBlocks(p.window().right(), &blocks);
  if (TimelineBlocks::ContextCount() >= 2)
    DrawContextBands(p);
  DrawTimeAxis(p);

  std::vector<TimelineBlock> order;
  order.reserve(blocks.size() + 2);
  for (const VisibleBlock& v : blocks) {
    TimelineBlock b;
    if (TimelineBlocks::Get(v.level, v.index, &b))
      order.push_back(b);
  }
  // The selected and the cursor block go on top of the others.
  if (IsRealBlock(m_selected))
    order.push_back(m_selected);
  // CollectVisibleBlocks leaves both of these blocks out of its result, so without these two steps
  // they would not be painted at all. They are added even when they lie outside the view.
  if (IsRealBlock(m_cursorBlock))
    order.push_back(m_cursorBlock);

  // Fills, marks and outlines run as separate passes over the same order. Painting each block
  // completely in turn would let the fill of a later block cover the outline and name of an
  // earlier neighbour.
  for (const TimelineBlock& b : order)
    DrawBlockFill(p, b);
  for (const TimelineBlock& b : order)
    DrawInstructionMarks(p, b);
  const int axisRows = int(AxisHeight());
  // Outlines and names are kept out of the axis area, which has already been painted. The clip is
  // widened again afterwards because the cursor markers need the whole canvas.
  p.setClipRect(QRect(QPoint(canvas.left(), canvas.top()), QPoint(canvas.right(), canvas.bottom() - axisRows)));
  for (const TimelineBlock& b : order)
    DrawBlockOutline(p, b);
  p.setClipRect(canvas);

  DrawCursors(p);
  // A band dragged leftwards or upwards has a negative size, and isEmpty would reject it without
  // normalizing.
  const QRect band = m_band.normalized();
  if (!band.isEmpty())
    DrawSelectionRect(&p, band);
  return true;
}

// ---- Visible blocks ----

void CTimelineWindow::CollectVisibleBlocks(int rightEdge, std::vector<VisibleBlock>* out) const
{
  out->clear();
  const QRect canvas = m_form.canvas ? m_form.canvas->rect() : m_view.canvas;
  const QRectF& extent = m_view.extent;
  // Besides avoiding a division by zero further down, this guarantees left < right for the
  // std::clamp on the extent in visibleTime.
  if (m_view.xScale <= 0 || extent.width() <= 0)
    return;
  const I64 n = I64(m_fed);
  // Times are limited to one step outside the trace, -1 to n + 1, before the conversion to an
  // integer. Columns beyond either end can thus still be told apart from the first and last
  // instruction.
  const auto timeAtColumn = [&](double column) {
    const double t = std::trunc(XToTime(m_view.ToData(QPointF(column, 0)).x()));
    return t < -1 ? I64(-1) : t > double(n) + 1 ? n + 1 : I64(t);
  };
  const auto visibleTime = [&](int column) {
    const double x = std::clamp(m_view.ToData(QPointF(column, 0)).x(), extent.left(), extent.right());
    return std::clamp<I64>(I64(std::trunc(XToTime(x))), 0, n);
  };
  const I64 tLeft = visibleTime(canvas.left());
  const I64 tRight = visibleTime(canvas.right());
  // One instruction's width beyond the right edge (limited for extreme zooms).
  const int firstColumn = rightEdge + int(std::min(std::floor(1 / m_view.xScale), 10000.0));

  const U32 levels = TimelineBlocks::LevelsInUse();
  // Each level is walked from right to left, one time range per column. A block that is found
  // moves the walk straight to its left edge, so wide blocks cost a single lookup and crowded
  // columns yield one block each.
  for (U32 level = 0; level < levels && level < kTimelineLevels; ++level) {
    I64 firstVisible = -1;
    I64 lastVisible = -1;
    // This leaves the loop over all levels, not just this one: a level with nothing in the visible
    // range is taken to mean that the deeper levels have nothing there either.
    if (TimelineBlocks::Count(level) == 0 ||
        !TimelineBlocks::FindRange(level, U64(tLeft), U64(tRight), &firstVisible, &lastVisible))
      break;
    I64 lastRecorded = -1;
    // Each column asks for [t, t of the column before], t falling strictly.
    bool started = false;
    I64 previous = 0;
    for (int column = firstColumn; column >= 0; --column) {
      I64 t = timeAtColumn(column);
      // When zoomed in, several neighbouring columns map to the same time. If previous is 50 and
      // this column also gives 50, t becomes 49 and the column asks for [49, 50] instead of
      // repeating the old range.
      if (started && t >= previous)
        t = previous - 1;
      // Only the visible time range is asked for.
      if (!started && t > tRight)
        continue;
      const I64 to = started ? previous : tRight;
      const I64 from = std::max(t, tLeft);
      started = true;
      previous = t;
      // The times only fall from here on, so no further column can reach the visible range.
      if (to < tLeft)
        break;
      if (from > to)
        continue;
      I64 found = -1;
      I64 last = -1;
      if (!TimelineBlocks::FindRange(level, U64(from), U64(to), &found, &last))
        continue;
      if (found > lastVisible)
        break;
      if (found == lastRecorded)
        continue;
      // Remembered before the block is fetched or compared, so a block that is left out below is
      // not looked up again by the following columns.
      lastRecorded = found;
      TimelineBlock b;
      if (!TimelineBlocks::Get(level, U32(found), &b))
        continue;
      // The selected and the cursor block are drawn on top anyway.
      if (b != m_selected && b != m_cursorBlock)
        out->push_back({U8(level), U32(found)});
      const int left = ColumnOf(m_view, TimeToX(double(b.begin)));
      // If the walk is at column 300 and the block begins at column 40, it resumes at column 39. A
      // block that begins left of the canvas gives a negative column, which ends the level.
      if (left < column) {
        // The columns up to the block's left edge show the block; the walk
        // goes on just before its begin.
        column = left;
        // The smaller value is needed because the left column can cover times before or after the
        // begin. Limiting it to begin - 1 keeps the next range from finding the same block again.
        previous = std::min(timeAtColumn(column), I64(b.begin) - 1);
      }
    }
  }
}

// ---- Block colours and rectangles ----

QColor CTimelineWindow::GetBlockFillColor(const TimelineBlock& b) const
{
  // The order sets the precedence: a block that is both selected and the cursor block shows the
  // selection colour while the window has focus, and the backtrace colour only without it.
  // GetBlockTextColor must test in the same order, or text and fill would not match.
  if (b == m_selected && HasFocus())
    return GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  if (b == m_cursorBlock && IsBacktraceSelected())
    return GetPrefColor(COLOR_PC_BACKTRACE);
  return IsFlaggedFunction(b) ? kFlaggedFill : GetShadedBaseColor(2);
}

QColor CTimelineWindow::GetBlockTextColor(const TimelineBlock& b) const
{
  if (b == m_selected && HasFocus())
    return GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  if (b == m_cursorBlock && IsBacktraceSelected())
    return Qt::black;
  return IsFlaggedFunction(b) ? QColor(Qt::black) : GetTextColor(true);
}

// The rectangle is in data coordinates, with x on the time scale and a height of one row. Callers
// map it to pixels through the view. The layout preference decides which row a level occupies, so
// the level must not be used as a row directly.
QRectF CTimelineWindow::BlockDataRect(const TimelineBlock& b) const
{
  const int levels = int(TimelineBlocks::LevelsInUse());
  const int row = TimelineView::RowToLevel(int(b.level), levels, int(GetPrefValue(PREF_CALLSTACK_LAYOUT)));
  const double x0 = TimeToX(double(b.begin));
  const double x1 = TimeToX(double(b.end));
  return QRectF(x0, m_view.RowY(row, AxisHeight()), x1 - x0, 1.0);
}

// ---- Blocks ----

void CTimelineWindow::DrawBlockFill(QPainter& p, const TimelineBlock& b)
{
  const QRectF r = CutToCanvas(m_view.forward.mapRect(BlockDataRect(b)), m_form.canvas->rect());
  p.setPen(Qt::NoPen);
  p.setBrush(GetBlockFillColor(b));
  if (IsFlaggedFunction(b))
    p.drawRoundedRect(r, r.height() / 3, r.height() / 3);
  else
    p.drawRect(r);
}

// Draws short ticks at the instruction boundaries inside a block, walking inwards from both
// visible ends. In a short block the two walks meet and repaint the same columns; in a very long
// one the step limit leaves the middle without ticks.
void CTimelineWindow::DrawInstructionMarks(QPainter& p, const TimelineBlock& b)
{
  const QRect canvas = m_form.canvas->rect();
  if (m_view.xScale <= 0 || canvas.isNull())
    return;
  const QRectF data = BlockDataRect(b);
  // Cutting to the canvas makes the walks start at the visible edges. Otherwise a block that
  // begins far to the left would use up its steps before reaching the canvas.
  const QRectF r = m_view.forward.mapRect(data).intersected(QRectF(canvas));
  if (r.width() <= 0 || r.height() <= 0)
    return;
  p.setPen(GetBlockFillColor(b).darker(120));
  const double top = r.top() + 1;
  // The ticks fill the top 30 percent of the block: for a height of 20 pixels they start one pixel
  // down and are 5.7 pixels long.
  const double bottom = top + (r.bottom() - top) * 0.3;
  const I64 n = I64(m_fed);
  const auto startAt = [&](double column) {
    // Adding 0.5 before truncating picks the nearest instruction, so 12.7 starts at 13 and 12.3 at
    // 12.
    const double t = std::trunc(XToTime(m_view.ToData(QPointF(column, 0)).x()) + 0.5);
    return std::clamp<I64>(t < 0 ? 0 : I64(t), 0, n);
  };
  const auto markAt = [&](double x) {
    // A tick within half a unit of the block's own edge is left out, since the outline runs there.
    if (x - data.left() <= 0.5 || data.right() - x <= 0.5)
      return;
    const double column = std::floor(m_view.ToPixel(QPointF(x, 0)).x());
    p.drawLine(QPointF(column, top), QPointF(column, bottom));
  };
  for (int direction : {1, -1}) {
    I64 t = startAt(direction > 0 ? r.left() : r.right());
    for (int step = 0; step < kMarkSteps && t >= 0; ++step, t += direction) {
      const double x = TimeToX(double(t));
      const double next = TimeToX(double(t + direction));
      // The distance is converted to pixels by dividing by xScale. A step of 2 units at a scale of
      // 0.25 is 8 pixels, less than 10, and ends this direction.
      if (std::fabs(next - x) / m_view.xScale < kMarkSpacing)
        break;
      if (direction > 0 ? x > data.right() : x < data.left())
        break;
      markAt(x);
    }
  }
}

void CTimelineWindow::DrawBlockOutline(QPainter& p, const TimelineBlock& b)
{
  const QRectF data = BlockDataRect(b);
  const QRectF r = CutToCanvas(m_view.forward.mapRect(data), m_form.canvas->rect());
  const bool flagged = IsFlaggedFunction(b);
  p.setPen(b == m_selected ? kOutlineColour.lighter(110) : kOutlineColour);
  p.setBrush(Qt::NoBrush);
  if (flagged)
    p.drawRoundedRect(r, r.height() / 3, r.height() / 3);
  else
    p.drawRect(r);

  // Entries are appended in paint order, so where blocks overlap the later entry is the one on
  // top. The rectangle covers just the part inside the canvas, and the label stays empty when the
  // block is too narrow for a name.
  DrawnBlock drawn{b, r.intersected(QRectF(m_form.canvas->rect())).toRect(), QString()};
  // The name is placed within the visible part of the block, so it stays readable when most of a
  // long block is scrolled out of view.
  const QRect label = m_view.forward.mapRect(data.intersected(m_view.canvasData)).toRect();
  if (label.width() >= kMinLabelWidth) {
    const QFont font = p.font();
    if (flagged) {
      QFont italic = font;
      italic.setItalic(true);
      p.setFont(italic);
    }
    p.setPen(GetBlockTextColor(b));
    // The width is estimated as digit width times length rather than measured. With 7 pixels per
    // digit, a name of 20 characters counts as 140 and is aligned right in a block 100 pixels
    // wide.
    drawn.label = GetBlockName(b);
    // Too long a name keeps its end visible.
    const bool tooLong = PaintDigitWidth() * drawn.label.size() > label.width();
    p.drawText(label, tooLong ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter, drawn.label);
    p.setFont(font);
  }
  m_drawnBlocks.append(drawn);
}

// ---- Context bands ----

void CTimelineWindow::DrawContextBands(QPainter& p)
{
  const QRect plot = m_view.plot;
  // The loop below looks up a context for every column, so an extremely wide plot gets no bands.
  if (plot.width() > kMaxBandPlotWidth || !TimelineBlocks::HasKnownContexts())
    return;
  p.setPen(Qt::NoPen);
  I64 previous = -2;
  for (int column = plot.left(); column <= plot.right() - 1; ++column) {
    const double t = std::trunc(XToTime(m_view.ToData(QPointF(column, 0)).x()));
    const TimelineBlocks::Context c = TimelineBlocks::ContextAt(t < 0 ? 0 : U64(t));
    // Neighbouring columns mostly fall into the same context; its band is painted once, at the
    // first column that meets it.
    if (c.index == previous)
      continue;
    previous = c.index;
    if (c.index < 0)
      continue;
    // The effective format: with time stamps off the view counts instructions.
    if (InstCountToTimescale(double(c.end - c.begin), m_view.timeFormat) < m_view.xScale)
      continue;
    const double x0 = TimeToX(double(c.begin));
    const double x1 = TimeToX(double(c.end));
    const QRectF band(x0, m_view.visible.y(), x1 - x0, m_view.visible.height());
    p.setBrush(!c.hasFunction ? QColor(Qt::white) : c.index % 2 == 0 ? kBandEven : kBandOdd);
    p.drawRect(m_view.forward.mapRect(band));
  }
}

// ---- Time axis ----

void CTimelineWindow::DrawTimeAxis(QPainter& p)
{
  if (GetPrefValue(PREF_TIMESTAMP_FORMAT) == 0)
    return;
  const QRect canvas = m_form.canvas->rect();
  const double a = AxisHeight();
  const int width = canvas.right() - canvas.left();
  const int top = AxisTop(canvas);
  // The frame is one pixel wider than the canvas on both sides, which hides its vertical edges. On
  // a canvas of 800 columns they fall on columns -1 and 800.
  const QRect axis(-1, top, width + 2, int(a));
  const QColor markColour = ShadeColor(GetTextColor(true), 110);
  p.setPen(markColour);
  p.setBrush(m_form.canvas->palette().window());
  p.drawRect(axis);
  if (m_view.xScale == 0)
    return;

  const double division = m_view.division;
  const double pixels = division / m_view.xScale;
  const double cursorX = GetCursorX();
  const double origin = m_view.CursorColumn(cursorX);
  int n = 0;
  int first = 0;
  if (division != 0) {
    n = int(std::clamp(std::ceil(m_view.visible.width() / division), 0.0, double(kMaxDivisions)));
    // Divisions are numbered from the sample cursor, which is division 0. A mode of 0 or more is
    // the percentage of divisions left of it: mode 50 with n = 11 gives -5. Otherwise the left
    // edge decides: an edge at 100, a cursor at 350 and a division of 100 give floor(-2.5) = -3.
    first = m_cursorMode >= 0 ? -(m_cursorMode * n) / 100
                              : int(std::floor((m_view.visible.x() - cursorX) / division));
  }
  // Each column is computed from its number instead of adding up rounded steps, so rounding errors
  // do not grow across the canvas. A fractional i gives the subdivisions.
  const auto columnOf = [&](double i) { return int(std::floor(i * pixels + origin)); };

  p.setPen(ShadeColor(GetBaseColor(), 30));
  const int gridBottom = int(top - 0.4 * PaintFontHeight());
  for (int i = first; i <= first + n; ++i) {
    // Division 0 is the cursor's own column, which gets no grid line, main tick or number.
    if (i != 0)
      p.drawLine(columnOf(i), 0, columnOf(i), gridBottom);
  }

  p.setPen(markColour);
  const int subDivisions = std::max(m_view.subDivisions, 1);
  for (int i = first; i <= first + n; ++i) {
    for (int j = 0; j < subDivisions; ++j) {
      if (i == 0 && j == 0)
        continue;
      const int column = columnOf(double(j) / subDivisions + i);
      p.drawLine(column, top, column, int(top + a * (j == 0 ? 0.33 : 0.25)));
    }
  }

  const int format = m_view.timeFormat;
  const int baseline = (top + axis.bottom()) / 2 + int(a) / 3;
  const QFontMetrics metrics = p.fontMetrics();
  for (int i = first; i <= first + n; ++i) {
    if (i == 0)
      continue;
    // The number is formatted without its sign, which is put in front afterwards. For i = -3 and a
    // division of 100 the value is 300 and the text starts with a minus.
    const I64 value = I64(std::fabs(double(i)) * division);
    const QString number = format == 3 ? FormatDuration(value, -1)
                                       : FormatWithUnit(value, -1, true, false, UNIT_KIND_METRIC);
    const QString text = (i < 0 ? QStringLiteral("-") : QStringLiteral("+")) + number;
    p.drawText(columnOf(i) - metrics.horizontalAdvance(text) / 2, baseline, text);
  }
}

// ---- Cursors and label boxes ----

QString CTimelineWindow::FormatLabelValue(double value, bool grouped) const
{
  if (m_view.timeFormat == 3)
    return FormatTime(U64(std::max(0.0, std::trunc(value))), true, true, grouped);
  return FormatDecimalI64(I64(std::trunc(value)), grouped);
}

QString CTimelineWindow::FormatLabelDistance(double value) const
{
  // Truncating before the sign is chosen makes -0.4 read as +0. The absolute value is passed on
  // because FormatLabelValue would turn a negative time into zero.
  const double truncated = std::trunc(value);
  const QString sign = truncated >= 0 ? QStringLiteral("+") : QString(QChar(0x2212));
  return sign + FormatLabelValue(std::fabs(truncated), true);
}

// Fills the two columns of a label box. A reference box has just its own position, the sample box
// adds the distance to each reference, and the hover box also has the distance to the sample
// cursor.
void CTimelineWindow::CursorLabelTexts(int kind, const QString& title, double x, QStringList* names,
                                       QStringList* values) const
{
  names->clear();
  values->clear();
  const double instruction = InstCountToTimescale(1, m_view.timeFormat);
  // Less than one instruction from the end of the extent, the box says just PC. The names stay
  // empty, and DrawLabelBox has to cope with a value that has no name.
  if (std::fabs(x - m_view.extent.right()) < instruction) {
    values->append(QStringLiteral("PC"));
    return;
  }
  values->append(FormatLabelValue(x, kind != kLabelReference));
  names->append(title);
  if (kind == kLabelReference)
    return;
  if (kind == kLabelHover) {
    values->append(FormatLabelDistance(GetCursorX() - x));
    names->append(QStringLiteral("Cursor"));
  }
  const I64 count = g_TraceStore.markers.Count;
  for (I64 k = 0; k < count; ++k) {
    // Markers count back from the newest instruction, and the half puts the line in the middle of
    // one: with 1000 fed, marker 0 lies at 999.5 and marker 10 at 989.5. This must agree with
    // referenceX in DrawCursors, or the distances would not match the lines drawn.
    const double rx = TimeToX(double(m_fed) - double(ReferenceAt(k)) - 1 + 0.5);
    values->append(FormatLabelDistance(rx - x));
    names->append(QStringLiteral("REF-") + QString::number(k));
  }
}

// All lines are drawn before any box, so no cursor line crosses a label. Among the lines, the
// hover line comes last and covers the others where they share a column.
void CTimelineWindow::DrawCursors(QPainter& p)
{
  m_labelBoxes.clear();
  const QRect canvas = m_form.canvas->rect();
  const int top = AxisTop(canvas);
  const I64 n = I64(m_fed);
  const I64 references = g_TraceStore.markers.Count;
  const auto referenceX = [&](I64 k) { return TimeToX(std::floor(double(n - ReferenceAt(k) - 1)) + 0.5); };

  for (I64 k = 0; k < references; ++k)
    DrawCursorMarker(&p, QPoint(ColumnOf(m_view, referenceX(k)), top), kReferenceColour);
  const double cursorX = GetCursorX();
  const int cursorColumn = m_view.CursorColumn(cursorX);
  if (!m_cursorDrag)
    DrawCursorMarker(&p, QPoint(cursorColumn, top), kSampleCursorColour);
  const QColor dark = m_form.canvas->palette().color(QPalette::Dark);
  const QRectF& extent = m_view.extent;
  const bool hover = canvas.contains(m_pointer) && m_hoverX >= extent.left() && m_hoverX <= extent.right();
  const int hoverColumn = ColumnOf(m_view, m_hoverX);
  if (hover)
    DrawCursorMarker(&p, QPoint(hoverColumn, top), dark.rgba());

  const I64 tips = GetPrefValue(PREF_TIMELINE_TOOLTIPS);
  const QString title = TimeFormatTitle(m_view.timeFormat);
  QStringList names;
  QStringList values;
  const auto label = [&](int kind, const QString& boxTitle, double x, int column, const QColor& border,
                         const QColor& fill) {
    if (!(tips & (I64(1) << kind)))
      return;
    CursorLabelTexts(kind, boxTitle, x, &names, &values);
    const QRect box = DrawLabelBox(p, QPoint(column + kLabelOffset, kLabelTop), column, names, values, border, fill);
    // An empty rectangle means the box was dropped. The boxes kept here are what DrawLabelBox
    // checks the next one against, so the list must be cleared at the start of each paint.
    if (!box.isEmpty())
      m_labelBoxes.append({box, boxTitle});
  };
  // Drawn in order of precedence: a later box that would overlap is dropped.
  if (hover && m_hoverX < extent.right())
    label(kLabelHover, title, m_hoverX, hoverColumn, dark, GetBaseColor());
  if (!m_cursorDrag)
    label(kLabelSample, title, cursorX, cursorColumn, QColor::fromRgba(kSampleCursorColour),
          ShadeColor(GetBaseColor(), 5));
  for (I64 k = 0; k < references; ++k) {
    const double x = referenceX(k);
    label(kLabelReference, QStringLiteral("REF-") + QString::number(k), x, ColumnOf(m_view, x),
          QColor::fromRgba(kReferenceColour), kReferenceFill);
  }
}

QRect CTimelineWindow::DrawLabelBox(QPainter& p, const QPoint& at, int cursorColumn, const QStringList& names,
                                    const QStringList& values, QColor border, QColor fill)
{
  QFont font = GetFont(FONT_APP);
  // A font sized in pixels reports a point size of -1, so its pixel size is enlarged instead.
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() + 1);
  else
    font.setPixelSize(font.pixelSize() + 1);
  p.setFont(font);
  const QFontMetrics metrics = p.fontMetrics();
  const int rowHeight = metrics.height();
  const auto widest = [&](const QStringList& texts) {
    int w = 0;
    for (const QString& t : texts)
      w = std::max(w, metrics.horizontalAdvance(t));
    return w;
  };
  const int valueWidth = widest(values);
  // The 12 extra pixels are the margins of 6 on each side; with names, another 12 separate the two
  // columns. Names 40 wide and values 60 wide give a box of 124.
  const int width = names.isEmpty() ? valueWidth + 12 : widest(names) + valueWidth + 24;
  QRect box(at, QSize(width, int(values.size()) * rowHeight + 6));
  // A box that would pass the right edge moves to the other side of its cursor line, at about the
  // same distance. This happens before the overlap test, which needs the final position.
  if (box.right() > p.window().right())
    box.moveRight(cursorColumn - 13);
  for (const LabelBox& drawn : m_labelBoxes) {
    if (box.intersects(drawn.rect))
      return {};
  }
  p.setPen(border);
  p.setBrush(fill);
  p.drawRoundedRect(box, 2, 2);
  p.setPen(GetTextColor(true));
  const QRect inner = box.adjusted(6, 3, -6, -3);
  for (int row = 0; row < values.size(); ++row) {
    const QRect line(inner.left(), inner.top() + row * rowHeight, inner.width(), rowHeight);
    p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, values[row]);
    if (row < names.size())
      p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, names[row]);
  }
  return box;
}
