// The main window: one instance, created on first use, deleted by main after
// the event loop. For now it hosts the console; menus, tool bars and dock
// windows join it as their parts arrive.
#pragma once

#include "ui/framework/Window.h"

class CDeviceEventWorker;
class QTimer;

class CMainWindow : public CWindow {
  Q_OBJECT

public:
  static CMainWindow* Instance();
  ~CMainWindow() override;

  void OnDeviceLogMsg(const char* text, MSG_FLAGS flags) override;

  // Shows a window (its dock when hidden), raises it and gives it the focus,
  // activating it when it floats.
  void ShowWindow(QWidget* window);

  // Closes the main window through its normal close, asking nothing and
  // writing no project: the program is ending on a stop signal. Whether the
  // window closed.
  bool CloseWithoutQuestions();
  bool IsClosingWithoutQuestions() const { return m_closingWithoutQuestions; }

  // Runs event function id of the project script, or any script function by
  // name, then hands what the project collected to the user; -1 while the
  // window is closing.
  int ExecuteScriptCallback(U32 id);
  int ExecuteScriptFunction(const QString& name);
  // Set once the window starts to close: no script function runs after it.
  bool IsClosing() const { return m_closing; }

  // After a reset that was to break at a symbol the program does not know:
  // tells the user a moment later, once the reset's own work is done.
  void StartMessageBoxTimer();

private slots:
  void OnMessageBoxTimerTimeout();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CMainWindow();
  void InitUi();
  // At shutdown: cancels every pending job and ends the device thread.
  void StopDeviceThread();

  CDeviceEventWorker* m_deviceEventWorker = nullptr;
  QTimer* m_messageBoxTimer = nullptr;
  bool m_closingWithoutQuestions = false;
  bool m_closing = false;
};
