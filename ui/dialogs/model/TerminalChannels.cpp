// The channel switches and their starts and stops, and typed input.
#include "ui/dialogs/model/TerminalChannels.h"

#include "commands/SysVarStorage.h"
#include "commands/SysVars.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "device/SemiHost.h"
#include "symbols/store/ElfApi.h"
#include "ui/dialogs/model/TerminalInput.h"
#include "ui/dialogs/model/TerminalText.h"

#include <QTimer>

#include <mutex>

namespace {

constexpr int kPollIntervalMs = 20;
constexpr U32 kAllStimulusPorts = 0xFFFFFFFF;
constexpr U8 kBMANative = 1;

bool IsConnected()
{
  return CDevice::Instance()->Connected.load();
}

// The terminal's own state into a channel switch: stored directly, so that the
// variable does not count as set by the user (AutoEnableQMX leaves those alone).
void SetSysVar(int id, I64 value)
{
  // An id without an entry, or an entry without storage, is skipped silently.
  SYSVAR* entry = GetSysVar(id);
  if (entry && entry->value)
    SysVarStoreNumber(entry, entry->value, U64(value));
}

}  // namespace

CDevice* CTerminalChannels::Device()
{
  return CDevice::Instance();
}

CTerminalChannels::CTerminalChannels(CTerminalText& text, QObject* parent) : QObject(parent), m_text(text)
{
  m_pollTimer = new QTimer(this);
  m_pollTimer->setInterval(kPollIntervalMs);
  // A timeout does not repeat by itself: polling goes on only when the timer is started again.
  m_pollTimer->setSingleShot(true);
  connect(m_pollTimer, &QTimer::timeout, this, &CTerminalChannels::OnPollTimerTimeout);
}

// ---- SWO ----

void CTerminalChannels::StartSWO()
{
  // Both speeds are read at each start, so a changed setting takes effect with the next start or
  // restart.
  if (IsOpen())
    Device()->StartSWOTraceAsync(U32(GetPrefValue(VAR_SWO_CPU_SPEED)), U32(GetPrefValue(VAR_SWO_SPEED)));
}

void CTerminalChannels::StopSWO()
{
  // Unlike the start, the stop does not ask whether the terminal is open, so a trace can be ended
  // after the terminal has closed.
  if (!Device()->Caps[HW_CAP_SWO].load())
    return;
  JobFields<JT_STOP_SWO_TRACE> fields;
  fields.channels = kAllStimulusPorts;
  ScheduleJobFields(*Device(), fields);
}

void CTerminalChannels::RestartSWO()
{
  if (!IsConnected())
    return;
  // The stop is issued even when capture is off; the start after it picks up the current speeds.
  StopSWO();
  if (m_captureSWO)
    StartSWO();
}

void CTerminalChannels::UpdateSWO()
{
  if (!IsConnected())
    return;
  if (m_captureSWO)
    StartSWOOrMeasureCoreSpeed();
  else
    StopSWO();
}

void CTerminalChannels::StartSWOOrMeasureCoreSpeed()
{
  // The choice hangs on the variables first: trace source 3 with a CPU speed of 0 measures the
  // clock and starts nothing here, while with a speed of 168000000 SWO starts directly if capture
  // is on.
  if (!IsConnected())
    return;
  // Without a configured clock SWO starts once the clock is measured.
  if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO && GetPrefValue(VAR_SWO_CPU_SPEED) == 0)
    Device()->MeasureCoreSpeedAsync();
  else if (m_captureSWO)
    StartSWO();
  emit SwitchesChanged();
}

void CTerminalChannels::SetCaptureSWO(bool enabled)
{
  // Only a real change writes a line, but the steps below run on every call, so setting the same
  // value again reapplies it to the target.
  if (enabled != m_captureSWO)
    m_text.Add(enabled ? QStringLiteral(">> SWO active\n") : QStringLiteral(">> SWO inactive\n"));
  // The flag and the trace source must be set before UpdateSWO, which reads both to choose between
  // start, clock measurement and stop.
  m_captureSWO = enabled;
  if (enabled) {
    SetSysVar(VAR_TRACE_SOURCE, kTraceSourceSWO);
    // SWO and the instruction trace exclude each other.
    Device()->StopSimpleInstTraceAsync();
  } else if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO) {
    SetSysVar(VAR_TRACE_SOURCE, kTraceSourceNone);
  }
  UpdateSWO();
  emit SwitchesChanged();
}

void CTerminalChannels::OnStartSWOTraceFailed()
{
  m_text.Add(QStringLiteral(">> failed to activate SWO data capture: ") +
             QString::fromUtf8(Device()->GetErrorMsg(DEVICE_ERR_SWO)) + QStringLiteral("\n"));
  if (m_captureSWO)
    m_text.Add(QStringLiteral(">> SWO inactive\n"));
  // Cleared before UpdateSWO, so that it takes the stop branch; with the flag still set it would
  // start the failed capture again.
  m_captureSWO = false;
  if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO)
    SetSysVar(VAR_TRACE_SOURCE, kTraceSourceNone);
  UpdateSWO();
  emit SwitchesChanged();
}

// ---- QMX ----

U32 CTerminalChannels::FindQMXControlBlock()
{
  if (ElfApi::GetProgramPath().isEmpty())
    return 0xFFFFFFFF;
  const ELF_SYM_LIST found = ElfApi::FindSymsByName(QStringLiteral("_VARNELL_QMX"), true, false, false, true, false);
  // The first symbol with an address that fits 32 bits wins: 0x20000000 is taken, while a negative
  // address or 0x100000000 is passed over.
  for (ELF_SYM_HANDLE handle : found) {
    const I64 address = ElfApi::GetSymAddr(handle);
    if (address >= 0 && address <= 0xFFFFFFFFll)
      return U32(address);
  }
  return 0xFFFFFFFF;
}

void CTerminalChannels::StartQMX()
{
  // The address is handed over before the start job is scheduled. When no control block is found,
  // all ones become -1 in the int parameter and the start is still scheduled.
  Device()->SetConfigParamAsync(DEV_CONFIG_QMX_ADDR, int(FindQMXControlBlock()));
  ScheduleJobFields(*Device(), JobFields<JT_START_QMX>());
}

void CTerminalChannels::StopQMX()
{
  ScheduleJobFields(*Device(), JobFields<JT_STOP_QMX>());
}

void CTerminalChannels::RestartQMX()
{
  if (!IsConnected())
    return;
  StopQMX();
  if (m_captureQMX)
    StartQMX();
}

void CTerminalChannels::UpdateQMX()
{
  if (!IsConnected())
    return;
  if (m_captureQMX)
    StartQMX();
  else
    StopQMX();
}

void CTerminalChannels::SetCaptureQMX(bool enabled)
{
  // This is only a notice: QMX is switched on all the same, and a start that fails comes back
  // through OnStartQMXFailed.
  if (enabled && !CDevice::IsBMAAvailable())
    LogInfo(QStringLiteral("QMX has been activated, however the hardware does not support background memory access or "
                           "BMA emulation is not permitted (see system variable VAR_ALLOW_BMA_EMULATION)\n"));
  if (enabled != m_captureQMX)
    m_text.Add(enabled ? QStringLiteral(">> QMX active\n") : QStringLiteral(">> QMX inactive\n"));
  // UpdateQMX reads this flag, so it is set first. The variable is written too because
  // AutoEnableQMX compares against it.
  m_captureQMX = enabled;
  SetSysVar(VAR_QMX_ENABLED, enabled ? 1 : 0);
  UpdateQMX();
  emit SwitchesChanged();
}

void CTerminalChannels::AutoEnableQMX()
{
  // A value the user has set wins over what the program file suggests.
  if (SysVarIsOverridden(GetSysVar(VAR_QMX_ENABLED)))
    return;
  const bool found = FindQMXControlBlock() != 0xFFFFFFFF;
  // Nothing to do when the variable already agrees with the program. Otherwise the switch follows
  // the symbol both ways: a program without the control block turns QMX off.
  if (found == (GetPrefValue(VAR_QMX_ENABLED) != 0))
    return;
  // Only native background access lets QMX come on by itself; with any other capability value the
  // user gets the hint and must switch it on.
  if (found && Device()->Caps[HW_CAP_BMA].load() != kBMANative) {
    LogInfo(QStringLiteral("The target application seems to be using QMX, but the hardware setup does not support "
                           "background memory access. QMX may still be used when BMA emulation is permitted (see "
                           "system variable VAR_ALLOW_BMA_EMULATION)."));
    return;
  }
  SetCaptureQMX(found);
}

void CTerminalChannels::OnStartQMXFailed()
{
  m_text.Add(QStringLiteral(
    ">> Failed to activate QMX. Please verify that the target application uses Varnell's QMX library. Also "
    "verify that the hardware setup supports background memory access or that BMA emulation is permitted "
    "(system variable VAR_ALLOW_BMA_EMULATION).\n"));
  if (m_captureQMX)
    m_text.Add(QStringLiteral(">> QMX inactive\n"));
  // With the flag cleared first, UpdateQMX schedules a stop instead of another start.
  m_captureQMX = false;
  SetSysVar(VAR_QMX_ENABLED, 0);
  UpdateQMX();
  emit SwitchesChanged();
}

// ---- Semihosting ----

bool CTerminalChannels::IsSemihostingEnabled() const
{
  // Semihosting has no capture flag of its own here; the variable is the state that the update and
  // restart methods read.
  return GetPrefValue(VAR_SEMIHOSTING_ENABLED) != 0;
}

void CTerminalChannels::InitSemihosting()
{
  if (!IsConnected())
    return;
  // Starts as a failure, so that a missing plug-in or a plug-in without this function is reported
  // like an error code.
  int result = -1;
  {
    // The device thread calls the plug-in under the same lock.
    std::lock_guard<std::recursive_mutex> lock(Device()->DeviceLock());
    const CORE_PLUGIN_API* api = Core::GetPluginApi();
    if (api && api->InitSemihosting)
      result = api->InitSemihosting(m_semihostingConfig.toLatin1().constData());
  }
  // The lock's block has ended, so the failure path below runs without this method still holding
  // the device lock.
  if (result == 0)
    return;
  m_text.Add(QStringLiteral(">> Failed to initialize hardware for semihosting IO: target core support plugin "
                            "function 'InitSemihosting' returned error code.\n"));
  // This comes back through UpdateSemihosting, which finds the variable at 0 and calls
  // DeinitSemihosting, so a failed start does not loop into InitSemihosting.
  SetCaptureSemihosting(false);
}

void CTerminalChannels::DeinitSemihosting()
{
  if (!IsConnected())
    return;
  // Taken for the same reason as in InitSemihosting and held until the method returns, so the
  // plug-in call lies within it.
  std::lock_guard<std::recursive_mutex> lock(Device()->DeviceLock());
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (api && api->DeinitSemihosting)
    api->DeinitSemihosting();
}

void CTerminalChannels::UpdateSemihosting()
{
  if (!IsConnected())
    return;
  if (IsSemihostingEnabled())
    InitSemihosting();
  else
    DeinitSemihosting();
}

void CTerminalChannels::RestartSemihosting()
{
  if (!IsConnected())
    return;
  // The plug-in is shut down first even when semihosting is off; only the new start depends on the
  // variable.
  DeinitSemihosting();
  if (IsSemihostingEnabled())
    InitSemihosting();
}

void CTerminalChannels::ConfigSemihosting(const QString& config)
{
  // Stored before the restart because InitSemihosting passes this member to the plug-in. While
  // semihosting is off or no target is connected, the text just waits for the next start.
  m_semihostingConfig = config;
  RestartSemihosting();
}

void CTerminalChannels::SetCaptureSemihosting(bool enabled)
{
  // Without the service's flag the halt sequence leaves every request alone.
  CSemiHost::Instance()->SetEnabled(enabled);
  // Unlike SWO and QMX, the line is written on every call, even when the state does not change.
  m_text.Add(enabled ? QStringLiteral(">> Semihosting IO active\n") : QStringLiteral(">> Semihosting IO inactive\n"));
  // Must precede UpdateSemihosting, which decides by this variable and not by the argument.
  SetSysVar(VAR_SEMIHOSTING_ENABLED, enabled ? 1 : 0);
  UpdateSemihosting();
  emit SwitchesChanged();
}

// ---- Input ----

void CTerminalChannels::SendInput(const QString& text)
{
  const TerminalInput input =
    RouteTerminalInput(text, CSemiHost::Instance()->IsInputInProgress(), GetPrefValue(PREF_TERMINAL_EOL_FORMAT),
                       GetPrefValue(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
  // Semihosting gets a bare character pointer without a length, so a 0 byte would mark its end.
  // QMX gets an explicit size, which lets a terminating 0 byte count as data: "go" with CR LF and
  // the 0 byte is 5 bytes.
  if (input.channel == TerminalChannel::Semihosting)
    Device()->SetSemihostingInputTextAsync(input.bytes.constData());
  else
    Device()->WriteQMXAsync(U32(input.bytes.size()), reinterpret_cast<const U8*>(input.bytes.constData()));
}

void CTerminalChannels::SendQMX(const QString& text)
{
  // Goes to QMX even while a semihosting read is waiting, since the routing of SendInput is
  // bypassed.
  const QByteArray bytes = TerminalQMXBytes(text, GetPrefValue(PREF_TERMINAL_EOL_FORMAT),
                                            GetPrefValue(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
  Device()->WriteQMXAsync(U32(bytes.size()), reinterpret_cast<const U8*>(bytes.constData()));
}
