#include "ui/dialogs/WarningsDialog.h"

#include "commands/ConsoleCommandLine.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CWarningsDialog::CWarningsDialog(QWidget* parent) : CDialog(parent)
{
  setObjectName("WarningsDialog");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  m_Label = new QLabel(this);
  m_Label->setTextFormat(Qt::PlainText);
  m_List = new QListWidget(this);
  m_ButtonBox = new QDialogButtonBox(this);
  layout->addWidget(m_Label);
  layout->addWidget(m_List);
  layout->addWidget(m_ButtonBox);
  // A button's clicked() comes before the accepted() of its role.
  connect(m_ButtonBox, &QDialogButtonBox::clicked, this, &CWarningsDialog::OnButtonClicked);
  connect(m_ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CWarningsDialog::AddWarning(const QString& text)
{
  new QListWidgetItem(GetIcon("exclamation-button.png"), text, m_List);
}

void CWarningsDialog::OnButtonClicked(QAbstractButton* button)
{
  // "Ignore && Do Not Show Again" outlives the dialog through the preference.
  if (button && m_ButtonBox->standardButton(button) == QDialogButtonBox::Retry)
    PerformEditPreference(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0, true, true);
}

void CWarningsDialog::SetupButtons()
{
  if (QPushButton* open = m_ButtonBox->button(QDialogButtonBox::Open))
    open->setText("Edit");
  if (QPushButton* retry = m_ButtonBox->button(QDialogButtonBox::Retry))
    retry->setText("  Ignore && Do Not Show Again  ");
}

int CWarningsDialog::Exec(const QString& title, const QString& text)
{
  setWindowTitle(QString(title).remove("...").remove('&'));
  m_Label->setText(text);
  if (QPushButton* ok = m_ButtonBox->button(QDialogButtonBox::Ok))
    ok->setFocus();
  CenterOnParent(this);
  exec();
  return GetResult();
}
