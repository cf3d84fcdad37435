// The plot widget's legend: geometry and painting.
#include "ui/graphs/GraphWidget.h"

#include <QPainter>

int CGraphWidget::GetLegendWidth() const
{
  return 100;
}

int CGraphWidget::GetLegendHeight() const
{
  return 0;
}

QRect CGraphWidget::GetLegendCheckRect(int) const
{
  return QRect();
}

QRect CGraphWidget::GetLegendSwatchRect(int) const
{
  return QRect();
}

QRect CGraphWidget::GetLegendTextRect(int) const
{
  return QRect();
}

QColor CGraphWidget::GetLegendTitleColor() const
{
  return palette().color(QPalette::Button);
}

void CGraphWidget::ResizeLegend()
{
  m_legend->resize(GetLegendWidth(), GetLegendHeight());
  ResnapLegend();
}

void CGraphWidget::PaintLegend()
{
}
