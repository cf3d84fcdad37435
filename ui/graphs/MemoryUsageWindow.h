// The memory usage window: the program's sections and regions laid over the memory map.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CMemoryUsageWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CMemoryUsageWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CMemoryUsageWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

private:
  explicit CMemoryUsageWindow(QWidget* parent);
};
