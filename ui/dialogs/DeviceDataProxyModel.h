// Sorting and filtering of the device table: the filter row stays on top in
// both orders; device rows sort by their text without regard to case.
#pragma once

#include <QSortFilterProxyModel>

class CDeviceDataModel;

class CDeviceDataProxyModel : public QSortFilterProxyModel {
  Q_OBJECT

public:
  explicit CDeviceDataProxyModel(QObject* parent = nullptr);

  // Re-filters only when the column's text really changed ("*" for none).
  void SetFilter(int column, const QString& text);
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
  CDeviceDataModel* DeviceModel() const;

  Qt::SortOrder m_Order = Qt::AscendingOrder;
};
