#include "ui/data/CallStackItemDelegate.h"

#include "ui/framework/TableModel.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {

// Where the closing row's text starts.
constexpr int kClosingTextLeft = 4;

}  // namespace

CCallStackItemDelegate::CCallStackItemDelegate(QAbstractItemView* view) : CItemDelegate(view) {}

void CCallStackItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
  if (index.data(ITEM_ROLE_SORT_FIRST).toBool()) {
    CItemDelegate::paint(painter, option, index);
    return;
  }
  const auto* view = qobject_cast<const QAbstractItemView*>(parent());
  if (!view || !painter)
    return;
  // Every cell of the closing row paints the whole text, clipped to itself,
  // so the text runs on under the column borders.
  const QModelIndex first = index.sibling(index.row(), 0);
  QRect rect = view->visualRect(index);
  rect.setLeft(kClosingTextLeft);
  rect.setRight(view->viewport()->width());
  // The function column's font for every cell: the number columns use a
  // fixed font, and glyphs set in two fonts would not line up.
  QStyleOptionViewItem textOption = setOptions(first, option);
  textOption.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  painter->save();
  painter->setClipRect(option.rect);
  drawBackground(painter, option, index);
  // Alone in the table, the closing row marks the current frame's place.
  const QIcon icon = qvariant_cast<QIcon>(first.data(Qt::DecorationRole));
  if (!icon.isNull()) {
    const QSize size = textOption.decorationSize;
    const QRect iconRect(rect.left(), rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
    drawDecoration(painter, textOption, iconRect, icon.pixmap(size));
    rect.setLeft(iconRect.right() + 1 + kClosingTextLeft);
  }
  drawDisplay(painter, textOption, rect, first.data(Qt::DisplayRole).toString());
  painter->restore();
}
