// The main window's command handlers without a target: typed console lines
// and script calls, what the console shows afterwards (echo, refusals) and
// what reaches the device configuration and the system variables.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "ui/console/ConsoleWindow.h"
#include "commands/KapiCommands.h"
#include "commands/Project.h"
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/SysVars.h"
#include "core/ConfirmedPaths.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceJob.h"
#include "symbols/files/FileFinder.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "core/AppInfo.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTextBrowser>
#include <QFileInfo>
#include <QTemporaryDir>


namespace {

constexpr U32 kCortexM4 = 0x0E000004;

class MainWindowCommands : public testing::Test {
protected:
  static void SetUpTestSuite() { s_Environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_Environment;
  }
  // A window per case, over the case's engine. The file finder lives as long
  // as the process and reports a missing file once: each case starts afresh.
  void SetUp() override
  {
    CFileFinder::Instance()->Clear();
    CMainWindow::Instance();
    m_Shown = ConsoleLines().size();
  }
  void TearDown() override { delete CMainWindow::Instance(); }

  // The console's lines since the test began.
  QStringList NewLines()
  {
    return ConsoleLines().mid(m_Shown);
  }

  static QStringList ConsoleLines()
  {
    QStringList lines = DrainedConsoleText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }

  static GuiRunEnvironment* s_Environment;
  int m_Shown = 0;
};
GuiRunEnvironment* MainWindowCommands::s_Environment = nullptr;

// The window itself, a menu of its form (the panels' menu entries) or a
// window inside it (the console's own actions) holds the action.
bool CommandActionOwnedByMainWindow(const QAction* action)
{
  for (const QObject* o = action->parent(); o; o = o->parent())
    if (o == CMainWindow::Instance())
      return true;
  return false;
}

TEST_F(MainWindowCommands, EveryActionNameHasAnActionOfTheMainWindow)
{
  int linked = 0;
  for (int n = 0; n < COMMAND_COUNT; ++n) {
    if (GetCommandRecord(n).ActionName.isEmpty())
      continue;
    ASSERT_NE(GetCommandAction(n), nullptr) << GetCommandName(n).toStdString();
    // Every window's form has the window commands' actions and links them:
    // the record holds the action of the window that linked last.
    if (n >= kWinAdd && n <= kWinSetDisplayFormatHex)
      EXPECT_NE(qobject_cast<CWindow*>(GetCommandAction(n)->parent()), nullptr) << n;
    else
      EXPECT_TRUE(CommandActionOwnedByMainWindow(GetCommandAction(n))) << n;
    ++linked;
  }
  EXPECT_GT(linked, 300);
}

// A typed line: its echo and any refusal, as the console shows them.
// Help.About shows the program's name, version and libraries in a box of a
// readable size, not an empty one, and its OK button closes it.
TEST_F(MainWindowCommands, HelpAboutShowsTheProgramAndItsLibraries)
{
  QString text;
  QSize size;
  ModalAnswer<CAboutDialog> answer([&](CAboutDialog* dialog) {
    text = dialog->GetInfoBrowser()->toPlainText();
    size = dialog->size();
    dialog->GetCloseButton()->click();
  });
  CConsoleWindow::ExecuteCommand("Help.About");
  ASSERT_EQ(answer.Shown(), 1);
  EXPECT_TRUE(text.startsWith("Tarsus")) << text.toStdString();
  EXPECT_TRUE(text.contains(GetVersionText())) << text.toStdString();
  EXPECT_TRUE(text.contains(QString("Qt ") + qVersion())) << text.toStdString();
  EXPECT_TRUE(text.contains("libdwarf ")) << text.toStdString();
  EXPECT_GE(size.width(), 250);
  EXPECT_GE(size.height(), 400);
}

TEST_F(MainWindowCommands, TypedLinesWithoutATarget)
{
  const struct {
    const char* line;
    QStringList shown;
  } cases[] = {
    {"Debug.Continue", {"Debug.Continue();", "Debug.Continue(): not connected"}},
    {"Debug.Connect 1", {"Debug.Connect (1);", "Debug.Connect (1): wrong parameter count"}},
    {"Debug.Disconnect", {"Debug.Disconnect();", "Debug.Disconnect(): not connected"}},
    // A refused step is echoed before the handler runs, but not reported.
    {"Debug.StepInto", {"Debug.StepInto();"}},
    {"Debug.StepOut", {"Debug.StepOut();", "Debug.StepOut(): not connected"}},
    {"Target.WriteU32 (0x20000000, 5)", {"Target.WriteU32 (0x20000000, 5);", "Target.WriteU32 (0x20000000, 5): not connected"}},
    {"Target.SetReg (15, 0x100)", {"Target.SetReg (\"15\", 0x100);", "Target.SetReg (\"15\", 0x100): not connected"}},
    {"Project.SetHostIF Serial", {"Project.SetHostIF (\"Serial\");", "Project.SetHostIF (\"Serial\"): unknown host interface"}},
    {"Project.SetHostIF (USB, abc)", {"Project.SetHostIF (\"USB\", \"abc\");", "Project.SetHostIF (\"USB\", \"abc\"): invalid parameter: abc"}},
    {"Project.SetTargetIF Wire", {"Project.SetTargetIF (\"Wire\");", "Project.SetTargetIF (\"Wire\"): unknown target interface"}},
    {"Project.SetTIFSpeed fast", {"Project.SetTIFSpeed (\"fast\");", "Project.SetTIFSpeed (\"fast\"): invalid number"}},
    {"Edit.SysVar (NO_SUCH_VAR, 1)", {"Edit.SysVar (NO_SUCH_VAR, 1);", "Edit.SysVar (NO_SUCH_VAR, 1): unknown system variable: NO_SUCH_VAR"}},
    {"Edit.SysVar VAR_RESET_MODE", {"Edit.SysVar (VAR_RESET_MODE);", "Edit.SysVar (VAR_RESET_MODE): wrong parameter count"}},
    {"Break.Set no_such_symbol", {"Break.Set (no_such_symbol);", "Break.Set (no_such_symbol): invalid parameter"}},
    // Without a breakpoint the command is not available at all.
    {"Break.ClearAll 1", {"Break.ClearAll: Command disabled"}},
    {"Util.Log \"a, b\"", {"a, b"}},
    {"Util.LogHex (\"value \", 0xFF)", {"value 0xFF"}},
    {"Util.Sleep 10ms", {"Util.Sleep (10ms);", "Util.Sleep (10ms): not a number"}},
    {"File.Open /no/such/program.elf",
     {"File.Open (\"/no/such/program.elf\");", "File not found: /no/such/program.elf",
      "File.Open (\"/no/such/program.elf\"): file not found"}},
  };
  // The Debug commands are available once the core plug-in is loaded.
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  CProject::Instance()->SetCorePluginPath(TARSUS_CORE_PLUGIN_PATH);
  ASSERT_GE(CMainWindow::Instance()->LoadCorePlugin(kCortexM4, false), 0);
  for (const auto& c : cases) {
    SetUp();
    CConsoleWindow::ExecuteCommand(QString::fromUtf8(c.line));
    EXPECT_EQ(NewLines().join('\n').toStdString(), c.shown.join('\n').toStdString()) << c.line;
  }
  CProject::Instance()->SetCorePluginPath(QString());
  // The missing program is also a project warning.
  ASSERT_EQ(CProject::Instance()->GetWarnings().size(), 1);
  EXPECT_TRUE(CProject::Instance()->GetWarnings()[0].contains("file not found: /no/such/program.elf"));
  CProject::Instance()->ClearWarnings();
}

// Script calls wait for the configuration jobs: the next statement sees them.
TEST_F(MainWindowCommands, ConnectionSettingsReachTheDeviceConfiguration)
{
  const struct {
    const char* speed;
    U32 hz;
  } speeds[] = {{"4000", 4000000}, {"4 MHz", 4000000}, {"4000 kHz", 4000000}, {"100Hz", 1000},
                {"1500 Hz", 1000},  {"1501 Hz", 2000},  {"adaptive", 65535},   {"auto", 0}};
  CDevice* device = CDevice::Instance();
  for (const auto& s : speeds) {
    EXPECT_EQ(KAPI::ProjectSetTIFSpeed(s.speed), 0) << s.speed;
    EXPECT_EQ(device->Config.Params[DEV_CONFIG_TIF_SPEED], s.hz) << s.speed;
  }
  EXPECT_EQ(KAPI::ProjectSetTargetIF("JTAG"), 0);
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_TARGET_IF], 0u);
  EXPECT_EQ(KAPI::ProjectSetTargetIF("SWD"), 0);
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_TARGET_IF], 1u);
  EXPECT_EQ(KAPI::ProjectSetHostIF("USB", "123456"), 0);
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_SERIAL_NO], 123456u);
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_USE_SERIAL_NO], 1u);
  EXPECT_EQ(KAPI::ProjectSetHostIF("IP", "10.0.0.2"), 0);
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_HOST_IF], 2u);
  EXPECT_STREQ(device->Config.HostName, "10.0.0.2");
  EXPECT_EQ(KAPI::ProjectSetHostIF("USB", ""), 0);
  EXPECT_EQ(device->Config.Params[DEV_CONFIG_USE_SERIAL_NO], 0u);
  EXPECT_EQ(KAPI::ProjectSetDevice("MPS2-AN386"), 0);
  EXPECT_STREQ(device->Config.DeviceName, "MPS2-AN386");
}

TEST_F(MainWindowCommands, SystemVariablesAndPreferences)
{
  SYSVAR* symbol = GetSysVar(VAR_BREAK_AT_THIS_SYMBOL);
  CConsoleWindow::ExecuteCommand("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, idle_step)");
  EXPECT_EQ(SysVarGetText(symbol).toStdString(), "idle_step");
  EXPECT_EQ(GetCommandResult(kEditSysVar), 0);
  CConsoleWindow::ExecuteCommand("Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN, false)");
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), 2);
  CConsoleWindow::ExecuteCommand("Edit.SysVar (VAR_RESET_MODE, nothing)");
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), 2);
  EXPECT_EQ(GetCommandResult(kEditSysVar), -1);
  // The echo shows the name as the table spells it and the value's own text.
  CConsoleWindow::ExecuteCommand("Edit.Preference (var_reset_mode, 0)");
  EXPECT_EQ(GetPrefValue(VAR_RESET_MODE), 0);
  EXPECT_EQ(NewLines().join('\n').toStdString(), (QStringList{"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, idle_step);",
                                     "Edit.SysVar (VAR_RESET_MODE, nothing);",
                                     "Edit.SysVar (VAR_RESET_MODE, nothing): invalid parameter: nothing",
                                     "Edit.Preference (VAR_RESET_MODE, RM_RESET_HALT);"})
                                            .join('\n')
                                            .toStdString());
}

// A script's Target.WriteU64 writes all eight bytes; without a target the
// write is refused before the command runs.
TEST_F(MainWindowCommands, ElfAndTargetCommandsWithoutAProgram)
{
  EXPECT_EQ(KAPI::ElfGetBaseAddr(), 0);
  EXPECT_EQ(KAPI::TargetSetReg("15", 0x100), -1);
  EXPECT_EQ(PerformCommand(FindCommandByName("Target.SetReg"), "15", "0x100"), -1);
}

// The main window asks before a script uses a file outside the project
// directory: yes keeps the path, no refuses it with a project warning.
TEST_F(MainWindowCommands, TheUserConfirmsAScriptsPathOutsideTheProject)
{
  QTemporaryDir projectDir;
  QTemporaryDir elsewhere;
  KScript::SetFilePath(QDir(projectDir.path()).filePath("p.tdebug"));
  const struct {
    QDialogButtonBox::StandardButton answer;
    bool allowed;
  } cases[] = {{QDialogButtonBox::No, false}, {QDialogButtonBox::Yes, true}};
  int file = 0;
  for (const auto& c : cases) {
    const QString path = QDir(elsewhere.path()).filePath(QString("dump%1.bin").arg(file++));
    QString shown;
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      shown = box->GetText();
      box->GetButtonBox()->button(c.answer)->click();
    });
    CProject::Instance()->ClearWarnings();
    EXPECT_EQ(ScriptGuards::MayWriteFile(path, "Target.SaveMemory"), c.allowed);
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_TRUE(shown.contains(QDir(elsewhere.path()).canonicalPath())) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Target.SaveMemory")) << shown.toStdString();
    EXPECT_EQ(CProject::Instance()->GetWarnings().size(), c.allowed ? 0 : 1)
        << CProject::Instance()->GetWarnings().join('\n').toStdString();
    EXPECT_EQ(IsPathConfirmed(QDir(elsewhere.path()).canonicalPath() + "/" + QFileInfo(path).fileName()),
              c.allowed);
  }
  // Confirmed once, the path is not asked for again.
  ModalAnswer<CMessageBox> none([](CMessageBox* box) { box->reject(); });
  EXPECT_TRUE(ScriptGuards::MayWriteFile(QDir(elsewhere.path()).filePath("dump1.bin"), "Target.SaveMemory"));
  EXPECT_EQ(none.Shown(), 0);
  CProject::Instance()->ClearWarnings();
  KScript::SetFilePath(QString());
}

}  // namespace
