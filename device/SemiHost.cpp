#include "device/SemiHost.h"

#include "device/Device.h"

CSemiHost* CSemiHost::Instance()
{
  static CSemiHost* service = new CSemiHost;
  return service;
}

U8 CSemiHost::PerformOperation(U32, U64, U64, U32& result)
{
  if (!CDevice::Instance()->Connected.load())
    return kAnswerNotConnected;
  if (!IsEnabled())
    return kAnswerDisabled;
  result = 0xFFFFFFFF;
  return kAnswerUnsupported;
}
