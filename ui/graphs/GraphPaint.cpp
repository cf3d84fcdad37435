// Painting the plot widget's canvas.
#include "ui/graphs/GraphWidget.h"

#include <QPainter>

QImage CGraphWidget::RenderPlot()
{
  QImage image(m_canvas->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintPlotTo(&painter);
  return image;
}

void CGraphWidget::PaintPlotTo(QPainter*)
{
  UpdateAll();
}

void CGraphWidget::PaintPlot()
{
  const QImage image = RenderPlot();
  QPainter painter(m_canvas);
  painter.drawImage(0, 0, image);
}

bool CGraphWidget::IsCursorActive() const
{
  return false;
}

bool CGraphWidget::IsHoverActive() const
{
  return false;
}

QString CGraphWidget::GetValueText(double value) const
{
  return QString::number(value);
}

void CGraphWidget::UpdateValueLabels()
{
}

void CGraphWidget::LayoutValueLabels()
{
}

QRect CGraphWidget::GetIndicatorRect(int) const
{
  return QRect();
}

QRect CGraphWidget::GetValueLabelRect(int, bool*) const
{
  return QRect();
}

void CGraphWidget::DrawValueAxis(QPainter*)
{
}

void CGraphWidget::DrawTimeAxis(QPainter*)
{
}

void CGraphWidget::DrawGraphs(QPainter*)
{
}

void CGraphWidget::DrawGraphPoints(QPainter*)
{
}

void CGraphWidget::DrawCursors(QPainter*)
{
}

void CGraphWidget::DrawExpandIndicators(QPainter*)
{
}

void CGraphWidget::DrawValueLabels(QPainter*)
{
}
