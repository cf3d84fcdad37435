// Paints the call stack window's cells: frame rows as every table does, the
// closing row's text in one piece from the left edge across all columns.
#pragma once

#include "ui/framework/ItemDelegate.h"

class CCallStackItemDelegate : public CItemDelegate {
  Q_OBJECT

public:
  explicit CCallStackItemDelegate(QAbstractItemView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
