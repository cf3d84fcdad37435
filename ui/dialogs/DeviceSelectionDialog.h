// Choosing the target device from the probe library's database, with its
// core and byte order: a table with a filter row, sortable by any column.
// Opened only through SelectDevice (the probe settings dialog, the wizard,
// Project.SetDevice without a name).
#pragma once

#include "core/Types.h"

#include <QDialog>
#include <QString>

class CDeviceDataModel;
class CDeviceDataProxyModel;
class CDeviceItemDelegate;
class QComboBox;
class QLabel;
class QTableView;

struct DEVICE_SELECTION {
  bool Accepted = false;
  bool BigEndian = false;
  U32 CoreIndex = 0xFFFFFFFF;
  U32 CoreId = 0xFFFFFFFF;
  U32 DeviceIndex = 0xFFFFFFFF;
  QString DeviceName;
};

class CDeviceSelectionDialog : public QDialog {
  Q_OBJECT

public:
  explicit CDeviceSelectionDialog(QWidget* parent = nullptr);

  // Runs the dialog preset from a "TargetDevice" block (settingsText) or, when
  // that is empty, with the byte order; a name selects its device. When
  // accepted and settingsText was not empty, settingsText becomes the new block.
  static DEVICE_SELECTION SelectDevice(QString& settingsText, bool bigEndian, const QString& name);

  // Fills the table from the database, as SelectDevice does before running.
  void LoadDevices();
  void ApplyTargetDeviceSettings(const QString& settings);
  // Five lines: the block for the selected device, core and byte order.
  QString GetTargetDeviceSettings() const;
  void SetSelectedDevice(int device);
  void SelectDeviceByName(const QString& name);
  void ScrollToDevice(int device);
  // The device chosen where nothing else selects one: the first one listed
  // (the database's entry 0 is a placeholder).
  int GetDefaultDevice() const;
  void SetFont(const QFont& font);

  const DEVICE_SELECTION& GetSelection() const { return m_Selection; }
  CDeviceDataModel* GetModel() const { return m_Model; }
  CDeviceDataProxyModel* GetProxy() const { return m_Proxy; }
  CDeviceItemDelegate* GetDelegate() const { return m_Delegate; }
  QTableView* GetView() const { return m_View; }

  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void OnButtonAcceptClicked();
  void OnButtonRejectClicked();
  void OnTableSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
  void OnLabelSelectedDeviceClicked();
  void OnDataModelLayoutChanged();

private:
  QLabel* m_SelectedLabel = nullptr;
  QComboBox* m_Endian = nullptr;
  QComboBox* m_Core = nullptr;
  QTableView* m_View = nullptr;
  CDeviceDataModel* m_Model = nullptr;
  CDeviceDataProxyModel* m_Proxy = nullptr;
  CDeviceItemDelegate* m_Delegate = nullptr;
  DEVICE_SELECTION m_Selection;
  bool m_ProxyChanging = false;
};
