// Scheduling, searching, cancelling and waiting for jobs, from any thread.
#include "device/Device.h"

#include "core/GuiThread.h"
#include "core/Util.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A slot's fields as the scheduler fills them; Id, Flags and Type are
// stored atomically by the caller, Type last.
void CopyJobBody(DEVICE_JOB* slot, const DEVICE_JOB* job)
{
  slot->Status = job->Status;
  slot->Res0 = job->Res0;
  slot->Res1 = job->Res1;
  slot->Res2 = job->Res2;
  slot->Res3 = job->Res3;
  slot->Arg0 = job->Arg0;
  slot->Arg1 = job->Arg1;
  slot->Arg2 = job->Arg2;
  slot->Arg3 = job->Arg3;
  slot->Arg4 = job->Arg4;
  for (int i = 0; i < 3; ++i) {
    slot->DynParam[i] = job->DynParam[i];
    slot->DynParamSize[i] = job->DynParamSize[i];
  }
}

bool MatchesType(U32 slotType, U32 type)
{
  return slotType != 0 && (type == JT_ANY || slotType == type);
}

}  // namespace

void CDevice::ClearSlot(DEVICE_JOB* slot)
{
  FreeJobBuffers(slot);
  DEVICE_JOB empty{};
  CopyJobBody(slot, &empty);
  slot->Ring = 0;
  StoreJobId(slot, 0);
  StoreJobFlags(slot, 0);
  // Last: a scheduler that sees the slot free sees all of it cleared.
  StoreJobType(slot, JT_NONE);
}

void CDevice::FillSlot(DEVICE_JOB* slot, const DEVICE_JOB* job, U32 ring, U64 id, U32 flags)
{
  CopyJobBody(slot, job);
  slot->Ring = ring;
  StoreJobId(slot, id);
  StoreJobFlags(slot, flags | (job->DynParam[0] ? U32{JOB_FLAG_HAS_PARAM} : 0u));
  StoreJobType(slot, job->Type);
}

U32 CDevice::ScheduleJob(DEVICE_JOB* job)
{
  if (!job || job->Type == JT_NONE || job->Type > JT_ANY)
    return kJobFailed;
  // A job no thread will run would only wait out its time-out.
  if (!m_threadAlive.load() || StopRequested.load()) {
    LogWarnMsg(UTIL_sprintfStatic("Job %s not scheduled. The device thread is not running.", GetJobTypeName(job->Type)));
    return RefuseJob(job);
  }
  const U32 ring = static_cast<U32>(GetJobRing(job->Type));
  bool accepted = false;
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    const U32 index = m_writeIndex[ring].load(std::memory_order_relaxed);
    DEVICE_JOB* slot = &m_rings[ring][index];
    if (LoadJobType(slot) == JT_NONE) {
      // The whole job is in place before its type makes it visible to the
      // device thread, which takes any slot whose type is set.
      FillSlot(slot, job, ring, m_nextJobId.fetch_add(1), JOB_FLAG_PENDING);
      m_writeIndex[ring].store((index + 1) % kJobRingSize, std::memory_order_release);
      accepted = true;
    }
  }
  if (!accepted) {
    LogWarnMsg(UTIL_sprintfStatic("Job %s not scheduled. Queue is full.", GetJobTypeName(job->Type)));
    return RefuseJob(job);
  }
  LogDebugMsg(UTIL_sprintfStatic("Job scheduled: %s", GetJobTypeName(job->Type)));
  m_wakeUp.Set();
  return 0;
}

U32 CDevice::RefuseJob(DEVICE_JOB* job)
{
  FreeJobBuffers(job);
  if (IsGuiThread())
    m_guiRefusals.fetch_add(1);
  return kJobFailed;
}

void CDevice::RecordJobOutcome(const DEVICE_JOB* job)
{
  const U64 id = LoadJobId(job);
  const U64 entry = id << 9 | U64{job->Type & 0x7F} << 2 | (job->Status & 3);
  m_outcomes[id % kJobRingSize].store(entry, std::memory_order_release);
}

int CDevice::GetJobOutcome(U64 id, U32* type) const
{
  const U64 entry = m_outcomes[id % kJobRingSize].load(std::memory_order_acquire);
  // Type 0 marks a slot no job has used yet.
  if (entry >> 9 != id || (entry >> 2 & 0x7F) == 0)
    return -1;
  if (type)
    *type = static_cast<U32>(entry >> 2 & 0x7F);
  return static_cast<int>(entry & 3);
}

U64 CDevice::NextJobId() const
{
  return m_nextJobId.load();
}

DEVICE_JOB* CDevice::GetJobSlot(U32 ring, U32 index)
{
  return ring < kJobRingCount && index < kJobRingSize ? &m_rings[ring][index] : nullptr;
}

I64 CDevice::FindJob(U32 type, U32* ring) const
{
  U32 first = 0;
  U32 last = 2;
  const U32 wanted = ring ? *ring : 4;
  if (wanted == 3)
    first = last = static_cast<U32>(GetJobRing(type));
  else if (wanted < 3)
    first = last = wanted;
  for (U32 r = first; r <= last; ++r) {
    const U32 read = m_readIndex[r].load(std::memory_order_acquire);
    const U32 write = m_writeIndex[r].load(std::memory_order_acquire);
    U32 count = (write + kJobRingSize - read) % kJobRingSize;
    // Equal indices mean an empty ring, or a full one when the slot there waits to run.
    if (count == 0) {
      const DEVICE_JOB* slot = &m_rings[r][read];
      if (LoadJobType(slot) != JT_NONE && !(LoadJobFlags(slot) & JOB_FLAG_TAKEN))
        count = kJobRingSize;
    }
    for (U32 i = 0, index = read; i < count; ++i, index = (index + 1) % kJobRingSize) {
      if (MatchesType(LoadJobType(&m_rings[r][index]), type)) {
        if (ring)
          *ring = r;
        return index;
      }
    }
  }
  return -1;
}

I64 CDevice::FindUnfinishedJob(U32 type, U32* ring) const
{
  // A taken job sits just before its ring's read index until it is done.
  const auto findRunning = [this, type, ring]() -> I64 {
    for (U32 r = 0; r < 3; ++r) {
      const U32 index = (m_readIndex[r].load(std::memory_order_acquire) + kJobRingSize - 1) % kJobRingSize;
      const DEVICE_JOB* slot = &m_rings[r][index];
      const U32 flags = LoadJobFlags(slot);
      if ((flags & JOB_FLAG_TAKEN) && (flags & JOB_FLAG_PENDING) && MatchesType(LoadJobType(slot), type)) {
        if (ring)
          *ring = r;
        return index;
      }
    }
    return -1;
  };
  I64 index = findRunning();
  if (index >= 0)
    return index;
  U32 any = 4;
  index = FindJob(type, &any);
  if (index >= 0) {
    if (ring)
      *ring = any;
    return index;
  }
  // A job the thread took after the first look was in neither place when
  // looked for; it still runs now, as the thread takes nothing else before.
  return findRunning();
}

bool CDevice::IsJobScheduled(U32 type) const
{
  if (type == JT_ANY_STEP) {
    for (U32 step = JT_STEP_INST; step <= JT_STEP_OUT; ++step) {
      U32 ring = 0;
      if (FindJob(step, &ring) >= 0)
        return true;
    }
    return false;
  }
  U32 ring = 3;
  return FindJob(type, &ring) >= 0;
}

void CDevice::CancelJobs(U32 type, U32 ring)
{
  U32 first = ring;
  U32 last = ring;
  if (ring == 3)
    first = last = static_cast<U32>(GetJobRing(type));
  else if (ring >= 4) {
    first = 0;
    last = kJobRingCount - 1;
  }
  // No slot is filled while the job lock is held, so a matching type still
  // belongs to the job whose pending bit is cleared.
  std::lock_guard<std::mutex> guard(m_jobLock);
  for (U32 r = first; r <= last; ++r) {
    for (DEVICE_JOB& slot : m_rings[r]) {
      if (!MatchesType(LoadJobType(&slot), type))
        continue;
      U32 flags = LoadJobFlags(&slot);
      // A job the device thread has taken runs on; its bit clears when it is done.
      while ((flags & JOB_FLAG_PENDING) && !(flags & JOB_FLAG_TAKEN)) {
        if (__atomic_compare_exchange_n(&slot.Flags, &flags, flags & ~JOB_FLAG_PENDING, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
          break;
      }
    }
  }
}

U64 CDevice::WaitForJob(U32 ring, U32 index, bool processEvents, U32 timeoutMs)
{
  if (index >= kJobRingSize) {
    LogWarnMsg("Job not scheduled. Queue is full.");
    return 0;
  }
  if (ring >= kJobRingCount)
    return kJobFailed;
  const DEVICE_JOB* slot = &m_rings[ring][index];
  const U64 id = LoadJobId(slot);
  const U32 type = LoadJobType(slot);
  if (timeoutMs == kDefaultJobTimeout)
    timeoutMs = static_cast<U32>(GetJobTimeout(type));
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const U32 flags = LoadJobFlags(slot);
    if (!(flags & JOB_FLAG_PENDING) || LoadJobId(slot) != id)
      return id;
    // A step is over when its step activity ends, even before the slot is
    // done; but only a step that has begun: before that the flag is clear too.
    if (IsStepJobType(type) && m_runningJobId.load() == id && StepActive.Ends() > m_runningStepEnds.load() &&
        !StepActive.load())
      return id;
    if (!m_threadAlive.load() || StopRequested.load())
      return kJobFailed;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > std::chrono::milliseconds(timeoutMs)) {
      LogWarnMsg(UTIL_sprintfStatic("Timeout while waiting for Job %s", GetJobTypeName(type)));
      return kJobFailed;
    }
    if (processEvents && QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Yield while the job is likely to finish soon; then poll without
    // keeping a core busy.
    if (elapsed < std::chrono::milliseconds(2))
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

U64 CDevice::WaitForJobType(U32 type, bool processEvents, U32 timeoutMs)
{
  U32 ring = 4;
  const I64 index = FindJob(type, &ring);
  if (index < 0)
    return 1;
  const DEVICE_JOB* slot = &m_rings[ring][index];
  if (!IsValidJob(slot) || !IsJobPending(slot) || LoadJobType(slot) != type)
    return 1;
  return WaitForJob(ring, static_cast<U32>(index), processEvents, timeoutMs);
}

bool CDevice::IsValidJob(const DEVICE_JOB* job) const
{
  if (!job)
    return false;
  const auto address = reinterpret_cast<uintptr_t>(job);
  const auto rings = reinterpret_cast<uintptr_t>(&m_rings[0][0]);
  const auto copies = reinterpret_cast<uintptr_t>(&m_completedCopies[0]);
  const bool inRings = address >= rings && address < rings + sizeof m_rings && (address - rings) % sizeof(DEVICE_JOB) == 0;
  const bool inCopies =
    address >= copies && address < copies + sizeof m_completedCopies && (address - copies) % sizeof(DEVICE_JOB) == 0;
  if (!inRings && !inCopies)
    return false;
  const U32 type = LoadJobType(job);
  if (type == JT_NONE)
    return false;
  return !JobNeedsDynParam(type) || (LoadJobFlags(job) & JOB_FLAG_HAS_PARAM);
}

int CDevice::FreeJobParams(DEVICE_JOB* job)
{
  if (!IsValidJob(job))
    return -1;
  ClearJobFlags(job, JOB_FLAG_HAS_PARAM);
  FreeJobBuffers(job);
  return 0;
}

void CDevice::ReleaseJob(DEVICE_JOB* job)
{
  if (IsValidJob(job))
    ClearSlot(job);
}

void CDevice::ReleaseDeliveredJob(DEVICE_JOB* job)
{
  if (!IsValidJob(job))
    return;
  // A ring slot is the device thread's until it has cleared the pending bit
  // after posting; whichever of the two threads comes second frees it.
  const U32 before = SetJobFlags(job, JOB_FLAG_DELIVERED);
  if (!(before & JOB_FLAG_PENDING))
    ClearSlot(job);
}

// ---- Dynamic parameters ----

int AllocJobParam(DEVICE_JOB* job, U16 index, I64 size)
{
  if (!job || job->Type == JT_NONE || job->Type > JT_ANY || index > 2)
    return -1;
  CDevice* device = CDevice::Instance();
  if (job->DynParam[index]) {
    device->LogWarnMsg(UTIL_sprintfStatic("Job %s has unallocated parameter.", GetJobTypeName(job->Type)));
    return -1;
  }
  if (size < 1 || size > static_cast<I64>(kMaxJobParamSize)) {
    device->LogErrorMsg(
      UTIL_sprintfStatic("Size limit exceeded for dynamic parameter of job %s.", GetJobTypeName(job->Type)));
    return -1;
  }
  void* buffer = calloc(static_cast<size_t>(size) + 1, 1);
  if (!buffer) {
    fprintf(stderr, "Out of memory: %lld bytes for a job parameter\n", static_cast<long long>(size) + 1);
    abort();
  }
  job->DynParam[index] = buffer;
  job->DynParamSize[index] = static_cast<U32>(size + 1);
  return 0;
}

int AllocJobParamCopy(DEVICE_JOB* job, U16 index, U64 size, const void* data)
{
  if (size > kMaxJobParamSize)
    return AllocJobParam(job, index, static_cast<I64>(kMaxJobParamSize) + 1);
  if (AllocJobParam(job, index, static_cast<I64>(size)) != 0)
    return -1;
  if (data)
    memcpy(job->DynParam[index], data, size);
  return 0;
}
