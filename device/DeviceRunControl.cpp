// Run control: reset, halt, resume and run to an address; the halt-state
// polling with its process-wide rate limit; external resumes and a lost
// connection; and the target's execution state at the last halt.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "core/Util.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"
#include "symbols/store/ElfApi.h"

#include <chrono>
#include <cstring>

namespace {

constexpr U64 kNoAddress = ~0ull;
// IsTargetHalted asks the probe at most this often.
constexpr I64 kHaltQueryIntervalMs = 51;
// How long halts are looked for without pause after a breakpoint's verdict
// resumed the target: a loop hits the breakpoint again within it.
constexpr I64 kQuickPollMs = 200;

I64 NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

// The probe's register index of a core register, or all ones.
U32 ProbeRegIndex(U32 coreIndex)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  return api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreIndex) : 0xFFFFFFFF;
}

bool ReadCoreReg(U32 coreIndex, U64* value)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const U32 index = ProbeRegIndex(coreIndex);
  return api && api->ReadReg && index != 0xFFFFFFFF && api->ReadReg(index, 8, value) == 0;
}

}  // namespace

// ---- Halt state ----

bool CDevice::IsTargetHalted()
{
  if (!Connected.load() || ConnectionLost.load())
    return false;
  if (HaltDetected.load())
    return true;
  const I64 now = NowMs();
  if (now - m_lastHaltQueryMs.load() < kHaltQueryIntervalMs)
    return false;
  m_lastHaltQueryMs.store(now);
  return GetProbeCalls().IsHalted() >= 1;
}

int CDevice::PollTargetHaltStatus(U32 intervalMs)
{
  if (!Connected.load())
    return 0;
  // A lost connection takes no more calls but closing.
  const I64 now = NowMs();
  if (ConnectionLost.load() || now - m_lastHaltQueryMs.load() <= static_cast<I64>(intervalMs))
    return -2;
  m_lastHaltQueryMs.store(now);
  const int state = GetProbeCalls().IsHalted();
  return state < 0 ? -1 : state > 1 ? 1 : state;
}

void CDevice::ForgetHaltQuery()
{
  m_lastHaltQueryMs.store(kNoHaltQueryMs);
}

void CDevice::PollHaltsQuickly()
{
  m_quickPollUntilMs.store(NowMs() + kQuickPollMs);
}

bool CDevice::IsPollingQuickly() const
{
  return NowMs() < m_quickPollUntilMs.load();
}

void CDevice::OnInvalidHaltStatus()
{
  if (!Connected.load())
    return;
  LogWarnMsg("Invalid connection status received");
  if (ConnectionLost.exchange(true))
    return;
  Halted.store(false);
  CancelJobs(JT_ANY, 4);
  OnConnectionLostCallback();
}

void CDevice::CheckHandleResume(int status)
{
  if (Running.load() || !Connected.load() || HaltSeqActive.load())
    return;
  if (status == -1) {
    status = PollTargetHaltStatus(5000);
    if (status == -1) {
      OnInvalidHaltStatus();
      return;
    }
  }
  if (status != 0)
    return;
  // Resumed by someone else while we believed it halted.
  HaltDetected.store(false);
  Halted.store(false);
  Running.store(true);
  PostJobCompletion(JT_CONTINUE, 0, 0, 0, 0);
}

bool CDevice::TestConnectionLost()
{
  if (Running.load() || !Connected.load() || HaltSeqActive.load() || ConnectionLost.load())
    return ConnectionLost.load();
  const int state = GetProbeCalls().IsHalted();
  if (state < 0) {
    OnInvalidHaltStatus();
    return true;
  }
  if (state == 0)
    CheckHandleResume(0);
  return false;
}

// ---- Reset, halt, resume ----

int CDevice::ResetHardware()
{
  if (!Connected.load()) {
    LogDebugMsg("Reset: not connected");
    return -1;
  }
  const ProbeCalls& probe = GetProbeCalls();
  probe.SetResetType(0);
  probe.SetResetDelay(0);
  probe.Halt();
  if (probe.Reset() != 0) {
    LogWarnMsg("Reset: KESTREL API call failed");
    return -1;
  }
  if (probe.IsHalted() >= 1)
    return 0;
  LogWarnMsg("Reset: target did not halt following reset");
  probe.Halt();
  return 0;
}

int CDevice::Reset(U32 mode)
{
  if (!Connected.load()) {
    LogDebugMsg("Reset: not connected");
    return -1;
  }
  if (mode == RM_HARDWARE_ONLY)
    return ResetHardware();
  LastResetMode = mode;
  InitialOpDone.store(false);
  LogDebugMsg("Resetting target...");
  if (ResetHardware() != 0)
    return -1;
  FinishReset(mode);
  return 0;
}

void CDevice::FinishReset(U32 mode)
{
  if (!RemoveTempBreakpoint())
    LogWarnMsg("Reset: could not clear hidden breakpoints");
  HaltDetected.store(true);
  Halted.store(true);
  // This halt is known: left to the polling, it would pass for a new one whose
  // halt sequence removes the temporary breakpoint a run-to has set since.
  Running.store(false);
  InitialOpDone.store(mode == RM_RESET_HALT);
  // The probe reads its trace from the newest instruction again.
  TraceOverflow.store(true);
  SetTargetExecState(0, 0);
}

bool CDevice::RemoveTempBreakpoint()
{
  if (TempBPAddr.load() == kNoAddress && FrameReturnBPAddr.load() == kNoAddress) {
    const std::vector<DEVICE_BP> list = GetBreakpoints();
    int left = 0;
    for (const DEVICE_BP& e : list)
      left += e.State == BP_STATE_ON_HIDDEN ? 1 : 0;
    return ClearAllBreakpoints(BP_STATE_ON_HIDDEN) == left;
  }
  const bool temp = RemoveHiddenBreakpoint(TempBPAddr);
  return RemoveHiddenBreakpoint(FrameReturnBPAddr) && temp;
}

bool CDevice::RemoveHiddenBreakpoint(std::atomic<U64>& slot)
{
  const U64 hidden = slot.load();
  if (hidden == kNoAddress)
    return true;
  const U32 address = static_cast<U32>(hidden);
  DEVICE_BP entry;
  GetBreakpoint(&entry, address);
  const bool cleared = ClearBreakpoint(address) == 0;
  // A user breakpoint at the same address goes back into the probe, with its hits.
  if (entry.InUse && entry.State != BP_STATE_ON_HIDDEN) {
    SetBreakpoint(address, entry.State, entry.Type);
    SetHitCount(address, entry.HitCount);
  }
  slot.store(kNoAddress);
  return cleared;
}

int CDevice::Halt()
{
  if (!Connected.load()) {
    LogDebugMsg("Halt: not connected");
    return -1;
  }
  if (GetProbeCalls().Halt() != 0) {
    LogWarnMsg("Halt: KESTREL API call failed");
    TestConnectionLost();
    return -1;
  }
  // The halt is reported when the polling sees it.
  HaltRequested.store(true);
  return 0;
}

int CDevice::Continue()
{
  if (!Connected.load()) {
    LogDebugMsg("Continue: not connected");
    return -1;
  }
  if (ConnectionLost.load()) {
    LogDebugMsg("Continue: connection lost");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("Continue: not halted");
    return 0;
  }
  LogDebugMsg("Resuming target...");
  // An instruction that must not run again on resume (a semihosting call) is stepped over.
  const U64 pc = ExecState.PC.load();
  CORE_INST_INFO info{};
  if (Core::GetCachedInstInfo(&info, static_cast<U32>(pc)) != 0 && Core::AnalyzeInstAt(pc, &info) != 0)
    std::memset(&info, 0, sizeof info);
  if ((info.flags & CORE_INST_STEP_OVER) && info.length > 0) {
    const CORE_PLUGIN_API* api = Core::GetPluginApi();
    const U32 index = ProbeRegIndex(Core::GetStaticInfo().pcIndex);
    const U64 next = pc + static_cast<U64>(info.length);
    if (api && api->WriteReg && index != 0xFFFFFFFF)
      api->WriteReg(index, 8, &next);
  }
  HaltDetected.store(false);
  Halted.store(false);
  // A read that finds the probe halted before the halt sequence ran reads the
  // new run's trace: it is the first since the halt too.
  TraceOverflow.store(true);
  GetProbeCalls().GoEx(0, 1);
  Running.store(true);
  HaltRequested.store(false);
  if (LastResetMode == RM_RESET_AND_RUN)
    InitialOpDone.store(true);
  return 0;
}

bool CDevice::CanStep()
{
  if (!Connected.load()) {
    LogDebugMsg("cannot step. target not connected");
    return false;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("cannot step. target not halted");
    return false;
  }
  if (TempBPAddr.load() != kNoAddress || FrameReturnBPAddr.load() != kNoAddress) {
    LogWarnMsg("cannot step. hidden breakpoint is set");
    return false;
  }
  return true;
}

int CDevice::RunTo(U64 address)
{
  if (!CanStep()) {
    LogDebugMsg("run to: target not ready");
    return -1;
  }
  const U32 target = static_cast<U32>(address);
  DEVICE_BP entry;
  GetBreakpoint(&entry, target);
  // An enabled user breakpoint stops the run by itself.
  if (entry.State != BP_STATE_ON) {
    if (entry.State == BP_STATE_DISABLED)
      SavedDisabledBP = entry;
    if (entry.State != BP_STATE_ON_HIDDEN &&
        SetBreakpoint(target, BP_STATE_ON_HIDDEN, static_cast<BP_TYPES>(GetPrefValue(VAR_BREAKPOINT_TYPE))) != 0) {
      LogWarnMsg(UTIL_sprintfStatic("RunTo: could not set breakpoint on address %x", target));
      return -1;
    }
    TempBPAddr.store(target);
    if (!IsStepJobType(TempBPOwner))
      TempBPOwner = JT_RUN_TO;
  }
  ContinueAsync(GO_RUN_TO);
  // The job ends without a completion: the halt sequence reports the end.
  return 1;
}

// ---- Execution state ----

int CDevice::SetTargetExecState(U64 pc, U64 sp)
{
  if (!Connected.load()) {
    LogDebugMsg("SetTargetExecState: not connected");
    return -1;
  }
  if (pc == 0 && sp == 0 && HaltDetected.load()) {
    const CORE_STATIC_INFO& info = Core::GetStaticInfo();
    ReadCoreReg(info.spIndex, &sp);
    ReadCoreReg(info.pcIndex, &pc);
  }
  ExecState.SP.store(sp);
  ExecState.PC.store(pc);
  ExecState.SPState = 0;
  ExecState.PCState = 0;
  const U32 address = static_cast<U32>(pc);
  const CSrcLoc loc = GetStopSrcLoc(pc);
  ExecState.SrcFileId = loc.file;
  ExecState.SrcLine = loc.line;
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, false);
  ExecState.FuncHandle = function;
  const CAddrRange range = ElfApi::GetSymAddrRange(function);
  ExecState.FuncStart = range.start;
  ExecState.FuncEnd = std::min<U64>(U64(range.start) + range.size, 0x100000000ull);
  return 0;
}

int CDevice::ResetTargetExecState()
{
  ExecState.SP.store(0);
  ExecState.PC.store(0);
  ExecState.ReturnAddr = 0;
  ExecState.FuncHandle = 0;
  ExecState.SPState = ExecState.PCState = ExecState.ReturnAddrState = 3;
  ExecState.SrcFileId = ExecState.SrcLine = ~0ull;
  ExecState.FuncStart = ExecState.FuncEnd = ~0ull;
  return 0;
}

void CDevice::ConfirmHalted()
{
  ReportHalts.store(true);
  if (Halted.load())
    PostJobCompletion(JT_HALT, 0, 0, ExecState.PC.load(), HALT_REASON_HALTED);
}

// ---- Scheduling ----

U32 CDevice::ResetAsync(U32 mode)
{
  JobFields<JT_RESET> fields;
  fields.mode = mode;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::HaltAsync()
{
  return ScheduleJobFields(*this, JobFields<JT_HALT>{});
}

U32 CDevice::ContinueAsync(RESUME_MODES mode)
{
  OnAboutToResumeCallback(mode);
  JobFields<JT_CONTINUE> fields;
  fields.mode = mode;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::RunToAsync(U64 address)
{
  JobFields<JT_RUN_TO> fields;
  fields.address = address;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::ResetTargetExecStateAsync()
{
  return ScheduleJobFields(*this, JobFields<JT_RESET_TARGET_EXEC_STATE>{});
}

U32 CDevice::SetTargetExecStateAsync(U64 pc, U64 sp)
{
  JobFields<JT_SET_TARGET_EXEC_STATE> fields;
  fields.pc = pc;
  fields.sp = sp;
  return ScheduleJobFields(*this, fields);
}
