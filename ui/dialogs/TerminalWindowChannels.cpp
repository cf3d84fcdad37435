// The terminal's channel switches and the device and program-file events,
// handed to its channels (ui/dialogs/model/TerminalChannels.h).
#include "ui/dialogs/TerminalWindow.h"

#include "commands/ConsoleCommandLine.h"
#include "core/PrefValues.h"
#include "ui/dialogs/model/TerminalChannels.h"

#include <QAction>

// ---- Switches ----

U32 CTerminalWindow::FindQMXControlBlock()
{
  // Static, so the lookup works without a terminal window or its channels having been made.
  return CTerminalChannels::FindQMXControlBlock();
}

QTimer* CTerminalWindow::GetUpdateTimer() const
{
  return m_channels->PollTimer();
}

U32 CTerminalWindow::GetResetPC() const
{
  return m_channels->ResetPC();
}

QString CTerminalWindow::GetSemihostingConfig() const
{
  return m_channels->SemihostingConfig();
}

void CTerminalWindow::SetSemihostingConfig(const QString& config)
{
  m_channels->SetSemihostingConfig(config);
}

// The answer comes from the channels, not from the menu action's check mark, so it holds when a
// capture was switched by a command instead of the menu.
bool CTerminalWindow::IsCapturingSWO() const
{
  return m_channels->IsCapturingSWO();
}

// IsBackgrMemAccRequired returns this value too, so a change here also changes what the window
// reports about background memory access.
bool CTerminalWindow::IsCapturingQMX() const
{
  return m_channels->IsCapturingQMX();
}

bool CTerminalWindow::IsSemihostingEnabled() const
{
  return m_channels->IsSemihostingEnabled();
}

void CTerminalWindow::SetCaptureSWO(bool enabled)
{
  m_channels->SetCaptureSWO(enabled);
}

void CTerminalWindow::SetCaptureQMX(bool enabled)
{
  m_channels->SetCaptureQMX(enabled);
}

void CTerminalWindow::SetCaptureSemihosting(bool enabled)
{
  m_channels->SetCaptureSemihosting(enabled);
}

void CTerminalWindow::ConfigSemihosting(const QString& config)
{
  m_channels->ConfigSemihosting(config);
}

void CTerminalWindow::RestartSWO()
{
  m_channels->RestartSWO();
}

void CTerminalWindow::RestartQMX()
{
  m_channels->RestartQMX();
}

void CTerminalWindow::RestartSemihosting()
{
  m_channels->RestartSemihosting();
}

// A checkable QAction has already flipped its mark when it reports the trigger, so isChecked() is
// the state the user wants. SWO is switched directly in the channels, unlike the other two
// actions, which go through a system variable.
void CTerminalWindow::OnActionEnableSWOTriggered()
{
  SetCaptureSWO(actionTerminalEnableSWO->isChecked());
}

void CTerminalWindow::OnActionEnableQMXTriggered()
{
  // The switch is written as a system variable, 1 for checked and 0 for unchecked; SetCaptureQMX
  // is not called from here.
  PerformEditSysVar(VAR_QMX_ENABLED, actionTerminalEnableQMX->isChecked() ? 1 : 0, true);
  // Runs whatever came of the edit, as its outcome is not looked at here.
  UpdateActions();
}

void CTerminalWindow::OnActionEnableSemihostingTriggered()
{
  // Same route as the QMX action: the variable is edited first, and the actions are refreshed
  // after it.
  PerformEditSysVar(VAR_SEMIHOSTING_ENABLED, actionTerminalEnableSemi->isChecked() ? 1 : 0, true);
  UpdateActions();
}

void CTerminalWindow::OnUpdateTimerTimeout()
{
  m_channels->OnPollTimerTimeout();
}

// ---- Device events ----

void CTerminalWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  // The base window handles the event before the channels do; disconnect, resume, halt and reset
  // keep the same order.
  CWindow::OnDeviceConnectDone(mode);
  m_channels->OnConnectDone(mode);
}

void CTerminalWindow::OnDeviceDisconnectDone()
{
  CWindow::OnDeviceDisconnectDone();
  m_channels->OnDisconnectDone();
}

void CTerminalWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  CWindow::OnDeviceResumeDone(mode);
  // The resume mode stops here; the channels learn just that the target runs.
  m_channels->OnResumeDone();
}

void CTerminalWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  CWindow::OnDeviceHaltDone(pc, reason);
  m_channels->OnHaltDone();
}

void CTerminalWindow::OnDeviceStepped(U32 pc)
{
  // Here the channels come first and the base window second, the reverse of the halt and reset
  // handlers. Keep this in mind when merging or reordering the handlers.
  m_channels->OnStepped();
  CWindow::OnDeviceStepped(pc);
}

void CTerminalWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  CWindow::OnDeviceResetDone(pc, mode);
  // Unlike halt and step, a reset hands its pc and mode on to the channels.
  m_channels->OnResetDone(pc, mode);
}

void CTerminalWindow::OnDeviceRunToSymbolDone(U32 pc)
{
  m_channels->OnRunToSymbolDone(pc);
}

void CTerminalWindow::OnDeviceStartSWOTraceFailed(U32, U32, U32)
{
  m_channels->OnStartSWOTraceFailed();
}

// The measured speed is not passed on; the channels are told just that the measurement ended.
void CTerminalWindow::OnDeviceMeasureCoreSpeedDone(U32)
{
  m_channels->OnMeasureCoreSpeedDone();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedFailed()
{
  m_channels->OnMeasureCoreSpeedFailed();
}

void CTerminalWindow::OnDeviceStartQMXFailed()
{
  m_channels->OnStartQMXFailed();
}

// The port number is dropped, so data from different ports would reach the channels
// undistinguished. The buffer is passed through without being copied or freed here.
void CTerminalWindow::OnDeviceReadSWOTraceDone(U32, U32 size, U32 count, U8* data)
{
  m_channels->OnReadSWOTraceDone(size, count, data);
}

// As with SWO, the channel number is dropped and the buffer goes on untouched.
void CTerminalWindow::OnDeviceReadQMXDone(U32, U32 size, U32 count, U8* data)
{
  m_channels->OnReadQMXDone(size, count, data);
}

// ---- Window and program-file events ----

void CTerminalWindow::OnVisibilityChanged(bool visible)
{
  CWindow::OnVisibilityChanged(visible);
  // Hiding the window is not reported to the channels, so nothing here ends a capture when the
  // window closes.
  if (visible)
    m_channels->OnShown();
}

void CTerminalWindow::OnDataFileOpened(QString filePath)
{
  m_channels->OnDataFileOpened(filePath);
}

// The path is dropped here and in OnDataFileDownloaded; OnDataFileOpened is the one of the three
// that passes it on.
void CTerminalWindow::OnDataFileAboutToDownload(QString)
{
  m_channels->OnDataFileAboutToDownload();
}

void CTerminalWindow::OnDataFileDownloaded(QString)
{
  m_channels->OnDataFileDownloaded();
}
