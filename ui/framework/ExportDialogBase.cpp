// The export dialogs' file group, show and validation timer.
#include "ui/framework/ExportDialogBase.h"

#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kValidateIntervalMs = 100;
// The width at a show, in digits of the application font.
constexpr int kShownWidthDigits = 55;

}  // namespace

CExportDialogBase::CExportDialogBase(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  m_validateTimer = new QTimer(this);
  // Single shot, so that the next wait begins only after a validation has ended and slow
  // validations cannot pile up; OnValidateTimerTimeout starts it again.
  m_validateTimer->setSingleShot(true);
  m_validateTimer->setInterval(kValidateIntervalMs);
  connect(m_validateTimer, &QTimer::timeout, this, &CExportDialogBase::OnValidateTimerTimeout);
}

CExportDialogBase::~CExportDialogBase() = default;

QString CExportDialogBase::GetFilePath() const
{
  // Empty until BuildFileGroup has made the edit.
  return m_editFile ? m_editFile->text() : QString();
}

// Must be called before the first show, because showEvent uses the edit without testing it. The
// widgets belong to the group through their parents, so the dialog keeps plain pointers to them.
QGroupBox* CExportDialogBase::BuildFileGroup(QWidget* parent)
{
  m_groupFile = new QGroupBox(tr("Output File"), parent);
  m_groupFile->setObjectName(QStringLiteral("groupBox"));
  auto* groupLayout = new QVBoxLayout(m_groupFile);
  const QMargins margins = groupLayout->contentsMargins();
  groupLayout->setContentsMargins(margins.left(), 10, margins.right(), margins.bottom());
  m_frameFile = CreateFrame(QStringLiteral("frameFile"), m_groupFile, QFrame::StyledPanel, QFrame::Sunken);
  m_frameFile->setAutoFillBackground(true);
  auto* fileLayout = new QHBoxLayout(m_frameFile);
  fileLayout->setSpacing(0);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  m_editFile = new QLineEdit(m_frameFile);
  m_editFile->setObjectName(QStringLiteral("editBoxFile"));
  m_editFile->setFrame(false);
  m_buttonSelectFile = new QToolButton(m_frameFile);
  m_buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  m_buttonSelectFile->setText(QStringLiteral("..."));
  m_buttonSelectFile->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
  fileLayout->addWidget(m_editFile);
  fileLayout->addWidget(m_buttonSelectFile);
  groupLayout->addWidget(m_frameFile);
  connect(m_buttonSelectFile, &QToolButton::clicked, this, &CExportDialogBase::OnButtonSelectFileClicked);
  return m_groupFile;
}

void CExportDialogBase::OnButtonSelectFileClicked()
{
  const QString path = GetSaveFileName(this, FindMainWindow(), windowTitle(), GetFilePath(), GetFileFilter());
  // Brings this dialog back to the front after the file dialog has closed.
  activateWindow();
  m_editFile->setText(path);
  // Validates at once, so the form does not lag behind the new path until the timer fires.
  Validate();
}

// The order matters: the default path replaces text left from an earlier show, validation then
// sees that path, and the dialog gets its size before it is centred, since centring depends on the
// size. The timer starts last, when the form is filled.
void CExportDialogBase::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  m_editFile->setText(GetDefaultFilePath());
  Validate();
  resize(kShownWidthDigits * GetTextWidth(0, QStringLiteral("0")), minimumSizeHint().height());
  CenterOnParent(this);
  m_validateTimer->start();
}

void CExportDialogBase::hideEvent(QHideEvent* event)
{
  // Stopped before the base class handles the hide, so a hidden dialog is not validated; the next
  // show starts the timer again.
  m_validateTimer->stop();
  CDialog::hideEvent(event);
}

void CExportDialogBase::OnValidateTimerTimeout()
{
  Validate();
  m_validateTimer->start();
}
