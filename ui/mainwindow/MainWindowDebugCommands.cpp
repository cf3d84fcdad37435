// The Debug commands: starting and stopping the session, connecting and
// disconnecting, resuming, halting, resetting and stepping the target,
// downloading the program, setting the next PC or statement, running to a
// location, the connect and reset modes, and reading code into the
// instruction cache. None of them waits: the outcome arrives as a device
// event.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/RunModeActions.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/SemiHost.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceWindow.h"
#include "values/LocationReader.h"

#include <QAction>
#include <QToolButton>

namespace {

// Marks a missing register mapping. ProgramCounterIndex returns it and SetNextPCOrRunTo tests for
// it before writing.
constexpr U32 kNoRegister = 0xFFFFFFFF;

// Indexed by mode number and by position in kConnectModeActions, so the order must match both. The
// reset names below are tied to kResetModeActions in the same way.
const char* const kConnectModeNames[] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
const char* const kResetModeNames[] = {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"};

// True lets the handler go on; it doesn't mean that the command came without arguments, since the
// mode, run-to and cache handlers read theirs after this check.
bool NoArguments(int n)
{
  return CheckCommandArgCount(n, -1);
}

// The probe's index of the program counter; all ones without a mapping.
U32 ProgramCounterIndex()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api || !api->GetKestrelRegIndex)
    return kNoRegister;
  return api->GetKestrelRegIndex(Core::GetStaticInfo().pcIndex);
}

}  // namespace

// May run twice for one click. The connect button and the mode actions only prepare the command
// and trigger it; the second run, with the start action as sender, does the work.
void CMainWindow::OnActionDebugStartTriggered()
{
  if (!NoArguments(kDebugStart))
    return;
  if (CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugStart, "already connected");
    return;
  }
  QObject* from = sender();
  if (from == m_buttonConnect) {
    // The button starts with an empty argument list, so nothing left from an earlier command is
    // taken along.
    SetCommandArgList(kDebugStart, QStringList());
    TriggerCommand(kDebugStart);
    return;
  }
  for (int mode = 0; mode < 3; ++mode) {
    // The sender is tested for null first, so that a call without a sender can't match an action
    // that doesn't exist. The action at index 1, for example, sets CM_ATTACH and then triggers the
    // start, which reads the mode back from the preference.
    if (from && from == GetCommandAction(kConnectModeActions[mode])) {
      PerformCommand(kDebugSetConnectMode, QString(kConnectModeNames[mode]));
      TriggerCommand(kDebugStart);
      return;
    }
  }
  if (from != GetCommandAction(kDebugStart))
    return;
  const bool changed =
    m_sourceWindow && (m_sourceWindow->HasModifiedDocument() || m_sourceWindow->HasDocumentWithUnsavedChanges());
  // With modified sources the out-of-date notices are switched off for this session start, as the
  // question below covers the same matter; with unchanged sources they are switched on again.
  if (m_sourceWindow)
    m_sourceWindow->SetShowDocOutOfDateNotifications(!changed);
  // Any answer but 1 ends the start. The cancel handler is then called directly, since no
  // connection attempt was made that could report it.
  if (changed && ConfirmStartWithModifiedSources() != 1) {
    UpdateActions();
    OnDeviceConnectCanceled(static_cast<CONNECT_MODES>(GetPrefValue(VAR_CONNECT_MODE)));
    return;
  }
  CSemiHost::Instance()->CancelOperation();
  // A script's own start function replaces the connection made here, so the script has to connect
  // by itself. It can use the connect command, whose handler doesn't look for the script function
  // and so doesn't come back here.
  if (KScript::HasEventFunction(SCRIPT_EVENT_DEBUG_START))
    ExecuteScriptCallback(SCRIPT_EVENT_DEBUG_START);
  else
    ConnectTarget(static_cast<CONNECT_MODES>(GetPrefValue(VAR_CONNECT_MODE)));
}

void CMainWindow::OnActionDebugConnectTriggered()
{
  if (!NoArguments(kDebugConnect))
    return;
  if (CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugConnect, "already connected");
    return;
  }
  // Goes straight to the connection, without the question about modified sources and without the
  // script function that the start command has.
  ConnectTarget(static_cast<CONNECT_MODES>(GetPrefValue(VAR_CONNECT_MODE)));
}

void CMainWindow::OnActionDebugStopTriggered()
{
  if (!NoArguments(kDebugStop))
    return;
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugStop, "not connected");
    return;
  }
  // The same path as the disconnect command; the two handlers differ only in the command that the
  // refusal is reported on.
  DisconnectTarget();
}

void CMainWindow::OnActionDebugDisconnectTriggered()
{
  if (!NoArguments(kDebugDisconnect))
    return;
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugDisconnect, "not connected");
    return;
  }
  DisconnectTarget();
}

void CMainWindow::OnActionDebugContinueTriggered()
{
  if (!NoArguments(kDebugContinue))
    return;
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugContinue, "not connected");
  } else if (!CDevice::Instance()->Halted) {
    SetCommandStatusText(kDebugContinue, "program is running");
  } else {
    // Pending terminal input is cancelled before the target runs on; ShowPC would otherwise still
    // find an input in progress at the next halt.
    CSemiHost::Instance()->CancelOperation();
    ResumeTarget();
  }
}

// The engine skips a halt of a halted target and refuses one without a connection.
void CMainWindow::OnActionDebugHaltTriggered()
{
  CDevice::Instance()->HaltAsync();
}

void CMainWindow::OnActionDebugResetTriggered()
{
  if (!NoArguments(kDebugReset))
    return;
  // Checked before the sender is looked at, so choosing a reset mode action without a connection
  // leaves the stored mode unchanged.
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugReset, "not connected");
    return;
  }
  CSemiHost::Instance()->CancelOperation();
  // Works in two passes like the start command: the button and the mode actions trigger the reset
  // command, and the run with the reset action as sender resets the target. The action at index 2
  // sets RM_RESET_AND_RUN first.
  QObject* from = sender();
  if (from == m_buttonReset) {
    TriggerCommand(kDebugReset);
    return;
  }
  for (int mode = 0; mode < 3; ++mode) {
    if (from && from == GetCommandAction(kResetModeActions[mode])) {
      PerformCommand(kDebugSetResetMode, QString(kResetModeNames[mode]));
      TriggerCommand(kDebugReset);
      return;
    }
  }
  if (from == GetCommandAction(kDebugReset))
    ResetTarget(static_cast<RESET_MODES>(GetPrefValue(VAR_RESET_MODE)));
}

// Where the source window is active and the program counter has a line, the
// source window steps from the PC's row; elsewhere an instruction step. The refusals are neither
// echoed nor reported by the console.
void CMainWindow::StepTarget(int command, bool over)
{
  CDevice* device = CDevice::Instance();
  // The first reason that applies is reported, so a target that is neither connected nor halted
  // gives "not connected". The last test keeps a second step from starting while one is under way.
  const char* refusal = !device->Connected         ? "not connected"
                        : !device->Halted          ? "program is running"
                        : device->StepActive.load() ? "step in progress"
                                                    : nullptr;
  if (refusal) {
    ResetCommandArgs(command);
    SetCommandStatusText(command, refusal);
    return;
  }
  CSemiHost::Instance()->CancelOperation();
  const U32 pc = static_cast<U32>(device->ExecState.PC.load());
  // All three conditions are needed for a line step. With the source window active but the PC in
  // code without line information, the step is a single instruction.
  if (m_sourceWindow && m_sourceWindow->IsActive() && ElfApi::HasSrcLoc(pc)) {
    if (over)
      m_sourceWindow->StepOverAsync();
    else
      m_sourceWindow->StepIntoAsync();
  } else if (over) {
    CDisassemblyWindow::StepOverInstAsync();
  } else {
    CDisassemblyWindow::StepInstAsync();
  }
}

void CMainWindow::OnActionDebugStepIntoTriggered()
{
  if (NoArguments(kDebugStepInto))
    StepTarget(kDebugStepInto, false);
}

void CMainWindow::OnActionDebugStepOverTriggered()
{
  if (NoArguments(kDebugStepOver))
    StepTarget(kDebugStepOver, true);
}

void CMainWindow::OnActionDebugStepOutTriggered()
{
  if (!NoArguments(kDebugStepOut))
    return;
  CDevice* device = CDevice::Instance();
  if (!device->Connected) {
    SetCommandStatusText(kDebugStepOut, "not connected");
  } else if (!device->Halted) {
    SetCommandStatusText(kDebugStepOut, "program is running");
  } else {
    CSemiHost::Instance()->CancelOperation();
    const U32 pc = static_cast<U32>(device->ExecState.PC.load());
    // The same choice as in StepTarget, except that the fallback goes to the device and not to the
    // disassembly window.
    if (m_sourceWindow && m_sourceWindow->IsActive() && ElfApi::HasSrcLoc(pc))
      m_sourceWindow->StepOutAsync();
    else
      device->StepOutAsync();
  }
}

void CMainWindow::OnActionDebugDownloadTriggered()
{
  if (!NoArguments(kDebugDownload))
    return;
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kDebugDownload, "not connected");
    return;
  }
  DownloadProgram(CProject::Instance()->GetDataFilePath(), QString(), static_cast<DOWNLOAD_MODES>(0));
}

void CMainWindow::SetNextPCOrRunTo(int command)
{
  if (!NoArguments(command))
    return;
  CDevice* device = CDevice::Instance();
  if (!device->Connected) {
    SetCommandStatusText(command, "not connected");
    return;
  }
  // value(0) gives an empty string when the argument is missing, so the lookup below decides and
  // no index can run out of range.
  const QString text = GetCommandArgs(command).value(0);
  // The next PC is a number only; the others take a symbol or a line too.
  const LocationMatch match =
    ReadLocation(text, command == kDebugSetNextPC ? LocationOrder::AddressText : LocationOrder::StoreLocation);
  const U64 address = match.address;
  // Addresses are limited to 32 bits: 0xFFFFFFFF still passes, 0x100000000 is refused.
  if (!match.Found() || address > 0xFFFFFFFFull) {
    SetCommandStatusText(command, "invalid parameter", text);
    return;
  }
  // Leaves before the register lookup, so running to a location works without a register mapping.
  if (command == kDebugRunTo) {
    device->RunToAsync(address);
    return;
  }
  // Without the plug-in's register mapping a write would go nowhere.
  const U32 pcIndex = ProgramCounterIndex();
  if (pcIndex == kNoRegister) {
    SetCommandStatusText(command, "no program counter register");
    return;
  }
  CDeviceDataManager::WriteReg(pcIndex, address);
}

void CMainWindow::OnActionDebugSetNextPCTriggered()
{
  SetNextPCOrRunTo(kDebugSetNextPC);
}

void CMainWindow::OnActionDebugSetNextStmntTriggered()
{
  SetNextPCOrRunTo(kDebugSetNextStmnt);
}

void CMainWindow::OnActionDebugRunToTriggered()
{
  SetNextPCOrRunTo(kDebugRunTo);
}

// A mode by constant name or number; the argument becomes the constant's
// name, empty for a number outside 0 to 2, which changes nothing.
void CMainWindow::SetModeFromCommand(int command)
{
  if (!NoArguments(command))
    return;
  const QString text = GetCommandArgs(command).value(0);
  const int mode = ParseEnumValue(text);
  // -1 stands for text that can't be read as a mode. Another number outside the range, such as 7,
  // isn't refused here and is passed to the setter.
  if (mode == -1) {
    SetCommandStatusText(command, "invalid parameter", text);
    return;
  }
  const bool reset = command == kDebugSetResetMode;
  if (reset)
    SetResetMode(mode);
  else
    SetConnectMode(mode);
  const char* const* names = reset ? kResetModeNames : kConnectModeNames;
  // The bounds check protects the three-entry table. For the connect mode, the argument "1" turns
  // into "CM_ATTACH".
  SetCommandArgs(command, mode >= 0 && mode <= 2 ? QString(names[mode]) : QString(""));
}

void CMainWindow::OnActionDebugSetResetModeTriggered()
{
  SetModeFromCommand(kDebugSetResetMode);
}

void CMainWindow::OnActionDebugSetConnectModeTriggered()
{
  SetModeFromCommand(kDebugSetConnectMode);
}

void CMainWindow::OnActionDebugReadIntoInstCacheTriggered()
{
  if (!NoArguments(kDebugReadIntoInstCache))
    return;
  const QStringList args = GetCommandArgs(kDebugReadIntoInstCache);
  bool ok = false;
  // Base 0 lets the prefix choose: "0x100" is 256, "100" is 100 and "010" is octal 8. An empty
  // text fails, so both arguments are required.
  const U32 address = args.value(0).trimmed().toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kDebugReadIntoInstCache, "invalid parameter", args.value(0));
    return;
  }
  const U32 size = args.value(1).trimmed().toUInt(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kDebugReadIntoInstCache, "invalid parameter", args.value(1));
    return;
  }
  // Only starts the read. The code is analysed when OnDeviceReadMemDone gets the matching answer,
  // which it ignores for a size of 0.
  ReadIntoInstCache(address, size);
}
