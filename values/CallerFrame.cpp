// Building the caller of a frame from the values the unwinder found.
#include "device/CoreCodeItems.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "symbols/store/ElfApi.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"
#include "values/StoreQuery.h"

namespace {

constexpr int kMaxInlineEndSteps = 10;

bool IsInlineExpansion(ELF_SYM_HANDLE function)
{
  return function && AskStore(ElfApi::GetSymTag, function) == ElfApi::kTagInlinedSubroutine;
}

// The end of an inline expansion's code, carried past the expansions that
// end there too: where the code of the function it was expanded into goes on.
U64 InlineExpansionEnd(const CCallFrame& frame)
{
  const CORE_REG_SET* set = Core::GetRegSet(static_cast<U32>(frame.Context), static_cast<U32>(frame.Index));
  U64 end = set ? set->funcEnd : 0;
  for (int i = 0; i < kMaxInlineEndSteps && end < (U64(1) << 32); ++i) {
    const ELF_SYM_HANDLE function = AskStore(ElfApi::GetFuncAtAddr, static_cast<U32>(end), false);
    if (!IsInlineExpansion(function))
      break;
    const CAddrRange range = AskStore(ElfApi::GetSymAddrRange, function);
    end = range.GetEnd();
  }
  return end;
}

// A caller frame of the working stack with fresh registers: only its PC and
// SP are known.
CCallFrame NewCaller(const CCallFrame& frame, U64 pc, U64 sp, U8 spState)
{
  CCallFrame caller;
  caller.Context = 1;
  caller.Index = frame.Index + 1;
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  if (CORE_REG_SET* set = Core::GetRegSet(1, static_cast<U32>(caller.Index))) {
    Core::AllocRegSet(set);
    Core::ResetRegSet(set);
  }
  Core::SetRegValue(1, static_cast<U32>(caller.Index), info.pcIndex, pc, FRAME_VALUE_VALID);
  Core::SetRegValue(1, static_cast<U32>(caller.Index), info.spIndex, sp, spState);
  return caller;
}

}  // namespace

CCallFrame ComputeCallerFrame(CCallFrame& frame)
{
  if (frame.Context < 0 || frame.Index < 0)
    return CCallFrame();
  if (frame.Inline) {
    // The expansion runs inside its caller's code: the caller is at the same
    // PC, in the scope that encloses the expansion.
    frame.CFA = GetFrameSP(frame);
    frame.CFAState = GetFrameRegStatus(frame, Core::GetStaticInfo().spIndex);
    frame.FrameSize = 0;
    frame.ReturnAddr = InlineExpansionEnd(frame);
    frame.RAState = FRAME_VALUE_VALID;
    CCallFrame caller = NewCaller(frame, GetFramePC(frame), frame.CFA, frame.CFAState);
    caller.FrameBase = frame.FrameBase;
    caller.FrameBaseState = frame.FrameBaseState;
    caller.Func = AskStore(ElfApi::GetEnclosingFunc, frame.Func);
    caller.FuncFromScope = 1;
    ResolveFrameFunc(caller);
    return caller;
  }
  if (frame.CFAState != FRAME_VALUE_VALID || frame.RAState != FRAME_VALUE_VALID)
    return CCallFrame();
  U64 pc = frame.ReturnAddr;
  U64 previous = 0;
  // An ordinary caller runs the call before its return address; after an
  // exception frame execution goes on at the stacked PC itself.
  if (!frame.UnwoundByPlugin && !frame.CallerAtReturnAddr && Core::GetPrevInstAddr(frame.ReturnAddr, &previous) == 0)
    pc = previous;
  CCallFrame caller = NewCaller(frame, pc, frame.CFA, FRAME_VALUE_VALID);
  ResolveFrameFunc(caller);
  return caller;
}

CCallFrame GetFrameAbove(const CCallFrame& frame)
{
  return CCallStack::Instance()->GetFrame(frame.Index - 1, frame.Context);
}
