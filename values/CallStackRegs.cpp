// The register values of one frame for the register window: where each
// register of the frame lives is evaluated in the frame, and one device job
// reads them all. A frame whose registers cannot be read is reported failed.
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/CoreRegisters.h"
#include "device/Device.h"
#include "values/CallStack.h"
#include "values/FrameInternal.h"

#include <algorithm>

void CCallStack::EvalFrameRegs(int frameIndex)
{
  const CCallFrame& frame = GetFrame(frameIndex, m_Context);
  CORE_REG_SET* snapshot = Core::GetTaskRegSet();
  const bool usable = IsFramePCValid(frame) && IsFrameSPValid(frame) && (frame.Context == 0 || frame.Context == 1) &&
                      snapshot && snapshot->rules;
  // A frame without a valid PC or SP has no registers to read; its selection
  // is still announced, so the windows follow it.
  if (!usable) {
    emit Primary()->EvalFrameFailed(frameIndex);
    return;
  }
  const U32 count = std::min(snapshot->count, frame.RegCount);
  for (U32 r = 0; r < count; ++r)
    snapshot->rules[r] = EvalFrameDataLoc(frame, RegisterLoc(r));
  if (count == 0) {
    Primary()->OnEvalFrameDone(frameIndex);
    return;
  }
  CDevice::Instance()->ReadLocsAsync(count, snapshot->rules, static_cast<U32>(frameIndex));
}

void CCallStack::OnDeviceReadLocsDone(U32 count, ELF_SYM_LOC* locations, U64* values, U8* states, U32 tag)
{
  if (m_Context != 0 || !locations || !values || !states || static_cast<int>(tag) >= m_Frames.size())
    return;
  CCallFrame& frame = m_Frames[static_cast<int>(tag)];
  const U32 pc = Core::GetStaticInfo().pcIndex;
  const U32 regs = std::min(count, frame.RegCount);
  for (U32 r = 0; r < regs; ++r) {
    if (states[r] != 0) {
      Core::SetRegValue(0, tag, r, ~U64(0), FRAME_VALUE_NOT_AVAILABLE);
      continue;
    }
    if (GetFrameRegStatus(frame, r) == FRAME_VALUE_VALID)
      continue;
    Core::SetRegValue(0, tag, r, values[r] + static_cast<U64>(static_cast<I64>(LocValueOffset(locations[r]))),
                      FRAME_VALUE_VALID);
    if (r == pc)
      ResolveFrameFunc(frame);
  }
  emit EvalFrameDone(static_cast<int>(tag));
}

void CCallStack::OnDeviceReadLocsFailed(U32 count, ELF_SYM_LOC* /*locations*/, U32 tag)
{
  if (m_Context != 0 || static_cast<int>(tag) >= m_Frames.size())
    return;
  const U32 regs = std::min(count, m_Frames[static_cast<int>(tag)].RegCount);
  for (U32 r = 0; r < regs; ++r)
    Core::SetRegValue(0, tag, r, ~U64(0), FRAME_VALUE_NOT_AVAILABLE);
  emit EvalFrameDone(static_cast<int>(tag));
}
