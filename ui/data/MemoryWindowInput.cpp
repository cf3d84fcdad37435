// Moving about the memory window: the cursor by keys and clicks, the
// selection by Shift and by dragging (whole items), the wheel and the
// scroll bar. A key is ignored while a scroll's read is outstanding, so
// that the completion still finds the view it was asked for.
#include "ui/data/MemoryWindow.h"

#include "device/Device.h"
#include "device/DeviceDataManager.h"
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

// ---- Cursor ----

void CMemoryWindow::SetCursorAt(QPoint point)
{
  const int column = m_CharWidth == 0 || point.x() < m_Margin ? -1 : (point.x() - m_Margin) / m_CharWidth;
  const int line = m_LineHeight == 0 ? -1 : point.y() / m_LineHeight;
  SetCursor(GetAddressAtCell(line, column), GetNibbleAtColumn(column));
}

bool CMemoryWindow::CanMove() const
{
  return IsShown() && IsEnabled();
}

void CMemoryWindow::CursorRight()
{
  const U32 b = GetBytesPerLine();
  const U64 end = m_ViewBlock.End();
  const bool canScroll = end < kAddressSpace && m_PendingScrollLines == 0;
  if (m_CursorInText) {
    if (m_CursorAddr + b + 1 < end) {
      SetCursor(m_CursorAddr + 1, m_CursorNibble);
    } else if (canScroll) {
      SetCursor(end - 2 * b, m_CursorNibble);
      ScrollLines(-1);
    } else if (end == kAddressSpace && m_CursorAddr + 1 < end) {
      // No line below the top of the address space: the cursor walks on
      // in the last line, so that it can be typed into.
      SetCursor(m_CursorAddr + 1, m_CursorNibble);
    }
    return;
  }
  if (m_CursorNibble == 0) {
    SetCursor(m_CursorAddr, 1);
    return;
  }
  U64 next = m_CursorAddr + 1;
  if (!m_BigEndian) {
    const bool lowestOfItem = (m_CursorAddr - m_ViewBlock.address) % m_ItemSize == 0;
    next = lowestOfItem ? m_CursorAddr + 2 * m_ItemSize - 1 : m_CursorAddr - 1;
  }
  if (next < end)
    SetCursor(next, 0);
  else if (canScroll) {
    SetCursor(next - b, 0);
    ScrollLines(-1);
  }
}

void CMemoryWindow::CursorLeft()
{
  const U32 b = GetBytesPerLine();
  const U64 start = m_ViewBlock.address;
  const bool canScroll = start != 0 && m_PendingScrollLines == 0;
  if (m_CursorInText) {
    if (m_CursorAddr > start)
      SetCursor(m_CursorAddr - 1, m_CursorNibble);
    else if (canScroll) {
      SetCursor(m_CursorAddr + b - 1, m_CursorNibble);
      ScrollLines(1);
    }
    return;
  }
  if (m_CursorNibble == 1) {
    SetCursor(m_CursorAddr, 0);
    return;
  }
  I64 previous = static_cast<I64>(m_CursorAddr) - 1;
  if (!m_BigEndian) {
    const bool highestOfItem = (m_CursorAddr - start) % m_ItemSize == m_ItemSize - 1;
    previous = highestOfItem ? static_cast<I64>(m_CursorAddr) - 2 * m_ItemSize + 1 : static_cast<I64>(m_CursorAddr) + 1;
  }
  if (previous + static_cast<I64>(m_ItemSize) > static_cast<I64>(start))
    SetCursor(static_cast<U64>(previous), 1);
  else if (canScroll) {
    SetCursor(static_cast<U64>(previous + b), 1);
    ScrollLines(1);
  }
}

void CMemoryWindow::CursorUp()
{
  const U32 b = GetBytesPerLine();
  if (b == 0 || LineOf(m_CursorAddr) <= 0) {
    ScrollLines(1);
    return;
  }
  SetCursor(m_CursorAddr >= b ? m_CursorAddr - b : 0, m_CursorNibble);
}

void CMemoryWindow::CursorDown()
{
  const U32 b = GetBytesPerLine();
  if (LineOf(m_CursorAddr) < GetVisibleLineCount() - 2) {
    SetCursor(std::min<U64>(m_CursorAddr + b, kLastAddress), m_CursorNibble);
    return;
  }
  ScrollLines(-1);
}

void CMemoryWindow::PageUp()
{
  const U64 d = U64(std::max(GetVisibleLineCount() - 1, 0)) * GetBytesPerLine();
  const U64 start = m_ViewBlock.address >= d ? m_ViewBlock.address - d : 0;
  if (start == m_ViewBlock.address)
    return;
  m_CursorAddr = m_CursorAddr >= d ? m_CursorAddr - d : 0;
  CDeviceDataManager::CancelPendingRequests();
  ShowAddress(static_cast<U32>(start), false, false);
}

void CMemoryWindow::PageDown()
{
  const U64 d = U64(std::max(GetVisibleLineCount() - 1, 0)) * GetBytesPerLine();
  const U64 start = std::min<U64>(m_ViewBlock.address + d, kLastAddress);
  if (start == m_ViewBlock.address)
    return;
  if (m_CursorAddr + d < kAddressSpace)
    m_CursorAddr = std::min<U64>(m_CursorAddr + d, kLastAddress);
  CDeviceDataManager::CancelPendingRequests();
  ShowAddress(static_cast<U32>(start), false, false);
}

void CMemoryWindow::GoToEnd()
{
  const U64 shown = U64(GetVisibleLineCount()) * GetBytesPerLine();
  ShowAddress(static_cast<U32>(kAddressSpace - std::min<U64>(shown, kAddressSpace - 1)), true, false);
  SetCursor(kAddressSpace - m_ItemSize, 1);
  Repaint();
}

// ---- Selection ----

void CMemoryWindow::SetSelectionCells(const QPoint* anchor, QPoint end)
{
  if (anchor)
    m_SelAnchor = GetAddressAtCell(anchor->y(), anchor->x());
  if (end != QPoint(0, 0))
    m_SelEnd = GetAddressAtCell(end.y(), end.x());
  m_SelSize = (m_SelEnd > m_SelAnchor ? m_SelEnd - m_SelAnchor : m_SelAnchor - m_SelEnd) + 1;
}

QPoint CMemoryWindow::CellAt(QPoint point) const
{
  const int column = m_CharWidth == 0 || point.x() < m_Margin ? -1 : (point.x() - m_Margin) / m_CharWidth;
  const int line = m_LineHeight == 0 ? -1 : point.y() / m_LineHeight;
  return QPoint(column, line);
}

void CMemoryWindow::SnapSelectionToItems()
{
  U64& lower = m_SelAnchor <= m_SelEnd ? m_SelAnchor : m_SelEnd;
  U64& higher = m_SelAnchor <= m_SelEnd ? m_SelEnd : m_SelAnchor;
  lower = AlignToItem(lower);
  higher = AlignToItem(higher) + m_ItemSize - 1;
  m_SelSize = higher - lower + 1;
  UpdateSelectionBlock();
}

void CMemoryWindow::UpdateSelectionBlock()
{
  const U64 lower = std::min(m_SelAnchor, m_SelEnd);
  const U64 higher = std::max(m_SelAnchor, m_SelEnd);
  const U32 b = GetBytesPerLine();
  const U64 first = AlignToLine(lower);
  const U64 last = AlignToLine(higher) + b;
  m_SelectionBlock = CMemBlock();
  m_SelectionBlock.address = static_cast<U32>(first);
  m_SelectionBlock.virtualAddress = m_SelectionBlock.address;
  m_SelectionBlock.size = last > first ? static_cast<U32>(last - first) : 0;
}

void CMemoryWindow::ExtendSelectionToCursor(U64 address)
{
  if (m_SelSize > 0) {
    m_SelEnd = address;
  } else {
    m_SelAnchor = address;
    m_SelEnd = address;
  }
  SnapSelectionToItems();
  Repaint();
}

bool CMemoryWindow::IsEscKeyOpActive() const
{
  return m_SelSize > 0;
}

// ---- Keys ----

bool CMemoryWindow::OnKeyEvent(QKeyEvent* event)
{
  if (event->type() == QEvent::KeyRelease) {
    OnKeyReleased(event);
    return false;
  }
  if (m_PendingScrollLines != 0)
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
    if (ctrl) {
      ShowAddress(0, true, false);
      Repaint();
    } else {
      SetCursor(AlignToLine(m_CursorAddr) + m_ItemSize - 1, 0);
    }
    break;
  case Qt::Key_End:
    if (ctrl)
      GoToEnd();
    else
      SetCursor(AlignToLine(m_CursorAddr) + GetBytesPerLine() - m_ItemSize, 1);
    break;
  case Qt::Key_Escape:
    ClearSelection();
    Repaint();
    return true;
  case Qt::Key_Shift:
    m_SelSize = 1;
    m_Selecting = false;
    m_SelAnchor = m_CursorAddr;
    m_SelEnd = m_CursorAddr;
    break;
  case Qt::Key_V:
    if (!ctrl) {
      OnKeyOtherPressed(event);
      return false;
    }
    OnKeyPastePressed();
    break;
  default:
    OnKeyOtherPressed(event);
    return false;
  }
  if (event->key() != Qt::Key_Shift && CInput::IsShiftPressed(event))
    ExtendSelectionToCursor(m_CursorAddr);
  return false;
}

void CMemoryWindow::OnKeyReleased(QKeyEvent* event)
{
  if (event->isAutoRepeat())
    return;
  // Paging on a held key reads once, at its end.
  if (CanMove())
    RequestRead(m_ViewBlock.address, GetVisibleByteCount(), GetBytesPerLine());
  UpdateActions();
}

// ---- Mouse and wheel ----

void CMemoryWindow::OnMouseButtonPressed(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !IsEnabled() || IsEmpty())
    return;
  SetCursorAt(event->pos());
  m_PressPos = event->pos();
  m_CursorInText = m_CharWidth != 0 &&
                   (event->pos().x() - m_Margin) / m_CharWidth >= static_cast<int>(GetHexColumnWidth()) + 12;
  Repaint();
}

void CMemoryWindow::OnMouseMoved(QMouseEvent* event)
{
  if (!(event->buttons() & Qt::LeftButton))
    return;
  SetCursorAt(event->pos());
  if (m_Selecting) {
    SetSelectionCells(nullptr, CellAt(event->pos()));
    SnapSelectionToItems();
    Repaint();
  } else if ((event->pos() - m_PressPos).manhattanLength() > kDragStartDistance) {
    m_Selecting = true;
    const QPoint anchor = CellAt(m_PressPos);
    SetSelectionCells(&anchor, anchor);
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
  if (point.y() > height() + 1) {
    SetSelectionCells(nullptr, CellAt(point));
    ScrollLines(-1);
  } else if (point.y() < 0) {
    SetSelectionCells(nullptr, CellAt(point));
    ScrollLines(1);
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
  if (address >= kAddressSpace - GetVisibleByteCount() - b)
    address += b;
  ShowAddress(static_cast<U32>(std::min<U64>(address, kLastAddress)), true, false);
  Repaint();
}
