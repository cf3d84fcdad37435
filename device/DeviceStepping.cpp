// Stepping by machine instruction and by source line. A source step single-
// steps while the symbol store can tell when a new line or a new function is
// reached; the next line of straight-line code and the return address of a
// called function are run to under run control's temporary breakpoint, and
// the halt sequence finishes or continues the step when it is hit.
#include "device/Device.h"

#include "core/PrefValues.h"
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
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"

#include <algorithm>
#include <vector>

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
  // The functions themselves (not inline expansions) at the start and at
  // its return address: only a change of these is a call or a return.
  ELF_SYM_HANDLE StartReal = 0;
  ELF_SYM_HANDLE ReturnReal = 0;
  // The lines the step is on: the start's and those of every statement row
  // at the start address (optimised code puts rows of several lines at one
  // address; they are one place to step from).
  QSrcLocs Lines;
  bool StartHasSource = false;
  // The inline expansions the stepping frame is in: those holding the start
  // address but for any that begins there (at its first address the
  // expansion has not been entered yet: the frame is its caller's).
  ELF_SYM_LIST StartBlocks;
  U32 Count = 0;
  U64 History[kMaxStepInsts] = {};
  // The start frame's canonical frame address, when the program's call-frame
  // information gives one at the start PC: it tells a deeper activation of
  // the same code from the start frame (the SP can move within one frame).
  bool HasCfa = false;
  U64 Cfa = 0;
  // The start frame's return address from the call-frame information, when
  // it lies in the program: a step that runs to an address also stops when
  // the frame returns there first.
  bool HasFrameReturn = false;
  U64 FrameReturn = 0;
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

bool OnLines(const CSrcLoc& loc, const QSrcLocs& lines)
{
  return std::any_of(lines.begin(), lines.end(), [&](const CSrcLoc& l) { return l.SameLine(loc); });
}

// The lines a step from the PC is on: the line it shows there.
QSrcLocs StepLinesAt(U64, const CSrcLoc& start)
{
  return start.IsUsable() ? QSrcLocs{start} : QSrcLocs();
}

// The line of the last statement row at the PC (rows that are not
// statements are stepped through) when the step is not on it: where
// several lines have rows at one address, the last is the line reached
// there, the one the stop shows.
QSrcLocs OtherLineStmts(bool startHasSource, const QSrcLocs& lines, U64 pc)
{
  const CSrcLoc last = ElfApi::GetStmtSrcLoc(static_cast<U32>(pc));
  if (last.IsUsable() && (!startHasSource || !OnLines(last, lines)))
    return QSrcLocs{last};
  return QSrcLocs();
}

// The new-line rule: the statement of a line the step is not on begins at the PC.
bool IsNewLine(bool startHasSource, const QSrcLocs& lines, U64 pc)
{
  return !OtherLineStmts(startHasSource, lines, pc).isEmpty();
}

// The inline expansions holding the address; with entered, only those the
// PC is inside of (not at their first address).
ELF_SYM_LIST InlineBlocksAt(U32 address, bool entered)
{
  std::lock_guard<std::recursive_mutex> storeGuard(SymbolStoreLock());
  ELF_SYM_LIST blocks;
  for (ELF_SYM_HANDLE s : ElfApi::GetScopesAtAddr(address)) {
    if (!s || ElfApi::GetSymTag(s) != kTagInlinedSubroutine)
      continue;
    if (entered && ElfApi::GetEntryAddr(s) == I64(address))
      continue;
    blocks.append(s);
  }
  return blocks;
}

// Whether an inline expansion the stepping frame is not in holds the address.
bool InOtherInlineBlock(U32 address)
{
  const STEP_CONTEXT& step = Step();
  for (ELF_SYM_HANDLE b : InlineBlocksAt(address, false))
    if (!step.StartBlocks.contains(b))
      return true;
  return false;
}

// A line of the stepping frame's own code: one of its statements lies in
// the start's function outside every inline expansion the frame is not in.
bool IsOwnLine(const CSrcLoc& loc)
{
  const STEP_CONTEXT& step = Step();
  for (U32 a : ElfApi::GetAddrsOfSrcLoc(loc))
    if (ElfApi::GetFuncAtAddr(a, true) == step.StartReal && !InOtherInlineBlock(a))
      return true;
  return false;
}

// The first address of an inline expansion the frame is not in, called
// from a line the step is not on: the call's line is reached there, as a
// call of a function is reached at its first instruction.
bool AtOtherLinesInlineCall(U64 pc)
{
  const STEP_CONTEXT& step = Step();
  const U32 address = static_cast<U32>(pc);
  bool atCall = false;
  for (ELF_SYM_HANDLE b : InlineBlocksAt(address, false)) {
    if (step.StartBlocks.contains(b))
      continue;
    // Inside inline code the frame did not start in: stepped over.
    if (ElfApi::GetEntryAddr(b) != I64(address))
      return false;
    const CSrcLoc call = ElfApi::GetCallSiteSrcLoc(b);
    atCall |= call.IsUsable() && !OnLines(call, step.Lines);
  }
  return atCall;
}

// Where a step over ends: a statement of another line begins at the PC, or
// an inline call of another line; inside inline code the frame did not
// start in (stepped over as a call), only a statement of the frame's own
// line that the compiler put there.
bool StepOverStopsAt(U64 pc)
{
  const STEP_CONTEXT& step = Step();
  if (AtOtherLinesInlineCall(pc))
    return true;
  const QSrcLocs others = OtherLineStmts(step.StartHasSource, step.Lines, pc);
  if (others.isEmpty())
    return false;
  if (!InOtherInlineBlock(static_cast<U32>(pc)))
    return true;
  return std::any_of(others.begin(), others.end(), IsOwnLine);
}

// A user breakpoint on another line than the start's stops a step.
bool IsUserBreakpointStop(const DEVICE_BP& bp, U64 pc, const QSrcLocs& lines)
{
  return bp.State == BP_STATE_ON && !OnLines(CDevice::GetStopSrcLoc(pc), lines);
}

// Arrived in the middle of a line's code (a jump into it, or out of an
// inline expansion into the code around it): the step goes on in the frame
// found there and, when the line is another, from that line, as if it had
// started there. Run into from the row's own first instructions, the code is
// no arrival: a row that is no statement does not change the step's line.
void GoOnFromMidLine(U64 previous, U64 pc)
{
  STEP_CONTEXT& step = Step();
  const U32 address = static_cast<U32>(pc);
  // Inside inline code the frame is not in, the step goes on over it.
  if (ElfApi::GetExactSrcLoc(address).IsUsable() || InOtherInlineBlock(address))
    return;
  const I64 row = ElfApi::GetPrevMappedAddr(address);
  if (row < 0 || (previous >= static_cast<U64>(row) && previous < pc))
    return;
  step.StartBlocks = InlineBlocksAt(address, true);
  const CSrcLoc loc = CDevice::GetStopSrcLoc(static_cast<U64>(row));
  if (loc.IsUsable() && !OnLines(loc, step.Lines))
    step.Lines = QSrcLocs{loc};
}

// The first address after the PC in its function where a step over ends;
// -1 when none lies within 1,000 bytes.
I64 NextStepStopAddr(U64 pc)
{
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), true);
  const U32 alignment = std::max<U32>(Core::GetStaticInfo().instAlignment, 1);
  for (U64 a = pc + alignment; a < pc + 1000 && a <= 0xFFFFFFFFull; a += alignment) {
    if (ElfApi::GetFuncAtAddr(static_cast<U32>(a), true) != function)
      return -1;
    if (StepOverStopsAt(a))
      return static_cast<I64>(a);
  }
  return -1;
}

bool FunctionHasSource(ELF_SYM_HANDLE function)
{
  return function && ElfApi::RangeHasSrcLoc(ElfApi::GetSymAddrRange(function));
}

}  // namespace

// ---- Building blocks ----

CSrcLoc CDevice::GetStopSrcLoc(U64 pc)
{
  return ElfApi::GetPcSrcLoc(static_cast<U32>(pc));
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

bool CDevice::ReadFrameReturnAddr(U64 pc, U64* address)
{
  const U32 ra = Core::GetStaticInfo().raIndex;
  std::vector<ELF_SYM_LOC> rules(ra + 1);
  {
    std::lock_guard<std::recursive_mutex> storeGuard(SymbolStoreLock());
    if (ELF_GetRegRulesAt(static_cast<U32>(pc), ra + 1, rules.data()) == 0 || rules[ra].count == 0)
      return false;
  }
  const ELF_LOC_PIECE& rule = rules[ra].pieces[0];
  U64 value = 0;
  // A register's rule (its own for "same value"), or a slot in the frame;
  // an undefined one is the outermost frame's.
  if (rule.kind == ELF_LOC_REG && rule.reg < ELF_REG_UNDEFINED) {
    if (!ReadStepRegister(rule.reg, &value))
      return false;
  } else if (rule.kind == ELF_LOC_CFA_INDIRECT) {
    U64 cfa = 0;
    U32 word = 0;
    if (!ReadFrameCfa(pc, &cfa) || ReadWord(static_cast<U32>(cfa + static_cast<U64>(static_cast<I64>(rule.offset))), &word) != 0)
      return false;
    value = word;
  } else {
    return false;
  }
  const U32 alignment = std::max<U32>(Core::GetStaticInfo().instAlignment, 1);
  *address = (value & 0xFFFFFFFFull) - (value & 0xFFFFFFFFull) % alignment;
  return true;
}

void CDevice::CaptureStepContext()
{
  STEP_CONTEXT& step = Step();
  step = STEP_CONTEXT{};
  step.StartPC = ExecState.PC.load();
  step.StartSP = ExecState.SP.load();
  step.HasFrameReturn = ReadFrameReturnAddr(step.StartPC, &step.FrameReturn) &&
                        ElfApi::GetFuncAtAddr(static_cast<U32>(step.FrameReturn), true) != 0;
  // The frame's own return address; one kept from an earlier stop may be
  // another frame's.
  step.StartReturnAddr = step.HasFrameReturn ? step.FrameReturn : U64(ExecState.ReturnAddr);
  step.PCState = ExecState.PCState;
  step.SPState = ExecState.SPState;
  step.ReturnAddrState = step.HasFrameReturn ? U8(0) : ExecState.ReturnAddrState.load();
  step.StartLoc = CSrcLoc(static_cast<U32>(ExecState.SrcFileId), static_cast<U32>(ExecState.SrcLine));
  step.StartFunc = ElfApi::GetFuncAtAddr(static_cast<U32>(step.StartPC), false);
  step.ReturnFunc = ElfApi::GetFuncAtAddr(static_cast<U32>(step.StartReturnAddr), false);
  step.StartReal = ElfApi::GetFuncAtAddr(static_cast<U32>(step.StartPC), true);
  step.ReturnReal = ElfApi::GetFuncAtAddr(static_cast<U32>(step.StartReturnAddr), true);
  step.StartHasSource = ElfApi::HasSrcLoc(static_cast<U32>(step.StartPC));
  step.Lines = StepLinesAt(step.StartPC, step.StartLoc);
  step.StartBlocks = InlineBlocksAt(static_cast<U32>(step.StartPC), true);
  // At the first address of an inline expansion the frame is its caller's,
  // on the line of the call.
  for (ELF_SYM_HANDLE b : InlineBlocksAt(static_cast<U32>(step.StartPC), false)) {
    const CSrcLoc call = ElfApi::GetCallSiteSrcLoc(b);
    if (!step.StartBlocks.contains(b) && call.IsUsable() && !OnLines(call, step.Lines))
      step.Lines.append(call);
  }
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
  // The probe's reads start again at the newest instruction.
  TraceOverflow.store(true);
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
  const QSrcLocs start = StepLinesAt(pc, GetStopSrcLoc(pc));
  const ELF_SYM_HANDLE startFunc = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), false);
  const ELF_SYM_HANDLE startReal = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), true);
  const U32 startFuncStart = startReal ? ElfApi::GetSymAddrRange(startReal).start : 0;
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
    // The first address of the start function is a call into it again
    // (direct recursion): its line is the start's, but the step has
    // entered a new frame and stops there, as at any function entered.
    if (startReal && next == startFuncStart) {
      reason = "Function was entered";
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
  const U32 startFuncStart = step.StartReal ? ElfApi::GetSymAddrRange(step.StartReal).start : 0;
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
    U64 lr = 0;
    if (!ReadStepRegister(info.pcIndex, &pc) || !ReadStepRegister(info.spIndex, &sp) ||
        !ReadStepRegister(info.lrIndex, &lr)) {
      result = -1;
      break;
    }
    // Functions, not inline expansions: moving between an expansion and the
    // code around it is no call and no return.
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(static_cast<U32>(pc), true);
    // The first address of the start function is a call into it again (direct recursion).
    const bool reentered = step.StartReal && pc == startFuncStart;
    // A call leaves the address after it in the link register; a jump from
    // the start function into another (a tail call) does not, and the one
    // it jumps to returns to the start function's caller.
    const U64 afterPrevious = previous + GetInstLength(previous);
    const bool linked = (lr & ~1ull) == afterPrevious;
    const bool tailCall = !returns && !linked && function != step.StartReal && step.StartReal &&
                          ElfApi::GetFuncAtAddr(static_cast<U32>(previous), true) == step.StartReal;
    const bool entered = reentered || (!tailCall && function && function != step.StartReal &&
                                       function != step.ReturnReal && sp <= step.StartSP);
    DEVICE_BP bp;
    GetBreakpoint(&bp, static_cast<U32>(pc));
    if (IsUserBreakpointStop(bp, pc, step.Lines)) {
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
    // A call into the start function again reaches addresses already stepped
    // through: it is a call, no loop.
    if (!reentered && InHistory(pc)) {
      LogDebugMsg("Circular step sequence encountered");
      result = 2;
      break;
    }
    // Into a function with source the step stops at its first statement (the
    // new-line rule below); into one without, the step ends where it returns.
    if (tailCall && !(function && FunctionHasSource(function))) {
      returnAddr = lr & ~1ull;
      LogDebugMsg("Function was left by a jump into another");
      result = 4;
      break;
    }
    if (!entered && StepOverStopsAt(pc)) {
      LogDebugMsg("PC is on a new source line");
      result = 0;
      break;
    }
    if (entered) {
      returnAddr = afterPrevious;
      LogDebugMsg("Function was entered");
      result = 1;
      break;
    }
    if (function == step.StartReal)
      GoOnFromMidLine(previous, pc);
    if (!function && step.StartReal) {
      returnAddr = afterPrevious;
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
  // The run to the next line goes on from where the start frame's code has
  // got to: the PC, or the return address of a call the first steps entered.
  // An address behind that (the last line of a function has no next line
  // ahead in it) is reached again only by a later pass, one the step must
  // not run into.
  const bool inCall = r == 1 && ExecState.ReturnAddrState == 0;
  if (r == 2 || r == 3 || inCall) {
    const U64 from = inCall ? U64(ExecState.ReturnAddr) : ExecState.PC.load();
    U64 next = 0;
    if (GetNextLineAddrInFunc(from, &step.StartLoc, &next) == 0 && StepRunTo(next, JT_STEP_OVER) == 1)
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
  } else if (r == 4) {
    // The function the start function jumped to returns to its caller: the
    // step ends there as a step out does.
    LogDebugMsg("Stepping out after a tail call");
    return StepOut();
  } else if (r == 2) {
    LogDebugMsg("Stepping out of circular instruction sequence");
    const I64 next = NextStepStopAddr(pc);
    if (next >= 0) {
      if (StepRunTo(static_cast<U64>(next), JT_STEP_OVER) == 1)
        return 1;
    } else if (U64 ret = 0; ReadFrameReturnAddr(pc, &ret)) {
      // No line after the loop in its function: the loop is left only
      // through the function's return, and the step ends there as a step
      // out does. A loop that never ends (`for (;;) {}`) runs until the
      // target is halted, which then shows the line.
      ExecState.ReturnAddr = ret;
      ExecState.ReturnAddrState = 0;
      LogDebugMsg("The line loops on itself: stepping out");
      return StepOut();
    } else {
      LogDebugMsg("The line loops on itself: running until halted");
      if (ContinueAsync(GO_RUN_TO) == 0)
        return 1;
    }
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
  // The frame's return address from the call-frame information where it
  // gives one: a return address kept from an earlier stop, or a link
  // register the frame has since reused, would be another frame's. One
  // outside the program's functions (an exception return) is left by steps.
  const U64 pc = ExecState.PC.load();
  if (U64 ret = 0; ReadFrameReturnAddr(pc, &ret)) {
    const bool inProgram = ElfApi::GetFuncAtAddr(static_cast<U32>(ret), true) != 0;
    ExecState.ReturnAddr = ret;
    ExecState.ReturnAddrState = inProgram ? 0 : 1;
  }
  if (ExecState.ReturnAddrState == 0) {
    // Judged against the frame it leaves.
    Step().HasCfa = ReadFrameCfa(pc, &Step().Cfa);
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
  const int result = RunTo(address);
  // The address may never come in this frame (a path not taken, a loop
  // whose exit has no line of its own): the frame's return ends the step too.
  const STEP_CONTEXT& step = Step();
  if (result == 1 && owner != JT_STEP_OUT && step.HasFrameReturn && step.FrameReturn != address)
    SetFrameReturnBreakpoint(step.FrameReturn);
  return result;
}

void CDevice::SetFrameReturnBreakpoint(U64 address)
{
  const U32 target = static_cast<U32>(address);
  DEVICE_BP entry;
  GetBreakpoint(&entry, target);
  // An enabled user breakpoint stops there by itself.
  if (entry.State == BP_STATE_ON)
    return;
  if (SetHiddenBreakpoint(target, static_cast<BP_TYPES>(GetPrefValue(VAR_BREAKPOINT_TYPE)), FrameReturnBPAddr) != 0)
    LogWarnMsg(UTIL_sprintfStatic("Step: could not set breakpoint on the frame's return address %x", target));
}

void CDevice::EndSourceStep()
{
  SetTargetExecState(0, 0);
  CheckHandleSemihostingIRQ(static_cast<U32>(ExecState.PC.load()), false);
  StepActive.store(false);
}

bool CDevice::HasStepFrameReturned()
{
  const STEP_CONTEXT& step = Step();
  U64 sp = 0;
  if (!step.HasCfa || !ReadStepRegister(Core::GetStaticInfo().spIndex, &sp))
    return true;
  // A return leaves SP where the frame's CFA was; a deeper activation
  // returning to the same address leaves it lower. Judged by SP, not by the
  // caller's CFA: a caller that saved nothing has the same CFA.
  return sp >= step.Cfa;
}

bool CDevice::IsDeeperActivation(U64 pc)
{
  STEP_CONTEXT& step = Step();
  if (!step.HasCfa)
    return false;
  // A step out ends only where the frame it left has returned.
  if (TempBPOwner == JT_STEP_OUT)
    return !HasStepFrameReturned();
  U64 cfa = 0;
  if (!ReadFrameCfa(pc, &cfa))
    return false;
  // The stack grows down: a deeper frame has a lower CFA.
  return cfa < step.Cfa;
}

int CDevice::CompleteSrcStepOnHiddenBP(U32 pc)
{
  const U32 owner = TempBPOwner;
  const STEP_CONTEXT& step = Step();
  // At the start frame's return address: once that frame has returned the
  // step ends there, as a step out does; a deeper activation's return runs on.
  if (owner != JT_STEP_OUT && step.HasFrameReturn && pc == step.FrameReturn) {
    if (HasStepFrameReturned()) {
      LogDebugMsg("The step's frame has returned: the step ends in its caller");
      EndSourceStep();
      return 0;
    }
    if (TempBPAddr.load() != pc) {
      LogDebugMsg("Continuing step: a deeper frame returned to the frame's return address");
      return Continue() == 0 ? 1 : 0;
    }
  }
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
  const bool stops = owner == JT_STEP_OVER ? StepOverStopsAt(pc) : IsNewLine(step.StartHasSource, step.Lines, pc);
  const bool goesOn = !(pc == step.StartPC && ElfApi::HasSrcLoc(pc)) && !stops;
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
