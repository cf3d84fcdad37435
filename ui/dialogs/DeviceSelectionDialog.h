// Choosing the target device: what exists of the device selection dialog so
// far, a name and its byte order. The wizard opens it.
#pragma once

#include "ui/framework/Dialog.h"

#include <QString>

class QCheckBox;
class QLineEdit;

class CDeviceSelectionDialog : public CDialog {
  Q_OBJECT

public:
  explicit CDeviceSelectionDialog(QWidget* parent = nullptr);

  // Runs the dialog preset with the name; true when the user accepted, with
  // the chosen name and whether the device is big-endian.
  static bool SelectDevice(QWidget* parent, QString& name, bool& bigEndian);

private:
  QLineEdit* m_name = nullptr;
  QCheckBox* m_bigEndian = nullptr;
};
