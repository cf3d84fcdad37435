#include "device/DeviceDataManager.h"

CDeviceDataManager* CDeviceDataManager::Instance()
{
  // Never deleted: device events may reach it until the process ends.
  static CDeviceDataManager* manager = new CDeviceDataManager;
  return manager;
}

CDeviceDataManager::CDeviceDataManager() = default;
