// The call graph window: who calls whom, with the stack each call path uses.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CCallGraphWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CCallGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCallGraphWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  // Runs the analysis for the named function and shows it; the analysis
  // itself comes with the view, so far the window keeps the name.
  void UpdateAsync(const QString& function);
  QString GetFunction() const { return m_function; }

private:
  explicit CCallGraphWindow(QWidget* parent);

  QString m_function;
};
