// Painting the memory window's lines: the text, the change-level runs, the
// selection and the cursor in both columns. Only the dirty lines are drawn.
#include "ui/data/MemoryWindow.h"

#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "ui/framework/TextEdit.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {


}  // namespace

bool CMemoryWindow::OnPaint(QWidget* widget)
{
  if (!m_Canvas || widget != m_Canvas->viewport())
    return false;
  QPainter painter(widget);
  painter.setFont(m_Canvas->font());
  const QRect area = widget->rect();
  if (GetVisibleByteCount() == 0 || IsEmpty() || m_ViewBlock.size == 0) {
    painter.fillRect(area, GetBaseColor());
    m_DirtyLines.clear();
    return true;
  }
  if (m_DirtyLines.isEmpty())
    MarkAllLinesDirty();
  for (int line : m_DirtyLines)
    PaintLine(painter, line, area);
  PruneChangeMarks();
  m_DirtyLines.clear();
  m_ScrollBar->setMaximum(static_cast<int>(kScrollBarOffset - static_cast<I64>(GetVisibleByteCount())));
  return true;
}

void CMemoryWindow::PaintLine(QPainter& painter, int line, const QRect& viewport)
{
  const U32 b = GetBytesPerLine();
  const QRect lineRect(0, line * m_LineHeight, viewport.width(), m_LineHeight);
  painter.fillRect(lineRect, m_Canvas->viewport()->palette().color(QPalette::Base));
  const U64 address = U64(m_ViewBlock.address) + U64(line) * b;
  const U8* data = nullptr;
  const U8* states = nullptr;
  if (address >= m_ViewBlock.address && address + b <= m_ViewBlock.End() &&
      address + b - m_ViewBlock.address <= U64(m_ViewBlock.data.size())) {
    data = reinterpret_cast<const U8*>(m_ViewBlock.data.constData()) + (address - m_ViewBlock.address);
    states = reinterpret_cast<const U8*>(m_ViewBlock.state.constData()) + (address - m_ViewBlock.address);
  }
  std::vector<MemoryLineRun> runs;
  const QString text = FormatLine(address, b, data, states, &runs);
  const QFontMetrics metrics(m_Canvas->font());
  const int baseline = lineRect.top() + metrics.ascent();
  auto cellRect = [&](int column, int length) {
    return QRect(m_Margin + column * m_CharWidth, lineRect.top(), length * m_CharWidth, m_LineHeight);
  };
  auto drawText = [&](int column, int length, const QColor& color) {
    if (column < 0 || column + length > text.size())
      return;
    painter.setPen(color);
    painter.drawText(m_Margin + column * m_CharWidth, baseline, text.mid(column, length));
  };

  // Selection backgrounds.
  const int w = static_cast<int>(GetHexColumnWidth());
  if (m_SelSize > 0 && b != 0) {
    const U64 lo = std::min(m_SelAnchor, m_SelEnd);
    const U64 hi = std::max(m_SelAnchor, m_SelEnd);
    if (line >= LineOf(lo) && line <= LineOf(hi)) {
      const U64 s = address;
      const U64 f = lo >= s && lo <= s + b ? lo - s : 0;
      const U64 t = hi >= s && hi <= s + b ? s + b - hi - 1 : 0;
      const int hexFrom = static_cast<int>(kHexColumn + f / m_ItemSize + f / 8 + 2 * f);
      const int hexTo = static_cast<int>(w + kHexColumn - (t / m_ItemSize + t / 8 + 2 * t));
      const int textFrom = static_cast<int>(w + 12 + f);
      const int textTo = static_cast<int>(w + 12 + b - t);
      const QColor shade = GetShadedBaseColor(1);
      if (hexTo > hexFrom)
        painter.fillRect(cellRect(hexFrom, hexTo - hexFrom), shade);
      if (textTo > textFrom)
        painter.fillRect(cellRect(textFrom, textTo - textFrom), shade);
    }
  }
  drawText(0, text.size(), GetTextColor(true));
  for (const MemoryLineRun& run : runs) {
    const int level = static_cast<int>(run.level);
    const QColor background = level <= 2 ? GetValueStateColor(level, false) : GetBaseColor();
    if (background != GetBaseColor())
      painter.fillRect(cellRect(static_cast<int>(run.column), static_cast<int>(run.length)), background);
    drawText(static_cast<int>(run.column), static_cast<int>(run.length),
             level <= 2 ? GetValueStateColor(level, true) : GetTextColor(true));
  }
  // The cursor, in both columns whichever holds it.
  if (b != 0 && LineOf(m_CursorAddr) == line) {
    const int hexColumn = GetHexColumn(static_cast<U32>(m_CursorAddr), m_CursorNibble);
    painter.fillRect(cellRect(hexColumn, 1), GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    drawText(hexColumn, 1, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
    const int textColumn = GetTextCell(m_CursorAddr).x();
    painter.fillRect(cellRect(textColumn, 1), m_Canvas->palette().color(QPalette::Highlight));
    drawText(textColumn, 1, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  }
  if (!m_Canvas->isEnabled())
    painter.fillRect(lineRect, QColor(255, 255, 255, 150));
}
