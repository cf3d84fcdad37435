// The call stack window: the frames of the halted program, innermost first.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CCallStackWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CCallStackWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCallStackWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

signals:
  void CallStackChanged();

private:
  explicit CCallStackWindow(QWidget* parent);
};
