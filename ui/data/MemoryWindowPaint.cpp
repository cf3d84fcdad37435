// Painting the memory window's lines: the text, the change-level runs, the
// selection and the cursor in both columns. Only the dirty lines are drawn.
#include "ui/data/MemoryWindow.h"

#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "ui/framework/TextEdit.h"

#include <QPainter>
#include <QScrollBar>

bool CMemoryWindow::OnPaint(QWidget* widget)
{
  if (!m_Canvas || widget != m_Canvas->viewport())
    return false;
  QPainter painter(widget);
  painter.setFont(m_Canvas->font());
  const QRect area = widget->rect();
  CMemoryView& view = View();
  if (view.GetVisibleByteCount() == 0 || IsEmpty() || view.GetViewBlock().size == 0) {
    painter.fillRect(area, GetBaseColor());
    view.ClearDirtyLines();
    return true;
  }
  if (view.GetDirtyLines().isEmpty())
    view.MarkAllLinesDirty();
  for (int line : view.GetDirtyLines())
    PaintLine(painter, line, area);
  view.PruneChangeMarks();
  view.ClearDirtyLines();
  m_ScrollBar->setMaximum(static_cast<int>(kScrollBarOffset - static_cast<I64>(view.GetVisibleByteCount())));
  return true;
}

void CMemoryWindow::PaintLine(QPainter& painter, int line, const QRect& viewport)
{
  const CMemoryView& view = m_View;
  const QRect lineRect(0, line * m_LineHeight, viewport.width(), m_LineHeight);
  painter.fillRect(lineRect, m_Canvas->viewport()->palette().color(QPalette::Base));
  std::vector<MemoryLineRun> runs;
  const QString text = view.FormatShownLine(line, &runs);
  const int baseline = lineRect.top() + QFontMetrics(m_Canvas->font()).ascent();
  auto cellRect = [&](int column, int length) {
    return QRect(m_Margin + column * m_CharWidth, lineRect.top(), length * m_CharWidth, m_LineHeight);
  };
  auto drawText = [&](int column, int length, const QColor& color) {
    if (column < 0 || column + length > text.size())
      return;
    painter.setPen(color);
    painter.drawText(m_Margin + column * m_CharWidth, baseline, text.mid(column, length));
  };

  const MemoryLineSelection shaded = view.GetLineSelection(line);
  if (shaded.hexTo > shaded.hexFrom)
    painter.fillRect(cellRect(shaded.hexFrom, shaded.hexTo - shaded.hexFrom), GetShadedBaseColor(1));
  if (shaded.textTo > shaded.textFrom)
    painter.fillRect(cellRect(shaded.textFrom, shaded.textTo - shaded.textFrom), GetShadedBaseColor(1));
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
  const U64 cursor = view.GetCursorAddr();
  if (view.GetBytesPerLine() != 0 && view.LineOf(cursor) == line) {
    const int hexColumn = view.GetHexColumn(static_cast<U32>(cursor), view.GetCursorNibble());
    painter.fillRect(cellRect(hexColumn, 1), GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    drawText(hexColumn, 1, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
    const int textColumn = view.GetTextCell(cursor).x();
    painter.fillRect(cellRect(textColumn, 1), m_Canvas->palette().color(QPalette::Highlight));
    drawText(textColumn, 1, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  }
  if (!m_Canvas->isEnabled())
    painter.fillRect(lineRect, QColor(255, 255, 255, 150));
}
