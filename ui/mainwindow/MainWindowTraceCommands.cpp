// The Trace commands: tracepoints set, cleared, enabled and disabled by
// location. The breakpoint window keeps the engine's list; each handler
// changes one record and hands it to the window's jobs, and the list shows
// the new state once the job has run. None stores a result.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "values/BreakpointList.h"
#include "values/LocationReader.h"

// Each handler checks its argument count first and leaves if that fails. Setting builds a new
// record from an operation and a location; clearing, enabling and disabling look up an existing
// one by its location text and test its State before changing it. Enabling and disabling have no
// job of their own: they send the record through SetTracepointsAsync again with another State.
// Refusals are reported as the command's status text, and no job is started.
void CMainWindow::OnActionTraceSetPointTriggered()
{
  if (!CheckCommandArgCount(kTraceSetPoint, -1))
    return;
  SetCommandStatusText(kTraceSetPoint, QString());
  const QStringList args = GetCommandArgs(kTraceSetPoint);
  const int operation = ParseEnumValue(args[0]);
  // The engine knows a start and a stop only.
  if (operation != TP_OP_START && operation != TP_OP_STOP) {
    SetCommandStatusText(kTraceSetPoint, "invalid parameter", args[0]);
    return;
  }
  const QString location = args[1].trimmed();
  U64 address = 0;
  if (location.isEmpty() || !BreakpointList::ResolveLocationAddress(location, &address)) {
    SetCommandStatusText(kTraceSetPoint, "invalid parameter", args[1]);
    return;
  }
  TracepointRecord record;
  record.Operation = static_cast<U8>(operation);
  record.Addr = address;
  record.State = BP_STATE_ON;
  // 0 when the text reads as a location in HexAddress order, otherwise 1.
  record.FromSource = ReadLocation(location, LocationOrder::HexAddress).Found() ? 0 : 1;
  // Compared by resolved address, so two spellings of one location count as the same tracepoint.
  if (m_breakpointList.GetTracepoint(address).Exists()) {
    SetCommandStatusText(kTraceSetPoint, "Tracepoint already set");
    return;
  }
  BreakpointList::SetTracepointsAsync({record});
}

void CMainWindow::OnActionTraceClearPointTriggered()
{
  if (!CheckCommandArgCount(kTraceClearPoint, -1))
    return;
  // value(0) gives an empty string if there is no argument, where an index would be out of range.
  TracepointRecord record = m_breakpointList.GetTracepoint(GetCommandArgs(kTraceClearPoint).value(0));
  if (record.State == BP_STATE_OFF) {
    SetCommandStatusText(kTraceClearPoint, "Tracepoint not set");
    return;
  }
  // Changes the local copy only; m_breakpointList is untouched here.
  record.State = BP_STATE_OFF;
  BreakpointList::ClearTracepointsAsync({record});
}

void CMainWindow::OnActionTraceEnablePointTriggered()
{
  if (!CheckCommandArgCount(kTraceEnablePoint, -1))
    return;
  TracepointRecord record = m_breakpointList.GetTracepoint(GetCommandArgs(kTraceEnablePoint).value(0));
  // Only a disabled tracepoint goes on to be enabled.
  if (record.State != BP_STATE_DISABLED) {
    SetCommandStatusText(kTraceEnablePoint, "Tracepoint already set");
    return;
  }
  record.State = BP_STATE_ON;
  BreakpointList::SetTracepointsAsync({record});
}

void CMainWindow::OnActionTraceDisablePointTriggered()
{
  if (!CheckCommandArgCount(kTraceDisablePoint, -1))
    return;
  TracepointRecord record = m_breakpointList.GetTracepoint(GetCommandArgs(kTraceDisablePoint).value(0));
  // Stops for a tracepoint that is already disabled as well as for one that is off.
  if (record.State != BP_STATE_ON) {
    SetCommandStatusText(kTraceDisablePoint, "Tracepoint not set");
    return;
  }
  record.State = BP_STATE_DISABLED;
  BreakpointList::SetTracepointsAsync({record});
}

void CMainWindow::OnActionTraceClearAllPointsTriggered()
{
  if (!CheckCommandArgCount(kTraceClearAllPoints, -1))
    return;
  SetCommandStatusText(kTraceClearAllPoints, QString());
  // Takes no records and does not consult the list first, so the job is started even when no
  // tracepoint is set.
  BreakpointList::ClearAllTracepointsAsync();
}
