// The target operations behind the job types. The probe work of connection,
// run control, breakpoints, memory, trace and sampling is not part of this
// build: until it is, each operation fails as it would without a probe
// connection, and the halt checks find nothing to do. What a change of the
// configured device reads again is here already.
#include "device/Device.h"

#include "core/Util.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"

#include <algorithm>
#include <cstring>

bool CDevice::IsTargetHalted()
{
  return Connected.load() && HaltDetected.load();
}

int CDevice::PollTargetHaltStatus(U32)
{
  // -2: not polled.
  return Connected.load() ? -2 : 0;
}

int CDevice::ConnectSimple()
{
  return -1;
}

int CDevice::Disconnect()
{
  return -1;
}

int CDevice::Reset(U32)
{
  return -1;
}

int CDevice::Halt()
{
  return -1;
}

int CDevice::Continue()
{
  return -1;
}

int CDevice::StepInst()
{
  return -1;
}

int CDevice::StepInto()
{
  return -1;
}

int CDevice::StepOver(int)
{
  return -1;
}

int CDevice::StepOut()
{
  return -1;
}

int CDevice::RunTo(U64)
{
  return -1;
}

int CDevice::ExecKestrelCmd(const char*, U32, char*, bool)
{
  return -1;
}

int CDevice::SetBreakpoint(U32, BP_STATES, BP_TYPES)
{
  return -1;
}

int CDevice::SetBreakpoints(U32, const U32*, BP_STATES, BP_TYPES)
{
  return -1;
}

int CDevice::ClearBreakpoint(U32)
{
  return -1;
}

int CDevice::ClearBreakpoints(U32, const U32*)
{
  return -1;
}

int CDevice::ClearAllBreakpoints()
{
  return -1;
}

int CDevice::ResetBreakpoints()
{
  return -1;
}

void CDevice::UpdateBPImplTypes() {}

int CDevice::SetWatchpoints(U32, const WP*)
{
  return -1;
}

int CDevice::ClearWatchpoints(U32, const WP*)
{
  return -1;
}

int CDevice::ClearAllWatchpoints()
{
  return -1;
}

int CDevice::SetTracepoints(U32, const TP*)
{
  return -1;
}

int CDevice::ClearTracepoints(U32, const TP*)
{
  return -1;
}

int CDevice::ClearAllTracepoints()
{
  return -1;
}

int CDevice::ReadReg(U32, U64*)
{
  return -1;
}

int CDevice::WriteReg(U32, U64)
{
  return -1;
}

int CDevice::ReadCPReg(const char*, U64*)
{
  return -1;
}

int CDevice::WriteCPReg(const char*, U64)
{
  return -1;
}

int CDevice::ReadRegs(U32, const U32*, U64*, U8*)
{
  return -1;
}

int CDevice::EndDownload(bool)
{
  return -1;
}

int CDevice::ReadMem(U32, U32, U32, I8, U32, const char*, U8*, U8*)
{
  return -1;
}

int CDevice::WriteMem(U32, U32, U32, I8, U32, const char*, const U8*)
{
  return -1;
}

int CDevice::WriteMemMultiple(U32, const U32*, U32, const U8*, U32, I8, U32, const char*)
{
  return -1;
}

int CDevice::ReadLocs(U32, ELF_SYM_LOC*, U64*, U8*)
{
  return -1;
}

int CDevice::EnableSimpleInstTrace()
{
  return -1;
}

int CDevice::DisableSimpleInstTrace()
{
  return -1;
}

int CDevice::StartSimpleInstTrace()
{
  return -1;
}

int CDevice::StopSimpleInstTrace()
{
  return -1;
}

int CDevice::ReadSimpleInstTrace(DEVICE_JOB*)
{
  return -1;
}

int CDevice::ReadSimpleTraceInstStats(U32, U32*, U32, void*, void*, U64*, U64*)
{
  return -1;
}

int CDevice::FlushSimpleInstTraceBuffer()
{
  return -1;
}

int CDevice::StartSWOTrace(U32, U32, U32)
{
  return -1;
}

int CDevice::StopSWOTrace(U32)
{
  return -1;
}

int CDevice::ReadSWOTrace(U32, U32, U8*)
{
  return -1;
}

int CDevice::GetCompatibleSWOSpeeds(U32, U32, U32*)
{
  return -1;
}

int CDevice::StartQMX()
{
  return -1;
}

int CDevice::StopQMX()
{
  return -1;
}

int CDevice::ReadQMX(U32, U32, U8*)
{
  return -1;
}

int CDevice::WriteQMX(U32, U32, const U8*)
{
  return -1;
}

int CDevice::StartHSS(U32, void*, U32, U32)
{
  return -1;
}

int CDevice::StopHSS()
{
  return -1;
}

int CDevice::ReadHSS(U32, U8*)
{
  return -1;
}

int CDevice::StartPowerTrace(U32, U32, U32, U32)
{
  return -1;
}

int CDevice::StopPowerTrace()
{
  return -1;
}

int CDevice::FlushPowerTrace()
{
  return -1;
}

int CDevice::ReadPowerTrace(U32, U64*)
{
  return -1;
}

int CDevice::GetDeviceInfo(const char*, U64*)
{
  return -1;
}

int CDevice::MeasureCoreSpeed()
{
  return -1;
}

int CDevice::ResetTargetExecState()
{
  return -1;
}

int CDevice::SetTargetExecState(U64, U64)
{
  return -1;
}

int CDevice::SetSemihostingInputText(U32, const char*)
{
  return -1;
}

int CDevice::FinishConnect(U32)
{
  return -1;
}

int CDevice::FinishReset(U32)
{
  return -1;
}

void CDevice::CheckHandleHalt() {}

void CDevice::OnInvalidHaltStatus() {}

void CDevice::OnDeviceBPConditionEvaluated(U64, bool) {}

int CDevice::UpdateDeviceInfo()
{
  const ProbeCalls& probe = GetProbeCalls();
  DeviceInfo.CoreName[0] = '\0';
  U32& index = Config.Params[DEV_CONFIG_DEVICE_INDEX];
  if (static_cast<I32>(index) < 1) {
    const char* name = Config.DeviceName;
    index = *name && probe.DeviceGetIndex ? static_cast<U32>(probe.DeviceGetIndex(name)) : 0xFFFFFFFF;
  }
  if (static_cast<I32>(index) < 1 || !probe.DeviceGetInfo)
    return -1;
  KESTREL_DEVICE_INFO record;
  std::memset(&record, 0, sizeof record);
  record.SizeOfStruct = sizeof record;
  if (probe.DeviceGetInfo(static_cast<int>(index), &record) < 0)
    return -1;
  UTIL_CopyString(Config.DeviceName, record.sName && *record.sName ? record.sName : "Unspecified",
                  sizeof Config.DeviceName);
  DeviceInfo.CoreId = record.Core;
  DeviceInfo.CoreFamily = record.Core >> 24;
  DeviceInfo.RAMAddr = record.RAMAddr | (U64(record.RAMAddrHigh) << 32);
  if (probe.Core2CoreName)
    probe.Core2CoreName(record.Core, DeviceInfo.CoreName, 32);
  return 0;
}

void CDevice::ReadKestrelFuncPtrs(PROBE_LIB_INFO& info)
{
  const ProbeCalls& probe = GetProbeCalls();
  static const int kExtFuncNumbers[3] = {12, 10, 33};
  for (int i = 0; i < 3; ++i)
    info.ExtFuncs[i] = probe.GetpFunc ? probe.GetpFunc(kExtFuncNumbers[i]) : nullptr;
}

void CDevice::UpdateKestrelFuncPtrs()
{
  PROBE_LIB_INFO info = GetProbeLibInfo();
  ReadKestrelFuncPtrs(info);
  std::lock_guard<std::mutex> guard(m_infoLock);
  std::copy(std::begin(info.ExtFuncs), std::end(info.ExtFuncs), std::begin(m_probeLib.ExtFuncs));
}

void CDevice::UpdateMemZones()
{
  const ProbeCalls& probe = GetProbeCalls();
  if (!Connected.load() || !probe.GetMemZones)
    return;
  std::memset(MemZoneNames, 0, sizeof MemZoneNames);
  KESTREL_MEM_ZONE zones[kMaxMemZones];
  std::memset(zones, 0, sizeof zones);
  const int count = probe.GetMemZones(zones, kMaxMemZones);
  MemZoneCount = count > 0 ? static_cast<U32>(std::min<int>(count, kMaxMemZones)) : 0;
  for (U32 i = 0; i < MemZoneCount; ++i)
    UTIL_CopyString(MemZoneNames[i], zones[i].sName ? zones[i].sName : "", kMemZoneNameSize);
}

void CDevice::UpdateTIFSpeed()
{
  const ProbeCalls& probe = GetProbeCalls();
  if (!Connected.load() || !probe.GetSpeed)
    return;
  const U32 kHz = static_cast<U32>(probe.GetSpeed()) & 0xFFFF;
  TIFSpeed.store(kHz == 0 || kHz == 0xFFFF ? kHz : kHz * 1000);
}

void CDevice::ResetHWCapabilityFlags()
{
  memset(Caps, 1, sizeof Caps);
}
