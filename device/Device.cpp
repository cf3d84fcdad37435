/*
 * Builds the device object, runs its thread's life cycle and carries the engine's log and error
 * texts. The constructor brings the flags and ring indices to a known state before it starts the
 * thread; stopping raises a flag, wakes the thread and waits until it reports its end. StartThread
 * can then run it again on the same object. Error texts are kept under the info lock and also
 * logged as warnings.
 */
#include "device/Device.h"

#include "core/CmdLineOptions.h"
#include "core/MessageOutput.h"
#include "core/Util.h"
#include "device/DeviceEvents.h"
#include "device/Engine.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>
#include <cstring>
#include <new>

CDevice* CDevice::Instance()
{
  return TheEngine().Device();
}

bool CDevice::Exists()
{
  const CEngine* engine = CEngine::Current();
  return engine && engine->ExistingDevice();
}

DeviceJobSlots* DeviceJobSlots::New()
{
  // No constructor runs on this memory, so slots begin as plain zero bytes. It must be released
  // with free, as DeviceJobSlots::Free does, not with delete.
  void* memory = std::calloc(1, sizeof(DeviceJobSlots));
  if (!memory)
    throw std::bad_alloc();
  return static_cast<DeviceJobSlots*>(memory);
}

CDevice::CDevice()
{
  for (auto& mute : MuteCompletions)
    mute.store(0);
  for (U32 ring = 0; ring < kJobRingCount; ++ring) {
    m_readIndex[ring].store(0);
    m_writeIndex[ring].store(0);
  }
  Config = kDefaultDevConfig;
  ResetState();
  ResetConfig();
  ResetHWCapabilityFlags();
  StartThread();
}

CDevice::~CDevice()
{
  while (m_threadAlive.load()) {
    StopRequested.store(true);
    m_wakeUp.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The alive flag can drop before the thread has fully ended. Only after this join may the slots
  // below be cleared without a lock.
  wait();
  // Jobs that never ran, or whose completion was never delivered, still hold their buffers.
  for (auto& ring : m_rings) {
    for (DEVICE_JOB& slot : ring) {
      if (LoadJobType(&slot) != JT_NONE)
        ClearSlot(&slot);
    }
  }
}

void CDevice::StartThread()
{
  if (m_threadAlive.load())
    return;
  // The previous run has ended: wait() returns at once and the thread object can start again.
  wait();
  StopRequested.store(false);
  // Set before start, so that a StopThread right after this call waits for the new run instead of
  // taking it for ended.
  m_threadAlive.store(true);
  start(QThread::InheritPriority);
}

void CDevice::StopThread(bool processEvents)
{
  while (m_threadAlive.load()) {
    StopRequested.store(true);
    m_wakeUp.Set();
    // Keeps the caller's event loop going during the wait; handlers may therefore run, and call
    // back into the program, before StopThread returns.
    if (processEvents && QCoreApplication::instance())
      QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  wait();
}

void CDevice::SetJobRunHook(JobRunHook hook)
{
  // Waits for a running pass of jobs to finish, so the hook is not replaced while a job is using
  // it.
  std::lock_guard<std::recursive_mutex> guard(m_deviceLock);
  m_jobRunHook = std::move(hook);
}

void CDevice::ResetState()
{
  Connected.store(false);
  ConnectionLost.store(false);
  HaltDetected.store(false);
  Halted.store(false);
  InitialOpDone.store(false);
  HaltSeqActive.store(false);
  ReportHalts.store(false);
  NewExecution.store(false);
  // Through CStepFlag this also counts an end if a step was active, so a waiter on that step
  // learns that it is over.
  StepActive.store(false);
  TempBPOwner = 0;
  LastResetMode = 0;
  Running.store(true);
  TempBPAddr.store(~0ull);
  FrameReturnBPAddr.store(~0ull);
  LastDownloadError.store(0);
  ResetTargetExecState();
}

// ---- Diagnostic output ----

void CDevice::LogIfEnabled(const char* text, MSG_FLAGS flags)
{
  if (g_CmdLineOptions.debug || GetLogFilePath())
    OnLogMsgCallback(text, flags);
}

void CDevice::LogDebugMsg(const char* text)
{
  LogIfEnabled(text, MSG_DEVICE_INFO);
}

void CDevice::LogWarnMsg(const char* text)
{
  LogIfEnabled(text, MSG_DEVICE_WARNING);
}

void CDevice::LogInfoMsg(const char* text)
{
  OnLogMsgCallback(text, MSG_DEVICE_INFO_ALL);
}

void CDevice::LogErrorMsg(const char* text)
{
  OnLogMsgCallback(text, MSG_DEVICE_ERROR_ALL);
}

void CDevice::LogAPICall(const char*) {}

void CDevice::SetErrorMsg(DEVICE_ERR_MSGS id, const char* text)
{
  if (id < 0 || id > 2)
    return;
  {
    // The inner block releases the info lock before the text is logged, since a leaf lock must not
    // be held across a call out of the object. An empty or null text clears the entry and logs
    // nothing.
    std::lock_guard<std::mutex> guard(m_infoLock);
    UTIL_CopyString(m_errorMsgs[id], text ? text : "", sizeof m_errorMsgs[id]);
  }
  if (text && *text)
    LogWarnMsg(text);
}

QByteArray CDevice::GetErrorMsg(DEVICE_ERR_MSGS id) const
{
  if (id < 0 || id > 2)
    return QByteArray();
  std::lock_guard<std::mutex> guard(m_infoLock);
  return QByteArray(m_errorMsgs[id]);
}

PROBE_LIB_INFO CDevice::GetProbeLibInfo() const
{
  std::lock_guard<std::mutex> guard(m_infoLock);
  return m_probeLib;
}
