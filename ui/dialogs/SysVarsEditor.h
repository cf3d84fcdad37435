// The system variables editor: a table with one row per variable of the
// project's system settings (name, value, range, description). A value chosen
// from a list changes through a drop-down menu at the right end of its cell,
// a text value is edited in the cell; each change is applied at once and
// announced through Edit.SysVar. Save writes the system settings into the
// project file; Close only closes. GUI thread only.
#pragma once

#include "ui/framework/Dialog.h"

#include <QColor>
#include <QItemDelegate>

class QAbstractButton;
class QAction;
class QDialogButtonBox;
class QTableWidget;
class QTableWidgetItem;

// Paints a cell's icon at its right end, vertically centred.
class CSysVarsEditorTableCellPainter : public QItemDelegate {
  Q_OBJECT

public:
  using QItemDelegate::QItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CSysVarsEditor : public CDialog {
  Q_OBJECT

public:
  enum Column { kColumnName, kColumnValue, kColumnRange, kColumnDescription };
  // Width of the drop-down strip at a list value's right end.
  static constexpr int kDropDownStripWidth = 20;

  explicit CSysVarsEditor(QWidget* parent = nullptr);

  // The variable whose name the row's Name cell holds; -1 when none.
  int GetRowVarIndex(int row) const;
  // " " + text with "&&" shown as "&"; the text colour unless colour is transparent.
  void SetValueText(int row, const QString& text, const QColor& colour);
  QTableWidget* GetTable() const { return m_Table; }
  QDialogButtonBox* GetButtonBox() const { return m_ButtonBox; }
  QTableWidgetItem* GetClickedItem() const { return m_ClickedItem; }

protected:
  bool eventFilter(QObject* source, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private slots:
  void OnButtonClicked(QAbstractButton* pButton);
  void OnTableClicked(QPoint Pos, int Button);
  void OnItemTextChanged(QTableWidgetItem* pItem);
  void OnDropDownMenuRequested(QRect Rect, int ItemIndex);
  void OnMenuItemSelected(QAction* pAction);

private:
  void Init();
  void UpdateTable();
  void UpdateRowColors();

  QTableWidget* m_Table = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;
  QTableWidgetItem* m_ClickedItem = nullptr;
  bool m_IsUpdating = false;
  CSysVarsEditorTableCellPainter* m_Painter = nullptr;
};

