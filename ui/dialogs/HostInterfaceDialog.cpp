/*
 * Moves the host interface values between a settings text and a small form. SetSettings() parses
 * the text into the widgets, and GetSettings() prints a new element from whatever the widgets then
 * hold, so the widgets themselves store the values. Every change made in them runs
 * UpdateControls(), which shows the fields of the chosen route and enables OK only for input that
 * IsInputValid() accepts. The opener calls SetSettings() before exec() and afterwards takes
 * GetSettings() only if GetAccepted() is nonzero.
 */
#include "ui/dialogs/HostInterfaceDialog.h"

#include "core/ui/Icons.h"
#include "core/XmlDocument.h"
#include "core/ui/WidgetUtils.h"
#include "ui/dialogs/ProbeSettingsXml.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// GetSettings() writes these two ConnectMode values as the literals 1 and 2, so a change here has
// to be made there as well.
constexpr U32 kConnectUSB = 1;
constexpr U32 kConnectIP = 2;

// An unsigned decimal number that fits 32 bits.
bool ParseSerialNo(const QString& text, U32* value)
{
  bool ok = false;
  const qulonglong number = text.toULongLong(&ok, 10);
  // 4294967295 passes and 4294967296 does not. The sign test is needed because toULongLong() takes
  // a leading plus. On failure *value stays as it was, so callers set it beforehand.
  if (!ok || number > 0xFFFFFFFFull || text.startsWith('+') || text.startsWith('-'))
    return false;
  *value = U32(number);
  return true;
}

}  // namespace

CHostInterfaceDialog::CHostInterfaceDialog(QWidget* parent) : QDialog(parent)
{
  // Init() comes first because the other two use the widgets it creates.
  Init();
  InitConnections();
  UpdateControls();
}

void CHostInterfaceDialog::Init()
{
  setObjectName("HostInterfaceDialog");
  setWindowTitle(tr("Host Interface Settings"));
  setWindowIcon(GetIcon(QStringLiteral("plug-connect.png")));
  resize(329, 144);
  auto* group = new QGroupBox(tr("Host Interface"), this);
  group->setObjectName("groupBoxHostInterface");
  m_USBRow = CreateFrame("frameUSB", group);
  m_USB = new QRadioButton(tr("USB  "), m_USBRow);
  m_USB->setObjectName("radioButtonUSB");
  m_USB->setChecked(true);
  m_UseSerialNo = new QCheckBox(tr("Serial No."), m_USBRow);
  m_UseSerialNo->setObjectName("checkBoxUseSerialNo");
  m_SerialNo = new QLineEdit(m_USBRow);
  m_SerialNo->setObjectName("lineEditSerialNo");
  auto* usbLayout = new QHBoxLayout(m_USBRow);
  usbLayout->setContentsMargins(0, 0, 0, 0);
  usbLayout->addWidget(m_USB);
  usbLayout->addWidget(m_UseSerialNo);
  usbLayout->addWidget(m_SerialNo);
  usbLayout->addStretch();
  m_IPRow = CreateFrame("frameIP", group);
  m_IP = new QRadioButton(tr("TCP/IP  "), m_IPRow);
  m_IP->setObjectName("radioButtonIP");
  m_HostNameLabel = new QLabel(tr("IP Address: "), m_IPRow);
  m_HostNameLabel->setObjectName("labelHostName");
  m_HostName = new QLineEdit(m_IPRow);
  m_HostName->setObjectName("lineEditHostName");
  auto* ipLayout = new QHBoxLayout(m_IPRow);
  ipLayout->setContentsMargins(0, 0, 0, 0);
  ipLayout->addWidget(m_IP);
  ipLayout->addWidget(m_HostNameLabel);
  ipLayout->addWidget(m_HostName);
  ipLayout->addStretch();
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_USBRow);
  groupLayout->addWidget(m_IPRow);
  m_Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_Buttons->setObjectName("buttonBox");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(m_Buttons);
  ApplyDialogStyle(this);

  // The text only sizes the fields: no input mask.
  const int width = QFontMetrics(m_HostName->font()).horizontalAdvance(QStringLiteral("999.999.999.999"));
  m_HostName->setMinimumWidth(width + 20);
  m_SerialNo->setMinimumWidth(width);
  adjustSize();
  // Read before UpdateControls() first hides the address fields, so the USB row keeps the dialog
  // from narrowing when they disappear.
  m_USBRow->setMinimumWidth(m_IPRow->width() + 20);
  // The radio buttons have different parent frames, so Qt would not make them exclusive by itself;
  // the group does.
  m_Group = new QButtonGroup(this);
  m_Group->addButton(m_USB);
  m_Group->addButton(m_IP);
}

void CHostInterfaceDialog::InitConnections()
{
  connect(m_SerialNo, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxSerialNoEdited);
  connect(m_HostName, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxHostNameEdited);
  connect(m_UseSerialNo, &QCheckBox::stateChanged, this, &CHostInterfaceDialog::OnCheckboxUseSerialNoClicked);
  // clicked() comes from the user only, not from setChecked(), which is why SetSettings() ends
  // with its own UpdateControls().
  connect(m_USB, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  connect(m_IP, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  connect(m_Buttons, &QDialogButtonBox::accepted, this, &CHostInterfaceDialog::OnAcceptButtonClicked);
  connect(m_Buttons, &QDialogButtonBox::rejected, this, &CHostInterfaceDialog::OnRejectButtonClicked);
}

// Fills only the fields of the stored mode. A mode other than 1 or 2 selects USB but leaves the
// check box and the serial number as they are.
void CHostInterfaceDialog::SetSettings(const QString& settings)
{
  const QByteArray text = settings.toUtf8();
  CXmlDocument doc;
  doc.Parse(text.constData(), text.size());
  const CXmlNode group = FindSettingsElement(doc.GetDocumentNode(), "HostInterface");
  const U32 mode = ReadSettingsU32(group, "ConnectMode", kConnectUSB);
  const U32 serialNo = ReadSettingsU32(group, "USBSerialNo", 0);
  const CXmlNode hostName = FindSettingsElement(group, "HostName");
  const U32 useSerialNo = ReadSettingsU32(group, "UseSerialNo", 0);
  if (mode != kConnectIP) {
    m_USB->setChecked(true);
    if (mode == kConnectUSB) {
      m_UseSerialNo->setChecked(useSerialNo != 0);
      m_SerialNo->setText(QString::number(serialNo));
    }
  } else {
    m_IP->setChecked(true);
    m_HostName->setText(hostName.IsNull() ? QString() : hostName.GetText());
  }
  UpdateControls();
}

// Prints all four values whichever route is chosen. A serial number that does not parse, such as
// an empty field, is written as 0.
QString CHostInterfaceDialog::GetSettings() const
{
  U32 serialNo = 0;
  if (!ParseSerialNo(m_SerialNo->text(), &serialNo))
    serialNo = 0;
  return PrintSettingsElement("HostInterface", {
                                                 {"ConnectMode", SettingsHexText(m_IP->isChecked() ? 2 : 1)},
                                                 {"USBSerialNo", SettingsHexText(serialNo)},
                                                 {"HostName", m_HostName->text()},
                                                 {"UseSerialNo", SettingsHexText(m_UseSerialNo->isChecked())},
                                               });
}

// TCP/IP needs a host name that is not empty, with no check of its form. For USB the serial number
// counts only while its check box is set.
bool CHostInterfaceDialog::IsInputValid() const
{
  if (m_IP->isChecked())
    return !m_HostName->text().isEmpty();
  U32 serialNo = 0;
  return !m_UseSerialNo->isChecked() || ParseSerialNo(m_SerialNo->text(), &serialNo);
}

QString CHostInterfaceDialog::GetHostName() const
{
  return m_HostName->text();
}

void CHostInterfaceDialog::UpdateControls()
{
  const bool usb = m_USB->isChecked();
  m_SerialNo->setVisible(usb && m_UseSerialNo->isChecked());
  m_UseSerialNo->setVisible(usb);
  m_HostNameLabel->setVisible(!usb);
  m_HostName->setVisible(!usb);
  m_Buttons->button(QDialogButtonBox::Ok)->setEnabled(IsInputValid());
}

void CHostInterfaceDialog::OnTextBoxSerialNoEdited()
{
  UpdateControls();
}

void CHostInterfaceDialog::OnTextBoxHostNameEdited()
{
  UpdateControls();
}

void CHostInterfaceDialog::OnCheckboxUseSerialNoClicked()
{
  UpdateControls();
}

void CHostInterfaceDialog::OnRadioButtonHostIFClicked()
{
  UpdateControls();
}

void CHostInterfaceDialog::OnAcceptButtonClicked()
{
  // The opener reads this flag after exec(). Escape calls reject() without passing through the
  // slots here and so relies on the initial 0.
  m_Accepted = 1;
  accept();
}

void CHostInterfaceDialog::OnRejectButtonClicked()
{
  m_Accepted = 0;
  reject();
}

void CHostInterfaceDialog::AdjustSize()
{
  if (!parentWidget()) {
    resize(0, 0);
    return;
  }
  // Height 0 is raised to the layout's minimum, so the next line adds its 2 pixels to the smallest
  // height that fits.
  resize(parentWidget()->width(), 0);
  resize(width(), height() + 2);
}

QPoint CHostInterfaceDialog::GetShowPos() const
{
  return GetDialogShowPos(this) - QPoint(3, 0);
}

void CHostInterfaceDialog::showEvent(QShowEvent* event)
{
  // Sized before it is placed, because GetShowPos() hands the dialog itself to the position
  // helper.
  AdjustSize();
  move(GetShowPos());
  QDialog::showEvent(event);
}
