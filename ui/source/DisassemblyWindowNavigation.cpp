// Moving the disassembly view: showing addresses, following the program
// counter, keys, mouse, wheel and scroll bars, the block selection and its
// copy text, and the operand tool tips.

#include "ui/source/DisassemblyWindow.h"

#include "core/PrefValues.h"
#include "core/TextPositions.h"
#include "core/TextUtils.h"
#include "core/ui/BacktracePosition.h"
#include "device/CoreCodeItems.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/ToolTip.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr int kToolTipDelayMs = 450;

// The label and source actions follow these preferences.
bool DisasmHeadersShown()
{
  // Either preference alone indents the item rows. OnEditorMouseMoved relies on this test agreeing
  // with the paint's indent test, or words would be looked up one cell off.
  return GetPrefValue(PREF_SHOW_ASM_LABELS) != 0 || GetPrefValue(PREF_SHOW_ASM_SOURCE) != 0;
}

bool DisasmWindowShown(const CDisassemblyWindow* window)
{
  return window->IsEnabled() && window->isVisible();
}
}  // namespace

// ---- Showing addresses ----

void CDisassemblyWindow::ScrollToAddr(U64 addr)
{
  // The signal goes out before the range check, so listeners hear a negative address too. An
  // address of -1 arrives as 0xFFFFFFFFFFFFFFFF, is reported, and then the view stays where it is.
  emit InstSelected(static_cast<I64>(addr));
  if (static_cast<I64>(addr) < 0)
    return;
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
  m_rows.SetHeaderRowsShown(DisasmHeadersShown());
  m_rows.ScrollToAddr(addr);
  // Painting raises this width and does not lower it, so it is zeroed here to let the horizontal
  // range shrink to the new rows.
  m_maxTextWidth = 0;
  AfterViewMoved();
}

void CDisassemblyWindow::GoToPc(U32 pc)
{
  // The rows that lose their highlight are scheduled first, while SelectedRow, PcRowAddr and
  // TopRow still hold the old values.
  ScheduleRepaintRow(m_rows.SelectedRow - m_rows.TopRow);
  // All bits set means that no program counter row is known. Without this test the cast would turn
  // it into the address 0xFFFFFFFF.
  if (m_rows.PcRowAddr != ~U64(0))
    ScheduleRepaintRow(m_rows.FindRowOfAddr(static_cast<U32>(m_rows.PcRowAddr)) - m_rows.TopRow);
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
  const DisasmRowBlock& table = m_rows.Table();
  const U64 aligned = AlignDisasmAddr(pc);
  const bool shown = DisasmWindowShown(this);
  // The end is computed in 64 bits so that a block reaching the top of the address space does not
  // wrap: start 0xFFFFFF00 with size 0x100 ends at 0x100000000, not at 0.
  const bool inRange = aligned >= table.Start && aligned < U64(table.Start) + table.Size && !m_rows.IsEmpty();
  if (shown && !inRange) {
    m_rows.PcRowAddr = aligned;
    m_rows.SelectedRow = kDisasmFollowPc;
    ScrollToAddr(aligned);
    return;
  }
  const int topBefore = m_rows.TopRow;
  const int rowsBefore = m_rows.RowCount();
  m_rows.GoToPc(pc, shown);
  if (!shown)
    return;
  // A new row count or top row changes what stands at the visible indexes, so the whole view is
  // redrawn. Otherwise the old rows scheduled above plus the new counter row are enough.
  if (m_rows.RowCount() != rowsBefore || m_rows.TopRow != topBefore) {
    AfterViewMoved();
  } else {
    ScheduleRepaintRow(m_rows.FindRowOfAddr(static_cast<U32>(m_rows.PcRowAddr)) - m_rows.TopRow);
    RequestUpdate();
    UpdateSidebar();
  }
  UpdateActions();
}

// Clears the block selection and schedules all rows before GoToPc, because GoToPc may schedule
// just a few rows while those under the old selection frame need redrawing as well.
void CDisassemblyWindow::Update(U32 pc)
{
  if (!DisasmWindowShown(this) || !CDevice::Instance()->Connected.load())
    return;
  ClearBlockSelection();
  Repaint();
  GoToPc(pc);
}

void CDisassemblyWindow::ShowAddr(U64 addr, bool emitSelection, bool forceReload, bool warn)
{
  if (IsEmpty())
    return;
  if (warn) {
    const U64 aligned = AlignDisasmAddr(addr);
    if (aligned != addr)
      LogAddrReadjusted(addr, aligned);
    addr = aligned;
  }
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
  Core::SetShownAddress(addr);
  // Row lookup takes 32 bits. Without the check 0x100000010 would be cut to 0x10 and select an
  // unrelated row.
  const int row = addr > 0xFFFFFFFFull ? -1 : m_rows.FindRowOfAddr(static_cast<U32>(addr));
  if (row >= 0 && !forceReload) {
    EnsureRowVisible(row);
    SelectAddr(row, emitSelection, false);
  } else {
    // Set before the scroll. The pending address and the scroll target are separate values: here
    // they agree, while RefreshAt scrolls to the top row and keeps the selected one pending.
    m_rows.PendingAddr = addr;
    ScrollToAddr(addr);
  }
  if (HasFocus()) {
    textEditor->setFocus();
    Repaint();
  }
  emit InstSelected(static_cast<I64>(addr));
}

void CDisassemblyWindow::SelectAddr(int row, bool emitSelection, bool ensureVisible)
{
  ScheduleRepaintRow(m_rows.SelectedRow - m_rows.TopRow);
  const I64 addr = m_rows.SelectAddr(row, false);
  if (m_rows.Row(m_rows.SelectedRow)) {
    if (ensureVisible && !m_rows.IsRowGroupVisible(m_rows.SelectedRow)) {
      EnsureRowVisible(m_rows.SelectedRow);
    } else {
      ScheduleRepaintRow(m_rows.SelectedRow - m_rows.TopRow);
      RequestUpdate();
    }
  } else {
    Repaint();
  }
  if (HasFocus()) {
    textEditor->setFocus();
    Repaint();
  }
  if (emitSelection)
    emit InstSelected(addr);
}

void CDisassemblyWindow::EnsureRowVisible(int row)
{
  if (m_rows.EnsureRowVisible(row))
    AfterViewMoved();
}

bool CDisassemblyWindow::IsRowGroupVisible(int row) const
{
  return m_rows.IsRowGroupVisible(row);
}

void CDisassemblyWindow::RefreshAt()
{
  // Both addresses are read before ScrollToAddr, which may replace the rows that TopRow and
  // SelectedRow index.
  const I64 top = m_rows.GetRowAddr(m_rows.TopRow);
  m_rows.PendingAddr = static_cast<U64>(m_rows.GetRowAddr(m_rows.SelectedRow));
  ScrollToAddr(static_cast<U64>(top));
}

void CDisassemblyWindow::OnBacktraceSelectionChanged(I64 instIdx)
{
  if (instIdx >= 0 && IsBacktraceAddressValid())
    ShowAddr(GetBacktraceAddress(), false, false, false);
  else
    Repaint();
}

// ---- Keys ----

void CDisassemblyWindow::OnKeyPressed(QKeyEvent* event)
{
  switch (event->key()) {
    case Qt::Key_Escape:
      ClearBlockSelection();
      Repaint();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEnterKeyPressed(event); break;
    case Qt::Key_Home:
    case Qt::Key_End: OnHomeEndKeyPressed(event); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: OnPageKeyPressed(event); break;
    case Qt::Key_Up:
    case Qt::Key_Down: OnArrowKeyPressed(event); break;
    case Qt::Key_Left:
    case Qt::Key_Right: break;
    // Other keys leave at once and keep the block selection, so pressing Ctrl for a copy shortcut
    // does not discard it.
    default: return;
  }
  ClearBlockSelection();
  Repaint();
}

void CDisassemblyWindow::OnEnterKeyPressed(QKeyEvent* event)
{
  event->accept();
}

void CDisassemblyWindow::OnHomeEndKeyPressed(QKeyEvent* event)
{
  MoveByKey(event->key() == Qt::Key_Home ? DisasmNavKey::Home : DisasmNavKey::End);
}

void CDisassemblyWindow::OnPageKeyPressed(QKeyEvent* event)
{
  MoveByKey(event->key() == Qt::Key_PageUp ? DisasmNavKey::PageUp : DisasmNavKey::PageDown);
}

void CDisassemblyWindow::OnArrowKeyPressed(QKeyEvent* event)
{
  MoveByKey(event->key() == Qt::Key_Up ? DisasmNavKey::Up : DisasmNavKey::Down);
}

void CDisassemblyWindow::MoveByKey(DisasmNavKey key)
{
  m_rows.SetVisibleRowCount(GetVisibleRowCount());
  ScheduleRepaintRow(m_rows.SelectedRow - m_rows.TopRow);
  const int topBefore = m_rows.TopRow;
  const I64 addr = m_rows.MoveSelection(key, CDevice::Instance()->ExecState.PC.load());
  if (m_rows.TopRow != topBefore) {
    AfterViewMoved();
  } else {
    ScheduleRepaintRow(m_rows.SelectedRow - m_rows.TopRow);
    RequestUpdate();
  }
  emit InstSelected(addr);
}

// ---- Mouse, wheel and scroll bars ----

bool CDisassemblyWindow::eventFilter(QObject* watched, QEvent* event)
{
  // A key press on the editor is consumed whether handled or not, so QPlainTextEdit does not move
  // its own cursor. Keys arrive at the editor itself, mouse and wheel events at its viewport,
  // hence the two tests.
  if (watched == textEditor && event->type() == QEvent::KeyPress) {
    OnKeyPressed(static_cast<QKeyEvent*>(event));
    return true;
  }
  if (watched == textEditor->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        OnEditorClicked(mouse->pos(), static_cast<int>(mouse->button()));
        return true;
      }
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        OnEditorDoubleClicked(mouse->pos(), static_cast<int>(mouse->button()));
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        OnEditorMouseMoved(mouse->pos(), mouse->buttons());
        return true;
      }
      case QEvent::MouseButtonRelease: UpdateActions(); return true;
      case QEvent::Wheel: OnMouseWheelScrolled(static_cast<QWheelEvent*>(event)); return true;
      default: break;
    }
  }
  return CWindow::eventFilter(watched, event);
}

// Columns are rounded to the nearest cell edge: with 8 pixel cells x = 3 gives column 0 and x = 5
// gives column 1. The row is an index into the table, not into the view, so a block selection
// keeps its rows when the view scrolls.
QPoint CDisassemblyWindow::TextPosAt(QPoint pos) const
{
  const int column = (pos.x() + m_charWidth / 2) / m_charWidth;
  return QPoint(column, m_rows.TopRow + pos.y() / m_lineHeight);
}

void CDisassemblyWindow::OnEditorClicked(QPoint pos, int button)
{
  const int index = pos.y() / m_lineHeight;
  // A left press starts an empty block with both ends on one point. Other buttons leave the block
  // alone but still select the row under the pointer.
  if (button == Qt::LeftButton) {
    m_selAnchor = m_selCursor = TextPosAt(pos);
    Repaint();
  }
  SelectAddr(m_rows.TopRow + index, true, false);
}

void CDisassemblyWindow::OnEditorDoubleClicked(QPoint pos, int button)
{
  OnSidebarClicked(pos.y() / m_lineHeight, button);
}

void CDisassemblyWindow::OnEditorMouseMoved(QPoint pos, Qt::MouseButtons buttons)
{
  const int row = m_rows.TopRow + pos.y() / m_lineHeight;
  const QString text = GetInstText(m_rows.GetRowAddr(row));
  // The offset past the address and encoding columns: one cell, and one
  // more where item rows are indented under their headers.
  const int xOffset = m_charWidth * (DisasmHeadersShown() ? 2 : 1);
  // The paint shifts rows left by the scroll value, so adding it back turns the viewport x into a
  // position within the row.
  if (!text.isEmpty())
    ShowTooltip(QPoint(pos.x() + scrollBarH->value(), pos.y()), xOffset, m_charWidth,
                GetPrefValue(PREF_SHOW_ENCODINGS_ASM) != 0, true, text);
  if (buttons & Qt::LeftButton) {
    m_selCursor = TextPosAt(pos);
    Repaint();
  }
}

// Reduces a wheel event to one axis and lets the matching scroll bar turn it into steps. The
// vertical part wins when both are present: a delta of (30, 120) goes to the vertical bar as (0,
// 120).
void CDisassemblyWindow::OnMouseWheelScrolled(QWheelEvent* event)
{
  event->accept();
  const QPoint delta = event->angleDelta();
  if (delta.y() != 0) {
    QWheelEvent vertical(event->position(), event->globalPosition(), event->pixelDelta(), QPoint(0, delta.y()),
                         event->buttons(), event->modifiers(), event->phase(), event->inverted());
    QApplication::sendEvent(scrollBar, &vertical);
    UpdateVertScrollBar();
  } else if (delta.x() != 0) {
    QWheelEvent horizontal(event->position(), event->globalPosition(), event->pixelDelta(), QPoint(delta.x(), 0),
                           event->buttons(), event->modifiers(), event->phase(), event->inverted());
    QApplication::sendEvent(scrollBarH, &horizontal);
    Repaint();
  }
}

// TopRow is not limited here and may run past either end of the table. AfterViewMoved starts the
// work timer, whose handler extends the rows. Actions not listed, such as SliderToMinimum, change
// nothing.
void CDisassemblyWindow::OnVertScrollbarActionTriggered(int action)
{
  const int page = scrollBar->pageStep();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ++m_rows.TopRow; break;
    case QAbstractSlider::SliderSingleStepSub: --m_rows.TopRow; break;
    case QAbstractSlider::SliderPageStepAdd: m_rows.TopRow += page; break;
    case QAbstractSlider::SliderPageStepSub: m_rows.TopRow -= page; break;
    // Qt emits actionTriggered before value() is updated, so the new place has to be read from
    // sliderPosition().
    case QAbstractSlider::SliderMove: m_rows.TopRow = scrollBar->sliderPosition(); break;
    default: return;
  }
  AfterViewMoved();
}

void CDisassemblyWindow::OnHorizScrollbarActionTriggered(int action)
{
  Q_UNUSED(action);
  // The bar's value is read by the paint, after the action applied it.
  Repaint();
}

QPoint CDisassemblyWindow::GetContextMenuPos(int reason) const
{
  // Zero is Qt's reason for a menu opened by mouse, which appears at the pointer. Otherwise it
  // goes below the selected row: row 12 with top row 10 and 16 pixel lines gives y = 3 * 16 + 5 =
  // 53.
  if (reason != 0 && m_rows.SelectedRow != -1)
    return QPoint(textEditor->x() + 5, (m_rows.SelectedRow - m_rows.TopRow + 1) * m_lineHeight + 5);
  return mapFromGlobal(QCursor::pos());
}

// ---- Block selection ----

void CDisassemblyWindow::SetBlockSelection(QPoint anchor, QPoint cursor)
{
  m_selAnchor = anchor;
  m_selCursor = cursor;
  Repaint();
}

void CDisassemblyWindow::ClearBlockSelection()
{
  m_selAnchor = m_selCursor = QPoint(0, 0);
}

bool CDisassemblyWindow::IsEscKeyOpActive() const
{
  return HasBlockSelection();
}

QString CDisassemblyWindow::GetSelectedText() const
{
  if (m_selAnchor.x() == m_selCursor.x())
    return QString();
  // Sorting the ends lets a drag run in either direction: anchor (9, 5) and cursor (4, 3) give
  // columns 4 to 9 of rows 3 to 5.
  const int left = std::min(m_selAnchor.x(), m_selCursor.x());
  const int right = std::max(m_selAnchor.x(), m_selCursor.x());
  const int top = std::min(m_selAnchor.y(), m_selCursor.y());
  const int bottom = std::max(m_selAnchor.y(), m_selCursor.y());
  QStringList pieces;
  for (int row = top; row <= bottom; ++row) {
    const DisasmRow* r = m_rows.Row(row);
    // A row outside the table adds an empty line, which keeps later lines at their place in the
    // block.
    if (!r) {
      pieces.append(QString());
      continue;
    }
    const QString text = m_rows.IsHeaderRow(row) ? r->Text : GetItemRowText(r->Addr);
    pieces.append(text.mid(left, right - left + 1));
  }
  return StripNonAscii(pieces.join('\n'));
}

// ---- Tool tips ----

double CDisassemblyWindow::GetTooltipPrefixCells(bool showEncodings) const
{
  // Cells before the instruction text, which callers multiply by the character width and truncate.
  // Without hex blocks this is 8 + 2 = 10, or 21 with encodings; the caller's xOffset adds one
  // more, which gives the 11 and 22 cells that PaintTextRow uses.
  const bool blocks = GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0;
  double cells = blocks ? 8.5 : 8.0;
  if (showEncodings)
    cells += blocks ? 11.5 : 11.0;
  return cells + 2.0;
}

bool CDisassemblyWindow::ShowTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips,
                                     const QString& text)
{
  if (ShowInstTooltip(pos, xOffset, charWidth, showEncodings, commentTips, text))
    return true;
  CToolTip* tip = CToolTip::Instance();
  if (!tip->IsHidePending()) {
    tip->Clear();
    tip->ShowAt(QCursor::pos(), 0);
  }
  return false;
}

bool CDisassemblyWindow::ShowInstTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings,
                                         bool commentTips, const QString& text)
{
  if (charWidth <= 0)
    return false;
  if (commentTips && ShowCommentTooltip(pos, xOffset, charWidth, showEncodings, text))
    return true;
  // Without a semicolon indexOf gives -1, and left(-1) returns the whole text.
  const QString code = text.left(text.indexOf(';'));
  const int prefix = static_cast<int>(std::trunc(m_charWidth * GetTooltipPrefixCells(showEncodings)));
  const int column = (pos.x() - prefix - xOffset) / charWidth;
  // Mnemonic columns get no tip, and neither do positions left of the text or beyond the end of
  // the code.
  if (column < static_cast<int>(Core::GetStaticInfo().maxMnemonicLength) || column >= code.size())
    return false;
  int start = 0;
  int length = 0;
  GetWordBounds(code, column, &start, &length);
  if (length <= 0)
    return false;
  // The column was checked above, so a huge x lets the word pass the column test in
  // ShowSymbolTooltip.
  return ShowSymbolTooltip(QPoint(0x7FFFFFFF, pos.y()), code.mid(start, length), showEncodings, kToolTipDelayMs);
}

bool CDisassemblyWindow::ShowCommentTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings,
                                            const QString& text)
{
  // The comment is read where the row paints it: after the aligned ";".
  const QString aligned = AlignComment(text);
  const int semicolon = aligned.indexOf(';');
  if (semicolon < 0)
    return false;
  const QString comment = aligned.mid(semicolon + 1);
  const int prefix = static_cast<int>(std::trunc(m_charWidth * GetTooltipPrefixCells(showEncodings)));
  // Column of the first character after the semicolon, counted from the row's start. With 8 pixel
  // cells, a prefix of 80, an xOffset of 8 and the semicolon at 30 it is 11 + 30 + 1 = 42, so x =
  // 360 falls on comment character 3.
  const int commentColumn = (prefix + xOffset) / charWidth + semicolon + 1;
  const int column = pos.x() / charWidth - commentColumn;
  if (column < 0)
    return false;
  if (column < comment.size()) {
    int start = 0;
    int length = 0;
    GetWordBounds(comment, column, &start, &length);
    if (length > 0)
      ShowSymbolTooltip(QPoint(0x7FFFFFFF, pos.y()), comment.mid(start, length), showEncodings, kToolTipDelayMs);
  }
  // True means that the pointer is at or past the comment, even if no word there had a tip; the
  // caller then skips the instruction part.
  return true;
}

bool CDisassemblyWindow::ShowSymbolTooltip(QPoint pos, const QString& word, bool showEncodings, int delay)
{
  if (CRegisterWindow* registers = CRegisterWindow::GetInstance(0))
    if (registers->ShowRegisterTooltip(word, delay) == 1)
      return true;
  const int prefix = static_cast<int>(std::trunc(m_charWidth * GetTooltipPrefixCells(showEncodings)));
  if (pos.x() < prefix + m_charWidth * static_cast<int>(Core::GetStaticInfo().maxMnemonicLength))
    return false;
  CSymbol symbol = EvaluateExpression(word, CSrcLoc());
  if (symbol.GetName().isEmpty() || symbol.GetLocationText(false) == QLatin1String("<outofscope>"))
    return false;
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = symbol.GetToolTip(true);
  tip->ShowAt(QCursor::pos(), delay);
  return true;
}
