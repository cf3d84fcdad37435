// The timeline window's view: geometry from the slider and scroll bars,
// repaint only on a visible change, the sample cursor, scrolling, zoom, the
// time format switch, block queries and navigation between blocks.
#include "ui/trace/TimelineWindow.h"

#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "core/ui/BacktracePosition.h"
#include "device/TimelineStore.h"
#include "ui/framework/ToolTip.h"

#include <QAction>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The slider's int values lie symmetrically around zero while zoom positions are unsigned: value
// -2147483647 is position 0, value 0 is position 2147483647, and value 2147483647 is position
// 4294967294.
constexpr double kOffsetUnit = 2147483647.0;  // slider value + this = slider position

U64 TimelineCount()
{
  return TimelineStore_GetStats().baseTime;
}

double CoreClock()
{
  return double(GetPrefValue(VAR_TRACE_CORE_CLOCK));
}

// A time coordinate's truncated time position; false when it lies before
// the oldest position or beyond what a position can hold.
bool TruncatedTime(double t, U64* out)
{
  const double whole = std::trunc(t);
  // The negated comparison makes NaN fail as well. The upper literal rounds to 2^64 as a double,
  // so whatever passes fits a U64. A value such as -0.4 truncates to negative zero and is accepted
  // as 0.
  if (!(whole >= 0) || whole >= 18446744073709551615.0)
    return false;
  *out = U64(whole);
  return true;
}

void ApplyScrollBar(QScrollBar* bar, const TimelineScrollBar& b, int hiddenValue)
{
  bar->setRange(b.minimum, b.maximum);
  bar->setPageStep(b.pageStep);
  bar->setSingleStep(b.singleStep);
  if (!b.shown)
    bar->setValue(hiddenValue);
  // isHidden() reports the bar's own flag even while the whole window is hidden, so setVisible()
  // runs only when that flag disagrees with the wanted state.
  if (bar->isHidden() == b.shown)
    bar->setVisible(b.shown);
}

}  // namespace

// ---- Geometry ----

void CTimelineWindow::UpdateGeometry(bool recomputeExtent)
{
  // The extent depends on the store's content, the fed count and the time format, not on zoom or
  // scroll position, so plain scrolling passes false and skips this work.
  if (recomputeExtent)
    ComputeExtent();
  m_view.canvas = m_form.canvas->rect();
  m_view.cursorMode = m_cursorMode;
  m_view.clockHz = CoreClock();
  m_view.slider = sliderDivSize->value();
  m_view.hValue = m_form.horizontal->value();
  m_view.vValue = m_form.vertical->value();
  m_view.Update();
}

void CTimelineWindow::UpdateScrollBars()
{
  m_view.ComputeScrollBars(&m_hBar, &m_vBar);
  // Setting a range may move a value, which runs the view update again; the
  // bars already hold what it will compute then.
  ApplyScrollBar(m_form.horizontal, m_hBar, TimelineView::kSliderMin);
  ApplyScrollBar(m_form.vertical, m_vBar, 0);
}

// The common refresh behind scrolling, zooming, resizing, font changes and feeding. Geometry is
// updated first because the bar ranges are computed from it, and again afterwards because a new
// range can clamp a bar's value.
void CTimelineWindow::OnScrollBarValueChanged()
{
  if (!m_form.horizontal->updatesEnabled())
    return;
  const U64 count = TimelineCount();
  const bool grown = count != m_lastSeenCount;
  // Stored before the bars are touched, so a nested run started by a range change finds the same
  // count and does not recompute the extent.
  m_lastSeenCount = count;
  UpdateGeometry(grown);
  UpdateScrollBars();
  UpdateGeometry(false);

  if (m_cursorMode != -1) {
    // The cursor keeps its column: its time moves with the view.
    double x = m_view.ToData(QPointF(m_view.CursorColumn(0), 0)).x();
    // xScale is in data units per pixel: within one and a half pixels of the oldest end the cursor
    // snaps to half a unit inside it.
    if (x < m_view.extent.left() + 1.5 * m_view.xScale)
      x = m_view.extent.left() + 0.5;
    // Moves of less than a pixel are dropped. Passing false keeps SetCursor() from scrolling,
    // which could start this update again.
    if (std::fabs(x - GetCursorX()) >= m_view.xScale)
      SetCursor(x, false);
  }
  // New data can change the block under the cursor even when the cursor itself has not moved.
  if (grown)
    RefreshCursorBlock();
  Repaint();
}

void CTimelineWindow::Repaint()
{
  if (!m_form.canvas || !m_form.canvas->isVisible()) {
    update();
    return;
  }
  // NeedsRepaint() records the state it reports as changed, so it is asked only when a canvas
  // update can follow at once.
  if (NeedsRepaint())
    m_form.canvas->update();
}

bool CTimelineWindow::NeedsRepaint()
{
  Snapshot now;
  // Distances are taken from the right and top ends of the extent, so the extent and the visible
  // area shifting together does not count as a change.
  now.rightDistance = m_view.extent.right() - m_view.visible.right();
  now.topDistance = m_view.extent.top() - m_view.visible.top();
  now.cursorOffset = m_cursorOffset;
  now.pointer = m_pointer;
  now.zoomUnit = std::trunc(m_view.zoomUnit);
  now.references = g_TraceStore.markers.Count;
  now.count = TimelineCount();
  now.selected = m_selected;
  now.cursorBlock = m_cursorBlock;

  const Snapshot& was = m_snapshot;
  bool changed = std::fabs(now.rightDistance - was.rightDistance) > 1e-12 ||
                 std::fabs(now.topDistance - was.topDistance) > 1e-12 ||
                 std::fabs(now.cursorOffset - was.cursorOffset) >= 1e-15 || now.pointer != was.pointer ||
                 m_view.zoomUnit != was.zoomUnit || now.references != was.references ||
                 now.selected != was.selected || now.cursorBlock != was.cursorBlock;
  if (!changed && now.count != was.count) {
    // New (older) instructions show only where the oldest end is in view.
    const double growth = double(now.count - was.count);
    changed = m_view.visible.contains(QPointF(0, 0)) || m_view.visible.contains(QPointF(growth, 0));
  }
  // The snapshot is replaced only when a repaint follows. Shifts too small to count therefore add
  // up against the last painted state instead of being lost one by one.
  if (changed)
    m_snapshot = now;
  return changed;
}

// ---- Sample cursor ----

double CTimelineWindow::GetCursorX() const
{
  // The cursor is held as a distance from the newest end, so it keeps its place there while older
  // instructions are fed in.
  return m_view.extent.right() - m_cursorOffset;
}

I64 CTimelineWindow::GetCursorInstIdx() const
{
  // Index 0 is the halted PC, which is fed in addition to the m_fed trace entries, and 1 is the
  // newest entry. With m_fed at 100, time 100.5 gives floor(0.5) = 0 and time 99.5 gives
  // floor(1.5) = 1.
  return I64(std::floor(double(m_fed) + 1 - XToTime(GetCursorX())));
}

void CTimelineWindow::SetCursor(double x, bool align)
{
  if (IsEmpty())
    return;
  // The cursor stays half a unit inside both ends. The left bound is applied last, so it wins when
  // the extent is narrower than one unit.
  x = std::max(m_view.extent.left() + 0.5, std::min(x, m_view.extent.right() - 0.5));
  const I64 before = GetCursorInstIdx();
  m_cursorOffset = m_view.extent.right() - x;
  if (m_cursorMode != -1 && align)
    ScrollTo(x);
  RefreshCursorBlock();
  const I64 after = GetCursorInstIdx();
  // With no backtrace entry selected (-1) the signal goes out even for an unchanged index, so
  // placing the cursor where it already stands still announces a position.
  if (after != before || GetBacktraceIndex() == -1)
    emit BacktraceSelected(after);
  Repaint();
}

void CTimelineWindow::RefreshCursorBlock()
{
  const double x = GetCursorX();
  // Searches from the highest level in use downwards and stops at the first block found. Testing
  // before the decrement ends the unsigned loop after level 0 and skips it when no level is in
  // use. Without a hit the previous block is kept.
  for (U32 level = TimelineBlocks::LevelsInUse(); level-- > 0;) {
    TimelineBlock b;
    if (!BlockAt(level, x, &b))
      continue;
    if (b != m_cursorBlock) {
      m_cursorBlock = b;
      UpdateStatusLabel();
    }
    return;
  }
}

void CTimelineWindow::KeepCursorVisible(double margin, double distance)
{
  if (m_cursorMode != -1)
    return;
  const double x = GetCursorX();
  const QRectF& v = m_view.visible;
  // Centring on x + distance - width / 2 puts the cursor that distance inside the right edge: x
  // 205, distance 10 and width 100 give centre 165 and a visible range of 115 to 215. The left
  // case mirrors this.
  if (x + margin > v.right() + 1e-15)
    CentreOn(x + distance - v.width() / 2);
  else if (x - margin < v.left())
    CentreOn(x - distance + v.width() / 2);
}

// ---- Scrolling ----

void CTimelineWindow::ScrollTo(double x)
{
  m_form.horizontal->setValue(m_view.ScrollValueFor(x, false));
}

// The second coordinate is ignored: only the horizontal bar moves, whatever height CentreOn() or
// SetZoom() passes.
void CTimelineWindow::ScrollTo(double x, double)
{
  m_form.horizontal->setValue(m_view.ScrollValueFor(x, true));
}

void CTimelineWindow::CentreOn(double x)
{
  ScrollTo(x, m_view.visible.center().y());
}

void CTimelineWindow::ScrollBy(double dx, double)
{
  // The bar's present value is taken over first, as ScrollValueBy() is handed only the distance
  // and the bar limits.
  m_view.hValue = m_form.horizontal->value();
  if (std::fabs(dx) > 0)
    m_form.horizontal->setValue(m_view.ScrollValueBy(dx, m_hBar));
}

void CTimelineWindow::ScrollToLeft()
{
  m_form.horizontal->setValue(m_form.horizontal->minimum());
}

void CTimelineWindow::ScrollToRight()
{
  m_form.horizontal->setValue(m_form.horizontal->maximum());
}

void CTimelineWindow::OnScrollBarActionTriggered(int action)
{
  auto* bar = qobject_cast<QScrollBar*>(sender());
  // The accepted range covers single steps, page steps and jumps to either end. SliderMove lies
  // above it, so dragging the handle keeps Qt's own position.
  if (!bar || action < QAbstractSlider::SliderSingleStepAdd || action > QAbstractSlider::SliderToMaximum)
    return;
  TimelineScrollBar b;
  b.minimum = bar->minimum();
  b.maximum = bar->maximum();
  b.pageStep = bar->pageStep();
  b.singleStep = bar->singleStep();
  // The value is not yet moved: the slot's position replaces Qt's.
  bar->setSliderPosition(TimelineView::ReversedActionValue(action, bar->value(), b));
}

// ---- Zoom ----

QPointF CTimelineWindow::ZoomAnchor() const
{
  const double midY = m_view.visible.center().y();
  // The point held still during a zoom is the pointer when it is over the focused canvas with no
  // menu open, else the sample cursor when its column is on the canvas, else the centre of the
  // view.
  if (!m_menuOpen && m_form.canvas->hasFocus() && m_form.canvas->rect().contains(m_pointer))
    return QPointF(m_view.ToData(QPointF(m_pointer)).x(), midY);
  const double cursorX = GetCursorX();
  const int column = m_view.CursorColumn(cursorX);
  if (column >= m_view.canvas.left() && column <= m_view.canvas.right())
    return QPointF(cursorX, midY);
  return m_view.visible.center();
}

void CTimelineWindow::SetZoom(U32 position)
{
  // A zoom from anywhere but FitWhilePending() ends the automatic fitting; m_fitting marks the
  // zooms that function makes itself.
  if (!m_fitting)
    m_fitPending = false;
  // The cap is twice the slider offset, so the subtraction below gives at most 2147483647, the
  // largest int.
  position = std::min<U32>(position, 4294967294u);
  const bool movable = m_cursorMode == -1;
  QPointF anchor;
  double distance = 0;
  if (movable) {
    anchor = ZoomAnchor();
    // Half a pixel is added because right() is the last column inside the plot: columns 0 to 99
    // give 49.5 + 0.5 = 50.
    const double centre = (m_view.plot.left() + m_view.plot.right()) / 2.0 + 0.5;
    // Measured in pixels under the old scale, so it has to be read before the slider moves.
    distance = m_view.ToPixel(anchor).x() - centre;
  }
  {
    // The slider's own change handler would zoom a second time.
    const QSignalBlocker blocker(sliderDivSize);
    sliderDivSize->setValue(int(I64(position) - I64(kOffsetUnit)));
  }
  OnScrollBarValueChanged();
  // The update just above has put the new scale in xScale, so the anchor returns to its old pixel:
  // an anchor at 500, 40 pixels right of centre, at 2 units per pixel gives a new centre of 420.
  if (movable)
    ScrollTo(anchor.x() - m_view.xScale * distance, anchor.y());
  // Zooming out can bring the oldest end into view, which may call for more history.
  RequestMoreDataIfWanted();
}

void CTimelineWindow::OnSliderDivSizeValueChanged(int value)
{
  SetZoom(U32(I64(value) + I64(kOffsetUnit)));
}

void CTimelineWindow::SetZoomScale(double unitsPerPixel)
{
  U32 position = 0;
  if (TimelineView::SliderPositionFor(unitsPerPixel, m_view.timeFormat, CoreClock(), &position))
    SetZoom(position);
}

void CTimelineWindow::OnActionZoomInTriggered()
{
  // I64 arithmetic keeps a step taken near the end of the int range from overflowing before it is
  // clamped.
  const I64 value = std::max<I64>(I64(sliderDivSize->value()) - sliderDivSize->pageStep(), sliderDivSize->minimum());
  SetZoom(U32(value + I64(kOffsetUnit)));
}

void CTimelineWindow::OnActionZoomOutTriggered()
{
  const I64 value = std::min<I64>(I64(sliderDivSize->value()) + sliderDivSize->pageStep(), sliderDivSize->maximum());
  SetZoom(U32(value + I64(kOffsetUnit)));
}

void CTimelineWindow::OnActionFitWidthTriggered()
{
  const QRect canvas = m_form.canvas->rect();
  if (canvas.isNull() || canvas.width() <= 0)
    return;
  ScrollTo(m_view.extent.right());
  const int plotWidth = m_view.plot.right() - m_view.plot.left() + 1;
  // An extent of 10000 units over 500 plot columns asks for 20 units per pixel.
  if (plotWidth > 0)
    SetZoomScale(m_view.extent.width() / plotWidth);
}

void CTimelineWindow::FitWhilePending()
{
  // The pending flag stays set here, so later batches are fitted again as the trace grows, until a
  // zoom from elsewhere clears it.
  if (!m_fitPending || m_fed == 0 || m_view.extent.width() <= 0 || m_view.plot.width() <= 0 ||
      !m_form.canvas->isVisible())
    return;
  m_fitting = true;
  OnActionFitWidthTriggered();
  m_fitting = false;
}

void CTimelineWindow::OnActionFitSelectionTriggered()
{
  if (m_band.width() <= 0 || m_view.canvas.width() <= 0)
    return;
  // The band is in pixels and must be converted before SetZoomScale() replaces the transform it
  // was drawn under.
  const QRectF band = m_view.inverse.mapRect(QRectF(m_band));
  SetZoomScale(band.width() / m_view.canvas.width());
  CentreOn(band.center().x());
  // At the new zoom the same pixels would cover a different stretch of time.
  m_band = QRect();
}

// ---- Cursor mode and time format ----

void CTimelineWindow::OnCursorMenuActionTriggered(QAction* action)
{
  if (!action)
    return;
  // Both places are read before the mode changes. In a fixed mode the view update moves the cursor
  // to its column, and SetCursor() then puts it back at the saved place and scrolls there.
  const double cursorX = GetCursorX();
  const double centreX = m_view.ToData(QRectF(m_view.canvas).center()).x();
  m_cursorMode = action->data().toInt();
  OnScrollBarValueChanged();
  SetCursor(cursorX, true);
  if (m_cursorMode == -1)
    CentreOn(centreX);
}

void CTimelineWindow::SetTimeFormat(int format)
{
  // Coordinates change meaning with the format, so the view centre and the cursor are carried
  // across as times.
  const double centreT = XToTime(m_view.visible.center().x());
  const double cursorT = XToTime(GetCursorX());
  // Off (0) and anything unknown count instructions.
  const bool known = format >= TIMESTAMP_FORMAT_OFF && format <= TIMESTAMP_FORMAT_TIME;
  if (comboBoxTSFormat && known) {
    // Its change handler acts only while updates are enabled.
    comboBoxTSFormat->setUpdatesEnabled(false);
    comboBoxTSFormat->setCurrentIndex(format);
    comboBoxTSFormat->setUpdatesEnabled(true);
  }
  m_view.timeFormat = known && format != TIMESTAMP_FORMAT_OFF ? format : TIMESTAMP_FORMAT_INST_CNT;
  // The extent is recomputed explicitly, since OnScrollBarValueChanged() does so only when the
  // instruction count has changed.
  UpdateGeometry(true);
  OnScrollBarValueChanged();
  if (m_cursorMode == -1)
    CentreOn(TimeToX(centreT));
  SetCursor(TimeToX(cursorT), true);
}

// ---- Block queries ----

bool CTimelineWindow::BlockAt(U32 level, double x, TimelineBlock* out) const
{
  U64 t = 0;
  if (level >= TimelineBlocks::LevelLimit() || !TruncatedTime(XToTime(x), &t))
    return false;
  return TimelineBlocks::BlockAt(level, t, out);
}

bool CTimelineWindow::BlockAtPixel(const QPoint& point, TimelineBlock* out) const
{
  const QPointF data = m_view.ToData(QPointF(point));
  const int levels = int(TimelineBlocks::LevelsInUse());
  const int row = m_view.HitRow(data.y(), AxisHeight(), levels);
  if (row < 0)
    return false;
  const int level = TimelineView::RowToLevel(row, levels, int(GetPrefValue(PREF_CALLSTACK_LAYOUT)));
  return BlockAt(U32(level), data.x(), out);
}

bool CTimelineWindow::NextBlockOnLevel(U32 level, double x, TimelineBlock* out) const
{
  U64 from = 0;
  U64 to = 0;
  const double first = XToTime(x + 1);
  if (!TruncatedTime(XToTime(m_view.extent.right()), &to))
    return false;
  // A start before the oldest position searches from 0, whereas an unusable right end above gives
  // up.
  if (!TruncatedTime(first, &from))
    from = 0;
  if (first > double(to) || level >= TimelineBlocks::LevelLimit())
    return false;
  return TimelineBlocks::FirstBlockIn(level, from, to, out);
}

bool CTimelineWindow::PrevBlockOnLevel(U32 level, double x, TimelineBlock* out) const
{
  U64 from = 0;
  U64 to = 0;
  // The mirror case: nothing can precede a start that lies before the oldest position, so the
  // search fails, while an unusable left end falls back to 0.
  if (!TruncatedTime(XToTime(x - 1), &to) || level >= TimelineBlocks::LevelLimit())
    return false;
  if (!TruncatedTime(XToTime(m_view.extent.left()), &from))
    from = 0;
  if (to < from)
    return false;
  return TimelineBlocks::LastBlockIn(level, from, to, out);
}

bool CTimelineWindow::NextExecution(double x, U32 function, TimelineBlock* out) const
{
  U64 t = 0;
  if (!TruncatedTime(XToTime(x), &t))
    t = 0;
  return TimelineBlocks::NextExecution(t, function, out);
}

bool CTimelineWindow::PrevExecution(double x, U32 function, TimelineBlock* out) const
{
  U64 t = 0;
  if (!TruncatedTime(XToTime(x), &t))
    return false;
  return TimelineBlocks::PrevExecution(t, function, out);
}

void CTimelineWindow::SelectBlock(const TimelineBlock& b)
{
  // Selecting the same block again leaves the tooltip, label and actions alone.
  if (b == m_selected)
    return;
  m_selected = b;
  CToolTip::Instance()->Cancel();
  UpdateStatusLabel();
  UpdateActions();
  Repaint();
}

// ---- Navigation ----

// A real block spans at least one instruction; the cleared selection spans none.
bool CTimelineWindow::HasSelectedBlock() const
{
  return m_selected.end > m_selected.begin;
}

void CTimelineWindow::OnActionGotoFuncStartTriggered()
{
  if (!HasSelectedBlock())
    return;
  // Aims at the middle of the first instruction. The end is exclusive, so a block from 10 to 14
  // starts at 10.5 and has its last instruction at 13.5.
  CentreOn(TimeToX(double(m_selected.begin) + 0.5));
}

void CTimelineWindow::OnActionGotoFuncEndTriggered()
{
  if (!HasSelectedBlock())
    return;
  CentreOn(TimeToX(double(m_selected.end) - 0.5));
}

void CTimelineWindow::OnActionGotoNextFuncTriggered()
{
  if (!HasSelectedBlock())
    return;
  TimelineBlock b;
  // The selection moves only when a block is found. Forward jumps then show its first instruction,
  // backward jumps its last.
  if (!NextBlockOnLevel(m_selected.level, TimeToX(double(m_selected.end)), &b))
    return;
  SelectBlock(b);
  CentreOn(TimeToX(double(b.begin) + 0.5));
}

void CTimelineWindow::OnActionGotoPrevFuncTriggered()
{
  if (!HasSelectedBlock())
    return;
  TimelineBlock b;
  if (!PrevBlockOnLevel(m_selected.level, TimeToX(double(m_selected.begin)), &b))
    return;
  SelectBlock(b);
  CentreOn(TimeToX(double(b.end) - 0.5));
}

void CTimelineWindow::OnActionGotoNextExecTriggered()
{
  if (!HasSelectedBlock())
    return;
  TimelineBlock b;
  // The search goes by function and is given no level, so the result may lie on another level than
  // the selected block.
  if (!NextExecution(TimeToX(double(m_selected.end)), m_selected.function, &b))
    return;
  SelectBlock(b);
  CentreOn(TimeToX(double(b.begin) + 0.5));
}

void CTimelineWindow::OnActionGotoPrevExecTriggered()
{
  if (!HasSelectedBlock())
    return;
  TimelineBlock b;
  if (!PrevExecution(TimeToX(double(m_selected.begin)), m_selected.function, &b))
    return;
  SelectBlock(b);
  CentreOn(TimeToX(double(b.end) - 0.5));
}

void CTimelineWindow::OnActionGotoCursorTriggered()
{
  CentreOn(GetCursorX());
}
