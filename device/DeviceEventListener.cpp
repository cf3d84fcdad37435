#include "device/DeviceEventListener.h"

namespace {

QList<CDeviceEventListener*>& Listeners()
{
  static QList<CDeviceEventListener*> listeners;
  return listeners;
}

}  // namespace

CDeviceEventListener::CDeviceEventListener()
{
  Listeners().append(this);
}

CDeviceEventListener::~CDeviceEventListener()
{
  Listeners().removeOne(this);
}

const QList<CDeviceEventListener*>& CDeviceEventListener::GetListeners()
{
  return Listeners();
}
