// The device data cache: answers the windows' requests for target memory and
// registers. One instance, created on first use, the first device-event listener.
#pragma once

#include "device/DeviceEventListener.h"

#include <QObject>

class CDeviceDataManager : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  static CDeviceDataManager* Instance();

private:
  CDeviceDataManager();
};
