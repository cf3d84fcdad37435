// The editors of the device table's filter row: a combo box of choices for
// the manufacturer and core columns, a line edit for the others. Typing is
// coalesced by a 5 ms single-shot timer before the table filters.
#pragma once

#include <QItemDelegate>
#include <QTimer>

class QAbstractItemView;

class CDeviceItemDelegate : public QItemDelegate {
  Q_OBJECT

public:
  explicit CDeviceItemDelegate(QAbstractItemView* view);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

  // The column of the open filter editor, shared by all delegates; -1 for none.
  static int GetFilterColumn() { return s_FilterColumn; }
  // The timer's slot.
  void UpdateFilter();

private slots:
  void OnFilterTextChanged();

private:
  QAbstractItemView* m_View;
  QString m_PendingText;
  QTimer m_Timer;
  static int s_FilterColumn;
};
