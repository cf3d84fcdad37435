/*
 * Draws a source line's name cell in two parts, the line number in a shaded colour and then the
 * rest through the base class. drawDisplay gets no model index, so it recognises such a cell by
 * its text colour and finds its background through the view. Any cell that fails the tests goes to
 * the base class whole.
 */
#include "ui/trace/CodeProfileItemDelegate.h"

#include "core/ui/Colors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

// The model's text colour of a source line's name cell.
const QRgb kLineMarkerColor = qRgb(0, 0, 1);
// How far the line number's colour moves away from the text colour.
const int kLineNumberShade = 120;
const int kSplitSearchLength = 10;

}  // namespace

int CodeProfileLineSplit(const QString& text)
{
  // "42 int x;" gives 2, so the number is "42" and the remainder keeps its leading blank. A first
  // blank at index 10 or later gives -1.
  return text.left(kSplitSearchLength).indexOf(QLatin1Char(' '));
}

CCodeProfileItemDelegate::CCodeProfileItemDelegate(QAbstractItemView* view) : CItemDelegate(view) {}

void CCodeProfileItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                           const QString& text) const
{
  if (!painter)
    return;
  const QColor textColor = option.palette.color(QPalette::Text);
  // An invalid index yields an invalid background, which counts as not selected.
  const QModelIndex cell = m_View ? m_View->indexAt(rect.topLeft()) : QModelIndex();
  const QVariant background = cell.data(Qt::BackgroundRole);
  // A selected row keeps the selection's text colour in one piece.
  const bool selected = background.isValid() &&
                        qvariant_cast<QColor>(background) == GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  const int split = CodeProfileLineSplit(text);
  if (selected || textColor != QColor(kLineMarkerColor) || split < 0) {
    CItemDelegate::drawDisplay(painter, option, rect, text);
    return;
  }
  const QString number = text.left(split);
  painter->save();
  painter->setFont(option.font);
  painter->setPen(ShadeColor(textColor, kLineNumberShade));
  QRect numberRect = rect;
  numberRect.setLeft(rect.left() + m_TextMargin);
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  if (option.displayAlignment & Qt::AlignRight) {
    numberRect.setRight(numberRect.right() - m_TextMargin);
    alignment = Qt::AlignRight | Qt::AlignVCenter;
  }
  // With NoRole the style keeps the painter's pen, and with it the shaded colour.
  QApplication::style()->drawItemText(painter, numberRect, int(alignment), option.palette, true, number,
                                      QPalette::NoRole);
  // Restored before the rest is drawn, so the number's font and pen do not carry over.
  painter->restore();

  QRect restRect = rect;
  restRect.setLeft(rect.left() + QFontMetrics(option.font).horizontalAdvance(number) + m_TextMargin);
  CItemDelegate::drawDisplay(painter, option, restRect, text.mid(split));
}
