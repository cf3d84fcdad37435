// The device thread: its start and end, one pass over the job rings, the
// deferred notifications of the GUI thread, and running and completing a job.
#include "device/Device.h"

#include "core/Util.h"
#include "device/DeviceEvents.h"
#include "device/ProbeCalls.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr int kJobsPerPass = 100;
constexpr U32 kConnectedWaitMs = 200;
constexpr U64 kNoNotification = ~0ull;

std::atomic<Qt::HANDLE> g_deviceThread{nullptr};

}  // namespace

bool IsDeviceThread()
{
  return QThread::currentThreadId() == g_deviceThread.load();
}

void CDevice::run()
{
  InitThread();
  while (!StopRequested.load()) {
    int taken = 0;
    {
      std::lock_guard<std::recursive_mutex> guard(m_deviceLock);
      taken = ProcessJobs();
    }
    // A full pass goes straight on; while connected, halts and external
    // resumes must be noticed even when no job arrives.
    if (taken < kJobsPerPass)
      m_wakeUp.Wait(!Connected.load() ? CAutoResetEvent::kInfinite : IsPollingQuickly() ? 1 : kConnectedWaitMs);
  }
  ExitThread();
  // A later thread may get the same id.
  g_deviceThread.store(nullptr);
  m_threadAlive.store(false);
}

void CDevice::InitThread()
{
  g_deviceThread.store(QThread::currentThreadId());
  setPriority(QThread::LowestPriority);
  ReadProbeLibInfo();
}

void CDevice::ExitThread()
{
  // Leaves a connected probe as a disconnect does.
  Disconnect();
}

int CDevice::ProcessJobs()
{
  int taken = 0;
  while (taken < kJobsPerPass) {
    CheckHandleNotifications();
    CheckHandleHalt();
    // A target found running while believed halted was resumed by someone else.
    CheckHandleResume(-1);
    DEVICE_JOB* job = nullptr;
    if (!TakeNextJob(&job))
      break;
    ++taken;
    ExecuteJob(job);
  }
  return taken;
}

bool CDevice::TakeNextJob(DEVICE_JOB** job)
{
  for (U32 ring = 0; ring < 3; ++ring) {
    for (;;) {
      const U32 index = m_readIndex[ring].load(std::memory_order_relaxed);
      DEVICE_JOB* slot = &m_rings[ring][index];
      // A free slot, or one still waiting for the delivery of its
      // completion (taken a lap ago), means the ring holds no new job.
      if (LoadJobType(slot) == JT_NONE || (LoadJobFlags(slot) & JOB_FLAG_TAKEN))
        break;
      SetJobFlags(slot, JOB_FLAG_TAKEN);
      m_readIndex[ring].store((index + 1) % kJobRingSize, std::memory_order_release);
      if (!IsValidJob(slot)) {
        ClearSlot(slot);
        continue;
      }
      *job = slot;
      return true;
    }
  }
  return false;
}

void CDevice::CheckHandleNotifications()
{
  const U64 connect = PendingFinishConnect.exchange(kNoNotification);
  if (connect != kNoNotification) {
    FinishConnect(static_cast<U32>(connect));
    PostJobCompletion(JT_CONNECT, Connected.load() ? 0 : 1, connect, ExecState.PC.load(), 0);
  }
  const U64 reset = PendingFinishReset.exchange(kNoNotification);
  if (reset != kNoNotification) {
    FinishReset(static_cast<U32>(reset));
    PostJobCompletion(JT_RESET, 0, reset, ExecState.PC.load(), 0);
  }
  const U64 verdict = PendingBPCondVerdict.exchange(kNoNotification);
  if (verdict != kNoNotification)
    OnDeviceBPConditionEvaluated(verdict & ~1ull, (verdict & 1) != 0);
}

void CDevice::ExecuteJob(DEVICE_JOB* job)
{
  // Cancelled before the thread reached it.
  if (!IsJobPending(job)) {
    ClearSlot(job);
    return;
  }
  const int skip = PrepareJob(job);
  m_runningStepEnds.store(StepActive.Ends());
  m_runningJobId.store(LoadJobId(job));
  const I64 result = skip ? 0 : RunJob(job);
  m_runningJobId.store(~0ull);
  // CompleteJob clears the pending bit once the completion is posted.
  CompleteJob(job, static_cast<int>(result));
}

int CDevice::PrepareJob(DEVICE_JOB* job)
{
  const U32 type = job->Type;
  if (type == JT_HALT && IsTargetHalted())
    return 1;
  switch (type) {
  case JT_RESET:
  case JT_HALT:
  case JT_CONTINUE:
  case JT_STEP_INST:
  case JT_STEP_INTO:
  case JT_STEP_OVER:
  case JT_STEP_OUT:
    CancelJobs(JT_ANY, 2);
    CancelJobs(JT_ANY, 1);
    break;
  case JT_START_HSS:
    CancelJobs(JT_READ_HSS, 1);
    break;
  case JT_START_POWER_TRACE:
    CancelJobs(JT_READ_POWER_TRACE, 1);
    break;
  default:
    break;
  }
  return 0;
}

int CDevice::CompleteJob(DEVICE_JOB* job, int result)
{
  const U32 type = job->Type;
  job->Status = result == -1 ? 1 : result < 0 ? 2 : 0;
  // Before the pending bit clears: a waiter that sees the job done finds it.
  RecordJobOutcome(job);
  bool post = job->Status != 2;
  if (post && (type == JT_RESET || IsStepJobType(type)))
    job->Res0 = static_cast<I64>(ExecState.PC.load());
  // Their outcome reaches the GUI through the halt sequence.
  if (type == JT_HALT || type == JT_RUN_TO)
    post = false;
  // A source step that goes on under a temporary breakpoint.
  if ((type == JT_STEP_INTO || type == JT_STEP_OVER || type == JT_STEP_OUT) && result == 1)
    post = false;
  if (post && type == JT_WRITE_REG)
    SetTargetExecState(0, 0);
  if (post && MuteCompletions[type].load())
    post = false;
  if (post && PostJobCompletedEvent(job) == 0) {
    // Cleared after posting, so that a waiter sees the completion queued;
    // when the GUI thread already delivered it, the slot is ours to free.
    if (ClearJobFlags(job, JOB_FLAG_PENDING) & JOB_FLAG_DELIVERED)
      ClearSlot(job);
    return 0;
  }
  ClearSlot(job);
  return 0;
}

U64 CDevice::PostJobCompletion(U32 type, U32 status, U64 arg0, U64 res0, U64 res1)
{
  DEVICE_JOB job{};
  job.Type = type;
  job.Status = status;
  job.Arg0 = arg0;
  job.Res0 = static_cast<I64>(res0);
  job.Res1 = res1;
  return PostCompletedJobCopy(&job);
}

U64 CDevice::PostCompletedJobCopy(const DEVICE_JOB* job)
{
  if (!job || job->Type == JT_NONE || job->Type > JT_ANY || MuteCompletions[job->Type].load() == 1)
    return kJobFailed;
  DEVICE_JOB* slot = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_copyLock);
    DEVICE_JOB* next = &m_completedCopies[m_copyWriteIndex];
    // A copy whose completion is not yet delivered is never overwritten.
    if (LoadJobType(next) == JT_NONE) {
      FillSlot(next, job, job->Ring, job->Id, 0);
      m_copyWriteIndex = (m_copyWriteIndex + 1) % kJobRingSize;
      slot = next;
    }
  }
  if (!slot) {
    qWarning("Completed job queue full. %s not inserted", GetJobTypeName(job->Type));
    return kJobFailed;
  }
  if (PostJobCompletedEvent(slot) != 0) {
    ClearSlot(slot);
    return kJobFailed;
  }
  return 0;
}
