// Painting the memory window: only the dirty lines are drawn, each by the
// line painter.
#include "ui/data/MemoryWindow.h"

#include "ui/data/MemoryLinePainter.h"
#include "ui/framework/TextEdit.h"

#include <QScrollBar>

bool CMemoryWindow::OnPaint(QWidget* widget)
{
  // False leaves the painting of other widgets to the caller.
  if (!m_Form.canvas || widget != m_Form.canvas->viewport())
    return false;
  CMemoryLinePainter painter(widget, m_View, m_Cells, m_Form.canvas);
  const QRect area = widget->rect();
  CMemoryView& view = View();
  if (view.GetVisibleByteCount() == 0 || IsEmpty() || view.GetViewBlock().size == 0) {
    painter.FillEmpty(area);
    view.ClearDirtyLines();
    return true;
  }
  // No dirty lines means that the request came from elsewhere, such as an uncovered window, so
  // everything is drawn.
  if (view.GetDirtyLines().isEmpty())
    view.MarkAllLinesDirty();
  for (int line : view.GetDirtyLines())
    painter.PaintLine(line, area);
  view.PruneChangeMarks();
  view.ClearDirtyLines();
  // Ends the bar one view early: 256 visible bytes put the maximum 256 below kScrollBarOffset.
  m_Form.scrollBar->setMaximum(static_cast<int>(kScrollBarOffset - static_cast<I64>(view.GetVisibleByteCount())));
  return true;
}
