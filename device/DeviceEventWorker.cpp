/*
 * Each tick delivers a batch of device events and rearms the timer until a tick delivers none,
 * which is then reported as idle.
 */
#include "device/DeviceEventWorker.h"

#include "device/DeviceEvents.h"

#include <QTimerEvent>

namespace {
constexpr int kEventsPerTick = 10;
}

CDeviceEventWorker::CDeviceEventWorker(QObject* parent) : QTimer(parent)
{
  setSingleShot(true);
  setInterval(1);
  SetDeviceEventWorker(this);
}

CDeviceEventWorker::~CDeviceEventWorker()
{
  SetDeviceEventWorker(nullptr);
}

void CDeviceEventWorker::timerEvent(QTimerEvent* event)
{
  if (event->timerId() != timerId()) {
    QTimer::timerEvent(event);
    return;
  }
  // The base handler, which would stop a single-shot timer, is bypassed here.
  stop();
  if (DeliverDeviceEvents(kEventsPerTick) > 0)
    start();
  else
    OnDeviceEventWorkerIdle();
}
