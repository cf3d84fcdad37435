// Label layout of the plot widget.
#include "ui/graphs/GraphLabels.h"

#include "core/Units.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A single box pulled into top ... bottom: down when it starts above, else
// up when it ends below.
void ClampIntoRange(QRect& rect, int top, int bottom)
{
  if (rect.top() < top)
    rect.moveTop(top);
  else if (rect.bottom() > bottom)
    rect.moveBottom(bottom);
}

// Width of the widest text and the block's rectangle around the lines:
// (-5, -3) to (w + 4, lines * h + 2).
QRect TextBlockRect(const QFontMetrics& metrics, const QStringList& lines)
{
  int width = 0;
  for (const QString& line : lines)
    width = std::max(width, metrics.horizontalAdvance(line));
  return QRect(QPoint(-5, -3), QPoint(width + 4, int(lines.size()) * metrics.height() + 2));
}

// A time in whole microseconds, without its sign.
QString TimeText(double t)
{
  return FormatTime(U64(std::fabs(t)), true, false, true);
}

// Time boxes are one point larger than the application font.
void SetLabelFont(QPainter* painter)
{
  const int size = GetFont(FONT_APP).pointSize();
  if (size <= 0)
    return;
  QFont font = painter->font();
  font.setPointSize(size + 1);
  painter->setFont(font);
}

}  // namespace

QList<GraphLabelBox> ArrangeLabelRects(const QList<GraphLabelBox>& boxes, int top, int bottom, int spacing)
{
  if (boxes.isEmpty())
    return {};
  if (boxes.size() == 1) {
    GraphLabelBox box = boxes.front();
    ClampIntoRange(box.rect, top, bottom);
    return {box};
  }

  // The top-most box and the bottom-most one; the rest lie between them.
  int t = 0;
  int b = 1;
  for (int i = 0; i < boxes.size(); ++i) {
    const QRect& r = boxes[i].rect;
    if (r.top() < boxes[t].rect.top())
      t = i;
    else if (r.bottom() > boxes[b].rect.bottom())
      b = i;
  }
  if (t == b) {
    // One box both highest and lowest (it encloses the others): the lowest of
    // the others ends the list.
    b = t == 0 ? 1 : 0;
    for (int i = 0; i < boxes.size(); ++i) {
      if (i != t && boxes[i].rect.bottom() > boxes[b].rect.bottom())
        b = i;
    }
  }
  QList<GraphLabelBox> middle;
  for (int i = 0; i < boxes.size(); ++i) {
    if (i != t && i != b)
      middle << boxes[i];
  }
  GraphLabelBox tBox = boxes[t];
  GraphLabelBox bBox = boxes[b];
  if (tBox.rect.top() < top)
    tBox.rect.moveTop(top);
  if (bBox.rect.bottom() > bottom)
    bBox.rect.moveBottom(bottom);

  const int roomAbove = tBox.rect.top() - top;
  const int roomBelow = bottom - bBox.rect.bottom();
  const int room = std::min(roomAbove, roomBelow);
  const int available = bBox.rect.top() - tBox.rect.bottom();
  int needed = spacing;
  for (const GraphLabelBox& box : middle)
    needed += box.rect.height() + spacing;
  if (needed > available) {
    const int e = (needed - available) / 2;
    if (e <= room) {
      tBox.rect.translate(0, -e);
      bBox.rect.translate(0, e);
    } else if (roomBelow <= roomAbove) {
      bBox.rect.translate(0, room);
      tBox.rect.translate(0, -(2 * e - room));
    } else {
      tBox.rect.translate(0, -room);
      bBox.rect.translate(0, 2 * e - room);
    }
  }

  QList<GraphLabelBox> result;
  result << bBox;
  result << ArrangeLabelRects(middle, tBox.rect.bottom() + spacing, bBox.rect.top() - spacing, spacing);
  result << tBox;
  return result;
}

QString GetSignedTimeText(I64 k, double step, bool hasData)
{
  if (k == 0)
    return hasData ? QString() : QStringLiteral("0");
  // In ns, saturated: a cursor far from the view counts many steps.
  double magnitude = std::fabs(double(k)) * std::fabs(step) * 1000;
  if (!(magnitude < 9.2233720368547748e18))
    magnitude = std::isnan(magnitude) ? 0 : 9.2233720368547748e18;
  return QLatin1String(k > 0 ? "+" : "-") + FormatDuration(I64(magnitude), -1);
}

QRect DrawTimeLabel(QPainter* painter, int mode, double time, double ref, int x, U32 border, U32 fill,
                    const QRect& avoid, QList<QRect>* drawn)
{
  if (!painter)
    return QRect();
  QStringList values;
  QStringList titles;
  if (mode == 0) {
    values << TimeText(time);
    titles << QStringLiteral("Time");
  } else if (mode == 1) {
    const double delta = time - ref;
    values << TimeText(ref) << (delta >= 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + TimeText(delta);
    titles << QStringLiteral("Time") << QStringLiteral("Cursor");
  } else {
    return QRect();
  }

  const QFont oldFont = painter->font();
  SetLabelFont(painter);
  const QFontMetrics metrics = painter->fontMetrics();
  const int h = metrics.height();
  const QRect valueBlock = TextBlockRect(metrics, values);
  const QRect titleBlock = TextBlockRect(metrics, titles);
  QRect box(0, 0, titleBlock.width() + valueBlock.width(), valueBlock.height());
  box.moveTopLeft(QPoint(x + 12, 6));
  // At the right edge the box goes to the marker's left.
  if (box.right() > painter->window().right())
    box.translate(-(box.width() - 1 + 25), 0);
  if (box.intersects(avoid))
    box.moveTop(avoid.bottom());
  if (drawn) {
    for (const QRect& other : *drawn) {
      if (box.intersects(other)) {
        painter->setFont(oldFont);
        return QRect();
      }
    }
  }

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QColor::fromRgba(border));
  painter->setBrush(QColor::fromRgba(fill));
  painter->drawRoundedRect(box, 2, 2);
  painter->setPen(GetTextColor(true));
  QRect row(box.left() + 5, box.top() + 3, box.width() - 10, h);
  for (int i = 0; i < values.size(); ++i) {
    painter->drawText(row, Qt::AlignRight | Qt::AlignVCenter, values[i]);
    painter->drawText(row, Qt::AlignLeft | Qt::AlignVCenter, titles[i]);
    row.translate(0, h);
  }
  painter->restore();
  painter->setFont(oldFont);
  if (drawn)
    drawn->append(box);
  return box;
}
