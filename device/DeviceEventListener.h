// Every object that hears device events derives from CDeviceEventListener;
// it joins one global list on construction and leaves it on destruction.
#pragma once

#include "core/MsgFlags.h"

#include <QList>

class CDeviceEventListener {
public:
  CDeviceEventListener();
  virtual ~CDeviceEventListener();
  CDeviceEventListener(const CDeviceEventListener&) = delete;
  CDeviceEventListener& operator=(const CDeviceEventListener&) = delete;

  // A log text of the device engine or the probe library, on the GUI thread.
  virtual void OnDeviceLogMsg(const char* text, MSG_FLAGS flags) {}

  // The listeners in the order they joined.
  static const QList<CDeviceEventListener*>& GetListeners();
};
