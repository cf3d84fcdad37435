// The new-project wizard offscreen: pages, remembered entries, the host
// option, the lines of a finish, a project made, saved, reopened and run
// from them, and the demo project of the repository as the wizard writes it.
#include "ui/dialogs/ProjectWizard.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/SettingsStore.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/ScriptRunTool.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Drives the new-project wizard through its child widgets and follows its result, the script lines
// handed out by the Finished signal, into a saved and reopened project. Tests that need the lines
// either call finish directly or press the last button and wait for the device engine. Settings,
// hooks and the project outlive a single wizard, so the fixture resets them around each test.
// These two group names lead to the wizard's remembered entries.
const QStringList kGroups = {"AppData", "ProjectWizard"};

class ProjectWizard : public testing::Test {
protected:
  void SetUp() override
  {
    // An entry left from an earlier test would prefill the next wizard and change the defaults the
    // tests expect, such as 1 MHz and USB.
    for (const char* key : {"Device", "PeripheralFile", "TargetInterface", "TifSpeed", "HostInterface",
                            "HostOption", "DataFile"})
      RemoveSetting(MakeSettingsKey(kGroups, key));
    CProjectWizard::GetHooks() = CProjectWizard::Hooks();
    CProject::Instance()->Clear();
  }
  void TearDown() override
  {
    // The hooks set by tests are lambdas that hold references to the test's local variables, so
    // they have to go once the test body has ended.
    CProjectWizard::GetHooks() = CProjectWizard::Hooks();
    KScript::Reset();
    CloseConsole();
  }
  template <typename T>
  static T* Child(CProjectWizard& w, const char* name)
  {
    return w.findChild<T*>(name);
  }
  // Finishes through the device engine and waits for the answer.
  static QStringList FinishThroughEngine(CProjectWizard& w)
  {
    QStringList lines;
    bool finished = false;
    QObject::connect(&w, &CProjectWizard::Finished, [&](QStringList& l) {
      lines = l;
      finished = true;
    });
    // This button finishes only on the last page, so the caller has to step there first; on an
    // earlier page it would just turn the page.
    Child<QPushButton>(w, "buttonNext")->click();
    QElapsedTimer waited;
    waited.start();
    // The answer comes through the engine, so device events and Qt events are both handled here.
    // After 20 seconds without one the list stays empty and the caller's comparison fails.
    while (!finished && waited.elapsed() < 20000) {
      DeliverDeviceEvents(100);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return lines;
  }

  TestCommandWindow window;
};

TEST_F(ProjectWizard, PagesTitlesAndButtons)
{
  CProjectWizard w;
  w.show();
  auto* next = Child<QPushButton>(w, "buttonNext");
  auto* back = Child<QPushButton>(w, "buttonBack");
  auto* pages = Child<QStackedWidget>(w, "stackedWidget");
  EXPECT_EQ(w.windowTitle(), "New Project Wizard");
  EXPECT_EQ(Child<QLabel>(w, "labelTitle")->text(), "Target Device");
  EXPECT_FALSE(next->isEnabled()) << "no device chosen";
  EXPECT_FALSE(back->isEnabled());
  EXPECT_EQ(Child<QComboBox>(w, "comboBoxTIFSpeed")->count(), 21);
  EXPECT_EQ(Child<QComboBox>(w, "comboBoxTIFSpeed")->currentText(), "1 MHz");
  Child<QLineEdit>(w, "editBoxTargetDevice")->setText("MK66FN2M0XXX18");
  EXPECT_TRUE(next->isEnabled());
  next->click();
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(Child<QLabel>(w, "labelSubTitle")->text(), "Choose a Target and Host Interface");
  next->click();
  EXPECT_EQ(next->text(), "&Finish");
  back->click();
  EXPECT_EQ(next->text(), "&Next >");
  EXPECT_EQ(pages->currentIndex(), 1);
}

TEST_F(ProjectWizard, HostOptionFollowsTheInterface)
{
  CProjectWizard w;
  auto* host = Child<QComboBox>(w, "comboBoxHostInterface");
  // IP comes first because USB is the default: choosing the current entry again would change
  // nothing and prove nothing about the label.
  host->setCurrentText("IP");
  EXPECT_EQ(Child<QLabel>(w, "labelHostOption")->text(), "IP Address");
  EXPECT_EQ(Child<QLineEdit>(w, "editBoxHostOption")->text(), "192.168.0.1");
  host->setCurrentText("USB");
  EXPECT_EQ(Child<QLabel>(w, "labelHostOption")->text(), "Serial No");
  EXPECT_EQ(Child<QLineEdit>(w, "editBoxHostOption")->text(), "");
}

TEST_F(ProjectWizard, RememberedEntriesAndCancel)
{
  SetSetting(kGroups, "TifSpeed", "7 MHz");
  SetSetting(kGroups, "HostInterface", "IP");
  SetSetting(kGroups, "HostOption", "10.1.1.1");
  {
    CProjectWizard w;
    EXPECT_EQ(Child<QComboBox>(w, "comboBoxTIFSpeed")->currentIndex(), -1) << "an unknown speed selects nothing";
    EXPECT_EQ(Child<QLineEdit>(w, "editBoxHostOption")->text(), "10.1.1.1") << "the option after the interface";
    Child<QLineEdit>(w, "editBoxTargetDevice")->setText("LE (Big Endian)");
    // The field holds C:\a\\b.elf; saving turns backslashes into slashes and joins the doubled
    // one, which gives C:/a/b.elf.
    Child<QLineEdit>(w, "editBoxDataFile")->setText("C:\\a\\\\b.elf");
    int finished = 0;
    QObject::connect(&w, &CProjectWizard::Finished, [&](QStringList&) { ++finished; });
    w.show();
    // Two steps lead to the last page, so the cancel comes where the next press would have
    // finished. The entries are still saved, but no lines are sent.
    Child<QPushButton>(w, "buttonNext")->click();
    Child<QPushButton>(w, "buttonNext")->click();
    w.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.GetResult(), 0);
  }
  EXPECT_EQ(GetSetting(kGroups, "Device").toString(), "LE") << "saved without the big-endian mark";
  EXPECT_EQ(GetSetting(kGroups, "DataFile").toString(), "C:/a/b.elf");
}

TEST_F(ProjectWizard, FinishLinesInOrder)
{
  struct Case {
    QString peripherals, program, corePlugin, cpuSvd;
    QStringList tail;  // the lines after Project.SetTIFSpeed
  };
  // The cases go from no files to all of them. In the last, the core plug-in line leads the
  // others, the file from the hook comes before the user's own, and the program is opened after
  // both.
  const QList<Case> cases = {
      {"", "", "", "", {}},
      {"p\\x.svd", "", "", "", {"Project.AddSvdFile (\"p/x.svd\");"}},
      {"x.svd", "a.elf", "/plug/core.so", "cpu.svd",
       {"Project.AddSvdFile (\"cpu.svd\");", "Project.AddSvdFile (\"x.svd\");", "File.Open (\"a.elf\");"}},
  };
  for (const Case& c : cases) {
    CProject::Instance()->SetCorePluginPath(c.corePlugin);
    // The hook has to be in place before finish runs. It refers to the current case, so each round
    // sets it anew.
    CProjectWizard::GetHooks().cpuSvdFileForCore = [&](U32) { return c.cpuSvd; };
    CProjectWizard w;
    Child<QLineEdit>(w, "editBoxTargetPeripherals")->setText(c.peripherals);
    Child<QLineEdit>(w, "editBoxDataFile")->setText(c.program);
    // 7 MHz is not in the list; it reaches the script line because the box takes typed text.
    Child<QComboBox>(w, "comboBoxTIFSpeed")->setCurrentText("7 MHz");
    QStringList lines;
    QObject::connect(&w, &CProjectWizard::Finished, [&](QStringList& l) { lines = l; });
    // Called directly, finish takes the device name as an argument and sends the lines before it
    // returns, so the device field can stay empty.
    w.finish("Dev", 0);
    QStringList expected;
    if (!c.corePlugin.isEmpty())
      expected << "Project.SetCorePlugin (\"" + c.corePlugin + "\");";
    expected << "Project.SetDevice (\"Dev\");"
             << "Project.SetHostIF (\"USB\", \"\");"
             << "Project.SetTargetIF (\"JTAG\");"
             << "Project.SetTIFSpeed (\"7 MHz\");";
    EXPECT_EQ(lines, expected + c.tail);
    EXPECT_EQ(w.GetResult(), 1);
  }
  CProject::Instance()->SetCorePluginPath(QString());
}

// The probe's database names the device: the engine answers with its core,
// and a project made of the lines sets the wizard's device, interfaces and
// speed when it is saved, opened again and run.
TEST_F(ProjectWizard, FinishForADeviceOfTheProbeDatabaseMakesAProject)
{
  U32 coreAsked = 0;
  CProjectWizard::GetHooks().cpuSvdFileForCore = [&](U32 core) {
    coreAsked = core;
    return QString();
  };
  CProjectWizard w;
  Child<QLineEdit>(w, "editBoxTargetDevice")->setText("MK66FN2M0XXX18");
  Child<QComboBox>(w, "comboBoxTargetInterface")->setCurrentText("SWD");
  Child<QComboBox>(w, "comboBoxTIFSpeed")->setCurrentText("4 MHz");
  Child<QPushButton>(w, "buttonNext")->click();
  Child<QPushButton>(w, "buttonNext")->click();
  w.show();
  const QStringList lines = FinishThroughEngine(w);
  ASSERT_EQ(lines, (QStringList{"Project.SetDevice (\"MK66FN2M0XXX18\");", "Project.SetHostIF (\"USB\", \"\");",
                                "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");"}));
  U64 core = 0;
  // Asks for the same device's core as a check on what the hook was given. The core is 64 bits
  // wide here and the hook takes 32, hence the cast.
  ASSERT_EQ(CDevice::Instance()->GetDeviceInfo("MK66FN2M0XXX18", &core), 0);
  EXPECT_EQ(coreAsked, U32(core));

  QList<QStringList> seen;
  window.SetHandler([&](int n) { seen.append(QStringList{GetCommandName(n)} + GetCommandArgs(n)); });
  CProject::Instance()->Clear();
  CProject::Instance()->CreateFromLines(lines);
  EXPECT_TRUE(CProject::Instance()->IsModified());
  QTemporaryDir dir;
  const QString path = dir.filePath("wizard.tdebug");
  KScript::Save(path, QString());
  // Commands seen while the project was made and saved must not count, as the list below allows
  // only the four from the reopened file.
  seen.clear();
  bool opened = false;
  // Connected before Open, so the signal cannot be missed; w as the context ends the connection
  // together with the wizard.
  QObject::connect(CProject::Instance(), &CProject::Opened, &w, [&](QString) { opened = true; });
  CProject::Instance()->Open(path);
  QElapsedTimer waited;
  waited.start();
  while (!opened && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(opened);
  EXPECT_EQ(KScript::CallEventFunction(1), 0);
  EXPECT_EQ(seen, (QList<QStringList>{{"Project.SetDevice", "MK66FN2M0XXX18"},
                                      {"Project.SetHostIF", "USB", ""},
                                      {"Project.SetTargetIF", "SWD"},
                                      {"Project.SetTIFSpeed", "4 MHz"}}));

  // Run through the main window's own handlers, the project configures the device.
  const tarsus::test::ScriptRunOutput run = tarsus::test::RunScriptRun({"--config", path.toStdString()});
  // Values are compared only after a run that succeeded. The speed is reported in hertz: 4 MHz is
  // 4000000.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.Value("config.DeviceName"), "MK66FN2M0XXX18");
  EXPECT_EQ(run.Value("config.HostIF"), "1") << "USB";
  EXPECT_EQ(run.Value("config.TargetIF"), "1") << "SWD";
  EXPECT_EQ(run.Value("config.TIFSpeed"), "4000000");
}

// The demo project that scripts/run.sh opens is the wizard's project for the
// demo program on the simulated target, byte for byte as saved, with the
// symbol to break at where the program writes system settings.
TEST_F(ProjectWizard, TheDemoProjectIsWhatTheWizardWrites)
{
  CProjectWizard w;
  Child<QLineEdit>(w, "editBoxTargetDevice")->setText("MPS2-AN386");
  Child<QComboBox>(w, "comboBoxTargetInterface")->setCurrentText("SWD");
  Child<QComboBox>(w, "comboBoxTIFSpeed")->setCurrentText("4 MHz");
  Child<QLineEdit>(w, "editBoxDataFile")->setText("../../build/release/firmware/demo_mps2_soft_O0_d5.elf");
  QStringList lines;
  QObject::connect(&w, &CProjectWizard::Finished, [&](QStringList& l) { lines = l; });
  w.finish("MPS2-AN386", 0);
  QString text = KScript::CreateProjectScript(lines);
  // The text is changed in place, so this has to come before it is saved.
  ASSERT_TRUE(CProject::WriteSettingsSection(text, CProject::SECTION_USER, true,
                                             {"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"main\");"}));
  QTemporaryDir dir;
  const QString path = dir.filePath("Demo.tdebug");
  KScript::Save(path, text);
  QFile saved(path);
  QFile demo(TARSUS_SOURCE_DIR "/firmware/demo/Demo.tdebug");
  // Opened without the Text flag, so line endings count in the comparison as well.
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
  // A change in what the wizard or the script template writes needs the demo file changed with it.
  EXPECT_EQ(demo.readAll().toStdString(), saved.readAll().toStdString());
}

}  // namespace
