// The main window: one instance, created on first use, deleted by main after
// the event loop. For now it hosts the console; menus, tool bars and dock
// windows join it as their parts arrive.
#pragma once

#include "device/DeviceEventListener.h"

#include <QMainWindow>

class CMainWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT

public:
  static CMainWindow* Instance();
  ~CMainWindow() override;

  void OnDeviceLogMsg(const char* text, MSG_FLAGS flags) override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CMainWindow();
  void InitUi();
};
