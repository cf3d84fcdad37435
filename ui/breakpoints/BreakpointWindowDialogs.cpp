// The dialogs the breakpoint window opens: Set/Clear Breakpoint, and the
// properties of a code breakpoint, a data breakpoint and a tracepoint. The
// answers become Break and Trace commands, as a user would type them.
#include "ui/breakpoints/BreakpointWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "device/Device.h"
#include "ui/breakpoints/BreakpointDialog.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/breakpoints/TracepointDialog.h"
#include "ui/breakpoints/WatchpointDialog.h"
#include "ui/framework/InputDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <memory>

namespace {

bool IsNumberText(const QString& text)
{
  // The answer chooses between the address commands and the source commands when a location is
  // entered.
  bool ok = false;
  ParseNumber(text, 16, &ok);
  return ok;
}

}  // namespace

void CBreakpointWindow::OnActionSetDialogTriggeredBP()
{
  auto* dialog = new CInputDialog(this);
  // Connected before the last input is filled in, so a change signalled by that also reaches the
  // check of the OK button.
  connect(dialog, &CInputDialog::TextValueChanged, this, &CBreakpointWindow::OnInputDialogValueChanged);
  dialog->SetTitle(QStringLiteral("Set/Clear Breakpoint"));
  dialog->SetLabel(QStringLiteral("Location:"));
  dialog->SetHelpText(QStringLiteral("Address:      \t\te.g.  0x80000000\nSource Line:  \t\te.g.  main.cpp:20\n"
                                     "Symbol Name:  \te.g.  main\n"));
  dialog->setWindowIcon(GetIcon(QStringLiteral("breakpoint-16-plus-saturate.png")));
  dialog->SetTextValue(m_lastDialogInput);
  CenterOnParent(dialog);
  const QString text = dialog->GetText().trimmed();
  // The text has been copied out by now; disconnecting first keeps the dialog's end from calling
  // back into the window.
  disconnect(dialog, nullptr, this, nullptr);
  delete dialog;

  U64 address = 0;
  // Text that resolves to no address ends here, and the last accepted input stays remembered.
  if (text.isEmpty() || !BreakpointList::ResolveLocationAddress(text, &address))
    return;
  m_lastDialogInput = text;
  emit InstSelected(static_cast<I64>(address));
  // Zeroed so that the state is defined even if the call below fills in nothing.
  DEVICE_BP entry{};
  CDevice::Instance()->GetBreakpoint(&entry, static_cast<U32>(address));
  const bool number = IsNumberText(text);
  // The dialog toggles by the engine's state: "main.cpp:20" with nothing set there becomes
  // kBreakSetOnSrc, and entering it again once it is set becomes kBreakClearOnSrc.
  if (entry.State != BP_STATE_OFF)
    PerformCommand(number ? kBreakClear : kBreakClearOnSrc, text);
  else
    PerformCommand(number ? kBreakSet : kBreakSetOnSrc, text);
}

void CBreakpointWindow::OnInputDialogValueChanged(const QString& text)
{
  // The dialog is found through sender(), so this works only as a slot called by the dialog's
  // signal.
  auto* dialog = qobject_cast<CInputDialog*>(sender());
  if (!dialog)
    return;
  U64 address = 0;
  const bool resolved = BreakpointList::ResolveLocationAddress(text.trimmed(), &address);
  QPushButton* ok = dialog->GetButtonBox() ? dialog->GetButtonBox()->button(QDialogButtonBox::Ok) : nullptr;
  if (!ok)
    return;
  ok->setEnabled(resolved);
  // The list is asked only when the text was resolved; otherwise the address has no meaning and
  // the button, disabled by then, reads "Set".
  ok->setText(resolved && GetBreakpoint(address).state == BP_STATE_ON ? QStringLiteral("Clear")
                                                                       : QStringLiteral("Set"));
}

void CBreakpointWindow::ExecBreakpointDialog()
{
  std::unique_ptr<CBreakpointDialog> dialog(new CBreakpointDialog(FindMainWindow(), Qt::WindowFlags()));
  dialog->SetBreakpoint(m_currentBP);
  dialog->exec();
  const BreakpointRecord record = dialog->GetBreakpoint();
  if (dialog->GetResult() != 1)
    return;
  // Only a changed state or permitted type goes to the engine again; the
  // held record's actual type is the probe's choice, not the user's.
  const BreakpointRecord held =
      record.IsSourceBreakpoint() ? GetBreakpoint(record.location) : GetBreakpoint(record.address);
  // If only the condition was edited, for example, state and permitted type still match and no set
  // job is started; the edit command below carries the change alone.
  const bool placed = held.state == record.state && held.permittedType == record.permittedType;
  if (record.IsSourceBreakpoint()) {
    if (!placed)
      SetBreakpointsOnSrcLoc(record.location, record.state, record.permittedType);
  } else if (record.address != ~0ull) {
    if (!placed)
      BreakpointList::SetBreakpointAsync(record.address, record.state, record.permittedType);
  }
  const BreakpointConditionSettings condition = record.GetConditionSettings();
  const BreakpointScriptTexts texts = record.GetScriptCallbackTexts();
  // The arguments have to be in place before the command is triggered. The location text tells it
  // which breakpoint is meant.
  SetCommandArgs(kBreakEdit, record.GetLocationText(), condition.condition, condition.triggerOnChange ? 1 : 0,
                 condition.skipCount, condition.taskName, texts.consoleMessage, texts.popupMessage, QString());
  TriggerCommand(kBreakEdit);
  // The script callback and what else the command does not carry.
  EditBreakpoint(record);
}

// The record is both input and output: it is overwritten only when the dialog is accepted, so a
// cancelled dialog leaves the caller's record unchanged.
void CBreakpointWindow::ExecDataBreakpointDialog(QWidget* parent, DataBreakpointRecord& record, bool edit)
{
  std::unique_ptr<CWatchpointDialog> dialog(new CWatchpointDialog(parent, Qt::WindowFlags()));
  // Without a data breakpoint in view the dialog keeps the last one's fields.
  if (record.Exists())
    dialog->SetDataBreakpoint(record);
  dialog->SetMode(edit ? 1 : 0);
  dialog->exec();
  if (dialog->GetResult() != 1)
    return;
  record = dialog->GetDataBreakpoint();
  // Commands take text, so access type and size are passed by their enum names and the numbers as
  // hex.
  const QString type = QString::fromLatin1(AccessTypeToString(static_cast<int>(record.AccessType)));
  const QString size = QString::fromLatin1(AccessWidthToString(static_cast<int>(record.AccessSize)));
  const QString value = FormatHex(record.MatchValue, 0, false, false);
  const QString mask = FormatHex(record.ValueMask, 0, false, false);
  // A location typed as an address goes with its address mask; a symbol goes by name and has no
  // mask argument. The edit flag then picks the edit or the set command.
  if (dialog->IsManualLocation()) {
    PerformCommand(edit ? kBreakEditOnData : kBreakSetOnData, FormatHex(record.Addr, 8, false, false),
                   FormatHex(record.AddrMask, 8, false, false), type, size, value, mask);
  } else {
    PerformCommand(edit ? kBreakEditOnSymbol : kBreakSetOnSymbol, record.GetSymbolText(), type, size, value, mask);
  }
}

void CBreakpointWindow::ExecTracepointDialog(QWidget* parent)
{
  std::unique_ptr<CTracepointDialog> dialog(new CTracepointDialog(parent ? parent : this));
  dialog->SetTracepoint(m_currentTP);
  CenterOnParent(dialog.get());
  const int result = dialog->exec();
  const TracepointRecord record = dialog->GetTracepoint();
  // The record has been copied out, so the dialog can go before the announcement and the command
  // run.
  dialog.reset();
  // A location that names nothing sets nothing.
  if (result == 0 || !record.Exists())
    return;
  m_lastDialogInput = record.GetLocationText();
  // Emitted directly, without the focus test of EmitInstSelected, because the focus may still be
  // away from this window just after a dialog.
  emit InstSelected(static_cast<I64>(record.Addr));
  std::vector<TP> list(256);
  // The count is capped at the buffer's size, so the loop stays inside the vector even if the
  // device reports more than 256.
  const U32 count = std::min<U32>(CDevice::Instance()->GetTracepoints(list.data()), 256);
  for (U32 i = 0; i < count; ++i) {
    if (list[i].Addr != record.Addr)
      continue;
    // The first entry at this address decides. If its state is not 0, the tracepoint is cleared
    // and the method ends; if it is 0, the search stops and the point is set below.
    if (list[i].State != 0) {
      PerformCommand(kTraceClearPoint, record.GetLocationText());
      return;
    }
    break;
  }
  // The command takes the operation by name; a value other than start or stop is passed as empty
  // text.
  const QString operation = record.Operation == TP_OP_START  ? QStringLiteral("TP_OP_START")
                            : record.Operation == TP_OP_STOP ? QStringLiteral("TP_OP_STOP")
                                                             : QString();
  PerformCommand(kTraceSetPoint, operation, record.GetLocationText());
}
