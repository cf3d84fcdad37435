// Moving about the memory window: the cursor by keys and clicks, the
// selection by Shift and by dragging (whole items), the wheel and the
// scroll bar. A key is ignored while a scroll's read is outstanding, so
// that the completion still finds the view it was asked for.
#include "ui/data/MemoryWindow.h"

#include "ui/data/model/MemoryKeys.h"
#include "ui/framework/Input.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// Compared with the horizontal and vertical distances added together: 3 across and 3 down make 6
// and start a drag, 3 and 2 make 5 and do not.
constexpr int kDragStartDistance = 5;
// The pending action that OnScrollActionDelayTimeout acts on; with any other value it returns at
// once.
constexpr int kSliderFollowed = 7;

// Wheel units not yet turned into lines, shared by all memory windows.
int g_wheelDelta = 0;

}  // namespace

// ---- Cursor and selection ----

void CMemoryWindow::SetCursorAt(QPoint point)
{
  // The cell's row and column together give the address, the column alone gives the nibble within
  // the byte.
  const QPoint cell = m_Cells.CellAt(point);
  SetCursor(GetAddressAtCell(cell.y(), cell.x()), GetNibbleAtColumn(cell.x()));
}

bool CMemoryWindow::CanMove() const
{
  return IsShown() && IsEnabled();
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
  // Releases are handled before the check for an outstanding scroll, so the read that ends a held
  // page key is requested even then.
  if (event->type() == QEvent::KeyRelease) {
    OnKeyReleased(event);
    return false;
  }
  if (GetPendingScrollLines() != 0)
    return false;
  const MemoryKeyCommand command =
    MemoryKeyCommandFor(event->key(), event->modifiers() & Qt::ControlModifier,
                        event->modifiers() & Qt::AltModifier, CInput::IsShiftPressed(event));
  switch (command.action) {
  case MemoryKeyAction::Type:
    OnKeyOtherPressed(event);
    return false;
  case MemoryKeyAction::Ignore:
    return false;
  case MemoryKeyAction::ClearSelection:
    ClearSelection();
    Repaint();
    return true;
  case MemoryKeyAction::BeginSelection:
    // Ends a selection begun with the mouse, so that later mouse moves do not stretch the one
    // started by key.
    m_Selecting = false;
    m_View.BeginSelectionAtCursor();
    break;
  case MemoryKeyAction::Paste:
    OnActionPasteTriggered();
    break;
  default:
    if (command.needsMove && !CanMove())
      break;
    // A held page key moves the view at once and reads it on its release.
    m_DeferReads = event->isAutoRepeat() &&
                   (command.action == MemoryKeyAction::PageUp || command.action == MemoryKeyAction::PageDown);
    // SendRead refuses while m_DeferReads is set. The flag covers just this move and is dropped at
    // once, or later reads would be held back too.
    RunMemoryKeyMove(View(), command.action);
    m_DeferReads = false;
    ApplyViewChanges();
    break;
  }
  // Comes after the move, so that the selection reaches the cursor's new place.
  if (command.extendsSelection)
    Apply(&CMemoryView::ExtendSelectionToCursor);
  return false;
}

void CMemoryWindow::OnKeyReleased(QKeyEvent* event)
{
  // A held key can deliver releases marked as repeats between its presses; only the real one ends
  // the paging.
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
  // Kept for OnMouseMoved, which measures the drag from here and anchors the selection here.
  m_PressPos = event->pos();
  m_View.SetCursorInText(IsMemoryTextColumn(View(), m_Cells.CellAt(event->pos()).x()));
  Repaint();
}

// The cursor follows the pointer from the first move, but a selection starts only beyond the drag
// distance. That move sets both ends at the pressed cell; later moves pass no anchor and shift
// just the far end.
void CMemoryWindow::OnMouseMoved(QMouseEvent* event)
{
  if (!(event->buttons() & Qt::LeftButton))
    return;
  SetCursorAt(event->pos());
  if (m_Selecting) {
    View().SetSelectionCells(nullptr, m_Cells.CellAt(event->pos()));
    SnapSelectionToItems();
    Repaint();
  } else if ((event->pos() - m_PressPos).manhattanLength() > kDragStartDistance) {
    m_Selecting = true;
    const QPoint anchor = m_Cells.CellAt(m_PressPos);
    View().SetSelectionCells(&anchor, anchor);
    SnapSelectionToItems();
    // Runs until the button is released and scrolls while the pointer is held outside the canvas.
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
  // Asks for the pointer's place directly, because a pointer held still outside the canvas sends
  // no move events.
  const QPoint point = m_Form.canvas->viewport()->mapFromGlobal(QCursor::pos());
  if (point.y() > height() + 1 || point.y() < 0) {
    View().SetSelectionCells(nullptr, m_Cells.CellAt(point));
    // Positive counts scroll up towards lower addresses, as they do for the wheel and the scroll
    // bar.
    ScrollLines(point.y() < 0 ? 1 : -1);
  }
}

void CMemoryWindow::wheelEvent(QWheelEvent* event)
{
  if (!IsEnabled())
    return;
  g_wheelDelta += event->angleDelta().y();
  // Qt counts eighths of a degree and a usual notch is 120: 120 * 0.125 / 15 * 3 gives 3 lines. A
  // fine wheel's 30 gives 0.75, cut to 0, and stays in the sum until 40 is reached, which makes
  // one line.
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
  // One line less than is visible, so a line of the old page stays in sight: 20 visible lines move
  // by 19.
  const int page = GetVisibleLineCount() - 1;
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd:
    return ScrollLines(-1);
  case QAbstractSlider::SliderSingleStepSub:
    return ScrollLines(1);
  case QAbstractSlider::SliderPageStepAdd:
    return ScrollLines(-page);
  case QAbstractSlider::SliderPageStepSub:
    return ScrollLines(page);
  case QAbstractSlider::SliderMove:
    return OnSliderMoved(m_Form.scrollBar);
  default:
    break;
  }
}

// While the thumb is held, the delay timer is started before the view moves. SendRead refuses as
// long as that timer is active, so dragging shows new addresses without a read for each step.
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
  // Undoes the shift that OnDeviceReadMemDone applies, since the bar's int range cannot hold every
  // 32-bit address. The sum is made in 64 bits so that it cannot overflow. sliderPosition is used
  // because value may still be the old one while an action is being handled.
  const I64 position = static_cast<I64>(m_Form.scrollBar->sliderPosition()) + kScrollBarOffset;
  ShowAddress(View().SliderAddress(static_cast<U64>(position)), true, false);
  Repaint();
}
