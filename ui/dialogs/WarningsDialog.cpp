/*
 * Collects warnings in a list and asks the user how to go on. The caller fills the list with
 * AddWarning before Exec, because Exec blocks until the dialog closes. Clicks reach
 * OnButtonClicked, which accepts, rejects or leaves the dialog open, and Exec hands back the
 * result. A caller may change the button set through GetButtonBox, so code here looks buttons up
 * and copes with absent ones.
 */
#include "ui/dialogs/WarningsDialog.h"

#include "commands/ActionLinking.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/Project.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

CWarningsDialog::CWarningsDialog(QWidget* parent) : CDialog(parent)
{
  setObjectName("WarningsDialog");
  setWindowTitle(tr("Project File Warnings"));
  setWindowIcon(GetIcon("document--exclamation.png"));
  resize(473, 212);
  auto* layout = new QGridLayout(this);
  auto* top = new QVBoxLayout;
  m_Label = new QLabel(tr("The Project File contains Errors:"), this);
  m_Label->setObjectName("labelAbove");
  m_Label->setTextFormat(Qt::PlainText);
  m_List = new QListWidget(this);
  m_List->setObjectName("listBox");
  m_List->setFrameShape(QFrame::Box);
  m_List->setAutoScroll(false);
  m_List->setSpacing(1);
  top->addWidget(m_Label);
  top->addWidget(m_List);
  layout->addLayout(top, 0, 0);
  layout->addWidget(CreateFrame("line_2", this, QFrame::HLine, QFrame::Sunken), 1, 0);
  m_ButtonBox = new QDialogButtonBox(
    QDialogButtonBox::Open | QDialogButtonBox::Retry | QDialogButtonBox::Ignore | QDialogButtonBox::Cancel, this);
  m_ButtonBox->setObjectName("buttonBox");
  layout->addWidget(m_ButtonBox, 2, 0);
  LinkWindowActions(this);
  m_List->clear();
  // Replaces the whole flag set, and CustomizeWindowHint drops the default title bar hints, so
  // only the title and the system menu are requested.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
  setModal(true);
  SetupButtons();
  // Every button is handled here: Open has the accept role, yet Edit keeps the dialog open.
  connect(m_ButtonBox, &QDialogButtonBox::clicked, this, &CWarningsDialog::OnButtonClicked);
}

void CWarningsDialog::AddWarning(const QString& text)
{
  // Passing the list to the constructor appends the item and gives the list ownership of it.
  auto* item = new QListWidgetItem(GetIcon("exclamation-button.png"), text, m_List);
  // Enabled alone keeps the normal look but makes the entry neither selectable nor editable.
  item->setFlags(Qt::ItemIsEnabled);
}

void CWarningsDialog::OnButtonClicked(QAbstractButton* button)
{
  if (!button)
    return;
  switch (m_ButtonBox->standardButton(button)) {
  case QDialogButtonBox::Cancel:
    reject();
    break;
  case QDialogButtonBox::Retry:
    // The choice outlives the dialog through the preference.
    PerformEditPreference(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0, true, true);
    accept();
    break;
  case QDialogButtonBox::Ignore:
  // The constructor creates no Ok button; this case serves a button box whose set was changed.
  case QDialogButtonBox::Ok:
    accept();
    break;
  case QDialogButtonBox::Open:
    QDesktopServices::openUrl(QUrl::fromLocalFile(CProject::Instance()->GetFilePath()));
    break;
  default:
    break;
  }
}

// Replacing the standard buttons creates new ones with default texts, so this has to run again
// after such a change.
void CWarningsDialog::SetupButtons()
{
  if (QPushButton* open = m_ButtonBox->button(QDialogButtonBox::Open))
    open->setText(tr("Edit"));
  if (QPushButton* retry = m_ButtonBox->button(QDialogButtonBox::Retry))
    retry->setText(tr("  Ignore && Do Not Show Again  "));
}

QPoint CWarningsDialog::GetShowPos() const
{
  return GetDialogShowPos(this);
}

int CWarningsDialog::Exec(const QString& title, const QString& text)
{
  // Lets a menu text serve as title: "&Open Project..." becomes "Open Project".
  setWindowTitle(QString(title).remove("...").remove('&'));
  m_Label->setText(text);
  if (QPushButton* ok = m_ButtonBox->button(QDialogButtonBox::Ok))
    ok->setFocus();
  // Placed before exec() so that the dialog appears at its final position.
  move(GetShowPos());
  exec();
  return GetResult();
}
