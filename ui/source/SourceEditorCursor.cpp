// The source editor's cursor, selection, copy and the scrolling that
// brings lines and columns into view.
#include "ui/source/SourceEditor.h"

#include "commands/ActionLinking.h"
#include "ui/framework/PopupMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Columns kept free between the target column and the edge of the view when a horizontal scroll is
// needed.
const int kColumnMargin = 10;

}  // namespace

int CSourceEditor::VMax() const
{
  return m_vScrollBar ? m_vScrollBar->maximum() : 0;
}

// Clamps to the scroll bar's range, so callers may pass a computed top line that is negative or
// past the end.
void CSourceEditor::SetVScroll(int value)
{
  if (m_vScrollBar)
    m_vScrollBar->setValue(std::max(0, std::min(value, VMax())));
}

void CSourceEditor::SetHScroll(int value)
{
  if (m_hScrollBar)
    m_hScrollBar->setValue(std::max(0, std::min(value, m_hScrollBar->maximum())));
}

// Selected text: a press leaves an empty selection at the cursor, which
// selects nothing.
bool CSourceEditor::HasSelection() const
{
  return m_anchor.x() >= 0 && m_anchor.y() >= 0 && m_selEnd.x() >= 0 && m_selEnd.y() >= 0 && m_anchor != m_selEnd;
}

void CSourceEditor::ClearSelection()
{
  m_anchor = m_selEnd = QPoint(-1, -1);
  Repaint();
}

void CSourceEditor::RemoveCursor()
{
  m_cursor = QPoint(-1, -1);
  m_preferredColumn = 0;
  Repaint();
}

TEXT_RANGE CSourceEditor::GetSelectionRange() const
{
  TEXT_SELECTION selection;
  selection.blockMode = m_blockSelection;
  selection.anchor = m_anchor;
  selection.end = m_selEnd;
  return ::GetSelectionRange(selection);
}

// The column is cut to the line's visual length, and the wanted one is kept in m_preferredColumn:
// column 40 on a line of 12 puts the cursor at 12 and remembers 40. The line number is not
// clamped.
void CSourceEditor::SetCursorTextPos(const QPoint& textPos)
{
  const int x = std::max(0, std::min(textPos.x(), GetVisualLength(textPos.y())));
  if (x != textPos.x())
    m_preferredColumn = textPos.x();
  m_cursor = QPoint(x, textPos.y());
  if (GetHScrollDelta(x, 1) != 0)
    EnsureColumnVisible(x, kColumnMargin);
  Repaint();
  emit CursorPositionChanged(m_cursor);
}

// A start past the line's end becomes an empty selection at the end, and a length that runs over
// is cut: start 15, length 10 on a line of 20 selects 15 to 20.
void CSourceEditor::SetSelection(const QPoint& textPos, int length)
{
  const int y = textPos.y();
  if (y < 0 || y >= m_lines.size())
    return;
  const int visual = GetVisualLength(y);
  int x = textPos.x();
  if (x > visual) {
    x = visual;
    length = 0;
  }
  x = std::max(0, x);
  length = std::max(0, std::min(length, visual - x));
  const DOC_LINE& line = GetLine(y);
  // The shift follows the clamping, so the selection's end may pass the visual length; the cursor
  // is therefore clamped separately below.
  if (!line.isSource)
    x += std::max(line.indent, 0);
  m_anchor = QPoint(x, y);
  m_selEnd = QPoint(x + length, y);
  m_blockSelection = false;
  Repaint();
  emit TextSelectionChanged();
  const int endX = std::min(m_selEnd.x(), visual);
  if (endX != m_selEnd.x())
    m_preferredColumn = m_selEnd.x();
  m_cursor = QPoint(endX, y);
}

QString CSourceEditor::GetSelectedText() const
{
  if (!HasSelection() || m_anchor == m_selEnd)
    return QString();
  QStringList lines;
  const TEXT_RANGE r = GetSelectionRange();
  if (m_blockSelection) {
    // Rows shorter than startCol still add an empty line, which keeps the block's row count.
    for (int l = r.startLine; l < r.endLine && l < m_lines.size(); ++l)
      lines << GetLineText(l).mid(r.startCol, r.endCol - r.startCol);
    return lines.join(QLatin1Char('\n'));
  }
  if (r.startLine == r.endLine)
    return GetLineText(r.startLine).mid(r.startCol, r.endCol - r.startCol);
  lines << GetLineText(r.startLine).mid(r.startCol);
  for (int l = r.startLine + 1; l < r.endLine && l < m_lines.size(); ++l)
    lines << GetLineText(l);
  // A selection ending at column 0 adds an empty last piece, so the joined text ends with a line
  // feed.
  lines << GetLineText(r.endLine).left(r.endCol);
  return lines.join(QLatin1Char('\n'));
}

void CSourceEditor::OnActionSelectAllTriggered()
{
  const int last = m_lines.size() - 1;
  m_blockSelection = false;
  m_anchor = QPoint(0, 0);
  m_selEnd = QPoint(GetVisualLength(last), std::max(last, 0));
  Repaint();
  emit TextSelectionChanged();
}

void CSourceEditor::OnActionCopyTriggered()
{
  QApplication::clipboard()->setText(GetSelectedText());
}

CPopupMenu* CSourceEditor::CreateContextMenu()
{
  auto* menu = new CPopupMenu(QCursor::pos());
  if (QAction* copy = GetCommandAction(FindCommandByName(QStringLiteral("Edit.Copy"))))
    menu->AddActions({copy});
  return menu;
}

// The cursor's line counts only while it is on screen; otherwise the program counter's line is
// used.
int CSourceEditor::GetCurrentLine() const
{
  const int row = m_cursor.y() - VScroll();
  if (m_cursor.y() >= 0 && row >= 0 && row < GetVisibleRowCount())
    return m_cursor.y();
  return GetTextPos(m_pcLocation).y();
}

void CSourceEditor::ScrollToLine(int docLine, bool center)
{
  SetVScroll(center ? docLine - GetVisibleRowCount() / 4 : docLine - 1);
  SetHScroll(0);
}

void CSourceEditor::EnsureLineVisible(int docLine, int margin)
{
  const int rows = GetVisibleRowCount();
  const int row = docLine - VScroll();
  if (row >= 0 && row < rows - 2)
    return;
  SetVScroll(row >= rows - 2 ? docLine - rows + margin + 2 : docLine - margin);
}

// Pixels to add to the horizontal scroll, negative to go left, 0 when the column already lies
// inside the margins.
int CSourceEditor::GetHScrollDelta(int column, int margin) const
{
  const int x = column * m_cw + GetTextLeft();
  const int left = margin * m_cw + m_lh + GetLineNumberWidth() + HScroll();
  const int right = HScroll() + m_canvas->width() - 1 - margin * m_cw;
  if (x < left)
    return x - left;
  if (x > right)
    return x - right;
  return 0;
}

void CSourceEditor::EnsureColumnVisible(int column, int margin)
{
  // Tested with a margin of one column but scrolled with the larger one, so that small moves near
  // the edge don't scroll each time.
  if (GetHScrollDelta(column, 1) == 0)
    return;
  SetHScroll(HScroll() + GetHScrollDelta(column, margin < 0 ? kColumnMargin : margin));
}

void CSourceEditor::EnsureCursorVisible()
{
  const int rows = GetVisibleRowCount();
  const int row = m_cursor.y() - VScroll();
  m_blinkPhase = true;
  // Restarting a running timer shows the cursor for a full interval after a move; a stopped one
  // stays stopped.
  if (m_blinkTimer->isActive())
    m_blinkTimer->start();
  // A cursor at most one row above the view or still inside it scrolls minimally, so stepping
  // moves line by line; a farther jump leaves a quarter of the view as context.
  if (row >= -1 && row <= rows - 1) {
    EnsureLineVisible(m_cursor.y(), 0);
    SetHScroll(HScroll() + GetHScrollDelta(m_cursor.x(), 0));
  } else {
    EnsureLineVisible(m_cursor.y(), rows / 4);
    EnsureColumnVisible(m_cursor.x(), kColumnMargin);
  }
}
