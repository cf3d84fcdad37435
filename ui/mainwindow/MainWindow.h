// The main window: one instance, created on first use, deleted by main after
// the event loop. For now it hosts the console and carries one action per
// command, with the handlers a scripted debug session needs; menus, tool
// bars and dock windows join it as their parts arrive.
#pragma once

#include "device/CorePluginHost.h"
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

  // The debug session (MainWindowSession.cpp). None of them waits: the
  // outcome arrives as a device event.
  void ConnectTarget(CONNECT_MODES mode);
  void DisconnectTarget();
  void ResetTarget(RESET_MODES mode);
  void ResumeTarget();
  // 0, or -1 when not connected or no break-at-symbol address is known.
  int RunToBreakSymbol();
  void ApplyBreakAtSymbol(const QString& symbol);
  // (Re)initialises the core plug-in for the core through the plug-in host,
  // asking the user for the file when allowed, and announces the outcome:
  // PluginLoaded (loaded afresh), PluginReconfigured (changed in place) or
  // PluginUnloaded (failure). The host's result.
  int LoadCorePlugin(U32 coreId, bool allowDialog);
  // Opens a program file: the symbol store for an ELF file, else the image.
  void OpenDataFile(const QString& path);

  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceConnectFailed(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceEndDownloadDone(const char* file, DOWNLOAD_MODES mode) override;
  void OnDeviceEndDownloadFailed(const char* file, DOWNLOAD_MODES mode, int error) override;
  void OnDeviceSetConfigParamDone(U32 id, const char* text) override;
  void OnDeviceEvalBPCondition(U32 address) override;

signals:
  void SysVarEdited(int index, I64 value);
  void UserPreferenceEdited(int index, I64 value);
  void PluginLoaded(QString path, PLUGIN_TYPES type);
  void PluginUnloaded(QString path, PLUGIN_TYPES type);
  void PluginReconfigured(QString path, PLUGIN_TYPES type);

private slots:
  void OnMessageBoxTimerTimeout();

  // Command handlers (MainWindowCommands.cpp, MainWindowSession.cpp).
  void OnActionFileOpenTriggered();
  void OnActionEditPreferenceTriggered();
  void OnActionEditSysVarTriggered();
  void OnActionSetDeviceTriggered();
  void OnActionSetHostIFTriggered();
  void OnActionSetTargetIFTriggered();
  void OnActionSetTIFSpeedTriggered();
  void OnActionProjectSetCorePluginTriggered();
  void OnActionDebugStartTriggered();
  void OnActionDebugStopTriggered();
  void OnActionDebugConnectTriggered();
  void OnActionDebugDisconnectTriggered();
  void OnActionDebugContinueTriggered();
  void OnActionDebugHaltTriggered();
  void OnActionDebugResetTriggered();
  void OnActionDebugStepIntoTriggered();
  void OnActionDebugStepOverTriggered();
  void OnActionDebugStepOutTriggered();
  void OnActionBreakSetTriggered();
  void OnActionBreakSetOnSrcTriggered();
  void OnActionBreakClearTriggered();
  void OnActionBreakClearAllTriggered();
  void OnActionTargetSetRegTriggered();
  void OnActionTargetWriteU8Triggered();
  void OnActionTargetWriteU16Triggered();
  void OnActionTargetWriteU32Triggered();
  void OnActionTargetWriteU64Triggered();
  void OnActionUtilLogTriggered();
  void OnActionUtilLogHexTriggered();
  void OnActionUtilSleepTriggered();
  void OnActionScriptExecTriggered();
  void OnActionElfGetBaseAddrTriggered();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  CMainWindow();
  void InitUi();
  // One action per command's action name, the handlers connected through
  // Connect, then linked to the command records.
  void CreateCommandActions();
  void OnActionTargetWriteXTriggered(U8 size);
  void StepTarget(int command, bool over);
  void DownloadProgram();
  void PerformInitialProgramOperation();
  void InstallProjectHooks();
  // At shutdown: cancels every pending job and ends the device thread.
  void StopDeviceThread();
  // Asks for the core plug-in file with the file selection dialog.
  QString AskForCorePluginFile(const QString& title, const QString& text, const QString& icon);

  CDeviceEventWorker* m_deviceEventWorker = nullptr;
  QTimer* m_messageBoxTimer = nullptr;
  bool m_closingWithoutQuestions = false;
  bool m_closing = false;
};
