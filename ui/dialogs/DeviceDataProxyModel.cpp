/*
 * Turns edits of the filter row into column patterns in the source model, then sorts and filters
 * the device rows from the texts and tests that model provides. Source row 0 is the filter row,
 * and source row n is entry n - 1 of the model's visible devices. The proxy adds just the sort
 * direction as state of its own.
 */
#include "ui/dialogs/DeviceDataProxyModel.h"

#include "ui/dialogs/DeviceDataModel.h"

CDeviceDataProxyModel::CDeviceDataProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

CDeviceDataModel* CDeviceDataProxyModel::DeviceModel() const
{
  return qobject_cast<CDeviceDataModel*>(sourceModel());
}

void CDeviceDataProxyModel::SetFilter(int column, const QString& text)
{
  CDeviceDataModel* model = DeviceModel();
  if (!model)
    return;
  const QString previous = model->GetFilterText(column);
  model->SetFilterText(column, text);
  // Compared through GetFilterText, so setting "*" on a column without a text counts as no change.
  if (model->GetFilterText(column) != previous)
    invalidateFilter();
}

bool CDeviceDataProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (!index.isValid() || role != Qt::EditRole || mapToSource(index).row() != 0)
    return false;
  SetFilter(index.column(), value.toString());
  return true;
}

void CDeviceDataProxyModel::sort(int column, Qt::SortOrder order)
{
  // Stored before the base class sorts, because lessThan reads it during that sort.
  m_Order = order;
  QSortFilterProxyModel::sort(column, order);
}

// Qt puts the greater row first in a descending sort, so the filter row has to count as the
// smallest when ascending and the greatest when descending.
bool CDeviceDataProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
  // The filter row first in both orders.
  if (left.row() == 0)
    return m_Order == Qt::AscendingOrder;
  if (right.row() == 0)
    return m_Order == Qt::DescendingOrder;
  const CDeviceDataModel* model = DeviceModel();
  if (!model)
    return false;
  // The internal id of a source index is the device index, whatever row the device stands in.
  const QString a = model->GetCellText(int(left.internalId()), left.column());
  const QString b = model->GetCellText(int(right.internalId()), right.column());
  return a.compare(b, Qt::CaseInsensitive) < 0;
}

bool CDeviceDataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
  const CDeviceDataModel* model = DeviceModel();
  if (sourceRow == 0 || sourceParent.isValid() || !model)
    return true;
  const QVector<int>& visible = model->GetVisibleDevices();
  // Source row 3 tests visible.at(2); a row past the end of the list is accepted without a test.
  return sourceRow - 1 >= visible.size() || model->PassesFilters(visible.at(sourceRow - 1));
}
