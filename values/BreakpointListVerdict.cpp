// At a halt on a breakpoint: whether the hit counts (skip count, task filter,
// condition), answered to the engine at once.
#include "values/BreakpointList.h"

#include "device/Device.h"
#include "device/RtosPluginHost.h"
#include "symbols/store/ElfApi.h"
#include "values/CallStack.h"

bool BreakpointList::SkipsHit(U64 hits, I32 skip, bool reload)
{
  if (skip <= 0)
    return false;
  const U64 period = static_cast<U64>(skip) + 1;
  return (reload || hits <= static_cast<U64>(skip)) && hits % period != 0;
}

namespace {

// A task number ("16", "0x10"), else a name of the RTOS plug-in's task
// table; 0 for a name the table lacks.
U32 TaskIdOf(const QString& task)
{
  bool number = false;
  const U32 id = task.toUInt(&number, 0);
  if (number)
    return id;
  RTOSPlugin_GetCurrTaskInfo();
  U32 named = 0;
  return RTOSPlugin_GetTaskId(task, &named) ? named : 0;
}

}  // namespace

void BreakpointList::OnDeviceEvalBPCondition(U32 address)
{
  CDevice::Instance()->PostBPConditionVerdict(address, HitCounts(address));
}

bool BreakpointList::HitCounts(U32 address)
{
  DEVICE_BP entry{};
  CDevice::Instance()->GetBreakpoint(&entry, address);
  return HitCounts(address, entry.HitCount);
}

bool BreakpointList::HitCounts(U32 address, U64 hits)
{
  bool stop = true;
  BreakpointRecord record = GetBreakpoint(U64(address));
  // A hit without skip count, task or condition counts at once.
  if (record.NamesBreakpoint() && record.state == BP_STATE_ON && record.HasHaltFilter()) {
    ElfApi::SetScopeAddr(address);
    if (SkipsHit(hits, static_cast<I32>(record.skipCount), record.reloadSkip)) {
      stop = false;
    } else if (!record.taskName.isEmpty() && TaskIdOf(record.taskName) != RTOSPlugin_GetCurrTaskID()) {
      stop = false;
    } else if (!record.condition.isEmpty()) {
      // Locals are read in the frame of the hit, whatever order the other
      // listeners of this event run in.
      CCallStack::Instance()->SetTopFrameRegs(nullptr);
      stop = record.TestCondition();
      // What the test learnt: the next test with trigger on change compares with it.
      auto it = m_addressBreakpoints.find(address);
      if (it != m_addressBreakpoints.end())
        it->lastConditionValue = record.lastConditionValue;
    }
  }
  return stop;
}
