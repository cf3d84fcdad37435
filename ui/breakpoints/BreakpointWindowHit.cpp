// Once a halt on a breakpoint is shown: the hit's script function, console
// text and message box, in that order. Whether the hit counted was the
// breakpoint list's verdict.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/ConsoleText.h"
#include "core/ui/Colors.h"
#include "ui/framework/MessageBoxes.h"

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
