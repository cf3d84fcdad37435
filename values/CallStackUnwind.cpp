// One unwind step on the secondary stack: the last frame's rules are
// resolved, its frame base, CFA and return address read one at a time
// through the data manager, and its caller added.
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "values/CallStack.h"
#include "values/FrameInternal.h"

#include <QThread>

#include <vector>

namespace {

// Runs one unwind step on the secondary stack's last frame as a small state machine.
// UnwindNextFrame resolves the function and rules, then ReadFrameValues requests the first value
// still undetermined: frame base, CFA, then return address. Each answer comes in through
// OnDeviceReadLocDone and TakeReadValue, which stores it and calls ReadFrameValues again, so
// m_Step and the value states tell how far the step has come. When nothing is left to read,
// AddCallerFrame appends the caller; if rules are missing or no caller can be built, Complete
// hands the frames found so far to the primary.
constexpr U64 kAllOnes = ~U64(0);
constexpr I64 kMaxFrameSize = 100000;

bool NamesUndefinedRegister(const ELF_SYM_LOC& rule)
{
  const ELF_LOC_PIECE& p = rule.pieces[0];
  return (p.kind == ELF_LOC_REG || p.kind == ELF_LOC_REG_OFFSET) && p.reg == ELF_REG_UNDEFINED;
}

bool IsMissingRule(const ELF_SYM_LOC& rule)
{
  // A zeroed rule has count 0 and is missing. So is one that names the undefined register, as it
  // gives no place to recover the value from.
  return rule.count == 0 || rule.pieces[0].kind == ELF_LOC_NONE || NamesUndefinedRegister(rule);
}

U64 AlignedReturnAddr(U64 address)
{
  const U32 alignment = Core::GetStaticInfo().instAlignment;
  // All ones stands for no address and must survive: with an alignment of 2 it would become
  // 0xFFFFFFFE. An alignment of 0 would divide by zero. Otherwise 0x08000101 becomes 0x08000100.
  if ((address & 0xFFFFFFFF) == 0xFFFFFFFF || alignment == 0)
    return address;
  return address - address % alignment;
}

// The program's loaded data holds the address (its low 32 bits).
bool IsInProgramData(U64 address)
{
  return ElfApi::ReadProgramData(CAddrRange(static_cast<U32>(address), 1)) != nullptr;
}

U32 FrameSizeOf(const CCallFrame& frame)
{
  // The signed cast makes a CFA below the SP negative, so it gives 0 instead of a huge size. CFA
  // 0x20001010 with SP 0x20001000 gives 16.
  const I64 size = static_cast<I64>(frame.CFA - GetFrameSP(frame));
  return size >= 0 && size <= kMaxFrameSize ? static_cast<U32>(size) : 0;
}

}  // namespace

void CCallStack::UnwindNextFrame()
{
  CCallStack* stack = Secondary();
  if (stack->m_Frames.isEmpty()) {
    stack->Complete();
    return;
  }
  // A list of exactly the limit still passes: the last frame's values are read, and AddCallerFrame
  // then refuses its caller.
  if (static_cast<U32>(stack->m_Frames.size()) > GetDepthLimit()) {
    stack->SetStopReason(STOP_DEPTH_LIMIT);
    stack->Complete();
    return;
  }
  CCallFrame& frame = stack->m_Frames.last();
  ResolveFrameFunc(frame);
  ResolveFrameUnwindRules(frame);
  EvalFrameBase(frame);
  frame.FrameBase = frame.CFA = frame.ReturnAddr = kAllOnes;
  // The undetermined states are what make ReadFrameValues read each value, including the top
  // frame's base, which Unwind had already marked valid.
  frame.FrameBaseState = frame.CFAState = frame.RAState = FRAME_VALUE_NOT_DETERMINED;
  frame.FrameSize = 0;
  // The frame reference must not be used after this call. An answer from the caches can finish the
  // step inside it and append the caller, which can move the list's storage.
  const int result = stack->ReadFrameValues();
  if (result < 0)
    stack->Complete();
  else if (result == 0)
    stack->FinishFrameValues();
}

// Returns -1 when the unwind has to stop, 0 when no value is left to read and 1 when a read was
// requested. It starts from the top after each answer, and the states let it skip what is already
// settled.
int CCallStack::ReadFrameValues()
{
  CCallFrame& frame = m_Frames.last();
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  const ELF_SYM_LOC cfaRule = GetFrameRegRule(frame, info.cfaIndex);
  const ELF_SYM_LOC raRule = GetFrameRegRule(frame, frame.RAReg);
  int result = 0;
  // Both rules are checked before returning, so each missing one marks its own value unavailable.
  if (IsMissingRule(cfaRule)) {
    SetStopReason(STOP_NO_CFA_RULE);
    frame.CFA = GetFrameSP(frame);
    frame.CFAState = FRAME_VALUE_NOT_AVAILABLE;
    frame.FrameSize = 0;
    result = -1;
  }
  if (IsMissingRule(raRule)) {
    SetStopReason(STOP_NO_RA_RULE);
    frame.ReturnAddr = kAllOnes;
    frame.RAState = FRAME_VALUE_NOT_AVAILABLE;
    result = -1;
  }
  if (result < 0)
    return result;

  if (frame.FrameBaseState == FRAME_VALUE_NOT_DETERMINED) {
    QThread::yieldCurrentThread();
    if (ELF_IsLocDirect(&frame.FrameBaseLoc))
      return RequestRead(frame.FrameBaseLoc, info.spSize, STEP_FRAME_BASE);
    frame.FrameBase = kAllOnes;
    frame.FrameBaseState = FRAME_VALUE_NOT_AVAILABLE;
  }
  // An inline frame needs only its frame base read; it has no CFA or return address of its own in
  // memory.
  if (frame.Inline)
    return 0;
  if (frame.CFAState == FRAME_VALUE_NOT_DETERMINED) {
    QThread::yieldCurrentThread();
    const ELF_SYM_LOC cfa = EvalFrameDataLoc(frame, cfaRule);
    if (ELF_IsLocDirect(&cfa))
      return RequestRead(cfa, info.spSize, STEP_CFA);
    SetStopReason(STOP_CFA_NOT_DIRECT);
    frame.CFA = GetFrameSP(frame);
    frame.CFAState = FRAME_VALUE_NOT_AVAILABLE;
    frame.FrameSize = 0;
    return -1;
  }
  if (frame.RAState == FRAME_VALUE_NOT_DETERMINED) {
    QThread::yieldCurrentThread();
    // Evaluated only after the CFA is stored in the frame, because the rule may be relative to it:
    // CFA 0x20001010 with a rule of CFA - 4 gives address 0x2000100C.
    const ELF_SYM_LOC ra = EvalFrameDataLoc(frame, raRule);
    if (ELF_IsLocDirect(&ra))
      return RequestRead(ra, info.pcSize, STEP_RETURN_ADDR);
    SetStopReason(STOP_RA_NOT_DIRECT);
    frame.ReturnAddr = kAllOnes;
    frame.RAState = FRAME_VALUE_NOT_AVAILABLE;
    return -1;
  }
  return 0;
}

int CCallStack::RequestRead(const ELF_SYM_LOC& location, U32 size, UnwindStep step)
{
  // The answer may arrive before the request returns: the step is set first.
  m_ReadLoc = location;
  m_Step = step;
  // The argument can be the FrameBaseLoc of a frame in the list, and an answer inside the call
  // clears m_ReadLoc and may move the frames. This local copy outlives both.
  const ELF_SYM_LOC request = location;
  CDeviceDataManager::ReadSymDataAsync(this, &request, size, nullptr);
  // Returned even if the answer has already been handled, so the caller leaves the rest of the
  // step to the answer.
  return 1;
}

void CCallStack::OnDeviceReadLocDone(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* data)
{
  // Lets through only the answer this stack waits for: the working context, a step in progress, no
  // zone and the requested location.
  if (m_Context != 1 || m_Frames.isEmpty() || m_Step == STEP_IDLE || (zone && *zone) ||
      !ELF_IsSameLoc(&location, &m_ReadLoc))
    return;
  m_ReadLoc = ELF_SYM_LOC{};
  const U32 bytes = size < 8 ? size : 8;
  // A register-relative location delivers the bare register, so the offset is added here:
  // 0x20000FF0 with offset 32 gives 0x20001010.
  const U64 value = (bytes && data ? LittleEndianValue(data, bytes) : 0) +
                    static_cast<U64>(static_cast<I64>(LocValueOffset(location)));
  TakeReadValue(value, size);
}

void CCallStack::OnDeviceReadLocFailed(const ELF_SYM_LOC& location, U32 /*size*/, const char* zone)
{
  // A size of 0 marks the failure; TakeReadValue tests the size, since a value of 0 can be a good
  // read.
  OnDeviceReadLocDone(location, 0, zone, nullptr);
}

void CCallStack::TakeReadValue(U64 value, U32 size)
{
  CCallFrame& frame = m_Frames.last();
  switch (m_Step) {
  case STEP_FRAME_BASE:
    if (size) {
      frame.FrameBase = value;
      frame.FrameBaseState = FRAME_VALUE_VALID;
    } else {
      frame.FrameBase = kAllOnes;
      frame.FrameBaseState = FRAME_VALUE_NOT_AVAILABLE;
      SetStopReason(STOP_FRAME_BASE_READ);
    }
    break;
  case STEP_CFA:
    if (size) {
      frame.CFA = value;
      frame.CFAState = FRAME_VALUE_VALID;
      frame.FrameSize = FrameSizeOf(frame);
    } else {
      frame.CFA = GetFrameSP(frame);
      frame.CFAState = FRAME_VALUE_NOT_AVAILABLE;
      frame.FrameSize = 0;
      SetStopReason(STOP_CFA_READ);
    }
    break;
  case STEP_RETURN_ADDR:
    if (size) {
      TakeReturnAddr(frame, value);
    } else {
      frame.ReturnAddr = kAllOnes;
      frame.RAState = FRAME_VALUE_NOT_AVAILABLE;
      SetStopReason(STOP_RA_READ);
    }
    if (frame.Index == 0) {
      // Stepping out of the innermost function runs to this address.
      EXEC_STATE& state = CDevice::Instance()->ExecState;
      state.ReturnAddr = size ? AlignedReturnAddr(value) : kAllOnes;
      state.ReturnAddrState = 0;
    }
    break;
  default:
    break;
  }
  // Set before ReadFrameValues, which may start the next read. Set afterwards, it would wipe the
  // new step and its answer would be ignored.
  m_Step = STEP_IDLE;
  const int result = ReadFrameValues();
  if (result < 0)
    Complete();
  else if (result == 0)
    FinishFrameValues();
}

void CCallStack::TakeReturnAddr(CCallFrame& frame, U64 value)
{
  if (IsInProgramData(value)) {
    frame.ReturnAddr = AlignedReturnAddr(value);
    frame.RAState = FRAME_VALUE_VALID;
  } else if (IsExceptionReturn(frame, value)) {
    // A handler returns to an exception return value: the plug-in unwinds
    // the stacked context that its caller frame stands for.
    frame.ReturnAddr = value;
    frame.RAState = FRAME_VALUE_VALID;
    frame.CallerAtReturnAddr = 1;
  } else {
    frame.ReturnAddr = value;
    frame.RAState = FRAME_VALUE_NOT_AVAILABLE;
    SetStopReason(STOP_RA_OUT_OF_RANGE);
  }
}

// Asks the plug-in whether it has rules for a frame whose PC is the return address and whose SP is
// this frame's CFA. The question is put on temporary arrays, so the register-set table stays
// unchanged.
bool CCallStack::IsExceptionReturn(const CCallFrame& frame, U64 returnAddr) const
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  const U32 count = frame.RegCount;
  // Both indexes are used to write into arrays of count entries below.
  if (!api || !api->GetUnwindRules || info.pcIndex >= count || info.spIndex >= count)
    return false;
  std::vector<U64> values(count, 0);
  std::vector<U8> status(count, FRAME_VALUE_NOT_AVAILABLE);
  std::vector<ELF_SYM_LOC> rules(count, ELF_SYM_LOC{});
  values[info.pcIndex] = returnAddr;
  status[info.pcIndex] = FRAME_VALUE_VALID;
  values[info.spIndex] = frame.CFA;
  status[info.spIndex] = frame.CFAState == FRAME_VALUE_VALID ? FRAME_VALUE_VALID : FRAME_VALUE_NOT_AVAILABLE;
  CORE_REG_SET set{0, 0, count, 8, values.data(), status.data(), rules.data()};
  CORE_UNWIND_QUERY query{info.raIndex, count, 0, rules.data()};
  return api->GetUnwindRules(&set, &query) == 0;
}

void CCallStack::FinishFrameValues()
{
  if (AddCallerFrame() == 0)
    OnUnwindNextFrameDone();
  else
    Complete();
}

int CCallStack::AddCallerFrame()
{
  const int last = m_Frames.size() - 1;
  // With a limit of 64, the frame at index 63 gets no caller. The signed arithmetic makes a limit
  // of 0 give -1 instead of wrapping to a huge value.
  if (static_cast<I64>(m_Frames[last].Index) >= static_cast<I64>(GetDepthLimit()) - 1) {
    SetStopReason(STOP_DEPTH_LIMIT);
    return -1;
  }
  CCallFrame caller = ComputeCallerFrame(m_Frames[last]);
  // Context -1 is the empty frame of a failed lookup. A PC of 0 also ends the stack.
  if (caller.Context == -1 || !IsFramePCValid(caller) || GetFramePC(caller) == 0) {
    // Has no effect if a failed read or an out-of-range return address has already set a reason,
    // so the text names that earlier cause.
    SetStopReason(STOP_PC_OUT_OF_RANGE);
    return -1;
  }
  caller.Context = m_Context;
  caller.Index = m_Frames[last].Index + 1;
  m_Frames.append(caller);
  return 0;
}
