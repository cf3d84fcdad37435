// The item delegate of the code profile trees (the window's and the filter
// dialog's): a source line's name cell, which the model marks with the text
// colour rgb(0, 0, 1), shows its line number dimmed and the source text in
// the text colour. Every other cell is drawn as CItemDelegate draws it.
// GUI thread only.
#pragma once

#include "ui/framework/ItemDelegate.h"

#include <QString>

// Where a line cell's text splits: the first blank among its first 10
// characters; -1 when there is none (the text is drawn in one piece).
int CodeProfileLineSplit(const QString& text);

class CCodeProfileItemDelegate : public CItemDelegate {
  Q_OBJECT

public:
  // The view is also the parent.
  explicit CCodeProfileItemDelegate(QAbstractItemView* view);

protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;
};
