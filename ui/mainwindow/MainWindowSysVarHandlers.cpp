// The main window's reactions to edited system variables and preferences:
// they reach the device, the probe, the windows and the trace store.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "symbols/store/ElfApi.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/dialogs/model/TerminalChannels.h"
#include "ui/source/SourceFilesWindow.h"
#include "ui/source/SourceWindow.h"
#include "values/BreakpointList.h"
#include "values/Expression.h"
#include "values/Symbol.h"

namespace {

// Edits of system variables arrive in one dispatcher, which picks a handler by id; edits of
// preferences arrive in a second entry, which hands them to the debug windows first. The handlers
// run after the variable has changed, so one that cannot accept a value writes a replacement back:
// a default, a rounded delay or another timestamp format. The two paths meet in the timestamp
// format, which depends on the trace source and on timestamps being enabled, and is therefore
// checked when the format is edited and when timestamps go off.
constexpr I64 kTraceSourcePins = 1;
constexpr I64 kTraceSourceBuffer = 2;
constexpr I64 kTraceSourceSWO = 3;
constexpr I64 kTimestampInstCount = 1;
constexpr I64 kTimestampCycles = 2;
constexpr I64 kTimestampTime = 3;
constexpr int kPortWidthMinVersion = 61402;
constexpr I64 kPortDelayStep = 50;
constexpr int kFormatUnsupportedWithSource = 76;
constexpr int kFormatUnsupportedNoTimestampsError = 77;
constexpr int kFormatUnsupportedNoTimestampsInfo = 78;
constexpr MSG_FLAGS kAllOutputsError = static_cast<MSG_FLAGS>(0x44);

// The two formats that need timestamps; the instruction count does without them and is the
// fallback wherever these are refused.
bool IsCycleOrTimeFormat(I64 format)
{
  return format == kTimestampCycles || format == kTimestampTime;
}

// The buffer starts as an empty string, so the conversion at the end has a terminated text even if
// nothing is written to it. The UTF-8 temporaries live until the ERR_Format call has returned,
// which keeps both pointers valid.
QString FormatMessage(int id, const QString& a, const QString& b)
{
  char text[512] = "";
  ERR_Format(id, text, sizeof text, a.toUtf8().constData(), b.toUtf8().constData());
  return QString::fromUtf8(text);
}

}  // namespace

// Ids without a case are ignored, so a new variable that needs a reaction must be added here.
void CMainWindow::OnSysVarChanged(int id, I64 value)
{
  switch (id) {
  case VAR_RESET_MODE:
    SetResetMode(static_cast<int>(value));
    break;
  case VAR_CONNECT_MODE:
    SetConnectMode(static_cast<int>(value));
    break;
  case VAR_SEMIHOSTING_ENABLED:
    OnSysVarSemihostingEnabledChanged(id, value);
    break;
  case VAR_QMX_ENABLED:
    OnSysVarQMXEnabledChanged(id, value);
    break;
  case VAR_TIF_SPEED:
    OnSysVarTIFSpeedChanged(id, value);
    break;
  // Both speeds share a handler that looks at neither id nor value; it only restarts the capture.
  case VAR_SWO_CPU_SPEED:
  case VAR_SWO_SPEED:
    OnSysVarSWOConfigChanged(id, value);
    break;
  case VAR_BREAKPOINT_TYPE:
    OnSysVarBPTypeChanged(id, value);
    break;
  case VAR_BREAK_AT_THIS_SYMBOL:
    OnSysVarBreakAtThisSymbolChanged(id, value);
    break;
  case VAR_HSS_SPEED:
    OnSysVarHSSSpeedChanged(id, value);
    break;
  case VAR_MEM_ZONE_RUNNING:
    OnSysVarMemZoneRunningChanged(id, value);
    break;
  case VAR_TRACE_SOURCE:
    OnSysVarTraceSourceChanged(id, value);
    break;
  case VAR_TRACE_PORT_WIDTH:
    OnSysVarTracePortWidthChanged(id, value);
    break;
  // The id is passed on because the handler may have to write a rounded value back to that very
  // variable.
  case VAR_TRACE_PORT_DELAY_0:
  case VAR_TRACE_PORT_DELAY_1:
  case VAR_TRACE_PORT_DELAY_2:
  case VAR_TRACE_PORT_DELAY_3:
    OnSysVarTracePortDelayChanged(id, value);
    break;
  case VAR_TRACE_MAX_INST_CNT:
    OnSysVarTraceMaxInstCntChanged(id, value);
    break;
  // Only switching timestamps off can make the current format unusable; switching them on leaves
  // the format as it is.
  case VAR_TRACE_TIMESTAMPS_ENABLED:
    if (value == 0)
      OnSysVarTraceTimestampsChanged(id, value);
    break;
  case VAR_TRACE_CORE_CLOCK:
    OnSysVarTraceCoreClockChanged(id, value);
    break;
  default:
    break;
  }
}

void CMainWindow::OnSysVarConnectModeChanged(int, I64 value) { SetConnectMode(static_cast<int>(value)); }
void CMainWindow::OnSysVarResetModeChanged(int, I64 value) { SetResetMode(static_cast<int>(value)); }
void CMainWindow::OnSysVarTargetPowerChanged(int, I64) {}

// Null when there is no terminal window or the widget is of another class, since qobject_cast
// gives null for both; callers test for it.
CTerminalChannels* CMainWindow::GetTerminalChannels() const
{
  auto* terminal = qobject_cast<CTerminalWindow*>(m_terminalWindow);
  return terminal ? terminal->GetChannels() : nullptr;
}

CTerminalText* CMainWindow::GetTerminalText() const
{
  auto* terminal = qobject_cast<CTerminalWindow*>(m_terminalWindow);
  return terminal ? terminal->GetTerminalText() : nullptr;
}

void CMainWindow::OnSysVarSemihostingEnabledChanged(int, I64 value)
{
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->SetCaptureSemihosting(value != 0);
}

void CMainWindow::OnSysVarQMXEnabledChanged(int, I64 value)
{
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->SetCaptureQMX(value != 0);
}

void CMainWindow::OnSysVarSWOConfigChanged(int, I64)
{
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->RestartSWO();
}

void CMainWindow::OnSysVarBPTypeChanged(int, I64 value)
{
  m_breakpointList.OnBPTypeChanged(static_cast<BP_TYPES>(value));
}

void CMainWindow::OnSysVarHSSSpeedChanged(int id, I64 value)
{
  if (m_dataGraphWindow)
    m_dataGraphWindow->SetPreference(id, value);
}

void CMainWindow::OnSysVarTIFSpeedChanged(int, I64 value)
{
  CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_TIF_SPEED, static_cast<int>(value));
}

// The symbol's text is taken from the variable itself, not from the numeric value passed in.
// Without a program there is nothing to look the name up in, so the handler leaves early.
void CMainWindow::OnSysVarBreakAtThisSymbolChanged(int, I64)
{
  if (ElfApi::GetProgramPath().isEmpty())
    return;
  const QString symbol = SysVarFormatValue(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), -1);
  bool valid = false;
  EvaluateExpression(symbol, CSrcLoc()).GetAddress(&valid);
  // An unknown symbol is only reported: the name is applied below either way.
  if (!valid)
    SetCommandStatusText(kEditSysVar, "unknown symbol");
  ApplyBreakAtSymbol(symbol);
}

void CMainWindow::OnSysVarMemZoneRunningChanged(int, I64)
{
  if (CDevice::Instance()->Connected.load())
    CheckMemZoneRunning(true);
}

void CMainWindow::OnSysVarTraceSourceChanged(int, I64 value)
{
  // The value the edit replaced: the variable already holds the new one.
  const I64 previous = m_sysVarReplaced;
  // True for a change from 1 to 2 or from 2 to 1. A change to or from SWO, such as 3 to 1, does
  // not switch the instruction trace off here.
  const bool pinsAndBuffer = (previous == kTraceSourceBuffer && value == kTraceSourcePins) ||
                             (previous == kTraceSourcePins && value == kTraceSourceBuffer);
  if (pinsAndBuffer)
    CDevice::Instance()->DisableSimpleInstTraceAsync();
  // Any source other than SWO ends the capture, so leaving SWO needs no case of its own.
  if (CTerminalChannels* channels = GetTerminalChannels())
    channels->SetCaptureSWO(value == kTraceSourceSWO);
  OnSideBarStateChanged();
}

void CMainWindow::OnSysVarTracePortWidthChanged(int, I64)
{
  // 61402 is the 6.14b named in the message: a library at 61402 keeps the edited width, one at
  // 61401 gets the message and the default back.
  if (CDevice::Instance()->GetProbeLibInfo().Version >= kPortWidthMinVersion)
    return;
  OutputMsg("Configuration of the trace port width is not supported by this version of the Kestrel library. "
            "Please update to version 6.14b or later.",
            kAllOutputsError);
  SYSVAR* entry = GetSysVar(VAR_TRACE_PORT_WIDTH);
  SysVarSetValue(entry, SysVarGetDefault(entry), false);
}

// Delays are kept in steps of 50, rounded toward zero: 130 leaves a remainder of 30 and becomes
// 100, -130 leaves -30 and becomes -100.
void CMainWindow::OnSysVarTracePortDelayChanged(int id, I64 value)
{
  const I64 remainder = value % kPortDelayStep;
  // This has to precede the loop below, which reads the delays back from the variables and not
  // from the value passed in.
  if (remainder != 0)
    SysVarSetValue(GetSysVar(id), value - remainder, false);
  CDevice* device = CDevice::Instance();
  // Without a connection the rounded value stays in the variable and no command goes out.
  if (!device->Connected.load())
    return;
  // The command carries all four delays, so the three unedited ones are read too. The loop relies
  // on the four ids being consecutive.
  U32 delays[4];
  for (int i = 0; i < 4; ++i)
    delays[i] = static_cast<U32>(GetPrefValue(VAR_TRACE_PORT_DELAY_0 + i));
  device->ExecKestrelCmdAsync(CDevice::BuildTraceSampleAdjustCmd(delays).constData());
}

void CMainWindow::OnSysVarTraceMaxInstCntChanged(int, I64 value)
{
  g_TraceStore.capacity = static_cast<U64>(value);
}

// A clock of 0 is stored as 1, so this handler never leaves a frequency of 0 in the trace store.
void CMainWindow::OnSysVarTraceCoreClockChanged(int, I64 value)
{
  g_TraceStore.cpuFrequency = value == 0 ? 1 : static_cast<U64>(value);
}

// The value is not looked at: the caller must have made sure that timestamps went off, as the
// dispatcher does.
void CMainWindow::OnSysVarTraceTimestampsChanged(int, I64)
{
  const I64 format = GetPrefValue(PREF_TIMESTAMP_FORMAT);
  if (!IsCycleOrTimeFormat(format))
    return;
  // Logged before the edit, while the message can still name the format being replaced beside its
  // successor.
  LogInfo(FormatMessage(kFormatUnsupportedNoTimestampsInfo, SysVarFormatTimestampFormat(format),
                        SysVarFormatTimestampFormat(kTimestampInstCount)));
  PerformEditPreference(PREF_TIMESTAMP_FORMAT, kTimestampInstCount, false, true);
}

// The windows get the value as edited; a correction of the timestamp format follows afterwards as
// an edit of its own.
void CMainWindow::OnUserPreferenceChanged(int id, I64 value)
{
  ApplyUserPreferenceToDebugWindows(id, value);
  if (id == PREF_TIMESTAMP_FORMAT)
    OnPreferenceTimestampFormatChanged(id, value);
}

// At most one error appears per edit. With the buffer as source and format 3, the first check sets
// the value to 1, which the second check then lets pass even if timestamps are off.
void CMainWindow::OnPreferenceTimestampFormatChanged(int id, I64 value)
{
  if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceBuffer && IsCycleOrTimeFormat(value)) {
    LogError(FormatMessage(kFormatUnsupportedWithSource, SysVarFormatTimestampFormat(value),
                           QStringLiteral("TRACE_SOURCE_ETB")));
    value = kTimestampInstCount;
    PerformEditPreference(id, value, false, false);
  }
  if (GetPrefValue(VAR_TRACE_TIMESTAMPS_ENABLED) == 0 && IsCycleOrTimeFormat(value)) {
    LogError(FormatMessage(kFormatUnsupportedNoTimestampsError, SysVarFormatTimestampFormat(value),
                           SysVarFormatTimestampFormat(kTimestampInstCount)));
    value = kTimestampInstCount;
    PerformEditPreference(id, value, false, false);
  }
  // A project without a file has no settings to record into; asking for a
  // file name over a preference change would surprise the user.
  const QString path = CProject::Instance()->GetFilePath();
  // The value stored is the corrected one, so a refused format does not reach the project's
  // settings from here.
  if (!path.isEmpty())
    CProject::Instance()->StoreSysVarSetting(path, id, static_cast<U64>(value));
}

// ---- Path resolution ----

void CMainWindow::OnFilePathResolutionSettingsChanged()
{
  // Either window may be absent; each is refreshed independently of the other.
  if (auto* files = qobject_cast<CSourceFilesWindow*>(m_sourceFilesWindow))
    files->Update();
  if (m_sourceWindow)
    m_sourceWindow->ReopenResolvedDocuments();
}
