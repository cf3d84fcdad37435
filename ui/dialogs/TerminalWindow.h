// The terminal window: the target's text channels (semihosting, SWO, QMX).
// So far one instance with its name, its empty-window text, the capture
// switches and the text it was given; its view comes later.
#pragma once

#include "ui/framework/Window.h"

#include <QFile>
#include <QString>

class QAction;

class CTerminalWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CTerminalWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CTerminalWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  QString GetText() const { return m_text; }
  // Opens the log file that receives the terminal's text from now on, at
  // the path with its macros and environment references expanded; an empty
  // path ends logging. False when the file cannot be opened.
  bool SetLogFile(const QString& path);
  QString GetLogFilePath() const { return m_logFile.fileName(); }

  // Semihosting and QMX print their new state; semihosting also switches
  // the semihosting service and re-applies it to the core plug-in. SWO
  // starts or stops capture when connected.
  void SetCaptureSemihosting(bool on);
  void SetCaptureQMX(bool on);
  void SetCaptureSWO(bool on);
  bool IsCapturingSemihosting() const;
  bool IsCapturingQMX() const { return m_captureQMX; }
  bool IsCapturingSWO() const { return m_captureSWO; }
  QAction* GetSemihostingAction() const { return m_semihostingAction; }

  // The text handed to the core plug-in when semihosting is switched on.
  void SetSemihostingConfig(const QString& config) { m_semihostingConfig = config; }
  QString GetSemihostingConfig() const { return m_semihostingConfig; }
  // When connected: the core plug-in's semihosting off, then on again with
  // the configuration text while the semihosting action is enabled and checked.
  void ConfigSemihosting();
  // Starts SWO capture again with VAR_SWO_CPU_SPEED and VAR_SWO_SPEED while
  // it is on and the target connected.
  void RestartSWO();

  // A new connection sets the core plug-in's semihosting up as captured.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;

public slots:
  // Appends to the terminal's text (also the semihosting service's output).
  void AddText(const QString& text);
  // An error text (the semihosting service's) on a line of its own: the
  // service's texts carry no line end, and the program's output may not
  // have ended its line.
  void AddErrorText(const QString& text);

private:
  explicit CTerminalWindow(QWidget* parent);

  QAction* m_semihostingAction = nullptr;
  QString m_semihostingConfig;
  QString m_text;
  QFile m_logFile;
  bool m_captureQMX = false;
  bool m_captureSWO = false;
};
