// The table of the device selection dialog: a filter row, then the devices
// of the probe library's database whose core the program supports, in
// database order. Every record is fetched once per model and kept in
// lookup tables shared by all models (texts stored once); cells, filters
// and sorting read only those tables. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QVector>

class QWidget;

class CDeviceDataModel : public QAbstractItemModel {
  Q_OBJECT

public:
  enum COLUMNS { COL_MANUFACTURER, COL_DEVICE, COL_CORE, COL_NUM_CORES, COL_FLASH_SIZE, COL_RAM_SIZE, COL_COUNT };

  // The dialog's font measures the columns; without one 8 pixels a character.
  explicit CDeviceDataModel(QWidget* dialog, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Empties the lists, the filters and every shared lookup table; the
  // supported cores stay.
  void Reset();
  // Each inside a model reset, followed by UpdateVisibleDevices.
  void SetCoreFamilies(const QVector<U32>& families);
  void SetSupportedCores(const QVector<U32>& cores);
  void SetDevices(const QVector<int>& devices);
  void UpdateVisibleDevices();
  const QVector<int>& GetVisibleDevices() const { return m_Visible; }

  // -1 for none.
  int GetSelectedDevice() const { return m_Selected; }
  void SetSelectedDevice(int device);

  // By device index, fetching the record when it is not known yet.
  QString GetDeviceName(int device) const;
  QString GetManufacturer(int device) const;
  U32 GetCoreId(int device) const;
  QString GetCoreName(U32 coreId) const;
  QPair<U32, U32> GetFlashArea(int device) const;
  QPair<U32, U32> GetRAMArea(int device) const;
  // The text of a device's cell, as the table shows it.
  QString GetCellText(int device, int column) const;
  // Exact name; -1 when none.
  int FindDeviceByName(const QString& name) const;
  // Column 0 of the device's row; invalid when it is not visible.
  QModelIndex GetDeviceModelIndex(int device) const;

  // "*" when the column has none.
  QString GetFilterText(int column) const;
  void SetFilterText(int column, const QString& text) { m_Filters[column] = text; }
  // Every column's pattern: "*x" ends with x, "x*" begins with x, else
  // contains it, without regard to case; "*" alone matches all.
  bool PassesFilters(int device) const;

  // The choices of the filter combo boxes: sorted, unique without regard to case.
  QStringList GetManufacturers() const;
  QStringList GetCoreNames() const;

  static QString FormatSize(U32 bytes);
  int GetColumnWidth(int column) const;
  // After a font change: widths measured again, every cell read again.
  void ResetColumnWidths();

private:
  void FetchDeviceInfo(int device) const;
  QStringList ChoicesOf(bool manufacturers) const;

  QWidget* m_Dialog;
  QVector<int> m_Devices;
  QVector<int> m_Visible;
  QVector<U32> m_Families;
  QVector<U32> m_SupportedCores;
  QHash<int, QString> m_Filters;
  int m_Selected = -1;
};
