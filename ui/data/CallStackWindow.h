// The call stack window: the frames of the halted program, innermost first.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CCallStackWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CCallStackWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCallStackWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

signals:
  void CallStackChanged();

private:
  explicit CCallStackWindow(QWidget* parent);
};
