// The 1 ms single-shot timer that drains the device-event ring on the GUI
// thread, at most 10 events per tick so that a burst does not freeze the
// windows. Its slot "start" is invoked whenever an event is posted.
#pragma once

#include <QTimer>

class CDeviceEventWorker : public QTimer {
  Q_OBJECT

public:
  explicit CDeviceEventWorker(QObject* parent = nullptr);
  ~CDeviceEventWorker() override;

protected:
  void timerEvent(QTimerEvent* event) override;
};
