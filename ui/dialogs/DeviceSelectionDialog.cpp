#include "ui/dialogs/DeviceSelectionDialog.h"

#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The device names of the probe library's database, in its order.
QStringList ProbeDeviceNames()
{
  QStringList names;
  const ProbeCalls& calls = GetProbeCalls();
  const int count = calls.DeviceGetInfo(-1, nullptr);
  for (int index = 0; index < count; ++index) {
    KESTREL_DEVICE_INFO record;
    std::memset(&record, 0, sizeof record);
    record.SizeOfStruct = sizeof record;
    if (calls.DeviceGetInfo(index, &record) >= 0 && record.sName && *record.sName)
      names.append(QString::fromUtf8(record.sName));
  }
  return names;
}

}  // namespace

CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* parent) : CDialog(parent)
{
  setObjectName("DeviceSelectionDialog");
  setWindowTitle(tr("Target Device"));
  m_name = new QLineEdit(this);
  m_name->setObjectName("editBoxDevice");
  m_devices = new QListWidget(this);
  m_devices->setObjectName("listDevices");
  m_devices->addItems(ProbeDeviceNames());
  connect(m_devices, &QListWidget::currentTextChanged, m_name, &QLineEdit::setText);
  m_bigEndian = new QCheckBox(tr("Big Endian"), this);
  m_bigEndian->setObjectName("checkBoxBigEndian");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_name);
  layout->addWidget(m_devices);
  layout->addWidget(m_bigEndian);
  layout->addWidget(buttons);
}

bool CDeviceSelectionDialog::SelectDevice(QWidget* parent, QString& name, bool& bigEndian)
{
  CDeviceSelectionDialog dialog(parent);
  if (name.isEmpty()) {
    dialog.m_bigEndian->setChecked(bigEndian);
  } else {
    dialog.m_name->setText(name);
    const QList<QListWidgetItem*> found = dialog.m_devices->findItems(name, Qt::MatchFixedString);
    if (!found.isEmpty())
      dialog.m_devices->setCurrentItem(found.first());
  }
  if (dialog.exec() != QDialog::Accepted)
    return false;
  name = dialog.m_name->text().trimmed();
  bigEndian = dialog.m_bigEndian->isChecked();
  return true;
}
