// The halt sequence: a halt the polling sees is not reported at once. The
// engine first reads the execution state, lets the semihosting service serve
// a request (which may resume the target), counts a hit of a user breakpoint
// and waits for the GUI's verdict on its condition (which may resume the
// target), lets a source step go on at its temporary breakpoint, and only
// then finishes the halt: run control's temporary breakpoints go and the
// completion that says why the target stopped is posted.
#include "device/Device.h"

#include "core/MessageOutput.h"
#include "device/CoreModule.h"
#include "device/DeviceEvents.h"
#include "device/ProbeCalls.h"
#include "device/SemiHost.h"

void CDevice::CheckHandleHalt()
{
  if (!Running.load() || !Connected.load() || ConnectionLost.load())
    return;
  if (HaltSeqActive.load() && !HaltRequested.load())
    return;
  const int state = PollTargetHaltStatus(IsPollingQuickly() ? 0 : 50);
  if (state == -1) {
    OnInvalidHaltStatus();
    return;
  }
  if (state != 1)
    return;
  const bool requested = HaltRequested.exchange(false);
  HaltSeqActive.store(true);
  HaltDetected.store(true);
  Running.store(false);
  LogDebugMsg("Target has halted. Evaluating halt conditions...");
  SetTargetExecState(0, 0);
  // A halt that a JT_HALT asked for serves no semihosting request and counts no hit.
  if (requested) {
    OnHalted();
    return;
  }
  const U32 pc = static_cast<U32>(ExecState.PC.load());
  if (CheckHandleSemihostingIRQ(pc, true)) {
    HaltSeqActive.store(false);
    return;
  }
  EvalBPCondAndContinueHaltSeq(pc);
}

bool CDevice::CheckHandleSemihostingIRQ(U32 pc, bool checkBP)
{
  CSemiHost* service = CSemiHost::Instance();
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!service->IsEnabled() || !api || !api->HandleSemihosting)
    return false;
  U32 operation = 0;
  U64 operandAddr = 0;
  switch (api->HandleSemihosting(pc, &operation, &operandAddr)) {
  case 0:
    return false;
  case 2:
    ContinueAsync(GO_USER);
    return true;
  case 1: {
    // A semihosting call placed at a breakpoint stops there.
    service->SetAutoResume(checkBP && !IsHaltedAtBreakpoint(pc));
    U32 result = 0;
    const U8 answer = service->PerformOperation(operation, operandAddr, pc, result);
    if (answer == CSemiHost::kAnswerOpen)
      return false;
    if (answer == CSemiHost::kAnswerNotConnected || answer == CSemiHost::kAnswerDisabled)
      return OnSemihostingOperationCompleted(~0ull);
    return OnSemihostingOperationCompleted(static_cast<U64>(static_cast<I64>(static_cast<I32>(result))));
  }
  default:
    OutputMsg("Target core support plugin API function 'HandleSemihosting' returned an invalid result code",
              MSG_ERROR_TO_ALL);
    return false;
  }
}

bool CDevice::OnSemihostingOperationCompleted(U64 result)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (api && api->CompleteSemihosting)
    api->CompleteSemihosting(static_cast<I64>(result));
  if (!CSemiHost::Instance()->IsAutoResuming())
    return false;
  ContinueAsync(GO_USER);
  return true;
}

void CDevice::EvalBPCondAndContinueHaltSeq(U32 pc)
{
  DEVICE_BP entry;
  GetBreakpoint(&entry, pc);
  switch (entry.State) {
  case BP_STATE_ON:
    CountBreakpointHit(pc);
    if (entry.InUse) {
      // The breakpoint window evaluates condition, skip count and actions and
      // answers through PendingBPCondVerdict; the sequence waits till then.
      OnEvalBPConditionCallback(pc);
      return;
    }
    OnHalted();
    return;
  case BP_STATE_ON_HIDDEN:
    LogDebugMsg("Target has halted on invisible BP");
    CompleteSrcStepAndContHaltSeq(pc);
    return;
  default:
    // A disabled user breakpoint at a step's hidden address: the step decides.
    if (IsHiddenBreakpoint(pc))
      CompleteSrcStepAndContHaltSeq(pc);
    else
      OnHalted();
    return;
  }
}

void CDevice::OnDeviceBPConditionEvaluated(U64 address, bool held)
{
  if (!HaltSeqActive.load() || !IsTargetHalted())
    return;
  if (held) {
    CompleteSrcStepAndContHaltSeq(static_cast<U32>(address));
    return;
  }
  Continue();
  HaltSeqActive.store(false);
  PollHaltsQuickly();
}

void CDevice::PostBPConditionVerdict(U64 address, bool held)
{
  PendingBPCondVerdict.store((address & ~1ull) | (held ? 1 : 0));
  m_wakeUp.Set();
}

void CDevice::CompleteSrcStepAndContHaltSeq(U32 pc)
{
  if (!IsHiddenBreakpoint(pc) || !HaltSeqActive.load()) {
    OnHalted();
    return;
  }
  // A source step that goes on under a new temporary breakpoint.
  if (CompleteSrcStepOnHiddenBP(pc) > 0) {
    HaltSeqActive.store(false);
    return;
  }
  OnHalted();
}

void CDevice::OnHalted()
{
  const U64 pc = ExecState.PC.load();
  DEVICE_BP entry;
  GetBreakpoint(&entry, static_cast<U32>(pc));
  HaltDetected.store(true);
  Halted.store(true);
  NewExecution.store(true);
  // The probe's reads start again at the newest instruction.
  TraceOverflow.store(true);
  const bool atTempBP = IsHiddenBreakpoint(pc);
  LogDebugMsg("Target has halted and all halt conditions were passed");
  RemoveTempBreakpoint();
  if (atTempBP) {
    if (SavedDisabledBP.State != BP_STATE_OFF) {
      SetBreakpoint(SavedDisabledBP.Addr, SavedDisabledBP.State, SavedDisabledBP.Type);
      SavedDisabledBP = DEVICE_BP{};
    }
    if (IsStepJobType(TempBPOwner)) {
      PostJobCompletion(TempBPOwner, 0, 0, pc, 0);
    } else if (TempBPOwner == JT_RUN_TO) {
      if (pc == LoadParam(Config, DEV_CONFIG_BREAK_AT_SYMBOL_ADDR)) {
        InitialOpDone.store(true);
        ReportHalts.store(true);
        PostJobCompletion(JT_RUN_TO, 0, 0, pc, 0);
      }
      PostJobCompletion(JT_HALT, 0, 0, pc, HALT_REASON_RUN_TO);
    }
  } else if (ReportHalts.load()) {
    PostJobCompletion(JT_HALT, 0, 0, pc, entry.State == BP_STATE_ON ? HALT_REASON_BREAKPOINT : HALT_REASON_HALTED);
  } else if (TempBPOwner == JT_RUN_TO) {
    // The start's run to its symbol stopped earlier, at a breakpoint or a
    // data breakpoint: that halt is the user's to see.
    if (SavedDisabledBP.State != BP_STATE_OFF) {
      SetBreakpoint(SavedDisabledBP.Addr, SavedDisabledBP.State, SavedDisabledBP.Type);
      SavedDisabledBP = DEVICE_BP{};
    }
    InitialOpDone.store(true);
    ReportHalts.store(true);
    PostJobCompletion(JT_HALT, 0, 0, pc, entry.State == BP_STATE_ON ? HALT_REASON_BREAKPOINT : HALT_REASON_HALTED);
  }
  TempBPOwner = 0;
  HaltSeqActive.store(false);
  StepActive.store(false);
}

bool CDevice::IsHaltedAtBreakpoint(U64 address)
{
  if (IsHiddenBreakpoint(address))
    return true;
  DEVICE_BP entry;
  GetBreakpoint(&entry, static_cast<U32>(address));
  return entry.State == BP_STATE_ON;
}

void CDevice::OnStepped()
{
  SetTargetExecState(0, 0);
  CheckHandleSemihostingIRQ(static_cast<U32>(ExecState.PC.load()), false);
}

void CDevice::HandleUnconditionalHalt()
{
  SetTargetExecState(0, 0);
  OnHalted();
}
