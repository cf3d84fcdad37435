// The table model's side of its owning window: the owner-supplied roles,
// editability, re-sorting, lazy reads and change announcements in view terms.
#include "ui/framework/TableModel.h"

CTableModel::CTableModel(CModelViewWindow* owner) : QAbstractTableModel(nullptr), m_Owner(owner)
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
  if (!index.isValid())
    return Qt::ItemIsEnabled;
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
  emit dataChanged(topLeft, bottomRight);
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
