// Device events as the main window turns them into session behaviour: status
// and console messages, the project script's event functions, the core
// plug-in's hooks, the follow-up of the connect and reset modes, the program
// counter display, and the periodic-update and halted-and-time-out timers.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "ui/data/RegisterWindow.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "device/CoreImage.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "device/RtosPluginHost.h"
#include "device/SemiHost.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/StatusBar.h"
#include "ui/trace/CodeProfileWindow.h"

#include <QAction>
#include <QTimer>

namespace {

// Wait before the after-halt work when it is delayed. Starting the timer again restarts the full
// 100 ms.
constexpr int kHaltedAndTimeOutMs = 100;
// Interval at which OnDownloadWatchTimerTimeout asks the device for the outcome of the watched
// download job.
constexpr int kDownloadWatchMs = 20;
// Value of DEV_CONFIG_TIF_SPEED that UpdateConnectionInfo passes on as it is, in place of the
// speed in TIFSpeed.
constexpr U32 kAdaptiveSpeed = 0xFFFF;

// Connection messages in the probe colour; text colour 1 when that is transparent.
QColor ProbeColor()
{
  const QColor colour = GetPrefColor(COLOR_LOGGING_KESTREL);
  return colour.alpha() == 0 ? GetTextColor(true) : colour;
}

void PrintProbeLine(const QString& text)
{
  CConsoleWindow::Instance()->Print(text, ProbeColor(), 0);
}

// A hook of the core plug-in, when it provides one.
void CallCoreHook(CORE_NotifyFunc CORE_PLUGIN_API::*hook)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  // The table is tested before the member pointer is applied to it, and a hook left null is
  // skipped, so callers can name a hook without checking for a plug-in first.
  if (api && api->*hook)
    (api->*hook)();
}

bool ShowBusyBarWhileRunning()
{
  return GetPrefValue(PREF_SHOW_PROGBAR_WHILE_RUNNING) != 0;
}

}  // namespace

// Must run before the first WatchDownload, which starts the timer without a null check. The timer
// is only set up here: WatchDownload starts it and its own timeout handler stops it.
void CMainWindow::InitDeviceEventTimers()
{
  m_downloadWatchTimer = new QTimer(this);
  m_downloadWatchTimer->setObjectName("downloadWatchTimer");
  m_downloadWatchTimer->setInterval(kDownloadWatchMs);
  connect(m_downloadWatchTimer, &QTimer::timeout, this, &CMainWindow::OnDownloadWatchTimerTimeout);
}

// The instruction trace, the timeline and the code profile describe the
// program run that a connection, reset or download ends.
void CMainWindow::ClearTraceAndProfileData()
{
  ClearInstTraceData();
  // The cast gives null for a window that is already gone, so clearing then covers the instruction
  // trace alone.
  if (auto* profile = qobject_cast<CCodeProfileWindow*>(m_codeProfileWindow.data()))
    profile->ClearData();
}

void CMainWindow::ShowCpuRunning()
{
  SetStatusMessage(QStringLiteral("CPU running..."));
  if (ShowBusyBarWhileRunning() && m_statusBar) {
    m_statusBar->SetProgressMessage(QStringLiteral("CPU running..."));
    // The range 0 to 0 gives the bar no end to count towards, since nobody knows how long the
    // program will run.
    m_statusBar->StartProgress(0, 0);
  }
}

// Ends the progress without asking the preference: a bar started before the preference was
// switched off must still go away.
void CMainWindow::ShowCpuHalted()
{
  SetStatusMessage(QStringLiteral("CPU halted"));
  if (m_statusBar)
    m_statusBar->EndProgress();
}

// ---- Connection ----

void CMainWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  // The display is brought up to date first, then the plug-in hook and the project script run, and
  // the connect mode is followed up after them. Script code therefore runs before this method
  // requests any reset or halt.
  ResetTraceDataOnConnect();
  // A trace window restored open with the project wants its trace from the start.
  OnSideBarStateChanged();
  repaint();
  UpdateActions();
  PrintProbeLine(QStringLiteral("Kestrel: connected to target device"));
  SetStatusMessage(QStringLiteral("Connected"));
  CheckMemZoneRunning(false);
  UpdateConnectionInfo();
  UpdateActions();
  UpdateWindowTitle();
  CallCoreHook(&CORE_PLUGIN_API::OnConnect);
  ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_CONNECT);
  // The script function that just ran can have changed the preference. The change is only
  // reported: the switch below still follows the mode the connection was made with.
  if (static_cast<I64>(GetPrefValue(VAR_CONNECT_MODE)) != static_cast<I64>(mode))
    LogError(QStringLiteral("Changing the connection mode while the connection sequence is in progress may "
                            "lead to undefined behaviour"));
  CDevice* device = CDevice::Instance();
  switch (mode) {
  case CM_DOWNLOAD_RESET:
    // First link of a chain: OnDeviceResetDone recognises this reset mode and starts the download,
    // and the end of the download leads to PerformInitialProgramOperation, which applies the
    // user's reset mode.
    ResetTarget(static_cast<RESET_MODES>(kResetBeforeDownload));
    break;
  case CM_ATTACH:
    // Plain attaching leaves a running target running; a halt is requested only when the target
    // already counts as halted. CM_ATTACH_HALT below requests it in both cases.
    if (device->Halted.load())
      device->HaltAsync();
    else
      ShowCpuRunning();
    device->StartSimpleInstTraceAsync();
    break;
  case CM_ATTACH_HALT:
    device->HaltAsync();
    device->StartSimpleInstTraceAsync();
    break;
  default:
    break;
  }
  // Started for every connect mode, and only after the follow-up was requested.
  // OnDeviceAboutToDisconnect stops it again.
  m_periodicUpdateTimer->start();
}

void CMainWindow::OnDeviceConnectFailed(CONNECT_MODES)
{
  SetStatusMessage(QStringLiteral("Kestrel: error connecting to device"));
  PrintProbeLine(QStringLiteral("Connection failed"));
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::OnDeviceConnectCanceled(CONNECT_MODES)
{
  SetStatusMessage(QStringLiteral("Ready"));
  CConsoleWindow::Instance()->Print(QStringLiteral("Connection aborted"), GetTextColor(true), 0);
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::OnDeviceDisconnectDone()
{
  PrintProbeLine(QStringLiteral("Kestrel: disconnected from target device"));
  SetStatusMessage(QStringLiteral("Ready"));
  if (m_statusBar)
    m_statusBar->EndProgress();
  UpdateConnectionInfo();
  UpdateActions();
  UpdateWindowTitle();
  // Runs before the pending action below, so that the event function is looked up while the
  // project that was connected is still the open one.
  ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_DISCONNECT);
  // Work that had to wait for the disconnect: 2 opens the project in m_projectToOpen, 3 closes the
  // main window. With other values nothing follows.
  if (m_pendingCloseAction == 2) {
    // The path is copied and both members are cleared before the project opens, so anything that
    // looks at them during the opening finds no pending action and cannot repeat it.
    const QString project = m_projectToOpen;
    m_projectToOpen.clear();
    m_pendingCloseAction = 0;
    OpenProjectFile(project);
  } else if (m_pendingCloseAction == 3) {
    // Cleared before close(), so the closing that follows no longer sees an action waiting for a
    // disconnect.
    m_pendingCloseAction = 0;
    close();
  }
}

// Connected is tested before the question: with the connection flag already down the user is not
// asked, and the plug-in session ends directly.
void CMainWindow::OnDeviceConnectionLost()
{
  PrintProbeLine(QStringLiteral("Kestrel: connection to target device lost."));
  // The disconnect ends the plug-in's session; a session kept open ends it here.
  if (CDevice::Instance()->Connected.load() && ConfirmAbortSession() == 1)
    DisconnectTarget();
  else
    RTOSPlugin_OnDebugEnd();
  UpdateActions();
  UpdateWindowTitle();
}

// Stops the polling before the connection goes, so that no further tick examines a target that is
// being disconnected.
void CMainWindow::OnDeviceAboutToDisconnect()
{
  m_periodicUpdateTimer->stop();
}

void CMainWindow::UpdateConnectionInfo()
{
  CDevice* device = CDevice::Instance();
  QString text = QStringLiteral("Disconnected");
  if (device->Connected.load()) {
    // The configured value decides which number is shown. With 0xFFFF configured, 0xFFFF itself is
    // formatted; with any other setting the label shows the current TIFSpeed.
    const U32 speed =
      device->GetConfigParam(DEV_CONFIG_TIF_SPEED) == kAdaptiveSpeed ? kAdaptiveSpeed : device->TIFSpeed.load();
    text = QStringLiteral("Connected @ ") + QString::fromLatin1(FormatInterfaceSpeed(speed, true));
  }
  if (m_statusBar)
    m_statusBar->SetConnectionInfo(text);
}

// ---- Run control ----

void CMainWindow::OnDeviceAboutToResume(RESUME_MODES)
{
  CheckBackgroundMemoryAccess(true);
  // Plug-in hook first, script function second, the same order as after a connect and after a
  // halt.
  CallCoreHook(&CORE_PLUGIN_API::OnBeforeResume);
  ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_RESUME);
}

void CMainWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  m_lastResumeMode = mode;
  ShowCpuRunning();
  for (CWindow* window : m_windows) {
    // An empty window is repainted at once, while one with content is left as it is.
    if (window->IsEmpty())
      window->Repaint();
    // Only windows with this flag get the 500 ms deactivation timer, and each runs its own.
    if (window->TestFlag(WF_ACTIVATE_ON_HALT))
      window->StartDeactivateTimer(500);
  }
  UpdateActions();
}

void CMainWindow::OnDeviceStepped(U32 pc)
{
  ShowCpuHalted();
  // Each step postpones the after-halt work: a run of steps ends in one.
  m_haltedAndTOElapsedTimer->start(kHaltedAndTimeOutMs);
  ShowPC(pc);
  UpdateActions();
}

// Every halt updates the display and tells the breakpoint window. The reason then decides about
// the hook, the script function and the RTOS update: 1 leaves them out, 3 delays them, and any
// other value runs them at once.
void CMainWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  ShowCpuHalted();
  ShowPC(pc);
  UpdateActions();
  if (m_breakpointWindow)
    m_breakpointWindow->OnBreakpointHit(pc);
  if (reason == 1)
    return;
  // Shares the timer with OnDeviceStepped. Halts at 0, 40 and 80 ms restart it each time, so it
  // runs out once, at 180 ms.
  if (reason == 3)
    m_haltedAndTOElapsedTimer->start(kHaltedAndTimeOutMs);
  else
    OnTargetHaltedAndTOElapsed();
}

// Common end of immediate and delayed halts. With ReportHalts off, the hook, the script function
// and the RTOS update are all left out together.
void CMainWindow::OnTargetHaltedAndTOElapsed()
{
  if (!CDevice::Instance()->ReportHalts.load())
    return;
  CallCoreHook(&CORE_PLUGIN_API::OnHalt);
  ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_HALT);
  UpdateRtosPluginAfterHalt();
}

void CMainWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // The program starts its tasks anew: a task filter must not match an old one.
  RTOSPlugin_ClearTaskNames();
  const int m = static_cast<int>(mode);
  // A reset in this range needs its execution state set. A project script with the event function
  // takes that over entirely; otherwise the plug-in prepares it and the device sets it.
  if (m >= 0 && m <= kResetBeforeDownload) {
    if (KScript::HasEventFunction(SCRIPT_EVENT_AFTER_TARGET_RESET)) {
      ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_RESET);
    } else {
      CallCoreHook(&CORE_PLUGIN_API::InitExecState);
      CDevice::Instance()->SetTargetExecStateAsync(0, 0);
    }
  }
  if (m == kResetBeforeDownload) {
    // Returns without refreshing the windows, because OnDownloadDone clears the trace and
    // invalidates them later. An empty path also gets there: DownloadProgram then reports the
    // download as done without writing anything.
    DownloadProgram(CProject::Instance()->GetDataFilePath(), QString(), static_cast<DOWNLOAD_MODES>(0));
    return;
  }
  if (m >= 0 && m < kResetBeforeDownload) {
    // Cleared before the windows are invalidated, so they do not redraw with data of the ended
    // run.
    ClearTraceAndProfileData();
    InvalidateWindows();
    switch (m) {
    case RM_RESET_HALT:
      SetStatusMessage(QStringLiteral("Device was reset"));
      CDevice::Instance()->ConfirmHalted();
      break;
    case RM_RESET_AND_RUN:
      ResumeTarget();
      break;
    // The halt is not confirmed here as it is for RM_RESET_HALT: the program still has to run to
    // the symbol, and confirming now would end a wait for the halt too early.
    case RM_BREAK_AT_SYMBOL:
      // A reset completion heard after the disconnect has nothing to run
      // to: the symbol is not what failed.
      if (CDevice::Instance()->Connected && RunToBreakSymbol() != 0)
        StartMessageBoxTimer();
      break;
    }
    // Shows the address the reset reported, even when the switch has just requested a run.
    ShowPC(pc);
    UpdateActions();
    return;
  }
  // This mode refreshes the windows and nothing more: no execution state, no trace clearing, no
  // run or halt.
  if (m == 5) {
    InvalidateWindows();
    return;
  }
  // Values no branch above accepts end here, negative ones included: -1 fails both range checks
  // and both comparisons.
  LogWarning(QStringLiteral("In function OnDeviceResetDone: unknown reset mode"));
}

void CMainWindow::OnDeviceRunToSymbolDone(U32)
{
  InvalidateWindows();
  if (m_sourceWindow)
    m_sourceWindow->setFocus();
}

// ---- Configuration and notices ----

void CMainWindow::OnDeviceConfigParamChanged(int param, int)
{
  switch (param) {
  case DEV_CONFIG_DEVICE_INDEX: {
    const U32 core = CDevice::Instance()->GetTargetDeviceInfo().CoreId;
    // Core 0 means that no core is known for the device, so the current plug-in is left alone.
    if (core != 0)
      LoadCorePlugin(core, false);
    // UpdateRegisterDescriptionFiles replaces the project's list. While the project's load
    // function runs, that would discard the files the function has added.
    if (m_runningScriptCallback != SCRIPT_EVENT_ON_PROJECT_LOAD)
      UpdateRegisterDescriptionFiles();
    ShowProgramEntryPointInSrcWindows();
    break;
  }
  case DEV_CONFIG_TIF_SPEED:
    UpdateConnectionInfo();
    break;
  case DEV_CONFIG_ENDIAN: {
    // The plug-in decodes instructions in the new byte order.
    const U32 core = CDevice::Instance()->GetTargetDeviceInfo().CoreId;
    // Unlike a device change, a new byte order only reloads a plug-in that is already there and
    // does not bring in a first one.
    if (core != 0 && IsCorePluginLoaded())
      LoadCorePlugin(core, false);
    break;
  }
  default:
    break;
  }
}

// The first register window proposes the project's list for the new core.
void CMainWindow::UpdateRegisterDescriptionFiles()
{
  CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
  QStringList files;
  if (!registers || !registers->UpdateSVDFiles(files))
    return;
  CProject* project = CProject::Instance();
  // Cleared only after the window has delivered a new list, so a failed update leaves the
  // project's files as they were. Without clearing, the old core's files would stay beside the new
  // ones.
  project->ClearSvdFiles();
  for (const QString& file : files)
    project->AddSvdFile(file);
}

// Without a program image the probe decodes the trace from an instruction
// cache nobody filled: the trace would be wrong, so the user is told how to fill it.
void CMainWindow::OnDeviceStartInstTraceDone()
{
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  // GetImage returns the number of regions, so 0 means no program image. The three output values
  // are needed for the call only.
  if (Core::GetImage(&regions, &lowest, &highestEnd) == 0 && !CDevice::Instance()->TraceCacheFilled.load())
    ShowInstCacheWarning();
}

void CMainWindow::OnDeviceSetStatusMsg(const char* text)
{
  // A null text becomes an empty one, which clears the message.
  SetStatusMessage(QString::fromUtf8(text ? text : ""));
}

void CMainWindow::OnDeviceSetProgressMsg(const char* text)
{
  if (m_statusBar)
    m_statusBar->SetProgressMessage(QString::fromUtf8(text ? text : ""));
}

void CMainWindow::OnDeviceStartProgress(int minimum, int maximum)
{
  if (m_statusBar)
    m_statusBar->StartProgress(minimum, maximum);
}

void CMainWindow::OnDeviceEndProgress()
{
  if (m_statusBar)
    m_statusBar->EndProgress();
}

void CMainWindow::OnDeviceSetProgressValue(int value)
{
  if (m_statusBar)
    m_statusBar->SetProgressValue(value);
}

void CMainWindow::OnDeviceWPStateChanged()
{
  UpdateActions();
}

void CMainWindow::OnDeviceBPStateChanged()
{
  UpdateActions();
}

void CMainWindow::OnDeviceTPStateChanged()
{
  UpdateActions();
}

void CMainWindow::OnDeviceExecModeChanged(U32)
{
  // Cached lines were decoded under the previous execution mode, and the same bytes can mean other
  // instructions in the new one.
  ClearDisassemblyCache();
}

// ---- Core plug-in and semihosting ----

void CMainWindow::OnPluginLoaded(QString name, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE) {
    LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("Target core support plugin loaded"), name));
    // A newly loaded core plug-in is handled like a reconfigured one, so disassembly and trace
    // data from before it are dropped.
    OnPluginReconfigured(name, type);
  }
  UpdateActions();
}

void CMainWindow::OnPluginUnloaded(QString name, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE)
    LogInfo(QStringLiteral("%1: %2").arg(QStringLiteral("Target core support plugin unloaded"), name));
  UpdateActions();
}

void CMainWindow::OnPluginReconfigured(QString, PLUGIN_TYPES type)
{
  if (type != PLUGIN_TYPE_CORE)
    return;
  UpdateActions();
  // Instructions decode anew for the new core.
  ClearDisassemblyCache();
  ClearTraceAndProfileData();
}

void CMainWindow::OnSemihostingOperationStarted(U32 op, U64, U64)
{
  // Starts as an empty string, so the status text stays well formed even if no name is written.
  // The size passed along limits the name to this buffer.
  char name[65] = "";
  CSemiHost::PrintOperationName(op, name, sizeof name);
  SetStatusMessage(QStringLiteral("Processing Semihosting Request ") + QString::fromLatin1(name));
}

void CMainWindow::OnSemihostingOperationCompleted(U64)
{
  LogInfo(QStringLiteral("Semihosting operation completed"));
  SetStatusMessage(QStringLiteral("Semihosting operation completed"));
}

void CMainWindow::OnSemihostingOperationCanceled()
{
  LogInfo(QStringLiteral("Semihosting operation canceled"));
  SetStatusMessage(QStringLiteral("Semihosting operation canceled"));
}

// ---- Timers ----

void CMainWindow::OnPeriodicUpdateTimerTimeout()
{
  UpdateActionDebugHaltResume();
  CheckBacktraceMode();
  CheckBackgroundMemoryAccess(false);
}

// Shows Halt in place of Continue while the target runs. It handles this direction only: for a
// halted target, or without a live device thread, both actions stay as UpdateActions left them.
void CMainWindow::UpdateActionDebugHaltResume()
{
  CDevice* device = CDevice::Instance();
  if (!device->IsThreadAlive() || device->Halted.load())
    return;
  if (QAction* resume = GetCommandAction(kDebugContinue)) {
    resume->setVisible(false);
    SetActionAvailable(resume, true);
    // Set last, so that this state stands whatever SetActionAvailable did to the action.
    resume->setEnabled(false);
  }
  if (QAction* halt = GetCommandAction(kDebugHalt)) {
    halt->setVisible(true);
    SetActionAvailable(halt, true);
    // Halt is visible for a running target in any case, but can be used only with a connection.
    halt->setEnabled(device->Connected.load());
  }
}
