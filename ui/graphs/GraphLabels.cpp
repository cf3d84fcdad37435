// Label layout of the plot widget.
#include "ui/graphs/GraphLabels.h"

QList<GraphLabelBox> ArrangeLabelRects(const QList<GraphLabelBox>& boxes, int, int, int)
{
  return boxes;
}

QString GetSignedTimeText(I64, double, bool hasData)
{
  return hasData ? QString() : QStringLiteral("0");
}

QRect DrawTimeLabel(QPainter*, int, double, double, int, U32, U32, const QRect&, QList<QRect>*)
{
  return QRect();
}
