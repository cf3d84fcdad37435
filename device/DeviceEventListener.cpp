/*
 * Keeps the list of live listener objects and turns each finished device job into virtual calls on
 * a listener. Constructing a listener puts it at the end of the engine's list, and destroying it
 * takes it out, also in the middle of a delivery. ForEach walks that list and hands each live
 * entry to a function. OnJobEvent handles one job for one listener: it unpacks the job's fields,
 * calls the done or failed operation for its type, then makes the broader follow-up calls such as
 * a halt or a breakpoint change. The list has no lock, so everything here depends on staying on
 * one thread.
 */
#include "device/DeviceEventListener.h"

#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJobLayouts.h"
#include "device/Engine.h"

#include <algorithm>
#include <vector>

namespace {

// GUI thread only. While a delivery walks the list, a listener that leaves
// only empties its entry, so the walk never meets a destroyed object.
struct ListenerList {
  // Non-owning pointers in joining order. An entry is null only between a listener's departure
  // during a walk and the end of the outermost walk.
  std::vector<CDeviceEventListener*> entries;
  // A depth, not a flag: a called listener may start another ForEach, and entries must not move
  // until the outermost walk has ended.
  int walking = 0;
  // Set when an entry was emptied during a walk, so that the outermost walk compacts the list only
  // when there is something to remove.
  bool holes = false;
};

ListenerList& Listeners()
{
  // The list belongs to the engine's state rather than to a global, which is why the destructor
  // checks for a current engine before it gets here.
  return EngineState<ListenerList>();
}

// Chooses the jobs that raise OnDeviceWriteAccess. For JT_WRITE_BYTE that is the only call
// OnJobEvent makes, as the type has no pair.
bool IsWriteJob(U32 type)
{
  return type == JT_WRITE_REG || type == JT_WRITE_CP_REG || type == JT_WRITE_MEM || type == JT_WRITE_MEM_MULTIPLE ||
         type == JT_WRITE_BYTE;
}

// The probe's register index of the PC, or all ones without a core plug-in.
U32 ProbePcRegIndex()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api || !api->GetKestrelRegIndex)
    return 0xFFFFFFFF;
  // The core's own PC index is translated because OnJobEvent compares the result with the index in
  // a JT_WRITE_REG job, which uses the probe's numbering.
  return api->GetKestrelRegIndex(Core::GetStaticInfo().pcIndex);
}

}  // namespace

CDeviceEventListener::CDeviceEventListener()
{
  // Appending keeps the joining order. A listener created during a walk lands behind the current
  // position, so that same walk still reaches it.
  Listeners().entries.push_back(this);
}

CDeviceEventListener::~CDeviceEventListener()
{
  // A listener that outlives the engine left its list with it.
  if (!CEngine::Current())
    return;
  // Its requests are never answered: the bytes they claimed go back to "not read".
  CDeviceDataManager::CancelRequestsOf(this);
  ListenerList& list = Listeners();
  auto it = std::find(list.entries.begin(), list.entries.end(), this);
  if (it == list.entries.end())
    return;
  // Erasing during a walk would shift later entries under the running index. With A, B, C and the
  // walk at index 1, removing B would move C to index 1 while the walk goes on to 2, and C would
  // miss the event.
  if (list.walking > 0) {
    *it = nullptr;
    list.holes = true;
  } else {
    list.entries.erase(it);
  }
}

void CDeviceEventListener::ForEach(const std::function<void(CDeviceEventListener*)>& function)
{
  ListenerList& list = Listeners();
  ++list.walking;
  // The index and the size are looked up afresh on each pass because a called listener may add
  // entries, and a growing vector can move its storage; an iterator would then dangle.
  for (size_t i = 0; i < list.entries.size(); ++i) {
    if (CDeviceEventListener* listener = list.entries[i])
      function(listener);
  }
  // An inner walk only lowers the depth, for example from 2 to 1, and leaves the null entries to
  // the outer walk, whose index still counts them.
  if (--list.walking == 0 && list.holes) {
    // std::remove keeps the order of the remaining listeners, so delivery order survives the
    // compaction.
    list.entries.erase(std::remove(list.entries.begin(), list.entries.end(), nullptr), list.entries.end());
    list.holes = false;
  }
}

QList<CDeviceEventListener*> CDeviceEventListener::GetListeners()
{
  QList<CDeviceEventListener*> result;
  // The result is a snapshot. Null entries are left out because this may be called during a walk,
  // and a listener that leaves later stays in the returned copy.
  for (CDeviceEventListener* listener : Listeners().entries) {
    if (listener)
      result.append(listener);
  }
  return result;
}

// The first switch makes the call that depends on the outcome, the second the follow-up calls for
// the same type. Both use this object and the job, so a handler must leave both alive until this
// function returns. An override that doesn't call this version gets none of these calls.
void CDeviceEventListener::OnJobEvent(DEVICE_JOB* job)
{
  CDevice* device = CDevice::Instance();
  const DEVICE_JOB& j = *job;
  // Zero is the only status that counts as done; any other value selects the failed operation.
  const bool done = j.Status == 0;
  // Most handlers take a 32-bit result, so the upper half of Res0 is dropped here. Cases that need
  // all 64 bits read j.Res0 themselves.
  const U32 r0 = Low32(static_cast<U64>(j.Res0));
  // Read once, so that all the checks below agree even if the flag changes while handlers run.
  const bool reportHalts = device->ReportHalts.load();

  // Comes before the pair call and doesn't look at the status, so a listener hears of a write
  // access for failed writes too.
  if (IsWriteJob(j.Type) && reportHalts)
    OnDeviceWriteAccess();

  switch (j.Type) {
  case JT_CONNECT: {
    const auto mode = static_cast<CONNECT_MODES>(UnpackJob<JT_CONNECT>(job).mode);
    done ? OnDeviceConnectDone(mode) : OnDeviceConnectFailed(mode);
    break;
  }
  case JT_DISCONNECT: done ? OnDeviceDisconnectDone() : OnDeviceDisconnectFailed(); break;
  case JT_CONTINUE: {
    const auto mode = static_cast<RESUME_MODES>(UnpackJob<JT_CONTINUE>(job).mode);
    done ? OnDeviceResumeDone(mode) : OnDeviceResumeFailed(mode);
    break;
  }
  case JT_HALT:
    // Here Res0 carries the PC and Res1 the halt reason. A failed halt passes on neither.
    done ? OnDeviceHaltDone(r0, static_cast<HALT_REASONS>(Low32(j.Res1))) : OnDeviceHaltFailed();
    break;
  case JT_RESET: {
    const auto mode = static_cast<RESET_MODES>(UnpackJob<JT_RESET>(job).mode);
    done ? OnDeviceResetDone(r0, mode) : OnDeviceResetFailed(r0, mode);
    break;
  }
  case JT_RUN_TO: done ? OnDeviceRunToSymbolDone(r0) : OnDeviceRunToSymbolFailed(r0); break;
  case JT_STEP_INST: done ? OnDeviceStepInstDone(r0) : OnDeviceStepInstFailed(r0); break;
  case JT_STEP_INTO: done ? OnDeviceStepIntoDone(r0) : OnDeviceStepIntoFailed(r0); break;
  case JT_STEP_OVER: done ? OnDeviceStepOverDone(r0) : OnDeviceStepOverFailed(r0); break;
  case JT_STEP_OUT: done ? OnDeviceStepOutDone(r0) : OnDeviceStepOutFailed(r0); break;
  case JT_END_DOWNLOAD: {
    const auto f = UnpackJob<JT_END_DOWNLOAD>(job);
    const auto mode = static_cast<DOWNLOAD_MODES>(f.mode);
    // For a failed download Res0 is handed over as a signed error number, not as an address.
    done ? OnDeviceEndDownloadDone(f.file, mode) : OnDeviceEndDownloadFailed(f.file, mode, static_cast<int>(j.Res0));
    break;
  }
  case JT_READ_MEM: {
    const auto f = UnpackJob<JT_READ_MEM>(job);
    done ? OnDeviceReadMemDone(f.address, f.size, f.zone, f.data, f.states)
         : OnDeviceReadMemFailed(f.address, f.size, f.zone);
    break;
  }
  case JT_WRITE_MEM: {
    const auto f = UnpackJob<JT_WRITE_MEM>(job);
    done ? OnDeviceWriteMemDone(f.address, f.size, f.data) : OnDeviceWriteMemFailed(f.address, f.size, f.data);
    break;
  }
  case JT_WRITE_MEM_MULTIPLE: {
    const auto f = UnpackJob<JT_WRITE_MEM_MULTIPLE>(job);
    done ? OnDeviceWriteMemMultipleDone(f.count, f.ranges, f.data)
         : OnDeviceWriteMemMultipleFailed(f.count, f.ranges, f.data);
    break;
  }
  case JT_READ_REG: {
    const U32 index = UnpackJob<JT_READ_REG>(job).index;
    // Uses the full Res0 instead of r0, so a register wider than 32 bits keeps its upper half.
    done ? OnDeviceReadRegDone(index, static_cast<U64>(j.Res0)) : OnDeviceReadRegFailed(index);
    break;
  }
  case JT_READ_CP_REG: {
    const char* name = UnpackJob<JT_READ_CP_REG>(job).name;
    done ? OnDeviceReadCPRegDone(name, static_cast<U64>(j.Res0)) : OnDeviceReadCPRegFailed(name);
    break;
  }
  case JT_WRITE_REG: {
    const auto f = UnpackJob<JT_WRITE_REG>(job);
    done ? OnDeviceWriteRegDone(f.index, f.value) : OnDeviceWriteRegFailed(f.index);
    break;
  }
  case JT_WRITE_CP_REG: {
    const auto f = UnpackJob<JT_WRITE_CP_REG>(job);
    done ? OnDeviceWriteCPRegDone(f.name, f.value) : OnDeviceWriteCPRegFailed(f.name);
    break;
  }
  case JT_READ_REGS: {
    const auto f = UnpackJob<JT_READ_REGS>(job);
    done ? OnDeviceReadRegsDone(f.count, f.indices, f.values, f.states) : OnDeviceReadRegsFailed(f.count, f.indices);
    break;
  }
  case JT_READ_LOCS: {
    const auto f = UnpackJob<JT_READ_LOCS>(job);
    // The tag from the request goes back with either outcome, unlike the values and states, which
    // only a completed read delivers.
    done ? OnDeviceReadLocsDone(f.count, f.locations, f.values, f.states, f.tag)
         : OnDeviceReadLocsFailed(f.count, f.locations, f.tag);
    break;
  }
  case JT_ENABLE_SIMPLE_TRACE: done ? OnDeviceEnableInstTraceDone() : OnDeviceEnableInstTraceFailed(); break;
  case JT_DISABLE_SIMPLE_TRACE: done ? OnDeviceDisableInstTraceDone() : OnDeviceDisableInstTraceFailed(); break;
  case JT_START_SIMPLE_TRACE: done ? OnDeviceStartInstTraceDone() : OnDeviceStartInstTraceFailed(); break;
  case JT_STOP_SIMPLE_TRACE: done ? OnDeviceStopInstTraceDone() : OnDeviceStopInstTraceFailed(); break;
  case JT_FLUSH_STRACE_BUFFER: done ? OnDeviceFlushInstTraceDone() : OnDeviceFlushInstTraceFailed(); break;
  case JT_READ_INST_STATS: {
    const auto f = UnpackJob<JT_READ_INST_STATS>(job);
    // Res1 and Res2 go through at 64 bits here, whereas the trace read below cuts them to 32.
    done ? OnDeviceReadInstStatsDone(f.rangeCount, f.ranges, r0, j.Res1, j.Res2, f.counts, f.extra)
         : OnDeviceReadInstStatsFailed(f.rangeCount, f.ranges);
    break;
  }
  case JT_READ_SIMPLE_TRACE: {
    const auto f = UnpackJob<JT_READ_SIMPLE_TRACE>(job);
    done ? OnDeviceReadInstTraceDone(f.maxCount, r0, Low32(j.Res1), Low32(j.Res2), f.items, f.timestamps, j.Res3)
         : OnDeviceReadInstTraceFailed(f.maxCount);
    break;
  }
  case JT_START_SWO_TRACE: {
    const auto f = UnpackJob<JT_START_SWO_TRACE>(job);
    done ? OnDeviceStartSWOTraceDone(f.cpuSpeed, f.swoSpeed, f.channels)
         : OnDeviceStartSWOTraceFailed(f.cpuSpeed, f.swoSpeed, f.channels);
    break;
  }
  case JT_STOP_SWO_TRACE: {
    const U32 channels = UnpackJob<JT_STOP_SWO_TRACE>(job).channels;
    done ? OnDeviceStopSWOTraceDone(channels) : OnDeviceStopSWOTraceFailed(channels);
    break;
  }
  case JT_READ_SWO_TRACE: {
    const auto f = UnpackJob<JT_READ_SWO_TRACE>(job);
    done ? OnDeviceReadSWOTraceDone(f.channel, f.size, r0, f.data) : OnDeviceReadSWOTraceFailed(f.channel, f.size);
    break;
  }
  case JT_SWO_GET_COMPAT_SPEEDS: {
    const auto f = UnpackJob<JT_SWO_GET_COMPAT_SPEEDS>(job);
    done ? OnDeviceGetSWOSpeedsDone(f.cpuSpeed, f.maxCount, f.speeds)
         : OnDeviceGetSWOSpeedsFailed(f.cpuSpeed, f.maxCount, f.speeds);
    break;
  }
  case JT_START_HSS: {
    const auto f = UnpackJob<JT_START_HSS>(job);
    const int period = static_cast<int>(f.period);
    const int flags = static_cast<int>(f.flags);
    done ? OnDeviceStartHSSDone(f.count, f.ranges, period, flags) : OnDeviceStartHSSFailed(f.count, f.ranges, period, flags);
    break;
  }
  case JT_STOP_HSS: done ? OnDeviceStopHSSDone() : OnDeviceStopHSSFailed(); break;
  case JT_READ_HSS: {
    const auto f = UnpackJob<JT_READ_HSS>(job);
    done ? OnDeviceReadHSSDone(f.size, r0, f.data) : OnDeviceReadHSSFailed(f.size);
    break;
  }
  case JT_START_POWER_TRACE: {
    const auto f = UnpackJob<JT_START_POWER_TRACE>(job);
    // The second argument has two sources: on success the value the job returned in Res1, on
    // failure the frequency that was requested.
    done ? OnDeviceStartPowerTraceDone(f.channels, Low32(j.Res1), f.refSelect, f.flags)
         : OnDeviceStartPowerTraceFailed(f.channels, f.frequency, f.refSelect, f.flags);
    break;
  }
  case JT_STOP_POWER_TRACE: done ? OnDeviceStopPowerTraceDone() : OnDeviceStopPowerTraceFailed(); break;
  case JT_READ_POWER_TRACE: {
    const auto f = UnpackJob<JT_READ_POWER_TRACE>(job);
    done ? OnDeviceReadPowerTraceDone(f.count, r0, f.samples) : OnDeviceReadPowerTraceFailed(f.count);
    break;
  }
  case JT_FLUSH_POWER_TRACE: done ? OnDeviceFlushPowerTraceDone() : OnDeviceFlushPowerTraceFailed(); break;
  case JT_START_QMX: done ? OnDeviceStartQMXDone() : OnDeviceStartQMXFailed(); break;
  case JT_STOP_QMX: done ? OnDeviceStopQMXDone() : OnDeviceStopQMXFailed(); break;
  case JT_WRITE_QMX: {
    const auto f = UnpackJob<JT_WRITE_QMX>(job);
    // A failed write also reports, from Res1, how much was written before it stopped; a completed
    // one needs no such count.
    done ? OnDeviceWriteQMXDone(f.channel, f.size, f.data)
         : OnDeviceWriteQMXFailed(f.channel, f.size, Low32(j.Res1), f.data);
    break;
  }
  case JT_READ_QMX: {
    const auto f = UnpackJob<JT_READ_QMX>(job);
    done ? OnDeviceReadQMXDone(f.channel, f.size, r0, f.data) : OnDeviceReadQMXFailed(f.channel, f.size);
    break;
  }
  case JT_SET_SH_INPUT_TEXT: {
    const auto f = UnpackJob<JT_SET_SH_INPUT_TEXT>(job);
    done ? OnDeviceSetSHInputTextDone(f.length, f.text) : OnDeviceSetSHInputTextFailed(f.length, f.text);
    break;
  }
  case JT_SET_BP: {
    const U32 address = UnpackJob<JT_SET_BP>(job).address;
    done ? OnDeviceSetBPDone(address) : OnDeviceSetBPFailed(address);
    break;
  }
  case JT_SET_BPS: {
    const auto f = UnpackJob<JT_SET_BPS>(job);
    done ? OnDeviceSetBPsDone(f.count, f.items) : OnDeviceSetBPsFailed(f.count, f.items);
    break;
  }
  case JT_CLEAR_BP: {
    const U32 address = UnpackJob<JT_CLEAR_BP>(job).address;
    done ? OnDeviceClearBPDone(address) : OnDeviceClearBPFailed(address);
    break;
  }
  case JT_CLEAR_BPS: {
    const auto f = UnpackJob<JT_CLEAR_BPS>(job);
    done ? OnDeviceClearBPsDone(f.count, f.items) : OnDeviceClearBPsFailed(f.count, f.items);
    break;
  }
  case JT_CLEAR_ALL_BPS: done ? OnDeviceClearAllBPsDone() : OnDeviceClearAllBPsFailed(); break;
  case JT_RESET_BPS: done ? OnDeviceResetBPsDone() : OnDeviceResetBPsFailed(); break;
  case JT_SET_WPS: {
    const auto f = UnpackJob<JT_SET_WPS>(job);
    done ? OnDeviceSetWPsDone(f.count, f.items) : OnDeviceSetWPsFailed(f.count, f.items);
    break;
  }
  case JT_CLEAR_WPS: {
    const auto f = UnpackJob<JT_CLEAR_WPS>(job);
    done ? OnDeviceClearWPsDone(f.count, f.items) : OnDeviceClearWPsFailed(f.count, f.items);
    break;
  }
  case JT_CLEAR_ALL_WPS: done ? OnDeviceClearAllWPsDone() : OnDeviceClearAllWPsFailed(); break;
  case JT_CONFIGURE: {
    const char* settings = UnpackJob<JT_CONFIGURE>(job).text;
    done ? OnDeviceConfigureDone(settings) : OnDeviceConfigureFailed(settings);
    break;
  }
  case JT_SET_CONFIG_PARAM: {
    const auto f = UnpackJob<JT_SET_CONFIG_PARAM>(job);
    // The text pointer decides which overload is called: non-null selects the const char* version,
    // null the int version. A listener interested in both kinds must override both.
    if (f.text)
      done ? OnDeviceSetConfigParamDone(f.id, f.text) : OnDeviceSetConfigParamFailed(f.id, f.text);
    else
      done ? OnDeviceSetConfigParamDone(f.id, f.value) : OnDeviceSetConfigParamFailed(f.id, f.value);
    break;
  }
  case JT_EXEC_KESTREL_CMD: {
    const auto f = UnpackJob<JT_EXEC_KESTREL_CMD>(job);
    // The probe's answer is passed on only when the command failed.
    done ? OnDeviceExecKestrelCmdDone(f.command) : OnDeviceExecKestrelCmdFailed(f.command, f.answer);
    break;
  }
  case JT_SET_TARGET_EXEC_STATE: {
    const auto f = UnpackJob<JT_SET_TARGET_EXEC_STATE>(job);
    done ? OnDeviceSetTargetExecStateDone(f.pc, f.sp) : OnDeviceSetTargetExecStateFailed(f.pc, f.sp);
    break;
  }
  case JT_RESET_TARGET_EXEC_STATE:
    done ? OnDeviceResetTargetExecStateDone() : OnDeviceResetTargetExecStateFailed();
    break;
  case JT_GET_DEVICE_INFO: {
    const char* name = UnpackJob<JT_GET_DEVICE_INFO>(job).text;
    done ? OnDeviceGetDeviceInfoDone(name, Low32(j.Res1)) : OnDeviceGetDeviceInfoFailed(name);
    break;
  }
  case JT_MEASURE_CORE_SPEED: done ? OnDeviceMeasureCoreSpeedDone(r0) : OnDeviceMeasureCoreSpeedFailed(); break;
  default:
    // JT_SET_TPS, JT_CLEAR_TPS, JT_CLEAR_ALL_TPS, JT_READ_BYTE, JT_WRITE_BYTE and JT_FLUSH_QMX have no pair.
    break;
  }

  // These calls come after the pair, so a listener has already handled the specific outcome. None
  // of the cases tests the status; a failed step, for instance, still leads to OnDeviceStepped.
  switch (j.Type) {
  case JT_RESET:
    // A halt is reported as well only while the device's PC is still where the reset left it. With
    // Res0 and PC both 0x08000100, OnDeviceHaltDone follows with that address; if the PC has since
    // changed, it is left out.
    if (device->ExecState.PC.load() == static_cast<U64>(j.Res0) && reportHalts)
      OnDeviceHaltDone(r0, HALT_REASON_HALTED);
    break;
  case JT_STEP_INST:
  case JT_STEP_INTO:
  case JT_STEP_OVER:
  case JT_STEP_OUT:
    // One common call for the four step types, so a listener that only needs the new PC can
    // override this instead of four pairs.
    OnDeviceStepped(r0);
    break;
  case JT_SET_BP:
  case JT_SET_BPS:
  case JT_CLEAR_BP:
  case JT_CLEAR_BPS:
  case JT_CLEAR_ALL_BPS:
    // JT_RESET_BPS isn't in this group: it calls its own pair and no state change.
    OnDeviceBPStateChanged();
    break;
  case JT_SET_WPS:
  case JT_CLEAR_WPS:
  case JT_CLEAR_ALL_WPS:
    OnDeviceWPStateChanged();
    break;
  case JT_SET_TPS:
  case JT_CLEAR_TPS:
  case JT_CLEAR_ALL_TPS:
    // The only call these three job types lead to, since the first switch has no pair for them.
    OnDeviceTPStateChanged();
    break;
  case JT_WRITE_REG: {
    const auto f = UnpackJob<JT_WRITE_REG>(job);
    // Writing the PC moves the point of execution without a halt job, so it is presented as a halt
    // at the written value. Without a core plug-in the lookup gives 0xFFFFFFFF, and ordinary
    // register indices don't match it.
    if (reportHalts && f.index == ProbePcRegIndex())
      OnDeviceHaltDone(Low32(f.value), HALT_REASON_PC_WRITTEN);
    break;
  }
  case JT_SET_TARGET_EXEC_STATE:
    // Presented as a reset, so listeners refresh as they do after one, with a mode of its own to
    // tell it apart. The address is the device's current PC, not the one in the job.
    OnDeviceResetDone(Low32(device->ExecState.PC.load()), RM_EXEC_STATE_SET);
    break;
  default:
    break;
  }
}
