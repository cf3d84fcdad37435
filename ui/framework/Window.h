// The base of every debugger window. What exists of it so far: the virtual
// operations that the shared helpers call on any window.
#pragma once

#include "device/DeviceEventListener.h"

#include <QMainWindow>

class CWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT

public:
  explicit CWindow(QWidget* parent = nullptr);

  // Refreshes the enabled states of the window's actions.
  virtual void UpdateActions();
  // What the window's "Clear" action clears, for its confirmation question.
  virtual QString GetClearAllPostfix() const;
};
