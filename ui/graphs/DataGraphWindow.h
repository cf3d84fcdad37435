// The data graph window: sampled values of expressions, plotted along time.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CDataGraphWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CDataGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CDataGraphWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CDataGraphWindow(QWidget* parent);
};
