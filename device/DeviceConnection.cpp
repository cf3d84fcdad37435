// Opening and closing the probe connection, and the probe's text commands.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "core/Util.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr U32 kCommandSize = 1024;        // a command is cut to 1,023 characters
constexpr U32 kScriptAnswerSize = 1025;   // script file and device-selection commands
constexpr U32 kDeviceAnswerSize = 2049;
constexpr U32 kJobAnswerSize = 514;       // a scheduled command's answer buffer
constexpr U32 kAllDataEvents = 0xFFFFFFFF;
constexpr int kPowerOnPauseMs = 500;

const char* const kKestrelCmdNames[] = {
  "SetQMXAddr", "SetQMXSearchRanges", "ReadIntoTraceCache", "TraceSampleAdjust", "PortWidth",
  "TRACE_SetEnableTimestamps", "SelectTraceSource", "ScriptFile", "device", "HideDeviceSelection", "SupplyPower",
};
// Positions in kKestrelCmdNames, counted from 0. Inserting or moving a name there means changing
// these too, or another command is sent.
enum { kCmdScriptFile = 7, kCmdDevice = 8, kCmdHideDeviceSelection = 9 };

// The library's own texts, passed on whatever thread it calls them from.
void OnProbeLogText(const char* text)
{
  OnLogMsgCallback(text, MSG_PROBE_INFO);
}
void OnProbeErrorText(const char* text)
{
  OnLogMsgCallback(text, MSG_PROBE_ERROR);
}
void OnProbeWarningText(const char* text)
{
  OnLogMsgCallback(text, MSG_PROBE_WARNING);
}

}  // namespace

const char* CDevice::GetKestrelCmdName(U32 index)
{
  // The size comes from the array itself, so a name added there is covered. An index past the end
  // gives an empty text, never null.
  return index < sizeof kKestrelCmdNames / sizeof kKestrelCmdNames[0] ? kKestrelCmdNames[index] : "";
}

// ---- Probe commands ----

int CDevice::ExecKestrelCmd(const char* command, U32 answerSize, char* answer, bool verbose)
{
  // A size of 0 must not get through: answerSize - 1 would wrap around and the terminator below
  // would land far outside the buffer.
  if (!command || !answer || answerSize == 0)
    return -1;
  char text[kCommandSize];
  UTIL_CopyString(text, command, sizeof text);
  // Anything left in the caller's buffer would be taken for an error text below, as a non-empty
  // answer means failure.
  std::memset(answer, 0, answerSize);
  const int result = GetProbeCalls().ExecCommand(text, answer, static_cast<int>(answerSize));
  answer[answerSize - 1] = '\0';
  if (answer[0]) {
    LogErrorMsg(UTIL_sprintfStatic("Error executing Kestrel command \"%s\": %s", text, answer));
    // An error text is a failure even when the library's result says otherwise.
    return result < 0 ? result : -1;
  }
  if (verbose)
    LogInfoMsg(UTIL_sprintfStatic("Executed Kestrel command \"%s\"", text));
  return 0;
}

int CDevice::ExecKestrelScript(const char* path)
{
  LogDebugMsg("Executing Kestrel Script");
  char answer[kScriptAnswerSize];
  // A null path is sent as an empty one, "ScriptFile=".
  const char* command = UTIL_sprintfStatic("%s=%s", GetKestrelCmdName(kCmdScriptFile), path ? path : "");
  return ExecKestrelCmd(command, sizeof answer, answer, true);
}

int CDevice::SetSuppressDeviceSelectionDialog(bool suppress)
{
  char answer[kScriptAnswerSize];
  const char* command =
    UTIL_sprintfStatic("%s=%s", GetKestrelCmdName(kCmdHideDeviceSelection), suppress ? "1" : "0");
  return ExecKestrelCmd(command, sizeof answer, answer, true);
}

int CDevice::SelectKestrelDevice(const char* name)
{
  char command[kScriptAnswerSize];
  UTIL_snprintf(command, sizeof command, "%s=%s", GetKestrelCmdName(kCmdDevice), name ? name : "");
  char answer[kDeviceAnswerSize] = {};
  // Called directly and not through ExecKestrelCmd, so a refused name is not logged here;
  // ConnectSimple logs the failed configuration instead. As there, a non-empty answer is a
  // failure.
  GetProbeCalls().ExecCommand(command, answer, sizeof answer);
  answer[sizeof answer - 1] = '\0';
  return answer[0] ? -1 : 0;
}

// ---- Connecting ----

int CDevice::SelectHostIF()
{
  const ProbeCalls& probe = GetProbeCalls();
  switch (LoadParam(Config, DEV_CONFIG_HOST_IF)) {
  case 1: {
    const U32 serialNo = LoadParam(Config, DEV_CONFIG_SERIAL_NO);
    // A serial number is used only when its flag is set and it is not 0. Otherwise SelectUSB(0) is
    // called, whatever number is stored.
    const bool bySerialNo = LoadParam(Config, DEV_CONFIG_USE_SERIAL_NO) != 0 && serialNo > 0;
    if ((bySerialNo ? probe.SelectByUSBSN(serialNo) : probe.SelectUSB(0)) < 0) {
      LogWarnMsg("Connect: serial number not found on usb");
      return -1;
    }
    return 0;
  }
  case 2:
    // The two selections report failure differently: USB by a negative result, IP by exactly 1.
    if (probe.SelectIP(Config.HostName, 0) == 1) {
      LogWarnMsg("Connect: error during configuration of IP interface");
      return -1;
    }
    return 0;
  default:
    LogWarnMsg("Connect: unknown host interface");
    return -1;
  }
}

int CDevice::ConfigureHardware(const DEV_CONFIG& config)
{
  const ProbeCalls& probe = GetProbeCalls();
  // The device is named first, and nothing else is sent if it is refused.
  if (SelectKestrelDevice(config.DeviceName) != 0)
    return -1;
  const U32* params = config.Params;
  probe.SetEndian(static_cast<int>(params[DEV_CONFIG_ENDIAN]));
  probe.SetCoreIndex(params[DEV_CONFIG_CORE_INDEX]);
  probe.TIFSelect(static_cast<int>(params[DEV_CONFIG_TARGET_IF]));
  // The scan-chain position is passed on only with several targets in the chain. IRPre goes before
  // DRPre, the reverse of their order in the record.
  if (params[DEV_CONFIG_MULTIPLE_TARGETS])
    probe.ConfigJTAG(static_cast<int>(params[DEV_CONFIG_IR_PRE]), static_cast<int>(params[DEV_CONFIG_DR_PRE]));
  // Maximum speed wins over adaptive, and adaptive over the stored number. The division turns Hz
  // into kHz, so 4,000,000 is sent as 4000.
  if (params[DEV_CONFIG_USE_MAX_SPEED])
    probe.SetSpeed(0);
  else if (params[DEV_CONFIG_USE_ADAPTIVE])
    probe.SetSpeed(0xFFFF);
  else
    probe.SetSpeed(params[DEV_CONFIG_TIF_SPEED] / 1000);
  return 0;
}

int CDevice::ConnectSimple()
{
  const ProbeCalls& probe = GetProbeCalls();
  ResetState();
  if (SelectHostIF() != 0)
    return -1;
  // The handlers are set before Open, so that texts the library issues while opening are already
  // passed on.
  probe.EnableLog(OnProbeLogText);
  probe.SetErrorOutHandler(OnProbeErrorText);
  probe.SetWarnOutHandler(OnProbeWarningText);
  LogDebugMsg("Opening connection to Kestrel...");
  if (const char* error = probe.Open()) {
    LogWarnMsg(UTIL_sprintfStatic("Open: KESTREL API call failed with error message: %s", error));
    return -1;
  }
  // With no device configured, the library's own selection dialog is kept from appearing.
  if (LoadParam(Config, DEV_CONFIG_DEVICE_INDEX) == 0xFFFFFFFF)
    SetSuppressDeviceSelectionDialog(true);
  if (GetPrefValue(VAR_TARGET_POWER_ON)) {
    TurnOnTargetPower();
    // Power comes on before the script, the configuration and the connection attempt, and the
    // target gets 500 ms to start up.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPowerOnPauseMs));
  }
  UpdateKestrelSerialNo();
  UpdateKestrelFirmwareStr();
  UpdateKestrelNumDevices();
  UpdateKestrelFuncPtrs();
  UpdateKestrelWebserverURL();
  // The script runs after the probe is open and before the device is selected. Its result does not
  // end the connection; ExecKestrelCmd logs an error text.
  if (Config.ScriptFile[0])
    ExecKestrelScript(Config.ScriptFile);
  LogDebugMsg("Configuring hardware...");
  // Works on a copy, so a setting changed meanwhile cannot mix old and new values during the
  // configuration.
  if (ConfigureHardware(GetConfig()) != 0) {
    LogWarnMsg("Connect: could not configure Kestrel");
    // Closed right here because Connected is still false, and Disconnect would return without
    // closing anything.
    probe.Close();
    return -1;
  }
  // The target gets two attempts. Each must both return 0 and leave the library reporting a
  // connection.
  bool connected = probe.Connect() == 0 && probe.IsConnected();
  if (!connected) {
    LogDebugMsg("Connecting to target...");
    connected = probe.Connect() == 0 && probe.IsConnected();
  }
  if (!connected) {
    LogWarnMsg("Connect: KESTREL API call failed");
    probe.Close();
    return -1;
  }
  // Set before the updates below: without it UpdateHWCapabilityFlags would return at once and
  // UpdateEndianess would not ask the probe.
  Connected.store(true);
  UpdateTIFSpeed();
  UpdateHWCapabilityFlags();
  UpdateEndianess();
  UpdateMemZones();
  // The halt polling learns the target's state.
  Running.store(true);
  return 0;
}

int CDevice::FinishConnect(U32 mode)
{
  const ProbeCalls& probe = GetProbeCalls();
  // The state is built anew: cleared first, then taken from the library, so a probe that is not
  // open leaves Connected false.
  Connected.store(false);
  ConnectionLost.store(false);
  StepActive.store(false);
  if (!probe.IsOpen())
    return 0;
  Connected.store(probe.IsConnected() != 0);
  // Attaching turns halt reports on and CM_DOWNLOAD_RESET turns them off; the other modes leave
  // the setting alone.
  if (mode == CM_ATTACH || mode == CM_ATTACH_HALT)
    ReportHalts.store(true);
  else if (mode == CM_DOWNLOAD_RESET)
    ReportHalts.store(false);
  probe.EnableSoftBPs(1);
  // Must follow the store to Connected above, since the byte order is sent to the probe only while
  // connected.
  ApplyDataEndianess(LoadParam(Config, DEV_CONFIG_ENDIAN));
  return 0;
}

int CDevice::Connect(U32 mode)
{
  // This mode skips both the Disconnect before and FinishConnect after, so ReportHalts keeps its
  // value.
  if (mode == CM_OPEN_ONLY)
    return ConnectSimple();
  // Ends an existing connection first; without one, Disconnect does nothing.
  Disconnect();
  const int result = ConnectSimple();
  if (result < 0)
    return result;
  FinishConnect(mode);
  return 0;
}

int CDevice::Disconnect()
{
  if (!Connected.load())
    return 0;
  const ProbeCalls& probe = GetProbeCalls();
  // The traces and samplings are stopped while the probe is still open, before the breakpoints go
  // and the target is resumed.
  StopQMX();
  StopHSS();
  StopSWOTrace(0xFFFFFFFF);
  StopSimpleInstTrace();
  // A lost connection takes no more calls but closing.
  if (!ConnectionLost.load()) {
    probe.ClrBPEx(-1);
    probe.ClrDataEvent(kAllDataEvents);
  }
  // Both addresses are reset even after a lost connection, when the clearing calls above are
  // skipped.
  TempBPAddr.store(~0ull);
  FrameReturnBPAddr.store(~0ull);
  // The target is left running. Continue resumes only a target it sees
  // halted: the probe is asked afresh, so that a halt the polling has not yet
  // seen is not taken for a run within the query's interval.
  ForgetHaltQuery();
  Continue();
  ResetState();
  probe.Close();
  return 0;
}

// ---- Scheduling ----

U32 CDevice::ConnectAsync(U32 mode)
{
  JobFields<JT_CONNECT> fields;
  fields.mode = mode;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::DisconnectAsync()
{
  return ScheduleJobFields(*this, JobFields<JT_DISCONNECT>{});
}

U32 CDevice::ExecKestrelCmdAsync(const char* command)
{
  JobFields<JT_EXEC_KESTREL_CMD> fields;
  // The caller gets what the scheduler returns, not the command's answer, which goes to a buffer
  // of the size given below.
  fields.command = command;
  fields.answerSize = kJobAnswerSize;
  return ScheduleJobFields(*this, fields);
}
