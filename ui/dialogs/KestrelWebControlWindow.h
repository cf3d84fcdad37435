// The probe's control panel, shown in a window of its own.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CKestrelWebControlWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CKestrelWebControlWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CKestrelWebControlWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CKestrelWebControlWindow(QWidget* parent);
};
