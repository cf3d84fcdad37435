// Stepping by machine instruction and by source line. A source step single-
// steps while the symbol store can tell when a new line or a new function is
// reached; the next line of straight-line code and the return address of a
// called function are run to under run control's temporary breakpoint, and
// the halt sequence finishes or continues the step when it is hit.
#include "device/Device.h"

#include "core/Util.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "device/Engine.h"
#include "device/ProbeCalls.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <algorithm>

namespace {

constexpr U32 kMaxStepInsts = 1000;
constexpr U64 kNoAddress = ~0ull;
constexpr U32 kNoRegister = 0xFFFFFFFF;
constexpr U32 kTagInlinedSubroutine = 29;
constexpr char kLeftByReturn[] = "Function was left through its return";

// The source step in progress; one at a time, on the device thread.
struct STEP_CONTEXT {
  U64 StartPC = 0;
  U64 StartSP = 0;
  U64 StartReturnAddr = 0;
  U8 PCState = 3;
  U8 SPState = 3;
  U8 ReturnAddrState = 3;
  CSrcLoc StartLoc;
  ELF_SYM_HANDLE StartFunc = 0;
  ELF_SYM_HANDLE ReturnFunc = 0;
  U32 Count = 0;
  U64 History[kMaxStepInsts] = {};
  // The start frame's canonical frame address, when the program's call-frame
  // information gives one at the start PC: it tells a deeper activation of
  // the same code from the start frame (the SP can move within one frame).
  bool HasCfa = false;
  U64 Cfa = 0;
};

// The engine's source step.
STEP_CONTEXT& Step()
{
  return EngineState<STEP_CONTEXT>();
}

U32 ProbeRegIndex(U32 coreIndex)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  return api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(coreIndex) : kNoRegister;
}

bool InHistory(U64 pc)
{
  const STEP_CONTEXT& step = Step();
  const U32 n = std::min(step.Count, kMaxStepInsts);
  return std::find(step.History, step.History + n, pc) != step.History + n;
}

void Record(U64 pc)
{
  STEP_CONTEXT& step = Step();
  if (step.Count < kMaxStepInsts)
    step.History[step.Count] = pc;
}

// The new-line rule: a statement of a line begins at the PC (rows that are
// not statements are stepped through), where the start had no source or
// was on another line.
bool IsNewLine(bool startHasSource, const CSrcLoc& start, U64 pc)
{
  const CSrcLoc statement = ElfApi::GetStmtSrcLoc(static_cast<U32>(pc));
  return statement.IsUsable() && (!startHasSource || !statement.SameLine(start));
}

// A user breakpoint on another line than the start's stops a step.
bool IsUserBreakpointStop(const DEVICE_BP& bp, U64 pc, const CSrcLoc& start)
{
  return bp.State == BP_STATE_ON && !CDevice::GetStopSrcLoc(pc).SameLine(start);
}

bool FunctionHasSource(ELF_SYM_HANDLE function)
{
  return function && ElfApi::RangeHasSrcLoc(ElfApi::GetSymAddrRange(function));
}

}  // namespace

// ---- Building blocks ----

CSrcLoc CDevice::GetStopSrcLoc(U64 pc)
{
  const U32 address = static_cast<U32>(pc);
  const CSrcLoc statement = ElfApi::GetStmtSrcLoc(address);
  if (statement.IsUsable())
    return statement;
  return ElfApi::HasSrcLoc(address) ? ElfApi::GetLastSrcLoc(address) : CSrcLoc();
}

U8 CDevice::GetInstLength(U64 address)
{
  return static_cast<U8>(std::min<U32>(Core::GetInstLength(address), 255));
}

bool CDevice::ReadStepRegister(U32 coreIndex, U64* value)
{
  return ReadReg(ProbeRegIndex(coreIndex), value) == 0;
}

bool CDevice::ReadFrameCfa(U64 pc, U64* cfa)
{
  std::lock_guard<std::recursive_mutex> storeGuard(SymbolStoreLock());
  ELF_FILE* file = ELF_CurrentFile.load();
  if (!file)
    return false;
  ELF_SYM_LOC rule;
  ELF_GetCfaRule(&rule, file, static_cast<U32>(pc));
  if (rule.count == 0 || rule.pieces[0].kind != ELF_LOC_REG_OFFSET)
    return false;
  U64 base = 0;
  if (!ReadStepRegister(rule.pieces[0].reg, &base))
    return false;
  *cfa = (base + static_cast<U64>(static_cast<I64>(rule.pieces[0].offset))) & 0xFFFFFFFFull;
  return true;
}

void CDevice::CaptureStepContext()
{
  STEP_CONTEXT& step = Step();
  step = STEP_CONTEXT{};
  step.StartPC = ExecState.PC.load();
  step.StartSP = ExecState.SP.load();
  step.StartReturnAddr = ExecState.ReturnAddr;
  step.PCState = ExecState.PCState;
  step.SPState = ExecState.SPState;
  step.ReturnAddrState = ExecState.ReturnAddrState;
  step.StartLoc = CSrcLoc(static_cast<U32>(ExecState.SrcFileId), static_cast<U32>(ExecState.SrcLine));
  step.StartFunc = ElfApi::GetFuncAtAddr(static_cast<U32>(step.StartPC), false);
  step.ReturnFunc = ElfApi::GetFuncAtAddr(static_cast<U32>(step.StartReturnAddr), false);
  step.HasCfa = ReadFrameCfa(step.StartPC, &step.Cfa);
}

int CDevice::StepInstBasic()
{
  if (!Connected.load())
    return -1;
  const ProbeCalls& probe = GetProbeCalls();
  const int result = probe.Step();
  ExecState.ReturnAddr = 0;
  ExecState.ReturnAddrState = 1;
  NewExecution.store(true);
  if (result != 0 && Connected.load()) {
    const int halted = probe.IsHalted();
    if (halted < 0) {
      OnInvalidHaltStatus();
    } else if (halted == 0 && !Running.load() && !HaltSeqActive.load()) {
      Running.store(true);
      HaltDetected.store(false);
      Halted.store(false);
      PostJobCompletion(JT_CONTINUE, 0, 0, 0, 0);
    }
  }
  return result;
}

int CDevice::GetNextLineAddrInFunc(U64 pc, const CSrcLoc* loc, U64* address)
{
  if (!loc || !address)
    return -1;
  const CSrcLoc next = ElfApi::GetNextCodeLine(*loc);
  if (!next.IsUsable())
    return -1;
  const I64 first = ElfApi::GetAddrOfSrcLoc(next);
  if (first < 0)
    return -1;
  // The program image's range: it holds all of the program's code.
  const CAddrRange code = ElfApi::GetProgramAddrRange();
  const U64 target = static_cast<U64>(first);
  if (target < code.start || target >= U64(code.start) + code.size || target <= pc)
    return -1;
  // The instruction cache may not hold this code yet: straight-line flow is
  // judged from the instructions themselves.
  static const U8 kPluginReadsTheBytes = 0;
  Core::AnalyzeAdd(pc, target, &kPluginReadsTheBytes);
  if (!Core::IsStraightLine(pc, target))
    return -1;
  if (ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false) != ElfApi::GetFuncAtAddr(static_cast<U32>(target), false))
    return -1;
  // Optimised code puts statements of other lines on the way: single steps
  // stop at the first of them, so the run may not pass it.
  if (ElfApi::FindOtherLineStmt(static_cast<U32>(pc) + 1, static_cast<U32>(target), *loc) >= 0)
    return -1;
  *address = target;
  return 0;
}

// ---- Instruction step ----

int CDevice::StepInst()
{
  if (!CanStep() || StepInstBasic() != 0)
    return -1;
  SetTargetExecState(0, 0);
  CheckHandleSemihostingIRQ(static_cast<U32>(ExecState.PC.load()), false);
  return 0;
}

// ---- Step into ----

int CDevice::StepIntoSimple()
{
  STEP_CONTEXT& step = Step();
  U64 pc = ExecState.PC.load();
  const bool startHasSource = ElfApi::HasSrcLoc(static_cast<U32>(pc));
  const CSrcLoc start = GetStopSrcLoc(pc);
  const ELF_SYM_HANDLE startFunc = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false);
  step.Count = 0;
  const char* reason = nullptr;
  while (step.Count < kMaxStepInsts) {
    Record(pc);
    const bool returns = Core::IsReturnInst(pc);
    if (StepInstBasic() != 0)
      break;
    step.Count++;
    U64 next = 0;
    if (!ReadStepRegister(Core::GetStaticInfo().pcIndex, &next))
      break;
    DEVICE_BP bp;
    GetBreakpoint(&bp, static_cast<U32>(next));
    const bool seen = InHistory(next);
    pc = next;
    if (IsUserBreakpointStop(bp, next, start)) {
      reason = "User breakpoint hit";
      break;
    }
    if (returns) {
      reason = kLeftByReturn;
      break;
    }
    if (seen) {
      reason = "Circular step sequence encountered";
      break;
    }
    if (IsNewLine(startHasSource, start, next)) {
      reason = "PC is on a new source line";
      break;
    }
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(static_cast<U32>(next), false);
    if (!function && startFunc) {
      reason = "Unknown function was entered";
      break;
    }
    if (function && !FunctionHasSource(function)) {
      reason = "Function was entered that has no source line info";
      break;
    }
    if (StopRequested.load())
      break;
  }
  if (reason)
    LogDebugMsg(reason);
  LogDebugMsg(UTIL_sprintfStatic("Stepped %d machine instruction(s)", static_cast<int>(step.Count)));
  ExecState.PC.store(pc);
  ExecState.PCState = 0;
  return 0;
}

int CDevice::StepInto()
{
  if (!CanStep())
    return -1;
  LogDebugMsg("-------------------- Step Into -------------------------");
  StepActive.store(true);
  StepIntoSimple();
  EndSourceStep();
  return 0;
}

// ---- Step over ----

int CDevice::StepOverSimple(int maxCount)
{
  STEP_CONTEXT& step = Step();
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  U64 pc = ExecState.PC.load();
  U64 sp = ExecState.SP.load();
  const bool startHasSource = ElfApi::HasSrcLoc(static_cast<U32>(step.StartPC));
  const U32 startFuncStart = step.StartFunc ? ElfApi::GetSymAddrRange(step.StartFunc).start : 0;
  const U32 firstCount = step.Count;
  U64 returnAddr = kNoAddress;
  int result = -1;
  for (;;) {
    if (step.Count >= kMaxStepInsts) {
      result = -1;
      break;
    }
    Record(pc);
    const bool returns = Core::IsReturnInst(pc);
    if (StepInstBasic() != 0) {
      result = -1;
      break;
    }
    step.Count++;
    const U64 previous = pc;
    if (!ReadStepRegister(info.pcIndex, &pc) || !ReadStepRegister(info.spIndex, &sp)) {
      result = -1;
      break;
    }
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false);
    // The first address of the start function is a call into it again (direct recursion).
    const bool reentered = step.StartFunc && pc == startFuncStart;
    // Code inlined into the line (not the line's own inline body) is stepped
    // through: neither a function entered nor a new line.
    const bool inlined = function && function != step.StartFunc && ElfApi::GetSymTag(function) == kTagInlinedSubroutine;
    const bool entered =
      reentered || (function && function != step.StartFunc && function != step.ReturnFunc && sp <= step.StartSP &&
                    !inlined);
    DEVICE_BP bp;
    GetBreakpoint(&bp, static_cast<U32>(pc));
    if (IsUserBreakpointStop(bp, pc, step.StartLoc)) {
      LogDebugMsg("User breakpoint hit");
      result = 0;
      break;
    }
    // Left through its return, the step ends in the caller at the return
    // address, as a step out does: the return is no call of the caller.
    if (returns) {
      LogDebugMsg(kLeftByReturn);
      result = 0;
      break;
    }
    if (InHistory(pc)) {
      LogDebugMsg("Circular step sequence encountered");
      result = 2;
      break;
    }
    if (!entered && !inlined && IsNewLine(startHasSource, step.StartLoc, pc)) {
      LogDebugMsg("PC is on a new source line");
      result = 0;
      break;
    }
    if (entered) {
      returnAddr = previous + GetInstLength(previous);
      LogDebugMsg("Function was entered");
      result = 1;
      break;
    }
    if (!function && step.StartFunc) {
      returnAddr = previous + GetInstLength(previous);
      LogDebugMsg("Unknown function was entered");
      result = 1;
      break;
    }
    if (!FunctionHasSource(static_cast<ELF_SYM_HANDLE>(ExecState.FuncHandle))) {
      LogDebugMsg("Function was entered that has no source line info");
      result = 0;
      break;
    }
    if (static_cast<int>(step.Count - firstCount) >= maxCount) {
      LogDebugMsg("Maximum step count reached");
      result = 3;
      break;
    }
    if (StopRequested.load() || step.Count > kMaxStepInsts) {
      result = -1;
      break;
    }
  }
  LogDebugMsg(UTIL_sprintfStatic("Stepped a total of %d machine instruction(s)", static_cast<int>(step.Count)));
  if (returnAddr != kNoAddress) {
    const U32 alignment = info.instAlignment;
    ExecState.ReturnAddr = alignment > 1 ? returnAddr - returnAddr % alignment : returnAddr;
    ExecState.ReturnAddrState = 0;
  }
  ExecState.PC.store(pc);
  ExecState.SP.store(sp);
  ExecState.PCState = 0;
  ExecState.SPState = 0;
  return result;
}

int CDevice::StepOver(int capture)
{
  STEP_CONTEXT& step = Step();
  if (!CanStep())
    return -1;
  LogDebugMsg("-------------------- Step Over -------------------------");
  StepActive.store(true);
  if (capture)
    CaptureStepContext();
  int r = StepOverSimple(2);
  if (r != 0) {
    U64 next = 0;
    if (GetNextLineAddrInFunc(step.StartPC, &step.StartLoc, &next) == 0 && StepRunTo(next, JT_STEP_OVER) == 1)
      return 1;
  }
  if (r == 3)
    r = StepOverSimple(kMaxStepInsts);
  OnSetStatusMsgCallback("CPU halted");
  const U64 pc = ExecState.PC.load();
  if (r == 1) {
    LogDebugMsg("Stepping out");
    if (ExecState.ReturnAddr != pc) {
      if (ExecState.ReturnAddrState != 0)
        return StepOut();
      if (StepRunTo(ExecState.ReturnAddr, JT_STEP_OVER) == 1)
        return 1;
    }
  } else if (r == 2 && pc != step.StartPC) {
    LogDebugMsg("Stepping out of circular instruction sequence");
    U32 next = 0;
    if (ElfApi::GetNextLineAddr(static_cast<U32>(pc), &next) == 0 &&
        ElfApi::GetFuncAtAddr(next, false) == ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false) &&
        StepRunTo(next, JT_STEP_OVER) == 1)
      return 1;
  }
  EndSourceStep();
  return 0;
}

// ---- Step out ----

int CDevice::StepOutSimple()
{
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  U64 pc = ExecState.PC.load();
  U64 sp = ExecState.SP.load();
  const U64 startSP = sp;
  const bool startInProgram = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false) != 0;
  U32 count = 0;
  while (count < kMaxStepInsts && !StopRequested.load()) {
    const bool returns = Core::IsReturnInst(pc);
    if (StepInstBasic() != 0)
      break;
    count++;
    if (!ReadStepRegister(info.pcIndex, &pc) || !ReadStepRegister(info.spIndex, &sp))
      break;
    // From a function's first instruction, before its prologue lowered the
    // stack, its return brings SP back to the start value, not above it.
    if (sp > startSP || (returns && sp == startSP)) {
      LogDebugMsg("Function was exited");
      break;
    }
    if (!startInProgram && ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false)) {
      LogDebugMsg("PC entered a program function from a non-program function");
      break;
    }
  }
  LogDebugMsg(UTIL_sprintfStatic("Stepped %d machine instruction(s)", static_cast<int>(count)));
  ExecState.PC.store(pc);
  ExecState.SP.store(sp);
  ExecState.PCState = 0;
  ExecState.SPState = 0;
  return 0;
}

int CDevice::StepOut()
{
  if (!CanStep())
    return -1;
  LogDebugMsg("-------------------- Step Out -------------------------");
  OnSetStatusMsgCallback("Stepping out...");
  StepActive.store(true);
  if (ExecState.ReturnAddrState == 0) {
    // Judged against the frame it leaves.
    Step().HasCfa = ReadFrameCfa(ExecState.PC.load(), &Step().Cfa);
    if (StepRunTo(ExecState.ReturnAddr, JT_STEP_OUT) == 1)
      return 1;
  }
  StepOutSimple();
  EndSourceStep();
  return 0;
}

// ---- Helpers and the continuation at the temporary breakpoint ----

int CDevice::StepRunTo(U64 address, U32 owner)
{
  TempBPOwner = owner;
  return RunTo(address);
}

void CDevice::EndSourceStep()
{
  SetTargetExecState(0, 0);
  CheckHandleSemihostingIRQ(static_cast<U32>(ExecState.PC.load()), false);
  StepActive.store(false);
}

bool CDevice::IsDeeperActivation(U64 pc)
{
  STEP_CONTEXT& step = Step();
  if (!step.HasCfa)
    return false;
  U64 cfa = 0;
  if (!ReadFrameCfa(pc, &cfa))
    return false;
  // The stack grows down: a deeper frame has a lower CFA. A step out ends
  // only in a frame above the one it left.
  return TempBPOwner == JT_STEP_OUT ? cfa <= step.Cfa : cfa < step.Cfa;
}

int CDevice::CompleteSrcStepOnHiddenBP(U32 pc)
{
  const U32 owner = TempBPOwner;
  if (owner == JT_STEP_OVER || owner == JT_STEP_OUT) {
    // A deeper activation of the code reached the address first: run on,
    // the breakpoint kept.
    if (IsDeeperActivation(pc)) {
      LogDebugMsg("Continuing step: the breakpoint was reached in a deeper frame");
      return Continue() == 0 ? 1 : 0;
    }
  }
  if (owner != JT_STEP_INTO && owner != JT_STEP_OVER) {
    EndSourceStep();
    return 0;
  }
  // Back at the start, or where a statement of another line begins: the
  // step has ended. Elsewhere (the start line, a row that is no statement,
  // no source) it goes on.
  const bool startHasSource = ElfApi::HasSrcLoc(static_cast<U32>(Step().StartPC));
  const bool goesOn = !(pc == Step().StartPC && ElfApi::HasSrcLoc(pc)) &&
                      !IsNewLine(startHasSource, GetStopSrcLoc(Step().StartPC), pc);
  if (!goesOn) {
    EndSourceStep();
    return 0;
  }
  LogDebugMsg("Continueing source step after resume/halt cycle");
  RemoveTempBreakpoint();
  TempBPOwner = 0;
  if (StepOver(0) == 1)
    return 1;
  EndSourceStep();
  return 0;
}

// ---- Scheduling ----

U32 CDevice::StepInstAsync()
{
  OnAboutToStepCallback();
  return ScheduleJobFields(*this, JobFields<JT_STEP_INST>{});
}

U32 CDevice::StepOverAsync()
{
  OnAboutToStepCallback();
  return ScheduleJobFields(*this, JobFields<JT_STEP_OVER>{});
}

U32 CDevice::StepOutAsync()
{
  OnAboutToStepCallback();
  return ScheduleJobFields(*this, JobFields<JT_STEP_OUT>{});
}
