/*
 * Paints lines of a memory dump in layers, each over the last: base color, selection shading,
 * text, colored runs, cursor, and a veil when disabled. PaintLine takes the text and runs from the
 * view and the pixel positions from the cell geometry. The painter stays open on the viewport for
 * the object's lifetime, so the object belongs inside a single paint event.
 */
#include "ui/data/MemoryLinePainter.h"

#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "ui/data/model/MemoryCellEdit.h"
#include "ui/data/model/MemoryView.h"
#include "ui/framework/TextEdit.h"

#include <vector>

CMemoryLinePainter::CMemoryLinePainter(QWidget* viewport, const CMemoryView& view, const MemoryCells& cells,
                                       const CTextEdit* canvas)
    : m_painter(viewport), m_view(view), m_cells(cells), m_canvas(canvas)
{
  m_painter.setFont(canvas->font());
}

void CMemoryLinePainter::FillEmpty(const QRect& viewport)
{
  m_painter.fillRect(viewport, GetBaseColor());
}

void CMemoryLinePainter::PaintLine(int line, const QRect& viewport)
{
  const CMemoryView& view = m_view;
  QPainter& painter = m_painter;
  const QRect lineRect(0, line * m_cells.lineHeight, viewport.width(), m_cells.lineHeight);
  painter.fillRect(lineRect, m_canvas->viewport()->palette().color(QPalette::Base));
  std::vector<MemoryLineRun> runs;
  const QString text = view.FormatShownLine(line, &runs);
  const int baseline = lineRect.top() + QFontMetrics(m_canvas->font()).ascent();
  auto cellRect = [&](int column, int length) { return m_cells.CellRect(column, line, length); };
  auto drawText = [&](int column, int length, const QColor& color) {
    // A piece that does not fit in the text is skipped whole, not cut: column 78 with length 4 in
    // 80 characters draws nothing.
    if (column < 0 || column + length > text.size())
      return;
    painter.setPen(color);
    painter.drawText(m_cells.margin + column * m_cells.charWidth, baseline, text.mid(column, length));
  };

  const MemoryLineSelection shaded = view.GetLineSelection(line);
  // The end column is exclusive, so 10 to 13 shades three cells and equal ends shade none.
  if (shaded.hexTo > shaded.hexFrom)
    painter.fillRect(cellRect(shaded.hexFrom, shaded.hexTo - shaded.hexFrom), GetShadedBaseColor(1));
  if (shaded.textTo > shaded.textFrom)
    painter.fillRect(cellRect(shaded.textFrom, shaded.textTo - shaded.textFrom), GetShadedBaseColor(1));
  drawText(0, text.size(), GetTextColor(true));
  for (const MemoryLineRun& run : runs) {
    const int level = static_cast<int>(run.level);
    const QColor background = level <= 2 ? GetValueStateColor(level, false) : GetBaseColor();
    // Filling with the base color would wipe out the selection shading already painted there.
    if (background != GetBaseColor())
      painter.fillRect(cellRect(static_cast<int>(run.column), static_cast<int>(run.length)), background);
    drawText(static_cast<int>(run.column), static_cast<int>(run.length),
             level <= 2 ? GetValueStateColor(level, true) : GetTextColor(true));
  }
  // The cursor, in both columns whichever holds it.
  const U64 cursor = view.GetCursorAddr();
  if (view.GetBytesPerLine() != 0 && view.LineOf(cursor) == line) {
    const int hexColumn = view.GetHexColumn(static_cast<U32>(cursor), view.GetCursorNibble());
    // The fill covers the character, so it is drawn again on top in the highlight's text color.
    painter.fillRect(cellRect(hexColumn, 1), GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    drawText(hexColumn, 1, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
    const int textColumn = view.GetTextCell(cursor).x();
    painter.fillRect(cellRect(textColumn, 1), m_canvas->palette().color(QPalette::Highlight));
    drawText(textColumn, 1, GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  }
  // The translucent white fades all that was painted before, so it has to come last.
  if (!m_canvas->isEnabled())
    painter.fillRect(lineRect, QColor(255, 255, 255, 150));
}
