/*
 * Keeps a private copy of the device's settings text and turns it into summaries, project commands
 * and project file lines, all by way of ParseSettings(). An accepted editor sets off a fixed
 * sequence: ReplaceSettingsElement() updates the copy, NoteChange() compares it with the device,
 * and the group's commands are stored and performed. The *Calls() methods build commands without
 * side effects on the stored arguments, so running and saving share them. Whether Save is enabled
 * depends on g_modified, which outlives the dialog, while the result depends on members of this
 * one instance.
 */
#include "ui/dialogs/KestrelSettingsDialog.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "core/ui/Icons.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/XmlDocument.h"
#include "core/ui/Fonts.h"
#include "core/ui/WidgetUtils.h"
#include "device/Device.h"
#include "ui/dialogs/DeviceSelectionDialog.h"
#include "ui/dialogs/HostInterfaceDialog.h"
#include "ui/dialogs/ProbeSettingsXml.h"
#include "ui/dialogs/TargetInterfaceDialog.h"
#include "ui/framework/MessageBoxes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Number of characters that ReplaceSettingsElement() takes from each end of an element to find it
// in the text.
constexpr int kMarkerLength = 14;
// Marks adaptive clocking in PROBE_SETTINGS::Speed. It cannot be mistaken for a configured speed,
// since those are multiplied by 1000 and therefore even.
constexpr U32 kAdaptiveSpeed = 65535;
// Set once an accepted editor left the settings changed; never cleared.
bool g_modified = false;

// Quotes go before the trim, so blanks inside them are dropped too: a quoted " AB " gives AB. A
// missing element gives an empty string.
QString TextField(const CXmlNode& from, const char* name)
{
  const CXmlNode node = FindSettingsElement(from, name);
  if (node.IsNull())
    return QString();
  QString text = node.GetText();
  text.remove('"');
  return text.trimmed();
}

// Fetched anew on each call, so NoteChange() compares with what the device holds at that moment,
// not with what it held when the dialog opened.
QString DeviceSettingsText()
{
  return QString::fromUtf8(CDevice::Instance()->GetSettingsText());
}

}  // namespace

// Returned by reference so that the main window can assign it. It is empty until then, and calling
// an empty std::function throws, so callers test it first.
std::function<int(U32, bool)>& CKestrelSettingsDialog::LoadCorePluginHook()
{
  static std::function<int(U32, bool)> hook;
  return hook;
}

// The copy is taken once, here; only ReplaceSettingsElement() changes it afterwards.
CKestrelSettingsDialog::CKestrelSettingsDialog(QWidget* parent) : CDialog(parent), m_Settings(DeviceSettingsText())
{
  Init();
  InitConnections();
  UpdateControls();
}

CKestrelSettingsDialog::~CKestrelSettingsDialog() = default;

// Appends a caption and a row to the dialog's layout, which must already exist. The edit and the
// button are handed back through the pointers but belong to the row, which deletes them.
QFrame* CKestrelSettingsDialog::AddRow(const char* caption, const char* captionName, const char* frameName,
                                       QLineEdit** edit, QToolButton** button, const char* editName,
                                       const char* buttonName)
{
  auto* label = new QLabel(tr(caption), this);
  label->setObjectName(captionName);
  layout()->addWidget(label);
  QFrame* row = CreateFrame(frameName, this);
  *edit = new QLineEdit(row);
  (*edit)->setObjectName(editName);
  (*edit)->setReadOnly(true);
  (*edit)->setFrame(false);
  SetBackgroundColor(*edit, QPalette::Window);
  *button = new QToolButton(row);
  (*button)->setObjectName(buttonName);
  (*button)->setText(QStringLiteral("..."));
  (*button)->setToolTip(tr("Choose via Dialog"));
  (*button)->setIcon(GetIcon(QStringLiteral("pencil.png")));
  (*button)->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->addWidget(*edit, 1);
  rowLayout->addWidget(*button);
  // The cap keeps spare height out of the rows; showEvent() also derives the dialog's width from a
  // row's height.
  row->setMaximumHeight(GetLineHeight(FONT_APP) + 8);
  layout()->addWidget(row);
  return row;
}

void CKestrelSettingsDialog::Init()
{
  setObjectName("KestrelSettingsDialog");
  setWindowTitle(tr("Kestrel Settings"));
  setWindowIcon(GetIcon(QStringLiteral("plug-connect.png")));
  resize(280, 359);
  // Has to be created before the first AddRow(), which reaches it through layout().
  auto* layout = new QVBoxLayout(this);
  m_Info = new QGroupBox(tr("Kestrel"), this);
  m_Info->setObjectName("frameKestrelInfo");
  auto* info = new QFormLayout(m_Info);
  auto infoRow = [this, info](const char* caption, const char* captionName, const char* valueName) {
    auto* text = new QLabel(tr(caption), m_Info);
    text->setObjectName(captionName);
    auto* value = new QLabel(m_Info);
    value->setObjectName(valueName);
    info->addRow(text, value);
    return value;
  };
  m_Model = infoRow("Model:", "labelModelText", "labelModel");
  m_SerialNo = infoRow("Serial-No:", "labelSerialNoText", "labelSerialNo");
  m_Version = infoRow("API Version:   ", "labelDLLVersionText", "labelDLLVersion");
  layout->addWidget(m_Info);
  m_TargetDeviceRow = AddRow("Target Device", "labelTargetDevice", "frameTargetDevice", &m_TargetDevice,
                             &m_SelectDevice, "editBoxTargetDevice", "buttonSelectDevice");
  AddRow("Target Interface", "labelTargetInterface", "frameTargetInterface", &m_TargetInterface, &m_SelectTargetIF,
         "editBoxTargetInterface", "buttonSelectTargetIF");
  AddRow("Host Interface", "labelHostInterface", "frameHostInterface", &m_HostInterface, &m_SelectHostIF,
         "editBoxHostInterface", "buttonSelectHostIF");
  m_Line = CreateFrame("line", this, QFrame::HLine, QFrame::Sunken);
  layout->addWidget(m_Line);
  layout->addStretch();
  m_Buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
  m_Buttons->setObjectName("buttonBox");
  layout->addWidget(m_Buttons);
  ApplyDialogStyle(this);
}

void CKestrelSettingsDialog::InitConnections()
{
  connect(m_SelectDevice, &QToolButton::clicked, this, &CKestrelSettingsDialog::OnButtonSelectDeviceClicked);
  connect(m_SelectHostIF, &QToolButton::clicked, this, &CKestrelSettingsDialog::OnButtonSelectHostInterfaceClicked);
  connect(m_SelectTargetIF, &QToolButton::clicked, this,
          &CKestrelSettingsDialog::OnButtonSelectTargetInterfaceClicked);
  // Save and Close are connected one by one so that each slot can set m_CloseResult. Escape
  // bypasses both and leaves it at -1.
  connect(m_Buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CKestrelSettingsDialog::OnButtonSaveClicked);
  connect(m_Buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this,
          &CKestrelSettingsDialog::OnButtonCloseClicked);
}

// While m_CloseResult is -1, neither button has closed the dialog, and an accepted editor counts
// even if it changed nothing.
int CKestrelSettingsDialog::GetResult() const
{
  if (m_CloseResult != -1)
    return m_CloseResult;
  return m_EditorAccepted ? 1 : 0;
}

bool CKestrelSettingsDialog::IsModified()
{
  return g_modified;
}

// Looks up each value from the document root, whatever group it belongs to. The fallbacks repeat
// the initial values of PROBE_SETTINGS and should stay in step with them.
PROBE_SETTINGS CKestrelSettingsDialog::ParseSettings(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  CXmlDocument doc;
  doc.Parse(bytes.constData(), bytes.size());
  const CXmlNode root = doc.GetDocumentNode();
  PROBE_SETTINGS s;
  s.ConnectMode = ReadSettingsU32(root, "ConnectMode", 1);
  s.UseSerialNo = ReadSettingsU32(root, "UseSerialNo", 0);
  s.USBSerialNo = ReadSettingsU32(root, "USBSerialNo", 0);
  s.CoreIndex = ReadSettingsU32(root, "CoreIndex", 0);
  s.Endian = ReadSettingsU32(root, "Endian", 0);
  s.TargetIF = ReadSettingsU32(root, "TargetIF", 1);
  s.DRPre = ReadSettingsU32(root, "DRPre", 0);
  s.IRPre = ReadSettingsU32(root, "IRPre", 0);
  // The text holds kHz: 4000 becomes 4000000 Hz. The product fits 32 bits up to 4294967 kHz.
  s.Speed = ReadSettingsU32(root, "Speed", 0) * 1000;
  s.MultipleTargets = ReadSettingsU32(root, "MultipleTargets", 0) != 0;
  s.UseAdaptive = ReadSettingsU32(root, "UseAdaptive", 0) != 0;
  s.UseMaxSpeed = ReadSettingsU32(root, "UseMaxSpeed", 0) != 0;
  s.HostName = TextField(root, "HostName");
  s.DeviceName = TextField(root, "DeviceName");
  // The flags override the number: adaptive gives 65535, otherwise maximum speed gives 0. With
  // both set the result is 65535, whereas TargetInterfaceTextOf() tests them in the other order.
  if (s.UseAdaptive)
    s.Speed = kAdaptiveSpeed;
  else if (s.UseMaxSpeed)
    s.Speed = 0;
  return s;
}

// Compares parsed values, so a different layout of the XML is no change. The two speed flags count
// through Speed: with UseMaxSpeed set in both texts, 1000 and 4000 compare equal.
bool CKestrelSettingsDialog::IsSettingsChanged(const QString& a, const QString& b)
{
  const PROBE_SETTINGS x = ParseSettings(a);
  const PROBE_SETTINGS y = ParseSettings(b);
  return x.DeviceName != y.DeviceName || x.USBSerialNo != y.USBSerialNo || x.ConnectMode != y.ConnectMode ||
         x.UseSerialNo != y.UseSerialNo || x.HostName != y.HostName || x.TargetIF != y.TargetIF ||
         x.Speed != y.Speed || x.MultipleTargets != y.MultipleTargets || x.Endian != y.Endian ||
         x.DRPre != y.DRPre || x.IRPre != y.IRPre;
}

void CKestrelSettingsDialog::ReplaceSettingsElement(const QString& element)
{
  if (element.size() < kMarkerLength)
    return;
  // The first start and the last end are used, so if an element occurs twice, both and everything
  // between them are replaced by one.
  const int start = m_Settings.indexOf(element.left(kMarkerLength));
  if (start < 0)
    return;
  // The end marker must lie past the start marker (an opening tag can end
  // like the closing one); a text without it stays unchanged.
  const int end = m_Settings.lastIndexOf(element.right(kMarkerLength));
  // For an opening tag <HostInterface> at 100, its own tail HostInterface> is found at 101, which
  // is below 114 and is refused. An end marker at 250 passes, and the 164 characters from 100 to
  // 263 are replaced.
  if (end < start + kMarkerLength)
    return;
  m_Settings.replace(start, end + kMarkerLength - start, element);
}

// Core 1 with big endian reads as the device name followed by ", Core #1, Big Endian"; zero values
// add nothing.
QString CKestrelSettingsDialog::TargetDeviceTextOf(const QString& settings)
{
  const PROBE_SETTINGS s = ParseSettings(settings);
  QString text = s.DeviceName;
  if (s.CoreIndex != 0)
    text += QStringLiteral(", Core #") + QString::number(s.CoreIndex);
  if (s.Endian != 0)
    text += QStringLiteral(", Big Endian");
  return text;
}

QString CKestrelSettingsDialog::TargetInterfaceTextOf(const QString& settings)
{
  const PROBE_SETTINGS s = ParseSettings(settings);
  // The summary reads the flags directly: "UseMaxSpeed" wins here.
  const QByteArray bytes = settings.toUtf8();
  CXmlDocument doc;
  doc.Parse(bytes.constData(), bytes.size());
  const CXmlNode root = doc.GetDocumentNode();
  QString text = QString::fromLatin1(TargetIFToString(int(s.TargetIF))) + QStringLiteral(": ");
  // Tests the flags rather than s.Speed, where 65535 and 0 stand for modes and not for
  // frequencies.
  if (ReadSettingsU32(root, "UseMaxSpeed", 0) != 0)
    text += QStringLiteral("auto speed");
  else if (ReadSettingsU32(root, "UseAdaptive", 0) != 0)
    text += QStringLiteral("adaptive speed");
  else
    text += QString::fromLatin1(FormatInterfaceSpeed(ReadSettingsU32(root, "Speed", 0) * 1000, true));
  if (s.MultipleTargets)
    text += QStringLiteral(", DRPre=%1, IRPRE=%2").arg(s.DRPre).arg(s.IRPre);
  return text;
}

// USB with serial number 1234 in use gives "USB: SN=1234". A mode other than 1 or 2 gives an empty
// summary.
QString CKestrelSettingsDialog::HostInterfaceTextOf(const QString& settings)
{
  const PROBE_SETTINGS s = ParseSettings(settings);
  if (s.ConnectMode == 1)
    return s.UseSerialNo != 0 ? QStringLiteral("USB: SN=") + QString::number(s.USBSerialNo) : QStringLiteral("USB");
  if (s.ConnectMode == 2)
    return QStringLiteral("TCP/IP: ") + s.HostName;
  return QString();
}

// An empty device name yields a warning instead of a kSetDevice call. Save builds these calls
// again, so the warning can come then too.
CKestrelSettingsDialog::CommandCalls CKestrelSettingsDialog::TargetDeviceCalls() const
{
  const PROBE_SETTINGS s = ParseSettings(m_Settings);
  CommandCalls calls;
  if (!s.DeviceName.isEmpty())
    calls.append({kSetDevice, {s.DeviceName}});
  else
    LogWarning(QStringLiteral("in function KestrelSettingsDialog::GetTargetDeviceSettings: invalid device name"));
  if (s.Endian != 0)
    calls.append({kTargetSetEndianess, {QString::number(s.Endian)}});
  return calls;
}

// Builds one command with two arguments in every mode. USB without a serial number passes an empty
// second argument, and an unknown mode an empty first one.
CKestrelSettingsDialog::CommandCalls CKestrelSettingsDialog::HostInterfaceCalls() const
{
  const PROBE_SETTINGS s = ParseSettings(m_Settings);
  QStringList args;
  if (s.ConnectMode == 1)
    args = QStringList{QStringLiteral("USB"), s.UseSerialNo != 0 ? QString::number(s.USBSerialNo) : QString()};
  else if (s.ConnectMode == 2)
    args = QStringList{QStringLiteral("IP"), s.HostName};
  else
    args = QStringList{QString(), s.HostName};
  return {{kSetHostInterface, args}};
}

CKestrelSettingsDialog::CommandCalls CKestrelSettingsDialog::TargetInterfaceCalls() const
{
  const PROBE_SETTINGS s = ParseSettings(m_Settings);
  CommandCalls calls;
  calls.append({kSetTargetInterface, {QString::fromLatin1(TargetIFToString(int(s.TargetIF)))}});
  // Takes the parsed speed, so adaptive arrives here as 65535 and automatic as 0.
  calls.append({kSetTIFSpeed, {QString::fromLatin1(FormatInterfaceSpeed(s.Speed, true))}});
  if (s.MultipleTargets)
    calls.append({kSetJTAGConfig, {QString::number(s.DRPre), QString::number(s.IRPre)}});
  return calls;
}

// The returned list carries only command indices, so the arguments have to be stored before
// PerformCommandList() gets it.
QList<int> CKestrelSettingsDialog::StoreCalls(const CommandCalls& calls)
{
  QList<int> commands;
  for (const auto& call : calls) {
    SetCommandArgList(call.first, call.second);
    commands.append(call.first);
  }
  return commands;
}

QList<int> CKestrelSettingsDialog::GetTargetDeviceSettings()
{
  return StoreCalls(TargetDeviceCalls());
}

QList<int> CKestrelSettingsDialog::GetHostInterfaceSettings()
{
  return StoreCalls(HostInterfaceCalls());
}

QList<int> CKestrelSettingsDialog::GetTargetInterfaceSettings()
{
  return StoreCalls(TargetInterfaceCalls());
}

QStringList CKestrelSettingsDialog::GetSettingsCommandLines()
{
  QStringList lines;
  // Uses the *Calls() methods directly, so that writing lines leaves the stored command arguments
  // alone. The lines come out in this order: device, host interface, target interface.
  for (const CommandCalls& group : {TargetDeviceCalls(), HostInterfaceCalls(), TargetInterfaceCalls()}) {
    for (const auto& call : group)
      CProject::AddSetupLine(call.first, call.second, lines);
  }
  return lines;
}

void CKestrelSettingsDialog::UpdateControls()
{
  m_TargetDevice->setText(GetTargetDeviceText());
  m_TargetInterface->setText(GetTargetInterfaceText());
  m_HostInterface->setText(GetHostInterfaceText());
  // The flag is shared by all instances, so a dialog opened after an earlier change starts with
  // Save enabled.
  m_Buttons->button(QDialogButtonBox::Save)->setEnabled(g_modified);
}

// Belongs after the splice, which supplies the new values, and before the commands run, since the
// device could then already hold them and no difference would be found.
void CKestrelSettingsDialog::NoteChange()
{
  m_EditorAccepted = true;
  if (IsSettingsChanged(m_Settings, DeviceSettingsText()))
    g_modified = true;
}

void CKestrelSettingsDialog::OnButtonSelectDeviceClicked()
{
  if (m_Locked) {
    ShowSettingLockedBox(tr("Target Device"));
    return;
  }
  // The selection works on a copy, so a cancelled one leaves m_Settings untouched.
  QString copy = m_Settings;
  const DEVICE_SELECTION selection = CDeviceSelectionDialog::SelectDevice(copy, false, m_TargetDevice->text());
  if (selection.Accepted) {
    // The core plug-in is reloaded before the device commands run, and only if a device was named
    // and a hook is set.
    if (!selection.DeviceName.isEmpty() && LoadCorePluginHook())
      LoadCorePluginHook()(selection.CoreId, true);
    ReplaceSettingsElement(copy);
    NoteChange();
    PerformCommandList(GetTargetDeviceSettings());
  }
  m_SelectDevice->setFocus();
  UpdateControls();
}

void CKestrelSettingsDialog::OnButtonSelectHostInterfaceClicked()
{
  if (m_Locked) {
    ShowSettingLockedBox(tr("Host Interface"));
    return;
  }
  // Deleted by hand below; as a child it would otherwise stay until this dialog is destroyed, one
  // more for each click.
  auto* editor = new CHostInterfaceDialog(this);
  editor->SetSettings(m_Settings);
  editor->exec();
  if (editor->GetAccepted()) {
    // Must precede the next two calls, as both read m_Settings.
    ReplaceSettingsElement(editor->GetSettings());
    NoteChange();
    PerformCommandList(GetHostInterfaceSettings());
  }
  delete editor;
  m_SelectHostIF->setFocus();
  UpdateControls();
}

void CKestrelSettingsDialog::OnButtonSelectTargetInterfaceClicked()
{
  auto* editor = new CTargetInterfaceDialog(this);
  // Unlike the other two, this editor also opens while connected and is told so. The state is read
  // at the click, whereas m_Locked dates from the last show.
  editor->SetLocked(CDevice::Instance()->Connected.load());
  editor->SetSettings(m_Settings);
  editor->exec();
  if (editor->GetAccepted()) {
    ReplaceSettingsElement(editor->GetSettings());
    NoteChange();
    PerformCommandList(GetTargetInterfaceSettings());
  }
  delete editor;
  m_SelectTargetIF->setFocus();
  UpdateControls();
}

void CKestrelSettingsDialog::OnButtonSaveClicked()
{
  // A failed write is reported by the project itself; the dialog closes all the same.
  CProject::Instance()->WriteKestrelSettings(GetSettingsCommandLines());
  m_CloseResult = 1;
  done(1);
}

// Accepted edits have already run as commands, so Close omits only the write to the project file.
void CKestrelSettingsDialog::OnButtonCloseClicked()
{
  m_CloseResult = 1;
  done(1);
}

void CKestrelSettingsDialog::showEvent(QShowEvent* event)
{
  CDevice* device = CDevice::Instance();
  // Fixed for as long as the dialog is shown; the device and host interface handlers refuse to
  // open their editors while it is set.
  m_Locked = device->Connected.load();
  UpdateControls();
  m_Line->hide();
  m_Info->setVisible(m_Locked);
  const PROBE_LIB_INFO info = device->GetProbeLibInfo();
  m_Model->setText(QString::fromUtf8(info.Firmware));
  m_SerialNo->setText(QString::number(info.SerialNo));
  m_Version->setText(QString::fromLatin1(device->GetKestrelLibVersionStr()));
  // Laid out directly rather than by processing events, which could end
  // the dialog before its loop runs.
  adjustSize();
  layout()->activate();
  // Shrinks to the layout's minimum. The second activate() then settles the row height that the
  // width is computed from: 24 pixels give 14 * 24 = 336.
  resize(0, 0);
  layout()->activate();
  resize(14 * m_TargetDeviceRow->height(), height());
  // Placed last, when the size is final, because the helper is given the dialog.
  move(GetDialogShowPos(this));
  m_Buttons->button(QDialogButtonBox::Close)->setFocus();
  CDialog::showEvent(event);
}
