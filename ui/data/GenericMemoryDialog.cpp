#include "ui/data/GenericMemoryDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CGenericMemoryDialog::CGenericMemoryDialog(QWidget* parent, Mode)
  : CDialog(parent)
{
  setObjectName("GenericMemoryDialog");
  setWindowTitle(tr("Load Memory from File"));
  setModal(true);
  auto* form = new QFormLayout;
  m_filePath = new QLineEdit(this);
  m_filePath->setObjectName("lineEditFile");
  m_filePath->setReadOnly(true);
  m_address = new QLineEdit(this);
  m_address->setObjectName("lineEditAddress");
  m_size = new QLineEdit(this);
  m_size->setObjectName("lineEditSize");
  m_size->setReadOnly(true);
  form->addRow(tr("File:"), m_filePath);
  form->addRow(tr("Address:"), m_address);
  form->addRow(tr("Size:"), m_size);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    m_Result = 1;
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    m_Result = 2;
    reject();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CGenericMemoryDialog::SetFilePath(const QString& path)
{
  m_filePath->setText(path);
}

void CGenericMemoryDialog::SetAddress(U64 address)
{
  m_address->setText(QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"));
}

void CGenericMemoryDialog::SetSize(U64 size)
{
  m_size->setText(QString::number(size));
}

QString CGenericMemoryDialog::GetFilePath() const
{
  return m_filePath->text();
}

U64 CGenericMemoryDialog::GetAddress() const
{
  QString text = m_address->text().trimmed();
  if (text.startsWith("0x", Qt::CaseInsensitive))
    text = text.mid(2);
  bool ok = false;
  const U64 value = text.toULongLong(&ok, 16);
  return ok ? value : 0;
}
