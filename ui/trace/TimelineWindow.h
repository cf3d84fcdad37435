// The timeline window: the functions the program ran in, along time.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CTimelineWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CTimelineWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CTimelineWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CTimelineWindow(QWidget* parent);
};
