// The main window's device events on the simulated target: the after-halt
// work (the project's AfterTargetHalt) once after a run of steps and never
// for halt reason 1, the reset in mode 0, attaching to a running target, a
// lost connection, a connect-mode change during the connection, the
// periodic update only while connected, the warning of a trace start
// without a program image or a filled instruction cache, and a program
// waiting for semihosting input getting the terminal's input field focused.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/CoreImage.h"
#include "device/SemiHost.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/StatusBar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <thread>

namespace {

const char kAfterHalt[] = "void AfterTargetHalt (void) { Util.Log (\"after-halt\"); }\n";

class DeviceEvents : public DriverSession {
protected:
  int AfterHaltCount() { return DrainedConsoleText().split('\n').count("after-halt"); }
  QTimer* Timer(const char* name) { return m_window->findChild<QTimer*>(name); }
  void WaitWhileActive(QTimer* timer)
  {
    while (timer->isActive())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  QString StatusText()
  {
    CStatusBar* bar = CStatusBar::Instance();
    QMetaObject::invokeMethod(bar, "OnTimerTimeout");
    return bar->findChild<QLabel*>("labelStatus")->text();
  }
  void Start()
  {
    LoadProject(Elf(), kAfterHalt);
    Run({"Debug.Start"});
    ASSERT_TRUE(CDevice::Instance()->Connected.load());
    ASSERT_TRUE(CDevice::Instance()->Halted.load());
  }
};

TEST_F(DeviceEvents, StepsBackToBackRunTheAfterHaltWorkOnceAfterTheLast)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf(), kAfterHalt);
  CDevice::Instance()->ReportHalts.store(true);
  m_window->OnDeviceStepped(0x200);
  m_window->OnDeviceStepped(0x204);
  EXPECT_EQ(AfterHaltCount(), 0) << "postponed by the second step";
  WaitWhileActive(Timer("haltedAndTOElapsedTimer"));
  EXPECT_EQ(AfterHaltCount(), 1);
}

struct HaltCase {
  int reason;
  bool atOnce;     // the after-halt work runs within the call
  int afterTimer;  // runs after the halted-and-time-out timer
};

TEST_F(DeviceEvents, TheHaltReasonDecidesTheAfterHaltWork)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf(), kAfterHalt);
  CDevice::Instance()->ReportHalts.store(true);
  const HaltCase cases[] = {{0, true, 1}, {1, false, 0}, {2, true, 1}, {3, false, 1}};
  for (const HaltCase& c : cases) {
    const int before = AfterHaltCount();
    m_window->OnDeviceHaltDone(0x1FC, static_cast<HALT_REASONS>(c.reason));
    EXPECT_EQ(AfterHaltCount() - before, c.atOnce ? 1 : 0) << "reason " << c.reason;
    WaitWhileActive(Timer("haltedAndTOElapsedTimer"));
    EXPECT_EQ(AfterHaltCount() - before, c.afterTimer) << "reason " << c.reason;
  }
}

TEST_F(DeviceEvents, WithoutAConfirmedHaltNoAfterHaltWorkRuns)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf(), kAfterHalt);
  CDevice::Instance()->ReportHalts.store(false);
  m_window->OnDeviceHaltDone(0x1FC, static_cast<HALT_REASONS>(0));
  EXPECT_EQ(AfterHaltCount(), 0);
}

TEST_F(DeviceEvents, AResetInModeZeroSaysSoThenTheHaltBringsTheAfterHaltWork)
{
  TARSUS_REQUIRE_FIRMWARE();
  Start();
  const int before = AfterHaltCount();
  m_window->OnDeviceResetDone(0x100, RM_RESET_HALT);
  EXPECT_EQ(StatusText(), "Device was reset");
  EXPECT_EQ(AfterHaltCount(), before) << "only the halt completion brings it";
  Run({});
  EXPECT_EQ(AfterHaltCount(), before + 1);
  EXPECT_EQ(StatusText(), "CPU halted");
}

TEST_F(DeviceEvents, AttachingToARunningTargetLeavesItRunning)
{
  TARSUS_REQUIRE_FIRMWARE();
  Start();
  Run({"Debug.Continue", "Debug.Stop"});
  ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_CONNECT_MODE), CM_ATTACH, false), 0);
  TakeJobs();
  Run({"Debug.Connect"});
  CDevice* device = CDevice::Instance();
  EXPECT_TRUE(device->Connected.load());
  EXPECT_FALSE(device->Halted.load());
  EXPECT_EQ(StatusText(), "CPU running...");
  const auto jobs = TakeJobs();
  EXPECT_TRUE(JobsOf(jobs, JT_HALT).empty());
  EXPECT_EQ(JobsOf(jobs, JT_START_SIMPLE_TRACE).size(), 1u);
  EXPECT_TRUE(JobsOf(jobs, JT_RESET).empty());
}

TEST_F(DeviceEvents, ALostConnectionAsksAndYesDisconnects)
{
  TARSUS_REQUIRE_FIRMWARE();
  Start();
  Run({"Debug.Continue"});
  KESTREL_SIM_LoseConnection();
  const QStringList out = Run({"#answer Yes", "#wait disconnected 60000"});
  EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  EXPECT_EQ(out.filter("= BOX").join('\n'),
            "= BOX Target Connection Lost: Failed to read target status. Abort Debug Session?");
  EXPECT_TRUE(out.contains("Kestrel: connection to target device lost.")) << out.join('\n').toStdString();
  EXPECT_TRUE(out.contains("Kestrel: disconnected from target device")) << out.join('\n').toStdString();
  EXPECT_FALSE(CDevice::Instance()->Connected.load());
  KESTREL_SIM_Restart();
}

TEST_F(DeviceEvents, AConnectModeChangedDuringTheConnectionIsReportedAndTheModeStillFollowed)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_CONNECT_MODE), CM_DOWNLOAD_RESET, false), 0);
  TakeJobs();
  m_window->ConnectTarget(CM_DOWNLOAD_RESET);
  ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_CONNECT_MODE), CM_ATTACH, false), 0);
  Run({});
  const QStringList console = DrainedConsoleText().split('\n');
  EXPECT_TRUE(console.contains("Changing the connection mode while the connection sequence is in progress may lead "
                               "to undefined behaviour"))
    << console.join('\n').toStdString();
  const auto resets = JobsOf(TakeJobs(), JT_RESET);
  ASSERT_FALSE(resets.empty());
  EXPECT_EQ(resets.front().a, 3u) << "the reset before the download of the download-and-reset mode";
}

TEST_F(DeviceEvents, ThePeriodicUpdateRunsOnlyWhileConnected)
{
  TARSUS_REQUIRE_FIRMWARE();
  QTimer* timer = Timer("periodicUpdateTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());
  Start();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 200);
  Run({"Debug.Stop"});
  EXPECT_FALSE(timer->isActive());
}

struct TraceStartCase {
  bool image;   // the program's image is in the core support module
  bool filled;  // the instruction cache was filled by hand
  bool warns;
};

// The probe decodes the trace from its instruction cache: without a program
// image to fill it from, and without the cache filled by hand, the user is told.
TEST_F(DeviceEvents, ATraceStartWithoutImageOrFilledCacheWarns)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  // The cases with an image first: the image goes once cleared.
  const TraceStartCase cases[] = {{true, false, false}, {true, true, false}, {false, true, false}, {false, false, true}};
  CDevice* device = CDevice::Instance();
  for (const TraceStartCase& c : cases) {
    if (!c.image)
      Core::ClearImage();
    const CORE_IMAGE_REGION* regions = nullptr;
    U64 lowest = 0;
    U64 highestEnd = 0;
    ASSERT_EQ(Core::GetImage(&regions, &lowest, &highestEnd) > 0, c.image);
    device->TraceCacheFilled.store(c.filled);
    QStringList boxes;
    {
      ModalAnswer<CMessageBox> answer([&boxes](CMessageBox* box) {
        boxes << box->windowTitle().trimmed() + ": " + box->GetText();
        for (QAbstractButton* button : box->GetButtonBox()->buttons())
          button->click();
      });
      m_window->OnDeviceStartInstTraceDone();
      QCoreApplication::processEvents();
    }
    SCOPED_TRACE(testing::Message() << "image " << c.image << ", filled " << c.filled);
    ASSERT_EQ(boxes.size(), c.warns ? 1 : 0) << boxes.join('\n').toStdString();
    if (c.warns) {
      EXPECT_TRUE(boxes[0].startsWith("Instruction Cache not Initialized: ")) << boxes[0].toStdString();
      EXPECT_TRUE(boxes[0].contains("Debug.ReadIntoInstCache")) << boxes[0].toStdString();
    }
  }
  device->TraceCacheFilled.store(false);
}

// The request comes from the device thread; whatever had the focus, the
// user's next keys go to the terminal's input field.
TEST_F(DeviceEvents, ASemihostingInputRequestFocusesTheTerminalsInputField)
{
  CTerminalWindow* terminal = CTerminalWindow::Instance();
  m_window->ShowWindow(terminal);
  auto* input = terminal->findChild<QLineEdit*>();
  ASSERT_NE(input, nullptr);
  m_window->ShowWindow(CConsoleWindow::Instance());
  ASSERT_NE(input->window()->focusWidget(), input);
  std::thread device([] { emit CSemiHost::Instance()->InputRequestStarted(4); });
  device.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(input->window()->focusWidget(), input);
}

}  // namespace
