// At a halt on a breakpoint: whether the hit counts (skip count, task filter,
// condition), answered to the engine at once; and, once the halt is shown,
// the hit's script function, console text and message box.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ConsoleText.h"
#include "core/ui/Colors.h"
#include "device/Device.h"
#include "device/RtosPluginHost.h"
#include "symbols/store/ElfApi.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/MessageBoxes.h"
#include "values/CallStack.h"

namespace {

// Hit h of a breakpoint that skips s hits: without reload it stops from hit
// s + 1 on, with reload on every (s + 1)-th hit.
bool SkipsHit(U64 hits, I32 skip, bool reload)
{
  if (skip <= 0)
    return false;
  const U64 period = static_cast<U64>(skip) + 1;
  return (reload || hits <= static_cast<U64>(skip)) && hits % period != 0;
}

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

void CBreakpointWindow::OnDeviceEvalBPCondition(U32 address)
{
  bool stop = true;
  BreakpointRecord record = GetBreakpoint(U64(address));
  // A hit without skip count, task or condition counts at once.
  if (record.NamesBreakpoint() && record.state == BP_STATE_ON && record.HasHaltFilter()) {
    ElfApi::SetScopeAddr(address);
    DEVICE_BP entry{};
    CDevice::Instance()->GetBreakpoint(&entry, address);
    if (SkipsHit(entry.HitCount, static_cast<I32>(record.skipCount), record.reloadSkip)) {
      stop = false;
    } else if (!record.taskName.isEmpty() && TaskIdOf(record.taskName) != RTOSPlugin_GetCurrTaskID()) {
      stop = false;
    } else if (!record.condition.isEmpty()) {
      // Locals are read in the frame of the hit, whatever order the other
      // listeners of this event run in.
      CCallStack::Instance()->SetTopFrameRegs(nullptr);
      stop = record.TestCondition();
      if (m_model)
        m_model->SetLastConditionValue(address, record.lastConditionValue);
    }
  }
  CDevice::Instance()->PostBPConditionVerdict(address, stop);
}

void CBreakpointWindow::OnBreakpointHit(U64 address)
{
  const BreakpointRecord record = GetBreakpoint(address);
  if (!record.NamesBreakpoint() || record.state != BP_STATE_ON)
    return;
  if (!record.scriptCallback.isEmpty() && m_hooks.runScriptFunction)
    m_hooks.runScriptFunction(record.scriptCallback);
  if (!record.consoleMessage.isEmpty())
    CConsoleText::Print(record.consoleMessage, GetPrefColor(COLOR_LOGGING_USER), 0);
  if (!record.popupMessage.isEmpty())
    ShowMessageBox(QStringLiteral("Breakpoint"), record.popupMessage, 0, QString(), QDialogButtonBox::Ok, nullptr,
                   Qt::PlainText);
}
