// Driving the device engine from a test: a listener that records what it
// hears, a job hook that records what the device thread runs, Qt message
// capture, and waits that deliver events while they wait.
#pragma once

#include "core/CmdLineOptions.h"
#include "core/GuiThread.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceEvents.h"
#include "device/ProbeCalls.h"
#include "tests/support/QtMessages.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace device_test {

// Every listener operation the tests look at, as "Name(arg,arg)" texts.
class RecordingListener : public CDeviceEventListener {
public:
  struct Completion {
    U32 type;
    U64 id;
    U32 status;
    U64 arg0;
    U64 arg1;
    I64 res0;
  };

  std::vector<Completion> completions;
  QStringList logTexts;
  std::vector<MSG_FLAGS> logFlags;
  QStringList calls;

  void OnJobEvent(DEVICE_JOB* job) override
  {
    completions.push_back({job->Type, job->Id, job->Status, job->Arg0, job->Arg1, job->Res0});
    CDeviceEventListener::OnJobEvent(job);
  }
  void OnDeviceLogMsg(const char* text, MSG_FLAGS flags) override
  {
    logTexts.append(QString::fromLatin1(text));
    logFlags.push_back(flags);
  }
  void OnDeviceConnectDone(CONNECT_MODES m) override { Call("ConnectDone", {m}); }
  void OnDeviceConnectFailed(CONNECT_MODES m) override { Call("ConnectFailed", {m}); }
  void OnDeviceHaltDone(U32 pc, HALT_REASONS r) override { Call("HaltDone", {pc, static_cast<U64>(r)}); }
  void OnDeviceResetDone(U32 pc, RESET_MODES m) override { Call("ResetDone", {pc, m}); }
  void OnDeviceStepIntoDone(U32 pc) override { Call("StepIntoDone", {pc}); }
  void OnDeviceStepInstDone(U32 pc) override { Call("StepInstDone", {pc}); }
  void OnDeviceStepped(U32 pc) override { Call("Stepped", {pc}); }
  void OnDeviceResumeDone(RESUME_MODES m) override { Call("ResumeDone", {static_cast<U64>(m)}); }
  void OnDeviceSetBPDone(U32 a) override { Call("SetBPDone", {a}); }
  void OnDeviceSetBPFailed(U32 a) override { Call("SetBPFailed", {a}); }
  void OnDeviceBPStateChanged() override { Call("BPStateChanged", {}); }
  void OnDeviceTPStateChanged() override { Call("TPStateChanged", {}); }
  void OnDeviceWriteRegDone(U32 i, U64 v) override { Call("WriteRegDone", {i, v}); }
  void OnDeviceWriteAccess() override { Call("WriteAccess", {}); }
  void OnDeviceSetTargetExecStateDone(U64 pc, U64 sp) override { Call("SetTargetExecStateDone", {pc, sp}); }
  void OnDeviceSetConfigParamDone(U32 id, const char* t) override
  {
    calls.append(QString("SetConfigParamDone(%1,\"%2\")").arg(id).arg(t));
  }
  void OnDeviceSetConfigParamDone(U32 id, int v) override { Call("SetConfigParamDone", {id, U64(I64(v))}); }
  void OnDeviceExecKestrelCmdFailed(const char* c, const char* a) override
  {
    calls.append(QString("ExecKestrelCmdFailed(\"%1\",\"%2\")").arg(c, a));
  }
  void OnDeviceCPUModeChanged(U32 m) override { Call("CPUModeChanged", {m}); }
  void OnDeviceExecModeChanged(U32 m) override { Call("ExecModeChanged", {m}); }
  void OnDeviceAboutToStep() override { Call("AboutToStep", {}); }
  void OnDeviceSetStatusMsg(const char* text) override { calls.append(QString("Status(%1)").arg(text)); }
  void OnDeviceSetProgressValue(int v) override { Call("Progress", {U64(I64(v))}); }
  void OnDeviceEndProgress() override
  {
    Call("EndProgress", {});
    if (onEndProgress)
      onEndProgress();
  }

  std::function<void()> onEndProgress;

  void Clear()
  {
    completions.clear();
    logTexts.clear();
    logFlags.clear();
    calls.clear();
  }

protected:
  void Call(const char* name, std::initializer_list<U64> args)
  {
    QStringList texts;
    for (U64 a : args)
      texts.append(QString("0x%1").arg(a, 0, 16));
    calls.append(QString("%1(%2)").arg(name, texts.join(",")));
  }
};

// What the device thread ran, in order; each job's result comes from a rule.
class JobRecorder {
public:
  struct Run {
    U32 type;
    U64 id;
    U64 arg0;
  };
  using Rule = std::function<I64(DEVICE_JOB*)>;

  explicit JobRecorder(Rule rule = nullptr) : m_rule(std::move(rule))
  {
    CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64* result) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_runs.push_back({job->Type, job->Id, job->Arg0});
      }
      *result = m_rule ? m_rule(job) : 0;
      return true;
    });
  }
  ~JobRecorder() { CDevice::Instance()->SetJobRunHook(nullptr); }

  std::vector<Run> Runs()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_runs;
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_runs.size();
  }

private:
  Rule m_rule;
  std::mutex m_lock;
  std::vector<Run> m_runs;
};

// While it lives, the probe reports a halted target and forwards every other
// call to the library: for tests that pretend to be connected, so that the
// device thread's halt polling finds nothing to do.
class HaltedProbe {
public:
  HaltedProbe()
  {
    m_calls = LibraryProbeCalls();
    m_calls.IsHalted = [] { return 1; };
    SetProbeCalls(&m_calls);
  }
  ~HaltedProbe() { SetProbeCalls(nullptr); }

private:
  ProbeCalls m_calls;
};

// Delivers device events until the condition holds; fails the test after a
// generous limit so that a broken engine cannot hang the run.
inline bool DeliverUntil(const std::function<bool()>& condition)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "condition not reached";
      return false;
    }
    if (DeliverDeviceEvents(1000) == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits without delivering anything.
inline bool WaitUntil(const std::function<bool()>& condition)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "condition not reached";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Delivers until nothing more arrives from the device thread for a moment.
inline void DeliverAll()
{
  int quiet = 0;
  while (quiet < 20) {
    if (DeliverDeviceEvents(1000) > 0)
      quiet = 0;
    else {
      ++quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

inline DEVICE_JOB MakeJob(U32 type, U64 arg0 = 0, U64 arg1 = 0)
{
  DEVICE_JOB job{};
  job.Type = type;
  job.Arg0 = arg0;
  job.Arg1 = arg1;
  return job;
}

// Schedules a job; a type that needs a dynamic parameter gets one.
inline U32 Schedule(U32 type, U64 arg0 = 0, U64 arg1 = 0)
{
  DEVICE_JOB job = MakeJob(type, arg0, arg1);
  if (JobNeedsDynParam(type))
    AllocJobParam(&job, 0, 8);
  return CDevice::Instance()->ScheduleJob(&job);
}

// The engine as each test finds it: logging on, this thread the GUI thread,
// nothing muted, the target neither connected nor halted.
class DeviceTest : public testing::Test {
protected:
  void SetUp() override
  {
    RecordGuiThread();
    g_CmdLineOptions.debug = true;
    device = CDevice::Instance();
    for (auto& mute : device->MuteCompletions)
      mute.store(0);
    DeliverAll();
    QtMessages::Clear();
    listener.Clear();
  }
  void TearDown() override
  {
    device->SetJobRunHook(nullptr);
    DeliverAll();
    device->Connected.store(false);
    device->HaltDetected.store(false);
    device->Halted.store(false);
    device->StepActive.store(false);
    device->ReportHalts.store(false);
    g_CmdLineOptions.debug = false;
  }

  CDevice* device = nullptr;
  QtMessages messages;
  RecordingListener listener;
};

}  // namespace device_test
