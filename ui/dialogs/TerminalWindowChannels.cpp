// The terminal's three channels (SWO, QMX, semihosting): their switches,
// starts and stops through device jobs, the polling of SWO and QMX, and the
// device events that move them.
#include "ui/dialogs/TerminalWindow.h"

#include "commands/ConsoleCommandLine.h"
#include "commands/SysVarStorage.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "device/SemiHost.h"
#include "symbols/store/ElfApi.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

constexpr U32 kAllStimulusPorts = 0xFFFFFFFF;
constexpr int kIdleTicksToStop = 5;
constexpr U8 kBMANative = 1;

// Polls of the single instance with nothing read while halted.
int s_idleTicks = 0;

CDevice* Device()
{
  return CDevice::Instance();
}

bool IsConnected()
{
  return Device()->Connected.load();
}

// The window's own state into a channel switch: stored directly, so that the
// variable does not count as set by the user (AutoEnableQMX leaves those alone).
void SetSysVar(int id, I64 value)
{
  SYSVAR* entry = GetSysVar(id);
  if (entry && entry->value)
    SysVarStoreNumber(entry, entry->value, U64(value));
}

}  // namespace

// ---- SWO ----

void CTerminalWindow::StartSWO()
{
  if (IsOpen())
    Device()->StartSWOTraceAsync(U32(GetPrefValue(VAR_SWO_CPU_SPEED)), U32(GetPrefValue(VAR_SWO_SPEED)));
}

void CTerminalWindow::StopSWO()
{
  if (!Device()->Caps[HW_CAP_SWO].load())
    return;
  JobFields<JT_STOP_SWO_TRACE> fields;
  fields.channels = kAllStimulusPorts;
  ScheduleJobFields(*Device(), fields);
}

void CTerminalWindow::RestartSWO()
{
  if (!IsConnected())
    return;
  StopSWO();
  if (m_captureSWO)
    StartSWO();
}

void CTerminalWindow::UpdateSWO()
{
  if (!IsConnected())
    return;
  if (m_captureSWO)
    StartSWOOrMeasureCoreSpeed();
  else
    StopSWO();
}

void CTerminalWindow::StartSWOOrMeasureCoreSpeed()
{
  if (!IsConnected())
    return;
  // Without a configured clock SWO starts once the clock is measured.
  if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO && GetPrefValue(VAR_SWO_CPU_SPEED) == 0)
    Device()->MeasureCoreSpeedAsync();
  else if (m_captureSWO)
    StartSWO();
  UpdateActions();
}

void CTerminalWindow::SetCaptureSWO(bool enabled)
{
  if (enabled != m_captureSWO)
    AddText(enabled ? ">> SWO active\n" : ">> SWO inactive\n");
  m_captureSWO = enabled;
  if (enabled) {
    SetSysVar(VAR_TRACE_SOURCE, kTraceSourceSWO);
    // SWO and the instruction trace exclude each other.
    Device()->StopSimpleInstTraceAsync();
  } else if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO) {
    SetSysVar(VAR_TRACE_SOURCE, kTraceSourceNone);
  }
  UpdateSWO();
  UpdateActions();
}

void CTerminalWindow::OnActionEnableSWOTriggered()
{
  SetCaptureSWO(actionTerminalEnableSWO->isChecked());
}

void CTerminalWindow::OnDeviceStartSWOTraceFailed(U32, U32, U32)
{
  AddText(QStringLiteral(">> failed to activate SWO data capture: ") +
          QString::fromUtf8(Device()->GetErrorMsg(DEVICE_ERR_SWO)) + QStringLiteral("\n"));
  if (m_captureSWO)
    AddText(">> SWO inactive\n");
  m_captureSWO = false;
  if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO)
    SetSysVar(VAR_TRACE_SOURCE, kTraceSourceNone);
  UpdateSWO();
  UpdateActions();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedDone(U32)
{
  RestartSWO();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedFailed()
{
  LogError(QString::fromUtf8(Device()->GetErrorMsg(DEVICE_ERR_SWO)));
}

// ---- QMX ----

U32 CTerminalWindow::FindQMXControlBlock()
{
  if (ElfApi::GetProgramPath().isEmpty())
    return 0xFFFFFFFF;
  const ELF_SYM_LIST found = ElfApi::FindSymsByName(QStringLiteral("_VARNELL_QMX"), true, false, false, true, false);
  for (ELF_SYM_HANDLE handle : found) {
    const I64 address = ElfApi::GetSymAddr(handle);
    if (address >= 0 && address <= 0xFFFFFFFFll)
      return U32(address);
  }
  return 0xFFFFFFFF;
}

void CTerminalWindow::StartQMX()
{
  Device()->SetConfigParamAsync(DEV_CONFIG_QMX_ADDR, int(FindQMXControlBlock()));
  ScheduleJobFields(*Device(), JobFields<JT_START_QMX>());
}

void CTerminalWindow::StopQMX()
{
  ScheduleJobFields(*Device(), JobFields<JT_STOP_QMX>());
}

void CTerminalWindow::RestartQMX()
{
  if (!IsConnected())
    return;
  StopQMX();
  if (m_captureQMX)
    StartQMX();
}

void CTerminalWindow::UpdateQMX()
{
  if (!IsConnected())
    return;
  if (m_captureQMX)
    StartQMX();
  else
    StopQMX();
}

void CTerminalWindow::SetCaptureQMX(bool enabled)
{
  if (enabled && !CDevice::IsBMAAvailable())
    LogInfo(QStringLiteral("QMX has been activated, however the hardware does not support background memory access or "
                           "BMA emulation is not permitted (see system variable VAR_ALLOW_BMA_EMULATION)\n"));
  if (enabled != m_captureQMX)
    AddText(enabled ? ">> QMX active\n" : ">> QMX inactive\n");
  m_captureQMX = enabled;
  SetSysVar(VAR_QMX_ENABLED, enabled ? 1 : 0);
  UpdateQMX();
  UpdateActions();
}

void CTerminalWindow::AutoEnableQMX()
{
  if (SysVarIsOverridden(GetSysVar(VAR_QMX_ENABLED)))
    return;
  const bool found = FindQMXControlBlock() != 0xFFFFFFFF;
  if (found == (GetPrefValue(VAR_QMX_ENABLED) != 0))
    return;
  if (found && Device()->Caps[HW_CAP_BMA].load() != kBMANative) {
    LogInfo(QStringLiteral("The target application seems to be using QMX, but the hardware setup does not support "
                           "background memory access. QMX may still be used when BMA emulation is permitted (see "
                           "system variable VAR_ALLOW_BMA_EMULATION)."));
    return;
  }
  SetCaptureQMX(found);
}

void CTerminalWindow::OnActionEnableQMXTriggered()
{
  PerformEditSysVar(VAR_QMX_ENABLED, actionTerminalEnableQMX->isChecked() ? 1 : 0, true);
  UpdateActions();
}

void CTerminalWindow::OnDeviceStartQMXFailed()
{
  AddText(">> Failed to activate QMX. Please verify that the target application uses Varnell's QMX library. Also "
          "verify that the hardware setup supports background memory access or that BMA emulation is permitted "
          "(system variable VAR_ALLOW_BMA_EMULATION).\n");
  if (m_captureQMX)
    AddText(">> QMX inactive\n");
  m_captureQMX = false;
  SetSysVar(VAR_QMX_ENABLED, 0);
  UpdateQMX();
  UpdateActions();
}

// ---- Semihosting ----

bool CTerminalWindow::IsSemihostingEnabled() const
{
  return actionTerminalEnableSemi->isEnabled() && actionTerminalEnableSemi->isChecked();
}

void CTerminalWindow::InitSemihosting()
{
  if (!IsConnected())
    return;
  int result = -1;
  {
    // The device thread calls the plug-in under the same lock.
    std::lock_guard<std::recursive_mutex> lock(Device()->DeviceLock());
    const CORE_PLUGIN_API* api = Core::GetPluginApi();
    if (api && api->InitSemihosting)
      result = api->InitSemihosting(m_semihostingConfig.toLatin1().constData());
  }
  if (result == 0)
    return;
  AddText(">> Failed to initialize hardware for semihosting IO: target core support plugin function "
          "'InitSemihosting' returned error code.\n");
  SetCaptureSemihosting(false);
}

void CTerminalWindow::DeinitSemihosting()
{
  if (!IsConnected())
    return;
  std::lock_guard<std::recursive_mutex> lock(Device()->DeviceLock());
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (api && api->DeinitSemihosting)
    api->DeinitSemihosting();
}

void CTerminalWindow::UpdateSemihosting()
{
  if (!IsConnected())
    return;
  if (IsSemihostingEnabled())
    InitSemihosting();
  else
    DeinitSemihosting();
}

void CTerminalWindow::RestartSemihosting()
{
  if (!IsConnected())
    return;
  DeinitSemihosting();
  if (IsSemihostingEnabled())
    InitSemihosting();
}

void CTerminalWindow::ConfigSemihosting(const QString& config)
{
  m_semihostingConfig = config;
  RestartSemihosting();
}

void CTerminalWindow::SetCaptureSemihosting(bool enabled)
{
  // Without the service's flag the halt sequence leaves every request alone.
  CSemiHost::Instance()->SetEnabled(enabled);
  AddText(enabled ? ">> Semihosting IO active\n" : ">> Semihosting IO inactive\n");
  SetSysVar(VAR_SEMIHOSTING_ENABLED, enabled ? 1 : 0);
  actionTerminalEnableSemi->setChecked(enabled);
  UpdateSemihosting();
  UpdateActions();
}

void CTerminalWindow::OnActionEnableSemihostingTriggered()
{
  PerformEditSysVar(VAR_SEMIHOSTING_ENABLED, actionTerminalEnableSemi->isChecked() ? 1 : 0, true);
  UpdateActions();
}

// ---- Polling ----

void CTerminalWindow::PollChannels()
{
  m_swoBytesRead = 0;
  m_qmxBytesRead = 0;
  if (!IsOpen())
    return;
  if (actionTerminalEnableSWO->isChecked() && Device()->Caps[HW_CAP_SWO].load())
    Device()->ReadSWOTraceAsync();
  if (actionTerminalEnableQMX->isChecked())
    Device()->ReadQMXAsync();
}

void CTerminalWindow::OnUpdateTimerTimeout()
{
  if (Device()->Halted.load()) {
    if (m_swoBytesRead == 0 && m_qmxBytesRead == 0) {
      if (++s_idleTicks >= kIdleTicksToStop) {
        s_idleTicks = 0;
        m_updateTimer->stop();
        return;
      }
    } else {
      s_idleTicks = 0;
    }
  }
  m_updateTimer->start();
  PollChannels();
}

void CTerminalWindow::StartUpdateTimerUnlessRunning()
{
  if (!m_updateTimer->isActive())
    m_updateTimer->start();
}

bool CTerminalWindow::IsAtClearedResetStop() const
{
  return actionTerminalClearOnReset->isChecked() && Device()->Halted.load() &&
         U32(Device()->ExecState.PC.load()) == m_resetPC;
}

void CTerminalWindow::OnDeviceReadSWOTraceDone(U32, U32 size, U32 count, U8* data)
{
  const U32 n = std::min(count, size);
  if (IsAtClearedResetStop())
    return;
  if (Device()->Halted.load())
    m_swoBytesRead = n;
  if (n > 0 && data)
    AddText(QString::fromLatin1(reinterpret_cast<const char*>(data), int(n)));
}

void CTerminalWindow::OnDeviceReadQMXDone(U32, U32 size, U32 count, U8* data)
{
  const U32 n = std::min(count, size);
  if (Device()->Halted.load())
    m_qmxBytesRead = n;
  if (IsAtClearedResetStop())
    return;
  if (n == 0 || !data)
    return;
  // Every byte read counts; 0 bytes carry no text.
  QByteArray bytes(reinterpret_cast<const char*>(data), int(n));
  bytes.replace('\0', QByteArray());
  if (!bytes.isEmpty())
    AddText(QString::fromLatin1(bytes));
}

// ---- Device events ----

void CTerminalWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CWindow::OnDeviceConnectDone(mode);
  if (GetPrefValue(VAR_SEMIHOSTING_ENABLED))
    InitSemihosting();
  else
    DeinitSemihosting();
  if (mode == CM_ATTACH) {
    UpdateQMX();
    m_swoBytesRead = 1;
    m_updateTimer->start();
  } else if (mode == CM_ATTACH_HALT) {
    UpdateQMX();
  }
  if (actionTerminalClearOnReset->isChecked())
    Clear();
}

void CTerminalWindow::OnDeviceDisconnectDone()
{
  CWindow::OnDeviceDisconnectDone();
  m_updateTimer->stop();
  DeinitSemihosting();
  StopQMX();
  StopSWO();
  UpdateActions();
}

void CTerminalWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  CWindow::OnDeviceResumeDone(mode);
  m_swoBytesRead = 1;
  m_updateTimer->start();
}

void CTerminalWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  CWindow::OnDeviceHaltDone(pc, reason);
  if (Device()->InitialOpDone.load() && Device()->CoreClockHz.load() == 0)
    StartSWOOrMeasureCoreSpeed();
  m_swoBytesRead = 1;
  StartUpdateTimerUnlessRunning();
}

void CTerminalWindow::OnDeviceStepped(U32 pc)
{
  m_swoBytesRead = 1;
  StartUpdateTimerUnlessRunning();
  CWindow::OnDeviceStepped(pc);
}

void CTerminalWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  CWindow::OnDeviceResetDone(pc, mode);
  m_resetPC = pc;
  if (mode == 3 || mode == 5)
    return;
  if (actionTerminalClearOnReset->isChecked())
    Clear();
  else if (mode == RM_RESET_HALT)
    WriteSeparator();
}

void CTerminalWindow::OnDeviceRunToSymbolDone(U32 pc)
{
  m_resetPC = pc;
  StartSWOOrMeasureCoreSpeed();
  if (actionTerminalClearOnReset->isChecked())
    Clear();
  else
    WriteSeparator();
}

// ---- Window and program-file events ----

void CTerminalWindow::OnVisibilityChanged(bool visible)
{
  CWindow::OnVisibilityChanged(visible);
  if (!visible)
    return;
  UpdateSWO();
  UpdateQMX();
  UpdateSemihosting();
  PollChannels();
}

void CTerminalWindow::OnDataFileOpened(QString filePath)
{
  if (!filePath.isEmpty())
    AutoEnableQMX();
}

void CTerminalWindow::OnDataFileAboutToDownload(QString)
{
  StopQMX();
  DeinitSemihosting();
  StopSWO();
}

void CTerminalWindow::OnDataFileDownloaded(QString)
{
  RestartQMX();
  RestartSemihosting();
  if (Device()->InitialOpDone.load())
    RestartSWO();
}
