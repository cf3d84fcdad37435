// The terminal window: the target's text channels (semihosting, SWO, QMX).
// So far one instance with its name and its empty-window text; its view
// comes later.
#pragma once

#include "ui/framework/Window.h"

class CTerminalWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CTerminalWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CTerminalWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  // What the terminal has shown so far.
  QString GetText() const { return m_text; }

public slots:
  // Appends text as it comes (semihosting's debug and error output).
  void AddText(QString text);

private:
  QString m_text;
  explicit CTerminalWindow(QWidget* parent);
};
