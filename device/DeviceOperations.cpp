// The target operations whose work is not part of this build: stepping,
// semihosting input, the instruction trace, SWO, the QMX terminal channel,
// high-speed sampling, power measurement and the core speed. Until they are,
// each fails as it would without a probe connection.
#include "device/Device.h"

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

// 0: the source step does not go on, and the halt sequence finishes the halt.
int CDevice::CompleteSrcStepOnHiddenBP(U32)
{
  return 0;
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

int CDevice::TurnOnTargetPower()
{
  return -1;
}

int CDevice::MeasureCoreSpeed()
{
  return -1;
}

int CDevice::SetSemihostingInputText(U32, const char*)
{
  return -1;
}
