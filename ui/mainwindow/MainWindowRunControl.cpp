// The debug session as the main window drives it: connecting, resetting,
// resuming and disconnecting, the run to the break-at symbol, the connect
// and reset modes with their buttons. None of them waits: the outcome
// arrives as a device event.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/RunModeActions.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceEvents.h"
#include "device/RtosPluginHost.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/StatusBar.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QAction>
#include <QToolButton>

namespace {

constexpr U32 kNoAddress = 0xFFFFFFFF;
constexpr int kCannotBreakAtSymbol = 88;


void ShowStatus(const QString& text)
{
  if (CStatusBar* bar = CStatusBar::Instance())
    bar->SetStatusMessage(text);
}

// The mode's button takes the icon and tips of the mode's action, the tool
// tip followed by the command's hot key.
void ApplyModeToButton(QToolButton* button, int modeCommand, int command)
{
  QAction* action = GetCommandAction(modeCommand);
  if (!button || !action)
    return;
  const COMMAND_INFO record = GetCommandRecord(modeCommand);
  const QString hotkey = GetCommandRecord(command).Hotkey;
  button->setIcon(action->icon());
  button->setStatusTip(record.Description);
  button->setToolTip(record.ShortText + " " + (hotkey.isEmpty() ? QString() : Parenthesize(hotkey)));
}

}  // namespace

// ---- Modes and their controls ----

bool CMainWindow::SetConnectMode(int mode)
{
  if (mode < 0 || mode > 2)
    return false;
  SysVarSetValue(GetSysVar(VAR_CONNECT_MODE), mode, false);
  ApplyModeToButton(m_buttonConnect, kConnectModeActions[mode], kDebugStart);
  return true;
}

bool CMainWindow::SetResetMode(int mode)
{
  if (mode < 0 || mode > 2)
    return false;
  SysVarSetValue(GetSysVar(VAR_RESET_MODE), mode, false);
  ApplyModeToButton(m_buttonReset, kResetModeActions[mode], kDebugReset);
  return true;
}

void CMainWindow::EnableConnectModeControls(bool enable)
{
  for (QToolButton* b : {m_buttonConnect, m_buttonConnectMenu})
    if (b)
      b->setEnabled(enable);
  if (m_buttonConnect)
    m_buttonConnect->setDown(false);
  SetActionAvailable(GetCommandAction(kDebugStart), enable);
  for (int n : kConnectModeActions)
    SetActionAvailable(GetCommandAction(n), enable);
}

void CMainWindow::EnableResetModeControls(bool enable)
{
  for (QToolButton* b : {m_buttonReset, m_buttonResetMenu})
    if (b)
      b->setEnabled(enable);
  SetActionAvailable(GetCommandAction(kDebugReset), enable);
  for (int n : kResetModeActions)
    SetActionAvailable(GetCommandAction(n), enable);
}

// ---- Session operations ----

void CMainWindow::ConnectTarget(CONNECT_MODES mode)
{
  CDevice* device = CDevice::Instance();
  if (device->Connected)
    return;
  ShowStatus(QStringLiteral("Connecting..."));
  ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_CONNECT);
  if (KScript::HasEventFunction(SCRIPT_EVENT_TARGET_CONNECT)) {
    // The script's own connects are not reported; one completion in the
    // configured mode follows once it returned.
    device->MuteCompletions[JT_CONNECT] = 1;
    ExecuteScriptCallback(SCRIPT_EVENT_TARGET_CONNECT);
    device->MuteCompletions[JT_CONNECT] = 0;
    device->PendingFinishConnect = static_cast<U64>(GetPrefValue(VAR_CONNECT_MODE));
    return;
  }
  device->ConnectAsync(mode);
}

void CMainWindow::DisconnectTarget()
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected)
    return;
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (api && api->OnBeforeDisconnect)
    api->OnBeforeDisconnect();
  ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_DISCONNECT);
  // Stop, disconnect and a lost connection all end the plug-in's session here.
  RTOSPlugin_OnDebugEnd();
  OnAboutToDisconnectCallback();
  device->DisconnectAsync();
}

void CMainWindow::ResetTarget(RESET_MODES mode)
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected)
    return;
  ShowStatus(QStringLiteral("Resetting Device..."));
  ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_RESET);
  if (KScript::HasEventFunction(SCRIPT_EVENT_TARGET_RESET)) {
    device->MuteCompletions[JT_RESET] = 1;
    device->MuteCompletions[JT_HALT] = 1;
    ExecuteScriptCallback(SCRIPT_EVENT_TARGET_RESET);
    device->MuteCompletions[JT_RESET] = 0;
    device->MuteCompletions[JT_HALT] = 0;
    device->PendingFinishReset = static_cast<U32>(mode) == 3 ? 3u : static_cast<U64>(GetPrefValue(VAR_RESET_MODE));
    return;
  }
  device->ResetAsync(mode);
}

void CMainWindow::ResumeTarget()
{
  if (CDevice::Instance()->Connected && CDevice::Instance()->Halted)
    CDevice::Instance()->ContinueAsync(GO_USER);
}

int CMainWindow::RunToBreakSymbol()
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected)
    return -1;
  // The engine's copy changes with a job still to run: the address found now is used.
  const U32 address = m_breakAtSymbolPending
                        ? ApplyBreakAtSymbol(SysVarFormatValue(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), -1))
                        : device->GetConfigParam(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR);
  if (address == kNoAddress)
    return -1;
  const U32 alignment = Core::GetStaticInfo().instAlignment ? Core::GetStaticInfo().instAlignment : 2;
  const U32 aligned = address - address % alignment;
  // A reset still to run moves the program counter; one that has run set it
  // before it was done, so the counter is read after that look.
  U32 ring = 4;
  if (device->FindUnfinishedJob(JT_RESET, &ring) < 0 && device->ExecState.PC.load() == aligned)
    return 0;
  if (!device->Halted)
    device->HaltAsync();
  device->RunToAsync(aligned);
  return 0;
}

U32 CMainWindow::ApplyBreakAtSymbol(const QString& symbol)
{
  m_breakAtSymbolPending = false;
  if (ElfApi::GetProgramPath().isEmpty())
    return kNoAddress;
  bool valid = false;
  const U64 value = EvaluateExpression(symbol, CSrcLoc()).GetAddress(&valid);
  U32 address = kNoAddress;
  if (valid && value <= 0xFFFFFFFFull) {
    address = static_cast<U32>(value);
  } else {
    char text[1024] = "";
    ERR_Format(kCannotBreakAtSymbol, text, sizeof text, symbol.toUtf8().constData());
    LogError(QString::fromUtf8(text));
  }
  CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR, static_cast<int>(address));
  return address;
}
