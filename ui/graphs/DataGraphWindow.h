// The data graph window: sampled values of expressions, plotted along time.
// So far one instance with its name, its empty-window text and the HSS
// speed it samples at; its view comes later.
#pragma once

#include "ui/framework/Window.h"

class CDataGraphWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CDataGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CDataGraphWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  // Takes VAR_HSS_SPEED over; the other settings are not its business yet.
  void SetPreference(int id, I64 value) override;
  I64 GetHSSSpeed() const { return m_hssSpeed; }

private:
  explicit CDataGraphWindow(QWidget* parent);

  I64 m_hssSpeed = 0;
};
