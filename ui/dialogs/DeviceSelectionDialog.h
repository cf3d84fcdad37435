// Choosing the target device: a name, typed or picked from the probe
// library's device list, and its byte order. The wizard and Project.SetDevice
// open it.
#pragma once

#include "ui/framework/Dialog.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QListWidget;

class CDeviceSelectionDialog : public CDialog {
  Q_OBJECT

public:
  explicit CDeviceSelectionDialog(QWidget* parent = nullptr);

  // Runs the dialog preset with the name, or with a name empty with the byte
  // order asked for; true when the user accepted, with
  // the chosen name and whether the device is big-endian.
  static bool SelectDevice(QWidget* parent, QString& name, bool& bigEndian);

private:
  QLineEdit* m_name = nullptr;
  QListWidget* m_devices = nullptr;
  QCheckBox* m_bigEndian = nullptr;
};
