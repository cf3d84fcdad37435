// Run control from the source text: steps decided by the program counter's
// row, set next statement or PC, run to the cursor and break on change.
// Steps go to the device engine as jobs; everything else runs its command
// through the command layer, exactly as the console would.
#include "ui/source/SourceWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceEditor.h"
#include "values/BreakpointRecord.h"

#include <algorithm>

namespace {

// The row that decides a step: the instruction row that shows the PC
// address, else the first row at or below the PC's line, whatever its file.
// A row past the document's end is an empty row, stepped by instruction.
// A window that has not shown this halt (hidden, as under a script runner)
// shows no row of it: the step is at source level, as the caller found the
// PC to have source.
bool IsPcOnSourceRow(const CSourceEditor& editor, U32 pcAddr, const CSrcLoc& pcLoc)
{
  if (pcAddr != static_cast<U32>(CDevice::Instance()->ExecState.PC.load()))
    return true;
  const int count = editor.GetLineCount();
  const int instRow = editor.GetTextPosOfAddr(pcAddr).y();
  if (instRow > 0 && instRow < count && !editor.GetLine(instRow).isSource)
    return false;
  const int row = editor.GetTextPos(CSrcLoc(pcLoc.file, pcLoc.line, 0)).y();
  return row < count && editor.GetLine(row).isSource;
}

// "0x" and the digits the value needs, without blocks.
QString AddressArg(U64 address)
{
  return FormatHex(address, 0, true, false);
}

QString AccessSizeName(U32 size)
{
  switch (size) {
    case AW_ANY: return QStringLiteral("AW_ANY");
    case AW_BYTE: return QStringLiteral("AW_BYTE");
    case AW_HALF_WORD: return QStringLiteral("AW_HALF_WORD");
    case AW_WORD: return QStringLiteral("AW_WORD");
    default: return QString();
  }
}

}  // namespace

U32 CSourceWindow::StepIntoAsync()
{
  if (!IsPcOnSourceRow(*m_editor, m_pcAddr, m_pcLocation)) {
    // Made first, so that the instruction step's halt reaches it.
    CDisassemblyWindow::Instance();
    return CDevice::Instance()->StepInstAsync();
  }
  // Delivered at once on this thread, so every listener hears it before the job runs.
  OnAboutToStepCallback();
  return ScheduleJobFields(*CDevice::Instance(), JobFields<JT_STEP_INTO>{});
}

U32 CSourceWindow::StepOverAsync()
{
  if (!IsPcOnSourceRow(*m_editor, m_pcAddr, m_pcLocation)) {
    CDisassemblyWindow::Instance();
    return CDisassemblyWindow::StepOverInstAsync();
  }
  OnAboutToStepCallback();
  return ScheduleJobFields(*CDevice::Instance(), JobFields<JT_STEP_OVER>{});
}

U32 CSourceWindow::StepOutAsync()
{
  return CDevice::Instance()->StepOutAsync();
}

void CSourceWindow::OnActionSetNextStmntTriggered()
{
  const QPoint cursor = m_editor->GetCursorTextPos();
  const CSrcLoc loc(m_editor->GetFileNo(), static_cast<U32>(m_editor->GetLine(cursor.y()).lineNumber),
                    static_cast<U32>(std::max(cursor.x(), 0)));
  if (!loc.IsUsable())
    return;
  PerformCommand(kDebugSetNextStmnt, CSrcLoc::ToString(loc));
}

void CSourceWindow::OnActionSetNextPCTriggered()
{
  const DOC_LINE& line = m_editor->GetLine(m_editor->GetCursorTextPos().y());
  if (line.textStart < 0 || line.isSource)
    return;
  PerformCommand(kDebugSetNextPC, AddressArg(line.addr));
}

void CSourceWindow::OnActionRunToCursorTriggered()
{
  const DOC_LINE& line = m_editor->GetLine(m_editor->GetCursorTextPos().y());
  if (line.textStart < 0)
    return;
  if (!line.isSource) {
    PerformCommand(kDebugRunTo, AddressArg(line.addr));
    return;
  }
  // The text the console would be given for the line, read back as it reads it.
  const CSrcLoc loc(m_currentFileNo, static_cast<U32>(line.lineNumber), 0);
  PerformCommand(kDebugRunTo, CSrcLoc::ToString(CSrcLoc::FromText(CSrcLoc::ToString(loc), true)));
}

void CSourceWindow::OnActionBreakOnChangeTriggered()
{
  const QString symbol = GetCommandArgs(kSrcBreakOnChange).value(0);
  const DataBreakpointRecord record =
      DataBreakpointRecord::FromSymbol(symbol, BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, 0xFFFFFFFF);
  if (!record.Exists()) {
    SetCommandStatusText(kSrcBreakOnChange,
                         QStringLiteral("could not resolve the memory location of this symbol ") + symbol);
    return;
  }
  SetCommandArgs(kBreakSetOnSymbol, symbol, QStringLiteral("AT_WRITE_ONLY"), AccessSizeName(record.AccessSize),
                 AddressArg(record.MatchValue), AddressArg(record.ValueMask));
  PerformCommand(kBreakSetOnSymbol);
}
