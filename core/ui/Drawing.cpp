/*
 * Paints small view elements with the caller's QPainter and computes values that views draw with.
 * LayoutGroupedCount turns a number into rectangles and texts without a painter; DrawGroupedCount
 * paints them in the requested weight and puts the font back. The brush, padded image and inverse
 * transform come from their arguments, the brush also from colour preferences. No state is kept
 * between calls.
 */
#include "core/ui/Drawing.h"

#include "core/ui/Colors.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

void DrawExpandIndicator(const QRect& r, QPainter* p, bool expanded)
{
  p->setPen(QColor(0x99, 0x99, 0x99));
  p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  p->drawRect(r);
  p->setPen(QColor(0x22, 0x22, 0x22));
  p->setBrush(Qt::NoBrush);
  const int y = (r.top() + r.bottom()) / 2 + (r.top() > 0 ? 1 : 0);
  p->drawLine(r.left() + 2, y, r.right() - 1, y);
  if (!expanded) {
    const int x = (r.left() + r.right()) / 2 + 1;
    p->drawLine(x, r.top() + 2, x, r.bottom() - 1);
  }
}

void DrawSelectionRect(QPainter* p, const QRectF& r)
{
  if (r.width() <= 0 || r.height() <= 0)
    return;
  p->setPen(GetSelectionColor());
  QColor fill(Qt::gray);
  fill.setAlpha(80);
  p->setBrush(QBrush(fill, Qt::SolidPattern));
  p->drawRect(r);
}

QList<CountGroup> LayoutGroupedCount(U64 value, const QRect& r, int digitWidth)
{
  // Exact integer groups: a count above 2^53 would lose its low digits in a
  // double.
  int groups = 1;
  for (U64 v = value; v >= 1000; v /= 1000)
    ++groups;
  QList<CountGroup> layout;
  // The box starts just past the right edge and moves left by each text's width. With left 0,
  // width 100 and 8-pixel digits, 1234567 puts "567" at 76, "234" at 48 and "1" at 36.
  QRect box(r.left() + r.width(), r.top(), r.width(), r.height());
  U64 rest = value;
  for (int g = 0; g < groups; ++g) {
    const U64 number = rest % 1000;
    rest /= 1000;
    const bool highest = g == groups - 1;
    // Lower groups keep their leading zeros, so 1005 becomes "005" and "1"; zero is the single
    // group "0".
    const QString text = highest ? QString::number(number) : QString("%1").arg(number, 3, 10, QChar('0'));
    box.moveLeft(box.left() - text.size() * digitWidth);
    layout.append(CountGroup{box, text});
    box.moveLeft(box.left() - digitWidth / 2);
  }
  return layout;
}

void DrawGroupedCount(U64 value, QPainter* p, const QRect& r, int digitWidth, bool bold)
{
  const QFont original = p->font();
  const bool changeWeight = (original.weight() > QFont::Normal) != bold;
  if (changeWeight) {
    QFont f = original;
    // A style name ("Book") would outrank the weight when the font is matched.
    f.setStyleName(QString());
    f.setBold(bold);
    p->setFont(f);
  }
  for (const CountGroup& g : LayoutGroupedCount(value, r, digitWidth))
    p->drawText(g.rect, Qt::AlignLeft | Qt::AlignVCenter, g.text);
  if (changeWeight)
    p->setFont(original);
}

QBrush MakeProgressBrush(int start, int width, float fraction, QRgb progress, QRgb remaining,
                         QRgb background)
{
  if (progress == kDefaultProgressColor)
    progress = GetPrefColor(COLOR_PROGRESS_BAR_PROGRESS).rgb();
  if (remaining == kDefaultProgressColor)
    remaining = GetPrefColor(COLOR_PROGRESS_BAR_REMAINING).rgb();
  if (background == kDefaultProgressColor)
    background = GetBaseColor().rgb();
  QLinearGradient gradient(0, 0, width, 0);
  float s = 0;
  float e = 0;
  if (width > 0) {
    // With start 50, width 200 and fraction 0.5, progress runs from 0.25 to (50 + 75) / 200 =
    // 0.625. Stops 0.0001 apart make an edge look sharp.
    s = float(start) / float(width);
    e = (float(start) + float(width - start) * fraction) / float(width);
  }
  gradient.setColorAt(0, QColor::fromRgba(background));
  gradient.setColorAt(s + 0.0001f, QColor::fromRgba(background));
  gradient.setColorAt(s + 0.0002f, QColor::fromRgba(progress));
  // At fraction 1, e is 1 and a stop at e + 0.0004 would lie outside the 0 to 1 range a gradient
  // accepts, so the remaining colour is left out here.
  if (fraction > 0.99f) {
    gradient.setColorAt(0.9998, QColor::fromRgba(progress));
    gradient.setColorAt(0.9999, QColor::fromRgba(background));
  } else {
    gradient.setColorAt(e + 0.0003f, QColor::fromRgba(progress));
    gradient.setColorAt(e + 0.0004f, QColor::fromRgba(remaining));
    gradient.setColorAt(0.9998, QColor::fromRgba(background));
    gradient.setColorAt(0.9999, QColor::fromRgba(background));
  }
  return QBrush(gradient);
}

void PadImageLeft(QImage& image, const QColor& fill)
{
  QImage padded(image.width() + 10, image.height(), image.format());
  padded.fill(fill);
  {
    QPainter p(&padded);
    p.drawImage(10, 0, image);
  }
  image = padded;
}

QTransform QTransformFromScale(const QTransform& t)
{
  if (std::fabs(t.m22()) < 1e-19 || std::fabs(t.m11()) < 1e-19)
    return QTransform();
  // Solves x' = m11 * x + dx for x, ignoring shear. Scale 2 with offset 10 becomes scale 0.5 with
  // offset -5, which takes 20 back to 5.
  return QTransform(1 / t.m11(), 0, 0, 1 / t.m22(), -t.dx() / t.m11(), -t.dy() / t.m22());
}
