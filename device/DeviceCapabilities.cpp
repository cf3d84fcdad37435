// The six hardware capability flags: what the probe and the target can do
// (background memory access, SWO, instruction statistics, the three trace
// sources), all 1 until a connection measures them.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "core/Util.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <string>

namespace {

// Our own page on what stop mode means for the windows.
constexpr char kStopModeNotice[] = "Using stop mode for background memory accesses: docs/Memory_accesses.md";
// Below this library version the probe has no streaming trace.
constexpr int kFirstStreamingTraceVersion = 61000;

// Any other family makes ReadSWOTraceCapability fail at its first test, before the interface or
// the probe is looked at.
bool HasSWOPins(U32 family)
{
  return family == 1 || family == 3 || family == 6 || family == 14;
}

}  // namespace

void CDevice::ResetHWCapabilityFlags()
{
  for (auto& flag : Caps)
    flag.store(1);
}

void CDevice::UpdateHWCapabilityFlags()
{
  // Without a connection there is nothing to measure, so the flags keep what they hold, such as
  // the 1s from ResetHWCapabilityFlags.
  if (!Connected.load())
    return;
  for (auto& flag : Caps)
    flag.store(0);
  // This flag keeps the mode number, not just 0 or 1, because IsBMAAvailable treats modes 1 and 2
  // differently.
  Caps[HW_CAP_BMA].store(static_cast<U8>(ReadBMACapability()));
  Caps[HW_CAP_SWO].store(ReadSWOTraceCapability() ? 1 : 0);
  Caps[HW_CAP_STREAM_TRACE].store(ReadStreamingTraceCapability() ? 1 : 0);
  Caps[HW_CAP_TRACE_PINS].store(1);
  Caps[HW_CAP_TRACE_BUFFER].store(1);
  Caps[HW_CAP_TRACE_SWO].store(1);
}

int CDevice::ReadBMACapability()
{
  if (!Connected.load())
    return 0;
  void* query = GetProbeLibInfo().ExtFuncs[0];
  // A library that does not offer the query counts as mode 0, no background access.
  const int mode = query ? reinterpret_cast<KESTREL_FUNC_GET_BMA_MODE>(query)() : 0;
  if (mode == 2)
    LogInfoMsg(kStopModeNotice);
  return mode;
}

bool CDevice::ReadStreamingTraceCapability()
{
  SetErrorMsg(DEVICE_ERR_STREAM_TRACE, "");
  if (!Connected.load())
    return true;
  if (GetProbeLibInfo().Version < kFirstStreamingTraceVersion)
    return false;
  // Starting from 0 makes a call that writes nothing read as "not supported".
  U32 caps = 0;
  GetProbeCalls().RawTraceControl(KESTREL_RAWTRACE_CMD_GET_CAPS, &caps);
  return (caps & KESTREL_RAWTRACE_CAP_INST_STATS) != 0;
}

bool CDevice::ReadSWOTraceCapability()
{
  SetErrorMsg(DEVICE_ERR_SWO, "");
  if (!Connected.load())
    return true;
  const char* error = nullptr;
  // The first failing test supplies the text: family 3 on JTAG reports the interface, and the
  // probe is not asked.
  if (!HasSWOPins(DeviceInfo.CoreFamily))
    error = "SWO trace: not a Cortex-M target device";
  else if (LoadParam(Config, DEV_CONFIG_TARGET_IF) != KESTREL_TIF_SWD)
    error = "SWO trace: target interface not set to SWD";
  else if (GetProbeCalls().HasCapEx(KESTREL_EMU_CAP_EX_SWO) == 0)
    error = "Kestrel emulator does not support SWO.";
  if (!error)
    return true;
  SetErrorMsg(DEVICE_ERR_SWO, error);
  return false;
}

bool CDevice::IsBMAAvailable()
{
  const U8 mode = Instance()->Caps[HW_CAP_BMA].load();
  if (mode == 1)
    return true;
  // Mode 2 stops the target for each access, so it counts only when the preference allows it.
  return mode == 2 && GetPrefValue(VAR_ALLOW_BMA_EMULATION) != 0;
}

bool CDevice::IsMemAccessible()
{
  if (!Connected.load())
    return false;
  // Only the device thread calls IsTargetHalted here; other threads take the stored state.
  const bool halted = IsDeviceThread() ? IsTargetHalted() : Halted.load();
  return halted || IsBMAAvailable();
}
