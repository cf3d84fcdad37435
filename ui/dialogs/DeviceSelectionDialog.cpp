#include "ui/dialogs/DeviceSelectionDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* parent) : CDialog(parent)
{
  setObjectName("DeviceSelectionDialog");
  setWindowTitle(tr("Target Device"));
  m_name = new QLineEdit(this);
  m_name->setObjectName("editBoxDevice");
  m_bigEndian = new QCheckBox(tr("Big Endian"), this);
  m_bigEndian->setObjectName("checkBoxBigEndian");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_name);
  layout->addWidget(m_bigEndian);
  layout->addWidget(buttons);
}

bool CDeviceSelectionDialog::SelectDevice(QWidget* parent, QString& name, bool& bigEndian)
{
  CDeviceSelectionDialog dialog(parent);
  dialog.m_name->setText(name);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  name = dialog.m_name->text().trimmed();
  bigEndian = dialog.m_bigEndian->isChecked();
  return true;
}
