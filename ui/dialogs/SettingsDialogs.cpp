/*
 * Builds dialogs from a body and a common row of two buttons, each of which stores its result and
 * closes the dialog.
 */
#include "ui/dialogs/SettingsDialogs.h"

#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/Device.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

CClosableDialog::CClosableDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  m_CloseButton = new QPushButton(tr("Close"), this);
  m_CloseButton->setObjectName("closeButton");
  m_CancelButton = new QPushButton(tr("Cancel"), this);
  m_CancelButton->setObjectName("cancelButton");
  connect(m_CloseButton, &QPushButton::clicked, this, [this] {
    m_Result = 1;
    done(1);
  });
  connect(m_CancelButton, &QPushButton::clicked, this, [this] {
    m_Result = 0;
    done(0);
  });
}

// To be called once, by the subclass, because a widget takes only one layout; until then the two
// buttons have no place in the dialog.
void CClosableDialog::SetBody(QWidget* body)
{
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_CloseButton);
  buttons->addWidget(m_CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(body);
  layout->addLayout(buttons);
}

CKestrelSettingsDialog::CKestrelSettingsDialog(QWidget* parent)
  : CClosableDialog(parent), m_SettingsText(CDevice::Instance()->GetSettingsText())
{
  setWindowTitle(tr("Probe Settings"));
  auto* text = new QLabel(QString::fromUtf8(m_SettingsText), this);
  // The probe settings are XML text. By default QLabel guesses the format, and text taken for rich
  // text would lose its tags on screen.
  text->setTextFormat(Qt::PlainText);
  SetBody(text);
}
