// The plot widget's view: scales, scrolling, following, the cursor, zoom,
// fits and navigation.
#include "ui/graphs/GraphWidget.h"

#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/Units.h"
#include "ui/framework/InputDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const char kGotoTimeTitle[] = " Go To Time";
const char kGotoTimeLabel[] = "Time:";
const char kGotoTimeHelp[] = "e.g:    100s,      200.5ms,     105us,...";
const char kGotoTimeBad[] = "Go To Time: \"%1\" is no time; enter seconds or a number with a unit (%2)";

// A bare number is seconds; otherwise a number with a time unit. The unit
// reading is ParseTimeNs's, kept signed so that "-5ms" stays before 0.
bool ParseGotoTime(const QString& text, double* micros)
{
  // On a false return the value in micros may already have been written, so a caller may use it
  // only after true.
  bool ok = false;
  // "2" is read here as 2 s and gives 2000000 µs; "200.5ms" is no plain number and falls through
  // to the unit reading.
  const double seconds = text.toDouble(&ok);
  if (ok) {
    *micros = seconds * 1e6;
    return std::isfinite(*micros);
  }
  // The unit reading answers nanoseconds: "200.5ms" gives 200500000 ns, stored as 200500 µs.
  const double ns = ParseDouble(text, UNIT_KIND_TIME, &ok);
  if (!ok || !std::isfinite(ns))
    return false;
  *micros = ns / 1000;
  return true;
}

}  // namespace

// Gathers the widget's side of a recalculation, so that GraphView::Recalc works from plain values
// and touches no widget.
GraphViewInput CGraphWidget::ViewInput() const
{
  GraphViewInput in;
  in.canvas = m_canvas->rect();
  in.digitWidth = m_digitWidth;
  in.lineHeight = m_lineHeight;
  in.scaleIndex = GetTimeScaleIndex();
  return in;
}

// The box may be null; the scale then counts as continuous.
int CGraphWidget::GetTimeScaleIndex() const
{
  return m_comboBoxTimeScale ? m_comboBoxTimeScale->currentIndex() : GraphScale::kContinuous;
}

// An index outside the box's entries, or a missing box, leaves the scale as it is.
void CGraphWidget::SetTimeScaleIndex(int index)
{
  if (m_comboBoxTimeScale && index >= 0 && index < m_comboBoxTimeScale->count())
    m_comboBoxTimeScale->setCurrentIndex(index);
}

// ---- Change test and the full update ----

bool CGraphWidget::UpdateView()
{
  // Answers whether the canvas needs a repaint; painting is left to the caller. When the first
  // test already finds a change, the view is not recalculated here, so a caller that reads view
  // values afterwards has to call RecalcView itself.
  const bool atMax = m_horizontalScrollBar->value() == m_horizontalScrollBar->maximum();
  const QPoint mouse = mapFromGlobal(QCursor::pos());
  if (m_painted.ChangedBeforeRecalc(m_view, atMax, rect().contains(mouse), mouse))
    return true;
  RecalcView();
  return m_painted.ChangedAfterRecalc(m_view);
}

void CGraphWidget::UpdateAll()
{
  // The order counts: the transforms are made from the recalculated view, and the mouse time and
  // following below read them.
  RecalcView();
  UpdateScrollBar();
  GraphView::MakeTransforms(m_view, GetPlotRect(), &m_toPixel, &m_toWorld);
  // Kept to notice a scroll by the fixed cursor, which would leave the transforms just made out of
  // date.
  const double start = m_view.visibleStart;
  UpdateFixedCursor();
  // This paint shows where a fixed cursor has just scrolled to.
  if (m_view.visibleStart != start)
    GraphView::MakeTransforms(m_view, GetPlotRect(), &m_toPixel, &m_toWorld);
  UpdateMouseTime();
  UpdateValueLabels();
  LayoutValueLabels();
  // Following may scroll after the transforms were made; it then asks for another paint and does
  // not rebuild them.
  UpdateFollowing();
  // Mode 2 is a single height fit: it lasts for one full update and then drops to 1, while mode 3
  // stays until it is switched off.
  if (m_view.verticalFitMode == 2)
    m_view.verticalFitMode = 1;
}

void CGraphWidget::RecalcView()
{
  GraphView::Recalc(m_view, m_graphs->GetGraphs(), ViewInput());
}

void CGraphWidget::ResetView()
{
  m_view.scrollOffset = 0;
  m_view.verticalOffset = 0;
  m_view.cursorTime = 0;
  m_view.timePerDiv = 0;
  m_view.verticalFitMode = 3;
  // The check mark follows the mode it stands for.
  actionAutoFitHeight->setChecked(true);
  m_following = false;
  // SetScrollPos converts time with the view's scale, so the view is recalculated from the cleared
  // values first.
  RecalcView();
  SetScrollPos(0);
  if (UpdateView())
    m_canvas->update();
  // The cursor is clamped to the data, so it ends at the data's start when that lies after 0.
  SetCursorPos(0);
}

// ---- Cursor and scrolling ----

void CGraphWidget::SetCursorPos(double t)
{
  // The min and max below would turn a NaN into dataStart, so it has to be refused before them.
  if (std::isnan(t))
    return;
  RecalcView();
  // With data from 0 to 5000.7, a t of 9000 is clamped to 5000.7. The cursor time becomes 5000,
  // while a fixed cursor scrolls to the unrounded 5000.7. Should the end lie before the start, the
  // start wins.
  const double clamped = std::max(m_view.dataStart, std::min(t, m_view.dataEnd));
  m_view.cursorTime = std::floor(clamped);
  if (m_view.cursorPos >= 0)
    SetScrollPos(clamped);
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::SetCursorAndNotify(double t)
{
  // The signal carries the clamped whole-µs time and not t. SetCursorPos alone is silent, which
  // ResetView and SetCursorPosition use.
  SetCursorPos(t);
  emit CursorMoved(m_view.cursorTime);
}

void CGraphWidget::EnsureVisible(double t, double v)
{
  // A fixed cursor needs no help, since SetCursorPos scrolls the view along with it. A movable one
  // is brought to the middle, but only when it lies outside the visible range.
  if (m_view.cursorPos >= 0 || !isVisible())
    return;
  RecalcView();
  if (t < m_view.visibleStart || t > m_view.visibleEnd)
    ScrollTo(t, v);
}

void CGraphWidget::ScrollTo(double t, double)
{
  RecalcView();
  // Puts t in the middle for a movable cursor, where the scroll time is the left edge: with 1000
  // µs visible, t = 5000 scrolls to 4500.
  SetScrollPos(t - GraphView::VisibleWidth(m_view) / 2);
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::ScrollToTime(double t)
{
  // Here t becomes the scroll time itself: the plot's left edge for a movable cursor, the time at
  // the cursor's column for a fixed one.
  RecalcView();
  SetScrollPos(t);
  if (UpdateView())
    m_canvas->update();
}

bool CGraphWidget::ScrollBarShows(double t) const
{
  // True when t lies less than half a scroll unit from the time the bar stands for. At a scale of
  // 0.01 units per µs that is any t less than 50 µs away.
  const double shown = GraphView::ScrollPosToTime(m_view, m_horizontalScrollBar->value());
  return std::fabs(shown - t) * m_view.scrollScale < 0.5;
}

void CGraphWidget::SetScrollPos(double t)
{
  // A time read from the bar truncates to its position or the one below:
  // staying put keeps a fixed cursor and following from tugging in turns.
  const int pos = ScrollBarShows(t) ? m_horizontalScrollBar->value() : GraphView::TimeToScrollPos(m_view, t);
  if (m_horizontalScrollBar->value() != pos) {
    m_horizontalScrollBar->setValue(pos);  // OnScrollBarValueChanged takes the offset
    return;
  }
  // The same position may stand for another time since the scale changed.
  m_view.scrollOffset = GraphView::ScrollPosToTime(m_view, pos);
}

void CGraphWidget::OnScrollBarValueChanged()
{
  // Disabled updates on the bar double as a switch: value changes made meanwhile do not move the
  // view.
  if (!m_horizontalScrollBar->updatesEnabled())
    return;
  m_view.scrollOffset = GraphView::ScrollPosToTime(m_view, m_horizontalScrollBar->value());
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnScrollBarActionTriggered(int)
{
  // Qt raises this signal for the user's actions on the bar and not for setValue, so the flag
  // tells a user's scroll from the widget's own. UpdateFollowing reads and clears it.
  m_scrollBarAction = true;
}

void CGraphWidget::UpdateScrollBar()
{
  m_horizontalScrollBar->setSingleStep(GraphView::ScrollSingleStep(m_view));
  m_horizontalScrollBar->setPageStep(GraphView::ScrollPageStep(m_view));
  const bool wanted = m_view.dataEnd - m_view.dataStart > 0;
  // The two are equal just when the bar is in the wrong state: wanted but hidden, or shown but not
  // wanted. The change is left to the timer, outside this update, and a timer already running is
  // not restarted.
  if (wanted == m_horizontalScrollBar->isHidden() && !m_timer->isActive())
    m_timer->start();
  m_verticalScrollBar->hide();
}

void CGraphWidget::OnTimerTimeout()
{
  // The data may have changed since the timer was started, so the condition is worked out anew.
  m_horizontalScrollBar->setVisible(m_view.dataEnd - m_view.dataStart > 0);
}

// ---- Geometry ----

double CGraphWidget::GetTimePerPixel() const
{
  // A canvas too narrow for its margins can give a negative plot width, which counts as 0.
  return GraphView::TimePerPixel(m_view, GetTimeScaleIndex(), std::max(0, GetPlotRect().width()), m_digitWidth);
}

double CGraphWidget::GetTimePerDiv() const
{
  // Works on a copy, so the current time per pixel can be put in without changing the view that
  // was last painted.
  GRAPH_VIEW view = m_view;
  view.timePerPixel = GetTimePerPixel();
  return GraphView::TimePerDiv(view, GetTimeScaleIndex(), m_digitWidth);
}

QRect CGraphWidget::GetPlotRect() const
{
  return GraphView::PlotRect(m_view, m_canvas->rect(), m_digitWidth);
}

QRect CGraphWidget::GetTimeAxisRect() const
{
  return GraphView::TimeAxisRect(m_canvas->rect(), m_lineHeight);
}

int CGraphWidget::GetCursorX() const
{
  return GraphView::CursorX(m_view, GetPlotRect(), m_toPixel);
}

// ---- What the full update does after the transforms ----

void CGraphWidget::UpdateFixedCursor()
{
  // A negative position means a movable cursor, which stays where it was set. A fixed one takes on
  // the time that scrolling has brought to its column.
  if (m_view.cursorPos < 0)
    return;
  // The time at the cursor's column.
  const double t = m_view.visibleStart;
  double target = t;
  // Scrolled past either end, the cursor goes to that end, and SetCursorPos scrolls the view back
  // with it.
  if (t > m_view.dataEnd)
    target = m_view.dataEnd;
  else if (t < m_view.dataStart)
    target = m_view.dataStart;
  else if (std::fabs(t - m_view.cursorTime) <= m_view.timePerPixel) {
    // Keeps the fitted range in place: with data from 0 to 4000 µs and the cursor at 25 percent,
    // the time at its column has to be 1000.
    if (GetTimeScaleIndex() == GraphScale::kFitWidth)
      ScrollToTime(m_view.cursorPos * std::fabs(m_view.dataEnd - m_view.dataStart) / 100);
    // A difference of at most one pixel is no move, so no signal goes out.
    return;
  }
  // Whole-µs cursors and scroll units cannot come closer than this; trying
  // again at every paint would only repeat the signal.
  if (std::floor(target) == m_view.cursorTime && ScrollBarShows(target))
    return;
  SetCursorAndNotify(target);
}

void CGraphWidget::UpdateMouseTime()
{
  // While panning the time under the mouse stays the one grabbed.
  if (m_canvas->cursor().shape() == Qt::ClosedHandCursor)
    return;
  const QPoint mouse = m_canvas->mapFromGlobal(QCursor::pos());
  if (!m_canvas->rect().contains(mouse))
    return;
  const QRect plot = GetPlotRect();
  // Over the canvas but beside the plot, the mouse takes the time of the nearest plot edge.
  const int x = std::max(plot.left(), std::min(mouse.x(), plot.right()));
  m_view.mouseTime = m_toWorld.map(QPointF(x, 0)).x();
}

void CGraphWidget::UpdateFollowing()
{
  const QRect canvas = m_canvas->rect();
  const auto inCanvas = [this, &canvas](double t) {
    const double x = m_toPixel.map(QPointF(t, 0)).x();
    // Half a pixel of slack on both sides absorbs rounding: a canvas with columns 0 to 799 accepts
    // x from -0.5 to just below 799.5.
    return x >= canvas.left() - 0.5 && x < canvas.right() + 0.5;
  };
  const bool newInside = inCanvas(m_view.dataEnd);
  // The previous end is rebuilt from the width stored by the last update.
  const bool oldInside = inCanvas(m_view.dataStart + m_prevDataWidth);
  // The data's end has just grown out of the canvas, so the view starts to follow it. This goes
  // before the user's actions: a scroll bar action flagged meanwhile stays flagged for the next
  // update.
  if (!newInside && oldInside) {
    m_following = true;
  } else if (m_scrollBarAction) {
    m_following = false;
    m_scrollBarAction = false;
  } else if (QApplication::mouseButtons() != Qt::NoButton && m_canvas->hasFocus()) {
    // A mouse button held while the canvas has the focus ends following, so the view does not pull
    // away from a drag.
    m_following = false;
  }
  if (m_following) {
    const double w = GraphView::VisibleWidth(m_view);
    // Puts the data's end at the right edge. A fixed cursor's scroll time lies further right by
    // its share of the width: end 10000, width 2000 and 50 percent give 8000 + 1000 = 9000.
    double t = m_view.dataEnd - w;
    if (m_view.cursorPos >= 0)
      t += w * m_view.cursorPos / 100;
    SetScrollPos(t);
    if (UpdateView())
      m_canvas->update();
  }
  // Stored last, because the test above needs the width from the update before.
  m_prevDataWidth = std::fabs(m_view.dataEnd - m_view.dataStart);
}

// ---- Cursor positions ----

void CGraphWidget::SetCursorPosition(int percent)
{
  // Any negative percent becomes -1, the movable cursor; anything above 90 becomes 90.
  const int position = percent < 0 ? -1 : std::min(percent, 90);
  RecalcView();
  const double cursor = m_view.cursorTime;
  // The middle of what the plot shows: a fixed cursor's time is not its left edge.
  const double w = GraphView::VisibleWidth(m_view);
  // With visibleStart 5000, width 2000 and the cursor fixed at 25 percent, the left edge is 4500
  // and the centre 5500. This has to be worked out before cursorPos takes its new value.
  const double left = m_view.visibleStart - (m_view.cursorPos >= 0 ? w * m_view.cursorPos / 100 : 0);
  const double centre = left + w / 2;
  m_view.cursorPos = position;
  if (UpdateView())
    m_canvas->update();
  // A newly fixed cursor scrolls the view here until its old time stands at the new column. A
  // movable one does not scroll, so the former centre is restored below.
  SetCursorPos(cursor);
  if (position < 0)
    ScrollTo(centre);
}

void CGraphWidget::OnCursorMenuActionTriggered(QAction* action)
{
  // The action carries the percent as its data; an action without data is ignored.
  if (action && action->data().isValid())
    SetCursorPosition(action->data().toInt());
}

// ---- Time scales, zoom and fits ----

void CGraphWidget::ApplySlider(int value)
{
  if (GetTimeScaleIndex() == GraphScale::kContinuous)
    UpdateAll();  // the view as the previous slider value shows it
  const bool movable = m_view.cursorPos < 0;
  double anchor = 0;
  double shift = 0;
  if (movable) {
    const QRect canvas = m_canvas->rect();
    const QRect plot = GetPlotRect();
    const QPoint mouse = m_canvas->mapFromGlobal(QCursor::pos());
    double column;
    // The zoom holds one time in place: the one under the mouse if the canvas has the focus and no
    // context menu is open, else the cursor if it is on the canvas, else the middle of the view.
    if (m_canvas->hasFocus() && !m_contextMenuOpen && canvas.contains(mouse)) {
      column = mouse.x();
      anchor = m_toWorld.map(QPointF(column, 0)).x();
    } else if (canvas.contains(QPoint(GetCursorX(), canvas.top()))) {
      column = GetCursorX();
      anchor = m_view.cursorTime;
    } else {
      anchor = m_view.visibleStart + GraphView::VisibleWidth(m_view) / 2;
      column = m_toPixel.map(QPointF(anchor, 0)).x();
    }
    // The anchor's distance from the plot's centre in pixels. For columns 0 to 799 the centre is
    // 400, so column 600 gives 200. At a new 10 µs per pixel and an anchor of 5000, centring on
    // 3000 puts the anchor back at column 600.
    shift = column - ((plot.left() + plot.right()) / 2.0 + 0.5);
  }
  m_view.sliderValue = value;
  // Brings timePerPixel to the new slider value and may switch following on; both are read next.
  UpdateAll();
  // The anchor keeps its column.
  if (movable && !m_following)
    ScrollTo(anchor - shift * m_view.timePerPixel);
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnSliderTimeScaleValueChanged()
{
  ApplySlider(m_sliderTimeScale->value());
}

void CGraphWidget::OnComboBoxTimeScaleIndexChanged()
{
  // The slider's place in the tool bar follows the box by InitToolBar's own connection.
  if (GetTimeScaleIndex() != GraphScale::kFitWidth) {
    // Applying the unchanged slider value runs the same anchoring for the new scale.
    ApplySlider(m_sliderTimeScale->value());
    return;
  }
  // With the width fitted there is no anchor to hold; the view centres on the data.
  UpdateAll();
  ScrollTo((m_view.dataStart + m_view.dataEnd) / 2);
}

void CGraphWidget::StepSlider(int pages)
{
  // Near either end a page would overflow int.
  const qint64 value = qint64(m_sliderTimeScale->value()) + qint64(pages) * m_sliderTimeScale->pageStep();
  // A page past either end stops at the slider's limit.
  m_sliderTimeScale->setValue(int(qBound<qint64>(m_sliderTimeScale->minimum(), value, m_sliderTimeScale->maximum())));
}

void CGraphWidget::OnActionZoomInTriggered()
{
  // Lower slider values and lower box indices are the finer scales. A step between fixed scales is
  // held to 0..kCoarsestFixed.
  if (GetTimeScaleIndex() == GraphScale::kContinuous)
    StepSlider(-1);
  else
    SetTimeScaleIndex(std::max(0, std::min(GetTimeScaleIndex() - 1, GraphScale::kCoarsestFixed)));
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnActionZoomOutTriggered()
{
  if (GetTimeScaleIndex() == GraphScale::kContinuous)
    StepSlider(1);
  else
    SetTimeScaleIndex(std::max(0, std::min(GetTimeScaleIndex() + 1, GraphScale::kCoarsestFixed)));
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::ZoomToSpan(double span, double middle, double fixedTime)
{
  // The slider value set below is meant for the continuous scale, so that is selected first.
  if (m_comboBoxTimeScale && m_comboBoxTimeScale->count() > GraphScale::kContinuous)
    SetTimeScaleIndex(GraphScale::kContinuous);
  ClearSelection();
  if (UpdateView())
    m_canvas->update();
  // UpdateView may return before it recalculates, and the plot width is read next.
  RecalcView();
  const int width = GetPlotRect().width();
  int slider = 0;
  // 8000 µs over 800 pixels asks for 10 µs per pixel. Without a width or a matching slider value
  // the zoom stays, and only the scrolling below happens.
  if (width > 0 && GraphScale::SliderValueFor(span / width, &slider))
    m_sliderTimeScale->setValue(slider);
  if (m_view.cursorPos < 0)
    ScrollTo(middle);
  else
    ScrollToTime(fixedTime);
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnActionFitWidthTriggered()
{
  RecalcView();
  // Copied, because ZoomToSpan recalculates the view. Its last argument counts only for a fixed
  // cursor.
  const double start = m_view.dataStart;
  const double end = m_view.dataEnd;
  ZoomToSpan(std::fabs(end - start), (start + end) / 2, std::fabs(end - start) * m_view.cursorPos / 100);
}

void CGraphWidget::OnActionFitSelectionTriggered()
{
  if (m_selection.isNull())
    return;
  // The selected columns in time, by the scale they were drawn with.
  const double t0 = m_toWorld.map(QPointF(m_selection.left(), 0)).x();
  // Left plus width, since QRect::right() is one column short of the edge.
  const double t1 = m_toWorld.map(QPointF(m_selection.left() + m_selection.width(), 0)).x();
  // For a selection from 1000 to 3000 and a cursor fixed at 25 percent, the time at the cursor's
  // column becomes 1500, so the selection fills the plot.
  ZoomToSpan(t1 - t0, (t0 + t1) / 2, t0 + m_view.cursorPos * (t1 - t0) / 100);
}

void CGraphWidget::OnActionFitHeightTriggered()
{
  // setChecked does not raise triggered, so the mode is set here directly.
  actionAutoFitHeight->setChecked(false);
  m_view.verticalFitMode = 2;
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnActionAutoFitHeightTriggered()
{
  // 3 fits the height again at every update; 1 leaves it as it stands.
  m_view.verticalFitMode = actionAutoFitHeight->isChecked() ? 3 : 1;
  if (UpdateView())
    m_canvas->update();
}

// ---- Navigation ----

void CGraphWidget::OnActionGotoCursorTriggered()
{
  RecalcView();
  // A fixed cursor always stands at the view's reference time.
  if (m_view.cursorPos < 0)
    SetScrollPos(m_view.cursorTime - GraphView::VisibleWidth(m_view) / 2);
  else
    SetScrollPos(m_view.cursorTime);
  if (UpdateView())
    m_canvas->update();
}

void CGraphWidget::OnActionGotoTimeTriggered()
{
  CInputDialog dialog(this);
  dialog.SetTitle(QString::fromLatin1(kGotoTimeTitle));
  dialog.setWindowIcon(actionGotoTime->icon());
  dialog.SetLabel(QString::fromLatin1(kGotoTimeLabel));
  dialog.SetHelpText(QString::fromLatin1(kGotoTimeHelp));
  const QString text = dialog.GetText().trimmed();
  if (text.isEmpty())
    return;
  double t = 0;
  if (!ParseGotoTime(text, &t)) {
    // Both texts go into one arg call, so a "%2" typed by the user is not replaced in turn.
    const QString message = QString::fromLatin1(kGotoTimeBad).arg(text, QString::fromLatin1(kGotoTimeHelp));
    OutputMsg(message.toUtf8().constData(), MSG_FLAGS(MSG_FROM_APP | MSG_TO_ALL | MSG_WARNING));
    return;
  }
  // Only a movable cursor needs this scroll. The time is not clamped here; SetCursorPos clamps it
  // for the cursor.
  if (m_view.cursorPos < 0)
    ScrollTo(t);
  SetCursorAndNotify(t);
}

void CGraphWidget::OnArrowKeyPressed(QKeyEvent* event)
{
  // Up and Down are taken and ignored.
  const int key = event->key();
  if (key != Qt::Key_Left && key != Qt::Key_Right)
    return;
  RecalcView();
  const int freq = GetSampleFreq();
  // One sample: 1000 Hz gives 1000 µs. Without a frequency the step is 0 and the cursor stays,
  // though Shift still moves it by a division.
  double step = freq > 0 ? 1e6 / freq : 0;
  if (event->modifiers() & Qt::ShiftModifier)
    step = m_view.timePerDiv;
  SetCursorAndNotify(m_view.cursorTime + (key == Qt::Key_Left ? -step : step));
  EnsureVisible(m_view.cursorTime, 0);
}

void CGraphWidget::OnHomeEndKeyPressed(QKeyEvent* event)
{
  const int key = event->key();
  if (key != Qt::Key_Home && key != Qt::Key_End)
    return;
  RecalcView();
  const double edge = key == Qt::Key_End ? m_view.dataEnd : m_view.dataStart;
  // Centres a movable cursor's edge; for a fixed cursor the next call scrolls the edge to its
  // column.
  ScrollToTime(edge - GraphView::VisibleWidth(m_view) / 2);
  SetCursorAndNotify(edge);
}

void CGraphWidget::OnPageKeyPressed(QKeyEvent* event)
{
  // Page Up goes forward in time, Page Down back.
  const int pages = event->key() == Qt::Key_PageUp ? 1 : event->key() == Qt::Key_PageDown ? -1 : 0;
  if (pages == 0)
    return;
  RecalcView();
  // Taken before the cursor moves: a fixed cursor scrolls the view itself.
  const double start = m_view.visibleStart;
  const double width = GraphView::PageWidth(m_view);
  SetCursorAndNotify(GraphView::PagedCursorTime(m_view, pages));
  // Scrolls from the start taken above, so the page is not added to a scroll the cursor has
  // already made.
  ScrollToTime(start + pages * width);
}
