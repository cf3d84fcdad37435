// Moving about the memory window: the cursor by keys and clicks, the
// selection by Shift and by dragging (whole items), the wheel and the
// scroll bar. A key is ignored while a scroll's read is outstanding, so
// that the completion still finds the view it was asked for.
#include "ui/data/MemoryWindow.h"

#include "ui/framework/Input.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr U64 kLastAddress = 0xFFFFFFFFull;
constexpr int kDragStartDistance = 5;
constexpr int kSliderFollowed = 7;

// Wheel units not yet turned into lines, shared by all memory windows.
int g_wheelDelta = 0;

}  // namespace

// ---- Cursor and selection ----

void CMemoryWindow::SetCursorAt(QPoint point)
{
  const QPoint cell = CellAt(point);
  SetCursor(GetAddressAtCell(cell.y(), cell.x()), GetNibbleAtColumn(cell.x()));
}

bool CMemoryWindow::CanMove() const
{
  return IsShown() && IsEnabled();
}

QPoint CMemoryWindow::CellAt(QPoint point) const
{
  const int column = m_CharWidth == 0 || point.x() < m_Margin ? -1 : (point.x() - m_Margin) / m_CharWidth;
  const int line = m_LineHeight == 0 ? -1 : point.y() / m_LineHeight;
  return QPoint(column, line);
}

void CMemoryWindow::ClearSelection()
{
  m_Selecting = false;
  m_PressPos = QPoint();
  m_View.ClearSelection();
}

// ---- Keys ----

bool CMemoryWindow::OnKeyEvent(QKeyEvent* event)
{
  if (event->type() == QEvent::KeyRelease) {
    OnKeyReleased(event);
    return false;
  }
  if (GetPendingScrollLines() != 0)
    return false;
  m_LastKey = event->key();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
  case Qt::Key_Up:
    if (CanMove())
      CursorUp();
    break;
  case Qt::Key_Down:
    if (CanMove())
      CursorDown();
    break;
  case Qt::Key_Left:
    if (event->modifiers() & Qt::AltModifier)
      return false;  // the window's Go Back action
    if (CanMove())
      CursorLeft();
    break;
  case Qt::Key_Right:
    if (CanMove())
      CursorRight();
    break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    if (CanMove()) {
      // A held key moves the view at once and reads it on its release.
      m_DeferReads = event->isAutoRepeat();
      event->key() == Qt::Key_PageUp ? PageUp() : PageDown();
      m_DeferReads = false;
    }
    break;
  case Qt::Key_Home:
    ctrl ? Apply(&CMemoryView::GoToStart) : Apply(&CMemoryView::GoToLineStart);
    break;
  case Qt::Key_End:
    ctrl ? GoToEnd() : Apply(&CMemoryView::GoToLineEnd);
    break;
  case Qt::Key_Escape:
    ClearSelection();
    Repaint();
    return true;
  case Qt::Key_Shift:
    m_Selecting = false;
    m_View.BeginSelectionAtCursor();
    break;
  case Qt::Key_V:
    if (!ctrl) {
      OnKeyOtherPressed(event);
      return false;
    }
    OnActionPasteTriggered();
    break;
  default:
    OnKeyOtherPressed(event);
    return false;
  }
  if (event->key() != Qt::Key_Shift && CInput::IsShiftPressed(event))
    Apply(&CMemoryView::ExtendSelectionToCursor);
  return false;
}

void CMemoryWindow::OnKeyReleased(QKeyEvent* event)
{
  if (event->isAutoRepeat())
    return;
  // Paging on a held key reads once, at its end.
  if (CanMove())
    RequestRead(GetViewBlock().address, GetVisibleByteCount(), GetBytesPerLine());
  UpdateActions();
}

// ---- Mouse and wheel ----

void CMemoryWindow::OnMouseButtonPressed(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !IsEnabled() || IsEmpty())
    return;
  SetCursorAt(event->pos());
  m_PressPos = event->pos();
  m_View.SetCursorInText(m_CharWidth != 0 && (event->pos().x() - m_Margin) / m_CharWidth >=
                                               static_cast<int>(GetHexColumnWidth()) + CMemoryView::kFixedColumns);
  Repaint();
}

void CMemoryWindow::OnMouseMoved(QMouseEvent* event)
{
  if (!(event->buttons() & Qt::LeftButton))
    return;
  SetCursorAt(event->pos());
  if (m_Selecting) {
    View().SetSelectionCells(nullptr, CellAt(event->pos()));
    SnapSelectionToItems();
    Repaint();
  } else if ((event->pos() - m_PressPos).manhattanLength() > kDragStartDistance) {
    m_Selecting = true;
    const QPoint anchor = CellAt(m_PressPos);
    View().SetSelectionCells(&anchor, anchor);
    SnapSelectionToItems();
    m_AutoScrollTimer->start();
  }
}

void CMemoryWindow::OnMouseButtonReleased()
{
  m_Selecting = false;
  m_AutoScrollTimer->stop();
  UpdateActions();
}

void CMemoryWindow::OnAutoScrollSelectionTimerTimeout()
{
  if (!m_Selecting)
    return;
  const QPoint point = m_Canvas->viewport()->mapFromGlobal(QCursor::pos());
  if (point.y() > height() + 1 || point.y() < 0) {
    View().SetSelectionCells(nullptr, CellAt(point));
    ScrollLines(point.y() < 0 ? 1 : -1);
  }
}

void CMemoryWindow::wheelEvent(QWheelEvent* event)
{
  if (!IsEnabled())
    return;
  g_wheelDelta += event->angleDelta().y();
  const int lines = static_cast<int>(g_wheelDelta * 0.125 / 15 * 3);
  if (std::abs(lines) >= 1) {
    g_wheelDelta = 0;
    ScrollLines(lines);
  }
  event->accept();
}

// ---- Scroll bar ----

void CMemoryWindow::OnScrollbarActionTriggered(int action)
{
  const int lines = GetVisibleLineCount();
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd:
    ScrollLines(-1);
    break;
  case QAbstractSlider::SliderSingleStepSub:
    ScrollLines(1);
    break;
  case QAbstractSlider::SliderPageStepAdd:
    ScrollLines(1 - lines);
    break;
  case QAbstractSlider::SliderPageStepSub:
    ScrollLines(lines - 1);
    break;
  case QAbstractSlider::SliderMove:
    OnSliderMoved(m_ScrollBar);
    break;
  default:
    break;
  }
}

void CMemoryWindow::OnSliderMoved(QAbstractSlider* slider)
{
  if (!slider)
    return;
  if (slider->isSliderDown()) {
    m_PendingSliderAction = kSliderFollowed;
    m_ScrollDelayTimer->start();
    OnScrollActionDelayTimeout();
  } else {
    slider->setValue(slider->value());
  }
}

void CMemoryWindow::OnScrollActionDelayTimeout()
{
  if (m_PendingSliderAction != kSliderFollowed)
    return;
  const U32 b = std::max<U32>(GetBytesPerLine(), 1);
  U64 address = static_cast<U64>(static_cast<I64>(m_ScrollBar->sliderPosition()) + kScrollBarOffset);
  address -= address % b;
  if (address >= CMemoryView::kAddressSpace - GetVisibleByteCount() - b)
    address += b;
  ShowAddress(static_cast<U32>(std::min<U64>(address, kLastAddress)), true, false);
  Repaint();
}
