// The source files window: the source files of the program file.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CSourceFilesWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CSourceFilesWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CSourceFilesWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CSourceFilesWindow(QWidget* parent);
};
