/*
 * Asks the user for one file and remembers the accepted path in the settings. The path lives in
 * two places: the read-only box holds the current choice, m_Path the last loaded or accepted one.
 * The file button changes only the box; OK copies the box to m_Path and stores it, while Cancel
 * leaves m_Path and the setting as they were.
 */
#include "ui/framework/FileSelectionDialog.h"

#include "commands/ActionLinking.h"
#include "core/FileTypes.h"
#include "core/PathUtils.h"
#include "core/SettingsStore.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kSettingsName = QStringLiteral("LastInputFilePath");
}

CFileSelectionDialog::CFileSelectionDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
  // Comes first because the steps below need its results: the connections use the widgets it
  // makes, and LoadLastPath uses the object name it sets.
  InitUi();
  LinkWindowActions(this);
  ApplyDialogStyle(this);
  connect(m_ButtonSelectFile, &QToolButton::clicked, this, &CFileSelectionDialog::OnButtonSelectFileClicked);
  connect(m_ButtonBox, &QDialogButtonBox::accepted, this, &CFileSelectionDialog::OnAcceptButtonClicked);
  connect(m_ButtonBox, &QDialogButtonBox::rejected, this, &CFileSelectionDialog::OnRejectButtonClicked);
  LoadLastPath();
}

void CFileSelectionDialog::InitUi()
{
  // Also part of the settings path of the stored file path, so another name here would no longer
  // find a path stored earlier.
  setObjectName("FileSelectionDialog");
  resize(329, 104);
  setWindowIcon(GetIcon("magnifier-medium-left.png"));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName("verticalLayout");
  layout->setSpacing(7);
  layout->setContentsMargins(9, 9, 6, 7);

  auto* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setObjectName("verticalLayout_2");
  frameLayout->setSpacing(9);
  m_Label = new QLabel("A message here", frame);
  m_Label->setObjectName("label");
  frameLayout->addWidget(m_Label);
  layout->addWidget(frame);

  auto* outer = new QFrame(this);
  outer->setObjectName("frameFileOuter");
  auto* grid = new QGridLayout(outer);
  grid->setObjectName("gridLayout");
  auto* fileFrame = new QFrame(outer);
  fileFrame->setObjectName("frameFile");
  fileFrame->setFrameShape(QFrame::StyledPanel);
  fileFrame->setFrameShadow(QFrame::Sunken);
  fileFrame->setLineWidth(1);
  auto* fileLayout = new QHBoxLayout(fileFrame);
  fileLayout->setObjectName("horizontalLayout_5");
  fileLayout->setSpacing(0);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  m_EditBoxFile = new QLineEdit(fileFrame);
  m_EditBoxFile->setObjectName("editBoxFile");
  // The path can be changed only through the file dialog or by code, not by typing.
  m_EditBoxFile->setReadOnly(true);
  m_EditBoxFile->setFrame(false);
  m_ButtonSelectFile = new QToolButton(fileFrame);
  m_ButtonSelectFile->setObjectName("buttonSelectFile");
  m_ButtonSelectFile->setText("...");
  m_ButtonSelectFile->setIcon(GetIcon("pencil.png"));
  // Shows the dots alone, although an icon is set too.
  m_ButtonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_ButtonSelectFile->setToolTip("Choose via Dialog");
  fileLayout->addWidget(m_EditBoxFile);
  fileLayout->addWidget(m_ButtonSelectFile);
  grid->addWidget(fileFrame, 1, 0, 1, 2);
  layout->addWidget(outer);

  // Takes up spare height when the dialog grows, so the buttons stay at the bottom.
  layout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_ButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_ButtonBox->setObjectName("buttonBox");
  layout->addWidget(m_ButtonBox);
}

void CFileSelectionDialog::SetMessage(const QString& text)
{
  m_Label->setText(text);
}

// Reads the box, not m_Path, so before OK it already gives a newly chosen file.
QString CFileSelectionDialog::GetFilePath() const
{
  return m_EditBoxFile->text();
}

// With nothing stored, the default makes both m_Path and the box empty.
void CFileSelectionDialog::LoadLastPath()
{
  m_Path = GetSetting({"AppData", objectName()}, kSettingsName, QString()).toString();
  m_EditBoxFile->setText(m_Path);
}

void CFileSelectionDialog::StoreLastPath()
{
  SetSetting({"AppData", objectName()}, kSettingsName, m_Path);
}

void CFileSelectionDialog::OnButtonSelectFileClicked()
{
  QWidget* owner = parentWidget();
  // Starts from the last loaded or accepted path, not from the box: a second choice before OK
  // opens in the same directory as the first.
  const QString dir = m_Path.isEmpty() ? QString() : GetDirectory(m_Path);
  m_EditBoxFile->setText(GetOpenFileName(owner, owner, "Open File", dir, "*." + GetDllSuffix()));
}

void CFileSelectionDialog::OnAcceptButtonClicked()
{
  // StoreLastPath writes m_Path, so the box must be copied first. Storing before accept means that
  // code reacting to the accepted dialog already finds the new setting.
  m_Path = GetFilePath();
  StoreLastPath();
  accept();
}

void CFileSelectionDialog::OnRejectButtonClicked()
{
  reject();
}
