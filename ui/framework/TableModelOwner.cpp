// The table model's side of its owning window: the owner-supplied roles,
// editability, re-sorting, lazy reads and change announcements in view terms.
#include "ui/framework/TableModel.h"

void CTableModel::ConnectOwner()
{
}

QVariant CTableModel::GetOwnerData(const QModelIndex&, int) const
{
  return QVariant();
}

QVariant CTableModel::GetOwnerHeaderData(int, Qt::Orientation, int) const
{
  return QVariant();
}

Qt::ItemFlags CTableModel::flags(const QModelIndex& index) const
{
  // The root has no flags: Qt's views and model checks take anything else
  // for an item.
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemFlags(ITEM_FLAGS_READ_ONLY);
}

void CTableModel::Refresh()
{
  DropItemIds();
  beginResetModel();
  endResetModel();
}

int CTableModel::UpdateItemIfNeeded(const QModelIndex&)
{
  return 0;
}

void CTableModel::NotifyDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
  QModelIndex first = topLeft;
  QModelIndex last = bottomRight;
  if (!first.isValid() && !last.isValid()) {
    first = index(0, 0, QModelIndex());
    last = index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1, QModelIndex());
  }
  // An empty table has nothing to announce.
  if (!first.isValid() || !last.isValid())
    return;
  emit dataChanged(first, last);
}

bool CTableModel::HasEntryRow() const
{
  return false;
}

QModelIndex CTableModel::GetCurrentIndex() const
{
  return QModelIndex();
}

void CTableModel::OnVisibilityChanged(bool)
{
}
