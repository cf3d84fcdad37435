// The main window's status bar: a status text (or the text of a running long
// operation) with a progress bar, the active window's status ("Ln 0  Ch 0")
// and the connection. The setters only store the new state and arm a 50 ms
// single-shot timer; the widgets follow when it fires, so a burst of updates
// (progress values, a status text from every device event) costs one refresh.
// It installs itself as the lower layers' progress output (core/ProgressOutput).
// GUI thread only.
#pragma once

#include "core/Types.h"

#include <QStatusBar>
#include <QString>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

class CStatusBar : public QStatusBar {
  Q_OBJECT

public:
  // The program's status bar, made with that parent on the first call.
  static CStatusBar* Instance(QWidget* parent = nullptr);
  // Instance makes the program's one; a status bar made here stands alone.
  explicit CStatusBar(QWidget* parent = nullptr);
  ~CStatusBar() override;

  // Progress callbacks of long data exports, on the program's status bar.
  static void ProgressStart(U32 minimum, U32 maximum, const char* text);
  static void ProgressEnd();
  static void ProgressSetValue(U32 value);

  // How many widget changes the refreshes have made so far.
  int GetWidgetWriteCount() const { return m_WidgetWrites; }
  const QTimer* GetRefreshTimer() const { return m_Timer; }

public slots:
  void SetProgressValue(int Value);
  int GetProgressValue();
  int GetWindowActionTextWidth();
  void StartProgress(int Minimum, int Maximum);
  void EndProgress();
  bool WasCanceled();
  void SetStatusMessage(const QString& Message);
  void SetProgressMessage(const QString& Message);
  void SetConnectionInfo(const QString& Info);
  void SetActiveWindowStatus(const QString& Text);
  void SetFont(const QFont& Font);
  void OnTempStatusMsgChanged(const QString& Message);
  void OnButtonCancelClicked();
  void OnTimerTimeout();

private:
  void BuildForm(QWidget* form);
  void Arm();
  void Refresh();
  void WriteLabel(QLabel* label, const QString& text);

  QTimer* m_Timer = nullptr;
  QWidget* m_Form = nullptr;
  QFrame* m_FrameConnectionInfo = nullptr;
  QLabel* m_LabelStatus = nullptr;
  QLabel* m_LabelWindowStatus = nullptr;
  QLabel* m_LabelConnectionInfo = nullptr;
  QProgressBar* m_ProgressBar = nullptr;

  int m_ProgressValue = 0;
  int m_ProgressMax = 0;
  int m_ProgressMin = 0;
  QString m_StatusMessage = "Ready";
  QString m_ProgressMessage;
  QString m_TempMessage;
  QString m_ConnectionInfo = "Disconnected";
  QString m_WindowStatus = "Ln 0  Ch 0";
  bool m_Canceled = false;
  bool m_ProgressShown = false;
  bool m_ProgressEndPending = false;
  int m_WidgetWrites = 0;
};
