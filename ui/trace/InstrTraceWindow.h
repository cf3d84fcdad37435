// The instruction trace window: the instructions the target executed, newest last.
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CInstrTraceWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CInstrTraceWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CInstrTraceWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  // The position back in the trace that was selected last; -1 before any.
  I64 GetBacktracePosition() const { return m_backtracePosition; }

protected slots:
  // Selects the instruction that many positions back in the trace.
  void OnBacktraceSelected(I64 position) override;

private:
  explicit CInstrTraceWindow(QWidget* parent);

  I64 m_backtracePosition = -1;
};
