// The power graph window: the target's current consumption, plotted along time.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CPowerGraphWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CPowerGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CPowerGraphWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CPowerGraphWindow(QWidget* parent);
};
