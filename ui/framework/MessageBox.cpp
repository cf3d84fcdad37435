/*
 * Builds the message dialog and decides, before showing it, whether its answer is already settled.
 * Exec looks up the suppression stored for the current text and either returns at once or runs the
 * dialog. OnButtonClicked then keeps the pressed button in m_Answer, reduces its role to a number
 * in m_Result and stores a new suppression if the check box is ticked. The settings key is a hash
 * of the message text, so SetText has to come before Exec and before any call that stores, reads
 * or forgets a suppression.
 */
#include "ui/framework/MessageBox.h"

#include "commands/ActionLinking.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/StringHash.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QStringList kTimeoutGroups{"AppData", "MessageTimeouts"};
// This and kPermanent are markers stored in place of an expiry time. Read as milliseconds since
// 1970 they fall in February of that year, so an expiry computed from the present clock does not
// collide with them.
const U64 kForever = 0xFFFFFFFF;
const U64 kPermanent = 0xFFFFFFFE;
const U64 kMsPerHour = 3600000;
const int kMinButtonWidth = 25;

QFrame* HorizontalLine(const char* name, QWidget* parent)
{
  return CreateFrame(name, parent, QFrame::HLine, QFrame::Sunken);
}

}  // namespace

CMessageBox::CMessageBox(QWidget* parent, Qt::WindowFlags)
    : CDialog(parent, Qt::WindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint))
{
  setObjectName("MessageBox");
  setWindowTitle("Message");
  m_Result = 0;

  resize(182, 126);

  auto* layout = new QVBoxLayout(this);
  layout->setObjectName("verticalLayout");
  layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                             layout->contentsMargins().right(), 6);
  QFrame* frameMessage = CreateFrame("frameMessage", this);
  auto* messageLayout = new QHBoxLayout(frameMessage);
  messageLayout->setObjectName("horizontalLayout_2");
  messageLayout->setSpacing(12);
  messageLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  QFrame* frameIconText = CreateFrame("frame_2", frameMessage);
  auto* iconTextLayout = new QHBoxLayout(frameIconText);
  iconTextLayout->setObjectName("horizontalLayout_4");
  iconTextLayout->setSpacing(9);
  m_IconLabel = new QLabel(frameIconText);
  m_IconLabel->setObjectName("labelIcon");
  m_IconLabel->setPixmap(GetPixmap("broom.png", true));
  m_MessageLabel = new QLabel("Clear all Breakpoints?", frameIconText);
  m_MessageLabel->setObjectName("labelMessage");
  iconTextLayout->addWidget(m_IconLabel);
  iconTextLayout->addWidget(m_MessageLabel);
  messageLayout->addWidget(frameIconText);
  messageLayout->addItem(new QSpacerItem(500, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(frameMessage);
  layout->addWidget(HorizontalLine("lineTop", this));

  QFrame* frameButtons = CreateFrame("frameButtons", this);
  auto* grid = new QGridLayout(frameButtons);
  grid->setObjectName("gridLayout");
  grid->setContentsMargins(0, 3, 0, 3);
  m_ButtonBox = new QDialogButtonBox(frameButtons);
  m_ButtonBox->setObjectName("buttonBox");
  m_ButtonBox->setCenterButtons(true);
  m_LineBottom = HorizontalLine("lineBottom", frameButtons);
  m_CheckBox = new QCheckBox("Do not show again", frameButtons);
  m_CheckBox->setObjectName("checkBoxDoNotShowAgain");
  grid->addWidget(m_ButtonBox, 1, 0);
  grid->addWidget(m_LineBottom, 2, 0);
  grid->addWidget(m_CheckBox, 3, 0);
  layout->addWidget(frameButtons);
  LinkWindowActions(this);

  SetButtons(QDialogButtonBox::Ok);
  SetDontShowAgainMode(DNSA_NONE);
  resize(200, 0);
  // The button box emits clicked for buttons it gets later too, so this one connection also serves
  // every later SetButtons call.
  connect(m_ButtonBox, &QDialogButtonBox::clicked, this, &CMessageBox::OnButtonClicked);
}

void CMessageBox::SetTitle(const QString& title)
{
  // A title can be an action's text, as in ConfirmClearAction, so the ampersands that mark its
  // shortcut letter are dropped.
  setWindowTitle("   " + title.trimmed().remove('&'));
}

void CMessageBox::SetText(const QString& text, Qt::TextFormat format)
{
  m_MessageLabel->setTextFormat(format);
  if (format == Qt::RichText) {
    m_MessageLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_MessageLabel->setOpenExternalLinks(true);
  } else {
    // Undoes what an earlier call with rich text switched on, so links do not stay active when the
    // same box gets plain text.
    m_MessageLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_MessageLabel->setOpenExternalLinks(false);
  }
  m_MessageLabel->setText(text);
}

QString CMessageBox::GetText() const
{
  return m_MessageLabel->text();
}

void CMessageBox::SetIcon(const QString& iconFile)
{
  const QPixmap& pixmap = GetPixmap(iconFile, true);
  m_IconLabel->setPixmap(pixmap);
  // Without a picture the label is hidden, so that it leaves no gap before the text.
  m_IconLabel->setVisible(!pixmap.isNull());
}

void CMessageBox::SetButtons(QDialogButtonBox::StandardButtons buttons)
{
  // The button box replaces its buttons here, so the widths and shortcuts below have to be set
  // again after each change. The shortcuts are plain Y and N, without Alt.
  m_ButtonBox->setStandardButtons(buttons);
  EqualizeButtonWidths(m_ButtonBox, kMinButtonWidth);
  m_ButtonBox->setCenterButtons(m_ButtonBox->buttons().size() < 3);
  if (QPushButton* yes = m_ButtonBox->button(QDialogButtonBox::Yes))
    yes->setShortcut(QKeySequence(Qt::Key_Y));
  if (QPushButton* no = m_ButtonBox->button(QDialogButtonBox::No))
    no->setShortcut(QKeySequence(Qt::Key_N));
}

void CMessageBox::SetDontShowAgainMode(int mode)
{
  m_Mode = mode;
  // The preference hides only the check box. Exec does not look at it or at the mode, so a
  // suppression stored earlier still applies.
  const bool shown = mode != DNSA_NONE && GetPrefValue(PREF_DIALOG_SHOW_DNSA) != 0;
  m_CheckBox->setVisible(shown);
  m_LineBottom->setVisible(shown);
  if (mode == DNSA_FOREVER || mode == DNSA_PERMANENT)
    m_CheckBox->setText("Do not show again");
  else if (mode == DNSA_TODAY)
    m_CheckBox->setText("Do not show again today");
  else
    m_CheckBox->setText(QString("Do not show again for %1 hours").arg(mode));
}

U64 CMessageBox::GetStoredMessageTimeout() const
{
  const QString text = GetText();
  if (text.isEmpty())
    return 0;
  // The key is the hash of the text, so boxes with the same text share one suppression. A stored
  // value that is no number reads as 0, which Exec takes as not suppressed.
  return GetSetting(kTimeoutGroups, QString::number(StringHash(text))).toULongLong();
}

void CMessageBox::StoreMessageTimeout()
{
  const QString text = GetText();
  if (text.isEmpty() || m_Mode == DNSA_NONE)
    return;
  // A positive mode counts hours from now: DNSA_TODAY, 24, stores the present time plus 24 *
  // 3,600,000 = 86,400,000 ms. A negative mode other than the two named ones stores nothing.
  U64 value = 0;
  if (m_Mode == DNSA_FOREVER)
    value = kForever;
  else if (m_Mode == DNSA_PERMANENT)
    value = kPermanent;
  else if (m_Mode > 0)
    value = U64(QDateTime::currentMSecsSinceEpoch()) + U64(m_Mode) * kMsPerHour;
  else
    return;
  SetSetting(kTimeoutGroups, QString::number(StringHash(text)), QString::number(value));
}

void CMessageBox::ClearMessageTimeouts()
{
  for (const QString& name : GetSettingKeys(kTimeoutGroups))
    RemoveSetting(MakeSettingsKey(kTimeoutGroups, name));
}

void CMessageBox::ForgetMessageTimeout()
{
  const QString text = GetText();
  if (!text.isEmpty())
    RemoveSetting(MakeSettingsKey(kTimeoutGroups, QString::number(StringHash(text))));
}

QDialogButtonBox::StandardButton CMessageBox::Exec()
{
  const U64 stored = GetStoredMessageTimeout();
  // The markers must be tested before the clock comparison below: taken as times they are long
  // past, and the box would be shown again.
  if (stored == kForever || stored == kPermanent) {
    m_Result = 1;
    setResult(1);
    return m_Answer = QDialogButtonBox::Yes;
  }
  if (U64(QDateTime::currentMSecsSinceEpoch()) < stored) {
    m_Result = 0;
    setResult(0);
    return m_Answer = QDialogButtonBox::No;
  }
  // Cleared so that a dialog closed without a button returns NoButton and not the answer of an
  // earlier run.
  m_Answer = QDialogButtonBox::NoButton;
  exec();
  return m_Answer;
}

void CMessageBox::OnButtonClicked(QAbstractButton* button)
{
  m_Answer = m_ButtonBox->standardButton(button);
  switch (m_ButtonBox->buttonRole(button)) {
  case QDialogButtonBox::AcceptRole:
  case QDialogButtonBox::YesRole:
  case QDialogButtonBox::ApplyRole:
    m_Result = 1;
    break;
  case QDialogButtonBox::NoRole:
    m_Result = 0;
    break;
  // Cancel and RestoreDefaults end here, as their roles are reject and reset. A caller that must
  // tell them apart uses the button returned by Exec.
  default:
    m_Result = 2;
    break;
  }
  // Result 2 stores nothing, so a ticked check box has no effect when the user cancels.
  if ((m_Result == 0 || m_Result == 1) && m_CheckBox->isChecked())
    StoreMessageTimeout();
  close();
}
