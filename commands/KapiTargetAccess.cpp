/*
 * Gives the command implementations their access to the target: checks whether it can be reached,
 * waits for jobs, and single register and memory transfers. Reads go to the data cache, the core
 * plugin or the device directly, while a write goes out as a command through RunCommand. The job
 * wait alternates between waiting for one job and delivering the device events it left, so that
 * windows are up to date when a script continues. State is shared with the device thread through
 * the CDevice object, whose lock is held during a direct memory read.
 */
#include "commands/KapiTargetAccess.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/KapiCommandPath.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/RegisterSet.h"
#include "device/CoreModule.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtDebug>

#include <mutex>
#include <thread>

namespace KAPI {

namespace {

constexpr int kMaxEventsPerWait = 100;
// Bounds the rounds of WaitForJobEvents, so handlers that keep scheduling jobs of the same type
// cannot hold a statement forever.
constexpr int kMaxJobsPerWait = 16;
constexpr qint64 kHaltWaitMs = 100;
constexpr qint64 kConnectWaitMs = 120000;
// In bytes: 5000 may still be read from the probe, 5001 must come from the cache or the read
// fails.
constexpr U32 kSyncReadLimit = 5000;
constexpr int kBackgroundAccessCap = 0;  // first of the device's capability flags

// A function-local static is built on first use, so setting the observer does not depend on the
// order in which static objects are initialised.
std::function<void(U32, bool)>& JobWaitObserver()
{
  static std::function<void(U32, bool)> observer;
  return observer;
}

bool ThreadRunning(CDevice* device)
{
  return device->isRunning();
}

// Whether a job of the type from that id on has failed: those the device
// thread finished before anyone waited.
bool AnyJobFailed(CDevice* device, U32 jobType, U64 firstJobId)
{
  const U64 end = device->NextJobId();
  // Outcomes are kept for the last kJobRingSize jobs, so older ids are skipped. With a ring of R
  // entries, firstJobId 10 and a next id of R + 15, the scan starts at 15. firstJobId must not be
  // greater than the next id, or the unsigned difference wraps.
  const U64 first = end - firstJobId > kJobRingSize ? end - kJobRingSize : firstJobId;
  for (U64 id = first; id < end; ++id) {
    U32 type = JT_NONE;
    if (device->GetJobOutcome(id, &type) > 0 && type == jobType)
      return true;
  }
  return false;
}

// One job's wait and, once it is done, its outcome.
JobWaitStatus WaitForOneJob(CDevice* device, U32 ring, U32 index, U64 id, bool processEvents)
{
  // WaitForJob reports just that the wait failed. The reason is derived afterwards: a thread that
  // is alive with no stop requested means the time ran out, otherwise there is no thread left to
  // run the job.
  if (device->WaitForJob(ring, index, processEvents, kDefaultJobTimeout) == kJobFailed)
    return device->IsThreadAlive() && !device->StopRequested.load() ? JOB_WAIT_TIMED_OUT : JOB_WAIT_NO_THREAD;
  return device->GetJobOutcome(id) > 0 ? JOB_WAIT_JOB_FAILED : JOB_WAIT_DONE;
}

}  // namespace

bool CanAccessMemory()
{
  CDevice* device = CDevice::Instance();
  // A stopped device thread gives false without a warning; the messages below are for a target
  // that is not connected or not halted.
  if (!ThreadRunning(device))
    return false;
  if (!device->Connected) {
    LogWarning(QStringLiteral("cannot access target memory: target not connected"));
    return false;
  }
  // A halted target is enough on its own; a running one needs the background access capability.
  if (device->Halted || device->Caps[kBackgroundAccessCap])
    return true;
  LogWarning(QStringLiteral("cannot access target memory: target not halted and background memory access not supported"));
  return false;
}

bool CanAccessRegisters()
{
  CDevice* device = CDevice::Instance();
  if (!ThreadRunning(device))
    return false;
  if (!device->Connected) {
    LogWarning(QStringLiteral("cannot access target registers: target not connected"));
    return false;
  }
  if (device->Halted)
    return true;
  LogWarning(QStringLiteral("cannot access target registers: target not halted"));
  return false;
}

// Each round takes one unfinished job of the type, waits for it and then delivers events, whose
// handlers may schedule the job found by the next round. When no job is found, the events are
// still drained once, so completions of jobs that ended earlier reach the windows too.
JobWaitStatus WaitForJobEvents(U32 jobType, bool processEvents, U64 firstJobId)
{
  if (JobWaitObserver())
    JobWaitObserver()(jobType, processEvents);
  CDevice* device = CDevice::Instance();
  JobWaitStatus status = JOB_WAIT_DONE;
  // A handler may schedule several jobs of the type (Project.SetHostIF sets
  // three parameters): the script's next statement must see them all.
  for (int round = 0; round < kMaxJobsPerWait; ++round) {
    U32 ring = 4;
    const I64 index = device->FindUnfinishedJob(jobType, &ring);
    U64 waitedId = ~0ull;
    bool more = false;
    if (index >= 0) {
      const DEVICE_JOB* slot = device->GetJobSlot(ring, static_cast<U32>(index));
      // The id is taken before the pending test, because a slot cleared in between would no longer
      // hold it.
      const U64 id = LoadJobId(slot);
      // A job that ended since it was found may have had its slot cleared,
      // the id with it: its outcome is looked up by id below instead.
      if (!IsJobPending(slot)) {
        // Look for further jobs without recording an outcome here; a failure of this one is found
        // by AnyJobFailed, provided the caller passed firstJobId.
        more = true;
      } else {
        const JobWaitStatus waited = WaitForOneJob(device, ring, static_cast<U32>(index), id, processEvents);
        // A failed operation does not end the loop, as later jobs may still run. After a time-out
        // or without a thread, going on would just repeat the failure, but the events already
        // queued are still delivered below.
        more = waited != JOB_WAIT_TIMED_OUT && waited != JOB_WAIT_NO_THREAD;
        if (more)
          waitedId = id;
        // The first failure is kept: if one job fails and the next times out, the result is
        // JOB_WAIT_JOB_FAILED.
        if (status == JOB_WAIT_DONE)
          status = waited;
      }
    }
    for (int n = 0; n < kMaxEventsPerWait; ++n) {
      // Zeroed for each pass, so that Kind stays 0 when there was no event to take, which ends the
      // delivery.
      DEVICE_EVENT ev{};
      PopDeviceEvent(&ev);
      if (ev.Kind == 0)
        break;
      // Delivering a completion frees the job's slot: tell it first.
      const bool last = ev.Kind == DEVICE_EVENT_JOB_COMPLETED && waitedId != ~0ull &&
                        LoadJobId(reinterpret_cast<const DEVICE_JOB*>(ev.A)) == waitedId;
      DispatchDeviceEvent(&ev);
      if (last)
        break;
    }
    if (!more)
      break;
  }
  // Covers jobs that finished before the loop could find them unfinished. A failure already seen
  // by the loop has precedence.
  if (status == JOB_WAIT_DONE && firstJobId != kNoJobId && AnyJobFailed(device, jobType, firstJobId))
    status = JOB_WAIT_JOB_FAILED;
  return status;
}

bool JobWaitFailed(const QString& command, U32 jobType, JobWaitStatus status)
{
  if (status == JOB_WAIT_DONE)
    return false;
  // The two-argument form of arg replaces both places in one pass, so a "%2" inside the command
  // text is left as it is.
  QString text = QStringLiteral("%1: job %2 failed").arg(command, QString::fromLatin1(GetJobTypeName(jobType)));
  if (status == JOB_WAIT_TIMED_OUT)
    text += QStringLiteral(": timeout");
  else if (status == JOB_WAIT_NO_THREAD)
    text += QStringLiteral(": the device thread is not running");
  LogError(text);
  return true;
}

// Gives no result, so a caller that needs the halt has to test Halted afterwards. No events are
// processed while it sleeps.
void WaitForHalt()
{
  CDevice* device = CDevice::Instance();
  QElapsedTimer timer;
  timer.start();
  while (!device->Halted && timer.elapsed() <= kHaltWaitMs)
    QThread::msleep(1);
}

int WaitForConnect()
{
  CDevice* device = CDevice::Instance();
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    U32 ring = 0;
    // Tested before the time-out, so a connection that became ready at the deadline still counts.
    // A connect job that is still listed keeps the wait going even when ReportHalts is set.
    if (device->ReportHalts && device->FindJob(JT_CONNECT, &ring) < 0)
      return 0;
    if (!ThreadRunning(device))
      return 0;
    if (timer.elapsed() > kConnectWaitMs)
      return -1;
    // Keeps timers and queued signals alive during the long wait. User input is held back, so no
    // click can start another command in the middle of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    std::this_thread::yield();
  }
}

// Chooses one of three ways: a number is translated to a probe index by the core plugin, a name in
// the register set has its probe index already, and a system register is read by name through
// ReadCPReg.
int ReadTargetReg(const char* name, U64* value)
{
  if (!CanAccessRegisters() || !value)
    return -1;
  *value = 0;
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const QString text = QString::fromUtf8(name ? name : "");
  bool isNumber = false;
  // Base 0 follows the C prefixes: "15", "0x0F" and "017" all give 15, while "R15" is no number
  // and is looked up as a name.
  const U32 coreIndex = text.toUInt(&isNumber, 0);
  U32 probeIndex = ~0u;
  if (isNumber) {
    probeIndex = api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreIndex) : ~0u;
  } else {
    const RegisterSet* registers = GetProgramRegisterSet();
    const int index = registers ? registers->FindProbeIndex(text) : -1;
    if (index >= 0) {
      probeIndex = static_cast<U32>(index);
    } else {
      if (!registers || !registers->IsSystemRegister(text))
        return -1;
      // A known system register that the plugin cannot read gives success with the value 0 set
      // above; an unknown name gives -1.
      if (!api || !api->ReadCPReg)
        return 0;
      const QByteArray utf8 = text.toUtf8();
      return api->ReadCPReg(utf8.constData(), 8, value);
    }
  }
  if (!api || !api->ReadReg)
    return -1;
  return api->ReadReg(probeIndex, 8, value);
}

int ReadTargetMem(U32 address, U32 size, U8* buffer)
{
  if (size == 0 || !buffer)
    return -1;
  // The cache is asked before the access checks, so cached data can be had even while the target
  // is running or disconnected.
  if (DATA_CACHE_ZONE* zone = DataCache_FindZone("")) {
    if (DataCache_Read(zone, address, size, buffer, nullptr) == 0)
      return static_cast<int>(size);
  }
  if (size > kSyncReadLimit || !CanAccessMemory())
    return -1;
  CDevice* device = CDevice::Instance();
  // The probe reads into a buffer of its own, so the caller's memory is not touched when the read
  // comes back short.
  std::vector<U8> data(size);
  std::vector<U8> states(size);
  int done = 0;
  {
    // Held for the device read alone, and released before the cache is updated.
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    const I8 width = static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH));
    done = device->ReadMem(address, size, size, width, 0, nullptr, data.data(), states.data());
  }
  if (done < static_cast<int>(size))
    return -1;
  std::copy(data.begin(), data.end(), buffer);
  // Stores the bytes so that the next read of this range can be answered from the cache.
  DataCache_Write(DataCache_GetOrAddZone(""), address, size, data.data(), nullptr);
  return static_cast<int>(size);
}

int WriteTargetMem(U32 address, U8 size, U64 value)
{
  if (!CanAccessMemory())
    return -1;
  int command = -1;
  // The size selects the command; 3, for example, has none and is refused before anything is sent.
  switch (size) {
  case 1: command = kTargetWriteU8; break;
  case 2: command = kTargetWriteU16; break;
  case 4: command = kTargetWriteU32; break;
  case 8: command = kTargetWriteU64; break;
  default:
    qWarning() << "Unsupported write size";
    return -1;
  }
  // Address and value travel as hexadecimal text like a script's own arguments. Both job types are
  // listed so that the write has ended before the caller goes on.
  const I64 result = RunCommand(command, {FormatHex(address, 0, true, false), FormatHex(value, 0, true, false)},
                                JobWaits{JT_WRITE_MEM, JT_END_DOWNLOAD});
  return static_cast<int>(result);
}

// An empty function switches the observation off, since WaitForJobEvents tests it before each
// call.
void SetJobWaitObserver(std::function<void(U32 jobType, bool processEvents)> observer)
{
  JobWaitObserver() = std::move(observer);
}

}  // namespace KAPI
