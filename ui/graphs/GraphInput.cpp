// Events of the plot widget's canvas, legend and the widget itself.
#include "ui/graphs/GraphWidget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

bool CGraphWidget::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == m_legend)
    return OnLegendEvent(event);
  if (watched == m_canvas)
    return OnPlotEvent(event);
  if (watched == this && event->type() == QEvent::KeyPress)
    return OnKeyPressed(static_cast<QKeyEvent*>(event));
  return QFrame::eventFilter(watched, event);
}

void CGraphWidget::showEvent(QShowEvent* event)
{
  QFrame::showEvent(event);
}

bool CGraphWidget::OnPlotEvent(QEvent* event)
{
  if (event->type() == QEvent::Paint) {
    PaintPlot();
    return true;
  }
  return false;
}

bool CGraphWidget::OnLegendEvent(QEvent* event)
{
  if (event->type() == QEvent::Paint) {
    PaintLegend();
    return true;
  }
  return false;
}

bool CGraphWidget::OnKeyPressed(QKeyEvent*)
{
  return false;
}

void CGraphWidget::OnMouseButtonPressed(QMouseEvent*)
{
}

void CGraphWidget::OnPlotButtonReleased(QMouseEvent*)
{
}

void CGraphWidget::OnPlotClicked(QMouseEvent*)
{
}

void CGraphWidget::OnPlotDoubleClicked(QMouseEvent*)
{
}

void CGraphWidget::OnPlotMouseWheelScrolled(QWheelEvent*)
{
}

void CGraphWidget::OnPlotMouseMoved(QMouseEvent*)
{
}

void CGraphWidget::OnPlotMouseLeft()
{
}

void CGraphWidget::OnCursorHandleClicked()
{
}

void CGraphWidget::OnLegendClicked(QMouseEvent*)
{
}

void CGraphWidget::OnLegendCheckboxClicked(int)
{
}

void CGraphWidget::OnLegendItemClicked(int)
{
}

void CGraphWidget::OnLegendKeyPressed(QKeyEvent*)
{
}

void CGraphWidget::OnExpIndicatorClicked(int)
{
}

void CGraphWidget::SetSelectionColumns(int, int)
{
}

void CGraphWidget::ClearSelection()
{
  m_selection = QRect();
}
