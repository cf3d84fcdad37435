// The code profile window: execution counts and coverage per function, line and instruction.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CCodeProfileWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CCodeProfileWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCodeProfileWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

public slots:
  // The source and disassembly windows reset their execution counters.
  void ClearDataWithNotification();

private:
  explicit CCodeProfileWindow(QWidget* parent);
};
