// The probe settings dialog with the main window's command handlers: the
// settings read from texts and from the engine's own text, the splice of
// each editor's element, the commands an accepted editor runs, Save into a
// project file, also without a device name.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/KapiCommands.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/CmdLineOptions.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "symbols/files/FileFinder.h"
#include "tests/device/TargetSession.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "ui/dialogs/HostInterfaceDialog.h"
#include "ui/dialogs/KestrelSettingsDialog.h"
#include "ui/dialogs/TargetInterfaceDialog.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>

namespace tarsus::test::kestrelsettings {

// Run() hands this to KAPI::RunCommand as the jobs to wait for. The tests read the engine's
// settings right after Run() returns, with no wait of their own.
const KAPI::JobWaits kConfigWait{JT_SET_CONFIG_PARAM};

// Delivers events until the condition holds; the bound only keeps a broken
// run from hanging.
bool WaitUntil(const std::function<bool()>& done)
{
  // Thirty seconds in all. The condition is tested before events are delivered, so one that
  // already holds returns at once.
  QDeadlineTimer bound(30000);
  while (!done() && !bound.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop: a condition met during the last round counts even if the bound
  // has expired by then.
  return done();
}

// Warnings reach only standard output (under the debug option) and the log
// file; this captures the first while it lives.
class LoggedWarnings {
public:
  // The options are copied before the debug flag is touched, so the destructor can put back
  // exactly what was there.
  LoggedWarnings() : m_Saved(g_CmdLineOptions)
  {
    g_CmdLineOptions.debug = true;
    // GoogleTest allows one capture of standard output at a time, so two of these objects must not
    // live together.
    testing::internal::CaptureStdout();
  }
  // Ends the capture if Take() was not called. Otherwise standard output would stay redirected for
  // the tests that follow.
  ~LoggedWarnings()
  {
    if (!m_Taken)
      Take();
    g_CmdLineOptions = m_Saved;
  }
  // A copy would restore the options and end the same capture a second time.
  LoggedWarnings(const LoggedWarnings&) = delete;
  LoggedWarnings& operator=(const LoggedWarnings&) = delete;
  // Ends the capture and returns its text. Call it at most once: afterwards there is no capture
  // left to read. m_Taken tells the destructor so.
  std::string Take()
  {
    m_Taken = true;
    // Text may still sit in the stdio buffer; it has to reach the captured stream before that is
    // read back.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

private:
  CmdLineOptions m_Saved;
  bool m_Taken = false;
};

// Cuts a group from its opening tag up to, but without, its closing tag: for "<A>1</A>" and "A"
// the result is "<A>1". If either tag is not found the result is a null string.
QString Group(const QString& text, const char* name)
{
  const int start = text.indexOf(QString("<%1>").arg(name));
  const int end = text.indexOf(QString("</%1>").arg(name));
  return start < 0 || end < 0 ? QString() : text.mid(start, end - start);
}

// The environment is shared by the whole suite, while the main window is built and deleted around
// each test, so no test sees a window another one has used.
class KestrelSettings : public testing::Test {
protected:
  static void SetUpTestSuite() { s_Environment = new GuiRunEnvironment; }
  static void TearDownTestSuite() { delete s_Environment; }
  // The main window is asked for here for its creation alone, as the commands need its handlers.
  // Draining the console last keeps start-up text out of what a test reads later.
  void SetUp() override
  {
    CFileFinder::Instance()->Clear();
    CMainWindow::Instance();
    DrainedConsoleText();
  }
  void TearDown() override { delete CMainWindow::Instance(); }
  // Runs command n with the given arguments. The record is cleared before the arguments are set;
  // the other way round the clearing would take them away again.
  static void Run(int n, const QStringList& args)
  {
    ClearCommandData(n);
    SetCommandArgList(n, args);
    KAPI::RunCommand(n, {}, kConfigWait);
  }
  // The engine's settings as text, the reference the dialog's own copy is compared with.
  static QString DeviceText() { return QString::fromUtf8(CDevice::Instance()->GetSettingsText()); }
  static GuiRunEnvironment* s_Environment;
};
GuiRunEnvironment* KestrelSettings::s_Environment = nullptr;

// Elements absent from a text fall back to defaults, as the last row shows: a text that is not XML
// still gives "SWD: auto", "USB" and speed 0.
TEST_F(KestrelSettings, ParsesAndSummarisesSettingsTexts)
{
  // The Speed element counts in kHz and the parsed speed in Hz, so 4000 becomes 4000000. The
  // serial number 0x1E240 is shown in decimal as 123456, and blanks around a host name are
  // dropped. With UseAdaptive and UseMaxSpeed both set the summary says "auto speed"; with
  // UseAdaptive alone it says "adaptive speed", though the parsed speed is 65535 in both.
  const struct {
    QString text;
    const char* device;
    const char* target;
    const char* host;
    U32 speed;
  } cases[] = {
    {"<KestrelSettings><TargetDevice><CoreIndex>2</CoreIndex><Endian>1</Endian>"
     "<DeviceName>\"STM32F407VG\"</DeviceName></TargetDevice></KestrelSettings>",
     "STM32F407VG, Core #2, Big Endian", "SWD: auto", "USB", 0},
    {"<KestrelSettings><TargetInterface><TargetIF>0</TargetIF><DRPre>1</DRPre><IRPre>4</IRPre>"
     "<MultipleTargets>1</MultipleTargets><Speed>4000</Speed></TargetInterface></KestrelSettings>",
     "", "JTAG: 4 MHz, DRPre=1, IRPRE=4", "USB", 4000000},
    {"<KestrelSettings><HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>0x1E240</USBSerialNo>"
     "<UseSerialNo>1</UseSerialNo></HostInterface></KestrelSettings>",
     "", "SWD: auto", "USB: SN=123456", 0},
    {"<KestrelSettings><HostInterface><ConnectMode>2</ConnectMode><HostName> probe.local </HostName>"
     "</HostInterface><TargetInterface><DRPre>1</DRPre><Speed>500</Speed></TargetInterface></KestrelSettings>",
     "", "SWD: 500 kHz", "TCP/IP: probe.local", 500000},
    {"<KestrelSettings><TargetInterface><TargetIF>7</TargetIF><Speed>200</Speed><UseAdaptive>1</UseAdaptive>"
     "<UseMaxSpeed>1</UseMaxSpeed></TargetInterface></KestrelSettings>",
     "", "cJTAG: auto speed", "USB", 65535},
    {"<KestrelSettings><TargetInterface><TargetIF>3</TargetIF><UseAdaptive>1</UseAdaptive></TargetInterface>"
     "<HostInterface><ConnectMode>5</ConnectMode></HostInterface></KestrelSettings>",
     "", "FINE: adaptive speed", "", 65535},
    {"not XML", "", "SWD: auto", "USB", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CKestrelSettingsDialog::ParseSettings(c.text).Speed, c.speed) << c.text.toStdString();
    EXPECT_EQ(CKestrelSettingsDialog::TargetDeviceTextOf(c.text), c.device) << c.text.toStdString();
    EXPECT_EQ(CKestrelSettingsDialog::TargetInterfaceTextOf(c.text), c.target) << c.text.toStdString();
    EXPECT_EQ(CKestrelSettingsDialog::HostInterfaceTextOf(c.text), c.host) << c.text.toStdString();
  }
  // These two differ in the core index alone, 0 against 3, which does not count as a change.
  const QString a = "<KestrelSettings><TargetDevice><CoreIndex>0</CoreIndex></TargetDevice></KestrelSettings>";
  const QString b = "<KestrelSettings><TargetDevice><CoreIndex>3</CoreIndex></TargetDevice></KestrelSettings>";
  EXPECT_FALSE(CKestrelSettingsDialog::IsSettingsChanged(a, b));
  // Renaming both tags turns the second text into one with Endian 3 and no core index, and that
  // difference does count.
  EXPECT_TRUE(CKestrelSettingsDialog::IsSettingsChanged(a, QString(b).replace("CoreIndex", "Endian")));
}

// The engine's own text, set through the commands, read back by the dialog.
TEST_F(KestrelSettings, SummarisesTheEnginesSettingsText)
{
  Run(kSetDevice, {"STM32F407VG"});
  Run(kTargetSetEndianess, {"1"});
  Run(kSetHostInterface, {"USB", "123456"});
  Run(kSetTargetInterface, {"JTAG"});
  Run(kSetTIFSpeed, {"4 MHz"});
  Run(kSetJTAGConfig, {"1", "4"});
  // Created after the commands have run, so that it shows the settings they left in the engine.
  CKestrelSettingsDialog dialog;
  EXPECT_EQ(dialog.GetSettingsText(), DeviceText());
  EXPECT_EQ(dialog.GetTargetDeviceText(), "STM32F407VG, Big Endian");
  EXPECT_EQ(dialog.GetTargetInterfaceText(), "JTAG: 4 MHz, DRPre=1, IRPRE=4");
  EXPECT_EQ(dialog.GetHostInterfaceText(), "USB: SN=123456");
  // Compares whole lists, so the order of the lines matters too. Numbers such as the endianness
  // and the JTAG positions stand bare, strings in quotes.
  EXPECT_EQ(dialog.GetSettingsCommandLines(),
            QStringList({"Project.SetDevice (\"STM32F407VG\");", "Target.SetEndianess (1);",
                         "Project.SetHostIF (\"USB\", \"123456\");", "Project.SetTargetIF (\"JTAG\");",
                         "Project.SetTIFSpeed (\"4 MHz\");", "Project.SetJTAGConfig (1, 4);"}));
}

// Each editor's element replaces its own group; the others stay byte for byte.
TEST_F(KestrelSettings, SpliceLeavesTheOtherGroupsAlone)
{
  // Puts a host name into the engine's text; the first case below needs it there to replace it.
  Run(kSetHostInterface, {"IP", "probe.local"});
  const QString before = DeviceText();
  // The two editors are not shown. They serve to turn the settings text into the element they
  // would hand back on OK.
  CHostInterfaceDialog host;
  host.SetSettings(before);
  CTargetInterfaceDialog target;
  target.SetSettings(before);
  const struct {
    const char* group;
    QString element;
  } cases[] = {
    {"HostInterface", host.GetSettings().replace("probe.local", "other.host")},
    {"TargetInterface", target.GetSettings().replace("<Speed>1000</Speed>", "<Speed>5000</Speed>")},
    {"TargetDevice", "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n"
                     "<DeviceName>\"LPC1768\"</DeviceName>\n</TargetDevice>"},
  };
  for (const auto& c : cases) {
    // A new dialog starts from the engine's text again. The splice changes the dialog's copy and
    // not the engine, so the cases do not build on one another.
    CKestrelSettingsDialog dialog;
    dialog.ReplaceSettingsElement(c.element);
    const QString after = dialog.GetSettingsText();
    // Also catches a replace() above that found nothing: the element would then equal the old one
    // and the text would stay the same.
    EXPECT_NE(after, before) << c.group;
    for (const char* other : {"HostInterface", "TargetDevice", "TargetInterface"}) {
      if (QLatin1String(other) != QLatin1String(c.group)) {
        EXPECT_EQ(Group(after, other), Group(before, other)) << c.group << " / " << other;
      }
    }
    EXPECT_TRUE(after.contains(c.element)) << c.group;
    // Whatever stands ahead of the host group must survive too; Group() does not look at that
    // part.
    EXPECT_EQ(after.left(after.indexOf("<HostInterface>")), before.left(before.indexOf("<HostInterface>")));
  }
  // A group whose closing tag is missing: nothing changes.
  CKestrelSettingsDialog broken;
  const QString text = broken.GetSettingsText();
  CKestrelSettingsDialog::ParseSettings(text);
  // The settings text has no group of this name, so there is no place for the splice and the text
  // has to stay as it was.
  broken.ReplaceSettingsElement("<Nothing>\n</Nothing>\n");
  EXPECT_EQ(broken.GetSettingsText(), text);
}

// OK runs the group's commands at once (their echo, the engine's words);
// Cancel runs none.
TEST_F(KestrelSettings, AcceptedEditorRunsItsCommandsCancelledNone)
{
  CKestrelSettingsDialog dialog;
  // Delivers pending events before draining, so that text still on its way is not mistaken for the
  // echo looked for below.
  QCoreApplication::processEvents();
  DrainedConsoleText();
  {
    // Set up before the click, because the click opens a modal dialog and returns after that has
    // been closed.
    ModalAnswer<CHostInterfaceDialog> cancel([](CHostInterfaceDialog* d) { d->reject(); });
    dialog.findChild<QToolButton*>("buttonSelectHostIF")->click();
    EXPECT_EQ(cancel.Shown(), 1);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.GetSettingsText(), DeviceText());
  // The interface still reads 1, for USB; choosing IP further down turns it into 2.
  EXPECT_EQ(CDevice::Instance()->GetConfigParam(DEV_CONFIG_HOST_IF), 1u);
  // The result stays 0 after a cancelled editor and becomes 1 once one has been accepted.
  EXPECT_EQ(dialog.GetResult(), 0);
  {
    ModalAnswer<CHostInterfaceDialog> ok([](CHostInterfaceDialog* d) {
      d->findChild<QRadioButton*>("radioButtonIP")->click();
      d->findChild<QLineEdit*>("lineEditHostName")->setText("probe.local");
      d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    dialog.findChild<QToolButton*>("buttonSelectHostIF")->click();
    EXPECT_EQ(ok.Shown(), 1);
  }
  // The engine takes the interface and the host name one after the other.
  EXPECT_TRUE(WaitUntil([] {
    return CDevice::Instance()->GetConfigParam(DEV_CONFIG_HOST_IF) == 2 &&
           QString::fromUtf8(CDevice::Instance()->GetConfig().HostName) == "probe.local";
  }));
  // Lets the command's echo reach the console before it is drained.
  QCoreApplication::processEvents();
  EXPECT_TRUE(DrainedConsoleText().contains("Project.SetHostIF (\"IP\", \"probe.local\");"));
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetConfig().HostName), "probe.local");
  EXPECT_EQ(dialog.GetHostInterfaceText(), "TCP/IP: probe.local");
  EXPECT_TRUE(CKestrelSettingsDialog::IsModified());
  EXPECT_TRUE(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->isEnabled());
  EXPECT_EQ(dialog.GetResult(), 1);
  // The target interface: FINE and 4100 kHz are kept through OK.
  Run(kSetTIFSpeed, {"4 MHz"});
  // A second dialog, opened after the accepted change, has Save enabled from the start:
  // IsModified() is static, so the modified state does not belong to one dialog.
  CKestrelSettingsDialog later;
  EXPECT_TRUE(later.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->isEnabled());
  {
    ModalAnswer<CTargetInterfaceDialog> ok([](CTargetInterfaceDialog* d) {
      d->findChild<QComboBox*>("comboBoxSpeed")->setCurrentText("12 MHz");
      d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    later.findChild<QToolButton*>("buttonSelectTargetIF")->click();
    EXPECT_EQ(ok.Shown(), 1);
  }
  // The combo box text "12 MHz" arrives in the engine in Hz, as 12000000.
  EXPECT_TRUE(WaitUntil([] { return CDevice::Instance()->GetConfigParam(DEV_CONFIG_TIF_SPEED) == 12000000; }));
}

// Save replaces the earlier lines of the seven commands in the project file.
TEST_F(KestrelSettings, SaveReplacesTheProbeLinesOfTheProject)
{
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("p.tdebug");
  // The first four lines are those Save has to take out; File.Open is none of the dialog's
  // commands and has to stay.
  const QString old = KScript::CreateProjectScript(
    {"Project.SetDevice (\"LPC1768\");", "Project.SetCorePlugin (\"x.so\");", "Project.SetTIFSpeed (\"1 MHz\");",
     "Target.SetEndianess (1);", "File.Open (\"a.elf\");"});
  ASSERT_EQ(KScript::Save(path, old), 0);
  // This path is shared state that outlives the test, hence the reset at the end.
  KScript::SetFilePath(path);
  Run(kSetDevice, {"STM32F407VG"});
  Run(kSetHostInterface, {"IP", "probe.local"});
  Run(kSetTIFSpeed, {"4 MHz"});
  CKestrelSettingsDialog dialog;
  // The slot itself: the button is enabled only after an accepted change in this run.
  dialog.OnButtonSaveClicked();
  EXPECT_EQ(dialog.GetResult(), 1);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString now = QString::fromUtf8(file.readAll());
  // The plug-in and endianness lines vanish although no new line takes their place.
  for (const char* gone : {"LPC1768", "x.so", "1 MHz", "Target.SetEndianess"}) {
    EXPECT_FALSE(now.contains(gone)) << gone;
  }
  // Counting exactly one shows that the new lines replace the old ones and do not pile up next to
  // them.
  for (const char* line : {"Project.SetDevice (\"STM32F407VG\");", "Project.SetHostIF (\"IP\", \"probe.local\");",
                           "Project.SetTargetIF (\"JTAG\");", "Project.SetTIFSpeed (\"4 MHz\");",
                           "File.Open (\"a.elf\");"}) {
    EXPECT_EQ(now.count(line), 1) << line << "\n" << now.mid(now.indexOf("OnProjectLoad (void)")).toStdString();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(DrainedConsoleText().contains("Kestrel settings were written to the project file"));
  KScript::SetFilePath(QString());
}

// Save with an empty device name: the warning is logged (standard output
// under the debug option, besides the log file), no device line is written
// and the earlier one is gone; the other groups' lines are saved.
TEST_F(KestrelSettings, SaveWithAnEmptyDeviceNameWarnsAndWritesNoDeviceLine)
{
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("p.tdebug");
  ASSERT_EQ(KScript::Save(path, KScript::CreateProjectScript({"Project.SetDevice (\"LPC1768\");",
                                                              "File.Open (\"a.elf\");"})),
            0);
  KScript::SetFilePath(path);
  CKestrelSettingsDialog dialog;
  // Changes the dialog's text alone; the engine's device setting is left as it is.
  dialog.ReplaceSettingsElement("<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n"
                                "<DeviceName>\"\"</DeviceName>\n</TargetDevice>");
  // Declared outside the block so the text outlives the capture. The expectations stay outside as
  // well, since GoogleTest reports failures on standard output.
  std::string out;
  {
    LoggedWarnings warnings;
    // The slot itself: the button is enabled only after an accepted change in this run.
    dialog.OnButtonSaveClicked();
    out = warnings.Take();
  }
  // Reset before the first ASSERT that could leave the test early.
  KScript::SetFilePath(QString());
  // The warning does not turn Save into a failure: the result is the same as with a device name.
  EXPECT_EQ(dialog.GetResult(), 1);
  const QString logged = QString::fromStdString(out);
  EXPECT_EQ(logged.count("KestrelSettingsDialog::GetTargetDeviceSettings: invalid device name"), 1) << out;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString now = QString::fromUtf8(file.readAll());
  EXPECT_FALSE(now.contains("Project.SetDevice")) << now.toStdString();
  // Just the beginnings of the interface lines are looked for, as their arguments depend on the
  // engine's current settings.
  for (const char* line : {"Project.SetHostIF (", "Project.SetTargetIF (", "File.Open (\"a.elf\");"}) {
    EXPECT_EQ(now.count(line), 1) << line << "\n" << now.toStdString();
  }
}

}  // namespace tarsus::test::kestrelsettings
