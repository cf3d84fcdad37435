// The "Display Registers" dialog of a register window: one check box per
// CPU register group, the peripherals root, each peripheral folder and each
// peripheral, in the order of the register tree. A parent's box follows its
// children (partially checked when they differ) and sets them all when
// clicked. OK stores the unchecked boxes nearest the root as the proxy's
// hidden list; Cancel leaves the proxy alone. GUI thread only.
#pragma once

#include <QDialog>
#include <QMap>
#include <QPersistentModelIndex>
#include <QSize>
#include <QStringList>

class CRegisterProxyModel;
class QContextMenuEvent;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

class CRegisterFilterDialog : public QDialog {
  Q_OBJECT

public:
  explicit CRegisterFilterDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CRegisterFilterDialog() override;

  // Lists the proxy's whole source tree, checked but for the hidden names.
  void SetProxyModel(CRegisterProxyModel* proxy);
  // The list's grid cell: the widest text plus room for box and icon.
  QSize GetWidestItemSize() const;

public slots:
  void accept() override;
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();
  void OnItemChanged(QListWidgetItem* item);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void BuildForm();
  void BuildItemList(const QModelIndex& index, int* row);
  void AddListItem(const QModelIndex& index, int level);
  void AddSeparatorItem();
  bool AddSeparatorOnLevelChange(const QModelIndex& child);
  void ApplyHiddenItems(const QStringList& hidden);
  // Null for the root and the items the list does not show.
  QListWidgetItem* ListItemOf(const QModelIndex& index) const;
  void SetItemCheckState(const QModelIndex& index, Qt::CheckState state);
  void SetSubtreeCheckState(const QModelIndex& index, Qt::CheckState state);
  Qt::CheckState UpdateParentCheckStates(const QModelIndex& index);
  void CollectHiddenItems(const QModelIndex& index, QStringList* hidden) const;

  CRegisterProxyModel* m_Proxy = nullptr;
  // Register model index to the row of its list item.
  QMap<QPersistentModelIndex, int> m_ItemRows;
  QLabel* m_Label = nullptr;
  QListWidget* m_ListWidget = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;
};
