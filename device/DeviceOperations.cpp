// The target operations whose work is not part of this build: semihosting
// input and the QMX terminal channel. Until they are, each fails
// as it would without a probe connection.
#include "device/Device.h"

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
