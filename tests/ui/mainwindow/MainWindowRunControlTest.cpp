// The session and run-control commands of the main window on the simulated
// target: what each typed line shows, which jobs the engine then ran, and
// where the program counter went.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/CorePluginHost.h"
#include "device/CoreModule.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class MainWindowRunControl : public TypedConsoleSession {};

// Modes by name or number; anything out of range changes nothing and leaves
// an empty argument behind.
TEST_F(MainWindowRunControl, ModeCommandsLeaveTheModesConstantName)
{
  const struct {
    const char* line;
    const char* slot;
    int command;
    QStringList args;   // the command's argument list after the handler
    const char* shown;  // the console's last line
    int variable;
    I64 value;          // the variable afterwards
  } cases[] = {
    {"Debug.SetResetMode RM_RESET_AND_RUN", "OnActionDebugSetResetModeTriggered", kDebugSetResetMode,
     {"RM_RESET_AND_RUN"}, "Debug.SetResetMode (RM_RESET_AND_RUN);", VAR_RESET_MODE, 2},
    {"Debug.SetResetMode 0", "OnActionDebugSetResetModeTriggered", kDebugSetResetMode, {"RM_RESET_HALT"},
     "Debug.SetResetMode (0);", VAR_RESET_MODE, 0},
    {"Debug.SetResetMode 2", "OnActionDebugSetResetModeTriggered", kDebugSetResetMode, {"RM_RESET_AND_RUN"},
     "Debug.SetResetMode (2);", VAR_RESET_MODE, 2},
    {"Debug.SetResetMode 5", "OnActionDebugSetResetModeTriggered", kDebugSetResetMode, {""},
     "Debug.SetResetMode (5);", VAR_RESET_MODE, 2},
    {"Debug.SetResetMode fast", "OnActionDebugSetResetModeTriggered", kDebugSetResetMode, {"fast"},
     "Debug.SetResetMode (fast): invalid parameter", VAR_RESET_MODE, 2},
    {"Debug.SetConnectMode CM_ATTACH", "OnActionDebugSetConnectModeTriggered", kDebugSetConnectMode,
     {"CM_ATTACH"}, "Debug.SetConnectMode (CM_ATTACH);", VAR_CONNECT_MODE, 1},
    {"Debug.SetConnectMode 3", "OnActionDebugSetConnectModeTriggered", kDebugSetConnectMode, {""},
     "Debug.SetConnectMode (3);", VAR_CONNECT_MODE, 1},
    {"Debug.SetConnectMode 0", "OnActionDebugSetConnectModeTriggered", kDebugSetConnectMode,
     {"CM_DOWNLOAD_RESET"}, "Debug.SetConnectMode (0);", VAR_CONNECT_MODE, 0},
  };
  for (const auto& c : cases) {
    Type(c.line);
    EXPECT_EQ(NewLines().value(NewLines().size() - 1).toStdString(), c.shown) << c.line;
    // The console clears the arguments after the call: the handler alone leaves them.
    SetCommandArgList(c.command, {QString(c.line).section(' ', 1)});
    QMetaObject::invokeMethod(CMainWindow::Instance(), c.slot);
    EXPECT_EQ(GetCommandArgs(c.command), c.args) << c.line;
    ClearCommandData(c.command);
    EXPECT_EQ(GetPrefValue(c.variable), c.value) << c.line;
  }
}

// The start button's tip follows the connect mode; the attach action of its
// menu sets the mode and starts in it.
TEST_F(MainWindowRunControl, TheAttachActionSetsTheModeAndStartsInIt)
{
  Prepare();
  // The connect fails here: only the job and its mode matter.
  std::atomic<U32> connectMode{99};
  AnswerJobs([&](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_CONNECT)
      return false;
    connectMode = static_cast<U32>(job->Arg0);
    *result = -1;
    return true;
  });
  TakeJobs();
  GetCommandAction(kDebugAttach)->trigger();
  Settle();
  EXPECT_EQ(GetPrefValue(VAR_CONNECT_MODE), CM_ATTACH);
  QToolButton* start = CMainWindow::Instance()->GetConnectButton();
  EXPECT_TRUE(start->toolTip().endsWith("(F5)")) << start->toolTip().toStdString();
  EXPECT_TRUE(start->toolTip().startsWith("Attach")) << start->toolTip().toStdString();
  EXPECT_EQ(Count(TakeJobs(), JT_CONNECT), 1);
  EXPECT_EQ(connectMode.load(), U32(CM_ATTACH));
  EXPECT_FALSE(CDevice::Instance()->Connected);
}

// Modified sources: answering No to the question leaves the session
// unconnected, as a cancelled connect; Yes starts.
TEST_F(MainWindowRunControl, ModifiedSourcesAskBeforeTheStart)
{
  Prepare();
  AnswerJobs([](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_CONNECT)
      return false;
    *result = -1;
    return true;
  });
  CSourceWindow* source = CMainWindow::Instance()->GetSourceWindow();
  source->Open("/src/main.c");
  source->SetDocumentModified("/src/main.c", true);
  const struct {
    QDialogButtonBox::StandardButton answer;
    int connects;
  } cases[] = {{QDialogButtonBox::No, 0}, {QDialogButtonBox::Yes, 1}};
  for (const auto& c : cases) {
    TakeJobs();
    Mark();
    QString asked;
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      asked = box->GetText();
      box->GetButtonBox()->button(c.answer)->click();
    });
    Type("Debug.Start");
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_TRUE(asked.contains("Source files have been modified")) << asked.toStdString();
    EXPECT_EQ(Count(TakeJobs(), JT_CONNECT), c.connects);
    EXPECT_FALSE(source->GetShowDocOutOfDateNotifications());
    EXPECT_FALSE(CDevice::Instance()->Connected);
    EXPECT_EQ(NewLines().value(0).toStdString(), "Debug.Start();");
  }
}

// Project scripts that define DebugStart or TargetConnect take the start
// over: the main window schedules no connect of its own.
TEST_F(MainWindowRunControl, ProjectScriptsTakeTheStartOver)
{
  Prepare();
  AnswerJobs([](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_CONNECT)
      return false;
    *result = -1;
    return true;
  });
  const struct {
    const char* script;
    const char* logged;
  } cases[] = {
    {"void OnProjectLoad (void) { }\nvoid DebugStart (void) { Util.Log (\"own start\"); }\n", "own start"},
    {"void OnProjectLoad (void) { }\nvoid TargetConnect (void) { Util.Log (\"own connect\"); }\n", "own connect"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    const QString path = QDir(dir.path()).filePath("p.tdebug");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.script);
    file.close();
    ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
    TakeJobs();
    Mark();
    Type("Debug.Start");
    EXPECT_TRUE(NewLines().contains(c.logged)) << NewLines().join('\n').toStdString();
    EXPECT_EQ(Count(TakeJobs(), JT_CONNECT), 0) << c.logged;
    EXPECT_FALSE(CDevice::Instance()->Connected);
  }
}

// Refusals without a connection; Debug.Halt schedules a halt the engine refuses.
TEST_F(MainWindowRunControl, RefusalsWhileNotConnected)
{
  Prepare();
  const struct {
    const char* line;
    QStringList shown;
  } cases[] = {
    {"Debug.Stop", {"Debug.Stop();", "Debug.Stop(): not connected"}},
    // The reset controls are available only while connected.
    {"Debug.Reset", {"Debug.Reset: Command disabled"}},
    {"Debug.StepOver", {"Debug.StepOver();"}},
    {"Debug.Download", {"Debug.Download();", "Debug.Download(): not connected"}},
    {"Debug.SetNextPC 0x100", {"Debug.SetNextPC (0x100);", "Debug.SetNextPC (0x100): not connected"}},
    {"Debug.RunTo main", {"Debug.RunTo (\"main\");", "Debug.RunTo (\"main\"): not connected"}},
    {"Debug.Halt", {"Debug.Halt();"}},
    {"Debug.ReadIntoInstCache (0x0, zz)", {"Debug.ReadIntoInstCache (0x0, zz);",
                                            "Debug.ReadIntoInstCache (0x0, zz): invalid parameter: zz"}},
  };
  for (const auto& c : cases) {
    Mark();
    Type(c.line);
    EXPECT_EQ(NewLines().join('\n').toStdString(), c.shown.join('\n').toStdString()) << c.line;
  }
}

// On the halted target: the start refused, the next statement by name, the
// next PC only as a number, a second step while one runs refused unechoed.
TEST_F(MainWindowRunControl, RunControlOnTheHaltedTarget)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  EXPECT_EQ(Pc(), Symbol("main"));

  // The start controls are not available while connected.
  Mark();
  Type("Debug.Start");
  EXPECT_EQ(NewLines().join('\n').toStdString(), "Debug.Start: Command disabled");

  const U32 next = Symbol("idle_step");
  Mark();
  Type("Debug.SetNextPC main");
  EXPECT_EQ(NewLines().join('\n').toStdString(), "Debug.SetNextPC (main);\nDebug.SetNextPC (main): invalid parameter");
  Type(QString("Debug.SetNextPC 0x%1").arg(next, 0, 16));
  EXPECT_EQ(Pc(), next);
  Type("Debug.SetNextStatement main");
  EXPECT_EQ(Pc(), Symbol("main"));

  // The step job waits on the device thread until the second call was made.
  std::atomic<bool> inStep{false};
  std::atomic<bool> release{false};
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } releaseOnExit{release};
  std::atomic<bool> taken{false};
  AnswerJobs([&](DEVICE_JOB* job, I64*) {
    if (job->Type < JT_STEP_INST || job->Type > JT_STEP_OUT || taken.exchange(true))
      return false;
    // Active before the test is told: it asks for the second step at once.
    CDevice::Instance()->StepActive.store(true);
    inStep = true;
    while (!release.load())
      QThread::usleep(100);
    CDevice::Instance()->StepActive.store(false);
    return false;
  });
  Mark();
  TakeJobs();
  CConsoleWindow::ExecuteCommand("Debug.StepInto");
  ASSERT_TRUE(WaitForFlag(inStep));
  // The handler alone (the console clears the status after the call): the
  // refusal is marked as neither echoed nor reported.
  SetCommandArgList(kDebugStepInto, QStringList());
  QMetaObject::invokeMethod(CMainWindow::Instance(), "OnActionDebugStepIntoTriggered");
  EXPECT_EQ(GetCommandStatusText(kDebugStepInto).toStdString(), "step in progress");
  EXPECT_TRUE(AreCommandArgsReset(kDebugStepInto));
  ClearCommandData(kDebugStepInto);
  CConsoleWindow::ExecuteCommand("Debug.StepInto");
  release = true;
  Settle();
  // The refusal is not reported, and no second step ran.
  EXPECT_EQ(NewLines().filter("step in progress").size(), 0) << NewLines().join('\n').toStdString();
  const std::vector<U32> jobs = TakeJobs();
  EXPECT_EQ(Count(jobs, JT_STEP_INST) + Count(jobs, JT_STEP_INTO), 1);
  AnswerJobs(nullptr);
}

// A download resets the target and runs to main again, whether the target
// halted at main before (the program counter the window knew was main's) or
// ran.
TEST_F(MainWindowRunControl, ADownloadRunsToMainAgain)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 main = Symbol("main");
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "halted at main");
    if (running) {
      Type("Debug.Continue");
      ASSERT_FALSE(CDevice::Instance()->Halted);
    }
    TakeJobs();
    Type("Debug.Download");
    WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    EXPECT_EQ(Count(TakeJobs(), JT_RUN_TO), 1);
    EXPECT_TRUE(CDevice::Instance()->Halted);
    EXPECT_EQ(Pc(), main);
  }
}

// A project script that defines TargetReset resets in place of the engine's
// reset job.
TEST_F(MainWindowRunControl, AScriptsTargetResetTakesTheResetOver)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("p.tdebug");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("void OnProjectLoad (void) { }\nvoid TargetReset (void) { Util.Log (\"own reset\"); }\n");
  file.close();
  ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
  TakeJobs();
  Mark();
  Type("Debug.Reset");
  EXPECT_TRUE(NewLines().contains("own reset")) << NewLines().join('\n').toStdString();
  EXPECT_EQ(Count(TakeJobs(), JT_RESET), 0);
}

// Without a program-counter mapping of the core plug-in the next PC has no
// register to go to: refused, nothing scheduled.
TEST_F(MainWindowRunControl, NoProgramCounterRegisterNoWrite)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const CORE_PLUGIN_API* original = Core::GetPluginApi();
  CORE_PLUGIN_API api = *original;
  api.GetKestrelRegIndex = [](U32) -> U32 { return 0xFFFFFFFF; };
  Core::SetPluginApi(&api);
  TakeJobs();
  for (const char* line : {"Debug.SetNextPC 0x100", "Debug.SetNextStatement main"}) {
    Mark();
    Type(line);
    EXPECT_TRUE(NewLines().join('\n').endsWith("no program counter register")) << NewLines().join('\n').toStdString();
  }
  Core::SetPluginApi(original);
  EXPECT_EQ(Count(TakeJobs(), JT_WRITE_REG), 0);
  EXPECT_EQ(Pc(), Symbol("main"));
}

}  // namespace
