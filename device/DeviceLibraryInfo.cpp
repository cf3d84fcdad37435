// What the engine knows of the probe library and the probe: version, path,
// serial number, firmware, device database, extension functions, the control
// panel's address, the supported cores; and of the configured device: its
// database record, memory zones and the interface speed.
#include "device/Device.h"

#include "core/Util.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <algorithm>
#include <cstring>

namespace {

// Used when the library offers no port query, and when it reports port 0 in a version that
// HasFixedWebPort accepts.
constexpr U32 kDefaultWebPort = 19080;
constexpr size_t kMaxSupportedCores = 1024;
// Reads as -1 once cast to I32, so the "< 1" tests in UpdateDeviceInfo treat it like index 0: no
// device chosen.
constexpr U32 kNoDevice = 0xFFFFFFFF;

bool IsSupportedFamily(U32 family)
{
  static const U32 kFamilies[] = {1, 3, 6, 7, 8, 9, 10, 11, 12, 14, 15, 19};
  return std::find(std::begin(kFamilies), std::end(kFamilies), family) != std::end(kFamilies);
}

// Versions whose port 0 means the fixed port.
bool HasFixedWebPort(int version)
{
  // Versions count as major * 10000 + minor * 100 + revision letter, so 62006 is 6.20f, and 62100
  // and 62101 are 6.21 and 6.21a. Versions 62006 to 62099 and those from 62102 on give false.
  return version < 62006 || version == 62100 || version == 62101;
}

// Returns false when the library answers with a negative value. The record is zeroed first and its
// size filled in before the call, so fields the library leaves alone read as 0.
bool ReadDeviceRecord(int index, KESTREL_DEVICE_INFO* record)
{
  std::memset(record, 0, sizeof *record);
  record->SizeOfStruct = sizeof *record;
  return GetProbeCalls().DeviceGetInfo(index, record) >= 0;
}

// The library's file with forward slashes.
void ReadLibraryPath(char* path, U32 size)
{
  UTIL_CopyString(path, GetProbeCalls().GetLibraryPath(), size);
  for (char* p = path; *p; ++p) {
    if (*p == '\\')
      *p = '/';
  }
}

}  // namespace

// The library is asked before the lock is taken, so readers of m_probeLib wait only for the copy.
// The assignment replaces the whole structure, including fields not read here such as the firmware
// text and the serial number; their update methods have to run after this one.
void CDevice::ReadProbeLibInfo()
{
  const ProbeCalls& probe = GetProbeCalls();
  PROBE_LIB_INFO info;
  info.Version = probe.GetDLLVersion();
  info.DeviceCount = probe.DeviceGetInfo(-1, nullptr);
  ReadLibraryPath(info.Path, sizeof info.Path);
  // Published whole: a reader that sees the version also sees the extensions.
  ReadKestrelFuncPtrs(info);
  std::lock_guard<std::mutex> guard(m_infoLock);
  m_probeLib = info;
}

void CDevice::UpdateKestrelLibPath()
{
  // Only the size of the member is used here, which is fixed at compile time, so this needs no
  // lock.
  char path[sizeof m_probeLib.Path];
  ReadLibraryPath(path, sizeof path);
  std::lock_guard<std::mutex> guard(m_infoLock);
  UTIL_CopyString(m_probeLib.Path, path, sizeof m_probeLib.Path);
}

void CDevice::UpdateKestrelLibVersion()
{
  const int version = GetProbeCalls().GetDLLVersion();
  std::lock_guard<std::mutex> guard(m_infoLock);
  m_probeLib.Version = version;
}

void CDevice::UpdateKestrelFirmwareStr()
{
  // Zero-filled here and terminated again after the call, so the search below finds an end
  // whatever the library wrote.
  char text[sizeof m_probeLib.Firmware] = {};
  GetProbeCalls().GetFirmwareString(text, sizeof text);
  text[sizeof text - 1] = '\0';
  // Drops the build date and the blanks before it: "ABC V9 compiled Jan 1" becomes "ABC V9". A
  // text without the word is kept whole.
  if (char* compiled = std::strstr(text, "compiled")) {
    *compiled = '\0';
    while (compiled > text && compiled[-1] == ' ')
      *--compiled = '\0';
  }
  std::lock_guard<std::mutex> guard(m_infoLock);
  UTIL_CopyString(m_probeLib.Firmware, text, sizeof m_probeLib.Firmware);
}

void CDevice::UpdateKestrelSerialNo()
{
  const U32 serialNo = GetProbeCalls().GetSN();
  std::lock_guard<std::mutex> guard(m_infoLock);
  m_probeLib.SerialNo = serialNo;
}

void CDevice::UpdateKestrelNumDevices()
{
  // Index -1 with no record asks for the number of known devices instead of one device's data.
  const int count = GetProbeCalls().DeviceGetInfo(-1, nullptr);
  std::lock_guard<std::mutex> guard(m_infoLock);
  m_probeLib.DeviceCount = count;
}

void CDevice::ReadKestrelFuncPtrs(PROBE_LIB_INFO& info)
{
  const ProbeCalls& probe = GetProbeCalls();
  // The order fixes the positions in ExtFuncs: UpdateKestrelWebserverURL takes the port query from
  // position 2.
  static const int kExtFuncNumbers[3] = {KESTREL_FUNC_INDEX_GET_BMA_MODE, KESTREL_FUNC_INDEX_GET_ENDIANNESS,
                                         KESTREL_FUNC_INDEX_GET_WEB_PORT};
  // A library without GetpFunc leaves all three pointers null, which callers have to test before
  // use.
  for (int i = 0; i < 3; ++i)
    info.ExtFuncs[i] = probe.GetpFunc ? probe.GetpFunc(kExtFuncNumbers[i]) : nullptr;
}

void CDevice::UpdateKestrelFuncPtrs()
{
  // Works on a copy and writes back only ExtFuncs, so a version or path that another thread stores
  // in the meantime is not overwritten with an older value.
  PROBE_LIB_INFO info = GetProbeLibInfo();
  ReadKestrelFuncPtrs(info);
  std::lock_guard<std::mutex> guard(m_infoLock);
  std::copy(std::begin(info.ExtFuncs), std::end(info.ExtFuncs), std::begin(m_probeLib.ExtFuncs));
}

void CDevice::UpdateKestrelWebserverURL()
{
  // Depends on the version and the extension pointers being read already, by ReadProbeLibInfo or
  // the single updates.
  const PROBE_LIB_INFO info = GetProbeLibInfo();
  U32 port = kDefaultWebPort;
  if (void* query = info.ExtFuncs[2]) {
    KESTREL_WEB_PORT_INFO record{};
    record.SizeOfStruct = sizeof record;
    reinterpret_cast<KESTREL_FUNC_GET_WEB_PORT>(query)(&record);
    port = record.Port;
    if (port == 0) {
      // Port 0 from any other version gives no usable address, so the URL stored earlier stays as
      // it is.
      if (!HasFixedWebPort(info.Version))
        return;
      port = kDefaultWebPort;
    }
  }
  std::lock_guard<std::mutex> guard(m_infoLock);
  UTIL_snprintf(m_probeLib.WebServerURL, sizeof m_probeLib.WebServerURL, "http://127.0.0.1:%u", port);
}

void CDevice::UpdateSupportedCoresList()
{
  // Built in a local list and swapped in under the lock at the end, so GetSupportedCores returns
  // either the old list or the complete new one.
  std::vector<U32> cores;
  const int count = GetProbeCalls().DeviceGetInfo(-1, nullptr);
  for (int index = 0; index < count; ++index) {
    KESTREL_DEVICE_INFO record;
    if (!ReadDeviceRecord(index, &record))
      continue;
    // The family is the top byte of the core number: 0x0E0000FF gives 14, which is in the table.
    // Many devices share a core, so repeats are dropped here.
    if (!IsSupportedFamily(record.Core >> 24) || std::find(cores.begin(), cores.end(), record.Core) != cores.end())
      continue;
    // Checked after the duplicate test, so the limit counts distinct cores. On reaching it the
    // cores found so far are still published.
    if (cores.size() == kMaxSupportedCores) {
      OnLogMsgCallback("Internal error. supported cores list has insufficent size.", MSG_ERROR_TO_ALL);
      break;
    }
    cores.push_back(record.Core);
  }
  std::lock_guard<std::mutex> guard(m_infoLock);
  m_supportedCores = cores;
}

std::vector<U32> CDevice::GetSupportedCores() const
{
  std::lock_guard<std::mutex> guard(m_infoLock);
  return m_supportedCores;
}

const char* CDevice::GetKestrelLibVersionStr()
{
  // One buffer per thread: the returned text is valid until the same thread calls again, and must
  // not be freed.
  static thread_local char text[16];
  text[0] = '\0';
  if (!Connected.load())
    return text;
  // 62006 splits into 6, 20 and 6 and gives "6.20f"; 70200 splits into 7, 2 and 0 and gives
  // "7.02", with no letter. The zero in front of a one-digit minor keeps 7.02 apart from 7.20.
  const int v = GetProbeLibInfo().Version;
  const int minor = (v / 100) % 100;
  if (v % 100 != 0)
    UTIL_snprintf(text, sizeof text, "%d.%s%d%c", v / 10000, minor < 10 ? "0" : "", minor, 'a' + v % 100 - 1);
  else
    UTIL_snprintf(text, sizeof text, "%d.%s%d", v / 10000, minor < 10 ? "0" : "", minor);
  return text;
}

int CDevice::UpdateDeviceInfo()
{
  const ProbeCalls& probe = GetProbeCalls();
  {
    // Cleared before anything can fail: after a return of -1 the core name is empty, while the
    // other fields still hold the previous device's values.
    std::lock_guard<std::mutex> guard(m_infoLock);
    DeviceInfo.CoreName[0] = '\0';
  }
  // A positive configured index wins over the name. Otherwise the name is looked up and the result
  // stored, even a failed one, which the next call treats as unset and looks up again.
  U32 index = LoadParam(Config, DEV_CONFIG_DEVICE_INDEX);
  if (static_cast<I32>(index) < 1) {
    const char* name = Config.DeviceName;
    index = *name ? static_cast<U32>(probe.DeviceGetIndex(name)) : kNoDevice;
    StoreParam(Config, DEV_CONFIG_DEVICE_INDEX, index);
  }
  KESTREL_DEVICE_INFO record;
  if (static_cast<I32>(index) < 1 || !ReadDeviceRecord(static_cast<int>(index), &record))
    return -1;
  TARGET_DEVICE_INFO info;
  info.CoreId = record.Core;
  info.CoreFamily = record.Core >> 24;
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High part 1 with low
  // part 0x20000000 gives 0x120000000.
  info.RAMAddr = record.RAMAddr | (U64(record.RAMAddrHigh) << 32);
  info.RAMSize = record.RAMSize;
  info.FlashAddr = record.FlashAddr;
  info.FlashSize = record.FlashSize;
  probe.Core2CoreName(record.Core, info.CoreName, 32);
  // The configured name is replaced by the library's own spelling of it, or filled in when only an
  // index was configured.
  SetConfigText(Config.DeviceName, sizeof Config.DeviceName,
                record.sName && *record.sName ? record.sName : "Unspecified");
  std::lock_guard<std::mutex> guard(m_infoLock);
  DeviceInfo = info;
  return 0;
}

TARGET_DEVICE_INFO CDevice::GetTargetDeviceInfo() const
{
  // Returned by value, so the caller's copy stays consistent while UpdateDeviceInfo replaces the
  // original.
  std::lock_guard<std::mutex> guard(m_infoLock);
  return DeviceInfo;
}

int CDevice::GetDeviceInfo(const char* name, U64* core)
{
  if (!name) {
    LogWarnMsg("Invalid device name supplied to function GetDeviceInfo.");
    return -1;
  }
  const int index = *name ? GetProbeCalls().DeviceGetIndex(name) : -1;
  KESTREL_DEVICE_INFO record;
  // An unknown device is a failure, not a core of 0.
  if (!ReadDeviceRecord(index, &record))
    return -1;
  // The core is optional: with a null pointer the call only tells whether the device is known.
  if (core)
    *core = record.Core;
  return 0;
}

U32 CDevice::GetDeviceInfoAsync(const char* name)
{
  // Checked before queuing, so an empty name never costs a job; the caller sees kJobFailed at
  // once.
  if (!name || !*name) {
    LogWarnMsg("Invalid device name supplied to function GetDeviceInfo.");
    return kJobFailed;
  }
  JobFields<JT_GET_DEVICE_INFO> fields;
  fields.text = name;
  return ScheduleJobFields(*this, fields);
}

void CDevice::UpdateMemZones()
{
  if (!Connected.load())
    return;
  KESTREL_MEM_ZONE zones[kMaxMemZones];
  std::memset(zones, 0, sizeof zones);
  const int count = GetProbeCalls().GetMemZones(zones, kMaxMemZones);
  // The whole table is cleared first, so names from an earlier, longer list do not linger behind
  // the new count.
  std::memset(MemZoneNames, 0, sizeof MemZoneNames);
  // An error code below 0 counts as no zones, and a count above the table size is cut to it, which
  // keeps the loop inside both arrays.
  MemZoneCount = count > 0 ? static_cast<U32>(std::min<int>(count, kMaxMemZones)) : 0;
  for (U32 i = 0; i < MemZoneCount; ++i)
    UTIL_CopyString(MemZoneNames[i], zones[i].sName ? zones[i].sName : "", kMemZoneNameSize);
}

void CDevice::UpdateTIFSpeed()
{
  if (!Connected.load())
    return;
  // Only the low 16 bits hold the speed in kHz. 4000 is stored as 4000000 Hz, while 0 and 0xFFFF
  // are stored unscaled. The largest product, 65534000, fits 32 bits.
  const U32 kHz = static_cast<U32>(GetProbeCalls().GetSpeed()) & 0xFFFF;
  TIFSpeed.store(kHz == 0 || kHz == 0xFFFF ? kHz : kHz * 1000);
}
