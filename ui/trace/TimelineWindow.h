// The timeline window: the functions the program ran in, along time.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CTimelineWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CTimelineWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CTimelineWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CTimelineWindow(QWidget* parent);
};
