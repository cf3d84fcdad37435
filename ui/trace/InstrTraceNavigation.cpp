// Selection, scrolling and input of the instruction trace window: keys,
// mouse and wheel through millions of rows, a row brought into view, and
// another window's choice of an executed instruction.

#include "ui/trace/InstrTraceWindow.h"

#include "core/PrefValues.h"
#include "core/ui/BacktracePosition.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/ToolTip.h"
#include "ui/trace/CodeViewHooks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace InstrTraceGeometry;

// ---- Selection ----

void CInstrTraceWindow::SelectItem(CItem item)
{
  if (item.block >= m_blocks.Count() ||
      (item.block >= 0 && item.row >= 0 && U32(item.row) >= m_blocks[item.block].count))
    item = CItem();
  m_selection = item;
  m_pageAnchor = QPoint();
  const I64 viewIndex = m_blocks.ViewIndexOf(item);
  if (viewIndex >= 0) {
    emit InstSelected(I64(m_blocks.PcAt(U64(viewIndex))));
    emit BacktraceSelected(viewIndex);
  } else if (item.IsHeader() && m_blocks[item.block].function) {
    emit InstSelected(I64(ElfApi::GetSymAddrRange(m_blocks[item.block].function).start));
  }
  UpdateActions();
  RepaintIfRequired();
}

void CInstrTraceWindow::UnselectAll()
{
  SelectItem(CItem());
}

void CInstrTraceWindow::SelectNextItem()
{
  if (m_blocks.IsEmpty())
    return;
  CItem item = m_selection;
  if (!item.IsValid()) {
    item = {0, m_blocks[0].expanded ? 0 : -1};
  } else if (!item.IsHeader()) {
    const CFuncBlock& block = m_blocks[item.block];
    if (item.row + 1 < int(block.count)) {
      ++item.row;
    } else if (item.block + 1 < m_blocks.Count()) {
      SetExpanded(m_blocks, item.block + 1, true, m_metrics);
      item = {item.block + 1, 0};
    } else {
      // The oldest row: show what lies above, which may load more.
      ScrollBy(0, m_metrics.rowHeight);
      return;
    }
  } else if (item.block + 1 < m_blocks.Count()) {
    const int older = item.block + 1;
    item = {older, m_blocks[older].expanded && m_blocks[older].count > 0 ? 0 : -1};
  } else {
    ScrollBy(0, m_metrics.rowHeight);
    return;
  }
  UpdateContentExtent();
  SelectItem(item);
  ScrollToItem(item, 0);
}

void CInstrTraceWindow::SelectPrevItem()
{
  if (m_blocks.IsEmpty())
    return;
  CItem item = m_selection;
  if (!item.IsValid()) {
    item = {0, m_blocks[0].expanded ? 0 : -1};
  } else if (!item.IsHeader()) {
    if (item.row > 0) {
      --item.row;
    } else if (item.block > 0) {
      const int newer = item.block - 1;
      SetExpanded(m_blocks, newer, true, m_metrics);
      item = {newer, int(m_blocks[newer].count) - 1};
    }
  } else {
    const CFuncBlock& block = m_blocks[item.block];
    if (block.expanded && block.count > 0)
      item.row = int(block.count) - 1;
    else if (item.block > 0)
      item = {item.block - 1, -1};
  }
  UpdateContentExtent();
  SelectItem(item);
  ScrollToItem(item, 0);
}

void CInstrTraceWindow::SelectFirstInstr(int funcIdx)
{
  if (funcIdx < 0 || funcIdx >= m_blocks.Count())
    return;
  CItem item{funcIdx, 0};
  if (m_selection == item && funcIdx >= 1)
    item = {funcIdx - 1, int(m_blocks[funcIdx - 1].count) - 1};
  SetExpanded(m_blocks, item.block, true, m_metrics);
  UpdateContentExtent();
  SelectItem(item);
  ScrollToItemAsync(item, 1);
  Repaint();
}

void CInstrTraceWindow::SelectLastInstr(int funcIdx)
{
  if (funcIdx < 0 || funcIdx >= m_blocks.Count())
    return;
  CItem item{funcIdx, int(m_blocks[funcIdx].count) - 1};
  if (m_selection == item && funcIdx + 1 < m_blocks.Count())
    item = {funcIdx + 1, 0};
  SetExpanded(m_blocks, item.block, true, m_metrics);
  UpdateContentExtent();
  SelectItem(item);
  ScrollToItemAsync(item, 1);
  Repaint();
}

void CInstrTraceWindow::OnActionSelectLastInstrTriggered()
{
  SelectLastInstr(m_selection.IsValid() ? m_selection.block : 0);
}

void CInstrTraceWindow::OnActionSelectFirstInstrTriggered()
{
  SelectFirstInstr(m_selection.IsValid() ? m_selection.block : 0);
}

void CInstrTraceWindow::SelectAndScrollToInst(I64 instIdx)
{
  const CItem item = m_blocks.FindItemOfIndex(instIdx);
  if (!item.IsValid())
    return;
  SetExpanded(m_blocks, item.block, true, m_metrics);
  UpdateContentExtent();
  UpdateScrollBars();
  SelectItem(item);
  const int margin = std::max(ViewArea().height() / std::max(m_metrics.rowHeight, 1) / 2, 0);
  ScrollToItem(item, margin);
  ScrollToItemAsync(item, margin);
  Repaint();
}

void CInstrTraceWindow::OnBacktraceSelectionChanged(I64 instIdx)
{
  // Our own selection coming back through the main window: already shown.
  if (instIdx >= 0 && instIdx != m_blocks.ViewIndexOf(m_selection))
    SelectAndScrollToInst(instIdx);
  else
    Repaint();
}

// ---- Scrolling ----

void CInstrTraceWindow::ScrollTo(int x, int y)
{
  horizontalScrollBar->setValue(x);
  verticalScrollBar->setValue(y);
  RepaintIfRequired();
}

void CInstrTraceWindow::ScrollBy(int dx, int dy)
{
  if (dx != 0)
    horizontalScrollBar->setValue(horizontalScrollBar->value() + dx);
  if (dy != 0) {
    // Pixels; the bar may count in larger units past 2^31 pixels.
    const I64 divisor = I64(m_scrollScale.divisor);
    I64 step = dy / divisor;
    if (step == 0)
      step = dy > 0 ? 1 : -1;
    verticalScrollBar->setValue(int(std::clamp<I64>(verticalScrollBar->value() + step, 0, verticalScrollBar->maximum())));
  }
}

void CInstrTraceWindow::ScrollToItem(CItem item, int numRowsMargin)
{
  if (!item.IsValid() || item.block >= m_blocks.Count())
    return;
  UpdateContentExtent();
  UpdateScrollBars();
  const I64 bottom = I64(ItemBottom(m_blocks, item, m_metrics));
  const I64 top = bottom + ItemHeight(item, m_metrics);
  const I64 viewBottom = I64(GetViewBottom());
  const I64 visibleBottom = viewBottom + m_metrics.rowHeight;
  const I64 visibleTop = viewBottom + ViewArea().height() - m_metrics.headerHeight;
  if (top > visibleTop) {
    const double by = (numRowsMargin + 0.8) * m_metrics.rowHeight + double(top - visibleTop);
    ScrollBy(0, int(std::lround(by)));
  } else if (bottom < visibleBottom) {
    ScrollBy(0, int(bottom - I64(numRowsMargin) * m_metrics.rowHeight - visibleBottom));
  }
}

void CInstrTraceWindow::ScrollToItem(CItem item)
{
  ScrollToItem(item, 0);
}

void CInstrTraceWindow::ScrollToItemAsync(CItem item, int numRowsMargin)
{
  m_scrollToItemPending = true;
  m_pendingItem = item;
  m_pendingMargin = numRowsMargin;
  Repaint();
}

void CInstrTraceWindow::ScrollToItemAsync(CItem item)
{
  ScrollToItemAsync(item, 0);
}

void CInstrTraceWindow::ScrollToAsync(int x, int y)
{
  m_scrollToPosPending = true;
  m_pendingPos = QPoint(x, y);
  Repaint();
}

void CInstrTraceWindow::RunPendingScrolls()
{
  if (m_scrollToItemPending) {
    m_scrollToItemPending = false;
    ScrollToItem(m_pendingItem, m_pendingMargin);
  }
  if (m_scrollToPosPending) {
    m_scrollToPosPending = false;
    ScrollTo(m_pendingPos.x(), m_pendingPos.y());
  }
}

void CInstrTraceWindow::OnScrollBarActionTriggered(int action)
{
  // The bar is inverted (0 at the bottom): its own steps would run the
  // wrong way. Called before the bar applies the action's position.
  QScrollBar* bar = verticalScrollBar;
  const I64 divisor = I64(m_scrollScale.divisor);
  const int row = int(std::max<I64>(m_metrics.rowHeight / divisor, 1));
  const int header = int(std::max<I64>(m_metrics.headerHeight / divisor, 1));
  int position = bar->value();
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd: position -= row; break;
  case QAbstractSlider::SliderSingleStepSub: position += header; break;
  case QAbstractSlider::SliderPageStepAdd: position -= bar->pageStep(); break;
  case QAbstractSlider::SliderPageStepSub: position += bar->pageStep(); break;
  case QAbstractSlider::SliderToMinimum: position = bar->maximum(); break;
  case QAbstractSlider::SliderToMaximum: position = bar->minimum(); break;
  default: return;
  }
  bar->setSliderPosition(std::clamp(position, bar->minimum(), bar->maximum()));
}

QPoint CInstrTraceWindow::GetContextMenuPos(int reason) const
{
  if (reason != 0 && m_selection.IsValid()) {
    const QRect rect = ItemCanvasRect(m_selection);
    return canvasWidget->mapTo(const_cast<CInstrTraceWindow*>(this), rect.bottomLeft() + QPoint(10, 0));
  }
  return mapFromGlobal(QCursor::pos());
}

// ---- Hit test ----

CItem CInstrTraceWindow::ItemAt(const QPoint& canvasPos) const
{
  if (m_pinnedBlock >= 0 && PinnedHeaderRect().adjusted(-2, -2, 2, 2).contains(canvasPos))
    return {m_pinnedBlock, -1};
  if (!ViewArea().adjusted(0, 0, 0, 4).contains(canvasPos))
    return {};
  return HitTest(m_blocks, CanvasToContentY(canvasPos.y()), m_metrics);
}

// ---- Keys ----

void CInstrTraceWindow::OnKeyPressed(QKeyEvent* event)
{
  // Handlers accept what they act on; the rest goes on to the window.
  event->ignore();
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Left:
  case Qt::Key_Right: OnArrowKeyPressed(event); break;
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: OnPageKeyPressed(event); break;
  case Qt::Key_Home:
  case Qt::Key_End: OnHomeEndKeyPressed(event); break;
  default: OnKeyOtherPressed(event); break;
  }
}

void CInstrTraceWindow::OnArrowKeyPressed(QKeyEvent* event)
{
  switch (event->key()) {
  case Qt::Key_Up:
    m_lastMoveUp = true;
    SelectNextItem();
    break;
  case Qt::Key_Down:
    m_lastMoveUp = false;
    SelectPrevItem();
    break;
  case Qt::Key_Left: ScrollBy(-horizontalScrollBar->pageStep(), 0); break;
  case Qt::Key_Right: ScrollBy(horizontalScrollBar->pageStep(), 0); break;
  default: return;
  }
  event->accept();
}

void CInstrTraceWindow::OnPageKeyPressed(QKeyEvent* event)
{
  if (m_blocks.IsEmpty())
    return;
  if (!m_selection.IsValid())
    SelectItem({0, m_blocks[0].expanded ? 0 : -1});
  QPoint anchor = m_pageAnchor;
  if (anchor.isNull()) {
    const QRect rect = ItemCanvasRect(m_selection);
    anchor = rect.center();
  }
  const QRect view = ViewArea();
  const int page = std::max(view.height() - 2 * m_metrics.rowHeight, m_metrics.rowHeight);
  const bool up = event->key() == Qt::Key_PageUp;
  const I64 anchorY = I64(CanvasToContentY(anchor.y()));
  I64 target = up ? anchorY + page : anchorY - page;
  const I64 highest = I64(ContentHeight(m_blocks, m_metrics)) - kTopMargin - 1;
  target = std::clamp<I64>(target, I64(kBottomMargin), std::max<I64>(highest, kBottomMargin));
  CItem item = HitTest(m_blocks, U64(target), m_metrics);
  if (!item.IsValid())
    item = up ? CItem{m_blocks.Count() - 1, -1} : CItem{0, m_blocks[0].expanded ? 0 : -1};
  SelectItem(item);
  ScrollBy(0, up ? page : -page);
  // The anchor stays put on screen, so page after page walks whole pages.
  m_pageAnchor = anchor;
  event->accept();
}

void CInstrTraceWindow::OnHomeEndKeyPressed(QKeyEvent* event)
{
  if (m_blocks.IsEmpty())
    return;
  if (event->key() == Qt::Key_Home) {
    const int oldest = m_blocks.Count() - 1;
    SetExpanded(m_blocks, oldest, true, m_metrics);
    UpdateContentExtent();
    UpdateScrollBars();
    SelectItem({oldest, int(m_blocks[oldest].count) - 1});
    ScrollToBottom();
  } else {
    SetExpanded(m_blocks, 0, true, m_metrics);
    UpdateContentExtent();
    UpdateScrollBars();
    SelectItem({0, 0});
    ScrollToTop();
  }
  Repaint();
  event->accept();
}

void CInstrTraceWindow::OnKeyOtherPressed(QKeyEvent* event)
{
  if (!m_selection.IsValid())
    return;
  const int b = m_selection.block;
  if (event->text() == QLatin1String("+")) {
    if (m_blocks[b].expanded)
      return;
    SetExpanded(m_blocks, b, true, m_metrics);
    UpdateContentExtent();
    if (m_lastMoveUp)
      SelectFirstInstr(b);
    else
      SelectLastInstr(b);
    event->accept();
  } else if (event->text() == QLatin1String("-")) {
    if (!m_blocks[b].expanded)
      return;
    SetExpanded(m_blocks, b, false, m_metrics);
    UpdateContentExtent();
    SelectItem({b, -1});
    ScrollToItemAsync({b, -1}, 0);
    Repaint();
    event->accept();
  }
}

// ---- Mouse and wheel ----

bool CInstrTraceWindow::OnFuncHeaderClicked(int funcIdx, QMouseEvent* event)
{
  const QRect header = funcIdx == m_pinnedBlock && PinnedHeaderRect().adjusted(-2, -2, 2, 2).contains(event->pos())
                         ? PinnedHeaderRect()
                         : ItemCanvasRect({funcIdx, -1});
  if (!ExpandIndicatorRect(header).adjusted(-4, -4, 4, 4).contains(event->pos()))
    return false;
  ToggleExpansion(funcIdx);
  return true;
}

bool CInstrTraceWindow::OnFuncHeaderDoubleClicked(int funcIdx, QMouseEvent*)
{
  ToggleExpansion(funcIdx);
  return true;
}

void CInstrTraceWindow::OnMouseButtonClicked(QMouseEvent* event, bool doubleClick)
{
  m_lastMoveUp = true;
  m_lastButtons = event->buttons();
  const CItem item = ItemAt(event->pos());
  if (item.IsHeader() && event->button() == Qt::LeftButton) {
    if (doubleClick)
      OnFuncHeaderDoubleClicked(item.block, event);
    else
      OnFuncHeaderClicked(item.block, event);
  }
  SelectItem(item);
}

void CInstrTraceWindow::OnMouseMoved(QMouseEvent* event)
{
  const CItem item = ItemAt(event->pos());
  canvasWidget->setCursor(item.IsHeader() ? Qt::ArrowCursor : Qt::IBeamCursor);
  const I64 viewIndex = m_blocks.ViewIndexOf(item);
  if (viewIndex < 0)
    return;
  const U32 pc = m_blocks.PcAt(U64(viewIndex));
  const QString text = pc < 0xFFFFFFF0u ? GetInstText(pc) : QString();
  if (text.isEmpty())
    return;
  if (!m_rowTextX.contains(viewIndex))
    return;
  const int x = m_rowTextX.value(viewIndex);
  CodeViewHooks::ShowTooltip(event->pos(), x, m_metrics.charWidth, GetPrefValue(PREF_SHOW_ENCODINGS_ITRACE) != 0,
                             false, text);
}

void CInstrTraceWindow::OnWheelEvent(QWheelEvent* event)
{
  // The bar counts from the bottom: turning the wheel away shows older rows.
  const QPoint delta = event->angleDelta();
  if (delta.y() != 0)
    ScrollBy(0, delta.y() * QApplication::wheelScrollLines() * m_metrics.rowHeight / 120);
  else if (delta.x() != 0)
    ScrollBy(-delta.x() * 3 * m_metrics.charWidth / 120, 0);
  event->accept();
}

// ---- Events ----

bool CInstrTraceWindow::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == this && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    OnKeyPressed(key);
    if (key->isAccepted() && key->key() != Qt::Key_Escape)
      return true;
  } else if (watched == canvasWidget) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: OnMouseButtonClicked(static_cast<QMouseEvent*>(event), false); break;
    case QEvent::MouseButtonDblClick: OnMouseButtonClicked(static_cast<QMouseEvent*>(event), true); break;
    case QEvent::MouseMove: OnMouseMoved(static_cast<QMouseEvent*>(event)); break;
    case QEvent::Wheel: OnWheelEvent(static_cast<QWheelEvent*>(event)); return true;
    default: break;
    }
  }
  return CWindow::eventFilter(watched, event);
}
