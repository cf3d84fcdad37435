// The memory window's delegate: paints lines of a memory view on the
// canvas, each with its text, the change-level runs, the selection and the
// cursor in both columns, greyed while the canvas is disabled. It holds a
// painter for the canvas's paint event.
#pragma once

#include <QPainter>

class CMemoryView;
class CTextEdit;
struct MemoryCells;

class CMemoryLinePainter {
public:
  CMemoryLinePainter(QWidget* viewport, const CMemoryView& view, const MemoryCells& cells, const CTextEdit* canvas);

  // The canvas without a view: the base colour.
  void FillEmpty(const QRect& viewport);
  void PaintLine(int line, const QRect& viewport);

private:
  QPainter m_painter;
  const CMemoryView& m_view;
  const MemoryCells& m_cells;
  const CTextEdit* m_canvas;
};
