// The call graph window: who calls whom, with the stack each call path uses.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CCallGraphWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CCallGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCallGraphWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CCallGraphWindow(QWidget* parent);
};
