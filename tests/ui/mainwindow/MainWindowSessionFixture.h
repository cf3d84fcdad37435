// A main window per case on the simulated "MPS2-AN386": lines typed into
// the console as a user types them, each followed by the jobs and device
// events it caused; a session started through Debug.Start halts at main.
// The jobs the engine runs are recorded through its job hook, which a case
// may also use to answer a job in place of the engine.
#pragma once

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "core/ConfirmedPaths.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "values/CallStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TypedConsoleSession : public testing::Test {
protected:
  static constexpr U32 kCortexM4 = 0x0E000004;
  static constexpr char kFirmware[] = "demo_mps2_soft_O0_d5";

  static void SetUpTestSuite() { s_Environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_Environment;
  }

  void SetUp() override
  {
    CMainWindow::Instance();
    m_Shown = ConsoleLines().size();
    CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64* result) {
      std::function<bool(DEVICE_JOB*, I64*)> answer;
      {
        std::lock_guard<std::mutex> guard(m_JobsLock);
        m_Jobs.push_back(job->Type);
        answer = m_Answer;
      }
      return answer ? answer(job, result) : false;
    });
  }

  void TearDown() override
  {
    // What the case left in the background (the finder's counts) is told to this case.
    Settle();
    if (CDevice::Instance()->Connected) {
      Type("Debug.Stop");
      WaitUntil([] { return !CDevice::Instance()->Connected; });
    }
    CDevice::Instance()->SetJobRunHook(nullptr);
    KScript::Reset();
    CProject::Instance()->SetCorePluginPath(QString());
    delete CMainWindow::Instance();
    ElfApi::Close();
    // What the session left (the program's warnings, the script's last error)
    // is not the next case's.
    CProject::Instance()->ClearWarnings();
    KScript::ClearError();
  }

  // The core plug-in, the device, its interface and the program.
  void Prepare()
  {
    // The build's plug-in lies outside the plug-ins directory beside the test.
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    ASSERT_TRUE(IsCorePluginLoaded()) << NewLines().join('\n').toStdString();
    Type("Project.SetTargetIF SWD");
    Type(QString("File.Open %1").arg(QString::fromStdString(Elf())));
  }

  // Prepared, started in the default modes and halted at main.
  void StartHalted()
  {
    Prepare();
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    ASSERT_TRUE(CDevice::Instance()->Connected);
    ASSERT_TRUE(CDevice::Instance()->Halted);
  }

  // The main window shown, with whatever its first show opened dismissed.
  static void ShowMainWindow()
  {
    CMainWindow* main = CMainWindow::Instance();
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    main->show();
    for (int round = 0; round < 30000 && !main->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(main->IsFirstShowDone());
  }

  static CDockWindow* Dock(const char* name)
  {
    return CMainWindow::Instance()->findChild<CDockWindow*>(name, Qt::FindDirectChildrenOnly);
  }

  // The main window large enough for the rows, the dock shown on top.
  static void ShowDock(const char* name)
  {
    CMainWindow* main = CMainWindow::Instance();
    main->resize(1600, 1200);
    CDockWindow* dock = Dock(name);
    ASSERT_NE(dock, nullptr) << name;
    dock->show();
    dock->raise();
    Settle();
  }

  static std::string Elf() { return tarsus::test::FirmwareDir() + "/" + kFirmware + ".elf"; }

  static U32 Symbol(const std::string& name)
  {
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(Elf()))
      if (s.name == name)
        return static_cast<U32>(s.addr & ~1ull);
    ADD_FAILURE() << name << " not in nm's list";
    return 0;
  }

  static U32 Pc() { return static_cast<U32>(CDevice::Instance()->ExecState.PC.load()); }

  // Waits on the test's own thread for the device thread's flag; a guard.
  static bool WaitForFlag(const std::atomic<bool>& flag)
  {
    for (int round = 0; round < 600000 && !flag.load(); ++round)
      QThread::usleep(100);
    return flag.load();
  }

  // The line as typed, then its jobs and their events.
  void Type(const QString& line)
  {
    CConsoleWindow::ExecuteCommand(line);
    Settle();
    // The command states follow the breakpoint and run-state events as the
    // device-event handlers refresh them.
    CMainWindow::Instance()->UpdateActions();
  }

  // Events are delivered until no job is queued or running and the event
  // ring stayed empty for a few rounds.
  static void Settle()
  {
    int quiet = 0;
    for (int round = 0; round < 100000 && quiet < 20; ++round) {
      QCoreApplication::processEvents();
      U32 ring = 4;
      // The file finder counts the source files a line resolved after its delay.
      const bool busy = DeliverDeviceEvents(1000) > 0 || CDevice::Instance()->FindUnfinishedJob(JT_ANY, &ring) >= 0 ||
                        CFileFinder::Instance()->IsAnnouncementPending();
      quiet = busy ? 0 : quiet + 1;
      QThread::usleep(500);
    }
  }

  // Delivers events until the condition holds; a guard, not a timing check.
  static void WaitUntil(const std::function<bool()>& done)
  {
    int round = 0;
    for (; round < 600000 && !done(); ++round) {
      QCoreApplication::processEvents();
      DeliverDeviceEvents(1000);
      QThread::usleep(100);
    }
    // A condition never reached would otherwise cost a minute unnoticed.
    if (round == 600000)
      ADD_FAILURE() << "condition not reached";
    Settle();
  }

  // The call stack unwound frame by frame after a halt, as the call stack
  // window does.
  static void UnwindStack()
  {
    CCallStack* stack = CCallStack::Instance();
    bool complete = false;
    const auto done = QObject::connect(stack, &CCallStack::UnwindComplete, [&complete] { complete = true; });
    const auto next = QObject::connect(
        stack, &CCallStack::UnwindNextFrameDone, stack, [stack] { stack->UnwindNextFrame(); }, Qt::QueuedConnection);
    stack->Unwind();
    stack->UnwindNextFrame();
    WaitUntil([&complete] { return complete; });
    QObject::disconnect(next);
    QObject::disconnect(done);
    ASSERT_TRUE(complete) << "the call stack was not unwound";
  }

  // The console's lines since the case began (or since the last Mark).
  QStringList NewLines() { return ConsoleLines().mid(m_Shown); }
  void Mark() { m_Shown = ConsoleLines().size(); }

  static QStringList ConsoleLines()
  {
    QStringList lines = DrainedConsoleText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }

  // The types of the jobs run since the last call.
  std::vector<U32> TakeJobs()
  {
    std::lock_guard<std::mutex> guard(m_JobsLock);
    std::vector<U32> jobs;
    jobs.swap(m_Jobs);
    return jobs;
  }
  static int Count(const std::vector<U32>& jobs, U32 type)
  {
    return static_cast<int>(std::count(jobs.begin(), jobs.end(), type));
  }

  // Answers jobs in place of the engine (device thread): true with a result,
  // false to let the job run.
  void AnswerJobs(std::function<bool(DEVICE_JOB*, I64*)> answer)
  {
    std::lock_guard<std::mutex> guard(m_JobsLock);
    m_Answer = std::move(answer);
  }

  inline static GuiRunEnvironment* s_Environment = nullptr;
  int m_Shown = 0;
  std::mutex m_JobsLock;
  std::vector<U32> m_Jobs;
  std::function<bool(DEVICE_JOB*, I64*)> m_Answer;
};
