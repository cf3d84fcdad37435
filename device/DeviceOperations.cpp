// The target operations whose work is not part of this build: stepping,
// semihosting input and the QMX terminal channel. Until they are, each fails
// as it would without a probe connection.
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

int CDevice::SetSemihostingInputText(U32, const char*)
{
  return -1;
}
