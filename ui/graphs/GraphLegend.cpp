// The plot widget's legend: geometry and painting.
#include "ui/graphs/GraphWidget.h"

#include "core/ui/Colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

const QColor kLegendBorderColor(170, 170, 170);
const QColor kLightTitleTextColor(226, 226, 226);

// The title bar is 1.2 lines high.
int TitleHeight(int lineHeight)
{
  // The conversion truncates: a line height of 16 gives 19, not 19.2. Row positions and the
  // legend's height both start from this value, so it has one definition.
  return int(1.2 * lineHeight);
}

}  // namespace

int CGraphWidget::GetLegendWidth() const
{
  // Measured in the font the names are drawn in, which the host may have
  // set apart from the application's.
  const QFontMetrics metrics(font());
  // 100 pixels is the least width, which also holds without graphs. A name adds 2 * fh + 20: its
  // text starts at x = 2 * fh + 12, which leaves 8 pixels after the longest one.
  int width = 100;
  for (const CGraph& graph : *m_graphs)
    width = std::max(width, metrics.horizontalAdvance(graph.name) + 2 * m_lineHeight + 20);
  return width;
}

int CGraphWidget::GetLegendHeight() const
{
  // DrawCursors reads a height of 0 as no legend to keep its labels away from.
  if (m_graphs->GetGraphCount() == 0)
    return 0;
  // With fh 16 and three graphs: 3 * 18 + 19 + 6 = 79. The rows begin 4 pixels below the title, so
  // 2 remain under the last one.
  return (m_lineHeight + 2) * GetGraphCount() + TitleHeight(m_lineHeight) + 6;
}

QRect CGraphWidget::GetLegendCheckRect(int row) const
{
  // Rows are fh + 2 apart below the title bar; the box of a row spans
  // x 3 ... fh + 2 and is drawn one pixel smaller on every side.
  const int fh = m_lineHeight;
  const int top = TitleHeight(fh) + 4 + (fh + 2) * row;
  // A QRect made from two points includes both. With fh 16, row 0 spans 3 ... 18 by 23 ... 38 and
  // shrinks to a 14 pixel square at (4, 24).
  return QRect(QPoint(3, top), QPoint(fh + 2, top + fh - 1)).adjusted(1, 1, -1, -1);
}

QRect CGraphWidget::GetLegendSwatchRect(int row) const
{
  const QRect check = GetLegendCheckRect(row);
  const int fh = m_lineHeight;
  // As wide as the check box: x 26 ... 39 for fh 16.
  return QRect(QPoint(fh + 10, check.top()), QPoint(2 * fh + 7, check.bottom()));
}

QRect CGraphWidget::GetLegendTextRect(int row) const
{
  const QRect swatch = GetLegendSwatchRect(row);
  // As wide as the whole legend, hence wider than any name; the legend's own edge does the
  // cutting.
  return QRect(QPoint(swatch.right() + 5, swatch.top() - 2),
               QPoint(swatch.right() + 4 + GetLegendWidth(), swatch.bottom() + 1));
}

QColor CGraphWidget::GetLegendTitleColor() const
{
  return palette().color(m_legendDragging ? QPalette::Highlight : QPalette::Button);
}

void CGraphWidget::ResizeLegend()
{
  m_legend->resize(GetLegendWidth(), GetLegendHeight());
  ResnapLegend();
}

void CGraphWidget::PaintLegend()
{
  QPainter painter(m_legend);
  painter.setFont(font());
  const int width = m_legend->width();
  const int height = m_legend->height();
  const int titleHeight = TitleHeight(m_lineHeight);
  painter.fillRect(m_legend->rect(), GetBaseColor());

  const QColor titleColor = GetLegendTitleColor();
  const QRect title(0, 0, width, titleHeight);
  painter.fillRect(title, titleColor);
  painter.setPen(titleColor.lightness() < 101 ? kLightTitleTextColor : GetTextColor(true));
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral(" Legend"));

  QStyle* style = m_legend->style();
  for (int row = 0; row < GetGraphCount(); ++row) {
    const CGraph& graph = m_graphs->GetGraph(row);
    QStyleOptionButton check;
    // initFrom sets palette, rectangle and state from the legend widget, so it has to come before
    // the three assignments that replace them.
    check.initFrom(m_legend);
    check.palette = palette();
    check.rect = GetLegendCheckRect(row);
    check.state = QStyle::State_Enabled | (graph.visible ? QStyle::State_On : QStyle::State_Off);
    style->drawControl(QStyle::CE_CheckBox, &check, &painter, m_legend);
    painter.fillRect(GetLegendSwatchRect(row), GetGraphColor(row));
    painter.setPen(GetTextColor(true));
    painter.drawText(GetLegendTextRect(row), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, graph.name);
  }

  painter.setPen(kLegendBorderColor);
  painter.setBrush(Qt::NoBrush);
  // A one pixel pen draws one pixel beyond the rectangle's size, hence the - 1.
  painter.drawRect(0, 0, width - 1, height - 1);
  painter.drawLine(0, titleHeight - 1, width - 1, titleHeight - 1);
}
