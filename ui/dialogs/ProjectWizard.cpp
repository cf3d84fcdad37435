/*
 * Leads the user through three stacked pages and turns the answers into the command lines of a new
 * project. The constructor builds the widgets, connects them and only then loads the remembered
 * entries, so the change handlers see the loaded values too. Next moves on page by page and on the
 * last page starts an asynchronous device query. The answer, good or bad, arrives through the
 * device listener methods and ends in finish, which emits the lines and hides the dialog. The
 * entries are written back in the destructor.
 */
#include "ui/dialogs/ProjectWizard.h"

#include "commands/ActionLinking.h"
#include "commands/Project.h"
#include "core/AppInfo.h"
#include "core/EnumTable.h"
#include "core/FileTypes.h"
#include "core/PathUtils.h"
#include "core/SettingsStore.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "ui/dialogs/DeviceSelectionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Added to the device name for display only: GetDeviceName cuts it off again, so it must keep its
// opening parenthesis.
const char kBigEndianMark[] = " (Big Endian)";
// A private address: the user's probe is rarely at it, but it shows the form.
const char kDefaultIpAddress[] = "192.168.0.1";
const char* const kSpeeds[] = {"1 kHz", "2 kHz",  "5 kHz",  "10 kHz", "20 kHz", "50 kHz", "100 kHz",
                               "200 kHz", "500 kHz", "1 MHz", "2 MHz",  "3 MHz",  "4 MHz",  "5 MHz",
                               "8 MHz", "10 MHz", "12 MHz", "15 MHz", "20 MHz", "25 MHz", "50 MHz"};

QStringList Groups()
{
  return {QStringLiteral("AppData"), QStringLiteral("ProjectWizard")};
}

QToolButton* SelectButton(QWidget* parent, const char* name)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(QStringLiteral("..."));
  button->setIcon(GetIcon(QStringLiteral("pencil.png")));
  button->setToolTip(QObject::tr("Choose via Dialog"));
  return button;
}

// Matches the whole text, with case. findText gives -1 for a text that is not in the list, and
// index -1 leaves the box without a current item instead of on its old one.
void SelectText(QComboBox* box, const QString& text)
{
  box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

int Command(const char* name)
{
  return FindCommandByName(QLatin1String(name));
}

}  // namespace

// One set for the whole program, created on the first call. A hook may be empty, and calling an
// empty std::function throws, so the methods here test each one first.
CProjectWizard::Hooks& CProjectWizard::GetHooks()
{
  static Hooks hooks;
  return hooks;
}

// The host interface handler must be connected before LoadEntries, so that a remembered IP choice
// also changes the option's label. Page 0 became current while BuildForm filled the stack, before
// currentChanged was connected, so its title and buttons are set by the direct call at the end.
CProjectWizard::CProjectWizard(QWidget* parent) : CDialog(parent)
{
  BuildForm();
  ApplyDialogStyle(this);
  LinkWindowActions(this);
  setWindowTitle(tr("New Project Wizard"));
  setWindowIcon(GetIcon(QStringLiteral("wand.png")));
  resize(382, 274);
  connect(m_device, &QLineEdit::textChanged, this, &CProjectWizard::ValidatePageTargetSettings);
  connect(m_hostIF, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CProjectWizard::OnComboBoxHostInterfaceItemChanged);
  connect(m_pages, &QStackedWidget::currentChanged, this, &CProjectWizard::OnCurrentPageChanged);
  LoadEntries();
  OnCurrentPageChanged(0);
}

// Runs while the line edits and boxes still exist, since QWidget deletes its children later, in
// its own destructor. The entries are thus kept after Cancel as well as after Finish.
CProjectWizard::~CProjectWizard()
{
  SaveEntries();
}

// The order in which the pages are added is their index: OnCurrentPageChanged expects the target
// at 0, the connection at 1 and the data file at 2.
void CProjectWizard::BuildForm()
{
  setObjectName("ProjectWizard");
  auto* layout = new QVBoxLayout(this);
  auto* titleFrame = new QFrame(this);
  titleFrame->setObjectName("frameTitle");
  auto* titleLayout = new QVBoxLayout(titleFrame);
  m_title = new QLabel(titleFrame);
  m_title->setObjectName("labelTitle");
  QFont bold = m_title->font();
  bold.setBold(true);
  m_title->setFont(bold);
  m_subTitle = new QLabel(titleFrame);
  m_subTitle->setObjectName("labelSubTitle");
  titleLayout->addWidget(m_title);
  titleLayout->addWidget(m_subTitle);
  layout->addWidget(titleFrame);

  m_pages = new QStackedWidget(this);
  m_pages->setObjectName("stackedWidget");
  const int editHeight = fontMetrics().height() + 8;

  auto* target = new QWidget(m_pages);
  target->setObjectName("pageTargetSettings");
  auto* targetForm = new QFormLayout(target);
  auto* deviceRow = new QHBoxLayout;
  m_device = new QLineEdit(target);
  m_device->setObjectName("editBoxTargetDevice");
  m_device->setReadOnly(true);
  m_device->setBackgroundRole(QPalette::Window);
  m_device->setMaximumHeight(editHeight);
  QToolButton* selectDevice = SelectButton(target, "buttonSelectDevice");
  deviceRow->addWidget(m_device);
  deviceRow->addWidget(selectDevice);
  targetForm->addRow(tr("Device"), deviceRow);
  auto* periphRow = new QHBoxLayout;
  m_peripherals = new QLineEdit(target);
  m_peripherals->setObjectName("editBoxTargetPeripherals");
  m_peripherals->setMaximumHeight(editHeight);
  QToolButton* selectPeripherals = SelectButton(target, "buttonSelectPeripherals");
  periphRow->addWidget(m_peripherals);
  periphRow->addWidget(selectPeripherals);
  targetForm->addRow(tr("Peripherals (optional)"), periphRow);
  m_pages->addWidget(target);

  auto* connection = new QWidget(m_pages);
  connection->setObjectName("pageConnectionSettings");
  auto* connectionForm = new QFormLayout(connection);
  m_targetIF = new QComboBox(connection);
  m_targetIF->setObjectName("comboBoxTargetInterface");
  m_targetIF->addItems({"JTAG", "cJTAG", "SWD"});
  connectionForm->addRow(tr("Target Interface"), m_targetIF);
  m_speed = new QComboBox(connection);
  m_speed->setObjectName("comboBoxTIFSpeed");
  m_speed->setEditable(true);
  for (const char* speed : kSpeeds)
    m_speed->addItem(QLatin1String(speed));
  connectionForm->addRow(tr("Target Interface Speed"), m_speed);
  m_hostIF = new QComboBox(connection);
  m_hostIF->setObjectName("comboBoxHostInterface");
  m_hostIF->addItems({"USB", "IP"});
  connectionForm->addRow(tr("Host Interface"), m_hostIF);
  m_hostOptionLabel = new QLabel(tr("Serial No (optional)"), connection);
  m_hostOptionLabel->setObjectName("labelHostOption");
  m_hostOption = new QLineEdit(connection);
  m_hostOption->setObjectName("editBoxHostOption");
  m_hostOption->setMaximumHeight(editHeight);
  connectionForm->addRow(m_hostOptionLabel, m_hostOption);
  m_pages->addWidget(connection);

  auto* data = new QWidget(m_pages);
  data->setObjectName("pageDataFile");
  auto* dataLayout = new QVBoxLayout(data);
  auto* dataLabel = new QLabel(tr("ELF, Motorola S-record, Intel Hex, or Binary file (optional)"), data);
  dataLabel->setObjectName("labelDataFile");
  auto* dataRow = new QHBoxLayout;
  m_dataFile = new QLineEdit(data);
  m_dataFile->setObjectName("editBoxDataFile");
  m_dataFile->setMaximumHeight(editHeight);
  QToolButton* selectData = SelectButton(data, "buttonSelectDataFile");
  dataRow->addWidget(m_dataFile);
  dataRow->addWidget(selectData);
  dataLayout->addWidget(dataLabel);
  dataLayout->addLayout(dataRow);
  dataLayout->addStretch();
  m_pages->addWidget(data);
  layout->addWidget(m_pages);

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttonBox");
  // With ActionRole the button box emits neither accepted nor rejected for Back and Next; their
  // own slots do the paging.
  m_back = buttons->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
  m_next = buttons->addButton(tr("&Next >"), QDialogButtonBox::ActionRole);
  m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
  m_back->setObjectName("buttonBack");
  m_next->setObjectName("buttonNext");
  m_next->setDefault(true);
  m_next->setFocus();
  layout->addWidget(buttons);

  connect(selectDevice, &QToolButton::released, this, &CProjectWizard::OnButtonSelectDevicePressed);
  connect(selectPeripherals, &QToolButton::released, this, &CProjectWizard::OnButtonSelectPeripheralsPressed);
  connect(selectData, &QToolButton::released, this, &CProjectWizard::OnButtonSelectDataFilePressed);
  connect(m_back, &QPushButton::released, this, &CProjectWizard::OnButtonBackPressed);
  connect(m_next, &QPushButton::released, this, &CProjectWizard::OnButtonNextPressed);
  connect(m_cancel, &QPushButton::released, this, &CProjectWizard::OnButtonCancelPressed);
}

// Cuts at the last opening parenthesis: "ABC (Big Endian)" has it at index 4, left(4) gives "ABC "
// and trimming gives "ABC". A text without one comes back unchanged.
QString CProjectWizard::GetDeviceName() const
{
  const QString text = m_device->text();
  const int paren = text.lastIndexOf('(');
  return paren < 0 ? text : text.left(paren).trimmed();
}

void CProjectWizard::LoadEntries()
{
  const QStringList groups = Groups();
  m_device->setText(GetSetting(groups, "Device", QString()).toString());
  m_peripherals->setText(GetSetting(groups, "PeripheralFile", QString()).toString());
  SelectText(m_targetIF, GetSetting(groups, "TargetInterface", "JTAG").toString());
  SelectText(m_speed, GetSetting(groups, "TifSpeed", "1 MHz").toString());
  // Has to come before the host option: a change to IP makes OnComboBoxHostInterfaceItemChanged
  // put the default address into the option, and the next line then replaces it with the
  // remembered text.
  SelectText(m_hostIF, GetSetting(groups, "HostInterface", "USB").toString());
  m_hostOption->setText(GetSetting(groups, "HostOption", QString()).toString());
  m_dataFile->setText(GetSetting(groups, "DataFile", QString()).toString());
}

void CProjectWizard::SaveEntries()
{
  const QStringList groups = Groups();
  SetSetting(groups, "Device", GetDeviceName());
  SetSetting(groups, "PeripheralFile", m_peripherals->text());
  SetSetting(groups, "TargetInterface", m_targetIF->currentText());
  SetSetting(groups, "TifSpeed", m_speed->currentText());
  SetSetting(groups, "HostInterface", m_hostIF->currentText());
  SetSetting(groups, "HostOption", m_hostOption->text());
  SetSetting(groups, "DataFile", NormalizeSlashes(m_dataFile->text()));
}

void CProjectWizard::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  CenterOnParent(this);
  ValidatePageTargetSettings();
}

void CProjectWizard::ValidatePageTargetSettings()
{
  // An empty device is the one entry that blocks the way forward; the later pages accept empty
  // fields.
  m_next->setEnabled(!m_device->text().isEmpty());
}

void CProjectWizard::OnCurrentPageChanged(int page)
{
  static const char* const titles[][2] = {{"Target Device", "Choose a Target Device"},
                                          {"Connection Settings", "Choose a Target and Host Interface"},
                                          {"Program File", "Choose the Program to be debugged"}};
  // The table has three rows, so an index outside 0 to 2, such as the -1 of an empty stack, must
  // not reach it.
  if (page < 0 || page > 2)
    return;
  m_title->setText(tr(titles[page][0]));
  m_subTitle->setText(tr(titles[page][1]));
  if (page == 0)
    ValidatePageTargetSettings();
  else
    m_next->setEnabled(true);
  // With three pages the count minus one is 2, so only the last page shows Finish. It is the same
  // button, and OnButtonNextPressed makes the same test.
  m_next->setText(page == m_pages->count() - 1 ? tr("&Finish") : tr("&Next >"));
  m_back->setEnabled(page >= 1);
}

void CProjectWizard::OnButtonNextPressed()
{
  if (m_pages->currentIndex() < m_pages->count() - 1)
    m_pages->setCurrentIndex(m_pages->currentIndex() + 1);
  else
    OnButtonFinishPressed();
}

void CProjectWizard::OnButtonBackPressed()
{
  if (m_pages->currentIndex() >= 1)
    m_pages->setCurrentIndex(m_pages->currentIndex() - 1);
}

// Only starts the query. Nothing here closes the dialog: that is left to finish, which
// OnDeviceGetDeviceInfoDone or OnDeviceGetDeviceInfoFailed calls when the answer comes.
void CProjectWizard::OnButtonFinishPressed()
{
  m_finishing = true;
  CDevice::Instance()->GetDeviceInfoAsync(GetDeviceName().toUtf8().constData());
}

void CProjectWizard::OnButtonCancelPressed()
{
  m_Result = 0;
  setResult(QDialog::Rejected);
  hide();
}

void CProjectWizard::OnButtonSelectDevicePressed()
{
  QString settings;
  const DEVICE_SELECTION selection = CDeviceSelectionDialog::SelectDevice(settings, false, GetDeviceName());
  if (!selection.Accepted)
    return;
  const QString name = selection.DeviceName;
  const bool bigEndian = selection.BigEndian;
  // Core 0 stands for a core that could not be found out; the hooks below are then still called,
  // with 0.
  U64 core = 0;
  if (CDevice::Instance()->GetDeviceInfo(name.toUtf8().constData(), &core) < 0)
    core = 0;
  if (GetHooks().loadCorePlugin)
    GetHooks().loadCorePlugin(U32(core));
  // An empty name gets no mark: the field would otherwise hold text, and Next would be enabled
  // without a device.
  m_device->setText(!name.isEmpty() && bigEndian ? name + QLatin1String(kBigEndianMark) : name);
  // Choosing a device replaces the peripheral file, even one picked by hand, and empties the field
  // when no hook is set.
  m_peripherals->setText(GetHooks().periphSvdFileForCore ? GetHooks().periphSvdFileForCore(U32(core)) : QString());
}

void CProjectWizard::OnButtonSelectPeripheralsPressed()
{
  const QString start = GetDefaultDir(m_peripherals->text().isEmpty() ? QStringLiteral("*.svd") : m_peripherals->text());
  const QString path =
      GetOpenFileName(nullptr, this, tr("Open File"), start, QStringLiteral("Svd Files (*.svd *.xml)"));
  if (!path.isEmpty())
    m_peripherals->setText(path);
}

void CProjectWizard::OnButtonSelectDataFilePressed()
{
  const QString start = GetDefaultDir(m_dataFile->text().isEmpty() ? QStringLiteral("*.elf") : m_dataFile->text());
  const QString path = GetOpenFileName(nullptr, this, tr("Open File"), start, GetProgramFileFilter());
  if (!path.isEmpty())
    m_dataFile->setText(path);
}

void CProjectWizard::OnComboBoxHostInterfaceItemChanged()
{
  // Each change between the two interfaces overwrites the option, because a serial number is no
  // use as an address, nor the reverse. A value other than 1 or 2 leaves both label and text
  // alone.
  const int value = ParseEnumValue(m_hostIF->currentText());
  if (value == 2) {
    m_hostOptionLabel->setText(tr("IP Address"));
    m_hostOption->setText(QLatin1String(kDefaultIpAddress));
  } else if (value == 1) {
    m_hostOptionLabel->setText(tr("Serial No"));
    m_hostOption->clear();
  }
}

// Every answer reaches the wizard, not only its own request's.
void CProjectWizard::OnDeviceGetDeviceInfoDone(const char* name, U32 core)
{
  // Must come before finish, which reads the core plugin path from the project for its first
  // command line.
  if (!CorePluginActive && GetHooks().loadCorePlugin)
    GetHooks().loadCorePlugin(core);
  finish(name, core);
}

void CProjectWizard::OnDeviceGetDeviceInfoFailed(const char* name)
{
  // A failed query still leads to a project: the name is used as given, and 0 stands for the core.
  finish(name, 0);
}

// Turns the fields into command lines, with the device name taken from the answer and not from the
// line edit. The calls run in the order core plugin, device, host interface, target interface,
// speed, register files and, last, the program file.
void CProjectWizard::finish(const char* name, U32 core)
{
  QStringList lines;
  const QString corePlugin = CProject::Instance()->GetCorePluginPath();
  if (!corePlugin.isEmpty())
    CProject::AddCommandLine(Command("Project.SetCorePlugin"), corePlugin, QString(), lines);
  CProject::AddCommandLine(Command("Project.SetDevice"), QString::fromUtf8(name), QString(), lines);
  // The option is handed over as "" at least, never as a null text, which keeps it distinct from
  // the null QString() that the other calls pass in its place.
  CProject::AddCommandLine(Command("Project.SetHostIF"), m_hostIF->currentText(),
                           m_hostOption->text().isNull() ? QStringLiteral("") : m_hostOption->text(), lines);
  CProject::AddCommandLine(Command("Project.SetTargetIF"), m_targetIF->currentText(), QString(), lines);
  CProject::AddCommandLine(Command("Project.SetTIFSpeed"), m_speed->currentText(), QString(), lines);
  const QString cpuSvd = GetHooks().cpuSvdFileForCore ? GetHooks().cpuSvdFileForCore(core) : QString();
  CProject::AddCommandLine(Command("Project.AddSvdFile"), cpuSvd, QString(), lines);
  CProject::AddCommandLine(Command("Project.AddSvdFile"), NormalizeSlashes(m_peripherals->text()), QString(), lines);
  CProject::AddCommandLine(Command("File.Open"), NormalizeSlashes(m_dataFile->text()), QString(), lines);
  m_finishing = false;
  // Directly connected receivers run inside this emit, while m_Result is not yet 1 and the dialog
  // has not been hidden. They get the list by reference.
  emit Finished(lines);
  m_Result = 1;
  setResult(QDialog::Accepted);
  hide();
}
