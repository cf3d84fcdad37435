// Many debug sessions in a row in one process, each left while the target
// runs: every Debug.Start must halt at main, whatever the session before
// left behind. The engine's trace of a session (probe calls, jobs with the
// run-state flags, the events the window heard) is kept and printed when it
// does not. TARSUS_SESSION_STRESS sets the number of sessions.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "device/DeviceEventListener.h"
#include "tests/device/CallLog.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

constexpr int kStressCiSessions = 30;
constexpr int kStressMaxWaitMs = 20;
constexpr qint64 kStressGuardMs = 30000;

QString StressHex(U64 value)
{
  return QString::number(value, 16);
}

// The engine's run-state flags, as the device thread sees them.
QString StressFlagsText()
{
  CDevice* d = CDevice::Instance();
  return QString("C%1 R%2 HD%3 H%4 HS%5 RH%6 IO%7 TB=%8 PC=%9")
    .arg(int(d->Connected.load()))
    .arg(int(d->Running.load()))
    .arg(int(d->HaltDetected.load()))
    .arg(int(d->Halted.load()))
    .arg(int(d->HaltSeqActive.load()))
    .arg(int(d->ReportHalts.load()))
    .arg(int(d->InitialOpDone.load()))
    .arg(StressHex(d->TempBPAddr.load()))
    .arg(StressHex(d->ExecState.PC.load()));
}

// The completions the windows hear, in the call log beside the probe calls.
class StressHeardEvents : public CDeviceEventListener {
public:
  void OnDeviceConnectDone(CONNECT_MODES mode) override { Note(QString("connect done %1").arg(mode)); }
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override { Note(QString("reset done %1 pc %2").arg(mode).arg(StressHex(pc))); }
  void OnDeviceHaltDone(U32 pc, HALT_REASONS why) override { Note(QString("halt done pc %1 reason %2").arg(StressHex(pc)).arg(why)); }
  void OnDeviceRunToSymbolDone(U32 pc) override { Note(QString("run to symbol done pc %1").arg(StressHex(pc))); }
  void OnDeviceResumeDone(RESUME_MODES mode) override { Note(QString("resume done %1").arg(mode)); }
  void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES mode) override { Note(QString("download done %1").arg(mode)); }
  void OnDeviceDisconnectDone() override { Note("disconnect done"); }

private:
  static void Note(const QString& text) { device_test::NoteInCallLog("GUI heard " + text + " | " + StressFlagsText()); }
};

class SessionStress : public TypedConsoleSession {
protected:
  static int Sessions()
  {
    const char* text = std::getenv("TARSUS_SESSION_STRESS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kStressCiSessions;
  }

  // Events are delivered until the condition holds or the guard ran out.
  static bool WaitFor(const std::function<bool()>& done, qint64 guardMs = kStressGuardMs)
  {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < guardMs) {
      QCoreApplication::processEvents();
      DeliverDeviceEvents(1000);
      QThread::usleep(100);
    }
    return done();
  }

  // The window's own pace: its events while the target runs.
  static void RunFor(int ms)
  {
    QElapsedTimer timer;
    timer.start();
    do {
      QCoreApplication::processEvents();
      DeliverDeviceEvents(1000);
    } while (timer.elapsed() < ms);
  }
};

TEST_F(SessionStress, EveryStartHaltsAtMainAfterASessionLeftRunning)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  const U32 main = Symbol("main");
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> wait(0, kStressMaxWaitMs);
  StressHeardEvents heard;
  device_test::ProbeCallLog log;
  AnswerJobs([](DEVICE_JOB* job, I64*) {
    device_test::NoteInCallLog(QString("job %1 %2 | %3").arg(GetJobTypeName(job->Type)).arg(job->Id).arg(StressFlagsText()));
    return false;
  });
  const int sessions = Sessions();
  for (int session = 0; session < sessions; ++session) {
    device_test::TakeCalls();
    CDevice* device = CDevice::Instance();
    Type("Debug.Start");
    const bool atMain = WaitFor([device, main] {
      return device->Connected && device->Halted && device->InitialOpDone && Pc() == main &&
             !device->IsJobScheduled(JT_ANY);
    });
    if (!atMain) {
      ADD_FAILURE() << "session " << session + 1 << " of " << sessions << " (seed " << seed
                    << ") did not halt at main 0x" << StressHex(main).toStdString() << ": " << StressFlagsText().toStdString()
                    << "\n" << device_test::TakeCalls().join('\n').toStdString();
      break;
    }
    const int ms = wait(random);
    CConsoleWindow::ExecuteCommand("Debug.Continue");
    RunFor(ms);
    CConsoleWindow::ExecuteCommand("Debug.Stop");
    ASSERT_TRUE(WaitFor([device] { return !device->Connected && !device->IsJobScheduled(JT_ANY); }))
      << "session " << session + 1 << ": " << StressFlagsText().toStdString();
    Settle();
  }
  AnswerJobs(nullptr);
}

}  // namespace
